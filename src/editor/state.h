// The editor's program-wide state.
#pragma once

#include <cstdint>
#include <string>

#include "buffer/list.h"

constexpr uint8_t EditAttr = 0x07;

extern ListNode* CurrentLine;
extern int16_t CursorCol;
extern int16_t CursorRow;
extern bool Modified;
// Counts every change to the text, wherever Modified is set for one.
extern uint64_t TextChanges;
extern bool QuitRequested;
extern uint16_t LastKey;
extern std::string FileName;  // any length: a long path is kept whole
extern uint8_t SavedTextAttr;

// While a command builds the whole text anew, where the text as the user
// knows it stands, for the emergency file when memory runs out meanwhile:
// loading, ScratchList holds it whole while a file is read into TextList;
// relaying, TextList holds its first part and the lines of ScratchList whose
// records are still there hold the rest.
enum class TextRebuild : uint8_t { none, loading, relaying };
extern TextRebuild Rebuilding;

// Sets the editor's program-wide variables above to their start values;
// CursorCol starts at LeftMargin, so the margins are set first.
void resetEditorState();
