#include "commands/save_load.h"

#include <string>
#include <utility>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/dialog.h"
#include "editor/history.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "editor/window.h"
#include "platform/files.h"
#include "screen/keyboard.h"

SaveLoadState SaveLoad;

namespace {

const char* const SavePrompt = "SAVE   Filename : ";
const char* const LoadPrompt = "LOAD   Filename : ";
const char* const OverwriteQuestion = "SAVE   Output file exists. Overwrite (Y/N) ?";
const char* const RetypeQuestion = "LOAD   Input file not found. Retype (Y/N) ?";
const char* const LoadQuestion = "Editor buffer modified. Do you really want to load (Y/N) ?";

// The name field of both dialogs. An empty name keeps the field open: the
// terminal is this program's standard input and output, so an empty name
// cannot mean either of them. The field shows and takes the name as codes
// of the text (in Unix text through its table); a name left as it was
// offered stays the name it was, byte for byte, even where the field could
// not show it. Returns false when the field ended with ESC.
bool askFileName() {
  char last = 0;
  const std::string offered = codesOfName(FileName);
  std::string field = offered;
  do {
    inputField(19, 25, 50, TerminatorSet, field, last);
  } while (last != kbEsc && field.empty());
  if (field != offered) FileName = nameOfCodes(field);
  return last != kbEsc;
}

bool askAgain(const char* question, int column) {
  replacePrompt(question);
  gotoXY(column, 25);
  return readYesNo() == 'Y';
}

// Whether an existing file of that name may be overwritten. The text's own
// file, changed by another program, is asked about first; in Unix text that
// question is the only one, and the unchanged file needs none: it is the
// everyday save. The native format asks its own question whatever came first.
bool mayOverwrite() {
  const OnDisk disk = compareWithDisk(FileName, TextFileStamp);
  if (disk == OnDisk::changed) {
    const std::string question = changedQuestion(FileName);
    if (!askAgain(question.c_str(), static_cast<int>(question.size()) + 2)) return false;
  }
  if (FileFormat.unixText && disk != OnDisk::otherFile) return true;
  return askAgain(OverwriteQuestion, 46);
}

// The overwrite loop. Returns false when the user gave up with ESC.
bool confirmTarget() {
  while (regularFileExists(FileName)) {
    if (mayOverwrite()) return true;
    replacePrompt(SavePrompt);
    if (!askFileName()) return false;
  }
  return true;
}

// Writes the text under FileName; on failure error says why, and the old
// file, if any, is as it was. Whatever the save wrote becomes the text's own
// file as it now is on disk.
bool writeText(std::error_code& error) {
  bool written = saveLines(saveBegin(FileName, error, TextFileStamp), TextList, error);
  FileStamp stamp = saveStamp();
  if (!stamp.path.empty()) TextFileStamp = stamp;
  return written;
}

// Names the newest copy of an old text that earlier saves of the file left
// behind, and how many more there are; the name has the first claim on the
// row, the words give way to it first.
void nameEarlierCopies(const std::vector<std::string>& copies) {
  if (copies.empty()) return;
  const bool more = copies.size() > 1;
  const std::string tail =
      (more ? " and " + std::to_string(copies.size() - 1) + " more" : "") + ". Press a key";
  std::string head =
      more ? "SAVE   Old texts of earlier saves: " : "SAVE   Old text of an earlier save: ";
  if (head.size() + copies.front().size() + tail.size() > MessageRoom)
    head = more ? "SAVE   Old texts: " : "SAVE   Old text: ";
  const int room = MessageRoom - static_cast<int>(head.size() + tail.size());
  showMessageAndWait(head + nameInRoom(copies.front(), room) + tail);
}

TextFileHandle openExisting(const std::string& name) {
  std::error_code error;
  return regularFileExists(name) ? openTextRead(name, error) : nullptr;
}

// The open loop of the LOAD dialog. Returns null when the user gave up.
TextFileHandle openLoadFile() {
  TextFileHandle file = openExisting(FileName);
  while (file == nullptr) {
    if (!askAgain(RetypeQuestion, 45)) return nullptr;
    replacePrompt(LoadPrompt);
    if (!askFileName()) return nullptr;
    file = openExisting(FileName);
  }
  return file;
}

// Reads the file into an empty TextList while the old text waits in
// ScratchList, so that a failed read can give the old text back whole.
// The handle closes the file when a halt, as memory runs out in the middle
// of a load, unwinds past its reader (the tests' back end ends the program
// that way).
std::error_code readIntoNewText(TextFileHandle& file) {
  swapTextAndScratch();
  Rebuilding = TextRebuild::loading;
  std::error_code error = readLines(file.get());
  std::error_code closeError = closeText(std::move(file));
  return error ? error : closeError;
}

void keepNewText() {
  if (TextList->count == 0) insertNewLine(at_end, ParagraphMark);
  CurrentLine = TextList->current();
  Rebuilding = TextRebuild::none;
  releaseListLines(ScratchList);
  ScratchList->clear();
}

// The old text comes back with its own nodes, the cursor's line among them.
void restoreOldText(ListNode* cursorLine) {
  releaseListLines(TextList);
  TextList->clear();
  swapTextAndScratch();
  Rebuilding = TextRebuild::none;
  setCurrentLine(cursorLine);
}

}  // namespace

std::string changedQuestion(const std::string& name) {
  const std::string full = " was changed by another program since it was read. Overwrite (Y/N) ?";
  const std::string brief = " was changed by another program. Overwrite (Y/N) ?";
  // Without its folder, the name is still the one the user knows.
  const std::string own =
      name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  for (const std::string* who : {&name, &own})
    for (const std::string* words : {&full, &brief})
      if (static_cast<int>(who->size() + words->size()) <= MessageRoom) return *who + *words;
  return nameInRoom(own, MessageRoom - static_cast<int>(brief.size())) + brief;
}

void saveFile() {
  DialogState state;
  openDialog(state, SavePrompt, true);
  if (askFileName() && confirmTarget()) {
    ListNode* remembered = TextList->current();
    std::error_code error;
    if (writeText(error)) {
      Modified = false;
      noteTextSaved();
      recoveryTextSaved();
    } else {
      showErrorAndWait("SAVE   ", error, codesOfName(saveLeftCopy()));
    }
    nameEarlierCopies(saveEarlierCopies());
    TextList->set_current(remembered);
  }
  closeDialog(state);
}

bool loadFile() {
  DialogState state;
  openDialog(state, LoadPrompt, true);
  FileName.clear();
  bool loaded = false;
  if (askFileName()) {
    TextFileHandle file = openLoadFile();
    if (file != nullptr) {
      // CurrentLine's node waits with the old text in ScratchList.
      ListNode* cursorLine = CurrentLine;
      // A file read whole sets the style of the saves; a close that fails
      // after it must not leave that style to the old text.
      const TextFormat oldFormat = FileFormat;
      const FileStamp stamp = textStamp(file.get());
      std::error_code error = readIntoNewText(file);
      loaded = !error;
      if (loaded) {
        TextFileStamp = stamp;
        keepNewText();
      } else {
        FileFormat = oldFormat;
        showCodeTable(FileFormat.codes);
        restoreOldText(cursorLine);
        showErrorAndWait("LOAD   ", readErrorText(error));
      }
    }
  }
  closeDialog(state);
  return loaded;
}

void loadCommand() {
  LoadConfirmed = false;
  if (Modified && askYesNo(LoadQuestion)) LoadConfirmed = true;
  if (Modified && !LoadConfirmed) return;
  if (!loadFile()) {
    noteTextRelinked();
    return;
  }
  resetHistory();
  Modified = false;
  recoveryTextReplaced();
  clearWindow();
  setCurrentLine(TextList->head);
  showLines(1, CurrentLine, 24);
  CursorCol = LeftMargin;
  CursorRow = 1;
}
