// The wait hook: work done while the user pauses. It is asked before each
// wait for a key and each pause, bounds how long they last before it is
// asked again, and holds back no key: one that comes meanwhile is the wait's.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/scripted.h"

namespace {

// What the hook saw: the clock at each call; it allows Limits in turn.
std::vector<uint64_t> Calls;
std::vector<int> Limits;

int recordingHook() {
  Calls.push_back(consoleClockMs());
  int limit = Calls.size() <= Limits.size() ? Limits[Calls.size() - 1] : -1;
  return limit;
}

class WaitHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetConsoleForTest();
    Calls.clear();
    Limits.clear();
    consoleSetWaitHook(recordingHook);
  }
};

TEST_F(WaitHookTest, BoundsTheWaitForAKeyWhileTheUserPauses) {
  Limits = {300, 300, -1};
  scriptPause(1000);
  scriptKeys({'k'});
  EXPECT_EQ(readKey(), 'k');
  // Asked at 0, again when each 300 ms were up, then no limit: the rest of
  // the pause passes and the key comes.
  EXPECT_EQ(Calls, (std::vector<uint64_t>{0, 300, 600}));
  EXPECT_EQ(scriptedClockMs(), 1000u);
}

TEST_F(WaitHookTest, AKeyThatComesWithinTheLimitEndsTheWait) {
  Limits = {500};
  scriptPause(200);
  scriptKeys({'k'});
  EXPECT_EQ(readKey(), 'k');
  EXPECT_EQ(Calls, (std::vector<uint64_t>{0}));
  EXPECT_EQ(scriptedClockMs(), 200u);
}

TEST_F(WaitHookTest, CutsAPauseIntoPiecesOfTheSameLength) {
  Limits = {1500, 1500, 1500};
  delayMs(4000);
  EXPECT_EQ(Calls, (std::vector<uint64_t>{0, 1500, 3000}));
  EXPECT_EQ(scriptedClockMs(), 4000u);
}

TEST_F(WaitHookTest, IsNotAskedWhenAKeyIsInHandAlready) {
  scriptBurst("ab");
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(readKey(), 'b');
  EXPECT_EQ(Calls.size(), 1u);
}

TEST_F(WaitHookTest, ConsoleStartTakesItOff) {
  consoleStart();
  scriptKeys({'k'});
  EXPECT_EQ(readKey(), 'k');
  EXPECT_TRUE(Calls.empty());
}

}  // namespace
