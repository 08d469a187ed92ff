/*
 * Runs the one-line input field against scripted keys and checks the edited text, the key that
 * ended it, the cursor and the cells of the status line. runField fills the row with dots in one
 * colour and lets the field draw in another, so the row afterwards tells drawn cells from
 * untouched ones. inputField edits the caller's string in place and returns once a key from the
 * terminator set arrives. The table covers the editing keys; the tests after it cover type-ahead,
 * terminators, the cursor's shape and the limits of row and text.
 */
#include "screen/input_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "screen/cells.h"
#include "screen/keyboard.h"

namespace {

constexpr int FieldX = 19;
constexpr int FieldRow = 25;
constexpr char Untouched = '.';

CharSet enterAndEsc() {
  CharSet set;
  set.set(kbEnter);
  set.set(kbEsc);
  return set;
}

struct FieldRun {
  std::string text;
  char lastKey = 0;
  int cursorColumn = 0;  // screen column
  uint8_t cursorStart = 0;
  std::string row;  // the cells of the status line from the field's column on
};

// Runs one field on a status line full of dots, in the caller's colours.
FieldRun runField(int x, const std::string& text, int maxLen, const std::vector<uint16_t>& keys,
                  CharSet terminators = enterAndEsc()) {
  resetConsoleForTest();
  initVideoPtr();
  TextAttr = 0x07;
  writeStrAbs(1, FieldRow, std::string(80, Untouched));
  TextAttr = 0x70;
  // The list has to contain a terminator, because a field still waiting when the script runs dry
  // throws ScriptExhausted.
  scriptKeys(keys);
  FieldRun run;
  run.text = text;
  inputField(x, FieldRow, maxLen, terminators, run.text, run.lastKey);
  // The reported column counts from 0, the field's columns from 1.
  run.cursorColumn = readCursorScanLines().column + 1;
  run.cursorStart = readCursorScanLines().startLine;
  // At most 20 cells are kept, fewer near the edge: a field at column 75 gives the six cells 75 to
  // 80.
  for (int column = x; column <= 80 && column < x + 20; ++column) {
    run.row.push_back(static_cast<char>(cellChar(column, FieldRow)));
    uint8_t attr = cellAttr(column, FieldRow);
    // A dot must still have the colour of the background, anything else the field's colour. A
    // blank left by a deletion therefore counts as drawn, and a text containing a dot cannot be
    // used with this helper.
    EXPECT_EQ(attr, cellChar(column, FieldRow) == Untouched ? 0x07 : 0x70) << "column " << column;
  }
  return run;
}

struct FieldCase {
  const char* name;
  std::string text;
  int maxLen;
  std::vector<uint16_t> keys;
  std::string result;
  int pos;  // where the field's cursor stood at the end
  std::string row;
  char lastKey = kbEnter;
  uint8_t cursorStart = 6;
};

const uint16_t Enter = kbEnter;

// Deletions show best in the row. For "Backspace in the middle", two Rights move from position 1
// to 3, Backspace removes the 'b' and steps back to 2, and "acd" is followed by one blank where
// the 'd' stood. With "abcd" and a limit of 3, two Dels leave "cd", so the 'x' fits again. In
// overwrite mode a key at the end of the text is ignored, so overwriting never lengthens it.
const FieldCase Cases[] = {
    {"the given text shows, cursor on its first character",
     "abc",
     50,
     {Enter},
     "abc",
     1,
     "abc................."},
    {"typing at once inserts before the old text",
     "abc",
     50,
     {'x', Enter},
     "xabc",
     2,
     "xabc................"},
    {"one character into an empty field", "", 2, {'a', Enter}, "a", 2, "a..................."},
    {"two characters fill it", "", 2, {'a', 'b', Enter}, "ab", 3, "ab.................."},
    {"a third is ignored", "", 2, {'a', 'b', 'c', Enter}, "ab", 3, "ab.................."},
    {"Enter ends a full field", "ab", 2, {kbEnd, Enter}, "ab", 3, "ab.................."},
    {"overwrite after the last character types nothing",
     "ab",
     50,
     {kbEnd, kbIns, 'x', Enter},
     "ab",
     3,
     "ab..................",
     kbEnter,
     1},
    {"overwrite replaces the character under the cursor",
     "abc",
     50,
     {kbIns, 'x', 'y', Enter},
     "xyc",
     3,
     "xyc.................",
     kbEnter,
     1},
    {"overwrite up to the end, then nothing more",
     "ab",
     50,
     {kbIns, 'x', 'y', 'z', Enter},
     "xy",
     3,
     "xy..................",
     kbEnter,
     1},
    {"Backspace at the first position",
     "abc",
     50,
     {kbBackspace, Enter},
     "abc",
     1,
     "abc................."},
    {"Del after the last character",
     "abc",
     50,
     {kbEnd, kbDel, Enter},
     "abc",
     4,
     "abc................."},
    {"Del blanks the freed cell", "abc", 50, {kbDel, Enter}, "bc", 1, "bc ................."},
    {"Backspace blanks the freed cell",
     "abc",
     50,
     {kbEnd, kbBackspace, Enter},
     "ab",
     3,
     "ab .................."},
    {"Backspace in the middle",
     "abcd",
     50,
     {kbRight, kbRight, kbBackspace, Enter},
     "acd",
     2,
     "acd ................"},
    {"Del of the only character", "a", 50, {kbDel, Enter}, "", 1, " ..................."},
    {"Home on an empty text", "", 50, {kbHome, Enter}, "", 1, "...................."},
    {"End on an empty text", "", 50, {kbEnd, Enter}, "", 1, "...................."},
    {"Home from the end", "abc", 50, {kbEnd, kbHome, Enter}, "abc", 1, "abc................."},
    {"Right on the last character goes just after it",
     "ab",
     50,
     {kbRight, kbRight, Enter},
     "ab",
     3,
     "ab.................."},
    {"a further Right does nothing",
     "ab",
     50,
     {kbRight, kbRight, kbRight, Enter},
     "ab",
     3,
     "ab.................."},
    {"Right on an empty text", "", 50, {kbRight, Enter}, "", 1, "...................."},
    {"Left at the first position", "ab", 50, {kbLeft, Enter}, "ab", 1, "ab.................."},
    {"Left from the end", "ab", 50, {kbEnd, kbLeft, Enter}, "ab", 2, "ab.................."},
    {"Tab is typed as a character", "", 50, {kbTab, Enter}, "\t", 2, "\t..................."},
    {"Up, Down, PgDn and function keys do nothing",
     "ab",
     50,
     {kbUp, kbDown, kbPgDn, kbF1, kbF7, Enter},
     "ab",
     1,
     "ab.................."},
    {"Esc ends the field and keeps the edits",
     "ab",
     50,
     {'x', kbDel, kbEsc},
     "xb",
     2,
     "xb .................",
     kbEsc},
    {"a long text shows up to maxLen", "abcdef", 3, {Enter}, "abcdef", 1, "abc................."},
    {"a long text refuses typing", "abcdef", 3, {'x', Enter}, "abcdef", 1, "abc................."},
    {"deleting below maxLen lets typing in",
     "abcd",
     3,
     {kbDel, kbDel, 'x', Enter},
     "xcd",
     2,
     "xcd ................"},
    {"Ins twice returns to insert mode",
     "ab",
     50,
     {kbIns, kbIns, 'x', Enter},
     "xab",
     2,
     "xab.................",
     kbEnter,
     6},
    {"8-bit characters are typed",
     "",
     50,
     {130, 250, Enter},
     "\x82\xFA",
     3,
     "\x82\xFA.................."},
};

TEST(InputFieldTest, EveryKeyOfTheTable) {
  for (const FieldCase& c : Cases) {
    SCOPED_TRACE(c.name);
    FieldRun run = runField(FieldX, c.text, c.maxLen, c.keys);
    EXPECT_EQ(run.text, c.result);
    EXPECT_EQ(run.lastKey, c.lastKey);
    // Position 1 is the field's own column, so position 3 stands in column 21.
    EXPECT_EQ(run.cursorColumn, FieldX + c.pos - 1);
    EXPECT_EQ(run.row, c.row.substr(0, 20));
    EXPECT_EQ(run.cursorStart, c.cursorStart);
    // The field must take every scripted key, the terminator included, and not return early.
    EXPECT_EQ(scriptKeysLeft(), 0u);
  }
}

// Waiting keys count as input here, whereas getKey drops them. After "ab" the cursor is at 3, Left
// moves it to 2, and the 'c' goes in before the 'b'.
TEST(InputFieldTest, KeysTypedAheadAreHandledInOrder) {
  resetConsoleForTest();
  initVideoPtr();
  scriptTypeAhead({'a', 'b', kbLeft, 'c'});
  scriptKeys({kbEnter});
  std::string text;
  char last = 0;
  inputField(FieldX, FieldRow, 50, enterAndEsc(), text, last);
  EXPECT_EQ(text, "acb");
}

// A key outside the set is ordinary text, even Esc, which is stored as character 27. A terminator
// is reported in lastKey but not added to the text, as the 'n' shows.
TEST(InputFieldTest, OnlyTheGivenCharactersEndTheField) {
  CharSet enterOnly;
  enterOnly.set(kbEnter);
  FieldRun run = runField(FieldX, "", 50, {kbEsc, 'q', kbEnter}, enterOnly);
  EXPECT_EQ(run.text, "\x1Bq");
  EXPECT_EQ(run.lastKey, kbEnter);

  CharSet letters;
  letters.set('y');
  letters.set('n');
  run = runField(FieldX, "", 50, {'a', 'n'}, letters);
  EXPECT_EQ(run.text, "a");
  EXPECT_EQ(run.lastKey, 'n');
}

TEST(InputFieldTest, TheFieldStartsInTheNormalShapeAfterAFieldEndedInOverwrite) {
  runField(FieldX, "ab", 50, {kbIns, kbEnter});
  EXPECT_EQ(readCursorScanLines().startLine, 1);
  // No console reset before this second field: the overwrite shape is still set, so the 6 below
  // can only come from inputField itself.
  scriptKeys({kbEnter});
  std::string text;
  char last = 0;
  inputField(FieldX, FieldRow, 50, enterAndEsc(), text, last);
  EXPECT_EQ(readCursorScanLines().startLine, 6);
}

TEST(InputFieldTest, TheScreenShowsTheCursorAtTheFieldsPositionWhileItWaits) {
  resetConsoleForTest();
  initVideoPtr();
  scriptKeys({'a', 'b'});
  std::string text;
  char last = 0;
  // The exception freezes the field in its wait for a third key, with what the back end was last
  // shown still readable.
  EXPECT_THROW(inputField(FieldX, FieldRow, 50, enterAndEsc(), text, last), ScriptExhausted);
  EXPECT_EQ(scriptedCursorColumn(), FieldX + 2);
  EXPECT_EQ(scriptedCursorRow(), FieldRow);
  // A row takes 160 bytes, and the 'b' is in column FieldX + 1, which is FieldX when counted from
  // 0.
  EXPECT_EQ(scriptedPresentedCells()[(FieldRow - 1) * 160 + (FieldX)*2], 'b');
}

// Six of the eight characters fit in columns 75 to 80; the others are kept in the text, and the
// cursor is held at column 80. Three Backspaces leave five characters, so position 6 is really
// column 80 and the 'f' there is blanked.
TEST(InputFieldTest, ATextRunningPastTheRowKeepsItsCharactersAndTheCursorInTheLastColumn) {
  FieldRun run = runField(75, "", 50, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', kbEnter});
  EXPECT_EQ(run.text, "abcdefgh");
  EXPECT_EQ(run.row, "abcdef");
  EXPECT_EQ(run.cursorColumn, 80);
  EXPECT_EQ(cellChar(1, FieldRow), Untouched);  // nothing spills into the next row
  run = runField(75, "abcdefgh", 50, {kbEnd, kbBackspace, kbBackspace, kbBackspace, kbEnter});
  EXPECT_EQ(run.text, "abcde");
  EXPECT_EQ(run.row, "abcde ");
  EXPECT_EQ(run.cursorColumn, 80);
}

}  // namespace

namespace {

// A limit of 300 still stops at 255 characters: a text of 254 takes the 'b' and refuses the 'c'.
TEST(InputFieldTest, NoLengthBeyondTheTextCapacityIsAccepted) {
  FieldRun run = runField(FieldX, std::string(255, 'a'), 300, {'b', kbEnter});
  EXPECT_EQ(run.text, std::string(255, 'a'));
  run = runField(FieldX, std::string(254, 'a'), 300, {'b', 'c', kbEnter});
  EXPECT_EQ(run.text, "b" + std::string(254, 'a'));
}

}  // namespace
