#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int WakePipe[2] = {-1, -1};
// The signals that are only recorded, in the order of their SignalBit
// values, and one flag for each.
constexpr int RecordedSignalNumbers[] = {SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGTSTP, SIGCONT};
constexpr int RecordedSignals = sizeof RecordedSignalNumbers / sizeof RecordedSignalNumbers[0];
volatile sig_atomic_t Recorded[RecordedSignals];

// Every other signal whose default is to end the process, and that may be
// caught, ends it as SIGTERM does: it is recorded under SIGTERM's flag, and
// its number kept. The real-time signals are added at run time.
constexpr int LikeTerminate[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                 SIGPROF, SIGXCPU, SIGPWR,  SIGIO,   SIGSTKFLT};
// The number of the signal the program ends on, once one has come.
volatile sig_atomic_t EndingNumber = 0;
// The real-time signals' range, read once before any handler is in place.
int RealTimeFirst = 0;
int RealTimeLast = -1;

// Written by the main flow, read by a crash handler: the length goes to zero
// while the bytes change, so a crash in between writes nothing half-done.
char CrashBytes[512];
volatile sig_atomic_t CrashLength = 0;
termios CrashModes;
volatile sig_atomic_t HaveCrashModes = 0;
// A hangup, SIGTERM or SIGINT has been recorded: the later ones are not.
volatile sig_atomic_t EndingRecorded = 0;

// A wait for input blocks in read itself, which a signal cuts short. A
// signal that comes just before the read starts instead puts an empty
// source in place of the input, so that the read returns at once: no
// signal is left waiting for the next key.
int WaitInput = -1;
int EmptyInput = -1;
volatile sig_atomic_t Waiting = 0;
volatile sig_atomic_t Diverted = 0;

int bitIndex(int sig) {
  for (int i = 0; i < RecordedSignals; ++i) {
    if (RecordedSignalNumbers[i] == sig) return i;
  }
  return -1;
}

// Async-signal-safe: precomputed bytes and modes only.
void giveTerminalBack() {
  if (CrashLength > 0) {
    ssize_t ignored = write(STDOUT_FILENO, CrashBytes, CrashLength);
    (void)ignored;
  }
  if (HaveCrashModes) tcsetattr(STDIN_FILENO, TCSANOW, &CrashModes);
}

bool isLikeTerminate(int sig) {
  for (int other : LikeTerminate) {
    if (other == sig) return true;
  }
  return sig >= RealTimeFirst && sig <= RealTimeLast;
}

bool asksToEnd(int sig) {
  return sig == SIGHUP || sig == SIGTERM || sig == SIGINT || isLikeTerminate(sig);
}

// Calls f with every signal that ends the program.
template <typename F>
void forEachEndingSignal(F f) {
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) f(sig);
  for (int sig : LikeTerminate) f(sig);
  for (int sig = RealTimeFirst; sig <= RealTimeLast; ++sig) f(sig);
}

void recordSignal(int sig) {
  // The program ends on the first of these, with its exit code; the
  // handlers never run inside one another, so no second one can come
  // between the test and the set.
  if (asksToEnd(sig)) {
    if (EndingRecorded) return;
    EndingRecorded = 1;
    EndingNumber = sig;
  }
  int saved = errno;
  int index = bitIndex(isLikeTerminate(sig) ? SIGTERM : sig);
  if (index >= 0) Recorded[index] = 1;
  char one = 1;
  ssize_t ignored = write(WakePipe[1], &one, 1);
  (void)ignored;
  if (Waiting && !Diverted && dup2(EmptyInput, WaitInput) >= 0) Diverted = 1;
  errno = saved;
}

bool anyRecorded() {
  for (int i = 0; i < RecordedSignals; ++i) {
    if (Recorded[i]) return true;
  }
  return false;
}

void openWaitInput() {
  if (WaitInput >= 0) return;
  EmptyInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (EmptyInput < 0) return;
  WaitInput = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (WaitInput < 0) {
    close(EmptyInput);
    EmptyInput = -1;
  }
}

void crashSignal(int sig) {
  giveTerminalBack();
  // The handler was reset on entry: this ends the process the default way.
  raise(sig);
}

void catchSignal(int sig, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  // No recorded signal runs its handler inside another handler.
  sigemptyset(&action.sa_mask);
  for (int other : RecordedSignalNumbers) sigaddset(&action.sa_mask, other);
  forEachEndingSignal([&action](int other) { sigaddset(&action.sa_mask, other); });
  sigaction(sig, &action, nullptr);
}

void openWakePipe() {
  if (WakePipe[0] >= 0) return;
  if (pipe(WakePipe) != 0) return;
  for (int fd : WakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

}  // namespace

void installSignalHandlers() {
  RealTimeFirst = SIGRTMIN;
  RealTimeLast = SIGRTMAX;
  openWakePipe();
  openWaitInput();
  for (int sig : RecordedSignalNumbers) catchSignal(sig, recordSignal, 0);
  forEachEndingSignal([](int sig) { catchSignal(sig, recordSignal, 0); });
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGSYS, SIGTRAP})
    catchSignal(sig, crashSignal, SA_RESETHAND | SA_NODEFER);
  // A terminal or pipe that has gone away shows up as a failed write (and,
  // for the terminal, as the end of its input) instead of killing us.
  catchSignal(SIGPIPE, SIG_IGN, 0);
  // A write past the file-size limit fails with EFBIG, as a full disk does,
  // and the save says so; the text stays.
  catchSignal(SIGXFSZ, SIG_IGN, 0);
}

int signalWakeFd() {
  return WakePipe[0];
}

ssize_t readInputWaiting(char* buffer, std::size_t size) {
  if (WaitInput < 0) {
    errno = EAGAIN;  // no way to cut the read short: the caller polls instead
    return -1;
  }
  Waiting = 1;
  ssize_t got = -1;
  if (anyRecorded())
    errno = EINTR;
  else
    got = read(WaitInput, buffer, size);
  int saved = errno;
  Waiting = 0;
  if (Diverted) {
    // What the read took before the signal stays taken; an empty read was
    // the signal's doing, not the end of the input.
    while (dup2(STDIN_FILENO, WaitInput) < 0 && errno == EINTR) {
    }
    Diverted = 0;
    if (got <= 0) {
      got = -1;
      saved = EINTR;
    }
  }
  if (got < 0 && saved == EINTR) drainSignalWake();
  errno = saved;
  return got;
}

void drainSignalWake() {
  char drain[64];
  while (WakePipe[0] >= 0 && read(WakePipe[0], drain, sizeof drain) > 0) {
  }
}

unsigned takeSignals() {
  // A handler sets its flag before it writes to the pipe, so whoever sees
  // the pipe's byte finds the flag too.
  unsigned bits = 0;
  for (int i = 0; i < RecordedSignals; ++i) {
    if (Recorded[i]) {
      Recorded[i] = 0;
      bits |= 1u << i;
    }
  }
  return bits;
}

void stopProcessGroup() {
  catchSignal(SIGTSTP, SIG_DFL, 0);
  kill(0, SIGTSTP);
  // Here the process has been continued; the caller takes the terminal back
  // itself, so the continue signal needs no second repaint.
  catchSignal(SIGTSTP, recordSignal, 0);
  Recorded[bitIndex(SIGCONT)] = 0;
}

int endingSignal() {
  return EndingNumber;
}

void holdEndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  forEachEndingSignal([&ending](int sig) { sigaddset(&ending, sig); });
  sigprocmask(SIG_BLOCK, &ending, nullptr);
}

void setCrashRestore(std::string_view bytes, const termios* modes) {
  CrashLength = 0;
  HaveCrashModes = 0;
  std::size_t n = bytes.size() < sizeof CrashBytes ? bytes.size() : sizeof CrashBytes;
  if (n > 0) std::memcpy(CrashBytes, bytes.data(), n);
  CrashLength = static_cast<sig_atomic_t>(n);
  if (modes) {
    CrashModes = *modes;
    HaveCrashModes = 1;
  }
}
