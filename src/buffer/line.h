// Line records, paragraph marks, and the line module's state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "buffer/list.h"

constexpr int LineCapacity = 82;

// One line of text on the heap: a length byte and 82 characters.
struct LineStr {
  uint8_t length;
  char chars[LineCapacity];
};

// The line module's state.
extern int16_t LeftMargin;
extern int16_t RightMargin;
extern List* TextList;
extern List* ScratchList;
extern LineStr* NewLinePtr;
extern std::string ParagraphMark;  // CR LF

// Sets ParagraphMark and creates the two empty lists. Releases the lists of
// an earlier run (and their line records) first, so each test starts clean.
void initLineModule();

// Columns a line may use: RightMargin - LeftMargin + 1.
int LineWidth();

// A new record whose contents are not set. Ends the program with exit code 1
// and its message when no memory is left.
void safeNewStr82(LineStr*& p);
// Gives a record back to the heap; nothing may refer to it afterwards.
void releaseStr82(LineStr* p);
// Releases the record of a node, which then refers to none (the node stays).
void releaseNodeLine(ListNode* node);
// Releases the record of every node of the list (the nodes stay).
void releaseListLines(List* list);

// The text of a node's line record.
std::string lineText(const ListNode* node);
std::string_view lineView(const ListNode* node);
// Stores text (at most 82 characters) into a node's line record.
void setLineText(ListNode* node, std::string_view text);
void setStr82(LineStr* line, std::string_view text);

bool hasParagraphMark(std::string_view text);
int visibleLength(std::string_view text);
int freeRoom(std::string_view text);
