// Limits the system puts on the process, met for real in a child process:
// a save past the file-size limit (ulimit -f) is an ordinary failed save, and
// running out of address space halts only after the text was written away.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/scripted.h"
#include "editor/state.h"
#include "platform/signals.h"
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

#if !defined(__SANITIZE_ADDRESS__)
// Address space is what the system refuses when memory is short under a
// limit (ulimit -v) or strict accounting. The limit leaves nothing beyond
// what the editor holds, so a margin change that needs more runs out at once,
// and the text goes away whole all the same, on the memory set aside for it
// (without it, writing the text runs out too). The sanitizers map terabytes
// of shadow memory, which such a limit cannot leave room for.
TEST_F(ProcessLimits, RunningOutOfAddressSpaceHaltsAfterTheTextIsKept) {
  // Each halt names what could not be had first.
  const std::string HaltEnd = "Not enough free memory ! Program halted.";
  writeFile("big.txt", manyLines(120000));  // some 4 MB
  for (const bool unixText : {false, true}) {
    SCOPED_TRACE(unixText ? "Unix text" : "native");
    fs::remove("big.txt.save");
    std::string found = inChildProcess([this, &HaltEnd, unixText] {
      resetEditor();
      if (unixText)
        startUnixProgram({"big.txt"});
      else
        startProgram({"big.txt"});
      type("q");
      const std::string text = textBytes(TextList);
      std::ifstream statm("/proc/self/statm");
      long pages = 0;
      statm >> pages;
      rlimit limit{static_cast<rlim_t>(pages) * 4096, RLIM_INFINITY};
      if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
      press({kbF6, '2', '0', kbEnter});
      limit.rlim_cur = RLIM_INFINITY;
      setrlimit(RLIMIT_AS, &limit);
      std::vector<std::string> lines = output();
      std::vector<std::string> seen = {
          ended() ? "exit " + std::to_string(exitCode()) : "editing",
          lines.size() >= 2 ? lines[lines.size() - 2] : "",
          lines.empty() || !lines.back().ends_with(HaltEnd) ? "no halt message" : HaltEnd,
          fileBytes("big.txt.save") == text ? "kept whole" : "not kept whole",
      };
      return facts(seen);
    });
    EXPECT_EQ(found, facts({"exit 1", "The unsaved text was kept in big.txt.save", HaltEnd,
                            "kept whole"}));
  }
}
#endif

}  // namespace
