// The user's state folder: where the program keeps what outlives a run on
// this machine and belongs to no text's folder.
#pragma once

#include <string>
#include <system_error>

// $XDG_STATE_HOME/murvane when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/murvane. Folders on the way that are missing are made
// (private to the user, 0700), the murvane folder too. A murvane folder that
// is a symbolic link (ELOOP), not a folder (ENOTDIR), not the user's own, or
// writable by its group or others (EPERM) is refused. Empty, with error set,
// when no state folder can be had (ENOENT without a home).
std::string stateFolder(std::error_code& error);
