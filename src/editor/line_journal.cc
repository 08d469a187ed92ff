#include "editor/line_journal.h"

#include "buffer/line.h"

LineJournal Journal;

namespace {

// Blocks larger than this go back to the heap after a change, so that one
// big change does not hold its room for good.
constexpr std::size_t KeptCapacity = 4096;

void releaseLarge(HeapBytes& bytes) {
  if (bytes.capacity > KeptCapacity) releaseBytes(bytes);
}

// A taken-down line's index, looked for outwards from the last one found:
// the reflow walks its lines in order, so it is nearly always one of the two
// beside it.
bool findTaken(const ListNode* node, std::size_t& index) {
  std::size_t count = Journal.lines;
  if (count == 0) return false;
  std::size_t from = Journal.lastFound < count ? Journal.lastFound : count - 1;
  for (std::size_t d = 0; d <= from || from + d < count; ++d) {
    if (from + d < count && pointerAt(Journal.nodes, from + d) == node) {
      index = from + d;
      Journal.lastFound = index;
      return true;
    }
    if (d > 0 && d <= from && pointerAt(Journal.nodes, from - d) == node) {
      index = from - d;
      Journal.lastFound = index;
      return true;
    }
  }
  return false;
}

bool takeDown(ListNode* node) {
  std::size_t before = Journal.texts.size;
  if (!appendLine(Journal.texts, lineView(node))) return false;
  if (!appendPointer(Journal.nodes, node)) {
    Journal.texts.size = before;
    return false;
  }
  Journal.lastFound = Journal.lines++;
  Journal.frontier = node;
  return Journal.texts.size <= Journal.limit;
}

// Before node changes: its old text is taken down, with every untouched line
// between the frontier and it. False when node lies outside the lines the
// change may touch, or a line could not be kept.
bool ensureTaken(ListNode* node) {
  std::size_t index = 0;
  if (isFreshLine(node) || findTaken(node, index)) return true;
  ListNode* next = Journal.frontier != nullptr ? Journal.frontier->next : TextList->head;
  for (; next != nullptr; next = next->next) {
    if (isFreshLine(next)) continue;
    if (!takeDown(next)) return false;
    if (next == node) return true;
  }
  return false;
}

void forgetFresh(const ListNode* node) {
  std::size_t count = pointerCount(Journal.fresh);
  for (std::size_t i = 0; i < count; ++i) {
    if (pointerAt(Journal.fresh, i) != node) continue;
    setPointerAt(Journal.fresh, i, pointerAt(Journal.fresh, count - 1));
    Journal.fresh.size -= sizeof(void*);
    return;
  }
}

bool beforeRemoval(ListNode* node) {
  if (!ensureTaken(node)) return false;
  std::size_t index = 0;
  if (isFreshLine(node)) {
    forgetFresh(node);
  } else if (findTaken(node, index)) {
    // The node may come back from the heap as a new line of this change.
    setPointerAt(Journal.nodes, index, nullptr);
  }
  if (Journal.frontier == node) Journal.frontier = node->prev;
  return true;
}

bool afterInsertion(ListNode* node) {
  ListNode* before = node->prev;
  if (before != nullptr && before != Journal.anchor && !ensureTaken(before)) return false;
  return appendPointer(Journal.fresh, node);
}

void watchLine(ListNode* node, LineChange change) {
  if (!Journal.active || Journal.broken) return;
  Journal.busy = true;
  bool kept = true;
  switch (change) {
    case LineChange::text:
      kept = ensureTaken(node);
      break;
    case LineChange::removal:
      kept = beforeRemoval(node);
      break;
    case LineChange::inserted:
      kept = afterInsertion(node);
      break;
  }
  Journal.busy = false;
  if (!kept) abandonJournal();
}

}  // namespace

void startJournal(ListNode* anchor, std::size_t limit) {
  Journal.active = true;
  Journal.broken = false;
  Journal.anchor = anchor;
  Journal.frontier = anchor;
  Journal.limit = limit;
  Journal.lines = 0;
  Journal.texts.size = 0;
  Journal.nodes.size = 0;
  Journal.fresh.size = 0;
  Journal.lastFound = 0;
  LineWatch = watchLine;
}

void stopJournal() {
  LineWatch = nullptr;
  Journal.active = false;
}

void abandonJournal() {
  Journal.broken = true;
  Journal.lines = 0;
  releaseBytes(Journal.texts);
  releaseBytes(Journal.nodes);
  releaseBytes(Journal.fresh);
}

void resetJournal() {
  stopJournal();
  abandonJournal();
  Journal = LineJournal{};
}

bool isFreshLine(const ListNode* node) {
  std::size_t count = pointerCount(Journal.fresh);
  for (std::size_t i = 0; i < count; ++i)
    if (pointerAt(Journal.fresh, i) == node) return true;
  return false;
}

ListNode* journalFirst() {
  return Journal.anchor != nullptr ? Journal.anchor->next : TextList->head;
}

ListNode* journalEnd() {
  ListNode* node = Journal.frontier == Journal.anchor ? journalFirst() : Journal.frontier->next;
  while (node != nullptr && isFreshLine(node)) node = node->next;
  return node;
}

void releaseLargeJournal() {
  releaseLarge(Journal.texts);
  releaseLarge(Journal.nodes);
  releaseLarge(Journal.fresh);
}
