// The status line's input field on any key stream, at any place and length:
// it never writes outside its row, never grows the text past maxLen, and the
// row shows the text it returns.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/layout_check.h"
#include "screen/cells.h"
#include "screen/input_field.h"
#include "screen/keyboard.h"

namespace {

uint8_t Before[ScreenBytes];

void checkOtherRowsUntouched(int row) {
  const uint8_t* cells = screenMemory();
  for (int i = 0; i < ScreenBytes; ++i)
    if (i / (ScreenColumns * 2) != row - 1 && cells[i] != Before[i])
      fuzzFail("the field wrote outside its row");
}

// The row shows the text from x on, as far as the field draws it.
void checkRowShows(const std::string& text, int x, int y, int maxLen) {
  const uint8_t* row = screenMemory() + (y - 1) * ScreenColumns * 2;
  int shown = static_cast<int>(text.size()) < maxLen ? static_cast<int>(text.size()) : maxLen;
  for (int i = 0; i < shown && x + i <= ScreenColumns; ++i)
    if (row[(x + i - 1) * 2] != static_cast<uint8_t>(text[i]))
      fuzzFail("column " + std::to_string(x + i) + " does not show the text [" + printable(text) +
               "]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in{data, size, 0};
  int x = takeInRange(in, 1, 80);
  int y = takeInRange(in, 1, 25);
  int maxLen = takeInRange(in, 1, 60);
  std::string text = takeText(in, takeInRange(in, 0, 70));
  std::size_t start = text.size();
  std::vector<uint16_t> keys = takeKeys(in);
  keys.push_back(kbEnter);

  resetConsoleForTest();
  initVideoPtr();
  uint8_t* cells = screenMemory();
  for (int i = 0; i < ScreenBytes; ++i) cells[i] = static_cast<uint8_t>(i * 7);
  std::copy(cells, cells + ScreenBytes, Before);
  scriptKeys(keys);

  char last = 0;
  CharSet terminators;
  terminators.set(kbEnter);
  terminators.set(kbEsc);
  inputField(x, y, maxLen, terminators, text, last);

  if (last != kbEnter && last != kbEsc) fuzzFail("ended on a key that is no terminator");
  if (text.size() > start && text.size() > std::size_t(maxLen)) fuzzFail("text grew past maxLen");
  if (whereY() != y) fuzzFail("cursor left the field's row");
  if (whereX() < x || whereX() > 80) fuzzFail("cursor outside the field");
  checkOtherRowsUntouched(y);
  checkRowShows(text, x, y, maxLen);
  return 0;
}
