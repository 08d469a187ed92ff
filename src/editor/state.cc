#include "editor/state.h"

#include "buffer/line.h"
#include "editor/line_editor.h"

ListNode* CurrentLine = nullptr;
int16_t CursorCol = 1;
int16_t CursorRow = 1;
bool Modified = false;
uint64_t TextChanges = 0;
bool QuitRequested = false;
uint16_t LastKey = 0;
std::string FileName;
uint8_t SavedTextAttr = EditAttr;
TextRebuild Rebuilding = TextRebuild::none;

void resetEditorState() {
  CurrentLine = nullptr;
  CursorCol = LeftMargin;
  CursorRow = 1;
  Modified = false;
  TextChanges = 0;
  QuitRequested = false;
  LastKey = 0;
  FileName.clear();
  SavedTextAttr = EditAttr;
  Rebuilding = TextRebuild::none;
  forgetLeftOut();
}
