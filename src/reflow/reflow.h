// Word wrap of a paragraph between the margins, forwards and backwards.
#pragma once

#include <string>
#include <string_view>

#include "buffer/list.h"

// Lays text out into node (TextList's current node) and the lines after it,
// pushing whatever does not fit down the paragraph. Returns the count of the
// lines after node that were rewritten or created. TextList's current node is
// left on the last line written.
int reflowDown(ListNode* node, const std::string& text);

// Splits text for a line of limit columns: returns the carry (the text from
// the break on) and sets cut to the 1-based position where it begins; cut 1
// means no break point was found.
std::string findBreak(const std::string& text, int limit, int& cut);

// Pulls words up from node and the lines after it in its paragraph into the
// line before each. Returns the number of moves; removed receives the count
// of emptied lines that were taken out of TextList (their records released).
int reflowUp(ListNode* node, int& removed);

// The leading part of text offered to a line with limit columns of room.
std::string fitPrefix(const std::string& text, int limit);

// True when text fits on one line of the current line width.
bool fitsOnLine(const std::string& text);

// The same test for a line of width columns.
bool fitsWidth(std::string_view text, int width);
// How many leading characters of a text that does not fit on a line of width
// columns stay on that line; the rest is carried to the next one.
int lineKeep(std::string_view text, int width);
