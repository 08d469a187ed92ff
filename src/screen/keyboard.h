// Key codes, one per keystroke, and the cursor's shape.
#pragma once

#include <cstdint>

constexpr uint16_t kbBackspace = 8;
constexpr uint16_t kbTab = 9;
constexpr uint16_t kbEnter = 13;
constexpr uint16_t kbEsc = 27;
constexpr uint16_t kbF1 = 0x3B00;
constexpr uint16_t kbF2 = 0x3C00;
constexpr uint16_t kbF3 = 0x3D00;
constexpr uint16_t kbF4 = 0x3E00;
constexpr uint16_t kbF5 = 0x3F00;
constexpr uint16_t kbF6 = 0x4000;
constexpr uint16_t kbF7 = 0x4100;
constexpr uint16_t kbF8 = 0x4200;
constexpr uint16_t kbF9 = 0x4300;
constexpr uint16_t kbF10 = 0x4400;
constexpr uint16_t kbHome = 0x4700;
constexpr uint16_t kbUp = 0x4800;
constexpr uint16_t kbPgUp = 0x4900;
constexpr uint16_t kbLeft = 0x4B00;
constexpr uint16_t kbRight = 0x4D00;
constexpr uint16_t kbEnd = 0x4F00;
constexpr uint16_t kbDown = 0x5000;
constexpr uint16_t kbPgDn = 0x5100;
constexpr uint16_t kbIns = 0x5200;
constexpr uint16_t kbDel = 0x5300;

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
