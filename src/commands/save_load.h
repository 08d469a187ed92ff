// F2 and F3: the text to a file and back, with their status-line dialogs.
#pragma once

#include <string>

#include "platform/files.h"

// The state of F2 and F3.
struct SaveLoadState {
  // The answer to "do you really want to load" during one F3 command.
  bool LoadConfirmed = false;
  // The text's own file as it was on disk when the text was read from it or
  // last written to it; no path for a text that has no file yet.
  FileStamp TextFileStamp;
};
extern SaveLoadState SaveLoad;
inline constexpr bool& LoadConfirmed = SaveLoad.LoadConfirmed;
inline constexpr FileStamp& TextFileStamp = SaveLoad.TextFileStamp;

// The question that F2 asks before it overwrites the text's own file that
// another program changed: "NAME was changed by another program since it was
// read. Overwrite (Y/N) ?", or as near to that as row 25 allows.
std::string changedQuestion(const std::string& name);

// F2: asks for the name (offering FileName), asks before overwriting, and
// writes the text. The old file is replaced only by a completely written one.
// Before the text's own file is overwritten, F2 says when another program
// changed it since; in Unix text the unchanged file is written without a
// question. The copies of old texts that earlier saves of the file left are
// named once the save is done.
void saveFile();
// F3: asks when the text has unsaved changes, loads, and redraws.
void loadCommand();
// The LOAD dialog and the reading. True when TextList now holds the file;
// on false the old text is in TextList as before.
bool loadFile();
