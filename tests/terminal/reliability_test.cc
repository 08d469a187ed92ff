// The ways the program is ended from outside, on a real terminal: Ctrl-C, a
// hangup and SIGTERM keep unsaved text in an emergency file and hand the
// terminal back usable; without changes nothing is written; a crash still
// hands the terminal back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "terminal/tmux_session.h"

namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> savedFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.find(".save") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The editor drops keys typed ahead, as it would a person's: each key waits
// until the cursor has moved.
void typeSlowly(TmuxSession& tmux, const std::string& text) {
  for (char ch : text) {
    TmuxSession::Cursor before = tmux.cursor();
    tmux.sendText(std::string(1, ch));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      TmuxSession::Cursor now = tmux.cursor();
      if (now.column != before.column || now.row != before.row) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

enum class Ending { ctrlC, hangup, terminate };

struct EndCase {
  const char* name;
  Ending ending;
  bool named;       // started on a file, or on a new text
  bool typed;       // unsaved changes when the end comes
  bool saveExists;  // NAME.save is there already
  int exitCode;
  const char* keptIn;  // the emergency file, or "" for none
};

const EndCase EndCases[] = {
    {"CtrlCKeepsTheText", Ending::ctrlC, true, true, false, 255, "notes.txt.save"},
    {"HangupKeepsTheText", Ending::hangup, true, true, false, 129, "notes.txt.save"},
    {"TerminateKeepsTheText", Ending::terminate, true, true, false, 143, "notes.txt.save"},
    {"TerminateWithoutChangesWritesNothing", Ending::terminate, true, false, false, 143, ""},
    {"CtrlCWithoutChangesWritesNothing", Ending::ctrlC, false, false, false, 255, ""},
    {"ANewTextGoesToTheWorkingDirectory", Ending::hangup, false, true, false, 129, "murvane.save"},
    {"AnExistingSaveIsNeverOverwritten", Ending::terminate, true, true, true, 143,
     "notes.txt.save.1"},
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
    typeSlowly(tmux, "new ");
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
  if (*c.keptIn) expectedFiles.push_back(c.keptIn);
  std::sort(expectedFiles.begin(), expectedFiles.end());
  EXPECT_EQ(savedFiles(dir), expectedFiles);
  if (*c.keptIn) {
    EXPECT_EQ(fileBytes(dir / c.keptIn), expected);
    EXPECT_TRUE(tmux.waitForText(std::string("kept in ") + c.keptIn));
  }
  if (c.saveExists) {
    EXPECT_EQ(fileBytes(dir / "notes.txt.save"), "keep me");
  }
}

INSTANTIATE_TEST_SUITE_P(Reliability, EndFromOutside, ::testing::ValuesIn(EndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A second SIGTERM while a large text is being written away ends the program
// at once; whatever moment it hits, no half-written emergency file is left
// under the emergency name.
TEST(EndFromOutsideTwice, NeverLeavesAHalfWrittenEmergencyFile) {
  TmuxSession tmux;
  fs::path dir = tmux.scratchDir();
  std::string text;
  for (int i = 0; i < 300000; ++i) text += "line " + std::to_string(i) + " of a long text\r\n";
  std::ofstream(dir / "big.txt", std::ios::binary) << text;
  ASSERT_TRUE(tmux.start({murvaneProgram(), "big.txt"}));
  ASSERT_TRUE(tmux.waitForText("ESC Exit", std::chrono::seconds(30)));
  typeSlowly(tmux, "x");
  ASSERT_TRUE(tmux.waitForText("xline"));
  ASSERT_TRUE(tmux.signalProgram(SIGTERM));
  ASSERT_TRUE(tmux.signalProgram(SIGTERM));
  ASSERT_TRUE(tmux.waitForExit(std::chrono::seconds(30)));
  EXPECT_EQ(tmux.exitCode(), 143);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  if (fs::exists(dir / "big.txt.save")) {
    EXPECT_TRUE(fileBytes(dir / "big.txt.save") == "x" + text);
  }
  EXPECT_TRUE(fileBytes(dir / "big.txt") == text);
}

struct CrashCase {
  const char* name;
  int signal;
};

class Crash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crash, HandsTheTerminalBackAndDiesOfTheSignal) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start({murvaneProgram()}));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  typeSlowly(tmux, "unsaved");
  ASSERT_TRUE(tmux.waitForText("unsaved"));
  ASSERT_TRUE(tmux.signalProgram(GetParam().signal));
  ASSERT_TRUE(tmux.waitForExit());
  // The shell reports a death by signal as 128 + the signal.
  EXPECT_EQ(tmux.exitCode(), 128 + GetParam().signal);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  EXPECT_EQ(tmux.paneFormat("#{alternate_on}"), "0");
}

const CrashCase CrashCases[] = {
    {"Segv", SIGSEGV}, {"Bus", SIGBUS}, {"Abort", SIGABRT}, {"Fpe", SIGFPE}};

INSTANTIATE_TEST_SUITE_P(Reliability, Crash, ::testing::ValuesIn(CrashCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
