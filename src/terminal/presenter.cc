// The present itself: the shifts first, then the changed cells of each row.
#include "terminal/presenter.h"

#include <algorithm>
#include <cstring>

#include "terminal/cell_masks.h"
#include "terminal/char_shift.h"
#include "terminal/code_chars.h"
#include "terminal/escape_writer.h"
#include "terminal/scroll_shift.h"

const char* const WindowTooSmallText = "Please make this window at least 80 x 25";

namespace presenting {
namespace {

void presentRow(Presenter& p, const uint8_t* cells, int row, std::string& out) {
  const uint8_t* rowCells = rowOf(cells, row);
  if (p.valid && sameRow(rowOf(p.shown, row), rowCells)) return;
  if (p.valid && p.config.shiftCells) shiftRow(p, rowCells, row, out);
  // Every cell goes out when what the terminal shows is unknown.
  CellMask changed = p.valid ? changedCells(rowOf(p.shown, row), rowCells, 0)
                             : CellMask{{~0ull, ~0ull >> (128 - ScreenColumns)}};
  writeChangedCells(p, rowCells, row, changed, out);
}

// A cell the terminal shows with a code whose character has changed since
// shows the old one.
bool showsChangedGlyph(const Presenter& p) {
  for (int i = 0; i < ScreenBytes; i += 2)
    if (codeCharacterStamp(p.shown[i]) > p.glyphStamp) return true;
  return false;
}

CursorShape shapeFor(uint8_t cursorStart) {
  return cursorStart >= 6 ? CursorShape::underline : CursorShape::block;
}

}  // namespace
}  // namespace presenting

void presenterInvalidate(Presenter& p) {
  p.valid = false;
  p.column = -1;
  p.row = -1;
  p.attr = -1;
}

void presentGrid(Presenter& p, const uint8_t* cells, int column, int row, uint8_t cursorStart,
                 std::string& out) {
  if (p.glyphStamp != codeCharactersStamp()) {
    if (p.valid && presenting::showsChangedGlyph(p)) presenterInvalidate(p);
    p.glyphStamp = codeCharactersStamp();
  }
  // Clears what lies outside the grid on a larger terminal.
  if (!p.valid) presenting::writeClearScreen(p, out);
  if (p.valid && p.config.shiftLines) presenting::shiftWindow(p, cells, out);
  for (int r = 1; r <= ScreenRows; ++r) presenting::presentRow(p, cells, r, out);
  std::memcpy(p.shown, cells, ScreenBytes);
  p.valid = true;
  CursorShape shape = presenting::shapeFor(cursorStart);
  if (shape != p.shape) {
    out += cursorShapeControl(p.config, shape);
    p.shape = shape;
  }
  if (column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows)
    presenting::writeCursorMove(p, column, row, out);
}

void presentTooSmall(Presenter& p, int columns, int rows, std::string& out) {
  presenterInvalidate(p);
  presenting::writeClearScreen(p, out);
  if (columns > 0 && rows > 0)
    out.append(WindowTooSmallText, std::min<std::size_t>(columns, std::strlen(WindowTooSmallText)));
  out += "\x1b[H";
  p.row = 1;
  p.column = 1;
}
