// A long run of the whole headless editor: a text of a million lines
// through a million random keys (a tenth of each when MURVANE_SOAK_SMALL is
// set, for a slow machine), with two re-layouts, searches that run to the text's end and a
// final save. The list, the cursor and the window stay sound throughout,
// and the heap holds exactly the text's lines and nothing more.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "editor/state.h"
#include "platform/heap.h"
#include "reliability/scratch_dir.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

bool fullSize() {
  const char* small = std::getenv("MURVANE_SOAK_SMALL");
  return small == nullptr || *small == '\0' || std::string(small) == "0";
}

// The peak resident size of this process, in kB.
long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Bytes that the heap must hold for the text: a record and a node per line,
// and the two lists themselves.
std::size_t textHeapBytes() {
  return TextList->count * (sizeof(LineStr) + sizeof(ListNode)) + 2 * sizeof(List);
}

std::string soakText(int lines, std::mt19937& random) {
  std::string text;
  const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  int made = 0;
  while (made < lines) {
    // One paragraph of one to three lines at the full width.
    int wanted = std::uniform_int_distribution<int>(1, 3)(random);
    std::string paragraph;
    while (static_cast<int>(paragraph.size()) < wanted * 70 - 40)
      paragraph += std::string(words[random() % 8]) + " ";
    text += paragraph + "\r\n";
    made += wanted;
  }
  return text;
}

class Soak : public EditorFixture {
 protected:
  ScratchDir dir_;
  std::mt19937 random_{19880101};

  uint16_t randomKey() {
    static const uint16_t keys[] = {'a',    'e',   'x',     ' ',    ' ',     kbTab,  kbBackspace,
                                    kbDel,  kbDel, kbEnter, kbLeft, kbRight, kbHome, kbEnd,
                                    kbPgUp, kbIns, kbUp,    kbDown, kbDown,  kbUp};
    // Now and then a long walk, so that the cursor travels through the text.
    return keys[random_() % (sizeof keys / sizeof keys[0])];
  }

  std::vector<uint16_t> batch(std::size_t size) {
    std::vector<uint16_t> keys;
    while (keys.size() < size) {
      if (random_() % 500 == 0) {
        uint16_t walk = random_() % 2 ? kbDown : kbUp;
        keys.insert(keys.end(), random_() % 2000, walk);
      } else {
        keys.push_back(randomKey());
      }
    }
    keys.resize(size);
    return keys;
  }

  void expectSound(const std::string& when) {
    SCOPED_TRACE(when);
    ASSERT_FALSE(ended()) << "exit code " << exitCode();
    ASSERT_TRUE(listInvariantHolds());
    ASSERT_TRUE(cursorFitsLine());
    ASSERT_TRUE(displayRuleHolds());
    ASSERT_TRUE(keyHelpShown());
    ASSERT_EQ(heapInUse(), textHeapBytes());
  }
};

TEST_F(Soak, AMillionKeysOnAMillionLines) {
  const int lines = fullSize() ? 1000000 : 100000;
  const std::size_t keys = fullSize() ? 1000000 : 100000;
  const std::size_t batchSize = 10000;
  writeFile("soak.txt", soakText(lines, random_));
  startProgram({"soak.txt"});
  ASSERT_FALSE(ended());
  press({});
  std::size_t startLines = TextList->count;
  expectSound("after loading");
  std::size_t peakHeap = heapInUse();
  for (std::size_t done = 0; done < keys && !HasFailure(); done += batchSize) {
    press(batch(batchSize));
    std::size_t step = done / batchSize;
    // A search that runs to the end of the text, and one that finds a word.
    if (step % 10 == 3) press({kbF7, 'n', 'o', 'w', 'h', 'e', 'r', 'e', kbEnter});
    if (step % 10 == 7) press({kbF7, 'z', 'e', 't', 'a', kbEnter});
    // Two re-layouts of the whole text.
    if (step == keys / batchSize / 3) press({kbF6, '6', '0', kbEnter});
    if (step == 2 * keys / batchSize / 3) press({kbF6, '8', '0', kbEnter});
    peakHeap = std::max(peakHeap, heapInUse());
    expectSound("after " + std::to_string(done + batchSize) + " keys");
  }
  // Saved over the file it came from: the file holds exactly the text.
  press({kbF2, kbEnter, 'Y'});
  expectSound("after saving");
  EXPECT_FALSE(Modified);
  EXPECT_TRUE(fileBytes("soak.txt") == textBytes(TextList));

  std::ostringstream report;
  report << lines << "-line text (" << startLines << " lines laid out, " << TextList->count
         << " at the end), " << keys << " keys: heap peak " << peakHeap / 1024
         << " kB, resident peak " << peakResidentKb() << " kB";
  std::cout << report.str() << std::endl;
  RecordProperty("soak", report.str());
}

}  // namespace
