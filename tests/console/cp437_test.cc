#include "terminal/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// The IBM PC display set, 16 code points a row from the code in front;
// 20h-7Eh are ASCII and left out, 7Fh stands alone.
constexpr const char* DisplaySet =
    "00: 0020 263A 263B 2665 2666 2663 2660 2022 25D8 25CB 25D9 2642 2640 266A 266B 263C\n"
    "10: 25BA 25C4 2195 203C 00B6 00A7 25AC 21A8 2191 2193 2192 2190 221F 2194 25B2 25BC\n"
    "7F: 2302\n"
    "80: 00C7 00FC 00E9 00E2 00E4 00E0 00E5 00E7 00EA 00EB 00E8 00EF 00EE 00EC 00C4 00C5\n"
    "90: 00C9 00E6 00C6 00F4 00F6 00F2 00FB 00F9 00FF 00D6 00DC 00A2 00A3 00A5 20A7 0192\n"
    "A0: 00E1 00ED 00F3 00FA 00F1 00D1 00AA 00BA 00BF 2310 00AC 00BD 00BC 00A1 00AB 00BB\n"
    "B0: 2591 2592 2593 2502 2524 2561 2562 2556 2555 2563 2551 2557 255D 255C 255B 2510\n"
    "C0: 2514 2534 252C 251C 2500 253C 255E 255F 255A 2554 2569 2566 2560 2550 256C 2567\n"
    "D0: 2568 2564 2565 2559 2558 2552 2553 256B 256A 2518 250C 2588 2584 258C 2590 2580\n"
    "E0: 03B1 00DF 0393 03C0 03A3 03C3 00B5 03C4 03A6 0398 03A9 03B4 221E 03C6 03B5 2229\n"
    "F0: 2261 00B1 2265 2264 2320 2321 00F7 2248 00B0 2219 00B7 221A 207F 00B2 25A0 00A0\n";

// Finds the row whose range holds the code and reads its four hex digits. 82h falls in row 80 at
// offset 2, so the digits start at 4 + 5 * 2 = 14 and give 00E9. The rows and the ASCII range
// cover 0 to 255; a code outside that gives 0.
char32_t expectedGlyph(int code) {
  if (code >= 0x20 && code <= 0x7E) return static_cast<char32_t>(code);
  std::istringstream in(DisplaySet);
  for (std::string line; std::getline(in, line);) {
    int base = std::stoi(line.substr(0, 2), nullptr, 16);
    // The prefix "80:" takes 3 characters and each entry 5, its space included: 83 characters make
    // 16 entries, the 8 of the 7F row make 1.
    int count = static_cast<int>(line.size() - 3) / 5;
    if (code < base || code >= base + count) continue;
    return static_cast<char32_t>(std::stoi(line.substr(4 + 5 * (code - base), 4), nullptr, 16));
  }
  return 0;
}

char32_t decodeUtf8(const std::string& s) {
  // Through unsigned char first: where char is signed, C3h would otherwise widen to a huge value.
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  // C3 A9 gives (3 << 6) | 29h = E9h.
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0)
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  // No glyph in the table has this value, so an empty string or one of the wrong length fails the
  // comparison.
  return 0xFFFFFFFF;
}

std::string hexCode(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", code);
  return text;
}

}  // namespace

TEST(Cp437, EveryCodeShowsItsGlyph) {
  // An int counter, since a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(hexCode(code));
    EXPECT_EQ(cp437ToUnicode(static_cast<uint8_t>(code)), expectedGlyph(code));
    EXPECT_EQ(decodeUtf8(cp437Utf8(static_cast<uint8_t>(code))), expectedGlyph(code));
  }
}

TEST(Cp437, TheGlyphsTheEditorReliesOn) {
  EXPECT_EQ(cp437Utf8(0), " ");
  EXPECT_EQ(cp437Utf8(20), "\u00B6");
  EXPECT_EQ(cp437Utf8(250), "\u00B7");
  EXPECT_EQ(cp437Utf8(9), "\u25CB");
  EXPECT_EQ(cp437Utf8(130), "\u00E9");
}

TEST(Cp437, TypedCharactersFindTheirCode) {
  // Starts at 20h because code 0 also shows a blank, and a typed blank must give 32. Code 255 has
  // a glyph of its own, 00A0, so it still maps back to itself.
  for (int code = 0x20; code < 256; ++code) {
    if (code == 0x7F) continue;
    SCOPED_TRACE(hexCode(code));
    EXPECT_EQ(unicodeToCp437(expectedGlyph(code)), code);
  }
  EXPECT_EQ(unicodeToCp437(U'\u00E9'), 130);
  EXPECT_EQ(unicodeToCp437(U' '), 32);
}

TEST(Cp437, CharactersWithoutACodeAreNotTyped) {
  struct Case {
    char32_t ch;
    const char* what;
  };
  // The glyphs of the control codes and of 7Fh stand for keys, which the
  // keys themselves give; a character outside the set has no code at all.
  const Case cases[] = {{U'\u263A', "glyph of 01h"},
                        {U'\u25CB', "glyph of 09h (Tab)"},
                        {U'\u00B6', "glyph of 14h"},
                        {U'\u2302', "glyph of 7Fh"},
                        {U'\u4E2D', "a CJK character"},
                        {U'\u20AC', "the euro sign"},
                        {0, "NUL"},
                        {U'\U0001F600', "an emoji"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unicodeToCp437(c.ch), -1);
  }
}

TEST(Cp437, AsciiStandInsArePrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(hexCode(code));
    char c = cp437Ascii(static_cast<uint8_t>(code));
    EXPECT_GE(c, 0x20);
    EXPECT_LE(c, 0x7E);
    if (code >= 0x20 && code <= 0x7E) {
      EXPECT_EQ(c, code);
    }
  }
  struct Case {
    uint8_t code;
    char standIn;
  };
  const Case cases[] = {{0, ' '},   {250, '.'}, {20, '~'},  {9, 'o'},   {130, 'e'},
                        {196, '-'}, {179, '|'}, {218, '+'}, {219, '#'}, {255, ' '}};
  for (const Case& c : cases) {
    SCOPED_TRACE(hexCode(c.code));
    EXPECT_EQ(cp437Ascii(c.code), c.standIn);
  }
}

TEST(Cp437, OrdinaryLinesAreSafeForTheTerminal) {
  struct Case {
    const char* what;
    std::string text;
    bool utf8;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text", "notes.txt not found !", true, "notes.txt not found !"},
      {"a UTF-8 file name", "caf\xc3\xa9.txt", true, "caf\xc3\xa9.txt"},
      {"a code page 437 byte", "caf\x82.txt", true, "caf\xc3\xa9.txt"},
      {"a UTF-8 lead byte without its rest", "a\xc3", true, "a\xe2\x94\x9c"},
      {"an overlong form", "\xc0\xaf", true, "\xe2\x94\x94\xc2\xbb"},
      {"a surrogate", "\xed\xa0\x80", true, "\xcf\x86\xc3\xa1\xc3\x87"},
      {"control characters", "a\x1b[2Jb\x07\r\x7f", true, "a?[2Jb???"},
      {"without UTF-8", "caf\x82 \xc3\xa9", false, "cafe +-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(terminalLine(c.text, c.utf8), c.shown);
  }
}
