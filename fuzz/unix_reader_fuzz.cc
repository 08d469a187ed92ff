// The Unix text reader on any bytes, at any margins. The bytes either load,
// each character with the code a plain reading of them character by
// character gives it (support/unix_text_model.h), or are refused at their
// first fault, with the line, column and character or byte that the plain
// reading finds there; a refused file is never changed, nor the format the
// text had before.
//
// The decoder's wide blocks, where the processor has them, and its narrow
// ones are both tried. A text that loads is the file's lines, each a paragraph laid out by the
// break rule, and saves as the file normalised: every line end in the style
// of the first (LF when there is none), one added when the last line has
// none, the byte order mark kept. So a file whose line ends all have the
// first style, and which ends with a line end, comes back exactly.
#include <cstdint>
#include <string>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/layout_check.h"
#include "fuzz/scratch_file.h"
#include "support/unix_text_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in{data, size, 0};
  int left = 1;
  int right = 80;
  takeMargins(in, left, right);
  uint8_t before = takeByte(in);
  std::string bytes = takeRest(in);

  initLineModule();
  LeftMargin = static_cast<int16_t>(left);
  RightMargin = static_cast<int16_t>(right);
  const TextFormat old{true, (before & 1) != 0, (before & 2) != 0};
  FileFormat = old;
  allowWideDecoding((before & 4) == 0);
  std::error_code result = readScratchFile(bytes);

  const ModelReading expected = readUnixTextPlainly(bytes);
  bool loads = !expected.refused;
  if (scratchFileBytes() != bytes) fuzzFail("the file was changed");
  if (result && result != TextRefused) fuzzFail("read error on a plain file");
  if (!loads) {
    if (result != TextRefused)
      fuzzFail("loaded, but should be refused: " + refusalText(expected.refusal));
    if (ReadRefusal != expected.refusal)
      fuzzFail("refused as " + refusalText(ReadRefusal) + ", not " + refusalText(expected.refusal));
    if (FileFormat.crlf != old.crlf || FileFormat.bom != old.bom)
      fuzzFail("a refused file changed the format");
    for (int code = 0; code < 256; ++code)
      if (FileFormat.codes.chars[code] != old.codes.chars[code])
        fuzzFail("a refused file changed the code table");
    return 0;
  }
  if (result) fuzzFail("refused, but should load: " + refusalText(ReadRefusal));
  if (!checkListInvariant(TextList)) fuzzFail("list invariant broken");
  checkReadLayout(right - left + 1);
  if (joinedLines(TextList) != expected.text) fuzzFail("text differs from the file's lines");
  if (FileFormat.crlf != expected.crlf) fuzzFail("the line end style is not the first one's");
  if (FileFormat.bom != expected.bom) fuzzFail("the byte order mark was not noted");
  std::string saved = textBytes(TextList);
  if (saved != modelSaved(expected)) fuzzFail("saves as [" + printable(saved) + "]");
  if (expected.exact && saved != bytes) fuzzFail("a file in one style does not come back");
  return 0;
}
