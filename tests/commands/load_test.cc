// F3: the question about unsaved changes, the LOAD dialog and its retype
// loop, and loads that fail without losing the text in the editor.
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "commands/command_fixture.h"
#include "platform/heap.h"

namespace {

// Both prompts are written without the column where input waits. LoadPrompt has 18 characters, so
// its field starts in column 19; RetypeQuestion has 43, and its cursor stands one blank further
// on, in column 45.
const std::string LoadPrompt = "LOAD   Filename : ";
const std::string RetypeQuestion = "LOAD   Input file not found. Retype (Y/N) ?";
const std::string FileText = "one two three four five\r\nsix\r\n\r\nseven eight\r\n";
// FileText as it wraps between margins 1 and 10. "three four" would fill the ten columns, but the
// blank behind it counts too, so the line breaks after "three ". These records hold only for those
// margins.
const std::vector<std::string> FileLines = {"one two ", "three ", "four five\r\n", "six\r\n",
                                            "\r\n",     "seven ", "eight\r\n"};
const std::vector<std::string> OldLines = {"old text\r\n", "in the ", "editor\r\n"};

// A vector rather than a single key, so that it joins typed() and dels() through the fixture's
// operator+.
std::vector<uint16_t> enter() {
  return {kbEnter};
}

// Each test starts from the old text with a readable file.txt beside it. The two check methods
// describe the only outcomes a finished load may have: the old text untouched, or the file in its
// place.
class LoadTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    startWithLines(OldLines, 1, 10);
    // Last line, column 3, row 3: different in every value from the first line, left margin and
    // row 1 that a load leaves, so a cursor that was reset cannot pass for one that was kept.
    cursorTo(2, 3, 3);
    writeFile(path("file.txt"), FileText);
  }

  // Checks content, position and list structure together. ScratchList must be empty too, so that
  // no line of an abandoned load stays behind there.
  void expectOldTextAsBefore() {
    EXPECT_EQ(lineRecords(), OldLines);
    EXPECT_EQ(indexOf(CurrentLine), 2);
    EXPECT_EQ(TextList->current(), CurrentLine);
    EXPECT_TRUE(checkListInvariant(TextList));
    EXPECT_EQ(ScratchList->count, 0u);
    EXPECT_EQ(CursorCol, 3);
    EXPECT_EQ(CursorRow, 3);
  }

  // Holds only for file.txt loaded between margins 1 and 10, since both the records and the rows
  // checked depend on that wrapping.
  void expectFileLoaded() {
    EXPECT_EQ(lineRecords(), FileLines);
    EXPECT_FALSE(Modified);
    EXPECT_EQ(CurrentLine, TextList->head);
    EXPECT_EQ(TextList->current(), CurrentLine);
    EXPECT_EQ(CursorCol, LeftMargin);
    EXPECT_EQ(CursorRow, 1);
    EXPECT_EQ(ScratchList->count, 0u);
    // Drawn from the first line, blanks and marks as glyphs.
    EXPECT_EQ(rowText(1), padded("one\xFAtwo\xFA"));
    // Row 5 shows the fifth record, the empty paragraph, as its mark alone. The seven records end
    // on row 7, so row 8 must be blank.
    EXPECT_EQ(rowText(5), padded("\x14"));
    EXPECT_EQ(rowText(8), padded(""));
    EXPECT_EQ(rowText(25), padded(KeyHelp));
    EXPECT_EQ(TextAttr, EditAttr);
    EXPECT_EQ(windowBottom(), 24);
  }
};

TEST_F(LoadTest, UnchangedTextLoadsWithoutAQuestion) {
  // The path comes first, with no answer before it. A question would swallow characters of the
  // path, and the FileName check below would fail.
  scriptKeys(typed(path("file.txt")) + enter());
  loadCommand();
  EXPECT_EQ(scriptKeysLeft(), 0u);
  expectFileLoaded();
  EXPECT_FALSE(LoadConfirmed);
  EXPECT_EQ(FileName, path("file.txt"));
  // The file read is the text's own, as it was then.
  EXPECT_EQ(TextFileStamp.path, fs::canonical(path("file.txt")).string());
  EXPECT_EQ(compareWithDisk(FileName, TextFileStamp), OnDisk::unchanged);
}

TEST_F(LoadTest, ChangedTextAsksFirst) {
  Modified = true;
  // N: no LOAD dialog at all, so the key behind the answer stays unread.
  scriptKeys({'n', 'z'});
  FrameState before = captureFrame();
  loadCommand();
  EXPECT_EQ(scriptKeysLeft(), 1u);
  EXPECT_FALSE(LoadConfirmed);
  EXPECT_TRUE(Modified);
  EXPECT_EQ(captureFrame(), before);
  expectOldTextAsBefore();
  // Takes out the unread z, so that the second load begins with its y. Modified is still true from
  // the first part, so the question comes again.
  readKey();

  scriptKeys(std::vector<uint16_t>{'y'} + typed(path("file.txt")) + enter());
  loadCommand();
  EXPECT_TRUE(LoadConfirmed);
  expectFileLoaded();
}

TEST_F(LoadTest, FieldStartsEmptyAndEscKeepsTheText) {
  // A name is set beforehand, since a field that was empty anyway would not show that the command
  // clears it.
  FileName = path("file.txt");
  FrameState before = captureFrame();
  scriptKeys({'a', 'b', kbEsc});
  loadCommand();
  expectOldTextAsBefore();
  EXPECT_EQ(captureFrame(), before);
  // The field was emptied first; what was typed stays for the next F2.
  EXPECT_EQ(FileName, "ab");
}

TEST_F(LoadTest, AnEmptyNameKeepsTheFieldOpen) {
  scriptKeys({kbEnter, kbEnter});
  // The exception comes from the read after the second Enter, which proves that the dialog was
  // still waiting for keys. It also leaves the prompt as the last thing presented.
  EXPECT_THROW(loadCommand(), ScriptExhausted);
  EXPECT_EQ(presentedText(25), padded(LoadPrompt));
  EXPECT_EQ(scriptedCursorColumn(), 19);
  EXPECT_EQ(lineRecords(), OldLines);
}

TEST_F(LoadTest, RetypeQuestionWaitsAtColumn45) {
  scriptKeys(typed(path("missing.txt")) + enter() + std::vector<uint16_t>{'x'});
  EXPECT_THROW(loadCommand(), ScriptExhausted);
  EXPECT_EQ(presentedText(25), padded(RetypeQuestion));
  EXPECT_EQ(scriptedCursorColumn(), 45);
  EXPECT_EQ(scriptedCursorRow(), 25);
}

// One way through the retype loop. The test itself types firstName and Enter; afterFirst gives the
// keys that follow, and is a function because some of them depend on the path of the test's
// folder.
struct RetypeCase {
  const char* name;
  std::string firstName;  // in the test's folder
  std::function<std::vector<uint16_t>(const LoadTest&)> afterFirst;
  bool loaded;
  std::string fileNameAfter;
};

TEST_F(LoadTest, RetypeLoop) {
  fs::create_directory(path("folder"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // The field holds the whole path, not just the file name, so this is the number of Dels needed
  // to empty it.
  const std::size_t missingLength = path("missing.txt").size();
  const std::vector<RetypeCase> cases = {
      {"N gives up", "missing.txt", [](const LoadTest&) { return std::vector<uint16_t>{'n'}; },
       false, "missing.txt"},
      {"Y then ESC keeps the name that was not found", "missing.txt",
       [](const LoadTest&) {
         return std::vector<uint16_t>{'y', kbEsc};
       },
       false, "missing.txt"},
      {"only Y and N answer", "missing.txt",
       [](const LoadTest&) {
         // 0x4E00 is a special key whose scan code equals the letter N. It must be passed over
         // like ESC, Enter and q, leaving the final N to answer.
         return std::vector<uint16_t>{kbEsc, kbEnter, 0x4E00, 'q', 'N'};
       },
       false, "missing.txt"},
      {"Y then an existing name loads it", "missing.txt",
       [&](const LoadTest& t) {
         // After Y the field opens again with the missing name still in it and the cursor at its
         // start, so the name is deleted before the new one is typed.
         return std::vector<uint16_t>{'Y'} + dels(missingLength) + typed(t.path("file.txt")) +
                enter();
       },
       true, "file.txt"},
      {"Y then another missing name asks again", "missing.txt",
       [](const LoadTest&) {
         // End moves behind the old name, so the 2 is appended and gives missing.txt2. That is
         // missing too, so the question returns and n ends it.
         return std::vector<uint16_t>{'y', kbEnd, '2', kbEnter, 'n'};
       },
       false, "missing.txt2"},
      // A folder opens for reading and a FIFO would block: neither is a file.
      {"a folder is not found", "folder",
       [](const LoadTest&) { return std::vector<uint16_t>{'n'}; }, false, "folder"},
      {"a FIFO is not found", "fifo", [](const LoadTest&) { return std::vector<uint16_t>{'n'}; },
       false, "fifo"},
  };
  for (const RetypeCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Set up again for each case, because a case that loads replaces the text, the cursor and the
    // screen.
    startWithLines(OldLines, 1, 10);
    cursorTo(2, 3, 3);
    Modified = false;
    FrameState before = captureFrame();
    scriptKeys(typed(path(row.firstName)) + enter() + row.afterFirst(*this));
    loadCommand();
    EXPECT_EQ(scriptKeysLeft(), 0u);
    EXPECT_EQ(FileName, path(row.fileNameAfter));
    if (row.loaded) {
      expectFileLoaded();
    } else {
      expectOldTextAsBefore();
      EXPECT_EQ(captureFrame(), before);
    }
  }
}

// Makes the nth call of one file step fail with the given errno value.
struct ReadFailure {
  const char* name;
  FileStep step;
  int nth;
  int error;
};

// In Unix text also the style the next save writes stays that of the old
// text: the file's byte order mark and CR LF ends are not taken on.
TEST_F(LoadTest, AFailedReadKeepsTheOldText) {
  // Big enough to need several reads, so that a failure can come halfway.
  std::string big;
  // The 4000 lines come to 142,890 bytes.
  for (int i = 0; i < 4000; ++i)
    big += "a line of the big file number " + std::to_string(i) + "\r\n";
  const ReadFailure cases[] = {
      {"the first read", FileStep::read, 1, EIO},
      {"a read halfway through", FileStep::read, 2, EIO},
      {"closing", FileStep::close, 1, EIO},
  };
  for (bool unixText : {false, true}) {
    writeFile(path("big.txt"), unixText ? "\xEF\xBB\xBF" + big : big);
    for (const ReadFailure& row : cases) {
      SCOPED_TRACE(std::string(row.name) + (unixText ? ", Unix text" : ""));
      // Starts with neither CR LF nor byte order mark, while the Unix variant of big.txt has both,
      // so a style taken over too early shows up in the checks below.
      FileFormat = TextFormat{unixText, false, false};
      Modified = true;
      TextFileStamp = FileStamp{path("own.txt")};
      std::size_t heapBefore = heapInUse();
      fileFailAt(row.step, row.nth, row.error);
      // The y answers the question about changes, and the final x dismisses the error message,
      // which waits for a key.
      scriptKeys(std::vector<uint16_t>{'y'} + typed(path("big.txt")) + enter() +
                 std::vector<uint16_t>{'x'});
      loadCommand();
      fileFaultsClear();
      EXPECT_EQ(scriptKeysLeft(), 0u);
      // The last presented grid still shows the message, as it stood while waiting for the key.
      // The live grid, read by rowText below, already has the key help back.
      EXPECT_EQ(presentedText(25),
                padded("LOAD   Error: " + fileErrorText(systemError(row.error)) + ". Press a key"));
      EXPECT_TRUE(Modified);
      expectOldTextAsBefore();
      EXPECT_EQ(TextFileStamp, FileStamp{path("own.txt")});  // still the old text's file
      EXPECT_EQ(FileFormat.unixText, unixText);
      EXPECT_FALSE(FileFormat.crlf);
      EXPECT_FALSE(FileFormat.bom);
      // The lines read before the failure were given back.
      EXPECT_EQ(heapInUse(), heapBefore);
      EXPECT_EQ(rowText(25), padded(KeyHelp));
    }
  }
}

TEST_F(LoadTest, AUnixTextLoadsAsItsCharactersAndGivesItsStyle) {
  FileFormat = TextFormat{true, false, false};
  // A byte order mark, a two-byte character and mixed line ends. Both ends become the same mark in
  // the records, and é becomes 0x82 of code page 437.
  writeFile(path("u.txt"), "\xEF\xBB\xBFone caf\xC3\xA9\r\ntwo\n");
  scriptKeys(typed(path("u.txt")) + enter());
  loadCommand();
  EXPECT_EQ(lineRecords(), (std::vector<std::string>{"one caf\x82\r\n", "two\r\n"}));
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // \xFA would run on into the "caf".
  EXPECT_EQ(rowText(1), padded("one\xFA"
                               "caf\x82\x14"));
  EXPECT_TRUE(FileFormat.crlf);
  EXPECT_TRUE(FileFormat.bom);
  EXPECT_EQ(rowText(25), padded(KeyHelp));
}

// The refusal is shown as a read error is, and the old text comes back with
// its cursor, its window and the style its next save writes.
TEST_F(LoadTest, ARefusedUnixTextKeepsTheOldText) {
  // The bytes of a file that cannot be loaded as Unix text, and the reason the message must give,
  // with line and column counted from 1.
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"a character of two columns", "ok\n\xE4\xB8\xAD",
       "line 2, column 1: U+4E2D takes two columns"},
      {"a lone CR", "a\rb\n", "line 1, column 2: control character U+000D"},
      {"a sequence cut off at the end", "ab\xE2\x89", "line 1, column 3: not UTF-8 (byte E2)"},
      {"far into a big file", std::string(300'000, 'a') + "\n\xF0\x9F\x98\x80",
       "line 2, column 1: U+1F600 takes two columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reverse of the failed-read test: the old style has CR LF, and none of these files
    // contains a CR LF end, so crlf turning false would betray a style taken from the refused
    // file.
    FileFormat = TextFormat{true, true, false};
    writeFile(path("bad.txt"), c.bytes);
    Modified = true;
    TextFileStamp = FileStamp{path("own.txt")};
    std::size_t heapBefore = heapInUse();
    std::vector<std::string> rows;
    for (int row = 1; row <= 24; ++row) rows.push_back(rowText(row));
    FrameState before = captureFrame();
    scriptKeys(std::vector<uint16_t>{'y'} + typed(path("bad.txt")) + enter() +
               std::vector<uint16_t>{'x'});
    loadCommand();
    EXPECT_EQ(scriptKeysLeft(), 0u);
    EXPECT_EQ(presentedText(25), padded("LOAD   Error: " + c.reason + ". Press a key"));
    EXPECT_TRUE(Modified);
    expectOldTextAsBefore();
    EXPECT_EQ(heapInUse(), heapBefore);
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(rowText(row), rows[row - 1]) << "row " << row;
    EXPECT_EQ(captureFrame(), before);
    EXPECT_TRUE(FileFormat.crlf);
    EXPECT_FALSE(FileFormat.bom);
    EXPECT_EQ(TextFileStamp, FileStamp{path("own.txt")});
    EXPECT_EQ(fileBytes(path("bad.txt")), c.bytes);
  }
}

TEST_F(LoadTest, AFileWithoutLinesLoadsAsOneEmptyParagraph) {
  // 0x1A ends the text, so "rest" behind it is not loaded and all three contents give the same
  // result.
  for (const std::string& bytes :
       {std::string(), std::string("\x1A"), std::string("\x1Arest\r\n")}) {
    SCOPED_TRACE(bytes);
    writeFile(path("empty.txt"), bytes);
    scriptKeys(typed(path("empty.txt")) + enter());
    loadCommand();
    // The list is never left empty: one record holding only the mark remains, which gives
    // CurrentLine a line to stand on.
    EXPECT_EQ(lineRecords(), std::vector<std::string>{"\r\n"});
    EXPECT_EQ(CurrentLine, TextList->head);
    EXPECT_EQ(rowText(1), padded("\x14"));
    // Puts the old text back, so that the next round cannot pass on the result of this one.
    startWithLines(OldLines, 1, 10);
  }
}

TEST_F(LoadTest, TheReplacedTextIsGivenBack) {
  scriptKeys(typed(path("file.txt")) + enter());
  loadCommand();
  // Measured after the first load, not before it, because the old text and the file's text take
  // different amounts of memory. From here each load swaps equal texts, so any growth is a leak.
  std::size_t afterFirst = heapInUse();
  for (int i = 0; i < 3; ++i) {
    scriptKeys(typed(path("file.txt")) + enter());
    loadCommand();
    EXPECT_EQ(heapInUse(), afterFirst);
  }
  expectFileLoaded();
}

}  // namespace
