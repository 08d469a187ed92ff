// Reading keys, and the cursor's shape. The key codes themselves are the
// console's.
#pragma once

#include <cstdint>

#include "console/key_codes.h"

// Drops every key typed ahead, then waits for one and returns its code.
uint16_t getKey();
bool isExtendedKey(uint16_t k);
char keyChar(uint16_t k);

struct CursorInfo {
  uint8_t page;
  uint8_t startLine;
  uint8_t endLine;
  uint8_t column;
  uint8_t row;
};

void readCursorInfo(CursorInfo& info);
void cursorNormal();
void cursorBlock();
