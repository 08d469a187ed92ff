/*
 * Plays the console for one run of the program: every read that waits gets one event, and the
 * program's end becomes a thrown FuzzEnded. A single static backend holds the run's state, so
 * useFuzzConsole must come first; the functions at the end read what that state holds.
 */
#include "fuzz/fuzz_console.h"

#include <cstring>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "fuzz/layout_check.h"
#include "screen/cells.h"
#include "screen/keyboard.h"

namespace {

// Esc leaves every field and the editor, Y answers every question; a run
// that this cannot end within the bound is stuck.
constexpr uint16_t EndingKeys[] = {kbEsc, 'Y'};
constexpr std::size_t EndingBound = 64;

bool fileNameFieldOpen() {
  std::string row;
  for (int column = 1; column <= 15; ++column) row += static_cast<char>(cellChar(column, 25));
  return row == "SAVE   Filename" || row == "LOAD   Filename";
}

// The remainder leaves only a to d, so no slash or dot gets into a name: '/' is 47, 47 % 4 is 3,
// and the field receives 'd'.
uint16_t safeForFileName(uint16_t key) {
  if (key >= 256 || key == kbBackspace || key == kbEnter || key == kbEsc) return key;
  return static_cast<uint16_t>('a' + key % 4);
}

class FuzzBackend : public ConsoleBackend {
 public:
  FuzzRun* run = nullptr;
  std::size_t taken = 0;
  std::size_t endingTaken = 0;
  int cursorColumn = 1;
  int cursorRow = 1;
  bool screen = false;

  bool fetch(bool wait, InputEvent& event) override {
    if (!wait) return false;
    if (run->atRest) run->atRest();
    if (taken < run->keys.size()) {
      uint16_t key = run->keys[taken++];
      event = {InputKind::key, fileNameFieldOpen() ? safeForFileName(key) : key, false};
      return true;
    }
    if (run->ending != InputKind::key) {
      event = {run->ending, 0, false};
      return true;
    }
    // Even counts give Esc and odd ones Y, so the bound allows 32 pairs; the 65th request is the
    // fault.
    if (endingTaken == EndingBound) fuzzFail("Esc and Y do not end the program");
    event = {InputKind::key, EndingKeys[endingTaken++ % 2], false};
    return true;
  }

  bool inputInHand() const override { return false; }

  void present(const uint8_t*, int column, int row, uint8_t, uint8_t) override {
    cursorColumn = column;
    cursorRow = row;
    screen = true;
  }
  void delay(unsigned) override {}
  void writeLine(std::string_view) override {}
  bool screenTaken() const override { return screen; }
  void releaseScreen() override { screen = false; }
  [[noreturn]] void end(int exitCode) override { throw FuzzEnded{exitCode}; }
};

FuzzBackend Backend;

}  // namespace

void useFuzzConsole(FuzzRun* run) {
  // A fresh object clears the counters and the cursor of the previous run. Only the pointer is
  // kept, so the FuzzRun must outlive the run.
  Backend = FuzzBackend();
  Backend.run = run;
  consoleUseBackend(&Backend);
}

int fuzzCursorColumn() {
  return Backend.cursorColumn;
}
int fuzzCursorRow() {
  return Backend.cursorRow;
}
std::size_t fuzzKeysTaken() {
  return Backend.taken;
}
