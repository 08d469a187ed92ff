// Start-up, main loop and key dispatch; the line editor; the text window;
// Enter and moves between lines.
#pragma once

#include <cstdint>

#include "buffer/list.h"

// The whole program after the console was set up: banner, command line, the
// first text, the main loop and the exit sequence. Ends through endProgram.
[[noreturn]] void runMurvane(int argc, char** argv);

void showUsage();
void clearStatusLine();
void showKeyHelp();

uint16_t editLine(ListNode*& line);

void showLines(int startRow, ListNode* firstLine, int rowCount);

void moveUp(uint16_t key);    // kbUp, kbLeft
void moveDown(uint16_t key);  // kbDown, kbRight
void enterKey();
