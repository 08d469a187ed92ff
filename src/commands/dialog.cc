#include "commands/dialog.h"

#include <algorithm>

#include "console/files.h"
#include "screen/cells.h"
#include "screen/keyboard.h"

namespace {

constexpr const char* KeyHelp =
    "ESC Exit  F2 Save  F3 Load  F5 Left margin  F6 Right margin  F7 Search";

CharSet makeTerminatorSet() {
  CharSet set;
  set.set(kbEnter);
  set.set(kbEsc);
  return set;
}

char upCase(uint8_t ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
}

}  // namespace

const CharSet TerminatorSet = makeTerminatorSet();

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

void openDialog(DialogState& state, const std::string& prompt, bool fullScreenWindow) {
  state.corners = getWindowCorners();
  state.cursorColumn = static_cast<uint8_t>(whereX());
  state.cursorRow = static_cast<uint8_t>(whereY());
  state.attribute = TextAttr;
  state.statusRow = nullptr;
  saveRegion(1, 25, 80, 25, state.statusRow);
  setTextBackground(15);
  setTextColor(0);
  clearStatusLine();
  writeStrAbs(1, 25, prompt);
  if (fullScreenWindow) setWindow(1, 1, 80, 25);
}

void closeDialog(DialogState& state) {
  // Without memory for the copy, row 25 is given what it shows between
  // dialogs rather than left holding the prompt.
  if (state.statusRow == nullptr) showKeyHelp();
  restoreRegion(1, 25, 80, 25, state.statusRow);
  TextAttr = state.attribute;
  putWindowCorners(state.corners);
  gotoXY(state.cursorColumn, state.cursorRow);
}

void replacePrompt(const std::string& prompt) {
  clearStatusLine();
  writeStrAbs(1, 25, prompt);
}

char readYesNo() {
  for (;;) {
    uint8_t ch = readKey();
    if (ch == 0) {
      readKey();
      continue;
    }
    char up = upCase(ch);
    if (up == 'Y' || up == 'N') return up;
  }
}

void showErrorAndWait(const std::string& prefix, int error, const std::string& oldTextIn) {
  showErrorAndWait(prefix, fileErrorText(error), oldTextIn);
}

void showErrorAndWait(const std::string& prefix, std::string reason, const std::string& oldTextIn) {
  const std::string note = oldTextIn.empty() ? "" : ". Old text in ";
  const std::string tail = ". Press a key";
  std::string head = prefix + "Error: ";
  // The message and the cursor behind it must fit on row 25.
  int room = ScreenColumns - 2 - static_cast<int>(head.size() + note.size() + tail.size());
  room = std::max(room, 0);
  // The name of the old text is what the user needs to get it back, so the
  // reason gives way to it; a name too long even alone keeps its end, where
  // the file's own name is.
  std::string kept = oldTextIn;
  if (static_cast<int>(kept.size()) > room) {
    int keep = std::max(room - 3, 0);
    kept = "..." + kept.substr(kept.size() - static_cast<std::size_t>(keep));
  }
  room -= static_cast<int>(kept.size());
  if (static_cast<int>(reason.size()) > room)
    reason.resize(static_cast<std::size_t>(std::max(room, 0)));
  if (reason.empty() && !kept.empty()) head = prefix + "Error";
  std::string message = head + reason + note + kept + tail;
  replacePrompt(message);
  gotoXY(static_cast<int>(message.size()) + 2, 25);
  // Keys typed ahead must not take the message away before it was seen.
  getKey();
}

bool askYesNo(const std::string& question) {
  DialogState state;
  openDialog(state, question, true);
  int column = static_cast<int>(question.size()) + 2;
  gotoXY(column, 25);
  char answer = readYesNo();
  writeChar(column, 25, answer);
  delayMs(80);
  closeDialog(state);
  return answer == 'Y';
}

void showNotFound() {
  DialogState state;
  openDialog(state, "String not found", false);
  delayMs(4000);
  closeDialog(state);
}
