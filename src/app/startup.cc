#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/recovery_start.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/dialog.h"
#include "commands/save_load.h"
#include "console/console.h"
#include "console/process.h"
#include "editor/emergency.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "editor/window.h"
#include "platform/files.h"
#include "screen/cells.h"

namespace {

constexpr const char* Banner = "MURVANE v1.0 - a word-wrapping text editor";

void newEmptyText() {
  CurrentLine = insertNewLine(at_end, ParagraphMark);
}

// A read or close error leaves a text that may lack its end, and a refused
// Unix text is not what the file holds: the editor does not start on it, and
// says why on the terminal it hands back. So too for a name that is there
// but cannot be read, or is no file to read.
[[noreturn]] void failedRead(const std::string& name, const std::error_code& error) {
  stdoutWriteLine("Cannot read " + name + " : " + readErrorText(error));
  endProgram(1);
}

// Returns true for a file that is missing but has kept recovery copies:
// whether it is missing for good is asked once the screen is set up.
bool readFirstText(const std::string& name) {
  std::error_code error;
  // An empty name would stand for standard input, which is the keyboard
  // here: an empty argument (an unset shell variable) names no file.
  TextFileHandle file = name.empty() ? nullptr : openTextRead(name, error);
  if (file == nullptr) {
    const bool missing = error == std::errc::no_such_file_or_directory;
    if (!name.empty() && !missing && error != std::errc::not_a_directory) failedRead(name, error);
    // A Unix text of a name that is not there yet is a new text by that
    // name, which F2 writes.
    if (FileFormat.unixText && !name.empty() && missing) {
      FileName = name;
      newEmptyText();
      return false;
    }
    if (!name.empty() && hasKeptCopies(name)) {
      FileName = name;
      newEmptyText();
      return true;
    }
    consoleWriteLine(name + " not found !");
    endProgram(0);
  }
  FileName = name;
  TextFileStamp = textStamp(file.get());
  TextList->clear();
  std::error_code readError = readLines(file.get());
  std::error_code closeError = closeText(std::move(file));
  if (readError || closeError) failedRead(name, readError ? readError : closeError);
  setCurrentLine(TextList->head);
  // An empty file is how a new named text starts.
  if (CurrentLine == nullptr) newEmptyText();
  return false;
}

// The text of FileName once more, in place of a recovery copy that could not
// be read.
void readFileAgain() {
  readFirstText(FileName);
}

[[noreturn]] void listRecoveryCopies() {
  std::vector<std::string> lines;
  bool listed = recoveryListing(lines);
  for (const std::string& text : lines) listed ? stdoutWriteLine(text) : stderrWriteLine(text);
  endProgram(listed ? 0 : 1);
}

// --help, --version, --recover and an unknown option are answered before the console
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
    case CommandAction::recover:
      listRecoveryCopies();
    case CommandAction::edit:
    case CommandAction::usage:
      break;
  }
}

// Returns true for a missing file with kept recovery copies.
bool readCommandLine(const CommandLine& line) {
  if (line.action == CommandAction::usage) {
    showUsage();
    endProgram(0);
  }
  if (!line.names.empty()) return readFirstText(line.names.front());
  FileName.clear();
  newEmptyText();
  return false;
}

}  // namespace

void showUsage() {
  consoleWriteLine("Usage : MURVANE [filename]");
}

void startUp(int argc, char** argv) {
  CommandLine line = parseCommandLine(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                                               : std::vector<std::string>());
  answerWithoutEditing(line);
  consoleStart();
  initVideoPtr();
  resetProgramState();
  FileFormat.unixText = line.unixText;
  // The Unix text decoder as a processor without 512-bit byte instructions
  // runs it, for the bench and for a fault that only one way shows.
  allowWideDecoding(!environmentSwitch("MURVANE_NO_WIDE"));
  registerEmergencySave();
  startRecovery();
  consoleWriteLine(Banner);
  consoleWriteLine("");
  bool fileMissing = readCommandLine(line);
  SavedTextAttr = TextAttr;
  setTextColor(7);
  setTextBackground(0);
  setWindow(1, 1, ScreenColumns, WindowRows);
  clearWindow();
  showKeyHelp();
  bool recovered = askAboutKeptTexts(fileMissing, readFileAgain);
  showLines(1, CurrentLine, WindowRows);
  Modified = recovered;
}
