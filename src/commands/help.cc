#include "commands/help.h"

#include "commands/dialog.h"
#include "console/console.h"
#include "editor/window.h"
#include "platform/heap.h"
#include "screen/cells.h"
#include "screen/keyboard.h"
#include "screen/region.h"

namespace {

// Each entry of the key table takes one row of the window, inside its
// borders.
constexpr int EntryCount = static_cast<int>(std::size(EditorKeys));
constexpr int HelpHeight = EntryCount + 2;
static_assert(HelpHeight <= WindowRows, "the help window fits the edit window");

constexpr int HelpWidth = HelpRight - HelpLeft + 1;
constexpr int InnerWidth = HelpWidth - 2;

// Keys shorter than their column, so that a blank follows them, and an
// action that leaves a blank before the right border (the text begins after
// the left border and a blank).
constexpr bool entriesFit() {
  for (const KeyEntry& entry : EditorKeys) {
    if (static_cast<int>(entry.keys.size()) >= KeyColumnWidth) return false;
    if (static_cast<int>(entry.action.size()) > InnerWidth - 2 - KeyColumnWidth) return false;
  }
  return true;
}
static_assert(entriesFit(), "every entry fits its row of the help window");
constexpr std::string_view Title = " MURVANE keys ";
constexpr std::string_view Prompt = " Press any key to go back to the text ";

// The box-drawing characters of code page 437: double lines.
constexpr char TopLeft = '\xC9';
constexpr char TopRight = '\xBB';
constexpr char BottomLeft = '\xC8';
constexpr char BottomRight = '\xBC';
constexpr char Across = '\xCD';
constexpr char Down = '\xBA';

// The copy of the cells the window covers, while it is open.
RegionHandle HelpCopy = nullptr;

// A row of the window: its two border characters and, between them, the
// fill with a text that begins in the row's third column.
constexpr int TextAt = 2;

std::string windowRow(char left, char fill, std::string_view text, char right) {
  std::string row(HelpWidth, fill);
  row.front() = left;
  row.back() = right;
  row.replace(TextAt, text.size(), text);
  return row;
}

void drawHelp() {
  int row = helpTop();
  writeStrAbs(HelpLeft, row, windowRow(TopLeft, Across, Title, TopRight));
  for (const KeyEntry& entry : EditorKeys) {
    writeStrAbs(HelpLeft, ++row, windowRow(Down, ' ', keyLine(entry), Down));
  }
  writeStrAbs(HelpLeft, ++row, windowRow(BottomLeft, Across, Prompt, BottomRight));
}

}  // namespace

std::span<const KeyEntry> keyTable() {
  return EditorKeys;
}

std::string keyLine(const KeyEntry& entry) {
  std::string line(entry.keys);
  line.resize(KeyColumnWidth, ' ');
  line.append(entry.action);
  return line;
}

int helpTop() {
  return 1 + (WindowRows - HelpHeight) / 2;
}

int helpBottom() {
  return helpTop() + HelpHeight - 1;
}

void helpCommand() {
  dropHelpCopy();
  int column = whereX();
  int row = whereY();
  uint8_t attribute = TextAttr;
  saveRegion(HelpLeft, helpTop(), HelpRight, helpBottom(), HelpCopy);
  TextAttr = StatusAttr;
  drawHelp();
  // On the blank that ends the prompt.
  gotoXY(HelpLeft + TextAt + static_cast<int>(Prompt.size()) - 1, helpBottom());
  getKey();
  TextAttr = attribute;
  if (HelpCopy != nullptr) {
    restoreRegion(HelpLeft, helpTop(), HelpRight, helpBottom(), HelpCopy);
  } else {
    // Without memory for the copy, the window is drawn again from the text,
    // the columns left of the margin included.
    clearWindow();
    redrawFrom(1);
  }
  gotoXY(column, row);
}

void dropHelpCopy() {
  if (HelpCopy == nullptr) return;
  heapRelease(HelpCopy, static_cast<std::size_t>(HelpWidth * HelpHeight * 2));
  HelpCopy = nullptr;
}
