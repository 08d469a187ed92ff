#include "console/console.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "console/backend.h"
#include "console/key_codes.h"
#include "console/process.h"
#include "platform/heap.h"
#include "terminal/code_chars.h"

uint8_t TextAttr = 0x07;

namespace {

constexpr uint8_t Blank = ' ';
constexpr uint8_t StartAttr = 0x07;

ScreenCells Cells;

ConsoleBackend* Backend = nullptr;
void (*EmergencyHook)(InputKind) = nullptr;

// The screen sent before the last non-blocking poll, kept until the next
// wait: that wait sends the screen again only if the program has drawn since.
struct SentScreen {
  bool valid;
  uint8_t cells[ScreenBytes];
  int column, row;
  uint8_t start, end;
};

// What one run of the console holds; consoleStart gives it its start values
// in one assignment. The back end, the emergency hook and the cells are set
// apart from it.
struct ConsoleRun {
  int (*WaitHook)() = nullptr;

  // The window's corners, counted from 0: low byte the column, high the row.
  uint16_t WindMin = 0;
  uint16_t WindMax = ((ScreenRows - 1) << 8) | (ScreenColumns - 1);

  // Screen coordinates of the cursor.
  int CursorX = 1;
  int CursorY = 1;
  uint8_t CursorStart = 6;
  uint8_t CursorEnd = 7;

  // The event read ahead by keyPressed, and the scan code owed by a special
  // key whose character 0 has been delivered.
  std::optional<InputEvent> Lookahead{};
  uint8_t OwedScan = 0;
  // The last key read: its character beyond ASCII (0 for none), and whether
  // it was pasted.
  char32_t LastCharacter = 0;
  bool LastPasted = false;
  // The events still in hand come from the read that ended the last wait,
  // and the lookahead is one of them: keys bunched on their way, not typed
  // ahead.
  bool InBunch = false;
  bool LookaheadBunched = false;
  // The last non-blocking poll found no event, and the program has not
  // waited since: a key read right after it (getKey drops type-ahead, then
  // reads) goes straight to the blocking wait, so the terminal is not polled
  // twice for each key.
  bool FoundNothing = false;

  SentScreen SentBeforePoll{};

  // Text written since the last line end, for the terminal's scrollback.
  std::string OutputLine{};

  // Set while the program ends for want of memory: running out once more on
  // the way out cannot start the end again.
  bool EndingOutOfMemory = false;
};
ConsoleRun Run;

constexpr auto& WaitHook = Run.WaitHook;
constexpr auto& WindMin = Run.WindMin;
constexpr auto& WindMax = Run.WindMax;
constexpr auto& CursorX = Run.CursorX;
constexpr auto& CursorY = Run.CursorY;
constexpr auto& CursorStart = Run.CursorStart;
constexpr auto& CursorEnd = Run.CursorEnd;
constexpr auto& Lookahead = Run.Lookahead;
constexpr auto& OwedScan = Run.OwedScan;
constexpr auto& LastCharacter = Run.LastCharacter;
constexpr auto& LastPasted = Run.LastPasted;
constexpr auto& InBunch = Run.InBunch;
constexpr auto& LookaheadBunched = Run.LookaheadBunched;
constexpr auto& FoundNothing = Run.FoundNothing;
constexpr auto& SentBeforePoll = Run.SentBeforePoll;
constexpr auto& OutputLine = Run.OutputLine;
constexpr auto& EndingOutOfMemory = Run.EndingOutOfMemory;

uint8_t* cellAt(int column, int row) {
  return Cells + cellOffset(column, row);
}

void blankCells(int column, int row, int count) {
  uint8_t* cell = cellAt(column, row);
  for (int i = 0; i < count; ++i) {
    cell[2 * i] = Blank;
    cell[2 * i + 1] = TextAttr;
  }
}

int windowWidth() {
  return windowRight() - windowLeft() + 1;
}
int windowHeight() {
  return windowBottom() - windowTop() + 1;
}

// Moves rows from..to-1 of the window one row down (or rows from+1..to one row
// up when up is true) and blanks the row left behind.
void shiftRows(int from, int to, bool up) {
  int left = windowLeft();
  int bytes = windowWidth() * 2;
  if (up) {
    for (int row = from; row < to; ++row)
      std::memmove(cellAt(left, row), cellAt(left, row + 1), bytes);
    blankCells(left, to, windowWidth());
  } else {
    for (int row = to; row > from; --row)
      std::memmove(cellAt(left, row), cellAt(left, row - 1), bytes);
    blankCells(left, from, windowWidth());
  }
}

bool validRectangle(int x1, int y1, int x2, int y2) {
  return 1 <= x1 && x1 <= x2 && x2 <= ScreenColumns && 1 <= y1 && y1 <= y2 && y2 <= ScreenRows;
}

void presentGrid() {
  if (!Backend) return;
  if (!Backend->screenTaken()) consoleFlushOutput();
  Backend->present(Cells, CursorX, CursorY, CursorStart, CursorEnd);
}

// Whether the terminal still shows the grid and cursor sent before the last
// poll.
bool showingWhatPollSent() {
  const SentScreen& s = SentBeforePoll;
  return s.valid && Backend && Backend->screenTaken() && s.column == CursorX && s.row == CursorY &&
         s.start == CursorStart && s.end == CursorEnd &&
         std::memcmp(s.cells, Cells, ScreenBytes) == 0;
}

// Sends the screen before the non-blocking poll of the terminal, so that the
// poll does not hold the new screen up. A key the poll finds was typed before
// the user could see that screen anyway: seeing it and answering takes far
// longer than the poll. Events already in hand (the rest of a read, a paste
// under way) are taken without a poll, and without sending the screen.
void sendBeforePoll() {
  if (Backend->inputInHand() || showingWhatPollSent()) return;
  presentGrid();
  SentScreen& s = SentBeforePoll;
  std::memcpy(s.cells, Cells, ScreenBytes);
  s.column = CursorX;
  s.row = CursorY;
  s.start = CursorStart;
  s.end = CursorEnd;
  s.valid = true;
}

// Sends the screen before a blocking wait, unless the poll just before it
// sent the same; after the wait, the next poll sends the screen again.
void sendBeforeWait() {
  if (!showingWhatPollSent()) presentGrid();
  SentBeforePoll.valid = false;
}

// --- text output -------------------------------------------------------------

// Text output reaches the terminal as lines only until the screen is taken.
bool echoingLines() {
  return !Backend || !Backend->screenTaken();
}

void sendOutputLine() {
  if (Backend && echoingLines()) Backend->writeLine(OutputLine);
  if (!Backend) stdoutWriteLine(OutputLine);
  OutputLine.clear();
}

void lineFeed() {
  if (CursorY >= windowBottom()) {
    CursorY = windowBottom();
    shiftRows(windowTop(), windowBottom(), true);
  } else {
    ++CursorY;
  }
}

void putOutputChar(uint8_t ch) {
  if (ch == '\r') {
    CursorX = windowLeft();
    return;
  }
  if (ch == '\n') {
    CursorX = windowLeft();
    lineFeed();
    sendOutputLine();
    return;
  }
  uint8_t* cell = cellAt(CursorX, CursorY);
  cell[0] = ch;
  cell[1] = TextAttr;
  if (echoingLines()) OutputLine.push_back(static_cast<char>(ch));
  if (++CursorX > windowRight()) {
    CursorX = windowLeft();
    lineFeed();
  }
}

// --- keyboard ----------------------------------------------------------------

void runEmergencyHook(InputKind kind) {
  // Taken off first: a second Ctrl-C while the hook runs must not start it again.
  void (*hook)(InputKind) = EmergencyHook;
  EmergencyHook = nullptr;
  if (hook) hook(kind);
}

// As a shell reports a death by signal: 128 + the signal's number.
int signalExitCode(const InputEvent& event) {
  if (event.kind == InputKind::hangup) return 128 + SIGHUP;
  return 128 + (event.code != 0 ? event.code : SIGTERM);
}

[[noreturn]] void endOnEvent(const InputEvent& event) {
  runEmergencyHook(event.kind);
  if (event.kind == InputKind::ctrlBreak) {
    if (Backend) Backend->releaseScreen();
    stdoutWriteLine("^C");
    endProgram(255);
  }
  endProgram(signalExitCode(event));
}

// Memory that the standard library could not have for a string or a table
// ends the program as the heap's own shortage does, rather than with a crash
// that would lose the text; first, memory that the program can do without is
// given back, and the standard library asks once more.
void outOfMemoryInNew() {
  if (heapEaseShortage()) return;
  consoleEndOutOfMemory("Not enough free memory ! Program halted.");
}

// The next event without waiting, kept in the lookahead. Taken from what is
// in hand while that is left of the wait's read; a new read ends the bunch.
bool peekEvent() {
  if (Lookahead) return true;
  if (!Backend) return false;
  sendBeforePoll();
  InputEvent event{};
  bool bunched = InBunch && Backend->inputInHand();
  FoundNothing = !Backend->fetch(false, event);
  InBunch = bunched && !FoundNothing && Backend->inputInHand();
  if (FoundNothing) return false;
  Lookahead = event;
  LookaheadBunched = bunched;
  return true;
}

// The milliseconds the wait hook allows the next wait, or -1 for no limit.
int waitLimit() {
  int limit = WaitHook ? WaitHook() : -1;
  return limit < 0 ? -1 : std::max(limit, 1);
}

// Waits for the next event, calling the wait hook again each time the wait
// it allowed runs out.
InputEvent waitForEvent() {
  InputEvent event{};
  for (;;) {
    // What is in hand comes at once: no wait, and nothing for the hook to do.
    int limit = Backend->inputInHand() ? -1 : waitLimit();
    if (limit < 0 ? Backend->fetch(true, event) : Backend->fetchWithin(limit, event)) break;
  }
  // What came in the same read waits in hand, and is taken as typed.
  InBunch = Backend->inputInHand();
  return event;
}

InputEvent takeEvent() {
  bool nothingWaiting = !Lookahead && FoundNothing;
  FoundNothing = false;
  if (nothingWaiting || !peekEvent()) {
    // With nothing behind the console no key can ever come.
    if (!Backend) endOnEvent({InputKind::hangup, 0, false});
    sendBeforeWait();
    Lookahead = waitForEvent();
    LookaheadBunched = false;
  }
  InputEvent event = *Lookahead;
  Lookahead.reset();
  return event;
}

}  // namespace

uint64_t ConsoleBackend::clockMs() const {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void consoleUseBackend(ConsoleBackend* backend) {
  Backend = backend;
}
ConsoleBackend* consoleBackend() {
  return Backend;
}

uint8_t* screenMemory() {
  return Cells;
}

void consoleStart() {
  Run = ConsoleRun{};
  resetCodeCharacters();
  forgetWaitingLines();
  TextAttr = StartAttr;
  for (int row = 1; row <= ScreenRows; ++row) blankCells(1, row, ScreenColumns);
  TextAttr = cellAt(CursorX, CursorY)[1] & 0x7F;
  heapSetAside();
  std::set_new_handler(outOfMemoryInNew);
}

void consoleSetEmergencyHook(void (*hook)(InputKind)) {
  EmergencyHook = hook;
}

void consoleEndOutOfMemory(std::string_view message) {
  // Out of memory again while the text is written away or the terminal
  // handed back: the crash handler still gives the terminal back.
  if (EndingOutOfMemory) std::abort();
  EndingOutOfMemory = true;
  // What is written from here on (the emergency file, the message, the
  // terminal's leave sequence) lives on the memory set aside for it.
  heapGiveBackSetAside();
  runEmergencyHook(InputKind::outOfMemory);
  stdoutWriteLine(message);
  endProgram(1);
}

// --- the output window -------------------------------------------------------

void setWindow(int x1, int y1, int x2, int y2) {
  if (!validRectangle(x1, y1, x2, y2)) return;
  WindMin = static_cast<uint16_t>(((y1 - 1) << 8) | (x1 - 1));
  WindMax = static_cast<uint16_t>(((y2 - 1) << 8) | (x2 - 1));
  CursorX = x1;
  CursorY = y1;
}

WindowCorners getWindowCorners() {
  return {WindMin, WindMax};
}

void putWindowCorners(WindowCorners corners) {
  int x1 = (corners.windMin & 0xFF) + 1;
  int y1 = (corners.windMin >> 8) + 1;
  int x2 = (corners.windMax & 0xFF) + 1;
  int y2 = (corners.windMax >> 8) + 1;
  // Corners that were never a window would send the cell writers off the grid.
  if (!validRectangle(x1, y1, x2, y2)) return;
  WindMin = corners.windMin;
  WindMax = corners.windMax;
}

int windowLeft() {
  return (WindMin & 0xFF) + 1;
}
int windowTop() {
  return (WindMin >> 8) + 1;
}
int windowRight() {
  return (WindMax & 0xFF) + 1;
}
int windowBottom() {
  return (WindMax >> 8) + 1;
}

// --- the cursor --------------------------------------------------------------

void gotoXY(int x, int y) {
  if (x < 1 || x > windowWidth() || y < 1 || y > windowHeight()) return;
  CursorX = windowLeft() + x - 1;
  CursorY = windowTop() + y - 1;
}

int whereX() {
  return CursorX - windowLeft() + 1;
}
int whereY() {
  return CursorY - windowTop() + 1;
}

// --- clearing and scrolling --------------------------------------------------

void clearWindow() {
  for (int row = windowTop(); row <= windowBottom(); ++row) {
    blankCells(windowLeft(), row, windowWidth());
  }
  CursorX = windowLeft();
  CursorY = windowTop();
}

void clearToEol() {
  if (CursorX > windowRight()) return;
  blankCells(CursorX, CursorY, windowRight() - CursorX + 1);
}

void insertLine() {
  if (CursorY < windowTop() || CursorY > windowBottom()) return;
  shiftRows(CursorY, windowBottom(), false);
}

void deleteLine() {
  if (CursorY < windowTop() || CursorY > windowBottom()) return;
  shiftRows(CursorY, windowBottom(), true);
}

// --- colours -----------------------------------------------------------------

void setTextColor(int c) {
  if (c < 0 || c > 255) return;
  TextAttr = static_cast<uint8_t>((TextAttr & 0x70) | (c & 0x0F) | (c >= 16 ? 0x80 : 0));
}

void setTextBackground(int c) {
  if (c < 0 || c > 255) return;
  TextAttr = static_cast<uint8_t>((TextAttr & 0x8F) | ((c & 0x07) << 4));
}

// --- text output -------------------------------------------------------------

void consoleWrite(std::string_view text) {
  for (char ch : text) putOutputChar(static_cast<uint8_t>(ch));
}

void consoleWriteLine(std::string_view text) {
  consoleWrite(text);
  consoleWrite("\r\n");
}

void consoleFlushOutput() {
  if (!OutputLine.empty()) sendOutputLine();
}

// --- keyboard ----------------------------------------------------------------

uint16_t readKeyCode() {
  // A key whose character 0 went out through readKey is owed whole.
  if (OwedScan != 0) {
    uint16_t key = static_cast<uint16_t>(OwedScan << 8);
    OwedScan = 0;
    return key;
  }
  for (;;) {
    InputEvent event = takeEvent();
    if (event.kind != InputKind::key) endOnEvent(event);
    if (event.code == 0) continue;  // 0 is no key
    LastCharacter = event.character;
    LastPasted = event.pasted;
    // The key before this one may have given its character a code.
    if (event.character != 0) {
      int code = typedCode(event.character);
      event.code = code < 0 ? kbCharacter : static_cast<uint16_t>(code);
    }
    // A key without a character is its scan code alone: the low byte is 0.
    return event.code < 256 ? event.code : static_cast<uint16_t>(event.code & 0xFF00);
  }
}

uint8_t readKey() {
  if (OwedScan != 0) {
    uint8_t scan = OwedScan;
    OwedScan = 0;
    return scan;
  }
  uint16_t key = readKeyCode();
  if (key < 256) return static_cast<uint8_t>(key);
  OwedScan = static_cast<uint8_t>(key >> 8);
  return 0;
}

char32_t keyCharacter() {
  return LastCharacter;
}

bool keyPasted() {
  return LastPasted;
}

bool keyPressed() {
  if (OwedScan != 0) return true;
  while (peekEvent()) {
    if (Lookahead->kind != InputKind::key) {
      InputEvent event = *Lookahead;
      Lookahead.reset();
      endOnEvent(event);
    }
    if (Lookahead->code != 0) return !Lookahead->pasted && !LookaheadBunched;
    Lookahead.reset();
  }
  return false;
}

// --- time --------------------------------------------------------------------

void delayMs(unsigned n) {
  FoundNothing = false;
  sendBeforeWait();
  if (!Backend) return;
  // In pieces as long as the wait hook allows. A back end cuts a pause short
  // for an ending: then each piece left returns at once.
  while (n > 0) {
    int limit = waitLimit();
    unsigned piece = limit < 0 ? n : std::min(n, static_cast<unsigned>(limit));
    Backend->delay(piece);
    n -= piece;
  }
}

uint64_t consoleClockMs() {
  return Backend ? Backend->clockMs() : 0;
}

void consoleSetWaitHook(int (*hook)()) {
  WaitHook = hook;
}

// --- cursor shape ------------------------------------------------------------

CursorScanLines readCursorScanLines() {
  return {0, CursorStart, CursorEnd, static_cast<uint8_t>(CursorX - 1),
          static_cast<uint8_t>(CursorY - 1)};
}

void setCursorScanLines(uint8_t startLine, uint8_t endLine) {
  CursorStart = startLine;
  CursorEnd = endLine;
}
