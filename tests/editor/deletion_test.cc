// Backspace and Del: inside a line, and the joins with the neighbouring lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer/line.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "screen/cells.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

using Lines = std::vector<std::string>;

// One row of the tables below: the text and cursor before a single key press, then the text and
// cursor expected after it. Lines are indexed from 0, columns and window rows from 1. A ¶ at the
// end of a string marks a paragraph line; a string without it is a soft line, whose paragraph runs
// on into the next one.
struct DeletionCase {
  const char* name;
  int right;  // left margin 1
  Lines start;
  int line;
  int column;
  int row;  // window row of the cursor's line
  uint16_t key;
  Lines lines;
  int cursorLine;
  int cursorColumn;
  int cursorRow;
};

class DeletionTest : public EditorFixture {
 protected:
  // Runs one row from a fresh editor. All rows of a table share one fixture object, so the reset
  // has to come first, and the cursor can be placed only once the lines it refers to are loaded.
  void check(const DeletionCase& c) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines(c.start, 1, c.right);
    placeCursor(c.line, c.column, c.row);
    press({c.key});
    // A failed ASSERT returns from this method only, so the loop that called it still goes on with
    // the next row.
    ASSERT_FALSE(ended()) << "the program ended";
    EXPECT_EQ(textLines(), c.lines);
    EXPECT_EQ(cursorLine(), c.cursorLine);
    EXPECT_EQ(CursorCol, c.cursorColumn);
    EXPECT_EQ(CursorRow, c.cursorRow);
    // This holds for rows whose text stays as it was too, such as Backspace at the very start of
    // the text.
    EXPECT_TRUE(Modified) << "every Backspace and Del counts as a change";
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_TRUE(listInvariantHolds());
    EXPECT_TRUE(cursorShown());
  }
};

TEST_F(DeletionTest, Backspace) {
  // After a join the paragraph is wrapped again and the cursor stays where the two texts met. With
  // margin 10, "abc" and "de fgh ij" give "abcde fgh ", exactly ten characters, so "ij" stays
  // below and the cursor is on the d, column 4. Below the soft line "aaa bbb " Backspace takes the
  // blank instead: "aaa bbbccc" fills all ten columns and the sign gets a line of its own.
  const std::vector<DeletionCase> cases = {
      {"inside a line", 80, {"abc¶"}, 0, 3, 1, kbBackspace, {"ac¶"}, 0, 2, 1},
      {"at the start of the text deletes nothing",
       80,
       {"abc¶"},
       0,
       1,
       1,
       kbBackspace,
       {"abc¶"},
       0,
       1,
       1},
      {"below an empty paragraph removes it",
       80,
       {"¶", "abc¶"},
       1,
       1,
       2,
       kbBackspace,
       {"abc¶"},
       0,
       1,
       1},
      {"below an empty paragraph on row 1",
       80,
       {"¶", "abc¶"},
       1,
       1,
       1,
       kbBackspace,
       {"abc¶"},
       0,
       1,
       1},
      {"joins two paragraphs",
       10,
       {"abc¶", "de fgh ij¶"},
       1,
       1,
       2,
       kbBackspace,
       {"abcde fgh ", "ij¶"},
       0,
       4,
       1},
      {"joins on row 1", 10, {"abc¶", "de¶"}, 1, 1, 1, kbBackspace, {"abcde¶"}, 0, 4, 1},
      {"below a soft line of one character",
       10,
       {"a", "bcdefghij¶"},
       1,
       1,
       2,
       kbBackspace,
       {"bcdefghij¶"},
       0,
       1,
       1},
      {"below a soft line takes its last character",
       10,
       {"aaa bbb ", "ccc¶"},
       1,
       1,
       2,
       kbBackspace,
       {"aaa bbbccc", "¶"},
       0,
       8,
       1},
      {"a soft line's first character pulls words up",
       10,
       {"aaa bbb ", "ccc dd¶"},
       1,
       2,
       2,
       kbBackspace,
       {"aaa bbb ", "cc dd¶"},
       1,
       1,
       2},
  };
  for (const DeletionCase& c : cases) check(c);
}

TEST_F(DeletionTest, Del) {
  // Del leaves the cursor in place while the text behind it closes up. In "aaa bbb " the loss of
  // one a leaves seven characters, so "cc " fits exactly into ten columns and moves up, while "dd"
  // stays. Removing a sign joins two lines, except for the sign of the text's last line, which
  // stays.
  const std::vector<DeletionCase> cases = {
      {"a visible character", 80, {"abc¶"}, 0, 2, 1, kbDel, {"ac¶"}, 0, 2, 1},
      {"the sign of the last line does nothing", 80, {"abc¶"}, 0, 4, 1, kbDel, {"abc¶"}, 0, 4, 1},
      {"an empty paragraph with a line after it",
       80,
       {"¶", "abc¶"},
       0,
       1,
       1,
       kbDel,
       {"abc¶"},
       0,
       1,
       1},
      {"the sign joins the next paragraph",
       10,
       {"abc¶", "de fgh ij¶"},
       0,
       4,
       1,
       kbDel,
       {"abcde fgh ", "ij¶"},
       0,
       4,
       1},
      {"on a soft line pulls words up",
       10,
       {"aaa bbb ", "cc dd¶"},
       0,
       1,
       1,
       kbDel,
       {"aa bbb cc ", "dd¶"},
       0,
       1,
       1},
      {"the only character of a soft line",
       10,
       {"aaaaaaaaaa", "b", "cc¶"},
       1,
       1,
       2,
       kbDel,
       {"aaaaaaaaaa", "cc¶"},
       1,
       1,
       2},
      // The cursor stands after the last character of a soft line once a typed
      // character ended it; the character under it starts the next line.
      {"after the end of a soft line",
       10,
       {"aaa bbb ", "ccc dd¶"},
       0,
       9,
       1,
       kbDel,
       {"aaa bbb ", "cc dd¶"},
       0,
       9,
       1},
      {"after the end of a soft line before a lone sign",
       10,
       {"abcdefghij", "¶", "kl¶"},
       0,
       11,
       1,
       kbDel,
       {"abcdefghij", "kl¶"},
       0,
       11,
       1},
      {"after the end of a soft line before the text's last sign",
       10,
       {"abcdefghij", "¶"},
       0,
       11,
       1,
       kbDel,
       {"abcdefghij", "¶"},
       0,
       11,
       1},
  };
  for (const DeletionCase& c : cases) check(c);
}

// An empty soft line can end the text. The cursor's only place on it is the
// left margin, and removing it hands the cursor to the line above.
TEST_F(DeletionTest, AnEmptyLastSoftLine) {
  // Del on the empty line removes that line and keeps the mark above, so the cursor lands on the
  // sign in column 4 of "abc¶". Backspace there removes the mark instead: "abc" becomes a soft
  // line, with the cursor behind its c. A text's only line has none above it, so it stays as an
  // empty line with the cursor at the margin.
  const std::vector<DeletionCase> cases = {
      {"Del on it goes up to the sign above", 80, {"abc¶", ""}, 1, 1, 2, kbDel, {"abc¶"}, 0, 4, 1},
      {"Del on it goes up to a soft line's last character",
       10,
       {"aaaaaaaaa ", ""},
       1,
       1,
       2,
       kbDel,
       {"aaaaaaaaa "},
       0,
       10,
       1},
      {"Del on it in row 1", 80, {"abc¶", ""}, 1, 1, 1, kbDel, {"abc¶"}, 0, 4, 1},
      {"Del that empties it", 80, {"abc¶", "x"}, 1, 1, 2, kbDel, {"abc¶"}, 0, 4, 1},
      {"Del that empties the text's only line", 80, {"x"}, 0, 1, 1, kbDel, {""}, 0, 1, 1},
      {"Backspace that empties it", 80, {"abc¶", "x"}, 1, 2, 2, kbBackspace, {"abc¶"}, 0, 4, 1},
      {"Backspace on it joins with the line above",
       80,
       {"abc¶", ""},
       1,
       1,
       2,
       kbBackspace,
       {"abc"},
       0,
       4,
       1},
  };
  for (const DeletionCase& c : cases) check(c);
}

// With no character on the line, "the last character" would work out as column 1 + 0 - 1 = 0, left
// of the margin. These keys must stop at column 1 instead, and a letter typed there must move the
// cursor to 2.
TEST_F(DeletionTest, KeysOnAnEmptyLastSoftLineKeepTheCursorAtTheMargin) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int cursorLine;
    int cursorColumn;
  } cases[] = {
      {"End", {kbEnd}, 1, 1},
      {"Right", {kbRight}, 1, 1},
      {"Down onto it", {kbUp, kbDown}, 1, 1},
      {"Right onto it", {kbUp, kbEnd, kbRight}, 1, 1},
      {"Left off it", {kbLeft}, 0, 4},
      {"End, then a letter", {kbEnd, 'z'}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines({"abc¶", ""}, 1, 80);
    placeCursor(1, 1);
    press(c.keys);
    // Here the ASSERT stands in the test body itself, so a failure ends the test and skips the
    // remaining cases.
    ASSERT_FALSE(ended()) << "the program ended";
    EXPECT_EQ(cursorLine(), c.cursorLine);
    EXPECT_EQ(CursorCol, c.cursorColumn);
    EXPECT_TRUE(displayRuleHolds());
  }
}

TEST_F(DeletionTest, DelInsideAParagraphLineRedrawsOnlyItsRow) {
  startWithLines({"aaa¶", "bbbx¶", "ccc¶"});
  placeCursor(1, 4);
  // The two # go straight to the screen, not into the text. Redrawing row 1 or 3 would put the a
  // or c back, so their survival shows that only row 2 was drawn.
  writeStrAbs(1, 1, "#");
  writeStrAbs(1, 3, "#");
  press({kbDel});
  EXPECT_EQ(screenRowTrimmed(2), "bbb¶");
  EXPECT_EQ(screenRowTrimmed(1), "#aa¶");
  EXPECT_EQ(screenRowTrimmed(3), "#cc¶");
}

}  // namespace
