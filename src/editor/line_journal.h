// The lines that one change of the text touches, kept as they were before
// it, found while the change is made: every line is taken down the moment
// before it first changes, so a wrap that runs down a long paragraph costs
// only the lines it reaches.
//
// A change touches lines from just after an anchor line on, which it leaves
// alone. The journal holds the old lines from the anchor's next one on, in
// the order they stood; the change has put in their place the lines from the
// anchor's next one up to the frontier, and the new lines right after it.
#pragma once

#include <cstddef>

#include "buffer/list.h"
#include "editor/heap_bytes.h"

struct LineJournal {
  bool active = false;
  bool broken = false;           // a line could not be kept: the change cannot be told
  bool busy = false;             // inside one of its own steps, which may allocate
  ListNode* anchor = nullptr;    // null: the lines from the head on
  ListNode* frontier = nullptr;  // the last line taken down, or the anchor
  std::size_t limit = 0;         // the most bytes of old lines it may hold
  std::size_t lines = 0;         // old lines taken down
  HeapBytes texts;               // the old lines, packed
  HeapBytes nodes;               // their nodes, null once taken out of the text
  HeapBytes fresh;               // nodes of lines the change has made
  std::size_t lastFound = 0;
};

extern LineJournal Journal;

// Starts to watch TextList for a change that leaves anchor alone.
void startJournal(ListNode* anchor, std::size_t limit);
// Stops watching; what was taken down stays until the next start.
void stopJournal();
// Gives up the change going on (no memory): gives every block back and
// takes nothing more down.
void abandonJournal();
// Gives every block back; the journal is as at the program's start.
void resetJournal();
// After a change has been told: big blocks go back to the heap.
void releaseLargeJournal();

bool isFreshLine(const ListNode* node);
// The first node after the anchor, and the node just after the last line
// that stands in the old lines' place.
ListNode* journalFirst();
ListNode* journalEnd();
