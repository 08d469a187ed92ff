// A row's cells as bit masks, and what bringing a row up to date costs in bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "terminal/presenter.h"

// The SSE2 paths compare eight cells at a time. MURVANE_NO_SIMD builds the
// plain loops beside them instead, which x86-64 would otherwise never
// compile, so that a test build runs them.
#if defined(__SSE2__) && !defined(MURVANE_NO_SIMD)
#define MURVANE_SSE2 1
#include <emmintrin.h>
#endif

namespace presenting {

constexpr int RowBytes = ScreenColumns * 2;

// A bound no row's update reaches.
constexpr long Unbounded = RowBytes * 16;

// The cells of screen row row.
inline const uint8_t* rowOf(const uint8_t* cells, int row) {
  return cells + (row - 1) * RowBytes;
}

inline uint16_t cellValue(const uint8_t* cell) {
  uint16_t value;
  std::memcpy(&value, cell, 2);
  return value;
}

inline bool sameCell(const uint8_t* a, const uint8_t* b) {
  return cellValue(a) == cellValue(b);
}

// A set of the cells of a row, one bit a cell: bit c of the first word is
// cell c, bit c of the second is cell 64 + c.
struct CellMask {
  uint64_t word[2];
};
static_assert(ScreenColumns > 64 && ScreenColumns <= 128, "a row's cells fill two words");

// The cells the mask holds.
inline int cellCount(const CellMask& mask) {
  return std::popcount(mask.word[0]) + std::popcount(mask.word[1]);
}

// The cells from cell c to the end of the row that the mask holds.
inline int countFrom(const CellMask& mask, int c) {
  if (c >= 64) return std::popcount(mask.word[1] & (~0ull << (c - 64)));
  return std::popcount(mask.word[0] & (~0ull << c)) + std::popcount(mask.word[1]);
}

// The mask counted from cell first on: bit c of the result is bit first + c.
inline CellMask cellsFrom(const CellMask& mask, int first) {
  if (first == 0) return mask;
  if (first >= 64) return {{mask.word[1] >> (first - 64), 0}};
  return {{(mask.word[0] >> first) | (mask.word[1] << (64 - first)), mask.word[1] >> first}};
}

inline bool holds(const CellMask& mask, int c) {
  return (mask.word[c / 64] >> (c % 64) & 1) != 0;
}

#if defined(MURVANE_SSE2)
static_assert(ScreenColumns % 8 == 0, "a row is whole groups of eight cells");

inline __m128i eightCells(const uint8_t* row, int block) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + block * 2));
}

// One bit for each of eight cells whose lane of a comparison is all ones,
// packed to a byte each.
inline uint64_t bitsOfEight(__m128i lanes) {
  return static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(lanes, lanes)) & 0xFF);
}

// One bit for each of eight cells that are equal in a and b.
inline uint64_t sameOfEight(__m128i a, __m128i b) {
  return bitsOfEight(_mm_cmpeq_epi16(a, b));
}
#endif

// The cells that differ; cells before fromCell count as the same.
inline CellMask changedCells(const uint8_t* shown, const uint8_t* wanted, int fromCell) {
  CellMask mask{{0, 0}};
#if defined(MURVANE_SSE2)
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

// The cells of a row that hold value, one bit a cell.
inline CellMask cellsEqualTo(const uint8_t* row, uint16_t value) {
  CellMask mask{{0, 0}};
#if defined(MURVANE_SSE2)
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

// Most rows compared differ within their first cells, so the comparison
// stops at the first eight cells that differ.
inline bool sameRow(const uint8_t* a, const uint8_t* b) {
#if defined(MURVANE_SSE2)
  for (int block = 0; block < ScreenColumns; block += 8) {
    if (sameOfEight(eightCells(a, block), eightCells(b, block)) != 0xFF) return false;
  }
  return true;
#else
  return std::memcmp(a, b, RowBytes) == 0;
#endif
}

// The index of the first byte of the first cell that differs, RowBytes
// when none does.
inline int firstDifference(const uint8_t* shown, const uint8_t* wanted) {
  CellMask changed = changedCells(shown, wanted, 0);
  if (changed.word[0] != 0) return std::countr_zero(changed.word[0]) * 2;
  if (changed.word[1] != 0) return (64 + std::countr_zero(changed.word[1])) * 2;
  return RowBytes;
}

// The cost of the cells that differ, or a figure above limit once it is
// sure to pass it.
long updateCost(const Presenter& p, const uint8_t* shown, const uint8_t* wanted, int from = 0,
                long limit = Unbounded);

// The first column of the blanks of one colour that end the row
// (ScreenColumns + 1 when the row ends in something else).
int blankTailStart(const uint8_t* rowCells);

}  // namespace presenting
