// Shifting rows with insert and delete character: whatever the presenter
// chooses, the terminal must end up showing the grid, and typing inside a
// line must cost a few bytes, not the rest of the line.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/vterm_screen.h"
#include "terminal/presenter.h"

namespace {

// The presenter, with the controls that shift cells and rows or without
// them, and a terminal that reads everything it sends.
struct Screen {
  Presenter presenter;
  VtermScreen terminal;
  uint8_t grid[ScreenBytes];
  std::string last;
  int cursorColumn = 1, cursorRow = 1;  // where the last present wanted the cursor

  explicit Screen(bool shift = true, bool autoWrap = false)
      : terminal(TerminalOptions{true, autoWrap}) {
    presenter.config.shiftCells = shift;
    presenter.config.shiftLines = shift;
    presenter.config.eraseLine = shift;
    for (int i = 0; i < ScreenBytes; i += 2) {
      grid[i] = ' ';
      grid[i + 1] = 0x07;
    }
  }
  void setRow(int row, const std::string& text, uint8_t attr = 0x07) {
    for (int c = 0; c < ScreenColumns; ++c) {
      uint8_t* cell = grid + ((row - 1) * ScreenColumns + c) * 2;
      cell[0] = c < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[c]) : ' ';
      cell[1] = attr;
    }
  }
  void present(int column = 1, int row = 1) {
    last.clear();
    cursorColumn = column;
    cursorRow = row;
    presentGrid(presenter, grid, column, row, 6, last);
    terminal.feed(last);
  }
  std::string mismatch() const {
    return gridMismatch(terminal, grid, presenter.config, cursorColumn, cursorRow);
  }
};

// Blanks shown as the small dot, as in the edit window.
std::string dotted(std::string text) {
  for (char& c : text)
    if (c == ' ') c = static_cast<char>(250);
  return text;
}

const std::string Line =
    dotted("lantern boudtryst for whasfead ysflous an of clenfoubron caismaisul ");

TEST(PresenterShift, EditsInsideALineCostAFewBytes) {
  struct Case {
    const char* what;
    std::string before, after;
    std::size_t atMostBytes;
  };
  const Case cases[] = {
      {"a letter typed at the start", Line, "x" + Line, 4},
      {"a letter typed in the middle", Line, Line.substr(0, 30) + "x" + Line.substr(30), 4},
      {"a word pushed in at the start", Line, dotted("drithdroth ") + Line, 17},
      {"a letter deleted at the start", Line, Line.substr(1), 9},
      {"a word pulled up from the start", Line, Line.substr(8), 17},
      {"the last word taken off the end", Line + dotted("drai"), Line, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen;
    screen.setRow(3, c.before);
    screen.present();
    screen.setRow(3, c.after);
    screen.present();
    EXPECT_EQ(screen.mismatch(), "");
    // Besides the edit itself: the move to the row and back to 1,1.
    EXPECT_LE(screen.last.size(), c.atMostBytes + 13) << screen.last;
  }
}

TEST(PresenterShift, TheBlanksADeleteBringsInAreWrittenInTheirColours) {
  Screen screen;
  std::string full = Line + dotted("drai plysound ");
  screen.setRow(2, full.substr(0, ScreenColumns), 0x70);
  screen.present();
  screen.setRow(2, full.substr(8, ScreenColumns), 0x70);
  screen.present();
  EXPECT_EQ(screen.mismatch(), "");
}

// A row of the whole width in black on light grey: what an insert pushes
// past the last column is gone, and the blank a delete brings in there
// takes whatever colours the terminal writes in at that moment.
TEST(PresenterShift, InsertAndDeleteCharacterAtTheEndOfAFullRow) {
  const std::string full = (Line + dotted("drai plysound ")).substr(0, ScreenColumns);
  struct Case {
    const char* what;
    std::string after;
    char control;  // the shift the update takes: '@' insert, 'P' delete
  };
  const Case cases[] = {
      {"a letter typed near the end", full.substr(0, 70) + "x" + full.substr(70, 9), '@'},
      {"a word typed near the end", full.substr(0, 60) + "xyz" + full.substr(60, 17), '@'},
      {"a letter deleted near the end", full.substr(0, 70) + full.substr(71) + " ", 'P'},
      {"a letter deleted and another in the last cell", full.substr(0, 70) + full.substr(71) + "y",
       'P'},
      {"two letters deleted near the end", full.substr(0, 60) + full.substr(62) + "  ", 'P'},
  };
  for (bool autoWrap : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + std::string(autoWrap ? ", automatic wrap on" : ""));
      Screen screen(true, autoWrap);
      screen.setRow(6, full, 0x70);
      screen.present();
      screen.setRow(6, c.after, 0x70);
      // A change in the rows above, so that the terminal writes in other
      // colours when it reaches this row.
      screen.setRow(2, "lantern");
      screen.present(80, 6);
      EXPECT_EQ(screen.mismatch(), "");
      EXPECT_NE(screen.last.find(c.control), std::string::npos) << screen.last;
    }
  }
}

TEST(PresenterShift, OnlyATailOfBlanksInOneColourIsErasedAtOnce) {
  struct Case {
    const char* what;
    int blanksFrom;     // the row is blank from this column on ...
    int otherColourAt;  // ... and from this one on in another colour (0: never)
    bool lastIsLetter;  // the very last cell holds a letter
    bool erased;        // the update erases to the end of the line
  };
  const Case cases[] = {
      {"blanks of one colour", 30, 0, false, true},
      {"blanks that change colour near the end", 30, 76, false, true},
      {"blanks that change colour at the last cell", 30, 80, false, false},
      {"blanks up to a letter in the last cell", 30, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen;
    screen.setRow(4, std::string(ScreenColumns, 'w'));
    screen.present();
    for (int column = c.blanksFrom; column <= ScreenColumns; ++column) {
      uint8_t* cell = screen.grid + (3 * ScreenColumns + column - 1) * 2;
      cell[0] = ' ';
      cell[1] = c.otherColourAt != 0 && column >= c.otherColourAt ? 0x70 : 0x07;
    }
    if (c.lastIsLetter) screen.grid[(4 * ScreenColumns - 1) * 2] = 'z';
    screen.present();
    EXPECT_EQ(screen.mismatch(), "");
    EXPECT_EQ(screen.last.find("\x1b[K") != std::string::npos, c.erased) << screen.last;
  }
}

TEST(PresenterShift, WithoutTheControlsNoRowIsShifted) {
  Screen screen(false);
  screen.setRow(1, Line);
  screen.present();
  screen.setRow(1, "x" + Line);
  screen.present();
  EXPECT_EQ(screen.last.find("@"), std::string::npos) << screen.last;
  EXPECT_EQ(screen.mismatch(), "");
}

// Line n of a text: words of its own, so that no two lines look alike.
std::string textLine(int n) {
  static const char* const Words[] = {"lantern", "boudtryst", "for",  "whasfead",  "ysflous",
                                      "an",      "of",        "clen", "caismaisul"};
  std::mt19937 rng(static_cast<unsigned>(n));
  std::string line;
  while (line.size() < 60) line += std::string(Words[rng() % 9]) + " ";
  return dotted(line);
}

// A line of the text per row, the window starting at line first.
void showText(Screen& screen, int first, int rows = 24) {
  for (int r = 1; r <= rows; ++r) screen.setRow(r, textLine(first + r));
}

TEST(PresenterShift, AWindowThatScrollsCostsOneRowAndGivesTheScrollRegionBack) {
  struct Case {
    const char* what;
    int from, to;
  };
  const Case cases[] = {
      {"up one line", 0, 1},
      {"up three lines", 0, 3},
      {"down one line", 5, 4},
      {"down two lines", 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen;
    screen.setRow(25, "ESC Exit  F2 Save", 0x70);
    showText(screen, c.from);
    screen.present();
    showText(screen, c.to);
    // Setting a scroll region puts the terminal's cursor home: the cursor
    // is wanted elsewhere, so that one left there shows.
    screen.present(30, 12);
    EXPECT_EQ(screen.mismatch(), "");
    // The new rows are written whole, the others not at all: a repaint of
    // the window would take some 2,000 bytes.
    int rows = c.to > c.from ? c.to - c.from : c.from - c.to;
    EXPECT_LE(screen.last.size(), 40 + rows * 100u) << screen.last;
    EXPECT_NE(screen.last.find(c.to > c.from ? 'M' : 'L'), std::string::npos) << screen.last;
    // The scroll region is the whole screen again: an insert of a line at
    // the status line, outside any smaller region, blanks it.
    screen.terminal.feed("\x1b[25;1H\x1b[L");
    EXPECT_EQ(screen.terminal.cell(1, 25).ch, U' ');
  }
}

TEST(PresenterShift, RowsBelowAJoinMoveUpAndTheStatusLineStays) {
  Screen screen;
  screen.setRow(25, "ESC Exit  F2 Save", 0x70);
  showText(screen, 0);
  screen.present();
  showText(screen, 1);
  screen.setRow(1, textLine(1).substr(0, 40) + textLine(2).substr(0, 30));
  screen.setRow(24, "");
  screen.present(41, 1);
  EXPECT_EQ(screen.mismatch(), "");
  EXPECT_LE(screen.last.size(), 160u) << screen.last;
}

// Moves the rows of a random span of the screen up or down a few rows.
void moveRows(Screen& screen, std::mt19937& rng) {
  int top = 1 + static_cast<int>(rng() % ScreenRows);
  int bottom = top + static_cast<int>(rng() % (ScreenRows - top + 1));
  int n = 1 + static_cast<int>(rng() % 4);
  uint8_t before[ScreenBytes];
  std::memcpy(before, screen.grid, ScreenBytes);
  bool up = rng() % 2 == 0;
  for (int row = top; row <= bottom; ++row) {
    int from = up ? row + n : row - n;
    if (from < top || from > bottom) continue;
    std::memcpy(screen.grid + (row - 1) * ScreenColumns * 2,
                before + (from - 1) * ScreenColumns * 2, ScreenColumns * 2);
  }
}

// Random edits of random rows in random colours: the terminal always shows
// the grid afterwards.
void randomEdits(bool autoWrap) {
  std::mt19937 rng(12345);
  Screen screen(true, autoWrap);
  for (int r = 1; r <= ScreenRows; ++r) screen.setRow(r, Line);
  screen.present();
  for (int step = 0; step < 3000; ++step) {
    int row = 1 + static_cast<int>(rng() % ScreenRows);
    uint8_t* cells = screen.grid + (row - 1) * ScreenColumns * 2;
    std::string text;
    for (int c = 0; c < ScreenColumns; ++c) text += static_cast<char>(cells[c * 2]);
    if (rng() % 4 == 0) {
      moveRows(screen, rng);
      screen.present(1 + static_cast<int>(rng() % ScreenColumns),
                     1 + static_cast<int>(rng() % ScreenRows));
      ASSERT_EQ(screen.mismatch(), "") << "step " << step;
      continue;
    }
    int at = static_cast<int>(rng() % ScreenColumns), n = 1 + static_cast<int>(rng() % 20);
    if (rng() % 2)
      text.insert(at, std::string(n, "ab\xfa"[rng() % 3]));
    else
      text.erase(at, n);
    screen.setRow(row, text.substr(0, ScreenColumns), rng() % 8 == 0 ? 0x70 : 0x07);
    screen.present(1 + static_cast<int>(rng() % ScreenColumns), row);
    ASSERT_EQ(screen.mismatch(), "") << "step " << step;
  }
}

TEST(PresenterShift, RandomEditsAlwaysLeaveTheGridShown) {
  for (bool autoWrap : {false, true}) {
    SCOPED_TRACE(autoWrap ? "automatic wrap on" : "automatic wrap off");
    randomEdits(autoWrap);
  }
}

}  // namespace
