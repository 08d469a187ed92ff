// The character each code of the screen's cells shows, and the code that a
// typed character gives: code page 437 at the start, but a text above may
// give the codes 127-255 characters of its own (a Unix text's table).
#pragma once

#include <cstdint>

// Code now shows ch, and typing ch gives it. Only codes 127-255 change; ch
// is a character of one column.
void setCodeCharacter(uint8_t code, char32_t ch);
// Every code shows its code page 437 glyph again.
void resetCodeCharacters();

// The character a cell of that code shows, and its ASCII stand-in for a
// terminal that cannot show Unicode.
char32_t codeCharacter(uint8_t code);
char codeAscii(uint8_t code);
// The code that typing ch gives, or -1. Codes 1..31 and 127 are never
// returned: typed control characters are keys, not glyphs.
int typedCode(char32_t ch);

// Grows each time a code's character changes; the stamp of a code is the
// value it had then (0: never).
uint32_t codeCharactersStamp();
uint32_t codeCharacterStamp(uint8_t code);
