// Reading and wrapping a large text: the start-up path for a big file.
//
//   reader_bench [benchmark flags]       runs the benchmarks on a generated
//                                        100 MB text in a temporary directory
//   reader_bench --generate FILE         writes that text to FILE
//   reader_bench --load FILE LEFT RIGHT  loads FILE once (for peak memory)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/bench_text.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/files.h"

namespace {

constexpr std::size_t TextBytes = 100u * 1000 * 1000;

std::filesystem::path TextDir;
std::string TextName;

void readAndWrap(benchmark::State& state) {
  int left = static_cast<int>(state.range(0)), right = static_cast<int>(state.range(1));
  std::size_t bytes = std::filesystem::file_size(TextName);
  std::size_t lines = 0;
  for (auto _ : state) {
    if (!loadBenchText(TextName, left, right)) {
      state.SkipWithError("cannot read the text");
      break;
    }
    lines = TextList->count;
    state.PauseTiming();
    dropBenchText();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["lines"] = static_cast<double>(lines);
}

BENCHMARK(readAndWrap)
    ->Args({1, 80})
    ->Args({1, 10})
    ->ArgNames({"left", "right"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

int runBenchmarks(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "murvane-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  TextDir = pattern;
  TextName = (TextDir / "text.txt").string();
  int code = 1;
  if (writeBenchText(TextName, TextBytes)) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    code = 0;
  }
  std::filesystem::remove_all(TextDir);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0)
    return writeBenchText(argv[2], TextBytes) ? 0 : 1;
  if (argc == 5 && std::strcmp(argv[1], "--load") == 0) {
    bool loaded = loadBenchText(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
    std::cout << TextList->count << " lines\n";
    return loaded ? 0 : 1;
  }
  return runBenchmarks(argc, argv);
}
