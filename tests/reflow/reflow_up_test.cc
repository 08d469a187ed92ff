#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/lines_fixture.h"
#include "platform/heap.h"
#include "reflow/reflow.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ReflowUp, PullsWordsUpFromTheSecondLine) {
  struct Case {
    Lines before;
    Lines after;
    int moved;
    int removed;
  } cases[] = {
      {{"aaa ", "bbb ccc ", "ddd¶"}, {"aaa bbb ", "ccc ddd¶"}, 2, 1},
      {{"ab ", "cd ef gh ", "ij kl mn ", "op¶"}, {"ab cd ef ", "gh ij kl ", "mn op¶"}, 3, 1},
      {{"aaa¶", "bbb"}, {"aaa¶", "bbb"}, 0, 0},
      {{"abcdefgh", "ijklmn opq¶"}, {"abcdefghij", "klmn opq¶"}, 1, 0},
      {{"x abcdef", "gh ij¶"}, {"x abcdefgh", " ij¶"}, 1, 0},
      {{"abcdefg ", "hijklm¶"}, {"abcdefg ", "hijklm¶"}, 0, 0},
      {{"aaa bbb ", "¶"}, {"aaa bbb ¶"}, 1, 1},
      {{"aaa bbb ", "", "ccc¶"}, {"aaa bbb ", "ccc¶"}, 1, 1},
      {{"aaa ", "bb c¶"}, {"aaa bb ", "c¶"}, 1, 0},
      {{"aaa bbb cc", "dd¶"}, {"aaa bbb cc", "dd¶"}, 0, 0},
      // an empty previous line does not count as ending in a blank
      {{"", "abcdefghijkl¶"}, {"abcdefghij", "kl¶"}, 1, 0},
      // the pull stops at the paragraph end and leaves the next one alone
      {{"aa ", "bb¶", "cc ", "dd¶"}, {"aa bb¶", "cc ", "dd¶"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before[0] + "|" + c.before[1]);
    setLines(c.before);
    int removed = -1;
    EXPECT_EQ(reflowUp(nthNode(2), removed), c.moved);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(textLines(), c.after);
    EXPECT_TRUE(checkListInvariant(TextList));
  }
}

TEST(ReflowUp, NullOrFirstLineChangesNothing) {
  setLines({"aaa ", "bbb¶"});
  int removed = -1;
  EXPECT_EQ(reflowUp(nullptr, removed), 0);
  EXPECT_EQ(removed, 0);
  removed = -1;
  EXPECT_EQ(reflowUp(TextList->head, removed), 0);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(textLines(), (Lines{"aaa ", "bbb¶"}));
}

TEST(ReflowUp, RemovingTheCurrentLineMovesToTheFollowingLine) {
  setLines({"aaa ", "bb ", "", "cc¶"});
  TextList->set_current(nthNode(3));
  int removed = 0;
  reflowUp(nthNode(3), removed);
  EXPECT_EQ(textLines(), (Lines{"aaa ", "bb cc¶"}));
  EXPECT_EQ(removed, 2);
  // The current line went, then the line it moved to, which was the last:
  // so the current node is the line before.
  EXPECT_EQ(TextList->cur, nthNode(2));
}

TEST(ReflowUp, ReleasesTheRecordsOfRemovedLines) {
  setLines({"aaa ", "bbb ", "", "ccc¶"});
  std::size_t before = heapInUse();
  int removed = 0;
  reflowUp(nthNode(2), removed);
  EXPECT_EQ(textLines(), (Lines{"aaa bbb ", "ccc¶"}));
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(heapInUse(), before - 2 * (sizeof(LineStr) + sizeof(ListNode)));
}

}  // namespace
