#include "screen/input_field.h"

#include "console/console.h"
#include "screen/cells.h"
#include "screen/keyboard.h"

namespace {

constexpr uint8_t ScanHome = scanCodeOf(kbHome);
constexpr uint8_t ScanLeft = scanCodeOf(kbLeft);
constexpr uint8_t ScanRight = scanCodeOf(kbRight);
constexpr uint8_t ScanEnd = scanCodeOf(kbEnd);
constexpr uint8_t ScanIns = scanCodeOf(kbIns);
constexpr uint8_t ScanDel = scanCodeOf(kbDel);
constexpr uint8_t ScanCharacter = scanCodeOf(kbCharacter);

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
  writeStr(f.x + length(f), f.y, " ");
}

void removeAt(Field& f, int pos) {
  f.text.erase(static_cast<std::size_t>(pos - 1), 1);
  redrawAfterRemoval(f);
}

void typeChar(Field& f, char ch);

void specialKey(Field& f, uint8_t scan) {
  int len = length(f);
  switch (scan) {
    case ScanHome:
      f.pos = 1;
      break;
    case ScanEnd:
      if (len > 0) f.pos = len + 1;
      break;
    case ScanLeft:
      if (len > 0 && f.pos > 1) --f.pos;
      break;
    case ScanRight:
      if (len > 0 && f.pos <= len) ++f.pos;
      break;
    case ScanIns:
      f.insert = !f.insert;
      f.insert ? cursorNormal() : cursorBlock();
      break;
    case ScanDel:
      if (len > 0 && f.pos <= len) removeAt(f, f.pos);
      break;
    case ScanCharacter:
      if (int code = FieldCharacterCode ? FieldCharacterCode(keyCharacter()) : -1; code >= 0)
        typeChar(f, static_cast<char>(code));
      break;
    default:
      break;
  }
}

void backspace(Field& f) {
  if (length(f) == 0 || f.pos <= 1) return;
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
    uint8_t ch = readKey();
    if (terminators.test(ch)) {
      lastKey = static_cast<char>(ch);
      return;
    }
    if (ch == 0) {
      specialKey(f, readKey());
    } else if (ch == kbBackspace) {
      backspace(f);
    } else {
      typeChar(f, static_cast<char>(ch));
    }
  }
}
