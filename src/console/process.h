// The process: arguments, standard output and error, and the end of the
// program.
#pragma once

#include <string_view>

// Writes a line to standard output. While the editor holds the screen, the
// line is kept and written once the terminal has been handed back, so that a
// message written just before the end is not lost with the alternate screen.
void stdoutWriteLine(std::string_view text);

// Forgets the lines an earlier run left waiting; consoleStart calls it.
void forgetWaitingLines();

// Writes a line to standard error at once: for what the command line has to
// say before the editor could take the screen.
void stderrWriteLine(std::string_view text);

// Whether the environment variable is set to anything but "" or "0": for
// the switches that the bench and a user chasing a fault may set.
bool environmentSwitch(const char* name);

// Ends the program with an exit code: the terminal is handed back in the
// state it was found, waiting standard output lines are written, and the
// process ends. On the scripted back end the end is recorded and the test
// regains control instead (tests/support/console/scripted.h).
[[noreturn]] void endProgram(int exitCode);

// Ends the process at once with an exit code, as std::exit does, but without
// the wait for the system to take back the memory of a big text: a helper
// that shares the memory holds it until the process is gone and then gives
// it back by itself, so that whoever waits for the process (the shell and
// its prompt) goes on at once. The terminal must be handed back first.
[[noreturn]] void exitLeavingMemory(int exitCode);
