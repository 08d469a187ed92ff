// Reads a terminal's bytes and prints, as JSON, the cells and cursor that an
// 80 x 25 libvterm terminal shows after them: what the screenshot draws. It
// fails, printing nothing, when the terminal did not know a control.
// Usage: vterm_cells [FILE]   (standard input without a file)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "console/vterm_screen.h"

namespace {

// The character as a JSON string: printable ASCII as it is, the rest as
// escapes (a pair of surrogates beyond the first 65536 code points).
std::string jsonCharacter(char32_t ch) {
  char text[32];
  if (ch >= 0x20 && ch < 0x7F && ch != U'"' && ch != U'\\') {
    std::snprintf(text, sizeof text, "\"%c\"", static_cast<char>(ch));
  } else if (ch < 0x10000) {
    std::snprintf(text, sizeof text, "\"\\u%04X\"", static_cast<unsigned>(ch));
  } else {
    unsigned above = static_cast<unsigned>(ch) - 0x10000;
    std::snprintf(text, sizeof text, "\"\\u%04X\\u%04X\"", 0xD800 + (above >> 10),
                  0xDC00 + (above & 0x3FF));
  }
  return text;
}

const char* jsonBool(bool value) {
  return value ? "true" : "false";
}

const char* shapeName(ShownCursor shape) {
  switch (shape) {
    case ShownCursor::underline:
      return "underline";
    case ShownCursor::bar:
      return "bar";
    case ShownCursor::block:
      break;
  }
  return "block";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "Usage: vterm_cells [FILE]\n";
    return 2;
  }
  std::string bytes;
  if (argc == 2) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "vterm_cells: cannot read " << argv[1] << "\n";
      return 1;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  VtermScreen terminal(TerminalOptions{true, true});
  terminal.feed(bytes);
  // A control the terminal did not know leaves its screen in doubt, and the
  // picture with it.
  std::string unknown = unknownControlsNote(terminal);
  if (!unknown.empty()) {
    std::cerr << "vterm_cells: " << unknown << "\n";
    return 1;
  }
  std::string out = "{\"cursor\": {\"column\": " + std::to_string(terminal.cursorColumn()) +
                    ", \"row\": " + std::to_string(terminal.cursorRow()) + ", \"shape\": \"" +
                    shapeName(terminal.cursorShape()) +
                    "\", \"visible\": " + jsonBool(terminal.cursorVisible()) + "},\n \"rows\": [\n";
  for (int row = 1; row <= ScreenRows; ++row) {
    out += "  [";
    for (int column = 1; column <= ScreenColumns; ++column) {
      ShownCell cell = terminal.cell(column, row);
      if (column > 1) out += ", ";
      out += "{\"ch\": " + jsonCharacter(cell.ch) + ", \"fg\": " + std::to_string(cell.fg) +
             ", \"bg\": " + std::to_string(cell.bg) + ", \"bold\": " + jsonBool(cell.bold) +
             ", \"underline\": " + jsonBool(cell.underline) +
             ", \"italic\": " + jsonBool(cell.italic) + ", \"reverse\": " + jsonBool(cell.reverse) +
             ", \"strike\": " + jsonBool(cell.strike) + ", \"font\": " + std::to_string(cell.font) +
             "}";
    }
    out += row < ScreenRows ? "],\n" : "]\n";
  }
  out += " ]}\n";
  std::cout << out;
  return 0;
}
