// The screen layer's state: where the cells lie, and how a field types a
// character that no key gives.
#pragma once

#include <cstdint>

struct ScreenState {
  // Where the grid of cells lies; set once by initVideoPtr, to the console's
  // one grid.
  uint8_t* VideoPtr = nullptr;
  // The code for a character that no key types (kbCharacter), or -1 when it
  // has none and is not typed. Set from above, where the text's table is;
  // null types none.
  int (*FieldCharacterCode)(char32_t ch) = nullptr;
};
extern ScreenState ScreenLayer;

inline constexpr uint8_t*& VideoPtr = ScreenLayer.VideoPtr;
inline constexpr auto& FieldCharacterCode = ScreenLayer.FieldCharacterCode;
