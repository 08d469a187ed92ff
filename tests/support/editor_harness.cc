/*
 * Runs the editor inside the test process on the scripted console, sets up texts for it, feeds it
 * input and checks the outcome. A test starts the program, usually with a text in place, then each
 * input method adds arrivals to the script and runs the main loop until the script is used up or
 * the program ends. The checks then compare the screen cells with what the text list, the margins
 * and the cursor variables call for. All of these are the editor's own globals, so the setup code
 * must keep CurrentLine and TextList's current node the same.
 */
#include "editor_harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/scripted.h"
#include "editor/editor.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "reflow/reflow.h"
#include "screen/cells.h"

namespace {

const std::string Pilcrow = "\xC2\xB6";    // ¶
const std::string MiddleDot = "\xC2\xB7";  // ·
const std::string KeyHelpText =
    "ESC Exit  F2 Save  F3 Load  F5 Left margin  F6 Right margin  F7 Search";

// A glyph cell becomes two UTF-8 bytes, so a shown row can be longer than 80 bytes and must not be
// indexed by column. Comparisons are made on raw rows for that reason.
std::string shownCell(uint8_t ch) {
  if (ch == BlankGlyph) return MiddleDot;
  if (ch == ParagraphGlyph) return Pilcrow;
  return std::string(1, static_cast<char>(ch));
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The 80 characters that the display rule puts in a row for a line.
std::string expectedRow(const ListNode* node) {
  std::string row(ScreenColumns, ' ');
  if (node == nullptr) return row;
  std::string_view text = lineView(node);
  bool paragraph = hasParagraphMark(text);
  int visible = visibleLength(text);
  // A paragraph's last line stops at its visible length, so the mark's own bytes are not expected
  // as characters. Any other line is expected whole, trailing blanks included.
  int shown = paragraph ? visible : static_cast<int>(text.size());
  for (int i = 0; i < shown; ++i) {
    int column = LeftMargin + i;
    if (column > ScreenColumns) break;
    char ch = text[i];
    row[column - 1] = ch == ' ' ? static_cast<char>(BlankGlyph) : ch;
  }
  // The glyph stands one column past the visible text. With LeftMargin 10 and "ab" before the
  // mark, a and b take columns 10 and 11 and the glyph column 12, which is index 11.
  if (paragraph && LeftMargin + visible <= ScreenColumns)
    row[LeftMargin + visible - 1] = static_cast<char>(ParagraphGlyph);
  return row;
}

std::string rawRow(int row) {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column)
    text += static_cast<char>(cellChar(column, row));
  return text;
}

std::string shownRow(std::string_view raw) {
  std::string text;
  for (char ch : raw) text += shownCell(static_cast<uint8_t>(ch));
  return text;
}

// Positive distances go down the text and negative ones up. Walking off either end gives null,
// which expectedRow turns into a blank row.
ListNode* lineAtDistance(ListNode* node, int distance) {
  for (; node != nullptr && distance > 0; --distance) node = node->next;
  for (; node != nullptr && distance < 0; ++distance) node = node->prev;
  return node;
}

}  // namespace

std::string withMarks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, Pilcrow.size()) == Pilcrow) {
      // CR LF stands in while ParagraphMark is still empty.
      out += ParagraphMark.empty() ? std::string("\r\n") : ParagraphMark;
      // The loop's own step adds the last byte, so the whole two-byte sign is passed over.
      i += Pilcrow.size() - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The reverse of withMarks for CR LF marks: "ab\r\n" gives "ab¶". A CR or LF on its own is left as
// it is, so a split mark stays visible in a failure message.
std::string shownMarks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "\r\n") {
      out += Pilcrow;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string screenRow(int row) {
  return shownRow(rawRow(row));
}

std::string screenRowTrimmed(int row) {
  return trimmed(screenRow(row));
}

// Reads the frame the back end last received, where screenRow reads the cells through cellChar.
// Drawing not yet presented is missing here.
std::string presentedRow(int row) {
  const uint8_t* cells = scriptedPresentedCells();
  std::string text;
  for (int column = 0; column < ScreenColumns; ++column)
    text += shownCell(cells[((row - 1) * ScreenColumns + column) * 2]);
  return text;
}

uint8_t screenAttr(int column, int row) {
  return cellAttr(column, row);
}

std::vector<std::string> textLines() {
  std::vector<std::string> lines;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next)
    lines.push_back(shownMarks(lineView(node)));
  return lines;
}

std::string joinedText() {
  std::string text;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) text += lineView(node);
  return shownMarks(text);
}

// Nodes are compared by address, not by text, so equal lines are told apart. A null node or one
// outside the list gives -1.
int lineIndex(const ListNode* node) {
  int index = 0;
  for (ListNode* n = TextList->head; n != nullptr; n = n->next, ++index)
    if (n == node) return index;
  return -1;
}

ListNode* lineAt(int index) {
  ListNode* node = TextList->head;
  for (; node != nullptr && index > 0; --index) node = node->next;
  return node;
}

::testing::AssertionResult displayRuleHolds() {
  // The rows below are worked out by walking from CurrentLine, so it must first be known to be in
  // the list.
  if (lineIndex(CurrentLine) < 0) return ::testing::AssertionFailure() << "CurrentLine not in text";
  if (CursorRow < 1 || CursorRow > 24)
    return ::testing::AssertionFailure() << "CursorRow " << CursorRow;
  for (int row = 1; row <= 24; ++row) {
    // With CursorRow 5, row 3 must show the line two before CurrentLine, and row 5 CurrentLine
    // itself.
    ListNode* node = lineAtDistance(CurrentLine, row - CursorRow);
    std::string expected = expectedRow(node);
    std::string actual = rawRow(row);
    if (actual != expected) {
      return ::testing::AssertionFailure()
             << "row " << row << " (CursorRow " << CursorRow << ", line " << lineIndex(CurrentLine)
             << ")\n  shows    [" << shownRow(actual) << "]\n  expected [" << shownRow(expected)
             << "]";
    }
    for (int column = 1; column <= ScreenColumns; ++column) {
      if (cellAttr(column, row) != EditAttr)
        return ::testing::AssertionFailure() << "attribute " << int(cellAttr(column, row))
                                             << " at column " << column << ", row " << row;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult listInvariantHolds() {
  if (!checkListInvariant(TextList)) return ::testing::AssertionFailure() << "TextList broken";
  if (TextList->cur != CurrentLine)
    return ::testing::AssertionFailure() << "current node is line " << lineIndex(TextList->cur)
                                         << ", CurrentLine is line " << lineIndex(CurrentLine);
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) {
    std::string_view text = lineView(node);
    std::size_t mark = text.find("\r\n");
    // The first mark found must end the line: in "ab\r\n" 2 + 2 is the size, while in "a\r\nb" 1 +
    // 2 falls short of 4. A second mark in a line fails here too.
    if (mark != std::string_view::npos && mark + 2 != text.size())
      return ::testing::AssertionFailure() << "mark inside line " << lineIndex(node);
    if (text.find('\r') != std::string_view::npos && mark == std::string_view::npos)
      return ::testing::AssertionFailure() << "split mark in line " << lineIndex(node);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult cursorFitsLine() {
  // With LeftMargin 10 and five visible characters, last is 14 and the cursor may stand in columns
  // 10 to 15. On an empty line last is 9, which leaves only column 10.
  int last = LeftMargin + visibleLength(lineView(CurrentLine)) - 1;
  if (LeftMargin <= CursorCol && CursorCol <= last + 1 && CursorCol <= RightMargin + 1)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "CursorCol " << CursorCol << " on line " << lineIndex(CurrentLine) << " ["
         << shownMarks(lineView(CurrentLine)) << "]";
}

::testing::AssertionResult cursorShown() {
  // Past the last screen column there is no matching terminal position, so nothing is compared.
  if (CursorCol > ScreenColumns) return ::testing::AssertionSuccess();
  if (scriptedCursorColumn() == CursorCol && scriptedCursorRow() == CursorRow)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "terminal cursor at " << scriptedCursorColumn() << "," << scriptedCursorRow()
         << ", editor cursor at " << CursorCol << "," << CursorRow;
}

::testing::AssertionResult keyHelpShown() {
  std::string expected = KeyHelpText + std::string(ScreenColumns - KeyHelpText.size(), ' ');
  if (rawRow(25) != expected) return ::testing::AssertionFailure() << "row 25: " << screenRow(25);
  for (int column = 1; column <= ScreenColumns; ++column)
    if (cellAttr(column, 25) != StatusAttr)
      return ::testing::AssertionFailure() << "row 25 attribute at column " << column;
  return ::testing::AssertionSuccess();
}

std::vector<uint16_t> keysOf(std::string_view text) {
  std::vector<uint16_t> keys;
  // The cast keeps bytes above 127 from being sign-extended: where char is signed, 0xE9 would
  // otherwise become key 0xFFE9.
  for (char ch : text) keys.push_back(static_cast<uint8_t>(ch));
  return keys;
}

// On a memory file system where there is one, since each copy is synced.
std::string makeStateHome() {
  std::string base =
      access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  std::string home = base + "/murvane-state-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place. An empty result means failure, and SetUp
  // stops the test on it.
  if (mkdtemp(home.data()) == nullptr) return "";
  return home;
}

void EditorFixture::SetUp() {
  stateHome_ = makeStateHome();
  ASSERT_FALSE(stateHome_.empty());
  setenv("XDG_STATE_HOME", stateHome_.c_str(), 1);
  resetConsoleForTest();
  fileFaultsClear();
  heapFailAfter(-1);
}

// The editor is stopped before its state folder goes, so no copy still being written can land
// there afterwards. killEditor alone leaves the folder for the next start to find.
void EditorFixture::resetEditor() {
  killEditor();
  std::error_code ignored;
  std::filesystem::remove_all(stateFolderPath(), ignored);
}

void EditorFixture::killEditor() {
  // What the system gives back when a process dies: its files and the
  // records it held. A copy being written is stopped with it.
  resetRecovery();
  resetConsoleForTest();
  // Otherwise the input methods would go on ignoring keys after a run that had ended.
  ended_ = false;
  exitCode_ = -1;
}

void EditorFixture::TearDown() {
  resetRecovery();
  std::error_code ignored;
  std::filesystem::remove_all(stateHome_, ignored);
  fileFaultsClear();
  heapFailAfter(-1);
}

void EditorFixture::startProgram(const std::vector<std::string>& args) {
  std::vector<std::string> words{"murvane"};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers lead into the strings in words, so words must be complete before this point and
  // must outlive the call.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Only the program's end is caught. If startUp waits for a key the script does not hold,
  // ScriptExhausted goes on to the test.
  try {
    startUp(static_cast<int>(words.size()), argv.data());
  } catch (const ProgramEnded& end) {
    ended_ = true;
    exitCode_ = end.exitCode;
  }
}

void EditorFixture::startUnixProgram(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"-u"};
  words.insert(words.end(), args.begin(), args.end());
  startProgram(words);
}

// CurrentLine is not updated here, so showText has to follow once the new lines are in.
void EditorFixture::replaceText(int left, int right) {
  releaseListLines(TextList);
  TextList->clear();
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
}

void EditorFixture::showText() {
  TextList->rewind();
  CurrentLine = TextList->current();
  CursorCol = LeftMargin;
  CursorRow = 1;
  clearWindow();
  showLines(1, CurrentLine, 24);
  // Cleared last, so that building the text does not count as an edit.
  Modified = false;
}

void EditorFixture::startWithLines(const std::vector<std::string>& lines, int left, int right) {
  startProgram();
  replaceText(left, right);
  for (const std::string& line : lines) {
    // Each string becomes one line just as given, without wrapping. One without ¶ is a line inside
    // a paragraph.
    insertNewLine(at_end, withMarks(line));
  }
  showText();
}

void EditorFixture::startWithParagraphs(const std::vector<std::string>& paragraphs, int left,
                                        int right) {
  startProgram();
  replaceText(left, right);
  for (const std::string& paragraph : paragraphs) {
    // The text goes through the editor's own reflow, so the margins must be set first. The closing
    // mark is added here and callers leave it out.
    reflowDown(insertNewLine(after_current, ""), withMarks(paragraph) + ParagraphMark);
  }
  showText();
}

void EditorFixture::placeCursor(int index, int column, int row) {
  CurrentLine = lineAt(index);
  TextList->set_current(CurrentLine);
  CursorCol = static_cast<int16_t>(column);
  CursorRow = static_cast<int16_t>(row > 0 ? row : std::min(index + 1, 24));
  clearWindow();
  showLines(1, lineAtDistance(CurrentLine, 1 - CursorRow), 24);
}

void EditorFixture::runLoop() {
  // Running out of script is the usual way out: the editor's state stays as it was at that wait,
  // and the next input enters mainLoop again. exitSequence runs only when mainLoop returns by
  // itself.
  try {
    mainLoop();
    exitSequence();
  } catch (const ScriptExhausted&) {
  } catch (const ProgramEnded& end) {
    ended_ = true;
    exitCode_ = end.exitCode;
  }
}

void EditorFixture::press(const std::vector<uint16_t>& keys) {
  if (ended_) return;
  scriptKeys(keys);
  runLoop();
}

void EditorFixture::typeUtf8(const std::string& text) {
  if (ended_) return;
  scriptTypeUtf8(text);
  runLoop();
}

void EditorFixture::pasteUtf8(const std::string& text) {
  if (ended_) return;
  scriptPasteUtf8(text);
  runLoop();
}

// Lets limited waits run out. If the loop waits at most 1000 ms at a time, a pause of 5000 gives
// five waits that end with nothing, and the sixth finds the script empty and stops the run.
void EditorFixture::pause(uint64_t ms) {
  if (ended_) return;
  scriptPause(ms);
  runLoop();
}

std::vector<std::string> EditorFixture::output() const {
  return scriptedOutputLines();
}

int EditorFixture::cursorLine() const {
  return lineIndex(CurrentLine);
}
