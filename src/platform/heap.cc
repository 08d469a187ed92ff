#include "platform/heap.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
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

// --- the region of a text being read ---------------------------------------
//
// heapExpect maps one region for the slabs of the blocks to come. The slabs
// are cut from its front in order; helper threads fault its pages in ahead
// of the slab in use, at most FaultLead bytes ahead: the pages faulted in
// for nothing at the end of a text count in the program's peak memory. One
// thread alone faults each slab in as it takes it, as a slab from malloc is.
// Each helper faults in the pages of one page table at a time (2 MiB, on a
// 2 MiB boundary), so that no two of them wait for the same lock.
constexpr std::size_t PageBytes = 4096;
constexpr std::size_t FaultPiece = 2 * 1024 * 1024;
constexpr std::size_t FaultLead = FaultPiece;
constexpr unsigned MostHelpers = 3;

struct Region {
  char* base = nullptr;
  std::size_t size = 0;
  std::size_t taken = 0;                  // bytes cut into slabs so far
  std::atomic<std::size_t> published{0};  // taken, as the helpers see it
  std::atomic<std::size_t> nextPiece{0};  // the next piece a helper faults in
  std::atomic<bool> stop{false};
  unsigned helperCount = 0;
};

Region TextRegion;
// The helpers need next to no stack; a small one keeps the address space
// they leave behind (the system keeps stacks for later threads) small too.
constexpr std::size_t HelperStack = 64 * 1024;
pthread_t Helpers[MostHelpers];

// Faults the pages in without writing to them: the reader may be writing
// there already. False on a system without the call.
bool faultIn(char* start, std::size_t bytes) {
  return madvise(start, bytes, MADV_POPULATE_WRITE) == 0;
}

void* helpFaultIn(void* argument) {
  Region* region = static_cast<Region*>(argument);
  for (;;) {
    std::size_t at = region->nextPiece.fetch_add(FaultPiece);
    if (at >= region->size) return nullptr;
    while (at > region->published.load(std::memory_order_acquire) + FaultLead) {
      if (region->stop.load()) return nullptr;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (region->stop.load()) return nullptr;
    // Without the call the reader faults the pages in as it writes them.
    if (!faultIn(region->base + at, std::min(FaultPiece, region->size - at))) return nullptr;
  }
}

// Threads beside this one that may fault pages in: one fewer than the
// processors this process may run on, and none on one processor.
unsigned helperThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  int processors = CPU_COUNT(&set);
  return processors <= 1 ? 0
                         : std::min<unsigned>(MostHelpers, static_cast<unsigned>(processors - 1));
}

// A huge page spares the system most of the work of handing over 512 small
// ones, but where the system compacts memory to find one for a region that
// asks for them (transparent huge page defrag "always", "madvise" or
// "defer+madvise"), a fault can wait for that far longer than all the small
// pages would take. They are asked for only where a fault takes a free one
// or none ("defer", "never").
bool hugePagesCannotStall() {
  static const bool cannot = [] {
    std::FILE* setting = std::fopen("/sys/kernel/mm/transparent_hugepage/defrag", "r");
    if (setting == nullptr) return false;
    char line[128] = {};
    bool read = std::fgets(line, sizeof line, setting) != nullptr;
    std::fclose(setting);
    return read &&
           (std::strstr(line, "[defer]") != nullptr || std::strstr(line, "[never]") != nullptr);
  }();
  return cannot;
}

void* regionSlab() {
  Region& region = TextRegion;
  if (region.base == nullptr || region.size - region.taken < SlabBytes) return nullptr;
  char* slab = region.base + region.taken;
  region.taken += SlabBytes;
  region.published.store(region.taken, std::memory_order_release);
  if (region.helperCount == 0 && !faultIn(slab, SlabBytes)) {
    // No one else can be at a slab not yet handed out: a write to each of
    // its pages does the same.
    for (std::size_t at = 0; at < SlabBytes; at += PageBytes) slab[at] = 0;
  }
  return slab;
}

// A big text takes its memory one slab at a time; faulting each slab in with
// one call costs the kernel far less than tens of thousands of page faults.
// Only pools that have grown past a few slabs do it, so that a pool of a few
// blocks keeps only the pages it touches. The call is a hint: where it
// fails, the pages fault in as they are used.
constexpr std::size_t SlabsBeforePopulating = 4;

void populate(void* slab) {
  constexpr uintptr_t Page = PageBytes;
  uintptr_t start = (reinterpret_cast<uintptr_t>(slab) + Page - 1) & ~(Page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(slab) + SlabBytes) & ~(Page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

bool refill(Pool& pool, std::size_t stride) {
  void* slab = regionSlab();
  if (slab == nullptr) {
    slab = std::malloc(SlabBytes);
    if (slab == nullptr) return false;
    if (++pool.slabs > SlabsBeforePopulating) populate(slab);
  }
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

void heapExpect(std::size_t bytes) {
  heapExpectEnd();
  Region& region = TextRegion;
  std::size_t size = (bytes + FaultPiece - 1) / FaultPiece * FaultPiece;
  if (size == 0) return;
  // Address space only: no page is counted or given until it is touched.
  // One piece more than needed, so that the region can start on a boundary.
  void* mapped = mmap(nullptr, size + FaultPiece, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return;
  auto at = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t start = (at + FaultPiece - 1) & ~(uintptr_t{FaultPiece} - 1);
  if (start > at) munmap(mapped, start - at);
  munmap(reinterpret_cast<char*>(start) + size, at + FaultPiece - start);
  region.base = reinterpret_cast<char*>(start);
  if (hugePagesCannotStall()) madvise(region.base, size, MADV_HUGEPAGE);
  region.size = size;
  region.taken = 0;
  region.published.store(0);
  region.nextPiece.store(0);
  region.stop.store(false);
  region.helperCount = 0;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setstacksize(&attributes, HelperStack);
  for (unsigned i = helperThreads(); i > 0; --i) {
    // Fewer helpers, or none: then the slabs are faulted in as they are taken.
    if (pthread_create(&Helpers[region.helperCount], &attributes, helpFaultIn, &region) != 0) break;
    ++region.helperCount;
  }
  pthread_attr_destroy(&attributes);
}

void heapExpectEnd() {
  Region& region = TextRegion;
  if (region.base == nullptr) return;
  region.stop.store(true);
  for (unsigned i = 0; i < region.helperCount; ++i) pthread_join(Helpers[i], nullptr);
  // The pages past the last slab were faulted in for blocks that never came.
  if (region.taken < region.size) munmap(region.base + region.taken, region.size - region.taken);
  region.base = nullptr;
  region.size = region.taken = 0;
  region.helperCount = 0;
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
