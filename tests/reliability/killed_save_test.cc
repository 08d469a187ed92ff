// A save killed with SIGKILL at any moment leaves either the old file or the
// new one, never a mix: a child process saves a large text again and again,
// each time with a different text, and is killed at random moments.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "buffer/line.h"
#include "editor/state.h"
#include "reliability/scratch_dir.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Lines = 60000;

std::string textOf(char letter) {
  std::string line = std::string(30, letter) + " " + std::string(30, letter) + "\r\n";
  std::string text;
  for (int i = 0; i < Lines; ++i) text += line;
  return text;
}

// Every line record of the text turned to the other letter: a text of the
// same length, so that a half-written file cannot pass for either.
void switchLetters(char from, char to) {
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) {
    std::string text = lineText(node);
    std::replace(text.begin(), text.end(), from, to);
    setLineText(node, text);
  }
}

class KilledSave : public EditorFixture {
 protected:
  ScratchDir dir_;

  [[noreturn]] void saveForever() {
    // The round before was killed with changes unsaved: its recovery copy
    // would be offered before the text, so each round starts afresh.
    resetEditor();
    startProgram({"big.txt"});
    char letter = 'a';
    for (;;) {
      char other = letter == 'a' ? 'b' : 'a';
      switchLetters(letter, other);
      letter = other;
      Modified = true;
      press({kbF2, kbEnter, 'Y'});
    }
  }

  bool tempFileThere() {
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().filename().string().starts_with(".big.txt.")) return true;
    return false;
  }

  void removeTempFiles() {
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().filename().string().starts_with(".big.txt.")) fs::remove(entry.path());
  }
};

TEST_F(KilledSave, LeavesTheOldFileOrTheNewOneNeverAMix) {
  const std::string a = textOf('a');
  const std::string b = textOf('b');
  writeFile("big.txt", a);
  std::mt19937 random(7);
  int midSave = 0;
  for (int round = 0; round < 30; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) saveForever();
    // The child reads the text first; the kills must come while it saves.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tempFileThere() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
    bool writing = tempFileThere();
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    midSave += writing;
    std::string now = fileBytes("big.txt");
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(now == a || now == b) << "a file of " << now.size() << " bytes";
    removeTempFiles();
  }
  // The kills must have landed inside saves, or the test proved nothing.
  EXPECT_GT(midSave, 5);
}

}  // namespace
