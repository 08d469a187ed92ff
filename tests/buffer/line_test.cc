/*
 * Checks the text-line helpers in two groups. The measuring and wrapping tests run tables of cases
 * through functions on plain strings, with the width coming from the global margins. The module
 * tests work on the two global lists, calling initLineModule first for a known state and comparing
 * heapInUse readings to show that records and nodes are given back.
 */
#include "buffer/line.h"

#include <gtest/gtest.h>

#include "buffer/lines_fixture.h"
#include "platform/heap.h"

namespace {

TEST(LineMeasures, VisibleLengthAndParagraphMark) {
  struct Case {
    std::string text;
    int visible;
    bool mark;
  } cases[] = {
      {"", 0, false},
      {"\r\n", 0, true},
      {"abc\r\n", 3, true},
      {"ab\r\ncd", 4, true},  // a mark in the middle still counts
      {"abc\r", 4, false},    // CR alone is no mark
      {"abc\n", 4, false},
      {std::string(90, 'x') + "\r\n", 82, true},  // only the first 82 are measured
      {std::string(80, 'x') + "\r\n", 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.text));
    // The mark's two characters are subtracted after the cap: 80 letters plus the mark measure 82
    // - 2 = 80. With 90 letters the mark lies past the cap, so nothing is subtracted, yet
    // hasParagraphMark still finds it.
    EXPECT_EQ(visibleLength(c.text), c.visible);
    EXPECT_EQ(hasParagraphMark(c.text), c.mark);
  }
}

TEST(LineMeasures, FreeRoomFollowsTheMargins) {
  struct Case {
    int left, right;
    std::string text;
    // Goes negative when the text is wider than the margins: 60 columns less 70 letters gives -10.
    int room;
  } cases[] = {
      {1, 80, "", 80},
      {1, 80, "\r\n", 80},
      {1, 80, std::string(80, 'x'), 0},
      {1, 80, std::string(79, 'x') + "\r\n", 1},
      {1, 60, std::string(70, 'x'), -10},
      {1, 80, std::string(100, 'x') + "\r\n", -20},  // no cut at 82 here
      {5, 10, "ab", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "-" + std::to_string(c.right) + " " + shown(c.text));
    // Both margins must be set before the calls below, which read them as globals. They are
    // inclusive, so 5 to 10 is 6 columns.
    LeftMargin = static_cast<int16_t>(c.left);
    RightMargin = static_cast<int16_t>(c.right);
    EXPECT_EQ(LineWidth(), c.right - c.left + 1);
    EXPECT_EQ(freeRoom(c.text), c.room);
  }
}

TEST(FindBreak, BreaksAtTheLastBlankWithinTheLimit) {
  struct Case {
    std::string text;
    int limit;
    std::string carry;
    // One-based position where the carry starts; 1 means no break was found and the whole text is
    // carried.
    int cut;
  } cases[] = {
      {"aaa bbb ccc", 10, "ccc", 9},  // letter at the limit: after the blank before it
      {"aaaaaaaaa x", 10, " x", 10},  // blank at the limit: it begins the carry
      {"abcdefghijk", 10, "abcdefghijk", 1},
      {"abc", 10, "abc", 1},  // no blank before the end: no break point
      {"abc d", 10, "d", 5},
      {" abcdefghij", 10, "abcdefghij", 2},
      {"ab", 0, "ab", 1},
      {"ab", -3, "ab", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.limit));
    // No case expects 0, so a call that leaves cut unset fails.
    int cut = 0;
    EXPECT_EQ(findBreak(c.text, c.limit, cut), c.carry);
    EXPECT_EQ(cut, c.cut);
  }
}

TEST(FitsWidth, LastLineKeepsOneColumnAndSoftLinesMayEndInABlank) {
  struct Case {
    std::string text;
    bool fits;
  } cases[] = {
      {"abcdefghi\xC2\xB6", true}, {"abcdefghij\xC2\xB6", false}, {"aaa bbb c ", true},
      {"aaa bbb cc", false},       {"abcdefghi", true},           {"", true},
      {"\xC2\xB6", true},
  };
  setLines({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fitsWidth(marked(c.text), LineWidth()), c.fits);
  }
}

TEST(LineModule, StartsWithTwoEmptyListsAndTheMark) {
  setLines({"abc", "def\xC2\xB6"});
  initLineModule();
  EXPECT_EQ(ParagraphMark, "\r\n");
  ASSERT_NE(TextList, nullptr);
  ASSERT_NE(ScratchList, nullptr);
  EXPECT_NE(TextList, ScratchList);
  EXPECT_EQ(TextList->count, 0u);
  EXPECT_EQ(ScratchList->count, 0u);
}

TEST(LineModule, RecordsKeepUpTo82CharactersAndAreReleased) {
  initLineModule();
  // Read after initialisation, so whatever that allocates is not counted against the record.
  std::size_t before = heapInUse();
  LineStr* line;
  safeNewStr82(line);
  // One byte more than the 82 characters.
  EXPECT_EQ(sizeof(LineStr), 83u);
  std::string full(80, 'y');
  full += "\r\n";
  setStr82(line, full);
  TextList->insert(at_end, line);
  EXPECT_EQ(lineText(TextList->head), full);
  EXPECT_EQ(lineView(TextList->head).size(), 82u);
  EXPECT_EQ(heapInUse(), before + sizeof(LineStr) + sizeof(ListNode));
  // Records go first, while the nodes still lead to them; clear then empties the list.
  releaseListLines(TextList);
  TextList->clear();
  EXPECT_EQ(heapInUse(), before);
}

// During a margin change both lists hold the same records; starting again
// must give each record back once.
TEST(LineModule, RestartReleasesSharedRecordsOnce) {
  initLineModule();
  std::size_t empty = heapInUse();
  setLines({"aaa ", "bbb\xC2\xB6"});
  TextList->copy_to(ScratchList);
  initLineModule();
  // Equality fails both for a leaked record and for one subtracted twice.
  EXPECT_EQ(heapInUse(), empty);
}

}  // namespace
