// Enter and the moves between lines, done by the main loop for the keys that
// the line editor returns.
#pragma once

#include <cstdint>

void moveUp(uint16_t key);    // kbUp, kbLeft
void moveDown(uint16_t key);  // kbDown, kbRight
void enterKey();
