#include "screen/region.h"

#include <cstring>
#include <iterator>

#include "console/console.h"
#include "platform/heap.h"
#include "screen/cells.h"

namespace {

bool onScreen(int x1, int y1, int x2, int y2) {
  return 1 <= x1 && x1 <= x2 && x2 <= ScreenColumns && 1 <= y1 && y1 <= y2 && y2 <= ScreenRows;
}

int rowBytes(int x1, int x2) {
  return (x2 - x1 + 1) * 2;
}

std::size_t blockSize(int x1, int y1, int x2, int y2) {
  return static_cast<std::size_t>(rowBytes(x1, x2) * (y2 - y1 + 1));
}

uint8_t* screenCell(int column, int row) {
  return VideoPtr + cellOffset(column, row);
}

}  // namespace

void saveRegion(int x1, int y1, int x2, int y2, RegionHandle& handle) {
  if (!onScreen(x1, y1, x2, y2) || !VideoPtr) return;
  // Without a block nothing is saved; the null handle makes the matching
  // restore do nothing instead of copying from nowhere.
  handle = static_cast<RegionHandle>(heapAllocate(blockSize(x1, y1, x2, y2)));
  if (!handle) return;
  int w = rowBytes(x1, x2);
  // walk moves on while handle keeps the block's start, needed later for the release.
  uint8_t* walk = handle;
  for (int row = y1; row <= y2; ++row) {
    std::memcpy(walk, screenCell(x1, row), static_cast<std::size_t>(w));
    advancePtr(walk, w);
  }
}

void restoreRegion(int x1, int y1, int x2, int y2, RegionHandle& handle) {
  if (!onScreen(x1, y1, x2, y2) || !handle || !VideoPtr) return;
  int w = rowBytes(x1, x2);
  uint8_t* walk = handle;
  for (int row = y1; row <= y2; ++row) {
    std::memcpy(screenCell(x1, row), walk, static_cast<std::size_t>(w));
    advancePtr(walk, w);
  }
  // The size must equal the one allocated; the null handle then makes a second restore do nothing.
  heapRelease(handle, blockSize(x1, y1, x2, y2));
  handle = nullptr;
}

// A flat address space needs no normalising of the pointer: advancing it is
// all there is to do.
void advancePtr(uint8_t*& p, int32_t n) {
  std::advance(p, n);
}
