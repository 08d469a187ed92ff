// The heap, as the rest of the program sees it: blocks that can fail.
#pragma once

#include <cstddef>

// Returns null when the block cannot be had (also when a test has told the
// heap to fail, see heapFailAfter).
void* heapAllocate(std::size_t size);
void heapRelease(void* block, std::size_t size);

// Bytes currently allocated through heapAllocate and not yet released.
std::size_t heapInUse();

// The most bytes in use at once since the last heapResetPeak (or the start).
std::size_t heapPeakInUse();
void heapResetPeak();

// Memory kept back from the start for the program's end when memory runs
// out, so that the text can still be written away: SetAsideBytes, mapped and
// touched, so that it is memory the system has really given. Set aside once;
// given back to the system by heapGiveBackSetAside, after which the next
// heapSetAside takes it again.
constexpr std::size_t SetAsideBytes = 1024 * 1024;
void heapSetAside();
void heapGiveBackSetAside();
// Whether the memory is set aside now.
bool heapHasSetAside();

// For tests: the next n allocations succeed and every one after them fails;
// a negative n makes allocations succeed again.
void heapFailAfter(long n);
