/*
 * Draws through the cell writers, then reads the screen memory back and compares the cells that
 * changed with those that should have. Tables of cases share one runner, which fills the screen
 * with a marker, sets up a window where one is wanted, draws, and gathers the cells that no longer
 * hold the marker. A stray cell therefore fails a case just as a missing one does. The screen
 * memory, the window and TextAttr are global, so the fixture and the runner both start from a
 * fresh screen.
 */
#include "screen/cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"

namespace {

constexpr uint8_t Marker = '#';
constexpr uint8_t MarkerAttr = 0x1E;

// Every cell holds the marker, so that any cell a writer touches shows.
void freshMarkedScreen() {
  // The console is reset and VideoPtr set first, because the loop below writes through that
  // pointer.
  resetConsoleForTest();
  initVideoPtr();
  for (int i = 0; i < ScreenBytes; i += 2) {
    VideoPtr[i] = Marker;
    VideoPtr[i + 1] = MarkerAttr;
  }
  // This differs from the marker's 0x1E, so that even a '#' drawn over a '#' shows as a changed
  // cell.
  TextAttr = 0x4F;
}

class CellsTest : public ::testing::Test {
 protected:
  void SetUp() override { freshMarkedScreen(); }
};

// Neighbouring changed cells of one row, counted from 1. Attributes are not kept here, since the
// runner expects the same one in each changed cell.
struct Written {
  int column, row;
  std::vector<uint8_t> chars;
};

// The cells that differ from the marker, as runs along each row.
std::vector<Written> changedCells() {
  std::vector<Written> runs;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      if (cellChar(column, row) == Marker && cellAttr(column, row) == MarkerAttr) continue;
      // A run of "ab" from column 11 is extended only by column 11 + 2 = 13 of the same row; a gap
      // or a new row opens another run.
      if (runs.empty() || runs.back().row != row ||
          runs.back().column + int(runs.back().chars.size()) != column) {
        runs.push_back({column, row, {}});
      }
      runs.back().chars.push_back(cellChar(column, row));
    }
  }
  return runs;
}

// The iterators do not convert to uint8_t, so the braces choose the constructor that copies a
// range.
std::vector<uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// The drawing is held as a function because the screen is marked afresh just before it runs. An
// empty expected list means that no cell may change.
struct WriteCase {
  const char* name;
  std::function<void()> write;
  std::vector<Written> expected;
};

void runCases(const std::vector<WriteCase>& cases, std::function<void()> arrange) {
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshMarkedScreen();
    arrange();
    // Set again after arrange, so that the attribute check below holds whatever arrange did.
    TextAttr = 0x4F;
    c.write();
    std::vector<Written> got = changedCells();
    // A wrong count leaves the runner here, before the loop could index past the shorter list; the
    // cases after it are then not run.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].column, c.expected[i].column) << "run " << i;
      EXPECT_EQ(got[i].row, c.expected[i].row) << "run " << i;
      EXPECT_EQ(got[i].chars, c.expected[i].chars) << "run " << i;
      for (std::size_t k = 0; k < got[i].chars.size(); ++k) {
        EXPECT_EQ(cellAttr(got[i].column + int(k), got[i].row), 0x4F);
      }
    }
  }
}

TEST_F(CellsTest, AnEmptyTextOrALimitOfZeroWritesNothing) {
  runCases(
      {
          {"writeStr", [] { writeStr(1, 1, ""); }, {}},
          {"writeStrVisible", [] { writeStrVisible(1, 1, ""); }, {}},
          {"writeStrAbs", [] { writeStrAbs(1, 1, ""); }, {}},
          {"writeStrMax empty", [] { writeStrMax(1, 1, "", 5); }, {}},
          {"writeStrMax limit 0", [] { writeStrMax(1, 1, "abc", 0); }, {}},
          {"writeStrVisibleMax empty", [] { writeStrVisibleMax(1, 1, "", 5); }, {}},
          {"writeStrVisibleMax limit 0", [] { writeStrVisibleMax(1, 1, "a b", 0); }, {}},
      },
      [] {});
}

// With the window ending at row 24, the writers that count from the window cannot reach row 25.
// writeStrAbs ignores the window and is bounded by the screen alone, columns 1 to 80 and rows 1 to
// 25.
TEST_F(CellsTest, TheStatusLineIsOutsideTheEditWindowButOnTheScreen) {
  runCases(
      {
          {"writeStr row 25", [] { writeStr(1, 25, "help"); }, {}},
          {"writeChar row 25", [] { writeChar(1, 25, 'h'); }, {}},
          {"writeStrAbs row 25", [] { writeStrAbs(1, 25, "help"); }, {{1, 25, bytes("help")}}},
          {"writeStrAbs column 81", [] { writeStrAbs(81, 1, "x"); }, {}},
          {"writeStrAbs row 26", [] { writeStrAbs(1, 26, "x"); }, {}},
          {"writeStrAbs column 0", [] { writeStrAbs(0, 1, "x"); }, {}},
          {"writeStrAbs row 0", [] { writeStrAbs(1, 0, "x"); }, {}},
      },
      [] { setWindow(1, 1, 80, 24); });
}

// The window is 20 columns by 6 rows, so its column 20 is screen column 30. "abc" started there is
// drawn whole, up to column 32, while a start in column 21 draws nothing.
TEST_F(CellsTest, OnlyTheStartingCellIsTestedAgainstTheWindow) {
  runCases(
      {
          {"window 1,1", [] { writeStr(1, 1, "ab"); }, {{11, 5, bytes("ab")}}},
          {"beyond the width", [] { writeStr(21, 1, "ab"); }, {}},
          {"past the right edge", [] { writeStr(20, 1, "abc"); }, {{30, 5, bytes("abc")}}},
          {"last row", [] { writeStr(1, 6, "z"); }, {{11, 10, bytes("z")}}},
          {"below the window", [] { writeStr(1, 7, "z"); }, {}},
          {"column 0", [] { writeStr(0, 1, "z"); }, {}},
          {"row 0", [] { writeStr(1, 0, "z"); }, {}},
          {"negative", [] { writeStr(-1, 1, "z"); }, {}},
          {"writeChar past the width", [] { writeChar(21, 1, 'z'); }, {}},
          {"writeStrMax past the edge",
           [] { writeStrMax(19, 6, "abcdef", 4); },
           {{29, 10, bytes("abcd")}}},
      },
      [] { setWindow(11, 5, 30, 10); });
}

// Five characters from column 78 leave three, in columns 78 to 80. The rest is cut off and does
// not wrap to the next row, which would show as a second run.
TEST_F(CellsTest, ATextStopsAtColumnEighty) {
  runCases(
      {
          {"writeStrAbs", [] { writeStrAbs(78, 3, "abcde"); }, {{78, 3, bytes("abc")}}},
          {"writeStr", [] { writeStr(80, 3, "abcde"); }, {{80, 3, bytes("a")}}},
          {"writeStrVisibleMax",
           [] { writeStrVisibleMax(79, 3, "a b c", 9); },
           {{79, 3, {'a', BlankGlyph}}}},
          {"status line end",
           [] { writeStrAbs(1, 25, std::string(90, 'x')); },
           {{1, 25, bytes(std::string(80, 'x'))}}},
      },
      [] {});
}

// Only character 32 is replaced, by 250; a control character such as 20 goes out as it is. The
// 8-bit case shows that bytes above 127 reach the cells unchanged.
TEST_F(CellsTest, TheVisibleWritersShowBlanksAsDots) {
  runCases(
      {
          {"writeStrVisible", [] { writeStrVisible(1, 1, "a b"); }, {{1, 1, {97, 250, 98}}}},
          {"writeStr", [] { writeStr(1, 1, "a b"); }, {{1, 1, {97, 32, 98}}}},
          {"writeStrAbs", [] { writeStrAbs(1, 1, "a b"); }, {{1, 1, {97, 32, 98}}}},
          {"writeStrVisibleMax", [] { writeStrVisibleMax(1, 1, " a b ", 2); }, {{1, 1, {250, 97}}}},
          {"writeCharVisible blank", [] { writeCharVisible(1, 1, ' '); }, {{1, 1, {250}}}},
          {"writeCharVisible 20", [] { writeCharVisible(1, 1, 20); }, {{1, 1, {20}}}},
          {"writeChar blank", [] { writeChar(1, 1, ' '); }, {{1, 1, {32}}}},
          {"writeStrVisible 8-bit",
           [] { writeStrVisible(1, 1, "\x82\xFA"); },
           {{1, 1, {130, 250}}}},
      },
      [] {});
}

// A limit above the length adds no padding, and a negative one counts as zero.
TEST_F(CellsTest, TheLimitCountsTheCharactersDrawn) {
  runCases(
      {
          {"limit 3 of 10", [] { writeStrMax(1, 1, "0123456789", 3); }, {{1, 1, bytes("012")}}},
          {"limit above length", [] { writeStrMax(1, 1, "0123", 200); }, {{1, 1, bytes("0123")}}},
          {"limit equal", [] { writeStrMax(1, 1, "0123", 4); }, {{1, 1, bytes("0123")}}},
          {"negative limit", [] { writeStrMax(1, 1, "0123", -1); }, {}},
      },
      [] {});
}

// Column 2 is written twice, first with 0x70 and then with 0x8C, and must end with the later
// attribute while column 1 keeps the first.
TEST_F(CellsTest, EveryWrittenCellTakesTextAttrWhateverItHeldBefore) {
  TextAttr = 0x70;
  writeStrAbs(1, 25, "ab");
  TextAttr = 0x8C;
  writeStr(2, 25, "c");
  EXPECT_EQ(cellAttr(1, 25), 0x70);
  EXPECT_EQ(cellAttr(2, 25), 0x8C);
  EXPECT_EQ(cellChar(2, 25), 'c');
  EXPECT_EQ(TextAttr, 0x8C);
}

TEST_F(CellsTest, TheWritersDoNotMoveTheCursor) {
  gotoXY(10, 10);
  writeStr(1, 1, "abc");
  writeStrAbs(1, 25, "abc");
  writeCharVisible(5, 5, ' ');
  EXPECT_EQ(whereX(), 10);
  EXPECT_EQ(whereY(), 10);
}

// The longest text is 255 characters; a count outside 0 to 255 gives an empty text, not a
// shortened one.
TEST(RepeatCharTest, BuildsATextOfEqualCharacters) {
  EXPECT_EQ(repeatChar('x', 0), "");
  EXPECT_EQ(repeatChar(' ', 80), std::string(80, ' '));
  EXPECT_EQ(repeatChar('-', 255), std::string(255, '-'));
  EXPECT_EQ(repeatChar('x', -1), "");
  EXPECT_EQ(repeatChar('x', 256), "");
}

// Taken as signed bytes, 200 would be -56 and win over 100, and 255 would be -1 and win over 0.
TEST(MinByteTest, ComparesUnsigned) {
  EXPECT_EQ(minByte(3, 10), 3);
  EXPECT_EQ(minByte(10, 3), 3);
  EXPECT_EQ(minByte(7, 7), 7);
  EXPECT_EQ(minByte(255, 0), 0);
  EXPECT_EQ(minByte(200, 100), 100);
}

// Cleared first, so that the address found afterwards can only come from initVideoPtr.
TEST(VideoPtrTest, InitVideoPtrPointsAtTheConsolesGrid) {
  resetConsoleForTest();
  VideoPtr = nullptr;
  initVideoPtr();
  EXPECT_EQ(VideoPtr, screenMemory());
}

}  // namespace

namespace {

// clearToEol starts at the cursor in column 3, so of "drawn" only "dr" is left. That shows the
// console erasing what a writer drew, in the same memory.
TEST_F(CellsTest, TheWritersAndTheConsoleShareTheCells) {
  setWindow(1, 1, 80, 24);
  writeStr(1, 3, "drawn");
  gotoXY(3, 3);
  clearToEol();
  EXPECT_EQ(cellChar(1, 3), 'd');
  EXPECT_EQ(cellChar(2, 3), 'r');
  EXPECT_EQ(cellChar(3, 3), ' ');
  gotoXY(1, 5);
  consoleWrite("typed");
  EXPECT_EQ(cellChar(5, 5), 'd');
  EXPECT_EQ(cellAttr(5, 5), TextAttr);
}

}  // namespace
