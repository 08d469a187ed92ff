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

// A second account, for memory that the program can do without and gives
// back when the text needs it (the history of changes): its blocks come from
// the same heap and count against the same limits, but heapInUse and
// heapPeakInUse count only the first account's.
void* heapAllocateSpare(std::size_t size);
void heapReleaseSpare(void* block, std::size_t size);
std::size_t heapSpareInUse();
// The most bytes of both accounts in use at once since heapResetPeak.
std::size_t heapPeakWithSpare();

// Called when a block of the first account cannot be had; it returns true
// when it gave memory back, and the block is then asked for once more. Null
// (the start value) calls nothing.
void heapSetShortageHook(bool (*hook)());
// Calls that hook for a block that is not the heap's (a string's): true when
// it gave memory back.
bool heapEaseShortage();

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
// a negative n makes allocations succeed again. Blocks of the spare account
// are neither counted nor refused.
void heapFailAfter(long n);
// For tests: an allocation fails when it would take the bytes in use of
// both accounts past limit; 0 takes the limit away.
void heapLimitInUse(std::size_t limit);
