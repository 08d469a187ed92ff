// F7: looking for a string from the cursor line to the end of the text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "buffer/list.h"

constexpr int SearchBlockSize = 5000;

// Where packing a paragraph stopped: the node and the characters of its line
// already packed. A paragraph longer than the block is packed in turns.
struct PackPosition {
  ListNode* next;
  int taken;
  bool paragraphEnded;
};

// Where the last search left the cursor, and how far beyond the cursor its
// match begins (in characters of the paragraph). The line is kept as a
// number: it is only compared, and the node may be gone by the next search.
struct MatchMemory {
  bool known;
  uintptr_t line;
  std::string lineText;
  int16_t column;
  int16_t row;
  int skip;
};

// The search's state. Where the block of the last scan began and where its
// match lay are the search's own (search.cc).
struct SearchState {
  std::string SearchPattern;
  uint16_t PatternLength = 0;
  std::array<int16_t, 256> SkipTable{};
  std::array<char, SearchBlockSize> SearchBlock{};
  uint16_t BlockLength = 0;
  // The string of the last search that was run (by F7, or by Alt-W after it
  // asked), kept when a later F7 is abandoned.
  std::string LastSearch;
  MatchMemory LastMatch{};
};
extern SearchState Search;

inline constexpr std::string& SearchPattern = Search.SearchPattern;
inline constexpr uint16_t& PatternLength = Search.PatternLength;
inline constexpr std::array<int16_t, 256>& SkipTable = Search.SkipTable;
inline constexpr std::array<char, SearchBlockSize>& SearchBlock = Search.SearchBlock;
inline constexpr uint16_t& BlockLength = Search.BlockLength;
inline constexpr std::string& LastSearch = Search.LastSearch;
inline constexpr MatchMemory& LastMatch = Search.LastMatch;

bool askSearchString(std::string& pattern);
void buildSkipTable(const std::string& pattern);
// Appends the visible characters of the paragraph from position on to the
// block, until the block is full or the paragraph (or the text) ends.
void packBlock(PackPosition& position, char* block, uint16_t& count);
// The 1-based position of the leftmost match in block[1..n], or n + 1.
uint16_t searchText(const std::string& pattern, uint16_t m, const char* block, uint16_t n);
// Searches the paragraph part that begins after the first taken characters
// of next and moves next behind it. On a match, offset counts the
// characters from next's start to the match.
bool searchParagraph(ListNode*& next, int taken, int& offset);
// Searches SearchPattern (its SkipTable built) block by block from the
// place taken characters into next to the end of the text; on a match
// offset counts the characters to the match from the start of the line its
// block begins at, which the search keeps (BlockStart).
bool findPatternFrom(ListNode* next, int taken, int& offset);
// The same from the start of next.
bool findPattern(ListNode* next);
void searchCommand();
// Alt-W: the last string again, from just after its last match when the
// cursor still stands where that search left it, otherwise from the
// cursor; the cursor goes onto the match. Asks as F7 does when no string
// was searched yet.
void searchAgain();
