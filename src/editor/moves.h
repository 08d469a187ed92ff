// Enter and the moves between lines, done by the main loop for the keys that
// the line editor returns.
#pragma once

#include <cstdint>

void moveUp(uint16_t key);    // kbUp, kbLeft
void moveDown(uint16_t key);  // kbDown, kbRight
void enterKey();

// A page is the window less one line, so one line of the old window stays in
// sight. The window moves with the cursor, but never so far that it would
// leave the text's last line above row 24 (or its first line below row 1);
// what the window cannot take, the cursor makes up within it.
void pageDown();  // kbPgDn
void pageUp();    // kbPgUp
// The start of the first line and the end of the last one. Only the cursor
// moves when that line is already in the window.
void textStart();  // kbCtrlHome
void textEnd();    // kbCtrlEnd
