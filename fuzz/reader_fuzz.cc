// The file reader on any bytes, at any margins: the text it builds is the
// file's paragraphs exactly, laid out by the break rule, and a well-formed
// CR LF file comes back byte for byte.
#include <cstdint>
#include <string>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/layout_check.h"
#include "fuzz/scratch_file.h"

namespace {

constexpr char EndOfFile = 0x1A;

// What the file means: 1Ah ends it, a CR ends a line and takes an LF after
// it along, and every line, the last one too, becomes a paragraph.
std::string expectedText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(EndOfFile));
  std::string text;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t cr = bytes.find('\r', at);
    std::size_t end = cr == std::string_view::npos ? bytes.size() : cr;
    text += bytes.substr(at, end - at);
    text += "\r\n";
    at = end + 1;
    if (cr != std::string_view::npos && at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return text;
}

// No 1Ah, no CR without its LF, and the last line ended.
bool wellFormed(std::string_view bytes) {
  if (bytes.find(EndOfFile) != std::string_view::npos) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
  return bytes.empty() || bytes.substr(bytes.size() >= 2 ? bytes.size() - 2 : 0) == "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in{data, size, 0};
  int left = 1;
  int right = 80;
  takeMargins(in, left, right);
  std::string bytes = takeRest(in);

  initLineModule();
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
  if (readScratchFile(bytes)) fuzzFail("read error on a plain file");

  if (!checkListInvariant(TextList)) fuzzFail("list invariant broken");
  checkReadLayout(right - left + 1);
  std::string text = textBytes(TextList);
  if (text != joinedLines(TextList)) fuzzFail("textBytes differs from the lines");
  if (text != expectedText(bytes)) fuzzFail("text differs from the file's paragraphs");
  if (wellFormed(bytes) && text != bytes) fuzzFail("a well-formed file does not come back");
  return 0;
}
