#include "app/app.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/process.h"
#include "editor/editor.h"
#include "editor/keys.h"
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
  // Keys typed before the message was there do not end the program.
  getKey();
}

// A routine that needs no key, bound to one.
template <void (*Routine)()>
void keyless(uint16_t) {
  Routine();
}

// What the main loop does with each key of the table that it is handed.
struct MainLoopBinding {
  uint16_t key;
  void (*act)(uint16_t key);
};

constexpr MainLoopBinding MainLoopKeys[] = {
    {kbUp, moveUp},
    {kbLeft, moveUp},
    {kbDown, moveDown},
    {kbRight, moveDown},
    {kbEnter, keyless<enterKey>},
    {kbEsc, keyless<escapeKey>},
    {kbF2, keyless<saveFile>},
    {kbF3, keyless<loadCommand>},
    {kbF5, marginCommand},
    {kbF6, marginCommand},
    {kbF7, keyless<searchCommand>},
    {kbPgDn, keyless<pageDown>},
    {kbPgUp, keyless<pageUp>},
    {kbCtrlHome, keyless<textStart>},
    {kbCtrlEnd, keyless<textEnd>},
    {kbAltW, keyless<searchAgain>},
    {kbF1, keyless<helpCommand>},
};
static_assert(bindsExactly(MainLoopKeys, reachesMainLoop),
              "the main loop handles exactly the keys that the line editor returns");

}  // namespace

void dispatchKey(uint16_t key) {
  if (key == 0) {
    fatalStop();
    return;
  }
  if (const MainLoopBinding* binding = bindingFor(MainLoopKeys, key)) binding->act(key);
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
