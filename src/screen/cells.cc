/*
 * Turns text into pairs of character and attribute bytes in the screen memory that VideoPtr points
 * to. The calls in window coordinates go through writeWindow, which checks the starting cell and
 * shifts it to screen coordinates; writeStrAbs checks against the screen instead, and both end in
 * storeCells. While VideoPtr is null, writes are dropped and cell reads give 0.
 */
#include "screen/cells.h"

#include <algorithm>

#include "console/console.h"

ScreenState ScreenLayer;

namespace {

bool insideWindow(int x, int y) {
  return x >= 1 && x <= windowRight() - windowLeft() + 1 && y >= 1 &&
         y <= windowBottom() - windowTop() + 1;
}

uint8_t* cell(int column, int row) {
  return VideoPtr + cellOffset(column, row);
}

// Stores count characters from column X on, stopping at column 80: the row has
// no cell beyond it, and the next row's first cell is not this text's.
void storeCells(int column, int row, std::string_view text, std::size_t count, bool visible) {
  if (!VideoPtr) return;
  // Column 78 leaves 80 - 78 + 1 = 3 cells. The column must be checked before the call, as 82
  // would give -1, a huge unsigned count.
  std::size_t room = static_cast<std::size_t>(ScreenColumns - column + 1);
  if (count > room) count = room;
  uint8_t* p = cell(column, row);
  for (std::size_t i = 0; i < count; ++i) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (visible && ch == ' ') ch = BlankGlyph;
    p[2 * i] = ch;
    p[2 * i + 1] = TextAttr;
  }
}

void writeWindow(int x, int y, std::string_view text, std::size_t count, bool visible) {
  // Only the start is tested: text may run on past the window's right edge, up to the screen's.
  if (!insideWindow(x, y) || text.empty() || count == 0) return;
  storeCells(windowLeft() + x - 1, windowTop() + y - 1, text, count, visible);
}

std::size_t limited(std::string_view text, int limit) {
  if (limit <= 0) return 0;
  // Both numbers are capped at 255 before they narrow to a byte; 256 would otherwise become 0 and
  // write nothing.
  return minByte(static_cast<uint8_t>(std::min<std::size_t>(text.size(), 255)),
                 static_cast<uint8_t>(std::min(limit, 255)));
}

}  // namespace

void initVideoPtr() {
  VideoPtr = screenMemory();
}

void writeStr(int x, int y, std::string_view text) {
  writeWindow(x, y, text, text.size(), false);
}

void writeStrVisible(int x, int y, std::string_view text) {
  writeWindow(x, y, text, text.size(), true);
}

void writeStrMax(int x, int y, std::string_view text, int limit) {
  writeWindow(x, y, text, limited(text, limit), false);
}

void writeStrVisibleMax(int x, int y, std::string_view text, int limit) {
  writeWindow(x, y, text, limited(text, limit), true);
}

void writeChar(int x, int y, char ch) {
  writeWindow(x, y, std::string_view(&ch, 1), 1, false);
}

void writeCharVisible(int x, int y, char ch) {
  writeWindow(x, y, std::string_view(&ch, 1), 1, true);
}

void writeStrAbs(int x, int y, std::string_view text) {
  if (x < 1 || x > ScreenColumns || y < 1 || y > ScreenRows || text.empty()) return;
  storeCells(x, y, text, text.size(), false);
}

std::string repeatChar(char ch, int n) {
  // A count out of range gives an empty string, not a shortened one.
  if (n < 0 || n > 255) return "";
  return std::string(static_cast<std::size_t>(n), ch);
}

uint8_t minByte(uint8_t a, uint8_t b) {
  return std::min(a, b);
}

uint8_t cellChar(int column, int row) {
  if (!VideoPtr || column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return 0;
  return cell(column, row)[0];
}

uint8_t cellAttr(int column, int row) {
  if (!VideoPtr || column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return 0;
  return cell(column, row)[1];
}
