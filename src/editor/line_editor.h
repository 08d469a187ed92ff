// The line editor: every key that stays within the current line, and the
// typing and deleting that spill over into its neighbours.
#pragma once

#include <cstdint>

#include "buffer/list.h"

// Reads keys until one that leaves the line, breaks it or starts a command,
// and returns it; returns 0 at once when the cursor does not fit the line.
// On return line holds the node that is then current.
uint16_t editLine(ListNode*& line);

// Column of the line's last stop for Left, End and the clamping of Up and
// Down: the paragraph sign, or a soft line's last character; an empty soft
// line has none, so its only stop is LeftMargin.
int endColumn(const ListNode* node);

// Forgets what row 25 says about characters left out of the text, without
// drawing the row again (the program's state is being reset).
void forgetLeftOut();
