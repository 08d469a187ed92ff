// F1: the window of every key over the text, and the screen given back.
#include "app/command_line.h"
#include "commands/command_fixture.h"
#include "platform/heap.h"
#include "support/editor_harness.h"

namespace {

// Every cell of the screen with its attribute, and the terminal's cursor.
struct Screen {
  std::vector<std::string> rows;
  int cursorColumn;
  int cursorRow;

  bool operator==(const Screen&) const = default;
};

Screen presentedScreen() {
  Screen screen{{}, scriptedCursorColumn(), scriptedCursorRow()};
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string cells;
    for (int column = 1; column <= ScreenColumns; ++column) {
      cells += static_cast<char>(presentedText(row)[column - 1]);
      cells += static_cast<char>(presentedAttr(column, row));
    }
    screen.rows.push_back(cells);
  }
  return screen;
}

// The row of the window that shows an entry, from its left border to its
// right one, as code page 437 characters.
std::string entryRow(const KeyEntry& entry) {
  std::string inner = " " + keyLine(entry);
  inner.resize(HelpRight - HelpLeft - 1, ' ');
  return "\xBA" + inner + "\xBA";
}

class HelpTest : public EditorFixture {
 protected:
  // A text that fills the window, drawn from a left margin of 3, scrolled so
  // that its first line is out of sight.
  void SetUp() override {
    EditorFixture::SetUp();
    std::vector<std::string> paragraphs;
    for (int i = 0; i < 30; ++i)
      paragraphs.push_back("paragraph " + std::to_string(i) +
                           " of words that run to the margin and on to a second line below");
    startWithParagraphs(paragraphs, 3, 70);
    placeCursor(40, 9, 12);
    press({kbEnd});  // shows the screen as it stands
  }
};

TEST_F(HelpTest, F1ShowsEveryKeyOverTheText) {
  Screen before = presentedScreen();
  press({kbF1});  // the window waits for its key
  ASSERT_EQ(static_cast<std::size_t>(helpBottom() - helpTop() - 1), keyTable().size());
  EXPECT_EQ(presentedText(helpTop()).substr(HelpLeft - 1, 20),
            "\xC9\xCD MURVANE keys \xCD\xCD\xCD\xCD");
  int row = helpTop();
  for (const KeyEntry& entry : keyTable()) {
    SCOPED_TRACE(std::string(entry.keys));
    EXPECT_EQ(presentedText(++row).substr(HelpLeft - 1, HelpRight - HelpLeft + 1), entryRow(entry));
  }
  std::string bottom = presentedText(helpBottom());
  EXPECT_EQ(bottom.substr(HelpLeft - 1, 2), "\xC8\xCD");
  EXPECT_EQ(bottom.substr(HelpLeft + 1, 38), " Press any key to go back to the text ");
  EXPECT_EQ(bottom[HelpRight - 1], '\xBC');
  EXPECT_EQ(scriptedCursorColumn(), HelpLeft + 1 + 38);
  EXPECT_EQ(scriptedCursorRow(), helpBottom());
  // In the status colours; every cell outside the window as it was.
  Screen open = presentedScreen();
  for (int r = 1; r <= ScreenRows; ++r) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      bool inside =
          r >= helpTop() && r <= helpBottom() && column >= HelpLeft && column <= HelpRight;
      std::size_t cell = static_cast<std::size_t>(column - 1) * 2;
      if (inside) {
        EXPECT_EQ(presentedAttr(column, r), StatusAttr) << column << "," << r;
      } else {
        EXPECT_EQ(open.rows[r - 1].substr(cell, 2), before.rows[r - 1].substr(cell, 2))
            << column << "," << r;
      }
    }
  }
  EXPECT_TRUE(keyHelpShown());
}

// The key that closes the window does nothing else: ESC does not leave, a
// letter is not typed, a move does not move.
TEST_F(HelpTest, AnyKeyGivesTheScreenBackAndDoesNothingElse) {
  const std::string text = joinedText();
  for (uint16_t key : {uint16_t{'x'}, kbEsc, kbEnter, kbBackspace, kbF1, kbF2, kbF7, kbDown, kbPgDn,
                       kbCtrlHome, kbAltW, kbAltU, kbIns}) {
    SCOPED_TRACE(key);
    Screen before = presentedScreen();
    int line = cursorLine(), column = CursorCol, row = CursorRow;
    press({kbF1, key, kbEnd});
    ASSERT_FALSE(ended());
    EXPECT_EQ(presentedScreen(), before);
    EXPECT_EQ(cursorLine(), line);
    EXPECT_EQ(CursorCol, column);
    EXPECT_EQ(CursorRow, row);
    EXPECT_EQ(joinedText(), text);
    EXPECT_FALSE(Modified);
    EXPECT_EQ(scriptKeysLeft(), 0u);
  }
  type("y");
  EXPECT_NE(joinedText(), text) << "editing goes on";
}

// Without memory for a copy of what it covers, the window is drawn over all
// the same and the text is drawn again when it closes.
TEST_F(HelpTest, WithoutMemoryForTheCopyTheTextIsDrawnAgain) {
  Screen before = presentedScreen();
  std::vector<std::string> shown;
  scriptOnPresent([&](const uint8_t*) {
    shown.push_back(presentedText(helpTop() + 1).substr(HelpLeft - 1, HelpRight - HelpLeft + 1));
  });
  heapFailAfter(0);
  press({kbF1, 'x', kbEnd});
  heapFailAfter(-1);
  scriptOnPresent({});
  EXPECT_NE(std::find(shown.begin(), shown.end(), entryRow(keyTable()[0])), shown.end());
  EXPECT_EQ(presentedScreen(), before);
  EXPECT_TRUE(displayRuleHolds());
}

// --help lists the keys from the same table, line for line.
TEST(HelpText, ListsTheKeysOfTheF1Window) {
  const std::vector<std::string>& help = helpText();
  auto at = std::find(help.begin(), help.end(), "Keys, as F1 shows them in the editor:");
  ASSERT_NE(at, help.end());
  for (const KeyEntry& entry : keyTable()) {
    SCOPED_TRACE(std::string(entry.keys));
    ASSERT_NE(++at, help.end());
    EXPECT_EQ(*at, "  " + keyLine(entry));
  }
  ASSERT_NE(++at, help.end());
  EXPECT_EQ(*at, "");
}

}  // namespace
