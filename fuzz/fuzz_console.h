// A console back end for the editor's fuzz target: keys come one at a time
// from the fuzzer's bytes, and before each key is handed over the state at
// rest is checked. Keys typed into a file-name field are turned into a few
// plain letters, so that whatever the fuzzer types, files are made only in
// the working directory.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/input_kind.h"

// Thrown when the program ends.
struct FuzzEnded {
  int exitCode;
};

struct FuzzRun {
  std::vector<uint16_t> keys;
  // After the keys: Esc and Y until the program ends (key), or an event that
  // ends it from outside.
  InputKind ending = InputKind::key;
  // Called before every key read that waits, the state being at rest.
  std::function<void()> atRest;
};

// Makes the fuzz back end active for one run of the program.
void useFuzzConsole(FuzzRun* run);

// The hardware cursor as last shown, screen coordinates.
int fuzzCursorColumn();
int fuzzCursorRow();
// Keys handed over so far.
std::size_t fuzzKeysTaken();
