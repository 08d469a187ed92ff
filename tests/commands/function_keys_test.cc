// The commands as the user reaches them: keys into the running editor, the
// state and the screen read back after each command.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "buffer/line.h"
#include "commands/commands.h"
#include "console/scripted.h"
#include "editor/state.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

namespace fs = std::filesystem;

// Presses keys into a running editor and reads back its text, cursor, margins and screen, so a
// command is tested together with the loop that reaches it. A test builds its text with
// startWithParagraphs, places the cursor, then hands press a whole run of input: the function key,
// what its dialog reads, and Enter. expectEditing checks the state common to a return to editing,
// and the test then looks at what the command itself changed. Saved files live in a folder named
// after the running test.
std::vector<uint16_t> keys(std::initializer_list<uint16_t> codes) {
  return codes;
}
// The left side comes by value, so a chain such as keys(...) + keysOf(...) + keys(...) keeps
// typing order and changes no named operand.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Binary mode keeps CR LF as stored. A file that cannot be opened reads as an empty string, so a
// comparison with expected text fails.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FunctionKeys : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    dir_ = fs::temp_directory_path() /
           ("mvf-" +
            std::to_string(std::hash<std::string>{}(
                               ::testing::UnitTest::GetInstance()->current_test_info()->name()) %
                           100000000));
    // Clears what an interrupted run may have left, since the same test name gives the same folder
    // again.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    EditorFixture::TearDown();
  }

  // What must hold whenever the editor waits in the line editor again.
  void expectEditing() {
    EXPECT_FALSE(ended());
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_TRUE(listInvariantHolds());
    EXPECT_TRUE(keyHelpShown());
    EXPECT_TRUE(cursorShown());
    // A dialog that did not restore the attribute it found would show here.
    EXPECT_EQ(TextAttr, 0x07);
    EXPECT_EQ(ScratchList->count, 0u);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(FunctionKeys, EscAsksOnlyWhenModifiedAndNGoesOnEditing) {
  startWithParagraphs({"one two three", "four five"});
  press({kbEsc});
  EXPECT_TRUE(ended());
  EXPECT_EQ(exitCode(), 0);

  // The ESC above ended the editor, so the modified case needs a fresh one.
  resetEditor();
  startWithParagraphs({"one two three", "four five"});
  placeCursor(1, 3);
  type("x");
  // Without the flag ESC would leave at once, and the keys meant for the question would have no
  // reader.
  ASSERT_TRUE(Modified);
  // Neither half of a special key answers; N goes on at the same place.
  press({kbEsc, 0x5900, kbF1, 'n'});
  expectEditing();
  EXPECT_EQ(cursorLine(), 1);
  EXPECT_EQ(CursorCol, 4);
  type("y");
  // The x went in at column 3 and left the cursor at 4, so y lands right behind it: "fo", "xy",
  // "ur five".
  EXPECT_EQ(textLines()[1], "foxyur five¶");
  press({kbEsc, 'Y'});
  EXPECT_TRUE(ended());
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(FunctionKeys, SaveThenLoadBackTheSameText) {
  startWithParagraphs(
      {"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu", "", "nu xi omicron"},
      1, 30);
  placeCursor(2, 1);
  type("new ");
  // Taken after typing and before saving, so the reload must break the lines where the editor had
  // them.
  const std::vector<std::string> lines = textLines();
  press(keys({kbF2}) + keysOf(path("saved.txt")) + keys({kbEnter}));
  expectEditing();
  EXPECT_FALSE(Modified);
  EXPECT_EQ(cursorLine(), 2);
  // joinedText does not depend on where lines wrap, so a wrap written to the file as a line end
  // would fail here.
  EXPECT_EQ(fileBytes(path("saved.txt")), withMarks(joinedText()));

  // Unchanged since the save: F3 asks nothing and brings the same lines.
  press(keys({kbF3}) + keysOf(path("saved.txt")) + keys({kbEnter}));
  expectEditing();
  EXPECT_EQ(textLines(), lines);
  EXPECT_EQ(cursorLine(), 0);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(FileName, path("saved.txt"));
  // A saved and reloaded text leaves without a question.
  press({kbEsc});
  EXPECT_TRUE(ended());
}

TEST_F(FunctionKeys, LoadAnsweredNKeepsTheChangedText) {
  startWithParagraphs({"first", "second"});
  placeCursor(1, 2);
  type("z");
  const std::vector<std::string> lines = textLines();
  press({kbF3, 'n'});
  expectEditing();
  EXPECT_EQ(textLines(), lines);
  EXPECT_TRUE(Modified);
  EXPECT_EQ(cursorLine(), 1);
  EXPECT_EQ(CursorCol, 3);
}

TEST_F(FunctionKeys, AMarginChangeReflowsRedrawsAndLeavesModified) {
  // The run of 300 letters fits no line, so the reflow has to break inside a word as well as at
  // blanks.
  startWithParagraphs({std::string(300, 'w') + " tail", "another paragraph of a few words"});
  placeCursor(2, 5);
  const std::string before = joinedText();
  press(keys({kbF5}) + keysOf("20") + keys({kbEnter}));
  expectEditing();
  EXPECT_EQ(LeftMargin, 20);
  EXPECT_EQ(joinedText(), before);
  EXPECT_EQ(cursorLine(), 0);
  EXPECT_EQ(CursorCol, 20);
  EXPECT_EQ(CursorRow, 1);
  press(keys({kbF6}) + keysOf("40") + keys({kbEnter}));
  expectEditing();
  for (std::string line : textLines()) {
    if (line.ends_with("¶")) line.resize(line.size() - std::string("¶").size());
    // Margins 20 and 40 leave 40 - 20 + 1 = 21 columns. The mark is cut off first because it takes
    // more than one byte in this source text.
    EXPECT_LE(line.size(), 21u) << line;
  }
  EXPECT_FALSE(Modified);
  // A margin change is no change of the text: ESC leaves at once.
  press({kbEsc});
  EXPECT_TRUE(ended());
}

TEST_F(FunctionKeys, SearchFindsAWordOnALaterScreen) {
  std::vector<std::string> paragraphs;
  for (int i = 0; i < 60; ++i) paragraphs.push_back("paragraph number " + std::to_string(i));
  paragraphs[47] = "here is the needle we want";
  startWithParagraphs(paragraphs);
  placeCursor(3, 5);
  press(keys({kbF7}) + keysOf("needle") + keys({kbEnter}));
  expectEditing();
  EXPECT_EQ(cursorLine(), 47);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(screenRowTrimmed(1), "here·is·the·needle·we·want¶");
  // F7 again stays on the same match.
  press(keys({kbF7}) + keysOf("needle") + keys({kbEnter}));
  EXPECT_EQ(cursorLine(), 47);
}

TEST_F(FunctionKeys, NotFoundGoesOnEditingWhereItWas) {
  startWithParagraphs({"some text", "more text"});
  placeCursor(1, 3);
  press(keys({kbF7}) + keysOf("absent") + keys({kbEnter}));
  expectEditing();
  EXPECT_EQ(cursorLine(), 1);
  EXPECT_EQ(CursorCol, 3);
  type("Q");
  // Typing proves that the cursor still works at column 3, behind "mo", and was not merely
  // reported there.
  EXPECT_EQ(textLines()[1], "moQre text¶");
  EXPECT_EQ(CursorCol, 4);
}

}  // namespace
