#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/lines_fixture.h"
#include "reflow/reflow.h"

namespace {

using Lines = std::vector<std::string>;

// Lays text into the first line of the given lines, margins 1 and 10.
int layInto(const Lines& before, const std::string& text) {
  setLines(before);
  return reflowDown(TextList->head, marked(text));
}

TEST(ReflowDown, IntoTheLastLineOfTheText) {
  struct Case {
    std::string text;
    Lines after;
    int result;
  } cases[] = {
      {"aaa bbb ccc ddd eee¶", {"aaa bbb ", "ccc ddd ", "eee¶"}, 2},
      {"aaaaaaaaa x¶", {"aaaaaaaaa", " x¶"}, 1},
      {"abcdefghijklmnopqrstuvwxyz¶", {"abcdefghij", "klmnopqrst", "uvwxyz¶"}, 2},
      {"abcdefghij¶", {"abcdefghij", "¶"}, 1},
      {"abcdefghi¶", {"abcdefghi¶"}, 0},
      {"aaa bbb c ", {"aaa bbb c "}, 0},
      {"aaa bbb cc", {"aaa bbb ", "cc"}, 1},
      {"abcdefghij", {"abcdefghij", ""}, 1},
      {"¶", {"¶"}, 0},
      {"          x¶", {"         ", " x¶"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(layInto({""}, c.text), c.result);
    EXPECT_EQ(textLines(), c.after);
    EXPECT_EQ(TextList->cur, TextList->tail);  // left on the last line written
    EXPECT_TRUE(checkListInvariant(TextList));
  }
}

TEST(ReflowDown, IntoALineWithFollowingLines) {
  struct Case {
    Lines before;
    std::string text;
    Lines after;
    int result;
    int currentAfter;  // line number of TextList's current node on return
  } cases[] = {
      {{"aaa bbb cc", "dd ee", "ff¶"}, "aaa bbb cc", {"aaa bbb ", "ccdd ee", "ff¶"}, 1, 2},
      {{"aaa bbb ¶", "ccc"}, "aaa bbb xx¶", {"aaa bbb ", "xx¶", "ccc"}, 1, 2},
      {{"ab", "cd¶"}, "ab", {"ab", "cd¶"}, 0, 1},
      // the carry runs through two soft lines and makes a new last line
      {{"aaaa bbbb c", "ccccc ddd", "eeeee ff¶", "next¶"},
       "aaaa bbbb c",
       {"aaaa bbbb", " cccccc ", "dddeeeee ", "ff¶", "next¶"},
       3,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(layInto(c.before, c.text), c.result);
    EXPECT_EQ(textLines(), c.after);
    EXPECT_EQ(TextList->cur, nthNode(c.currentAfter));
    EXPECT_TRUE(checkListInvariant(TextList));
  }
}

// A caller that left the current node elsewhere still gets its paragraph
// laid out from node, not from wherever the list stood.
TEST(ReflowDown, StartsFromNodeWhateverTheCurrentNode) {
  setLines({"other¶", "aaa bbb cc", "dd¶"});
  TextList->set_current(TextList->head);
  EXPECT_EQ(reflowDown(nthNode(2), "aaa bbb cc"), 1);
  EXPECT_EQ(textLines(), (Lines{"other¶", "aaa bbb ", "ccdd¶"}));
  EXPECT_EQ(TextList->cur, nthNode(3));
}

// A work text of 255 characters would drop what a carry joined with the next
// lines has beyond that; here nothing is ever cut.
TEST(ReflowDown, TextsPast255CharactersLoseNothing) {
  std::string words;
  while (words.size() < 400) words += "word" + std::to_string(words.size() % 7) + " ";
  setLines({"x", "soft one ", "soft two ", "end¶"}, 1, 30);
  std::string expected = words + "soft one soft two end\r\n";
  reflowDown(TextList->head, words);
  std::string joined;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) {
    EXPECT_LE(lineView(node).size(), 30u);
    joined += lineView(node);
  }
  EXPECT_EQ(joined, expected);
}

TEST(FitPrefix, OffersWhatFitsOrTheFirstWord) {
  struct Case {
    std::string text;
    int limit;
    std::string part;
  } cases[] = {
      {"", 5, ""},
      {"abc", 5, "abc"},
      {"abc¶", 6, "abc¶"},
      {"abc¶", 5, "abc¶"},  // no blank: offered whole even though it does not fit
      {"bb c¶", 6, "bb "},  // the mark counts: 6 is not below 6
      {"bb c¶", 7, "bb c¶"},
      {"abc def", -1, ""},
      {"abc def", 5, "abc "},
      {"abcdefgh ij", 4, "abcdefgh "},  // no blank within the room: the first word
      {"abcdefgh", 4, "abcdefgh"},
      {"ab cd", 0, "ab "},
      {std::string(300, 'q'), 10, std::string(300, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20) + " / " + std::to_string(c.limit));
    EXPECT_EQ(shown(fitPrefix(marked(c.text), c.limit)), c.part);
  }
}

}  // namespace
