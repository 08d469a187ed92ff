// F5 and F6: the number typed, which margins are accepted, and the
// re-layout of the whole text.
#include <random>

#include "commands/command_fixture.h"
#include "platform/heap.h"

namespace {

// Tests how a typed number becomes a margin and how the text is laid out again for it. The checks
// climb in layers: convertNumber alone, then the two dialogs fed by scripted keys, then
// marginCommand with its redraw, and last reflowAll called directly on random and on large texts.
// The layers share the globals LeftMargin, RightMargin, TextList, CurrentLine and the cursor, so a
// test sets margins and text before it scripts keys or captures a state to compare with. A layout
// counts as right when the text's bytes are unchanged, each line fits LineWidth() and ScratchList
// is empty again.
const std::string LeftPrompt = "SET LEFT MARGIN   Value (1..79) : ";
const std::string RightPrompt = "SET RIGHT MARGIN  Value (2..80) : ";

struct NumberCase {
  const char* text;
  bool converted;
  int value;
};

TEST(ConvertNumber, TakesBlanksSignDecimalOrHexAndNothingElse) {
  // Leading blanks may stand before the sign but not after it: " +$10" gives 16, while "+ 5" is
  // refused. The $ comes after the sign and needs at least one hex digit. The range is that of a
  // signed 16-bit number, so 32767 is taken and 32768 refused.
  const NumberCase cases[] = {
      {"5", true, 5},
      {" 5", true, 5},
      {"   12", true, 12},
      {"05", true, 5},
      {"+5", true, 5},
      {"-1", true, -1},
      {"$A", true, 10},
      {"$a", true, 10},
      {"$1f", true, 31},
      {"-$A", true, -10},
      {" +$10", true, 16},
      {"0", true, 0},
      {"32767", true, 32767},
      {"-32768", true, -32768},
      {"", false, 0},
      {" ", false, 0},
      {"5 ", false, 0},
      {"x", false, 0},
      {"5x", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"+$", false, 0},
      {"$G", false, 0},
      {"A", false, 0},
      {"+ 5", false, 0},
      {"--5", false, 0},
      {"5-", false, 0},
      {"32768", false, 0},
      {"99999999999", false, 0},
      {"$FFFFFFFFFF", false, 0},
  };
  for (const NumberCase& row : cases) {
    SCOPED_TRACE(std::string("\"") + row.text + "\"");
    // No row expects -999, so a conversion that reports success without storing a number fails the
    // comparison below.
    int value = -999;
    EXPECT_EQ(convertNumber(row.text, value), row.converted);
    // After a refusal the content of value is left unchecked; callers should not rely on it.
    if (row.converted) {
      EXPECT_EQ(value, row.value);
    }
  }
}

class MarginTest : public CommandTest {
 protected:
  // Runs a margin dialog with what is typed, then Enter (and ESC, in case
  // the value was refused). Returns the dialog's result.
  bool runDialog(bool left, const std::string& text) {
    // An accepted value ends the dialog at Enter and leaves the ESC unread. The loop below reads
    // it away, so that it cannot cancel the dialog of the next row.
    scriptKeys(typed(text) + std::vector<uint16_t>{kbEnter, kbEsc});
    bool result = left ? setLeftMargin() : setRightMargin();
    while (scriptKeysLeft() > 0) readKey();
    return result;
  }
};

// The margins before the dialog, and what it should make of the typed text; expected has no
// meaning in a refused row, where the old margin must stay.
struct MarginCase {
  const char* typed;
  int left;
  int right;
  bool accepted;
  int expected;  // the margin after an accepted value
};

TEST_F(MarginTest, LeftMarginValues) {
  const MarginCase cases[] = {
      {"0", 1, 80, false, 0},
      {"80", 1, 80, false, 0},
      {"-1", 1, 80, false, 0},
      {"x", 1, 80, false, 0},
      {"5 ", 1, 80, false, 0},
      {"", 1, 80, false, 0},
      {"$", 1, 80, false, 0},
      {" 5", 1, 80, true, 5},
      {"05", 1, 80, true, 5},
      {"+5", 1, 80, true, 5},
      {"$A", 1, 80, true, 10},
      {"1", 1, 80, true, 1},
      {"79", 1, 80, true, 79},
      // Not at or right of the right margin: the narrowest line is 2 wide.
      {"10", 1, 10, false, 0},
      {"9", 1, 10, true, 9},
  };
  for (const MarginCase& row : cases) {
    SCOPED_TRACE(std::string("\"") + row.typed + "\"");
    // Both margins are set anew for each row, because an accepted row before it has changed one of
    // them and each margin limits the other.
    LeftMargin = static_cast<int16_t>(row.left);
    RightMargin = static_cast<int16_t>(row.right);
    FrameState before = captureFrame();
    EXPECT_EQ(runDialog(true, row.typed), row.accepted);
    EXPECT_EQ(LeftMargin, row.accepted ? row.expected : row.left);
    EXPECT_EQ(RightMargin, row.right);
    // Holds for accepted values too: the dialog itself puts the frame back, and the redraw belongs
    // to marginCommand.
    EXPECT_EQ(captureFrame(), before);
  }
}

TEST_F(MarginTest, RightMarginValues) {
  // The right margin must lie beyond the left one: with left at 20, both 19 and 20 are refused and
  // 21 is the first value taken.
  const MarginCase cases[] = {
      {"1", 1, 80, false, 0},   {"81", 1, 80, false, 0},  {"0", 1, 80, false, 0},
      {"x", 1, 80, false, 0},   {"2", 1, 80, true, 2},    {"80", 1, 80, true, 80},
      {"$F", 1, 80, true, 15},  {"20", 20, 80, false, 0}, {"19", 20, 80, false, 0},
      {"21", 20, 80, true, 21},
  };
  for (const MarginCase& row : cases) {
    SCOPED_TRACE(std::string("\"") + row.typed + "\"");
    LeftMargin = static_cast<int16_t>(row.left);
    RightMargin = static_cast<int16_t>(row.right);
    EXPECT_EQ(runDialog(false, row.typed), row.accepted);
    EXPECT_EQ(RightMargin, row.accepted ? row.expected : row.right);
    EXPECT_EQ(LeftMargin, row.left);
  }
}

TEST_F(MarginTest, ARefusedValueIsClearedFromTheField) {
  // Waiting after the refusal: the prompt stands alone, the digits are gone.
  scriptKeys(typed("80") + std::vector<uint16_t>{kbEnter});
  // The script has no ESC, so the dialog asks for a key that is not there and the exception stops
  // it while it still waits, with its row on the screen to be examined.
  EXPECT_THROW(setLeftMargin(), ScriptExhausted);
  EXPECT_EQ(presentedText(25), padded(LeftPrompt));
  // The prompt is 34 characters long and columns count from 1, so an empty field has its cursor in
  // column 35.
  EXPECT_EQ(scriptedCursorColumn(), 35);
  EXPECT_EQ(LeftMargin, 1);
}

TEST_F(MarginTest, NewDigitsDoNotMixWithRefusedOnes) {
  scriptKeys(typed("81") + std::vector<uint16_t>{kbEnter, '7', kbF1});
  EXPECT_THROW(setRightMargin(), ScriptExhausted);
  // Neither "817" nor "81" may show up here, and F1 must add nothing to the field.
  EXPECT_EQ(presentedText(25), padded(RightPrompt + "7"));
}

TEST_F(MarginTest, EscLeavesEverythingAsItWas) {
  startWith({"some text that wraps over more than one line of the window when narrow"}, 1, 20);
  cursorTo(1, 5, 2);
  const std::vector<std::string> lines = lineRecords();
  std::vector<std::string> rows;
  for (int r = 1; r <= 24; ++r) rows.push_back(rowCells(r));
  FrameState before = captureFrame();
  // F6 runs on the state that F5 left, without a new start; this works because a cancelled dialog
  // must change nothing.
  for (uint16_t key : {kbF5, kbF6}) {
    SCOPED_TRACE(key);
    // A digit comes before the ESC so that there is a pending value to throw away.
    scriptKeys({'3', kbEsc});
    marginCommand(key);
    EXPECT_FALSE(MarginChanged);
    EXPECT_EQ(LeftMargin, 1);
    EXPECT_EQ(RightMargin, 20);
    EXPECT_EQ(lineRecords(), lines);
    EXPECT_EQ(indexOf(CurrentLine), 1);
    EXPECT_EQ(CursorCol, 5);
    EXPECT_EQ(CursorRow, 2);
    EXPECT_EQ(captureFrame(), before);
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(rowCells(r), rows[r - 1]) << r;
  }
}

const std::vector<std::string> Paragraphs = {
    "It was a bright cold day in April, and the clocks were striking thirteen while the "
    "wind blew the dust along the street in little eddies of grit and torn paper.",
    "",
    "Short one.",
    "Another paragraph that runs for a while so that it needs more than one line at any "
    "margin that leaves fewer than eighty columns for the text to use.",
};

// The layout that reading the saved text anew at the same margins gives.
std::vector<std::string> layoutFromFile(const std::string& bytes, const std::string& path) {
  writeFile(path, bytes);
  std::error_code error;
  TextFileHandle file = openTextRead(path, error);
  // readLines fills the global TextList, so a temporary list takes its place and the tested one is
  // put back before returning. The margins in force at the call decide the layout; the caller must
  // have set them already.
  List* saved = TextList;
  TextList = List::init();
  readLines(file.get());
  closeText(std::move(file));
  // Copied out as strings first, since the temporary list is emptied before the comparison.
  std::vector<std::string> lines = lineRecords();
  releaseListLines(TextList);
  TextList->clear();
  TextList = saved;
  return lines;
}

// The key and text of one change, with both margins expected afterwards; the start is 1 to 80, so
// one of them keeps its old value.
struct ChangeCase {
  uint16_t key;
  std::string typed;
  int left;
  int right;
};

TEST_F(MarginTest, AChangeLaysTheWholeTextOutAgain) {
  const ChangeCase cases[] = {
      {kbF5, "20", 20, 80},
      {kbF6, "20", 1, 20},
      {kbF6, "$A", 1, 10},
      {kbF5, "79", 79, 80},
  };
  for (const ChangeCase& row : cases) {
    SCOPED_TRACE(row.typed + (row.key == kbF5 ? " left" : " right"));
    startWith(Paragraphs);
    cursorTo(3, 10, 4);
    // Cleared so that the check below can show that moving line breaks does not count as an edit.
    Modified = false;
    const std::string bytes = textBytes(TextList);
    scriptKeys(typed(row.typed) + std::vector<uint16_t>{kbEnter});
    marginCommand(row.key);
    EXPECT_TRUE(MarginChanged);
    // Fatal on failure, because the layout and screen checks below are all computed from these
    // margins.
    ASSERT_EQ(LeftMargin, row.left);
    ASSERT_EQ(RightMargin, row.right);
    // Every character kept, only the breaks moved; as a fresh read lays it out.
    EXPECT_EQ(textBytes(TextList), bytes);
    EXPECT_EQ(lineRecords(), layoutFromFile(bytes, path("layout.txt")));
    for (const std::string& line : lineRecords()) EXPECT_LE(visibleLength(line), LineWidth());
    EXPECT_FALSE(Modified);
    EXPECT_EQ(ScratchList->count, 0u);
    EXPECT_TRUE(checkListInvariant(TextList));
    // Shown from the top, the cursor at the new left margin in row 1.
    EXPECT_EQ(CurrentLine, TextList->head);
    EXPECT_EQ(TextList->current(), CurrentLine);
    EXPECT_EQ(CursorCol, LeftMargin);
    EXPECT_EQ(CursorRow, 1);
    int row1 = 1;
    for (ListNode* node = TextList->head; node != nullptr && row1 <= 24; node = node->next) {
      std::string text = rowText(row1++);
      // With the left margin at 20, columns 1 to 19 must be blank and index 19, which is column
      // 20, must not be. Even the empty paragraph has to show a mark there.
      EXPECT_EQ(text.substr(0, LeftMargin - 1), std::string(LeftMargin - 1, ' ')) << row1;
      EXPECT_NE(text[LeftMargin - 1], ' ') << row1;
    }
    EXPECT_EQ(rowText(25), padded(KeyHelp));
    EXPECT_EQ(TextAttr, EditAttr);
    EXPECT_EQ(windowBottom(), 24);
  }
}

TEST_F(MarginTest, TheSameValueStillRedrawsFromTheTop) {
  startWith(Paragraphs, 1, 40);
  cursorTo(4, 12, 5);
  const std::vector<std::string> lines = lineRecords();
  scriptKeys(typed("40") + std::vector<uint16_t>{kbEnter});
  marginCommand(kbF6);
  // MarginChanged tells that a value was accepted, not that it differs: 40 typed over 40 sets it
  // as well.
  EXPECT_TRUE(MarginChanged);
  EXPECT_EQ(lineRecords(), lines);
  EXPECT_EQ(CurrentLine, TextList->head);
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(CursorRow, 1);
  // The blank after "It" appears on the screen as \xFA, which is why a line starting with a blank
  // still passes a test for a non-blank cell.
  EXPECT_EQ(rowText(1).substr(0, 3), "It\xFA");
}

TEST_F(MarginTest, ReflowAllKeepsEveryCharacterAndGivesTheOldLinesBack) {
  // The fixed seed gives the same texts and margins on each run, so the round number in a failure
  // is enough to repeat it.
  std::mt19937 random(7);
  const char* words[] = {"a", "to", "the", "word", "margin", "paragraph", "x"};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> paragraphs;
    int count = 1 + static_cast<int>(random() % 6);
    for (int p = 0; p < count; ++p) {
      std::string text;
      // A length of 0 gives an empty paragraph. Any other ends in one or two blanks, so blanks at
      // a paragraph's end are covered too.
      int length = static_cast<int>(random() % 400);
      while (static_cast<int>(text.size()) < length) {
        text += words[random() % 7];
        text += random() % 5 == 0 ? "  " : " ";
      }
      paragraphs.push_back(text);
    }
    int left = 1 + static_cast<int>(random() % 40);
    // Yields left + 1 to 80: for left 40 the remainder is 0 to 39, and right is 41 to 80.
    int right = left + 1 + static_cast<int>(random() % (80 - left));
    startWith(paragraphs, left, right);
    const std::string bytes = textBytes(TextList);
    LeftMargin = static_cast<int16_t>(1 + random() % 40);
    // Must follow the line above, as the range is counted from the new left margin.
    RightMargin = static_cast<int16_t>(LeftMargin + 1 + random() % (80 - LeftMargin));
    reflowAll();
    EXPECT_EQ(textBytes(TextList), bytes);
    EXPECT_EQ(ScratchList->count, 0u);
    EXPECT_TRUE(checkListInvariant(TextList));
    for (const std::string& line : lineRecords()) EXPECT_LE(visibleLength(line), LineWidth());
    // Laying out at the same margins again changes nothing and costs no memory.
    const std::vector<std::string> lines = lineRecords();
    // Taken after the first layout, which may rightly change the number of lines and with it the
    // memory in use; the second may not.
    std::size_t heap = heapInUse();
    reflowAll();
    EXPECT_EQ(lineRecords(), lines);
    EXPECT_EQ(heapInUse(), heap);
  }
}

// A margin change of a big text must not need the memory of two texts: each
// old line goes back to the heap once its text is in the new lines.
TEST_F(MarginTest, ALayoutNeedsLittleMoreMemoryThanTheLargerOfTheTwoTexts) {
  struct Layout {
    int fromLeft, fromRight, toLeft, toRight;
  };
  // Two changes narrow the lines, one of them by the left margin, and two widen them, so the
  // larger text is sometimes the new one and sometimes the old.
  const Layout cases[] = {{1, 80, 1, 60}, {1, 60, 1, 80}, {1, 80, 20, 80}, {10, 50, 1, 79}};
  std::vector<std::string> paragraphs;
  for (int i = 0; i < 40; ++i)
    paragraphs.insert(paragraphs.end(), Paragraphs.begin(), Paragraphs.end());
  for (const Layout& row : cases) {
    SCOPED_TRACE(std::to_string(row.fromLeft) + ".." + std::to_string(row.fromRight) + " to " +
                 std::to_string(row.toLeft) + ".." + std::to_string(row.toRight));
    startWith(paragraphs, row.fromLeft, row.fromRight);
    const std::size_t oldLines = TextList->count;
    const std::size_t before = heapInUse();
    LeftMargin = static_cast<int16_t>(row.toLeft);
    RightMargin = static_cast<int16_t>(row.toRight);
    // Reset after the text is built, so that the peak covers reflowAll and not the work of
    // startWith.
    heapResetPeak();
    reflowAll();
    const std::size_t after = heapInUse();
    // Guards the test itself: in a short text the allowance of two lines could hide a second copy.
    // At 80 columns each of the 40 copies takes at least six lines, 240 in all.
    ASSERT_GT(oldLines, 200u);
    // Beyond the larger text: the old line list being walked, and a line or
    // two of the paragraph in hand.
    EXPECT_LE(heapPeakInUse(), std::max(before, after) + oldLines * sizeof(ListNode) +
                                   2 * (sizeof(LineStr) + sizeof(ListNode)));
    EXPECT_EQ(ScratchList->count, 0u);
  }
}

}  // namespace
