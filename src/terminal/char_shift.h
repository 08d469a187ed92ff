// Moving the rest of a row with insert or delete character, when that sends fewer bytes.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/presenter.h"

namespace presenting {

// Typing or deleting inside a paragraph moves the rest of each line by a few
// columns. Inserting or deleting characters on the terminal moves the shown
// cells along with it, so only the cells that really differ are sent. Sends
// the shift that pays best, if any, and updates what the row shows.
void shiftRow(Presenter& p, const uint8_t* rowCells, int row, std::string& out);

}  // namespace presenting
