/*
 * Keeps which character each cell code shows, and finds the code that a typed character gives.
 * Both start from code page 437. A change to a code updates its character, the typed lookup, the
 * stamps and the shared presenting::Glyphs together, so that drawing and typing stay in step.
 */
#include "terminal/code_chars.h"

#include <unordered_map>

#include "terminal/cp437.h"
#include "terminal/escape_writer.h"

namespace {

constexpr int FirstChangeable = 127;
constexpr char UnknownStandIn = '?';

struct CodeChars {
  char32_t chars[256];
  // Holds only characters given by a change; typedCode falls back to code page 437 for others.
  std::unordered_map<char32_t, uint8_t> typed;
  uint32_t stamp = 0;
  uint32_t stamps[256] = {};
};

CodeChars& current() {
  static CodeChars codes = [] {
    CodeChars c;
    for (int code = 0; code < 256; ++code)
      c.chars[code] = cp437ToUnicode(static_cast<uint8_t>(code));
    return c;
  }();
  return codes;
}

void setGlyph(uint8_t code, char32_t ch, char ascii) {
  presenting::Glyph& glyph = presenting::Glyphs.utf8[code];
  glyph = presenting::glyphOfChar(ch);
  presenting::Glyphs.ascii[code] = {1, {ascii, 0, 0, 0}};
}

}  // namespace

void setCodeCharacter(uint8_t code, char32_t ch) {
  CodeChars& c = current();
  if (code < FirstChangeable || c.chars[code] == ch) return;
  // Another code may have been given the same character since; its newer entry has to stay.
  auto old = c.typed.find(c.chars[code]);
  if (old != c.typed.end() && old->second == code) c.typed.erase(old);
  c.chars[code] = ch;
  if (code != 127) c.typed[ch] = code;
  c.stamps[code] = ++c.stamp;
  bool own = cp437ToUnicode(code) == ch;
  setGlyph(code, ch, own ? cp437Ascii(code) : UnknownStandIn);
}

void resetCodeCharacters() {
  // Codes that already show their own glyph return early and keep their stamps.
  for (int code = FirstChangeable; code < 256; ++code)
    setCodeCharacter(static_cast<uint8_t>(code), cp437ToUnicode(static_cast<uint8_t>(code)));
}

char32_t codeCharacter(uint8_t code) {
  return current().chars[code];
}

char codeAscii(uint8_t code) {
  return presenting::Glyphs.ascii[code].bytes[0];
}

int typedCode(char32_t ch) {
  const CodeChars& c = current();
  auto found = c.typed.find(ch);
  if (found != c.typed.end()) return found->second;
  // Until a code changes, the table is code page 437's.
  int code = unicodeToCp437(ch);
  // A changed code no longer answers for its old character: once 0x80 shows something else, U+00C7
  // falls through to here and gives -1.
  return code >= 0 && c.chars[code] == ch ? code : -1;
}

uint32_t codeCharactersStamp() {
  return current().stamp;
}

uint32_t codeCharacterStamp(uint8_t code) {
  return current().stamps[code];
}
