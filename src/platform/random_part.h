// Parts of names that nobody can guess ahead: another user cannot plant
// every name that a file of ours may take.
#pragma once

#include <cstddef>
#include <string>

// length letters and digits from the system's random source.
std::string unpredictablePart(std::size_t length);
