#include "terminal/cp437.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

namespace {

constexpr char32_t Glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Box drawing becomes + - |, shades and blocks #, accented letters their
// base letter; the rest a look-alike.
constexpr char AsciiStandIns[] =
    " @@v****#o#mfdd*><|!~S_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>###|++++++|+++++"
    "++++-++++++++-+++++++++++++#####"
    "aBGpSsutFOWd8fen=+><||/~o..vn2# ";
static_assert(sizeof AsciiStandIns == 257);

const std::array<std::string, 256>& utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int code = 0; code < 256; ++code) t[code] = utf8Text(Glyphs[code]);
    return t;
  }();
  return table;
}

const std::unordered_map<char32_t, uint8_t>& reverseTable() {
  static const std::unordered_map<char32_t, uint8_t> table = [] {
    std::unordered_map<char32_t, uint8_t> t;
    // Starting at 32 also makes a space give 32, although code 0 has the same glyph.
    for (int code = 32; code < 256; ++code)
      if (code != 127) t.emplace(Glyphs[code], static_cast<uint8_t>(code));
    return t;
  }();
  return table;
}

}  // namespace

bool isCp437Glyph(char32_t ch) {
  // Code 0 is skipped, yet a space is still found, at code 32.
  return std::find(std::begin(Glyphs) + 1, std::end(Glyphs), ch) != std::end(Glyphs);
}

// The lead byte carries the length mark and the top bits, and each later byte six more: U+20A7
// splits into 2, 2 and 0x27 and gives E2 82 A7. No NUL is added, so the caller has to use the
// returned length.
int encodeUtf8(char32_t ch, char* out) {
  int n = 0;
  auto put = [&](unsigned bits) { out[n++] = static_cast<char>(bits); };
  if (ch < 0x80) {
    put(ch);
  } else if (ch < 0x800) {
    put(0xC0 | ch >> 6);
    put(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    put(0xE0 | ch >> 12);
    put(0x80 | (ch >> 6 & 0x3F));
    put(0x80 | (ch & 0x3F));
  } else {
    put(0xF0 | ch >> 18);
    put(0x80 | (ch >> 12 & 0x3F));
    put(0x80 | (ch >> 6 & 0x3F));
    put(0x80 | (ch & 0x3F));
  }
  return n;
}

std::string utf8Text(char32_t ch) {
  char bytes[4];
  return std::string(bytes, static_cast<std::size_t>(encodeUtf8(ch, bytes)));
}

char32_t cp437ToUnicode(uint8_t code) {
  return Glyphs[code];
}

const std::string& cp437Utf8(uint8_t code) {
  return utf8Table()[code];
}

char cp437Ascii(uint8_t code) {
  return AsciiStandIns[code];
}

int unicodeToCp437(char32_t ch) {
  auto found = reverseTable().find(ch);
  return found == reverseTable().end() ? -1 : found->second;
}

// The lead byte is read before any length check, so i must lie inside text.
std::size_t utf8CharAt(std::string_view text, std::size_t i, char32_t& ch) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return ch = lead, 1;
  // 80 to BF only continue a character, C0 and C1 could only start overlong forms of ASCII, and F5
  // and above would pass U+10FFFF.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // Comes before the later bytes are read, so a sequence cut off by the end of text counts as no
  // character.
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms and surrogates are not characters.
  if (lead == 0xE0 && byte(i + 1) < 0xA0) return 0;
  // ED A0 would begin U+D800, the first surrogate.
  if (lead == 0xED && byte(i + 1) >= 0xA0) return 0;
  // F0 with less than 90 would encode a value below U+10000, which fits in three bytes.
  if (lead == 0xF0 && byte(i + 1) < 0x90) return 0;
  // F4 90 would begin U+110000, just past the last code point.
  if (lead == 0xF4 && byte(i + 1) >= 0x90) return 0;
  // The mask keeps the lead's own bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC then
  // grows from 2 to 0x82 to 0x20AC.
  ch = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) ch = ch << 6 | (byte(i + k) & 0x3F);
  return length;
}

std::string terminalLine(std::string_view text, bool utf8) {
  std::string out;
  char32_t ch = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The terminal would act on these instead of showing them, ESC and newline included.
    if (b < 0x20 || b == 0x7F) {
      out += '?';
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (std::size_t n = utf8 ? utf8CharAt(text, i, ch) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // Only one byte is used up, so decoding resumes right after it: E9 followed by 't' is not
      // valid UTF-8 and comes out as U+0398, or as 'O' without utf8, and then 't'.
      if (utf8)
        out += cp437Utf8(b);
      else
        out += cp437Ascii(b);
      ++i;
    }
  }
  return out;
}
