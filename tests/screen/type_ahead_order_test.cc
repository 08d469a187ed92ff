// getKey drops the keys typed while the editor was busy, and only those. The
// screen goes out just before the look for them: a key pressed once the user
// has seen it comes later than that look can, during the wait, and is never
// dropped.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "screen/keyboard.h"

namespace {

// A back end that records in order: "present", "peek" (a look without
// waiting) and "wait". Keys in `ahead` are waiting already, in the terminal
// or, with inHand, read in one piece with the key before them; keys in
// `later` are pressed once the screen has been shown, and come during a wait,
// the first of them with the keys of `sameRead` in one read.
struct RecordingBackend : ConsoleBackend {
  std::deque<uint16_t> ahead;
  std::deque<uint16_t> later;
  std::deque<uint16_t> sameRead;
  bool inHand = false;
  bool shown = false;
  std::vector<std::string> log;

  bool fetch(bool wait, InputEvent& event) override {
    log.push_back(wait ? "wait" : "peek");
    if (wait && shown && !later.empty()) {
      ahead.push_back(later.front());
      later.pop_front();
      ahead.insert(ahead.end(), sameRead.begin(), sameRead.end());
      sameRead.clear();
    }
    if (ahead.empty()) return false;
    event = {InputKind::key, ahead.front(), false};
    ahead.pop_front();
    return true;
  }
  bool inputInHand() const override { return inHand && !ahead.empty(); }
  void present(const uint8_t*, int, int, uint8_t, uint8_t) override {
    shown = true;
    log.push_back("present");
  }
  void delay(unsigned) override {}
  void writeLine(std::string_view) override {}
  bool screenTaken() const override { return true; }
  void releaseScreen() override {}
  [[noreturn]] void end(int) override { throw 0; }
};

class TypeAheadOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    consoleUseBackend(&backend);
    consoleStart();
  }
  void TearDown() override { consoleUseBackend(nullptr); }
  RecordingBackend backend;
};

using Log = std::vector<std::string>;

struct OrderCase {
  const char* name;
  std::deque<uint16_t> ahead;
  bool inHand;
  Log expected;
};

// The screen goes out once, before the first look that must ask the
// terminal; keys read in one piece with the last key are dropped without it.
TEST_F(TypeAheadOrder, KeysTypedWhileBusyAreDroppedAndTheKeyPressedAfterIsKept) {
  const OrderCase cases[] = {
      {"nothing typed ahead", {}, false, {"present", "peek", "wait"}},
      {"two keys in the terminal", {'a', 'b'}, false, {"present", "peek", "peek", "peek", "wait"}},
      {"two keys read already", {'a', 'b'}, true, {"peek", "peek", "present", "peek", "wait"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    backend = RecordingBackend();
    consoleStart();
    backend.ahead = c.ahead;
    backend.inHand = c.inHand;
    backend.later = {'c'};
    EXPECT_EQ(getKey(), 'c');
    EXPECT_EQ(backend.log, c.expected);
  }
}

// Keys read in one piece with the key that ended the wait are typed keys:
// they are taken one by one without a look at the terminal, and without the
// screen going out between them; what the terminal holds after them is
// dropped.
TEST_F(TypeAheadOrder, KeysReadWithTheKeyThatEndedTheWaitAreKept) {
  backend.inHand = true;
  backend.later = {'a'};
  backend.sameRead = {'b', 'c'};
  EXPECT_EQ(getKey(), 'a');
  EXPECT_EQ(getKey(), 'b');
  EXPECT_EQ(getKey(), 'c');
  backend.inHand = false;
  backend.ahead = {'x'};  // a read of its own, made while busy
  backend.later = {'d'};
  EXPECT_EQ(getKey(), 'd');
  EXPECT_EQ(backend.log,
            (Log{"present", "peek", "wait", "peek", "peek", "present", "peek", "peek", "wait"}));
}

// What the program draws after a look and before the wait must still be
// shown before it waits, even with the cursor back where it was.
TEST_F(TypeAheadOrder, DrawingBetweenTheLookAndTheWaitIsShownBeforeTheWait) {
  backend.later = {'c'};
  gotoXY(1, 1);
  EXPECT_FALSE(keyPressed());
  consoleWrite("x");
  gotoXY(1, 1);
  EXPECT_EQ(readKey(), 'c');
  EXPECT_EQ(backend.log, (Log{"present", "peek", "present", "wait"}));
}

}  // namespace
