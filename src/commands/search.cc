#include "commands/search.h"

#include <algorithm>
#include <cstring>

#include "buffer/line.h"
#include "commands/dialog.h"
#include "editor/state.h"
#include "editor/window.h"
#include "screen/keyboard.h"

std::string SearchPattern;
uint16_t PatternLength = 0;
std::array<int16_t, 256> SkipTable{};
std::array<char, SearchBlockSize> SearchBlock{};
uint16_t BlockLength = 0;
ListNode* BlockStart = nullptr;
uint16_t MatchPos = 0;

namespace {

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
// still begin among them and end in the part packed next.
void keepTail(uint16_t& count, uint16_t m) {
  uint16_t keep = std::min<uint16_t>(count, m - 1);
  std::memmove(SearchBlock.data(), SearchBlock.data() + count - keep, keep);
  count = keep;
}

}  // namespace

bool askSearchString(std::string& pattern) {
  DialogState state;
  openDialog(state, "Search for string : ", true);
  pattern.clear();
  char last = 0;
  do {
    inputField(21, 25, 50, TerminatorSet, pattern, last);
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

bool searchParagraph(ListNode*& next) {
  BlockLength = 0;
  if (next == nullptr) return false;
  if (visibleLength(lineView(next)) == 0) {
    next = next->next;
    return false;
  }
  PackPosition position{next, 0, false};
  for (;;) {
    packBlock(position, SearchBlock.data(), BlockLength);
    MatchPos = searchText(SearchPattern, PatternLength, SearchBlock.data(), BlockLength);
    if (MatchPos <= BlockLength || position.paragraphEnded) break;
    keepTail(BlockLength, PatternLength);
  }
  next = position.next;
  return MatchPos <= BlockLength;
}

bool findPattern(ListNode* next) {
  // The tail kept between two parts of a long paragraph must leave room in
  // the block; the field lets at most 50 characters be typed.
  if (PatternLength == 0 || PatternLength >= SearchBlockSize) return false;
  bool found = false;
  do {
    BlockStart = next;
    found = searchParagraph(next);
  } while (!found && next != nullptr);
  return found;
}

void searchCommand() {
  if (!askSearchString(SearchPattern)) return;
  PatternLength = static_cast<uint16_t>(SearchPattern.size());
  buildSkipTable(SearchPattern);
  if (!findPattern(TextList->current())) {
    showNotFound();
    return;
  }
  TextList->set_current(BlockStart);
  CurrentLine = BlockStart;
  CursorRow = 1;
  CursorCol = LeftMargin;
  showLines(1, CurrentLine, 24);
}
