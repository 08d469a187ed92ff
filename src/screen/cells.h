// Direct writes into the screen's character cells, each with TextAttr.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen_state.h"

constexpr uint8_t BlankGlyph = 250;
constexpr uint8_t ParagraphGlyph = 20;

// Sets VideoPtr to the console's one grid.
void initVideoPtr();

// Window coordinates.
void writeStr(int x, int y, std::string_view text);
void writeStrVisible(int x, int y, std::string_view text);
void writeStrMax(int x, int y, std::string_view text, int limit);
void writeStrVisibleMax(int x, int y, std::string_view text, int limit);
void writeChar(int x, int y, char ch);
void writeCharVisible(int x, int y, char ch);
// Screen coordinates.
void writeStrAbs(int x, int y, std::string_view text);

std::string repeatChar(char ch, int n);
uint8_t minByte(uint8_t a, uint8_t b);

// A cell of the grid, screen coordinates (for tests and the renderer).
uint8_t cellChar(int column, int row);
uint8_t cellAttr(int column, int row);
