// How a character sits in the columns of a terminal: most take one, which a
// code of the editor can stand for; the others cannot be edited.
#pragma once

#include <cstdint>

enum class CharClass : uint8_t {
  oneColumn,
  control,       // U+0000-U+001F and U+007F-U+009F
  twoColumns,    // East Asian wide and full-width characters, most emoji
  combining,     // marks drawn on the character before them
  noColumn,      // format characters: zero-width spaces and joiners, direction marks
  notCharacter,  // unassigned code points, noncharacters, line and paragraph separators
};

CharClass charClass(char32_t ch);
