// The Unix text reader on any bytes, at any margins. The bytes either load or
// are refused at their first fault, with the line, column and character or
// byte that a plain reading of them byte by byte finds there; a refused file
// is never changed, nor the format the text had before.
//
// The decoder's wide blocks, where the processor has them, and its narrow
// ones are both tried. A text that loads is the file's lines, each a paragraph laid out by the
// break rule, and saves as the file normalised: every line end in the style
// of the first (LF when there is none), one added when the last line has
// none, the byte order mark kept. So a file whose line ends all have the
// first style, and which ends with a line end, comes back exactly.
#include <cstdint>
#include <string>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/cp437.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/layout_check.h"
#include "fuzz/scratch_file.h"

namespace {

const std::string Bom = "\xEF\xBB\xBF";

struct Reading {
  bool refused = false;
  TextRefusal refusal;
  std::string text;   // the codes, each line ending in CR LF
  std::string saved;  // the file a save writes
  bool crlf = false;
  bool bom = false;
  bool exact = true;  // line ends of one style, the last line ended
};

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

// The code a character stands for: Tab, or the code whose glyph it is (not
// code 0, whose blank is the blank's, nor 9 and 13); -1 when none.
int codeOf(char32_t ch) {
  if (ch == U'\t') return '\t';
  for (int code = 1; code < 256; ++code)
    if (code != '\t' && code != '\r' && cp437ToUnicode(static_cast<uint8_t>(code)) == ch)
      return code;
  return -1;
}

std::string utf8Of(char32_t ch) {
  std::string out;
  if (ch < 0x80) return out += static_cast<char>(ch), out;
  if (ch < 0x800) {
    out += static_cast<char>(0xC0 | ch >> 6);
  } else {
    out += static_cast<char>(0xE0 | ch >> 12);
    out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (ch & 0x3F));
  return out;
}

bool refuse(Reading& r, TextRefusal::Kind kind, long line, long column, char32_t ch, uint8_t b) {
  r.refused = true;
  r.refusal.kind = kind;
  r.refusal.line = line;
  r.refusal.column = column;
  r.refusal.character = kind == TextRefusal::Kind::notUtf8 ? 0 : ch;
  r.refusal.byte = kind == TextRefusal::Kind::notUtf8 ? b : 0;
  return false;
}

// Reads the bytes one character at a time; false at the first fault.
bool readPlainly(std::string_view bytes, Reading& r) {
  std::size_t at = 0;
  if (bytes.substr(0, 3) == Bom) r.bom = true, at = 3;
  std::string codes;  // of the current line
  long line = 1;
  std::size_t lineStart = 0;
  int firstEnd = 0;  // 0: none yet, 1: LF, 2: CR LF
  while (at < bytes.size()) {
    std::size_t end = bytes.substr(at, 2) == "\r\n" ? 2 : bytes[at] == '\n' ? 1 : 0;
    if (end > 0) {
      if (firstEnd == 0) firstEnd = static_cast<int>(end);
      if (static_cast<int>(end) != firstEnd) r.exact = false;
      r.text += codes + "\r\n";
      codes.clear();
      ++line;
      at += end;
      lineStart = at;
      continue;
    }
    char32_t ch = 0;
    int length = characterAt(bytes, at, ch);
    long column = static_cast<long>(codes.size()) + 1;
    auto byte = static_cast<uint8_t>(bytes[at]);
    if (length == 0) return refuse(r, TextRefusal::Kind::notUtf8, line, column, 0, byte);
    int code = codeOf(ch);
    bool control = ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
    if (code < 0 && control) return refuse(r, TextRefusal::Kind::control, line, column, ch, 0);
    if (code < 0) return refuse(r, TextRefusal::Kind::noCode, line, column, ch, 0);
    codes += static_cast<char>(code);
    at += static_cast<std::size_t>(length);
  }
  // A last line without a line end is a line too; so is a byte order mark
  // alone.
  if (lineStart < bytes.size()) {
    r.text += codes + "\r\n";
    r.exact = false;
  }
  r.crlf = firstEnd == 2;
  return true;
}

void makeSaved(Reading& r) {
  if (r.bom) r.saved = Bom;
  for (std::size_t i = 0; i < r.text.size(); ++i) {
    auto code = static_cast<uint8_t>(r.text[i]);
    if (code == '\r') {
      r.saved += r.crlf ? "\r\n" : "\n";
      ++i;
    } else {
      r.saved += utf8Of(code == '\t' ? U'\t' : cp437ToUnicode(code));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in{data, size, 0};
  int left = 1;
  int right = 80;
  takeMargins(in, left, right);
  uint8_t before = takeByte(in);
  std::string bytes = takeRest(in);

  initLineModule();
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
  const TextFormat old{true, (before & 1) != 0, (before & 2) != 0};
  FileFormat = old;
  allowWideDecoding((before & 4) == 0);
  int result = readScratchFile(bytes);

  Reading expected;
  bool loads = readPlainly(bytes, expected);
  if (scratchFileBytes() != bytes) fuzzFail("the file was changed");
  if (result != 0 && result != TextRefused) fuzzFail("read error on a plain file");
  if (!loads) {
    if (result != TextRefused)
      fuzzFail("loaded, but should be refused: " + refusalText(expected.refusal));
    if (ReadRefusal != expected.refusal)
      fuzzFail("refused as " + refusalText(ReadRefusal) + ", not " + refusalText(expected.refusal));
    if (FileFormat.crlf != old.crlf || FileFormat.bom != old.bom)
      fuzzFail("a refused file changed the format");
    return 0;
  }
  if (result != 0) fuzzFail("refused, but should load: " + refusalText(ReadRefusal));
  if (!checkListInvariant(TextList)) fuzzFail("list invariant broken");
  checkReadLayout(right - left + 1);
  if (joinedLines(TextList) != expected.text) fuzzFail("text differs from the file's lines");
  if (FileFormat.crlf != expected.crlf) fuzzFail("the line end style is not the first one's");
  if (FileFormat.bom != expected.bom) fuzzFail("the byte order mark was not noted");
  makeSaved(expected);
  std::string saved = textBytes(TextList);
  if (saved != expected.saved) fuzzFail("saves as [" + printable(saved) + "]");
  if (expected.exact && saved != bytes) fuzzFail("a file in one style does not come back");
  return 0;
}
