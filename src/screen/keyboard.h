// Reading keys, and the cursor's shape. The key codes themselves are the
// console's.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/key_codes.h"

// Drops every key typed ahead, then waits for one and returns its code.
uint16_t getKey();
bool isExtendedKey(uint16_t k);
char keyChar(uint16_t k);

// The cursor's page, shape and place, as the console reports them.
using CursorInfo = CursorScanLines;

void readCursorInfo(CursorInfo& info);
void cursorNormal();
void cursorBlock();
