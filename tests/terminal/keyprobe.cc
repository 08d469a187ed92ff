// Shows every key code the console delivers, for the real-terminal tests.
// Uses nothing but the console's own interface.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/process.h"
#include "terminal/probe_layout.h"
#include "terminal/terminal.h"

namespace {

// Null until main fetches it after consoleStart, so nothing may draw before then.
uint8_t* Grid = nullptr;
std::string Typed;
int LogRow = 1;  // where the next log line goes, in the log window

void put(int column, int row, uint8_t code, uint8_t attr) {
  // Column and row count from 1 and a cell is two bytes: with 80 columns, column 3 of row 2 starts
  // at byte (80 + 2) * 2 = 164.
  uint8_t* cell = Grid + ((row - 1) * ScreenColumns + column - 1) * 2;
  cell[0] = code;
  cell[1] = attr;
}

void putText(int column, int row, const std::string& text) {
  // Text past the right edge is dropped, as put would carry it into the next row.
  for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) <= ScreenColumns; ++i)
    put(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), 0x07);
}

void clearRow(int row) {
  for (int column = 1; column <= ScreenColumns; ++column) put(column, row, ' ', 0x07);
}

void drawSamples() {
  int column = 1;
  for (const auto& sample : ProbeSamples) {
    put(column, 1, sample.code, sample.attr);
    column += 2;
  }
  putText(1, 2, "keyprobe ready");
}

void show(int count, uint16_t code) {
  char line[96];
  int column = probeCursorColumn(count), row = probeCursorRow(count);
  std::snprintf(line, sizeof line, "keys=%d last=%04X cursor=%d,%d", count, code, column, row);
  clearRow(3);
  putText(1, 3, line);
  if (code >= 1 && code <= 255) {
    // Enter is kept as 20, whose code page 437 glyph is the paragraph sign.
    Typed += static_cast<char>(code == 13 ? 20 : code);
    if (Typed.size() > ScreenColumns) Typed.erase(0, Typed.size() - ScreenColumns);
    clearRow(4);
    for (std::size_t i = 0; i < Typed.size(); ++i)
      put(1 + static_cast<int>(i), 4, static_cast<uint8_t>(Typed[i]), 0x07);
  }
  std::snprintf(line, sizeof line, "%d %04X", count, code);
  gotoXY(1, LogRow);
  consoleWriteLine(line);
  // Read before the cursor moves away, so the next line continues the log here.
  LogRow = whereY();
  // gotoXY counts rows from the window's top: screen row ProbeLogTop is row 1.
  gotoXY(column, row - ProbeLogTop + 1);
}

}  // namespace

int main() {
  useTerminalConsole();
  consoleStart();
  Grid = screenMemory();
  drawSamples();
  setWindow(1, ProbeLogTop, ScreenColumns, ScreenRows);
  for (int count = 1;; ++count) {
    uint16_t code = readKeyCode();
    if (code == ProbeQuitKey) endProgram(0);
    if (code == ProbeBlockKey) setCursorScanLines(1, 7);
    if (code == ProbeNormalKey) setCursorScanLines(6, 7);
    if (code == ProbeDelayKey) {
      // Padded to 14 characters to cover the whole of "keyprobe ready".
      putText(1, 2, "waiting       ");
      delayMs(ProbeDelayMs);
      putText(1, 2, "keyprobe ready");
    }
    // Reached after any delay, so the delay key is reported only once the wait is over.
    show(count, code);
  }
}
