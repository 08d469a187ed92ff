// Code page 437, the character set of the screen's cells, and Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode code point shown for a cell's character (the display glyphs
// for 01h-1Fh and 7Fh, a space for 0).
char32_t cp437ToUnicode(uint8_t code);
// The same glyph in UTF-8, 1 to 3 bytes.
const std::string& cp437Utf8(uint8_t code);
// A printable ASCII character that stands in for the glyph where the terminal
// cannot show Unicode.
char cp437Ascii(uint8_t code);
// The code whose glyph is ch, or -1 when no cell shows it. Codes 1..31 and
// 127 are never returned: typed control characters are keys, not glyphs.
int unicodeToCp437(char32_t ch);
// Whether ch is the glyph of any code 1-255, the control codes' included.
bool isCp437Glyph(char32_t ch);

// The UTF-8 of a character (up to U+10FFFF): writes its 1 to 4 bytes at out
// and returns how many.
int encodeUtf8(char32_t ch, char* out);
std::string utf8Text(char32_t ch);
// The length of the valid UTF-8 character at text[i], which it puts in ch;
// 0 when the bytes there are no character (ch unchanged).
std::size_t utf8CharAt(std::string_view text, std::size_t i, char32_t& ch);

// A line of ordinary output made safe for a terminal: UTF-8 that is valid
// passes as it is (a file name from the command line), any other 8-bit byte
// shows as its code page 437 glyph (or its ASCII stand-in without utf8),
// and control characters become '?'.
std::string terminalLine(std::string_view text, bool utf8);
