// The file reader on any bytes, at any margins: the text it builds is the
// file's paragraphs exactly, laid out by the break rule, and a well-formed
// CR LF file comes back byte for byte.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/files.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/layout_check.h"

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

const std::string& scratchFile() {
  static const std::string name = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/murvane-reader-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) fuzzFail("no scratch file");
    close(fd);
    return path;
  }();
  // Registered after the name is made, so it runs before the name is gone.
  static const bool removedAtExit = std::atexit([] { unlink(scratchFile().c_str()); }) == 0;
  (void)removedAtExit;
  return name;
}

void readBytes(const std::string& bytes) {
  {
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  int error = 0;
  TextFile* file = openTextRead(scratchFile(), error);
  if (file == nullptr) fuzzFail("cannot open the scratch file");
  if (readLines(file) != 0) fuzzFail("read error on a plain file");
  if (closeText(file) != 0) fuzzFail("close error on a plain file");
}

// Every line in bounds, and every soft line broken where the rule puts it.
void checkParagraph(const std::vector<const ListNode*>& lines, int width) {
  std::string paragraph;
  for (const ListNode* node : lines) paragraph += lineView(node);
  std::size_t offset = 0;
  for (const ListNode* node : lines) {
    std::string_view line = lineView(node);
    offset += line.size();
    std::string fault = lineBoundsFault(line, width);
    if (fault.empty() && !hasParagraphMark(line))
      fault = brokenLineFault(line, std::string_view(paragraph).substr(offset), width);
    if (!fault.empty()) fuzzFail(fault + ": [" + printable(line) + "]");
  }
}

void checkLayout(int width) {
  std::vector<const ListNode*> lines;
  for (const ListNode* node = TextList->head; node != nullptr; node = node->next) {
    lines.push_back(node);
    if (hasParagraphMark(lineView(node))) {
      checkParagraph(lines, width);
      lines.clear();
    }
  }
  if (!lines.empty()) fuzzFail("the text ends without a mark");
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
  readBytes(bytes);

  if (!checkListInvariant(TextList)) fuzzFail("list invariant broken");
  checkLayout(right - left + 1);
  std::string text = textBytes(TextList);
  if (text != joinedLines(TextList)) fuzzFail("textBytes differs from the lines");
  if (text != expectedText(bytes)) fuzzFail("text differs from the file's paragraphs");
  if (wellFormed(bytes) && text != bytes) fuzzFail("a well-formed file does not come back");
  return 0;
}
