// What the key probe shows where, shared by the probe and its tests.
//
//   row 1   sample cells: glyphs in colours (ProbeSamples)
//   row 2   "keyprobe ready"
//   row 3   "keys=<count> last=<code, 4 hex digits> cursor=<column>,<row>"
//   row 4   the characters read so far, Enter shown as the paragraph sign
//   row 5+  one line per key: "<count> <code, 4 hex digits>", scrolling
//
// Ctrl-Q ends the probe with exit code 0; Ctrl-B sets the block cursor and
// Ctrl-N the normal one; Ctrl-D shows "waiting" on row 2 and waits
// ProbeDelayMs (delayMs) before it logs the key.
#pragma once

#include <cstdint>

struct ProbeSample {
  uint8_t code;
  uint8_t attr;
  const char* glyph;  // what a UTF-8 terminal shows
};

// Every second column of row 1, from column 1.
constexpr ProbeSample ProbeSamples[] = {
    {250, 0x07, "\u00B7"}, {20, 0x07, "\u00B6"},  {9, 0x07, "\u25CB"},   {130, 0x07, "\u00E9"},
    {1, 0x70, "\u263A"},   {219, 0x1E, "\u2588"}, {176, 0x4F, "\u2591"}, {205, 0x8A, "\u2550"},
    {'A', 0x0C, "A"},      {0, 0x70, " "},        {127, 0x25, "\u2302"}, {227, 0x63, "\u03C0"},
};

constexpr int ProbeLogTop = 5;
constexpr uint16_t ProbeQuitKey = 17;    // Ctrl-Q
constexpr uint16_t ProbeBlockKey = 2;    // Ctrl-B
constexpr uint16_t ProbeNormalKey = 14;  // Ctrl-N
constexpr uint16_t ProbeDelayKey = 4;    // Ctrl-D
constexpr unsigned ProbeDelayMs = 3000;

// Where the probe puts the hardware cursor after its nth key.
constexpr int probeCursorColumn(int count) {
  return 1 + (count * 7) % 80;
}
constexpr int probeCursorRow(int count) {
  return ProbeLogTop + 2 + count % 10;
}
