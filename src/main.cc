#include "console/terminal.h"
#include "editor/editor.h"

int main(int argc, char** argv) {
  useTerminalConsole();
  runMurvane(argc, argv);
}
