// F7: looking for a string from the cursor line to the end of the text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "buffer/list.h"

constexpr int SearchBlockSize = 5000;

extern std::string SearchPattern;
extern uint16_t PatternLength;
extern std::array<int16_t, 256> SkipTable;
extern std::array<char, SearchBlockSize> SearchBlock;
extern uint16_t BlockLength;
extern ListNode* BlockStart;
extern uint16_t MatchPos;

// Where packing a paragraph stopped: the node and the characters of its line
// already packed. A paragraph longer than the block is packed in turns.
struct PackPosition {
  ListNode* next;
  int taken;
  bool paragraphEnded;
};

bool askSearchString(std::string& pattern);
void buildSkipTable(const std::string& pattern);
// Appends the visible characters of the paragraph from position on to the
// block, until the block is full or the paragraph (or the text) ends.
void packBlock(PackPosition& position, char* block, uint16_t& count);
// The 1-based position of the leftmost match in block[1..n], or n + 1.
uint16_t searchText(const std::string& pattern, uint16_t m, const char* block, uint16_t n);
// Searches the paragraph part that begins at next and moves next behind it.
bool searchParagraph(ListNode*& next);
// Searches SearchPattern (its SkipTable built) block by block from next to
// the end of the text; on a match BlockStart is the line its block begins at.
bool findPattern(ListNode* next);
void searchCommand();
