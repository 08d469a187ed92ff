/*
 * Saves rectangles of the screen to heap blocks, draws over them and restores them, comparing
 * screen bytes, the handle and the heap in use at each stage. A save allocates the block and sets
 * the handle; a restore with the same rectangle copies the cells back, frees the block and sets
 * the handle to null. The fixture notes the heap in use beforehand, so the tests can count what a
 * save took and whether a restore gave it back.
 */
#include "screen/region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "platform/heap.h"
#include "screen/cells.h"

namespace {

// Each cell holds a character and an attribute of its own, so that a shifted
// or half-restored row shows.
void patternScreen() {
  // The two cycles, 90 and 251, meet again only after 22590 cells, far more than the 2000 on the
  // screen, so no two cells hold the same pair.
  for (int i = 0; i < ScreenBytes; i += 2) {
    VideoPtr[i] = static_cast<uint8_t>('!' + (i / 2) % 90);
    VideoPtr[i + 1] = static_cast<uint8_t>((i / 2) % 251);
  }
}

std::vector<uint8_t> screenBytes() {
  return {VideoPtr, VideoPtr + ScreenBytes};
}

class RegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetConsoleForTest();
    initVideoPtr();
    patternScreen();
    heapFailAfter(-1);
    // Measured last, so that whatever the reset itself holds is not counted as a saved block.
    inUseBefore = heapInUse();
  }
  // Allocation is made to work again even when a test stops early, or the failure would carry over
  // to the next test.
  void TearDown() override { heapFailAfter(-1); }

  std::size_t allocated() const { return heapInUse() - inUseBefore; }
  std::size_t inUseBefore = 0;
};

// Corners count from 1 and both belong to the rectangle, so 7,9 to 7,9 is one cell.
struct Rect {
  int x1, y1, x2, y2;
};

// Columns 11 to 30 and rows 5 to 10 make 20 * 6 = 120 cells, hence 240 bytes.
TEST_F(RegionTest, TheBlockHoldsTwoBytesPerCell) {
  struct SizeCase {
    Rect r;
    std::size_t bytes;
  };
  const SizeCase cases[] = {
      {{1, 25, 80, 25}, 160}, {{1, 1, 80, 25}, 4000}, {{7, 9, 7, 9}, 2}, {{11, 5, 30, 10}, 240}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r.x1 << "," << c.r.y1 << " - " << c.r.x2 << "," << c.r.y2);
    RegionHandle handle = nullptr;
    saveRegion(c.r.x1, c.r.y1, c.r.x2, c.r.y2, handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(allocated(), c.bytes);
    restoreRegion(c.r.x1, c.r.y1, c.r.x2, c.r.y2, handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(allocated(), 0u);
  }
}

TEST_F(RegionTest, TheBlockIsTheCellsRowAfterRow) {
  RegionHandle handle = nullptr;
  saveRegion(3, 2, 5, 3, handle);
  ASSERT_NE(handle, nullptr);
  // Row 2 starts at byte 160 and column 3 lies 4 bytes into it; three cells take 6 bytes, up to
  // offset 10. Row 3 adds the same span from byte 320.
  std::vector<uint8_t> expected(VideoPtr + 160 + 4, VideoPtr + 160 + 10);
  expected.insert(expected.end(), VideoPtr + 320 + 4, VideoPtr + 320 + 10);
  EXPECT_EQ(std::vector<uint8_t>(handle, handle + 12), expected);
  restoreRegion(3, 2, 5, 3, handle);
}

TEST_F(RegionTest, RestoreBringsBackEveryByteAndTouchesNothingOutside) {
  const Rect cases[] = {{1, 25, 80, 25}, {11, 5, 30, 10}, {1, 1, 80, 25}, {80, 1, 80, 25}};
  for (const Rect& r : cases) {
    SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " - " << r.x2 << "," << r.y2);
    patternScreen();
    std::vector<uint8_t> before = screenBytes();
    RegionHandle handle = nullptr;
    saveRegion(r.x1, r.y1, r.x2, r.y2, handle);
    // Draw over the rectangle and beyond it, in other colours.
    TextAttr = 0x70;
    // Starts one column left of the rectangle where there is one, and covers all rows, so that
    // cells outside it change too. A restore reaching too far would bring back old bytes there.
    for (int row = 1; row <= 25; ++row) writeStrAbs(r.x1 > 1 ? r.x1 - 1 : 1, row, "*****");
    for (int row = r.y1; row <= r.y2; ++row) writeStrAbs(r.x1, row, std::string(80, '*'));
    std::vector<uint8_t> drawn = screenBytes();
    restoreRegion(r.x1, r.y1, r.x2, r.y2, handle);
    std::vector<uint8_t> after = screenBytes();
    for (int i = 0; i < ScreenBytes; ++i) {
      // Byte 330, for example, is column 10 / 2 + 1 = 6 of row 330 / 160 + 1 = 3.
      int column = (i % 160) / 2 + 1, row = i / 160 + 1;
      bool inside = column >= r.x1 && column <= r.x2 && row >= r.y1 && row <= r.y2;
      ASSERT_EQ(after[i], inside ? before[i] : drawn[i])
          << "column " << column << " row " << row << " byte " << i % 2;
    }
  }
}

// The null handle is what makes the second restore harmless: it neither draws the old row over the
// dialog nor frees the block again.
TEST_F(RegionTest, AfterARestoreTheHandleIsNullAndASecondRestoreDoesNothing) {
  RegionHandle handle = nullptr;
  saveRegion(1, 25, 80, 25, handle);
  restoreRegion(1, 25, 80, 25, handle);
  EXPECT_EQ(handle, nullptr);
  writeStrAbs(1, 25, "dialog");
  std::vector<uint8_t> drawn = screenBytes();
  restoreRegion(1, 25, 80, 25, handle);
  EXPECT_EQ(screenBytes(), drawn);
  EXPECT_EQ(allocated(), 0u);
}

TEST_F(RegionTest, RectanglesOffTheScreenOrWithSwappedCornersAreIgnored) {
  const Rect bad[] = {
      {5, 1, 4, 1},  {1, 5, 1, 4},   {0, 1, 80, 1},  {1, 0, 80, 1},
      {1, 1, 81, 1}, {1, 1, 80, 26}, {81, 1, 81, 1}, {1, 26, 1, 26},
  };
  for (const Rect& r : bad) {
    SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " - " << r.x2 << "," << r.y2);
    uint8_t sentinel = 0;
    // A handle that points at a local byte shows whether an ignored save leaves it alone, which a
    // null handle could not tell from one set to null.
    RegionHandle handle = &sentinel;
    saveRegion(r.x1, r.y1, r.x2, r.y2, handle);
    EXPECT_EQ(handle, &sentinel);
    EXPECT_EQ(allocated(), 0u);

    RegionHandle saved = nullptr;
    saveRegion(1, 25, 80, 25, saved);
    RegionHandle kept = saved;
    writeStrAbs(1, 25, "dialog");
    std::vector<uint8_t> drawn = screenBytes();
    // A refused restore must keep both the block and the handle, so that the right rectangle can
    // still be restored afterwards.
    restoreRegion(r.x1, r.y1, r.x2, r.y2, saved);
    EXPECT_EQ(saved, kept);
    EXPECT_EQ(allocated(), 160u);
    EXPECT_EQ(screenBytes(), drawn);
    // Frees the block, since the next case expects nothing allocated.
    restoreRegion(1, 25, 80, 25, saved);
  }
}

// Unlike a bad rectangle, a failed allocation does overwrite the handle, with null, so the later
// restore has nothing to copy.
TEST_F(RegionTest, WithoutAHeapBlockNothingIsSavedAndTheRestoreDoesNothing) {
  uint8_t sentinel = 0;
  RegionHandle handle = &sentinel;
  heapFailAfter(0);
  saveRegion(1, 25, 80, 25, handle);
  heapFailAfter(-1);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(allocated(), 0u);
  writeStrAbs(1, 25, "dialog");
  std::vector<uint8_t> drawn = screenBytes();
  restoreRegion(1, 25, 80, 25, handle);
  EXPECT_EQ(screenBytes(), drawn);
}

// The pointer is changed in place and the count may be negative: 160 - 60 leaves it at 100.
TEST(AdvancePtrTest, MovesAFlatPointerByTheCount) {
  uint8_t block[300] = {};
  uint8_t* p = block;
  advancePtr(p, 160);
  EXPECT_EQ(p, block + 160);
  advancePtr(p, -60);
  EXPECT_EQ(p, block + 100);
  advancePtr(p, 0);
  EXPECT_EQ(p, block + 100);
}

}  // namespace
