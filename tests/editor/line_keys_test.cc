// The line editor's key table, called directly: which keys it returns, and
// what the keys it keeps do to the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer/line.h"
#include "console/scripted.h"
#include "editor/editor.h"
#include "editor/keys.h"
#include "editor/state.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

// Feeds scripted keys to editLine on the current line, with no outer key loop, and checks the key
// it returns and where the cursor ends. The fixture's text has a soft line, "abc ", above two
// paragraph lines, so both kinds of line end can be tried. Keys that editLine handles itself do
// not end the call, so scripts of such keys close with one that does, mostly Esc.
class LineKeysTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    startWithLines({"abc ", "de¶", "fgh¶"});
  }
  // Runs the line editor alone until it returns a key.
  uint16_t edit(const std::vector<uint16_t>& keys) {
    scriptKeys(keys);
    return editLine(CurrentLine);
  }
};

TEST_F(LineKeysTest, KeysThatLeaveTheLineAreReturned) {
  for (uint16_t key : {kbUp, kbDown, kbEsc, kbEnter, kbF2, kbF3, kbF5, kbF6, kbF7, kbF1, kbPgUp,
                       kbPgDn, kbCtrlHome, kbCtrlEnd, kbAltW}) {
    SCOPED_TRACE(key);
    placeCursor(1, 2);
    EXPECT_EQ(edit({key}), key);
    EXPECT_EQ(CursorCol, 2);
    EXPECT_EQ(cursorLine(), 1);
  }
}

// Each key of the editor's key table goes where the table says: the line
// editor returns the main loop's keys at once, keeps its own, and hands on a
// move along the line only at one of the line's ends.
TEST_F(LineKeysTest, EveryKeyOfTheKeyTableGoesToItsHandler) {
  for (const KeyEntry& entry : EditorKeys) {
    for (uint16_t key : entry.codes) {
      if (key == 0) continue;
      SCOPED_TRACE(std::string(entry.keys) + ": " + std::to_string(key));
      resetEditor();
      startWithLines({"abc ", "def¶"});
      placeCursor(1, 2);  // inside the line, on the e
      uint16_t returned = edit({key, kbEsc});
      while (scriptKeysLeft() > 0) readKeyCode();
      EXPECT_EQ(returned, entry.handler == KeyHandler::mainLoop ? key : kbEsc);
      if (entry.handler != KeyHandler::lineEnds) continue;
      int endsThatReturnIt = 0;
      for (int column : {1, 4}) {
        placeCursor(1, column);
        endsThatReturnIt += edit({key, kbEsc}) == key ? 1 : 0;
        while (scriptKeysLeft() > 0) readKeyCode();
      }
      EXPECT_EQ(endsThatReturnIt, 1);
    }
  }
}

TEST_F(LineKeysTest, KeysWithoutAMeaningDoNothing) {
  for (uint16_t key : {kbIns, kbF4, kbF8, kbF10}) {
    SCOPED_TRACE(key);
    placeCursor(1, 2);
    EXPECT_EQ(edit({key, kbEsc}), kbEsc);
    EXPECT_EQ(CursorCol, 2);
    EXPECT_EQ(textLines(), (std::vector<std::string>{"abc ", "de¶", "fgh¶"}));
    EXPECT_FALSE(Modified);
  }
}

TEST_F(LineKeysTest, MovesAlongTheLine) {
  struct Case {
    const char* name;
    int line;
    int column;
    std::vector<uint16_t> keys;
    uint16_t returned;
    int cursorColumn;
  } cases[] = {
      {"right stops once on the sign", 1, 2, {kbRight, kbRight}, kbRight, 3},
      {"right on a soft line returns from its last character",
       0,
       3,
       {kbRight, kbRight},
       kbRight,
       4},
      {"left at the margin is returned", 1, 2, {kbLeft, kbLeft}, kbLeft, 1},
      {"home goes to the margin", 1, 3, {kbHome, kbEsc}, kbEsc, 1},
      {"end goes to the sign", 1, 1, {kbEnd, kbEsc}, kbEsc, 3},
      {"end goes to a soft line's last character", 0, 1, {kbEnd, kbEsc}, kbEsc, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placeCursor(c.line, c.column);
    EXPECT_EQ(edit(c.keys), c.returned);
    EXPECT_EQ(CursorCol, c.cursorColumn);
    // An empty script shows that the first key was handled inside the line. Had the first Right or
    // Left been returned at once, one key would be left.
    EXPECT_EQ(scriptKeysLeft(), 0u);
  }
}

TEST_F(LineKeysTest, TabAndOtherControlCharactersAreTyped) {
  placeCursor(2, 1);
  EXPECT_EQ(edit({kbTab, 1, 127, kbEsc}), kbEsc);
  // The text is joined from two literals because "\x7f" followed directly by "f" would be read as
  // one longer hex escape.
  EXPECT_EQ(lineText(CurrentLine), std::string("\t\x01\x7f") + "fgh\r\n");
  // Three characters typed from column 1 put the cursor on column 4; a tab counts as one column.
  EXPECT_EQ(CursorCol, 4);
}

// A cursor that does not fit its line is a broken state: the line editor
// refuses it without drawing or reading a key.
TEST_F(LineKeysTest, EntryRefusesACursorOutsideTheLine) {
  // With left margin 1 the sign of "de" stands in column 3, so column 5 is two past it.
  struct Case {
    const char* name;
    int left;
    int right;
    int column;
  } cases[] = {
      {"one column left of the margin", 5, 40, 4},
      {"two columns past the paragraph sign", 1, 80, 5},
      {"margins crossed", 30, 30, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines({"de¶"}, c.left, c.right);
    // The column is set directly, after the text is laid out, to make a state that does not fit
    // the line.
    CursorCol = static_cast<int16_t>(c.column);
    std::string before = screenRow(1);
    scriptKeys({'x'});
    // The refusal is reported as 0, and the scripted "x" stays unread.
    EXPECT_EQ(editLine(CurrentLine), 0);
    EXPECT_EQ(scriptKeysLeft(), 1u) << "no key is read";
    EXPECT_EQ(screenRow(1), before) << "nothing is drawn";
  }
}

}  // namespace
