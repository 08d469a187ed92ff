// getKey shows the screen before it looks for keys typed ahead, but only
// when the back end holds no input already: a paste must not be shown key
// by key.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "screen/keyboard.h"

namespace {

// A back end that records what happens in order: "present", "peek" (a look
// without waiting) and "wait".
struct RecordingBackend : ConsoleBackend {
  std::deque<uint16_t> keys;  // arrive when the program waits
  std::deque<uint16_t> held;  // already read from the terminal
  std::vector<std::string> log;

  bool fetch(bool wait, InputEvent& event) override {
    log.push_back(wait ? "wait" : "peek");
    std::deque<uint16_t>& from = !held.empty() ? held : keys;
    if (!wait && held.empty()) return false;
    if (from.empty()) return false;
    event = {InputKind::key, from.front(), false};
    from.pop_front();
    return true;
  }
  void present(const uint8_t*, int, int, uint8_t, uint8_t) override { log.push_back("present"); }
  void delay(unsigned) override {}
  void writeLine(std::string_view) override {}
  bool inputHeld() const override { return !held.empty(); }
  bool screenTaken() const override { return true; }
  void releaseScreen() override {}
  [[noreturn]] void end(int) override { throw 0; }
};

class PresentEarly : public ::testing::Test {
 protected:
  void SetUp() override {
    consoleUseBackend(&backend);
    consoleStart();
  }
  void TearDown() override { consoleUseBackend(nullptr); }
  RecordingBackend backend;
};

TEST_F(PresentEarly, TheScreenGoesOutBeforeTheLookForTypeAhead) {
  backend.keys = {'a'};
  EXPECT_EQ(getKey(), 'a');
  ASSERT_FALSE(backend.log.empty());
  EXPECT_EQ(backend.log.front(), "present");
  // The look found nothing, so the key is awaited without looking again.
  EXPECT_EQ(backend.log, (std::vector<std::string>{"present", "peek", "present", "wait"}));
}

TEST_F(PresentEarly, HeldInputIsNotShownKeyByKey) {
  backend.held = {'a', 'b'};
  backend.keys = {'c'};
  EXPECT_EQ(getKey(), 'c');
  // The held keys are dropped as type-ahead; the screen goes out once, just
  // before the wait.
  EXPECT_EQ(backend.log, (std::vector<std::string>{"peek", "peek", "peek", "present", "wait"}));
}

}  // namespace
