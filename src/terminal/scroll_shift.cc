// Chooses and sends the insert or delete of lines that brings the most rows into place.
#include "terminal/scroll_shift.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "terminal/cell_masks.h"
#include "terminal/escape_writer.h"

namespace presenting {

namespace {

constexpr int MaxRowShift = 3;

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

}  // namespace

void shiftWindow(Presenter& p, const uint8_t* cells, std::string& out) {
  int top = 1, bottom = ScreenRows;
  while (top <= ScreenRows && sameRow(rowOf(p.shown, top), rowOf(cells, top))) ++top;
  while (bottom > top && sameRow(rowOf(p.shown, bottom), rowOf(cells, bottom))) --bottom;
  RowShift s{};
  if (bottom - top < 2 || !bestRowShift(p, cells, top, bottom, s)) return;
  writeLineShift(p, s.top, s.bottom, s.n, out);
  applyRowShift(p, cells, s);
}

}  // namespace presenting
