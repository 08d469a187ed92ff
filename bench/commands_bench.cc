// The two commands that walk the whole text: a margin change (reflowAll) and
// a search for a string that does not occur.
//
//   commands_bench [benchmark flags]          both on a generated 10 MB text
//   commands_bench --reflow FILE LEFT RIGHT   loads FILE at margins 1..80, then
//                                             lays it out at LEFT..RIGHT once
//   commands_bench --search FILE PATTERN      loads FILE, searches it once
//
// The two single runs print the time of the command alone and its speed in
// MB/s of the file; run them under /usr/bin/time for the peak memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "console/files.h"
#include "console/heap.h"

namespace {

constexpr std::size_t GeneratedBytes = 10u * 1000 * 1000;

struct Random {
  uint64_t state = 0x2545F4914F6CDD1Du;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 11);
  }
};

// Paragraphs of 20 to 400 words of 1 to 12 letters.
bool generateText(const std::string& name) {
  int error = 0;
  SaveFile* file = saveBegin(name, error);
  if (file == nullptr) return false;
  Random rng;
  std::string line;
  for (std::size_t written = 0; written < GeneratedBytes; written += line.size()) {
    line.clear();
    for (uint32_t words = 20 + rng.next() % 381; words > 0; --words) {
      for (uint32_t n = 1 + rng.next() % 12; n > 0; --n)
        line += "etaoinshrdlucmfw"[rng.next() % 16];
      line += ' ';
    }
    line += ".\r\n";
    if (!saveWrite(file, line, error)) {
      saveAbandon(file);
      return false;
    }
  }
  return saveCommit(file, error);
}

bool loadText(const std::string& name) {
  initLineModule();
  LeftMargin = 1;
  RightMargin = 80;
  int error = 0;
  TextFile* file = openTextRead(name, error);
  if (file == nullptr) return false;
  readLines(file);
  closeText(file);
  TextList->rewind();
  return true;
}

void prepareSearch(const std::string& pattern) {
  SearchPattern = pattern;
  PatternLength = static_cast<uint16_t>(pattern.size());
  buildSkipTable(pattern);
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void report(const char* what, std::chrono::steady_clock::duration took, const std::string& name) {
  double mb = static_cast<double>(std::filesystem::file_size(name)) / 1e6;
  std::cout << what << ": " << seconds(took) << " s, " << mb / seconds(took) << " MB/s, "
            << TextList->count << " lines, heap in use " << heapInUse() / (1024 * 1024) << " MiB\n";
}

int runReflow(const std::string& name, int left, int right) {
  if (!loadText(name)) return 1;
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
  auto start = std::chrono::steady_clock::now();
  reflowAll();
  report("reflowAll", std::chrono::steady_clock::now() - start, name);
  return 0;
}

int runSearch(const std::string& name, const std::string& pattern) {
  if (!loadText(name)) return 1;
  prepareSearch(pattern);
  auto start = std::chrono::steady_clock::now();
  bool found = findPattern(TextList->first());
  report(found ? "search (found)" : "search (not found)", std::chrono::steady_clock::now() - start,
         name);
  return 0;
}

std::string generatedFile() {
  static std::string name;
  if (name.empty()) {
    name = (std::filesystem::temp_directory_path() / "murvane-commands-bench.txt").string();
    if (!generateText(name)) std::abort();
  }
  return name;
}

void BM_ReflowAll(benchmark::State& state) {
  if (!loadText(generatedFile())) std::abort();
  bool narrow = false;
  for (auto _ : state) {
    narrow = !narrow;
    RightMargin = narrow ? static_cast<int16_t>(state.range(0)) : 80;
    reflowAll();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * GeneratedBytes));
}
BENCHMARK(BM_ReflowAll)->Arg(60)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_SearchMissing(benchmark::State& state) {
  if (!loadText(generatedFile())) std::abort();
  prepareSearch(std::string("zqzqzqzqzqzqzqzq").substr(0, state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(findPattern(TextList->first()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * GeneratedBytes));
}
BENCHMARK(BM_SearchMissing)->Arg(2)->Arg(6)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--reflow") == 0) {
    return runReflow(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if (argc == 4 && std::strcmp(argv[1], "--search") == 0) return runSearch(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove(generatedFile());
  return 0;
}
