// The one-line text editor of the status line.
#pragma once

#include <bitset>
#include <string>

#include "screen/screen_state.h"

using CharSet = std::bitset<256>;

void inputField(int x, int y, int maxLen, CharSet terminators, std::string& text, char& lastKey);
