#include "console/presenter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "console/cp437.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const char* const WindowTooSmallText = "Please make this window at least 80 x 25";

namespace {

// DOS colour order (blue before red) to the terminal's (red before blue).
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int n) {
  char digits[12];
  char* end = digits + sizeof digits;
  char* at = end;
  unsigned value = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (n < 0) *--at = '-';
  out.append(at, static_cast<std::size_t>(end - at));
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

// The bytes each code's glyph takes, in UTF-8 and as an ASCII stand-in,
// looked up for every cell a present weighs or writes.
struct Glyph {
  uint8_t length;
  char bytes[3];
};

struct GlyphTable {
  Glyph utf8[256];
  Glyph ascii[256];
};

GlyphTable buildGlyphs() {
  GlyphTable table{};
  for (int code = 0; code < 256; ++code) {
    const std::string& utf8 = cp437Utf8(static_cast<uint8_t>(code));
    Glyph& g = table.utf8[code];
    g.length = static_cast<uint8_t>(std::min<std::size_t>(utf8.size(), sizeof g.bytes));
    std::memcpy(g.bytes, utf8.data(), g.length);
    table.ascii[code] = {1, {cp437Ascii(static_cast<uint8_t>(code)), 0, 0}};
  }
  return table;
}

const GlyphTable Glyphs = buildGlyphs();

// The glyphs of every code, as this terminal shows them.
const Glyph* glyphsFor(const PresenterConfig& config) {
  return config.utf8 ? Glyphs.utf8 : Glyphs.ascii;
}

const Glyph& glyphOf(const PresenterConfig& config, uint8_t code) {
  return glyphsFor(config)[code];
}

std::size_t glyphLength(const PresenterConfig& config, uint8_t code) {
  return glyphOf(config, code).length;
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
  std::size_t moveBytes = to - from > 1 ? 4 + (to - from >= 10) : 3;
  std::size_t bytes = 0;
  for (int c = from; c < to && bytes <= moveBytes; ++c) {
    const uint8_t* cell = rowCells + (c - 1) * 2;
    if (cell[1] != p.attr) return false;
    bytes += glyphLength(p.config, cell[0]);
  }
  return bytes <= moveBytes;
}

constexpr int RowBytes = ScreenColumns * 2;

uint16_t cellValue(const uint8_t* cell) {
  uint16_t value;
  std::memcpy(&value, cell, 2);
  return value;
}

bool sameCell(const uint8_t* a, const uint8_t* b) {
  return cellValue(a) == cellValue(b);
}

// --- shifting a row ------------------------------------------------------------
// Typing or deleting inside a paragraph moves the rest of each line by a few
// columns. Inserting or deleting characters on the terminal moves the shown
// cells along with it, so only the cells that really differ are sent.

// A bound no row's update reaches.
constexpr long Unbounded = RowBytes * 16;

// A set of the cells of a row, one bit a cell: bit c of the first word is
// cell c, bit c of the second is cell 64 + c.
struct CellMask {
  uint64_t word[2];
};
static_assert(ScreenColumns > 64 && ScreenColumns <= 128, "a row's cells fill two words");

// The bits set in a word. Processors without a population count
// instruction would otherwise call out to a library routine for it.
int bitCount(uint64_t x) {
#if defined(__POPCNT__)
  return std::popcount(x);
#else
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

int bitCount(const CellMask& mask) {
  return bitCount(mask.word[0]) + bitCount(mask.word[1]);
}

// The cells from cell c to the end of the row that the mask holds.
int countFrom(const CellMask& mask, int c) {
  if (c >= 64) return bitCount(mask.word[1] & (~0ull << (c - 64)));
  return bitCount(mask.word[0] & (~0ull << c)) + bitCount(mask.word[1]);
}

#if defined(__SSE2__)
static_assert(ScreenColumns % 8 == 0, "a row is whole groups of eight cells");

__m128i eightCells(const uint8_t* row, int block) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + block * 2));
}

// One bit for each of eight cells whose lane of a comparison is all ones,
// packed to a byte each.
uint64_t bitsOfEight(__m128i lanes) {
  return static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(lanes, lanes)) & 0xFF);
}

// One bit for each of eight cells that are equal in a and b.
uint64_t sameOfEight(__m128i a, __m128i b) {
  return bitsOfEight(_mm_cmpeq_epi16(a, b));
}
#endif

// The cells that differ; cells before fromCell count as the same.
CellMask changedCells(const uint8_t* shown, const uint8_t* wanted, int fromCell) {
  CellMask mask{{0, 0}};
#if defined(__SSE2__)
  for (int block = 0; block < ScreenColumns; block += 8) {
    uint64_t bits = ~sameOfEight(eightCells(shown, block), eightCells(wanted, block)) & 0xFF;
    mask.word[block / 64] |= bits << (block % 64);
  }
#else
  for (int c = 0; c < ScreenColumns; ++c) {
    if (!sameCell(shown + c * 2, wanted + c * 2)) mask.word[c / 64] |= 1ull << (c % 64);
  }
#endif
  if (fromCell >= 64) {
    mask.word[0] = 0;
    mask.word[1] &= ~0ull << (fromCell - 64);
  } else if (fromCell > 0) {
    mask.word[0] &= ~0ull << fromCell;
  }
  return mask;
}

// What presentRow spends on the changed cells of mask: their glyphs, a
// cursor move over each run of unchanged cells between them and a colour
// change where the attribute changes, starting from attribute attr. The
// cells are visited one by one and the count is given up as soon as it
// passes limit.
long countCost(const Glyph* glyphs, int attr, const uint8_t* wanted, const CellMask& mask,
               long limit) {
  long bytes = 0;
  int previous = -1;  // the last changed cell counted
  for (int w = 0; w < 2; ++w) {
    for (uint64_t bits = mask.word[w]; bits != 0; bits &= bits - 1) {
      int c = w * 64 + __builtin_ctzll(bits);
      const uint8_t* cell = wanted + c * 2;
      if (previous >= 0 && c > previous + 1) bytes += 4;
      if (cell[1] != attr) bytes += 8;
      attr = cell[1];
      bytes += glyphs[cell[0]].length;
      previous = c;
      if (bytes > limit) return bytes;
    }
  }
  return bytes;
}

// Fewer changed cells than this are cheaper to walk than to count by masks.
constexpr long WalkedCells = 16;

#if defined(__SSE2__)
// Of the cells of a row, those in attribute attr, and those that hold a
// printable ASCII character, one byte in every glyph table.
struct AttrCells {
  CellMask inAttr, plain;
};

AttrCells cellsInAttr(const uint8_t* row, int attr) {
  AttrCells cells{{{0, 0}}, {{0, 0}}};
  const __m128i codes = _mm_set1_epi16(0x00FF);
  const __m128i wantedAttr = _mm_set1_epi16(static_cast<int16_t>(attr));
  const __m128i belowSpace = _mm_set1_epi16(' ' - 1);
  const __m128i pastTilde = _mm_set1_epi16('~' + 1);
  for (int block = 0; block < ScreenColumns; block += 8) {
    __m128i eight = eightCells(row, block);
    __m128i same = _mm_cmpeq_epi16(_mm_srli_epi16(eight, 8), wantedAttr);
    __m128i code = _mm_and_si128(eight, codes);
    __m128i plain =
        _mm_and_si128(_mm_cmpgt_epi16(code, belowSpace), _mm_cmplt_epi16(code, pastTilde));
    cells.inAttr.word[block / 64] |= bitsOfEight(same) << (block % 64);
    cells.plain.word[block / 64] |= bitsOfEight(plain) << (block % 64);
  }
  return cells;
}
#endif

// The cost of the cells that differ, or a figure above limit once it is
// sure to pass it. Every glyph takes a byte at least, so a count of the
// changed cells can settle that at once. When the changed cells are many
// and all in the current colours, the cost comes from the masks of the row
// without a walk over the cells.
long updateCost(const Presenter& p, const uint8_t* shown, const uint8_t* wanted, int from = 0,
                long limit = Unbounded) {
  const Glyph* glyphs = glyphsFor(p.config);
  const CellMask mask = changedCells(shown, wanted, from / 2);
  const long changed = bitCount(mask);
  if (changed > limit) return changed;
#if defined(__SSE2__)
  if (p.attr >= 0 && changed >= WalkedCells) {
    const AttrCells cells = cellsInAttr(wanted, p.attr);
    if ((mask.word[0] & ~cells.inAttr.word[0]) == 0 &&
        (mask.word[1] & ~cells.inAttr.word[1]) == 0) {
      CellMask starts{{mask.word[0] & ~(mask.word[0] << 1),
                       mask.word[1] & ~(mask.word[1] << 1 | mask.word[0] >> 63)}};
      long bytes = changed + 4 * (bitCount(starts) - 1);
      for (int w = 0; w < 2; ++w) {
        for (uint64_t bits = mask.word[w] & ~cells.plain.word[w]; bits != 0; bits &= bits - 1)
          bytes += glyphs[wanted[(w * 64 + __builtin_ctzll(bits)) * 2]].length - 1;
      }
      return bytes;
    }
  }
#endif
  return countCost(glyphs, p.attr, wanted, mask, limit);
}

std::size_t shiftControlBytes(int n) {
  return n == 1 ? 3 : 4 + (n >= 10);
}

// What the row shows after n characters are inserted (n > 0) or deleted
// (n < 0) at index from. The blanks the terminal brings in take colours we
// do not choose, so they are marked as differing from what is wanted and
// get written.
void shiftedRow(const uint8_t* shown, const uint8_t* wanted, int from, int n, uint8_t* into) {
  std::memcpy(into, shown, RowBytes);
  int cellsFrom = from / 2;
  if (n > 0) {
    std::memcpy(into + from + n * 2, shown + from, RowBytes - from - n * 2);
    for (int c = cellsFrom; c < cellsFrom + n; ++c) into[c * 2] = wanted[c * 2] ^ 1;
  } else {
    std::memcpy(into + from, shown + from - n * 2, RowBytes - from + n * 2);
    for (int c = ScreenColumns + n; c < ScreenColumns; ++c) into[c * 2] = wanted[c * 2] ^ 1;
  }
}

// A shift can only pay when the cells just past it line up; three cells
// in a row rule out most shifts before they are costed.
bool aligned(const uint8_t* shown, const uint8_t* wanted, int from, int n) {
  const uint8_t* moved = n > 0 ? wanted + from + n * 2 : wanted + from;
  const uint8_t* kept = n > 0 ? shown + from : shown + from - n * 2;
  int room = (RowBytes - from - (n > 0 ? n : -n) * 2) / 2;
  for (int c = 0; c < 3 && c < room; ++c) {
    if (!sameCell(moved + c * 2, kept + c * 2)) return false;
  }
  return true;
}

// What the update of the row costs after n characters are inserted (n > 0)
// or deleted (n < 0) at index from, given up once it passes limit.
long shiftedCost(const Presenter& p, const uint8_t* shown, const uint8_t* wanted, int from, int n,
                 long limit) {
  uint8_t trial[RowBytes];
  shiftedRow(shown, wanted, from, n, trial);
  return updateCost(p, trial, wanted, from, limit);
}

// The cells of a row that hold value, one bit a cell.
CellMask cellsEqualTo(const uint8_t* row, uint16_t value) {
  CellMask mask{{0, 0}};
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi16(static_cast<int16_t>(value));
  for (int block = 0; block < ScreenColumns; block += 8)
    mask.word[block / 64] |= sameOfEight(eightCells(row, block), key) << (block % 64);
#else
  for (int c = 0; c < ScreenColumns; ++c) {
    if (cellValue(row + c * 2) == value) mask.word[c / 64] |= 1ull << (c % 64);
  }
#endif
  return mask;
}

// The mask counted from cell first on: bit c of the result is bit first + c.
CellMask cellsFrom(const CellMask& mask, int first) {
  if (first == 0) return mask;
  if (first >= 64) return {{mask.word[1] >> (first - 64), 0}};
  return {{(mask.word[0] >> first) | (mask.word[1] << (64 - first)), mask.word[1] >> first}};
}

bool holds(const CellMask& mask, int c) {
  return (mask.word[c / 64] >> (c % 64) & 1) != 0;
}

// The chosen shift, unless the plain update of the row costs no more.
int unlessPlainWins(const Presenter& p, const uint8_t* shown, const uint8_t* wanted, int from,
                    long lowest, int choice) {
  if (choice == 0) return 0;
  return updateCost(p, shown, wanted, from, lowest) > lowest ? choice : 0;
}

// The shift that makes the row cheapest to bring up to date, 0 for none.
// Of shifts that cost the same the one with the smallest n wins, and the
// plain update wins over any shift that costs no less. Small shifts are
// the likely ones, so they are weighed first: a good one found early lets
// the others stop counting sooner; the plain update is only counted when
// some shift can be made, and only as far as it takes to lose.
int bestShift(const Presenter& p, const uint8_t* shown, const uint8_t* wanted, int from) {
  // The first cell that must line up rules out most shifts: an insert of
  // size needs the shown cell at from wanted size cells on, a delete needs
  // the wanted cell at from shown size cells on. In each mask, bit n is
  // set when a shift of n cells passes.
  const int first = from / 2;
  CellMask inserts = cellsFrom(cellsEqualTo(wanted, cellValue(shown + from)), first);
  CellMask deletes = cellsFrom(cellsEqualTo(shown, cellValue(wanted + from)), first);
  CellMask sizes{{(inserts.word[0] | deletes.word[0]) & ~1ull, inserts.word[1] | deletes.word[1]}};
  long lowest = Unbounded;
  int choice = 0;
  for (int w = 0; w < 2; ++w) {
    for (uint64_t bits = sizes.word[w]; bits != 0; bits &= bits - 1) {
      const int size = w * 64 + __builtin_ctzll(bits);
      // A shift of size cells writes at least the size cells it brings in,
      // a byte each at the least: once that passes the cheapest shift found,
      // no larger one can win.
      long least = static_cast<long>(shiftControlBytes(size)) + size;
      if (choice != 0 && least > lowest)
        return unlessPlainWins(p, shown, wanted, from, lowest, choice);
      for (int n : {-size, size}) {
        if (!holds(n > 0 ? inserts : deletes, size)) continue;
        long limit = choice == 0 ? Unbounded : n < choice ? lowest : lowest - 1;
        if (least > limit) continue;
        if (!aligned(shown, wanted, from, n)) continue;
        long control = static_cast<long>(shiftControlBytes(size));
        long cost = control + shiftedCost(p, shown, wanted, from, n, limit - control);
        if (cost <= limit) {
          lowest = cost;
          choice = n;
        }
      }
    }
  }
  return unlessPlainWins(p, shown, wanted, from, lowest, choice);
}

// The index of the first byte of the first cell that differs, RowBytes
// when none does.
int firstDifference(const uint8_t* shown, const uint8_t* wanted) {
  CellMask changed = changedCells(shown, wanted, 0);
  if (changed.word[0] != 0) return __builtin_ctzll(changed.word[0]) * 2;
  if (changed.word[1] != 0) return (64 + __builtin_ctzll(changed.word[1])) * 2;
  return RowBytes;
}

void shiftRow(Presenter& p, const uint8_t* rowCells, int row, std::string& out) {
  uint8_t* shown = p.shown + (row - 1) * RowBytes;
  int from = firstDifference(shown, rowCells);
  if (from >= RowBytes) return;
  int n = bestShift(p, shown, rowCells, from);
  if (n == 0) return;
  moveTo(p, from / 2 + 1, row, out);
  out += "\x1b[";
  if (n > 1 || n < -1) appendNumber(out, n > 0 ? n : -n);
  out += n > 0 ? '@' : 'P';
  uint8_t moved[RowBytes];
  shiftedRow(shown, rowCells, from, n, moved);
  std::memcpy(shown, moved, RowBytes);
}

// --- shifting rows ----------------------------------------------------------------
// Joining or breaking a line, or scrolling, moves every row below it up or
// down. Inserting or deleting lines within a scroll region that spans the
// changed rows moves what the terminal shows along with it.

constexpr int MaxRowShift = 3;

const uint8_t* rowOf(const uint8_t* cells, int row) {
  return cells + (row - 1) * RowBytes;
}

// Most rows compared differ within their first cells, so the comparison
// stops at the first eight cells that differ.
bool sameRow(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
  for (int block = 0; block < ScreenColumns; block += 8) {
    if (sameOfEight(eightCells(a, block), eightCells(b, block)) != 0xFF) return false;
  }
  return true;
#else
  return std::memcmp(a, b, RowBytes) == 0;
#endif
}

// n lines inserted (n > 0) or deleted (n < 0) at top, within top..bottom.
struct RowShift {
  int top, bottom, n;
};

// The row the terminal shows at row after the shift; null for a row it
// blanks.
const uint8_t* rowAfterShift(const uint8_t* shown, int row, const RowShift& s) {
  if (row < s.top || row > s.bottom) return rowOf(shown, row);
  int from = row - s.n;
  if (s.n > 0 ? from < s.top : from > s.bottom) return nullptr;
  return rowOf(shown, from);
}

// Rows the grid wants changed that the shift brings into place.
bool linedUp(const Presenter& p, const uint8_t* cells, int row, const RowShift& s) {
  const uint8_t* before = rowAfterShift(p.shown, row, s);
  const uint8_t* wanted = rowOf(cells, row);
  return before != nullptr && sameRow(before, wanted) && !sameRow(rowOf(p.shown, row), wanted);
}

std::size_t rowCost(const Presenter& p, const uint8_t* before, const uint8_t* wanted) {
  if (before == nullptr) return RowBytes;
  return sameRow(before, wanted) ? 0 : static_cast<std::size_t>(updateCost(p, before, wanted)) + 6;
}

// Two rows brought into place are the least that pays for the controls.
bool bringsTwoRows(const Presenter& p, const uint8_t* cells, const RowShift& s) {
  int lined = 0;
  for (int row = s.top; row <= s.bottom && lined < 2; ++row) {
    if (linedUp(p, cells, row, s)) ++lined;
  }
  return lined >= 2;
}

// The controls of a shift, in the same rough figures as the rows.
constexpr long ShiftControls = 24;

// What the shift saves over updating its rows where they stand; rough
// figures that are the same for every plan, so that they compare fairly.
// inPlace keeps each row's cost where it stands, the same for every plan;
// -1 where it is not known yet.
long shiftSaving(const Presenter& p, const uint8_t* cells, const RowShift& s, long* inPlace) {
  long saving = -ShiftControls;
  for (int row = s.top; row <= s.bottom; ++row) {
    const uint8_t* wanted = rowOf(cells, row);
    long& here = inPlace[row - 1];
    if (here < 0) here = static_cast<long>(rowCost(p, rowOf(p.shown, row), wanted));
    saving += here;
    saving -= static_cast<long>(rowCost(p, rowAfterShift(p.shown, row, s), wanted));
  }
  return saving;
}

// Whether the shift saves anything, for a plan that has no rival: the rows
// where they stand are only counted until they cost more than the shift.
bool shiftPays(const Presenter& p, const uint8_t* cells, const RowShift& s) {
  long shifted = ShiftControls;
  for (int row = s.top; row <= s.bottom; ++row)
    shifted += static_cast<long>(rowCost(p, rowAfterShift(p.shown, row, s), rowOf(cells, row)));
  long inPlace = 0;
  for (int row = s.top; row <= s.bottom; ++row) {
    const uint8_t* shown = rowOf(p.shown, row);
    const uint8_t* wanted = rowOf(cells, row);
    if (sameRow(shown, wanted)) continue;
    inPlace += updateCost(p, shown, wanted, 0, shifted - inPlace - 6) + 6;
    if (inPlace > shifted) return true;
  }
  return false;
}

// The region of a shift starts where the rows it brings into place do: rows
// above it, edited in place (a paragraph laid out again), are left alone.
bool planShift(const Presenter& p, const uint8_t* cells, int top, int bottom, int n,
               RowShift& plan) {
  RowShift whole{top, bottom, n};
  for (int row = top; row <= bottom; ++row) {
    if (!linedUp(p, cells, row, whole)) continue;
    plan = {n > 0 ? row - n : row, bottom, n};
    return plan.top >= top && plan.bottom - plan.top + 1 > (n > 0 ? n : -n);
  }
  return false;
}

bool bestRowShift(const Presenter& p, const uint8_t* cells, int top, int bottom, RowShift& best) {
  RowShift plans[2 * MaxRowShift];
  int count = 0;
  for (int n = -MaxRowShift; n <= MaxRowShift; ++n) {
    RowShift plan{};
    if (n != 0 && planShift(p, cells, top, bottom, n, plan) && bringsTwoRows(p, cells, plan))
      plans[count++] = plan;
  }
  // A join or a split moves the rows below it one way only.
  if (count == 1) {
    best = plans[0];
    return shiftPays(p, cells, best);
  }
  long bestSaving = 0;
  long inPlace[ScreenRows];
  std::fill(std::begin(inPlace), std::end(inPlace), -1L);
  for (int i = 0; i < count; ++i) {
    long saving = shiftSaving(p, cells, plans[i], inPlace);
    if (saving > bestSaving) {
      bestSaving = saving;
      best = plans[i];
    }
  }
  return bestSaving > 0;
}

void applyRowShift(Presenter& p, const uint8_t* cells, const RowShift& s) {
  // The rows move in place, in the order that reads each row before it is
  // written over: from the top when they move up, from the bottom when they
  // move down.
  const bool up = s.n < 0;
  for (int i = 0; i <= s.bottom - s.top; ++i) {
    int row = up ? s.top + i : s.bottom - i;
    uint8_t* into = p.shown + (row - 1) * RowBytes;
    const uint8_t* before = rowAfterShift(p.shown, row, s);
    if (before != nullptr) {
      std::memcpy(into, before, RowBytes);
      continue;
    }
    // The blank lines take colours we do not choose: make sure they are
    // written.
    const uint8_t* wanted = rowOf(cells, row);
    for (int k = 0; k < RowBytes; k += 2) into[k] = wanted[k] ^ 1;
  }
}

void shiftWindow(Presenter& p, const uint8_t* cells, std::string& out) {
  int top = 1, bottom = ScreenRows;
  while (top <= ScreenRows && sameRow(rowOf(p.shown, top), rowOf(cells, top))) ++top;
  while (bottom > top && sameRow(rowOf(p.shown, bottom), rowOf(cells, bottom))) --bottom;
  RowShift s{};
  if (bottom - top < 2 || !bestRowShift(p, cells, top, bottom, s)) return;
  // Setting the region puts the cursor home; the move after it is absolute.
  out += "\x1b[";
  appendNumber(out, s.top);
  out += ';';
  appendNumber(out, s.bottom);
  out += 'r';
  p.row = p.column = -1;
  moveTo(p, 1, s.top, out);
  out += "\x1b[";
  if (s.n > 1 || s.n < -1) appendNumber(out, s.n > 0 ? s.n : -s.n);
  out += s.n > 0 ? 'L' : 'M';
  out += "\x1b[r";
  p.row = p.column = -1;
  applyRowShift(p, cells, s);
}

// The first column of the blanks of one colour that end the row
// (ScreenColumns + 1 when the row ends in something else).
int blankTailStart(const uint8_t* rowCells) {
  const uint8_t attr = rowCells[(ScreenColumns - 1) * 2 + 1];
  CellMask blanks = cellsEqualTo(rowCells, static_cast<uint16_t>(' ' | attr << 8));
  uint64_t others = ~blanks.word[1] & ((1ull << (ScreenColumns - 64)) - 1);
  if (others != 0) return 64 + (63 - __builtin_clzll(others)) + 2;
  others = ~blanks.word[0];
  if (others != 0) return (63 - __builtin_clzll(others)) + 2;
  return 1;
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

void presentRow(Presenter& p, const uint8_t* cells, int row, std::string& out) {
  const uint8_t* rowCells = cells + (row - 1) * ScreenColumns * 2;
  if (p.valid && sameRow(rowOf(p.shown, row), rowCells)) return;
  if (p.valid && p.config.shiftCells) shiftRow(p, rowCells, row, out);
  // Every cell goes out when what the terminal shows is unknown.
  CellMask changed = p.valid ? changedCells(rowOf(p.shown, row), rowCells, 0)
                             : CellMask{{~0ull, ~0ull >> (128 - ScreenColumns)}};
  const int tailStart = p.config.eraseLine ? blankTailStart(rowCells) : ScreenColumns + 1;
  for (int w = 0; w < 2; ++w) {
    uint64_t bits = changed.word[w];
    while (bits != 0) {
      const int bit = __builtin_ctzll(bits);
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
      const int run = __builtin_ctzll(~(bits >> next));
      const int written = writeRun(p, rowCells, column + 1, column + run, tailStart, out);
      // A run starts above bit 0, so it holds fewer than 64 cells.
      bits &= ~(((1ull << written) - 1) << next);
    }
  }
}

// A start of 6 gives the underline, a start of 0 the block.
CursorShape shapeFor(uint8_t cursorStart) {
  return cursorStart >= 6 ? CursorShape::underline : CursorShape::block;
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

// p.shown keeps its old cells, which presentGrid does not compare against while valid is false.
void presenterInvalidate(Presenter& p) {
  p.valid = false;
  p.column = -1;
  p.row = -1;
  p.attr = -1;
}

void presentGrid(Presenter& p, const uint8_t* cells, int column, int row, uint8_t cursorStart,
                 std::string& out) {
  if (!p.valid) {
    // Clears what lies outside the grid on a larger terminal.
    out += "\x1b[0m\x1b[H\x1b[2J";
    p.attr = -1;
    p.column = 1;
    p.row = 1;
  }
  if (p.valid && p.config.shiftLines) shiftWindow(p, cells, out);
  for (int r = 1; r <= ScreenRows; ++r) presentRow(p, cells, r, out);
  std::memcpy(p.shown, cells, ScreenBytes);
  p.valid = true;
  CursorShape shape = shapeFor(cursorStart);
  if (shape != p.shape) {
    out += cursorShapeControl(p.config, shape);
    p.shape = shape;
  }
  if (column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows)
    moveTo(p, column, row, out);
}

void presentTooSmall(Presenter& p, int columns, int rows, std::string& out) {
  presenterInvalidate(p);
  out += "\x1b[0m\x1b[H\x1b[2J";
  if (columns > 0 && rows > 0)
    out.append(WindowTooSmallText, std::min<std::size_t>(columns, std::strlen(WindowTooSmallText)));
  out += "\x1b[H";
  p.row = 1;
  p.column = 1;
}
