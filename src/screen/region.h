// Saving a rectangle of the screen to the heap and putting it back.
#pragma once

#include <cstdint>

using RegionHandle = uint8_t*;

void saveRegion(int x1, int y1, int x2, int y2, RegionHandle& handle);
void restoreRegion(int x1, int y1, int x2, int y2, RegionHandle& handle);
void advancePtr(uint8_t*& p, int32_t n);
