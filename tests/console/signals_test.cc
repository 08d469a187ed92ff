// The wait for a key is a plain blocking read that a signal must be able to
// end, whenever the signal comes, without costing a byte of input; and the
// signals that end the program count once and then wait for its end.
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Each case runs in a child whose standard input is a pipe fed by the test,
// so that the signal handlers and the input stay out of the test program.
// The child's exit code says what it saw: 0 for all as expected.
struct WaitCase {
  const char* name;
  bool signalBeforeWait;  // recorded before the wait starts, else sent during it
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

enum ChildResult { asExpected = 0, waitNotEnded = 1, byteLost = 2, noSignal = 3 };

[[noreturn]] void childWaits(int input, int ready, bool signalBeforeWait) {
  dup2(input, STDIN_FILENO);
  installSignalHandlers();
  if (write(ready, "r", 1) != 1) _exit(waitNotEnded);
  alarm(10);  // a wait that never ends fails the case instead of hanging it
  if (signalBeforeWait) raise(SIGWINCH);
  char buffer[16];
  ssize_t n = readInputWaiting(buffer, sizeof buffer);
  if (n != -1 || errno != EINTR) _exit(waitNotEnded);
  if ((takeSignals() & signalResize) == 0) _exit(noSignal);
  // The input is the pipe again, and the byte the test writes now arrives.
  n = readInputWaiting(buffer, sizeof buffer);
  if (n != 1 || buffer[0] != 'x') _exit(byteLost);
  _exit(asExpected);
}

class SignalWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SignalWait, EndsTheWaitAndKeepsTheInput) {
  int pipeFds[2], readyFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(pipe(readyFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[1]);
    childWaits(pipeFds[0], readyFds[1], GetParam().signalBeforeWait);
  }
  close(pipeFds[0]);
  close(readyFds[1]);
  char ready = 0;
  ASSERT_EQ(read(readyFds[0], &ready, 1), 1);  // the handlers are in place
  close(readyFds[0]);
  if (!GetParam().signalBeforeWait) {
    usleep(100 * 1000);  // the child is in its read by now
    kill(child, SIGWINCH);
  }
  usleep(100 * 1000);
  // A child that has given up already must fail the case, not kill the test.
  signal(SIGPIPE, SIG_IGN);
  ssize_t written = write(pipeFds[1], "x", 1);
  (void)written;
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(pipeFds[1]);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), asExpected);
}

INSTANTIATE_TEST_SUITE_P(Waits, SignalWait,
                         ::testing::Values(WaitCase{"RecordedBefore", true},
                                           WaitCase{"SentDuring", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The signals that ask the program to end, each case in a child of its own:
// the child's exit code says what it saw, 0 for all as expected.
enum EndingResult {
  endsAsExpected = 0,
  notOnlyTheFirst = 1,
  heldOneRecorded = 2,
  heldOneNotPending = 3,
};

// The first is the one the program ends on; the others change nothing.
[[noreturn]] void childRecordsTheFirst() {
  installSignalHandlers();
  raise(SIGTERM);
  raise(SIGHUP);
  raise(SIGINT);
  if (takeSignals() != signalTerminate) _exit(notOnlyTheFirst);
  _exit(endsAsExpected);
}

// An ending decided from within (Ctrl-C typed, or the terminal's input at
// its end) records no signal; once held, a burst neither ends the process
// nor is recorded, and waits, pending, for the process to end by itself.
[[noreturn]] void childHoldsABurst() {
  installSignalHandlers();
  holdEndingSignals();
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) raise(sig);
  if (takeSignals() != 0) _exit(heldOneRecorded);
  sigset_t pending;
  sigpending(&pending);
  for (int sig : {SIGHUP, SIGTERM, SIGINT})
    if (sigismember(&pending, sig) != 1) _exit(heldOneNotPending);
  _exit(endsAsExpected);
}

TEST(EndingSignals, OnlyTheFirstCountsAndHeldOnesWaitForTheEnd) {
  for (void (*child)() : {childRecordsTheFirst, childHoldsABurst}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) child();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), endsAsExpected);
  }
}

}  // namespace

namespace {

// Every other signal that would end the process, caught or not, ends the
// program as SIGTERM does, with its own number for the exit code. Each in a
// child: 0 for all as expected, else the step that failed.
enum OtherEndingResult {
  otherEndsAsExpected = 0,
  notRecordedAsTerminate = 1,
  wrongNumber = 2,
  laterOneCounted = 3,
  notHeld = 4,
};

[[noreturn]] void childEndsOn(int sig) {
  installSignalHandlers();
  raise(sig);
  raise(SIGTERM);  // later ones change nothing
  if (takeSignals() != signalTerminate) _exit(notRecordedAsTerminate);
  if (endingSignal() != sig) _exit(wrongNumber);
  raise(SIGHUP);
  if (takeSignals() != 0) _exit(laterOneCounted);
  holdEndingSignals();
  raise(sig);
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, sig) != 1) _exit(notHeld);
  _exit(otherEndsAsExpected);
}

TEST(EndingSignals, EveryOtherSignalThatWouldEndTheProcessEndsItAsSigtermDoes) {
  const struct {
    const char* name;
    int number;
  } cases[] = {{"SIGQUIT", SIGQUIT},     {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},
               {"SIGALRM", SIGALRM},     {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
               {"SIGXCPU", SIGXCPU},     {"SIGPWR", SIGPWR},       {"SIGIO", SIGIO},
               {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN},   {"SIGRTMAX", SIGRTMAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) childEndsOn(c.number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), otherEndsAsExpected);
  }
}

// A write past the file-size limit fails with EFBIG and the process lives on.
TEST(EndingSignals, TheFileSizeLimitFailsAWriteInsteadOfEndingTheProcess) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    installSignalHandlers();
    rlimit limit{0, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    char name[] = "/tmp/murvane-fsize-XXXXXX";
    int fd = mkstemp(name);
    unlink(name);
    bool refused = fd >= 0 && write(fd, "x", 1) == -1 && errno == EFBIG;
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
