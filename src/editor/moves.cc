#include "editor/moves.h"

#include <algorithm>
#include <string>

#include "buffer/line.h"
#include "editor/history.h"
#include "editor/line_editor.h"
#include "editor/state.h"
#include "editor/window.h"
#include "reflow/reflow.h"
#include "screen/keyboard.h"

namespace {

// Up and Down keep the column when the new line reaches it.
void clampColumn() {
  std::string_view text = lineView(CurrentLine);
  int n = static_cast<int>(text.size());
  bool beyond =
      hasParagraphMark(text) ? CursorCol - LeftMargin > n - 2 : CursorCol - LeftMargin + 1 > n;
  if (beyond) CursorCol = static_cast<int16_t>(endColumn(CurrentLine));
}

// A window less one line.
constexpr int PageLines = WindowRows - 1;

// Follows at most n links down (or up) from node; returns how many it took.
int stepDown(ListNode*& node, int n) {
  int taken = 0;
  for (; taken < n && node->next != nullptr; ++taken) node = node->next;
  return taken;
}

int stepUp(ListNode*& node, int n) {
  int taken = 0;
  for (; taken < n && node->prev != nullptr; ++taken) node = node->prev;
  return taken;
}

// How far the window can move down (or up) by at most n lines: as far as
// there are lines below its bottom row (above its top row).
int roomBelowWindow(int n) {
  ListNode* bottom = lineAtRow(WindowRows);
  return bottom == nullptr ? 0 : stepDown(bottom, n);
}

int roomAboveWindow(int n) {
  ListNode* top = lineAtRow(1);
  return top == nullptr ? 0 : stepUp(top, n);
}

// Makes node the cursor line in row. A window that moved is drawn again,
// with a line in its row 1.
void goToLine(ListNode* node, int row, bool windowMoved) {
  setCurrentLine(node);
  if (windowMoved) {
    ListNode* top = node;
    row = 1 + stepUp(top, row - 1);
    showLines(1, top, WindowRows);
  }
  CursorRow = static_cast<int16_t>(row);
}

}  // namespace

void moveUp(uint16_t key) {
  if (CurrentLine->prev == nullptr) return;
  setCurrentLine(CurrentLine->prev);
  if (CursorRow > 1) {
    --CursorRow;
  } else {
    scrollWindowDown();
  }
  if (key == kbLeft) {
    CursorCol = static_cast<int16_t>(endColumn(CurrentLine));
  } else {
    clampColumn();
  }
}

void moveDown(uint16_t key) {
  if (CurrentLine->next == nullptr) return;
  setCurrentLine(CurrentLine->next);
  if (CursorRow < WindowRows) {
    ++CursorRow;
  } else {
    scrollWindowUp();
  }
  if (key == kbRight) {
    CursorCol = LeftMargin;
  } else {
    clampColumn();
  }
}

void enterKey() {
  beginEdit(EditKind::enter);
  Modified = true;
  ++TextChanges;
  ListNode* oldLine = CurrentLine;
  int oldRow = CursorRow;
  std::string_view text = lineView(oldLine);
  std::size_t cut = std::min<std::size_t>(std::max(CursorCol - LeftMargin, 0), text.size());
  std::string& kept = Editor.enterKept;
  kept.assign(text.substr(0, cut));
  kept += ParagraphMark;

  TextList->set_current(oldLine);
  ListNode* newLine = insertNewLine(after_current, text.substr(cut));

  // The line editor only returns Enter with the cursor at most one column
  // past the right margin, so the first part keeps at most 80 characters and
  // its mark fits the record.
  setLineText(oldLine, kept);
  int removed = 0;
  reflowUp(oldLine, removed);
  if (newLine->next != nullptr) {
    int ignored = 0;
    reflowUp(newLine->next, ignored);
  }
  setCurrentLine(newLine);
  int row = oldRow + (removed > 0 ? 0 : 1);
  int shift = std::max(row - WindowRows, 0);
  for (int i = 0; i < shift; ++i) scrollWindowUp();
  CursorRow = static_cast<int16_t>(row - shift);
  redrawFrom(oldRow - 1 - shift);
  CursorCol = LeftMargin;
  endEdit();
}

void pageDown() {
  ListNode* target = CurrentLine;
  int lines = stepDown(target, PageLines);
  if (lines == 0) return;
  int scroll = roomBelowWindow(lines);
  goToLine(target, CursorRow + lines - scroll, scroll > 0);
  clampColumn();
}

void pageUp() {
  ListNode* target = CurrentLine;
  int lines = stepUp(target, PageLines);
  if (lines == 0) return;
  int scroll = roomAboveWindow(lines);
  goToLine(target, CursorRow - lines + scroll, scroll > 0);
  clampColumn();
}

void textStart() {
  int row = windowRowOf(TextList->head);
  goToLine(TextList->head, row > 0 ? row : 1, row == 0);
  CursorCol = LeftMargin;
}

void textEnd() {
  // Out of sight below the window, the last line goes to its bottom row.
  int row = windowRowOf(TextList->tail);
  goToLine(TextList->tail, row > 0 ? row : WindowRows, row == 0);
  CursorCol = static_cast<int16_t>(endColumn(CurrentLine));
}
