// The one file the reader targets read: bytes written to it, then read into
// TextList.
#pragma once

#include <string>
#include <system_error>

// Writes bytes to the scratch file and reads it with readLines into the
// current TextList; returns readLines' result. A failure to open or close
// the file stops the run.
std::error_code readScratchFile(const std::string& bytes);

// The scratch file's bytes as they are now.
std::string scratchFileBytes();
