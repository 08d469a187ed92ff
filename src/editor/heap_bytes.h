// A growable run of bytes in blocks of the heap layer's spare account, for the history of
// changes: a block that cannot be had leaves the run as it was and says so,
// where a line record would end the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct HeapBytes {
  uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

// Room for at least capacity bytes; false when the heap has no block for it.
bool reserveBytes(HeapBytes& bytes, std::size_t capacity);
bool appendBytes(HeapBytes& bytes, const void* from, std::size_t count);
// Gives the block back; the run is then empty.
void releaseBytes(HeapBytes& bytes);
// Gives back the room behind size when a block of the exact size can be had.
void fitBytes(HeapBytes& bytes);

// Lines packed one after the other: a length byte, then the characters.
bool appendLine(HeapBytes& bytes, std::string_view text);
// The line that starts at offset; offset moves on to the next one.
std::string_view nextLine(const HeapBytes& bytes, std::size_t& offset);
// The offset of a line counted from 0 (size when there are fewer lines).
std::size_t lineOffset(const HeapBytes& bytes, std::size_t line);

// Pointers, one after the other (copied in and out, as the block may not be
// aligned for them).
bool appendPointer(HeapBytes& bytes, const void* pointer);
const void* pointerAt(const HeapBytes& bytes, std::size_t index);
void setPointerAt(HeapBytes& bytes, std::size_t index, const void* pointer);
std::size_t pointerCount(const HeapBytes& bytes);
