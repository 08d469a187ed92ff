// Drawing lines into the edit window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer/line.h"
#include "console/console.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "screen/cells.h"
#include "support/editor_harness.h"

namespace {

class WindowTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // The start draws the text itself, so the '#' fill has to come after it. The third line is
    // soft and takes up all 80 columns; the fifth is the last of the text.
    startWithLines({"a b¶", "¶", std::string(80, 'x'), "last¶", "end¶"});
    fillWindow();
  }
  // Every cell of the window holds '#', so that each cell drawn shows.
  void fillWindow() {
    for (int row = 1; row <= 24; ++row) writeStrAbs(1, row, std::string(80, '#'));
  }
  std::string hashes(int n) { return std::string(n, '#'); }
};

TEST_F(WindowTest, NothingIsDrawnForAnEmptyRequest) {
  struct Case {
    const char* name;
    // Rows 0 and 25 lie just outside the window's 1 to 24.
    int row;
    int first;  // line index, -1 for none
    int count;
  } cases[] = {
      {"row count 0", 1, 0, 0},
      {"start row 0", 0, 0, 24},
      {"start row 25", 25, 0, 1},
      {"no first line", 1, -1, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showLines(c.row, c.first < 0 ? nullptr : lineAt(c.first), c.count);
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(screenRow(row), hashes(80)) << "row " << row;
    EXPECT_TRUE(keyHelpShown());
  }
}

TEST_F(WindowTest, LinesAreDrawnWithTheirGlyphs) {
  showLines(1, lineAt(0), 24);
  EXPECT_EQ(screenRow(1), "a·b¶" + std::string(76, ' '));
  // The cell is read by column first, then row: column 2 holds the blank of "a b", column 4 the
  // sign.
  EXPECT_EQ(cellChar(2, 1), BlankGlyph);
  EXPECT_EQ(cellChar(4, 1), ParagraphGlyph);
  EXPECT_EQ(screenRowTrimmed(2), "¶");
  EXPECT_EQ(screenRow(3), std::string(80, 'x')) << "a full soft line needs no clearing";
  EXPECT_EQ(screenRowTrimmed(4), "last¶");
  EXPECT_EQ(screenRowTrimmed(5), "end¶");
  // The text ends on row 5, and the rows left in the window are cleared, not kept with their '#'.
  for (int row = 6; row <= 24; ++row) EXPECT_EQ(screenRow(row), std::string(80, ' '));
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(screenAttr(column, 1), EditAttr);
}

// Rows 22 to 24 leave room for three lines, whatever count is asked for.
TEST_F(WindowTest, StartRow22DrawsAtMostThreeLines) {
  showLines(22, lineAt(0), 24);
  EXPECT_EQ(screenRow(21), hashes(80));
  EXPECT_EQ(screenRowTrimmed(22), "a·b¶");
  EXPECT_EQ(screenRowTrimmed(23), "¶");
  EXPECT_EQ(screenRow(24), std::string(80, 'x'));
  EXPECT_TRUE(keyHelpShown()) << "nothing is drawn below row 24";
}

// The count is 1, yet rows 11 to 24 are cleared: what decides is that no line follows the one
// drawn, as the next test shows from the other side.
TEST_F(WindowTest, TheLastLineAloneBlanksTheRowsBelowIt) {
  showLines(10, lineAt(4), 1);
  EXPECT_EQ(screenRowTrimmed(10), "end¶");
  EXPECT_EQ(screenRow(9), hashes(80));
  for (int row = 11; row <= 24; ++row) EXPECT_EQ(screenRow(row), std::string(80, ' '));
}

TEST_F(WindowTest, ALineThatIsNotTheLastLeavesTheRowsBelow) {
  showLines(10, lineAt(0), 1);
  EXPECT_EQ(screenRowTrimmed(10), "a·b¶");
  EXPECT_EQ(screenRow(11), hashes(80));
}

TEST_F(WindowTest, TheLeftMarginsColumnsAreLeftAsTheyWere) {
  // The margins are set without laying the text out again, so only the drawing changes. Columns 1
  // to 10 keep their '#', the text takes 11 to 14, and the 66 columns up to 80 are cleared, past
  // the right margin of 40.
  LeftMargin = 11;
  RightMargin = 40;
  showLines(1, lineAt(0), 1);
  EXPECT_EQ(screenRow(1), hashes(10) + "a·b¶" + std::string(66, ' '));
}

}  // namespace
