// The commands on a real terminal: narrowing the text, saving it under a new
// name, loading it back, finding a word further down, and the exit question.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "terminal/tmux_session.h"

namespace {

namespace fs = std::filesystem;

// Characters, not bytes: the blank and paragraph glyphs are several bytes.
std::size_t columns(const std::string& row) {
  std::size_t count = 0;
  for (unsigned char ch : row) count += (ch & 0xC0) != 0x80;
  return count;
}

bool narrowedTo(const std::vector<std::string>& screen, std::size_t width) {
  bool textSeen = false;
  for (std::size_t r = 0; r + 1 < screen.size(); ++r) {
    std::string row = screen[r];
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (columns(row) > width + 1) return false;  // the paragraph sign may follow the text
    textSeen = textSeen || !row.empty();
  }
  return textSeen;
}

bool onScreen(const std::vector<std::string>& screen, const std::string& text) {
  for (std::size_t r = 0; r + 1 < screen.size(); ++r) {
    if (screen[r].find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Commands, NarrowSaveLoadSearchAndTheExitQuestion) {
  TmuxSession tmux;
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "Paragraph " + std::to_string(i) + " holds a few words to wrap.\r\n";
  }
  text += "Far below stands the word needle.\r\n";
  std::ofstream(fs::path(tmux.scratchDir()) / "text.txt", std::ios::binary) << text;

  ASSERT_TRUE(tmux.start({murvaneProgram(), "text.txt"}));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  ASSERT_TRUE(tmux.waitForText("Paragraph"));
  EXPECT_FALSE(onScreen(tmux.screen(), "needle"));

  // F6 with 20: every row of text fits in 20 columns.
  tmux.sendKeys({"F6"});
  ASSERT_TRUE(tmux.waitForText("SET RIGHT MARGIN  Value (2..80) :"));
  tmux.sendText("20");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitUntil([](const auto& screen) { return narrowedTo(screen, 20); }));
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));

  // F2 offers the name from the command line; replace it and save.
  tmux.sendKeys({"F2"});
  ASSERT_TRUE(tmux.waitForText("SAVE   Filename : text.txt"));
  for (int i = 0; i < 8; ++i) tmux.sendKeys({"DC"});
  tmux.sendText("copy.txt");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  const fs::path copy = fs::path(tmux.scratchDir()) / "copy.txt";
  ASSERT_TRUE(tmux.waitUntil([&](const auto&) { return fileBytes(copy) == text; }));

  // F3 on the saved text asks nothing and shows the copy from its top.
  tmux.sendKeys({"F3"});
  ASSERT_TRUE(tmux.waitForText("LOAD   Filename :"));
  tmux.sendText("copy.txt");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  ASSERT_TRUE(tmux.waitUntil([](const auto& screen) {
    return narrowedTo(screen, 20) && screen[0].find("Paragraph") == 0;
  }));

  // F7 finds a word several screens further down.
  tmux.sendKeys({"F7"});
  ASSERT_TRUE(tmux.waitForText("Search for string :"));
  tmux.sendText("needle");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitUntil([](const auto& screen) { return onScreen(screen, "needle"); }));

  // A change, then ESC: the question; N goes on editing.
  tmux.sendText("x");
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Editor buffer modified. Do you really want to exit (Y/N) ?"));
  EXPECT_EQ(tmux.cursor().column, 60);
  EXPECT_EQ(tmux.cursor().row, 25);
  tmux.sendText("n");
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  tmux.sendText("y");
  ASSERT_TRUE(tmux.waitUntil([](const auto& screen) { return onScreen(screen, "xyFar"); }));

  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Do you really want to exit"));
  tmux.sendText("y");
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 0);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
  // Leaving without saving kept the copy as it was saved.
  EXPECT_EQ(fileBytes(copy), text);
}

}  // namespace
