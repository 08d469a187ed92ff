// The libvterm terminal that the presenter tests and the screenshot read.
#include "console/vterm_screen.h"

#include <vterm.h>

#include <cstdio>

#include "terminal/code_chars.h"
#include "terminal/cp437.h"

namespace {

// Feeds bytes to libvterm and turns the screen it keeps into plain values that tests can compare
// and print. While feed() or reset() runs, libvterm calls the functions below with the VtermScreen
// as user pointer, and they note cursor properties and controls it did not recognise. Cells and
// the cursor's position are not noted but read from libvterm when asked for. gridMismatch() brings
// both together: it looks at the noted controls first, then compares each cell with what cellFor()
// expects, then the cursor.
int onTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* screen = static_cast<VtermScreen*>(user);
  if (prop == VTERM_PROP_CURSORBLINK) screen->noteBlink(value->boolean != 0);
  if (prop == VTERM_PROP_CURSORVISIBLE) screen->noteVisible(value->boolean != 0);
  if (prop == VTERM_PROP_CURSORSHAPE) {
    // A shape that is neither underline nor left bar counts as a block.
    screen->noteShape(value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? ShownCursor::underline
                      : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? ShownCursor::bar
                                                                         : ShownCursor::block);
  }
  return 1;
}

// Byte 05h would be noted as "C0 05h". Returning 1 tells libvterm that the control was dealt with.
int onUnknownControl(unsigned char control, void* user) {
  char text[16];
  std::snprintf(text, sizeof text, "C0 %02Xh", control);
  static_cast<VtermScreen*>(user)->noteUnknown(text);
  return 1;
}

// The bytes come with a length and need not end in a zero, so the string is built from both.
int onUnknownEscape(const char* bytes, size_t length, void* user) {
  static_cast<VtermScreen*>(user)->noteUnknown("ESC " + std::string(bytes, length));
  return 1;
}

// Puts the sequence together again from its parsed parts: leader "?", argument 2 and command "c"
// give "CSI ?2c". Leader and intermediates may be null.
int onUnknownCsi(const char* leader, const long args[], int count, const char* intermediates,
                 char command, void* user) {
  std::string text = "CSI ";
  if (leader) text += leader;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ';';
    // An argument left out stays empty between its semicolons, as in "CSI ;5H". CSI_ARG takes off
    // the flag bit that libvterm keeps in the same number.
    if (!CSI_ARG_IS_MISSING(args[i])) text += std::to_string(CSI_ARG(args[i]));
  }
  if (intermediates) text += intermediates;
  text += command;
  static_cast<VtermScreen*>(user)->noteUnknown(text);
  return 1;
}

int onUnknownString(const char* command, size_t length, void* user) {
  static_cast<VtermScreen*>(user)->noteUnknown("string " + std::string(command, length));
  return 1;
}

// libvterm keeps the pointer to this table and does not copy it, so the table must outlive every
// terminal; the same holds for Fallbacks.
const VTermScreenCallbacks ScreenCallbacks = [] {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = onTermProp;
  return callbacks;
}();

const VTermParserCallbacks Fallbacks = [] {
  VTermParserCallbacks callbacks{};
  callbacks.control = onUnknownControl;
  callbacks.escape = onUnknownEscape;
  callbacks.csi = onUnknownCsi;
  callbacks.osc = onUnknownString;
  callbacks.dcs = onUnknownString;
  return callbacks;
}();

// The default is asked for first because it is a flag beside the colour's own value. After that,
// index 9 gives 9, while index 200 or an RGB colour gives -2.
int colourNumber(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return colour.indexed.idx;
  return -2;
}

}  // namespace

// The callbacks are set before reset(), since the reset itself reports cursor properties through
// them.
VtermScreen::VtermScreen(TerminalOptions options)
    : options_(options), vt_(vterm_new(ScreenRows, ScreenColumns)) {
  vterm_set_utf8(vt_, options_.utf8 ? 1 : 0);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &ScreenCallbacks, this);
  vterm_screen_set_unrecognised_fallbacks(screen_, &Fallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm's own bright colours for bold stay off: it keeps the bright
  // colour once bold is switched off again, which terminals do not. A cell
  // tells its colour and its boldness apart instead.
  reset();
}

// This frees the screen too, which belongs to vt_.
VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

// The parser keeps its state between calls, so a sequence cut in two is completed by the next
// feed.
void VtermScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

// The reset turns wrapping on again, so switching it off must follow. The list is cleared last, so
// that it starts empty whatever the steps before it noted.
void VtermScreen::reset() {
  vterm_screen_reset(screen_, 1);
  // libvterm wraps at the last column unless told otherwise.
  if (!options_.autoWrap) feed("\x1b[?7l");
  unknown_.clear();
}

ShownCell VtermScreen::cell(int column, int row) const {
  VTermScreenCell cell;
  // libvterm counts from 0 and takes the row first: cell(3, 1) reads row 0, column 2.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ShownCell shown;
  // An erased cell holds no character; it shows a blank. libvterm marks the
  // cell that the right half of a wide character covers with -1. Only the
  // characters up to the first 0 are filled in.
  if (cell.chars[0] == static_cast<uint32_t>(-1)) {
    shown.ch = 0;
  } else if (cell.chars[0] != 0) {
    shown.ch = cell.chars[0];
    // The bound is tested before the character is read, so a full cell ends the count without
    // reading past the array. A letter with one accent gives marks 1.
    while (shown.marks + 1 < VTERM_MAX_CHARS_PER_CELL && cell.chars[shown.marks + 1] != 0)
      ++shown.marks;
  }
  shown.fg = colourNumber(cell.fg, true);
  shown.bg = colourNumber(cell.bg, false);
  shown.bold = cell.attrs.bold != 0;
  shown.blink = cell.attrs.blink != 0;
  shown.underline = cell.attrs.underline != 0;
  shown.italic = cell.attrs.italic != 0;
  shown.reverse = cell.attrs.reverse != 0;
  shown.strike = cell.attrs.strike != 0;
  shown.font = static_cast<int>(cell.attrs.font);
  return shown;
}

// Asked of libvterm's state layer, which counts from 0.
int VtermScreen::cursorColumn() const {
  VTermPos at;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
  return at.col + 1;
}

int VtermScreen::cursorRow() const {
  VTermPos at;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
  return at.row + 1;
}

// For example, attribute 1Eh has foreground 14 and background 1. With 16 colours that is fg 11 (6
// becomes 3, plus 8) and bg 4; with 8 colours it is fg 3 in bold and bg 4.
ShownCell cellFor(const PresenterConfig& config, uint8_t code, uint8_t attr) {
  // The PC's colours by name: black, blue, green, cyan, red, magenta, brown
  // (the terminal's yellow) and light grey (its white), as the terminal numbers them.
  constexpr int TerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = attr & 0x0F;
  const bool bright = fg >= 8;
  ShownCell cell;
  cell.ch = config.utf8 ? codeCharacter(code) : static_cast<char32_t>(codeAscii(code));
  // A terminal of eight colours gets a bright foreground as bold instead.
  cell.fg = TerminalColour[fg & 7] + (bright && config.colours >= 16 ? 8 : 0);
  cell.bold = bright && config.colours < 16;
  // The top bit of the attribute means blink, so it is masked off here and the background has
  // eight colours only.
  cell.bg = TerminalColour[(attr >> 4) & 7];
  cell.blink = (attr & 0x80) != 0;
  return cell;
}

// A cell reads like "U+0041 fg 7 bg 0 bold". Marks are mentioned but not counted.
std::string describe(const ShownCell& cell) {
  char text[128];
  std::snprintf(text, sizeof text, "U+%04X%s fg %d bg %d%s%s%s%s%s%s",
                static_cast<unsigned>(cell.ch), cell.marks > 0 ? " with marks" : "", cell.fg,
                cell.bg, cell.bold ? " bold" : "", cell.blink ? " blink" : "",
                cell.underline ? " underline" : "", cell.italic ? " italic" : "",
                cell.reverse ? " reverse" : "", cell.strike ? " strike" : "");
  std::string described = text;
  if (cell.font != 0) described += " font " + std::to_string(cell.font);
  return described;
}

std::string unknownControlsNote(const VtermScreen& terminal) {
  if (terminal.unknownControls().empty()) return "";
  std::string note = "the terminal did not know";
  for (const std::string& control : terminal.unknownControls()) note += " " + control;
  return note;
}

// grid must hold two bytes, code then attribute, for each cell of the screen, row by row.
std::string gridMismatch(const VtermScreen& terminal, const uint8_t* grid,
                         const PresenterConfig& config, int cursorColumn, int cursorRow) {
  std::string unknown = unknownControlsNote(terminal);
  if (!unknown.empty()) return unknown;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      // In 80 columns, column 3 of row 2 starts at byte (80 + 2) * 2 = 164.
      const uint8_t* cell = grid + ((row - 1) * ScreenColumns + column - 1) * 2;
      ShownCell wanted = cellFor(config, cell[0], cell[1]);
      ShownCell shown = terminal.cell(column, row);
      // Every field takes part, so a stray underline, mark or font is a mismatch even where
      // character and colours agree.
      if (shown == wanted) continue;
      char where[96];
      std::snprintf(where, sizeof where, "cell %d,%d (code %02Xh in %02Xh) shows ", column, row,
                    cell[0], cell[1]);
      return where + describe(shown) + ", the grid wants " + describe(wanted);
    }
  }
  if (!terminal.cursorVisible()) return "the cursor is hidden";
  if (terminal.cursorColumn() != cursorColumn || terminal.cursorRow() != cursorRow) {
    char where[96];
    std::snprintf(where, sizeof where, "the cursor stands at %d,%d, the grid wants it at %d,%d",
                  terminal.cursorColumn(), terminal.cursorRow(), cursorColumn, cursorRow);
    return where;
  }
  return "";
}
