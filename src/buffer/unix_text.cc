#include "buffer/unix_text.h"

#include <bit>
#include <cstring>

#include "console/cp437.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char32_t ByteOrderMark = 0xFEFF;
constexpr uint8_t Tab = 9;
// Every glyph beyond ASCII lies in one of these two ranges.
constexpr char32_t LowEnd = 0x800;
constexpr char32_t SymbolsStart = 0x2000;
constexpr char32_t SymbolsEnd = 0x2700;

struct Utf8Char {
  uint8_t size;
  char bytes[3];
};

struct Tables {
  uint8_t low[LowEnd];                         // U+0000..U+07FF: the code, or 0
  uint8_t symbols[SymbolsEnd - SymbolsStart];  // U+2000..U+26FF: the code, or 0
  Utf8Char chars[256];
};

Tables makeTables() {
  Tables t{};
  for (int code = 0; code < 256; ++code) {
    const std::string& glyph = cp437Utf8(static_cast<uint8_t>(code));
    t.chars[code].size = static_cast<uint8_t>(glyph.size());
    std::memcpy(t.chars[code].bytes, glyph.data(), glyph.size());
    // Code 0 shows a blank, the blank's own glyph; 9 and 13 are no glyphs here.
    if (code == 0 || code == Tab || code == '\r') continue;
    char32_t ch = cp437ToUnicode(static_cast<uint8_t>(code));
    if (ch >= 0x80 && ch < LowEnd) t.low[ch] = static_cast<uint8_t>(code);
    if (ch >= SymbolsStart && ch < SymbolsEnd)
      t.symbols[ch - SymbolsStart] = static_cast<uint8_t>(code);
  }
  t.chars[Tab] = Utf8Char{1, {'\t', 0, 0}};
  return t;
}

const Tables& tables() {
  static const Tables t = makeTables();
  return t;
}

bool isPlain(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F;
}

bool isControl(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
}

int codeIn(const Tables& t, char32_t ch) {
  if (ch < 0x80) return ch == '\t' || isPlain(static_cast<unsigned char>(ch)) ? int(ch) : -1;
  int code = 0;
  if (ch < LowEnd) code = t.low[ch];
  if (ch >= SymbolsStart && ch < SymbolsEnd) code = t.symbols[ch - SymbolsStart];
  return code == 0 ? -1 : code;
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 is printable ASCII. As signed bytes, 80h-FFh
// are negative, so one comparison finds them with the control characters.
unsigned plainMask(__m128i v) {
  __m128i printable = _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F));
  __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(del, printable)));
}
#endif

// The length of the run of printable ASCII at the start of bytes.
std::size_t plainRun(const char* bytes, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    unsigned mask = plainMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(mask));
  }
#endif
  while (i < size && isPlain(static_cast<unsigned char>(bytes[i]))) ++i;
  return i;
}

// Moves the run of printable ASCII at d[r..] down to d[w..]; most of a text
// is such runs, and they need no look at single bytes.
void movePlainRun(char* d, std::size_t size, std::size_t& r, std::size_t& w) {
#if defined(__SSE2__)
  // While nothing has shrunk, the run stays where it is.
  if (r == w) {
    std::size_t run = plainRun(d + r, size - r);
    r += run;
    w += run;
    return;
  }
  for (; r + 16 <= size; r += 16, w += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + r));
    unsigned mask = plainMask(v);
    if (mask != 0xFFFF) {
      auto run = static_cast<std::size_t>(std::countr_one(mask));
      std::memmove(d + w, d + r, run);
      r += run;
      w += run;
      return;
    }
    // The bytes stored over lie at or before the ones just loaded.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + w), v);
  }
#endif
  while (r < size && isPlain(static_cast<unsigned char>(d[r]))) d[w++] = d[r++];
}

enum class Sequence { complete, cutOff, invalid };

// Reads the UTF-8 sequence at the start of b, whose first byte is 80h or more.
// Overlong forms, surrogates and what lies beyond U+10FFFF are invalid.
Sequence readSequence(const unsigned char* b, std::size_t size, char32_t& ch, std::size_t& length) {
  unsigned char lead = b[0];
  if (lead < 0xC2 || lead > 0xF4) return Sequence::invalid;
  length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  ch = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= size) return Sequence::cutOff;
    if (b[k] < low || b[k] > high) return Sequence::invalid;
    ch = (ch << 6) | (b[k] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return Sequence::complete;
}

std::string hex(unsigned value, int digits) {
  std::string out;
  for (; value != 0 || digits > 0; value >>= 4, --digits)
    out.insert(out.begin(), "0123456789ABCDEF"[value & 15]);
  return out;
}

TextRefusal refusalAt(const UnixDecoder& decoder, std::size_t offset, TextRefusal::Kind kind) {
  TextRefusal refusal;
  refusal.kind = kind;
  refusal.line = decoder.line;
  refusal.column = decoder.column + static_cast<long>(offset) + 1;
  return refusal;
}

}  // namespace

std::string refusalText(const TextRefusal& refusal) {
  std::string where =
      "line " + std::to_string(refusal.line) + ", column " + std::to_string(refusal.column) + ": ";
  switch (refusal.kind) {
    case TextRefusal::Kind::noCode:
      return where + "U+" + hex(refusal.character, 4) + " cannot be edited";
    case TextRefusal::Kind::control:
      return where + "control character U+" + hex(refusal.character, 4);
    case TextRefusal::Kind::notUtf8:
      break;
  }
  return where + "not UTF-8 (byte " + hex(refusal.byte, 2) + ")";
}

std::string_view unixChar(uint8_t code) {
  const Utf8Char& ch = tables().chars[code];
  return std::string_view(ch.bytes, ch.size);
}

int unixCode(char32_t ch) {
  return codeIn(tables(), ch);
}

void appendUnixChars(std::string& out, std::string_view codes) {
  const Tables& t = tables();
  for (std::size_t i = 0; i < codes.size();) {
    std::size_t run = plainRun(codes.data() + i, codes.size() - i);
    out.append(codes.data() + i, run);
    i += run;
    if (i == codes.size()) break;
    const Utf8Char& ch = t.chars[static_cast<uint8_t>(codes[i++])];
    out.append(ch.bytes, ch.size);
  }
}

bool decodeUnixChars(std::string& text, std::size_t& decoded, UnixDecoder& decoder,
                     TextRefusal& refusal) {
  const Tables& t = tables();
  char* d = text.data();
  const std::size_t size = text.size();
  const std::size_t start = decoded;
  std::size_t r = start;
  std::size_t w = start;
  while (r < size) {
    movePlainRun(d, size, r, w);
    if (r == size) break;
    auto byte = static_cast<unsigned char>(d[r]);
    char32_t ch = byte;
    std::size_t length = 1;
    if (byte >= 0x80) {
      Sequence read =
          readSequence(reinterpret_cast<const unsigned char*>(d + r), size - r, ch, length);
      if (read == Sequence::cutOff) break;
      if (read == Sequence::invalid) {
        refusal = refusalAt(decoder, w - start, TextRefusal::Kind::notUtf8);
        refusal.byte = byte;
        return false;
      }
    } else if (byte == '\r' && r + 1 == size) {
      break;
    }
    int code = codeIn(t, ch);
    if (code < 0 && ch == ByteOrderMark && decoder.fileStart && r == start) {
      decoder.bom = true;
      r += length;
      continue;
    }
    if (code < 0) {
      refusal = refusalAt(decoder, w - start,
                          isControl(ch) ? TextRefusal::Kind::control : TextRefusal::Kind::noCode);
      refusal.character = ch;
      return false;
    }
    d[w++] = static_cast<char>(code);
    r += length;
  }
  std::size_t left = size - r;
  if (w != r) std::memmove(d + w, d + r, left);
  text.resize(w + left);
  if (r > start) decoder.fileStart = false;
  decoder.column += static_cast<long>(w - start);
  decoded = w;
  return true;
}

bool endUnixLine(std::string& text, std::size_t decoded, bool lfNext, UnixDecoder& decoder,
                 TextRefusal& refusal) {
  std::string_view rest = std::string_view(text).substr(decoded);
  bool crlf = rest == "\r" && lfNext;
  if (!rest.empty() && !crlf) {
    // A CR with no LF behind it, or a sequence that the line end cut off.
    bool cr = rest[0] == '\r';
    refusal = refusalAt(decoder, 0, cr ? TextRefusal::Kind::control : TextRefusal::Kind::notUtf8);
    refusal.character = cr ? U'\r' : 0;
    refusal.byte = cr ? 0 : static_cast<uint8_t>(rest[0]);
    return false;
  }
  if (lfNext && !decoder.lineEnded) {
    decoder.lineEnded = true;
    decoder.crlf = crlf;
  }
  text.resize(decoded);
  ++decoder.line;
  decoder.column = 0;
  decoder.fileStart = false;
  return true;
}
