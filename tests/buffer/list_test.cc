/*
 * Exercises the doubly linked List through small tables of cases, then through a long random run
 * against a string model. Letters stand for items, so the expected state after an operation is a
 * word, a current letter and a count. LetterList builds and releases the list for each case, and
 * expectList compares that state and checks the links as well. Node pointers are compared directly
 * where equal letters could hide a mistake.
 */
#include "buffer/list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "platform/heap.h"

namespace {

// Items are letters, so a list reads as a word and its current node as one
// letter ('-' when there is none).
LineStr Letters[] = {{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}, {1, "e"},
                     {1, "f"}, {1, "g"}, {1, "h"}, {1, "i"}, {1, "j"}};

// Takes 'a' to 'j' only, since the letter is the index into Letters. The records are static and
// shared by the lists, so no test releases them.
LineStr* item(char c) {
  return &Letters[c - 'a'];
}

std::string word(const List* list) {
  std::string out;
  for (const ListNode* node = list->head; node != nullptr; node = node->next) {
    out += node->item->chars[0];
  }
  return out;
}

char current(const List* list) {
  return list->cur == nullptr ? '-' : list->cur->item->chars[0];
}

// Gives the first match from the head. '-' matches no record, so it yields null, which set_current
// takes as no current node.
ListNode* nodeOf(List* list, char c) {
  for (ListNode* node = list->head; node != nullptr; node = node->next) {
    if (node->item->chars[0] == c) return node;
  }
  return nullptr;
}

// A list of letters with the current node on one of them ('-': none).
struct LetterList {
  List* list;
  LetterList(const std::string& letters, char cur = '-') : list(List::init()) {
    for (char c : letters) list->insert(at_end, item(c));
    // Must follow the inserts, because each insert makes its new node current.
    list->set_current(nodeOf(list, cur));
  }
  ~LetterList() {
    list->clear();
    heapRelease(list, sizeof(List));
  }
  List* operator->() { return list; }
};

void expectList(LetterList& l, const std::string& letters, char cur) {
  EXPECT_EQ(word(l.list), letters);
  EXPECT_EQ(current(l.list), cur);
  EXPECT_EQ(l->count, letters.size());
  EXPECT_TRUE(checkListInvariant(l.list));
}

TEST(ListInsert, EveryModeIntoAnEmptyListMakesTheOnlyNode) {
  for (InsertMode mode : {at_front, at_end, before_current, after_current}) {
    SCOPED_TRACE(mode);
    LetterList l("");
    l->insert(mode, item('a'));
    expectList(l, "a", 'a');
    EXPECT_EQ(l->head, l->tail);
  }
}

// 'x' in the expected word marks the new node. With no current node, before_current acts as
// at_front and after_current as at_end.
TEST(ListInsert, PlacesTheNodeAndMakesItCurrent) {
  struct Case {
    const char* before;
    char cur;
    InsertMode mode;
    const char* after;
  } cases[] = {
      {"bcd", 'c', at_front, "xbcd"},       {"bcd", 'c', at_end, "bcdx"},
      {"bcd", 'c', before_current, "bxcd"}, {"bcd", 'c', after_current, "bcxd"},
      {"bcd", 'b', before_current, "xbcd"}, {"bcd", 'd', after_current, "bcdx"},
      {"bcd", '-', before_current, "xbcd"}, {"bcd", '-', after_current, "bcdx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " cur " + c.cur + " mode " + std::to_string(c.mode));
    LetterList l(c.before, c.cur);
    l->insert(c.mode, item('j'));
    std::string expected = c.after;
    // The inserted item is 'j', which no starting word contains, so "bxcd" is checked as "bjcd".
    for (char& ch : expected) ch = ch == 'x' ? 'j' : ch;
    expectList(l, expected, 'j');
  }
}

TEST(ListInsert, UnknownModeAddsNothing) {
  LetterList l("abc", 'b');
  l->insert(static_cast<InsertMode>(9), item('j'));
  expectList(l, "abc", 'b');
}

TEST(ListMoves, NextAndPrevRunOffTheEndsAndStayNull) {
  LetterList l("abc", 'c');
  EXPECT_EQ(l->next(), nullptr);
  EXPECT_EQ(l->next(), nullptr);
  EXPECT_EQ(l->prev(), nullptr);
  // Once the current node is null, neither next nor prev finds a way back into the list, so it has
  // to be set again before prev is tried at the head.
  l->set_current(nodeOf(l.list, 'a'));
  EXPECT_EQ(l->prev(), nullptr);
  EXPECT_EQ(l->prev(), nullptr);
  EXPECT_EQ(l->first(), nodeOf(l.list, 'a'));
  EXPECT_EQ(l->last(), nodeOf(l.list, 'c'));
  EXPECT_EQ(l->current(), nodeOf(l.list, 'c'));
  l->rewind();
  EXPECT_EQ(current(l.list), 'a');
  expectList(l, "abc", 'a');
}

TEST(ListMoves, EmptyListReturnsNull) {
  LetterList l("");
  EXPECT_EQ(l->first(), nullptr);
  EXPECT_EQ(l->last(), nullptr);
  EXPECT_EQ(l->next(), nullptr);
  EXPECT_EQ(l->prev(), nullptr);
  expectList(l, "", '-');
}

// The mode first moves the current node to its target, and that node is then removed. From "abcde"
// at 'c', del_prev moves to 'b', removes it and leaves 'a' current. A move off either end leaves
// no current node, so nothing is removed.
TEST(ListDelete, EveryModeRemovesTheRightNode) {
  struct Case {
    const char* before;
    char cur;
    DeleteMode mode;
    const char* after;
    char curAfter;
  } cases[] = {
      {"abcde", 'c', del_first, "bcde", 'b'},
      {"abcde", 'c', del_last, "abcd", 'd'},
      {"abcde", 'c', del_current, "abde", 'b'},  // the predecessor becomes current
      {"abcde", 'c', del_next, "abce", 'c'},
      {"abcde", 'c', del_prev, "acde", 'a'},
      {"abcde", 'a', del_current, "bcde", 'b'},  // no predecessor: the successor
      {"abcde", 'e', del_next, "abcde", '-'},    // off the tail: nothing removed
      {"abcde", 'a', del_prev, "abcde", '-'},
      {"abcde", '-', del_current, "abcde", '-'},
      {"a", 'a', del_current, "", '-'},
      {"", '-', del_first, "", '-'},
      {"abc", 'b', static_cast<DeleteMode>(7), "abc", 'b'},  // unknown mode: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " cur " + c.cur + " mode " + std::to_string(c.mode));
    LetterList l(c.before, c.cur);
    l->delete_element(c.mode);
    expectList(l, c.after, c.curAfter);
  }
}

TEST(ListRemoveNode, PrefersTheSuccessorAndRefusesStrangers) {
  struct Case {
    const char* before;
    char cur;
    char remove;  // '-': null
    const char* after;
    char curAfter;
  } cases[] = {
      {"abcde", 'c', 'c', "abde", 'd'},  // current in the middle: the successor
      {"abcde", 'e', 'e', "abcd", 'd'},  // current tail: the new tail
      {"abcde", 'b', 'd', "abce", 'b'},  // another node: cur stays
      {"a", 'a', 'a', "", '-'},         {"abc", 'b', '-', "abc", 'b'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " cur " + c.cur + " remove " + c.remove);
    LetterList l(c.before, c.cur);
    l->remove_node(c.remove == '-' ? nullptr : nodeOf(l.list, c.remove));
    expectList(l, c.after, c.curAfter);
  }
}

// Both lists hold the same item pointers, so only the identity of the node can tell a stranger
// from a member.
TEST(ListRemoveNode, NodeOfAnotherListOrOnAnEmptyListChangesNothing) {
  LetterList l("abc", 'b');
  LetterList other("abc", 'a');
  l->remove_node(other->head);
  expectList(l, "abc", 'b');
  expectList(other, "abc", 'a');
  LetterList empty("");
  empty->remove_node(other->head);
  expectList(empty, "", '-');
  expectList(other, "abc", 'a');
}

// A 16-bit count wraps to 0 at 65,536 nodes, and a list whose count reads 0
// refuses every removal, so emptied lines stayed in the text.
TEST(ListRemoveNode, WorksAroundSixtyFiveThousandNodes) {
  // In 16 bits these sizes would read 65535, 0, 1 and 0 again.
  for (std::size_t size : {65535u, 65536u, 65537u, 131072u}) {
    SCOPED_TRACE(size);
    LetterList l("");
    for (std::size_t i = 1; i < size; ++i) l->insert(at_end, item('a'));
    // The last item differs from the rest, so reading 'a' as current after the removal shows that
    // the tail went and its predecessor took over.
    l->insert(at_end, item('b'));
    EXPECT_EQ(l->count, size);
    l->remove_node(l->tail);
    EXPECT_EQ(l->count, size - 1);
    EXPECT_EQ(current(l.list), 'a');
    // Removes a node that is not current. For 65537 nodes this second removal starts at a count of
    // exactly 65536.
    l->remove_node(l->head->next);
    EXPECT_EQ(l->count, size - 2);
    EXPECT_TRUE(checkListInvariant(l.list));
  }
}

TEST(ListClear, EmptiesTheListAndLeavesItemsToTheOtherList) {
  LetterList empty("");
  empty->clear();
  expectList(empty, "", '-');

  LetterList l("abcde", 'c');
  LetterList copy("");
  // copy_to starts at the current node, so without the rewind only "cde" would be copied.
  l->rewind();
  l->copy_to(copy.list);
  l->clear();
  expectList(l, "", '-');
  expectList(copy, "abcde", 'a');
}

TEST(ListCopyTo, CopiesFromCurrentToTailSharingTheItems) {
  LetterList l("abcde", 'c');
  LetterList target("ij", 'i');
  l->copy_to(target.list);
  expectList(target, "cde", 'c');
  EXPECT_EQ(target->cur, target->head);
  EXPECT_EQ(target->head->item, nodeOf(l.list, 'c')->item);
  expectList(l, "abcde", 'c');

  // With no current node there is nothing to copy, yet the target's old contents are still
  // dropped.
  l->set_current(nullptr);
  l->copy_to(target.list);
  expectList(target, "", '-');
}

// Each fault is undone before the next is made, so each failed check has one cause, and the list
// is whole again when the destructor clears it.
TEST(ListInvariant, ReportsBrokenLinks) {
  LetterList l("abc", 'b');
  EXPECT_TRUE(checkListInvariant(l.list));
  ListNode* middle = l->head->next;
  middle->prev = nullptr;
  EXPECT_FALSE(checkListInvariant(l.list));
  middle->prev = l->head;
  l->count = 4;
  EXPECT_FALSE(checkListInvariant(l.list));
  l->count = 3;
  l->tail->next = l->head;  // a cycle must be reported, not followed
  EXPECT_FALSE(checkListInvariant(l.list));
  l->tail->next = nullptr;
  ListNode stranger{nullptr, nullptr, nullptr};
  l->cur = &stranger;
  EXPECT_FALSE(checkListInvariant(l.list));
  l->cur = middle;
  EXPECT_TRUE(checkListInvariant(l.list));
}

// The list against a plain model of it (letters and a current index, -1 for
// none) over long random runs of every operation.
struct Model {
  std::string letters;
  int cur = -1;

  void insert(InsertMode mode, char c) {
    int at = 0;
    if (letters.empty())
      at = 0;
    else if (mode == at_front)
      at = 0;
    else if (mode == at_end)
      at = static_cast<int>(letters.size());
    else if (mode == before_current)
      at = cur < 0 ? 0 : cur;
    else
      at = cur < 0 ? static_cast<int>(letters.size()) : cur + 1;
    letters.insert(letters.begin() + at, c);
    cur = at;
  }
  // After the erase the successor has slid into index at. Removing index 2 of "abcde" leaves
  // "abde": the current index is 2 ('d') if the successor is preferred, otherwise 1 ('b'). At an
  // end with no neighbour on the preferred side, the other neighbour is taken.
  void remove(int at, bool preferNext) {
    letters.erase(letters.begin() + at);
    int size = static_cast<int>(letters.size());
    if (size == 0)
      cur = -1;
    else if (preferNext)
      cur = at < size ? at : at - 1;
    else
      cur = at > 0 ? at - 1 : 0;
  }
  // Moves the index first and removes afterwards, as delete_element does. del_current matches none
  // of the moves and removes where the index stands; -1 removes nothing.
  void remove(DeleteMode mode) {
    int size = static_cast<int>(letters.size());
    if (mode == del_first) cur = size ? 0 : -1;
    if (mode == del_last) cur = size - 1;
    if (mode == del_next && cur >= 0) cur = cur + 1 < size ? cur + 1 : -1;
    if (mode == del_prev && cur >= 0) cur = cur - 1;
    if (cur >= 0) remove(cur, false);
  }
};

TEST(ListModel, RandomOperationsAgreeWithAPlainModel) {
  // The fixed seed repeats the same run each time, so a failing step can be reproduced.
  std::mt19937 rng(77);
  LetterList l("");
  Model model;
  for (int step = 0; step < 20000; ++step) {
    // Inserts take four draws in ten and removals at most three, so the list tends to grow until
    // one of the rare clears. A draw of 6 on an empty list does nothing, which also keeps the
    // modulo by size from dividing by zero.
    int op = static_cast<int>(rng() % 10);
    int size = static_cast<int>(model.letters.size());
    char c = static_cast<char>('a' + rng() % 10);
    if (op < 4) {
      auto mode = static_cast<InsertMode>(rng() % 4);
      l->insert(mode, item(c));
      model.insert(mode, c);
    } else if (op < 6) {
      auto mode = static_cast<DeleteMode>(rng() % 5);
      l->delete_element(mode);
      model.remove(mode);
    } else if (op == 6 && size > 0) {
      int at = static_cast<int>(rng() % size);
      ListNode* node = l->head;
      for (int i = 0; i < at; ++i) node = node->next;
      // Has to be noted before remove_node, which changes the current node and takes this one out
      // of the list.
      bool wasCurrent = node == l->cur;
      l->remove_node(node);
      int keep = model.cur;
      model.remove(at, true);
      // The model's remove always moves the index to a neighbour, so it is put back when another
      // node was removed. It drops by one if that node stood before it: with current 4, removing 2
      // gives 3, while current 1 stays 1.
      if (!wasCurrent) model.cur = keep > at ? keep - 1 : keep;
    } else if (op == 7) {
      if (rng() % 2) {
        l->next();
        if (model.cur >= 0) model.cur = model.cur + 1 < size ? model.cur + 1 : -1;
      } else {
        l->prev();
        if (model.cur >= 0) model.cur -= 1;
      }
    } else if (op == 8) {
      l->rewind();
      model.cur = size ? 0 : -1;
    } else if (op == 9 && rng() % 50 == 0) {
      l->clear();
      model = Model{};
    }
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
    // Comes before word, which follows next until null and would never end on a cycle.
    ASSERT_TRUE(checkListInvariant(l.list));
    ASSERT_EQ(word(l.list), model.letters);
    // Letters repeat in this run, so the current node is checked by its position and not by its
    // letter.
    ListNode* expected = l->head;
    for (int i = 0; i < model.cur; ++i) expected = expected->next;
    ASSERT_EQ(l->cur, model.cur < 0 ? nullptr : expected);
  }
}

}  // namespace
