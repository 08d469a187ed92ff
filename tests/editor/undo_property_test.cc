// Random edits, margin changes and pastes on random texts, then everything
// undone and redone: undone completely, the text is the one loaded, line for
// line, with the screen and cursor as they were when its first change was
// made; redone completely, the text, screen and cursor are as the last
// change left them. With undo and redo keys mixed into the edits, the same
// holds for whatever can be redone at the end.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "console/scripted.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "editor/undo_snapshot.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

// One press: keys, or a paste.
struct Group {
  std::vector<uint16_t> keys;
  std::string pasted;
};

std::string describe(const Group& group) {
  if (!group.pasted.empty()) return "paste[" + group.pasted + "] ";
  std::string text;
  for (uint16_t key : group.keys)
    text += key >= 0x21 && key < 0x7F ? std::string(1, static_cast<char>(key))
                                      : "<" + std::to_string(key) + ">";
  return text + " ";
}

class UndoProperty : public EditorFixture {
 protected:
  std::mt19937 random_{20261229};

  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Words of one to seven letters, and now and then one wider than the
  // lines, between one or two blanks.
  std::string randomParagraph(int width) {
    std::string text;
    for (int w = between(0, 3 * width / 4 + 2); w > 0; --w) {
      int length = between(0, 7) == 0 ? between(width, width + 4) : between(1, 7);
      text += std::string(length, static_cast<char>('k' + between(0, 3)));
      if (w > 1) text += between(0, 3) == 0 ? "  " : " ";
    }
    return text;
  }

  // A fresh editor on a text of random paragraphs, between narrow margins
  // or the widest ones, now and then longer than the window or ending in a
  // soft line, with the cursor on its first line or deep in it.
  void startRandomText() {
    resetEditor();
    int left = between(1, 5);
    int right = between(0, 3) == 0 ? 80 : left + between(1, 14);
    std::vector<std::string> paragraphs(between(0, 2) == 0 ? between(10, 20) : between(1, 4));
    for (std::string& paragraph : paragraphs) paragraph = randomParagraph(right - left + 1);
    startWithParagraphs(paragraphs, left, right);
    if (between(0, 3) == 0) {
      std::string last = lineText(TextList->tail);
      if (last.size() > 2) setLineText(TextList->tail, last.substr(0, last.size() - 2));
      showLines(1, TextList->head, 24);
    }
    int lines = static_cast<int>(TextList->count);
    if (lines > 1 && between(0, 1) == 0) {
      int index = between(0, lines - 1);
      placeCursor(index, LeftMargin, between(1, std::min(index + 1, 24)));
    }
  }

  std::vector<uint16_t> marginKeys() {
    bool leftOne = between(0, 1) == 0;
    int value = leftOne ? between(1, RightMargin - 1) : between(LeftMargin + 1, 80);
    std::vector<uint16_t> keys{leftOne ? kbF5 : kbF6};
    for (char digit : std::to_string(value)) keys.push_back(static_cast<uint8_t>(digit));
    keys.push_back(kbEnter);
    return keys;
  }

  std::string randomPaste() {
    std::string text;
    int length = between(1, 30);
    for (int i = 0; i < length; ++i) {
      int pick = between(0, 9);
      text += pick < 6 ? static_cast<char>('p' + between(0, 3)) : pick < 8 ? ' ' : '\n';
    }
    return text;
  }

  Group randomGroup(bool withUndo) {
    static const uint16_t keys[] = {'a',         'b',    ' ',    ' ',     kbTab,  kbBackspace,
                                    kbBackspace, kbDel,  kbDel,  kbEnter, kbLeft, kbRight,
                                    kbUp,        kbDown, kbHome, kbEnd,   'x',    'y'};
    int pick = between(0, 99);
    if (pick < 3) return {marginKeys(), ""};
    if (pick < 6) return {{}, randomPaste()};
    if (withUndo && pick < 16) return {{pick < 12 ? kbAltU : kbAltE}, ""};
    return {{keys[between(0, sizeof keys / sizeof keys[0] - 1)]}, ""};
  }

  void pressGroup(const Group& group) {
    if (!group.pasted.empty()) scriptPaste(group.pasted);
    press(group.keys);
  }

  ::testing::AssertionResult sound() {
    if (ended()) return ::testing::AssertionFailure() << "the program ended";
    if (auto r = listInvariantHolds(); !r) return r;
    if (auto r = displayRuleHolds(); !r) return r;
    if (auto r = cursorFitsLine(); !r) return r;
    return cursorShown();
  }

  void run(bool withUndo, int sequences, int groupsEach) {
    for (int sequence = 0; sequence < sequences && !HasFailure(); ++sequence) {
      startRandomText();
      press({});
      Snapshot loaded = snapshot();
      Snapshot firstBefore = loaded;
      Snapshot lastAfter = loaded;
      bool changed = false;
      std::string keys;
      for (int g = 0; g < groupsEach && !HasFailure(); ++g) {
        Group group = randomGroup(withUndo);
        keys += describe(group);
        Snapshot before = snapshot();
        pressGroup(group);
        SCOPED_TRACE("sequence " + std::to_string(sequence) + ", keys: " + keys);
        ASSERT_TRUE(sound()) << describe(snapshot());
        Snapshot after = snapshot();
        bool change =
            after.lines != before.lines || after.left != before.left || after.right != before.right;
        if (change && !changed) firstBefore = before;
        if (change) lastAfter = after;
        changed = changed || change;
      }
      SCOPED_TRACE("sequence " + std::to_string(sequence) + ", keys: " + keys);
      if (redoSteps() > 0) {
        while (redoSteps() > 0 && !HasFailure()) press({kbAltE});
        lastAfter = snapshot();
      }
      std::size_t steps = undoSteps();
      for (std::size_t i = 0; i < steps; ++i) {
        press({kbAltU});
        ASSERT_TRUE(sound()) << describe(snapshot());
      }
      Snapshot undone = snapshot();
      EXPECT_EQ(undone.lines, loaded.lines) << describe(undone) << "\nloaded " << describe(loaded);
      EXPECT_EQ(undone.left, loaded.left);
      EXPECT_EQ(undone.right, loaded.right);
      if (!withUndo && changed) {
        EXPECT_EQ(undone, firstBefore)
            << describe(undone) << "\nexpected " << describe(firstBefore);
      }
      EXPECT_FALSE(Modified);
      press({kbAltU});
      EXPECT_EQ(snapshot(), undone) << "nothing more to undo";
      for (std::size_t i = 0; i < steps; ++i) {
        press({kbAltE});
        ASSERT_TRUE(sound()) << describe(snapshot());
      }
      EXPECT_EQ(snapshot(), lastAfter)
          << describe(snapshot()) << "\nexpected " << describe(lastAfter);
    }
  }
};

TEST_F(UndoProperty, RandomEditsUndoneCompletelyThenRedoneCompletely) {
  run(false, 600, 40);
}

TEST_F(UndoProperty, RandomEditsWithUndoAndRedoAmongThem) {
  run(true, 600, 40);
}

}  // namespace
