// Undo (Alt-U) and redo (Alt-E): each kind of step taken back and done
// again, how keys group into steps, and a long chain of mixed steps undone
// to the start and redone to the end, line for line and cell for cell.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "console/scripted.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "editor/undo_snapshot.h"
#include "platform/heap.h"
#include "reliability/scratch_dir.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

using Lines = std::vector<std::string>;
using Keys = std::vector<uint16_t>;

// A paragraph of numbered words, long enough to wrap over several lines.
std::string words(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i)
    text += "w" + std::to_string(i) + (i + 1 < first + count ? " " : "");
  return text;
}

class UndoTest : public EditorFixture {
 protected:
  void expectSound() {
    EXPECT_TRUE(listInvariantHolds());
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_TRUE(cursorFitsLine());
    EXPECT_TRUE(cursorShown());
    EXPECT_TRUE(keyHelpShown());
  }

  void paste(const std::string& text) {
    scriptPaste(text);
    press({});
  }
};

// One step of each kind: the keys make exactly one step; undo gives back
// the state before it, redo the state after it, and neither goes further.
struct StepCase {
  const char* name;
  int left;
  int right;
  Lines start;
  int line;  // the cursor's line, column and row before the step
  int column;
  int row;  // 0: the line's own row from the top
  std::string pasted;
  Keys keys;
  Lines after;  // the lines the step leaves (empty: not checked)
};

TEST_F(UndoTest, EachKindOfStepIsUndoneAndRedone) {
  Lines thirty;
  for (int i = 0; i < 30; ++i) thirty.push_back("line " + std::to_string(i) + "¶");
  const std::vector<StepCase> cases = {
      {"a typed word", 1, 80, {"aaa bbb¶"}, 0, 5, 0, "", keysOf("xyz"), {"aaa xyzbbb¶"}},
      {"a word with the blanks after it",
       1,
       80,
       {"aaa ¶"},
       0,
       5,
       0,
       "",
       keysOf("bb  "),
       {"aaa bb  ¶"}},
      {"a word that pushes others down the paragraph",
       1,
       10,
       {"aaa bbb ", "ccc ddd ", "eee¶"},
       0,
       1,
       0,
       "",
       keysOf("zzzz"),
       {"zzzzaaa ", "bbb ccc ", "ddd eee¶"}},
      {"a blank that sends the start of a word up",
       1,
       10,
       {"aaa ", "bbbbbbb¶"},
       1,
       3,
       0,
       "",
       keysOf(" "),
       {"aaa bb ", "bbbbb¶"}},
      {"a typed word that scrolls the window at row 24",
       1,
       20,
       thirty,
       23,
       8,
       24,
       "",
       keysOf("xxxxxxxxxxxxxxxx"),
       {}},
      {"Backspaces in a line",
       1,
       80,
       {"abcdef¶"},
       0,
       6,
       0,
       "",
       {kbBackspace, kbBackspace, kbBackspace},
       {"abf¶"}},
      {"Backspace at the margin joins two paragraphs",
       1,
       10,
       {"aaa bbb¶", "cc dd ee ", "ff gg¶"},
       1,
       1,
       0,
       "",
       {kbBackspace},
       {"aaa bbbcc ", "dd ee ff ", "gg¶"}},
      {"Backspace removes an empty paragraph",
       1,
       80,
       {"aaa¶", "¶", "bbb¶"},
       2,
       1,
       0,
       "",
       {kbBackspace},
       {"aaa¶", "bbb¶"}},
      {"Dels in a line", 1, 80, {"abcdef¶"}, 0, 2, 0, "", {kbDel, kbDel}, {"adef¶"}},
      {"Del on the paragraph sign joins the next paragraph",
       1,
       10,
       {"aaa¶", "bb cc dd ", "ee¶"},
       0,
       4,
       0,
       "",
       {kbDel},
       {"aaabb cc ", "dd ee¶"}},
      {"Del that empties the last soft line",
       1,
       10,
       {"aaa bbb ", "c"},
       1,
       1,
       0,
       "",
       {kbDel},
       {"aaa bbb "}},
      {"Enter in the middle of a soft line",
       1,
       10,
       {"aaa bbb ", "ccc ddd ", "eee¶"},
       0,
       5,
       0,
       "",
       {kbEnter},
       {"aaa ¶", "bbb ccc ", "ddd eee¶"}},
      {"Enter on row 24 scrolls the window", 1, 80, thirty, 23, 3, 24, "", {kbEnter}, {}},
      {"a right margin",
       1,
       80,
       {words(0, 18) + " ", words(18, 15) + " ", words(33, 7) + "¶", "short¶"},
       0,
       7,
       0,
       "",
       {kbF6, '2', '0', kbEnter},
       {}},
      {"a left margin below the window", 1, 80, thirty, 27, 3, 24, "", {kbF5, '5', kbEnter}, {}},
      {"a bracketed paste with line ends",
       1,
       10,
       {"aaa bbb¶"},
       0,
       5,
       0,
       "one two\nthree four five",
       {},
       {"aaa one ", "two¶", "three ", "four ", "fivebbb¶"}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines(c.start, c.left, c.right);
    placeCursor(c.line, c.column, c.row);
    press({});
    Snapshot before = snapshot();
    if (!c.pasted.empty()) paste(c.pasted);
    press(c.keys);
    Snapshot after = snapshot();
    if (!c.after.empty()) {
      EXPECT_EQ(after.lines, c.after);
    }
    ASSERT_FALSE(after == before);
    EXPECT_EQ(undoSteps(), 1u);
    bool changesText =
        after.lines != before.lines && after.left == before.left && after.right == before.right;

    press({kbAltU});
    EXPECT_TRUE(same(snapshot(), before));
    EXPECT_FALSE(Modified);
    expectSound();
    press({kbAltU});
    EXPECT_TRUE(same(snapshot(), before)) << "nothing more to undo";

    press({kbAltE});
    EXPECT_TRUE(same(snapshot(), after));
    EXPECT_EQ(Modified, changesText);
    expectSound();
    press({kbAltE});
    EXPECT_TRUE(same(snapshot(), after)) << "nothing more to redo";
  }
}

// How keys group into steps: a word with the blanks after it, a run of
// Backspaces or of Dels, each Enter, each paste; a move ends a run.
TEST_F(UndoTest, KeysGroupIntoTheStepsAPersonMeans) {
  struct Case {
    const char* name;
    std::vector<std::string> pastes;  // pasted, each before the keys at that place
    std::vector<Keys> keys;
    std::size_t steps;
  };
  const Keys left = {kbLeft};
  const std::vector<Case> cases = {
      {"one word", {}, {keysOf("hello")}, 1},
      {"two words", {}, {keysOf("hello world")}, 2},
      {"blanks stay with the word before them", {}, {keysOf("hello   world  ")}, 2},
      {"blanks first, then a word", {}, {keysOf("  hello")}, 2},
      {"a move ends the word", {}, {keysOf("ab"), left, keysOf("cd")}, 2},
      {"a run of Backspaces",
       {},
       {keysOf("abcdef"), left, {kbBackspace, kbBackspace, kbBackspace}},
       2},
      {"Backspaces then Dels",
       {},
       {keysOf("abcdef"), left, left, {kbBackspace, kbBackspace, kbDel, kbDel}},
       3},
      {"typing then a Backspace", {}, {keysOf("abc"), {kbBackspace}}, 2},
      {"each Enter", {}, {{kbEnter, kbEnter, kbEnter}}, 3},
      {"a word, Enter, a word", {}, {keysOf("ab"), {kbEnter}, keysOf("cd")}, 3},
      {"a paste with line ends", {"one two\nthree\n\nfour"}, {{}}, 1},
      {"typing, then a paste, then typing",
       {"", "pasted text", ""},
       {keysOf("ab"), {}, keysOf("cd")},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startWithLines({"start¶"}, 1, 20);
    press({});
    Snapshot start = snapshot();
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      if (i < c.pastes.size() && !c.pastes[i].empty()) paste(c.pastes[i]);
      press(c.keys[i]);
    }
    Snapshot end = snapshot();
    EXPECT_EQ(undoSteps(), c.steps);
    for (std::size_t i = 0; i < c.steps; ++i) press({kbAltU});
    EXPECT_EQ(snapshot().lines, start.lines);
    EXPECT_EQ(undoSteps(), 0u);
    for (std::size_t i = 0; i < c.steps; ++i) press({kbAltE});
    EXPECT_TRUE(same(snapshot(), end));
  }
}

// Steps, each made of moves that only place the cursor and then the keys of
// one step; every state is kept and must come back exactly.
TEST_F(UndoTest, ALongChainOfMixedStepsUndoneToTheStartAndRedoneToTheEnd) {
  struct Action {
    const char* what;
    Keys moves;
    std::string pasted;
    Keys keys;
  };
  const Keys downFive = {kbDown, kbDown, kbDown, kbDown, kbDown};
  Keys toBottom(30, kbDown);
  Keys toTheEnd = toBottom;
  toTheEnd.push_back(kbEnd);
  const std::vector<Action> actions = {
      {"a word at the start", {}, "", keysOf("Once ")},
      {"a word that wraps", {kbEnd}, "", keysOf("appended")},
      {"Backspaces", {}, "", {kbBackspace, kbBackspace, kbBackspace}},
      {"Enter in the middle", {kbHome, kbRight, kbRight, kbRight}, "", {kbEnter}},
      {"a join with the paragraph above", downFive, "", {kbHome, kbBackspace}},
      {"Dels across a paragraph sign", {kbEnd}, "", {kbDel, kbDel, kbDel}},
      {"a narrower right margin", {}, "", {kbF6, '3', '0', kbEnter}},
      {"a paste deep in the text", toBottom, "a pasted line\nand another one", {}},
      {"a word after the paste", {kbUp}, "", keysOf("more")},
      {"a left margin", {}, "", {kbF5, '1', '0', kbEnter}},
      {"a word in the new margins", {kbDown, kbDown, kbEnd}, "", keysOf("tail")},
      {"a blank that splits a word", {kbLeft, kbLeft}, "", keysOf(" ")},
      {"the right margin back", {}, "", {kbF6, '8', '0', kbEnter}},
      {"Enter at the end", toTheEnd, "", {kbEnter}},
      {"a Backspace that undoes that Enter", {}, "", {kbBackspace}},
  };
  std::vector<std::string> paragraphs;
  for (int i = 0; i < 12; ++i) paragraphs.push_back(words(i * 20, 8 + i % 5 * 4));
  startWithParagraphs(paragraphs, 1, 50);
  press({});
  std::vector<Snapshot> before, after;
  for (const Action& action : actions) {
    SCOPED_TRACE(action.what);
    press(action.moves);
    before.push_back(snapshot());
    if (!action.pasted.empty()) paste(action.pasted);
    press(action.keys);
    after.push_back(snapshot());
    ASSERT_FALSE(after.back() == before.back());
    ASSERT_EQ(undoSteps(), after.size());
  }
  for (std::size_t i = actions.size(); i-- > 0;) {
    SCOPED_TRACE(std::string("undoing ") + actions[i].what);
    press({kbAltU});
    ASSERT_TRUE(same(snapshot(), before[i]));
    expectSound();
  }
  EXPECT_FALSE(Modified);
  for (std::size_t i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(std::string("redoing ") + actions[i].what);
    press({kbAltE});
    ASSERT_TRUE(same(snapshot(), after[i]));
    expectSound();
  }
  EXPECT_TRUE(Modified);
}

// A change after undoing takes the place of what could have been redone.
TEST_F(UndoTest, AChangeAfterUndoingDropsTheRedoSteps) {
  startWithLines({"¶"}, 1, 80);
  type("one two three");
  press({kbAltU, kbAltU});
  EXPECT_EQ(textLines(), Lines{"one ¶"});
  EXPECT_EQ(redoSteps(), 2u);
  type("four");
  EXPECT_EQ(textLines(), Lines{"one four¶"});
  EXPECT_EQ(redoSteps(), 0u);
  press({kbAltE});
  EXPECT_EQ(textLines(), Lines{"one four¶"});
  press({kbAltU, kbAltU});
  EXPECT_EQ(textLines(), Lines{"¶"});
}

// Modified follows the text last saved: undoing back to it makes the text
// unmodified, and ESC then asks nothing; undoing or redoing past it makes it
// modified. A margin change is no change of the text either way.
TEST_F(UndoTest, ModifiedFollowsTheTextLastSaved) {
  ScratchDir dir;
  writeFile("notes.txt", "one\r\n");
  startProgram({"notes.txt"});
  press({kbEnd});
  struct Step {
    const char* what;
    Keys keys;
    Lines lines;
    bool modified;
  };
  const std::vector<Step> steps = {
      {"a word typed", keysOf("A"), {"oneA¶"}, true},
      {"saved", {kbF2, kbEnter, 'Y'}, {"oneA¶"}, false},
      {"another word typed", keysOf("B"), {"oneAB¶"}, true},
      {"undone: the text as saved", {kbAltU}, {"oneA¶"}, false},
      {"undone past the save", {kbAltU}, {"one¶"}, true},
      {"redone: the text as saved", {kbAltE}, {"oneA¶"}, false},
      {"redone past the save", {kbAltE}, {"oneAB¶"}, true},
      {"undone to the save again", {kbAltU}, {"oneA¶"}, false},
      {"a margin change", {kbF6, '4', '0', kbEnter}, {"oneA¶"}, false},
      {"the margin change undone", {kbAltU}, {"oneA¶"}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    press(step.keys);
    ASSERT_FALSE(ended());
    EXPECT_EQ(textLines(), step.lines);
    EXPECT_EQ(Modified, step.modified);
  }
  EXPECT_EQ(fileBytes("notes.txt"), "oneA\r\n");
  press({kbEsc});
  EXPECT_TRUE(ended()) << "ESC asks nothing when undo has come back to the text saved";
}

// A text loaded with F3 starts a history of its own: what was done to the
// text before cannot be undone into it. A load that is refused gives the old
// text back with its history, which undoes and redoes as before.
TEST_F(UndoTest, F3StartsAFreshHistoryAndARefusedLoadKeepsTheOldOne) {
  ScratchDir dir;
  writeFile("other.txt", "other text\n");
  writeFile("wide.txt", "ok\n\xE4\xB8\xAD\n");
  writeFile("first.txt", "first\n");
  startUnixProgram({"first.txt"});
  press({kbEnd});
  Snapshot loaded = snapshot();
  type("ly");
  press({kbEnter});
  Snapshot edited = snapshot();
  ASSERT_EQ(undoSteps(), 2u);

  // Refused: the file holds a character of two columns.
  Keys refused = {kbF3, 'Y'};
  for (uint16_t key : keysOf("wide.txt")) refused.push_back(key);
  refused.insert(refused.end(), {kbEnter, 'x'});
  press(refused);
  EXPECT_TRUE(same(snapshot(), edited));
  EXPECT_EQ(undoSteps(), 2u);
  press({kbAltU, kbAltU});
  EXPECT_TRUE(same(snapshot(), loaded));
  EXPECT_FALSE(Modified);
  press({kbAltE, kbAltE});
  EXPECT_TRUE(same(snapshot(), edited));
  EXPECT_TRUE(Modified);

  // Loaded: nothing to undo or redo, and the keys leave the text as read.
  press({kbAltU});
  ASSERT_EQ(redoSteps(), 1u);
  Keys load = {kbF3, 'Y'};
  for (uint16_t key : keysOf("other.txt")) load.push_back(key);
  load.push_back(kbEnter);
  press(load);
  ASSERT_EQ(textLines(), Lines{"other text¶"});
  EXPECT_EQ(undoSteps(), 0u);
  EXPECT_EQ(redoSteps(), 0u);
  Snapshot other = snapshot();
  press({kbAltU, kbAltE});
  EXPECT_TRUE(same(snapshot(), other));
  EXPECT_FALSE(Modified);
}

// The history costs at most HistoryReserve plus a tenth of the text's own
// memory, on the heap's spare account, and drops its oldest steps first. When
// the heap runs short for the text itself, the history gives its memory back
// and the edit goes on.
TEST_F(UndoTest, TheHistoryKeepsToItsShareOfMemory) {
  startWithLines({"¶"}, 1, 80);
  const int words = 20000;
  std::string typed;
  for (int i = 0; i < words; ++i) {
    std::string word = "w" + std::to_string(i) + " ";
    press(keysOf(word));
    typed += word;
    if (i % 1000 == 999) {
      ASSERT_EQ(historyBytes(), heapSpareInUse());
      ASSERT_LE(historyBytes(), historyLimit());
    }
  }
  ASSERT_LT(undoSteps(), static_cast<std::size_t>(words)) << "the steps should outgrow the bound";
  ASSERT_GT(undoSteps(), 1000u);
  // Everything undone: the first words, whose steps were dropped, are still
  // there. Undoing shrinks the text and with it the bound, so the oldest
  // steps can go on being dropped meanwhile.
  std::size_t undone = 0;
  for (; undoSteps() > 0; ++undone) {
    press({kbAltU});
    ASSERT_LE(historyBytes(), historyLimit());
  }
  std::string first;
  for (std::size_t i = 0; i < words - undone; ++i) first += "w" + std::to_string(i) + " ";
  EXPECT_TRUE(joinedText() == first + "¶") << "the first " << words - undone << " words";
  EXPECT_EQ(redoSteps(), undone);
  for (std::size_t i = 0; i < undone; ++i) press({kbAltE});
  EXPECT_TRUE(joinedText() == typed + "¶") << "every word";

  // No room for another line record: the history makes room.
  ASSERT_GT(historyBytes(), 0u);
  press({kbEnd});
  heapLimitInUse(heapInUse() + heapSpareInUse());
  press({kbEnter});
  heapLimitInUse(0);
  ASSERT_FALSE(ended()) << "exit code " << exitCode();
  EXPECT_EQ(TextList->tail == CurrentLine, true);
  EXPECT_EQ(heapSpareInUse(), historyBytes());
  EXPECT_LE(undoSteps(), 1u);
  expectSound();
}

// A margin change keeps a byte for each line of the old layout: laid out and
// undone on a big text, the history adds a few bytes a line to the peak.
TEST_F(UndoTest, AMarginChangeCostsAByteALine) {
  std::vector<std::string> paragraphs;
  for (int i = 0; i < 3000; ++i) paragraphs.push_back(words(i * 10, 30));
  startWithParagraphs(paragraphs, 1, 80);
  press({});
  const std::size_t lines = TextList->count;
  const Snapshot before = snapshot();
  heapResetPeak();
  press({kbF6, '5', '0', kbEnter});
  const Snapshot after = snapshot();
  EXPECT_LE(historyBytes(), TextList->count + 1024);
  press({kbAltU});
  EXPECT_TRUE(same(snapshot(), before));
  EXPECT_LE(heapPeakWithSpare(),
            heapPeakInUse() + 2 * std::max(lines, TextList->count) + 64 * 1024);
  press({kbAltE});
  EXPECT_TRUE(same(snapshot(), after));
}

// Memory that runs out while a step is undone or redone ends the program as
// it does anywhere else, and the text kept for the user holds every
// character once: the text as it was before the key, however far the new
// layout or the new lines have come.
TEST_F(UndoTest, MemoryRunningOutInAnUndoOrARedoKeepsTheText) {
  ScratchDir dir;
  std::string file;
  for (int i = 0; i < 40; ++i) file += words(i * 12, 12) + "\r\n";
  writeFile("text.txt", file);
  const struct {
    const char* what;
    std::string pasted;
    Keys before;
    uint16_t key;
  } cases[] = {
      {"a margin change undone", "", {kbF6, '3', '0', kbEnter}, kbAltU},
      {"a margin change redone", "", {kbF6, '3', '0', kbEnter, kbAltU}, kbAltE},
      {"a paste of many lines redone",
       std::string(30, 'p') + "\np\np\np\np\np\np",
       {kbAltU},
       kbAltE},
  };
  for (const auto& c : cases) {
    auto start = [&] {
      resetEditor();
      std::filesystem::remove("text.txt.save");
      startProgram({"text.txt"});
      type("q");  // an unsaved change
      if (!c.pasted.empty()) paste(c.pasted);
      press(c.before);
    };
    start();
    press({c.key});
    const Snapshot after = snapshot();
    long n = 0;
    for (;; ++n) {
      SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(n) + " allocations");
      start();
      heapFailAfter(n);
      press({c.key});
      heapFailAfter(-1);
      if (!ended()) break;
      ASSERT_EQ(exitCode(), 1);
      ASSERT_EQ(fileBytes("text.txt.save"), "q" + file);
    }
    EXPECT_GT(n, 0) << c.what << ": the step should have needed a block";
    EXPECT_TRUE(same(snapshot(), after));
    EXPECT_EQ(heapSpareInUse(), historyBytes()) << "what the halts left is given back";
  }
}

// A string that cannot grow for want of memory takes the history's memory
// before the program gives up.
TEST_F(UndoTest, AShortageOutsideTheHeapTakesTheHistorysMemoryFirst) {
  startWithLines({"¶"}, 1, 80);
  type("some words");
  ASSERT_GT(historyBytes(), 0u);
  std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  handler();
  ASSERT_FALSE(ended());
  EXPECT_EQ(historyBytes(), 0u);
  EXPECT_EQ(heapSpareInUse(), 0u);
  EXPECT_EQ(undoSteps(), 0u);
  EXPECT_EQ(textLines(), Lines{"some words¶"});
  EXPECT_TRUE(Modified);
}

// The recovery copy follows undo and redo; undone back to the text as saved,
// the copy goes, as the file holds the text.
TEST_F(UndoTest, TheRecoveryCopyFollowsUndoAndRedo) {
  ScratchDir dir;
  writeFile("notes.txt", "old\r\n");
  startProgram({"notes.txt"});
  auto copies = [this] {
    std::vector<std::string> bytes;
    if (!std::filesystem::exists(stateFolderPath())) return bytes;
    for (const auto& entry : std::filesystem::directory_iterator(stateFolderPath()))
      if (entry.path().extension() == ".text") bytes.push_back(fileBytes(entry.path()));
    return bytes;
  };
  using Copies = std::vector<std::string>;
  press({kbEnd});
  type("A");
  press({kbEnter});
  pause(1000);
  ASSERT_EQ(copies(), Copies{"oldA\r\n\r\n"});
  press({kbAltU});
  pause(1000);
  EXPECT_EQ(copies(), Copies{"oldA\r\n"});
  press({kbAltU});
  EXPECT_FALSE(Modified);
  EXPECT_EQ(copies(), Copies{}) << "the file holds the text";
  pause(1000);
  EXPECT_EQ(copies(), Copies{});
  press({kbAltE});
  pause(1000);
  EXPECT_EQ(copies(), Copies{"oldA\r\n"});
}

}  // namespace
