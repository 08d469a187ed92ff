#include "terminal/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/process.h"
#include "platform/recovery_store.h"
#include "platform/signals.h"
#include "terminal/cp437.h"
#include "terminal/keydecode.h"
#include "terminal/presenter.h"
#include "terminal/terminal_info.h"

namespace {

// The terminal's own strings for the modes we switch, with the usual values
// for a terminal the database does not know.
struct TerminalStrings {
  std::string enterScreen = "\x1b[?1049h";  // alternate screen on ...
  std::string leaveScreen = "\x1b[?1049l";  // ... and off
  std::string keypadOn = "\x1b[?1h\x1b=";   // keys send their application forms ...
  std::string keypadOff = "\x1b[?1l\x1b>";  // ... and their normal forms again
  std::string cursorVisible = "\x1b[?25h";
};

// Bracketed paste: a paste comes between two markers ...
constexpr const char* PasteModeOn = "\x1b[?2004h";
// ... and plain again.
constexpr const char* PasteModeOff = "\x1b[?2004l";
// No automatic wrap: writing the bottom-right cell must not scroll ...
constexpr const char* AutoWrapOff = "\x1b[?7l";
// ... and the terminal wraps its lines again.
constexpr const char* AutoWrapOn = "\x1b[?7h";
constexpr const char* NormalColours = "\x1b[0m";
// The whole screen blank in the current colours, the cursor top left.
constexpr const char* ClearScreen = "\x1b[H\x1b[2J";

bool localeIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string previous = current ? current : "C";
  std::setlocale(LC_CTYPE, "");
  std::string codeset = nl_langinfo(CODESET);
  // Only this back end cares about the user's locale; everything else keeps
  // the plain C character classes.
  std::setlocale(LC_CTYPE, previous.c_str());
  return codeset == "UTF-8" || codeset == "utf8";
}

void writeAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; its input will say so
    done += static_cast<std::size_t>(n);
  }
}

void writeAll(const std::string& bytes) {
  writeAllTo(STDOUT_FILENO, bytes);
}

// Standard input, read in large chunks so that a long paste costs few
// system calls, woken early by a signal.
class TerminalInput : public ByteSource {
 public:
  // Bytes read from the terminal and not yet handed out.
  bool holdsBytes() const { return next_ < bytes_.size(); }

  int readByte(int waitMs) override {
    while (next_ >= bytes_.size()) {
      int got = fill(waitMs);
      if (got <= 0) return got;
    }
    return static_cast<unsigned char>(bytes_[next_++]);
  }

 private:
  int fill(int waitMs) {
    char chunk[4096];
    // A wait without end is the read itself, which a signal cuts short; an
    // input left in non-blocking mode is waited for with poll.
    if (waitMs < 0) {
      ssize_t n = readInputWaiting(chunk, sizeof chunk);
      if (n >= 0 || errno != EAGAIN) return took(n, chunk);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
    // A poll that does not wait needs no wake-up: signals recorded
    // meanwhile are handled before every poll.
    int ready = poll(fds, waitMs != 0 && signalWakeFd() >= 0 ? 2 : 1, waitMs);
    if (ready < 0) return errno == EINTR ? interrupted : endOfInput;
    if (ready == 0) return timedOut;
    if (fds[1].revents & POLLIN) {
      drainSignalWake();
      return interrupted;
    }
    return took(read(STDIN_FILENO, chunk, sizeof chunk), chunk);
  }

  // What one read gave: the bytes kept, or what stopped it.
  int took(ssize_t n, const char* chunk) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return interrupted;
    if (n <= 0) return endOfInput;
    bytes_.assign(chunk, static_cast<std::size_t>(n));
    next_ = 0;
    return 1;
  }

  std::string bytes_;
  std::size_t next_ = 0;
};

class TerminalBackend : public ConsoleBackend {
 public:
  void setUp();

  bool fetch(bool wait, InputEvent& event) override { return fetchWaiting(wait ? -1 : 0, event); }
  bool fetchWithin(int ms, InputEvent& event) override { return fetchWaiting(ms, event); }
  bool inputInHand() const override {
    return input_.holdsBytes() || !decoder_.unread.empty() || decoder_.inPaste || !events_.empty();
  }
  void present(const uint8_t* cells, int column, int row, uint8_t cursorStart,
               uint8_t cursorEnd) override;
  void delay(unsigned ms) override;
  void writeLine(std::string_view text) override;
  void writeErrorLine(std::string_view text) override;
  bool screenTaken() const override { return taken_; }
  void releaseScreen() override;
  [[noreturn]] void end(int exitCode) override;

 private:
  void enterRawMode();
  void leaveRawMode();
  void takeScreen();
  bool hasAlternateScreen() const {
    return !strings_.enterScreen.empty() && !strings_.leaveScreen.empty();
  }
  // ending is true when the program ends, false when it only stops for a
  // while (Ctrl-Z).
  std::string leaveSequence(bool ending) const;
  void updateCrashRestore();
  void readSize();
  // Whether the window is large enough to show the grid.
  bool gridFits() const { return columns_ >= ScreenColumns && rows_ >= ScreenRows; }
  void repaint();
  // Keeps the grid last handed over, for a repaint.
  void keepGrid(const uint8_t* cells, int column, int row, uint8_t cursorStart);
  void suspend();
  void resume();
  // Acts on recorded signals; true when one of them is an event to deliver.
  bool handleSignals(InputEvent& event);
  void queueEvent(InputKind kind, uint16_t code = 0);
  // waitMs: 0 do not wait, negative as long as it takes, else at most that.
  bool fetchWaiting(int waitMs, InputEvent& event);

  TerminalStrings strings_;
  bool isTerminal_ = false;
  termios saved_{};
  bool raw_ = false;
  bool taken_ = false;
  int columns_ = ScreenColumns;
  int rows_ = ScreenRows;
  Presenter presenter_;
  // The bytes of one present, kept from one present to the next so that
  // each key does not allocate them again.
  std::string output_;
  bool haveGrid_ = false;
  uint8_t grid_[ScreenBytes]{};
  int cursorColumn_ = 1;
  int cursorRow_ = 1;
  uint8_t cursorStart_ = 6;
  KeyDecoder decoder_;
  TerminalInput input_;
  std::deque<InputEvent> events_;
  std::vector<std::string> heldLines_;
};

TerminalBackend Terminal;

void TerminalBackend::setUp() {
  const char* term = std::getenv("TERM");
  TerminalInfo info = readTerminalInfo(
      term, {"smcup", "rmcup", "smkx", "rmkx", "cnorm", "ich", "dch", "csr", "il", "dl", "el"});
  // A terminal the database knows gets what it lists, nothing more; one it
  // does not know gets the usual strings.
  auto take = [&](const char* name, std::string& into) {
    auto found = info.strings.find(name);
    if (found != info.strings.end())
      into = found->second;
    else if (info.found)
      into.clear();
  };
  take("smcup", strings_.enterScreen);
  take("rmcup", strings_.leaveScreen);
  take("smkx", strings_.keypadOn);
  take("rmkx", strings_.keypadOff);
  take("cnorm", strings_.cursorVisible);
  presenter_.config.colours = info.colours >= 16 ? 16 : 8;
  presenter_.config.utf8 = localeIsUtf8();
  presenter_.config.linuxConsole = term && std::strncmp(term, "linux", 5) == 0;
  // The presenter writes the common forms of insert and delete character and
  // line, and of the scroll region.
  presenter_.config.shiftCells =
      info.strings["ich"] == "\x1b[%p1%d@" && info.strings["dch"] == "\x1b[%p1%dP";
  presenter_.config.shiftLines = info.strings["csr"] == "\x1b[%i%p1%d;%p2%dr" &&
                                 info.strings["il"] == "\x1b[%p1%dL" &&
                                 info.strings["dl"] == "\x1b[%p1%dM";
  presenter_.config.eraseLine = info.backColourErase && info.strings["el"] == "\x1b[K";
  decoder_.table = buildKeyTable(term);
  decoder_.escDelayMs = escDelayFrom(std::getenv("ESCDELAY"));
  isTerminal_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
  installSignalHandlers();
  // Room for a whole screen's bytes, so that presents do not grow it.
  output_.reserve(16384);
}

void TerminalBackend::enterRawMode() {
  if (raw_ || !isTerminal_) return;
  tcgetattr(STDIN_FILENO, &saved_);
  termios raw = saved_;
  // Ctrl-S and Ctrl-Q are keys, not flow control.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  // Enter arrives as CR, so CR and LF keep apart; no other input mapping.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  // All eight bits of every byte, for UTF-8; a break is not an interrupt.
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | BRKINT | INPCK | PARMRK);
  // Bytes arrive as they are typed, not a line at a time.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // The terminal shows only what we draw.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  // Ctrl-C, Ctrl-Z and Ctrl-\ arrive as bytes and get their meaning here;
  // Ctrl-V and Ctrl-O are bytes too.
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN);
  // Output processing stays on: the grid never sends a bare line feed, and
  // ordinary lines keep their usual CR LF.
  raw.c_cflag |= CS8;
  // A read returns as soon as one byte is there; waits are done by poll.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) raw_ = true;
  updateCrashRestore();
}

void TerminalBackend::leaveRawMode() {
  if (!raw_) return;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  raw_ = false;
}

std::string TerminalBackend::leaveSequence(bool ending) const {
  std::string out = NormalColours;
  if (presenter_.shape != CursorShape::unknown) out += cursorShapeRestore(presenter_.config);
  out += PasteModeOff;
  out += strings_.keypadOff;
  out += AutoWrapOn;
  out += strings_.cursorVisible;
  out += strings_.leaveScreen;
  // Without a screen of its own to leave, the editor's screen would stay
  // under the lines written after the end: the end clears it, as the exit
  // sequence clears the grid, in the colours the terminal had at start.
  if (ending && !hasAlternateScreen()) out += ClearScreen;
  return out;
}

void TerminalBackend::updateCrashRestore() {
  setCrashRestore(taken_ ? leaveSequence(true) : std::string(), raw_ ? &saved_ : nullptr);
}

void TerminalBackend::readSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
}

void TerminalBackend::takeScreen() {
  enterRawMode();
  readSize();
  std::string out = strings_.enterScreen;
  out += strings_.keypadOn;
  out += PasteModeOn;
  out += AutoWrapOff;
  writeAll(out);
  presenterInvalidate(presenter_);
  presenter_.shape = CursorShape::unknown;
  taken_ = true;
  updateCrashRestore();
}

void TerminalBackend::repaint() {
  if (!taken_) return;
  std::string out;
  if (!gridFits()) {
    presentTooSmall(presenter_, columns_, rows_, out);
  } else {
    presenterInvalidate(presenter_);
    if (haveGrid_) presentGrid(presenter_, grid_, cursorColumn_, cursorRow_, cursorStart_, out);
  }
  writeAll(out);
  updateCrashRestore();
}

void TerminalBackend::keepGrid(const uint8_t* cells, int column, int row, uint8_t cursorStart) {
  std::memcpy(grid_, cells, ScreenBytes);
  haveGrid_ = true;
  cursorColumn_ = column;
  cursorRow_ = row;
  cursorStart_ = cursorStart;
}

void TerminalBackend::present(const uint8_t* cells, int column, int row, uint8_t cursorStart,
                              uint8_t) {
  if (taken_ && gridFits()) {
    std::string& out = output_;
    out.clear();
    CursorShape before = presenter_.shape;
    presentGrid(presenter_, cells, column, row, cursorStart, out);
    writeAll(out);
    // The copy for a later repaint waits until the bytes are on their way.
    keepGrid(cells, column, row, cursorStart);
    if (before == CursorShape::unknown && presenter_.shape != before) updateCrashRestore();
    return;
  }
  keepGrid(cells, column, row, cursorStart);
  if (!taken_) {
    takeScreen();
    repaint();
  }
  // A window too small for the grid keeps showing its request.
}

void TerminalBackend::releaseScreen() {
  if (taken_) {
    writeAll(leaveSequence(true));
    taken_ = false;
  }
  leaveRawMode();
  setCrashRestore({}, nullptr);
  std::vector<std::string> lines;
  lines.swap(heldLines_);
  for (const auto& line : lines) writeLine(line);
}

void TerminalBackend::writeLine(std::string_view text) {
  if (taken_) {
    heldLines_.emplace_back(text);
    return;
  }
  writeAll(terminalLine(text, presenter_.config.utf8) + "\n");
}

void TerminalBackend::writeErrorLine(std::string_view text) {
  writeAllTo(STDERR_FILENO, terminalLine(text, presenter_.config.utf8) + "\n");
}

void TerminalBackend::end(int exitCode) {
  releaseScreen();
  exitLeavingMemory(exitCode);
}

void TerminalBackend::suspend() {
  bool hadScreen = taken_;
  if (taken_) {
    writeAll(leaveSequence(false));
    taken_ = false;
  }
  leaveRawMode();
  setCrashRestore({}, nullptr);
  stopProcessGroup();
  if (hadScreen) resume();
}

void TerminalBackend::resume() {
  takeScreen();
  repaint();
}

void TerminalBackend::queueEvent(InputKind kind, uint16_t code) {
  events_.push_back({kind, code, false});
}

bool TerminalBackend::handleSignals(InputEvent& event) {
  unsigned bits = takeSignals();
  // At most one of these comes: the first that was sent.
  if (bits & (signalHangup | signalTerminate | signalInterrupt)) holdEndingSignals();
  if (bits & signalHangup) queueEvent(InputKind::hangup);
  if (bits & signalTerminate)
    queueEvent(InputKind::terminate, static_cast<uint16_t>(endingSignal()));
  if (bits & signalInterrupt) queueEvent(InputKind::ctrlBreak);
  // A stop would only keep the ending waiting.
  if ((bits & signalStop) && events_.empty()) suspend();
  if ((bits & signalContinue) && taken_) {
    // Continued after a stop we did not ask for: the terminal's modes may
    // have been changed meanwhile.
    leaveRawMode();
    enterRawMode();
    readSize();
    repaint();
  }
  if (bits & signalResize) {
    readSize();
    repaint();
  }
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

bool TerminalBackend::fetchWaiting(int waitMs, InputEvent& event) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  if (!taken_) enterRawMode();
  for (;;) {
    // Each event but a key ends the program.
    if (handleSignals(event)) return true;
    // A signal that cut the wait short leaves the rest of it to wait.
    int wait = waitMs;
    if (waitMs > 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    DecodedKey key = decodeKey(decoder_, input_, wait);
    switch (key.kind) {
      case DecodedKind::none:
        return false;
      case DecodedKind::interrupted:
        continue;
      case DecodedKind::endOfInput:
        holdEndingSignals();
        event = {InputKind::hangup, 0, false};
        return true;
      case DecodedKind::ctrlBreak:
        holdEndingSignals();
        event = {InputKind::ctrlBreak, 0, false};
        return true;
      case DecodedKind::suspend:
        suspend();
        continue;
      case DecodedKind::key:
        // Keys typed at a window too small to show the grid would act on
        // a screen the user cannot see.
        if (taken_ && !gridFits()) continue;
        event = {InputKind::key, key.code, key.pasted, key.character};
        return true;
    }
  }
}

void TerminalBackend::delay(unsigned ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // An ending waits for no pause: the next fetch hands it on at once.
    if (!events_.empty()) return;
    // Rounded up, so that the last fraction of a millisecond is slept, not
    // spun through with polls that return at once.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return;
    pollfd wake = {signalWakeFd(), POLLIN, 0};
    int ready = poll(&wake, signalWakeFd() >= 0 ? 1 : 0, static_cast<int>(left.count()));
    if (ready > 0) {
      drainSignalWake();
      InputEvent event{};
      // Events found here wait for the next fetch.
      if (handleSignals(event)) events_.push_front(event);
    }
  }
}

}  // namespace

void useTerminalConsole() {
  Terminal.setUp();
  consoleUseBackend(&Terminal);
  // A real program: its recovery copies are written beside it, never in its way.
  copiesInBackground(true);
}
