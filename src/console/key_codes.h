// Key codes, one per keystroke: the character code (1..255) for a key that
// types a character, the PC scan code times 256 for one that does not.
#pragma once

#include <cstdint>

constexpr uint16_t kbBackspace = 8;
constexpr uint16_t kbTab = 9;
constexpr uint16_t kbEnter = 13;
constexpr uint16_t kbEsc = 27;
constexpr uint16_t kbF1 = 0x3B00;
constexpr uint16_t kbF2 = 0x3C00;
constexpr uint16_t kbF3 = 0x3D00;
constexpr uint16_t kbF4 = 0x3E00;
constexpr uint16_t kbF5 = 0x3F00;
constexpr uint16_t kbF6 = 0x4000;
constexpr uint16_t kbF7 = 0x4100;
constexpr uint16_t kbF8 = 0x4200;
constexpr uint16_t kbF9 = 0x4300;
constexpr uint16_t kbF10 = 0x4400;
constexpr uint16_t kbHome = 0x4700;
constexpr uint16_t kbUp = 0x4800;
constexpr uint16_t kbPgUp = 0x4900;
constexpr uint16_t kbLeft = 0x4B00;
constexpr uint16_t kbRight = 0x4D00;
constexpr uint16_t kbEnd = 0x4F00;
constexpr uint16_t kbDown = 0x5000;
constexpr uint16_t kbPgDn = 0x5100;
constexpr uint16_t kbIns = 0x5200;
constexpr uint16_t kbDel = 0x5300;
constexpr uint16_t kbCtrlEnd = 0x7500;
constexpr uint16_t kbCtrlHome = 0x7700;
// Alt with a letter: the letter's scan code, no character.
constexpr uint16_t kbAltW = 0x1100;
constexpr uint16_t kbAltE = 0x1200;
constexpr uint16_t kbAltU = 0x1600;

// A typed character that no code stands for: the console tells which one
// (keyCharacter).
constexpr uint16_t kbCharacter = 0xFE00;
