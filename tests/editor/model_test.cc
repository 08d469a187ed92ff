// Random key sequences against a plain model of the text: the text is one
// string and the cursor an index into it. The reflow only moves line breaks,
// so whatever the layout, the joined lines must equal the model's string and
// the cursor must stand at the model's index.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

const std::string Mark = "\r\n";

struct Layout {
  std::vector<std::string> lines;
  int line;
  int column;
};

Layout currentLayout() {
  Layout layout{{}, lineIndex(CurrentLine), CursorCol};
  for (ListNode* node = TextList->head; node != nullptr; node = node->next)
    layout.lines.emplace_back(lineView(node));
  return layout;
}

bool isParagraphLine(const std::string& line) {
  return line.size() >= 2 && line.compare(line.size() - 2, 2, Mark) == 0;
}

int visibleOf(const std::string& line) {
  return static_cast<int>(line.size()) - (isParagraphLine(line) ? 2 : 0);
}

std::size_t indexOf(const Layout& layout, int line, int column) {
  std::size_t index = 0;
  for (int i = 0; i < line; ++i) index += layout.lines[i].size();
  return index + (column - LeftMargin);
}

std::size_t indexOf(const Layout& layout) {
  return indexOf(layout, layout.line, layout.column);
}

// The last stop of a line for Left, End and the clamping of Up and Down.
int endColumnOf(const std::string& line) {
  int n = static_cast<int>(line.size());
  return std::max(LeftMargin + (isParagraphLine(line) ? n - 2 : n - 1), +LeftMargin);
}

int clampedColumn(const std::string& line, int column) {
  int n = static_cast<int>(line.size());
  bool beyond = isParagraphLine(line) ? column - LeftMargin > n - 2 : column - LeftMargin + 1 > n;
  return beyond ? endColumnOf(line) : column;
}

// Where a move key takes the cursor, on an unchanged layout.
Layout moved(Layout layout, uint16_t key) {
  const std::string& line = layout.lines[layout.line];
  int last = LeftMargin + visibleOf(line) - 1;
  bool hasNext = layout.line + 1 < static_cast<int>(layout.lines.size());
  bool paragraph = isParagraphLine(line);
  switch (key) {
    case kbHome:
      layout.column = LeftMargin;
      break;
    case kbEnd:
      layout.column = paragraph ? last + 1 : std::max(last, +LeftMargin);
      break;
    case kbLeft:
      if (layout.column > LeftMargin) {
        --layout.column;
      } else if (layout.line > 0) {
        --layout.line;
        layout.column = endColumnOf(layout.lines[layout.line]);
      }
      break;
    case kbRight:
      if (paragraph ? layout.column <= last : layout.column < last) {
        ++layout.column;
      } else if (hasNext) {
        ++layout.line;
        layout.column = LeftMargin;
      }
      break;
    case kbUp:
      if (layout.line > 0) {
        --layout.line;
        layout.column = clampedColumn(layout.lines[layout.line], layout.column);
      }
      break;
    case kbDown:
      if (hasNext) {
        ++layout.line;
        layout.column = clampedColumn(layout.lines[layout.line], layout.column);
      }
      break;
  }
  return layout;
}

// An emptied last soft line gives the cursor to the end of the line above.
bool emptiesLastSoftLine(const Layout& before, uint16_t key) {
  const std::string& line = before.lines[before.line];
  bool lastSoft = before.line + 1 == static_cast<int>(before.lines.size()) &&
                  !isParagraphLine(line) && before.line > 0;
  if (!lastSoft || (key != kbDel && key != kbBackspace)) return false;
  if (line.empty()) return key == kbDel;
  if (line.size() != 1) return false;
  return key == kbDel ? before.column == LeftMargin : before.column == LeftMargin + 1;
}

std::size_t aboveEnd(const Layout& before) {
  return indexOf(before, before.line - 1, endColumnOf(before.lines[before.line - 1]));
}

struct Model {
  std::string text;
  std::size_t cursor;

  // Applies an editing key; returns false for a move key.
  bool edit(uint16_t key, const Layout& before) {
    if (key == kbBackspace) {
      backspace();
    } else if (key == kbDel) {
      del(before.lines.back().empty());
    } else if (key == kbEnter) {
      text.insert(cursor, Mark);
      cursor += 2;
    } else if (key < 256) {
      text.insert(cursor, 1, static_cast<char>(key));
      ++cursor;
    } else {
      return false;
    }
    if (emptiesLastSoftLine(before, key)) cursor = aboveEnd(before);
    return true;
  }

  void backspace() {
    if (cursor == 0) return;
    std::size_t n = cursor >= 2 && text.compare(cursor - 2, 2, Mark) == 0 ? 2 : 1;
    text.erase(cursor - n, n);
    cursor -= n;
  }

  // The paragraph sign of the text's last line stays; an empty soft line
  // after it still lets Del join the two.
  void del(bool lineFollows) {
    if (cursor >= text.size()) return;
    if (text.compare(cursor, 2, Mark) == 0) {
      if (cursor + 2 < text.size() || lineFollows) text.erase(cursor, 2);
    } else {
      text.erase(cursor, 1);
    }
  }
};

std::string joinedRaw() {
  std::string text;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) text += lineView(node);
  return text;
}

std::string keyName(uint16_t key) {
  switch (key) {
    case kbBackspace:
      return "Backspace";
    case kbDel:
      return "Del";
    case kbEnter:
      return "Enter";
    case kbTab:
      return "Tab";
    case kbLeft:
      return "Left";
    case kbRight:
      return "Right";
    case kbUp:
      return "Up";
    case kbDown:
      return "Down";
    case kbHome:
      return "Home";
    case kbEnd:
      return "End";
    case ' ':
      return "Blank";
    default:
      return std::string(1, static_cast<char>(key));
  }
}

class ModelTest : public EditorFixture {
 protected:
  std::mt19937 random_{20261222};

  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string randomParagraph(int width) {
    std::string text;
    int words = between(0, width > 20 ? 24 : 6);
    for (int w = 0; w < words; ++w) {
      int length = between(1, between(0, 5) == 0 ? width + 3 : std::max(1, width / 2));
      text += std::string(length, static_cast<char>('a' + between(0, 4)));
      if (w + 1 < words) text += std::string(between(1, 2), ' ');
    }
    return text;
  }

  uint16_t randomKey() {
    static const uint16_t keys[] = {'a',         'b',         'c',    ' ',    ' ',     kbTab,
                                    kbBackspace, kbBackspace, kbDel,  kbDel,  kbEnter, kbLeft,
                                    kbRight,     kbUp,        kbDown, kbHome, kbEnd,   'x'};
    return keys[between(0, sizeof(keys) / sizeof(keys[0]) - 1)];
  }

  std::string describe(const Layout& layout) {
    std::ostringstream out;
    out << "margins " << LeftMargin << "-" << RightMargin << ", cursor line " << layout.line
        << " column " << layout.column << ", lines:";
    for (const std::string& line : layout.lines) out << " [" << shownMarks(line) << "]";
    return out.str();
  }
};

TEST_F(ModelTest, RandomKeysKeepTextCursorWindowAndList) {
  constexpr int Sequences = 2500;
  constexpr int KeysEach = 60;
  for (int sequence = 0; sequence < Sequences && !HasFailure(); ++sequence) {
    resetEditor();
    // Mostly narrow margins; now and then the full right margin, where the
    // cursor passes column 80 at the end of a full soft line.
    bool wide = between(0, 4) == 0;
    int left = wide ? between(1, 3) : between(1, 6);
    int width = wide ? 81 - left : between(2, 12);
    // Now and then a text longer than the window, so that moves and edits scroll.
    std::vector<std::string> paragraphs(between(1, between(0, 3) == 0 ? 16 : 4));
    for (std::string& paragraph : paragraphs) paragraph = randomParagraph(width);
    startWithParagraphs(paragraphs, left, left + width - 1);
    if (between(0, 3) == 0) {
      // A text whose last paragraph has lost its mark ends in a soft line.
      ListNode* last = TextList->tail;
      std::string text = lineText(last);
      if (text.size() > 2) setLineText(last, text.substr(0, text.size() - 2));
      showLines(1, TextList->head, 24);
    }
    int lines = static_cast<int>(TextList->count);
    if (lines > 1 && between(0, 1) == 0) {
      // Start deep in the text, often on the window's first or last row.
      int index = between(0, lines - 1);
      int rows[] = {1, std::min(index + 1, 24), between(1, std::min(index + 1, 24))};
      placeCursor(index, LeftMargin, rows[between(0, 2)]);
    }
    press({});
    Model model{joinedRaw(), indexOf(currentLayout())};
    std::string history;
    for (int k = 0; k < KeysEach && !HasFailure(); ++k) {
      uint16_t key = randomKey();
      Layout before = currentLayout();
      history += keyName(key) + " ";
      SCOPED_TRACE("sequence " + std::to_string(sequence) + ", keys: " + history +
                   "\nbefore: " + describe(before));
      bool edited = model.edit(key, before);
      press({key});
      Layout after = currentLayout();
      ASSERT_FALSE(ended());
      ASSERT_TRUE(listInvariantHolds());
      ASSERT_TRUE(cursorFitsLine()) << describe(after);
      ASSERT_TRUE(displayRuleHolds()) << describe(after);
      ASSERT_TRUE(cursorShown());
      if (!edited) {
        Layout expected = moved(before, key);
        ASSERT_EQ(after.lines, before.lines);
        ASSERT_EQ(after.line, expected.line) << describe(after);
        ASSERT_EQ(after.column, expected.column) << describe(after);
        model.cursor = indexOf(expected);
      }
      ASSERT_EQ(shownMarks(joinedRaw()), shownMarks(model.text)) << describe(after);
      ASSERT_EQ(indexOf(after), model.cursor) << describe(after);
      for (const std::string& line : after.lines)
        ASSERT_LE(visibleOf(line), RightMargin - LeftMargin + 1) << describe(after);
    }
  }
}

}  // namespace
