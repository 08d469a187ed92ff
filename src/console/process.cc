#include "console/process.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"

namespace {

// Lines written while the editor holds the screen: the alternate screen would
// swallow them, so they wait for the terminal to be handed back.
std::vector<std::string> WaitingLines;

void writeLineTo(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.put('\n');
}

void writeStdout(std::string_view text) {
  writeLineTo(std::cout, text);
}

// The helper of exitLeavingMemory. It runs on a stack of its own in the
// program's memory, with every signal held back, and calls nothing but the
// system: it holds none of the program's files (the terminal sees the
// program end with the process), asks to be killed when the process ends,
// and waits for that. A kill is no signal it could hold back.
pid_t ProgramPid = 0;
alignas(64) char HolderStack[16 * 1024];

int holdMemory(void*) {
#ifdef SYS_close_range
  syscall(SYS_close_range, 0U, ~0U, 0U);
#endif
  syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  // The process may have ended before the request was made.
  if (syscall(SYS_getppid) == ProgramPid) {
    for (;;) syscall(SYS_pause);
  }
  syscall(SYS_exit, 0);
  return 0;
}

// A build that checks memory ends as every program does: its checks look at
// the process as it ends, and its library would not expect a second user.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool HandOverMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool HandOverMemory = false;
#else
constexpr bool HandOverMemory = true;
#endif
#else
constexpr bool HandOverMemory = true;
#endif

}  // namespace

void exitLeavingMemory(int exitCode) {
  if (HandOverMemory) {
    ProgramPid = getpid();
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    // Where no helper can be had, the process ends as it would have.
    clone(holdMemory, HolderStack + sizeof HolderStack, CLONE_VM | SIGCHLD, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  std::exit(exitCode);
}

bool environmentSwitch(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

void stdoutWriteLine(std::string_view text) {
  ConsoleBackend* backend = consoleBackend();
  if (!backend) {
    writeStdout(text);
  } else if (backend->screenTaken()) {
    WaitingLines.emplace_back(text);
  } else {
    backend->writeLine(text);
  }
}

void forgetWaitingLines() {
  WaitingLines.clear();
}

void ConsoleBackend::writeErrorLine(std::string_view text) {
  writeLineTo(std::cerr, text);
}

void stderrWriteLine(std::string_view text) {
  ConsoleBackend* backend = consoleBackend();
  if (backend)
    backend->writeErrorLine(text);
  else
    writeLineTo(std::cerr, text);
}

void endProgram(int exitCode) {
  ConsoleBackend* backend = consoleBackend();
  std::vector<std::string> lines;
  lines.swap(WaitingLines);
  if (!backend) {
    consoleFlushOutput();
    for (const std::string& line : lines) writeStdout(line);
    std::cout.flush();
    std::exit(exitCode);
  }
  backend->releaseScreen();
  consoleFlushOutput();
  for (const std::string& line : lines) backend->writeLine(line);
  backend->end(exitCode);
  // A back end that returned from end would let the program run on past it.
  std::abort();
}
