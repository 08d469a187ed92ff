#include "support/unix_text_model.h"

#include <algorithm>
#include <vector>

#include "buffer/char_classes.h"
#include "terminal/cp437.h"

namespace {

const std::string Bom = "\xEF\xBB\xBF";

// The well-formed UTF-8 sequences: the lead bytes, and the range of the byte
// after them; any further bytes are 80h-BFh.
struct Form {
  uint8_t leadLow, leadHigh, secondLow, secondHigh;
  int length;
};
constexpr Form Forms[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

// The length of the character at bytes[at], 0 when it is not UTF-8.
int characterAt(std::string_view bytes, std::size_t at, char32_t& ch) {
  auto b = [&](std::size_t k) { return static_cast<uint8_t>(bytes[at + k]); };
  if (b(0) < 0x80) return ch = b(0), 1;
  for (const Form& form : Forms) {
    if (b(0) < form.leadLow || b(0) > form.leadHigh) continue;
    if (at + form.length > bytes.size()) return 0;
    if (b(1) < form.secondLow || b(1) > form.secondHigh) return 0;
    ch = b(0) & (0xFF >> (form.length + 1));
    for (int k = 1; k < form.length; ++k) {
      if (b(k) < 0x80 || b(k) > 0xBF) return 0;
      ch = ch << 6 | (b(k) & 0x3F);
    }
    return form.length;
  }
  return 0;
}

// The code whose glyph a character is: Tab and form feed are codes 9 and
// 12, whose glyphs are no characters, nor is that of 13; code 0 shows a
// blank, the blank's. -1 when none.
int glyphCode(char32_t ch) {
  if (ch == U'\t' || ch == U'\f') return static_cast<int>(ch);
  for (int code = 1; code < 256; ++code)
    if (code != '\t' && code != '\f' && code != '\r' &&
        cp437ToUnicode(static_cast<uint8_t>(code)) == ch)
      return code;
  return -1;
}

std::vector<int> givingOrder() {
  std::vector<int> order;
  auto add = [&](int from, int to) {
    for (int code = from; code <= to; ++code)
      if (code != 250) order.push_back(code);
  };
  add(0xB0, 0xDF);
  add(0x7F, 0x7F);
  add(0xE0, 0xFF);
  add(0x80, 0xAF);
  return order;
}

bool refuse(ModelReading& r, TextRefusal::Kind kind, long line, long column, char32_t ch,
            uint8_t b) {
  r.refused = true;
  r.refusal.kind = kind;
  r.refusal.line = line;
  r.refusal.column = column;
  r.refusal.character = kind == TextRefusal::Kind::notUtf8 ? 0 : ch;
  r.refusal.byte = kind == TextRefusal::Kind::notUtf8 ? b : 0;
  return false;
}

// Why a character that is no glyph of a code below 127 cannot be edited,
// or false when it can.
bool unfit(char32_t ch, TextRefusal::Kind& kind) {
  switch (charClass(ch)) {
    case CharClass::oneColumn:
      return false;
    case CharClass::control:
      kind = TextRefusal::Kind::control;
      break;
    case CharClass::twoColumns:
      kind = TextRefusal::Kind::twoColumns;
      break;
    case CharClass::combining:
      kind = TextRefusal::Kind::combining;
      break;
    case CharClass::noColumn:
      kind = TextRefusal::Kind::noColumn;
      break;
    case CharClass::notCharacter:
      kind = TextRefusal::Kind::noCode;
      break;
  }
  return true;
}

// The characters of the text, line ends as CR LF, up to the first fault.
struct Characters {
  std::u32string text;
  std::vector<char32_t> high;  // those for codes 127-255, as they first came
};

bool readCharacters(std::string_view bytes, ModelReading& r, Characters& c) {
  std::size_t at = 0;
  if (bytes.substr(0, 3) == Bom) r.bom = true, at = 3;
  long line = 1, column = 0;
  int firstEnd = 0;  // 0: none yet, 1: LF, 2: CR LF
  bool lineOpen = false;
  while (at < bytes.size()) {
    std::size_t end = bytes.substr(at, 2) == "\r\n" ? 2 : bytes[at] == '\n' ? 1 : 0;
    if (end > 0) {
      if (firstEnd == 0) firstEnd = static_cast<int>(end);
      if (static_cast<int>(end) != firstEnd) r.exact = false;
      c.text += U"\r\n";
      ++line;
      column = 0;
      at += end;
      lineOpen = false;
      continue;
    }
    lineOpen = true;
    char32_t ch = 0;
    int length = characterAt(bytes, at, ch);
    auto byte = static_cast<uint8_t>(bytes[at]);
    ++column;
    if (length == 0) return refuse(r, TextRefusal::Kind::notUtf8, line, column, 0, byte);
    int code = glyphCode(ch);
    bool plain = ch >= 0x20 && ch < 0x7F;
    TextRefusal::Kind kind{};
    if (!plain && (code < 0 || code >= 127) && unfit(ch, kind))
      return refuse(r, kind, line, column, ch, 0);
    // The blank's glyph keeps code 250, which is never given.
    bool high = !plain && (code < 0 || code >= 127) && code != 250;
    if (high && std::find(c.high.begin(), c.high.end(), ch) == c.high.end()) {
      if (c.high.size() == GivableCodes)
        return refuse(r, TextRefusal::Kind::tableFull, line, column, ch, 0);
      c.high.push_back(ch);
    }
    c.text += ch;
    at += static_cast<std::size_t>(length);
  }
  // A last line without a line end is a line too; so is a byte order mark
  // alone.
  if (lineOpen || (bytes.size() > 0 && firstEnd == 0)) {
    c.text += U"\r\n";
    r.exact = false;
  }
  r.crlf = firstEnd == 2;
  return true;
}

}  // namespace

ModelReading readUnixTextPlainly(std::string_view bytes) {
  ModelReading r;
  Characters c;
  if (!readCharacters(bytes, r, c)) return r;
  for (int code = 0; code < 127; ++code)
    r.chars[code] = code == '\t' || code == '\f' ? static_cast<char32_t>(code)
                                                 : cp437ToUnicode(static_cast<uint8_t>(code));
  r.chars[0] = r.chars[13] = 0;
  r.chars[250] = cp437ToUnicode(250);
  std::vector<bool> own(256, false);
  for (char32_t ch : c.high)
    if (int code = glyphCode(ch); code >= 127) own[code] = true, r.chars[code] = ch;
  std::vector<int> order = givingOrder();
  auto next = order.begin();
  for (char32_t ch : c.high) {
    if (glyphCode(ch) >= 127) continue;
    while (own[*next]) ++next;
    r.chars[*next++] = ch;
  }
  for (char32_t ch : c.text) {
    int code = ch == U'\r' || ch == U'\n' ? static_cast<int>(ch) : -1;
    for (int k = 1; code < 0 && k < 256; ++k)
      if (r.chars[k] == ch) code = k;
    r.text += static_cast<char>(code);
  }
  return r;
}

std::string modelSaved(const ModelReading& reading) {
  std::string saved = reading.bom ? Bom : "";
  for (std::size_t i = 0; i < reading.text.size(); ++i) {
    auto code = static_cast<uint8_t>(reading.text[i]);
    if (code == '\r') {
      saved += reading.crlf ? "\r\n" : "\n";
      ++i;
    } else {
      saved += utf8Of(reading.chars[code]);
    }
  }
  return saved;
}

std::string utf8Of(char32_t ch) {
  return utf8Text(ch);
}
