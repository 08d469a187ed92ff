// Shifting rows with insert and delete character: whatever the presenter
// chooses, the terminal must end up showing the grid, and typing inside a
// line must cost a few bytes, not the rest of the line.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/presenter.h"

namespace {

struct Cell {
  std::string glyph = " ";
  int attr = -1;  // -1: colours the terminal chose itself
};

// A terminal that knows cursor moves, colours, clearing, cursor styles,
// insert and delete character, and text. Colours are kept as the DOS
// attribute they stand for, so a cell compares with the grid directly.
struct ShiftTerminal {
  Cell cells[ScreenRows][ScreenColumns];
  int column = 1, row = 1, pen = -1;
  int fg = 0, bg = 0;
  int top = 1, bottom = ScreenRows;  // the scroll region

  static int dos(int ansi) {
    constexpr int back[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return back[ansi];
  }

  void sgr(const std::vector<int>& ps) {
    for (int p : ps) {
      if (p == 0) fg = bg = 0;
      if (p >= 30 && p <= 37) fg = dos(p - 30);
      if (p >= 90 && p <= 97) fg = dos(p - 90) + 8;
      if (p >= 40 && p <= 47) bg = dos(p - 40);
    }
    pen = fg | bg << 4;
  }

  void shift(int n) {
    Cell* line = cells[row - 1];
    if (n > 0) {
      for (int c = ScreenColumns - 1; c >= column - 1 + n; --c) line[c] = line[c - n];
      for (int c = column - 1; c < column - 1 + n && c < ScreenColumns; ++c) line[c] = Cell{};
    } else {
      for (int c = column - 1; c < ScreenColumns + n; ++c) line[c] = line[c - n];
      for (int c = ScreenColumns + n; c < ScreenColumns; ++c) line[c] = Cell{};
    }
  }

  // Insert (n > 0) or delete lines at the cursor's row, within the region.
  void shiftLines(int n) {
    ASSERT_GE(row, top);
    ASSERT_LE(row, bottom);
    if (n > 0) {
      for (int r = bottom; r >= row; --r)
        for (int c = 0; c < ScreenColumns; ++c)
          cells[r - 1][c] = r - n >= row ? cells[r - n - 1][c] : Cell{};
    } else {
      for (int r = row; r <= bottom; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
          cells[r - 1][c] = r - n <= bottom ? cells[r - n - 1][c] : Cell{};
    }
  }

  void control(const std::string& params, char final) {
    std::vector<int> ps{0};
    for (char c : params) {
      if (c == ';') ps.push_back(0);
      if (c >= '0' && c <= '9') ps.back() = ps.back() * 10 + (c - '0');
    }
    int first = ps[0] > 0 ? ps[0] : 1;
    if (final == 'H') {
      row = first;
      column = ps.size() > 1 && ps[1] > 0 ? ps[1] : 1;
    } else if (final == 'C') {
      column += first;
    } else if (final == 'm') {
      sgr(ps);
    } else if (final == 'J') {
      for (auto& r : cells)
        for (auto& c : r) c = Cell{};
    } else if (final == '@' || final == 'P') {
      shift(final == '@' ? first : -first);
    } else if (final == 'K') {
      // Erasing paints the current background, as terminals with bce do.
      for (int c = column - 1; c < ScreenColumns; ++c) cells[row - 1][c] = Cell{" ", pen};
    } else if (final == 'L' || final == 'M') {
      shiftLines(final == 'L' ? first : -first);
    } else if (final == 'r') {
      top = params.empty() ? 1 : first;
      bottom = ps.size() > 1 && ps[1] > 0 ? ps[1] : ScreenRows;
      row = column = 1;
    } else if (final != 'q') {
      ADD_FAILURE() << "unexpected control " << params << final;
    }
  }

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        control(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      std::size_t len = b < 0x80 ? 1 : b >= 0xE0 ? 3 : 2;
      cells[row - 1][column - 1] = Cell{bytes.substr(i, len), pen};
      if (column < ScreenColumns) ++column;
      i += len;
    }
  }

  ::testing::AssertionResult shows(const uint8_t* grid) const {
    for (int r = 0; r < ScreenRows; ++r) {
      for (int c = 0; c < ScreenColumns; ++c) {
        const uint8_t* cell = grid + (r * ScreenColumns + c) * 2;
        const Cell& shown = cells[r][c];
        if (shown.glyph != cp437Utf8(cell[0]) || shown.attr != cell[1])
          return ::testing::AssertionFailure() << "cell " << c + 1 << "," << r + 1 << " shows '"
                                               << shown.glyph << "' in " << shown.attr;
      }
    }
    return ::testing::AssertionSuccess();
  }
};

struct Screen {
  Presenter presenter;
  ShiftTerminal terminal;
  uint8_t grid[ScreenBytes];
  std::string last;

  explicit Screen(bool shift = true) {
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
    presentGrid(presenter, grid, column, row, 6, last);
    terminal.feed(last);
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
    EXPECT_TRUE(screen.terminal.shows(screen.grid));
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
  EXPECT_TRUE(screen.terminal.shows(screen.grid));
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
    EXPECT_TRUE(screen.terminal.shows(screen.grid));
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
  EXPECT_TRUE(screen.terminal.shows(screen.grid));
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

TEST(PresenterShift, AWindowThatScrollsCostsOneRow) {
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
    screen.present();
    EXPECT_TRUE(screen.terminal.shows(screen.grid));
    // The new rows are written whole, the others not at all: a repaint of
    // the window would take some 2,000 bytes.
    int rows = c.to > c.from ? c.to - c.from : c.from - c.to;
    EXPECT_LE(screen.last.size(), 40 + rows * 100u) << screen.last;
    EXPECT_NE(screen.last.find(c.to > c.from ? 'M' : 'L'), std::string::npos) << screen.last;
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
  screen.present();
  EXPECT_TRUE(screen.terminal.shows(screen.grid));
  EXPECT_LE(screen.last.size(), 160u) << screen.last;
}

// Random edits of random rows in random colours: the terminal always shows
// the grid afterwards.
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

TEST(PresenterShift, RandomEditsAlwaysLeaveTheGridShown) {
  std::mt19937 rng(12345);
  Screen screen;
  for (int r = 1; r <= ScreenRows; ++r) screen.setRow(r, Line);
  screen.present();
  for (int step = 0; step < 3000; ++step) {
    int row = 1 + static_cast<int>(rng() % ScreenRows);
    uint8_t* cells = screen.grid + (row - 1) * ScreenColumns * 2;
    std::string text;
    for (int c = 0; c < ScreenColumns; ++c) text += static_cast<char>(cells[c * 2]);
    if (rng() % 4 == 0) {
      moveRows(screen, rng);
      screen.present();
      ASSERT_TRUE(screen.terminal.shows(screen.grid)) << "step " << step;
      continue;
    }
    int at = static_cast<int>(rng() % ScreenColumns), n = 1 + static_cast<int>(rng() % 20);
    if (rng() % 2)
      text.insert(at, std::string(n, "ab\xfa"[rng() % 3]));
    else
      text.erase(at, n);
    screen.setRow(row, text.substr(0, ScreenColumns), rng() % 8 == 0 ? 0x70 : 0x07);
    screen.present(1 + static_cast<int>(rng() % ScreenColumns), row);
    ASSERT_TRUE(screen.terminal.shows(screen.grid)) << "step " << step;
  }
}

}  // namespace
