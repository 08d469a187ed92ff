// Reading and wrapping a large text: the start-up path for a big file.
//
//   reader_bench [benchmark flags]       runs the benchmarks on a generated
//                                        100 MB text in a temporary directory
//   reader_bench --generate FILE         writes that text to FILE
//   reader_bench --load FILE LEFT RIGHT  loads FILE once (for peak memory)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/bench_text.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "platform/files.h"

namespace {

constexpr std::size_t TextBytes = 100u * 1000 * 1000;

std::filesystem::path TextDir;
std::string TextName;
std::string LongLineName;  // one paragraph of a megabyte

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

// A paragraph far longer than the screen is laid out in one pass, not one
// pass per line it makes.
void readOneLongLine(benchmark::State& state) {
  for (auto _ : state) {
    if (!loadBenchText(LongLineName, 1, 80)) {
      state.SkipWithError("cannot read the long line");
      break;
    }
    state.PauseTiming();
    dropBenchText();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * std::filesystem::file_size(LongLineName)));
}

BENCHMARK(readOneLongLine)->Unit(benchmark::kMillisecond);

bool writeLongLine(const std::string& name) {
  std::string line;
  while (line.size() < 1'000'000) line += "lorem ipsum dolor ";
  line += "\r\n";
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr) return false;
  bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  return std::fclose(out) == 0 && written;
}

int runBenchmarks(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "murvane-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  TextDir = pattern;
  TextName = (TextDir / "text.txt").string();
  LongLineName = (TextDir / "long-line.txt").string();
  int code = 1;
  if (writeBenchText(TextName, TextBytes) && writeLongLine(LongLineName)) {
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
