// The status-line dialogs and the commands behind the function keys.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "screen/region.h"
#include "console/console.h"

constexpr uint8_t StatusAttr = 0x70;

struct DialogState {
  WindowCorners corners;
  uint8_t cursorColumn;
  uint8_t cursorRow;
  uint8_t attribute;
  RegionHandle statusRow;
};

void openDialog(DialogState& state, const std::string& prompt, bool fullScreenWindow);
void closeDialog(DialogState& state);
void replacePrompt(const std::string& prompt);

bool askYesNo(const std::string& question);
void showNotFound();

// Saving and loading.
extern bool LoadConfirmed;
void saveFile();
void loadCommand();
bool loadFile();

// Margins.
extern bool MarginChanged;
bool setLeftMargin();
bool setRightMargin();
void marginCommand();
void reflowAll();

// Search.
extern std::string SearchPattern;
void searchCommand();

// Start values of the commands' program-wide variables.
void resetCommandState();
