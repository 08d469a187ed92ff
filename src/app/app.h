// The program's top: start-up, the main loop with its key dispatch, the exit
// sequence, and the one reset of every layer's program-wide state.
#pragma once

#include <cstdint>

// The whole program after the console was set up: banner, command line, the
// first text, the main loop and the exit sequence. Ends through endProgram.
[[noreturn]] void runMurvane(int argc, char** argv);

// The pieces of runMurvane, for a test to drive one by one. startUp ends the
// program itself after --help, --version, an unknown option, the usage line,
// a missing file or a read error.
void startUp(int argc, char** argv);
void mainLoop();
[[noreturn]] void exitSequence();

void showUsage();

// What the main loop does with a key that the line editor returned.
void dispatchKey(uint16_t key);

// Sets every program-wide variable of every layer to its start value (the
// line module, the editor, the file format, the commands, what the last save
// left), so that each run of the editor and each test starts from a clean
// editor. The console is set up separately.
void resetProgramState();
