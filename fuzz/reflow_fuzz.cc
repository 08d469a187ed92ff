// Both reflow directions on any text at any width from 2 to 80: no character
// is added, dropped or reordered, and every line keeps the layout's rules.
#include <cstdint>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/layout_check.h"
#include "reflow/reflow.h"

namespace {

enum class Mode { layOut, pushDown, pullUp };

// A CR is never a character of the text: Enter breaks the line and the reader
// ends a file line there. It would only ever stand in a mark.
std::string textFrom(std::string raw) {
  for (char& c : raw)
    if (c == '\r') c = '.';
  return raw;
}

// Splits a text into soft lines that respect the width, the last taking the
// mark when marked; cuts fall where the input's bytes say.
void addParagraph(FuzzInput& in, std::string text, bool marked, int width) {
  while (static_cast<int>(text.size()) > width - (marked ? 1 : 0)) {
    // Once the input is used up every cut is a full line, so this ends.
    int cut = inputLeft(in) ? takeInRange(in, 0, width) : width;
    insertNewLine(at_end, text.substr(0, static_cast<std::size_t>(cut)));
    text.erase(0, static_cast<std::size_t>(cut));
  }
  insertNewLine(at_end, marked ? text + "\r\n" : text);
}

int lineCount() {
  return static_cast<int>(TextList->count);
}

void checkBounds(int width) {
  if (!checkListInvariant(TextList)) fuzzFail("list invariant broken");
  for (const ListNode* node = TextList->head; node != nullptr; node = node->next) {
    std::string fault = lineBoundsFault(lineView(node), width);
    if (!fault.empty()) fuzzFail(fault + ": [" + printable(lineView(node)) + "]");
  }
}

// The lines from first on that reflowDown wrote: all but the last were broken
// off, and the last fits.
void checkWritten(const ListNode* first, int written, int width) {
  std::vector<std::string> lines;
  for (const ListNode* node = first; node != nullptr && lines.size() <= std::size_t(written);
       node = node->next)
    lines.emplace_back(lineView(node));
  if (lines.size() != std::size_t(written) + 1) fuzzFail("fewer lines than reported");
  if (!fitsRule(lines.back(), width)) fuzzFail("last line written does not fit");
  std::string rest;
  for (int i = written; i-- > 0;) {
    std::string fault = brokenLineFault(lines[i], rest.insert(0, lines[i + 1]), width);
    if (!fault.empty()) fuzzFail(fault + ": [" + printable(lines[i]) + "]");
  }
}

// The text laid into the single, empty last line: how loading lays out.
void layOut(const std::string& text, int width) {
  ListNode* node = insertNewLine(at_end, "");
  int written = reflowDown(node, text);
  if (joinedLines(TextList) != text) fuzzFail("reflowDown changed the text");
  if (written != lineCount() - 1) fuzzFail("count differs from the lines made");
  if (TextList->current() != TextList->tail) fuzzFail("current is not the last line written");
  checkBounds(width);
  checkWritten(TextList->head, written, width);
}

// A line of an existing paragraph takes a text one character longer than it
// had, as after typing; the rest of the text moves only down.
void pushDown(FuzzInput& in, const std::string& text, int width) {
  bool marked = takeByte(in) & 1;
  addParagraph(in, text, marked, width);
  // A paragraph after it: a line pushed out of a paragraph's end goes before it.
  insertNewLine(at_end, "z\r\n");
  int start = takeInRange(in, 1, lineCount() - 1);
  ListNode* node = TextList->head;
  for (int i = 1; i < start; ++i) node = node->next;
  std::string typed(lineView(node));
  std::size_t at = typed.size() - (hasParagraphMark(typed) ? 2 : 0);
  std::string typedChar = textFrom(std::string(1, static_cast<char>(takeByte(in) | 1)));
  typed.insert(static_cast<std::size_t>(takeInRange(in, 0, static_cast<int>(at))), typedChar);
  std::string before = joinedLines(TextList);
  std::size_t offset = 0;
  for (ListNode* n = TextList->head; n != node; n = n->next) offset += lineView(n).size();
  before.replace(offset, lineView(node).size(), typed);

  TextList->set_current(node);
  int written = reflowDown(node, typed);
  if (joinedLines(TextList) != before) fuzzFail("reflowDown changed the text");
  checkBounds(width);
  checkWritten(node, written, width);
}

// Words pulled up from a line, as after deleting in the line above it.
void pullUp(FuzzInput& in, const std::string& text, int width) {
  while (inputLeft(in) && lineCount() < 8) {
    std::string more = textFrom(takeText(in, 40));
    addParagraph(in, more, takeByte(in) & 1, width);
  }
  addParagraph(in, text, true, width);
  int start = takeInRange(in, 1, lineCount());
  ListNode* node = TextList->head;
  for (int i = 1; i < start; ++i) node = node->next;
  TextList->set_current(TextList->tail);
  std::string before = joinedLines(TextList);
  int count = lineCount();
  int removed = -1;
  int moved = reflowUp(node, removed);
  if (joinedLines(TextList) != before) fuzzFail("reflowUp changed the text");
  if (removed != count - lineCount()) fuzzFail("removed differs from the lines taken out");
  if (moved < removed) fuzzFail("more lines removed than moves made");
  checkBounds(width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in{data, size, 0};
  int left = 1;
  int right = 80;
  takeMargins(in, left, right);
  auto mode = static_cast<Mode>(takeByte(in) % 3);
  std::size_t length = takeByte(in);
  std::string text = textFrom(takeText(in, length));

  initLineModule();
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
  int width = right - left + 1;
  switch (mode) {
    case Mode::layOut:
      layOut(takeByte(in) & 1 ? text + "\r\n" : text, width);
      break;
    case Mode::pushDown:
      pushDown(in, text, width);
      break;
    case Mode::pullUp:
      pullUp(in, text, width);
      break;
  }
  return 0;
}
