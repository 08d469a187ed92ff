/*
 * Feeds scripted bytes to decodeKey and compares the keys that come out, with no real terminal and
 * no real waiting. Bursts and Script play the input: they ignore the wait they are given and
 * simply answer with a byte, a timeout, an interruption or the end. A KeyDecoder carries the key
 * table and the bytes not yet used, so one decoder must serve all the calls on one source. The
 * tests go from single sequences and a lone Escape through signals and pastes to the Escape delay
 * and the table itself.
 */
#include "terminal/keydecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_cases.h"

namespace {

// Bytes in bursts: within a burst they arrive at once; between two bursts a
// wait times out, as when the user pauses. After the last burst every wait
// times out, or the input ends.
class Bursts : public ByteSource {
 public:
  explicit Bursts(std::vector<std::string> bursts, bool endsInput = false)
      : bursts_(std::move(bursts)), endsInput_(endsInput) {}

  // For {"\x1b", "a"} the calls give 27, timedOut, 'a', and then timedOut for good. Bytes go out
  // unsigned, so C3h is 195 and not a negative number.
  int readByte(int) override {
    while (burst_ < bursts_.size()) {
      const std::string& b = bursts_[burst_];
      if (next_ < b.size()) return static_cast<unsigned char>(b[next_++]);
      ++burst_;
      next_ = 0;
      // Behind the last burst the loop ends instead, so with endsInput_ the end follows the last
      // byte with no timeout between.
      if (burst_ < bursts_.size()) return timedOut;
    }
    return endsInput_ ? endOfInput : timedOut;
  }

 private:
  std::vector<std::string> bursts_;
  std::size_t burst_ = 0, next_ = 0;
  bool endsInput_;
};

KeyDecoder decoderFor(const char* term) {
  KeyDecoder d;
  d.table = buildKeyTable(term);
  return d;
}

// Every key the bytes give, until the input has nothing more; events other
// than keys show as -1.
std::vector<int> keysOf(KeyDecoder& d, ByteSource& source) {
  std::vector<int> keys;
  // The bound keeps a decoder that never runs dry from hanging the test; it also means that no
  // case here may expect more than 100 keys.
  for (int guard = 0; guard < 100; ++guard) {
    DecodedKey k = decodeKey(d, source, 0);
    if (k.kind == DecodedKind::none || k.kind == DecodedKind::endOfInput) break;
    // A break or suspend event thus spoils the comparison instead of vanishing.
    keys.push_back(k.kind == DecodedKind::key ? k.code : -1);
  }
  return keys;
}

std::vector<int> keysOf(const char* term, std::vector<std::string> bursts) {
  KeyDecoder d = decoderFor(term);
  Bursts source(std::move(bursts));
  return keysOf(d, source);
}

using Keys = std::vector<int>;

}  // namespace

TEST(KeyDecoder, EachTerminalSequenceGivesItsKeyAndNothingMore) {
  for (const KeyCase& c : KeyCases) {
    SCOPED_TRACE(std::string(c.term) + ": " + c.what);
    // A letter right behind shows that the sequence was taken whole.
    Keys expected;
    // Code 0 marks a sequence that must be swallowed without giving a key; only the z is expected
    // then.
    if (c.code != 0) expected.push_back(c.code);
    expected.push_back('z');
    EXPECT_EQ(keysOf(c.term, {std::string(c.bytes) + "z"}), expected);
  }
}

TEST(KeyDecoder, LoneEscape) {
  struct Case {
    const char* what;
    std::vector<std::string> bursts;
    Keys keys;
  };
  // Some literals are split because a hex escape takes every hex digit behind it: "\x1ba" would be
  // a single escape. Keys that are not characters have a low byte of 0, as in 0x4800, and so never
  // equal a character code. If a pause follows Escape and [ or O, both come out as typed keys; a
  // longer unfinished sequence is dropped, and what comes after the pause is read afresh.
  const Case cases[] = {
      {"alone", {"\x1b"}, {27}},
      {"a letter right behind is its own key",
       {"\x1b"
        "a"},
       {27, 'a'}},
      {"then a letter after a pause", {"\x1b", "a"}, {27, 'a'}},
      {"y right behind, as when a question is answered at once",
       {"\x1b"
        "y"},
       {27, 'y'}},
      {"u right behind is Alt-U",
       {"\x1b"
        "u"},
       {0x1600}},
      {"u after a pause is Escape, then u", {"\x1b", "u"}, {27, 'u'}},
      {"U with Shift is not Alt-U",
       {"\x1b"
        "U"},
       {27, 'U'}},
      {"twice", {"\x1b\x1b"}, {27, 27}},
      {"then a key's sequence", {"\x1b\x1b[A"}, {27, 0x4800}},
      {"then [ after a pause", {"\x1b[", "A"}, {27, '[', 'A'}},
      {"then O after a pause", {"\x1bO", "P"}, {27, 'O', 'P'}},
      {"then a UTF-8 character", {"\x1b\xc3\xa9"}, {27, 130}},
      {"a sequence cut off by a pause is dropped", {"\x1b[1", "5~x"}, {'5', '~', 'x'}},
      {"a sequence broken by a new one", {"\x1b[1\x1b[A"}, {0x4800}},
      {"an endless sequence is dropped", {"\x1b[" + std::string(40, '1') + "~x"}, {'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keysOf("xterm", c.bursts), c.keys);
  }
}

TEST(KeyDecoder, ControlKeysThatAreNotCharacters) {
  KeyDecoder d = decoderFor("xterm");
  Bursts source(
      {"\x03\x1a"
       "a"});
  EXPECT_EQ(decodeKey(d, source, 0).kind, DecodedKind::ctrlBreak);
  EXPECT_EQ(decodeKey(d, source, 0).kind, DecodedKind::suspend);
  DecodedKey a = decodeKey(d, source, 0);
  EXPECT_EQ(a.kind, DecodedKind::key);
  EXPECT_EQ(a.code, 'a');
  EXPECT_EQ(decodeKey(d, source, 0).kind, DecodedKind::none);
}

TEST(KeyDecoder, EndOfInputIsReported) {
  KeyDecoder d = decoderFor("xterm");
  Bursts source({"a"}, true);
  EXPECT_EQ(decodeKey(d, source, 0).code, 'a');
  EXPECT_EQ(decodeKey(d, source, 0).kind, DecodedKind::endOfInput);
}

// Reads a fixed list of results, one per call.
class Script : public ByteSource {
 public:
  explicit Script(std::vector<int> results) : results_(std::move(results)) {}
  // Unlike Bursts, this can put any result between two bytes, such as an interruption inside a
  // sequence.
  int readByte(int) override { return next_ < results_.size() ? results_[next_++] : timedOut; }

 private:
  std::vector<int> results_;
  std::size_t next_ = 0;
};

TEST(KeyDecoder, ASignalHalfwayKeepsTheBytesForTheNextCall) {
  KeyDecoder d = decoderFor("xterm");
  Script source({0x1b, '[', '1', ByteSource::interrupted, '5', '~'});
  EXPECT_EQ(decodeKey(d, source, 0).kind, DecodedKind::interrupted);
  // The three bytes read so far wait in the decoder. The next call adds 5~ to them and finds the
  // whole of \x1b[15~, which is F5.
  EXPECT_EQ(d.unread, "\x1b[1");
  DecodedKey f5 = decodeKey(d, source, 0);
  EXPECT_EQ(f5.kind, DecodedKind::key);
  EXPECT_EQ(f5.code, 0x3F00);
}

TEST(KeyDecoder, BracketedPaste) {
  struct Case {
    const char* what;
    std::string bytes;
    Keys keys;
  };
  // Only an LF directly behind a CR is merged with it, so LF CR still counts as two Enters. Pasted
  // 03h and 1Ah must not act as break or suspend; either would show as -1 in the list. Dropped
  // bytes must not end a call with kind none, because keysOf would stop there and miss the rest.
  const Case cases[] = {
      {"plain text", "\x1b[200~ab\x1b[201~", {'a', 'b'}},
      {"CR LF is one Enter", "\x1b[200~a\r\nb\x1b[201~", {'a', 13, 'b'}},
      {"LF alone", "\x1b[200~a\nb\x1b[201~", {'a', 13, 'b'}},
      {"CR alone", "\x1b[200~a\rb\x1b[201~", {'a', 13, 'b'}},
      {"two CR LF are two Enters", "\x1b[200~\r\n\r\n\x1b[201~", {13, 13}},
      {"LF CR are two Enters", "\x1b[200~\n\r\x1b[201~", {13, 13}},
      {"Tab stays", "\x1b[200~\ta\x1b[201~", {9, 'a'}},
      {"UTF-8", "\x1b[200~\xc3\xa9\x1b[201~", {130}},
      {"control characters go",
       "\x1b[200~\x03\x1a\x01\x7f\x08"
       "a\x1b[201~",
       {'a'}},
      {"an Escape goes", "\x1b[200~\x1bxy\x1b[201~", {'x', 'y'}},
      {"function keys go", "\x1b[200~\x1bOPa\x1b[201~", {'a'}},
      {"keys after the paste are typed", "\x1b[200~a\x1b[201~\x1b", {'a', 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keysOf("xterm", {c.bytes}), c.keys);
  }
}

TEST(KeyDecoder, PastedKeysAreMarked) {
  KeyDecoder d = decoderFor("xterm");
  Bursts source({"x\x1b[200~p\x1b[201~y"});
  std::vector<bool> pasted;
  // Three calls for three letters: the paste markers give no event of their own.
  for (int i = 0; i < 3; ++i) pasted.push_back(decodeKey(d, source, 0).pasted);
  EXPECT_EQ(pasted, (std::vector<bool>{false, true, false}));
}

TEST(KeyDecoder, ALongPasteArrivesWhole) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += static_cast<char>('a' + i % 26);
  KeyDecoder d = decoderFor("xterm");
  Bursts source({"\x1b[200~" + text + "\x1b[201~"});
  std::string got;
  // Has its own loop because keysOf stops after 100 keys. The first result that is not a key ends
  // it, so a paste cut short shows as a shorter text.
  for (DecodedKey k; (k = decodeKey(d, source, 0)).kind == DecodedKind::key;)
    got += static_cast<char>(k.code);
  EXPECT_EQ(got, text);
}

TEST(KeyDecoder, EscDelayFromTheEnvironment) {
  struct Case {
    const char* value;
    int ms;
  };
  // A missing, malformed or negative value falls back to 25, and one above 10000 is cut to 10000.
  // That holds for numbers too long for a 64-bit integer as well: the sign decides between the
  // limit and the default. A leading blank or plus is accepted, trailing letters are not.
  const Case cases[] = {{nullptr, 25},
                        {"", 25},
                        {"100", 100},
                        {"0", 0},
                        {"abc", 25},
                        {"10x", 25},
                        {"-5", 25},
                        {"99999999", 10000},
                        {" 50", 50},
                        {"+50", 50},
                        {"-0", 0},
                        {"+-5", 25},
                        {"99999999999999999999", 10000},
                        {"-99999999999999999999", 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(escDelayFrom(c.value), c.ms);
  }
}

TEST(KeyDecoder, TheTerminalDatabaseAddsItsOwnSequences) {
  // rxvt-unicode's Home is not one of xterm's.
  KeyTable rxvt = buildKeyTable("rxvt-unicode");
  // An assert, so that the test stops here instead of calling at() for a sequence that is not in
  // the table.
  ASSERT_TRUE(rxvt.count("\x1b[7~"));
  EXPECT_EQ(rxvt.at("\x1b[7~"), 0x4700);
  // An unknown terminal still has every fallback.
  EXPECT_EQ(buildKeyTable("no-such-terminal").size(), fallbackKeyTable().size());
}
