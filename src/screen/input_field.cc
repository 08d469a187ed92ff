/*
 * Edits the caller's string in place, one key per turn of inputField's loop, until a key in
 * terminators arrives and is handed back in lastKey. The other keys go to specialKey, backspace or
 * typeChar, which change the text, redraw it and move pos; the cursor follows at the top of the
 * next turn. Edits stay in the string whichever key ends the field.
 */
#include "screen/input_field.h"

#include "console/console.h"
#include "screen/cells.h"
#include "screen/keyboard.h"

namespace {

// pos counts from 1; length + 1 stands after the last character.
struct Field {
  int x;
  int y;
  int maxLen;
  std::string& text;
  int pos;
  bool insert;
};

int length(const Field& f) {
  return static_cast<int>(f.text.size());
}

void redrawAfterRemoval(const Field& f) {
  writeStrMax(f.x, f.y, f.text, f.maxLen);
  // The text is now one shorter, so its old last character is still on screen: after "abc" at x 10
  // loses one, the blank goes to column 12.
  writeStr(f.x + length(f), f.y, " ");
}

void removeAt(Field& f, int pos) {
  f.text.erase(static_cast<std::size_t>(pos - 1), 1);
  redrawAfterRemoval(f);
}

void typeChar(Field& f, char ch);

void specialKey(Field& f, uint16_t key) {
  int len = length(f);
  switch (key) {
    case kbHome:
      f.pos = 1;
      break;
    case kbEnd:
      if (len > 0) f.pos = len + 1;
      break;
    case kbLeft:
      if (len > 0 && f.pos > 1) --f.pos;
      break;
    case kbRight:
      if (len > 0 && f.pos <= len) ++f.pos;
      break;
    case kbIns:
      f.insert = !f.insert;
      f.insert ? cursorNormal() : cursorBlock();
      break;
    case kbDel:
      if (len > 0 && f.pos <= len) removeAt(f, f.pos);
      break;
    case kbCharacter:
      if (int code = FieldCharacterCode ? FieldCharacterCode(keyCharacter()) : -1; code >= 0)
        typeChar(f, static_cast<char>(code));
      break;
    default:
      break;
  }
}

void backspace(Field& f) {
  if (length(f) == 0 || f.pos <= 1) return;
  // With pos 3 in "abc" this removes b, and pos then drops to 2 to stay in front of c.
  removeAt(f, f.pos - 1);
  --f.pos;
}

void typeChar(Field& f, char ch) {
  if (f.insert) {
    if (length(f) >= f.maxLen) return;
    f.text.insert(static_cast<std::size_t>(f.pos - 1), 1, ch);
    writeStrMax(f.x, f.y, f.text, f.maxLen);
    ++f.pos;
  } else {
    // Overwriting never lengthens the text: a character typed after the end is dropped.
    if (f.pos > length(f)) return;
    f.text[static_cast<std::size_t>(f.pos - 1)] = ch;
    writeChar(f.x + f.pos - 1, f.y, ch);
    ++f.pos;
  }
}

// A field whose text runs past the window's edge keeps its text whole; the
// cursor waits in the last column, where the user still sees it.
void placeCursor(const Field& f) {
  int width = windowRight() - windowLeft() + 1;
  int column = f.x + f.pos - 1;
  gotoXY(column > width ? width : column, f.y);
}

}  // namespace

void inputField(int x, int y, int maxLen, CharSet terminators, std::string& text, char& lastKey) {
  // Texts hold at most 255 characters.
  if (maxLen > 255) maxLen = 255;
  Field f{x, y, maxLen, text, 1, true};
  writeStrMax(x, y, text, maxLen);
  cursorNormal();
  for (;;) {
    placeCursor(f);
    uint16_t key = readKeyCode();
    // The terminators are characters; a key without one has character 0.
    uint8_t ch = isExtendedKey(key) ? 0 : static_cast<uint8_t>(key);
    // Tested before any editing, so a terminator never reaches the text; with 0 in the set, any
    // extended key ends the field.
    if (terminators.test(ch)) {
      lastKey = static_cast<char>(ch);
      return;
    }
    if (isExtendedKey(key)) {
      specialKey(f, key);
    } else if (ch == kbBackspace) {
      backspace(f);
    } else {
      typeChar(f, static_cast<char>(ch));
    }
  }
}
