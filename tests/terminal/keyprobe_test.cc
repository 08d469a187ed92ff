// The terminal back end on a real terminal: the key probe under tmux.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal/key_cases.h"
#include "terminal/probe_layout.h"
#include "terminal/tmux_session.h"

namespace {

using namespace std::chrono_literals;

// Runs the key probe in tmux sessions and checks the key codes it reports, the cells it paints and
// the state it leaves the terminal in when it ends, stops or resumes. A test starts the probe,
// waits for its ready line, sends input and reads the outcome back from the screen: keyCount takes
// the running total from row 3, loggedKeys the codes from the log rows. keysFor joins the two and
// types a closing z to mark the end of the input. The total runs on through a session, so checks
// compare it with the count taken before sending.
bool startProbe(TmuxSession& tmux, const std::string& term, const std::string& lang = "C.UTF-8",
                const std::string& afterExit = "") {
  TmuxStart how;
  how.argv = {keyprobeProgram()};
  how.term = term;
  how.env = {{"LANG", lang}, {"LC_ALL", lang}};
  how.afterExit = afterExit;
  return tmux.start(how) && tmux.waitForText("keyprobe ready");
}

// "keys=<n>" on row 3: how many keys the probe has read.
int keyCount(const std::vector<std::string>& screen) {
  // Stays 0 when row 3 is absent or reads otherwise, so a screen caught half painted counts as no
  // keys.
  int n = 0;
  if (screen.size() >= 3) std::sscanf(screen[2].c_str(), "keys=%d", &n);
  return n;
}

// The log lines "<n> <code>" that are still on the screen.
std::map<int, int> loggedKeys(const std::vector<std::string>& screen) {
  std::map<int, int> keys;
  // ProbeLogTop counts rows from 1 and the vector from 0: row 5 is screen[4].
  for (std::size_t row = ProbeLogTop - 1; row < screen.size(); ++row) {
    int n = 0;
    unsigned code = 0;
    // Both numbers must parse, which skips blank rows. The code is read as hex: "12 3b00" becomes
    // keys[12] = 0x3B00.
    if (std::sscanf(screen[row].c_str(), "%d %x", &n, &code) == 2) keys[n] = static_cast<int>(code);
  }
  return keys;
}

// Sends something, then the letter z, and returns the codes of the keys
// that came before the z.
std::vector<int> keysFor(TmuxSession& tmux, const std::function<void()>& send) {
  // Must be read before sending. With 4 keys so far, an F1 and the z are logged as 5 and 6, and
  // the result is {0x3B00}.
  int before = keyCount(tmux.screen());
  send();
  // Without a closing key, input that yields no key at all could not be told from input not yet
  // read.
  tmux.sendText("z");
  std::vector<int> keys;
  bool sawZ = tmux.waitUntil(
      [&](const std::vector<std::string>& screen) {
        auto logged = loggedKeys(screen);
        for (int n = before + 1; n <= keyCount(screen); ++n) {
          // A counted key without a log line makes this snapshot unusable, so the wait goes on. A
          // key that has scrolled out of the log never comes back, so one call must not send more
          // than the log rows can hold.
          if (!logged.count(n)) return false;
          // The z must also be the last key counted; one followed by further keys is treated as
          // part of the input.
          if (logged[n] == 'z' && n == keyCount(screen)) {
            keys.clear();
            for (int k = before + 1; k < n; ++k) keys.push_back(logged[k]);
            return true;
          }
        }
        return false;
      },
      5s);
  // A timeout must not look like the valid answer "no keys", which is an empty list.
  if (!sawZ) keys = {-1};
  return keys;
}

// The string is built from the view's length, so a zero byte inside it is passed on too.
std::vector<int> keysForBytes(TmuxSession& tmux, std::string_view bytes) {
  return keysFor(tmux, [&] { tmux.sendBytes(std::string(bytes)); });
}

// Names are in tmux's own notation, such as "F1" or "C-a". Capturing by reference is fine because
// keysFor calls send before it returns.
std::vector<int> keysForNames(TmuxSession& tmux, const std::vector<std::string>& names) {
  return keysFor(tmux, [&] { tmux.sendKeys(names); });
}

}  // namespace

TEST(KeyProbe, NamedKeysArriveAsTheirCodes) {
  struct Named {
    const char* name;
    int code;
  };
  // Keys with a character are expected as that character (Enter 13, C-a 1), the others as a value
  // whose low byte is zero (F1 0x3B00).
  const Named keys[] = {
      {"F1", 0x3B00},   {"F2", 0x3C00},  {"F3", 0x3D00},    {"F4", 0x3E00},     {"F5", 0x3F00},
      {"F6", 0x4000},   {"F7", 0x4100},  {"F8", 0x4200},    {"F9", 0x4300},     {"F10", 0x4400},
      {"Home", 0x4700}, {"End", 0x4F00}, {"PPage", 0x4900}, {"NPage", 0x5100},  {"IC", 0x5200},
      {"DC", 0x5300},   {"Up", 0x4800},  {"Down", 0x5000},  {"Left", 0x4B00},   {"Right", 0x4D00},
      {"BSpace", 8},    {"Enter", 13},   {"Tab", 9},        {"C-a", 1},         {"KPEnter", 13},
      {"a", 'a'},       {"A", 'A'},      {"Space", ' '},    {"C-Home", 0x7700}, {"C-End", 0x7500},
      {"M-u", 0x1600},  {"M-e", 0x1200}, {"M-w", 0x1100},
  };
  // tmux sends its own sequences whatever TERM says, so the other TERMs
  // show that keys work when TERM does not quite match.
  for (const char* term : {"xterm-256color", "tmux-256color", "linux", "rxvt-unicode"}) {
    SCOPED_TRACE(term);
    TmuxSession tmux;
    ASSERT_TRUE(startProbe(tmux, term));
    for (const Named& key : keys) {
      SCOPED_TRACE(key.name);
      EXPECT_EQ(keysForNames(tmux, {key.name}), std::vector<int>{key.code});
    }
  }
}

TEST(KeyProbe, EachTerminalsOwnSequences) {
  // Grouped so that one probe per TERM serves all of its cases.
  std::map<std::string, std::vector<const KeyCase*>> byTerm;
  for (const KeyCase& c : KeyCases) byTerm[c.term].push_back(&c);
  for (const auto& [term, cases] : byTerm) {
    SCOPED_TRACE(term);
    TmuxSession tmux;
    ASSERT_TRUE(startProbe(tmux, term));
    for (const KeyCase* c : cases) {
      SCOPED_TRACE(c->what);
      std::vector<int> expected;
      // Code 0 marks a sequence that must yield no key: the list stays empty and matches only if
      // the z arrives alone.
      if (c->code != 0) expected.push_back(c->code);
      EXPECT_EQ(keysForBytes(tmux, c->bytes), expected);
    }
  }
}

TEST(KeyProbe, CellsShowTheirGlyphsAndColours) {
  // DOS has blue in bit 0 and red in bit 2, ANSI the other way round, so the outer bits swap: 3
  // becomes 6, 1 becomes 4.
  constexpr int DosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // With brightAsBold, foregrounds 8 to 15 must show as the base colour in bold. Without utf8, a
  // glyph need only be one printable ASCII character.
  struct Case {
    const char* term;
    const char* lang;
    bool brightAsBold;
    bool utf8;
  };
  const Case cases[] = {{"xterm-256color", "C.UTF-8", false, true},
                        {"xterm", "C.UTF-8", true, true},
                        {"xterm-256color", "C", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.lang);
    TmuxSession tmux;
    ASSERT_TRUE(startProbe(tmux, c.term, c.lang));
    auto cells = tmux.cells();
    ASSERT_FALSE(cells.empty());
    int column = 0;
    for (const ProbeSample& sample : ProbeSamples) {
      SCOPED_TRACE("code " + std::to_string(sample.code));
      // Guards the index below; column counts from 0 here, while the layout counts from 1.
      ASSERT_LT(column, static_cast<int>(cells[0].size()));
      const ScreenCell& cell = cells[0][column];
      if (c.utf8) {
        EXPECT_EQ(cell.glyph, sample.glyph);
      } else {
        ASSERT_EQ(cell.glyph.size(), 1u);
        // A byte above 0x7F fails one of these two checks whether char is signed or not.
        EXPECT_GE(cell.glyph[0], 0x20);
        EXPECT_LE(cell.glyph[0], 0x7E);
      }
      int fg = sample.attr & 0x0F;
      // Attribute 0x1E has foreground 14: 14 & 7 is 6, which maps to 3, so 11 is expected, or 3 in
      // bold where bright is shown as bold.
      int expectedFg = DosToAnsi[fg & 7] + (fg >= 8 && !c.brightAsBold ? 8 : 0);
      EXPECT_EQ(cell.fg, expectedFg);
      EXPECT_EQ(cell.bold, fg >= 8 && c.brightAsBold);
      // The mask drops the top bit, which is blink and not colour: 0x8A is background 0, blinking.
      EXPECT_EQ(cell.bg, DosToAnsi[(sample.attr >> 4) & 7]);
      EXPECT_EQ(cell.blink, (sample.attr & 0x80) != 0);
      column += 2;
    }
  }
}

TEST(KeyProbe, TheCursorStandsWhereTheGridSays) {
  TmuxSession tmux;
  ASSERT_TRUE(startProbe(tmux, "xterm-256color"));
  // Each round logs the x and the z of keysFor, so the count goes 2, 4 up to 12. At 2 the cursor
  // belongs at column 15, row 9; at 12 both formulas have wrapped, giving column 5, row 9.
  for (int i = 0; i < 6; ++i) {
    std::vector<int> keys = keysForNames(tmux, {"x"});
    ASSERT_EQ(keys, std::vector<int>{'x'});
    int count = keyCount(tmux.screen());
    SCOPED_TRACE("after key " + std::to_string(count));
    std::string expected = "cursor=" + std::to_string(probeCursorColumn(count)) + "," +
                           std::to_string(probeCursorRow(count));
    ASSERT_NE(tmux.row(3).find(expected), std::string::npos) << tmux.row(3);
    TmuxSession::Cursor at = tmux.cursor();
    EXPECT_EQ(at.column, probeCursorColumn(count));
    EXPECT_EQ(at.row, probeCursorRow(count));
  }
}

TEST(KeyProbe, EscapeAloneAndEscapeBeforeALetter) {
  TmuxSession tmux;
  ASSERT_TRUE(startProbe(tmux, "xterm-256color"));
  // An Escape before these letters stays a key of its own, unlike M-u, M-e and M-w, which arrive
  // as single codes.
  EXPECT_EQ(keysForNames(tmux, {"Escape", "a"}), (std::vector<int>{27, 'a'}));
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  EXPECT_EQ(keysForBytes(tmux,
                         "\x1b"
                         "b"),
            (std::vector<int>{27, 'b'}));
  // Alone, it comes after the short wait; the z sent right behind is a key
  // of its own too.
  int before = keyCount(tmux.screen());
  // Sent without keysFor, whose z would follow the Escape at once and leave the wait for a lone
  // one untested.
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitUntil([&](const auto& s) { return keyCount(s) == before + 1; }, 2s));
  EXPECT_EQ(loggedKeys(tmux.screen())[before + 1], 27);
}

TEST(KeyProbe, APasteArrivesWhole) {
  TmuxSession tmux;
  ASSERT_TRUE(startProbe(tmux, "xterm-256color"));
  int before = keyCount(tmux.screen());
  // Mixes the three line ends LF, CR LF and CR with a two-byte character, a tab and a cursor-up
  // sequence.
  tmux.paste("hello\nworld\r\nagain \xc3\xa9\tx\x1b[A!\r");
  // Line ends are one Enter each (shown as the paragraph sign), the cursor
  // key inside the paste is no key, the markers never show.
  const std::string typed = "hello\u00B6world\u00B6again \u00E9\u25CBx!\u00B6";
  ASSERT_TRUE(tmux.waitForText(typed)) << tmux.row(4);
  // Leaves time for a surplus key to show up, since the wait above ends as soon as the text is
  // there.
  std::this_thread::sleep_for(100ms);
  // hello and its Enter make 6, world and its Enter 6, "again " 6, then the accented letter, tab,
  // x, ! and the last Enter 5: 23 in all.
  EXPECT_EQ(keyCount(tmux.screen()), before + 23);
  EXPECT_EQ(tmux.row(4), typed);
}

TEST(KeyProbe, AResizeRepaintsAndASmallWindowTakesNoKeys) {
  TmuxSession tmux;
  ASSERT_TRUE(startProbe(tmux, "xterm-256color"));
  ASSERT_EQ(keysForNames(tmux, {"a"}), std::vector<int>{'a'});
  auto before = tmux.screen();
  tmux.resize(60, 20);
  ASSERT_TRUE(tmux.waitForText("Please make this window at least 80 x 25"));
  EXPECT_EQ(tmux.screen().size(), 20u);
  tmux.sendKeys({"b", "F2"});
  // Gives the probe time to read the keys while the window is small; growing it at once could let
  // them arrive afterwards.
  std::this_thread::sleep_for(200ms);
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.waitForText("keyprobe ready"));
  // Equal screens show both that everything was repainted and that neither b nor F2 was counted or
  // logged.
  EXPECT_EQ(tmux.screen(), before);
  // The keys typed at the small window were not taken.
  EXPECT_EQ(keysForNames(tmux, {"c"}), std::vector<int>{'c'});
  // The two are c and the z of keysFor.
  EXPECT_EQ(keyCount(tmux.screen()), keyCount(before) + 2);
}

TEST(KeyProbe, CtrlCEndsWith255AndHandsTheTerminalBack) {
  TmuxSession tmux;
  // cat -v makes control characters visible, so a leftover paste marker would appear as ^[[200~.
  ASSERT_TRUE(startProbe(tmux, "xterm-256color", "C.UTF-8", "cat -v"));
  tmux.sendKeys({"C-c"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 255);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  EXPECT_TRUE(tmux.waitForText("^C"));
  EXPECT_EQ(tmux.paneFormat("#{alternate_on} #{keypad_cursor_flag} #{keypad_flag} #{wrap_flag} "
                            "#{cursor_flag}"),
            "0 0 0 1 1");
  // Paste mode is off again: a paste reaches cat without markers.
  tmux.paste("pasted");
  // In cooked mode cat gets the line only once Enter ends it.
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("pasted"));
  for (const std::string& row : tmux.screen()) EXPECT_EQ(row.find("[200~"), std::string::npos);
}

TEST(KeyProbe, EveryWayOutHandsTheTerminalBack) {
  struct Case {
    const char* what;
    int signal;
    int exitCode;
  };
  // The codes for SIGTERM, SIGHUP and the two crashes are 128 plus the signal number; SIGINT gives
  // 255 as Ctrl-C does. Signal 0 means no signal: Ctrl-Q is typed instead.
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 143},
      {"SIGHUP", SIGHUP, 129},
      {"SIGINT", SIGINT, 255},
      {"SIGSEGV", SIGSEGV, 128 + SIGSEGV},
      {"SIGABRT", SIGABRT, 128 + SIGABRT},
      {"Ctrl-Q: the probe's own end", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession tmux;
    ASSERT_TRUE(startProbe(tmux, "xterm-256color"));
    tmux.sendKeys({"C-b"});  // the block cursor, so that its shape is given back too
    // The count shows that Ctrl-B has been handled before the end comes.
    ASSERT_TRUE(tmux.waitForText("keys=1"));
    if (c.signal != 0)
      ASSERT_TRUE(tmux.signalProgram(c.signal));
    else
      tmux.sendKeys({"C-q"});
    ASSERT_TRUE(tmux.waitForExit());
    EXPECT_EQ(tmux.exitCode(), c.exitCode);
    EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
    EXPECT_EQ(tmux.paneFormat("#{alternate_on} #{keypad_cursor_flag} #{wrap_flag} #{cursor_flag}"),
              "0 0 1 1");
  }
}

// The probe under a shell with job control, as a user's shell runs it: when
// the probe stops, the shell writes a line on the terminal and resumes it.
TmuxStart underJobControl() {
  TmuxStart how;
  // set -m puts the probe in its own process group, so it can stop while the shell goes on. fg
  // comes last, so the probe's final exit code becomes the shell's.
  how.argv = {"sh", "-c",
              "set -m; " + shellQuote(keyprobeProgram()) + "; echo stopped-$?; fg >/dev/null"};
  how.env = {{"LANG", "C.UTF-8"}};
  return how;
}

TEST(KeyProbe, CtrlZStopsAndTheProbeComesBack) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(underJobControl()));
  ASSERT_TRUE(tmux.waitForText("keyprobe ready"));
  ASSERT_EQ(keysForNames(tmux, {"a"}), std::vector<int>{'a'});
  tmux.sendKeys({"C-z"});
  // Resumed at once by the shell's fg: raw mode and the whole screen again.
  std::this_thread::sleep_for(300ms);
  // The ready line was on the screen before the stop as well, so without the pause above this
  // could match the old picture.
  ASSERT_TRUE(tmux.waitForText("keyprobe ready"));
  EXPECT_EQ(tmux.paneFormat("#{alternate_on}"), "1");
  EXPECT_EQ(keysForNames(tmux, {"b"}), std::vector<int>{'b'});
  // Each keysForNames call adds its z, and Ctrl-Z itself is not among the characters read.
  EXPECT_EQ(tmux.row(4), "azbz");
  tmux.sendKeys({"C-q"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 0);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  // The shell had the terminal while the probe was stopped: its line is on
  // the ordinary screen, written in the terminal's cooked mode.
  EXPECT_TRUE(tmux.waitForText("stopped-148"));
}

TEST(KeyProbe, ALargerWindowShowsTheGridTopLeft) {
  TmuxSession tmux;
  TmuxStart how;
  how.argv = {keyprobeProgram()};
  how.env = {{"LANG", "C.UTF-8"}};
  how.columns = 100;
  how.rows = 30;
  // Started by hand because startProbe has no way to set the window size.
  ASSERT_TRUE(tmux.start(how));
  ASSERT_TRUE(tmux.waitForText("keyprobe ready"));
  auto screen = tmux.screen();
  ASSERT_EQ(screen.size(), 30u);
  EXPECT_EQ(tmux.row(2), "keyprobe ready");
  // rfind from position 0 tests the start of the row: the first two samples with the empty column
  // between them.
  EXPECT_EQ(screen[0].rfind("\u00B7 \u00B6", 0), 0u) << screen[0];
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(tmux.row(row), "") << row;
  EXPECT_EQ(keysForNames(tmux, {"F7"}), std::vector<int>{0x4100});
}

TEST(KeyProbe, AWindowTooSmallFromTheStartWaitsForMoreRoom) {
  TmuxSession tmux;
  TmuxStart how;
  how.argv = {keyprobeProgram()};
  how.env = {{"LANG", "C.UTF-8"}};
  how.columns = 60;
  how.rows = 20;
  ASSERT_TRUE(tmux.start(how));
  ASSERT_TRUE(tmux.waitForText("Please make this window at least 80 x 25"));
  tmux.sendKeys({"a"});
  std::this_thread::sleep_for(200ms);
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.waitForText("keyprobe ready"));
  // The a typed at the small window must be gone, not held back until there was room.
  EXPECT_EQ(keyCount(tmux.screen()), 0);
  EXPECT_EQ(keysForNames(tmux, {"b"}), std::vector<int>{'b'});
}

TEST(KeyProbe, ADelayStaysAwakeForSignals) {
  TmuxSession tmux;
  ASSERT_TRUE(startProbe(tmux, "xterm-256color"));
  tmux.sendKeys({"C-d"});
  ASSERT_TRUE(tmux.waitForText("waiting"));
  // A resize during the pause repaints at once, not when the pause ends.
  tmux.resize(60, 20);
  // One second is well below the 3000 ms pause, so a repaint that waited for its end would fail
  // here.
  ASSERT_TRUE(tmux.waitForText("Please make this window at least 80 x 25", 1s));
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.waitForText("waiting", 1s));
  // Still no key counted: the pause was running all through both resizes.
  EXPECT_EQ(keyCount(tmux.screen()), 0);
  // The pause ends and the key is logged.
  ASSERT_TRUE(tmux.waitForText("keys=1 last=0004"));
  EXPECT_EQ(tmux.row(2), "keyprobe ready");
}

// The editor pauses for seconds on "String not found"; a signal that ends it
// must not wait for the pause, since whoever sent it may follow with SIGKILL.
TEST(KeyProbe, AnEndingSignalCutsAPauseShort) {
  const struct {
    int signal;
    int exitCode;
  } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    TmuxSession tmux;
    ASSERT_TRUE(startProbe(tmux, "xterm-256color"));
    tmux.sendKeys({"C-d"});
    ASSERT_TRUE(tmux.waitForText("waiting"));
    ASSERT_TRUE(tmux.signalProgram(c.signal));
    // The limit must stay shorter than the probe's pause, or an exit after the full pause would
    // pass too.
    ASSERT_TRUE(tmux.waitForExit(1s)) << "the pause went on";
    EXPECT_EQ(tmux.exitCode(), c.exitCode);
    EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  }
}

TEST(KeyProbe, TheEndOfInputEndsTheProbe) {
  TmuxSession tmux;
  TmuxStart how;
  how.argv = {"sh", "-c", shellQuote(keyprobeProgram()) + " </dev/null"};
  ASSERT_TRUE(tmux.start(how));
  ASSERT_TRUE(tmux.waitForExit());
  // The same code as for SIGHUP.
  EXPECT_EQ(tmux.exitCode(), 129);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  EXPECT_EQ(tmux.paneFormat("#{alternate_on}"), "0");
}

TEST(KeyProbe, AStopSignalFromOutsideSuspendsLikeCtrlZ) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(underJobControl()));
  ASSERT_TRUE(tmux.waitForText("keyprobe ready"));
  // The probe runs under the inner shell.
  int probe = childPid(tmux.programPid());
  ASSERT_GT(probe, 0);
  ASSERT_EQ(kill(probe, SIGTSTP), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(tmux.waitForText("keyprobe ready"));
  EXPECT_EQ(keysForNames(tmux, {"b"}), std::vector<int>{'b'});
  tmux.sendKeys({"C-q"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 0);
  EXPECT_TRUE(tmux.waitForText("stopped-148"));
}

TEST(KeyProbe, TheCursorShapeControls) {
  struct Case {
    const char* term;
    const char* block;
    const char* underline;
    const char* restore;
  };
  const Case cases[] = {{"xterm-256color", "\x1b[2 q", "\x1b[4 q", "\x1b[0 q"},
                        {"linux", "\x1b[?6c", "\x1b[?2c", "\x1b[?0c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TmuxSession tmux;
    ASSERT_TRUE(startProbe(tmux, c.term));
    tmux.startRecording();
    std::this_thread::sleep_for(100ms);
    tmux.sendKeys({"C-b"});
    EXPECT_TRUE(tmux.waitForOutput(c.block));
    tmux.sendKeys({"C-n"});
    EXPECT_TRUE(tmux.waitForOutput(c.underline));
    // Searching from this point shows that the restoring sequence was sent on the way out and not
    // earlier.
    std::size_t before = tmux.recorded().size();
    tmux.sendKeys({"C-q"});
    ASSERT_TRUE(tmux.waitForExit());
    // The terminal's own shape comes back at the end.
    EXPECT_TRUE(tmux.waitForOutput(c.restore));
    EXPECT_NE(tmux.recorded().find(c.restore, before), std::string::npos);
  }
}

TEST(KeyProbe, ContinuedAfterAStopItDidNotAskForItRepaints) {
  TmuxSession tmux;
  ASSERT_TRUE(startProbe(tmux, "xterm-256color"));
  ASSERT_EQ(keysForNames(tmux, {"a"}), std::vector<int>{'a'});
  tmux.startRecording();
  std::this_thread::sleep_for(100ms);
  // SIGSTOP cannot be caught, so the probe has no chance to prepare and learns of the stop only
  // when it is continued.
  ASSERT_TRUE(tmux.signalProgram(SIGSTOP));
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(tmux.signalProgram(SIGCONT));
  // A full repaint starts by clearing the screen.
  EXPECT_TRUE(tmux.waitForOutput("\x1b[2J"));
  EXPECT_EQ(keysForNames(tmux, {"b"}), std::vector<int>{'b'});
}
