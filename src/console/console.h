// The console services: with the terminal back end and the platform beside
// them, the one layer that talks to the terminal, the clock and the process.
// Everything above it sees an 80 x 25 grid of 2-byte cells (a code
// page 437 character, then an attribute), an output window on that grid, a
// cursor, and a keyboard that delivers each key as one 16-bit code.
//
// Coordinates count from 1, column first. Routines of this layer do nothing,
// silently, when their arguments lie outside their range.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/input_kind.h"

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;

// The cells of the screen, row after row, ScreenColumns * 2 bytes a row.
using ScreenCells = uint8_t[ScreenBytes];

// Where a cell lies in the grid, screen coordinates: the byte of its
// character, which its attribute follows.
constexpr int cellOffset(int column, int row) {
  return (row - 1) * ScreenColumns * 2 + (column - 1) * 2;
}

// The console's current attribute byte: bits 0-3 foreground, 4-6 background,
// 7 blink. Written beside every character that the console or the cell
// writers put on the screen.
extern uint8_t TextAttr;

// The grid itself. Part of the screen layer reaches it through VideoPtr.
// A terminal shows one grid whatever the display, so there is no second one
// for a monochrome text mode.
uint8_t* screenMemory();

// --- start and end -------------------------------------------------------

// Sets the console up on the active back end: the grid blank in 07h, the
// window the whole screen, the cursor at 1,1, TextAttr the attribute of the
// cell under the cursor with its blink bit cleared; memory is set aside for
// the end on a shortage (consoleEndOutOfMemory).
void consoleStart();

// Called once, before the program ends on Ctrl-Break, hangup, SIGTERM or
// another ending signal, or for want of memory, with the event that ends it;
// the screen is still taken at that moment. Null (the start value) calls
// nothing.
void consoleSetEmergencyHook(void (*hook)(InputKind));

// The end when memory runs out: the memory set aside at start (heap.h) goes
// back, the emergency hook runs on it, the message goes to standard output
// once the terminal is handed back, and the program ends with exit code 1.
// A failed allocation of the standard library (a string, a table) ends here
// too, with "Not enough free memory ! Program halted.".
[[noreturn]] void consoleEndOutOfMemory(std::string_view message);

// --- the output window -----------------------------------------------------

// Ignored unless 1 <= x1 <= x2 <= 80 and 1 <= y1 <= y2 <= 25; otherwise the
// window becomes that rectangle and the cursor goes to its top-left cell.
void setWindow(int x1, int y1, int x2, int y2);

// The window's two corners packed as the console keeps them: low byte the
// column, high byte the row, both counted from 0.
struct WindowCorners {
  uint16_t windMin;
  uint16_t windMax;
};
WindowCorners getWindowCorners();
// Puts saved corners back as they are: no clearing, no cursor movement.
void putWindowCorners(WindowCorners corners);

// Screen coordinates of the window, for the cell writers.
int windowLeft();
int windowTop();
int windowRight();
int windowBottom();

// --- the cursor -------------------------------------------------------------

// Window-relative; ignored when outside the window.
void gotoXY(int x, int y);
int whereX();
int whereY();

// --- clearing and scrolling -------------------------------------------------

void clearWindow();
void clearToEol();
void insertLine();
void deleteLine();

// --- colours ----------------------------------------------------------------

// Foreground := c mod 16; blink bit set exactly when c >= 16.
void setTextColor(int c);
// Background := c mod 8; other bits unchanged.
void setTextBackground(int c);

// --- text output ------------------------------------------------------------

// Characters go to the cursor's cell in TextAttr, the cursor advances, wraps
// at the window's right edge, and the window scrolls up past its bottom row.
// CR LF (or a lone LF) moves to the start of the next row. Before the editor
// takes over the screen, the same text also goes to the terminal as ordinary
// lines, so that it stays in the terminal's scrollback.
void consoleWrite(std::string_view text);
void consoleWriteLine(std::string_view text);
// Sends a line begun with consoleWrite but not yet ended to the terminal, so
// that it is not lost when the screen is taken over or the program ends.
void consoleFlushOutput();

// --- keyboard ---------------------------------------------------------------

// Waits for a key and returns its code (key_codes.h): the character 1..255,
// or the scan code times 256 for a key without a character. Before it waits,
// the grid is shown on the terminal.
uint16_t readKeyCode();
// The same key in two reads, as a PC keyboard service delivers it: its
// character, or 0 and then, on the next call without waiting, its scan code.
uint8_t readKey();
// The character beyond ASCII of the last key read (0: none),
// which is the one a kbCharacter key stands for; and whether that key was
// pasted.
char32_t keyCharacter();
bool keyPasted();
// True when a character or an owed scan code is waiting, without taking it.
// Pasted characters never count as waiting: a paste is not typing ahead.
// Nor do the keys that came from the terminal in the same read as the key
// that ended the last wait: they were typed while the program waited, and
// only the way to it (a network, a slow link) bunched them together.
bool keyPressed();

// --- time -------------------------------------------------------------------

// Shows the grid, then waits about n milliseconds.
void delayMs(unsigned n);

// Milliseconds on the console's clock (virtual on a scripted console).
uint64_t consoleClockMs();

// Called whenever the program is about to wait for a key or to pause, and
// again each time the wait it allowed is over: returns how many milliseconds
// the wait may last before the hook is called again, or a negative number
// for as long as it takes. For work done while the user pauses; keys that
// come meanwhile are kept for the wait. Null (what consoleStart sets) calls
// nothing.
void consoleSetWaitHook(int (*hook)());

// --- cursor shape -----------------------------------------------------------

// The hardware cursor's shape as scan lines of the character cell, as the
// video adapter reports them. The back end turns it into the terminal's
// cursor style: start line 6 or later is an underline, earlier a block.
struct CursorScanLines {
  uint8_t page;
  uint8_t startLine;
  uint8_t endLine;
  uint8_t column;  // counted from 0
  uint8_t row;     // counted from 0
};
CursorScanLines readCursorScanLines();
void setCursorScanLines(uint8_t startLine, uint8_t endLine);
