/*
 * Judges laid-out lines by their text and a width alone. checkReadLayout cuts TextList into
 * paragraphs at the marks, and checkParagraph tests each line's bounds, then each soft line's
 * break against the text behind it. The fault functions return a message, empty when all is well,
 * and their callers pass it to fuzzFail with the line added.
 */
#include "fuzz/layout_check.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "buffer/line.h"

namespace {

constexpr std::string_view Mark = "\r\n";

bool endsWithMark(std::string_view text) {
  return text.size() >= 2 && text.substr(text.size() - 2) == Mark;
}

bool holdsBlank(std::string_view text) {
  return text.find(' ') != std::string_view::npos;
}

// fitsRule of line + rest, without building the joined text.
bool fitsJoined(std::string_view line, std::string_view rest, int width) {
  // Only the end of the joined text matters besides its length, and that end lies in rest unless
  // rest is empty.
  std::string_view tail = rest.empty() ? line : rest;
  int n = static_cast<int>(line.size() + rest.size());
  if (endsWithMark(tail)) return n - 2 < width;
  return n < width || (n == width && tail.back() == ' ');
}

// Every line in bounds, and every soft line broken where the rule puts it.
void checkParagraph(const std::vector<const ListNode*>& lines, int width) {
  std::string paragraph;
  for (const ListNode* node : lines) paragraph += lineView(node);
  std::size_t offset = 0;
  for (const ListNode* node : lines) {
    std::string_view line = lineView(node);
    // Moved on before the check, so that the substring from offset is exactly what follows this
    // line in the paragraph.
    offset += line.size();
    std::string fault = lineBoundsFault(line, width);
    if (fault.empty() && !hasParagraphMark(line))
      fault = brokenLineFault(line, std::string_view(paragraph).substr(offset), width);
    if (!fault.empty()) fuzzFail(fault + ": [" + printable(line) + "]");
  }
}

}  // namespace

void fuzzFail(const std::string& what) {
  std::cerr << "FUZZ FAULT: " << what << std::endl;
  std::abort();
}

// At width 10, nine characters and a mark fit, ten and a mark do not; ten without a mark fit only
// if the tenth is a blank.
bool fitsRule(std::string_view text, int width) {
  int n = static_cast<int>(text.size());
  if (endsWithMark(text)) return n - 2 < width;
  return n < width || (n == width && text.back() == ' ');
}

std::string lineBoundsFault(std::string_view line, int width, bool laidOut) {
  int n = static_cast<int>(line.size());
  if (n > LineCapacity) return "record longer than 82";
  // The first mark found must also be the end of the line, so a second mark is caught too.
  std::size_t mark = line.find(Mark);
  if (mark != std::string_view::npos && mark + 2 != line.size()) return "mark inside a line";
  if (endsWithMark(line)) {
    if (n - 2 > width - (laidOut ? 1 : 0)) return "paragraph end too wide";
  } else if (n > width) {
    return "soft line wider than the width";
  }
  return "";
}

std::string brokenLineFault(std::string_view line, std::string_view rest, int width) {
  if (endsWithMark(line)) return "a broken-off line holds the mark";
  if (fitsJoined(line, rest, width)) return "broken although the whole text fits";
  int n = static_cast<int>(line.size());
  // A word longer than the line is cut after the width's last column.
  if (n == width) return holdsBlank(line) ? "full line broken off although it holds a blank" : "";
  if (n > width) return "broken-off line wider than the width";
  // A blank in the width's last column begins the next line.
  if (n == width - 1 && !rest.empty() && rest[0] == ' ') return "";
  if (line.empty() || line.back() != ' ') return "line broken inside a word";
  // At width 10, "abcd " leaves room for 5. With "efgh ij" behind it, a blank lies within those 5,
  // so "efgh" belonged on this line; with "efghi jk" there is none and the break is right. The
  // earlier returns ensure that room is at least 1.
  std::size_t room = static_cast<std::size_t>(width - n);
  if (rest.size() < room || holdsBlank(rest.substr(0, room)))
    return "the next word would have fitted";
  return "";
}

std::string joinedLines(const List* list) {
  std::string text;
  for (const ListNode* node = list->head; node != nullptr; node = node->next)
    text += lineView(node);
  return text;
}

std::string printable(std::string_view text) {
  static const char* const Hex = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    auto ch = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so an escape in the output cannot be confused with the
    // text's own characters.
    if (ch >= 32 && ch < 127 && ch != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += Hex[ch >> 4];
      out += Hex[ch & 15];
    }
  }
  return out;
}

void checkReadLayout(int width) {
  std::vector<const ListNode*> lines;
  for (const ListNode* node = TextList->head; node != nullptr; node = node->next) {
    lines.push_back(node);
    if (hasParagraphMark(lineView(node))) {
      checkParagraph(lines, width);
      lines.clear();
    }
  }
  if (!lines.empty()) fuzzFail("the text ends without a mark");
}
