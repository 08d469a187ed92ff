#include "terminal/keydecode.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "console/key_codes.h"
#include "terminal/code_chars.h"
#include "terminal/terminal_info.h"

namespace {

// Markers, not keys: they never leave the decoder.
constexpr uint16_t pasteStart = 0xFFF0, pasteEnd = 0xFFF1;

struct NamedSequence {
  const char* bytes;
  uint16_t code;
};

// xterm and its descendants (xterm-256color, tmux, screen) in both cursor
// modes, the Linux console, and rxvt.
constexpr NamedSequence Fallbacks[] = {
    {"\x1b[A", kbUp},
    {"\x1bOA", kbUp},
    {"\x1b[B", kbDown},
    {"\x1bOB", kbDown},
    {"\x1b[C", kbRight},
    {"\x1bOC", kbRight},
    {"\x1b[D", kbLeft},
    {"\x1bOD", kbLeft},
    {"\x1b[H", kbHome},
    {"\x1bOH", kbHome},
    {"\x1b[1~", kbHome},
    {"\x1b[7~", kbHome},
    {"\x1b[F", kbEnd},
    {"\x1bOF", kbEnd},
    {"\x1b[4~", kbEnd},
    {"\x1b[8~", kbEnd},
    {"\x1b[2~", kbIns},
    {"\x1b[3~", kbDel},
    {"\x1b[5~", kbPgUp},
    {"\x1b[6~", kbPgDn},
    {"\x1b[1;5H", kbCtrlHome},
    {"\x1b[1;5F", kbCtrlEnd},
    {"\x1b[1;5~", kbCtrlHome},
    {"\x1b[4;5~", kbCtrlEnd},
    {"\x1b[7^", kbCtrlHome},
    {"\x1b[8^", kbCtrlEnd},
    {"\x1bOP", kbF1},
    {"\x1bOQ", kbF2},
    {"\x1bOR", kbF3},
    {"\x1bOS", kbF4},
    {"\x1b[11~", kbF1},
    {"\x1b[12~", kbF2},
    {"\x1b[13~", kbF3},
    {"\x1b[14~", kbF4},
    {"\x1b[[A", kbF1},
    {"\x1b[[B", kbF2},
    {"\x1b[[C", kbF3},
    {"\x1b[[D", kbF4},
    {"\x1b[[E", kbF5},
    {"\x1b[15~", kbF5},
    {"\x1b[17~", kbF6},
    {"\x1b[18~", kbF7},
    {"\x1b[19~", kbF8},
    {"\x1b[20~", kbF9},
    {"\x1b[21~", kbF10},
    {"\x1bOM", kbEnter},
    {"\x1b[200~", pasteStart},
    {"\x1b[201~", pasteEnd},
    // The keypad in application mode: its keys still type their characters.
    {"\x1bOj", '*'},
    {"\x1bOk", '+'},
    {"\x1bOl", ','},
    {"\x1bOm", '-'},
    {"\x1bOn", '.'},
    {"\x1bOo", '/'},
    {"\x1bOX", '='},
    {"\x1bOp", '0'},
    {"\x1bOq", '1'},
    {"\x1bOr", '2'},
    {"\x1bOs", '3'},
    {"\x1bOt", '4'},
    {"\x1bOu", '5'},
    {"\x1bOv", '6'},
    {"\x1bOw", '7'},
    {"\x1bOx", '8'},
    {"\x1bOy", '9'},
};

constexpr struct {
  const char* capability;
  uint16_t code;
} DatabaseKeys[] = {
    {"kf1", kbF1},        {"kf2", kbF2},     {"kf3", kbF3},     {"kf4", kbF4},
    {"kf5", kbF5},        {"kf6", kbF6},     {"kf7", kbF7},     {"kf8", kbF8},
    {"kf9", kbF9},        {"kf10", kbF10},   {"khome", kbHome}, {"kend", kbEnd},
    {"kpp", kbPgUp},      {"knp", kbPgDn},   {"kich1", kbIns},  {"kdch1", kbDel},
    {"kcuu1", kbUp},      {"kcud1", kbDown}, {"kcub1", kbLeft}, {"kcuf1", kbRight},
    {"kfnd", kbHome},     {"kslt", kbEnd},   {"kent", kbEnter}, {"kHOM5", kbCtrlHome},
    {"kEND5", kbCtrlEnd},
};

void addDatabaseKeys(KeyTable& table, const char* term) {
  std::vector<const char*> names;
  for (const auto& key : DatabaseKeys) names.push_back(key.capability);
  TerminalInfo info = readTerminalInfo(term, names);
  for (const auto& key : DatabaseKeys) {
    auto found = info.strings.find(key.capability);
    if (found == info.strings.end()) continue;
    const std::string& sequence = found->second;
    // Single bytes (Backspace as ^H) are control characters with their own
    // meaning; only escape sequences come from the table.
    if (sequence.size() >= 2 && sequence[0] == '\x1b') table[sequence] = key.code;
  }
}

// What one step of decoding found.
enum class Step { key, nothing, dropped, interrupted, endOfInput, ctrlBreak, suspend };

struct Found {
  Step step;
  uint16_t code;
  char32_t character = 0;  // a character beyond ASCII, whatever its code
};

constexpr Found dropped{Step::dropped, 0};
constexpr Found interruptedStep{Step::interrupted, 0};

Found asKey(uint16_t code) {
  return {Step::key, code};
}

// The bytes of the key being decoded, so that they can be given back when a
// signal interrupts it halfway.
struct Reader {
  KeyDecoder& decoder;
  ByteSource& source;
  std::string taken;

  int next(int waitMs) {
    int b;
    if (!decoder.unread.empty()) {
      b = static_cast<unsigned char>(decoder.unread.front());
      decoder.unread.erase(0, 1);
    } else {
      b = source.readByte(waitMs);
      if (b < 0) return b;
    }
    taken += static_cast<char>(b);
    return b;
  }
  // The last byte read belongs to the next key.
  void putBack() {
    decoder.unread.insert(decoder.unread.begin(), taken.back());
    taken.pop_back();
  }
  void giveAllBack() {
    decoder.unread.insert(0, taken);
    taken.clear();
  }
};

Found lookUp(const KeyDecoder& decoder, const std::string& sequence) {
  auto found = decoder.table.find(sequence);
  return found == decoder.table.end() ? dropped : asKey(found->second);
}

bool isFinalByte(int b) {
  return (b >= 0x40 && b <= 0x7E) || b == '$';
}
bool isParameterByte(int b) {
  return b >= 0x20 && b <= 0x3F;
}

// ESC [ already read. Parameters and intermediates run up to a final byte;
// rxvt ends its shifted keys with '$', and the Linux console's function
// keys are ESC [ [ and one letter.
Found decodeCsi(Reader& in) {
  const int wait = in.decoder.escDelayMs;
  int b = in.next(wait);
  if (b == ByteSource::interrupted) return interruptedStep;
  if (b < 0) return dropped;
  if (b == '[') {
    b = in.next(wait);
    if (b == ByteSource::interrupted) return interruptedStep;
    if (b < 0) return dropped;
    return lookUp(in.decoder, in.taken);
  }
  while (!isFinalByte(b)) {
    if (!isParameterByte(b)) {
      // Something else broke the sequence off: it starts the next key.
      in.putBack();
      return dropped;
    }
    b = in.next(wait);
    if (b == ByteSource::interrupted) return interruptedStep;
    if (b < 0) return dropped;
  }
  return lookUp(in.decoder, in.taken);
}

// The letters that Alt gives a meaning to. Any other letter right behind an
// Escape stays a key of its own, so Escape then y still answers a question.
uint16_t altKeyFor(int letter) {
  switch (letter) {
    case 'e':
      return kbAltE;
    case 'u':
      return kbAltU;
    case 'w':
      return kbAltW;
    default:
      return 0;
  }
}

Found decodeEscape(Reader& in) {
  const int wait = in.decoder.escDelayMs;
  int b = in.next(wait);
  if (b == ByteSource::interrupted) return interruptedStep;
  if (b < 0) return asKey(kbEsc);
  if (uint16_t alt = altKeyFor(b)) return asKey(alt);
  if (b != '[' && b != 'O') {
    // Escape typed just before another key: both are keys.
    in.putBack();
    return asKey(kbEsc);
  }
  int c = in.next(wait);
  if (c == ByteSource::interrupted) return interruptedStep;
  if (c < 0) {
    // ESC [ or ESC O and nothing more: Escape, then the character.
    in.putBack();
    return asKey(kbEsc);
  }
  // Some terminals put a modifier between SS3 and its letter (ESC O 2 P).
  while (b == 'O' && ((c >= '0' && c <= '9') || c == ';')) {
    c = in.next(wait);
    if (c == ByteSource::interrupted) return interruptedStep;
    if (c < 0) return dropped;
  }
  if (b == 'O') return lookUp(in.decoder, in.taken);
  in.putBack();
  return decodeCsi(in);
}

int utf8Length(int lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A character is the code that typing it gives, or kbCharacter when none
// does; a broken encoding is dropped.
Found decodeUtf8(Reader& in, int lead) {
  int length = utf8Length(lead);
  if (length == 0) return dropped;
  char32_t ch = static_cast<char32_t>(lead & (0x3F >> (length - 1)));
  for (int i = 1; i < length; ++i) {
    int b = in.next(in.decoder.escDelayMs);
    if (b == ByteSource::interrupted) return interruptedStep;
    if (b < 0) return dropped;
    if ((b & 0xC0) != 0x80) {
      in.putBack();
      return dropped;
    }
    ch = (ch << 6) | static_cast<char32_t>(b & 0x3F);
  }
  int code = typedCode(ch);
  return {Step::key, code < 0 ? kbCharacter : static_cast<uint16_t>(code), ch};
}

Found decodeControl(int b) {
  switch (b) {
    case 0:  // code 0 announces a scan code, so a bare 0 cannot be a key
      return dropped;
    case 3:
      return {Step::ctrlBreak, 0};
    case 26:
      return {Step::suspend, 0};
    case 8:
    case 127:
      return asKey(kbBackspace);
    case 10:
    case 13:
      return asKey(kbEnter);
    default:
      return asKey(static_cast<uint16_t>(b));
  }
}

Found decodeOne(Reader& in, int waitMs) {
  int b = in.next(waitMs);
  if (b == ByteSource::timedOut) return {Step::nothing, 0};
  if (b == ByteSource::interrupted) return interruptedStep;
  if (b == ByteSource::endOfInput) return {Step::endOfInput, 0};
  if (b == 0x1b) return decodeEscape(in);
  if (b >= 0x80) return decodeUtf8(in, b);
  if (b < 0x20 || b == 0x7F) return decodeControl(b);
  return asKey(static_cast<uint16_t>(b));
}

// Inside a paste only text counts: a line end (CR, LF or CR LF) is one
// Enter, Tab stays, and every other control character or special key is
// dropped, so that pasted bytes can neither end the program nor run a
// command.
Found filterPasted(KeyDecoder& decoder, Found found, int rawByte) {
  bool afterCr = decoder.afterPastedCr;
  decoder.afterPastedCr = false;
  if (found.step == Step::ctrlBreak || found.step == Step::suspend) return dropped;
  if (found.step != Step::key) return found;
  if (rawByte == '\r') {
    decoder.afterPastedCr = true;
    return asKey(kbEnter);
  }
  if (rawByte == '\n') return afterCr ? dropped : asKey(kbEnter);
  if (found.code == '\t' || found.code == kbCharacter ||
      (found.code >= 32 && found.code <= 255 && rawByte != 0x1b && rawByte != 0x7F && rawByte != 8))
    return found;
  return dropped;
}

}  // namespace

KeyTable fallbackKeyTable() {
  KeyTable table;
  for (const auto& s : Fallbacks) table[s.bytes] = s.code;
  return table;
}

KeyTable buildKeyTable(const char* term) {
  KeyTable table = fallbackKeyTable();
  addDatabaseKeys(table, term);
  // The paste markers are ours whatever the database says.
  table["\x1b[200~"] = pasteStart;
  table["\x1b[201~"] = pasteEnd;
  return table;
}

int escDelayFrom(const char* value) {
  constexpr int Usual = 25, Longest = 10000;
  if (value == nullptr) return Usual;
  std::string_view text(value);
  // Blanks and a sign in front are read as the number they lead.
  std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return Usual;
  text.remove_prefix(start);
  bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  unsigned long ms = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (text.empty() || end != text.data() + text.size()) return Usual;
  bool huge = error == std::errc::result_out_of_range;
  if (negative) return !huge && ms == 0 ? 0 : Usual;
  return huge || ms > Longest ? Longest : static_cast<int>(ms);
}

DecodedKey decodeKey(KeyDecoder& decoder, ByteSource& source, int waitMs) {
  for (;;) {
    Reader in{decoder, source, {}};
    Found found = decodeOne(in, waitMs);
    if (found.step == Step::nothing) return {DecodedKind::none, 0, false};
    if (found.step == Step::interrupted) {
      in.giveAllBack();
      return {DecodedKind::interrupted, 0, false};
    }
    if (found.step == Step::key && found.code == pasteStart) {
      decoder.inPaste = true;
      decoder.afterPastedCr = false;
      continue;
    }
    if (found.step == Step::key && found.code == pasteEnd) {
      decoder.inPaste = false;
      continue;
    }
    bool pasted = decoder.inPaste;
    if (pasted && !in.taken.empty())
      found = filterPasted(decoder, found, static_cast<unsigned char>(in.taken[0]));
    switch (found.step) {
      case Step::key:
        return {DecodedKind::key, found.code, pasted, found.character};
      case Step::endOfInput:
        return {DecodedKind::endOfInput, 0, false};
      case Step::ctrlBreak:
        return {DecodedKind::ctrlBreak, 0, false};
      case Step::suspend:
        return {DecodedKind::suspend, 0, false};
      default:
        break;  // dropped: go on with the next key
    }
  }
}
