// The text kept when the program is ended from outside (Ctrl-C, a hangup,
// SIGTERM or another signal that ends it) or runs out of memory while it
// holds unsaved changes: it goes, in the file format, to a file of its own,
// never over an existing file and never through a symbolic link. The first
// place that takes it: beside the text's file, the working directory, the
// user's state folder, the temporary directory.
#pragma once

#include <string>
#include <system_error>

#include "console/input_kind.h"

// Makes emergencySave the console's emergency hook.
void registerEmergencySave();

// The hook: when Modified, writes the text to the first place that takes it
// and leaves a line on standard output that tells where the text went (or
// why it could not be kept). Without unsaved changes it does nothing. The
// text is the one the user knows, also when memory ran out while a command
// was building it anew (TextRebuild, ReflowInFlight).
void emergencySave(InputKind why);

// NAME.save beside the text's file, or murvane.save in the working
// directory for a text without a name.
std::string emergencyName();

// Writes the text to base, or, when that name is taken, to base.XXXXXX,
// whose last part nobody can guess ahead; returns the name written, empty
// when nothing could be written, with error set to the reason.
std::string writeEmergencyFile(const std::string& base, std::error_code& error);
