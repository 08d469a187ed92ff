// Running out of memory ends the program with the message of what could not
// be had and exit code 1; the heap itself is tested here too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/list.h"
#include "buffer/textfile.h"
#include "console/console.h"
#include "platform/heap.h"

namespace {

// Death tests read standard error only: the child sends its standard output
// there too.
void stdoutToStderr() {
  dup2(2, 1);
}

TEST(OutOfMemoryDeathTest, LineRecord) {
  EXPECT_EXIT(
      {
        stdoutToStderr();
        initLineModule();
        heapFailAfter(0);
        LineStr* line;
        safeNewStr82(line);
      },
      ::testing::ExitedWithCode(1),
      "^safeNewStr82 : Not enough free memory ! Program halted\\.\n$");
}

TEST(OutOfMemoryDeathTest, ListNode) {
  EXPECT_EXIT(
      {
        stdoutToStderr();
        List* list = List::init();
        heapFailAfter(0);
        list->insert(at_end, nullptr);
      },
      ::testing::ExitedWithCode(1),
      "^List\\.new_element : Not enough free memory ! Program halted\\.\n$");
}

// Lists are made only at start-up; one that cannot be had ends the program
// the same way, before any text exists to lose.
TEST(OutOfMemoryDeathTest, ListObject) {
  EXPECT_EXIT(
      {
        stdoutToStderr();
        heapFailAfter(0);
        List::init();
      },
      ::testing::ExitedWithCode(1), "^List\\.init : Not enough free memory ! Program halted\\.\n$");
}

// A small text, and one big enough for the region the heap makes ready for
// the records of a big text: either way the count of allocations holds.
TEST(OutOfMemoryDeathTest, PartWayThroughALoad) {
  std::string words;
  while (words.size() < 2'000'000) words += "word ";
  struct Case {
    const char* name;
    std::string text;
    long allocations;  // records and their nodes, then no record more
  } cases[] = {
      {"small text", std::string(10'000, 'w'), 20},
      {"big text", words, 40'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char name[] = "/tmp/murvane-oom-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.text.data(), c.text.size()), static_cast<ssize_t>(c.text.size()));
    close(fd);
    EXPECT_EXIT(
        {
          stdoutToStderr();
          initLineModule();
          std::error_code error;
          TextFileHandle file = openTextRead(name, error);
          heapFailAfter(c.allocations);
          readLines(file.get());
        },
        ::testing::ExitedWithCode(1),
        "^safeNewStr82 : Not enough free memory ! Program halted\\.\n$");
    unlink(name);
  }
}

TEST(Heap, FailsAfterTheGivenCountUntilReset) {
  heapFailAfter(2);
  void* a = heapAllocate(83);
  void* b = heapAllocate(1000);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(heapAllocate(83), nullptr);
  EXPECT_EQ(heapAllocate(83), nullptr);
  heapFailAfter(-1);
  void* c = heapAllocate(83);
  EXPECT_NE(c, nullptr);
  heapRelease(a, 83);
  heapRelease(b, 1000);
  heapRelease(c, 83);
}

TEST(Heap, CountsBytesAndReusesReleasedBlocks) {
  std::size_t start = heapInUse();
  void* a = heapAllocate(83);
  void* big = heapAllocate(100'000);
  EXPECT_EQ(heapInUse(), start + 83 + 100'000);
  heapRelease(a, 83);
  EXPECT_EQ(heapAllocate(83), a);  // the free list hands it back first
  heapRelease(a, 83);
  heapRelease(big, 100'000);
  EXPECT_EQ(heapInUse(), start);
}

// While a region is made ready for many blocks, and after it is given back,
// the blocks hold what was written into them, the count of allocations
// fails as ever, and the bytes in use come back to where they were; also
// when the blocks outgrow the region.
TEST(Heap, BlocksOfAnExpectedRegionStayWholeAndFailAsAnyOther) {
  constexpr long Pairs = 150'000;  // some 16 MB of records and nodes
  for (std::size_t expected : {std::size_t{32} << 20, std::size_t{1} << 20}) {
    SCOPED_TRACE(expected);
    std::size_t start = heapInUse();
    heapExpect(expected);
    heapFailAfter(2 * Pairs);
    std::vector<char*> blocks;
    for (long i = 0; i < 2 * Pairs; ++i) {
      std::size_t size = i % 2 == 0 ? 83 : 24;
      auto* block = static_cast<char*>(heapAllocate(size));
      ASSERT_NE(block, nullptr) << i;
      std::memset(block, static_cast<char>(i), size);
      blocks.push_back(block);
    }
    EXPECT_EQ(heapAllocate(83), nullptr);
    heapFailAfter(-1);
    heapExpectEnd();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      std::size_t size = i % 2 == 0 ? 83 : 24;
      ASSERT_EQ(blocks[i][0], static_cast<char>(i)) << i;
      ASSERT_EQ(blocks[i][size - 1], static_cast<char>(i)) << i;
    }
    auto* after = static_cast<char*>(heapAllocate(83));
    ASSERT_NE(after, nullptr);
    after[82] = 'x';
    heapRelease(after, 83);
    for (std::size_t i = 0; i < blocks.size(); ++i) heapRelease(blocks[i], i % 2 == 0 ? 83 : 24);
    EXPECT_EQ(heapInUse(), start);
  }
}

// Blocks of one size never overlap and keep the alignment that any type of
// that size needs.
TEST(Heap, BlocksAreDistinctAndAligned) {
  for (std::size_t size : {1u, 2u, 8u, 12u, 24u, 83u, 96u, 256u}) {
    SCOPED_TRACE(size);
    std::set<uintptr_t> seen;
    std::vector<void*> blocks;
    for (int i = 0; i < 5000; ++i) {
      void* block = heapAllocate(size);
      ASSERT_NE(block, nullptr);
      auto at = reinterpret_cast<uintptr_t>(block);
      std::size_t align = size & -size;
      EXPECT_EQ(at % (align > 16 ? 16 : align), 0u);
      auto next = seen.lower_bound(at);
      if (next != seen.end()) {
        ASSERT_GE(*next, at + size);
      }
      if (next != seen.begin()) {
        ASSERT_LE(*std::prev(next) + size, at);
      }
      seen.insert(at);
      blocks.push_back(block);
      static_cast<char*>(block)[size - 1] = 'x';
    }
    for (void* block : blocks) heapRelease(block, size);
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace {

// The pools hide released blocks from the sanitizer unless they mark them.
TEST(HeapDeathTest, UseAfterReleaseAndOverrunsAreCaught) {
  EXPECT_DEATH(
      {
        char* block = static_cast<char*>(heapAllocate(83));
        heapRelease(block, 83);
        block[3] = 'x';
      },
      "use-after-poison|heap-use-after-free");
  EXPECT_DEATH(
      {
        char* block = static_cast<char*>(heapAllocate(83));
        block[83] = 'x';
      },
      "use-after-poison|heap-buffer-overflow");
}

}  // namespace
#endif
