// Drawing the text into the edit window, rows 1 to 24.
#pragma once

#include "buffer/list.h"

constexpr int WindowRows = 24;

// Draws at most rowCount lines from firstLine on, the first in startRow, and
// blanks the rows below the text's end when the last line was drawn.
void showLines(int startRow, ListNode* firstLine, int rowCount);

// The line that the window shows in a row (1..24, or beyond while a change is
// laid out), counted from CurrentLine in CursorRow; null past either end.
ListNode* lineAtRow(int row);

// The row (1..24) in which the window shows node, 0 when it is not in the
// window.
int windowRowOf(const ListNode* node);

// Redraws the rows from row (at least 1) to 24 from the text.
void redrawFrom(int row);

// Scrolls rows 1 to 24 by one row; the status line never moves.
void scrollWindowUp();
void scrollWindowDown();
