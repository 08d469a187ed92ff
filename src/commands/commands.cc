/*
 * Returns the load, margin, search and help state to its start, freeing any help copy still held.
 */
#include "commands/commands.h"

void resetCommandState() {
  LoadConfirmed = false;
  TextFileStamp = FileStamp{};
  MarginChanged = false;
  SearchPattern.clear();
  PatternLength = 0;
  SkipTable.fill(0);
  BlockLength = 0;
  BlockStart = nullptr;
  MatchPos = 0;
  LastSearch.clear();
  LastMatch = MatchMemory{};
  dropHelpCopy();
}
