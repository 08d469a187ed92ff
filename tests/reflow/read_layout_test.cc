// The reader lays a file line out as one forward reflow of the whole line
// would.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/lines_fixture.h"
#include "buffer/textfile_fixture.h"
#include "reflow/reflow.h"

namespace {

using Lines = std::vector<std::string>;

// The whole line and its mark laid out by one reflowDown, the way a reader
// without a length limit would do it.
Lines layOutWhole(const std::string& line, int width) {
  setLines({""}, 1, width);
  reflowDown(TextList->head, line + "\r\n");
  return textLines();
}

// A line longer than 253 characters used to lose its end and its mark, so
// that it joined the next paragraph; it must load whole, laid out exactly as
// the whole line would be.
TEST_F(TextFileTest, LongLinesLoadAsOneReflowOfTheWholeLine) {
  std::mt19937 rng(99);
  // Around the old limit, and around the pieces in which the reader takes a
  // long line (16 KiB, and the second piece).
  std::vector<int> lengths = {0,   1,     252,   253,   254,   255,   256,  257,
                              510, 16383, 16384, 16385, 32767, 32768, 32769};
  for (int width : {2, 3, 10, 79, 80}) {
    for (int k = 1; k <= 8; ++k) {
      lengths.push_back(width * k - 1);
      lengths.push_back(width * k);
      lengths.push_back(width * k + 1);
    }
  }
  for (int width : {2, 3, 7, 10, 40, 79, 80}) {
    for (int length : lengths) {
      if (length > 20000 && width < 10) continue;  // one reflowDown of it is slow
      for (bool blanks : {false, true}) {
        std::string line;
        for (int i = 0; i < length; ++i) {
          line += blanks && rng() % 6 == 0 ? ' ' : static_cast<char>('a' + rng() % 26);
        }
        SCOPED_TRACE("width " + std::to_string(width) + " length " + std::to_string(length));
        Lines expected = layOutWhole(line, width);
        EXPECT_FALSE(load(line + "\r\nn\r\n", 1, width));
        Lines got = textLines();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "n¶");
        got.pop_back();
        ASSERT_EQ(got, expected);
        EXPECT_EQ(save("out.txt"), line + "\r\nn\r\n");
      }
    }
  }
}

}  // namespace
