#include "console/scripted.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

#include "console/backend.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "platform/recovery_store.h"
#include "terminal/cp437.h"

namespace {

// One arrival: the events that become available together at one wait, or
// (with no events) a pause of the user's before the next arrival.
using Batch = std::vector<InputEvent>;
struct Arrival {
  Batch events;
  uint64_t pauseMs = 0;
  bool isPause() const { return events.empty(); }
};

class ScriptedBackend : public ConsoleBackend {
 public:
  std::deque<InputEvent> waiting;
  std::deque<Arrival> arrivals;
  std::vector<InputEvent> duringDelay;
  // Keys pressed during a delay: the terminal gives them in a read of their
  // own, once what is in hand is used up.
  std::deque<InputEvent> nextRead;
  uint64_t clock = 0;
  uint8_t cells[ScreenBytes] = {};
  int cursorColumn = 1;
  int cursorRow = 1;
  uint8_t cursorStart = 6;
  uint8_t cursorEnd = 7;
  std::size_t presents = 0;
  bool taken = false;
  std::vector<std::string> output;
  std::vector<std::string> errorOutput;
  std::function<void(const uint8_t*)> onPresent;

  bool fetch(bool wait, InputEvent& event) override {
    if (waiting.empty()) waiting.swap(nextRead);
    if (waiting.empty() && wait) {
      while (!arrivals.empty() && arrivals.front().isPause()) {
        clock += arrivals.front().pauseMs;
        arrivals.pop_front();
      }
      if (arrivals.empty()) throw ScriptExhausted{};
      const Batch& batch = arrivals.front().events;
      waiting.insert(waiting.end(), batch.begin(), batch.end());
      arrivals.pop_front();
    }
    if (waiting.empty()) return false;
    event = waiting.front();
    waiting.pop_front();
    return true;
  }

  // A wait within a pause of the user's ends with nothing when the pause
  // lasts longer.
  bool fetchWithin(int ms, InputEvent& event) override {
    auto left = static_cast<uint64_t>(ms);
    while (waiting.empty() && nextRead.empty() && !arrivals.empty() && arrivals.front().isPause()) {
      Arrival& pause = arrivals.front();
      // A pause that lasts to the end of the wait or beyond ends it first.
      if (pause.pauseMs >= left) {
        pause.pauseMs -= left;
        clock += left;
        if (pause.pauseMs == 0) arrivals.pop_front();
        return false;
      }
      clock += pause.pauseMs;
      left -= pause.pauseMs;
      arrivals.pop_front();
    }
    return fetch(true, event);
  }

  uint64_t clockMs() const override { return clock; }

  // Events that have arrived stand for the bytes of one read.
  bool inputInHand() const override { return !waiting.empty(); }

  void present(const uint8_t* grid, int column, int row, uint8_t start, uint8_t end) override {
    std::memcpy(cells, grid, ScreenBytes);
    cursorColumn = column;
    cursorRow = row;
    cursorStart = start;
    cursorEnd = end;
    ++presents;
    taken = true;
    if (onPresent) onPresent(cells);
  }

  void delay(unsigned ms) override {
    passTime(ms);
    // A pause is a wait too: a Ctrl-C or a signal due next comes during it.
    if (!arrivals.empty() && !arrivals.front().isPause() &&
        arrivals.front().events.front().kind != InputKind::key) {
      waiting.push_back(arrivals.front().events.front());
      arrivals.pop_front();
    }
    nextRead.insert(nextRead.end(), duringDelay.begin(), duringDelay.end());
    duringDelay.clear();
  }

  void writeLine(std::string_view text) override { output.emplace_back(text); }
  void writeErrorLine(std::string_view text) override { errorOutput.emplace_back(text); }
  bool screenTaken() const override { return taken; }
  void releaseScreen() override { taken = false; }
  [[noreturn]] void end(int exitCode) override { throw ProgramEnded{exitCode}; }

  // The clock runs on by ms, using up as much of the user's pauses.
  void passTime(uint64_t ms) {
    clock += ms;
    while (ms > 0 && !arrivals.empty() && arrivals.front().isPause()) {
      uint64_t used = std::min(ms, arrivals.front().pauseMs);
      arrivals.front().pauseMs -= used;
      ms -= used;
      if (arrivals.front().pauseMs == 0) arrivals.pop_front();
    }
  }
};

std::unique_ptr<ScriptedBackend> Script = std::make_unique<ScriptedBackend>();

InputEvent keyEvent(uint16_t code, bool pasted = false) {
  return {InputKind::key, code, pasted};
}

// A character beyond ASCII as the terminal's decoder gives it; its code is
// worked out as the key is read.
InputEvent characterEvent(char32_t ch, bool pasted) {
  return {InputKind::key, kbCharacter, pasted, ch};
}

void arriveAlone(InputEvent event) {
  Script->arrivals.push_back({{event}});
}

}  // namespace

void useScriptedConsole() {
  Script = std::make_unique<ScriptedBackend>();
  consoleUseBackend(Script.get());
  // A test process: copies are written there and then, at their moment on
  // the script's clock.
  copiesInBackground(false);
}

void resetConsoleForTest() {
  useScriptedConsole();
  consoleStart();
  consoleSetEmergencyHook(nullptr);
}

void scriptTypeAhead(std::initializer_list<uint16_t> keys) {
  for (uint16_t key : keys) Script->waiting.push_back(keyEvent(key));
}

void scriptKeys(std::initializer_list<uint16_t> keys) {
  for (uint16_t key : keys) arriveAlone(keyEvent(key));
}

void scriptKeys(const std::vector<uint16_t>& keys) {
  for (uint16_t key : keys) arriveAlone(keyEvent(key));
}

void scriptType(const std::string& text) {
  for (char ch : text) arriveAlone(keyEvent(static_cast<uint8_t>(ch)));
}

void scriptTypeUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t ch = 0;
    std::size_t n = std::max<std::size_t>(utf8CharAt(text, i, ch), 1);
    arriveAlone(n == 1 ? keyEvent(static_cast<uint8_t>(text[i])) : characterEvent(ch, false));
    i += n;
  }
}

void scriptPasteUtf8(const std::string& text) {
  Batch batch;
  for (std::size_t i = 0; i < text.size();) {
    char32_t ch = 0;
    std::size_t n = std::max<std::size_t>(utf8CharAt(text, i, ch), 1);
    if (n > 1) {
      batch.push_back(characterEvent(ch, true));
    } else if (text[i] == '\n') {
      batch.push_back(keyEvent(kbEnter, true));
    } else {
      batch.push_back(keyEvent(static_cast<uint8_t>(text[i]), true));
    }
    i += n;
  }
  if (!batch.empty()) Script->arrivals.push_back({batch});
}

void scriptPaste(const std::string& text) {
  Batch batch;
  for (std::size_t i = 0; i < text.size(); ++i) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (ch == 0) continue;
    // A line end of any convention arrives as one Enter.
    if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (ch == '\n') ch = '\r';
    batch.push_back(keyEvent(ch, true));
  }
  if (!batch.empty()) Script->arrivals.push_back({batch});
}

void scriptBurst(const std::string& text) {
  Batch batch;
  for (char ch : text) batch.push_back(keyEvent(static_cast<uint8_t>(ch)));
  if (!batch.empty()) Script->arrivals.push_back({batch});
}

void scriptPause(uint64_t ms) {
  if (ms > 0) Script->arrivals.push_back({{}, ms});
}

void scriptKeysDuringDelay(std::initializer_list<uint16_t> keys) {
  for (uint16_t key : keys) Script->duringDelay.push_back(keyEvent(key));
}

void scriptCtrlBreak() {
  arriveAlone({InputKind::ctrlBreak, 0, false});
}
void scriptHangup() {
  arriveAlone({InputKind::hangup, 0, false});
}
void scriptTerminate() {
  arriveAlone({InputKind::terminate, 0, false});
}
void scriptEndingSignal(int number) {
  arriveAlone({InputKind::terminate, static_cast<uint16_t>(number), false});
}

void scriptOnPresent(std::function<void(const uint8_t*)> hook) {
  Script->onPresent = std::move(hook);
}

std::size_t scriptKeysLeft() {
  std::size_t left = Script->waiting.size() + Script->nextRead.size() + Script->duringDelay.size();
  for (const Arrival& arrival : Script->arrivals) left += arrival.events.size();
  return left;
}

uint64_t scriptedClockMs() {
  return Script->clock;
}

const uint8_t* scriptedPresentedCells() {
  return Script->cells;
}
int scriptedCursorColumn() {
  return Script->cursorColumn;
}
int scriptedCursorRow() {
  return Script->cursorRow;
}
uint8_t scriptedCursorStart() {
  return Script->cursorStart;
}
uint8_t scriptedCursorEnd() {
  return Script->cursorEnd;
}
std::size_t scriptedPresentCount() {
  return Script->presents;
}
bool scriptedScreenTaken() {
  return Script->taken;
}

const std::vector<std::string>& scriptedOutputLines() {
  return Script->output;
}

const std::vector<std::string>& scriptedErrorLines() {
  return Script->errorOutput;
}
