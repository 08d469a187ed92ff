/*
 * Paints text lines into the window's rows and maps between rows and list nodes. No table of rows
 * is kept: CurrentLine standing in CursorRow is the anchor, and other rows are found by walking
 * the list from it, so the two must agree before a lookup or redraw.
 */
#include "editor/window.h"

#include <algorithm>

#include "buffer/line.h"
#include "console/console.h"
#include "editor/state.h"
#include "screen/cells.h"

namespace {

void showParagraphEnd(int row, std::string_view text) {
  int n = static_cast<int>(text.size());
  // The mark's two bytes take one cell: with n = 7, five characters are written, the glyph goes to
  // LeftMargin + 5 and clearing starts at LeftMargin + 6.
  writeStrVisibleMax(LeftMargin, row, text, n - 2);
  writeCharVisible(LeftMargin + n - 2, row, static_cast<char>(ParagraphGlyph));
  if (LeftMargin + n - 1 <= ScreenColumns) {
    gotoXY(LeftMargin + n - 1, row);
    clearToEol();
  }
}

void showSoftLine(int row, std::string_view text) {
  int n = static_cast<int>(text.size());
  writeStrVisible(LeftMargin, row, text);
  if (LeftMargin + n <= ScreenColumns) {
    gotoXY(LeftMargin + n, row);
    clearToEol();
  }
}

void blankRows(int from) {
  for (int row = from; row <= WindowRows; ++row) {
    gotoXY(1, row);
    clearToEol();
  }
}

}  // namespace

void showLines(int startRow, ListNode* firstLine, int rowCount) {
  if (startRow < 1 || startRow > WindowRows || firstLine == nullptr || rowCount < 1) return;
  // From row 20 at most 24 + 1 - 20 = 5 lines fit; redrawFrom relies on this cut when it passes
  // WindowRows.
  rowCount = std::min(rowCount, WindowRows + 1 - startRow);
  ListNode* node = firstLine;
  int i = 0;
  for (; node != nullptr && i < rowCount; node = node->next, ++i) {
    std::string_view text = lineView(node);
    if (hasParagraphMark(text)) {
      showParagraphEnd(startRow + i, text);
    } else {
      showSoftLine(startRow + i, text);
    }
  }
  // A null node means the text ran out, so older rows below must go; stopping at rowCount leaves
  // them alone.
  if (node == nullptr) blankRows(startRow + i);
}

ListNode* lineAtRow(int row) {
  ListNode* node = CurrentLine;
  for (int r = CursorRow; node != nullptr && r < row; ++r) node = node->next;
  for (int r = CursorRow; node != nullptr && r > row; --r) node = node->prev;
  return node;
}

int windowRowOf(const ListNode* node) {
  const ListNode* walk = CurrentLine;
  for (int row = CursorRow; walk != nullptr && row <= WindowRows; ++row, walk = walk->next) {
    if (walk == node) return row;
  }
  walk = CurrentLine;
  for (int row = CursorRow; walk != nullptr && row >= 1; --row, walk = walk->prev) {
    if (walk == node) return row;
  }
  return 0;
}

void redrawFrom(int row) {
  row = std::max(row, 1);
  if (row > WindowRows) return;
  ListNode* node = lineAtRow(row);
  if (node != nullptr) {
    showLines(row, node, WindowRows);
  } else {
    blankRows(row);
  }
}

void scrollWindowUp() {
  gotoXY(1, 1);
  deleteLine();
}

void scrollWindowDown() {
  gotoXY(1, 1);
  insertLine();
}
