// Enter, and the moves between lines with their scrolling: by a line, by a
// page, and to either end of the text.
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

// A row for Enter alone, so it names no key. It has no expected column either, since the cursor
// must end at the left margin in every row.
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
  // Enter puts a paragraph mark before the cursor and wraps what follows as a paragraph of its
  // own. Cut at column 5, "aaa bbb ccc ddd eee" leaves "aaa ¶"; then "bbb ccc " takes eight of ten
  // columns, "ddd " no longer fits and joins "eee". At the margin of a second line the mark goes
  // to the end of the line above, so no empty line appears. Behind the last soft line a new empty
  // line takes the cursor.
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
  // The line's own text holds the mark's real characters, so the expected string has its ¶
  // converted before the comparison.
  EXPECT_EQ(lineView(CurrentLine), withMarks("ne23¶"));
  EXPECT_EQ(screenRowTrimmed(1), "line1¶");
  EXPECT_EQ(screenRowTrimmed(23), "li¶");
  EXPECT_EQ(screenRowTrimmed(24), "ne23¶");
  EXPECT_TRUE(displayRuleHolds());
  // The key help must stay in place when the text rows scroll.
  EXPECT_TRUE(keyHelpShown());
}

// An 82-character record split at the last column the cursor can reach
// keeps every character and a whole paragraph mark on each part.
TEST_F(MovesTest, EnterOnAFullRecordKeepsEveryCharacter) {
  std::string full = std::string(80, 'a') + "¶";
  startWithLines({full}, 1, 80);
  // Column 41 has 40 characters before it and 40 from it on, so each part must come out as 40
  // letters and a mark.
  placeCursor(0, 41);
  press({kbEnter});
  EXPECT_EQ(joinedText(), std::string(40, 'a') + "¶" + std::string(40, 'a') + "¶");
  EXPECT_TRUE(listInvariantHolds());
}

// A column beyond the new line's end is clamped, and the end depends on the kind of line. With ten
// characters, a paragraph line stops the cursor on its sign, column 11, and a soft line on its
// last character, column 10. Left at the margin uses the same two stops on the line above.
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
    // Comparing line by line, not as joined text, also catches a move that shifts a soft line
    // break.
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
    // Right leaves a line only from its sign, which is column 7 of "line23¶". The other keys start
    // at the margin, where Left leaves the line at once.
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
  std::vector<uint16_t> keys(999, kbDown);
  press(keys);
  EXPECT_EQ(cursorLine(), 999);
  EXPECT_EQ(CursorRow, 24);
  EXPECT_TRUE(displayRuleHolds());
  keys.assign(999, kbUp);
  press(keys);
  EXPECT_EQ(cursorLine(), 0);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(keyHelpShown());
}

// PgUp and PgDn, Ctrl-Home and Ctrl-End: where the cursor and the window go,
// at both ends of the text and on a text shorter than the window.
struct PageCase {
  const char* name;
  int lines;  // numbered lines "line0" ... of the text
  int line;   // where the cursor starts, in row
  int row;
  std::vector<uint16_t> keys;
  // Where it ends, in cursorRow: with the display rule, that places the
  // window too.
  int cursorLine;
  int cursorRow;
};

TEST_F(MovesTest, PagesMoveTheCursorAndTheWindowAsFarAsTheTextGoes) {
  const PageCase cases[] = {
      {"PgDn from the top: 23 lines, the row kept", 60, 0, 1, {kbPgDn}, 23, 1},
      {"PgDn in the middle keeps the row", 60, 10, 5, {kbPgDn}, 33, 5},
      // The window stops with line 59 in row 24; the cursor takes the rest.
      {"PgDn near the end", 60, 30, 1, {kbPgDn}, 53, 18},
      {"PgDn with the end in the window goes to the last line", 60, 40, 5, {kbPgDn}, 59, 24},
      {"PgDn on the last line does nothing", 60, 59, 24, {kbPgDn}, 59, 24},
      {"PgDn to the end in turns", 60, 0, 1, {kbPgDn, kbPgDn, kbPgDn, kbPgDn}, 59, 24},
      {"PgUp from the bottom: 23 lines, the row kept", 60, 59, 24, {kbPgUp}, 36, 24},
      {"PgUp near the start", 60, 30, 24, {kbPgUp}, 7, 8},
      {"PgUp with the start in the window goes to the first line", 60, 10, 11, {kbPgUp}, 0, 1},
      {"PgUp on the first line does nothing", 60, 0, 1, {kbPgUp}, 0, 1},
      {"PgDn then PgUp come back", 60, 20, 9, {kbPgDn, kbPgUp}, 20, 9},
      {"PgDn on a short text goes to its last line", 10, 2, 3, {kbPgDn}, 9, 10},
      {"PgUp on a short text goes to its first line", 10, 9, 10, {kbPgUp}, 0, 1},
      {"PgDn on a single line does nothing", 1, 0, 1, {kbPgDn}, 0, 1},
      {"a text of exactly 24 lines: PgDn", 24, 0, 1, {kbPgDn}, 23, 24},
      {"Ctrl-End from the top: the last line in row 24", 60, 0, 1, {kbCtrlEnd}, 59, 24},
      {"Ctrl-End with the last line in the window", 60, 40, 5, {kbCtrlEnd}, 59, 24},
      {"Ctrl-End on a short text", 10, 0, 1, {kbCtrlEnd}, 9, 10},
      {"Ctrl-Home from the bottom: the first line in row 1", 60, 59, 24, {kbCtrlHome}, 0, 1},
      {"Ctrl-Home with the first line in the window", 60, 10, 11, {kbCtrlHome}, 0, 1},
      {"Ctrl-Home on the first line", 60, 0, 1, {kbCtrlHome}, 0, 1},
      {"Ctrl-End then Ctrl-Home", 100, 50, 12, {kbCtrlEnd, kbCtrlHome}, 0, 1},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines(numbered(c.lines));
    // Column 3 lies inside every numbered line, so no clamping comes into play; columns are left
    // to the next test.
    placeCursor(c.line, 3, c.row);
    press(c.keys);
    EXPECT_EQ(cursorLine(), c.cursorLine);
    EXPECT_EQ(CursorRow, c.cursorRow);
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_TRUE(listInvariantHolds());
    EXPECT_TRUE(cursorShown());
    EXPECT_TRUE(keyHelpShown());
    EXPECT_EQ(textLines(), numbered(c.lines));
    EXPECT_FALSE(Modified);
  }
}

// The column is kept when the line the page lands on reaches it, and
// clamped to that line's end otherwise, as Up and Down clamp it; the lines
// passed over do not count. Ctrl-Home goes to the start of the text,
// Ctrl-End to its end.
TEST_F(MovesTest, TheColumnIsKeptAsUpAndDownKeepIt) {
  struct Case {
    const char* name;
    int left;
    std::string target;  // the line 23 below the cursor's line
    uint16_t key;
    int column;  // from column 10
  } cases[] = {
      {"onto a line that reaches the column", 1, "a long line of text¶", kbPgDn, 10},
      {"onto a short paragraph line: its sign", 1, "ab¶", kbPgDn, 3},
      {"onto a short soft line: its last character", 1, "abcd ", kbPgDn, 5},
      {"onto an empty paragraph", 1, "¶", kbPgDn, 1},
      {"PgUp onto a short line", 1, "ab¶", kbPgUp, 3},
      {"PgUp onto a line that reaches the column", 1, "a long line of text¶", kbPgUp, 10},
      {"with the left margin at 5", 5, "ab¶", kbPgDn, 7},
      {"Ctrl-End: the end of a last paragraph", 1, "ab¶", kbCtrlEnd, 3},
      {"Ctrl-End: the last character of a last soft line", 1, "abcd ", kbCtrlEnd, 5},
      {"Ctrl-Home: the left margin", 5, "ab¶", kbCtrlHome, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Short lines between the two ends: the page passes over them.
    bool up = c.key == kbPgUp || c.key == kbCtrlHome;
    // The two ends lie 23 lines apart, exactly one page, so PgUp and PgDn land on the same lines
    // as Ctrl-Home and Ctrl-End.
    int from = up ? 23 : 0;
    int to = up ? 0 : 23;
    // "x¶" ends at column 2. A page made of single steps that clamp on each line would arrive
    // there in column 2, not in column 10 as the long targets expect.
    Lines lines(24, "x¶");
    // The starting line has to reach column 10, also with the left margin at 5, or the cursor
    // would not fit it.
    lines[from] = "the first line, long enough¶";
    lines[to] = c.target;
    resetEditor();
    startWithLines(lines, c.left, 40);
    placeCursor(from, 10, from + 1);
    press({c.key});
    EXPECT_EQ(cursorLine(), to);
    // Columns count from the screen's edge, not from the margin: with the left margin at 5, the
    // sign of "ab¶" is at 5 + 2 = 7.
    EXPECT_EQ(CursorCol, c.column);
    EXPECT_TRUE(cursorFitsLine());
    EXPECT_TRUE(displayRuleHolds());
  }
}

}  // namespace
