// The ways the program is ended from outside, on a real terminal: Ctrl-C, a
// hangup and SIGTERM keep unsaved text in an emergency file and hand the
// terminal back usable, also when the terminal window is closed or more
// signals follow the first; without changes nothing is written; a crash
// still hands the terminal back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "terminal/tmux_session.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> savedFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.find(".save") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

enum class Ending { ctrlC, hangup, terminate };

struct EndCase {
  const char* name;
  Ending ending;
  bool named;       // started on a file, or on a new text
  bool typed;       // unsaved changes when the end comes
  bool saveExists;  // NAME.save is there already
  int exitCode;
  const char* keptIn;  // the emergency file, or "" for none; ".*": a name nobody could guess
};

const EndCase EndCases[] = {
    {"CtrlCKeepsTheText", Ending::ctrlC, true, true, false, 255, "notes.txt.save"},
    {"HangupKeepsTheText", Ending::hangup, true, true, false, 129, "notes.txt.save"},
    {"TerminateKeepsTheText", Ending::terminate, true, true, false, 143, "notes.txt.save"},
    {"TerminateWithoutChangesWritesNothing", Ending::terminate, true, false, false, 143, ""},
    {"CtrlCWithoutChangesWritesNothing", Ending::ctrlC, false, false, false, 255, ""},
    {"ANewTextGoesToTheWorkingDirectory", Ending::hangup, false, true, false, 129, "murvane.save"},
    {"AnExistingSaveIsNeverOverwritten", Ending::terminate, true, true, true, 143,
     "notes.txt.save.*"},
};

class EndFromOutside : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndFromOutside, LeavesTheTextAndAUsableTerminal) {
  const EndCase& c = GetParam();
  TmuxSession tmux;
  fs::path dir = tmux.scratchDir();
  const std::string original = "old words\r\nsecond line\r\n";
  std::ofstream(dir / "notes.txt", std::ios::binary) << original;
  if (c.saveExists) std::ofstream(dir / "notes.txt.save", std::ios::binary) << "keep me";
  std::vector<std::string> argv{murvaneProgram()};
  if (c.named) argv.push_back("notes.txt");
  ASSERT_TRUE(tmux.start(argv));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  std::string expected = c.named ? original : "\r\n";
  if (c.typed) {
    tmux.typeSlowly("new ");
    ASSERT_TRUE(tmux.waitForText("new"));
    expected = "new " + expected;
  }

  switch (c.ending) {
    case Ending::ctrlC:
      tmux.sendKeys({"C-c"});
      break;
    case Ending::hangup:
      ASSERT_TRUE(tmux.signalProgram(SIGHUP));
      break;
    case Ending::terminate:
      ASSERT_TRUE(tmux.signalProgram(SIGTERM));
      break;
  }
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), c.exitCode);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  if (c.ending == Ending::ctrlC) {
    EXPECT_TRUE(tmux.waitForText("^C"));
  }

  EXPECT_EQ(fileBytes(dir / "notes.txt"), original);  // the text's own file is never touched
  std::vector<std::string> expectedFiles;
  if (c.saveExists) expectedFiles.push_back("notes.txt.save");
  std::string keptIn = c.keptIn;
  std::vector<std::string> found = savedFiles(dir);
  if (keptIn.ends_with(".*")) {
    // NAME.save and six letters or digits after a dot.
    keptIn.resize(keptIn.size() - 1);
    auto kept = std::find_if(found.begin(), found.end(), [&](const std::string& name) {
      return name.starts_with(keptIn) && name.size() == keptIn.size() + 6;
    });
    ASSERT_NE(kept, found.end());
    keptIn = *kept;
  }
  if (!keptIn.empty()) expectedFiles.push_back(keptIn);
  std::sort(expectedFiles.begin(), expectedFiles.end());
  EXPECT_EQ(found, expectedFiles);
  if (!keptIn.empty()) {
    EXPECT_EQ(fileBytes(dir / keptIn), expected);
    EXPECT_TRUE(tmux.waitForText("kept in " + keptIn));
  }
  if (c.saveExists) {
    EXPECT_EQ(fileBytes(dir / "notes.txt.save"), "keep me");
  }
}

INSTANTIATE_TEST_SUITE_P(Reliability, EndFromOutside, ::testing::ValuesIn(EndCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
  const char* name;
  int signal;
};

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

// Every other signal that would end the editor ends it as SIGTERM does: the
// text kept, the terminal handed back, 128 + the signal's number.
TEST_P(EndingSignal, KeepsTheTextAndHandsTheTerminalBack) {
  const SignalCase& c = GetParam();
  TmuxSession tmux;
  fs::path dir = tmux.scratchDir();
  const std::string original = "old words\r\nsecond line\r\n";
  std::ofstream(dir / "notes.txt", std::ios::binary) << original;
  ASSERT_TRUE(tmux.start({murvaneProgram(), "notes.txt"}));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  tmux.typeSlowly("new ");
  ASSERT_TRUE(tmux.waitForText("new"));
  ASSERT_TRUE(tmux.signalProgram(c.signal));
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 128 + c.signal);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  EXPECT_EQ(tmux.paneFormat("#{alternate_on}"), "0");
  EXPECT_EQ(fileBytes(dir / "notes.txt"), original);
  EXPECT_EQ(savedFiles(dir), std::vector<std::string>{"notes.txt.save"});
  EXPECT_EQ(fileBytes(dir / "notes.txt.save"), "new " + original);
  EXPECT_TRUE(tmux.waitForText("The unsaved text was kept in notes.txt.save"));
}

const SignalCase SignalCases[] = {
    {"Quit", SIGQUIT},           {"Usr1", SIGUSR1},    {"Usr2", SIGUSR2},     {"Alarm", SIGALRM},
    {"VirtualAlarm", SIGVTALRM}, {"Profile", SIGPROF}, {"CpuLimit", SIGXCPU}, {"Power", SIGPWR},
};

INSTANTIATE_TEST_SUITE_P(Reliability, EndingSignal, ::testing::ValuesIn(SignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Some 4 MB, so that writing it away takes a while: long enough for the
// signals that follow the first to arrive during the write.
std::string bigText() {
  std::string text;
  for (int i = 0; i < 150000; ++i) text += "line " + std::to_string(i) + " of a long text\r\n";
  return text;
}

// A save writes a hidden file beside its target first; none may be left.
std::vector<std::string> hiddenFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

// Starts the editor on big.txt, a copy of text, and types one character.
bool startOnBigText(TmuxSession& tmux, TmuxStart how, const std::string& text) {
  std::ofstream(fs::path(tmux.scratchDir()) / "big.txt", std::ios::binary) << text;
  how.argv = {murvaneProgram(), "big.txt"};
  if (!tmux.start(how) || !tmux.waitForText("ESC Exit", std::chrono::seconds(30))) return false;
  tmux.typeSlowly("x");
  return tmux.waitForText("xline");
}

// What one end from outside left behind: the text kept whole in
// big.txt.save, no hidden file, the text's own file untouched.
::testing::AssertionResult keptWhole(const fs::path& dir, const std::string& text) {
  if (fileBytes(dir / "big.txt") != text) return ::testing::AssertionFailure() << "big.txt changed";
  std::vector<std::string> hidden = hiddenFiles(dir);
  if (!hidden.empty()) return ::testing::AssertionFailure() << "left behind: " << hidden[0];
  if (!fs::exists(dir / "big.txt.save")) return ::testing::AssertionFailure() << "no big.txt.save";
  if (fileBytes(dir / "big.txt.save") != "x" + text)
    return ::testing::AssertionFailure()
           << "big.txt.save holds " << fs::file_size(dir / "big.txt.save") << " bytes, not "
           << text.size() + 1;
  return ::testing::AssertionSuccess();
}

enum class Closing { pane, session };

struct CloseCase {
  const char* name;
  const char* shell;
  Closing closing;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

const CloseCase CloseCases[] = {
    {"BashKillPane", "bash", Closing::pane},
    {"BashKillSession", "bash", Closing::session},
    {"ShKillPane", "sh", Closing::pane},
    {"ShKillSession", "sh", Closing::session},
};

class ClosingTheWindow : public ::testing::TestWithParam<CloseCase> {};

// A closed window hangs up the shell that runs the editor; the editor's read
// fails, and the shell, as it dies, passes the hangup on while the text is
// being written. The race is decided afresh each run, so it is run often.
TEST_P(ClosingTheWindow, KeepsTheUnsavedTextEveryTime) {
  const CloseCase& c = GetParam();
  const std::string text = bigText();
  constexpr int Runs = 10;
  int kept = 0;
  for (int run = 1; run <= Runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TmuxSession tmux;
    TmuxStart how;
    how.shell = c.shell;
    ASSERT_TRUE(startOnBigText(tmux, how, text));
    if (c.closing == Closing::pane)
      tmux.killPane();
    else
      tmux.killSession();
    ASSERT_TRUE(tmux.waitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(tmux.exitCode(), 129);
    ::testing::AssertionResult result = keptWhole(tmux.scratchDir(), text);
    EXPECT_TRUE(result);
    if (result) ++kept;
  }
  EXPECT_EQ(kept, Runs);
}

INSTANTIATE_TEST_SUITE_P(Reliability, ClosingTheWindow, ::testing::ValuesIn(CloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BurstCase {
  const char* name;
  const char* firstKey;  // the key that ends the editor first, or null for ...
  int firstSignal;       // ... the signal that does
  bool duringWrite;      // the burst waits until the emergency file is being written
  std::vector<int> burst;
  int exitCode;
};

void PrintTo(const BurstCase& c, std::ostream* os) {
  *os << c.name;
}

const BurstCase BurstCases[] = {
    {"ASecondSigtermRightAfterTheFirst", nullptr, SIGTERM, false, {SIGTERM}, 143},
    {"AllThreeDuringTheWriteAfterSigterm", nullptr, SIGTERM, true, {SIGHUP, SIGTERM, SIGINT}, 143},
    {"AllThreeDuringTheWriteAfterAHangup", nullptr, SIGHUP, true, {SIGHUP, SIGTERM, SIGINT}, 129},
    {"AllThreeDuringTheWriteAfterCtrlC", "C-c", 0, true, {SIGHUP, SIGTERM, SIGINT}, 255},
};

// Stops the editor once its emergency file is being written: true when it
// stopped before the text was in place, false when the write was over first.
bool stopDuringTheWrite(int pid, const fs::path& dir) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (hiddenFiles(dir).empty()) {
    if (fs::exists(dir / "big.txt.save") || std::chrono::steady_clock::now() > until) return false;
  }
  kill(pid, SIGSTOP);
  return !fs::exists(dir / "big.txt.save");
}

class EndFromOutsideInABurst : public ::testing::TestWithParam<BurstCase> {};

// Signals that come after the first, while the text is written away or just
// before, wait until it is in place and the terminal is handed back; the exit
// code is the first one's.
TEST_P(EndFromOutsideInABurst, KeepsTheTextWholeAndTheFirstExitCode) {
  const BurstCase& c = GetParam();
  const std::string text = bigText();
  // A write that ends before the editor could be stopped in it is tried
  // again: the burst must come during the write.
  constexpr int Attempts = 5;
  for (int attempt = 1;; ++attempt) {
    TmuxSession tmux;
    fs::path dir = tmux.scratchDir();
    TmuxStart how;
    ASSERT_TRUE(startOnBigText(tmux, how, text));
    int pid = tmux.programPid();
    ASSERT_GT(pid, 0);
    // On a busy machine the editor then gives way to this test, which has
    // to catch it in the write.
    setpriority(PRIO_PROCESS, pid, 19);
    if (c.firstKey) {
      tmux.sendKeys({c.firstKey});
    } else {
      ASSERT_EQ(kill(pid, c.firstSignal), 0);
    }
    bool stopped = c.duringWrite && stopDuringTheWrite(pid, dir);
    if (c.duringWrite && !stopped && attempt < Attempts) {
      kill(pid, SIGCONT);
      ASSERT_TRUE(tmux.waitForExit(std::chrono::seconds(30)));
      continue;
    }
    ASSERT_EQ(stopped, c.duringWrite)
        << "the write was over before the burst, " << attempt << " times";
    for (int sig : c.burst) kill(pid, sig);
    if (stopped) kill(pid, SIGCONT);
    ASSERT_TRUE(tmux.waitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(tmux.exitCode(), c.exitCode);
    EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
    EXPECT_TRUE(keptWhole(dir, text));
    EXPECT_TRUE(tmux.waitForText("The unsaved text was kept in big.txt.save"));
    return;
  }
}

INSTANTIATE_TEST_SUITE_P(Reliability, EndFromOutsideInABurst, ::testing::ValuesIn(BurstCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CrashCase {
  const char* name;
  int signal;
};

class Crash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crash, HandsTheTerminalBackAndDiesOfTheSignal) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start({murvaneProgram()}));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  tmux.typeSlowly("unsaved");
  ASSERT_TRUE(tmux.waitForText("unsaved"));
  ASSERT_TRUE(tmux.signalProgram(GetParam().signal));
  ASSERT_TRUE(tmux.waitForExit());
  // The shell reports a death by signal as 128 + the signal.
  EXPECT_EQ(tmux.exitCode(), 128 + GetParam().signal);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  EXPECT_EQ(tmux.paneFormat("#{alternate_on}"), "0");
}

const CrashCase CrashCases[] = {{"Segv", SIGSEGV}, {"Bus", SIGBUS}, {"Abort", SIGABRT},
                                {"Fpe", SIGFPE},   {"Sys", SIGSYS}, {"Trap", SIGTRAP}};

INSTANTIATE_TEST_SUITE_P(Reliability, Crash, ::testing::ValuesIn(CrashCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Past the file-size limit (ulimit -f) a save fails as on a full disk: the
// reason on the status line, the old file whole, no temporary file left, and
// the text still there and unsaved; the editor goes on.
TEST(FileSizeLimit, ASavePastItIsAnOrdinaryFailedSave) {
  TmuxSession tmux;
  fs::path dir = tmux.scratchDir();
  const std::string text = bigText();
  std::ofstream(dir / "big.txt", std::ios::binary) << text;
  TmuxStart how;
  // 2048 blocks: 1 or 2 MB, as the shell counts them; the text is 4 MB.
  how.argv = {"sh", "-c", "ulimit -f 2048 && exec \"$0\" big.txt", murvaneProgram()};
  ASSERT_TRUE(tmux.start(how));
  ASSERT_TRUE(tmux.waitForText("ESC Exit", std::chrono::seconds(30)));
  tmux.typeSlowly("x");
  ASSERT_TRUE(tmux.waitForText("xline"));
  tmux.sendKeys({"F2"});
  ASSERT_TRUE(tmux.waitForText("SAVE   Filename"));
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Overwrite (Y/N)"));
  tmux.sendText("Y");
  ASSERT_TRUE(
      tmux.waitForText("SAVE   Error: File too large. Press a key", std::chrono::seconds(30)));
  EXPECT_EQ(fileBytes(dir / "big.txt"), text);
  EXPECT_TRUE(hiddenFiles(dir).empty());
  tmux.sendKeys({"F1"});
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  EXPECT_EQ(tmux.row(1).substr(0, 5), "xline");
  // Still unsaved: leaving asks first.
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Do you really want to exit (Y/N) ?"));
  tmux.sendText("Y");
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 0);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  EXPECT_EQ(fileBytes(dir / "big.txt"), text);
}

}  // namespace
