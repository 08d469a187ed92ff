// Characters that no key types, typed and pasted: in Unix text each one of
// one column goes in with the code it has or is given in the text's table;
// where one cannot go in, in either format, row 25 says so until the next
// key, and a paste goes in without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/scripted.h"
#include "editor/state.h"
#include "screen/cells.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"
#include "terminal/code_chars.h"
#include "terminal/cp437.h"

namespace fs = std::filesystem;

namespace {

class CharactersTest : public EditorFixture {
 protected:
  fs::path dir_;
  void SetUp() override {
    EditorFixture::SetUp();
    std::string pattern = (fs::temp_directory_path() / "murvane-chars-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    EditorFixture::TearDown();
  }
  std::string file(const std::string& name, const std::string& bytes) {
    std::ofstream((dir_ / name).string(), std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  // Starts the editor on a Unix text of these bytes, or a new native text.
  void startUnixOn(const std::string& bytes) {
    startUnixProgram({file("text.txt", bytes)});
    ASSERT_FALSE(ended());
    press({});
  }
  std::string saved() { return textBytes(TextList); }
};

unsigned shownChar(uint8_t code) {
  return codeCharacter(code);
}

// The characters of codes 256 on, one column each, none in code page 437.
std::string latinExtended(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += utf8Text(static_cast<char32_t>(0x0100 + i));
  return out;
}

TEST_F(CharactersTest, UnixTextGivesTypedAndPastedCharactersCodesAndShowsThem) {
  startUnixOn("");
  typeUtf8("It’s 5 €");
  pasteUtf8(" — “ok”, it’s");
  EXPECT_EQ(textLines(), std::vector<std::string>{"It\xB0s 5 \xB1 \xB2 \xB3ok\xB4, it\xB0s¶"});
  EXPECT_EQ(shownChar(0xB0), 0x2019u);
  EXPECT_EQ(shownChar(0xB2), 0x2014u);
  EXPECT_EQ(saved(), "It’s 5 € — “ok”, it’s\n");
  EXPECT_TRUE(keyHelpShown());
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(cursorShown());
}

// The glyphs that stand for control codes are the characters of those codes
// in Unix text, or, for Tab, form feed and CR, characters of their own;
// Ctrl-L types a form feed.
TEST_F(CharactersTest, UnixTextTypesTheGlyphsOfTheControlCodesAndFormFeed) {
  startUnixOn("");
  typeUtf8("☺◘○♀♪");
  press({'\f'});
  EXPECT_EQ(textLines(), std::vector<std::string>{"\x01\x08\xB0\xB1\xB2\x0C¶"});
  EXPECT_EQ(saved(), "☺◘○♀♪\f\n");
}

// A code page 437 character keeps its code while the text has not held it;
// once the code was given to another character, the letter typed takes a
// code of its own like any character without one.
TEST_F(CharactersTest, AUnixTextsCodesStayWhatTheyWereGiven) {
  // 83 letters take the 80 codes before 128, then 128, 129 and 130 (é).
  startUnixOn(latinExtended(83) + "\n");
  ASSERT_EQ(shownChar(0x82), 0x0152u);
  typeUtf8("é");
  EXPECT_EQ(shownChar(0x83), 0x00E9u);
  EXPECT_EQ(lineView(CurrentLine)[0], '\x83');
  EXPECT_EQ(saved(), "é" + latinExtended(83) + "\n");
}

// A box-drawing character typed while its code is free takes its own code,
// which is then no longer free.
TEST_F(CharactersTest, ACodePageCharacterTypedKeepsItsCodeFromLaterOnes) {
  startUnixOn(latinExtended(24) + "\n");  // codes 176-199
  typeUtf8("╚’");
  EXPECT_EQ(lineView(CurrentLine).substr(0, 2), "\xC8\xC9");
  EXPECT_EQ(shownChar(0xC9), 0x2019u);
}

struct LeftOutCase {
  const char* name;
  bool unixText;
  bool paste;
  std::string text;
  std::string lines;    // the text afterwards
  std::string message;  // row 25
};

TEST_F(CharactersTest, WhatCannotGoInIsLeftOutAndRow25SaysSo) {
  const LeftOutCase cases[] = {
      {"native, typed", false, false, "5 €", "5 ¶", "Not typed: U+20AC is not in code page 437"},
      {"native, the glyph of a control code", false, false, "☺", "¶",
       "Not typed: U+263A is a control code in code page 437"},
      {"native, pasted", false, true, "He said “hello” — it’s 5 €", "He said hello  its 5 ¶",
       "Paste: 5 left out, the first: U+201C is not in code page 437"},
      {"native, a paste with one left out", false, true, "café €", "caf\x82 ¶",
       "Paste: 1 left out: U+20AC is not in code page 437"},
      {"Unix text, typed, two columns", true, false, "a中", "a¶",
       "Not typed: U+4E2D takes two columns"},
      {"Unix text, pasted", true, true, "e\xCC\x81 中文 ok", "e  ok¶",
       "Paste: 3 left out, the first: U+0301 combines with the character before it"},
      {"Unix text, a zero-width space", true, true, "a\u200Bb", "ab¶",
       "Paste: 1 left out: U+200B takes no column"},
  };
  for (const LeftOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    if (c.unixText) {
      startUnixOn("");
    } else {
      startProgram();
      press({});
    }
    c.paste ? pasteUtf8(c.text) : typeUtf8(c.text);
    EXPECT_EQ(textLines(), std::vector<std::string>{c.lines});
    EXPECT_EQ(screenRowTrimmed(25), c.message);
    EXPECT_EQ(cellAttr(1, 25), cellAttr(80, 25)) << "the message is in the key help's colours";
    EXPECT_TRUE(cursorShown());
    // The next key takes the message away and does what it does.
    press({'!'});
    EXPECT_TRUE(keyHelpShown());
    EXPECT_EQ(textLines(), std::vector<std::string>{
                               withMarks(c.lines).substr(0, withMarks(c.lines).size() - 2) + "!¶"});
  }
}

TEST_F(CharactersTest, ATableFullLeavesOutWhatComesAfterItsLastCode) {
  startUnixOn(latinExtended(128) + "\n");
  pasteUtf8("ĀƀƁ");
  EXPECT_EQ(screenRowTrimmed(25),
            "Paste: 2 left out, the first: U+0180 finds no free code: all 128 are taken");
  EXPECT_EQ(lineView(CurrentLine)[0], static_cast<char>(tableCode(FileFormat.codes, 0x0100)));
}

// A command key after the message gives row 25 back before its dialog, so
// the dialog's end shows the key help again.
TEST_F(CharactersTest, ACommandKeyEndsTheMessageToo) {
  startProgram();
  press({});
  typeUtf8("€");
  ASSERT_EQ(screenRowTrimmed(25), "Not typed: U+20AC is not in code page 437");
  press({kbF7, kbEsc});
  EXPECT_TRUE(keyHelpShown());
}

}  // namespace
