// Enter, and the moves between lines with their scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer/line.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

using Lines = std::vector<std::string>;

Lines numbered(int count) {
  Lines lines;
  for (int i = 0; i < count; ++i) lines.push_back("line" + std::to_string(i) + "¶");
  return lines;
}

// Lines count from 0, columns and rows from 1. A string that ends in ¶ closes its paragraph; one
// without it is a soft line, whose text runs on into the next.
struct EnterCase {
  const char* name;
  int right;
  Lines start;
  int line;
  int column;
  int row;
  Lines lines;
  int cursorLine;
  int cursorRow;
};

class MovesTest : public EditorFixture {};

TEST_F(MovesTest, EnterBreaksTheLineAtTheCursor) {
  Lines long30 = numbered(30);
  // In the soft line case "bbb " goes in front of "ccc ddd ", which makes 12 characters for a
  // width of 10, so "ddd " moves on to "eee¶". At the margin of a paragraph's second line the sign
  // joins the soft line above, and no line is added.
  const std::vector<EnterCase> cases = {
      {"on the sign of a paragraph's first line",
       80,
       {"abc¶", "def¶"},
       0,
       4,
       1,
       {"abc¶", "¶", "def¶"},
       1,
       2},
      {"at the margin of the first line", 80, {"abc¶"}, 0, 1, 1, {"¶", "abc¶"}, 1, 2},
      {"in the middle of a soft line",
       10,
       {"aaa bbb ", "ccc ddd ", "eee¶"},
       0,
       5,
       1,
       {"aaa ¶", "bbb ccc ", "ddd eee¶"},
       1,
       2},
      {"at the margin of a paragraph's second line",
       10,
       {"aaa bbb ", "ccc¶"},
       1,
       1,
       2,
       {"aaa bbb ¶", "ccc¶"},
       1,
       2},
      {"after the end of the text's last soft line",
       10,
       {"aaa bbb "},
       0,
       9,
       1,
       {"aaa bbb ¶", ""},
       1,
       2},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, not for each case, so the loop resets the editor itself.
    resetEditor();
    startWithLines(c.start, 1, c.right);
    placeCursor(c.line, c.column, c.row);
    press({kbEnter});
    EXPECT_EQ(textLines(), c.lines);
    EXPECT_EQ(cursorLine(), c.cursorLine);
    EXPECT_EQ(CursorCol, LeftMargin);
    EXPECT_EQ(CursorRow, c.cursorRow);
    EXPECT_TRUE(Modified);
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_TRUE(listInvariantHolds());
  }
}

TEST_F(MovesTest, EnterOnRow24ScrollsTheWindowUp) {
  startWithLines(numbered(30));
  placeCursor(23, 3, 24);
  press({kbEnter});
  EXPECT_EQ(CursorRow, 24);
  // lineView gives the stored text, whose mark is CR LF, so the expected ¶ is converted first.
  EXPECT_EQ(lineView(CurrentLine), withMarks("ne23¶"));
  EXPECT_EQ(screenRowTrimmed(1), "line1¶");
  EXPECT_EQ(screenRowTrimmed(23), "li¶");
  EXPECT_EQ(screenRowTrimmed(24), "ne23¶");
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(keyHelpShown());
}

// An 82-character record split at the last column the cursor can reach
// keeps every character and a whole paragraph mark on each part.
TEST_F(MovesTest, EnterOnAFullRecordKeepsEveryCharacter) {
  std::string full = std::string(80, 'a') + "¶";
  startWithLines({full}, 1, 80);
  // Column 41 leaves 40 letters on each side. With its second mark the text comes to 84
  // characters, more than one record holds.
  placeCursor(0, 41);
  press({kbEnter});
  EXPECT_EQ(joinedText(), std::string(40, 'a') + "¶" + std::string(40, 'a') + "¶");
  EXPECT_TRUE(listInvariantHolds());
}

// An up or down move keeps the column where the new line reaches it, and otherwise stops on the
// sign or on a soft line's last character: from column 40, "abcdefghij" gives 11 with a sign and
// 10 without.
TEST_F(MovesTest, UpAndDownKeepOrClampTheColumn) {
  struct Case {
    const char* name;
    Lines start;
    int line;
    int column;
    uint16_t key;
    int cursorLine;
    int cursorColumn;
  } cases[] = {
      {"up onto a shorter paragraph line",
       {"abcdefghij¶", std::string(50, 'x') + "¶"},
       1,
       40,
       kbUp,
       0,
       11},
      {"up onto a shorter soft line",
       {"abcdefghij", std::string(50, 'x') + "¶"},
       1,
       40,
       kbUp,
       0,
       10},
      {"up onto a line that reaches the column", {"abcdefghij¶", "xxxxxxxx¶"}, 1, 5, kbUp, 0, 5},
      {"down onto a shorter paragraph line",
       {std::string(50, 'x') + "¶", "abc¶"},
       0,
       40,
       kbDown,
       1,
       4},
      {"down onto a line that reaches the column",
       {"xxxxxxxx¶", "abcdefghij¶"},
       0,
       9,
       kbDown,
       1,
       9},
      {"down onto an empty paragraph", {"abc¶", "¶"}, 0, 3, kbDown, 1, 1},
      {"up on the first line", {"abc¶", "def¶"}, 0, 2, kbUp, 0, 2},
      {"down on the last line", {"abc¶", "def¶"}, 1, 2, kbDown, 1, 2},
      {"left at the margin goes to the sign above", {"abc¶", "def¶"}, 1, 1, kbLeft, 0, 4},
      {"left at the margin goes to a soft line's last character",
       {"abc ", "def¶"},
       1,
       1,
       kbLeft,
       0,
       4},
      {"left at the margin of the first line", {"abc¶"}, 0, 1, kbLeft, 0, 1},
      {"right on the sign goes to the next line", {"abc¶", "def¶"}, 0, 4, kbRight, 1, 1},
      {"right on a soft line's last character", {"abc ", "def¶"}, 0, 4, kbRight, 1, 1},
      {"right on the sign of the last line", {"abc¶"}, 0, 4, kbRight, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines(c.start);
    placeCursor(c.line, c.column);
    press({c.key});
    EXPECT_EQ(textLines(), c.start) << "a move changes no text";
    EXPECT_EQ(cursorLine(), c.cursorLine);
    EXPECT_EQ(CursorCol, c.cursorColumn);
    EXPECT_FALSE(Modified);
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_TRUE(cursorShown());
  }
}

TEST_F(MovesTest, MovesPastTheWindowScrollOneRow) {
  struct Case {
    const char* name;
    int line;
    int row;
    uint16_t key;
    int cursorLine;
    const char* row1;
    const char* row24;
  } cases[] = {
      {"down on row 24", 23, 24, kbDown, 24, "line1¶", "line24¶"},
      {"right at the end on row 24", 23, 24, kbRight, 24, "line1¶", "line24¶"},
      {"up on row 1", 10, 1, kbUp, 9, "line9¶", "line32¶"},
      {"left at the margin on row 1", 10, 1, kbLeft, 9, "line9¶", "line32¶"},
      {"down on row 23 does not scroll", 22, 23, kbDown, 23, "line0¶", "line23¶"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines(numbered(40));
    // Column 7 is the sign after the six characters of "line23", where a right move crosses to the
    // next line; a left move crosses to the line above from column 1.
    placeCursor(c.line, c.key == kbRight ? 7 : 1, c.row);
    press({c.key});
    EXPECT_EQ(cursorLine(), c.cursorLine);
    EXPECT_EQ(screenRowTrimmed(1), c.row1);
    EXPECT_EQ(screenRowTrimmed(24), c.row24);
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_TRUE(keyHelpShown());
    EXPECT_TRUE(cursorShown());
  }
}

TEST_F(MovesTest, WalkingDownAndBackUpAThousandLines) {
  startWithLines(numbered(1000));
  // The parentheses matter: braces would make a list of two keys, 999 and kbDown.
  std::vector<uint16_t> keys(999, kbDown);
  press(keys);
  EXPECT_EQ(cursorLine(), 999);
  // From row 1, 23 moves bring the cursor to row 24 and the other 976 scroll. The way back splits
  // the same way.
  EXPECT_EQ(CursorRow, 24);
  EXPECT_TRUE(displayRuleHolds());
  keys.assign(999, kbUp);
  press(keys);
  EXPECT_EQ(cursorLine(), 0);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(keyHelpShown());
}

}  // namespace
