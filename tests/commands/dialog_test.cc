// The status-line frame, the yes/no question and the "not found" message.
#include <functional>

#include "commands/command_fixture.h"
#include "platform/heap.h"

namespace {

const std::string ExitQuestion = "Editor buffer modified. Do you really want to exit (Y/N) ?";

class DialogTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    startWith({"first paragraph of the text", "second one", "third"});
    // The cursor somewhere inside the edit window, not at its corner.
    cursorTo(1, 7, 2);
  }
};

struct AnswerCase {
  const char* name;
  std::vector<uint16_t> keys;
  bool answer;
};

TEST_F(DialogTest, AskYesNoTakesOnlyWholeLettersYAndN) {
  const AnswerCase cases[] = {
      {"lower-case y", {'y'}, true},
      {"upper-case Y", {'Y'}, true},
      {"lower-case n", {'n'}, false},
      {"upper-case N", {'N'}, false},
      {"other characters are ignored", {'x', '1', ' ', kbEnter, kbBackspace, 'n'}, false},
      {"ESC does not answer", {kbEsc, 'y'}, true},
      {"special keys are ignored", {kbF1, kbUp, kbDel, 'y'}, true},
      // A special key arrives as 0 and its scan code; a scan code that is
      // the code of a letter must not answer.
      {"scan code of Y", {0x5900, 'n'}, false},
      {"scan code of N", {0x4E00, 'y'}, true},
      {"scan code of y", {0x7900, 'n'}, false},
      {"scan code of n", {0x6E00, 'y'}, true},
  };
  for (const AnswerCase& row : cases) {
    SCOPED_TRACE(row.name);
    FrameState before = captureFrame();
    uint64_t clock = scriptedClockMs();
    scriptKeys(row.keys);
    EXPECT_EQ(askYesNo(ExitQuestion), row.answer);
    EXPECT_EQ(scriptKeysLeft(), 0u);
    // The echo is shown, in upper case behind the question, for 80 ms.
    EXPECT_EQ(scriptedClockMs() - clock, 80u);
    EXPECT_EQ(presentedText(25), padded(ExitQuestion + " " + (row.answer ? "Y" : "N")));
    EXPECT_EQ(presentedAttr(60, 25), StatusAttr);
    EXPECT_EQ(captureFrame(), before);
  }
}

TEST_F(DialogTest, QuestionWaitsOneColumnBehindItsText) {
  // Keys that do not answer leave the question as it was.
  scriptKeys({'x', kbF7, 'q'});
  EXPECT_THROW(askYesNo(ExitQuestion), ScriptExhausted);
  EXPECT_EQ(presentedText(25), padded(ExitQuestion));
  EXPECT_EQ(scriptedCursorColumn(), 60);
  EXPECT_EQ(scriptedCursorRow(), 25);
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(presentedAttr(column, 25), StatusAttr);
}

TEST_F(DialogTest, FrameLeavesRowWindowAttributeAndCursorAsTheyWere) {
  // Rows 1-24 keep their attribute too: the frame draws on row 25 only.
  std::vector<std::string> editRows;
  for (int row = 1; row <= 24; ++row) editRows.push_back(rowCells(row));
  FrameState before = captureFrame();
  ASSERT_EQ(rowText(25), padded(KeyHelp));

  DialogState state;
  openDialog(state, "SAVE   Filename : ", true);
  EXPECT_EQ(TextAttr, StatusAttr);
  EXPECT_EQ(rowText(25), padded("SAVE   Filename : "));
  EXPECT_EQ(windowBottom(), 25);
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 1);
  replacePrompt("SAVE   Output file exists. Overwrite (Y/N) ?");
  EXPECT_EQ(rowText(25), padded("SAVE   Output file exists. Overwrite (Y/N) ?"));
  closeDialog(state);

  EXPECT_EQ(captureFrame(), before);
  EXPECT_EQ(state.statusRow, nullptr);
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(rowCells(row), editRows[row - 1]) << row;
}

TEST_F(DialogTest, WithoutMemoryForTheRowTheKeyHelpComesBack) {
  FrameState before = captureFrame();
  heapFailAfter(0);
  scriptKeys({'y'});
  bool answer = askYesNo(ExitQuestion);
  heapFailAfter(-1);
  EXPECT_TRUE(answer);
  EXPECT_EQ(captureFrame(), before);
}

TEST_F(DialogTest, StatusAttrWhateverTheAttributeBefore) {
  for (uint8_t attr : {0x07, 0x8F, 0x1E, 0xF0}) {
    SCOPED_TRACE(attr);
    TextAttr = attr;
    DialogState state;
    openDialog(state, "x", false);
    EXPECT_EQ(TextAttr, StatusAttr);
    EXPECT_EQ(cellAttr(80, 25), StatusAttr);
    closeDialog(state);
    EXPECT_EQ(TextAttr, attr);
  }
}

TEST_F(DialogTest, NotFoundStandsFourSecondsAndLeavesTheKeys) {
  FrameState before = captureFrame();
  uint64_t clock = scriptedClockMs();
  scriptKeysDuringDelay({'a', kbF2});
  showNotFound();
  EXPECT_EQ(scriptedClockMs() - clock, 4000u);
  EXPECT_EQ(presentedText(25), padded("String not found"));
  // The window stays the edit window: the cursor is not moved to row 25.
  EXPECT_EQ(scriptedCursorColumn(), 7);
  EXPECT_EQ(scriptedCursorRow(), 2);
  EXPECT_EQ(captureFrame(), before);
  // Both keys are still there for the editor, in order.
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(readKey(), kbF2 >> 8);
}

// Every dialog: its prompt, where its cursor waits, and that ESC (or the
// answer) gives everything back.
struct PromptCase {
  const char* name;
  std::function<void()> open;
  std::string prompt;
  int column;
};

TEST_F(DialogTest, EveryPromptAndCursorColumn) {
  const PromptCase cases[] = {
      {"exit question", [] { askYesNo(ExitQuestion); }, ExitQuestion, 60},
      {"load question",
       [] { askYesNo("Editor buffer modified. Do you really want to load (Y/N) ?"); },
       "Editor buffer modified. Do you really want to load (Y/N) ?", 60},
      {"save", saveFile, "SAVE   Filename : ", 19},
      {"load", [] { loadFile(); }, "LOAD   Filename : ", 19},
      {"left margin", [] { setLeftMargin(); }, "SET LEFT MARGIN   Value (1..79) : ", 35},
      {"right margin", [] { setRightMargin(); }, "SET RIGHT MARGIN  Value (2..80) : ", 35},
      {"search", searchCommand, "Search for string : ", 21},
  };
  for (const PromptCase& row : cases) {
    SCOPED_TRACE(row.name);
    FrameState before = captureFrame();
    std::vector<std::string> editRows;
    for (int r = 1; r <= 24; ++r) editRows.push_back(rowText(r));
    // The first key read shows the dialog as it waits; ESC then closes the
    // fields, and an N answers the questions.
    scriptKeys({kbEsc, 'n'});
    FileName.clear();
    row.open();
    EXPECT_EQ(presentedText(25).substr(0, row.prompt.size()), row.prompt);
    EXPECT_EQ(scriptedCursorRow(), 25);
    EXPECT_EQ(scriptedCursorColumn(), row.column);
    EXPECT_EQ(captureFrame(), before);
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(rowText(r), editRows[r - 1]) << r;
    while (scriptKeysLeft() > 0) readKey();
  }
}

}  // namespace

namespace {

// A reason that must give way keeps whole words only, without the blank or
// the comma or colon in front of the cut.
TEST(WholeWords, CutsOnlyBetweenWords) {
  const std::string reason = "line 3, column 7: U+2019 cannot be edited";
  const struct {
    int room;
    std::string kept;
  } cases[] = {
      {100, reason},
      {static_cast<int>(reason.size()), reason},
      {static_cast<int>(reason.size()) - 1, "line 3, column 7: U+2019 cannot be"},
      {24, "line 3, column 7: U+2019"},
      {23, "line 3, column 7"},
      {17, "line 3, column 7"},
      {16, "line 3, column"},  // "7:" is one word
      {14, "line 3, column"},
      {13, "line 3"},
      {4, "line"},
      {3, ""},
      {0, ""},
      {-5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(wholeWords(reason, c.room), c.kept);
  }
  EXPECT_EQ(wholeWords("Nospaceatall", 5), "");
  EXPECT_EQ(wholeWords("No space left on device", 10), "No space");
}

}  // namespace
