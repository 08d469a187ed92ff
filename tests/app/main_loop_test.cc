// The main loop: the line editor's report of a broken state ends the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/scripted.h"
#include "editor/state.h"
#include "support/editor_harness.h"

namespace {

using MainLoopTest = EditorFixture;

TEST_F(MainLoopTest, StopsOnABrokenState) {
  startWithLines({"abc ", "de¶", "fgh¶"});
  CursorCol = 9;
  press({'x', 'y'});
  ASSERT_TRUE(ended());
  EXPECT_EQ(exitCode(), 0);
  EXPECT_EQ(scriptKeysLeft(), 1u) << "one key is waited for, then the program ends";
  std::vector<std::string> lines = output();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "*** ERRORCHAR = TRUE !!! ***");
  EXPECT_EQ(lines.back(), "(Press any key to exit)");
  EXPECT_EQ(joinedText(), "abc de¶fgh¶") << "nothing is typed";
}

}  // namespace
