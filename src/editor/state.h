// The editor's program-wide state.
#pragma once

#include <cstdint>
#include <string>

#include "buffer/list.h"

constexpr uint8_t EditAttr = 0x07;

extern ListNode* CurrentLine;
extern int16_t CursorCol;
extern int16_t CursorRow;
extern bool Modified;
extern bool QuitRequested;
extern uint16_t LastKey;
extern std::string FileName;  // any length: a long path is kept whole
extern uint8_t SavedTextAttr;

// Sets every program-wide variable of every subsystem to its start value
// (the line module, the editor, the commands), so that each run of the editor
// and each test starts from a clean editor. The console is set up separately.
void resetProgramState();
