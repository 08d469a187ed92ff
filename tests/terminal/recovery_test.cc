// The recovery copy on a real terminal: SIGKILL at random moments of a
// typing session loses at most the last two seconds of it; the next start
// asks; a second editor on the same file is told of the first; a start with
// nothing kept is byte for byte what it was; and keys bunched on their way
// go in while keys typed during a pause do not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "terminal/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::vector<fs::path> filesEnding(const fs::path& folder, const std::string& ending) {
  std::vector<fs::path> found;
  if (!fs::exists(folder)) return found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().ends_with(ending)) found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

// The process is there and has not ended (a zombie has).
bool processRuns(int pid) {
  std::string stat = fileBytes("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A record no process holds any more: the editor and a copy it was writing
// have both gone.
bool recordLetGo(const fs::path& record) {
  int fd = open(record.c_str(), O_RDONLY);
  if (fd < 0) return true;
  bool free = flock(fd, LOCK_SH | LOCK_NB) == 0;
  close(fd);
  return free;
}

bool waitUntilLetGo(const fs::path& folder) {
  auto until = Clock::now() + 20s;
  for (;;) {
    bool all = true;
    for (const fs::path& record : filesEnding(folder, ".info")) all = all && recordLetGo(record);
    if (all) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// Some 8 MB after the first line, so that a copy takes a while to write and
// a kill now and then comes in the middle of one.
std::string textAfterTheTyping() {
  std::string text = "old words\r\n";
  for (int i = 0; i < 320000; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
  return text;
}

struct KillRun {
  double killedAfter = 0;     // seconds from the first key
  std::size_t confirmed = 0;  // keys on the screen before the kill
  std::size_t kept = 0;       // keys in the copy
  double lost = 0;            // seconds of typing lost: from the first key not kept
  bool writerKilled = false;  // a copy was being written, and was killed too
};

// One session: keys typed one at a time, each seen on the screen, then
// SIGKILL at a random moment; on odd runs a copy being written dies too, as
// with a power loss. The copy left must be the text as it stood at most two
// seconds before, whole.
KillRun killWhileTyping(std::mt19937& random, bool killWriterToo, const std::string& after) {
  KillRun run;
  TmuxSession tmux;
  fs::path dir = tmux.scratchDir();
  std::ofstream(dir / "notes.txt", std::ios::binary) << after;
  EXPECT_TRUE(tmux.start({murvaneProgram(), "notes.txt"}));
  EXPECT_TRUE(tmux.waitForText("ESC Exit", 30s));
  const std::string typing = "the quick brown fox jumps over the lazy dog ";
  double killAt = std::uniform_real_distribution<double>(0.2, 4.0)(random);
  std::vector<double> seenAt;
  auto first = Clock::now();
  int editor = tmux.programPid();
  int writer = 0;
  for (std::size_t i = 0;; ++i) {
    tmux.typeSlowly(std::string(1, typing[i % typing.size()]));
    seenAt.push_back(std::chrono::duration<double>(Clock::now() - first).count());
    if (seenAt.back() < killAt) continue;
    // Where the writer is to die too, typing goes on until a copy is being
    // written (for a few seconds at most).
    if (!killWriterToo || seenAt.back() > killAt + 3) break;
    writer = childPid(editor);
    if (writer > 0 && processRuns(writer)) break;
    writer = 0;
  }
  // As a power loss would: the writer first, in the middle of its copy.
  if (writer > 0) run.writerKilled = kill(writer, SIGKILL) == 0;
  kill(editor, SIGKILL);
  run.killedAfter = std::chrono::duration<double>(Clock::now() - first).count();
  run.confirmed = seenAt.size();
  fs::path folder = tmux.stateHome() + "/murvane";
  EXPECT_TRUE(waitUntilLetGo(folder));
  std::vector<fs::path> copies = filesEnding(folder, ".text");
  std::string copy = copies.empty() ? "" : fileBytes(copies.front());
  EXPECT_LE(copies.size(), 1u);
  std::string typed;
  for (std::size_t i = 0; i < run.confirmed; ++i) typed += typing[i % typing.size()];
  // Whole: some first keys typed, then the file as it was.
  bool whole = !copies.empty() && copy.size() >= after.size() &&
               copy.compare(copy.size() - after.size(), after.size(), after) == 0 &&
               typed.starts_with(copy.substr(0, copy.size() - after.size()));
  EXPECT_TRUE(whole || copies.empty()) << copy.substr(0, 200);
  run.kept = whole ? copy.size() - after.size() : 0;
  if (run.kept < run.confirmed) run.lost = run.killedAfter - seenAt[run.kept];
  EXPECT_LE(run.lost, 2.0) << "kept " << run.kept << " of " << run.confirmed << " keys";
  EXPECT_TRUE(filesEnding(folder, ".tmp").size() <= 1u);
  return run;
}

// Five groups of sessions, which ctest runs side by side: 50 kills in all.
// MURVANE_KILL_RUNS sets the sessions of each group (10 when not set).
class RecoveryCopyKills : public ::testing::TestWithParam<int> {};

TEST_P(RecoveryCopyKills, SigkillWhileTypingLosesAtMostTwoSeconds) {
  const char* asked = std::getenv("MURVANE_KILL_RUNS");
  int runs = asked ? std::max(1, std::atoi(asked)) : 10;
  unsigned seed = static_cast<unsigned>(Clock::now().time_since_epoch().count()) + GetParam();
  std::mt19937 random(seed);
  const std::string after = textAfterTheTyping();
  double mostLost = 0;
  int writersKilled = 0;
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1) + ", seed " + std::to_string(seed));
    KillRun run = killWhileTyping(random, i % 2 == 1, after);
    mostLost = std::max(mostLost, run.lost);
    writersKilled += run.writerKilled;
    std::printf("run %d: killed after %.2f s, %zu keys seen, %zu kept, %.2f s lost%s\n", i + 1,
                run.killedAfter, run.confirmed, run.kept, run.lost,
                run.writerKilled ? ", a copy being written killed too" : "");
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%d runs: most typing lost %.2f s; %d kills caught a copy being written\n", runs,
              mostLost, writersKilled);
  // The kill in the middle of a copy's own write did happen.
  if (runs >= 2 && !::testing::Test::HasFailure()) {
    EXPECT_GT(writersKilled, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, RecoveryCopyKills, ::testing::Range(0, 5));

// Starts the editor on notes.txt in the folder, with the state folder given.
bool startOn(TmuxSession& tmux, const fs::path& dir, const std::string& stateHome,
             const std::string& wait = "") {
  TmuxStart how;
  how.argv = {murvaneProgram(), "notes.txt"};
  how.workDir = dir.string();
  how.env["XDG_STATE_HOME"] = stateHome;
  return tmux.start(how) && (wait.empty() || tmux.waitForText(wait));
}

class RecoveryStart : public ::testing::Test {
 protected:
  TmuxSession files_;  // its scratch folder holds the text and the state folder
  fs::path dir_ = files_.scratchDir();
  std::string state_ = files_.stateHome();
  fs::path folder_ = fs::path(state_) / "murvane";

  void SetUp() override { std::ofstream(dir_ / "notes.txt", std::ios::binary) << "old words\r\n"; }

  // A session that typed, waited for its copy, and was killed.
  void killedAfterTyping(const std::string& typed) {
    TmuxSession first;
    ASSERT_TRUE(startOn(first, dir_, state_, "ESC Exit"));
    first.typeSlowly(typed);
    auto until = Clock::now() + 10s;
    while (filesEnding(folder_, ".text").empty() ||
           fileBytes(filesEnding(folder_, ".text").front()) != typed + "old words\r\n") {
      ASSERT_LT(Clock::now(), until);
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(first.signalProgram(SIGKILL));
    ASSERT_TRUE(waitUntilLetGo(folder_));
  }
};

TEST_F(RecoveryStart, AsksBeforeTheTextIsShownAndBothAnswersDoWhatTheySay) {
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    fs::remove_all(folder_);
    killedAfterTyping("lost ");
    TmuxSession next;
    ASSERT_TRUE(startOn(next, dir_, state_, "Recover it (Y/N) ?"));
    for (int row = 0; row < 24; ++row) EXPECT_EQ(next.row(row + 1), "") << row + 1;
    EXPECT_TRUE(next.row(25).starts_with("Unsaved notes.txt kept ")) << next.row(25);
    next.sendKeys({answer});
    if (*answer == 'y') {
      ASSERT_TRUE(next.waitForText("lost·old·words¶"));
      // Recovered as changed: leaving asks, and Y takes the copy away.
      next.sendKeys({"Escape"});
      ASSERT_TRUE(next.waitForText("Do you really want to exit"));
      next.sendKeys({"y"});
      ASSERT_TRUE(next.waitForExit());
      EXPECT_TRUE(filesEnding(folder_, ".text").empty());
    } else {
      ASSERT_TRUE(next.waitForText("old·words¶"));
      EXPECT_TRUE(next.waitForText("ESC Exit"));
      next.sendKeys({"Escape"});  // nothing unsaved: no question
      ASSERT_TRUE(next.waitForExit());
      EXPECT_EQ(filesEnding(folder_, ".text").size(), 1u) << "the copy is kept aside";
    }
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_TRUE(next.terminalIsSane());
    EXPECT_EQ(fileBytes(dir_ / "notes.txt"), "old words\r\n");
  }
}

TEST_F(RecoveryStart, ASecondEditorOnTheFileNamesTheFirstAndAStaleOneIsNotHeldAgainstIt) {
  TmuxSession first;
  ASSERT_TRUE(startOn(first, dir_, state_, "ESC Exit"));
  const std::string question = "notes.txt is open in MURVANE process " +
                               std::to_string(first.programPid()) + ". Open it anyway (Y/N) ?";
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    TmuxSession second;
    ASSERT_TRUE(startOn(second, dir_, state_, "Open it anyway"));
    EXPECT_EQ(second.row(25), question);
    second.sendKeys({answer});
    if (*answer == 'y') {
      ASSERT_TRUE(second.waitForText("old·words¶"));
      second.sendKeys({"Escape"});
    }
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.terminalIsSane());
  }
  // Killed with nothing unsaved, the first leaves a record nobody holds.
  ASSERT_TRUE(first.signalProgram(SIGKILL));
  ASSERT_TRUE(first.waitForExit());
  ASSERT_EQ(filesEnding(folder_, ".info").size(), 1u);
  TmuxSession third;
  ASSERT_TRUE(startOn(third, dir_, state_, "ESC Exit"));
  EXPECT_TRUE(third.waitForText("old·words¶"));
  third.sendKeys({"Escape"});
  ASSERT_TRUE(third.waitForExit());
  EXPECT_EQ(third.exitCode(), 0);
  EXPECT_TRUE(filesEnding(folder_, ".info").empty());
}

// The bytes a start sends to the terminal, to its key help and the text,
// and its end on ESC.
std::string startBytes(const fs::path& dir, const std::string& stateHome) {
  TmuxSession tmux;
  TmuxStart how;
  // The wrapper waits for the recording to be on before the editor starts.
  const std::string go = tmux.scratchDir() + "/go";
  how.argv = {"sh", "-c",
              "while [ ! -e " + shellQuote(go) + " ]; do sleep 0.02; done; exec " +
                  shellQuote(murvaneProgram()) + " notes.txt"};
  how.workDir = dir.string();
  how.env["XDG_STATE_HOME"] = stateHome;
  if (!tmux.start(how)) return "no start";
  tmux.startRecording();
  std::ofstream(go) << "";
  if (!tmux.waitForText("ESC Exit") || !tmux.waitForText("old·words¶")) return "no screen";
  std::this_thread::sleep_for(200ms);
  tmux.sendKeys({"Escape"});
  if (!tmux.waitForExit()) return "no end";
  tmux.stopRecording();
  return tmux.recorded();
}

TEST_F(RecoveryStart, WithNothingKeptTheStartIsByteForByteWhatItWas) {
  // No state folder to be had: no copies, no records, the start as it ever was.
  std::ofstream(dir_ / "not-a-folder") << "x";
  const std::string without = startBytes(dir_, (dir_ / "not-a-folder").string());
  ASSERT_GT(without.size(), 100u) << without;
  EXPECT_EQ(startBytes(dir_, state_), without) << "an empty state folder";
  // A record left by an editor killed with nothing unsaved.
  TmuxSession killed;
  ASSERT_TRUE(startOn(killed, dir_, state_, "ESC Exit"));
  ASSERT_TRUE(killed.signalProgram(SIGKILL));
  ASSERT_TRUE(killed.waitForExit());
  ASSERT_EQ(filesEnding(folder_, ".info").size(), 1u);
  EXPECT_EQ(startBytes(dir_, state_), without) << "a stale record";
}

// The screen stays as it is for a while: the editor has done with what came.
bool screenSettles(TmuxSession& tmux) {
  std::vector<std::string> last = tmux.screen();
  auto stableSince = Clock::now();
  auto until = Clock::now() + 10s;
  while (Clock::now() < until) {
    std::this_thread::sleep_for(50ms);
    std::vector<std::string> now = tmux.screen();
    if (now != last) {
      last = now;
      stableSince = Clock::now();
    } else if (Clock::now() - stableSince > 400ms) {
      return true;
    }
  }
  return false;
}

TEST(BunchedKeys, ABurstGoesInWholeAndKeysDuringAPauseAreDropped) {
  TmuxSession tmux;
  fs::path dir = tmux.scratchDir();
  std::string paragraph;
  while (paragraph.size() < 1500) paragraph += "a long paragraph of words ";
  std::ofstream(dir / "notes.txt", std::ios::binary) << paragraph << "end\r\n";
  ASSERT_TRUE(tmux.start({murvaneProgram(), "notes.txt"}));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  std::string burst;
  for (int i = 0; burst.size() < 200; ++i) burst += "w" + std::to_string(i) + " ";
  burst.resize(200);
  tmux.sendText(burst);  // one write to the terminal: the keys come in one read
  ASSERT_TRUE(screenSettles(tmux));
  // A search that finds nothing: the keys sent while its message stands go.
  tmux.sendKeys({"F7"});
  ASSERT_TRUE(tmux.waitForText("Search for string"));
  tmux.sendText("zzz");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("String not found"));
  tmux.sendText("dropped");
  ASSERT_TRUE(tmux.waitUntil(
      [](const std::vector<std::string>& rows) { return rows[24].starts_with("ESC Exit"); }));
  tmux.typeSlowly("!");
  tmux.sendKeys({"F2"});
  ASSERT_TRUE(tmux.waitForText("SAVE"));
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Overwrite"));
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(fileBytes(dir / "notes.txt"), burst + "!" + paragraph + "end\r\n");
}

}  // namespace
