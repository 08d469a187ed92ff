// A save killed with SIGKILL at any moment leaves either the old file or the
// new one, never a mix: a child process saves a large text again and again,
// each time with a different text, and is killed at random moments. A save
// in place may leave a part of the new text, but then a complete copy of the
// old one, which the next save names.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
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

  // The copies that carry the name of a complete copy of an old text.
  std::vector<std::string> completeCopies() {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().filename().string().starts_with(".big.txt.murvane-old-"))
        copies.push_back(entry.path().filename());
    return copies;
  }

  // Kills the child at a random moment of up to most microseconds after
  // the sign of a save comes.
  pid_t killSavingChild(std::mt19937& random, bool& writing, const std::function<bool()>& sign,
                        int most) {
    pid_t child = fork();
    if (child == 0) saveForever();
    // The child reads the text first; the kills must come while it saves.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!sign() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, most)(random)));
    writing = tempFileThere();
    kill(child, SIGKILL);
    return child;
  }
};

TEST_F(KilledSave, LeavesTheOldFileOrTheNewOneNeverAMix) {
  const std::string a = textOf('a');
  const std::string b = textOf('b');
  writeFile("big.txt", a);
  std::mt19937 random(7);
  int midSave = 0;
  for (int round = 0; round < 30; ++round) {
    bool writing = false;
    pid_t child = killSavingChild(
        random, writing, [&] { return tempFileThere(); }, 30000);
    ASSERT_GE(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    midSave += writing;
    std::string now = fileBytes("big.txt");
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(now == a || now == b) << "a file of " << now.size() << " bytes";
    removeTempFiles();
  }
  RecordProperty("kills_inside_a_save", midSave);
  // The kills must have landed inside saves, or the test proved nothing.
  EXPECT_GT(midSave, 5);
}

// A file with a second name is written in place. After any kill the file,
// by both names, holds a whole text, or part of the new one while a copy
// beside it holds the old one whole; a copy named complete is always whole.
// The next save, in a new editor, removes the unfinished files and names the
// newest copy.
TEST_F(KilledSave, InPlaceKeepsTheOldTextWholeInTheFileOrACopy) {
  const std::string a = textOf('a');
  const std::string b = textOf('b');
  writeFile("big.txt", a);
  fs::create_hard_link("big.txt", "also.txt");
  std::mt19937 random(11);
  int partial = 0;
  std::vector<std::string> copies;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    bool writing = false;
    // Most kills come once the copy is complete, while the file is written.
    pid_t child = killSavingChild(
        random, writing, [&] { return !completeCopies().empty(); }, 8000);
    ASSERT_GE(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string now = fileBytes("big.txt");
    ASSERT_EQ(fileBytes("also.txt"), now);
    copies = completeCopies();
    for (const std::string& copy : copies) {
      const std::string kept = fileBytes(copy);
      ASSERT_TRUE(kept == a || kept == b) << copy << " holds " << kept.size() << " bytes";
    }
    if (now != a && now != b) {
      ++partial;
      ASSERT_TRUE(a.starts_with(now) || b.starts_with(now));
      ASSERT_FALSE(copies.empty()) << "part of a text and no copy of the old one";
    }
    if (round == 29) break;
    // The next round starts from a whole text, through both names.
    removeTempFiles();
    writeFile("big.txt", a);
  }
  // The kills must have cut writes of the file itself.
  RecordProperty("rounds_with_part_of_the_new_text", partial);
  EXPECT_GT(partial, 3);

  resetEditor();
  startProgram({"big.txt"});
  Modified = true;
  press({kbF2, kbEnter, 'Y'});  // the run stops at the message
  const std::string row = presentedRow(25);
  if (copies.empty()) {
    EXPECT_EQ(row.find("Old text"), std::string::npos) << row;
  } else {
    EXPECT_EQ(row.find("SAVE   Old text"), 0u) << row;
    EXPECT_NE(row.find(".big.txt.murvane-old-"), std::string::npos) << row;
  }
  EXPECT_FALSE(Modified);
  EXPECT_EQ(fileBytes("big.txt"), textBytes(TextList));
  EXPECT_EQ(fileBytes("also.txt"), textBytes(TextList));
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".big.txt.murvane-new-"))
        << entry.path();
  EXPECT_EQ(completeCopies().size(), copies.size());
}

}  // namespace
