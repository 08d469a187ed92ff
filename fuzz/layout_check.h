// What every laid-out line must satisfy, checked by the fuzz targets from the
// rules of the layout rather than from the code that makes it.
#pragma once

#include <string>
#include <string_view>

#include "buffer/list.h"

// Prints what went wrong and stops the process, so that the fuzzer keeps the
// input that led there.
[[noreturn]] void fuzzFail(const std::string& what);

// A paragraph's last line keeps one column free for its sign; a soft line may
// fill the width only when it ends with a blank.
bool fitsRule(std::string_view text, int width);

// Empty when the line is a sound record for a line width: at most 82
// characters, the mark only at its end, no more than the width allows. The
// layout keeps a paragraph's last line one column short of the width; a
// line broken with Enter right after a full soft line may use all of it.
std::string lineBoundsFault(std::string_view line, int width, bool laidOut = true);

// Empty when a line that was broken off is where the break rule puts it,
// given the text that followed it at the break (rest).
std::string brokenLineFault(std::string_view line, std::string_view rest, int width);

// The lines of a list, joined, and a readable form of a text for messages.
std::string joinedLines(const List* list);
std::string printable(std::string_view text);

// TextList as a reader must leave it for a line width: every line in bounds,
// every soft line broken where the rule puts it, and a mark at its end.
void checkReadLayout(int width);
