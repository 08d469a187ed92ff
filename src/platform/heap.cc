#include "platform/heap.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
constexpr std::size_t RedZone = 16;  // poisoned bytes behind each block catch overruns
#else
#define HEAP_POISON(p, n) ((void)(p), (void)(n))
#define HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
constexpr std::size_t RedZone = 0;
#endif

namespace {

// Millions of line records and list nodes of one size each: they come from
// slabs cut into blocks of exactly that size, with no header per block, and
// a released block goes on its size's free list for the next request.
constexpr std::size_t PoolLimit = 256;
constexpr std::size_t SlabBytes = 256 * 1024;

struct Pool {
  char* freeHead;        // released blocks, linked through their first bytes
  char* slabNext;        // the unused rest of the newest slab
  std::size_t slabLeft;  // blocks left there
  std::size_t slabs;     // slabs taken so far
};

Pool Pools[PoolLimit + 1];
// Every slab stays reachable from here, so leak checkers that look only at
// aligned words still find blocks whose stride is odd. Never destroyed: the
// blocks outlive static destruction.
std::vector<void*>* Slabs = new std::vector<void*>;
std::size_t InUse = 0;
std::size_t PeakInUse = 0;
std::size_t SpareInUse = 0;
std::size_t PeakWithSpare = 0;
long FailCountdown = -1;
std::size_t InUseLimit = 0;
bool (*ShortageHook)() = nullptr;
void* SetAside = nullptr;

// A free block holds the link to the next one; blocks smaller than a
// pointer are served as pointer-sized ones.
std::size_t blockSize(std::size_t size) {
  return size < sizeof(char*) ? sizeof(char*) : size;
}

char* readLink(char* block) {
  char* next;
  HEAP_UNPOISON(block, sizeof next);
  std::memcpy(&next, block, sizeof next);
  return next;
}

// The countdown of heapFailAfter counts the first account's blocks only.
bool allowedNow(std::size_t size, bool spare) {
  if (InUseLimit != 0 && InUse + SpareInUse + size > InUseLimit) return false;
  if (FailCountdown < 0 || spare) return true;
  if (FailCountdown == 0) return false;
  --FailCountdown;
  return true;
}

// A big text takes its memory one slab at a time; faulting each slab in with
// one call costs the kernel far less than tens of thousands of page faults.
// Only pools that have grown past a few slabs do it, so that a pool of a few
// blocks keeps only the pages it touches. The call is a hint: where it
// fails, the pages fault in as they are used.
constexpr std::size_t SlabsBeforePopulating = 4;

void populate(void* slab) {
  constexpr uintptr_t Page = 4096;
  uintptr_t start = (reinterpret_cast<uintptr_t>(slab) + Page - 1) & ~(Page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(slab) + SlabBytes) & ~(Page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

bool refill(Pool& pool, std::size_t stride) {
  void* slab = std::malloc(SlabBytes);
  if (slab == nullptr) return false;
  if (++pool.slabs > SlabsBeforePopulating) populate(slab);
  Slabs->push_back(slab);
  pool.slabNext = static_cast<char*>(slab);
  pool.slabLeft = SlabBytes / stride;
  HEAP_POISON(slab, SlabBytes);
  return true;
}

void* poolAllocate(std::size_t size) {
  std::size_t stride = blockSize(size) + RedZone;
  Pool& pool = Pools[blockSize(size)];
  char* block = pool.freeHead;
  if (block != nullptr) {
    pool.freeHead = readLink(block);
  } else {
    if (pool.slabLeft == 0 && !refill(pool, stride)) return nullptr;
    block = pool.slabNext;
    pool.slabNext += stride;
    --pool.slabLeft;
  }
  HEAP_UNPOISON(block, size);
  return block;
}

void poolRelease(char* block, std::size_t size) {
  std::size_t stride = blockSize(size) + RedZone;
  Pool& pool = Pools[blockSize(size)];
  HEAP_UNPOISON(block, stride);
  std::memcpy(block, &pool.freeHead, sizeof pool.freeHead);
  pool.freeHead = block;
  HEAP_POISON(block, stride);
}

}  // namespace

namespace {

// Takes a block and counts it in account, text or spare.
void* tryAllocate(std::size_t size, std::size_t& account) {
  if (!allowedNow(size, &account == &SpareInUse)) return nullptr;
  void* block = size <= PoolLimit ? poolAllocate(size) : std::malloc(size);
  if (block != nullptr) {
    account += size;
    if (InUse > PeakInUse) PeakInUse = InUse;
    if (InUse + SpareInUse > PeakWithSpare) PeakWithSpare = InUse + SpareInUse;
  }
  return block;
}

void release(void* block, std::size_t size, std::size_t& account) {
  if (block == nullptr) return;
  if (size == 0) size = 1;
  account -= size;
  if (size <= PoolLimit) {
    poolRelease(static_cast<char*>(block), size);
  } else {
    std::free(block);
  }
}

}  // namespace

void* heapAllocate(std::size_t size) {
  if (size == 0) size = 1;
  void* block = tryAllocate(size, InUse);
  if (block == nullptr && ShortageHook != nullptr && ShortageHook())
    block = tryAllocate(size, InUse);
  return block;
}

void heapRelease(void* block, std::size_t size) {
  release(block, size, InUse);
}

void* heapAllocateSpare(std::size_t size) {
  return tryAllocate(size == 0 ? 1 : size, SpareInUse);
}

void heapReleaseSpare(void* block, std::size_t size) {
  release(block, size, SpareInUse);
}

std::size_t heapSpareInUse() {
  return SpareInUse;
}

std::size_t heapPeakWithSpare() {
  return PeakWithSpare;
}

std::size_t heapInUse() {
  return InUse;
}

std::size_t heapPeakInUse() {
  return PeakInUse;
}

void heapResetPeak() {
  PeakInUse = InUse;
  PeakWithSpare = InUse + SpareInUse;
}

void heapSetShortageHook(bool (*hook)()) {
  ShortageHook = hook;
}

bool heapEaseShortage() {
  return ShortageHook != nullptr && ShortageHook();
}

void heapSetAside() {
  if (SetAside != nullptr) return;
  void* block =
      mmap(nullptr, SetAsideBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return;
  // Touched, so that the system has given real pages for it and taking them
  // back makes room under any way of counting memory.
  std::memset(block, 1, SetAsideBytes);
  SetAside = block;
}

void heapGiveBackSetAside() {
  if (SetAside == nullptr) return;
  munmap(SetAside, SetAsideBytes);
  SetAside = nullptr;
}

bool heapHasSetAside() {
  return SetAside != nullptr;
}

void heapFailAfter(long n) {
  FailCountdown = n < 0 ? -1 : n;
}

void heapLimitInUse(std::size_t limit) {
  InUseLimit = limit;
}
