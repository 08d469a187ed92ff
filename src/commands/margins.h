// F5 and F6: the margin dialogs and the re-layout of the whole text.
#pragma once

#include <cstdint>
#include <string>

// The margin command's state.
struct MarginCommandState {
  // The result of the last margin dialog: true when a value was accepted.
  bool MarginChanged = false;
  // The text being laid out anew, one old line joined to it at a time; kept
  // so that a margin change, which joins a million lines, allocates nothing
  // per line.
  std::string joinBuffer;
};
extern MarginCommandState MarginCommand;
inline constexpr bool& MarginChanged = MarginCommand.MarginChanged;

// Leading blanks, an optional sign, then decimal digits or "$" and hex
// digits, and nothing else. False when the text is not such a number or its
// value does not fit a 16-bit signed number.
bool convertNumber(const std::string& text, int& value);

bool setLeftMargin();
bool setRightMargin();
// F5 or F6, by key.
void marginCommand(uint16_t key);
// Wraps every paragraph of TextList again between the current margins.
void reflowAll();
