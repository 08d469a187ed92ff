/*
 * Feeds scripted keys to getKey and checks which come back and which are dropped. Keys already
 * waiting when getKey is called are thrown away, and the next one to arrive is returned; pasted
 * keys and those bunched with the key that ended a wait are kept. The remaining tests check the
 * key codes and the cursor shape, which is set in the console and reaches the terminal when a key
 * is awaited.
 */
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/scripted.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { resetConsoleForTest(); }
};

TEST_F(KeyboardTest, KeysTypedAheadAreDroppedAndTheNextKeyIsReturned) {
  scriptTypeAhead({'a', 'b', 'c'});
  scriptKeys({'d'});
  EXPECT_EQ(getKey(), 'd');
  EXPECT_EQ(scriptKeysLeft(), 0u);
}

// A special key is read as two halves, 0 and a scan code. Were only the 0 dropped, the 0x3C of F2
// would come back as the character '<'.
TEST_F(KeyboardTest, AWaitingSpecialKeyIsDroppedWhole) {
  scriptTypeAhead({kbF2});
  scriptKeys({'x', kbDel});
  EXPECT_EQ(getKey(), 'x');
  EXPECT_EQ(getKey(), kbDel);
}

// Here the 0 is gone already, and the scan code 0x48 left behind must not be returned as 'H'.
TEST_F(KeyboardTest, TheScanCodeHalfOfASpecialKeyIsDroppedToo) {
  scriptTypeAhead({kbUp});
  EXPECT_EQ(readKey(), 0);  // only the first half has been taken
  scriptKeys({'q'});
  EXPECT_EQ(getKey(), 'q');
}

TEST_F(KeyboardTest, KeysPressedDuringAPauseAreTypeAhead) {
  scriptKeysDuringDelay({'n', kbF7});
  delayMs(1500);
  scriptKeys({'y'});
  EXPECT_EQ(getKey(), 'y');
}

// Keys that come in one read with the key that ended the wait were typed
// while the editor waited, and bunched on their way: each is handed over, in
// order. What comes in a read after them is typed ahead again.
TEST_F(KeyboardTest, KeysBunchedInTheReadThatEndedTheWaitAreTyped) {
  scriptBurst("bunch");
  std::string got;
  for (int i = 0; i < 5; ++i) got.push_back(static_cast<char>(getKey()));
  EXPECT_EQ(got, "bunch");
  scriptBurst("ab");
  EXPECT_EQ(getKey(), 'a');
  scriptKeysDuringDelay({'x', 'y'});
  delayMs(100);  // busy: x and y come in a read of their own
  EXPECT_EQ(getKey(), 'b');
  // x and y were read after b, so this call drops them as type-ahead and waits for z.
  scriptKeys({'z'});
  EXPECT_EQ(getKey(), 'z');
}

// The waiting 't' is dropped but the paste behind it is kept, and its line feed arrives as the
// code of Enter, 13.
TEST_F(KeyboardTest, PastedKeysAreNotTypeAhead) {
  scriptTypeAhead({'t'});
  scriptPaste("ab\ncd");
  std::string got;
  for (int i = 0; i < 5; ++i) got.push_back(static_cast<char>(getKey()));
  EXPECT_EQ(got, "ab\rcd");
}

// Codes are written as numbers beside the names, which pins the key constants to their values.
TEST_F(KeyboardTest, EveryKeyArrivesAsItsCode) {
  struct KeyCase {
    const char* name;
    uint16_t typed;
    uint16_t code;
  };
  const KeyCase cases[] = {
      {"A", 'A', 65},
      {"a", 'a', 97},
      {"Enter", kbEnter, 13},
      {"Esc", kbEsc, 27},
      {"Backspace", kbBackspace, 8},
      {"Tab", kbTab, 9},
      {"F1", kbF1, 0x3B00},
      {"F2", kbF2, 0x3C00},
      {"F10", kbF10, 0x4400},
      {"Home", kbHome, 0x4700},
      {"End", kbEnd, 0x4F00},
      {"Left", kbLeft, 0x4B00},
      {"Right", kbRight, 0x4D00},
      {"Up", kbUp, 0x4800},
      {"Down", kbDown, 0x5000},
      {"Ins", kbIns, 0x5200},
      {"Del", kbDel, 0x5300},
      {"PgDn", kbPgDn, 0x5100},
      {"e acute", 130, 130},
      {"255", 255, 255},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetConsoleForTest();
    scriptKeys({c.typed});
    EXPECT_EQ(getKey(), c.code);
    // No second half of a special key may be left behind to be taken for the next key.
    EXPECT_FALSE(keyPressed());
  }
}

// The border lies between 255, still a character, and 256. An extended key has no character, so
// keyChar gives 0 for it.
TEST(KeyCodeTest, ExtendedKeysAreThoseAboveTheCharacters) {
  struct CodeCase {
    uint16_t code;
    bool extended;
    char ch;
  };
  const CodeCase cases[] = {
      {97, false, 'a'}, {255, false, static_cast<char>(255)},
      {256, true, 0},   {kbF2, true, 0},
      {kbDel, true, 0}, {kbEnter, false, 13},
      {1, false, 1},    {0xFF00, true, 0},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(isExtendedKey(c.code), c.extended);
    EXPECT_EQ(keyChar(c.code), c.ch);
  }
}

// gotoXY counts from 1 and the cursor info from 0, so 12, 7 is reported as 11, 6.
TEST_F(KeyboardTest, CursorInfoReportsTheShapeAndThePosition) {
  gotoXY(12, 7);
  CursorInfo info{};
  readCursorInfo(info);
  EXPECT_EQ(info.page, 0);
  EXPECT_EQ(info.startLine, 6);
  EXPECT_EQ(info.endLine, 7);
  EXPECT_EQ(info.column, 11);
  EXPECT_EQ(info.row, 6);
}

TEST_F(KeyboardTest, TheShapesChangeTheStartLineAndKeepTheEndLine) {
  struct ShapeCase {
    const char* name;
    uint8_t startBefore, endBefore;
    void (*shape)();
    int times;
    uint8_t start;
  };
  const ShapeCase cases[] = {
      {"normal in colour", 1, 7, cursorNormal, 1, 6},
      {"block in colour", 6, 7, cursorBlock, 1, 1},
      {"normal twice", 1, 7, cursorNormal, 2, 6},
      {"block twice", 6, 7, cursorBlock, 2, 1},
      {"normal, monochrome cell", 11, 13, cursorNormal, 1, 6},
      {"block, monochrome cell", 11, 13, cursorBlock, 1, 1},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    setCursorScanLines(c.startBefore, c.endBefore);
    for (int i = 0; i < c.times; ++i) c.shape();
    CursorInfo info{};
    readCursorInfo(info);
    EXPECT_EQ(info.startLine, c.start);
    EXPECT_EQ(info.endLine, c.endBefore);
  }
}

// getKey is called for its wait, which hands the shape to the back end.
TEST_F(KeyboardTest, TheTerminalIsShownTheShapeAtTheNextWait) {
  cursorBlock();
  scriptKeys({'a'});
  getKey();
  EXPECT_EQ(scriptedCursorStart(), 1);
  EXPECT_EQ(scriptedCursorEnd(), 7);
}

}  // namespace
