// The one-line text editor of the status line.
#pragma once

#include <bitset>
#include <string>

using CharSet = std::bitset<256>;

// The code for a character that no key types (kbCharacter), or -1 when it
// has none and is not typed. Set from above, where the text's table is;
// null types none.
extern int (*FieldCharacterCode)(char32_t ch);

void inputField(int x, int y, int maxLen, CharSet terminators, std::string& text, char& lastKey);
