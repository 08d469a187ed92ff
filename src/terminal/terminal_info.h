// The terminal database (terminfo), kept in one place: its header defines
// macros with everyday names that no other file should see.
#pragma once

#include <map>
#include <string>
#include <vector>

struct TerminalInfo {
  bool found = false;                          // the database knows the terminal
  std::map<std::string, std::string> strings;  // capability -> string, padding removed
  int colours = 0;
  bool backColourErase = false;  // bce: erasing fills in the current background
};

// Reads the named string capabilities (those present) and the number of
// colours of terminal term. Leaves no entry loaded behind.
TerminalInfo readTerminalInfo(const char* term, const std::vector<const char*>& capabilities);
