// Unix text: each code of the editor stands for one Unicode character of the
// text, in UTF-8, as the text's own table says. A table starts as the glyphs
// the screen shows (code page 437), with Tab as code 9, form feed as code 12,
// and code 13 as no character: it is the first half of the paragraph mark.
// The codes 127-255 whose own character a text does not hold are given, as
// they are needed, to the characters of one column that have no code; the
// blank's glyph, code 250, is never given, so that a blank always shows as
// one. The codes below 127 are never given.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Why a Unix text cannot be edited, and where: the line and the column from
// 1, the column in characters of that file line (a byte order mark does not
// count); for bytes that are not UTF-8, the column where they begin.
struct TextRefusal {
  enum class Kind { noCode, control, notUtf8, twoColumns, combining, noColumn, tableFull };
  Kind kind = Kind::noCode;
  long line = 0;
  long column = 0;
  char32_t character = 0;  // all but notUtf8
  uint8_t byte = 0;        // notUtf8: the first byte of the bad sequence

  bool operator==(const TextRefusal&) const = default;
};

// How many codes a table has to give: 127-255 but 250.
constexpr int GivableCodes = 128;

// Why a character has no code, without its place: "U+4E2D takes two
// columns", "control character U+0001", "U+0436 finds no free code: all 128
// are taken" and so on. Not for notUtf8.
std::string characterRefusal(TextRefusal::Kind kind, char32_t character);
// "U+00E9".
std::string characterName(char32_t character);
// "line 3, column 7: " and the reason: characterRefusal's, or "not UTF-8
// (byte FF)".
std::string refusalText(const TextRefusal& refusal);

struct Utf8Char {
  uint8_t size;
  char bytes[4];
};

// Where the decoder looks characters up directly: U+0000-U+2FFF.
constexpr char32_t NearEnd = 0x3000;

// A text's table of characters. A plain record: copied, it is the same
// table, so a load that fails can give the old text its old one back.
struct CodeTable {
  char32_t chars[256];  // the character of each code; 0 for 0 and 13, none
  Utf8Char utf8[256];   // its bytes in the file
  // Codes 127-255: given to a character of the text's own, and those whose
  // own character the text holds or has held.
  std::bitset<256> given;
  std::bitset<256> used;
  // The characters that were given codes, in the order they first came.
  char32_t givenChars[GivableCodes];
  int givenCount;
  // A character came whose own code was given already, while a file was
  // read: it holds another code until settleCodes gives it its own.
  bool displaced;
  // The code of each character up to U+2FFF that the decoder may take
  // without a closer look (ASCII aside): those below 127 from the start, and
  // the others once they have come; 0 for the rest.
  uint8_t near[NearEnd];
};

// The table a text starts with.
const CodeTable& startCodeTable();

// The UTF-8 of a code. Codes 0 and 13 never stand in a text as characters;
// should one turn up, it is written as the glyph the screen shows for it.
std::string_view unixChar(const CodeTable& table, uint8_t code);
// The code of a character in the table, or -1 when it has none.
int tableCode(const CodeTable& table, char32_t ch);
// The character's code; one that has none is given the first free code, in
// the order 176-223, 127, 224-255, 128-175. On -1, why tells why it has none.
int codeFor(CodeTable& table, char32_t ch, TextRefusal::Kind& why);
// A code typed into the text: its own character is now the text's.
void noteTypedCode(CodeTable& table, uint8_t code);
// After a file was read whole: when a character took another code because
// its own was given already, every character of codes 127-255 whose own
// code it is takes that code, and the characters given codes take the free
// codes in their order. Returns false when no code moves; else map tells
// what each code of the text read becomes.
bool settleCodes(CodeTable& table, uint8_t map[256]);

// Makes the screen show each code as its character in the table.
void showCodeTable(const CodeTable& table);

// Appends the UTF-8 of each code.
void appendUnixChars(std::string& out, std::string_view codes, const CodeTable& table);

// What reading a Unix text carries from one piece of a file line to the next
// and from one line to the next, and the table the text builds.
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
  CodeTable table = startCodeTable();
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
