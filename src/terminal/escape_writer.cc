// Writes the escape sequences and glyphs that carry out what the presenter decided.
#include "terminal/escape_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "terminal/cell_masks.h"
#include "terminal/cp437.h"

namespace {

// DOS colour order (blue before red) to the terminal's (red before blue).
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int n) {
  char digits[12];
  char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void addPart(std::string& parts, int code) {
  if (!parts.empty()) parts += ';';
  appendNumber(parts, code);
}

int foregroundCode(const PresenterConfig& config, int attr) {
  int fg = attr & 0x0F;
  if (fg >= 8 && config.colours >= 16) return 90 + AnsiColour[fg - 8];
  return 30 + AnsiColour[fg & 7];
}

bool boldFor(const PresenterConfig& config, int attr) {
  return config.colours < 16 && (attr & 0x08) != 0;
}

int backgroundCode(int attr) {
  return 40 + AnsiColour[(attr >> 4) & 7];
}

bool blinks(int attr) {
  return (attr & 0x80) != 0;
}

}  // namespace

std::string attributeChange(const PresenterConfig& config, int from, int to) {
  std::string parts;
  if (from < 0) parts = "0";
  bool fresh = from < 0;
  if (fresh || foregroundCode(config, from) != foregroundCode(config, to))
    addPart(parts, foregroundCode(config, to));
  if (fresh ? boldFor(config, to) : boldFor(config, from) != boldFor(config, to))
    addPart(parts, boldFor(config, to) ? 1 : 22);
  if (fresh || backgroundCode(from) != backgroundCode(to)) addPart(parts, backgroundCode(to));
  if (fresh ? blinks(to) : blinks(from) != blinks(to)) addPart(parts, blinks(to) ? 5 : 25);
  if (parts.empty()) return "";
  return "\x1b[" + parts + "m";
}

std::string cursorShapeControl(const PresenterConfig& config, CursorShape shape) {
  bool block = shape == CursorShape::block;
  // DECSCUSR: 4 a steady underline, 2 a steady block. The Linux console
  // counts its cursor sizes instead: 2 an underline, 6 a full block.
  if (config.linuxConsole) return block ? "\x1b[?6c" : "\x1b[?2c";
  return block ? "\x1b[2 q" : "\x1b[4 q";
}

std::string cursorShapeRestore(const PresenterConfig& config) {
  return config.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
}

namespace presenting {

namespace {

GlyphTable buildGlyphs() {
  GlyphTable table{};
  for (int code = 0; code < 256; ++code) {
    table.utf8[code] = glyphOfChar(cp437ToUnicode(static_cast<uint8_t>(code)));
    table.ascii[code] = {1, {cp437Ascii(static_cast<uint8_t>(code)), 0, 0, 0}};
  }
  return table;
}

}  // namespace

Glyph glyphOfChar(char32_t ch) {
  Glyph g{};
  g.length = static_cast<uint8_t>(encodeUtf8(ch, g.bytes));
  return g;
}

GlyphTable Glyphs = buildGlyphs();

namespace {

const Glyph& glyphOf(const PresenterConfig& config, uint8_t code) {
  return glyphsFor(config)[code];
}

std::size_t glyphLength(const PresenterConfig& config, uint8_t code) {
  return glyphOf(config, code).length;
}

void moveTo(Presenter& p, int column, int row, std::string& out) {
  if (p.row == row && p.column == column) return;
  out += "\x1b[";
  if (p.row == row && p.column > 0 && column > p.column) {
    if (column - p.column > 1) appendNumber(out, column - p.column);
    out += 'C';
  } else {
    appendNumber(out, row);
    out += ';';
    appendNumber(out, column);
    out += 'H';
  }
  p.column = column;
  p.row = row;
}

void writeCell(Presenter& p, const uint8_t* cell, int column, int row, std::string& out) {
  moveTo(p, column, row, out);
  if (cell[1] != p.attr) out += attributeChange(p.config, p.attr, cell[1]);
  p.attr = cell[1];
  const Glyph& glyph = glyphOf(p.config, cell[0]);
  out.append(glyph.bytes, glyph.length);
  // At the last column the terminal's cursor either stays or waits to wrap;
  // only an absolute move is sure to land where we want.
  p.column = column < ScreenColumns ? column + 1 : -1;
}

// Rewriting a few unchanged cells in the current colours costs less than a
// cursor move over them.
bool cheaperToRewrite(const Presenter& p, const uint8_t* rowCells, int from, int to) {
  // The forward move: ESC [ C, ESC [ n C or ESC [ nn C.
  std::size_t moveBytes = countedControlBytes(to - from);
  std::size_t bytes = 0;
  for (int c = from; c < to && bytes <= moveBytes; ++c) {
    const uint8_t* cell = rowCells + (c - 1) * 2;
    if (cell[1] != p.attr) return false;
    bytes += glyphLength(p.config, cell[0]);
  }
  return bytes <= moveBytes;
}

// When the rest of the row is blanks of one colour, erasing to the end of
// the line paints them all in three bytes.
bool eraseTail(Presenter& p, const uint8_t* rowCells, int column, int row, int tailStart,
               const CellMask& changed, std::string& out) {
  if (!p.config.eraseLine || column < tailStart) return false;
  const uint8_t attr = rowCells[(column - 1) * 2 + 1];
  if (countFrom(changed, column - 1) < 4) return false;
  moveTo(p, column, row, out);
  out += attributeChange(p.config, p.attr, attr);
  p.attr = attr;
  out += "\x1b[K";
  return true;
}

// Writes the cells from column from to column to that follow a cell just
// written, for as long as they need neither a colour change nor the erase of
// the row's tail: their glyphs go out in one piece. Returns how many it wrote.
int writeRun(Presenter& p, const uint8_t* rowCells, int from, int to, int tailStart,
             std::string& out) {
  const Glyph* glyphs = glyphsFor(p.config);
  char bytes[ScreenColumns * sizeof(Glyph)];
  std::size_t used = 0;
  int column = from;
  for (; column <= to && column < tailStart; ++column) {
    const uint8_t* cell = rowCells + (column - 1) * 2;
    if (cell[1] != p.attr) break;
    const Glyph& glyph = glyphs[cell[0]];
    std::memcpy(bytes + used, glyph.bytes, sizeof glyph.bytes);
    used += glyph.length;
  }
  out.append(bytes, used);
  int written = column - from;
  if (written > 0) p.column = column <= ScreenColumns ? column : -1;
  return written;
}

}  // namespace

void writeCursorMove(Presenter& p, int column, int row, std::string& out) {
  moveTo(p, column, row, out);
}

void writeChangedCells(Presenter& p, const uint8_t* rowCells, int row, const CellMask& changed,
                       std::string& out) {
  const int tailStart = p.config.eraseLine ? blankTailStart(rowCells) : ScreenColumns + 1;
  for (int w = 0; w < 2; ++w) {
    uint64_t bits = changed.word[w];
    while (bits != 0) {
      const int bit = std::countr_zero(bits);
      int column = w * 64 + bit + 1;
      bits &= bits - 1;
      if (eraseTail(p, rowCells, column, row, tailStart, changed, out)) return;
      if (p.row == row && p.column > 0 && p.column < column &&
          cheaperToRewrite(p, rowCells, p.column, column)) {
        for (int c = p.column; c < column; ++c) writeCell(p, rowCells + (c - 1) * 2, c, row, out);
      }
      writeCell(p, rowCells + (column - 1) * 2, column, row, out);
      // The changed cells right after it, in the word's bits above this one.
      const int next = bit + 1;
      if (next == 64 || (bits >> next & 1) == 0) continue;
      const int run = std::countr_zero(~(bits >> next));
      const int written = writeRun(p, rowCells, column + 1, column + run, tailStart, out);
      // A run starts above bit 0, so it holds fewer than 64 cells.
      bits &= ~(((1ull << written) - 1) << next);
    }
  }
}

void writeClearScreen(Presenter& p, std::string& out) {
  out += "\x1b[0m\x1b[H\x1b[2J";
  p.attr = -1;
  p.column = 1;
  p.row = 1;
}

void writeCellShift(Presenter& p, int column, int row, int n, std::string& out) {
  moveTo(p, column, row, out);
  out += "\x1b[";
  if (n > 1 || n < -1) appendNumber(out, n > 0 ? n : -n);
  out += n > 0 ? '@' : 'P';
}

void writeLineShift(Presenter& p, int top, int bottom, int n, std::string& out) {
  // Setting the region puts the cursor home; the move after it is absolute.
  out += "\x1b[";
  appendNumber(out, top);
  out += ';';
  appendNumber(out, bottom);
  out += 'r';
  p.row = p.column = -1;
  moveTo(p, 1, top, out);
  out += "\x1b[";
  if (n > 1 || n < -1) appendNumber(out, n > 0 ? n : -n);
  out += n > 0 ? 'L' : 'M';
  out += "\x1b[r";
  p.row = p.column = -1;
}

}  // namespace presenting
