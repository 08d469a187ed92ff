// Keys bunched on their way (a slow link, ssh) arrive in one read: they were
// typed while the editor waited and go in, every one; keys that come while it
// is busy, a pause such as "String not found" included, are dropped.
#include <gtest/gtest.h>

#include <string>

#include "console/key_codes.h"
#include "console/scripted.h"
#include "editor/state.h"
#include "support/editor_harness.h"

namespace {

using BunchedKeysTest = EditorFixture;

std::string burstOf200() {
  std::string burst;
  for (int i = 0; burst.size() < 200; ++i) burst += "word" + std::to_string(i) + " ";
  burst.resize(200);
  return burst;
}

TEST_F(BunchedKeysTest, ABurstOf200CharactersGoesIntoALongParagraphWhole) {
  std::string paragraph;
  while (paragraph.size() < 2000) paragraph += "the quick brown fox jumps ";
  startWithParagraphs({paragraph + "end"});
  const std::string burst = burstOf200();
  scriptBurst(burst);
  press({});
  EXPECT_EQ(joinedText(), burst + paragraph + "end¶");
  EXPECT_EQ(scriptKeysLeft(), 0u);
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(cursorShown());
}

TEST_F(BunchedKeysTest, KeysSentDuringStringNotFoundAreStillDropped) {
  startWithLines({"alpha beta¶"});
  scriptBurst("ab");
  press({});
  // Each key comes alone; x, y and Enter while "String not found" stands.
  scriptKeysDuringDelay({'x', 'y', kbEnter});
  press({kbF7, 'z', 'z', kbEnter, 'c'});
  EXPECT_EQ(joinedText(), "abcalpha beta¶");
}

}  // namespace
