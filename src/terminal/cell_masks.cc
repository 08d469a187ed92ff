// Counts the bytes a row's update takes from the masks of its cells.
#include "terminal/cell_masks.h"

#include <bit>

#include "terminal/escape_writer.h"

namespace presenting {

namespace {

// What writeChangedCells spends on the changed cells of mask: their glyphs, a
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
      int c = w * 64 + std::countr_zero(bits);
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

#if defined(MURVANE_SSE2)
// Fewer changed cells than this are cheaper to walk than to count by masks.
constexpr long WalkedCells = 16;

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

}  // namespace

// Every glyph takes a byte at least, so a count of the changed cells can
// settle that at once. When the changed cells are many and all in the
// current colours, the cost comes from the masks of the row without a walk
// over the cells.
long updateCost(const Presenter& p, const uint8_t* shown, const uint8_t* wanted, int from,
                long limit) {
  const Glyph* glyphs = glyphsFor(p.config);
  const CellMask mask = changedCells(shown, wanted, from / 2);
  const long changed = cellCount(mask);
  if (changed > limit) return changed;
#if defined(MURVANE_SSE2)
  if (p.attr >= 0 && changed >= WalkedCells) {
    const AttrCells cells = cellsInAttr(wanted, p.attr);
    if ((mask.word[0] & ~cells.inAttr.word[0]) == 0 &&
        (mask.word[1] & ~cells.inAttr.word[1]) == 0) {
      CellMask starts{{mask.word[0] & ~(mask.word[0] << 1),
                       mask.word[1] & ~(mask.word[1] << 1 | mask.word[0] >> 63)}};
      long bytes = changed + 4 * (cellCount(starts) - 1);
      for (int w = 0; w < 2; ++w) {
        for (uint64_t bits = mask.word[w] & ~cells.plain.word[w]; bits != 0; bits &= bits - 1)
          bytes += glyphs[wanted[(w * 64 + std::countr_zero(bits)) * 2]].length - 1;
      }
      return bytes;
    }
  }
#endif
  return countCost(glyphs, p.attr, wanted, mask, limit);
}

int blankTailStart(const uint8_t* rowCells) {
  const uint8_t attr = rowCells[(ScreenColumns - 1) * 2 + 1];
  CellMask blanks = cellsEqualTo(rowCells, static_cast<uint16_t>(' ' | attr << 8));
  uint64_t others = ~blanks.word[1] & ((1ull << (ScreenColumns - 64)) - 1);
  if (others != 0) return 64 + (63 - std::countl_zero(others)) + 2;
  others = ~blanks.word[0];
  if (others != 0) return (63 - std::countl_zero(others)) + 2;
  return 1;
}

}  // namespace presenting
