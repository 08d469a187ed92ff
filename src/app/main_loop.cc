#include "app/app.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/process.h"
#include "editor/editor.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "screen/cells.h"
#include "screen/keyboard.h"

namespace {

constexpr const char* ExitQuestion = "Editor buffer modified. Do you really want to exit (Y/N) ?";

void escapeKey() {
  if (Modified && !askYesNo(ExitQuestion)) return;
  QuitRequested = true;
  // Unsaved changes given up on purpose need no copy.
  discardRecoveryCopy();
}

// The line editor refuses a cursor that does not fit its line: the state is
// broken, and going on could only damage the text further.
void fatalStop() {
  QuitRequested = true;
  consoleWriteLine("*** ERRORCHAR = TRUE !!! ***");
  consoleWriteLine("(Press any key to exit)");
  while (keyPressed()) readKey();
  readKey();
}

}  // namespace

void dispatchKey(uint16_t key) {
  switch (key) {
    case kbUp:
    case kbLeft:
      moveUp(key);
      break;
    case kbDown:
    case kbRight:
      moveDown(key);
      break;
    case kbEnter:
      enterKey();
      break;
    case kbEsc:
      escapeKey();
      break;
    case kbF2:
      saveFile();
      break;
    case kbF3:
      loadCommand();
      break;
    case kbF5:
    case kbF6:
      marginCommand(key);
      break;
    case kbF7:
      searchCommand();
      break;
    case kbPgDn:
      pageDown();
      break;
    case kbPgUp:
      pageUp();
      break;
    case kbCtrlHome:
      textStart();
      break;
    case kbCtrlEnd:
      textEnd();
      break;
    case kbAltW:
      searchAgain();
      break;
    case kbF1:
      helpCommand();
      break;
    case 0:
      fatalStop();
      break;
    default:
      break;
  }
}

void mainLoop() {
  do {
    LastKey = editLine(CurrentLine);
    dispatchKey(LastKey);
  } while (!QuitRequested);
}

void exitSequence() {
  endRecovery();
  setWindow(1, 1, ScreenColumns, ScreenRows);
  TextAttr = SavedTextAttr;
  clearWindow();
  endProgram(0);
}

void runMurvane(int argc, char** argv) {
  startUp(argc, argv);
  mainLoop();
  exitSequence();
}
