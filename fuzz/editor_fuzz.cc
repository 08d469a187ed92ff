// The whole editor on the fuzz console, driven by any key stream, the
// function-key dialogs included. Before every key: the list's invariants,
// the margins' invariant, every line a sound record, and the display rule;
// in the line editor also the cursor. A run ended from outside with unsaved
// changes leaves exactly the text in its emergency file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/help.h"
#include "console/console.h"
#include "editor/state.h"
#include "fuzz/fuzz_console.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/layout_check.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "screen/cells.h"
#include "support/editor_harness.h"

namespace fs = std::filesystem;

namespace {

const std::string StartFile = "start.txt";

// A scratch folder of our own, on a memory file system when there is one:
// the save dialog syncs every file it writes.
void enterScratchFolder() {
  static std::string folder;
  if (!folder.empty()) return;
  std::string base =
      access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path().string();
  folder = base + "/murvane-editor-fuzz-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) fuzzFail("no scratch folder");
  fs::current_path(folder);
  // Recovery copies go to the scratch folder too, emptied with it each run.
  setenv("XDG_STATE_HOME", folder.c_str(), 1);
  // The fuzzer ends through exit; a fault leaves the folder for a look.
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
}

void emptyScratchFolder() {
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::current_path()))
    fs::remove_all(entry.path());
}

std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void failUnless(const ::testing::AssertionResult& result, const char* what) {
  if (!result) fuzzFail(std::string(what) + ": " + result.message());
}

// The display rule straight from the grid: the harness' check says what is
// wrong, but reads the cells one call at a time, too slowly to run each key.
bool rowShows(const uint8_t* row, const ListNode* node) {
  uint8_t expected[ScreenColumns * 2];
  for (int i = 0; i < ScreenColumns; ++i) {
    expected[2 * i] = ' ';
    expected[2 * i + 1] = EditAttr;
  }
  if (node != nullptr) {
    std::string_view text = lineView(node);
    bool paragraph = hasParagraphMark(text);
    int shown = static_cast<int>(text.size()) - (paragraph ? 2 : 0);
    for (int i = 0; i < shown && LeftMargin + i <= ScreenColumns; ++i)
      expected[2 * (LeftMargin + i - 1)] =
          text[i] == ' ' ? BlankGlyph : static_cast<uint8_t>(text[i]);
    if (paragraph && LeftMargin + shown <= ScreenColumns)
      expected[2 * (LeftMargin + shown - 1)] = ParagraphGlyph;
  }
  return std::memcmp(row, expected, sizeof expected) == 0;
}

bool displayRuleQuick() {
  if (CursorRow < 1 || CursorRow > 24 || CurrentLine == nullptr) return false;
  const uint8_t* grid = screenMemory();
  // The line in row top, the first row that shows one: the rows above it
  // lie before the text's start.
  const ListNode* node = CurrentLine;
  int top = CursorRow;
  while (top > 1 && node->prev != nullptr) {
    node = node->prev;
    --top;
  }
  for (int row = 1; row <= 24; ++row) {
    const ListNode* shown = row < top ? nullptr : node;
    if (!rowShows(grid + (row - 1) * ScreenColumns * 2, shown)) return false;
    if (shown != nullptr) node = node->next;
  }
  return true;
}

bool inLineEditor() {
  static const std::string KeyHelp =
      "ESC Exit  F2 Save  F3 Load  F5 Left margin  F6 Right margin  F7 Search";
  const uint8_t* row = screenMemory() + 24 * ScreenColumns * 2;
  for (std::size_t i = 0; i < KeyHelp.size(); ++i)
    if (row[2 * i] != static_cast<uint8_t>(KeyHelp[i])) return false;
  return true;
}

// The F1 window covers the text while it waits for its key: the display
// rule and the cursor come back when it closes.
bool inHelpWindow() {
  static const std::string Top = "\xC9\xCD MURVANE keys ";
  const uint8_t* row = screenMemory() + (helpTop() - 1) * ScreenColumns * 2;
  for (std::size_t i = 0; i < Top.size(); ++i)
    if (row[2 * (HelpLeft - 1 + i)] != static_cast<uint8_t>(Top[i])) return false;
  return true;
}

void checkAtRest() {
  if (!checkListInvariant(ScratchList) || ScratchList->count != 0)
    fuzzFail("ScratchList not empty at rest");
  if (!(1 <= LeftMargin && LeftMargin < RightMargin && RightMargin <= 80))
    fuzzFail("margins " + std::to_string(LeftMargin) + ", " + std::to_string(RightMargin));
  failUnless(listInvariantHolds(), "list invariant");
  int width = LineWidth();
  for (const ListNode* node = TextList->head; node != nullptr; node = node->next) {
    std::string fault = lineBoundsFault(lineView(node), width, false);
    if (!fault.empty()) fuzzFail(fault + ": [" + printable(lineView(node)) + "]");
  }
  if (inHelpWindow()) return;
  if (!displayRuleQuick()) {
    failUnless(displayRuleHolds(), "display rule");
    fuzzFail("display rule (the two checks disagree)");
  }
  if (inLineEditor()) {
    failUnless(cursorFitsLine(), "cursor");
    if (CursorCol <= 80 && (fuzzCursorColumn() != CursorCol || fuzzCursorRow() != CursorRow))
      fuzzFail("terminal cursor not at the editor's cursor");
  }
}

void checkEmergencyFile(bool modified, const std::string& text) {
  std::string name = FileName.empty() ? "murvane.save" : FileName + ".save";
  bool kept = fs::exists(name);
  if (kept != modified)
    fuzzFail(modified ? "unsaved text not kept" : "kept a text with no changes");
  if (kept && fileBytes(name) != text) fuzzFail("the emergency file differs from the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  enterScratchFolder();
  emptyScratchFolder();
  FuzzInput in{data, size, 0};
  uint8_t how = takeByte(in);
  FuzzRun run;
  run.ending = static_cast<InputKind>(how % 4);
  std::vector<std::string> args{"murvane"};
  if (how & 4) {
    std::ofstream(StartFile, std::ios::binary) << takeText(in, takeByte(in) * 4u);
    args.push_back(StartFile);
  }
  run.keys = takeKeys(in);

  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  fileFaultsClear();
  heapFailAfter(-1);
  useFuzzConsole(&run);
  // What the program held when it was told to end, for the emergency file.
  bool modified = false;
  std::string text;
  run.atRest = [&] {
    checkAtRest();
    modified = Modified;
    text = textBytes(TextList);
  };
  try {
    runMurvane(static_cast<int>(args.size()), argv.data());
  } catch (const FuzzEnded& end) {
    bool fromOutside = end.exitCode == 129 || end.exitCode == 143 || end.exitCode == 255;
    if (end.exitCode != 0 && !fromOutside)
      fuzzFail("ended with code " + std::to_string(end.exitCode));
    if (fromOutside) checkEmergencyFile(modified, text);
  }
  return 0;
}
