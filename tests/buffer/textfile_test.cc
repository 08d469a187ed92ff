#include "buffer/textfile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/lines_fixture.h"
#include "buffer/textfile_fixture.h"
#include "platform/heap.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, ReadsOneParagraphPerFileLine) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"wrapped at the margins", "aaa bbb ccc ddd eee\r\n", {"aaa bbb ", "ccc ddd ", "eee¶"}},
      {"CR alone ends a line", "ab\rcd\r\n", {"ab¶", "cd¶"}},
      {"no line end at the end", "ab\r\ncd", {"ab¶", "cd¶"}},
      {"LF alone is a character", "ab\ncd\r\n", {"ab\ncd¶"}},
      {"1Ah ends the file",
       "ab\r\ncd\x1A"
       "ef\r\ngh\r\n",
       {"ab¶", "cd¶"}},
      {"1Ah at the start",
       "\x1A"
       "ab\r\n",
       {}},
      {"empty lines", "\r\n\r\nab\r\n", {"¶", "¶", "ab¶"}},
      {"empty file", "", {}},
      {"CR CR", "a\r\r\nb", {"a¶", "¶", "b¶"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(load(c.bytes));
    EXPECT_EQ(textLines(), c.lines);
    EXPECT_EQ(TextList->cur, TextList->tail);
    EXPECT_TRUE(checkListInvariant(TextList));
  }
}

// The file arrives in pieces of 64 KiB; line ends and 1Ah on the edges of
// the pieces must read as anywhere else.
TEST_F(TextFileTest, LineEndsOnTheEdgeOfAReadPiece) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"CR last in a piece, LF first in the next", std::string(65535, 'a') + "\r\nb",
       std::string(65535, 'a') + "\r\nb\r\n"},
      {"CR LF last in a piece", std::string(65534, 'a') + "\r\nb",
       std::string(65534, 'a') + "\r\nb\r\n"},
      {"1Ah first in a piece", std::string(65536, 'a') + "\x1A" + "junk",
       std::string(65536, 'a') + "\r\n"},
      {"1Ah deep in a later piece", std::string(70000, 'a') + "\x1A\r\njunk",
       std::string(70000, 'a') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(load(c.bytes, 1, 80));
    EXPECT_EQ(textBytes(TextList), c.text);
  }
}

// A file line is laid out where it lies in the 64 KiB pieces the file
// arrives in; one that runs over the end of a piece is laid out into the
// same lines as when it is read alone, wherever the edge falls in it.
TEST_F(TextFileTest, ALineOverTheEdgeOfAReadPieceWrapsAsAlone) {
  constexpr std::size_t Piece = 65536;
  std::mt19937 rng(1234);
  auto words = [&rng](std::size_t length) {
    std::string text;
    while (text.size() < length) {
      int word = static_cast<int>(rng() % 14);  // a word may be wider than a narrow line
      text += std::string(static_cast<std::size_t>(word), static_cast<char>('a' + rng() % 26));
      text += rng() % 7 == 0 ? "  " : " ";
    }
    text.resize(length);
    return text;
  };
  for (int right : {10, 80}) {
    const std::string line = words(700);
    load(line + "\r\n", 1, right);
    const Lines alone = textLines();
    const std::string filler = words(Piece);
    for (std::size_t edge = 0; edge <= line.size();
         edge += edge < static_cast<std::size_t>(2 * right + 4) ? 1 : 37) {
      SCOPED_TRACE("right margin " + std::to_string(right) + ", edge after " +
                   std::to_string(edge) + " characters");
      // The filler's line end, then the line, whose first edge characters
      // end the piece.
      std::string bytes = filler.substr(0, Piece - edge - 2) + "\r\n" + line + "\r\n";
      load(bytes, 1, right);
      Lines lines = textLines();
      ASSERT_GE(lines.size(), alone.size());
      ASSERT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(alone.size()), lines.end()), alone);
    }
  }
}

// The reader finds its breaks its own way; they are where the break rule
// that the reflow shares (lineKeep) puts them, blanks in runs and at the
// edges, words wider than the line and lines of one column included.
TEST_F(TextFileTest, BreaksWhereTheBreakRuleDoes) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    int right = 2 + static_cast<int>(rng() % 79);
    const int width = right;
    std::string line;
    for (int words = static_cast<int>(rng() % 60); words > 0; --words) {
      line += std::string(rng() % 4 == 0 ? 0 : 1 + rng() % 3, ' ');
      line += std::string(rng() % 22, static_cast<char>('a' + rng() % 26));
    }
    Lines expected;
    std::string_view rest = line;
    while (static_cast<int>(rest.size()) > width) {
      auto keep = static_cast<std::size_t>(lineKeep(rest, width));
      expected.push_back(std::string(rest.substr(0, keep)));
      rest.remove_prefix(keep);
    }
    if (static_cast<int>(rest.size()) == width) {
      auto keep = static_cast<std::size_t>(lineKeep(rest, width));
      expected.push_back(std::string(rest.substr(0, keep)));
      rest.remove_prefix(keep);
    }
    expected.push_back(std::string(rest) + "\xC2\xB6");
    SCOPED_TRACE("round " + std::to_string(round) + ", width " + std::to_string(width) + ": '" +
                 line + "'");
    ASSERT_FALSE(load(line + "\r\n", 1, right));
    ASSERT_EQ(textLines(), expected);
  }
}

TEST_F(TextFileTest, AddsBehindTheCurrentNode) {
  setLines({"one¶", "two¶"});
  TextList->set_current(TextList->head);
  std::error_code error;
  TextFileHandle file = openTextRead(write("in.txt", "x\r\ny\r\n"), error);
  readLines(file.get());
  closeText(std::move(file));
  EXPECT_EQ(textLines(), (Lines{"one¶", "x¶", "y¶", "two¶"}));
}

TEST_F(TextFileTest, SavesEachParagraphAsOneLine) {
  // Records without a mark are joined as they stand, blanks included: "  ff", " gg " and "hh" give
  // "  ff gg hh".
  setLines({"aaa bbb ", "ccc ddd ", "eee¶", "  ff", " gg ", "hh¶"});
  EXPECT_EQ(save("out.txt"), "aaa bbb ccc ddd eee\r\n  ff gg hh\r\n");
  EXPECT_EQ(textBytes(TextList), "aaa bbb ccc ddd eee\r\n  ff gg hh\r\n");
  setLines({"ab¶", "cd"});  // a last line without mark gets no line end
  EXPECT_EQ(save("out.txt"), "ab\r\ncd");
}

TEST_F(TextFileTest, CrAloneAndAMissingLineEndSaveWithCrLf) {
  load("ab\rcd\r\nef", 1, 80);
  // Loading gives "ef" a mark although the file has no line end there, so saving adds one.
  EXPECT_EQ(save("out.txt"), "ab\r\ncd\r\nef\r\n");
}

// Random CR LF files of lines from 0 to 5,000 characters come back byte for
// byte at any margins.
TEST_F(TextFileTest, RoundTripIsExact) {
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int> lineCount(0, 12), margin(1, 80), kind(0, 9);
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    for (int n = lineCount(rng); n > 0; --n) {
      int length = kind(rng) < 7 ? static_cast<int>(rng() % 300) : static_cast<int>(rng() % 5001);
      for (int i = 0; i < length; ++i) {
        unsigned c = rng() % 256;
        // Any byte but the three that shape lines; blanks often, to wrap.
        if (c == '\r' || c == 0x1A || rng() % 5 == 0) c = ' ';
        bytes += static_cast<char>(c);
      }
      bytes += "\r\n";
    }
    int left = margin(rng), right = margin(rng);
    if (left == right) right = left == 80 ? 79 : left + 1;
    if (left > right) std::swap(left, right);
    SCOPED_TRACE("round " + std::to_string(round) + " margins " + std::to_string(left) + "-" +
                 std::to_string(right));
    EXPECT_FALSE(load(bytes, left, right));
    for (ListNode* node = TextList->head; node != nullptr; node = node->next) {
      ASSERT_LE(visibleLength(lineView(node)), right - left + 1);
    }
    ASSERT_EQ(save("out.txt"), bytes);
  }
}

// Its time is measured by the reader benchmark's long line.
TEST_F(TextFileTest, AMegabyteLineLoadsWhole) {
  std::string line;
  while (line.size() < 1'000'000) line += "lorem ipsum dolor ";
  EXPECT_FALSE(load(line + "\r\n", 1, 80));
  EXPECT_EQ(textBytes(TextList), line + "\r\n");
}

TEST_F(TextFileTest, ReadErrorIsReportedAndWhatWasReadStays) {
  std::string bytes(200'000, 'x');
  bytes += "\r\nlast\r\n";
  setLines({}, 1, 80);
  std::error_code error;
  TextFileHandle file = openTextRead(write("in.txt", bytes), error);
  fileFailAt(FileStep::read, 2, EIO);  // the first 64 KiB arrive, then the disk fails
  EXPECT_EQ(readLines(file.get()), systemError(EIO));
  EXPECT_EQ(closeText(std::move(file)), systemError(EIO));
  fileFaultsClear();
  EXPECT_EQ(textBytes(TextList), std::string(65536, 'x') + "\r\n");
}

TEST_F(TextFileTest, WriteErrorIsReported) {
  setLines({"aaa¶", "bbb¶"});
  std::error_code error;
  SaveFileHandle file = saveBegin(path("out.txt"), error);
  ASSERT_NE(file, nullptr);
  fileFailAt(FileStep::write, 1, ENOSPC);
  bool written = writeLines(file.get(), TextList, error);
  bool committed = saveCommit(std::move(file), error);
  fileFaultsClear();
  EXPECT_FALSE(written && committed);
  EXPECT_EQ(error, systemError(ENOSPC));
  EXPECT_EQ(entries(), 0);
}

// Loading a new text over an old one and starting again give every record
// back, so a long session does not grow.
TEST_F(TextFileTest, ReplacedTextsReleaseTheirRecords) {
  setLines({});
  std::size_t empty = heapInUse();
  load(std::string(5000, 'a') + "\r\n", 1, 80);
  EXPECT_GT(heapInUse(), empty);
  // The records go first, while the nodes still lead to them. 5,000 letters at 80 to a line take
  // at least 63 records.
  releaseListLines(TextList);
  TextList->clear();
  EXPECT_EQ(heapInUse(), empty);
}

}  // namespace
