// Texts of line records written as in the cases: a pilcrow stands for the
// paragraph mark, CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "buffer/line.h"

inline std::string marked(std::string_view shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.substr(i, 2) == "\xC2\xB6") {
      text += "\r\n";
      ++i;
    } else {
      text += shown[i];
    }
  }
  return text;
}

inline std::string shown(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "\r\n") {
      out += "\xC2\xB6";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A fresh line module whose TextList holds these lines, the first current.
inline void setLines(const std::vector<std::string>& lines, int left = 1, int right = 10) {
  initLineModule();
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
  for (const std::string& line : lines) {
    insertNewLine(at_end, marked(line));
  }
  TextList->rewind();
}

inline std::vector<std::string> textLines() {
  std::vector<std::string> out;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) {
    out.push_back(shown(lineView(node)));
  }
  return out;
}

inline ListNode* nthNode(int n) {
  ListNode* node = TextList->head;
  while (n-- > 1 && node != nullptr) node = node->next;
  return node;
}
