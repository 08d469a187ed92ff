// The editor on a real terminal: typing a paragraph that wraps and scrolls
// the window, the glyphs it shows, leaving with ESC, and how little goes to
// the terminal for one typed character.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "terminal/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keys that arrive while the editor is still busy are dropped as type-ahead,
// as a person's keys would be: each key waits for the cursor to move.
void waitForCursorMove(TmuxSession& tmux, TmuxSession::Cursor before) {
  auto until = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < until) {
    TmuxSession::Cursor now = tmux.cursor();
    if (now.column != before.column || now.row != before.row) return;
    std::this_thread::sleep_for(5ms);
  }
}

void typeLikeAPerson(TmuxSession& tmux, const std::string& text) {
  for (char ch : text) {
    TmuxSession::Cursor before = tmux.cursor();
    tmux.sendText(std::string(1, ch));
    waitForCursorMove(tmux, before);
  }
}

void pressLikeAPerson(TmuxSession& tmux, const std::string& key) {
  TmuxSession::Cursor before = tmux.cursor();
  tmux.sendKeys({key});
  waitForCursorMove(tmux, before);
}

std::string numberedText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(Editor, TypeAParagraphThatWrapsAndScrollsThenLeave) {
  TmuxSession tmux;
  fs::path file = fs::path(tmux.scratchDir()) / "notes.txt";
  std::ofstream(file, std::ios::binary) << numberedText(22);
  ASSERT_TRUE(tmux.start({murvaneProgram(), "notes.txt"}));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  ASSERT_TRUE(tmux.waitForText("line·21"));
  EXPECT_EQ(tmux.row(1), "line·0¶");

  for (int i = 0; i < 21; ++i) pressLikeAPerson(tmux, "Down");
  ASSERT_EQ(tmux.cursor().row, 22);
  pressLikeAPerson(tmux, "End");
  std::string words;
  for (int i = 0; i < 50; ++i) words += " word" + std::to_string(i);
  typeLikeAPerson(tmux, words);

  // The paragraph starts on row 22 and needs five rows: the window has
  // scrolled up by two, the status line stays where it was.
  ASSERT_TRUE(tmux.waitForText("word49¶"));
  EXPECT_EQ(tmux.row(1), "line·2¶");
  EXPECT_EQ(tmux.row(19), "line·20¶");
  EXPECT_EQ(tmux.row(20).rfind("line·21·word0·word1·", 0), 0u) << tmux.row(20);
  for (int row = 20; row <= 23; ++row) {
    std::string shown = tmux.row(row);
    EXPECT_EQ(shown.substr(shown.size() - 2), "·") << "row " << row << " wraps at a blank";
  }
  EXPECT_EQ(tmux.row(24).rfind("word"), tmux.row(24).size() - std::string("word49¶").size());
  EXPECT_EQ(tmux.row(25), "ESC Exit  F2 Save  F3 Load  F5 Left margin  F6 Right margin  F7 Search");
  TmuxSession::Cursor cursor = tmux.cursor();
  EXPECT_EQ(cursor.row, 24);

  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Editor buffer modified. Do you really want to exit (Y/N) ?"));
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 0);
  EXPECT_TRUE(tmux.terminalIsSane());
  EXPECT_EQ(fileBytes(file), numberedText(22)) << "leaving saves nothing";
}

// One character typed into a line that needs no wrap changes one cell: the
// terminal gets that cell and the cursor, not a redrawn screen.
TEST(Editor, OneTypedCharacterSendsOnlyAFewBytes) {
  TmuxSession tmux;
  std::ofstream(fs::path(tmux.scratchDir()) / "notes.txt", std::ios::binary) << numberedText(20);
  ASSERT_TRUE(tmux.start({murvaneProgram(), "notes.txt"}));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  ASSERT_TRUE(tmux.waitForText("line·19"));
  pressLikeAPerson(tmux, "End");
  ASSERT_EQ(tmux.cursor().column, 7);

  std::string capture = tmux.scratchDir() + "/typed.bytes";
  tmux.tmux({"pipe-pane", "-O", "-t", tmux.paneFormat("#{pane_id}"), "cat > " + capture});
  std::this_thread::sleep_for(200ms);
  typeLikeAPerson(tmux, "x");
  ASSERT_TRUE(tmux.waitForText("line·0x¶"));
  std::this_thread::sleep_for(300ms);
  tmux.tmux({"pipe-pane", "-t", tmux.paneFormat("#{pane_id}")});
  std::this_thread::sleep_for(100ms);
  std::string sent = fileBytes(capture);
  std::cout << "bytes sent for one typed character: " << sent.size() << "\n";
  EXPECT_GT(sent.size(), 0u);
  EXPECT_LT(sent.size(), 40u);

  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("(Y/N)"));
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 0);
}

}  // namespace
