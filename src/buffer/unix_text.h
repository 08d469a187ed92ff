// Unix text: each code of the editor is the one Unicode character whose glyph
// the screen shows for it, in UTF-8. Code 9 is the Tab character, and code 13
// is no character of a text: it is the first half of the paragraph mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Why a Unix text cannot be edited, and where: the line and the column from
// 1, the column in characters of that file line (a byte order mark does not
// count); for bytes that are not UTF-8, the column where they begin.
struct TextRefusal {
  enum class Kind { noCode, control, notUtf8 };
  Kind kind = Kind::noCode;
  long line = 0;
  long column = 0;
  char32_t character = 0;  // noCode and control
  uint8_t byte = 0;        // notUtf8: the first byte of the bad sequence

  bool operator==(const TextRefusal&) const = default;
};

// "line 3, column 7: U+2019 cannot be edited", "line 3, column 7: control
// character U+0001" or "line 3, column 7: not UTF-8 (byte FF)".
std::string refusalText(const TextRefusal& refusal);

// The UTF-8 of a code. Codes 0 and 13 never stand in a text as characters;
// should one turn up, it is written as the glyph the screen shows for it.
std::string_view unixChar(uint8_t code);
// The code of a character, or -1 when it has none: a control character
// other than Tab, the glyphs of codes 9 and 13, and whatever the screen
// cannot show.
int unixCode(char32_t ch);

// Appends the UTF-8 of each code.
void appendUnixChars(std::string& out, std::string_view codes);

// What reading a Unix text carries from one piece of a file line to the next
// and from one line to the next.
struct UnixDecoder {
  long line = 1;          // the file line being read
  long column = 0;        // characters of that line decoded so far
  bool fileStart = true;  // nothing decoded yet: a byte order mark may come
  bool bom = false;
  bool lineEnded = false;  // a line end was seen, and crlf tells its style
  bool crlf = false;
  // The bytes at the end of the last piece that only the next one can
  // complete: a character cut off, or a CR whose LF may follow.
  uint8_t carry[4] = {};
  uint8_t carried = 0;
  TextRefusal refusal;  // why the text was refused
};

struct Decoded {
  std::size_t taken;    // bytes used up
  std::size_t written;  // codes written
  bool refused;         // the decoder's refusal says why
};

// Decodes the bytes of a file line, up to an LF, which it does not take, or
// to their end: each character becomes its code at out, which has room for
// as many codes as there are bytes.
Decoded decodeUnixChars(std::string_view bytes, char* out, UnixDecoder& decoder);

// The decoder takes blocks of Latin text with the processor's 512-bit byte
// instructions where it has them; a test turns that off, to check the way
// every processor goes, and on again. Returns whether they were in use.
bool allowWideDecoding(bool allowed);

// The file line whose bytes were decoded has ended, at an LF when lfNext,
// else at the end of the file. False when that leaves a CR without its LF,
// or a character cut off.
bool endUnixLine(bool lfNext, UnixDecoder& decoder);
