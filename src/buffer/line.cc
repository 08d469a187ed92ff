/*
 * Owns the line records behind the text: allocates and frees them, stores text in them and
 * measures them against the margins. A list node only points to its record, so removing a line
 * takes two steps, the node out of its list and the record back to the heap. Changes to a line are
 * announced through LineWatch when it is set. initLineModule must run before the lists are used.
 */
#include "buffer/line.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "console/console.h"
#include "platform/heap.h"

MarginState Margins;
LineModuleState LineModule;
void (*LineWatch)(ListNode* node, LineChange change) = nullptr;

namespace {

void releaseList(List* list) {
  list->clear();
  heapRelease(list, sizeof(List));
}

// The two lists may share records (copy_to puts the same ones in both), and a record
// must go back to the heap only once.
void releaseEarlierRun() {
  std::unordered_set<LineStr*> released;
  for (List* list : {TextList, ScratchList}) {
    if (list == nullptr) continue;
    for (ListNode* node = list->head; node != nullptr; node = node->next) {
      if (released.insert(node->item).second) releaseStr82(node->item);
    }
    releaseList(list);
  }
  TextList = ScratchList = nullptr;
}

}  // namespace

void initLineModule() {
  releaseEarlierRun();
  // TextList, ScratchList and the other short names are references to these members, so one
  // assignment renews them all. The earlier lists must be released first, as their pointers are
  // lost here.
  LineModule = LineModuleState{List::init(), List::init(), nullptr, "\r\n"};
  LineWatch = nullptr;
}

void swapTextAndScratch() {
  std::swap(LineModule.TextList, LineModule.ScratchList);
}

int LineWidth() {
  return RightMargin - LeftMargin + 1;
}

void safeNewStr82(LineStr*& p) {
  void* block = heapAllocate(sizeof(LineStr));
  if (block == nullptr) {
    consoleEndOutOfMemory("safeNewStr82 : Not enough free memory ! Program halted.");
  }
  p = static_cast<LineStr*>(block);
}

void releaseStr82(LineStr* p) {
  heapRelease(p, sizeof(LineStr));
}

// Afterwards the node has no record, and lineView would dereference null: clear the list or give
// the node a record before reading it.
void releaseNodeLine(ListNode* node) {
  releaseStr82(node->item);
  node->item = nullptr;
}

void releaseListLines(List* list) {
  for (ListNode* node = list->head; node != nullptr; node = node->next) releaseNodeLine(node);
}

std::string lineText(const ListNode* node) {
  return std::string(lineView(node));
}

// The view points into the record itself: it ends with the record, and setting the line's text
// changes what it shows.
std::string_view lineView(const ListNode* node) {
  const LineStr* line = node->item;
  return std::string_view(line->chars, line->length);
}

void setLineText(ListNode* node, std::string_view text) {
  // Told before the write, so the watcher can still read the old text.
  if (LineWatch != nullptr) LineWatch(node, LineChange::text);
  setStr82(node->item, text);
}

bool removeTextLine(ListNode* node) {
  LineStr* line = node->item;
  // The count shows whether the node was taken out; the record pointer is saved above because the
  // node may be gone by then.
  std::size_t before = TextList->count;
  if (LineWatch != nullptr) LineWatch(node, LineChange::removal);
  TextList->remove_node(node);
  if (TextList->count == before) return false;
  releaseStr82(line);
  return true;
}

void setStr82(LineStr* line, std::string_view text) {
  assert(text.size() <= LineCapacity);
  // Never past the record, even if a caller breaks the rule in a release build.
  std::size_t length = std::min<std::size_t>(text.size(), LineCapacity);
  // No terminator is written, so chars must be read with length.
  line->length = static_cast<uint8_t>(length);
  // The text may be a part of the record itself (its own tail, say).
  std::memmove(line->chars, text.data(), length);
}

bool hasParagraphMark(std::string_view text) {
  return text.find("\r\n") != std::string_view::npos;
}

// "abc" with its mark counts 3. Text past 82 characters is cut first, so a mark beyond or across
// that limit is not subtracted.
int visibleLength(std::string_view text) {
  std::string_view seen = text.substr(0, LineCapacity);
  int length = static_cast<int>(seen.size());
  return hasParagraphMark(seen) ? length - 2 : length;
}

// Negative when the text is wider than the line: at margins 1 and 80, "abc" with its mark leaves
// 77, and 85 characters without one give -5.
int freeRoom(std::string_view text) {
  int length = static_cast<int>(text.size());
  return LineWidth() - (hasParagraphMark(text) ? length - 2 : length);
}

static_assert(sizeof(LineStr) == 83 && alignof(LineStr) == 1,
              "a line record is a length byte and 82 characters, packed");
