// Start-up, main loop and key dispatch; the line editor; the text window;
// Enter and moves between lines.
#pragma once

#include <cstdint>

#include "buffer/list.h"
#include "editor/line_editor.h"
#include "editor/moves.h"
#include "editor/window.h"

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
void clearStatusLine();
void showKeyHelp();

// What the main loop does with a key that the line editor returned.
void dispatchKey(uint16_t key);
