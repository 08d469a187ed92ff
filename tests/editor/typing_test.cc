// Typing: the line editor's reflow of a typed character, where the cursor
// goes afterwards, and what the window shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer/line.h"
#include "console/scripted.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "screen/cells.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

using Lines = std::vector<std::string>;

struct TypingCase {
  const char* name;
  int left;
  int right;
  Lines start;
  int line;    // cursor's line from 0 before typing
  int column;  // and column
  std::string typed;
  Lines lines;  // afterwards
  int cursorLine;
  int cursorColumn;
};

class TypingTest : public EditorFixture {
 protected:
  void check(const TypingCase& c) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines(c.start, c.left, c.right);
    placeCursor(c.line, c.column);
    type(c.typed);
    ASSERT_FALSE(ended()) << "the program ended";
    EXPECT_EQ(textLines(), c.lines);
    EXPECT_EQ(cursorLine(), c.cursorLine);
    EXPECT_EQ(CursorCol, c.cursorColumn);
    EXPECT_TRUE(Modified);
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_TRUE(listInvariantHolds());
    EXPECT_TRUE(cursorShown());
  }
};

TEST_F(TypingTest, CharactersLandAtTheCursorAndWrapBetweenTheMargins) {
  const std::vector<TypingCase> cases = {
      {"into an empty paragraph", 1, 80, {"¶"}, 0, 1, "abc", {"abc¶"}, 0, 4},
      {"in the middle of a line", 1, 80, {"ac¶"}, 0, 2, "b", {"abc¶"}, 0, 3},
      {"a tab is a character", 1, 80, {"ab¶"}, 0, 2, "\t", {"a\tb¶"}, 0, 3},
      {"the last word moves on", 1, 10, {"aaa bbb c¶"}, 0, 10, "c", {"aaa bbb ", "cc¶"}, 1, 3},
      {"the typed letter stays when an earlier word moves",
       1,
       10,
       {"aaa bbbbb¶"},
       0,
       4,
       "x",
       {"aaax ", "bbbbb¶"},
       0,
       5},
      {"a paragraph's last line keeps one column free",
       1,
       10,
       {"abcdefghi¶"},
       0,
       10,
       "j",
       {"abcdefghij", "¶"},
       0,
       11},
      {"the push goes on down the paragraph",
       1,
       10,
       {"aaa bbb ", "ccc ddd ", "eee¶"},
       0,
       1,
       "xx ",
       {"xx aaa ", "bbb ccc ", "ddd eee¶"},
       0,
       4},
      {"a word longer than the line is cut",
       1,
       10,
       {"¶"},
       0,
       1,
       "abcdefghijkl",
       {"abcdefghij", "kl¶"},
       1,
       3},
      {"typed at the left margin 5",
       5,
       12,
       {"¶"},
       0,
       5,
       "one two three",
       {"one two ", "three¶"},
       1,
       10},
      {"the next paragraph is not touched",
       1,
       10,
       {"aaa bbb c¶", "zzz¶"},
       0,
       10,
       "c",
       {"aaa bbb ", "cc¶", "zzz¶"},
       1,
       3},
  };
  for (const TypingCase& c : cases) check(c);
}

// The cursor follows the typed character wherever the reflow puts it: the
// line above, its own line or one further down.
TEST_F(TypingTest, TheCursorStandsJustAfterTheTypedCharacter) {
  const std::vector<TypingCase> cases = {
      // A blank that ends a full line wraps, and the next letter pulls it back
      // up: the letter must not end up behind the word typed after it.
      {"19 letters, a blank and jumps",
       1,
       20,
       {"¶"},
       0,
       1,
       std::string(19, 'a') + " jumps",
       {std::string(19, 'a') + " ", "jumps¶"},
       1,
       6},
      {"typing on after a word moved up",
       1,
       80,
       {std::string(75, 'a') + " ", "bbb cc¶"},
       1,
       7,
       "de",
       {std::string(75, 'a') + " bbb ", "ccde¶"},
       1,
       5},
      {"the whole cursor line moves up", 1, 10, {"aaa ", "bb¶"}, 1, 3, "c", {"aaa bbc¶"}, 0, 8},
      {"the whole line moves up with more after it",
       1,
       10,
       {"aaa ", "bb ", "cc¶"},
       1,
       3,
       "d",
       {"aaa bbd ", "cc¶"},
       0,
       8},
      {"a push carries the letter two lines down",
       1,
       10,
       {"aaaa xxxx ", "bbbbbbbb¶"},
       0,
       11,
       "y",
       {"aaaa xxxx", " ", "ybbbbbbbb¶"},
       2,
       2},
      {"a blank that sends a word's start up",
       1,
       10,
       {"aaaa ", "bbbbbbbbb¶"},
       1,
       3,
       " ",
       {"aaaa bb ", "bbbbbbb¶"},
       1,
       1},
      // The first of two blanks goes up; the typed one stays, alone on its line.
      {"a blank that stays while the one before it goes up",
       1,
       3,
       {"ez", " ", "ips", "um", " ", "ame", "t ", "abc", "d¶"},
       1,
       2,
       " ",
       {"ez ", " ", "ips", "um", " ", "ame", "t ", "abc", "d¶"},
       1,
       2},
  };
  for (const TypingCase& c : cases) check(c);
}

// The same case as a user meets it: the right margin set with F6, the
// paragraph read as from a file, the keys typed from its start.
TEST_F(TypingTest, TwoBlanksAfterAWordCutAtNarrowMargins) {
  startWithParagraphs({"ipsum amet abcd"}, 1, 80);
  press({kbF6, '3', kbEnter});
  ASSERT_EQ(RightMargin, 3);
  type("ez  ");
  EXPECT_EQ(textLines(), (Lines{"ez ", " ", "ips", "um", " ", "ame", "t ", "abc", "d¶"}));
  EXPECT_EQ(cursorLine(), 1);
  EXPECT_EQ(CursorRow, 2);
  EXPECT_EQ(CursorCol, 2);
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(cursorShown());
  type("x");
  EXPECT_EQ(joinedText(), "ez  xipsum amet abcd¶");
}

TEST_F(TypingTest, NarrowMarginsTypedFromStart) {
  // Typed from scratch, then the cursor put on column 5 of the first line.
  startWithLines({"¶"}, 1, 10);
  type("aaaabbbbbbbb");
  EXPECT_EQ(textLines(), (Lines{"aaaabbbbbb", "bb¶"}));
  press({kbUp, kbHome, kbRight, kbRight, kbRight, kbRight});
  type(" xxxx y");
  EXPECT_EQ(joinedText(), "aaaa xxxx ybbbbbbbb¶");
  ASSERT_FALSE(ended());
  EXPECT_EQ(lineView(CurrentLine).substr(0, CursorCol - LeftMargin), "y");
  EXPECT_TRUE(displayRuleHolds());
}

// A record holds 82 characters: a line that already holds that many must
// still take a typed character without losing one or splitting its mark.
TEST_F(TypingTest, AFullRecordLosesNoCharacter) {
  std::string full = std::string(40, 'a') + " " + std::string(39, 'b');
  struct Case {
    const char* name;
    std::string line;
    int column;
  } cases[] = {
      {"paragraph line, middle", full + "¶", 20},
      {"paragraph line, on the sign", full + "¶", 81},
      {"paragraph line, first column", full + "¶", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines({c.line}, 1, 80);
    placeCursor(0, c.column);
    type("z");
    std::string expected = withMarks(c.line);
    expected.insert(c.column - 1, "z");
    EXPECT_EQ(joinedText(), shownMarks(expected));
    EXPECT_TRUE(listInvariantHolds());
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_EQ(lineView(CurrentLine).substr(0, CursorCol - LeftMargin).back(), 'z');
  }
}

TEST_F(TypingTest, ALineThatStillFitsRedrawsOnlyItsRow) {
  startWithLines({"aaa¶", "bbb¶", "ccc¶"});
  placeCursor(1, 4);
  // Mark the other rows: a one-row redraw leaves the marks alone.
  writeStrAbs(1, 1, "#");
  writeStrAbs(1, 3, "#");
  type("x");
  EXPECT_EQ(screenRowTrimmed(2), "bbbx¶");
  EXPECT_EQ(screenRowTrimmed(1), "#aa¶");
  EXPECT_EQ(screenRowTrimmed(3), "#cc¶");
}

TEST_F(TypingTest, WrapOnRow24ScrollsAndTheStatusLineStays) {
  Lines lines;
  for (int i = 0; i < 23; ++i) lines.push_back("line" + std::to_string(i) + "¶");
  lines.push_back("aaa bbb c¶");
  startWithLines(lines, 1, 10);
  placeCursor(23, 10, 24);
  type("c");
  EXPECT_EQ(CursorRow, 24);
  EXPECT_EQ(cursorLine(), 24);
  EXPECT_EQ(CursorCol, 3);
  EXPECT_EQ(screenRowTrimmed(1), "line1¶");
  EXPECT_EQ(screenRowTrimmed(23), "aaa·bbb·");
  EXPECT_EQ(screenRowTrimmed(24), "cc¶");
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(keyHelpShown());
}

TEST_F(TypingTest, ALetterPulledIntoTheLineAboveRow1ScrollsDown) {
  startWithLines({"aaa ", "bb¶", "zz¶"}, 1, 10);
  placeCursor(1, 3, 1);
  type("c");
  EXPECT_EQ(textLines(), (Lines{"aaa bbc¶", "zz¶"}));
  EXPECT_EQ(cursorLine(), 0);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_EQ(CursorCol, 8);
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(keyHelpShown());
}

// The cursor passes column 80 at the end of a full soft line: it goes on at
// the start of the next row, on a new line at the end of the text.
TEST_F(TypingTest, PastColumn80TheCursorGoesToTheNextRow) {
  startWithLines({std::string(79, 'a')}, 1, 80);
  placeCursor(0, 80);
  type(" ");
  EXPECT_EQ(textLines(), (Lines{std::string(79, 'a') + " ", ""}));
  EXPECT_EQ(cursorLine(), 1);
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(CursorRow, 2);
  EXPECT_TRUE(displayRuleHolds());
  type("b");
  EXPECT_EQ(textLines(), (Lines{std::string(79, 'a') + " ", "b"}));
  EXPECT_EQ(CursorCol, 2);
}

}  // namespace
