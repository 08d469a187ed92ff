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
long FailCountdown = -1;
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

bool allowedNow() {
  if (FailCountdown < 0) return true;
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

void* heapAllocate(std::size_t size) {
  if (!allowedNow()) return nullptr;
  if (size == 0) size = 1;
  void* block = size <= PoolLimit ? poolAllocate(size) : std::malloc(size);
  if (block != nullptr) {
    InUse += size;
    if (InUse > PeakInUse) PeakInUse = InUse;
  }
  return block;
}

void heapRelease(void* block, std::size_t size) {
  if (block == nullptr) return;
  if (size == 0) size = 1;
  InUse -= size;
  if (size <= PoolLimit) {
    poolRelease(static_cast<char*>(block), size);
  } else {
    std::free(block);
  }
}

std::size_t heapInUse() {
  return InUse;
}

std::size_t heapPeakInUse() {
  return PeakInUse;
}

void heapResetPeak() {
  PeakInUse = InUse;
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
