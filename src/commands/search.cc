#include "commands/search.h"

#include <algorithm>
#include <cstring>

#include "buffer/line.h"
#include "commands/dialog.h"
#include "editor/state.h"
#include "editor/window.h"
#include "screen/keyboard.h"

SearchState Search;

namespace {

// Where the block of the last scan began, and where in the block its match
// begins (BlockLength + 1: none). Each scan sets both before it reads them,
// so nothing of them outlives a search and no reset needs them.
struct BlockScan {
  ListNode* BlockStart = nullptr;
  uint16_t MatchPos = 0;
};
BlockScan Scan;
constexpr ListNode*& BlockStart = Scan.BlockStart;
constexpr uint16_t& MatchPos = Scan.MatchPos;

// Takes what is left of the position's line, as far as the block has room.
void packLine(PackPosition& position, char* block, uint16_t& count) {
  std::string_view text = lineView(position.next);
  int length = visibleLength(text);
  int n = std::min(length - position.taken, SearchBlockSize - count);
  std::memcpy(block + count, text.data() + position.taken, n);
  count = static_cast<uint16_t>(count + n);
  position.taken += n;
  if (position.taken < length) return;
  position.paragraphEnded = hasParagraphMark(text);
  position.next = position.next->next;
  position.taken = 0;
  if (position.next == nullptr) position.paragraphEnded = true;
}

// Keeps the last characters of a block that held no match: a match can
// still begin among them and end in the part packed next. Returns how many
// characters went.
int keepTail(uint16_t& count, uint16_t m) {
  uint16_t keep = std::min<uint16_t>(count, m - 1);
  std::memmove(SearchBlock.data(), SearchBlock.data() + count - keep, keep);
  int dropped = count - keep;
  count = keep;
  return dropped;
}

// Moves a place taken characters into line on while it lies at or past the
// end of the line's characters: to the next line of the paragraph, or to the
// start of the next paragraph. line is null when the text ends first.
void settle(ListNode*& line, int& taken) {
  while (line != nullptr && taken > 0) {
    std::string_view text = lineView(line);
    int length = visibleLength(text);
    if (taken < length) return;
    taken = hasParagraphMark(text) ? 0 : taken - length;
    line = line->next;
  }
}

void preparePattern(const std::string& pattern) {
  SearchPattern = pattern;
  PatternLength = static_cast<uint16_t>(SearchPattern.size());
  buildSkipTable(SearchPattern);
}

void rememberMatch(int skip) {
  LastMatch = MatchMemory{true,
                          reinterpret_cast<uintptr_t>(CurrentLine),
                          std::string(lineView(CurrentLine)),
                          CursorCol,
                          CursorRow,
                          skip};
}

bool cursorWhereSearchLeftIt() {
  return LastMatch.known && LastMatch.line == reinterpret_cast<uintptr_t>(CurrentLine) &&
         LastMatch.column == CursorCol && LastMatch.row == CursorRow &&
         LastMatch.lineText == lineView(CurrentLine);
}

// The cursor goes onto the match's first character. The window stays when
// it shows that line; otherwise it is drawn from that line, as F7 draws it.
void showMatch(int offset) {
  ListNode* line = BlockStart;
  settle(line, offset);
  int row = windowRowOf(line);
  setCurrentLine(line);
  CursorCol = static_cast<int16_t>(LeftMargin + offset);
  CursorRow = static_cast<int16_t>(row > 0 ? row : 1);
  if (row == 0) showLines(1, CurrentLine, WindowRows);
}

}  // namespace

bool askSearchString(std::string& pattern) {
  DialogState state;
  openDialog(state, "Search for string : ", true);
  pattern.clear();
  char last = 0;
  do {
    inputField(21, ScreenRows, 50, TerminatorSet, pattern, last);
  } while (last != kbEsc && pattern.empty());
  closeDialog(state);
  return last != kbEsc;
}

void buildSkipTable(const std::string& pattern) {
  int m = static_cast<int>(pattern.size());
  SkipTable.fill(static_cast<int16_t>(m));
  for (int j = 1; j <= m; ++j) {
    SkipTable[static_cast<uint8_t>(pattern[j - 1])] = static_cast<int16_t>(m - j);
  }
}

void packBlock(PackPosition& position, char* block, uint16_t& count) {
  while (!position.paragraphEnded && count < SearchBlockSize) packLine(position, block, count);
}

uint16_t searchText(const std::string& pattern, uint16_t m, const char* block, uint16_t n) {
  if (m > n) return n + 1;
  // Positions count from 1, as in the pattern and the block.
  int i = m;
  int j = m;
  while (j >= 1 && i <= n) {
    uint8_t ch = static_cast<uint8_t>(block[i - 1]);
    if (ch == static_cast<uint8_t>(pattern[j - 1])) {
      --i;
      --j;
    } else {
      i += std::max<int>(SkipTable[ch], m - j + 1);
      j = m;
    }
  }
  return j == 0 ? static_cast<uint16_t>(i + 1) : n + 1;
}

bool searchParagraph(ListNode*& next, int taken, int& offset) {
  BlockLength = 0;
  offset = taken;
  if (next == nullptr) return false;
  if (taken == 0 && visibleLength(lineView(next)) == 0) {
    next = next->next;
    return false;
  }
  PackPosition position{next, taken, false};
  for (;;) {
    packBlock(position, SearchBlock.data(), BlockLength);
    MatchPos = searchText(SearchPattern, PatternLength, SearchBlock.data(), BlockLength);
    if (MatchPos <= BlockLength || position.paragraphEnded) break;
    offset += keepTail(BlockLength, PatternLength);
  }
  next = position.next;
  offset += MatchPos - 1;
  return MatchPos <= BlockLength;
}

bool findPatternFrom(ListNode* next, int taken, int& offset) {
  // The tail kept between two parts of a long paragraph must leave room in
  // the block; the field lets at most 50 characters be typed.
  if (PatternLength == 0 || PatternLength >= SearchBlockSize) return false;
  bool found = false;
  do {
    BlockStart = next;
    found = searchParagraph(next, taken, offset);
    taken = 0;
  } while (!found && next != nullptr);
  return found;
}

bool findPattern(ListNode* next) {
  int offset = 0;
  return findPatternFrom(next, 0, offset);
}

void searchCommand() {
  if (!askSearchString(SearchPattern)) return;
  LastSearch = SearchPattern;
  LastMatch.known = false;
  preparePattern(SearchPattern);
  int offset = 0;
  if (!findPatternFrom(TextList->current(), 0, offset)) {
    showNotFound();
    return;
  }
  setCurrentLine(BlockStart);
  CursorRow = 1;
  CursorCol = LeftMargin;
  showLines(1, CurrentLine, WindowRows);
  rememberMatch(offset);
}

void searchAgain() {
  if (LastSearch.empty()) {
    if (!askSearchString(SearchPattern)) return;
    LastSearch = SearchPattern;
    LastMatch.known = false;
  }
  preparePattern(LastSearch);
  ListNode* start = CurrentLine;
  int taken = CursorCol - LeftMargin;
  if (cursorWhereSearchLeftIt()) taken += LastMatch.skip + 1;
  settle(start, taken);
  int offset = 0;
  if (start == nullptr || !findPatternFrom(start, taken, offset)) {
    showNotFound();
    return;
  }
  showMatch(offset);
  rememberMatch(0);
}
