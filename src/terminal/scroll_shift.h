// Moving rows up or down within a scroll region, when that sends fewer bytes.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/presenter.h"

namespace presenting {

// Joining or breaking a line, or scrolling, moves every row below it up or
// down. Inserting or deleting lines within a scroll region that spans the
// changed rows moves what the terminal shows along with it. Sends the shift
// that pays best, if any, and updates what the rows show.
void shiftWindow(Presenter& p, const uint8_t* cells, std::string& out);

}  // namespace presenting
