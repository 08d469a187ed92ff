// F2 and F3: the text to a file and back, with their status-line dialogs.
#pragma once

// The answer to "do you really want to load" during one F3 command.
extern bool LoadConfirmed;

// F2: asks for the name (offering FileName), asks before overwriting, and
// writes the text. The old file is replaced only by a completely written one.
void saveFile();
// F3: asks when the text has unsaved changes, loads, and redraws.
void loadCommand();
// The LOAD dialog and the reading. True when TextList now holds the file;
// on false the old text is in TextList as before.
bool loadFile();
