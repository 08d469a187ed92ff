/*
 * Reads keys and sets the cursor's shape through the console; a shape change moves only the start
 * line and keeps the end line the console reports.
 */
#include "screen/keyboard.h"

#include "console/console.h"

namespace {

constexpr uint8_t NormalStartLine = 6;
constexpr uint8_t BlockStartLine = 1;

void setCursorStart(uint8_t startLine) {
  CursorInfo info{};
  readCursorInfo(info);
  setCursorScanLines(startLine, info.endLine);
}

}  // namespace

// Keys typed ahead are dropped first, so only a fresh one answers.
uint16_t getKey() {
  while (keyPressed()) readKeyCode();
  return readKeyCode();
}

bool isExtendedKey(uint16_t k) {
  return k > 255;
}

char keyChar(uint16_t k) {
  return static_cast<char>(k & 0xFF);
}

void readCursorInfo(CursorInfo& info) {
  info = readCursorScanLines();
}

void cursorNormal() {
  setCursorStart(NormalStartLine);
}

void cursorBlock() {
  setCursorStart(BlockStartLine);
}
