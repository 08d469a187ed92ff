// The escape sequences and glyphs that the presenter sends to the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/cell_masks.h"
#include "terminal/presenter.h"

namespace presenting {

// The bytes each code's glyph takes, in UTF-8 and as an ASCII stand-in,
// looked up for every cell a present weighs or writes.
struct Glyph {
  uint8_t length;
  char bytes[4];
};

struct GlyphTable {
  Glyph utf8[256];
  Glyph ascii[256];
};

// The glyphs of the characters the codes stand for now (code_chars.h
// changes them).
extern GlyphTable Glyphs;

// A character's glyph in UTF-8.
Glyph glyphOfChar(char32_t ch);

// The glyphs of every code, as this terminal shows them.
inline const Glyph* glyphsFor(const PresenterConfig& config) {
  return config.utf8 ? Glyphs.utf8 : Glyphs.ascii;
}

// The bytes of a control that takes a count n of 1 to 99: ESC [ and its
// letter, with the count written only when it is more than 1.
inline std::size_t countedControlBytes(int n) {
  return n == 1 ? 3 : 4 + (n >= 10);
}

// Moves the cursor to (column, row), where it may already stand.
void writeCursorMove(Presenter& p, int column, int row, std::string& out);

// Writes the changed cells of a row in the fewest bytes it finds: a few
// unchanged cells rewritten rather than moved over, a tail of blanks erased
// rather than written.
void writeChangedCells(Presenter& p, const uint8_t* rowCells, int row, const CellMask& changed,
                       std::string& out);

// Clears the whole terminal in its default colours and puts the cursor home.
void writeClearScreen(Presenter& p, std::string& out);

// Inserts (n > 0) or deletes (n < 0) n characters at (column, row).
void writeCellShift(Presenter& p, int column, int row, int n, std::string& out);

// Inserts (n > 0) or deletes (n < 0) n lines at row top within the rows top
// to bottom, and gives the scroll region back to the whole screen.
void writeLineShift(Presenter& p, int top, int bottom, int n, std::string& out);

}  // namespace presenting
