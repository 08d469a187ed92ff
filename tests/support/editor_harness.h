// The headless editor: the whole program on the scripted console, driven by
// scripted keys, with readers for the screen, the text and the editor state.
//
// Texts given to and read back from the harness show a paragraph mark as "¶"
// (UTF-8), and screen rows show BlankGlyph as "·" and ParagraphGlyph as "¶".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/list.h"

// "¶" becomes ParagraphMark (CR LF); every other byte stays.
std::string withMarks(std::string_view text);
// ParagraphMark becomes "¶".
std::string shownMarks(std::string_view text);

// A screen row (1..25) of the live grid, 80 cells, BlankGlyph as "·" and
// ParagraphGlyph as "¶"; trailing blanks are kept.
std::string screenRow(int row);
// The same row with its trailing blanks dropped.
std::string screenRowTrimmed(int row);
// The row as the program last presented it to the terminal.
std::string presentedRow(int row);
uint8_t screenAttr(int column, int row);

// The lines of TextList, marks shown as "¶", and all of them joined.
std::vector<std::string> textLines();
std::string joinedText();
// Index of a node in TextList from 0, or -1 when it is not in the list.
int lineIndex(const ListNode* node);
ListNode* lineAt(int index);

// Every row r of 1..24 shows the line r - CursorRow after CurrentLine from
// LeftMargin on (blanks as BlankGlyph, the paragraph sign after the last
// visible character, the rest of the row blank, all in EditAttr); rows past
// either end of the text are blank.
::testing::AssertionResult displayRuleHolds();
// The list's links, head, tail, cur and count agree, and cur is CurrentLine.
::testing::AssertionResult listInvariantHolds();
// The cursor fits its line as the line editor requires on entry.
::testing::AssertionResult cursorFitsLine();
// The terminal's cursor stands at (CursorCol, CursorRow).
::testing::AssertionResult cursorShown();
// Row 25 holds the key help in StatusAttr.
::testing::AssertionResult keyHelpShown();

// Key codes for a text: each byte one key.
std::vector<uint16_t> keysOf(std::string_view text);

// A new, empty state folder home of the caller's own, so that recovery
// copies and records never reach the user's; empty when none could be made.
std::string makeStateHome();

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh scripted console, a program that has not started and an empty
  // state folder, for a test that runs the editor more than once.
  void resetEditor();
  // The same, but as if the program had been killed where it stands: its
  // recovery copies and records stay in the state folder, no longer held,
  // for the next start to find.
  void killEditor();

  // The program's start-up as from a command line (arguments without the
  // program's name). Stops when the start-up ends the program.
  void startProgram(const std::vector<std::string>& args = {});
  // The same with -u in front: Unix text.
  void startUnixProgram(const std::vector<std::string>& args = {});
  // A started editor on exactly these lines ("¶" for marks), margins set
  // directly, drawn from the first line, cursor at LeftMargin of line 0.
  void startWithLines(const std::vector<std::string>& lines, int left = 1, int right = 80);
  // The same with paragraphs laid out between the margins as a file read.
  void startWithParagraphs(const std::vector<std::string>& paragraphs, int left = 1,
                           int right = 80);
  // Puts the cursor on line index (from 0) at a column, that line shown in
  // row (by default its own row from the top, at most 24), and redraws.
  void placeCursor(int index, int column, int row = 0);

  // Scripts the keys and runs the main loop until they are used up or the
  // program ends (then the exit code is kept). The run stops by unwinding
  // from the key read that finds the script empty, so a dialog still open at
  // that moment is abandoned, not resumed by the next press: give a dialog's
  // keys in the same press as the key that opens it. Scripted events such as
  // scriptHangup() arrive at the first wait of the next press.
  void press(const std::vector<uint16_t>& keys);
  void press(std::initializer_list<uint16_t> keys) { press(std::vector<uint16_t>(keys)); }
  void type(std::string_view text) { press(keysOf(text)); }
  // A UTF-8 text typed or pasted as at a terminal: each character beyond
  // ASCII one key, with the code typing it gives when it is read.
  void typeUtf8(const std::string& text);
  void pasteUtf8(const std::string& text);

  // Scripts a pause of the user's and runs the main loop through it.
  void pause(uint64_t ms);

  // The test's own state folder ($XDG_STATE_HOME/murvane): recovery copies
  // and their records.
  std::string stateFolderPath() const { return stateHome_ + "/murvane"; }

  bool ended() const { return ended_; }
  int exitCode() const { return exitCode_; }
  // Lines written to the terminal or standard output.
  std::vector<std::string> output() const;
  // The index of CurrentLine from 0.
  int cursorLine() const;

 private:
  void replaceText(int left, int right);
  void showText();
  void runLoop();

  bool ended_ = false;
  int exitCode_ = -1;
  std::string stateHome_;
};
