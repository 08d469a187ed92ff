// The end of the process: whoever waits for it sees it end with its exit
// code, its memory goes back afterwards, and nothing of it stays behind.
#include "console/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// What the middle process of the test saw, as its exit code.
enum Seen {
  asExpected = 0,
  wrongExitCode = 1,
  helperLeft = 2,  // a process of the program's was still there after its end
  noFork = 3,
};

// The program's process, with memory enough to take a while to give back.
[[noreturn]] void program() {
  constexpr std::size_t Bytes = 64u * 1024 * 1024;
  char* text = new char[Bytes];
  std::memset(text, 'x', Bytes);
  exitLeavingMemory(7);
}

// Adopts what the program leaves behind, as the system's first process
// would: every process of the program's must be gone within a few seconds.
[[noreturn]] void middle() {
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  pid_t pid = fork();
  if (pid < 0) _exit(noFork);
  if (pid == 0) program();
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 7)
    _exit(wrongExitCode);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    pid_t left = waitpid(-1, &status, WNOHANG | __WALL);
    if (left < 0) _exit(asExpected);  // no child of any kind is left
    if (left == 0 && std::chrono::steady_clock::now() > deadline) _exit(helperLeft);
    if (left == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(ExitLeavingMemory, EndsWithTheCodeAndLeavesNothingBehind) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) middle();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), asExpected);
}

}  // namespace
