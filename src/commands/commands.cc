#include "commands/commands.h"

bool LoadConfirmed = false;
bool MarginChanged = false;
std::string SearchPattern;

void openDialog(DialogState& state, const std::string&, bool) {
  state = DialogState{};
}
void closeDialog(DialogState&) {}
void replacePrompt(const std::string&) {}
bool askYesNo(const std::string&) {
  return false;
}
void showNotFound() {}
void saveFile() {}
void loadCommand() {}
bool loadFile() {
  return false;
}
bool setLeftMargin() {
  return false;
}
bool setRightMargin() {
  return false;
}
void marginCommand() {}
void reflowAll() {}
void searchCommand() {}

void resetCommandState() {
  LoadConfirmed = false;
  MarginChanged = false;
  SearchPattern.clear();
}
