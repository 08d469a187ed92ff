// The keys beyond the first ones on a real terminal, under each TERM of the
// test set: PgDn and PgUp, Ctrl-End and Ctrl-Home, Alt-W after F7, F1
// with the key that takes it away, and Alt-U and Alt-E.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "terminal/tmux_session.h"

namespace {

namespace fs = std::filesystem;

struct Step {
  const char* what;
  std::vector<std::string> keys;  // tmux key names, or
  std::string bytes;              // the terminal's own bytes
  int row;                        // then this row shows text,
  std::string text;
  int cursorColumn;  // with the cursor here
  int cursorRow;
};

// One key at a time, each once the one before has shown: the editor drops
// keys typed ahead (a string typed into a field is taken whole).
bool take(TmuxSession& tmux, const Step& step) {
  if (step.bytes.empty()) {
    tmux.sendKeys(step.keys);
  } else {
    tmux.sendBytes(step.bytes);
  }
  return tmux.waitUntil([&](const std::vector<std::string>& screen) {
    if (static_cast<int>(screen.size()) < step.row) return false;
    std::string shown = screen[step.row - 1];
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    TmuxSession::Cursor at = tmux.cursor();
    return shown == step.text && at.column == step.cursorColumn && at.row == step.cursorRow;
  });
}

std::string screenText(TmuxSession& tmux) {
  std::string all = "the screen:\n";
  for (const std::string& row : tmux.screen()) all += row + "\n";
  return all;
}

// The help window's top border, on row 1.
std::string helpTop() {
  std::string border = "╔═ MURVANE keys ";
  for (int i = 0; i < 63; ++i) border += "═";
  return border + "╗";
}

std::string numberedText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(EditorKeys, PagesEndsSearchAgainAndHelpUnderEachTerminal) {
  struct Term {
    const char* name;
    // Its own Ctrl-Home and Ctrl-End, where it has them.
    std::string ctrlHome, ctrlEnd;
  } terms[] = {{"xterm-256color", "\x1b[1;5H", "\x1b[1;5F"},
               {"tmux-256color", "\x1b[1;5H", "\x1b[1;5F"},
               {"linux", "", ""},
               {"rxvt-unicode", "\x1b[7^", "\x1b[8^"}};
  for (const Term& term : terms) {
    SCOPED_TRACE(term.name);
    TmuxSession tmux;
    std::ofstream(fs::path(tmux.scratchDir()) / "lines.txt", std::ios::binary) << numberedText(60);
    TmuxStart how;
    how.argv = {murvaneProgram(), "lines.txt"};
    how.term = term.name;
    how.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    ASSERT_TRUE(tmux.start(how));
    ASSERT_TRUE(tmux.waitForText("ESC Exit"));
    ASSERT_TRUE(tmux.waitForText("line·23¶"));

    std::vector<Step> steps = {
        {"PgDn: 23 lines on, the row kept", {"NPage"}, "", 1, "line·23¶", 1, 1},
        {"PgDn near the end: the window stops at the last line",
         {"NPage"},
         "",
         24,
         "line·59¶",
         1,
         11},
        {"PgUp", {"PPage"}, "", 1, "line·13¶", 1, 11},
        {"Ctrl-End", {"C-End"}, "", 24, "line·59¶", 8, 24},
        {"Ctrl-Home", {"C-Home"}, "", 1, "line·0¶", 1, 1},
        {"F7 shows the paragraph of its match", {"F7"}, "", 25, "Search for string :", 21, 25},
        {"the string", {}, "line 4", 25, "Search for string : line 4", 27, 25},
        {"Enter: its line in row 1", {"Enter"}, "", 1, "line·4¶", 1, 1},
        {"Alt-W: the next match, below the window", {"M-w"}, "", 1, "line·40¶", 1, 1},
        {"Alt-W: the next match, in the window", {"M-w"}, "", 2, "line·41¶", 1, 2},
        {"F1 shows the keys, the cursor behind its prompt", {"F1"}, "", 1, helpTop(), 40, 23},
        {"any key takes them away", {"x"}, "", 2, "line·41¶", 1, 2},
    };
    if (!term.ctrlEnd.empty()) {
      // The last line is in the window: only the cursor moves.
      steps.push_back({"the terminal's own Ctrl-End", {}, term.ctrlEnd, 20, "line·59¶", 8, 20});
      steps.push_back({"the terminal's own Ctrl-Home", {}, term.ctrlHome, 1, "line·0¶", 1, 1});
    }
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      ASSERT_TRUE(take(tmux, step)) << screenText(tmux);
    }
    EXPECT_EQ(tmux.row(25),
              "ESC Exit  F2 Save  F3 Load  F5 Left margin  F6 Right margin  F7 Search");
    tmux.sendKeys({"Escape"});  // nothing was changed: no question
    ASSERT_TRUE(tmux.waitForExit());
    EXPECT_EQ(tmux.exitCode(), 0);
    EXPECT_EQ(fileBytes(tmux.scratchDir() + "/lines.txt"), numberedText(60));
  }
}

// Alt-U undoes a typed letter and an Enter, Alt-E redoes them; undone back
// to the text as loaded, ESC asks nothing and the file stays as it was.
TEST(EditorKeys, UndoAndRedoUnderEachTerminal) {
  for (const char* term : {"xterm-256color", "tmux-256color", "linux", "rxvt-unicode"}) {
    SCOPED_TRACE(term);
    TmuxSession tmux;
    std::ofstream(fs::path(tmux.scratchDir()) / "note.txt", std::ios::binary) << "one two\r\n";
    TmuxStart how;
    how.argv = {murvaneProgram(), "note.txt"};
    how.term = term;
    how.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    ASSERT_TRUE(tmux.start(how));
    ASSERT_TRUE(tmux.waitForText("one·two¶"));
    const std::vector<Step> steps = {
        {"End", {"End"}, "", 1, "one·two¶", 8, 1},
        {"a letter", {"x"}, "", 1, "one·twox¶", 9, 1},
        {"Enter", {"Enter"}, "", 2, "¶", 1, 2},
        {"Alt-U: the Enter undone", {"M-u"}, "", 2, "", 9, 1},
        {"Alt-U: the letter undone", {"M-u"}, "", 1, "one·two¶", 8, 1},
        {"Alt-E: the letter redone", {"M-e"}, "", 1, "one·twox¶", 9, 1},
        {"Alt-E: the Enter redone", {"M-e"}, "", 2, "¶", 1, 2},
        {"Alt-U", {"M-u"}, "", 2, "", 9, 1},
        {"Alt-U back to the text as loaded", {"M-u"}, "", 1, "one·two¶", 8, 1},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      ASSERT_TRUE(take(tmux, step)) << screenText(tmux);
    }
    EXPECT_EQ(tmux.row(25),
              "ESC Exit  F2 Save  F3 Load  F5 Left margin  F6 Right margin  F7 Search");
    tmux.sendKeys({"Escape"});  // the text is as loaded: no question
    ASSERT_TRUE(tmux.waitForExit());
    EXPECT_EQ(tmux.exitCode(), 0);
    EXPECT_EQ(fileBytes(tmux.scratchDir() + "/note.txt"), "one two\r\n");
  }
}

}  // namespace
