// F7: the comparison with its shift table, the blocks a paragraph is packed
// into, and where the cursor goes when the string is found.
#include <random>

#include "commands/command_fixture.h"

namespace {

// Builds the shared SkipTable for this pattern before each call, because a table left from another
// pattern would give wrong shifts. The result counts from 1, and a miss is the block length plus
// 1.
uint16_t search(const std::string& pattern, const std::string& block) {
  buildSkipTable(pattern);
  return searchText(pattern, static_cast<uint16_t>(pattern.size()), block.data(),
                    static_cast<uint16_t>(block.size()));
}

// The reference answer from std::string::find, turned into the same convention: "abc" in "xxabc"
// is found at index 2 and gives 3, while "abcd" in "abc" is missing and gives 3 + 1 = 4.
uint16_t leftmost(const std::string& pattern, const std::string& block) {
  std::size_t at = block.find(pattern);
  return static_cast<uint16_t>(at == std::string::npos ? block.size() + 1 : at + 1);
}

// A position says hit or miss only together with the block's length: 1 is a match for "a" in "a"
// but a miss for "abc" in an empty block.
struct TextCase {
  const char* pattern;
  const char* block;
  uint16_t position;
};

TEST(SearchText, FindsTheLeftmostMatch) {
  const TextCase cases[] = {
      {"a", "a", 1},
      {"abc", "abc", 1},
      {"abc", "xxabc", 3},
      {"abc", "abcabc", 1},
      {"aa", "aaaa", 1},
      {"ab", "aab", 2},
      {"needle", "haystack with a needle in it", 17},
      {"abcd", "abc", 4},  // longer than the block
      {"abc", "", 1},      // an empty block
      {"Case", "case Case", 6},
      {"case", "CASE Case", 10},
      {"\xE9t\xE9", "d\xE9j\xE0 \xE9t\xE9", 6},  // codes above 127 index the table too
      {"aXa", "aXbaXa", 4},                      // the rightmost occurrence shifts by less than m
      {"xay", "xayxay", 1},
  };
  for (const TextCase& row : cases) {
    SCOPED_TRACE(std::string(row.pattern) + " in " + row.block);
    EXPECT_EQ(search(row.pattern, row.block), row.position);
  }
}

TEST(SearchText, AgreesWithAPlainSearchOnRandomText) {
  // The fixed seed repeats the same rounds on each run. Blocks have 0 to 59 characters and
  // patterns 1 to 5, so the empty block occurs but an empty pattern does not. Four letters keep
  // full and partial matches frequent, and \xFF tests a code that is negative where char is
  // signed.
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string block(random() % 60, ' ');
    for (char& ch : block) ch = static_cast<char>("ab \xFF"[random() % 4]);
    std::string pattern(1 + random() % 5, ' ');
    for (char& ch : pattern) ch = static_cast<char>("ab \xFF"[random() % 4]);
    SCOPED_TRACE("\"" + pattern + "\" in \"" + block + "\"");
    ASSERT_EQ(search(pattern, block), leftmost(pattern, block));
  }
}

TEST(SkipTable, GivesEachCharacterItsDistanceFromTheEnd) {
  // The rightmost occurrence counts: of the two 'a's, the one at the end gives 0. 'b' stands two
  // places before the end, and a character not in the pattern gets the whole length, 4.
  buildSkipTable("abca");
  EXPECT_EQ(SkipTable['a'], 0);
  EXPECT_EQ(SkipTable['b'], 2);
  EXPECT_EQ(SkipTable['c'], 1);
  EXPECT_EQ(SkipTable['z'], 4);
  EXPECT_EQ(SkipTable[0xFF], 4);
}

// Width 10: three paragraphs and an empty one, wrapped.
const std::vector<std::string> Lines = {
    "aaa bbb ", "ccc ddd\r\n",  // 0-1
    "\r\n",                     // 2
    "Hello ",   "world\r\n",    // 3-4
    "end of ",  "text\r\n",     // 5-6
};

// A line as the window shows it: blanks and the mark as their glyphs.
std::string shown(const std::string& line) {
  std::string text = line.substr(0, visibleLength(line));
  for (char& ch : text) {
    if (ch == ' ') ch = '\xFA';
  }
  // The mark is not part of the visible length, so its glyph is put back after the blanks are
  // replaced. "ccc ddd\r\n" becomes ccc, \xFA, ddd, \x14.
  return hasParagraphMark(line) ? text + '\x14' : text;
}

class SearchTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    startWithLines(Lines, 1, 10);
  }

  // Types the pattern and one Enter, and nothing more: a miss must end without a key, or the
  // script would run out. The pattern must not be empty, since Enter on an empty field leaves it
  // open.
  void runSearch(const std::string& pattern) {
    scriptKeys(typed(pattern) + std::vector<uint16_t>{kbEnter});
    searchCommand();
    EXPECT_EQ(scriptKeysLeft(), 0u);
  }
};

TEST_F(SearchTest, PacksAParagraphWithoutMarks) {
  // Packing starts at the first line of a paragraph and joins its two lines. Afterwards next is
  // the line after the mark, where the following block would begin.
  PackPosition position{nodeAt(3), 0, false};
  BlockLength = 0;
  packBlock(position, SearchBlock.data(), BlockLength);
  EXPECT_EQ(std::string(SearchBlock.data(), BlockLength), "Hello world");
  EXPECT_EQ(position.next, nodeAt(5));
  EXPECT_TRUE(position.paragraphEnded);

  // The last paragraph of the text ends with the text.
  position = PackPosition{nodeAt(6), 0, false};
  BlockLength = 0;
  packBlock(position, SearchBlock.data(), BlockLength);
  EXPECT_EQ(std::string(SearchBlock.data(), BlockLength), "text");
  EXPECT_EQ(position.next, nullptr);
}

struct FindCase {
  const char* name;
  int cursorLine;
  const char* pattern;
  int foundAt;  // the line shown in row 1 afterwards; -1: not found
};

TEST_F(SearchTest, FromTheCursorLineToTheEndOfTheText) {
  const FindCase cases[] = {
      {"across the wrap of a paragraph", 0, "bbb ccc", 0},
      {"in the rest of the cursor's paragraph", 1, "ddd", 1},
      {"the block begins at the cursor line", 0, "ddd", 0},
      {"a later paragraph from its first line", 0, "world", 3},
      {"not across the end of a paragraph", 0, "dddHello", -1},
      {"not across the end, with a blank", 3, "world end", -1},
      {"not above the cursor line", 1, "aaa", -1},
      {"no wrap-around to the start", 5, "Hello", -1},
      {"upper and lower case differ", 0, "hello", -1},
      {"exact case is found", 0, "Hello", 3},
      {"from an empty paragraph", 2, "Hello", 3},
      {"in the last line of the text", 6, "text", 6},
      {"the whole last paragraph", 5, "end of text", 5},
      {"longer than every block", 0, "aaa bbb ccc ddd!", -1},
      {"the cursor line's own block only from that line", 1, "bbb ccc", -1},
  };
  for (const FindCase& row : cases) {
    SCOPED_TRACE(row.name);
    cursorTo(row.cursorLine, 3, row.cursorLine + 1);
    // The text rows are kept from before the search, so that a miss can be shown to leave each of
    // them unchanged.
    std::vector<std::string> rows;
    for (int r = 1; r <= 24; ++r) rows.push_back(rowText(r));
    FrameState before = captureFrame();
    uint64_t clock = scriptedClockMs();
    runSearch(row.pattern);
    EXPECT_EQ(SearchPattern, row.pattern);
    if (row.foundAt >= 0) {
      EXPECT_EQ(indexOf(CurrentLine), row.foundAt);
      EXPECT_EQ(TextList->current(), CurrentLine);
      EXPECT_EQ(CursorRow, 1);
      EXPECT_EQ(CursorCol, LeftMargin);
      // A hit takes no scripted time; only a miss holds its message on the screen.
      EXPECT_EQ(scriptedClockMs(), clock);
      EXPECT_EQ(rowText(1), padded(shown(Lines[row.foundAt])));
      EXPECT_EQ(rowText(25), padded(KeyHelp));
    } else {
      EXPECT_EQ(indexOf(CurrentLine), row.cursorLine);
      EXPECT_EQ(TextList->current(), CurrentLine);
      EXPECT_EQ(CursorCol, 3);
      EXPECT_EQ(CursorRow, row.cursorLine + 1);
      EXPECT_EQ(scriptedClockMs() - clock, 4000u);
      // The message is looked up in what was presented, because the frame itself is already back
      // to its earlier state, as the next check shows.
      EXPECT_EQ(presentedText(25), padded("String not found"));
      EXPECT_EQ(captureFrame(), before);
      for (int r = 1; r <= 24; ++r) EXPECT_EQ(rowText(r), rows[r - 1]) << r;
    }
  }
}

TEST_F(SearchTest, F7AgainFindsTheSameMatch) {
  cursorTo(0, 1, 1);
  runSearch("world");
  ASSERT_EQ(indexOf(CurrentLine), 3);
  runSearch("world");
  EXPECT_EQ(indexOf(CurrentLine), 3);
  EXPECT_EQ(rowText(1).substr(0, 5), "Hello");
}

TEST_F(SearchTest, TheFieldStartsEmptyAndEnterOnItDoesNothing) {
  SearchPattern = "old";
  scriptKeys({kbEnter, kbEnter});
  // Neither Enter closes the field, so the command asks for a third key and the exhausted script
  // throws. The cursor then waits at column 21, right after the 20 characters of the prompt, and
  // the old pattern is gone.
  EXPECT_THROW(searchCommand(), ScriptExhausted);
  EXPECT_EQ(presentedText(25), padded("Search for string : "));
  EXPECT_EQ(scriptedCursorColumn(), 21);
  EXPECT_EQ(SearchPattern, "");
}

TEST_F(SearchTest, EscSearchesNothing) {
  cursorTo(1, 4, 2);
  FrameState before = captureFrame();
  uint64_t clock = scriptedClockMs();
  scriptKeys({'d', kbEsc});
  searchCommand();
  EXPECT_EQ(indexOf(CurrentLine), 1);
  // An unchanged clock rules out the "String not found" message, which would have taken 4000 ms.
  EXPECT_EQ(scriptedClockMs(), clock);
  EXPECT_EQ(captureFrame(), before);
}

// The line where a search from the cursor line finds pattern, block by
// block, with no limit on the length of a block.
int expectedStart(const std::vector<std::string>& lines, int cursor, const std::string& pattern) {
  std::size_t i = cursor;
  while (i < lines.size()) {
    std::size_t start = i;
    std::string block;
    bool ends = false;
    // An empty paragraph cannot hold a pattern of one or more characters, so it is passed over
    // without forming a block.
    if (visibleLength(lines[i]) == 0) {
      ++i;
      continue;
    }
    while (!ends && i < lines.size()) {
      block += lines[i].substr(0, visibleLength(lines[i]));
      ends = hasParagraphMark(lines[i]);
      ++i;
    }
    if (block.find(pattern) != std::string::npos) return static_cast<int>(start);
  }
  return -1;
}

// Cuts a paragraph into soft lines of width characters, the last one marked.
void addParagraph(std::vector<std::string>& lines, const std::string& text, std::size_t width) {
  for (std::size_t at = 0; at < text.size(); at += width) lines.push_back(text.substr(at, width));
  // The loop adds nothing for an empty text. Without this line the mark would go onto the previous
  // paragraph's last line, or onto no line at all.
  if (text.empty()) lines.emplace_back();
  lines.back() += "\r\n";
}

TEST_F(SearchTest, AParagraphLongerThanTheBlockIsSearchedWhole) {
  std::mt19937 random(5);
  std::string paragraph;
  while (paragraph.size() < 3 * SearchBlockSize + 123) {
    paragraph += static_cast<char>('a' + random() % 3);
    if (random() % 4 == 0) paragraph += ' ';
  }
  // Unique markers around every point where a block is full.
  struct Marker {
    std::size_t at;
    std::string text;
  };
  const Marker markers[] = {{0, "START"},     {4990, "ACROSS-5000-BOUNDARY"},
                            {4999, "X"},      {9975, "SECOND-BLOCK-END-XYZ"},
                            {14990, "THIRD"}, {paragraph.size() - 4, "LAST"}};
  // Each marker replaces as many characters as it has, so the paragraph keeps its length and the
  // later offsets stay valid.
  for (const Marker& marker : markers)
    paragraph.replace(marker.at, marker.text.size(), marker.text);
  std::vector<std::string> lines;
  addParagraph(lines, paragraph, 79);
  addParagraph(lines, "after the long one", 79);
  startWithLines(lines);
  const std::string patterns[] = {"START",
                                  "ACROSS-5000-BOUNDARY",
                                  "5000-B",
                                  "X",
                                  "SECOND-BLOCK-END-XYZ",
                                  "THIRD",
                                  "LAST",
                                  "after the",
                                  "NOWHERE"};
  for (int cursor : {0, 1, 63, 64, 126, 190}) {
    for (const std::string& pattern : patterns) {
      SCOPED_TRACE(pattern + " from line " + std::to_string(cursor));
      cursorTo(cursor, 1, 1);
      runSearch(pattern);
      int expected = expectedStart(lines, cursor, pattern);
      EXPECT_EQ(indexOf(CurrentLine), expected >= 0 ? expected : cursor);
    }
  }
}

TEST_F(SearchTest, AgreesWithAPlainSearchOnRandomTexts) {
  std::mt19937 random(3);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> lines;
    std::string all;
    int paragraphs = 1 + static_cast<int>(random() % 5);
    for (int p = 0; p < paragraphs; ++p) {
      // About one paragraph in three may reach 11999 characters; the others stay below 200 and can
      // be empty.
      std::string text(random() % 3 == 0 ? random() % 12000 : random() % 200, ' ');
      for (char& ch : text) ch = static_cast<char>("abc "[random() % 4]);
      addParagraph(lines, text, 1 + random() % 80);
      all += text;
    }
    startWithLines(lines);
    for (int probe = 0; probe < 5; ++probe) {
      std::string pattern;
      // Most patterns are cut from the joined texts, so they tend to occur somewhere, though
      // perhaps above the cursor. As the joined string has no marks, a cut may also span two
      // paragraphs, where it must not match.
      if (!all.empty() && random() % 3 != 0) {
        std::size_t length = 1 + random() % 40;
        pattern = all.substr(random() % all.size(), length);
      }
      // Covers the probes that took no cut and texts that are wholly empty; runSearch needs a
      // pattern that is not empty.
      if (pattern.empty()) pattern = "abcabcabcab";
      // There is at least one line to choose from, because addParagraph adds one even for an empty
      // text.
      int cursor = static_cast<int>(random() % lines.size());
      SCOPED_TRACE("round " + std::to_string(round) + " \"" + pattern + "\" from " +
                   std::to_string(cursor));
      cursorTo(cursor, 1, 1);
      runSearch(pattern);
      int expected = expectedStart(lines, cursor, pattern);
      ASSERT_EQ(indexOf(CurrentLine), expected >= 0 ? expected : cursor);
    }
  }
}

}  // namespace
