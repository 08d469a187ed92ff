/*
 * Runs the dialogs of the status line. Each one keeps the screen state it must give back in a
 * DialogState of its caller: openDialog fills it and draws the prompt, closeDialog puts everything
 * back from it, so the two belong in pairs. In between, replacePrompt redraws the row in the
 * colours openDialog set. Error texts are cut to the row by wholeWords and nameInRoom before
 * showMessageAndWait shows them.
 */
#include "commands/dialog.h"

#include <algorithm>

#include "platform/files.h"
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
  saveRegion(1, ScreenRows, ScreenColumns, ScreenRows, state.statusRow);
  setTextBackground(15);
  setTextColor(0);
  clearStatusLine();
  writeStrAbs(1, ScreenRows, prompt);
  if (fullScreenWindow) setWindow(1, 1, ScreenColumns, ScreenRows);
}

void closeDialog(DialogState& state) {
  // Without memory for the copy, row 25 is given what it shows between
  // dialogs rather than left holding the prompt.
  if (state.statusRow == nullptr) showKeyHelp();
  restoreRegion(1, ScreenRows, ScreenColumns, ScreenRows, state.statusRow);
  TextAttr = state.attribute;
  // The window goes back before the cursor, because openDialog read the cursor's place under the
  // old window, before widening it.
  putWindowCorners(state.corners);
  gotoXY(state.cursorColumn, state.cursorRow);
}

void replacePrompt(const std::string& prompt) {
  clearStatusLine();
  writeStrAbs(1, ScreenRows, prompt);
}

char readYesNo() {
  for (;;) {
    uint16_t key = readKeyCode();
    if (isExtendedKey(key)) continue;
    char up = upCase(static_cast<uint8_t>(key));
    if (up == 'Y' || up == 'N') return up;
  }
}

void showErrorAndWait(const std::string& prefix, const std::error_code& error,
                      const std::string& oldTextIn) {
  showErrorAndWait(prefix, fileErrorText(error), oldTextIn);
}

std::string wholeWords(const std::string& text, int room) {
  if (room < 0) return "";
  if (text.size() <= static_cast<std::size_t>(room)) return text;
  // A blank at room or before it: what comes before that blank is whole words.
  std::size_t blank = text.rfind(' ', static_cast<std::size_t>(room));
  if (blank == std::string::npos) return "";
  // With "Disk full, retry" and room 11, the blank at index 10 is found, the comma before it goes
  // too, and "Disk full" is left.
  std::size_t end = text.find_last_not_of(" ,:;", blank);
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string nameInRoom(const std::string& name, int room) {
  if (static_cast<int>(name.size()) <= room) return name;
  // Three columns go to the dots: "/home/notes.txt" in room 12 keeps its last 9 characters and
  // becomes "...notes.txt".
  std::size_t keep = static_cast<std::size_t>(std::max(room - 3, 0));
  return "..." + name.substr(name.size() - keep);
}

void showMessageAndWait(const std::string& message) {
  replacePrompt(message);
  gotoXY(static_cast<int>(message.size()) + 2, ScreenRows);
  // Keys typed ahead must not take the message away before it was seen.
  getKey();
}

void showErrorAndWait(const std::string& prefix, std::string reason, const std::string& oldTextIn) {
  const std::string note = oldTextIn.empty() ? "" : ". Old text in ";
  const std::string tail = ". Press a key";
  std::string head = prefix + "Error: ";
  // With the prefix "SAVE   " and an old text to name, the fixed words take 41 of the 78 columns
  // and leave 37; a name of 20 then leaves the reason 17.
  int room = std::max(MessageRoom - static_cast<int>(head.size() + note.size() + tail.size()), 0);
  // The name of the old text is what the user needs to get it back, so the
  // reason gives way to it.
  const std::string kept = nameInRoom(oldTextIn, room);
  reason = wholeWords(reason, room - static_cast<int>(kept.size()));
  // The colon goes when no reason follows it, so that the note reads on directly after "Error".
  if (reason.empty() && !kept.empty()) head = prefix + "Error";
  showMessageAndWait(head + reason + note + kept + tail);
}

bool askYesNo(const std::string& question) {
  DialogState state;
  openDialog(state, question, true);
  int column = static_cast<int>(question.size()) + 2;
  gotoXY(column, ScreenRows);
  char answer = readYesNo();
  writeChar(column, ScreenRows, answer);
  // Leaves the typed answer visible for a moment before closeDialog overwrites the row.
  delayMs(80);
  closeDialog(state);
  return answer == 'Y';
}

void showNotFound() {
  DialogState state;
  // The window can stay as it is, since the cursor is not moved to the row and no key is read.
  openDialog(state, "String not found", false);
  delayMs(4000);
  closeDialog(state);
}
