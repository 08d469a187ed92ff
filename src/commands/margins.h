// F5 and F6: the margin dialogs and the re-layout of the whole text.
#pragma once

#include <string>

// The result of the last margin dialog: true when a value was accepted.
extern bool MarginChanged;

// Leading blanks, an optional sign, then decimal digits or "$" and hex
// digits, and nothing else. False when the text is not such a number or its
// value does not fit a 16-bit signed number.
bool convertNumber(const std::string& text, int& value);

bool setLeftMargin();
bool setRightMargin();
// F5 or F6, by LastKey.
void marginCommand();
// Wraps every paragraph of TextList again between the current margins.
void reflowAll();
