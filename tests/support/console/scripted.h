// The scripted back end: keys come from a script, the clock is virtual, and
// the grid, the output and the end of the program can be read back by a test
// without ending the test process. It stands with the tests' support, not in
// src/console: the tests, the fuzz targets and the bench link it, the
// program never does.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Thrown by endProgram on the scripted back end.
struct ProgramEnded {
  int exitCode;
};

// Thrown when the program waits for a key and the script holds no more: the
// test has reached the end of what it typed and can look at the state.
struct ScriptExhausted {};

// Makes the scripted back end active and empties its script, clock, output
// and record of frames. Call before consoleStart.
void useScriptedConsole();

// useScriptedConsole, then consoleStart, and no emergency hook: a fresh
// console for each test.
void resetConsoleForTest();

// Keys waiting already, before the program next reads (type-ahead).
void scriptTypeAhead(std::initializer_list<uint16_t> keys);
// Keys that arrive one at a time, each when the program waits for a key.
void scriptKeys(std::initializer_list<uint16_t> keys);
void scriptKeys(const std::vector<uint16_t>& keys);
// Characters of a text, each typed as its own key when the program waits.
void scriptType(const std::string& text);
// A pasted text: arrives whole at the next wait, marked as pasted.
void scriptPaste(const std::string& text);
// The same for a UTF-8 text, as a terminal's decoder gives it: each
// character beyond ASCII one key, the code typing it gives when it is read;
// in a paste an LF is Enter.
void scriptTypeUtf8(const std::string& text);
void scriptPasteUtf8(const std::string& text);
// Characters typed one by one that arrive together at the next wait, in one
// read, as over a slow link: not pasted, and not typed ahead either.
void scriptBurst(const std::string& text);
// The user does nothing for ms milliseconds before the next arrival: waits
// that may last less end with nothing, and the clock runs on. A wait without
// a limit, or a delayMs, passes the pause.
void scriptPause(uint64_t ms);
// Keys pressed while the program sleeps in its next delayMs.
void scriptKeysDuringDelay(std::initializer_list<uint16_t> keys);
// Ctrl-C, hangup or SIGTERM arriving at the next wait: a key read that
// blocks, or a delayMs (after which keyPressed finds it).
void scriptCtrlBreak();
void scriptHangup();
void scriptTerminate();
// Another signal that ends the program as SIGTERM does, by its number.
void scriptEndingSignal(int number);
// Keys not yet taken by the program.
std::size_t scriptKeysLeft();
// Called with the grid each time the program presents it, as a terminal back
// end would write it out: just before it waits for a key or pauses in
// delayMs. Empty: none.
void scriptOnPresent(std::function<void(const uint8_t* grid)> hook);

// The virtual clock, advanced by delayMs and by scripted pauses.
uint64_t scriptedClockMs();

// The grid as the program last presented it, and as it is now.
const uint8_t* scriptedPresentedCells();
int scriptedCursorColumn();  // screen coordinates of the hardware cursor
int scriptedCursorRow();
uint8_t scriptedCursorStart();
uint8_t scriptedCursorEnd();
// How many times the grid was presented.
std::size_t scriptedPresentCount();

// True while the program holds the screen (presented and not yet released).
bool scriptedScreenTaken();

// Every ordinary line written to the terminal or standard output.
const std::vector<std::string>& scriptedOutputLines();
// Every line written to standard error.
const std::vector<std::string>& scriptedErrorLines();
