// The text kept when the program is ended from outside (Ctrl-C, a hangup,
// SIGTERM) while it holds unsaved changes: it goes, in the file format, to a
// file of its own beside the text's file, and never over an existing one.
#pragma once

#include <string>

#include "console/input_kind.h"

// Makes emergencySave the console's emergency hook.
void registerEmergencySave();

// The hook: when Modified, writes TextList to the first free emergency name
// and leaves a line on standard output that tells where the text went (or
// why it could not be kept). Without unsaved changes it does nothing.
void emergencySave(InputKind why);

// NAME.save beside FileName, or murvane.save in the working directory for a
// text without a name.
std::string emergencyName();

// Writes the text to base, or to base.1, base.2 ... when that exists, and
// returns the name written; empty when nothing could be written, with error
// set to the reason.
std::string writeEmergencyFile(const std::string& base, int& error);
