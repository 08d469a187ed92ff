// getKey drops the keys typed while the editor was busy, and only those: it
// looks for them before the screen goes out. A key pressed once the user can
// see the screen arrives during the wait and is never dropped.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "screen/keyboard.h"

namespace {

// A back end that records in order: "present", "peek" (a look without
// waiting) and "wait". Keys in `ahead` are waiting already; keys in `later`
// are pressed only once the screen has been shown.
struct RecordingBackend : ConsoleBackend {
  std::deque<uint16_t> ahead;
  std::deque<uint16_t> later;
  bool shown = false;
  std::vector<std::string> log;

  bool fetch(bool wait, InputEvent& event) override {
    log.push_back(wait ? "wait" : "peek");
    if (shown && !later.empty()) {
      ahead.push_back(later.front());
      later.pop_front();
    }
    if (ahead.empty()) return false;
    event = {InputKind::key, ahead.front(), false};
    ahead.pop_front();
    return true;
  }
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

TEST_F(TypeAheadOrder, AKeyPressedOnceTheScreenIsShownIsKept) {
  backend.later = {'a'};
  EXPECT_EQ(getKey(), 'a');
  ASSERT_GE(backend.log.size(), 2u);
  EXPECT_EQ(backend.log.front(), "peek");
  EXPECT_EQ(backend.log.back(), "wait");
}

TEST_F(TypeAheadOrder, KeysTypedWhileBusyAreDroppedBeforeTheScreenGoesOut) {
  backend.ahead = {'a', 'b'};
  backend.later = {'c'};
  EXPECT_EQ(getKey(), 'c');
  EXPECT_EQ(backend.log, (std::vector<std::string>{"peek", "peek", "peek", "present", "wait"}));
}

}  // namespace
