#include "buffer/unix_text.h"

#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "buffer/char_classes.h"
#include "terminal/code_chars.h"
#include "terminal/cp437.h"

// MURVANE_NO_SIMD builds the plain loops alone, so that a test can run them.
#if defined(__SSE2__) && !defined(MURVANE_NO_SIMD)
#define MURVANE_TEXT_SSE2 1
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(MURVANE_NO_SIMD)
#define MURVANE_WIDE_BLOCKS 1
#include <immintrin.h>
#endif

namespace {

constexpr char32_t ByteOrderMark = 0xFEFF;
constexpr uint8_t Tab = 9;
constexpr uint8_t FormFeed = 12;
constexpr uint8_t BlankGlyphCode = 250;
constexpr int FirstGivable = 127;

Utf8Char utf8Of(char32_t ch) {
  Utf8Char out{};
  out.size = static_cast<uint8_t>(encodeUtf8(ch, out.bytes));
  return out;
}

// The character each code stands for at the start: its glyph, but Tab and
// form feed for 9 and 12, and none for 0 and 13.
char32_t startChar(int code) {
  if (code == Tab || code == FormFeed) return static_cast<char32_t>(code);
  if (code == 0 || code == '\r') return 0;
  return cp437ToUnicode(static_cast<uint8_t>(code));
}

CodeTable makeStartTable() {
  CodeTable t{};
  for (int code = 0; code < 256; ++code) {
    char32_t ch = startChar(code);
    t.chars[code] = ch;
    // Codes 0 and 13 write the glyph the screen shows for them.
    t.utf8[code] = utf8Of(ch != 0 ? ch : cp437ToUnicode(static_cast<uint8_t>(code)));
    if (code < FirstGivable && ch >= 0x80 && ch < NearEnd) t.near[ch] = static_cast<uint8_t>(code);
  }
  return t;
}

// The code each character has at the start, 1-255; the ASCII characters
// aside.
const std::unordered_map<char32_t, uint8_t>& startCodes() {
  static const std::unordered_map<char32_t, uint8_t> codes = [] {
    std::unordered_map<char32_t, uint8_t> m;
    for (int code = 1; code < 256; ++code)
      if (char32_t ch = startChar(code); ch >= 0x80) m.emplace(ch, static_cast<uint8_t>(code));
    return m;
  }();
  return codes;
}

int ownCode(char32_t ch) {
  auto found = startCodes().find(ch);
  return found == startCodes().end() ? -1 : found->second;
}

// The order in which free codes are given: first the box drawing, shades and
// blocks, which texts seldom hold, then the house, the Greek letters and the
// signs of mathematics, and the Latin letters last.
const std::array<uint8_t, GivableCodes>& givingOrder() {
  static const std::array<uint8_t, GivableCodes> order = [] {
    std::array<uint8_t, GivableCodes> o{};
    std::size_t n = 0;
    auto add = [&](int from, int to) {
      for (int code = from; code <= to; ++code)
        if (code != BlankGlyphCode) o[n++] = static_cast<uint8_t>(code);
    };
    add(0xB0, 0xDF);
    add(0x7F, 0x7F);
    add(0xE0, 0xFF);
    add(0x80, 0xAF);
    return o;
  }();
  return order;
}

int firstFreeCode(const CodeTable& t) {
  for (uint8_t code : givingOrder())
    if (!t.given[code] && !t.used[code]) return code;
  return -1;
}

void setChar(CodeTable& t, int code, char32_t ch) {
  t.chars[code] = ch;
  t.utf8[code] = utf8Of(ch);
}

void give(CodeTable& t, int code, char32_t ch) {
  setChar(t, code, ch);
  t.given[code] = true;
  t.givenChars[t.givenCount++] = ch;
}

TextRefusal::Kind refusalKind(CharClass kind) {
  switch (kind) {
    case CharClass::control:
      return TextRefusal::Kind::control;
    case CharClass::twoColumns:
      return TextRefusal::Kind::twoColumns;
    case CharClass::combining:
      return TextRefusal::Kind::combining;
    case CharClass::noColumn:
      return TextRefusal::Kind::noColumn;
    case CharClass::notCharacter:
    case CharClass::oneColumn:
      break;
  }
  return TextRefusal::Kind::noCode;
}

bool isPlain(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F;
}

bool isAsciiCode(char32_t ch) {
  return ch == Tab || ch == FormFeed || isPlain(static_cast<unsigned char>(ch));
}

// The code the decoder takes without a closer look, or -1.
int nearCode(const CodeTable& t, char32_t ch) {
  if (ch < 0x80) return isAsciiCode(ch) ? int(ch) : -1;
  int code = ch < NearEnd ? t.near[ch] : 0;
  return code == 0 ? -1 : code;
}

// Where the fast loops stand in the bytes and in the codes.
struct Cursor {
  std::size_t r;  // bytes used up
  std::size_t w;  // codes written
};

// Whether the byte continues a character of UTF-8: 80h-BFh.
bool follows(unsigned char byte) {
  return (byte & 0xC0u) == 0x80;
}

// The code and the length of the character at b, whose first byte is not
// printable ASCII and which has one or two more bytes readable behind it,
// for the characters U+0080-U+07FF and U+1000-U+2FFF that the table lets the
// decoder take without a closer look; code 0 for anything else. The
// three-byte characters are those of the leads E1h and E2h, whose
// continuations can be any: no overlong form or surrogate lies among them.
// The length decides a branch, not arithmetic, so that the processor need
// not wait for the bytes to know where the next character is.
struct NearChar {
  uint8_t code;
  std::size_t length;
};

[[gnu::always_inline]] inline NearChar nearChar(const CodeTable& t, const unsigned char* b) {
  unsigned index = 0;  // near[0] is 0
  if (b[0] < 0xE0) {
    if (b[0] >= 0xC2 && follows(b[1])) index = (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
    return NearChar{t.near[index], 2};
  }
  if (b[0] - 0xE1u < 2u && follows(b[1]) && follows(b[2]))
    index = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
  return NearChar{t.near[index], 3};
}

#if defined(MURVANE_TEXT_SSE2)
// FFh for each byte of the 16 that is printable ASCII, else 0. As signed
// bytes, 80h-FFh are negative, so one comparison finds them with the control
// characters.
__m128i plainBytes(__m128i v) {
  __m128i printable = _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F));
  __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
  return _mm_andnot_si128(del, printable);
}

// Bit i set when byte i of the 16 is printable ASCII.
unsigned plainMask(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(plainBytes(v)));
}

__m128i load16(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

void copy64(const unsigned char* from, char* to) {
  for (int k = 0; k < 64; k += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), load16(from + k));
}

// Bit i set when byte i of the 64 is not printable ASCII; in controls, when
// it is a control character; count, how many are set.
uint64_t specialMask64(const unsigned char* bytes, uint64_t& controls, std::size_t& count) {
  uint64_t mask = 0;
  uint64_t high = 0;
  __m128i plainCounts = _mm_setzero_si128();  // the plain bytes of each of the 16 columns
  for (int k = 0; k < 64; k += 16) {
    __m128i v = load16(bytes + k);
    __m128i plain = plainBytes(v);
    plainCounts = _mm_sub_epi8(plainCounts, plain);
    mask |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(plain))} << k;
    high |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(v))} << k;
  }
  __m128i sums = _mm_sad_epu8(plainCounts, _mm_setzero_si128());
  count = 64 - static_cast<std::size_t>(_mm_cvtsi128_si32(sums) +
                                        _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  controls = ~mask & ~high;
  return ~mask;
}

// How far the narrow loops may read from a block's start: its 64 bytes, a
// character that begins in its last byte, and the 64 bytes copied behind
// that.
constexpr std::size_t NarrowReach = 64 + 2 + 64 + 6;

// A block of 64 bytes at c dense with characters, taken one after the other;
// a character that begins in the block may end behind it. False, with c in
// front of it, at the first byte that nearChar does not take.
bool decodeDenseBlock(const CodeTable& t, const unsigned char* in, Cursor& c, char* out) {
  const unsigned char* block = in + c.r;
  uint64_t controls = 0;
  std::size_t count = 0;
  uint64_t special = specialMask64(block, controls, count);
  std::size_t w = c.w;
  copy64(block, out + w);
  std::size_t start = 0;
  while (special != 0) {
    auto at = static_cast<std::size_t>(std::countr_zero(special));
    w += at - start;
    NearChar ch = nearChar(t, block + at);
    if (ch.code == 0) {
      c = Cursor{c.r + at, w};
      return false;
    }
    out[w++] = static_cast<char>(ch.code);
    start = at + ch.length;
    copy64(block + start, out + w);
    // The character's bytes are the lowest set.
    special &= special - 1;
    special &= special - 1;
    if (ch.length == 3) special &= special - 1;
  }
  std::size_t end = std::max<std::size_t>(start, 64);
  c = Cursor{c.r + end, w + (end - start)};
  return true;
}

// Decodes at most `most` chunks of up to 16 blocks of 64 bytes from c, while
// NarrowReach bytes stay readable from a block's start, that hold only
// printable ASCII and characters that nearChar takes, the bulk of
// most texts; stops in front of anything else. A chunk ends with the first
// block that holds a control character, such as the LF that ends a line.
//
// The places of the bytes that are not printable ASCII are listed for the
// whole chunk first, the same work for every block; then the characters are
// decoded in one loop, each run between two copied 64 bytes at a time and
// the next run stored over what went too far. So the processor mispredicts
// the end of a loop once a chunk, not once a block. A block with more than
// 16 bytes that are not ASCII (eight characters of two bytes) ends the
// chunk, and the 64 bytes from the first not decoded yet are decoded on
// their own.
Cursor decodeNarrowBlocks(const CodeTable& t, const unsigned char* in, std::size_t size, Cursor c,
                          char* out, std::size_t most) {
  constexpr std::size_t ChunkBlocks = 16;
  constexpr std::size_t DenseBytes = 16;  // more bytes that are not ASCII make a dense block
  const unsigned char* base = in + c.r;
  const std::size_t limit = size - c.r;
  std::size_t from = 0;  // the first byte not decoded yet
  std::size_t w = c.w;
  uint32_t places[ChunkBlocks * DenseBytes + 24];
  for (std::size_t o = 0; most > 0; --most) {
    std::size_t n = 0;
    std::size_t end = o;
    bool dense = false;
    for (std::size_t b = 0; b < ChunkBlocks && end + NarrowReach <= limit; ++b) {
      uint64_t controls = 0;
      std::size_t count = 0;
      uint64_t m = specialMask64(base + end, controls, count);
      if (m == 0) {
        end += 64;
        continue;
      }
      if (count > DenseBytes) {
        dense = true;
        break;
      }
      uint32_t* p = places + n;
      auto at = static_cast<uint32_t>(end);
      // Eight places at a time whatever the block holds, so that no branch
      // depends on it for most blocks; those past the count are overwritten
      // or never read. (With the top bit set the count of zeros needs no
      // case for none.)
      for (std::size_t k = 0; k < DenseBytes; k += 8) {
        for (std::size_t j = k; j < k + 8; ++j) {
          p[j] = at + static_cast<uint32_t>(std::countr_zero(m | uint64_t{1} << 63));
          m &= m - 1;
        }
        if (count <= k + 8) break;
      }
      n += count;
      end += 64;
      if (controls != 0) break;
    }
    if (end == o && !dense) break;
    places[n] = places[n + 1] = places[n + 2] = static_cast<uint32_t>(end + 64);
    std::size_t i = 0;
    while (places[i] < from) ++i;  // the continuations of the last chunk's last character
    while (i < n) {
      std::size_t at = places[i];
      std::size_t run = at - from;
      copy64(base + from, out + w);
      for (std::size_t k = 64; k < run; k += 64) copy64(base + from + k, out + w + k);
      w += run;
      NearChar ch = nearChar(t, base + at);
      if (ch.code == 0) return Cursor{c.r + at, w};
      out[w++] = static_cast<char>(ch.code);
      from = at + ch.length;
      i += ch.length;
    }
    if (dense) {
      // The 64 bytes from the first not decoded, which reach into the dense
      // block, at once; the next chunk starts behind them.
      Cursor at{c.r + from, w};
      if (from + NarrowReach > limit || !decodeDenseBlock(t, in, at, out)) return at;
      from = at.r - c.r;
      w = at.w;
      end = from;
    }
    o = end;
  }
  return Cursor{c.r + from, w};
}
#endif

#if defined(MURVANE_WIDE_BLOCKS)
#define MURVANE_WIDE_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")))

// The codes of the characters that begin where others is set: those of
// each 64-character page of the table in turn, a page for each lead of two
// bytes, and for each lead of three (E1h, E2h) and the byte after it.
MURVANE_WIDE_TARGET __m512i pageCodes(const CodeTable& t, const unsigned char* block,
                                      uint64_t others, __m512i v, __m512i next, __m512i codes) {
  const __m512i six = _mm512_set1_epi8(0x3F);
  uint64_t lead3 = others & _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(-32));  // E0h up
  __m512i last = _mm512_loadu_si512(block + 2);
  // A lead of two bytes has the page of its five bits, one of three that of
  // its last two bits and the next byte's six; the character's place in
  // the page is the last byte's six.
  __m512i page = _mm512_mask_blend_epi8(
      lead3, _mm512_and_si512(v, _mm512_set1_epi8(0x1F)),
      _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(v, _mm512_set1_epi8(0x03)), 6),
                      _mm512_and_si512(next, six)));
  __m512i within =
      _mm512_mask_blend_epi8(lead3, _mm512_and_si512(next, six), _mm512_and_si512(last, six));
  do {
    const unsigned char* b = block + std::countr_zero(others);
    unsigned number = b[0] < 0xE0 ? (b[0] & 0x1Fu) : ((b[0] & 0x03u) << 6 | (b[1] & 0x3Fu));
    uint64_t same =
        _mm512_mask_cmpeq_epi8_mask(others, page, _mm512_set1_epi8(static_cast<char>(number)));
    __m512i table = _mm512_loadu_si512(t.near + number * 64);
    codes = _mm512_mask_permutexvar_epi8(codes, same, within, table);
    others &= ~same;
  } while (others != 0);
  return codes;
}

// Where the processor has the 512-bit byte instructions, a block of 64 bytes
// of printable ASCII and characters that nearChar takes is decoded
// in a few instructions: the codes of all leads are looked up at once and
// the continuation bytes squeezed out. The Latin letters of most European
// languages, U+0080-U+017F (leads C2h-C5h), take two lookups of 128 codes;
// the others (Greek, Cyrillic, the punctuation and signs of U+2000-U+2FFF)
// a page of 64 codes at a time, in blocks that the first kind of loop hands
// on to the second. Decodes such blocks at c while 64 more bytes stay
// readable behind them; stops in front of any other block, and the second
// kind after a few blocks without those others.
template <bool AllPages>
MURVANE_WIDE_TARGET Cursor wideBlocks(const CodeTable& t, const unsigned char* in, std::size_t size,
                                      Cursor c, char* out) {
  const __m512i latin1Low = _mm512_loadu_si512(t.near + 0x80);
  const __m512i latin1High = _mm512_loadu_si512(t.near + 0xC0);
  const __m512i latinALow = _mm512_loadu_si512(t.near + 0x100);
  const __m512i latinAHigh = _mm512_loadu_si512(t.near + 0x140);
  constexpr int Calm = 8;  // blocks without others that end the second kind
  int calm = 0;
  std::size_t r = c.r;
  std::size_t w = c.w;
  uint64_t carried = 0;  // the continuations of the last block's last character
  for (; r + 128 <= size; r += 64) {
    __m512i v = _mm512_loadu_si512(in + r);
    __m512i next = _mm512_loadu_si512(in + r + 1);
    uint64_t plain = _mm512_cmpgt_epi8_mask(v, _mm512_set1_epi8(0x1F)) &
                     _mm512_cmpneq_epi8_mask(v, _mm512_set1_epi8(0x7F));
    uint64_t cont = _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(-64));  // 80h-BFh
    uint64_t contNext = _mm512_cmplt_epi8_mask(next, _mm512_set1_epi8(-64));
    uint64_t latin = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(-62)),
                                            _mm512_set1_epi8(4));  // C2h-C5h
    // The place among 128 characters: the lead's last bit, the next byte's
    // six; C2h and C3h have their second bit set, C4h and C5h not.
    __m512i index =
        _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(v, 6), _mm512_set1_epi8(0x40)),
                        _mm512_and_si512(next, _mm512_set1_epi8(0x3F)));
    __m512i codes = _mm512_mask_blend_epi8(_mm512_test_epi8_mask(v, _mm512_set1_epi8(2)),
                                           _mm512_permutex2var_epi8(latinALow, index, latinAHigh),
                                           _mm512_permutex2var_epi8(latin1Low, index, latin1High));
    uint64_t leads = latin;
    uint64_t expected = latin << 1 | carried;
    uint64_t cutOff = latin & ~contNext;  // a lead whose continuation is missing
    uint64_t lead3 = 0;
    if constexpr (AllPages) {
      uint64_t lead2 = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(-62)),
                                              _mm512_set1_epi8(0x1E));  // C2h-DFh
      lead3 = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(-31)),
                                     _mm512_set1_epi8(2));  // E1h, E2h
      leads = lead2 | lead3;
      if (uint64_t others = leads & ~latin; others != 0) {
        codes = pageCodes(t, in + r, others, v, next, codes);
        calm = 0;
      } else if (++calm == Calm) {
        break;
      }
      uint64_t contLast = contNext >> 1 | uint64_t{follows(in[r + 65])} << 63;
      expected = leads << 1 | lead3 << 2 | carried;
      cutOff = (leads & ~contNext) | (lead3 & ~contLast);
    }
    uint64_t none = _mm512_mask_cmpeq_epi8_mask(leads, codes, _mm512_setzero_si512());
    // Every lead is followed by its continuations, every continuation
    // belongs to a lead (the last block's, for the first bytes), every
    // character has a code; the block is decoded up to the first byte where
    // that fails.
    uint64_t bad = ~(plain | cont | leads) | cutOff | (cont ^ expected) | none;
    uint64_t taken = bad == 0 ? ~uint64_t{0} : (uint64_t{1} << std::countr_zero(bad)) - 1;
    __m512i decoded =
        _mm512_maskz_compress_epi8(~cont & taken, _mm512_mask_blend_epi8(leads, v, codes));
    _mm512_storeu_si512(out + w, decoded);
    w += static_cast<std::size_t>(std::popcount(~cont & taken));
    if (bad != 0) return Cursor{r + static_cast<std::size_t>(std::countr_zero(bad)), w};
    carried = leads >> 63 | lead3 >> 62;
  }
  // Those continuations were decoded with their lead.
  return Cursor{r + static_cast<std::size_t>(std::popcount(carried)), w};
}

// The first kind of wide blocks, and the second where the first stops in
// front of a lead it does not take, while the second gets on.
MURVANE_WIDE_TARGET Cursor decodeWideBlocks(const CodeTable& t, const unsigned char* in,
                                            std::size_t size, Cursor c, char* out) {
  for (;;) {
    c = wideBlocks<false>(t, in, size, c, out);
    if (c.r + 128 > size) return c;
    unsigned char lead = in[c.r];
    if (lead < 0xC6 || lead > 0xE2 || (lead > 0xDF && lead < 0xE1)) return c;
    Cursor before = c;
    c = wideBlocks<true>(t, in, size, c, out);
    if (c.r == before.r) return c;
  }
}

bool wideBlocksAvailable() {
  static const bool available =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("popcnt");
  return available;
}
#endif

bool WideBlocksAllowed = true;

bool wideBlocks() {
#if defined(MURVANE_WIDE_BLOCKS)
  return WideBlocksAllowed && wideBlocksAvailable();
#else
  return false;
#endif
}

// The length of the run of printable ASCII at the start of bytes.
std::size_t plainRun(const char* bytes, std::size_t size) {
  std::size_t i = 0;
#if defined(MURVANE_TEXT_SSE2)
  for (; i + 16 <= size; i += 16) {
    unsigned mask = plainMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(mask));
  }
#endif
  while (i < size && isPlain(static_cast<unsigned char>(bytes[i]))) ++i;
  return i;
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

bool refuseAt(UnixDecoder& decoder, std::size_t written, TextRefusal::Kind kind, char32_t ch,
              uint8_t byte) {
  TextRefusal& refusal = decoder.refusal;
  refusal.kind = kind;
  refusal.line = decoder.line;
  refusal.column = decoder.column + static_cast<long>(written) + 1;
  refusal.character = kind == TextRefusal::Kind::notUtf8 ? 0 : ch;
  refusal.byte = kind == TextRefusal::Kind::notUtf8 ? byte : 0;
  return false;
}

// A character the decoder does not know yet is looked up, or given a code,
// in the decoder's table, and known from then on; one that can have no code
// is refused. The byte order mark is taken where the file begins.
bool storeCode(char32_t ch, char* out, std::size_t& w, UnixDecoder& decoder) {
  int code = nearCode(decoder.table, ch);
  if (code >= 0) {
    out[w++] = static_cast<char>(code);
    return true;
  }
  if (ch == ByteOrderMark && decoder.fileStart && w == 0) {
    decoder.bom = true;
    decoder.fileStart = false;
    return true;
  }
  TextRefusal::Kind why = TextRefusal::Kind::noCode;
  code = codeFor(decoder.table, ch, why);
  if (code < 0) return refuseAt(decoder, w, why, ch, 0);
  if (ch < NearEnd) decoder.table.near[ch] = static_cast<uint8_t>(code);
  out[w++] = static_cast<char>(code);
  return true;
}

void carry(UnixDecoder& decoder, const unsigned char* bytes, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) decoder.carry[decoder.carried++] = bytes[k];
}

// Completes the character carried over from the last piece with the first
// bytes of this one; r becomes the count of them used. A CR carried over
// stays for the line end when an LF follows.
bool finishCarry(const unsigned char* in, std::size_t size, std::size_t& r, char* out,
                 std::size_t& w, UnixDecoder& decoder) {
  if (decoder.carry[0] == '\r') {
    if (in[0] == '\n') return true;
    return refuseAt(decoder, w, TextRefusal::Kind::control, U'\r', 0);
  }
  unsigned char joined[4];
  std::size_t held = decoder.carried;
  std::size_t n = std::min<std::size_t>(4 - held, size);
  std::memcpy(joined, decoder.carry, held);
  std::memcpy(joined + held, in, n);
  char32_t ch = 0;
  std::size_t length = 0;
  Sequence read = readSequence(joined, held + n, ch, length);
  if (read == Sequence::invalid)
    return refuseAt(decoder, w, TextRefusal::Kind::notUtf8, 0, decoder.carry[0]);
  if (read == Sequence::cutOff) {
    carry(decoder, in, n);
    r = n;
    return true;
  }
  decoder.carried = 0;
  r = length - held;
  return storeCode(ch, out, w, decoder);
}

// Decodes the character at in[r], which is not printable ASCII. False when
// the decoding stops there: at an LF, at bytes carried to the next piece (a
// CR, or a character cut off), or with ok false at a refusal.
bool decodeOther(const unsigned char* in, std::size_t size, std::size_t& r, char* out,
                 std::size_t& w, UnixDecoder& decoder, bool& ok) {
  unsigned char byte = in[r];
  if (byte == '\n') return false;
  if (byte == '\r' && (r + 1 == size || in[r + 1] == '\n')) {
    carry(decoder, in + r, 1);  // the line end's, unless the file ends here
    ++r;
    return false;
  }
  char32_t ch = byte;
  std::size_t length = 1;
  if (byte >= 0x80) {
    Sequence read = readSequence(in + r, size - r, ch, length);
    if (read == Sequence::cutOff) {
      carry(decoder, in + r, size - r);
      r = size;
      return false;
    }
    if (read == Sequence::invalid)
      return ok = refuseAt(decoder, w, TextRefusal::Kind::notUtf8, 0, byte);
  }
  if (!storeCode(ch, out, w, decoder)) return ok = false;
  r += length;
  return true;
}

}  // namespace

bool allowWideDecoding(bool allowed) {
  bool before = WideBlocksAllowed;
  WideBlocksAllowed = allowed;
  return before && wideBlocks();
}

std::string characterName(char32_t character) {
  return "U+" + hex(character, 4);
}

std::string characterRefusal(TextRefusal::Kind kind, char32_t character) {
  std::string ch = characterName(character);
  switch (kind) {
    case TextRefusal::Kind::control:
      return "control character " + ch;
    case TextRefusal::Kind::twoColumns:
      return ch + " takes two columns";
    case TextRefusal::Kind::combining:
      return ch + " combines with the character before it";
    case TextRefusal::Kind::noColumn:
      return ch + " takes no column";
    case TextRefusal::Kind::tableFull:
      return ch + " finds no free code: all " + std::to_string(GivableCodes) + " are taken";
    case TextRefusal::Kind::noCode:
    case TextRefusal::Kind::notUtf8:
      break;
  }
  return ch + " cannot be edited";
}

std::string refusalText(const TextRefusal& refusal) {
  std::string where =
      "line " + std::to_string(refusal.line) + ", column " + std::to_string(refusal.column) + ": ";
  if (refusal.kind == TextRefusal::Kind::notUtf8)
    return where + "not UTF-8 (byte " + hex(refusal.byte, 2) + ")";
  return where + characterRefusal(refusal.kind, refusal.character);
}

const CodeTable& startCodeTable() {
  static const CodeTable table = makeStartTable();
  return table;
}

std::string_view unixChar(const CodeTable& table, uint8_t code) {
  const Utf8Char& ch = table.utf8[code];
  return std::string_view(ch.bytes, ch.size);
}

int tableCode(const CodeTable& table, char32_t ch) {
  int code = nearCode(table, ch);
  if (code >= 0 || ch < 0x80) return code;
  code = ownCode(ch);
  if (code >= 0 && table.chars[code] == ch) return code;
  for (int k = FirstGivable; k < 256; ++k)
    if (table.given[k] && table.chars[k] == ch) return k;
  return -1;
}

int codeFor(CodeTable& table, char32_t ch, TextRefusal::Kind& why) {
  int code = tableCode(table, ch);
  if (code >= FirstGivable && !table.given[code]) table.used[code] = true;
  if (code >= 0) return code;
  CharClass kind = charClass(ch);
  if (kind != CharClass::oneColumn) {
    why = refusalKind(kind);
    return -1;
  }
  code = firstFreeCode(table);
  if (code < 0) {
    why = TextRefusal::Kind::tableFull;
    return -1;
  }
  // Its own code holds another character already.
  if (int own = ownCode(ch); own >= FirstGivable) {
    table.used[own] = true;
    table.displaced = true;
  }
  give(table, code, ch);
  return code;
}

void noteTypedCode(CodeTable& table, uint8_t code) {
  if (code >= FirstGivable && !table.given[code]) table.used[code] = true;
}

bool settleCodes(CodeTable& table, uint8_t map[256]) {
  if (!table.displaced) return false;
  // The characters that keep no own code, in the order they came.
  std::array<char32_t, GivableCodes> foreign{};
  int count = 0;
  for (int i = 0; i < table.givenCount; ++i) {
    char32_t ch = table.givenChars[i];
    int own = ownCode(ch);
    if (own < FirstGivable || !table.used[own]) foreign[count++] = ch;
  }
  CodeTable settled = table;
  settled.given.reset();
  settled.givenCount = 0;
  settled.displaced = false;
  for (int code = FirstGivable; code < 256; ++code) {
    if (settled.chars[code] < NearEnd) settled.near[settled.chars[code]] = 0;
    setChar(settled, code, startChar(code));
  }
  int next = 0;
  for (uint8_t code : givingOrder()) {
    if (next == count) break;
    if (!settled.used[code]) give(settled, code, foreign[next++]);
  }
  bool moved = false;
  for (int code = 0; code < 256; ++code) {
    int now = code < FirstGivable ? code : tableCode(settled, table.chars[code]);
    map[code] = static_cast<uint8_t>(now < 0 ? code : now);
    moved = moved || map[code] != code;
  }
  for (int code = FirstGivable; code < 256; ++code) {
    char32_t ch = settled.chars[code];
    if ((settled.used[code] || settled.given[code]) && ch < NearEnd)
      settled.near[ch] = static_cast<uint8_t>(code);
  }
  table = settled;
  return moved;
}

void showCodeTable(const CodeTable& table) {
  for (int code = FirstGivable; code < 256; ++code)
    setCodeCharacter(static_cast<uint8_t>(code), table.chars[code]);
}

void appendUnixChars(std::string& out, std::string_view codes, const CodeTable& table) {
  for (std::size_t i = 0; i < codes.size();) {
    std::size_t run = plainRun(codes.data() + i, codes.size() - i);
    out.append(codes.data() + i, run);
    i += run;
    if (i == codes.size()) break;
    const Utf8Char& ch = table.utf8[static_cast<uint8_t>(codes[i++])];
    out.append(ch.bytes, ch.size);
  }
}

namespace {

// Decodes from c what the fast loops take: the blocks (the wide ones where
// the processor has them; a block they leave goes the narrow way, then the
// wide ones go on), then near the end sixteen bytes of ASCII at a time.
// Stops in front of the first byte they leave, or at the end.
Cursor decodeFast(const CodeTable& t, const unsigned char* in, std::size_t size, Cursor c,
                  char* out, [[maybe_unused]] bool wide) {
#if defined(MURVANE_TEXT_SSE2)
  // A control character, such as the LF that ends the line, is the
  // caller's to look at.
  auto atControl = [&] { return c.r < size && in[c.r] < 0x20; };
  for (;;) {
#if defined(MURVANE_WIDE_BLOCKS)
    if (wide) c = decodeWideBlocks(t, in, size, c, out);
#endif
    if (atControl()) return c;
    Cursor before = c;
    c = decodeNarrowBlocks(t, in, size, c, out, wide ? 1 : SIZE_MAX);
    if (atControl()) return c;
    if (c.r == before.r || !wide) break;
  }
  // The store beyond the last plain byte is overwritten by what follows or
  // lies past the codes.
  for (; c.r + 16 <= size; c.r += 16, c.w += 16) {
    __m128i v = load16(in + c.r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c.w), v);
    unsigned mask = plainMask(v);
    if (mask != 0xFFFF) {
      auto run = static_cast<std::size_t>(std::countr_one(mask));
      c.r += run;
      c.w += run;
      break;
    }
  }
#endif
  while (c.r < size) {
    if (isPlain(in[c.r])) {
      out[c.w++] = static_cast<char>(in[c.r++]);
      continue;
    }
    NearChar ch = c.r + 2 < size ? nearChar(t, in + c.r) : NearChar{0, 0};
    if (ch.code == 0) break;
    out[c.w++] = static_cast<char>(ch.code);
    c.r += ch.length;
  }
  return c;
}

}  // namespace

Decoded decodeUnixChars(std::string_view bytes, char* out, UnixDecoder& decoder) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t r = 0;
  std::size_t w = 0;
  bool ok = size == 0 || decoder.carried == 0 || finishCarry(in, size, r, out, w, decoder);
  bool going = ok && decoder.carried == 0;
  const bool wide = wideBlocks();
  while (going && r < size) {
    Cursor c = decodeFast(decoder.table, in, size, Cursor{r, w}, out, wide);
    r = c.r;
    w = c.w;
    if (r < size) going = decodeOther(in, size, r, out, w, decoder, ok);
  }
  if (w > 0) decoder.fileStart = false;
  decoder.column += static_cast<long>(w);
  return Decoded{r, w, !ok};
}

bool endUnixLine(bool lfNext, UnixDecoder& decoder) {
  bool crlf = decoder.carried == 1 && decoder.carry[0] == '\r' && lfNext;
  if (decoder.carried > 0 && !crlf) {
    // A CR with no LF behind it, or a character that the line end cut off.
    if (decoder.carry[0] == '\r') return refuseAt(decoder, 0, TextRefusal::Kind::control, U'\r', 0);
    return refuseAt(decoder, 0, TextRefusal::Kind::notUtf8, 0, decoder.carry[0]);
  }
  if (lfNext && !decoder.lineEnded) {
    decoder.lineEnded = true;
    decoder.crlf = crlf;
  }
  decoder.carried = 0;
  ++decoder.line;
  decoder.column = 0;
  decoder.fileStart = false;
  return true;
}
