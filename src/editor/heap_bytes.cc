/*
 * Keeps bytes in one block that grows by moving to a larger one. Lines and pointers are packed on
 * top of the same append, so a run must be read back in the form it was written. Growth reports
 * failure through its result and leaves the run's contents intact.
 */
#include "editor/heap_bytes.h"

#include <algorithm>
#include <cstring>

#include "platform/heap.h"

namespace {

// Small runs grow in steps of this, so that each block serves several
// appends.
constexpr std::size_t SmallestBlock = 64;

// capacity must be at least bytes.size, since the whole content is copied; the old block goes only
// after that.
bool moveTo(HeapBytes& bytes, std::size_t capacity) {
  auto* block = static_cast<uint8_t*>(heapAllocateSpare(capacity));
  if (block == nullptr) return false;
  if (bytes.size > 0) std::memcpy(block, bytes.data, bytes.size);
  heapReleaseSpare(bytes.data, bytes.capacity);
  bytes.data = block;
  bytes.capacity = capacity;
  return true;
}

}  // namespace

bool reserveBytes(HeapBytes& bytes, std::size_t capacity) {
  if (capacity <= bytes.capacity) return true;
  return moveTo(bytes, capacity);
}

// With 60 of 64 bytes used, adding 10 asks for 128, then for just 70. from must not point into
// this run, whose block may be released before the copy.
bool appendBytes(HeapBytes& bytes, const void* from, std::size_t count) {
  if (count == 0) return true;
  std::size_t needed = bytes.size + count;
  if (needed > bytes.capacity &&
      !moveTo(bytes, std::max({needed, 2 * bytes.capacity, SmallestBlock})) &&
      !moveTo(bytes, needed))
    return false;
  std::memcpy(bytes.data + bytes.size, from, count);
  bytes.size = needed;
  return true;
}

void releaseBytes(HeapBytes& bytes) {
  heapReleaseSpare(bytes.data, bytes.capacity);
  bytes = HeapBytes{};
}

void fitBytes(HeapBytes& bytes) {
  if (bytes.size == bytes.capacity) return;
  if (bytes.size == 0) {
    releaseBytes(bytes);
    return;
  }
  // On failure the larger block simply stays.
  moveTo(bytes, bytes.size);
}

bool appendLine(HeapBytes& bytes, std::string_view text) {
  auto length = static_cast<uint8_t>(text.size());
  std::size_t before = bytes.size;
  if (!appendBytes(bytes, &length, 1)) return false;
  if (appendBytes(bytes, text.data(), text.size())) return true;
  // Takes the length byte back, so that no line is left half written.
  bytes.size = before;
  return false;
}

// The view points into the block and ends with it.
std::string_view nextLine(const HeapBytes& bytes, std::size_t& offset) {
  std::size_t length = bytes.data[offset];
  std::string_view text(reinterpret_cast<const char*>(bytes.data + offset + 1), length);
  offset += 1 + length;
  return text;
}

std::size_t lineOffset(const HeapBytes& bytes, std::size_t line) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < line && offset < bytes.size; ++i) offset += 1 + bytes.data[offset];
  return offset;
}

bool appendPointer(HeapBytes& bytes, const void* pointer) {
  return appendBytes(bytes, &pointer, sizeof pointer);
}

const void* pointerAt(const HeapBytes& bytes, std::size_t index) {
  const void* pointer;
  std::memcpy(&pointer, bytes.data + index * sizeof pointer, sizeof pointer);
  return pointer;
}

void setPointerAt(HeapBytes& bytes, std::size_t index, const void* pointer) {
  std::memcpy(bytes.data + index * sizeof pointer, &pointer, sizeof pointer);
}

std::size_t pointerCount(const HeapBytes& bytes) {
  return bytes.size / sizeof(void*);
}
