// Signals only record that they came; the main flow asks and does the work.
// Crash signals are the exception: they put the terminal back themselves,
// then let the process die as it would have. SIGPIPE and SIGXFSZ are
// ignored: the write they would stop fails instead, and says why.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <string_view>

enum SignalBit : unsigned {
  signalResize = 1,
  signalHangup = 2,
  signalTerminate = 4,
  signalInterrupt = 8,
  signalStop = 16,
  signalContinue = 32,
};

void installSignalHandlers();
// Readable whenever a signal has been recorded and not yet taken.
int signalWakeFd();
// Empties the wake pipe once it has woken a wait.
void drainSignalWake();
// Reads standard input, waiting as long as it takes; a signal recorded
// before or during the wait ends it with EINTR, and no byte is lost. EAGAIN
// when the input cannot be waited for this way (it does not block, or there
// was no descriptor to spare): then poll it.
ssize_t readInputWaiting(char* buffer, std::size_t size);
// The signals recorded since the last call (SignalBit values or-ed); no
// system call, so it can be asked before every key. Of the signals that end
// the program, only the first that comes is ever recorded: the program ends
// on that one, with its exit code. They are the hangup, SIGINT, SIGTERM, and
// every other signal that would end the process and can be caught (SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGIO,
// SIGSTKFLT and the real-time signals), which are recorded as signalTerminate.
unsigned takeSignals();
// The number of the signal that ends the program, once one was recorded
// (SIGTERM's or another's behind signalTerminate); 0 before.
int endingSignal();

// Lets the stop signal take its default action once, to stop the process
// group as a terminal program should, and catches it again afterwards.
void stopProcessGroup();

// Called once the program has decided to end on an outside event (a hangup,
// SIGTERM or another ending signal, Ctrl-C, the end of the terminal's
// input): from here until the process ends, every signal that ends the
// program is held back, so that the unsaved text is written away whole, the
// terminal is handed back, and the exit code stays that of the first event.
// Only SIGKILL cuts it short.
void holdEndingSignals();

// What a crash writes to the terminal and the modes it restores before the
// process dies; modes null when there are none to restore.
void setCrashRestore(std::string_view bytes, const termios* modes);
