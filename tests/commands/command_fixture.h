// A small editor on the scripted console for the command tests: a text laid
// out between given margins, drawn as the main loop would leave it, plus
// helpers to read the screen and to capture what the dialogs must restore.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/scripted.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "platform/files.h"
#include "reflow/reflow.h"
#include "screen/cells.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace fs = std::filesystem;

inline const std::string KeyHelp =
    "ESC Exit  F2 Save  F3 Load  F5 Left margin  F6 Right margin  F7 Search";

// What every dialog must leave as it found it.
struct FrameState {
  std::string statusCells;  // row 25, character and attribute of each cell
  uint8_t attr;
  uint16_t windMin;
  uint16_t windMax;
  int x;
  int y;

  bool operator==(const FrameState&) const = default;
};

inline std::string rowCells(int row) {
  std::string cells;
  for (int column = 1; column <= ScreenColumns; ++column) {
    cells += static_cast<char>(cellChar(column, row));
    cells += static_cast<char>(cellAttr(column, row));
  }
  return cells;
}

inline FrameState captureFrame() {
  WindowCorners corners = getWindowCorners();
  return {rowCells(25), TextAttr, corners.windMin, corners.windMax, whereX(), whereY()};
}

// The characters of a row of the live grid or of the grid last presented.
inline std::string rowText(int row) {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column)
    text += static_cast<char>(cellChar(column, row));
  return text;
}

inline std::string presentedText(int row) {
  const uint8_t* cells = scriptedPresentedCells();
  std::string text;
  for (int column = 0; column < ScreenColumns; ++column) {
    text += static_cast<char>(cells[((row - 1) * ScreenColumns + column) * 2]);
  }
  return text;
}

inline uint8_t presentedAttr(int column, int row) {
  return scriptedPresentedCells()[((row - 1) * ScreenColumns + column - 1) * 2 + 1];
}

inline std::string padded(const std::string& text) {
  return text + std::string(ScreenColumns - text.size(), ' ');
}

// Every line record of the text, marks included.
inline std::vector<std::string> lineRecords() {
  std::vector<std::string> lines;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) {
    lines.push_back(lineText(node));
  }
  return lines;
}

inline int indexOf(const ListNode* wanted) {
  int index = 0;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next, ++index) {
    if (node == wanted) return index;
  }
  return -1;
}

inline ListNode* nodeAt(int index) {
  ListNode* node = TextList->head;
  while (index-- > 0 && node != nullptr) node = node->next;
  return node;
}

inline std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::vector<uint16_t> typed(const std::string& text) {
  std::vector<uint16_t> keys;
  for (char ch : text) keys.push_back(static_cast<uint8_t>(ch));
  return keys;
}

// Dels at the start of a field: empties a field that holds n characters.
inline std::vector<uint16_t> dels(std::size_t n) {
  return std::vector<uint16_t>(n, kbDel);
}

inline std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A state folder of the test's own: the saves and loads the tests make
    // take records there, never in the user's.
    stateHome_ = makeStateHome();
    ASSERT_FALSE(stateHome_.empty());
    setenv("XDG_STATE_HOME", stateHome_.c_str(), 1);
    resetConsoleForTest();
    initVideoPtr();
    resetProgramState();
    fileFaultsClear();
    setTextColor(7);
    setTextBackground(0);
    setWindow(1, 1, 80, 24);
    clearWindow();
    showKeyHelp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Short, so that a path typed into a 50-column field has room for a name.
    dir_ = fs::temp_directory_path() /
           ("mvc-" + std::to_string(std::hash<std::string>{}(name) % 100000000));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    startWith({""});
  }

  void TearDown() override {
    fileFaultsClear();
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
    resetProgramState();  // lets go of the record the last save took
    fs::remove_all(stateHome_, ignored);
  }

  // A text of these paragraphs, wrapped between the margins, shown from its
  // first line with the cursor at its start: as after a load.
  void startWith(const std::vector<std::string>& paragraphs, int left = 1, int right = 80) {
    LeftMargin = static_cast<int16_t>(left);
    RightMargin = static_cast<int16_t>(right);
    TextList->clear();
    for (const std::string& paragraph : paragraphs) {
      reflowDown(insertNewLine(after_current, ""), paragraph + ParagraphMark);
    }
    showFromTop();
  }

  // A text of exactly these line records (marks written as "\r\n").
  void startWithLines(const std::vector<std::string>& lines, int left = 1, int right = 80) {
    LeftMargin = static_cast<int16_t>(left);
    RightMargin = static_cast<int16_t>(right);
    TextList->clear();
    for (const std::string& line : lines) {
      insertNewLine(at_end, line);
    }
    showFromTop();
  }

  void showFromTop() {
    TextList->rewind();
    CurrentLine = TextList->current();
    clearWindow();
    showLines(1, CurrentLine, 24);
    CursorCol = LeftMargin;
    CursorRow = 1;
    gotoXY(CursorCol, CursorRow);
  }

  // Puts the cursor on a line of the text as the line moves would: the line
  // current, drawn in row, the window following the display rule.
  void cursorTo(int lineIndex, int column, int row) {
    TextList->set_current(nodeAt(lineIndex));
    CurrentLine = TextList->current();
    CursorCol = static_cast<int16_t>(column);
    CursorRow = static_cast<int16_t>(row);
    ListNode* top = CurrentLine;
    for (int r = row; r > 1 && top->prev != nullptr; --r) top = top->prev;
    clearWindow();
    showLines(1, top, 24);
    gotoXY(CursorCol, CursorRow);
  }

 public:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 protected:
  fs::path dir_;
  fs::path stateHome_;
};
