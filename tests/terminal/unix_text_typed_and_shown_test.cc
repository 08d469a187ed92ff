// Unix text on a real terminal: with -u a UTF-8 file with LF line ends shows
// its characters in their own glyphs, and what is typed is saved back as
// UTF-8; without -u the same bytes are a native text, one paragraph whose
// UTF-8 shows byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "terminal/tmux_session.h"

namespace {

namespace fs = std::filesystem;

// Two file lines, with each of these characters, a blank and a Tab.
const std::string Notes = "Café at 20°, ½ cup\n§2\tα ≤ 3\n";

// Starts the editor on the notes and waits until the text's end is shown.
bool startOn(TmuxSession& tmux, const std::vector<std::string>& options,
             const std::string& textEnd) {
  std::ofstream(fs::path(tmux.scratchDir()) / "notes.txt", std::ios::binary) << Notes;
  TmuxStart how;
  how.argv = {murvaneProgram()};
  how.argv.insert(how.argv.end(), options.begin(), options.end());
  how.argv.push_back("notes.txt");
  how.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  return tmux.start(how) && tmux.waitForText("ESC Exit") && tmux.waitForText(textEnd);
}

void leave(TmuxSession& tmux) {
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 0);
  EXPECT_TRUE(tmux.terminalIsSane()) << tmux.sttyAfter();
}

TEST(UnixText, ShowsTheCharactersAndSavesWhatIsTypedAsUtf8) {
  TmuxSession tmux;
  ASSERT_TRUE(startOn(tmux, {"-u"}, "≤·3¶"));
  EXPECT_EQ(tmux.row(1), "Café·at·20°,·½·cup¶");
  EXPECT_EQ(tmux.row(2), "§2○α·≤·3¶");

  // One key at a time: the editor drops keys typed ahead.
  tmux.sendKeys({"Down"});
  ASSERT_TRUE(tmux.waitUntil([&](const auto&) { return tmux.cursor().row == 2; }));
  tmux.sendKeys({"End"});
  ASSERT_TRUE(tmux.waitUntil([&](const auto&) { return tmux.cursor().column == 9; }));
  tmux.typeSlowly("é!");
  ASSERT_TRUE(tmux.waitForText("§2○α·≤·3é!¶"));

  // The file the text was read from, unchanged since: saved without a
  // question.
  tmux.sendKeys({"F2"});
  ASSERT_TRUE(tmux.waitForText("SAVE   Filename : notes.txt"));
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  const std::string saved = "Café at 20°, ½ cup\n§2\tα ≤ 3é!\n";
  const std::string notes = tmux.scratchDir() + "/notes.txt";
  ASSERT_TRUE(tmux.waitUntil([&](const auto&) { return fileBytes(notes) == saved; }))
      << fileBytes(notes);

  // Another program writes the file: the next save says so first.
  std::ofstream(notes, std::ios::binary) << "another program's text\n";
  tmux.sendKeys({"F2"});
  ASSERT_TRUE(tmux.waitForText("SAVE   Filename : notes.txt"));
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText(
      "notes.txt was changed by another program since it was read. Overwrite (Y/N) ?"));
  EXPECT_EQ(fileBytes(notes), "another program's text\n");
  tmux.sendText("y");
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  ASSERT_TRUE(tmux.waitUntil([&](const auto&) { return fileBytes(notes) == saved; }))
      << fileBytes(notes);
  leave(tmux);  // saved: ESC asks nothing
}

TEST(UnixText, WithoutTheOptionTheSameBytesAreOneNativeParagraph) {
  TmuxSession tmux;
  ASSERT_TRUE(startOn(tmux, {}, "3◙¶"));
  // Each byte of a UTF-8 character is a code of its own, and LF is the
  // character ◙: the two file lines and their ends make one paragraph.
  EXPECT_EQ(tmux.row(1), "Caf├⌐·at·20┬░,·┬╜·cup◙┬º2○╬▒·Γëñ·3◙¶");
  EXPECT_EQ(tmux.row(2), "");
  leave(tmux);
  EXPECT_EQ(fileBytes(tmux.scratchDir() + "/notes.txt"), Notes);
}

// Characters beyond code page 437, typed and pasted at a real terminal:
// with -u they go in, show as themselves and are saved as they are;
// without it a paste goes in without them and row 25 says so.
TEST(UnixText, TypedAndPastedCharactersBeyondCodePage437GoIn) {
  TmuxSession tmux;
  ASSERT_TRUE(startOn(tmux, {"-u"}, "≤·3¶"));
  tmux.sendKeys({"End"});
  ASSERT_TRUE(tmux.waitUntil([&](const auto&) { return tmux.cursor().column == 19; }));
  tmux.typeSlowly(" it’s 5 €");
  ASSERT_TRUE(tmux.waitForText("Café·at·20°,·½·cup·it’s·5·€¶"));
  tmux.paste(" — “hello”");
  ASSERT_TRUE(tmux.waitForText("cup·it’s·5·€·—·“hello”¶"));
  // A character of two columns is left out, and row 25 says why until the
  // next key.
  tmux.sendText("中");
  ASSERT_TRUE(tmux.waitForText("Not typed: U+4E2D takes two columns"));
  tmux.typeSlowly("!");
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  ASSERT_TRUE(tmux.waitForText("“hello”!¶"));

  tmux.sendKeys({"F2"});
  ASSERT_TRUE(tmux.waitForText("SAVE   Filename : notes.txt"));
  // The text's own file, unchanged on disk, is saved without a question.
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("ESC Exit"));
  const std::string saved = "Café at 20°, ½ cup it’s 5 € — “hello”!\n§2\tα ≤ 3\n";
  const std::string notes = tmux.scratchDir() + "/notes.txt";
  ASSERT_TRUE(tmux.waitUntil([&](const auto&) { return fileBytes(notes) == saved; }))
      << fileBytes(notes);
  leave(tmux);
}

TEST(UnixText, WithoutTheOptionAPasteLeavesOutWhatCodePage437Lacks) {
  TmuxSession tmux;
  TmuxStart how;
  how.argv = {murvaneProgram()};
  how.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  ASSERT_TRUE(tmux.start(how) && tmux.waitForText("ESC Exit"));
  tmux.paste("He said “hello” — it’s 5 €, café");
  ASSERT_TRUE(tmux.waitForText("Paste: 5 left out, the first: U+201C is not in code page 437"));
  EXPECT_EQ(tmux.row(1), "He·said·hello··its·5·,·café¶");
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Do you really want to exit (Y/N) ?"));
  tmux.sendText("y");
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitCode(), 0);
}

}  // namespace
