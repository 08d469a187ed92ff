// Start-up, the command line, the first text, Escape and the exit sequence.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/command_line.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/scripted.h"
#include "editor/state.h"
#include "platform/files.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace fs = std::filesystem;

namespace {

class StartUpTest : public EditorFixture {
 protected:
  fs::path dir_ = fs::temp_directory_path() / ("murvane-startup-" + std::to_string(::getpid()));
  void SetUp() override {
    EditorFixture::SetUp();
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    EditorFixture::TearDown();
  }
  std::string file(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(StartUpTest, NewTextShowsOneParagraphSignAndTheKeyHelp) {
  startProgram();
  press({});
  ASSERT_FALSE(ended());
  EXPECT_EQ(screenRowTrimmed(1), "¶");
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(screenRowTrimmed(row), "") << "row " << row;
  EXPECT_TRUE(keyHelpShown());
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(cursorShown());
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_EQ(LeftMargin, 1);
  EXPECT_EQ(RightMargin, 80);
  EXPECT_FALSE(Modified);
  EXPECT_EQ(FileName, "");
  EXPECT_EQ(textLines(), std::vector<std::string>{"¶"});
  ASSERT_EQ(output().size(), 2u);
  EXPECT_EQ(output()[0].rfind("MURVANE v1.0", 0), 0u) << output()[0];
  EXPECT_EQ(output()[1], "");
}

TEST_F(StartUpTest, TheCommandLineEndsTheProgramWhenItCannotStart) {
  std::string missing = (dir_ / "missing.txt").string();
  std::string notAFolder = file("plain.txt", "x") + "/inside.txt";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string lastLine;
  } cases[] = {
      {"two arguments", {"a", "b"}, "Usage : MURVANE [filename]"},
      {"three arguments", {"a", "b", "c"}, "Usage : MURVANE [filename]"},
      {"a missing file", {missing}, missing + " not found !"},
      {"an empty name is no file, not standard input", {""}, " not found !"},
      // Options leave these as they were; "--" and a lone "-" make names of
      // words that look like options.
      {"-u with two names", {"-u", "a", "b"}, "Usage : MURVANE [filename]"},
      {"two names after --", {"--", "-a", "-b"}, "Usage : MURVANE [filename]"},
      {"--help after -- is a file name", {"--", "--help"}, "--help not found !"},
      {"a lone dash is a file name", {"-"}, "- not found !"},
      {"a name under a file", {notAFolder}, notAFolder + " not found !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startProgram(c.args);
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), 0);
    ASSERT_EQ(output().size(), 3u);
    EXPECT_EQ(output()[0].rfind("MURVANE v1.0", 0), 0u);
    EXPECT_EQ(output()[1], "");
    EXPECT_EQ(output()[2], c.lastLine);
    EXPECT_TRUE(scriptedErrorLines().empty());
    EXPECT_FALSE(scriptedScreenTaken()) << "the screen is not taken over";
  }
}

// --help, --version and an unknown option answer and end before anything
// else: no banner, no screen taken, nothing presented.
TEST_F(StartUpTest, HelpVersionAndAnUnknownOptionAnswerWithoutTheEditor) {
  std::vector<std::string> help(helpText().begin(), helpText().end());
  std::string unknown = "murvane: unknown option '-x'; see 'murvane --help'";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> out;
    std::vector<std::string> err;
  } cases[] = {
      {"--help", {"--help"}, 0, help, {}},
      {"-h after a name", {"notes.txt", "-h"}, 0, help, {}},
      {"--version", {"--version"}, 0, {"murvane 1.0"}, {}},
      {"-V beside -u", {"-u", "-V"}, 0, {"murvane 1.0"}, {}},
      {"an unknown option", {"-x"}, 2, {}, {unknown}},
      {"an unknown option after a name", {"notes.txt", "-x"}, 2, {}, {unknown}},
      {"a value given to --unix",
       {"--unix=x"},
       2,
       {},
       {"murvane: unknown option '--unix=x'; see 'murvane --help'"}},
      {"bundled short options",
       {"-uz"},
       2,
       {},
       {"murvane: unknown option '-uz'; see 'murvane --help'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startProgram(c.args);
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), c.exitCode);
    EXPECT_EQ(output(), c.out);
    EXPECT_EQ(scriptedErrorLines(), c.err);
    EXPECT_EQ(scriptedPresentCount(), 0u) << "the screen is never shown";
    EXPECT_FALSE(scriptedScreenTaken());
  }
}

// -u holds for the whole run, whether it stands before or after the name;
// a start without it is native, whatever the run before it chose.
TEST_F(StartUpTest, MinusUChoosesUnixTextForTheRun) {
  // Reads alike in both formats: no line end, no byte beyond ASCII.
  std::string path = file("plain.txt", "one two");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool unixText;
    bool named;
  } cases[] = {
      {"-u before the name", {"-u", path}, true, true},
      {"--unix after the name", {path, "--unix"}, true, true},
      {"-u on a new text", {"-u"}, true, false},
      {"no option", {path}, false, true},
      {"no option on a new text", {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    // What an earlier run may have left: the start must put it right.
    FileFormat = {!c.unixText, true, true};
    startProgram(c.args);
    press({});
    ASSERT_FALSE(ended());
    EXPECT_EQ(FileFormat.unixText, c.unixText);
    EXPECT_FALSE(FileFormat.crlf);
    EXPECT_FALSE(FileFormat.bom);
    EXPECT_EQ(FileName, c.named ? path : "");
    EXPECT_EQ(textLines(), std::vector<std::string>{c.named ? "one two¶" : "¶"});
    EXPECT_TRUE(keyHelpShown());
  }
}

TEST_F(StartUpTest, AFileIsReadIntoParagraphs) {
  std::string path = file("notes.txt", "one two\r\n\r\nthree");
  startProgram({path});
  press({});
  ASSERT_FALSE(ended());
  EXPECT_EQ(textLines(), (std::vector<std::string>{"one two¶", "¶", "three¶"}));
  EXPECT_EQ(FileName, path);
  EXPECT_EQ(cursorLine(), 0);
  EXPECT_EQ(screenRowTrimmed(1), "one·two¶");
  EXPECT_EQ(screenRowTrimmed(3), "three¶");
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_TRUE(keyHelpShown());
  EXPECT_FALSE(Modified);
}

// A file that yields no line is how a user starts a new named text: the
// editor starts as on a new text and keeps the name for the save.
TEST_F(StartUpTest, AFileWithoutALineStartsANewNamedText) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"an empty file", ""},
               {"a file that starts with 1Ah",
                "\x1a"
                "after"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    std::string path = file("empty.txt", c.bytes);
    startProgram({path});
    type("hello");
    ASSERT_FALSE(ended());
    EXPECT_EQ(textLines(), std::vector<std::string>{"hello¶"});
    EXPECT_EQ(FileName, path);
    EXPECT_TRUE(displayRuleHolds());
  }
}

// A text read only in part must not be edited and saved over the file: the
// terminal is handed back and the error named on standard output.
TEST_F(StartUpTest, AReadOrCloseErrorEndsWithExitCode1) {
  struct Case {
    const char* name;
    FileStep step;
    int error;
  } cases[] = {{"read error", FileStep::read, EIO}, {"close error", FileStep::close, EIO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    std::string path = file("broken.txt", "line one\r\nline two\r\n");
    fileFailAt(c.step, 1, c.error);
    startProgram({path});
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), 1);
    ASSERT_FALSE(output().empty());
    EXPECT_EQ(output().back(), "Cannot read " + path + " : " + fileErrorText(systemError(c.error)));
    EXPECT_FALSE(scriptedScreenTaken());
    fileFaultsClear();
  }
}

TEST_F(StartUpTest, AFolderIsAReadError) {
  startProgram({dir_.string()});
  ASSERT_TRUE(ended());
  EXPECT_EQ(exitCode(), 1);
  EXPECT_EQ(output().back(),
            "Cannot read " + dir_.string() + " : " + fileErrorText(systemError(EISDIR)));
}

// A name that is there but may not be read, or is no file to read, is no
// missing file: the editor does not start on it, and says why. A FIFO must
// not hold up the start, nor /dev/zero fill the memory.
TEST_F(StartUpTest, ANameThatIsNoFileToReadEndsWithExitCode1) {
  std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::string reason;
  } cases[] = {
      {"/dev/zero", "Not a regular file"},
      {fifo, "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startProgram({c.name});
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), 1);
    ASSERT_EQ(output().size(), 3u);
    EXPECT_EQ(output()[0].rfind("MURVANE v1.0", 0), 0u);
    EXPECT_EQ(output()[2], "Cannot read " + c.name + " : " + c.reason);
    EXPECT_FALSE(scriptedScreenTaken());
  }
}

// Root may read anything, so the start runs in a child that drops to
// another user.
TEST_F(StartUpTest, AFileWithoutReadPermissionEndsWithExitCode1) {
  std::string path = file("secret.txt", "words\r\n");
  fs::permissions(dir_, fs::perms(0755));
  fs::permissions(path, fs::perms::none);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
        startProgram({path});
        bool told =
            !output().empty() && output().back() == "Cannot read " + path + " : Permission denied";
        std::_Exit(ended() && exitCode() == 1 && told && !scriptedScreenTaken() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// é ° ½ α ≤ § in UTF-8: in Unix text each is the code whose glyph it is,
// natively each byte is a code and LF is no line end.
TEST_F(StartUpTest, AUnixTextIsReadAsItsCharacters) {
  std::string path =
      file("notes.txt", "caf\xC3\xA9 20\xC2\xB0\n\xC2\xBD \xCE\xB1 \xE2\x89\xA4 \xC2\xA7\n");
  startUnixProgram({path});
  press({});
  ASSERT_FALSE(ended());
  EXPECT_EQ(textLines(), (std::vector<std::string>{"caf\x82 20\xF8¶", "\xAB \xE0 \xF3 \x15¶"}));
  EXPECT_EQ(screenRowTrimmed(1), "caf\x82·20\xF8¶");
  EXPECT_EQ(screenRowTrimmed(2), "\xAB·\xE0·\xF3·\x15¶");
  EXPECT_TRUE(displayRuleHolds());
  EXPECT_FALSE(FileFormat.crlf);
  EXPECT_FALSE(FileFormat.bom);

  resetEditor();
  startProgram({path});
  press({});
  EXPECT_FALSE(FileFormat.unixText);
  EXPECT_EQ(textLines(), std::vector<std::string>{
                             "caf\xC3\xA9 20\xC2\xB0\n\xC2\xBD \xCE\xB1 \xE2\x89\xA4 \xC2\xA7\n¶"});
}

// With -u a name that is not there starts a new, empty text by that name,
// which F2 offers and writes with LF line ends; without -u it is "not
// found" (above). A name under a file can be no new file: it is "not found"
// with -u too.
TEST_F(StartUpTest, AUnixTextOfAMissingNameIsANewTextByThatName) {
  std::string path = (dir_ / "new note.txt").string();
  startUnixProgram({path});
  ASSERT_FALSE(ended());
  press({});
  EXPECT_EQ(textLines(), std::vector<std::string>{"¶"});
  EXPECT_EQ(FileName, path);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(keyHelpShown());
  type("hi");
  press({kbEnter});
  type("there");
  press({kbF2, kbEnter});
  EXPECT_EQ(contents(path), "hi\nthere\n");
  EXPECT_FALSE(Modified);

  resetEditor();
  std::string underAFile = file("plain.txt", "x") + "/new.txt";
  startUnixProgram({underAFile});
  ASSERT_TRUE(ended());
  EXPECT_EQ(exitCode(), 0);
  EXPECT_EQ(output().back(), underAFile + " not found !");
}

TEST_F(StartUpTest, ARefusedUnixTextEndsWithExitCode1AndSaysWhere) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"a character of two columns", "one\ntwo \xE4\xB8\xAD",
       "line 2, column 5: U+4E2D takes two columns"},
      {"a control character", "a\x1A", "line 1, column 2: control character U+001A"},
      {"bytes that are not UTF-8", "\xC3\xA9\xFF", "line 1, column 2: not UTF-8 (byte FF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    std::string path = file("refused.txt", c.bytes);
    startUnixProgram({path});
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), 1);
    ASSERT_EQ(output().size(), 3u);
    EXPECT_EQ(output()[0].rfind("MURVANE v1.0", 0), 0u);
    EXPECT_EQ(output()[2], "Cannot read " + path + " : " + c.reason);
    EXPECT_FALSE(scriptedScreenTaken());
    EXPECT_EQ(contents(path), c.bytes);
  }
}

// What is typed is a code of the table, so it goes back as its character,
// and the file keeps its line ends and its byte order mark. The file it was
// read from, unchanged since, is written without a question.
TEST_F(StartUpTest, AUnixTextSavesBackInItsOwnStyle) {
  std::string path = file("notes.txt", "\xEF\xBB\xBFna\xC3\xAFve\r\n\r\nend");
  startUnixProgram({path});
  press({kbEnd});
  type("\x82");
  press({kbF2, kbEnter});
  ASSERT_FALSE(ended());
  EXPECT_FALSE(Modified);
  EXPECT_EQ(contents(path), "\xEF\xBB\xBFna\xC3\xAFve\xC3\xA9\r\n\r\nend\r\n");
}

TEST_F(StartUpTest, ALongPathIsKeptWhole) {
  std::string path = file(std::string(120, 'd') + "/" + std::string(120, 'e') + "/long.txt", "old");
  startProgram({path});
  EXPECT_EQ(FileName, path);
  press({kbEnd});
  type("er");
  press({kbF2, kbEnter, 'Y'});
  ASSERT_FALSE(ended());
  EXPECT_EQ(contents(path), "older\r\n");
  EXPECT_FALSE(Modified);
}

TEST_F(StartUpTest, EscapeOnAnUnchangedTextLeavesAtOnce) {
  startProgram();
  // The attribute found at start comes back over the whole screen.
  SavedTextAttr = 0x1e;
  press({kbEsc});
  ASSERT_TRUE(ended());
  EXPECT_EQ(exitCode(), 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screenRow(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(screenAttr(1, row), 0x1e);
    EXPECT_EQ(screenAttr(80, row), 0x1e);
  }
}

TEST_F(StartUpTest, AMarginChangeIsNoChangeOfTheText) {
  startProgram();
  press({kbF5, '5', kbEnter});
  ASSERT_FALSE(ended());
  EXPECT_EQ(LeftMargin, 5);
  EXPECT_EQ(CursorCol, 5);
  EXPECT_FALSE(Modified);
  EXPECT_TRUE(displayRuleHolds());
  press({kbEsc});
  EXPECT_TRUE(ended()) << "no question is asked";
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(StartUpTest, EscapeOnAChangedTextAsksFirst) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    bool ends;
  } cases[] = {
      {"answered N", {'a', kbEsc, 'N'}, false},
      {"answered Y", {'a', kbEsc, 'Y'}, true},
      {"Backspace at the start deleted nothing but counts", {kbBackspace, kbEsc, 'N'}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    startProgram();
    press(c.keys);
    EXPECT_EQ(ended(), c.ends);
    if (c.ends) {
      EXPECT_EQ(exitCode(), 0);
      continue;
    }
    EXPECT_TRUE(keyHelpShown()) << "the question is gone";
    int column = CursorCol;
    type("z");
    EXPECT_EQ(CursorCol, column + 1) << "editing goes on at the same place";
    EXPECT_TRUE(displayRuleHolds());
  }
}

}  // namespace
