#include "commands/save_load.h"

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/dialog.h"
#include "console/files.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "editor/window.h"
#include "screen/keyboard.h"

bool LoadConfirmed = false;

namespace {

const char* const SavePrompt = "SAVE   Filename : ";
const char* const LoadPrompt = "LOAD   Filename : ";
const char* const OverwriteQuestion = "SAVE   Output file exists. Overwrite (Y/N) ?";
const char* const RetypeQuestion = "LOAD   Input file not found. Retype (Y/N) ?";
const char* const LoadQuestion = "Editor buffer modified. Do you really want to load (Y/N) ?";

// The name field of both dialogs. An empty name keeps the field open: the
// terminal is this program's standard input and output, so an empty name
// cannot mean either of them. Returns false when the field ended with ESC.
bool askFileName() {
  char last = 0;
  do {
    inputField(19, 25, 50, TerminatorSet, FileName, last);
  } while (last != kbEsc && FileName.empty());
  return last != kbEsc;
}

bool askAgain(const char* question, int column) {
  replacePrompt(question);
  gotoXY(column, 25);
  return readYesNo() == 'Y';
}

// The overwrite loop. Returns false when the user gave up with ESC.
bool confirmTarget() {
  while (regularFileExists(FileName)) {
    if (askAgain(OverwriteQuestion, 46)) return true;
    replacePrompt(SavePrompt);
    if (!askFileName()) return false;
  }
  return true;
}

// Writes the text under FileName; on failure error says why, and the old
// file, if any, is as it was.
bool writeText(int& error) {
  return saveLines(saveBegin(FileName, error), TextList, error);
}

TextFile* openExisting(const std::string& name) {
  int error = 0;
  return regularFileExists(name) ? openTextRead(name, error) : nullptr;
}

// The open loop of the LOAD dialog. Returns null when the user gave up.
TextFile* openLoadFile() {
  TextFile* file = openExisting(FileName);
  while (file == nullptr) {
    if (!askAgain(RetypeQuestion, 45)) return nullptr;
    replacePrompt(LoadPrompt);
    if (!askFileName()) return nullptr;
    file = openExisting(FileName);
  }
  return file;
}

ListNode* nodeHolding(List* list, void* item) {
  for (ListNode* node = list->first(); node != nullptr; node = node->next) {
    if (node->item == item) return node;
  }
  return list->first();
}

// Reads the file into an empty TextList while the old text waits in
// ScratchList, so that a failed read can give the old text back whole.
int readIntoNewText(TextFile* file) {
  TextList->rewind();
  TextList->copy_to(ScratchList);
  TextList->clear();
  int error = readLines(file);
  int closeError = closeText(file);
  return error != 0 ? error : closeError;
}

void keepNewText() {
  if (TextList->count == 0) insertNewLine(at_end, ParagraphMark);
  CurrentLine = TextList->current();
  releaseListLines(ScratchList);
  ScratchList->clear();
}

void restoreOldText(void* cursorItem) {
  releaseListLines(TextList);
  TextList->clear();
  ScratchList->rewind();
  ScratchList->copy_to(TextList);
  ScratchList->clear();
  TextList->set_current(nodeHolding(TextList, cursorItem));
  CurrentLine = TextList->current();
}

}  // namespace

void saveFile() {
  DialogState state;
  openDialog(state, SavePrompt, true);
  if (askFileName() && confirmTarget()) {
    ListNode* remembered = TextList->current();
    int error = 0;
    if (writeText(error)) {
      Modified = false;
      recoveryTextSaved();
    } else {
      showErrorAndWait("SAVE   ", error, saveLeftCopy());
    }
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
    TextFile* file = openLoadFile();
    if (file != nullptr) {
      // CurrentLine's node goes with the old list; its record stays.
      void* cursorItem = CurrentLine->item;
      // A file read whole sets the style of the saves; a close that fails
      // after it must not leave that style to the old text.
      const TextFormat oldFormat = FileFormat;
      int error = readIntoNewText(file);
      loaded = error == 0;
      if (loaded) {
        keepNewText();
      } else {
        FileFormat = oldFormat;
        restoreOldText(cursorItem);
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
  if (!loadFile()) return;
  Modified = false;
  recoveryTextReplaced();
  TextList->rewind();
  clearWindow();
  CurrentLine = TextList->current();
  showLines(1, CurrentLine, 24);
  CursorCol = LeftMargin;
  CursorRow = 1;
}
