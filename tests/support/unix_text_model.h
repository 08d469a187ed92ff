// A plain reading of Unix text, one character at a time, for the tests and
// fuzz targets to hold the reader to: which characters load, with which
// codes, what a refusal says and where, and the file a save writes.
//
// The codes come from the rules, not from the reader's tables: a character
// of one column takes the code whose glyph it is (Tab 9, form feed 12, and
// the glyphs of Tab, form feed and CR none); the characters with no such
// code below 127 or 250, up to 128 different ones, take the codes 127-255:
// each code page 437 character its own, the others the remaining codes
// (never 250) in the order 176-223, 127, 224-255, 128-175, in the order in
// which they first appear.
#pragma once

#include <string>
#include <string_view>

#include "buffer/unix_text.h"

struct ModelReading {
  bool refused = false;
  TextRefusal refusal;
  std::string text;          // the codes, each line ending in CR LF
  char32_t chars[256] = {};  // what each code of the text stands for
  bool crlf = false;
  bool bom = false;
  bool exact = true;  // line ends of one style, the last line ended
};

ModelReading readUnixTextPlainly(std::string_view bytes);

// The file a save of the model's text writes: every line end in the style
// of the first, a byte order mark when the file had one.
std::string modelSaved(const ModelReading& reading);

// The UTF-8 of a character.
std::string utf8Of(char32_t ch);
