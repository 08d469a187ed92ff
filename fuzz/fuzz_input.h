// Reads a fuzzer's bytes as the parts of a test case: small numbers, texts
// and key codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FuzzInput {
  const uint8_t* data;
  std::size_t size;
  std::size_t at;
};

bool inputLeft(const FuzzInput& in);
// The next byte, or 0 once the input is used up.
uint8_t takeByte(FuzzInput& in);
// A number in low..high from the next byte.
int takeInRange(FuzzInput& in, int low, int high);
// The next count bytes (fewer at the end of the input).
std::string takeText(FuzzInput& in, std::size_t count);
std::string takeRest(FuzzInput& in);

// Margins of any width from 2 to 80, anywhere within columns 1..80.
void takeMargins(FuzzInput& in, int& left, int& right);

// One key from the bytes: most bytes are the character they hold; a few
// stand for the special keys the editor names, and one escape byte makes the
// next two bytes any key code at all.
uint16_t takeKey(FuzzInput& in);
std::vector<uint16_t> takeKeys(FuzzInput& in);
