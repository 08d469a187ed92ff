#include "console/presenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/cp437.h"

namespace {

// A small model of a terminal that understands what the presenter sends:
// absolute and forward cursor moves, colours, clearing, cursor styles and
// text. It remembers every cell, so a test can check the result and not
// just the bytes. Anything it does not understand fails the test.
struct ModelCell {
  std::string glyph = " ";
  int fg = -1;  // -1: the terminal's default colour
  int bg = -1;
  bool bold = false;
  bool blink = false;
};

struct TerminalModel {
  ModelCell cells[ScreenRows][ScreenColumns];
  int column = 1, row = 1;
  ModelCell pen;
  std::string cursorStyle;
  bool sawControl = false;
  bool sawEightBit = false;

  void sgr(const std::vector<int>& ps) {
    for (int p : ps) {
      if (p == 0)
        pen = ModelCell{};
      else if (p == 1)
        pen.bold = true;
      else if (p == 22)
        pen.bold = false;
      else if (p == 5)
        pen.blink = true;
      else if (p == 25)
        pen.blink = false;
      else if (p >= 30 && p <= 37)
        pen.fg = p - 30;
      else if (p >= 90 && p <= 97)
        pen.fg = p - 90 + 8;
      else if (p >= 40 && p <= 47)
        pen.bg = p - 40;
      else
        ADD_FAILURE() << "unexpected SGR " << p;
    }
  }

  void control(const std::string& params, char final) {
    std::vector<int> ps;
    int n = -1;
    for (char c : params) {
      if (c >= '0' && c <= '9') {
        n = (n < 0 ? 0 : n * 10) + (c - '0');
      } else if (c == ';') {
        ps.push_back(n < 0 ? 0 : n);
        n = -1;
      }
    }
    if (n >= 0 || !ps.empty()) ps.push_back(n < 0 ? 0 : n);
    auto arg = [&](std::size_t i, int dflt) { return i < ps.size() && ps[i] > 0 ? ps[i] : dflt; };
    if (final == 'm') {
      sgr(ps.empty() ? std::vector<int>{0} : ps);
    } else if (final == 'H') {
      row = arg(0, 1);
      column = arg(1, 1);
    } else if (final == 'C') {
      column += arg(0, 1);
    } else if (final == 'J' && params == "2") {
      for (auto& r : cells)
        for (auto& c : r) c = ModelCell{glyphOf(' '), pen.fg, pen.bg, false, false};
    } else if (final == 'q' || final == 'c') {
      cursorStyle = params + final;
    } else {
      ADD_FAILURE() << "unexpected control " << params << final;
    }
  }

  static std::string glyphOf(char c) { return std::string(1, c); }

  void text(const std::string& glyph) {
    ASSERT_GE(row, 1);
    ASSERT_LE(row, ScreenRows);
    ASSERT_GE(column, 1);
    ASSERT_LE(column, ScreenColumns);
    ModelCell cell = pen;
    cell.glyph = glyph;
    cells[row - 1][column - 1] = cell;
    // Without automatic wrap the cursor stays in the last column.
    if (column < ScreenColumns) ++column;
  }

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        ASSERT_LT(j, bytes.size());
        control(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else if (b < 0x20 || b == 0x7F) {
        sawControl = true;
        ++i;
      } else {
        std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (b >= 0x80) sawEightBit = true;
        text(bytes.substr(i, len));
        i += len;
      }
    }
  }
};

constexpr int DosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Grid {
  uint8_t cells[ScreenBytes];
  Grid() {
    for (int i = 0; i < ScreenBytes; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  void set(int column, int row, uint8_t ch, uint8_t attr) {
    uint8_t* cell = cells + ((row - 1) * ScreenColumns + column - 1) * 2;
    cell[0] = ch;
    cell[1] = attr;
  }
};

// The model shows the grid: each cell's glyph and its colours, explicit.
void expectShows(const TerminalModel& model, const Grid& grid, const PresenterConfig& config) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const uint8_t* cell = grid.cells + ((row - 1) * ScreenColumns + column - 1) * 2;
      const ModelCell& shown = model.cells[row - 1][column - 1];
      SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row));
      std::string glyph = config.utf8 ? cp437Utf8(cell[0]) : std::string(1, cp437Ascii(cell[0]));
      ASSERT_EQ(shown.glyph, glyph);
      int fg = cell[1] & 0x0F;
      int expectedFg = DosToAnsi[fg & 7] + (fg >= 8 && config.colours >= 16 ? 8 : 0);
      ASSERT_EQ(shown.fg, expectedFg);
      ASSERT_EQ(shown.bold, fg >= 8 && config.colours < 16);
      ASSERT_EQ(shown.bg, DosToAnsi[(cell[1] >> 4) & 7]);
      ASSERT_EQ(shown.blink, (cell[1] & 0x80) != 0);
    }
  }
}

Grid everyCodeAndAttribute() {
  Grid grid;
  for (int i = 0; i < ScreenColumns * ScreenRows; ++i) {
    grid.cells[i * 2] = static_cast<uint8_t>(i % 256);
    grid.cells[i * 2 + 1] = static_cast<uint8_t>((i * 7) % 256);
  }
  return grid;
}

struct Screen {
  Presenter presenter;
  TerminalModel model;
  std::string last;

  explicit Screen(PresenterConfig config = {}) { presenter.config = config; }
  void present(const Grid& grid, int column = 1, int row = 1, uint8_t start = 6) {
    last.clear();
    presentGrid(presenter, grid.cells, column, row, start, last);
    model.feed(last);
  }
};

}  // namespace

TEST(Presenter, TheFirstPresentShowsEveryCell) {
  const PresenterConfig configs[] = {{true, 16, false}, {true, 8, false}, {false, 16, false}};
  for (const PresenterConfig& config : configs) {
    SCOPED_TRACE("utf8 " + std::to_string(config.utf8) + ", colours " +
                 std::to_string(config.colours));
    Screen screen(config);
    Grid grid = everyCodeAndAttribute();
    screen.present(grid, 17, 9);
    expectShows(screen.model, grid, config);
    EXPECT_FALSE(screen.model.sawControl);
    EXPECT_EQ(screen.model.sawEightBit, config.utf8);
    EXPECT_EQ(screen.model.column, 17);
    EXPECT_EQ(screen.model.row, 9);
  }
}

TEST(Presenter, OnlyChangedCellsGoOut) {
  struct Change {
    int column, row;
    uint8_t ch, attr;
  };
  struct Case {
    const char* what;
    std::vector<Change> changes;
    std::size_t atMostBytes;
  };
  const Case cases[] = {
      {"nothing", {}, 0},
      {"one letter", {{10, 5, 'b', 0x07}}, 8},
      {"one letter in the last cell", {{80, 25, 'b', 0x07}}, 9},
      {"a letter in new colours", {{10, 5, 'b', 0x70}}, 16},
      {"two letters side by side", {{10, 5, 'b', 0x07}, {11, 5, 'c', 0x07}}, 9},
      {"two letters with a gap", {{10, 5, 'b', 0x07}, {12, 5, 'c', 0x07}}, 10},
      {"two letters far apart", {{10, 5, 'b', 0x07}, {60, 5, 'c', 0x07}}, 14},
      {"the end of one row and the start of the next", {{80, 5, 'b', 0x07}, {1, 6, 'c', 0x07}}, 16},
      {"a dot", {{3, 3, 250, 0x07}}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen;
    Grid grid = everyCodeAndAttribute();
    for (int i = 0; i < ScreenBytes; i += 2) grid.cells[i + 1] = 0x07;
    screen.present(grid, 1, 1);
    for (const Change& ch : c.changes) grid.set(ch.column, ch.row, ch.ch, ch.attr);
    screen.present(grid, 1, 1);
    expectShows(screen.model, grid, screen.presenter.config);
    // The cursor goes back to 1,1 at the end: 3 bytes, or none at all.
    std::size_t cursorBack = c.changes.empty() ? 0 : 6;
    EXPECT_LE(screen.last.size(), c.atMostBytes + cursorBack) << screen.last;
  }
}

TEST(Presenter, AttributeChanges) {
  struct Case {
    int colours;
    int from, to;
    const char* sgr;
  };
  const Case cases[] = {
      {16, -1, 0x07, "\x1b[0;37;40m"},    // light grey on black, never the defaults
      {16, -1, 0x70, "\x1b[0;30;47m"},    // black on light grey
      {16, -1, 0x1E, "\x1b[0;93;44m"},    // yellow on blue
      {16, -1, 0x41, "\x1b[0;34;41m"},    // blue on red
      {16, -1, 0x63, "\x1b[0;36;43m"},    // cyan on brown
      {16, -1, 0x8A, "\x1b[0;92;40;5m"},  // blinking light green
      {8, -1, 0x1E, "\x1b[0;33;1;44m"},   // bright as bold
      {8, -1, 0x07, "\x1b[0;37;40m"},    {16, 0x07, 0x07, ""},
      {16, 0x07, 0x70, "\x1b[30;47m"},   {16, 0x07, 0x0F, "\x1b[97m"},
      {16, 0x07, 0x87, "\x1b[5m"},       {16, 0x87, 0x07, "\x1b[25m"},
      {8, 0x07, 0x0F, "\x1b[1m"},        {8, 0x0F, 0x07, "\x1b[22m"},
      {8, 0x0F, 0x0E, "\x1b[33m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.from) + " to " +
                 std::to_string(c.to));
    PresenterConfig config;
    config.colours = c.colours;
    EXPECT_EQ(attributeChange(config, c.from, c.to), c.sgr);
  }
}

TEST(Presenter, TheHardwareCursorStandsWhereTheGridSays) {
  struct Case {
    int column, row;
  };
  const Case cases[] = {{1, 1}, {80, 25}, {40, 12}, {1, 25}, {80, 1}};
  Screen screen;
  Grid grid;
  screen.present(grid, 5, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
    grid.set(c.column, c.row, 'x', 0x07);
    grid.set(81 - c.column, 26 - c.row, 'y', 0x07);
    screen.present(grid, c.column, c.row);
    EXPECT_EQ(screen.model.column, c.column);
    EXPECT_EQ(screen.model.row, c.row);
    // Presenting again without a change sends nothing at all.
    screen.present(grid, c.column, c.row);
    EXPECT_EQ(screen.last, "");
  }
}

TEST(Presenter, CursorShapes) {
  struct Case {
    bool linuxConsole;
    uint8_t start;
    const char* style;
  };
  const Case cases[] = {
      {false, 6, "4 q"}, {false, 1, "2 q"}, {false, 7, "4 q"}, {true, 6, "?2c"}, {true, 1, "?6c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + (c.linuxConsole ? " on the Linux console" : ""));
    PresenterConfig config;
    config.linuxConsole = c.linuxConsole;
    Screen screen(config);
    Grid grid;
    screen.present(grid, 1, 1, c.start);
    EXPECT_EQ(screen.model.cursorStyle, c.style);
    // The same shape again is not sent again.
    screen.present(grid, 1, 1, c.start);
    EXPECT_EQ(screen.last, "");
  }
  EXPECT_EQ(cursorShapeRestore(PresenterConfig{}), "\x1b[0 q");
  EXPECT_EQ(cursorShapeRestore(PresenterConfig{true, 16, true}), "\x1b[?0c");
}

TEST(Presenter, AfterInvalidateEverythingIsSentAgain) {
  Screen screen;
  Grid grid = everyCodeAndAttribute();
  screen.present(grid, 3, 3);
  std::size_t full = screen.last.size();
  // The terminal lost its contents (a resize, a resume): start over.
  screen.model = TerminalModel{};
  presenterInvalidate(screen.presenter);
  screen.present(grid, 3, 3);
  EXPECT_GE(screen.last.size(), full - 10);
  expectShows(screen.model, grid, screen.presenter.config);
}

TEST(Presenter, ATooSmallWindowShowsARequestAndRepaintsLater) {
  Screen screen;
  Grid grid = everyCodeAndAttribute();
  screen.present(grid);
  std::string out;
  presentTooSmall(screen.presenter, 60, 20, out);
  EXPECT_NE(out.find(WindowTooSmallText), std::string::npos);
  std::string narrow;
  presentTooSmall(screen.presenter, 10, 5, narrow);
  EXPECT_NE(narrow.find(std::string(WindowTooSmallText, 10)), std::string::npos);
  EXPECT_EQ(narrow.find(std::string(WindowTooSmallText, 11)), std::string::npos);
  screen.model = TerminalModel{};
  screen.present(grid);
  expectShows(screen.model, grid, screen.presenter.config);
}
