// Unix text: every code as its one character in UTF-8, the characters and
// bytes that are refused with their place, line ends and the byte order
// mark, and the round trip through reading and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/lines_fixture.h"
#include "buffer/temp_dir.h"
#include "buffer/textfile.h"
#include "buffer/unix_text.h"
#include "support/unix_text_model.h"
#include "terminal/code_chars.h"
#include "terminal/cp437.h"

namespace {

using Lines = std::vector<std::string>;

const std::string Bom = "\xEF\xBB\xBF";

std::string utf8(char32_t ch) {
  std::string out;
  auto add = [&](unsigned bits) { out += static_cast<char>(bits); };
  if (ch < 0x80) {
    add(ch);
  } else if (ch < 0x800) {
    add(0xC0 | (ch >> 6));
    add(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    add(0xE0 | (ch >> 12));
    add(0x80 | ((ch >> 6) & 0x3F));
    add(0x80 | (ch & 0x3F));
  } else {
    add(0xF0 | (ch >> 18));
    add(0x80 | ((ch >> 12) & 0x3F));
    add(0x80 | ((ch >> 6) & 0x3F));
    add(0x80 | (ch & 0x3F));
  }
  return out;
}

// The character a code stands for in a Unix text at first: its glyph, but
// Tab for 9 and form feed for 12.
char32_t characterOf(int code) {
  if (code == '\t' || code == '\f') return static_cast<char32_t>(code);
  return cp437ToUnicode(static_cast<uint8_t>(code));
}

std::string hexCode(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", code);
  return text;
}

// The line records one after the other, marks as CR LF.
std::string joinedLines() {
  std::string text;
  for (const ListNode* node = TextList->head; node != nullptr; node = node->next)
    text += lineView(node);
  return text;
}

class UnixTextTest : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    FileFormat = TextFormat{true, false, false};
  }
  void TearDown() override {
    FileFormat = TextFormat{};
    fileFaultsClear();
    TempDir::TearDown();
  }

  // Loads the bytes as a file into an empty TextList with these margins.
  std::error_code load(const std::string& bytes, int left = 1, int right = 80) {
    setLines({}, left, right);
    std::error_code error;
    TextFileHandle file = openTextRead(write("in.txt", bytes), error);
    EXPECT_NE(file, nullptr);
    std::error_code result = readLines(file.get());
    EXPECT_EQ(closeText(std::move(file)), result == TextRefused ? std::error_code() : result);
    return result;
  }

  std::string save() {
    std::error_code error;
    EXPECT_TRUE(saveLines(saveBegin(path("out.txt"), error), TextList, error));
    return read("out.txt");
  }

  // Runs the checks with the decoder's wide blocks and without them.
  template <class Checks>
  void eitherWay(Checks checks) {
    for (bool wide : {true, false}) {
      SCOPED_TRACE(wide ? "wide blocks where the processor has them" : "narrow blocks");
      allowWideDecoding(wide);
      checks();
    }
    allowWideDecoding(true);
  }

  // Loads the bytes at these margins and holds them to a plain reading of
  // them: refused where it finds the fault, with its reason, or loaded as
  // the same codes. True when they loaded as they should.
  bool loadsAsThePlainReadingSays(const std::string& bytes, const ModelReading& model, int left = 1,
                                  int right = 80) {
    std::error_code result = load(bytes, left, right);
    if (model.refused) {
      EXPECT_EQ(result, TextRefused);
      EXPECT_EQ(ReadRefusal, model.refusal) << readErrorText(result);
      return false;
    }
    EXPECT_FALSE(result) << readErrorText(result);
    EXPECT_EQ(joinedLines(), model.text);
    return !result && joinedLines() == model.text;
  }

  // The reason readLines gives for the bytes, or "" when they load.
  std::string refusal(const std::string& bytes) {
    std::error_code result = load(bytes);
    return !result ? "" : readErrorText(result);
  }
};

TEST_F(UnixTextTest, EveryCodeIsItsOneCharacterBothWays) {
  std::string file;
  Lines lines;
  for (int code = 1; code < 256; ++code) {
    if (code == '\r') continue;
    SCOPED_TRACE(hexCode(code));
    std::string bytes = utf8(characterOf(code));
    EXPECT_EQ(unixChar(startCodeTable(), static_cast<uint8_t>(code)), bytes);
    EXPECT_EQ(tableCode(startCodeTable(), characterOf(code)), code);
    file += bytes + "\n";
    lines.push_back(std::string(1, static_cast<char>(code)) + "¶");
  }
  ASSERT_FALSE(load(file));
  EXPECT_EQ(textLines(), lines);
  EXPECT_EQ(save(), file);
}

TEST_F(UnixTextTest, CharactersWithoutACodeInTheStartTable) {
  // The glyphs of Tab, form feed and the paragraph mark's CR stand for
  // nothing at first, and the blank is the blank (32), though code 0 shows
  // one too.
  const CodeTable& start = startCodeTable();
  EXPECT_EQ(tableCode(start, 0x25CB), -1);
  EXPECT_EQ(tableCode(start, 0x2640), -1);
  EXPECT_EQ(tableCode(start, 0x266A), -1);
  EXPECT_EQ(tableCode(start, U' '), 32);
  for (char32_t ch : {0x2019, 0x2014, 0x20AC, 0x1F600, 0xFEFF, 0x0100, 0x07FF, 0x26FF, 0x10FFFF})
    EXPECT_EQ(tableCode(start, ch), -1) << std::hex << static_cast<unsigned>(ch);
  for (char32_t ch = 0; ch < 0xA0; ++ch) {
    bool allowed = ch == U'\t' || ch == U'\f' || (ch >= 0x20 && ch < 0x7F);
    EXPECT_EQ(tableCode(start, ch) >= 0, allowed) << std::hex << static_cast<unsigned>(ch);
  }
}

TEST_F(UnixTextTest, RefusalsNameTheLineTheColumnAndTheCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"a Chinese character", "one\ntwo\nabcdef\xE4\xB8\xADx\n",
       "line 3, column 7: U+4E2D takes two columns"},
      {"an emoji", "ab \xF0\x9F\x98\x80", "line 1, column 4: U+1F600 takes two columns"},
      {"a full-width letter", "\xEF\xBC\xA1", "line 1, column 1: U+FF21 takes two columns"},
      {"a combining accent", "e\xCC\x81",
       "line 1, column 2: U+0301 combines with the character before it"},
      {"an enclosing mark", "1\xE2\x83\xA3",
       "line 1, column 2: U+20E3 combines with the character before it"},
      {"a zero-width space",
       "a\xE2\x80\x8B"
       "b",
       "line 1, column 2: U+200B takes no column"},
      {"a zero-width joiner", "\xE2\x80\x8D", "line 1, column 1: U+200D takes no column"},
      {"a byte order mark after the start", "a" + Bom, "line 1, column 2: U+FEFF takes no column"},
      {"a byte order mark on line 2", "\n" + Bom, "line 2, column 1: U+FEFF takes no column"},
      {"a second byte order mark", Bom + Bom, "line 1, column 1: U+FEFF takes no column"},
      {"an unassigned code point", "\xCD\xB8", "line 1, column 1: U+0378 cannot be edited"},
      {"a noncharacter", "\xEF\xBF\xBF", "line 1, column 1: U+FFFF cannot be edited"},
      {"the line separator", "a\xE2\x80\xA8", "line 1, column 2: U+2028 cannot be edited"},
      {"columns count characters, not bytes", "\xC3\xA9\xE2\x80\x99\xE4\xB8\xAD",
       "line 1, column 3: U+4E2D takes two columns"},
      {"the byte order mark is no column", Bom + "ab\xE4\xB8\xAD",
       "line 1, column 3: U+4E2D takes two columns"},
      {"CR LF lines count as lines", "a\r\nb\r\n\xE4\xB8\xAD",
       "line 3, column 1: U+4E2D takes two columns"},
      {"a control character", "ab\x01", "line 1, column 3: control character U+0001"},
      {"NUL", std::string("a\0b", 3), "line 1, column 2: control character U+0000"},
      {"ESC", "\x1B[1m", "line 1, column 1: control character U+001B"},
      {"1Ah is no end of the file",
       "ab\x1A"
       "cd",
       "line 1, column 3: control character U+001A"},
      {"DEL", "a\x7F", "line 1, column 2: control character U+007F"},
      {"a control character of the upper half", "\xC2\x85",
       "line 1, column 1: control character U+0085"},
      {"a lone CR", "a\rb\n", "line 1, column 2: control character U+000D"},
      {"a CR before a CR LF", "a\r\r\n", "line 1, column 2: control character U+000D"},
      {"a CR at the end of the file", "ab\r", "line 1, column 3: control character U+000D"},
      {"a stray continuation byte", "a\x80", "line 1, column 2: not UTF-8 (byte 80)"},
      {"a cut-off sequence", "a\xC3x", "line 1, column 2: not UTF-8 (byte C3)"},
      {"a cut-off sequence before the line end", "a\xE2\x82\nb",
       "line 1, column 2: not UTF-8 (byte E2)"},
      {"a cut-off sequence before CR LF", "a\xC3\r\n", "line 1, column 2: not UTF-8 (byte C3)"},
      {"a cut-off sequence at the end of the file", "ok\nab\xF0\x9F\x98",
       "line 2, column 3: not UTF-8 (byte F0)"},
      {"a lead byte alone at the end of the file", "\xE2", "line 1, column 1: not UTF-8 (byte E2)"},
      {"an overlong two-byte form", "\xC0\x80", "line 1, column 1: not UTF-8 (byte C0)"},
      {"an overlong two-byte form of a letter", "\xC1\xA1",
       "line 1, column 1: not UTF-8 (byte C1)"},
      {"an overlong three-byte form", "x\xE0\x80\xAF", "line 1, column 2: not UTF-8 (byte E0)"},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", "line 1, column 1: not UTF-8 (byte F0)"},
      {"a surrogate", "\xED\xA0\x80", "line 1, column 1: not UTF-8 (byte ED)"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "line 1, column 1: not UTF-8 (byte F4)"},
      {"byte F5", "\xF5\x80\x80\x80", "line 1, column 1: not UTF-8 (byte F5)"},
      {"byte F8", "a\xF8", "line 1, column 2: not UTF-8 (byte F8)"},
      {"byte FE", "\xFE", "line 1, column 1: not UTF-8 (byte FE)"},
      {"byte FF", "\n\n\xFF", "line 3, column 1: not UTF-8 (byte FF)"},
      {"a cut-off byte order mark", "\xEF\xBB", "line 1, column 1: not UTF-8 (byte EF)"},
      {"the first fault counts", "\xE4\xB8\xAD\x01\xFF",
       "line 1, column 1: U+4E2D takes two columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.bytes), c.reason);
    EXPECT_EQ(read("in.txt"), c.bytes) << "a refused file is never changed";
  }
}

TEST_F(UnixTextTest, GoodCharactersNextToTheRefusedOnesLoad) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"the largest characters of two and three bytes", "\xC2\xA0\xE2\x96\xA0", {"\xFF\xFE¶"}},
      {"Tab", "a\tb\n", {"a\tb¶"}},
      {"the arrow that is code 26", "\xE2\x86\x92", {"\x1A¶"}},
      {"the glyph of code 10 is no line end",
       "a\xE2\x97\x99"
       "b",
       {"a\x0A"
        "b¶"}},
      {"the house that is code 127", "\xE2\x8C\x82", {"\x7F¶"}},
      {"a byte order mark, then an empty line", Bom + "\n", {"¶"}},
      {"a byte order mark alone", Bom, {"¶"}},
      {"empty lines", "\n\r\n\n", {"¶", "¶", "¶"}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(load(c.bytes));
    EXPECT_EQ(textLines(), c.lines);
    EXPECT_TRUE(checkListInvariant(TextList));
  }
}

// The first line end gives the style that saves write, a byte order mark at
// the start comes back, and every line ends in that style afterwards.
TEST_F(UnixTextTest, TheFirstLineEndAndTheByteOrderMarkGiveTheSavedForm) {
  struct Case {
    const char* name;
    std::string bytes;
    bool crlf;
    bool bom;
    std::string saved;
  } cases[] = {
      {"LF", "a\nb\n", false, false, "a\nb\n"},
      {"CR LF", "a\r\nb\r\n", true, false, "a\r\nb\r\n"},
      {"LF first, then CR LF", "a\nb\r\nc", false, false, "a\nb\nc\n"},
      {"CR LF first, then LF", "a\r\nb\nc\n", true, false, "a\r\nb\r\nc\r\n"},
      {"no line end saves with LF", "abc", false, false, "abc\n"},
      {"with a byte order mark", Bom + "a\r\n", true, true, Bom + "a\r\n"},
      {"an empty first line", "\r\nx\n", true, false, "\r\nx\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFormat = TextFormat{true, !c.crlf, !c.bom};
    ASSERT_FALSE(load(c.bytes));
    EXPECT_EQ(FileFormat.crlf, c.crlf);
    EXPECT_EQ(FileFormat.bom, c.bom);
    EXPECT_EQ(save(), c.saved);
    EXPECT_EQ(textBytes(TextList), c.saved);
  }
}

TEST_F(UnixTextTest, ARefusedOrFailedReadKeepsTheFormatItFound) {
  for (bool crlf : {false, true}) {
    FileFormat = TextFormat{true, crlf, !crlf};
    EXPECT_EQ(load(Bom + "a\r\n\x01"), TextRefused);
    EXPECT_EQ(FileFormat.crlf, crlf);
    EXPECT_EQ(FileFormat.bom, !crlf);
  }
  // A read error is the fault even where it cuts a character in two.
  std::string bytes = std::string(65535, 'a') + "\xC3\xA9\n";
  FileFormat = TextFormat{true, true, true};
  fileFailAt(FileStep::read, 2, EIO);
  setLines({}, 1, 80);
  std::error_code error;
  TextFileHandle file = openTextRead(write("in.txt", bytes), error);
  EXPECT_EQ(readLines(file.get()), systemError(EIO));
  EXPECT_EQ(closeText(std::move(file)), systemError(EIO));
  EXPECT_TRUE(FileFormat.crlf && FileFormat.bom);
}

TEST_F(UnixTextTest, SavesEachParagraphAsOneLineInUtf8) {
  setLines({"caf\x82 ", "\xF8 ok¶", "\x14\x15\t", "x¶", "end"});
  for (const TextFormat& format : {TextFormat{true, false, false}, TextFormat{true, true, true}}) {
    FileFormat = format;
    std::string end = format.crlf ? "\r\n" : "\n";
    std::string expected = (format.bom ? Bom : "") + "caf\xC3\xA9 \xC2\xB0 ok" + end +
                           "\xC2\xB6\xC2\xA7\tx" + end + "end";
    EXPECT_EQ(save(), expected);
  }
}

// A line arrives in pieces of 16 KiB (and the file in 64 KiB): a character, a
// CR LF or a refused character on the edge of a piece reads as anywhere else.
TEST_F(UnixTextTest, CharactersOnTheEdgeOfAReadPiece) {
  const std::string e = "\xC3\xA9";       // é, code 82h
  const std::string le = "\xE2\x89\xA4";  // ≤, code F3h
  const std::string emoji = "\xF0\x9F\x98\x80";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;    // when it loads
    std::string reason;  // when it is refused
  } cases[] = {
      {"two bytes over the edge of a piece", std::string(16383, 'a') + e + "\nb",
       std::string(16383, 'a') + "\x82\r\nb\r\n", ""},
      {"three bytes over the edge of a piece", std::string(16382, 'a') + le + "b",
       std::string(16382, 'a') + "\xF3" + "b\r\n", ""},
      {"the last byte first in the next piece", std::string(16382, 'a') + le,
       std::string(16382, 'a') + "\xF3\r\n", ""},
      {"over the edge of the file's buffer", std::string(65535, 'a') + e + "\n",
       std::string(65535, 'a') + "\x82\r\n", ""},
      {"CR LF over the edge of a piece", std::string(16383, 'a') + "\r\nb",
       std::string(16383, 'a') + "\r\nb\r\n", ""},
      {"CR LF over the edge of the file's buffer", std::string(65535, 'a') + "\r\nb",
       std::string(65535, 'a') + "\r\nb\r\n", ""},
      {"many pieces",
       [&] {
         std::string s;
         for (int i = 0; i < 30000; ++i) s += "ab" + e;
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 30000; ++i) s += "ab\x82";
         return s + "\r\n";
       }(),
       ""},
      {"a CR last in a piece and no LF", std::string(16383, 'a') + "\rb", "",
       "line 1, column 16384: control character U+000D"},
      {"an emoji over the edge of a piece", "x\n" + std::string(16382, 'a') + emoji, "",
       "line 2, column 16383: U+1F600 takes two columns"},
      {"a cut-off sequence over the edge", std::string(16383, 'a') + "\xE2\x89" + "b", "",
       "line 1, column 16384: not UTF-8 (byte E2)"},
      {"deep in a long line", std::string(20000, 'a') + e + std::string(40000, 'b') + "\x01", "",
       "line 1, column 60002: control character U+0001"},
  };
  eitherWay([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::error_code result = load(c.bytes);
      if (c.reason.empty()) {
        EXPECT_FALSE(result);
        EXPECT_EQ(joinedLines(), c.text);
      } else {
        EXPECT_EQ(readErrorText(result), c.reason);
      }
    }
  });
}

// A character of each kind that the decoder takes in blocks, on and across
// each edge of the first blocks and of the first batches of them (of 16
// blocks), behind ASCII or behind more such characters packed tight.
TEST_F(UnixTextTest, CharactersAcrossTheEdgesOfTheDecodersBlocks) {
  const std::vector<std::string> chars = {"é", "ą", "ы", "’", "ḁ"};
  eitherWay([&] {
    for (const std::string& ch : chars) {
      for (bool packed : {false, true}) {
        for (int k = 0; k < 1090; k += k == 140 ? 870 : 1) {
          std::string before;
          while (before.size() < static_cast<std::size_t>(k))
            before += packed && before.size() + ch.size() <= static_cast<std::size_t>(k) ? ch : "a";
          // The first line gives the character its code, so that the second
          // is decoded in blocks from its start.
          std::string bytes = ch + "\n" + before + ch + "b" + ch + std::string(300, 'c') + "\n";
          SCOPED_TRACE(ch + (packed ? " packed" : "") + " at " + std::to_string(k));
          ModelReading model = readUnixTextPlainly(bytes);
          ASSERT_FALSE(model.refused);
          ASSERT_TRUE(loadsAsThePlainReadingSays(bytes, model));
        }
      }
    }
  });
}

// Latin letters with accents, the text the decoder takes in wide blocks,
// with one thing of each kind put in somewhere: it is refused where it
// stands, or read as it should be, in blocks of either width.
TEST_F(UnixTextTest, WhatStandsInALongLatinTextIsFoundWhereItIs) {
  struct Insert {
    const char* name;
    std::string bytes;
    std::string codes;   // what it reads as, when it is read
    std::string reason;  // what follows "line L, column C: " when it is refused
  } inserts[] = {
      {"a stray continuation byte", "\x80", "", "not UTF-8 (byte 80)"},
      {"a control character of the upper half", "\xC2\x85", "", "control character U+0085"},
      {"a combining accent", "\xCC\x81", "", "U+0301 combines with the character before it"},
      {"a character of two columns", "\xE4\xB8\xAD", "", "U+4E2D takes two columns"},
      {"a Latin letter given the first free code", "\xC3\x90", "\xB0", ""},
      {"a sign given the first free code", "\xE2\x80\x99", "\xB0", ""},
      {"an overlong letter", "\xC1\xA9", "", "not UTF-8 (byte C1)"},
      {"a lead byte without its continuation", "\xC3z", "", "not UTF-8 (byte C3)"},
      {"two leads", "\xC3\xC3\xA9", "", "not UTF-8 (byte C3)"},
      {"a lone CR", "\r", "", "control character U+000D"},
      {"DEL", "\x7F", "", "control character U+007F"},
      {"a Greek letter", "\xCE\xB1", "\xE0", ""},
      {"a sign of three bytes", "\xE2\x89\xA4", "\xF3", ""},
      {"the largest Latin letter", "\xC3\xBF", "\x98", ""},
      {"Tab", "\t", "\t", ""},
      {"a CR LF", "\r\n", "\r\n", ""},
  };
  const std::vector<std::pair<std::string, char>> letters = {
      {"\xC3\xA9", '\x82'}, {"\xC3\xA8", '\x8A'}, {"\xC3\xA0", '\x85'}, {"\xC3\xBC", '\x81'},
      {"\xC3\xA7", '\x87'}, {"\xC2\xB0", '\xF8'}, {"\xC2\xA7", '\x15'}, {"\xC3\x89", '\x90'}};
  std::mt19937 rng(1789);
  eitherWay([&] {
    for (int round = 0; round < 300; ++round) {
      const Insert& insert = inserts[round % std::size(inserts)];
      std::string bytes, codes;
      long line = 1, column = 0;
      int length = 64 + static_cast<int>(rng() % 3000);
      int at = static_cast<int>(rng() % static_cast<unsigned>(length));
      for (int i = 0; i < length; ++i) {
        if (i == at) {
          bytes += insert.bytes;
          codes += insert.codes;
          if (!insert.reason.empty()) break;
        }
        unsigned pick = rng() % 40;
        if (pick < 6) {
          const auto& letter = letters[pick];
          bytes += letter.first;
          codes += letter.second;
          ++column;
        } else if (pick == 6) {
          bytes += "\n";
          codes += "\r\n";
          ++line;
          column = 0;
        } else {
          char c = pick < 12 ? ' ' : static_cast<char>('a' + rng() % 26);
          bytes += c;
          codes += c;
          ++column;
        }
      }
      SCOPED_TRACE(std::string(insert.name) + ", round " + std::to_string(round));
      std::error_code result = load(bytes + std::string(200, 'x'));
      if (insert.reason.empty()) {
        ASSERT_FALSE(result) << readErrorText(result);
        EXPECT_EQ(joinedLines(), codes + std::string(200, 'x') + "\r\n");
      } else {
        EXPECT_EQ(readErrorText(result), "line " + std::to_string(line) + ", column " +
                                             std::to_string(column + 1) + ": " + insert.reason);
      }
    }
  });
}

// The same with the letters and signs that take codes of their own as they
// come: the dozen letters outside code page 437 that a Central European text
// holds (two bytes, leads C4h and C5h, and one of C3h), typographic quotes
// and dashes (three bytes), and now and then Cyrillic (leads D0h and D1h),
// sparse or packed tight, so that a fault stands anywhere in or across the
// blocks that either width decodes at once. What loads, and where a fault
// is found, is what a plain reading says.
TEST_F(UnixTextTest, WhatStandsAmongLettersOfTheirOwnCodesIsFoundWhereItIs) {
  const std::vector<std::string> inserts = {
      "\x80",          // a stray continuation byte
      "\xC2\x85",      // a control character of the upper half
      "\xCC\x81",      // a combining accent
      "\xE4\xB8\xAD",  // two columns
      "\xC1\xA9",      // an overlong letter
      "\xE0\x80\x80",  // an overlong sign
      "\xED\xA0\x80",  // a surrogate
      "\xC4"
      "E",                 // a lead without its continuation (E as its ą would be)
      "\xE2\x80Y",         // a sign cut short (Y as its ’ would be)
      "\xE2z",             // ... shorter
      "\xC5\xC5\x91",      // two leads
      "\xE2\x80\x99\x99",  // a continuation too many
      "\r",                // a lone CR
      "\x7F",              // DEL
      "\xF0\x9F\x98\x80",  // an emoji
      "\xEF\xAC\x81",      // a ligature of one column, beyond the decoder's near characters
      "\xE1\xB8\x80",      // a Latin letter of three bytes
      "\t",
      "\r\n",
  };
  const std::vector<std::string> letters = {"ą", "ă", "č", "ę", "ě", "ē", "ı", "ī", "ń",
                                            "ő", "ø", "ű", "é", "’", "“", "”", "—", "…"};
  const std::vector<std::string> cyrillic = {"д", "ж", "я", "ы", "п"};
  std::mt19937 rng(2027);
  eitherWay([&] {
    for (int round = 0; round < 400; ++round) {
      const std::string& insert = inserts[round % inserts.size()];
      unsigned density = 2 + rng() % 30;  // of 40 characters, how many are not ASCII
      bool withCyrillic = rng() % 4 == 0;
      std::string bytes;
      int length = 64 + static_cast<int>(rng() % 3000);
      int at = static_cast<int>(rng() % static_cast<unsigned>(length));
      for (int i = 0; i < length; ++i) {
        if (i == at) bytes += insert;
        unsigned pick = rng() % 40;
        if (pick < density) {
          bytes += withCyrillic && pick % 3 == 0 ? cyrillic[rng() % cyrillic.size()]
                                                 : letters[rng() % letters.size()];
        } else if (pick == 39 && rng() % 4 == 0) {
          bytes += '\n';
        } else {
          bytes += pick % 5 == 0 ? ' ' : static_cast<char>('a' + rng() % 26);
        }
      }
      bytes += std::string(200, 'x') + "\n";
      SCOPED_TRACE("round " + std::to_string(round) + ", insert at " + std::to_string(at));
      ModelReading model = readUnixTextPlainly(bytes);
      if (loadsAsThePlainReadingSays(bytes, model)) {
        EXPECT_EQ(save(), modelSaved(model));
      }
    }
  });
}

// The characters of the table, Tab and blanks, in lines of one style from
// empty to several pieces long: at any margins they are laid out as the same
// codes in a native file are, and saved back byte for byte. A native file
// ends at 1Ah, so there another character that is no blank stands for it.
constexpr char EndOfFile = 0x1A;
constexpr char StandIn = '~';

TEST_F(UnixTextTest, RandomTextsLoadAsNativeFilesAndSaveBackExactly) {
  eitherWay([&] {
    std::mt19937 rng(20260101);
    std::vector<int> codes;
    for (int code = 1; code < 256; ++code)
      if (code != '\r') codes.push_back(code);
    for (int round = 0; round < 80; ++round) {
      bool crlf = rng() % 2 == 0, bom = rng() % 3 == 0;
      std::string unix = bom ? Bom : "", native;
      // At least one line: a byte order mark alone reads as one empty line.
      for (int n = 1 + static_cast<int>(rng() % 9); n > 0; --n) {
        int length =
            rng() % 8 == 0 ? static_cast<int>(rng() % 40000) : static_cast<int>(rng() % 300);
        for (int i = 0; i < length; ++i) {
          int code = rng() % 4 == 0 ? ' ' : codes[rng() % codes.size()];
          unix += utf8(characterOf(code));
          native += code == EndOfFile ? StandIn : static_cast<char>(code);
        }
        unix += crlf ? "\r\n" : "\n";
        native += "\r\n";
      }
      int left = 1 + static_cast<int>(rng() % 79);
      int right = left + 1 + static_cast<int>(rng() % (80 - left));
      SCOPED_TRACE("round " + std::to_string(round) + " margins " + std::to_string(left) + "-" +
                   std::to_string(right));
      FileFormat = TextFormat{false, false, false};
      ASSERT_FALSE(load(native, left, right));
      Lines nativeLines = textLines();
      FileFormat = TextFormat{true, !crlf, !bom};
      ASSERT_FALSE(load(unix, left, right));
      EXPECT_EQ(FileFormat.bom, bom);
      EXPECT_EQ(FileFormat.crlf, crlf);
      Lines lines = textLines();
      for (std::string& line : lines) std::replace(line.begin(), line.end(), EndOfFile, StandIn);
      ASSERT_EQ(lines, nativeLines);
      ASSERT_EQ(save(), unix);
    }
  });
}

// --- the text's own table -----------------------------------------------------

// The character the screen shows for a code.
unsigned shownChar(uint8_t code) {
  return codeCharacter(code);
}

// The 48 Cyrillic letters from U+0410 on, which have no code page 437 code.
std::string cyrillic(int count, int from = 0) {
  std::string out;
  for (int i = from; i < from + count; ++i) out += utf8(0x0410 + i);
  return out;
}

TEST_F(UnixTextTest, CharactersWithoutACodeTakeTheFreeCodesInTheOrderTheyCome) {
  ASSERT_FALSE(
      load("It\xE2\x80\x99s \xC2\xA9 \xE2\x80\x94 \xE2\x80\x9Cok\xE2\x80\x9D, it\xE2\x80\x99s\n"));
  EXPECT_EQ(joinedLines(), "It\xB0s \xB1 \xB2 \xB3ok\xB4, it\xB0s\r\n");
  const CodeTable& table = FileFormat.codes;
  EXPECT_EQ(unixChar(table, 0xB0), "\xE2\x80\x99");
  EXPECT_EQ(tableCode(table, 0x2014), 0xB2);
  // The codes given away no longer stand for their box-drawing glyphs; the
  // screen shows each code as the text's character.
  EXPECT_EQ(tableCode(table, cp437ToUnicode(0xB0)), -1);
  EXPECT_EQ(shownChar(0xB0), 0x2019u);
  EXPECT_EQ(shownChar(0xB5), unsigned{cp437ToUnicode(0xB5)});
  EXPECT_EQ(save(), read("in.txt"));
}

// Forty-eight letters take the box-drawing codes 176-223; the next code is
// 127, then 224 on, and 250, the blank's glyph, is passed over. A code page
// 437 character keeps its own code, even when it comes after its code was
// given to a letter that came first.
TEST_F(UnixTextTest, ACodePageCharacterKeepsItsOwnCode) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<char32_t, int>> codes;
  } cases[] = {
      {"the 49th letter takes 127", cyrillic(49), {{0x0410, 0xB0}, {0x043F, 0xDF}, {0x0440, 0x7F}}},
      {"after 127 come 224 and on",
       cyrillic(48) + utf8(0x0391) + utf8(0x0392),
       {{0x0391, 0x7F}, {0x0392, 0xE0}}},
      {"a letter of code page 437 first keeps its code from the letters after it",
       "\xC3\xA9 " + cyrillic(49),
       {{0x00E9, 0x82}, {0x0440, 0x7F}}},
      {"a box-drawing character after the letter that took its code",
       cyrillic(30) + "\xE2\x95\x9A",
       {{0x255A, 0xC8}, {0x0410 + 24, 0xC9}, {0x0410 + 29, 0xCE}, {0x0410 + 23, 0xC7}}},
      {"the house after the letters that took 127",
       cyrillic(50) + "\xE2\x8C\x82",
       {{0x2302, 0x7F}, {0x0410 + 48, 0xE0}, {0x0410 + 49, 0xE1}}},
      {"250 is never given",
       cyrillic(48) + utf8(0x0391) + cyrillic(30, 48) + "\n",
       {{0x0410 + 48 + 25, 0xF9}, {0x0410 + 48 + 26, 0xFB}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(load(c.bytes)) << readErrorText(TextRefused);
    for (auto [ch, code] : c.codes)
      EXPECT_EQ(tableCode(FileFormat.codes, ch), code) << std::hex << unsigned{ch};
    ModelReading model = readUnixTextPlainly(c.bytes);
    EXPECT_EQ(joinedLines(), model.text);
    EXPECT_EQ(save(), modelSaved(model));
  }
}

TEST_F(UnixTextTest, TheCodesBelow127AndTheBlanksGlyphAreNeverGiven) {
  // 128 characters of one column beyond code page 437, on two lines.
  std::string bytes = cyrillic(64) + "\n";
  for (char32_t ch = 0x0100; ch < 0x0140; ++ch) bytes += utf8(ch);
  ASSERT_FALSE(load(bytes)) << readErrorText(TextRefused);
  std::vector<int> given;
  for (int code = 0; code < 256; ++code)
    if (FileFormat.codes.given[code]) given.push_back(code);
  ASSERT_EQ(given.size(), 128u);
  EXPECT_EQ(given.front(), 127);
  EXPECT_EQ(std::count(given.begin(), given.end(), 250), 0);
  EXPECT_EQ(save(), bytes + "\n");
}

TEST_F(UnixTextTest, AFullTableIsRefusedAndSaysHowManyCodesItHas) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"the 129th character beyond code page 437",
       cyrillic(64) + "\n" +
           [] {
             std::string s;
             for (char32_t ch = 0x0100; ch <= 0x0140; ++ch) s += utf8(ch);
             return s;
           }(),
       "line 2, column 65: U+0140 finds no free code: all 128 are taken"},
      {"code page 437 characters count",
       "\xC3\xA9\xE2\x95\x9A" + cyrillic(64) +
           [] {
             std::string s;
             for (char32_t ch = 0x0100; ch < 0x013F; ++ch) s += utf8(ch);
             return s;
           }(),
       "line 1, column 129: U+013E finds no free code: all 128 are taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.bytes), c.reason);
    EXPECT_EQ(readUnixTextPlainly(c.bytes).refusal, ReadRefusal);
  }
}

// Texts as people write them come back byte for byte, whatever their line
// ends and byte order mark.
TEST_F(UnixTextTest, RealTextsLoadAndSaveBackExactly) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"English with typographic marks",
       "“It’s 5 €” — she said… © 2024 ‘quoted’\n\nNext paragraph – ok.\n"},
      {"Czech", "Příliš žluťoučký kůň úpěl ďábelské ódy.\n"},
      {"Norwegian and Polish", "blåbær søt Øl\nZażółć gęślą jaźń Łódź\n"},
      {"Russian", "Съешь же ещё этих мягких французских булок\r\n"},
      {"Greek", "Ξεσκεπάζω τὴν ψυχοφθόρα βδελυγμία\n"},
      {"form feeds between pages", "page one\n\f\npage two\f\n"},
      {"with a byte order mark and CR LF", Bom + "café’s\r\n€ 5\r\n"},
      {"the glyphs of Tab, form feed and CR as characters", "○ ♀ ♪\t\n"},
      {"beyond the first plane", "\xF0\x9D\x90\x80 bold A\n"},
  };
  eitherWay([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_FALSE(load(c.bytes)) << readErrorText(TextRefused);
      EXPECT_EQ(joinedLines(), readUnixTextPlainly(c.bytes).text);
      EXPECT_EQ(save(), c.bytes);
    }
  });
}

TEST_F(UnixTextTest, ARefusedOrFailedReadKeepsTheTableItFound) {
  ASSERT_FALSE(load("\xE2\x80\x99\n"));
  const CodeTable before = FileFormat.codes;
  EXPECT_EQ(load("\xC2\xA9 \xE4\xB8\xAD"), TextRefused);
  EXPECT_EQ(tableCode(FileFormat.codes, 0x2019), tableCode(before, 0x2019));
  EXPECT_EQ(tableCode(FileFormat.codes, 0x00A9), -1);
  EXPECT_EQ(shownChar(0xB0), 0x2019u);
  EXPECT_EQ(shownChar(0xB1), unsigned{cp437ToUnicode(0xB1)});
  // A new text read whole has its own table: the first character without a
  // code takes the first free code again.
  ASSERT_FALSE(load("\xC2\xA9\n"));
  EXPECT_EQ(tableCode(FileFormat.codes, 0x00A9), 0xB0);
  EXPECT_EQ(tableCode(FileFormat.codes, 0x2019), -1);
  EXPECT_EQ(shownChar(0xB0), 0xA9u);
}

// Random texts of code page 437 characters, Tab, form feed, blanks and
// characters beyond code page 437 (a few of them now and then more than the
// table holds, or two columns wide), in lines of one style: they load with
// the codes a plain reading gives, or are refused where it finds the fault,
// and save back byte for byte.
TEST_F(UnixTextTest, RandomTextsBeyondCodePage437LoadAsAPlainReadingSays) {
  std::vector<char32_t> beyond;
  for (char32_t ch = 0x0400; ch < 0x0460; ++ch) beyond.push_back(ch);
  for (char32_t ch :
       {0x2018, 0x2019, 0x201C, 0x201D, 0x2013, 0x2014, 0x2026, 0x20AC, 0x00A9, 0x00AE, 0x0159,
        0x00F8, 0x0142, 0x03BB, 0x2713, 0x25CB, 0x2640, 0x266A, 0x1D400})
    beyond.push_back(ch);
  eitherWay([&] {
    std::mt19937 rng(28);
    for (int round = 0; round < 120; ++round) {
      bool crlf = rng() % 2 == 0, bom = rng() % 3 == 0;
      // Mostly a dozen or so characters beyond the table and a few dozen
      // code page 437 characters of codes 127-255; now and then more than
      // the table holds.
      std::size_t pool = rng() % 5 == 0 ? beyond.size() : 4 + rng() % 12;
      std::vector<int> high;
      for (int n = 4 + static_cast<int>(rng() % 60); n > 0; --n)
        high.push_back(127 + static_cast<int>(rng() % 129));
      std::string bytes = bom ? Bom : "";
      for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) {
        int length = static_cast<int>(rng() % (rng() % 6 == 0 ? 20000 : 200));
        for (int i = 0; i < length; ++i) {
          unsigned pick = rng() % 20;
          int code = 1 + static_cast<int>(rng() % 126);
          if (pick < 4) {
            bytes += ' ';
          } else if (pick < 6) {
            bytes += utf8(beyond[rng() % pool]);
          } else if (pick < 8) {
            bytes += utf8(characterOf(high[rng() % high.size()]));
          } else if (pick == 8 && rng() % 2000 == 0) {
            bytes += rng() % 2 != 0 ? "中" : "\xCC\x81";
          } else {
            bytes += code == '\r' ? std::string("x") : utf8(characterOf(code));
          }
        }
        bytes += crlf ? "\r\n" : "\n";
      }
      int left = 1 + static_cast<int>(rng() % 79);
      int right = left + 1 + static_cast<int>(rng() % (80 - left));
      SCOPED_TRACE("round " + std::to_string(round));
      ModelReading model = readUnixTextPlainly(bytes);
      if (model.refused) {
        loadsAsThePlainReadingSays(bytes, model, left, right);
        continue;
      }
      ASSERT_TRUE(loadsAsThePlainReadingSays(bytes, model, left, right));
      for (int code = 127; code < 256; ++code) {
        if (FileFormat.codes.given[code] || FileFormat.codes.used[code]) {
          EXPECT_EQ(static_cast<unsigned>(FileFormat.codes.chars[code]),
                    static_cast<unsigned>(model.chars[code]))
              << code;
        }
      }
      ASSERT_EQ(save(), bytes);
    }
  });
}

}  // namespace
