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

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/files.h"

namespace {

constexpr std::size_t TextBytes = 100u * 1000 * 1000;

// A fixed generator, so every run reads the same text.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 11);
  }
  int between(int low, int high) { return low + static_cast<int>(next() % (high - low + 1)); }
};

// Letters in about the frequency of English text.
const char LetterPool[] =
    "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrdddd"
    "lllluuucccmmmwwffggyyppbbvkjxqz";

void appendWord(std::string& out, Random& rng) {
  for (int n = rng.between(1, 12); n > 0; --n) {
    out += LetterPool[rng.next() % (sizeof LetterPool - 1)];
  }
}

// Paragraphs of 20 to 400 words, about 8% of the lines empty, CR LF ends.
bool writeText(const std::string& name) {
  int error = 0;
  SaveFile* file = saveBegin(name, error);
  if (file == nullptr) return false;
  Random rng;
  std::string line;
  std::size_t written = 0;
  while (written < TextBytes) {
    line.clear();
    if (rng.between(1, 100) > 8) {
      for (int words = rng.between(20, 400); words > 0; --words) {
        appendWord(line, rng);
        if (words > 1) line += rng.between(1, 12) == 1 ? ", " : " ";
      }
      line += '.';
    }
    line += "\r\n";
    written += line.size();
    if (!saveWrite(file, line, error)) {
      saveAbandon(file);
      return false;
    }
  }
  return saveCommit(file, error);
}

std::size_t loadText(const std::string& name, int left, int right) {
  initLineModule();
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
  int error = 0;
  TextFile* file = openTextRead(name, error);
  if (file == nullptr) return 0;
  readLines(file);
  closeText(file);
  return TextList->count;
}

void dropText() {
  releaseListLines(TextList);
  TextList->clear();
}

std::filesystem::path TextDir;
std::string TextName;

void readAndWrap(benchmark::State& state) {
  int left = static_cast<int>(state.range(0)), right = static_cast<int>(state.range(1));
  std::size_t bytes = std::filesystem::file_size(TextName);
  std::size_t lines = 0;
  for (auto _ : state) {
    lines = loadText(TextName, left, right);
    state.PauseTiming();
    dropText();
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
  if (writeText(TextName)) {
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
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) return writeText(argv[2]) ? 0 : 1;
  if (argc == 5 && std::strcmp(argv[1], "--load") == 0) {
    std::size_t lines = loadText(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
    std::cout << lines << " lines\n";
    return lines > 0 ? 0 : 1;
  }
  return runBenchmarks(argc, argv);
}
