// Turns the bytes a terminal sends into whole keys: escape sequences by
// tables, UTF-8 into the codes of the screen's characters, control
// characters by their meaning.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Where the decoder's bytes come from: the terminal, or a string in tests.
class ByteSource {
 public:
  static constexpr int timedOut = -1;     // nothing arrived within the wait
  static constexpr int interrupted = -2;  // a signal wants attention first
  static constexpr int endOfInput = -3;   // the terminal went away

  virtual ~ByteSource() = default;
  // The next byte (0..255) or one of the values above. waitMs < 0 waits
  // without limit.
  virtual int readByte(int waitMs) = 0;
};

// Escape sequences and the key codes they stand for.
using KeyTable = std::map<std::string, uint16_t, std::less<>>;

// The sequences of every terminal we know, so that keys work when TERM does
// not quite match the terminal.
KeyTable fallbackKeyTable();
// The fallbacks plus what the terminal database says for term (its entry
// wins). An unknown term gives the fallbacks alone.
KeyTable buildKeyTable(const char* term);

enum class DecodedKind : uint8_t {
  key,          // code holds the key code
  none,         // nothing whole arrived within the wait
  interrupted,  // a signal is waiting; bytes read so far are kept
  endOfInput,
  ctrlBreak,  // Ctrl-C
  suspend,    // Ctrl-Z
};

struct DecodedKey {
  DecodedKind kind;
  uint16_t code;
  bool pasted;
  char32_t character = 0;  // beyond ASCII: the character typed, whatever its code
};

struct KeyDecoder {
  KeyTable table;
  int escDelayMs = 25;
  std::string unread;    // bytes taken from the source but not yet decoded
  bool inPaste = false;  // between the bracketed-paste markers
  bool afterPastedCr = false;
};

// The ESCDELAY environment value, or 25 when it is absent or not a number.
int escDelayFrom(const char* value);

// Decodes the next whole key. waitMs bounds the wait for its first byte
// (0: do not wait, negative: no limit); the rest of a sequence is awaited
// for escDelayMs at most.
DecodedKey decodeKey(KeyDecoder& decoder, ByteSource& source, int waitMs);
