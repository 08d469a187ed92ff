// remove_node proves membership by walking the list's own links from its
// ends and from its current node at once; whichever walk meets the node
// first, the result must be the same as a walk from the head.
#include <gtest/gtest.h>

#include <string>

#include "buffer/line.h"
#include "buffer/list.h"
#include "platform/heap.h"

namespace {

LineStr Letters[] = {{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"},
                     {1, "e"}, {1, "f"}, {1, "g"}, {1, "h"}};

std::string word(const List* list) {
  std::string out;
  for (const ListNode* node = list->head; node != nullptr; node = node->next) {
    out += node->item->chars[0];
  }
  return out;
}

List* letterList(const std::string& letters) {
  List* list = List::init();
  for (char c : letters) list->insert(at_end, &Letters[c - 'a']);
  return list;
}

ListNode* nodeAt(List* list, int index) {
  ListNode* node = list->head;
  for (int i = 0; i < index && node != nullptr; ++i) node = node->next;
  return node;
}

void dropList(List* list) {
  list->clear();
  heapRelease(list, sizeof(List));
}

char currentLetter(const List* list) {
  return list->cur == nullptr ? '-' : list->cur->item->chars[0];
}

// The current node after removing the node at index, as a walk from the head
// would leave it: the successor is preferred for the current node itself.
char expectedCurrent(const std::string& letters, int curIndex, int removed) {
  if (curIndex < 0) return '-';
  if (curIndex != removed) return letters[curIndex];
  if (removed + 1 < static_cast<int>(letters.size())) return letters[removed + 1];
  return removed > 0 ? letters[removed - 1] : '-';
}

TEST(ListMembership, RemovesEveryNodeWhereverTheCurrentNodeStands) {
  const std::string letters = "abcdefg";
  int size = static_cast<int>(letters.size());
  for (int curIndex = -1; curIndex < size; ++curIndex) {
    for (int removed = 0; removed < size; ++removed) {
      SCOPED_TRACE("current " + std::to_string(curIndex) + ", removed " + std::to_string(removed));
      List* list = letterList(letters);
      list->set_current(curIndex < 0 ? nullptr : nodeAt(list, curIndex));
      list->remove_node(nodeAt(list, removed));
      std::string left = letters;
      left.erase(removed, 1);
      EXPECT_EQ(word(list), left);
      EXPECT_EQ(list->count, left.size());
      EXPECT_EQ(currentLetter(list), expectedCurrent(letters, curIndex, removed));
      EXPECT_TRUE(checkListInvariant(list));
      dropList(list);
    }
  }
}

TEST(ListMembership, RefusesANodeOfAnotherListWhereverTheCurrentNodeStands) {
  List* other = letterList("abc");
  for (int curIndex = -1; curIndex < 5; ++curIndex) {
    for (int foreign = 0; foreign < 3; ++foreign) {
      SCOPED_TRACE("current " + std::to_string(curIndex) + ", foreign " + std::to_string(foreign));
      List* list = letterList("defgh");
      list->set_current(curIndex < 0 ? nullptr : nodeAt(list, curIndex));
      ListNode* cur = list->cur;
      list->remove_node(nodeAt(other, foreign));
      EXPECT_EQ(word(list), "defgh");
      EXPECT_EQ(list->cur, cur);
      EXPECT_EQ(list->count, 5u);
      dropList(list);
    }
  }
  EXPECT_EQ(word(other), "abc");
  dropList(other);
}

}  // namespace
