#include "editor/line_editor.h"

#include <algorithm>
#include <string>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/console.h"
#include "editor/history.h"
#include "editor/keys.h"
#include "editor/state.h"
#include "editor/window.h"
#include "platform/heap.h"
#include "reflow/reflow.h"
#include "screen/cells.h"
#include "screen/keyboard.h"
#include "screen/region.h"

namespace {

// Column of the line's last visible character (LeftMargin - 1 when it has
// none).
int lastColumn() {
  return LeftMargin + visibleLength(lineView(CurrentLine)) - 1;
}

bool endsParagraph(const ListNode* node) {
  return hasParagraphMark(lineView(node));
}

int lengthOf(const ListNode* node) {
  return static_cast<int>(lineView(node).size());
}

int cursorPosition() {
  return CursorCol - LeftMargin + 1;
}

bool cursorFitsLine() {
  int last = lastColumn();
  return LeftMargin < RightMargin && LeftMargin <= CursorCol && CursorCol <= last + 1 &&
         CursorCol <= RightMargin + 1;
}

// A copy of a line's text to change.
std::string& workText(const ListNode* node) {
  std::string& text = Editor.lineWork;
  text.assign(lineView(node));
  return text;
}

void pullUp(ListNode* node) {
  int removed = 0;
  reflowUp(node, removed);
}

// Makes node current in window row row, scrolling the window when the row
// lies outside it; returns how many rows the window scrolled up (negative:
// down).
int placeCursorLine(ListNode* node, int row) {
  int shift = row > WindowRows ? row - WindowRows : (row < 1 ? row - 1 : 0);
  for (int i = 0; i < shift; ++i) scrollWindowUp();
  for (int i = 0; i > shift; --i) scrollWindowDown();
  setCurrentLine(node);
  CursorRow = static_cast<int16_t>(row - shift);
  return shift;
}

// A soft line ends in a line break that holds no character, so the cursor
// may stand past its last character; the line after it then takes the cursor.
ListNode* nextRowLine(ListNode* node) {
  if (node->next == nullptr) {
    TextList->set_current(node);
    insertNewLine(after_current, "");
  }
  return node->next;
}

// --- moving along the line -------------------------------------------------

bool moveRight() {
  int last = lastColumn();
  bool atEnd = endsParagraph(CurrentLine) ? CursorCol > last : CursorCol >= last;
  if (atEnd) return false;
  ++CursorCol;
  return true;
}

bool moveLeft() {
  if (CursorCol <= LeftMargin) return false;
  --CursorCol;
  return true;
}

void moveToStart() {
  CursorCol = LeftMargin;
}

void moveToEnd() {
  int last = lastColumn();
  CursorCol =
      static_cast<int16_t>(endsParagraph(CurrentLine) ? last + 1 : std::max(last, +LeftMargin));
}

// --- deleting ----------------------------------------------------------------

// A last soft line that a deletion has emptied is removed: the cursor goes to
// the end of the line above, where Up would take it, and the window is drawn
// again from there, so that no row still shows the removed line. The text's
// only line stays, and its row shows it emptied.
void dropEmptyLastLine() {
  ListNode* above = CurrentLine->prev;
  if (above == nullptr) {
    showLines(CursorRow, CurrentLine, WindowRows);
    return;
  }
  removeTextLine(CurrentLine);
  setCurrentLine(above);
  CursorCol = static_cast<int16_t>(endColumn(CurrentLine));
  if (CursorRow > 1) --CursorRow;
  showLines(CursorRow, CurrentLine, WindowRows);
}

// The cursor stands past the end of a soft line: the character under it is
// the first one of the next line.
void deleteAfterSoftLine() {
  ListNode* next = CurrentLine->next;
  if (next == nullptr) return;
  std::string& text = workText(next);
  if (hasParagraphMark(text) && visibleLength(text) == 0) {
    if (next->next == nullptr) return;  // the text's last paragraph sign stays
    text.clear();
  } else {
    text.erase(0, 1);
  }
  if (text.empty()) {
    removeTextLine(next);
  } else {
    setLineText(next, text);
  }
  TextList->set_current(CurrentLine);
  pullUp(CurrentLine->next);
  showLines(CursorRow, CurrentLine, WindowRows);
}

void deleteOnParagraphLine() {
  std::string& text = workText(CurrentLine);
  int p = cursorPosition();
  if (CursorCol <= lastColumn()) {
    text.erase(p - 1, 1);
    setLineText(CurrentLine, text);
    showLines(CursorRow, CurrentLine, 1);
    return;
  }
  ListNode* next = CurrentLine->next;
  if (next == nullptr) return;
  if (visibleLength(text) == 0) {
    removeTextLine(CurrentLine);
    setCurrentLine(next);
  } else {
    setLineText(CurrentLine, std::string_view(text).substr(0, p - 1));
    pullUp(next);
  }
  showLines(CursorRow, CurrentLine, WindowRows);
}

void deleteOnSoftLine() {
  std::string& text = workText(CurrentLine);
  int p = cursorPosition();
  if (text.empty() && CurrentLine->next == nullptr) {
    dropEmptyLastLine();
    return;
  }
  if (p > static_cast<int>(text.size())) {
    deleteAfterSoftLine();
    return;
  }
  text.erase(p - 1, 1);
  setLineText(CurrentLine, text);
  if (text.empty()) {
    if (CurrentLine->next == nullptr) {
      dropEmptyLastLine();
      return;
    }
    ListNode* next = CurrentLine->next;
    removeTextLine(CurrentLine);
    setCurrentLine(next);
  } else if (CurrentLine->next != nullptr) {
    pullUp(CurrentLine->next);
  }
  showLines(CursorRow, CurrentLine, WindowRows);
}

void deleteAtCursor() {
  if (endsParagraph(CurrentLine)) {
    deleteOnParagraphLine();
  } else {
    deleteOnSoftLine();
  }
}

// Backspace at LeftMargin: the character before the cursor is the last one
// of the line above (its paragraph mark, or the blank it was wrapped at).
void joinWithLineAbove() {
  ListNode* lower = CurrentLine;
  ListNode* above = lower->prev;
  if (above == nullptr) return;
  std::string_view text = lineView(above);
  int visible = visibleLength(text);
  bool paragraph = hasParagraphMark(text);
  if (CursorRow > 1) --CursorRow;
  if ((paragraph && visible == 0) || (!paragraph && visible <= 1)) {
    // The cursor stays on its line; only the one above goes.
    removeTextLine(above);
    setCurrentLine(lower);
  } else {
    int keep = paragraph ? visible : visible - 1;
    setLineText(above, text.substr(0, keep));
    CursorCol = static_cast<int16_t>(LeftMargin + keep);
    setCurrentLine(above);
    pullUp(lower);
  }
  showLines(CursorRow, CurrentLine, WindowRows);
}

void deletion(uint16_t key) {
  Modified = true;
  ++TextChanges;
  if (key == kbDel) {
    deleteAtCursor();
  } else if (moveLeft()) {
    deleteAtCursor();
  } else {
    joinWithLineAbove();
  }
}

// --- typing --------------------------------------------------------------------

// Where a typed character ends up: its line, its position in that line, and
// the window row of that line before any scrolling.
struct TypedPlace {
  ListNode* line;
  int position;
  int row;
};

// The reflow only moves line breaks, so the typed character is found again
// by counting characters from the line above the cursor line, which the
// reflow never removes.
TypedPlace findTyped(ListNode* start, int startRow, int offset) {
  TypedPlace place{start, offset, startRow};
  while (place.position > lengthOf(place.line) && place.line->next != nullptr) {
    place.position -= lengthOf(place.line);
    place.line = place.line->next;
    ++place.row;
  }
  return place;
}

// Puts the character into the line and lets the reflow lay the paragraph out
// again. Returns whether words moved up into the line above, and sets pushed
// to the count of lines below that changed.
bool layOutTyped(const std::string& text, int& pushed) {
  int removed = 0;
  pushed = 0;
  if (static_cast<int>(text.size()) <= LineCapacity) {
    setLineText(CurrentLine, text);
    if (reflowUp(CurrentLine, removed) > 0) return true;
    pushed = reflowDown(CurrentLine, text);
    return false;
  }
  // A full record cannot take one more character: the paragraph is laid out
  // from the longer text at once, so nothing is cut off.
  pushed = reflowDown(CurrentLine, text);
  TextList->set_current(CurrentLine);
  return reflowUp(CurrentLine, removed) > 0;
}

void typeChar(char c) {
  Modified = true;
  noteTyped(static_cast<uint8_t>(c));
  ++TextChanges;
  ListNode* above = CurrentLine->prev;
  ListNode* oldLine = CurrentLine;
  int oldRow = CursorRow;
  std::string& text = workText(CurrentLine);
  int at = std::min(cursorPosition() - 1, static_cast<int>(text.size()));
  text.insert(text.begin() + at, c);
  int offset = (above != nullptr ? lengthOf(above) : 0) + at + 1;

  int pushed = 0;
  bool movedUp = layOutTyped(text, pushed);
  TypedPlace place =
      above != nullptr ? findTyped(above, oldRow - 1, offset) : findTyped(oldLine, oldRow, offset);
  int column = LeftMargin + place.position;
  bool softEnd = place.position == lengthOf(place.line) && !endsParagraph(place.line);
  // A typed blank that went up with the start of a word leaves the cursor at
  // the start of the line below, in front of the rest of that word. A typed
  // character that stayed on its own line keeps the cursor just after it,
  // even when something before it went up. Past column 80 the cursor goes on
  // at the start of the next row.
  bool wentUp = movedUp && place.row < oldRow;
  if ((wentUp && softEnd && place.line->next != nullptr) || (softEnd && column > ScreenColumns)) {
    place.line = nextRowLine(place.line);
    ++place.row;
    column = LeftMargin;
  }
  bool sameRowOnly = !movedUp && pushed == 0;
  if (sameRowOnly) showLines(oldRow, oldLine, 1);
  int shift = placeCursorLine(place.line, place.row);
  CursorCol = static_cast<int16_t>(column);
  if (!sameRowOnly) {
    redrawFrom((movedUp ? oldRow - 1 : oldRow) - shift);
  } else if (CurrentLine != oldLine) {
    showLines(CursorRow, CurrentLine, 1);
  }
}

// --- characters that cannot go in ---------------------------------------------

// What row 25 says about the characters left out of the text, until the
// next key that does not belong to the same paste; the row as it was before
// waits in keyHelp.
struct LeftOut {
  int count = 0;
  bool pasted = false;
  std::string first;  // why the first one could not go in
  RegionHandle keyHelp = nullptr;
};

LeftOut Left;

void showLeftOut() {
  std::string message = "Not typed: " + Left.first;
  if (Left.pasted)
    message = "Paste: " + std::to_string(Left.count) + " left out" +
              (Left.count > 1 ? ", the first: " : ": ") + Left.first;
  uint8_t attr = TextAttr;
  TextAttr = cellAttr(1, ScreenRows);
  writeStrAbs(1, ScreenRows, repeatChar(' ', ScreenColumns));
  writeStrAbs(1, ScreenRows, message.substr(0, ScreenColumns));
  TextAttr = attr;
}

void leaveOut(const std::string& reason) {
  if (Left.count == 0) {
    saveRegion(1, ScreenRows, ScreenColumns, ScreenRows, Left.keyHelp);
    Left.pasted = keyPasted();
    Left.first = reason;
  }
  ++Left.count;
  showLeftOut();
}

// The key that ends what row 25 says.
void endLeftOut() {
  if (Left.count == 0 || (Left.pasted && keyPasted())) return;
  restoreRegion(1, ScreenRows, ScreenColumns, ScreenRows, Left.keyHelp);
  Left = LeftOut{};
}

// A character that no key types: it goes in with the code it has or is
// given, or is left out, and row 25 says why.
void typeCharacter(char32_t ch) {
  std::string reason;
  int code = typedCharacterCode(ch, reason);
  if (code >= 0) {
    typeChar(static_cast<char>(code));
  } else {
    leaveOut(reason);
  }
}

// Typing, Backspace, Del and Enter change the text; any other key ends the
// run of changes that makes one step of the history.
bool editsText(uint16_t key) {
  return key == kbDel || key == kbCharacter || (!isExtendedKey(key) && key != kbEsc);
}

// --- the keys ---------------------------------------------------------------

// The routines of the keys that the line editor acts on; false ends the
// line editor and hands the key to the main loop.
bool rightKey(uint16_t) {
  return moveRight();
}
bool leftKey(uint16_t) {
  return moveLeft();
}
bool deleteKey(uint16_t key) {
  beginEdit(key == kbDel ? EditKind::del : EditKind::backspace);
  deletion(key);
  endEdit();
  return true;
}
// A routine that needs no key and keeps the line editor going (undo and redo
// with no step to take do nothing).
template <auto Routine>
bool staysOnLine(uint16_t) {
  Routine();
  return true;
}

struct LineKeyBinding {
  uint16_t key;
  bool (*act)(uint16_t key);
};

constexpr LineKeyBinding LineKeys[] = {
    {kbRight, rightKey},
    {kbLeft, leftKey},
    {kbHome, staysOnLine<moveToStart>},
    {kbEnd, staysOnLine<moveToEnd>},
    {kbBackspace, deleteKey},
    {kbDel, deleteKey},
    {kbAltU, staysOnLine<undoStep>},
    {kbAltE, staysOnLine<redoStep>},
};
static_assert(bindsExactly(LineKeys, reachesLineEditor),
              "the line editor acts on exactly its keys of the key table");

// Handles one key; returns false when the key ends the line editor.
bool handleKey(uint16_t key) {
  if (!editsText(key)) endEditRun();
  if (handledBy(key, KeyHandler::mainLoop)) return false;
  if (const LineKeyBinding* binding = bindingFor(LineKeys, key)) return binding->act(key);
  if (key == kbCharacter) {
    beginEdit(EditKind::letter);
    typeCharacter(keyCharacter());
    endEdit();
  } else if (!isExtendedKey(key)) {
    beginEdit(key == ' ' ? EditKind::blank : EditKind::letter);
    typeChar(keyChar(key));
    endEdit();
  }
  return true;
}

}  // namespace

int endColumn(const ListNode* node) {
  int n = static_cast<int>(lineView(node).size());
  int end = hasParagraphMark(lineView(node)) ? LeftMargin + n - 2 : LeftMargin + n - 1;
  return std::max(end, +LeftMargin);
}

void forgetLeftOut() {
  if (Left.keyHelp != nullptr) heapRelease(Left.keyHelp, ScreenColumns * 2);
  Left = LeftOut{};
}

uint16_t editLine(ListNode*& line) {
  CurrentLine = line;
  if (CurrentLine == nullptr || !cursorFitsLine()) return 0;
  showLines(CursorRow, CurrentLine, 1);
  uint16_t key = 0;
  do {
    gotoXY(CursorCol, CursorRow);
    key = getKey();
    endLeftOut();
  } while (handleKey(key));
  line = CurrentLine;
  return key;
}
