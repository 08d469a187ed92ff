// The text file format: one paragraph per file line, CR LF line ends, 1Ah
// ends the file; 8-bit characters, no translation.
#pragma once

#include <string>

#include "buffer/list.h"
#include "console/files.h"

// How the text's file is read and written: the native format, or Unix text.
struct TextFormat {
  bool unixText = false;  // UTF-8 characters, LF line ends, no end-of-file byte
  bool crlf = false;      // Unix text whose first line end was CR LF
  bool bom = false;       // Unix text that began with a UTF-8 byte order mark
};
extern TextFormat FileFormat;

// Reads the file to its end and adds its paragraphs behind TextList's current
// node, each wrapped between the margins. Returns 0, or the error number of a
// read error (what was read so far stays in TextList).
int readLines(TextFile* file);

// The bytes of every line record of the list, from the first node to the
// last, one after the other: the file that a save writes.
std::string textBytes(const List* list);

// Writes the list's text to a save file; returns false with error set when a
// write fails.
bool writeLines(SaveFile* file, const List* list, int& error);

// Writes the list's text to a save file just begun (null when the begin
// failed) and puts it in place; on any failure the file is abandoned, so the
// old file stays as it was. Returns false with error set.
bool saveLines(SaveFile* file, const List* list, int& error);
