// Random edits mixed with the commands on real files, against a model of
// the text as one string: a save writes exactly the model's text, a load
// makes the file's paragraphs the text, a margin change keeps every
// character, and a search puts the cursor where the model finds the string.
// After every step the list, the window and the cursor are sound, and the
// heap holds the text's lines and nothing else.
#include <filesystem>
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

namespace fs = std::filesystem;

const std::string Mark = "\r\n";

std::string joinedRaw() {
  std::string text;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) text += lineView(node);
  return text;
}

// The cursor as an index into the joined text.
std::size_t cursorIndex() {
  std::size_t index = 0;
  for (ListNode* node = TextList->head; node != CurrentLine; node = node->next)
    index += lineView(node).size();
  return index + static_cast<std::size_t>(CursorCol - LeftMargin);
}

std::size_t cursorLineStart() {
  return cursorIndex() - static_cast<std::size_t>(CursorCol - LeftMargin);
}

// What a file reads as: a CR ends a line and takes an LF after it along,
// 1Ah ends the file, every line becomes a paragraph; no line at all is one
// empty paragraph.
std::string readAs(std::string bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::string text;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t cr = bytes.find('\r', at);
    std::size_t end = cr == std::string::npos ? bytes.size() : cr;
    text += bytes.substr(at, end - at) + Mark;
    at = end + 1;
    if (cr != std::string::npos && at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return text.empty() ? Mark : text;
}

// Where a search from the cursor line leaves the cursor: at the start of the
// paragraph part (the rest of the cursor's paragraph from the cursor line,
// or a later paragraph) that holds the first match; npos when none does.
std::size_t searchModel(const std::string& text, std::size_t lineStart,
                        const std::string& pattern) {
  std::size_t part = lineStart;
  while (part < text.size()) {
    std::size_t end = text.find(Mark, part);
    if (end == std::string::npos) end = text.size();
    if (text.substr(part, end - part).find(pattern) != std::string::npos) return part;
    part = end + Mark.size();
  }
  return std::string::npos;
}

std::size_t textHeapBytes() {
  return TextList->count * (sizeof(LineStr) + sizeof(ListNode)) + 2 * sizeof(List);
}

class CommandsModel : public EditorFixture {
 protected:
  ScratchDir dir_;
  std::mt19937 random_{20261223};
  std::string model_;
  std::size_t cursor_ = 0;
  std::string history_;

  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string randomParagraph(int width) {
    std::string text;
    int words = between(0, width > 20 ? 20 : 6);
    for (int w = 0; w < words; ++w) {
      text +=
          std::string(between(1, std::max(1, width / 2)), static_cast<char>('a' + between(0, 4)));
      if (w + 1 < words) text += std::string(between(1, 2), ' ');
    }
    return text;
  }

  void run(std::vector<uint16_t> keys, const std::string& what) {
    history_ += what + " ";
    press(keys);
  }

  void typeKeys(std::vector<uint16_t>& keys, const std::string& text) {
    keys.insert(keys.end(), text.begin(), text.end());
  }

  void edit() {
    static const uint16_t keys[] = {'a',    'b',     ' ',  kbTab,  kbBackspace, kbDel, kbEnter,
                                    kbLeft, kbRight, kbUp, kbDown, kbHome,      kbEnd, 'x'};
    uint16_t key = keys[between(0, sizeof keys / sizeof keys[0] - 1)];
    std::size_t at = cursorIndex();
    run({key}, "key" + std::to_string(key));
    if (key == kbEnter || (key < 256 && key != kbBackspace)) {
      std::string inserted = key == kbEnter ? Mark : std::string(1, static_cast<char>(key));
      model_.insert(at, inserted);
      ASSERT_EQ(shownMarks(joinedRaw()), shownMarks(model_)) << "typing went astray";
    }
    model_ = joinedRaw();
    cursor_ = cursorIndex();
  }

  void save() {
    static const char* names[] = {"one.txt", "two.txt", "sub/three.txt"};
    std::string name = names[between(0, 2)];
    bool exists = fs::exists(name);
    std::vector<uint16_t> keys{kbF2};
    // The field starts on its first character: Del clears the offered name.
    keys.insert(keys.end(), FileName.size(), kbDel);
    typeKeys(keys, name);
    keys.push_back(kbEnter);
    if (exists) keys.push_back('Y');
    run(keys, "save " + name);
    ASSERT_FALSE(Modified);
    EXPECT_EQ(FileName, name);
    ASSERT_TRUE(fileBytes(name) == model_) << "the saved file differs from the text";
    EXPECT_EQ(cursorIndex(), cursor_);
  }

  void load() {
    std::vector<std::string> files;
    for (const char* name : {"one.txt", "two.txt", "sub/three.txt", "odd.txt"})
      if (fs::exists(name)) files.push_back(name);
    std::string name = files[between(0, static_cast<int>(files.size()) - 1)];
    std::vector<uint16_t> keys{kbF3};
    if (Modified) keys.push_back('Y');
    typeKeys(keys, name);
    keys.push_back(kbEnter);
    run(keys, "load " + name);
    model_ = readAs(fileBytes(name));
    cursor_ = 0;
    ASSERT_FALSE(Modified);
  }

  void margin() {
    bool left = between(0, 1) == 0;
    int low = left ? 1 : std::max(2, LeftMargin + 1);
    int high = left ? std::min(79, RightMargin - 1) : 80;
    if (low > high) return;
    // Mostly narrow texts, where the re-layout has most to do.
    int value = between(0, 2) == 0 ? between(low, high) : between(low, std::min(high, low + 12));
    std::vector<uint16_t> keys{static_cast<uint16_t>(left ? kbF5 : kbF6)};
    if (between(0, 3) == 0) {
      typeKeys(keys, left ? "0" : "99");  // refused: the field is shown empty again
      keys.push_back(kbEnter);
    }
    typeKeys(keys, std::to_string(value));
    keys.push_back(kbEnter);
    run(keys, std::string(left ? "left " : "right ") + std::to_string(value));
    ASSERT_EQ(left ? LeftMargin : RightMargin, value);
    cursor_ = 0;
  }

  void search() {
    std::string pattern = "QQ";
    std::size_t from =
        std::min<std::size_t>(between(0, static_cast<int>(model_.size())), model_.size());
    std::string piece = model_.substr(from, between(1, 4));
    if (between(0, 3) != 0 && !piece.empty() && piece.find_first_of("\r\n") == std::string::npos)
      pattern = piece;
    std::size_t expected = searchModel(model_, cursorLineStart(), pattern);
    std::vector<uint16_t> keys{kbF7};
    typeKeys(keys, pattern);
    keys.push_back(kbEnter);
    run(keys, "search [" + pattern + "]");
    if (expected != std::string::npos) {
      cursor_ = expected;
      EXPECT_EQ(CursorRow, 1);
    }
  }

  void expectSound() {
    ASSERT_FALSE(ended());
    ASSERT_TRUE(listInvariantHolds());
    ASSERT_TRUE(cursorFitsLine());
    ASSERT_TRUE(displayRuleHolds());
    ASSERT_TRUE(cursorShown());
    ASSERT_TRUE(keyHelpShown());
    ASSERT_EQ(shownMarks(joinedRaw()), shownMarks(model_));
    ASSERT_EQ(cursorIndex(), cursor_);
    ASSERT_EQ(heapInUse(), textHeapBytes()) << "the heap holds more than the text";
  }
};

TEST_F(CommandsModel, RandomEditsSavesLoadsMarginsAndSearches) {
  fs::create_directory("sub");
  writeFile("odd.txt", "lone\rcarriage\nreturn and\r\n\r\nno end");
  constexpr int Sequences = 300;
  constexpr int StepsEach = 40;
  for (int sequence = 0; sequence < Sequences && !HasFailure(); ++sequence) {
    resetEditor();
    int left = between(1, 6);
    int width = between(0, 4) == 0 ? 81 - left : between(2, 14);
    std::vector<std::string> paragraphs(between(1, between(0, 3) == 0 ? 14 : 4));
    for (std::string& paragraph : paragraphs) paragraph = randomParagraph(width);
    startWithParagraphs(paragraphs, left, left + width - 1);
    FileName = between(0, 1) ? "one.txt" : "";
    press({});
    model_ = joinedRaw();
    cursor_ = 0;
    history_.clear();
    for (int step = 0; step < StepsEach && !HasFailure(); ++step) {
      SCOPED_TRACE("sequence " + std::to_string(sequence) + ": " + history_);
      int what = between(0, 19);
      if (what < 13) {
        edit();
      } else if (what < 15) {
        save();
      } else if (what < 16) {
        load();
      } else if (what < 18) {
        margin();
      } else {
        search();
      }
      if (HasFailure()) break;
      expectSound();
    }
  }
}

}  // namespace
