// --help, --version and an unknown option typed at a real terminal: they
// answer in plain lines and leave the terminal exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "terminal/tmux_session.h"

namespace {

TEST(CommandLine, AnswersWithoutTouchingTheTerminal) {
  struct Case {
    const char* option;
    int exitCode;
    const char* shown;  // a line the answer puts on the terminal
  } cases[] = {
      {"--help", 0, "The manual: man murvane"},
      {"-V", 0, "murvane 1.0"},
      {"-x", 2, "murvane: unknown option '-x'; see 'murvane --help'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    TmuxSession tmux;
    // The shell notes the terminal's modes, then waits for Enter, so that the
    // recording of what reaches the terminal starts before the program runs.
    std::string script =
        "stty -g > before; echo ready; read go; \"$0\" \"$1\"; s=$?; stty -g > after; exit $s";
    ASSERT_TRUE(tmux.start({"sh", "-c", script, murvaneProgram(), c.option}));
    ASSERT_TRUE(tmux.waitForText("ready"));
    tmux.startRecording();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForExit());
    EXPECT_EQ(tmux.exitCode(), c.exitCode);
    ASSERT_TRUE(tmux.waitForOutput(c.shown));
    EXPECT_EQ(tmux.recorded().find('\x1b'), std::string::npos) << tmux.recorded();
    EXPECT_TRUE(tmux.waitForText(c.shown));
    std::string before = fileBytes(tmux.scratchDir() + "/before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(fileBytes(tmux.scratchDir() + "/after"), before) << "the terminal's modes changed";
  }
}

}  // namespace
