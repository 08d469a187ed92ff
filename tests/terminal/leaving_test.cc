// What the terminal shows once the editor has gone, for every way out. A
// terminal with an alternate screen shows its main screen again as it was;
// one without (the Linux console, vt100, dumb) is cleared, the cursor top
// left, and shows only the lines written after the end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "terminal/tmux_session.h"

namespace {

using namespace std::chrono_literals;

struct Term {
  const char* name;
  bool alternateScreen;
};

void PrintTo(const Term& term, std::ostream* os) {
  *os << term.name;
}

const Term Terms[] = {
    {"linux", false},
    {"vt100", false},
    {"dumb", false},
    {"xterm-256color", true},
};

struct WayOut {
  const char* name;
  const char* key;  // the key that ends the editor, or null for ...
  int signal;       // ... the signal sent to it
  bool typed;       // unsaved changes when the end comes
  // The lines written after the end, each on a row of its own.
  std::vector<std::string> lines;
};

void PrintTo(const WayOut& out, std::ostream* os) {
  *os << out.name;
}

const WayOut WaysOut[] = {
    {"Esc", "Escape", 0, false, {}},
    {"CtrlC", "C-c", 0, true, {"^C", "The unsaved text was kept in murvane.save"}},
    {"Sigterm", nullptr, SIGTERM, true, {"The unsaved text was kept in murvane.save"}},
    // The shell that ran the editor reports the crash.
    {"Crash", nullptr, SIGSEGV, true, {"Segmentation fault"}},
};

// The main screen as the editor found it: its banner, then an empty line.
constexpr const char* BannerStart = "MURVANE v1.0";
constexpr int BannerRows = 2;

class Leaving : public ::testing::TestWithParam<std::tuple<Term, WayOut>> {};

TEST_P(Leaving, LeavesOnlyWhatFollowsTheEnd) {
  const auto& [term, out] = GetParam();
  TmuxSession tmux;
  TmuxStart how;
  how.argv = {murvaneProgram()};
  how.term = term.name;
  ASSERT_TRUE(tmux.start(how));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  if (out.typed) {
    tmux.typeSlowly("abc");
    ASSERT_TRUE(tmux.waitForText("abc"));
  }
  if (out.key) {
    tmux.sendKeys({out.key});
  } else {
    ASSERT_TRUE(tmux.signalProgram(out.signal));
  }
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();

  int top = term.alternateScreen ? BannerRows : 0;
  int firstBlank = top + static_cast<int>(out.lines.size()) + 1;
  if (!out.lines.empty()) {
    ASSERT_TRUE(tmux.waitForText(out.lines.back()));
  }
  // The shell may still be writing its report.
  std::this_thread::sleep_for(100ms);
  std::vector<std::string> rows = tmux.screen();
  ASSERT_EQ(rows.size(), 25u);
  for (int row = 1; row <= 25; ++row) {
    std::string shown = rows[row - 1];
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    if (term.alternateScreen && row == 1) {
      EXPECT_EQ(shown.rfind(BannerStart, 0), 0u) << "row 1: " << shown;
    } else if (row > top && row < firstBlank) {
      EXPECT_EQ(shown, out.lines[row - top - 1]) << "row " << row;
    } else {
      EXPECT_EQ(shown, "") << "row " << row;
    }
  }
  TmuxSession::Cursor cursor = tmux.cursor();
  EXPECT_EQ(cursor.column, 1);
  EXPECT_EQ(cursor.row, firstBlank);
}

INSTANTIATE_TEST_SUITE_P(Terminal, Leaving,
                         ::testing::Combine(::testing::ValuesIn(Terms),
                                            ::testing::ValuesIn(WaysOut)),
                         [](const auto& info) {
                           std::string term = std::get<0>(info.param).name;
                           for (char& c : term)
                             if (c == '-') c = '_';
                           return term + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
