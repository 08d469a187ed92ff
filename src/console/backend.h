// The seam between the console and what stands behind it: a real terminal,
// or a script for tests. Only the console itself and the tests' scripted back
// end (tests/support/console/scripted.cc) include this header.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/input_kind.h"

struct InputEvent {
  InputKind kind;
  uint16_t code;
  bool pasted;  // part of a bracketed paste: never dropped as type-ahead
  // A character beyond ASCII that was typed: its code is the one typing it
  // gives when the key is read, which an earlier key may have changed.
  char32_t character = 0;
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // The next whole input event. With wait false, returns false at once when
  // none is waiting; with wait true, blocks until there is one.
  virtual bool fetch(bool wait, InputEvent& event) = 0;
  // The same, waiting at most ms milliseconds (ms > 0); false when nothing
  // came meanwhile. A back end whose waits never block can leave it: then it
  // waits as fetch does.
  virtual bool fetchWithin(int /*ms*/, InputEvent& event) { return fetch(true, event); }

  // The back end's clock, in milliseconds from a moment of its own choice;
  // unless a back end says otherwise, the system's steady clock.
  virtual uint64_t clockMs() const;

  // True when the next fetch can answer from what the back end holds
  // already (bytes read but not yet decoded, a paste under way, an event
  // kept back), without asking the terminal.
  virtual bool inputInHand() const = 0;

  // Shows the grid and puts the hardware cursor at (column, row), screen
  // coordinates; the first call takes the screen over (full-screen mode).
  virtual void present(const uint8_t* cells, int column, int row, uint8_t cursorStart,
                       uint8_t cursorEnd) = 0;

  // Waits about ms milliseconds (the grid has just been presented).
  virtual void delay(unsigned ms) = 0;

  // An ordinary line of text on the terminal, before the screen is taken over,
  // or standard output after the screen was handed back.
  virtual void writeLine(std::string_view text) = 0;
  // A line on standard error, written at once; unless a back end says
  // otherwise, as it is.
  virtual void writeErrorLine(std::string_view text);

  // True once present has taken the screen and until releaseScreen.
  virtual bool screenTaken() const = 0;
  // Hands the terminal back as it was found. Safe to call more than once.
  virtual void releaseScreen() = 0;

  // Ends the process (or, for a script, records the end and returns control
  // to the test).
  [[noreturn]] virtual void end(int exitCode) = 0;
};

// Makes backend the active one; the console does not own it.
void consoleUseBackend(ConsoleBackend* backend);
ConsoleBackend* consoleBackend();
