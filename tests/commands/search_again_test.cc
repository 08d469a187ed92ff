// Alt-W: the last search string again, from just after its last match, so
// that pressing it again and again visits every match in turn.
#include <random>
#include <utility>

#include "commands/command_fixture.h"
#include "support/editor_harness.h"

namespace {

using Place = std::pair<int, int>;  // line index, column

struct Step {
  const char* what;
  std::vector<uint16_t> keys;
  int line;  // where the cursor then stands; -1: "String not found", nothing moved
  int column;
  int row;
};

class SearchAgainTest : public EditorFixture {
 protected:
  void run(const std::vector<Step>& steps) {
    const std::vector<std::string> text = textLines();
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      int line = cursorLine(), column = CursorCol, row = CursorRow;
      uint64_t clock = scriptedClockMs();
      press(step.keys);
      ASSERT_FALSE(ended());
      if (step.line < 0) {
        EXPECT_EQ(scriptedClockMs() - clock, 4000u) << "String not found for four seconds";
        EXPECT_EQ(cursorLine(), line);
        EXPECT_EQ(CursorCol, column);
        EXPECT_EQ(CursorRow, row);
      } else {
        EXPECT_EQ(scriptedClockMs(), clock);
        EXPECT_EQ(cursorLine(), step.line);
        EXPECT_EQ(CursorCol, step.column);
        EXPECT_EQ(CursorRow, step.row);
      }
      EXPECT_TRUE(displayRuleHolds());
      EXPECT_TRUE(cursorShown());
      EXPECT_TRUE(keyHelpShown());
      EXPECT_TRUE(listInvariantHolds());
    }
    EXPECT_EQ(textLines(), text);
    EXPECT_FALSE(Modified);
  }
};

std::vector<uint16_t> search(uint16_t key, const std::string& pattern) {
  return std::vector<uint16_t>{key} + typed(pattern) + std::vector<uint16_t>{kbEnter};
}

// Width 20: three matches in the first paragraph, one of them after the
// wrap, and two in the third.
const std::vector<std::string> Cats = {"one cat two cat three cat", "", "cat and catalogue",
                                       "no match here"};
const std::vector<std::string> CatLines = {"one cat two cat ", "three cat¶", "¶",
                                           "cat and catalogue¶", "no match here¶"};

TEST_F(SearchAgainTest, VisitsEveryMatchInTurn) {
  struct Scenario {
    const char* name;
    std::vector<Step> steps;
  } scenarios[] = {
      {"after F7, from just after its match",
       {{"F7 shows the paragraph as ever", search(kbF7, "cat"), 0, 1, 1},
        {"the second match of the paragraph", {kbAltW}, 0, 13, 1},
        {"the third, on the paragraph's next line", {kbAltW}, 1, 7, 2},
        {"a later paragraph", {kbAltW}, 3, 1, 4},
        {"a second match in that paragraph", {kbAltW}, 3, 9, 4},
        {"past the last match", {kbAltW}, -1, 0, 0},
        {"and again", {kbAltW}, -1, 0, 0}}},
      {"with no string yet it asks, then searches from the cursor",
       {{"the first match", search(kbAltW, "cat"), 0, 5, 1}, {"the next", {kbAltW}, 0, 13, 1}}},
      {"a cursor moved since searches from the cursor on",
       {{"the first match", search(kbAltW, "cat"), 0, 5, 1},
        {"the next", {kbAltW}, 0, 13, 1},
        {"Home, then again: from the start of the line", {kbHome, kbAltW}, 0, 5, 1},
        {"Down to the paragraph sign: the next paragraph", {kbDown, kbEnd, kbAltW}, 3, 1, 4}}},
      {"F7 abandoned keeps the last string and its match",
       {{"F7", search(kbF7, "cat"), 0, 1, 1},
        {"F7 then ESC", {kbF7, 'd', 'o', 'g', kbEsc}, 0, 1, 1},
        {"the match after F7's", {kbAltW}, 0, 13, 1}}},
      {"F7 with a new string starts over",
       {{"F7", search(kbF7, "cat"), 0, 1, 1},
        {"the second cat", {kbAltW}, 0, 13, 1},
        {"F7 for another string", search(kbF7, "and"), 3, 1, 1},
        {"nothing after it", {kbAltW}, -1, 0, 0}}},
      {"a match across the wrap",
       {{"F7", search(kbF7, "cat t"), 0, 1, 1},
        {"the one split by the wrap", {kbAltW}, 0, 13, 1},
        {"no more", {kbAltW}, -1, 0, 0}}},
      {"nowhere at all", {{"asks, finds nothing", search(kbAltW, "dog"), -1, 0, 0}}},
      {"ESC at the question searches nothing",
       {{"ESC", {kbAltW, 'c', kbEsc}, 0, 1, 1}, {"still asks", search(kbAltW, "cat"), 0, 5, 1}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    resetEditor();
    startWithParagraphs(Cats, 1, 20);
    ASSERT_EQ(textLines(), CatLines);
    run(scenario.steps);
  }
}

TEST_F(SearchAgainTest, OverlappingMatchesAreEachVisited) {
  startWithParagraphs({"xaaaay"});
  run({{"the first", search(kbAltW, "aa"), 0, 2, 1},
       {"one further", {kbAltW}, 0, 3, 1},
       {"and the last", {kbAltW}, 0, 4, 1},
       {"no more", {kbAltW}, -1, 0, 0}});
}

// A match below the window: the window is drawn from its line, as F7 draws
// it; a match within the window only moves the cursor.
TEST_F(SearchAgainTest, TheWindowFollowsAMatchBelowIt) {
  std::vector<std::string> paragraphs(40, "filler");
  paragraphs[30] = "a cat here";
  paragraphs[31] = "and a cat there";
  startWithParagraphs(paragraphs);
  placeCursor(5, 1, 6);
  run({{"below the window", search(kbAltW, "cat"), 30, 3, 1},
       {"in the window", {kbAltW}, 31, 7, 2},
       {"no more", {kbAltW}, -1, 0, 0}});
}

// Every place where pattern begins, paragraph by paragraph, overlapping
// matches included: a plain search of the text as TextList holds it.
std::vector<Place> allMatches(const std::string& pattern) {
  std::vector<Place> places, at;
  std::string block;
  int index = 0;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next, ++index) {
    std::string_view text = lineView(node);
    for (int i = 0; i < visibleLength(text); ++i) {
      block += text[i];
      at.emplace_back(index, LeftMargin + i);
    }
    if (!hasParagraphMark(text) && node->next != nullptr) continue;
    for (std::size_t p = block.find(pattern); p != std::string::npos;
         p = block.find(pattern, p + 1))
      places.push_back(at[p]);
    block.clear();
    at.clear();
  }
  return places;
}

// Paragraphs longer than the search block are searched in parts; a match
// may straddle two parts, and the cursor must still land on it.
TEST_F(SearchAgainTest, VisitsTheSameMatchesAsAPlainSearch) {
  std::mt19937 random(29);
  auto filler = [&](std::size_t size) {
    std::string text;
    while (text.size() < size) text += "ab "[random() % 3];
    return text;
  };
  std::string longOne = filler(3 * SearchBlockSize);
  for (std::size_t at : {4997u, 9990u, 9996u, 14000u}) longOne.replace(at, 6, "needle");
  const std::vector<std::string> paragraphs = {filler(300) + "needle", longOne, "",
                                               "a needle and a needle", filler(400)};
  for (const char* pattern : {"needle", "ba b"}) {
    for (uint16_t first : {kbAltW, kbF7}) {
      SCOPED_TRACE(std::string(pattern) + (first == kbF7 ? " after F7" : " from the start"));
      resetEditor();
      startWithParagraphs(paragraphs, 3, 70);
      std::vector<Place> expected = allMatches(pattern);
      ASSERT_GT(expected.size(), 4u);
      std::vector<Place> visited;
      press(search(first, pattern));
      // F7 shows the paragraph of its match, not the match itself.
      if (first == kbAltW) visited.emplace_back(cursorLine(), CursorCol);
      if (first == kbF7) expected.erase(expected.begin());
      for (std::size_t i = visited.size(); i < expected.size(); ++i) {
        press({kbAltW});
        visited.emplace_back(cursorLine(), CursorCol);
      }
      EXPECT_EQ(visited, expected);
      uint64_t clock = scriptedClockMs();
      press({kbAltW});
      EXPECT_EQ(scriptedClockMs() - clock, 4000u) << "past the last match";
      EXPECT_TRUE(displayRuleHolds());
    }
  }
}

}  // namespace
