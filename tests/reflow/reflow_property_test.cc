// For random paragraphs at every line width: laying out and pulling up never
// adds, drops or reorders a character, and no line grows past its width.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/lines_fixture.h"
#include "reflow/reflow.h"

namespace {

constexpr unsigned Seed = 20261222;

// Words of 1 to 15 letters (longer than the narrow lines), runs of blanks,
// sometimes nothing at all.
std::string randomParagraph(std::mt19937& rng) {
  std::uniform_int_distribution<int> pieces(0, 24), wordLength(1, 15), blanks(1, 4), kind(0, 9);
  std::string text;
  int count = kind(rng) == 0 ? 0 : pieces(rng);
  for (int i = 0; i < count; ++i) {
    if (kind(rng) < 3) {
      text.append(blanks(rng), ' ');
    } else {
      for (int n = wordLength(rng); n > 0; --n) text += static_cast<char>('a' + rng() % 26);
      if (kind(rng) < 8) text += ' ';
    }
  }
  return text + "\r\n";
}

// The lines of TextList, as a list of paragraphs each laid out on its lines.
std::string joined() {
  std::string all;
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) all += lineView(node);
  return all;
}

// Every line within its width and a whole mark only at the end of a line.
void expectLinesFit(int width) {
  for (ListNode* node = TextList->head; node != nullptr; node = node->next) {
    std::string_view line = lineView(node);
    std::size_t mark = line.find("\r\n");
    // The texts hold no CR or LF of their own: any is half or whole a mark.
    EXPECT_EQ(line.find_first_of("\r\n"), mark) << shown(line);
    if (mark == std::string_view::npos) {
      EXPECT_LE(static_cast<int>(line.size()), width) << shown(line);
    } else {
      EXPECT_EQ(mark + 2, line.size()) << shown(line);
      EXPECT_LE(static_cast<int>(mark), width - 1) << shown(line);
    }
  }
}

// Two paragraphs, the second laid out after the first, so a pull up at the
// start of the second must stop at the first one's mark.
void layOut(const std::string& first, const std::string& second) {
  setLines({""}, 1, RightMargin);
  reflowDown(TextList->head, first);
  reflowDown(insertNewLine(after_current, ""), second);
}

TEST(ReflowProperty, LayingOutAndPullingUpKeepEveryCharacter) {
  std::mt19937 rng(Seed);
  for (int width = 2; width <= 80; ++width) {
    for (int round = 0; round < 100; ++round) {
      std::string first = randomParagraph(rng), second = randomParagraph(rng);
      SCOPED_TRACE("width " + std::to_string(width) + " paragraphs '" + shown(first) + "' '" +
                   shown(second) + "'");
      RightMargin = static_cast<int16_t>(width);
      layOut(first, second);
      ASSERT_EQ(joined(), first + second);
      expectLinesFit(width);
      for (std::size_t start = 1; start <= TextList->count; ++start) {
        layOut(first, second);
        // Cut a character from the line above so that there is room to fill.
        ListNode* node = nthNode(static_cast<int>(start));
        std::string above = node->prev ? lineText(node->prev) : "";
        bool cut = !above.empty() && above.find("\r\n") == std::string::npos;
        std::string expected = first + second;
        if (cut) {
          std::size_t at = 0;
          for (ListNode* n = TextList->head; n != node->prev; n = n->next) at += lineView(n).size();
          expected.erase(at + above.size() - 1, 1);
          above.pop_back();
          setLineText(node->prev, above);
        }
        int removed = 0;
        reflowUp(node, removed);
        ASSERT_EQ(joined(), expected) << "pulled up from line " << start;
        expectLinesFit(width);
        ASSERT_TRUE(checkListInvariant(TextList));
      }
    }
  }
}

// Lines as an edit may leave them: shorter than they could be, some empty.
TEST(ReflowProperty, PullingUpRaggedLinesKeepsEveryCharacter) {
  std::mt19937 rng(Seed + 1);
  for (int width = 2; width <= 80; ++width) {
    for (int round = 0; round < 100; ++round) {
      std::string text = randomParagraph(rng);
      SCOPED_TRACE("width " + std::to_string(width) + " paragraph '" + shown(text) + "'");
      std::vector<std::string> lines;
      std::string body = text.substr(0, text.size() - 2);
      std::uniform_int_distribution<int> piece(0, width);
      while (static_cast<int>(body.size()) >= width) {
        int n = piece(rng);
        lines.push_back(body.substr(0, n));
        body.erase(0, n);
      }
      lines.push_back(shown(body + "\r\n"));
      setLines(lines, 1, width);
      std::uniform_int_distribution<int> start(1, static_cast<int>(lines.size()));
      int removed = 0;
      reflowUp(nthNode(start(rng)), removed);
      ASSERT_EQ(joined(), text);
      expectLinesFit(width);
      ASSERT_TRUE(checkListInvariant(TextList));
    }
  }
}

}  // namespace
