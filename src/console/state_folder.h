// The user's state folder, where the program keeps what must outlive a run
// that ended without warning: $XDG_STATE_HOME/murvane, or
// ~/.local/state/murvane when XDG_STATE_HOME is not an absolute name.
#pragma once

#include <string>

// The folder's name, made (and the folders above it) where missing, the
// murvane folder private (700). Refused, with an empty name and error set:
// no HOME to put it under (ENOENT), a symbolic link (ELOOP), no folder
// (ENOTDIR), one of another owner or that group or others may write to
// (EPERM), or what the system said when it could not be made.
std::string stateFolder(int& error);
