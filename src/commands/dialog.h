// The status line: the key help it shows between dialogs, the frame that
// every status-line dialog runs in, and the two dialogs that need nothing
// else: a yes/no question and the "not found" message.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "console/console.h"
#include "screen/input_field.h"
#include "screen/region.h"

constexpr uint8_t StatusAttr = 0x70;

struct DialogState {
  WindowCorners corners;
  uint8_t cursorColumn;
  uint8_t cursorRow;
  uint8_t attribute;
  RegionHandle statusRow;
};

// Blanks row 25 in TextAttr; the caller chooses the colours.
void clearStatusLine();
// Draws the key help on row 25 in StatusAttr; TextAttr stays as it was.
void showKeyHelp();

// The keys that end every field of the dialogs: Enter confirms, ESC abandons.
extern const CharSet TerminatorSet;

// Saves the window, the cursor, TextAttr and row 25, then shows the prompt on
// row 25 in StatusAttr. With fullScreenWindow the window becomes the whole
// screen, so that row 25 can hold the cursor.
void openDialog(DialogState& state, const std::string& prompt, bool fullScreenWindow);
// Puts row 25, TextAttr, the window and the cursor back as they were.
void closeDialog(DialogState& state);
void replacePrompt(const std::string& prompt);

// Reads keys until one is y, Y, n or N and returns it in upper case. A key
// without a character never answers, even when its scan code is the code of
// a letter.
char readYesNo();
// The longest message that row 25 shows with the cursor behind it.
constexpr int MessageRoom = 78;
// The longest start of text that fits in room and ends with a whole word,
// without the blanks and the comma or colon before the cut; empty when not
// even the first word fits.
std::string wholeWords(const std::string& text, int room);
// A file's name cut to room: whole if it fits, else "..." and its end, where
// the file's own name is.
std::string nameInRoom(const std::string& name, int room);
// Shows the message on row 25 of an open dialog, the cursor one column
// behind it, and waits for a key; keys typed before it do not take it away.
void showMessageAndWait(const std::string& message);
// Shows "<prefix>Error: <reason>. Press a key" on row 25 of an open dialog,
// the reason cut after a whole word to fit, and waits for a key. With the
// name of a file that holds the old text, the message is "<prefix>Error:
// <reason>. Old text in <name>. Press a key": the name is shown whole if the
// row allows and the reason gives way to it.
void showErrorAndWait(const std::string& prefix, std::string reason,
                      const std::string& oldTextIn = {});
// The same with the words fileErrorText gives for an error.
void showErrorAndWait(const std::string& prefix, const std::error_code& error,
                      const std::string& oldTextIn = {});

bool askYesNo(const std::string& question);
void showNotFound();
