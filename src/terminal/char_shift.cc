// Chooses and sends the insert or delete of characters that brings a row closest to the grid.
#include "terminal/char_shift.h"

#include <bit>
#include <cstring>

#include "terminal/cell_masks.h"
#include "terminal/escape_writer.h"

namespace presenting {

namespace {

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
      const int size = w * 64 + std::countr_zero(bits);
      // A shift of size cells writes at least the size cells it brings in,
      // a byte each at the least: once that passes the cheapest shift found,
      // no larger one can win.
      long least = static_cast<long>(countedControlBytes(size)) + size;
      if (choice != 0 && least > lowest)
        return unlessPlainWins(p, shown, wanted, from, lowest, choice);
      for (int n : {-size, size}) {
        if (!holds(n > 0 ? inserts : deletes, size)) continue;
        long limit = choice == 0 ? Unbounded : n < choice ? lowest : lowest - 1;
        if (least > limit) continue;
        if (!aligned(shown, wanted, from, n)) continue;
        long control = static_cast<long>(countedControlBytes(size));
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

}  // namespace

void shiftRow(Presenter& p, const uint8_t* rowCells, int row, std::string& out) {
  uint8_t* shown = p.shown + (row - 1) * RowBytes;
  int from = firstDifference(shown, rowCells);
  if (from >= RowBytes) return;
  int n = bestShift(p, shown, rowCells, from);
  if (n == 0) return;
  writeCellShift(p, from / 2 + 1, row, n, out);
  uint8_t moved[RowBytes];
  shiftedRow(shown, rowCells, from, n, moved);
  std::memcpy(shown, moved, RowBytes);
}

}  // namespace presenting
