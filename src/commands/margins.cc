#include "commands/margins.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "buffer/line.h"
#include "commands/dialog.h"
#include "editor/history.h"
#include "editor/state.h"
#include "editor/window.h"
#include "reflow/reflow.h"
#include "screen/cells.h"
#include "screen/keyboard.h"

MarginCommandState MarginCommand;

namespace {

// Asks for a margin until a value passes accepted or ESC is pressed.
bool askMargin(const char* prompt, bool (*accepted)(int), int16_t& margin) {
  DialogState state;
  openDialog(state, prompt, true);
  std::string text;
  char last = 0;
  int value = 0;
  for (;;) {
    inputField(35, ScreenRows, 2, TerminatorSet, text, last);
    bool converted = convertNumber(text, value);
    if (last == kbEsc) break;
    if (converted && accepted(value)) {
      margin = static_cast<int16_t>(value);
      break;
    }
    text.clear();
    // An empty text draws nothing, so the refused digits must go by hand.
    writeStrAbs(35, ScreenRows, "  ");
  }
  closeDialog(state);
  return last != kbEsc;
}

bool leftAccepted(int v) {
  return v >= 1 && v <= 79 && v < RightMargin;
}
bool rightAccepted(int v) {
  return v >= 2 && v <= ScreenColumns && v > LeftMargin;
}

// Adds one old line to the end of the text being built, starting a new line
// where the text so far ends a paragraph. The old record goes back to the
// heap as soon as its text is in the join, before the layout: from then on
// the text being built stands for it (ReflowInFlight).
void appendOldLine(ListNode* old) {
  CurrentLine = TextList->last();
  if (CurrentLine == nullptr) CurrentLine = insertNewLine(at_end, "");
  if (hasParagraphMark(lineView(CurrentLine))) CurrentLine = insertNewLine(after_current, "");
  std::string& joinBuffer = MarginCommand.joinBuffer;
  joinBuffer.assign(lineView(CurrentLine));
  joinBuffer.append(lineView(old));
  releaseNodeLine(old);
  reflowDown(CurrentLine, joinBuffer);
}

}  // namespace

bool convertNumber(const std::string& text, int& value) {
  std::size_t i = std::min(text.find_first_not_of(' '), text.size());
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // The digits alone, to the end: from_chars takes no sign for an unsigned
  // number, so a second sign is refused with the rest.
  const char* end = text.data() + text.size();
  uint32_t magnitude = 0;
  auto [stop, error] = std::from_chars(text.data() + i, end, magnitude, base);
  if (error != std::errc() || stop != end) return false;
  if (magnitude > (negative ? 32768u : 32767u)) return false;
  value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
  return true;
}

bool setLeftMargin() {
  return askMargin("SET LEFT MARGIN   Value (1..79) : ", leftAccepted, LeftMargin);
}

bool setRightMargin() {
  return askMargin("SET RIGHT MARGIN  Value (2..80) : ", rightAccepted, RightMargin);
}

void marginCommand(uint16_t key) {
  const int16_t leftBefore = LeftMargin, rightBefore = RightMargin;
  MarginChanged = key == kbF5 ? setLeftMargin() : setRightMargin();
  if (!MarginChanged) return;
  beginLayoutChange(leftBefore, rightBefore);
  reflowAll();
  clearWindow();
  setCurrentLine(TextList->head);
  showLines(1, CurrentLine, 24);
  CursorCol = LeftMargin;
  CursorRow = 1;
  endLayoutChange();
}

void reflowAll() {
  swapTextAndScratch();
  Rebuilding = TextRebuild::relaying;
  // The old records were shared with the old text only: each goes back to
  // the heap as soon as its text is in the new lines, where the next new
  // line takes its block. A margin change of a big text then needs little
  // more memory than the text, and touches memory that is already warm.
  for (ListNode* old = ScratchList->first(); old != nullptr; old = old->next) appendOldLine(old);
  ScratchList->clear();
  Rebuilding = TextRebuild::none;
}
