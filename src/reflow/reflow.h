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

// While reflowDown works, one line's record is behind: node stands for the
// characters of text, and the lines after it for what their records hold.
// Running out of memory in the middle writes the text away so (emergency
// file) and loses no character. node is null at any other time.
struct LineInFlight {
  const ListNode* node = nullptr;
  std::string_view text;
};

// The reflow's state: the line in flight, and the buffers that lay the text
// out, kept from call to call so that once they have grown the reflow
// allocates nothing (a margin change lays out a million lines).
struct ReflowState {
  LineInFlight ReflowInFlight;
  std::string work;    // reflowDown: the text still to lay out
  std::string joined;  // reflowUp: a line and the words it takes up
};
extern ReflowState Reflow;
inline constexpr LineInFlight& ReflowInFlight = Reflow.ReflowInFlight;

// Pulls words up from node and the lines after it in its paragraph into the
// line before each. Returns the number of moves; removed receives the count
// of emptied lines that were taken out of TextList (their records released).
int reflowUp(ListNode* node, int& removed);

// The leading part of text offered to a line with limit columns of room.
std::string_view fitPrefix(std::string_view text, int limit);
