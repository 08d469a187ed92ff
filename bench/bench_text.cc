/*
 * Builds a repeatable benchmark text and moves it in and out of the global TextList. The writer
 * draws each paragraph from one generator and saves it through a handle that ends in commit or
 * abandon. The loader sets the global margins before it reads.
 */
#include "bench/bench_text.h"

#include <cstdint>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "platform/files.h"

namespace {

// A fixed generator, so every run works on the same text.
struct Random {
  // Must not be zero: the shifts and xors would then give zero forever.
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 11);
  }
  // Both ends count: between(1, 12) adds 0 to 11 to 1.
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

void appendParagraph(std::string& line, Random& rng) {
  if (rng.between(1, 100) > 8) {
    for (int words = rng.between(20, 400); words > 0; --words) {
      appendWord(line, rng);
      if (words > 1) line += rng.between(1, 12) == 1 ? ", " : " ";
    }
    line += '.';
  }
  line += "\r\n";
}

}  // namespace

bool writeBenchText(const std::string& name, std::size_t bytes) {
  std::error_code error;
  SaveFileHandle file = saveBegin(name, error);
  if (file == nullptr) return false;
  Random rng;
  std::string line;
  // Whole paragraphs only, so the text may run past bytes; even an empty paragraph adds 2, so the
  // loop ends.
  for (std::size_t written = 0; written < bytes; written += line.size()) {
    line.clear();
    appendParagraph(line, rng);
    if (!saveWrite(file.get(), line, error)) {
      saveAbandon(std::move(file));
      return false;
    }
  }
  return saveCommit(std::move(file), error);
}

bool loadBenchText(const std::string& name, int left, int right) {
  initLineModule();
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
  std::error_code error;
  TextFileHandle file = openTextRead(name, error);
  if (file == nullptr) return false;
  std::error_code readError = readLines(file.get());
  // Runs after a failed read too, so the handle is given up either way.
  bool closed = !closeText(std::move(file));
  TextList->rewind();
  return !readError && closed;
}

void dropBenchText() {
  releaseListLines(TextList);
  TextList->clear();
}
