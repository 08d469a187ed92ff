// File names in Unix text are UTF-8: the F2 and F3 fields show and take
// them through the text's table. And each load makes the text's table anew:
// a refused one gives the old text back with its old table.
#include "buffer/unix_text.h"
#include "commands/command_fixture.h"
#include "terminal/code_chars.h"
#include "terminal/cp437.h"

namespace {

class UnixNamesTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    FileFormat.unixText = true;
  }
  // The characters the screen shows on row 25 as presented, trailing blanks
  // dropped, in UTF-8.
  static std::string shownRow25() {
    std::string text;
    for (char code : presentedText(25)) text += utf8Text(codeCharacter(static_cast<uint8_t>(code)));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  void load(const std::string& name) {
    scriptTypeUtf8(name);
    scriptKeys({kbEnter});
    loadCommand();
    EXPECT_EQ(scriptKeysLeft(), 0u);
  }
};

TEST_F(UnixNamesTest, F2ToANameWithALetterOfCodePage437WritesItInUtf8) {
  for (bool unixText : {true, false}) {
    SCOPED_TRACE(unixText ? "Unix text" : "native");
    FileFormat.unixText = unixText;
    FileName.clear();
    scriptKeys(typed(path("caf")) + std::vector<uint16_t>{0x82} + typed(".txt") +
               std::vector<uint16_t>{kbEnter});
    saveFile();
    std::string name = unixText ? "café.txt" : "caf\x82.txt";
    EXPECT_TRUE(fs::exists(dir_ / name));
    EXPECT_EQ(FileName, path(name));
    fs::remove(dir_ / name);
  }
}

TEST_F(UnixNamesTest, F3TakesAndF2OffersANameOfCharactersBeyondCodePage437) {
  const std::string name = path("přehled – 5 €.txt");
  writeFile(name, "obsah\n");
  load(name);
  EXPECT_EQ(lineRecords(), std::vector<std::string>{"obsah\r\n"});
  EXPECT_EQ(FileName, name);
  // F2 offers the name as it is: Enter on it saves over the file.
  Modified = true;
  scriptKeys({kbEnter, 'y'});
  saveFile();
  EXPECT_FALSE(Modified);
  EXPECT_EQ(fileBytes(name), "obsah\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

TEST_F(UnixNamesTest, TheFieldShowsTheNameThroughTheTable) {
  FileName = path("přehled.txt");
  scriptKeys({kbEsc});
  saveFile();
  // The field as it was shown before ESC closed it.
  EXPECT_EQ(shownRow25(), "SAVE   Filename : " + path("přehled.txt"));
}

// A name the field cannot show (characters of two columns) shows them as
// '?', and Enter on the name as offered saves to it, byte for byte.
TEST_F(UnixNamesTest, ANameTheFieldCannotShowStaysTheNameItWas) {
  FileName = path("日本.txt");
  Modified = true;
  scriptKeys({kbEsc});
  saveFile();
  EXPECT_EQ(shownRow25(), "SAVE   Filename : " + path("??.txt"));
  scriptKeys({kbEnter});
  saveFile();
  EXPECT_EQ(fileBytes(path("日本.txt")), "\n");
  EXPECT_FALSE(fs::exists(path("??.txt")));
}

TEST_F(UnixNamesTest, ARefusedLoadGivesTheOldTextBackWithItsOldTable) {
  writeFile(path("old.txt"), "it’s\n");
  load(path("old.txt"));
  ASSERT_EQ(lineRecords(), std::vector<std::string>{"it\xB0s\r\n"});
  writeFile(path("bad.txt"), "© 中\n");
  Modified = false;
  scriptTypeUtf8(path("bad.txt"));
  scriptKeys({kbEnter, 'x'});
  loadCommand();
  EXPECT_EQ(lineRecords(), std::vector<std::string>{"it\xB0s\r\n"});
  EXPECT_EQ(tableCode(FileFormat.codes, 0x2019), 0xB0);
  EXPECT_EQ(tableCode(FileFormat.codes, 0x00A9), -1);
  EXPECT_EQ(unsigned{codeCharacter(0xB0)}, 0x2019u);
  EXPECT_EQ(textBytes(TextList), "it’s\n");
  // A file that loads brings its own table.
  writeFile(path("new.txt"), "© 2024\n");
  load(path("new.txt"));
  EXPECT_EQ(lineRecords(), std::vector<std::string>{"\xB0 2024\r\n"});
  EXPECT_EQ(unsigned{codeCharacter(0xB0)}, 0xA9u);
  EXPECT_EQ(tableCode(FileFormat.codes, 0x2019), -1);
}

}  // namespace
