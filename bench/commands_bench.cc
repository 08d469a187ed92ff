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

#include "bench/bench_text.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace {

constexpr std::size_t GeneratedBytes = 10u * 1000 * 1000;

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
  if (!loadBenchText(name, 1, 80)) return 1;
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
  auto start = std::chrono::steady_clock::now();
  reflowAll();
  report("reflowAll", std::chrono::steady_clock::now() - start, name);
  return 0;
}

int runSearch(const std::string& name, const std::string& pattern) {
  if (!loadBenchText(name, 1, 80)) return 1;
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
    if (!writeBenchText(name, GeneratedBytes)) std::abort();
  }
  return name;
}

void BM_ReflowAll(benchmark::State& state) {
  if (!loadBenchText(generatedFile(), 1, 80)) std::abort();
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
  if (!loadBenchText(generatedFile(), 1, 80)) std::abort();
  // The generated text holds lower-case letters only, so this never occurs.
  prepareSearch(std::string("ZQZQZQZQZQZQZQZQ").substr(0, state.range(0)));
  if (findPattern(TextList->first())) return state.SkipWithError("the pattern occurs");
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
