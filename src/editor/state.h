// The editor's program-wide state.
#pragma once

#include <cstdint>
#include <string>

#include "buffer/list.h"

constexpr uint8_t EditAttr = 0x07;

// While a command builds the whole text anew, where the text as the user
// knows it stands, for the emergency file when memory runs out meanwhile:
// loading, ScratchList holds it whole while a file is read into TextList;
// relaying, TextList holds its first part and the lines of ScratchList whose
// records are still there hold the rest.
enum class TextRebuild : uint8_t { none, loading, relaying };

// The editor's state: the cursor and its line, the text's name and whether
// it changed, the last key. CursorCol starts at LeftMargin, which the reset
// gives it.
struct EditorState {
  ListNode* CurrentLine = nullptr;
  int16_t CursorCol = 1;
  int16_t CursorRow = 1;
  bool Modified = false;
  // Counts every change to the text, wherever Modified is set for one.
  uint64_t TextChanges = 0;
  bool QuitRequested = false;
  uint16_t LastKey = 0;
  std::string FileName{};  // any length: a long path is kept whole
  uint8_t SavedTextAttr = EditAttr;
  TextRebuild Rebuilding = TextRebuild::none;
  // Copies of a line to change, kept from one key to the next so that
  // typing, deleting and Enter allocate nothing once they have grown.
  std::string lineWork{};   // the line editor's
  std::string enterKept{};  // Enter's: the part of the line before the cursor
};
extern EditorState Editor;

inline constexpr ListNode*& CurrentLine = Editor.CurrentLine;
inline constexpr int16_t& CursorCol = Editor.CursorCol;
inline constexpr int16_t& CursorRow = Editor.CursorRow;
inline constexpr bool& Modified = Editor.Modified;
inline constexpr uint64_t& TextChanges = Editor.TextChanges;
inline constexpr bool& QuitRequested = Editor.QuitRequested;
inline constexpr uint16_t& LastKey = Editor.LastKey;
inline constexpr std::string& FileName = Editor.FileName;
inline constexpr uint8_t& SavedTextAttr = Editor.SavedTextAttr;
inline constexpr TextRebuild& Rebuilding = Editor.Rebuilding;

// CurrentLine holds the cursor's line. TextList keeps a current node of its
// own, which is where its inserts and removals by mode take place, and the
// reflow and the reader move it as they walk; between keys it stands on
// CurrentLine. Moving the cursor to another line goes through here, which
// brings the list's node along.
void setCurrentLine(ListNode* node);
