// What the start asks when the text's file is open in another running
// MURVANE or has recovery copies kept from earlier runs, and the list that
// murvane --recover prints.
#pragma once

#include <string>
#include <vector>

// Kept copies of the file of that name are there to be offered.
bool hasKeptCopies(const std::string& name);

// For a text started on FileName, before it is shown: asks whether to open a
// file that another program has open (N ends the program, as ESC would),
// then offers each kept copy of it, newest first. Y reads that copy into
// TextList, and true is returned: the text is then changed and unsaved. When
// a copy cannot be read, readFileAgain puts the file's own text back. A file
// that is missing, whose copies are all refused, ends the start as a missing
// file does.
bool askAboutKeptTexts(bool fileMissing, void (*readFileAgain)());

// The lines of murvane --recover; false (the lines then say why) when there
// is no state folder.
bool recoveryListing(std::vector<std::string>& lines);
