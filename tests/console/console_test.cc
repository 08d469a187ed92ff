/*
 * Drives the console layer through its public calls and checks the result in two places: the bytes
 * of screenMemory() and what the scripted terminal recorded, such as presented grids, output lines
 * and its clock. Keys, signals and pauses are scripted ahead, and a read then meets them in order.
 * Window, cursor, TextAttr and script are global state shared by the tests, so the fixture resets
 * them before each one. The first blocking read presents the grid and takes the screen; several
 * tests of the program's end read one key for that reason, and the end itself arrives as a
 * ProgramEnded exception.
 */
#include "console/console.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "console/process.h"
#include "console/scripted.h"
#include "platform/heap.h"
#include "support/scoped_env.h"

namespace {

// Columns and rows count from 1, as in the console's own calls. A cell is two bytes, the character
// and then its attribute, so a row of 80 takes 160: cell(5, 3) is at 2 * 160 + 4 * 2 = 328.
// Nothing checks the range, so the caller must stay within 80 by 25. The window plays no part
// here.
uint8_t* cell(int column, int row) {
  return screenMemory() + (row - 1) * 160 + (column - 1) * 2;
}

// Writes past the console calls, so neither the cursor nor TextAttr changes.
void put(int column, int row, char ch, uint8_t attr) {
  cell(column, row)[0] = static_cast<uint8_t>(ch);
  cell(column, row)[1] = attr;
}

// The characters of a screen row from column `from` to column `to`.
std::string rowText(int row, int from = 1, int to = 80) {
  std::string text;
  // Both ends are included, and attributes are left out: a test that cares about colour must look
  // at cell()[1] itself.
  for (int column = from; column <= to; ++column)
    text.push_back(static_cast<char>(*cell(column, row)));
  return text;
}

// Fills every row with its own letter ('A' for row 1 ...) in attribute 1Eh, so
// that moves and blanks can be told apart.
void fillRowsWithLetters() {
  // Row 25 gets 'Y', so the letter read back tells which row a cell came from. The attribute 1Eh
  // differs from those the tests put in TextAttr, which tells moved cells from freshly blanked
  // ones.
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) put(column, row, 'A' + row - 1, 0x1E);
  }
}

class ConsoleTest : public ::testing::Test {
 protected:
  // Runs before each test; a loop over several cases within one test has to call
  // resetConsoleForTest() itself when a case must not see the one before.
  void SetUp() override { resetConsoleForTest(); }
};

TEST_F(ConsoleTest, StartsBlankInLightGreyWithTheWholeScreenAsWindow) {
  // Spoils the attribute and one cell first, so that the checks below see what consoleStart() set
  // and not what the reset had left.
  TextAttr = 0x4F;
  put(1, 1, 'x', 0x9C);
  consoleStart();
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      // ASSERT stops at the first wrong cell; EXPECT could report all 2000 of them.
      ASSERT_EQ(cell(column, row)[0], ' ') << column << "," << row;
      ASSERT_EQ(cell(column, row)[1], 0x07) << column << "," << row;
    }
  }
  EXPECT_EQ(TextAttr, 0x07);
  EXPECT_EQ(windowLeft(), 1);
  EXPECT_EQ(windowTop(), 1);
  EXPECT_EQ(windowRight(), 80);
  EXPECT_EQ(windowBottom(), 25);
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 1);
  CursorScanLines lines = readCursorScanLines();
  EXPECT_EQ(lines.startLine, 6);
  EXPECT_EQ(lines.endLine, 7);
}

// Corners in screen columns and rows from 1, both included, so {80, 25, 80, 25} is a window of one
// cell. A case with taken false must leave the old window as it was.
struct WindowCase {
  int x1, y1, x2, y2;
  bool taken;
};

TEST_F(ConsoleTest, SetWindowTakesOnlyRectanglesOnTheScreen) {
  const WindowCase cases[] = {
      {1, 1, 80, 25, true},   {11, 5, 30, 10, true},  {80, 25, 80, 25, true}, {1, 1, 80, 24, true},
      {0, 1, 80, 25, false},  {1, 0, 80, 25, false},  {1, 1, 81, 25, false},  {1, 1, 80, 26, false},
      {30, 5, 11, 10, false}, {11, 10, 30, 5, false}, {-1, 1, 5, 5, false},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    resetConsoleForTest();
    // A window and cursor unlike any case's, so both outcomes show: a taken rectangle sends the
    // cursor to 1,1 of the new window, a refused one leaves this window and the cursor at 5,6.
    setWindow(3, 3, 40, 20);
    gotoXY(5, 6);
    setWindow(c.x1, c.y1, c.x2, c.y2);
    if (c.taken) {
      EXPECT_EQ(windowLeft(), c.x1);
      EXPECT_EQ(windowTop(), c.y1);
      EXPECT_EQ(windowRight(), c.x2);
      EXPECT_EQ(windowBottom(), c.y2);
      EXPECT_EQ(whereX(), 1);
      EXPECT_EQ(whereY(), 1);
    } else {
      EXPECT_EQ(windowLeft(), 3);
      EXPECT_EQ(windowTop(), 3);
      EXPECT_EQ(windowRight(), 40);
      EXPECT_EQ(windowBottom(), 20);
      EXPECT_EQ(whereX(), 5);
      EXPECT_EQ(whereY(), 6);
    }
  }
}

TEST_F(ConsoleTest, WindowCornersArePackedFromZeroAndPutBackWithoutMovingTheCursor) {
  setWindow(11, 5, 30, 10);
  WindowCorners saved = getWindowCorners();
  // The row goes in the high byte and the column in the low byte, each less one: row 5, column 11
  // packs to (4 << 8) | 10, and row 10, column 30 to (9 << 8) | 29.
  EXPECT_EQ(saved.windMin, (4 << 8) | 10);
  EXPECT_EQ(saved.windMax, (9 << 8) | 29);

  setWindow(1, 1, 80, 25);
  // Column 40, row 25 lies outside the window about to be put back. The cursor must stay there all
  // the same, unlike after setWindow(), so it is checked by its place on the screen, which
  // readCursorScanLines() counts from zero: 39 and 24.
  gotoXY(40, 25);
  putWindowCorners(saved);
  EXPECT_EQ(windowLeft(), 11);
  EXPECT_EQ(windowTop(), 5);
  EXPECT_EQ(windowRight(), 30);
  EXPECT_EQ(windowBottom(), 10);
  CursorScanLines lines = readCursorScanLines();
  EXPECT_EQ(lines.column, 39);
  EXPECT_EQ(lines.row, 24);
}

TEST_F(ConsoleTest, CornersThatWereNeverAWindowAreNotPutBack) {
  setWindow(11, 5, 30, 10);
  // Each pair breaks one rule: the corners' order, the last column, the last row. As columns and
  // rows are packed from zero, 80 and 25 are the first values too large.
  const WindowCorners bad[] = {
      {(9 << 8) | 29, (4 << 8) | 10},  // corners swapped
      {0, (24 << 8) | 80},             // column 81
      {0, (25 << 8) | 79},             // row 26
  };
  for (const WindowCorners& corners : bad) {
    SCOPED_TRACE(testing::Message() << std::hex << corners.windMin << " " << corners.windMax);
    putWindowCorners(corners);
    EXPECT_EQ(getWindowCorners().windMin, (4 << 8) | 10);
    EXPECT_EQ(getWindowCorners().windMax, (9 << 8) | 29);
  }
}

// x and y count from the window's corner, screenColumn and screenRow from the screen's, all from
// 1. With the window at 11,5 the two differ by 10 and 4, so 5,3 is screen cell 15,7.
struct GotoCase {
  int x, y;
  int screenColumn, screenRow;  // 0: the cursor stays
};

TEST_F(ConsoleTest, GotoXYIsRelativeToTheWindowAndIgnoresCellsOutsideIt) {
  const GotoCase cases[] = {
      {1, 1, 11, 5}, {20, 6, 30, 10}, {5, 3, 15, 7}, {21, 1, 0, 0},
      {1, 7, 0, 0},  {0, 1, 0, 0},    {1, 0, 0, 0},  {-3, 2, 0, 0},
  };
  for (const GotoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    setWindow(11, 5, 30, 10);
    // Starts each case from a known place, screen column 12 and row 6, which is what the fallbacks
    // below expect when the second gotoXY() is ignored. The window is 20 by 6, so 21,1 and 1,7 are
    // the nearest cells beyond it.
    gotoXY(2, 2);
    gotoXY(c.x, c.y);
    CursorScanLines lines = readCursorScanLines();
    int column = c.screenColumn ? c.screenColumn : 12;
    int row = c.screenRow ? c.screenRow : 6;
    EXPECT_EQ(lines.column + 1, column);
    EXPECT_EQ(lines.row + 1, row);
    EXPECT_EQ(whereX(), column - 10);
    EXPECT_EQ(whereY(), row - 4);
  }
}

TEST_F(ConsoleTest, ClearWindowBlanksOnlyTheWindowInTextAttr) {
  fillRowsWithLetters();
  setWindow(11, 5, 30, 10);
  gotoXY(4, 4);
  TextAttr = 0x5A;
  clearWindow();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The window's edges belong to it: columns 11 and 30 and rows 5 and 10 are blanked, and
      // their neighbours outside keep letter and attribute.
      bool inside = column >= 11 && column <= 30 && row >= 5 && row <= 10;
      SCOPED_TRACE(testing::Message() << column << "," << row);
      ASSERT_EQ(cell(column, row)[0], inside ? ' ' : 'A' + row - 1);
      ASSERT_EQ(cell(column, row)[1], inside ? 0x5A : 0x1E);
    }
  }
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 1);
}

TEST_F(ConsoleTest, ClearToEolBlanksFromTheCursorToTheWindowEdge) {
  fillRowsWithLetters();
  setWindow(11, 5, 30, 10);
  gotoXY(5, 2);
  TextAttr = 0x30;
  clearToEol();
  // Window cell 5,2 is screen column 15, row 6. So 14 letters stay on the left, columns 15 to 30
  // become 16 blanks, and the 10 letters after the window's edge stay.
  EXPECT_EQ(rowText(6, 1, 40), "FFFFFFFFFFFFFF                FFFFFFFFFF");
  EXPECT_EQ(cell(15, 6)[1], 0x30);
  EXPECT_EQ(cell(30, 6)[1], 0x30);
  EXPECT_EQ(cell(14, 6)[1], 0x1E);
  EXPECT_EQ(cell(31, 6)[1], 0x1E);
  EXPECT_EQ(rowText(5), std::string(80, 'E'));
  EXPECT_EQ(rowText(7), std::string(80, 'G'));
  EXPECT_EQ(whereX(), 5);
  EXPECT_EQ(whereY(), 2);
}

TEST_F(ConsoleTest, InsertLineMovesTheRowsBelowTheCursorDownWithinTheWindow) {
  fillRowsWithLetters();
  setWindow(11, 5, 30, 10);
  gotoXY(3, 2);
  TextAttr = 0x70;
  insertLine();
  std::vector<std::string> window;
  // Reads one row more than the window above and below, so a move that went too far would show in
  // 'D' or 'K'. The cursor is on screen row 6: 'E' above it stays, 'F' to 'I' go down one row, and
  // 'J' is pushed out of the window.
  for (int row = 4; row <= 11; ++row) window.push_back(rowText(row, 11, 30));
  EXPECT_EQ(window, (std::vector<std::string>{std::string(20, 'D'), std::string(20, 'E'),
                                              std::string(20, ' '), std::string(20, 'F'),
                                              std::string(20, 'G'), std::string(20, 'H'),
                                              std::string(20, 'I'), std::string(20, 'K')}));
  // The new row takes TextAttr, while a moved row brings its attribute along with its characters.
  EXPECT_EQ(cell(11, 6)[1], 0x70);
  EXPECT_EQ(cell(11, 7)[1], 0x1E);
  for (int row = 5; row <= 10; ++row) {
    EXPECT_EQ(rowText(row, 1, 10), std::string(10, 'A' + row - 1)) << row;
    EXPECT_EQ(rowText(row, 31, 80), std::string(50, 'A' + row - 1)) << row;
  }
  EXPECT_EQ(whereX(), 3);
  EXPECT_EQ(whereY(), 2);
}

TEST_F(ConsoleTest, DeleteLineMovesTheRowsBelowTheCursorUpAndBlanksTheBottomRow) {
  fillRowsWithLetters();
  setWindow(11, 5, 30, 10);
  gotoXY(3, 2);
  TextAttr = 0x70;
  deleteLine();
  std::vector<std::string> window;
  for (int row = 4; row <= 11; ++row) window.push_back(rowText(row, 11, 30));
  // The cursor's row 'F' is gone, 'G' to 'J' have each moved up one, and the blank comes in at
  // screen row 10, the window's last, not at row 25.
  EXPECT_EQ(window, (std::vector<std::string>{std::string(20, 'D'), std::string(20, 'E'),
                                              std::string(20, 'G'), std::string(20, 'H'),
                                              std::string(20, 'I'), std::string(20, 'J'),
                                              std::string(20, ' '), std::string(20, 'K')}));
  EXPECT_EQ(cell(30, 10)[1], 0x70);
  EXPECT_EQ(cell(30, 9)[1], 0x1E);
  for (int row = 5; row <= 10; ++row) {
    EXPECT_EQ(rowText(row, 1, 10), std::string(10, 'A' + row - 1)) << row;
    EXPECT_EQ(rowText(row, 31, 80), std::string(50, 'A' + row - 1)) << row;
  }
  EXPECT_EQ(whereX(), 3);
  EXPECT_EQ(whereY(), 2);
}

TEST_F(ConsoleTest, DeleteAndInsertOnTheBottomRowOnlyBlankIt) {
  for (bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "insertLine" : "deleteLine");
    fillRowsWithLetters();
    // The window ends at row 24, so there is nothing below the cursor to move. Row 25 lies outside
    // it and must keep its 'Y' in both directions.
    setWindow(1, 1, 80, 24);
    gotoXY(1, 24);
    insert ? insertLine() : deleteLine();
    EXPECT_EQ(rowText(23), std::string(80, 'W'));
    EXPECT_EQ(rowText(24), std::string(80, ' '));
    EXPECT_EQ(rowText(25), std::string(80, 'Y'));
  }
}

// TextAttr before the call, the colour passed, and TextAttr after it. The blink bit is 80h, the
// background is bits 4 to 6, and the foreground is the low four bits.
struct AttrCase {
  uint8_t before;
  int c;
  uint8_t after;
};

TEST_F(ConsoleTest, SetTextColorSetsTheForegroundAndBlinkExactlyFromSixteenOn) {
  // The low four bits of the colour become the foreground, and 16 or more sets blink: 20 on 17h
  // keeps background 1, takes 20 - 16 = 4 and gives 94h. A colour below 16 clears blink, as 87h
  // with 7 gives 07h. The background stays, and -1 and 256 change nothing.
  const AttrCase cases[] = {
      {0x07, 15, 0x0F}, {0x70, 0, 0x70},  {0x07, 16, 0x80},  {0x07, 31, 0x8F}, {0x87, 7, 0x07},
      {0x17, 20, 0x94}, {0x5A, 14, 0x5E}, {0x07, 255, 0x8F}, {0x07, -1, 0x07}, {0x07, 256, 0x07},
  };
  for (const AttrCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.before) << " " << std::dec << c.c);
    TextAttr = c.before;
    setTextColor(c.c);
    EXPECT_EQ(TextAttr, c.after);
  }
}

TEST_F(ConsoleTest, SetTextBackgroundSetsTheBackgroundModEight) {
  // The colour mod 8 goes to bits 4 to 6: 15 on 07h gives 7 and so 77h, and 8 on 70h gives 0.
  // Blink and foreground are kept, as FFh with 0 becomes 8Fh, so a background of 8 or more cannot
  // turn blink on. A negative colour changes nothing.
  const AttrCase cases[] = {
      {0x07, 1, 0x17}, {0x07, 15, 0x77}, {0x8F, 0, 0x8F},  {0xFF, 0, 0x8F},
      {0x0E, 7, 0x7E}, {0x70, 8, 0x00},  {0x07, -1, 0x07},
  };
  for (const AttrCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.before) << " " << std::dec << c.c);
    TextAttr = c.before;
    setTextBackground(c.c);
    EXPECT_EQ(TextAttr, c.after);
  }
}

// --- text output ---------------------------------------------------------------

TEST_F(ConsoleTest, TextGoesToTheCursorInTextAttrAndALineEndStartsTheNextRow) {
  gotoXY(5, 3);
  TextAttr = 0x1F;
  consoleWriteLine("Hi");
  consoleWrite("yo");
  EXPECT_EQ(rowText(3, 5, 6), "Hi");
  EXPECT_EQ(cell(5, 3)[1], 0x1F);
  EXPECT_EQ(rowText(4, 1, 2), "yo");
  EXPECT_EQ(whereX(), 3);
  EXPECT_EQ(whereY(), 4);
}

TEST_F(ConsoleTest, TextWrapsAtTheWindowsRightEdge) {
  setWindow(11, 5, 20, 10);
  consoleWrite("0123456789abc");
  // The window is 10 columns wide, so ten characters fill its first row and "abc" goes to the
  // next. Column 21 is read too, to show that nothing spilled past the edge.
  EXPECT_EQ(rowText(5, 11, 21), "0123456789 ");
  EXPECT_EQ(rowText(6, 11, 14), "abc ");
  EXPECT_EQ(whereX(), 4);
  EXPECT_EQ(whereY(), 2);
}

TEST_F(ConsoleTest, TextScrollsTheWindowUpPastItsBottomRow) {
  fillRowsWithLetters();
  setWindow(11, 5, 20, 7);
  TextAttr = 0x07;
  gotoXY(1, 3);
  consoleWriteLine("last");
  consoleWrite("new");
  // "last" overwrites the first four letters of the bottom row 'G', and its line end scrolls the
  // window by one: 'E' is lost, 'F' rises to row 5 and "lastGGGGGG" to row 6. "new" then lands on
  // the blanked bottom row.
  EXPECT_EQ(rowText(5, 11, 20), "FFFFFFFFFF");
  EXPECT_EQ(rowText(6, 11, 20), "lastGGGGGG");
  EXPECT_EQ(rowText(7, 11, 20), "new       ");
  EXPECT_EQ(rowText(4), std::string(80, 'D'));
  EXPECT_EQ(rowText(8), std::string(80, 'H'));
  EXPECT_EQ(rowText(6, 1, 10), std::string(10, 'F'));
  EXPECT_EQ(whereY(), 3);
}

TEST_F(ConsoleTest, FillingTheLastCellOfTheBottomRowScrollsAtOnce) {
  setWindow(1, 24, 10, 25);
  // Twenty characters fill the window's two rows exactly. The wrap comes with the last character
  // and does not wait for another, so the first ten have already scrolled away and the cursor
  // stands on an empty row.
  consoleWrite("0123456789ABCDEFGHIJ");
  EXPECT_EQ(rowText(24, 1, 10), "ABCDEFGHIJ");
  EXPECT_EQ(rowText(25, 1, 10), std::string(10, ' '));
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 2);
}

TEST_F(ConsoleTest, TextBeforeTheScreenIsTakenAlsoGoesOutAsLines) {
  consoleWriteLine("MURVANE v1.0");
  consoleWrite("Usage : ");
  consoleWriteLine("MURVANE [filename]");
  consoleWrite("half");
  // "half" is on the grid but has no line end yet, so it is held back from the output. The two
  // writes that make up the usage line go out as one line.
  EXPECT_EQ(scriptedOutputLines(),
            (std::vector<std::string>{"MURVANE v1.0", "Usage : MURVANE [filename]"}));
  scriptKeys({'x'});
  readKey();  // presents: the screen is taken, the half line goes out first
  EXPECT_EQ(scriptedOutputLines().back(), "half");
  consoleWriteLine("on the screen only");
  EXPECT_EQ(scriptedOutputLines().size(), 3u);
  // "half" took columns 1 to 4 of row 3, so the text goes on from column 5. The output still has
  // its three lines, because the screen is taken by now.
  EXPECT_EQ(rowText(3, 5, 22), "on the screen only");
}

// --- keyboard ------------------------------------------------------------------

TEST_F(ConsoleTest, ASpecialKeyComesAsZeroAndThenItsScanCode) {
  // A scripted key with a zero low byte is a special key, with its scan code in the high byte.
  // Reading the 0 leaves 3Ch pending, so keyPressed() is true until that is read as well; the 'a'
  // does not count as waiting yet.
  scriptKeys({0x3C00, 'a'});
  EXPECT_EQ(readKey(), 0);
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), 0x3C);
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(readKey(), 'a');
}

TEST_F(ConsoleTest, KeyPressedSeesTypeAheadWithoutTakingIt) {
  EXPECT_FALSE(keyPressed());
  scriptTypeAhead({'q'});
  EXPECT_TRUE(keyPressed());
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), 'q');
  EXPECT_FALSE(keyPressed());
}

TEST_F(ConsoleTest, KeysThatArriveLaterAreNotWaitingNow) {
  // scriptKeys() hands over a key when a read waits for it, unlike scriptTypeAhead(), whose keys
  // are there at once. So keyPressed() stays false although the script is not empty.
  scriptKeys({'a', 'b'});
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(readKey(), 'a');
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(readKey(), 'b');
  EXPECT_EQ(scriptKeysLeft(), 0u);
}

TEST_F(ConsoleTest, PastedKeysAreNeverWaitingButAllArrive) {
  scriptPaste("ab\r\nc\nd");
  EXPECT_EQ(readKey(), 'a');
  EXPECT_FALSE(keyPressed());
  std::string rest;
  // Five keys are left after the 'a', since "\r\n" and a lone "\n" each arrive as a single "\r".
  for (int i = 0; i < 5; ++i) rest.push_back(static_cast<char>(readKey()));
  EXPECT_EQ(rest, "b\rc\rd");
}

TEST_F(ConsoleTest, ABlockingReadShowsTheGridAndTheCursorFirst) {
  gotoXY(7, 9);
  consoleWrite("z");
  setCursorScanLines(1, 7);
  scriptKeys({'k'});
  std::size_t before = scriptedPresentCount();
  readKey();
  EXPECT_EQ(scriptedPresentCount(), before + 1);
  // The presented copy has the same layout as the screen memory, so this is column 7, row 9. The
  // cursor is shown one further right, at column 8, where the write left it.
  EXPECT_EQ(scriptedPresentedCells()[(9 - 1) * 160 + (7 - 1) * 2], 'z');
  EXPECT_EQ(scriptedCursorColumn(), 8);
  EXPECT_EQ(scriptedCursorRow(), 9);
  EXPECT_EQ(scriptedCursorStart(), 1);
  EXPECT_EQ(scriptedCursorEnd(), 7);
}

TEST_F(ConsoleTest, KeysAlreadyWaitingAreReadWithoutShowingTheGrid) {
  scriptTypeAhead({'a', 'b'});
  readKey();
  readKey();
  EXPECT_EQ(scriptedPresentCount(), 0u);
}

TEST_F(ConsoleTest, WaitingWithAnEmptyScriptEndsTheTestAfterShowingTheGrid) {
  // The grid is presented before the script is found empty, so even a read that fails this way
  // counts as one presentation.
  EXPECT_THROW(readKey(), ScriptExhausted);
  EXPECT_EQ(scriptedPresentCount(), 1u);
}

// The bench times a key from the screen shown before it to the screen shown
// after it, so the hook must run at each wait, before the key arrives.
TEST_F(ConsoleTest, APresentHookRunsAtEachWaitBeforeTheNextKeyArrives) {
  std::vector<std::size_t> keysLeft;
  scriptOnPresent([&](const uint8_t*) { keysLeft.push_back(scriptKeysLeft()); });
  scriptKeys({'a', 'b'});
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(readKey(), 'b');
  EXPECT_THROW(readKey(), ScriptExhausted);
  // Each entry is taken before its key is delivered: both keys left at the first wait, one at the
  // second, and none at the third, which presents and then throws.
  EXPECT_EQ(keysLeft, (std::vector<std::size_t>{2, 1, 0}));
}

TEST_F(ConsoleTest, DelayShowsTheGridAdvancesTheClockAndDeliversKeysPressedMeanwhile) {
  scriptKeysDuringDelay({'y'});
  delayMs(750);
  EXPECT_EQ(scriptedClockMs(), 750u);
  EXPECT_EQ(scriptedPresentCount(), 1u);
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), 'y');
}

// --- the ends of the program ----------------------------------------------------

std::vector<InputKind> HookCalls;
// The console takes a plain function as its hook, so the calls are noted in the global HookCalls.
// A test must clear that before it sets the hook, or it would count the calls of an earlier case.
void recordHook(InputKind kind) {
  HookCalls.push_back(kind);
  EXPECT_TRUE(scriptedScreenTaken());  // the hook still sees the editor's screen
}

// One way to end the program: arrange scripts the event, atKeyPressed tells whether keyPressed()
// or readKey() is to meet it, and caret whether "^C" is the last line put out. The exit codes for
// the signals are 128 plus their number: 129 for SIGHUP, 143 for SIGTERM.
struct EndCase {
  const char* name;
  void (*arrange)();
  bool atKeyPressed;
  InputKind kind;
  int exitCode;
  bool caret;
};

TEST_F(ConsoleTest, CtrlBreakHangupAndTerminateEndTheProgramThroughTheHook) {
  const EndCase cases[] = {
      {"Ctrl-Break at a read", scriptCtrlBreak, false, InputKind::ctrlBreak, 255, true},
      {"hangup at a read", scriptHangup, false, InputKind::hangup, 129, false},
      {"terminate at a read", scriptTerminate, false, InputKind::terminate, 143, false},
      {"Ctrl-Break at keyPressed", scriptCtrlBreak, true, InputKind::ctrlBreak, 255, true},
      {"hangup at keyPressed", scriptHangup, true, InputKind::hangup, 129, false},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetConsoleForTest();
    HookCalls.clear();
    consoleSetEmergencyHook(recordHook);
    scriptKeys({'a'});
    readKey();  // the editor has the screen
    c.arrange();
    if (c.atKeyPressed) delayMs(1);  // it arrives during the pause and waits
    // No case expects -1, so a call that returns, or a script that runs dry, fails the exit code
    // check instead of passing unnoticed.
    int code = -1;
    try {
      c.atKeyPressed ? (void)keyPressed() : (void)readKey();
    } catch (const ProgramEnded& end) {
      code = end.exitCode;
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(code, c.exitCode);
    EXPECT_EQ(HookCalls, std::vector<InputKind>{c.kind});
    EXPECT_FALSE(scriptedScreenTaken());
    bool caret = !scriptedOutputLines().empty() && scriptedOutputLines().back() == "^C";
    EXPECT_EQ(caret, c.caret);
  }
}

// Another ending signal ends the program as SIGTERM does, through the hook,
// with 128 + its own number as the exit code.
TEST_F(ConsoleTest, AnotherEndingSignalEndsWith128AndItsNumber) {
  for (int number : {SIGQUIT, SIGUSR1, SIGXCPU, SIGPWR}) {
    SCOPED_TRACE(number);
    resetConsoleForTest();
    HookCalls.clear();
    consoleSetEmergencyHook(recordHook);
    scriptKeys({'a'});
    readKey();
    scriptEndingSignal(number);
    int code = -1;
    try {
      readKey();
    } catch (const ProgramEnded& end) {
      code = end.exitCode;
    }
    EXPECT_EQ(code, 128 + number);
    // The hook is told terminate for each of these signals; the number shows in the exit code
    // alone, for example 128 + 3 = 131 for SIGQUIT.
    EXPECT_EQ(HookCalls, std::vector<InputKind>{InputKind::terminate});
    EXPECT_FALSE(scriptedScreenTaken());
  }
}

// Starts out true, and is set so again for each case, so that a hook that never ran cannot pass
// for one that found the memory given back.
bool SetAsideWhileHookRan = true;

void hookThatLooksAtTheSetAside(InputKind kind) {
  HookCalls.push_back(kind);
  SetAsideWhileHookRan = heapHasSetAside();
}

// Running out of memory ends the program through the hook too, which runs on
// the memory set aside at start: it is given back first. The halt's message
// comes after whatever the hook wrote.
TEST_F(ConsoleTest, RunningOutOfMemoryGivesBackTheSetAsideAndRunsTheHook) {
  struct Case {
    const char* what;
    void (*runOut)();
    const char* message;
  };
  const Case cases[] = {
    {"the heap", [] { consoleEndOutOfMemory("heap : Not enough free memory ! Program halted."); },
     "heap : Not enough free memory ! Program halted."},
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator stops the process itself on such a request.
    {"the standard library",
     [] {
       std::vector<char> huge;
       // 2^60 bytes is below the largest size a vector of char allows on a 64-bit system, so the
       // request goes to the allocator and fails there, rather than being turned down as a length
       // error. It must end in ProgramEnded, as no other exception is caught below.
       huge.reserve(std::size_t{1} << 60);
     },
     "Not enough free memory ! Program halted."},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetConsoleForTest();
    // The case before gave its memory back, so this also checks that the reset has set it aside
    // anew.
    ASSERT_TRUE(heapHasSetAside());
    HookCalls.clear();
    SetAsideWhileHookRan = true;
    consoleSetEmergencyHook(hookThatLooksAtTheSetAside);
    scriptKeys({'a'});
    readKey();
    int code = -1;
    try {
      c.runOut();
    } catch (const ProgramEnded& end) {
      code = end.exitCode;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(HookCalls, std::vector<InputKind>{InputKind::outOfMemory});
    EXPECT_FALSE(SetAsideWhileHookRan);
    EXPECT_FALSE(scriptedScreenTaken());
    ASSERT_FALSE(scriptedOutputLines().empty());
    EXPECT_EQ(scriptedOutputLines().back(), c.message);
  }
  resetConsoleForTest();
  EXPECT_TRUE(heapHasSetAside());  // the next start sets it aside again
}

void hookThatWaits(InputKind kind) {
  HookCalls.push_back(kind);
  // This read does not return: the second break ends the program from inside the hook, with
  // ProgramEnded passing out through it.
  readKey();  // a second Ctrl-C comes while the hook waits
}

TEST_F(ConsoleTest, ACtrlBreakDuringTheHookEndsWithoutRunningItAgain) {
  HookCalls.clear();
  consoleSetEmergencyHook(hookThatWaits);
  // One break for the read in the test, which starts the hook, and one for the read inside the
  // hook. The single entry in HookCalls shows that the second did not start it again.
  scriptCtrlBreak();
  scriptCtrlBreak();
  try {
    readKey();
    FAIL() << "readKey returned";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.exitCode, 255);
  }
  EXPECT_EQ(HookCalls, std::vector<InputKind>{InputKind::ctrlBreak});
}

TEST_F(ConsoleTest, LinesForStandardOutputWaitUntilTheScreenIsHandedBack) {
  stdoutWriteLine("before");
  EXPECT_EQ(scriptedOutputLines(), std::vector<std::string>{"before"});
  scriptKeys({'a'});
  readKey();
  stdoutWriteLine("*** fatal ***");
  // Still "before" alone: the new line would land on the editor's screen, so it is held until
  // endProgram() hands the screen back, and follows the earlier output in order.
  EXPECT_EQ(scriptedOutputLines().size(), 1u);
  try {
    endProgram(1);
    FAIL() << "endProgram returned";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.exitCode, 1);
  }
  EXPECT_FALSE(scriptedScreenTaken());
  EXPECT_EQ(scriptedOutputLines(), (std::vector<std::string>{"before", "*** fatal ***"}));
}

TEST_F(ConsoleTest, AnEndBeforeTheScreenIsTakenKeepsAHalfWrittenLine) {
  // No key is read here, so the screen is never taken, and it is endProgram() that has to put out
  // the line without its end.
  consoleWrite("x.txt not found !");
  EXPECT_THROW(endProgram(0), ProgramEnded);
  EXPECT_EQ(scriptedOutputLines(), std::vector<std::string>{"x.txt not found !"});
}

// A switch is on when set to anything but empty or 0.
TEST(EnvironmentSwitch, IsOnForAnyValueButEmptyOrZero) {
  const char* name = "MURVANE_TEST_SWITCH";
  ScopedEnv env(name);
  // A variable that is not set at all counts as off, like the empty one below.
  env.unset();
  EXPECT_FALSE(environmentSwitch(name));
  struct Case {
    const char* value;
    // The value is compared as text and not as a number: "0" is off, but "00" is on.
    bool on;
  } cases[] = {{"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
  for (const Case& c : cases) {
    env.set(c.value);
    EXPECT_EQ(environmentSwitch(name), c.on) << '"' << c.value << '"';
  }
}

}  // namespace
