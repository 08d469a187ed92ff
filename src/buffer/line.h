// Line records, paragraph marks, and the line module's state.
#pragma once

#include <algorithm>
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

// The margins, which every line is laid out between.
struct MarginState {
  int16_t LeftMargin = 1;
  int16_t RightMargin = 80;
};
extern MarginState Margins;

// The line module's state: the text, and the lists and records it is built
// from. initLineModule gives it its start values.
struct LineModuleState {
  List* TextList = nullptr;
  List* ScratchList = nullptr;
  LineStr* NewLinePtr = nullptr;
  std::string ParagraphMark;  // CR LF
};
extern LineModuleState LineModule;

// The names the code uses for the members.
inline constexpr int16_t& LeftMargin = Margins.LeftMargin;
inline constexpr int16_t& RightMargin = Margins.RightMargin;
inline constexpr List*& TextList = LineModule.TextList;
inline constexpr List*& ScratchList = LineModule.ScratchList;
inline constexpr LineStr*& NewLinePtr = LineModule.NewLinePtr;
inline constexpr std::string& ParagraphMark = LineModule.ParagraphMark;

// Sets ParagraphMark and creates the two empty lists. Releases the lists of
// an earlier run (and their line records) first, so each test starts clean.
// The margins are left as they are.
void initLineModule();

// Exchanges TextList and ScratchList, nodes and all, without allocating: a
// command that builds the whole text anew puts the old text aside in the
// empty ScratchList and builds the new one in TextList, and gives the old
// one back the same way when it must.
void swapTextAndScratch();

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

// What happens to a line of TextList, as a watcher is told of it.
enum class LineChange : uint8_t {
  text,      // its text is about to be set
  removal,   // it is about to be taken out
  inserted,  // it has just been put in
};
// Told of every change to the lines of TextList while it is set (the editor's
// history sets it while it records a change); null, the start value, tells
// no one.
extern void (*LineWatch)(ListNode* node, LineChange change);

// Makes a new line record holding text (at most 82 characters) and inserts
// it into TextList; returns its node, which is then TextList's current node.
// Inline, as the reader calls it for every line of a file.
inline ListNode* insertNewLine(InsertMode mode, std::string_view text) {
  safeNewStr82(NewLinePtr);
  setStr82(NewLinePtr, text);
  TextList->insert(mode, NewLinePtr);
  if (LineWatch != nullptr) LineWatch(TextList->cur, LineChange::inserted);
  return TextList->cur;
}

// Takes a node out of TextList and gives its line record back; false (and
// nothing changed) when the node is not one of TextList's.
bool removeTextLine(ListNode* node);

bool hasParagraphMark(std::string_view text);
int visibleLength(std::string_view text);
int freeRoom(std::string_view text);

// The measures below are inline: the reader and the reflow take them for
// every line they lay out.

// True when text fits on one line of width columns: a paragraph's last line
// keeps one column free for the sign, and a soft line fills every column only
// when it ends with a blank.
inline bool fitsWidth(std::string_view text, int width) {
  int length = static_cast<int>(text.size());
  if (hasParagraphMark(text)) return length - 2 < width;
  return length < width || (length == width && text.back() == ' ');
}

// Splits text for a line of limit columns: returns the carry (the text from
// the break on) and sets cut to the 1-based position where it begins; cut 1
// means no break point was found.
inline std::string_view findBreak(std::string_view text, int limit, int& cut) {
  // p counts the characters before the carry.
  int p = std::clamp(limit, 0, static_cast<int>(text.size()));
  if (p > 0 && text[p - 1] == ' ') {
    --p;
  } else {
    while (p > 0 && text[p - 1] != ' ') --p;
  }
  cut = p + 1;
  // 0 <= p <= the text's length, so the carry needs no checked substr.
  return std::string_view(text.data() + p, text.size() - static_cast<std::size_t>(p));
}
// How many leading characters of a text that does not fit on a line of width
// columns stay on that line; the rest is carried to the next one. A word
// longer than the line is cut after width characters.
inline int lineKeep(std::string_view text, int width) {
  int cut = 0;
  findBreak(text, width, cut);
  return cut == 1 ? width : cut - 1;
}
