// Limits the system puts on the process, met for real in a child process:
// a save past the file-size limit (ulimit -f) is an ordinary failed save.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/scripted.h"
#include "console/signals.h"
#include "editor/state.h"
#include "reliability/child_process.h"
#include "reliability/scratch_dir.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

namespace fs = std::filesystem;

std::string manyLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "line " + std::to_string(i) + " of a text that goes on\r\n";
  return text;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What a child found, one fact a line, for the test to compare whole.
std::string facts(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

class ProcessLimits : public EditorFixture {
 protected:
  ScratchDir dir_;
};

// The signal handlers are those the program puts in place on a terminal:
// SIGXFSZ is ignored, so the write fails with EFBIG instead of killing the
// editor. Once the limit is lifted the same text saves.
TEST_F(ProcessLimits, ASavePastTheFileSizeLimitFailsAndKeepsEverything) {
  const std::string old = manyLines(500);  // some 17 KB
  writeFile("notes.txt", old);
  std::string found = inChildProcess([this, &old] {
    installSignalHandlers();
    rlimit limit{8 * 1024, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    resetEditor();
    startProgram({"notes.txt"});
    type("new ");
    const std::string text = textBytes(TextList);
    std::string shownMessage;
    scriptOnPresent([&shownMessage](const uint8_t*) {
      std::string row = presentedRow(25);
      if (row.find("Error") != std::string::npos)
        shownMessage = row.substr(0, row.find_last_not_of(' ') + 1);
    });
    // The message waits for a key; F1 takes it away and does nothing else.
    press({kbF2, kbEnter, 'Y', kbF1});
    std::vector<std::string> seen = {
        shownMessage,
        ended() ? "ended" : "editing",
        fileBytes("notes.txt") == old ? "old file whole" : "old file changed",
        facts(namesIn(".")),
        textBytes(TextList) == text ? "text untouched" : "text changed",
        Modified ? "modified" : "not modified",
    };
    limit.rlim_cur = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &limit);
    press({kbF2, kbEnter, 'Y'});
    seen.push_back(fileBytes("notes.txt") == text ? "saved later" : "not saved later");
    return facts(seen);
  });
  EXPECT_EQ(found, facts({"SAVE   Error: File too large. Press a key", "editing", "old file whole",
                          facts({"notes.txt"}), "text untouched", "modified", "saved later"}));
}

}  // namespace
