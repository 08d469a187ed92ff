#include "editor/editor.h"

#include <cerrno>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/files.h"
#include "console/process.h"
#include "editor/command_line.h"
#include "editor/emergency.h"
#include "editor/state.h"
#include "screen/cells.h"
#include "screen/keyboard.h"

namespace {

constexpr const char* Banner = "MURVANE v1.0 - a word-wrapping text editor";
constexpr const char* KeyHelp =
    "ESC Exit  F2 Save  F3 Load  F5 Left margin  F6 Right margin  F7 Search";
constexpr const char* ExitQuestion = "Editor buffer modified. Do you really want to exit (Y/N) ?";

void newEmptyText() {
  CurrentLine = insertNewLine(at_end, ParagraphMark);
}

// A read or close error leaves a text that may lack its end, and a refused
// Unix text is not what the file holds: the editor does not start on it, and
// says why on the terminal it hands back. So too for a name that is there
// but cannot be read, or is no file to read.
[[noreturn]] void failedRead(const std::string& name, int error) {
  stdoutWriteLine("Cannot read " + name + " : " + readErrorText(error));
  endProgram(1);
}

void readFirstText(const std::string& name) {
  int error = 0;
  // An empty name would stand for standard input, which is the keyboard
  // here: an empty argument (an unset shell variable) names no file.
  TextFile* file = name.empty() ? nullptr : openTextRead(name, error);
  if (file == nullptr) {
    if (!name.empty() && error != ENOENT && error != ENOTDIR) failedRead(name, error);
    consoleWriteLine(name + " not found !");
    endProgram(0);
  }
  FileName = name;
  TextList->clear();
  int readError = readLines(file);
  int closeError = closeText(file);
  if (readError != 0 || closeError != 0) failedRead(name, readError != 0 ? readError : closeError);
  TextList->rewind();
  CurrentLine = TextList->current();
  // An empty file is how a new named text starts.
  if (CurrentLine == nullptr) newEmptyText();
}

// --help, --version and an unknown option are answered before the console
// is set up: no banner, no terminal needed, and the terminal is not touched.
void answerWithoutEditing(const CommandLine& line) {
  switch (line.action) {
    case CommandAction::help:
      for (std::string_view text : helpText()) stdoutWriteLine(text);
      endProgram(0);
    case CommandAction::version:
      stdoutWriteLine(VersionText);
      endProgram(0);
    case CommandAction::unknownOption:
      stderrWriteLine(unknownOptionMessage(line.option));
      endProgram(2);
    case CommandAction::edit:
    case CommandAction::usage:
      break;
  }
}

void readCommandLine(const CommandLine& line) {
  if (line.action == CommandAction::usage) {
    showUsage();
    endProgram(0);
  }
  if (!line.names.empty()) {
    readFirstText(line.names.front());
  } else {
    FileName.clear();
    newEmptyText();
  }
}

void escapeKey() {
  if (!Modified || askYesNo(ExitQuestion)) QuitRequested = true;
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

void showUsage() {
  consoleWriteLine("Usage : MURVANE [filename]");
}

void clearStatusLine() {
  writeStrAbs(1, ScreenRows, repeatChar(' ', ScreenColumns));
}

void showKeyHelp() {
  uint8_t attr = TextAttr;
  setTextBackground(15);
  setTextColor(0);
  clearStatusLine();
  writeStrAbs(1, ScreenRows, KeyHelp);
  TextAttr = attr;
}

void startUp(int argc, char** argv) {
  CommandLine line = parseCommandLine(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                                               : std::vector<std::string>());
  answerWithoutEditing(line);
  consoleStart();
  initVideoPtr();
  resetProgramState();
  FileFormat.unixText = line.unixText;
  registerEmergencySave();
  consoleWriteLine(Banner);
  consoleWriteLine("");
  readCommandLine(line);
  SavedTextAttr = TextAttr;
  setTextColor(7);
  setTextBackground(0);
  setWindow(1, 1, ScreenColumns, WindowRows);
  clearWindow();
  showKeyHelp();
  showLines(1, CurrentLine, WindowRows);
  Modified = false;
}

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
      marginCommand();
      break;
    case kbF7:
      searchCommand();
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
