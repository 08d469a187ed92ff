// An 80 x 25 terminal emulated by libvterm, the emulator library that
// terminal editors embed: tests feed it the presenter's bytes and compare
// what it shows with the grid the presenter was given, so that a mistake
// cannot hide in a model written alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/presenter.h"

struct VTerm;
struct VTermScreen;

// One cell as the terminal shows it. Colours are the terminal's colour
// numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white, 8..15 their bright forms), -1 for its default colour, and -2 for
// any other colour (256-colour or RGB).
struct ShownCell {
  char32_t ch = U' ';  // a blank cell shows U+0020; 0 is the right half of a wide character
  int marks = 0;       // combining characters on top of it
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
  // What the presenter never sends: any of them on shows a fault.
  bool underline = false, italic = false, reverse = false, strike = false;
  int font = 0;  // an alternative font, 1..9

  bool operator==(const ShownCell&) const = default;
};

enum class ShownCursor { block, underline, bar };

struct TerminalOptions {
  bool utf8 = true;       // the terminal reads UTF-8; otherwise 8-bit characters
  bool autoWrap = false;  // as the program sets it; true is the terminal's own default
};

class VtermScreen {
 public:
  explicit VtermScreen(TerminalOptions options = {});
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  // Forgets everything shown, as a terminal that was reset.
  void reset();

  // Screen coordinates from 1.
  ShownCell cell(int column, int row) const;
  int cursorColumn() const;
  int cursorRow() const;
  ShownCursor cursorShape() const { return shape_; }
  bool cursorBlinks() const { return blink_; }
  bool cursorVisible() const { return visible_; }
  // The controls the terminal did not know, each as "CSI ?2c", "ESC x" and
  // the like, in the order they came.
  const std::vector<std::string>& unknownControls() const { return unknown_; }

  // For the callbacks of libvterm.
  void noteShape(ShownCursor shape) { shape_ = shape; }
  void noteBlink(bool blink) { blink_ = blink; }
  void noteVisible(bool visible) { visible_ = visible; }
  void noteUnknown(std::string control) { unknown_.push_back(std::move(control)); }

 private:
  TerminalOptions options_;
  VTerm* vt_;
  VTermScreen* screen_;
  ShownCursor shape_ = ShownCursor::block;
  bool blink_ = true;
  bool visible_ = true;
  std::vector<std::string> unknown_;
};

// What a terminal shows for a grid cell (code page 437 code and attribute)
// written by a presenter with config.
ShownCell cellFor(const PresenterConfig& config, uint8_t code, uint8_t attr);

std::string describe(const ShownCell& cell);

// Empty when the terminal knew every control it was sent; otherwise "the
// terminal did not know" and the controls.
std::string unknownControlsNote(const VtermScreen& terminal);

// Empty when the terminal knew every control it was sent and shows the
// grid, cell for cell, with its cursor shown at (cursorColumn, cursorRow);
// otherwise the controls it did not know, the first cell that differs (what
// it shows and what the grid wants), or what its cursor does instead.
std::string gridMismatch(const VtermScreen& terminal, const uint8_t* grid,
                         const PresenterConfig& config, int cursorColumn, int cursorRow);
