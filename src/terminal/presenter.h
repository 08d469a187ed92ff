// Brings a terminal from what it shows to a new grid with as few bytes as it
// can: only changed cells, cursor moves where needed, colours when the
// attribute changes.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

struct PresenterConfig {
  bool utf8 = true;           // glyphs in UTF-8; otherwise ASCII stand-ins
  int colours = 16;           // 8: bright foregrounds as bold
  bool linuxConsole = false;  // the Linux console's own cursor-shape control
  bool shiftCells = false;    // CSI n @ and CSI n P insert and delete characters
  bool eraseLine = false;     // CSI K erases to the end of the line in the current background
  bool shiftLines = false;  // CSI t;b r scroll region, CSI n L and CSI n M insert and delete lines
};

enum class CursorShape : int8_t { unknown = -1, underline, block };

struct Presenter {
  PresenterConfig config;
  uint8_t shown[ScreenBytes];  // what the terminal shows, when valid
  bool valid = false;          // false: the terminal's contents are unknown
  int column = -1;             // where the terminal's cursor stands, -1 unknown
  int row = -1;
  int attr = -1;  // the attribute the terminal writes in, -1 unknown
  CursorShape shape = CursorShape::unknown;
  uint32_t glyphStamp = 0;  // codeCharactersStamp() when shown was last written
};

// Forgets what the terminal shows (after a resize, a resume, a message): the
// next present repaints everything. The cursor shape is kept.
void presenterInvalidate(Presenter& p);

// Appends to out the bytes that make the terminal show cells, with the
// cursor at (column, row), screen coordinates, and the shape that the
// cursor's start scan line stands for.
void presentGrid(Presenter& p, const uint8_t* cells, int column, int row, uint8_t cursorStart,
                 std::string& out);

// The SGR sequence that switches from attribute from (-1: unknown) to to;
// empty when nothing changes.
std::string attributeChange(const PresenterConfig& config, int from, int to);

// The cursor-style control for a shape, and the one that gives the terminal
// its own shape back.
std::string cursorShapeControl(const PresenterConfig& config, CursorShape shape);
std::string cursorShapeRestore(const PresenterConfig& config);

// What a terminal smaller than the grid shows instead of it.
void presentTooSmall(Presenter& p, int columns, int rows, std::string& out);
extern const char* const WindowTooSmallText;
