// A doubly linked list of line records with a current-node pointer. The list
// owns its nodes and never their records: the same record may sit in two lists.
#pragma once

#include <cstddef>
#include <cstdint>

struct LineStr;

enum InsertMode : uint8_t {
  at_front = 0,
  at_end = 1,
  before_current = 2,
  after_current = 3,
};

enum DeleteMode : uint8_t {
  del_first = 0,
  del_last = 1,
  del_current = 2,
  del_next = 3,
  del_prev = 4,
};

struct ListNode {
  LineStr* item = nullptr;
  ListNode* next = nullptr;
  ListNode* prev = nullptr;
};

struct List {
  ListNode* head;
  ListNode* tail;
  ListNode* cur;
  // Wide enough for any text that fits in memory: a 16-bit count would wrap
  // at 65,536 lines and then refuse every removal.
  std::size_t count;

  static List* init();

  void new_element(ListNode*& node);
  void insert(InsertMode mode, LineStr* item);
  void set_current(ListNode* node);
  void clear();
  void delete_element(DeleteMode mode);
  void remove_node(ListNode* node);
  void rewind();
  ListNode* current() const;
  ListNode* next();
  ListNode* prev();
  ListNode* first();
  ListNode* last();
  void copy_to(List* target) const;
};

// Checks the links, head, tail, cur and count against each other. Returns
// true when they agree; for tests and fuzzers, after every step.
bool checkListInvariant(const List* list);
