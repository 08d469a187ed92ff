// F1: a window over the text that lists every key and what it does. The
// same table gives the keys of --help.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "editor/keys.h"

// Every key, in the order the help shows them (the editor's key table).
std::span<const KeyEntry> keyTable();

// Columns taken by the keys before an action begins.
constexpr int KeyColumnWidth = 16;
// One entry as a line: the keys, padded to KeyColumnWidth, then the action.
std::string keyLine(const KeyEntry& entry);

// The help window's box: its top row and its height, around one row per
// entry, on columns HelpLeft to HelpRight of the edit window.
constexpr int HelpLeft = 1;
constexpr int HelpRight = ScreenColumns;
int helpTop();
int helpBottom();

// Shows the help window, waits for a key and puts back what the window
// covered; the key is used up. The text, the cursor and row 25 are not
// touched.
void helpCommand();

// A copy of the covered cells still held by a help window that never
// closed; released by the reset of program state.
void dropHelpCopy();
