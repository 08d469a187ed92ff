/*
 * Installs the terminal console before handing the command line to runMurvane.
 */
#include "app/app.h"
#include "console/terminal.h"

int main(int argc, char** argv) {
  useTerminalConsole();
  runMurvane(argc, argv);
}
