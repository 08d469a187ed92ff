#include "buffer/list.h"

#include <new>

#include "console/console.h"
#include "platform/heap.h"

namespace {

// The text is written away first, where an emergency hook is set.
[[noreturn]] void outOfMemory(const char* message) {
  consoleEndOutOfMemory(message);
}

// Takes node out of the links and gives it back to the heap; cur is the
// caller's business.
void unlink(List* list, ListNode* node) {
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    list->tail = node->prev;
  }
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    list->head = node->next;
  }
  heapRelease(node, sizeof(ListNode));
  --list->count;
}

void linkBeforeCurrent(List* list, ListNode* node) {
  if (list->cur == nullptr) list->cur = list->head;
  if (list->cur == list->head) list->head = node;
  node->prev = list->cur->prev;
  node->next = list->cur;
  list->cur->prev = node;
  if (node->prev != nullptr) node->prev->next = node;
}

void linkAfterCurrent(List* list, ListNode* node) {
  if (list->cur == nullptr) list->cur = list->tail;
  if (list->cur == list->tail) list->tail = node;
  node->next = list->cur->next;
  node->prev = list->cur;
  list->cur->next = node;
  if (node->next != nullptr) node->next->prev = node;
}

void link(List* list, InsertMode mode, ListNode* node) {
  switch (mode) {
    case at_front:
      list->head->prev = node;
      node->next = list->head;
      list->head = node;
      break;
    case at_end:
      list->tail->next = node;
      node->prev = list->tail;
      list->tail = node;
      break;
    case before_current:
      linkBeforeCurrent(list, node);
      break;
    case after_current:
      linkAfterCurrent(list, node);
      break;
  }
}

bool knownMode(InsertMode mode) {
  return mode <= after_current;
}

}  // namespace

List* List::init() {
  void* block = heapAllocate(sizeof(List));
  // Lists are made only at start-up, so running short here ends the program
  // the same way a node would, before anything could be lost.
  if (block == nullptr) outOfMemory("List.init : Not enough free memory ! Program halted.");
  return new (block) List{nullptr, nullptr, nullptr, 0};
}

void List::new_element(ListNode*& node) {
  void* block = heapAllocate(sizeof(ListNode));
  // A terminal has no graphics mode to leave before the message is shown.
  if (block == nullptr) outOfMemory("List.new_element : Not enough free memory ! Program halted.");
  node = new (block) ListNode;
}

void List::insert(InsertMode mode, LineStr* item) {
  // A mode outside the table adds nothing: no caller passes one, and a node
  // at a guessed place would be worse than none.
  if (!knownMode(mode)) return;
  ListNode* node;
  new_element(node);
  node->item = item;
  ++count;
  if (head == nullptr) {
    head = tail = node;
  } else {
    link(this, mode, node);
  }
  cur = node;
}

void List::set_current(ListNode* node) {
  cur = node;
}

void List::clear() {
  rewind();
  while (cur != nullptr) delete_element(del_current);
}

void List::delete_element(DeleteMode mode) {
  switch (mode) {
    case del_first:
      cur = head;
      break;
    case del_last:
      cur = tail;
      break;
    case del_current:
      break;
    case del_next:
      if (cur != nullptr) cur = cur->next;
      break;
    case del_prev:
      if (cur != nullptr) cur = cur->prev;
      break;
    default:
      return;  // an unknown mode removes nothing and leaves cur where it was
  }
  if (cur == nullptr) return;
  ListNode* gone = cur;
  cur = gone->prev != nullptr ? gone->prev : gone->next;
  unlink(this, gone);
}

namespace {

// Whether node is one of the list's own nodes. Only the list's own links
// are followed, never the node's (it may belong to another list or be gone
// already). The editor removes lines next to its current one, so walking out
// from cur, alongside walks in from both ends, finds them in a few steps
// even at the end of a long text; the walk from head alone visits every node,
// so a node that is not found is not the list's.
bool holdsNode(const List* list, const ListNode* node) {
  const ListNode* fromHead = list->head;
  const ListNode* fromTail = list->tail;
  const ListNode* ahead = list->cur;
  const ListNode* behind = list->cur;
  for (; fromHead != nullptr; fromHead = fromHead->next) {
    if (fromHead == node || fromTail == node || ahead == node || behind == node) return true;
    fromTail = fromTail->prev;
    if (ahead != nullptr) ahead = ahead->next;
    if (behind != nullptr) behind = behind->prev;
  }
  return false;
}

}  // namespace

void List::remove_node(ListNode* node) {
  if (node == nullptr || count == 0) return;
  if (!holdsNode(this, node)) return;
  if (node == cur) cur = node->next != nullptr ? node->next : node->prev;
  unlink(this, node);
}

void List::rewind() {
  cur = head;
}

ListNode* List::current() const {
  return cur;
}

ListNode* List::next() {
  if (cur != nullptr) cur = cur->next;
  return cur;
}

ListNode* List::prev() {
  if (cur != nullptr) cur = cur->prev;
  return cur;
}

ListNode* List::first() {
  cur = head;
  return cur;
}

ListNode* List::last() {
  cur = tail;
  return cur;
}

void List::copy_to(List* target) const {
  ListNode* start = cur;
  target->clear();
  for (ListNode* node = start; node != nullptr; node = node->next)
    target->insert(at_end, node->item);
  target->rewind();
}

bool checkListInvariant(const List* list) {
  if (list->head == nullptr || list->tail == nullptr) {
    return list->head == nullptr && list->tail == nullptr && list->cur == nullptr &&
           list->count == 0;
  }
  if (list->head->prev != nullptr || list->tail->next != nullptr) return false;
  std::size_t seen = 0;
  bool curFound = list->cur == nullptr;
  const ListNode* last = nullptr;
  // Bounded by count, so that a cycle in the links is reported, not followed.
  for (const ListNode* node = list->head; node != nullptr; node = node->next) {
    if (++seen > list->count || node->prev != last) return false;
    if (node == list->cur) curFound = true;
    last = node;
  }
  return seen == list->count && last == list->tail && curFound;
}
