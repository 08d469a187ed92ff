// What the keyboard side of the console can deliver: a key, or one of the
// events that end the program at once.
#pragma once

#include <cstdint>

enum class InputKind : uint8_t {
  key,        // code holds a key code: a character 1..255, or scan code * 256
  ctrlBreak,  // Ctrl-C: "^C", exit code 255
  hangup,     // the terminal went away (SIGHUP, or the end of its input)
  terminate,  // SIGTERM, or another signal that ends the program: exit code
              // 128 + its number, which code holds (0 stands for SIGTERM)
  // Never input: what the emergency hook is told when the heap ran out.
  outOfMemory,
};
