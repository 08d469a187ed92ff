// The driver itself, on a plain shell program, so that a failing real-terminal
// test points at the program and not at the harness.
#include "terminal/tmux_session.h"

#include <gtest/gtest.h>

// Code 3 differs both from success and from the initial -1, so it can only come from the recorded
// file.
TEST(TmuxSession, TypesReadsAndRecordsTheExitCode) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start({"sh", "-c", "printf 'ready\\n'; read line; echo \"got $line\"; exit 3"}));
  ASSERT_TRUE(tmux.waitForText("ready"));
  tmux.sendText("abc");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("got abc"));
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 3);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
}

// stty changes the terminal, not itself, so the modes outlast it and the wrapper records them.
TEST(TmuxSession, SeesABrokenTerminal) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start({"stty", "-echo", "-icanon"}));
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_FALSE(tmux.terminalIsSane()) << tmux.sttyAfter();
}

// Raw mode hands over bytes without waiting for a line end, and od stops after three.
TEST(TmuxSession, SendsRawBytes) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start({"sh", "-c", "stty raw -echo; od -An -tx1 -N3; stty sane"}));
  tmux.sendBytes("\x1b[A");
  ASSERT_TRUE(tmux.waitForText("1b 5b 41"));
  ASSERT_TRUE(tmux.waitForExit());
}

// After "abc" the cursor stands in column 4. The first read holds stty back until the resize; stty
// prints rows first, hence "20 60".
TEST(TmuxSession, ReportsTheCursorAndResizes) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start({"sh", "-c", "printf 'abc'; read line; stty size; read line"}));
  ASSERT_TRUE(tmux.waitForText("abc"));
  EXPECT_EQ(tmux.cursor().column, 4);
  EXPECT_EQ(tmux.cursor().row, 1);
  tmux.resize(60, 20);
  tmux.sendKeys({"Enter"});
  EXPECT_TRUE(tmux.waitForText("20 60"));
}
