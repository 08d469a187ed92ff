/*
 * Holds the single editor state and keeps both current-line pointers in step.
 */
#include "editor/state.h"

#include "buffer/line.h"

EditorState Editor;

void setCurrentLine(ListNode* node) {
  CurrentLine = node;
  TextList->set_current(node);
}
