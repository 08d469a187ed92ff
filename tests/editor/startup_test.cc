/*
 * Checks what the editor shows when it starts with a new text: a lone paragraph sign, empty rows
 * below it, the key help, the cursor at the top left and a banner that opens the output. The
 * fixture makes its directory after the base set-up and removes it before the base tear-down.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "buffer/line.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/files.h"
#include "editor/state.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace fs = std::filesystem;

namespace {

class StartUpTest : public EditorFixture {
 protected:
  // The process id keeps test processes that run at the same time out of each other's directory.
  fs::path dir_ = fs::temp_directory_path() / ("murvane-startup-" + std::to_string(::getpid()));
  void SetUp() override {
    EditorFixture::SetUp();
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    EditorFixture::TearDown();
  }
  std::string file(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
};

TEST_F(StartUpTest, NewTextShowsOneParagraphSignAndTheKeyHelp) {
  startProgram();
  press({});
  ASSERT_FALSE(ended());
  EXPECT_EQ(screenRowTrimmed(1), "¶");
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(screenRowTrimmed(row), "") << "row " << row;
  EXPECT_TRUE(keyHelpShown());
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(cursorShown());
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_FALSE(Modified);
  EXPECT_EQ(FileName, "");
  EXPECT_EQ(textLines(), std::vector<std::string>{"¶"});
  // Stops the test here if there is no output, since front() on an empty container is undefined.
  ASSERT_FALSE(output().empty());
  EXPECT_EQ(output().front().rfind("MURVANE v1.0", 0), 0u) << output().front();
}

}  // namespace
