/*
 * Selects the terminal console before the editor runs; returning gives status 0.
 */
#include "app/app.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
  useTerminalConsole();
  runMurvane(argc, argv);
}
