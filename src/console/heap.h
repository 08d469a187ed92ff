// The heap, as the rest of the program sees it: blocks that can fail.
#pragma once

#include <cstddef>

// Returns null when the block cannot be had (also when a test has told the
// heap to fail, see heapFailAfter).
void* heapAllocate(std::size_t size);
void heapRelease(void* block, std::size_t size);

// Tells the heap that small blocks of about bytes in all are about to be
// taken one after another (the records and nodes of a text being read).
// Their slabs then come from one region of that size, whose fresh pages
// helper threads fault in a little ahead of use, so that the taker seldom
// waits for the system to hand over a page; beyond the region slabs come as
// before. heapExpectEnd stops the helpers and gives back the part of the
// region not used; a second heapExpect ends the first. Every block is still
// taken through heapAllocate (and fails as heapFailAfter says).
void heapExpect(std::size_t bytes);
void heapExpectEnd();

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

// Returns the display from a graphics mode to text mode. The terminal never
// leaves text mode, so there is nothing to undo; the calls are counted so
// that tests can see the out-of-memory path takes it.
void graphicsShutdown();
std::size_t graphicsShutdownCount();
