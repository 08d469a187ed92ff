#include "terminal/presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/vterm_screen.h"
#include "terminal/code_chars.h"

namespace {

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

Grid everyCodeAndAttribute() {
  Grid grid;
  for (int i = 0; i < ScreenColumns * ScreenRows; ++i) {
    grid.cells[i * 2] = static_cast<uint8_t>(i % 256);
    grid.cells[i * 2 + 1] = static_cast<uint8_t>((i * 7) % 256);
  }
  return grid;
}

// The presenter and a terminal that reads everything it sends.
struct Screen {
  Presenter presenter;
  VtermScreen terminal;
  std::string last;
  int cursorColumn = 1, cursorRow = 1;  // where the last present wanted the cursor

  explicit Screen(PresenterConfig config = {}, bool autoWrap = false)
      : terminal(TerminalOptions{config.utf8, autoWrap}) {
    presenter.config = config;
  }
  void present(const Grid& grid, int column = 1, int row = 1, uint8_t start = 6) {
    last.clear();
    cursorColumn = column;
    cursorRow = row;
    presentGrid(presenter, grid.cells, column, row, start, last);
    terminal.feed(last);
  }
  std::string mismatch(const Grid& grid) const {
    return gridMismatch(terminal, grid.cells, presenter.config, cursorColumn, cursorRow);
  }
};

// Control characters other than ESC, and bytes above 7Fh.
bool holdsControl(const std::string& bytes) {
  for (unsigned char b : bytes)
    if ((b < 0x20 && b != 0x1b) || b == 0x7f) return true;
  return false;
}

bool holdsEightBit(const std::string& bytes) {
  for (unsigned char b : bytes)
    if (b >= 0x80) return true;
  return false;
}

std::string wrapName(bool autoWrap) {
  return autoWrap ? ", automatic wrap on" : ", automatic wrap off";
}

}  // namespace

TEST(Presenter, TheFirstPresentShowsEveryCell) {
  struct Case {
    PresenterConfig config;
    bool autoWrap;
  };
  const Case cases[] = {
      {{true, 16, false}, false}, {{true, 8, false}, false}, {{false, 16, false}, false},
      {{true, 16, false}, true},  {{false, 8, false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("utf8 " + std::to_string(c.config.utf8) + ", colours " +
                 std::to_string(c.config.colours) + wrapName(c.autoWrap));
    Screen screen(c.config, c.autoWrap);
    Grid grid = everyCodeAndAttribute();
    screen.present(grid, 17, 9);
    EXPECT_EQ(screen.mismatch(grid), "");
    EXPECT_FALSE(holdsControl(screen.last));
    EXPECT_EQ(holdsEightBit(screen.last), c.config.utf8);
  }
}

// What the grid does not want, sent after a faithful present: the
// comparison with the grid must see each.
TEST(Presenter, TheTerminalShowsWhatTheGridDoesNotWant) {
  struct Case {
    const char* what;
    const char* bytes;
    const char* seen;  // part of the mismatch
  };
  // The letters go over the x at 4,1, which leaves the cursor where it was.
  const Case cases[] = {
      {"an underline", "\x1b[D\x1b[4mx", "U+0078 fg 7 bg 0 underline"},
      {"italics", "\x1b[D\x1b[3mx", "italic"},
      {"reverse video", "\x1b[D\x1b[7mx", "reverse"},
      {"a line through", "\x1b[D\x1b[9mx", "strike"},
      {"another font", "\x1b[D\x1b[11mx", "font 1"},
      {"the cursor on another row", "\x1b[2;5H", "the cursor stands at 5,2"},
      {"the cursor hidden", "\x1b[?25l", "the cursor is hidden"},
      {"an unknown control", "\x1b[?2c", "the terminal did not know CSI ?2c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen;
    Grid grid;
    grid.set(4, 1, 'x', 0x07);
    screen.present(grid, 5, 1);
    ASSERT_EQ(screen.mismatch(grid), "");
    screen.terminal.feed(c.bytes);
    EXPECT_NE(screen.mismatch(grid).find(c.seen), std::string::npos) << screen.mismatch(grid);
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
      {"the last two cells of a row", {{79, 7, 'b', 0x07}, {80, 7, 'c', 0x07}}, 9},
      {"a dot", {{3, 3, 250, 0x07}}, 9},
  };
  for (bool autoWrap : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + wrapName(autoWrap));
      Screen screen({}, autoWrap);
      Grid grid = everyCodeAndAttribute();
      for (int i = 0; i < ScreenBytes; i += 2) grid.cells[i + 1] = 0x07;
      screen.present(grid, 1, 1);
      for (const Change& ch : c.changes) grid.set(ch.column, ch.row, ch.ch, ch.attr);
      screen.present(grid, 1, 1);
      EXPECT_EQ(screen.mismatch(grid), "");
      // The cursor goes back to 1,1 at the end: 3 bytes, or none at all.
      std::size_t cursorBack = c.changes.empty() ? 0 : 6;
      EXPECT_LE(screen.last.size(), c.atMostBytes + cursorBack) << screen.last;
    }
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
      {8, 0x0F, 0x0E, "\x1b[33m"},       {16, 0x0E, 0x06, "\x1b[33m"},
      {8, 0x0E, 0x06, "\x1b[22m"},       {16, 0x1F, 0x0F, "\x1b[40m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.from) + " to " +
                 std::to_string(c.to));
    PresenterConfig config;
    config.colours = c.colours;
    EXPECT_EQ(attributeChange(config, c.from, c.to), c.sgr);
    // A letter in the first attribute, then one in the second: the terminal
    // shows the second in its own colours, nothing left over from the first.
    VtermScreen terminal;
    std::string bytes = c.from < 0 ? "" : attributeChange(config, -1, c.from) + "a";
    terminal.feed(bytes + attributeChange(config, c.from, c.to) + "b");
    int column = c.from < 0 ? 1 : 2;
    EXPECT_EQ(describe(terminal.cell(column, 1)), describe(cellFor(config, 'b', c.to)));
    EXPECT_EQ(terminal.unknownControls(), std::vector<std::string>{});
  }
}

TEST(Presenter, TheHardwareCursorStandsWhereTheGridSays) {
  struct Case {
    int column, row;
  };
  const Case cases[] = {{1, 1}, {80, 25}, {40, 12}, {1, 25}, {80, 1}};
  for (bool autoWrap : {false, true}) {
    Screen screen({}, autoWrap);
    Grid grid;
    screen.present(grid, 5, 5);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row) + wrapName(autoWrap));
      grid.set(c.column, c.row, 'x', 0x07);
      grid.set(81 - c.column, 26 - c.row, 'y', 0x07);
      screen.present(grid, c.column, c.row);
      EXPECT_EQ(screen.mismatch(grid), "");
      // Presenting again without a change sends nothing at all.
      screen.present(grid, c.column, c.row);
      EXPECT_EQ(screen.last, "");
    }
  }
}

TEST(Presenter, CursorShapes) {
  struct Case {
    uint8_t start;
    ShownCursor shape;
  };
  const Case cases[] = {
      {6, ShownCursor::underline}, {1, ShownCursor::block}, {7, ShownCursor::underline}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start));
    Screen screen;
    Grid grid;
    screen.present(grid, 1, 1, c.start);
    EXPECT_EQ(screen.mismatch(grid), "");
    EXPECT_EQ(screen.terminal.cursorShape(), c.shape);
    EXPECT_FALSE(screen.terminal.cursorBlinks());
    // The same shape again is not sent again.
    screen.present(grid, 1, 1, c.start);
    EXPECT_EQ(screen.last, "");
    // The terminal's own shape back: a blinking block, as it started.
    screen.terminal.feed(cursorShapeRestore(screen.presenter.config));
    EXPECT_EQ(screen.terminal.cursorShape(), ShownCursor::block);
    EXPECT_TRUE(screen.terminal.cursorBlinks());
  }
}

// The Linux console sizes its cursor with a control of its own, which other
// terminals do not know.
TEST(Presenter, CursorShapesOnTheLinuxConsole) {
  struct Case {
    uint8_t start;
    const char* control;
  };
  const Case cases[] = {{6, "CSI ?2c"}, {1, "CSI ?6c"}};
  PresenterConfig config;
  config.linuxConsole = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start));
    Screen screen(config);
    Grid grid;
    screen.present(grid, 1, 1, c.start);
    EXPECT_EQ(screen.terminal.unknownControls(), std::vector<std::string>{c.control});
    screen.present(grid, 1, 1, c.start);
    EXPECT_EQ(screen.last, "");
  }
  VtermScreen terminal;
  terminal.feed(cursorShapeRestore(config));
  EXPECT_EQ(terminal.unknownControls(), std::vector<std::string>{"CSI ?0c"});
}

TEST(Presenter, AfterInvalidateEverythingIsSentAgain) {
  Screen screen;
  Grid grid = everyCodeAndAttribute();
  screen.present(grid, 3, 3);
  std::size_t full = screen.last.size();
  // The terminal lost its contents (a resize, a resume): start over.
  screen.terminal.reset();
  presenterInvalidate(screen.presenter);
  screen.present(grid, 3, 3);
  EXPECT_GE(screen.last.size(), full - 10);
  EXPECT_EQ(screen.mismatch(grid), "");
}

// A code given another character (a Unix text's table) shows it in the next
// present where a cell holds the code already; a code that no cell shows
// costs nothing.
TEST(Presenter, ACodeGivenAnotherCharacterIsShownAnew) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "ASCII stand-ins");
    Screen screen(PresenterConfig{utf8, 16, false});
    Grid grid = everyCodeAndAttribute();
    screen.present(grid);
    setCodeCharacter(0xB0, 0x2019);
    screen.present(grid);
    EXPECT_EQ(screen.mismatch(grid), "");
    EXPECT_NE(screen.last, "");
    EXPECT_EQ(unsigned{screen.terminal.cell(0xB0 % 80 + 1, 0xB0 / 80 + 1).ch},
              utf8 ? 0x2019u : '?');
    Grid plain;
    screen.present(plain);
    setCodeCharacter(0xB1, 0x00A9);
    screen.present(plain);
    EXPECT_EQ(screen.last, "") << "no cell shows code B1h";
    resetCodeCharacters();
    screen.present(grid);
    EXPECT_EQ(screen.mismatch(grid), "");
  }
}

TEST(Presenter, ATooSmallWindowShowsARequestAndRepaintsLater) {
  struct Case {
    int columns, rows;
    std::size_t shown;  // the characters of the request that fit
  };
  const std::string request = WindowTooSmallText;
  const Case cases[] = {{60, 20, request.size()}, {10, 5, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    Screen screen;
    Grid grid = everyCodeAndAttribute();
    screen.present(grid);
    std::string out;
    presentTooSmall(screen.presenter, c.columns, c.rows, out);
    screen.terminal.feed(out);
    for (int column = 1; column <= ScreenColumns; ++column) {
      SCOPED_TRACE("column " + std::to_string(column));
      ShownCell cell = screen.terminal.cell(column, 1);
      std::size_t at = static_cast<std::size_t>(column - 1);
      // In the terminal's own colours, nothing else on.
      ShownCell wanted;
      wanted.ch = at < c.shown ? static_cast<char32_t>(request[at]) : U' ';
      EXPECT_EQ(describe(cell), describe(wanted));
    }
    EXPECT_EQ(describe(screen.terminal.cell(1, 2)), describe(ShownCell{}));
    EXPECT_EQ(screen.terminal.unknownControls(), std::vector<std::string>{});
    EXPECT_TRUE(screen.terminal.cursorVisible());
    EXPECT_EQ(screen.terminal.cursorColumn(), 1);
    EXPECT_EQ(screen.terminal.cursorRow(), 1);
    // Once the window is large enough again, the grid is shown whole.
    screen.present(grid);
    EXPECT_EQ(screen.mismatch(grid), "");
  }
}
