// F2: the SAVE dialog, its overwrite loop, the bytes written, and saves
// that fail without harming the file already on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>

#include "commands/command_fixture.h"

namespace {

const std::string SavePrompt = "SAVE   Filename : ";
const std::string OverwriteQuestion = "SAVE   Output file exists. Overwrite (Y/N) ?";
const std::string OldBytes = "the old file\r\nwith two lines\r\n";

std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class SaveTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    startWith({"aaa bbb ccc ddd eee fff ggg", "", "second paragraph with more words"}, 1, 10);
    cursorTo(2, 4, 3);
    Modified = true;
  }

  // Runs F2 with the keys; checks that the frame and the editor's place came
  // back as they were.
  void save(const std::vector<uint16_t>& keys) {
    FrameState before = captureFrame();
    ListNode* line = CurrentLine;
    scriptKeys(keys);
    saveFile();
    EXPECT_EQ(scriptKeysLeft(), 0u);
    EXPECT_EQ(captureFrame(), before);
    EXPECT_EQ(CurrentLine, line);
    EXPECT_EQ(TextList->current(), line);
    EXPECT_EQ(CursorCol, 4);
    EXPECT_EQ(CursorRow, 3);
  }
};

TEST_F(SaveTest, WritesExactlyTheBytesOfTheFormat) {
  // The wrap points keep their blanks; every paragraph is one CR LF line.
  const std::string expected =
      "aaa bbb ccc ddd eee fff ggg\r\n"
      "\r\n"
      "second paragraph with more words\r\n";
  ASSERT_GT(TextList->count, 3u);
  save(typed(path("out.txt")) + std::vector<uint16_t>{kbEnter});
  EXPECT_EQ(fileBytes(path("out.txt")), expected);
  EXPECT_FALSE(Modified);
  EXPECT_EQ(FileName, path("out.txt"));
  EXPECT_EQ(listing(dir_), std::set<std::string>{"out.txt"});
}

TEST_F(SaveTest, AUnixTextIsWrittenInUtf8InItsStyle) {
  startWith({"caf\x82 bbb ccc ddd \xE0\xE1\xE2", "", "\x15 \t\xAB"}, 1, 10);
  cursorTo(2, 4, 3);
  ASSERT_GT(TextList->count, 3u);
  const std::string text = "caf\xC3\xA9 bbb ccc ddd \xCE\xB1\xC3\x9F\xCE\x93##\xC2\xA7 \t\xC2\xBD#";
  struct Case {
    const char* name;
    bool crlf;
    bool bom;
  } cases[] = {{"LF", false, false}, {"CR LF", true, false}, {"a byte order mark", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFormat = TextFormat{true, c.crlf, c.bom};
    fs::remove(path("out.txt"));
    FileName = path("out.txt");
    save({kbEnter});
    std::string expected = (c.bom ? "\xEF\xBB\xBF" : "") + text;
    std::string end = c.crlf ? "\r\n" : "\n";
    for (std::size_t at; (at = expected.find('#')) != std::string::npos;)
      expected.replace(at, 1, end);
    EXPECT_EQ(fileBytes(path("out.txt")), expected);
    EXPECT_FALSE(Modified);
    Modified = true;
  }
}

TEST_F(SaveTest, LastLineWithoutMarkEndsTheFileWithoutLineEnd) {
  startWithLines({"abc ", "def\r\n", "ghi"});
  cursorTo(2, 4, 3);
  save(typed(path("out.txt")) + std::vector<uint16_t>{kbEnter});
  EXPECT_EQ(fileBytes(path("out.txt")), "abc def\r\nghi");
}

TEST_F(SaveTest, EscAtTheFieldWritesNothing) {
  FileName = path("out.txt");
  save({'x', kbEsc});
  EXPECT_TRUE(listing(dir_).empty());
  EXPECT_TRUE(Modified);
  // What was typed stays in FileName, as the field left it.
  EXPECT_EQ(FileName, "x" + path("out.txt"));
  EXPECT_EQ(rowText(25), padded(KeyHelp));
}

TEST_F(SaveTest, AnEmptyNameKeepsTheFieldOpen) {
  // Enter on an empty field does nothing; the name typed afterwards is used.
  save(std::vector<uint16_t>{kbEnter, kbEnter} + typed(path("late.txt")) +
       std::vector<uint16_t>{kbEnter});
  EXPECT_EQ(listing(dir_), std::set<std::string>{"late.txt"});
  EXPECT_FALSE(Modified);

  scriptKeys({kbEnter});
  FileName.clear();
  EXPECT_THROW(saveFile(), ScriptExhausted);
  EXPECT_EQ(presentedText(25), padded(SavePrompt));
  EXPECT_EQ(scriptedCursorColumn(), 19);
}

TEST_F(SaveTest, OverwriteQuestionWaitsAtColumn46) {
  writeFile(path("old.txt"), OldBytes);
  FileName = path("old.txt");
  scriptKeys({kbEnter, 'x'});
  EXPECT_THROW(saveFile(), ScriptExhausted);
  EXPECT_EQ(presentedText(25), padded(OverwriteQuestion));
  EXPECT_EQ(scriptedCursorColumn(), 46);
  EXPECT_EQ(scriptedCursorRow(), 25);
  EXPECT_EQ(fileBytes(path("old.txt")), OldBytes);
}

struct OverwriteCase {
  const char* name;
  std::function<std::vector<uint16_t>(const SaveTest&)> keys;
  std::string writtenTo;  // empty: nothing written
  std::string fileNameAfter;
};

TEST_F(SaveTest, OverwriteLoop) {
  const std::string text = textBytes(TextList);
  const std::size_t oldLength = path("old.txt").size();
  const std::vector<OverwriteCase> cases = {
      {"Y overwrites",
       [](const SaveTest&) {
         return std::vector<uint16_t>{kbEnter, 'y'};
       },
       "old.txt", "old.txt"},
      {"only Y and N answer",
       [](const SaveTest&) {
         return std::vector<uint16_t>{kbEnter, kbEsc, 'x', kbF1, 0x5900, kbEnter, 'Y'};
       },
       "old.txt", "old.txt"},
      {"N then ESC gives up",
       [](const SaveTest&) {
         return std::vector<uint16_t>{kbEnter, 'n', kbEsc};
       },
       "", "old.txt"},
      {"N then a new name writes it without a question",
       [&](const SaveTest& t) {
         return std::vector<uint16_t>{kbEnter, 'n'} + dels(oldLength) + typed(t.path("new.txt")) +
                std::vector<uint16_t>{kbEnter};
       },
       "new.txt", "new.txt"},
      {"N then another existing name asks again",
       [&](const SaveTest& t) {
         return std::vector<uint16_t>{kbEnter, 'N'} + dels(oldLength) + typed(t.path("other.txt")) +
                std::vector<uint16_t>{kbEnter, 'y'};
       },
       "other.txt", "other.txt"},
      {"N, the same name again, N, ESC",
       [](const SaveTest&) {
         return std::vector<uint16_t>{kbEnter, 'n', kbEnter, 'n', kbEsc};
       },
       "", "old.txt"},
  };
  for (const OverwriteCase& row : cases) {
    SCOPED_TRACE(row.name);
    writeFile(path("old.txt"), OldBytes);
    writeFile(path("other.txt"), OldBytes);
    fs::remove(path("new.txt"));
    FileName = path("old.txt");
    // A text that was never read from or written to these files.
    TextFileStamp = FileStamp{};
    Modified = true;
    save(row.keys(*this));
    for (const char* name : {"old.txt", "other.txt", "new.txt"}) {
      SCOPED_TRACE(name);
      if (row.writtenTo == name) {
        EXPECT_EQ(fileBytes(path(name)), text);
      } else if (fs::exists(path(name))) {
        EXPECT_EQ(fileBytes(path(name)), OldBytes);
      }
    }
    EXPECT_EQ(Modified, row.writtenTo.empty());
    EXPECT_EQ(FileName, path(row.fileNameAfter));
    EXPECT_EQ(listing(dir_).size(), row.writtenTo == "new.txt" ? 3u : 2u);
  }
}

TEST_F(SaveTest, KeepsPermissionBitsAndSavesThroughASymbolicLink) {
  writeFile(path("real.txt"), OldBytes);
  fs::permissions(path("real.txt"), fs::perms(0640));
  fs::create_symlink("real.txt", path("link.txt"));
  FileName = path("link.txt");
  save({kbEnter, 'y'});
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(fileBytes(path("real.txt")), textBytes(TextList));
  EXPECT_EQ(fs::status(path("real.txt")).permissions(), fs::perms(0640));
  EXPECT_EQ(listing(dir_), (std::set<std::string>{"link.txt", "real.txt"}));
}

TEST_F(SaveTest, ANameLongerThanTheFieldIsUsedWhole) {
  // A name from the command line may be longer than the 50 columns that
  // can be typed; Enter in the field keeps it whole.
  fs::path deep = dir_;
  for (int i = 0; i < 30; ++i) deep /= "folder" + std::to_string(i);
  fs::create_directories(deep);
  FileName = (deep / "long-name.txt").string();
  ASSERT_GT(FileName.size(), 255u);
  save({kbEnter});
  EXPECT_EQ(fileBytes(deep / "long-name.txt"), textBytes(TextList));
  EXPECT_EQ(FileName, (deep / "long-name.txt").string());
  EXPECT_FALSE(Modified);
}

// A save that fails leaves the old file as it was, no temporary file, the
// text and Modified as they were, and says why until a key is pressed.
struct FailureCase {
  const char* name;
  const char* target;
  bool existing;  // an old file of that name exists, so Y is answered
  std::function<void(const SaveTest&)> arrange;
  int error;
};

TEST_F(SaveTest, AFailedSaveHarmsNothingAndSaysWhy) {
  const std::vector<FailureCase> cases = {
      {"a folder that does not exist", "missing/out.txt", false, [](const SaveTest&) {}, ENOENT},
      {"the name of a folder", "folder", false,
       [](const SaveTest& t) { fs::create_directory(t.path("folder")); }, EISDIR},
      {"no permission to create", "new.txt", false,
       [](const SaveTest&) { fileFailAt(FileStep::create, 1, EACCES); }, EACCES},
      {"a read-only file answered Y", "old.txt", true,
       [](const SaveTest& t) {
         fs::permissions(t.path("old.txt"), fs::perms(0444));
         // Root passes every permission check, so the refusal is injected.
         fileFailAt(FileStep::create, 1, EACCES);
       },
       EACCES},
      {"a full disk", "old.txt", true,
       [](const SaveTest&) { fileFailAt(FileStep::write, 1, ENOSPC); }, ENOSPC},
      {"flushing to disk fails", "old.txt", true,
       [](const SaveTest&) { fileFailAt(FileStep::flush, 1, EIO); }, EIO},
      {"closing fails", "old.txt", true,
       [](const SaveTest&) { fileFailAt(FileStep::close, 1, EIO); }, EIO},
      {"the rename fails", "old.txt", true,
       [](const SaveTest&) { fileFailAt(FileStep::rename, 1, EXDEV); }, EXDEV},
      {"a file of two names whose old text cannot be copied", "old.txt", true,
       [](const SaveTest& t) {
         fs::create_hard_link(t.path("old.txt"), t.path("also.txt"));
         fileFailAt(FileStep::create, 1, ENOSPC);
       },
       ENOSPC},
  };
  const std::vector<std::string> lines = lineRecords();
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (row.existing) writeFile(path("old.txt"), OldBytes);
    row.arrange(*this);
    const std::set<std::string> namesBefore = listing(dir_);
    FileName = path(row.target);
    Modified = true;
    std::vector<uint16_t> keys{kbEnter};
    if (row.existing) keys.push_back('y');
    keys.push_back('x');  // takes the message away
    save(keys);
    fileFaultsClear();

    const std::string message =
        "SAVE   Error: " + fileErrorText(systemError(row.error)) + ". Press a key";
    EXPECT_EQ(presentedText(25), padded(message));
    EXPECT_EQ(scriptedCursorColumn(), static_cast<int>(message.size()) + 2);
    EXPECT_EQ(listing(dir_), namesBefore);
    if (row.existing) {
      EXPECT_EQ(fileBytes(path("old.txt")), OldBytes);
    }
    EXPECT_TRUE(Modified);
    EXPECT_EQ(lineRecords(), lines);
  }
}

TEST_F(SaveTest, TheErrorMessageIgnoresKeysTypedBeforeIt) {
  fileFailAt(FileStep::write, 1, ENOSPC);
  FileName = path("out.txt");
  // The 'a' is already waiting when the message appears: it must not take
  // the message away unseen, the 'b' pressed afterwards does.
  scriptTypeAhead({kbEnter, 'a'});
  scriptKeys({'b'});
  saveFile();
  EXPECT_EQ(scriptKeysLeft(), 0u);
  EXPECT_EQ(presentedText(25).substr(0, 14), "SAVE   Error: ");
}

// A save in place that fails once the copy of the old text is made says where
// the copy is: the name is shown whole where the row allows, the reason
// giving way to it after a whole word, and a name too long for the row keeps
// its end.
TEST_F(SaveTest, AFailedSaveInPlaceNamesTheCopyOfTheOldText) {
  enum class Shown { all, reasonCut, nameCut };
  fs::path deep = dir_;
  for (int i = 0; i < 8; ++i) deep /= "folder" + std::to_string(i);
  const struct {
    const char* what;
    fs::path folder;  // where the file is
    const char* file;
    int error;
    Shown shown;
  } cases[] = {
      {"a short name and a short reason", dir_, "a", EFBIG, Shown::all},
      {"a longer name cuts the reason after a word", dir_, "old.txt", ENOSPC, Shown::reasonCut},
      {"a name too long for the row", deep, "old.txt", ENOSPC, Shown::nameCut},
  };
  const std::string note = ". Old text in ";
  const std::string tail = ". Press a key";
  const std::vector<std::string> lines = lineRecords();
  const fs::path here = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string reason = fileErrorText(systemError(c.error));
    fs::remove_all(dir_);
    fs::create_directories(c.folder);
    writeFile(c.folder / c.file, OldBytes);
    fs::create_hard_link(c.folder / c.file, c.folder / "also.txt");
    FileName = (c.folder / c.file).string();
    Modified = true;
    fs::current_path(dir_);
    fileFailAt(FileStep::write, 2, c.error);  // the copy's write went through
    save({kbEnter, 'y', 'x'});
    fileFaultsClear();
    fs::current_path(here);

    fs::path copy;
    const std::string pattern = std::string(".") + c.file + ".murvane-old-";
    for (const auto& entry : fs::directory_iterator(c.folder))
      if (entry.path().filename().string().starts_with(pattern)) copy = entry.path();
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.filename().string().size(), pattern.size() + 6);
    EXPECT_EQ(fileBytes(copy), OldBytes);
    EXPECT_EQ(fileBytes(c.folder / "also.txt"), fileBytes(c.folder / c.file));
    EXPECT_TRUE(Modified);
    EXPECT_EQ(lineRecords(), lines);

    std::string row = presentedText(25);
    std::string message = row.substr(0, row.find_last_not_of(' ') + 1);
    EXPECT_LE(message.size(), 78u);
    EXPECT_EQ(scriptedCursorColumn(), static_cast<int>(message.size()) + 2);
    const std::string name = fs::relative(copy, dir_).string();
    switch (c.shown) {
      case Shown::all:
        EXPECT_EQ(message, "SAVE   Error: " + reason + note + name + tail);
        break;
      case Shown::reasonCut: {
        ASSERT_TRUE(message.ends_with(note + name + tail));
        std::string part = message.substr(14, message.size() - 14 - (note + name + tail).size());
        EXPECT_TRUE(message.starts_with("SAVE   Error: "));
        ASSERT_FALSE(part.empty());
        ASSERT_LT(part.size(), reason.size());
        EXPECT_TRUE(reason.starts_with(part));
        EXPECT_EQ(reason[part.size()], ' ');  // never in the middle of a word
        break;
      }
      case Shown::nameCut: {
        const std::string head = "SAVE   Error" + note + "...";
        ASSERT_TRUE(message.starts_with(head));
        std::string end = message.substr(head.size(), message.size() - head.size() - tail.size());
        EXPECT_TRUE(name.ends_with(end));
        EXPECT_TRUE(end.ends_with("/" + copy.filename().string()));
        EXPECT_TRUE(message.ends_with(tail));
        break;
      }
    }
  }
}

// A writable file in a folder that refuses this user new files: F2 writes it
// in place. Root passes every permission check, so the save runs
// in a child that drops to another user.
TEST_F(SaveTest, AWritableFileInAReadOnlyFolderIsSaved) {
  writeFile(path("old.txt"), OldBytes);
  fs::permissions(path("old.txt"), fs::perms(0666));
  fs::permissions(dir_, fs::perms(0555));
  FileName = path("old.txt");
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
        save({kbEnter, 'y'});
        std::_Exit(Modified ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(fileBytes(path("old.txt")), textBytes(TextList));
  EXPECT_EQ(listing(dir_), std::set<std::string>{"old.txt"});
}

// Root passes every permission check, so the save runs in a child that drops
// to another user.
// A read-only file in it: a writable one would be written in place.
TEST_F(SaveTest, ARealReadOnlyFolderRefusesTheSaveOfAReadOnlyFile) {
  writeFile(path("old.txt"), OldBytes);
  fs::permissions(path("old.txt"), fs::perms(0444));
  fs::permissions(dir_, fs::perms(0555));
  FileName = path("old.txt");
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
        save({kbEnter, 'y', 'x'});
        bool told = presentedText(25) ==
                    padded("SAVE   Error: " + fileErrorText(systemError(EACCES)) + ". Press a key");
        std::_Exit(told && Modified ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(fileBytes(path("old.txt")), OldBytes);
}

// The text as read from a file: that file is the text's own.
void readAsOwn(const std::string& name) {
  std::error_code error;
  TextFileHandle file = openTextRead(name, error);
  ASSERT_NE(file, nullptr);
  TextFileStamp = textStamp(file.get());
  closeText(std::move(file));
}

// Another program writes the file: the same bytes and time of change in a
// file put under the name, or other bytes in the file itself.
enum class Outside { nothing, rewritten, replaced, deleted };

void changeFromOutside(const fs::path& file, Outside how) {
  switch (how) {
    case Outside::nothing:
      break;
    case Outside::rewritten:
      writeFile(file, "another program's text\r\n");
      break;
    case Outside::replaced: {
      const fs::path other = file.string() + ".other";
      fs::copy_file(file, other);
      struct stat info;
      stat(file.c_str(), &info);
      const struct timespec times[2] = {info.st_atim, info.st_mtim};
      utimensat(AT_FDCWD, other.c_str(), times, 0);
      fs::rename(other, file);
      break;
    }
    case Outside::deleted:
      fs::remove(file);
      break;
  }
}

// F2 to the text's own file that another program changed asks so first; the
// native format then asks its own question as always, Unix text asks only
// the first, and writes the unchanged file without a question. Another file
// is asked about as always. A file deleted from outside is made again, with
// the bits it had. The keys are the questions' answers: one too many or too
// few fails the case.
TEST_F(SaveTest, TheTextsOwnFileChangedOnDiskIsAskedAbout) {
  const struct Case {
    const char* what;
    bool unixText;
    bool readFromIt;  // the text was read from old.txt
    Outside outside;
    const char* target;
    std::vector<uint16_t> keys;
    bool written;
  } cases[] = {
      {"unchanged: the usual question",
       false,
       true,
       Outside::nothing,
       "old.txt",
       {kbEnter, 'y'},
       true},
      {"written by another program: both questions",
       false,
       true,
       Outside::rewritten,
       "old.txt",
       {kbEnter, 'y', 'y'},
       true},
      {"replaced by another file: both questions",
       false,
       true,
       Outside::replaced,
       "old.txt",
       {kbEnter, 'Y', 'Y'},
       true},
      {"changed, N: the name again",
       false,
       true,
       Outside::rewritten,
       "old.txt",
       {kbEnter, 'n', kbEsc},
       false},
      {"changed, Y, then N to the usual question",
       false,
       true,
       Outside::rewritten,
       "old.txt",
       {kbEnter, 'y', 'n', kbEsc},
       false},
      {"deleted: no question", false, true, Outside::deleted, "old.txt", {kbEnter}, true},
      {"another existing file: the usual question",
       false,
       true,
       Outside::rewritten,
       "other.txt",
       {kbEnter, 'y'},
       true},
      {"Unix text, unchanged: no question",
       true,
       true,
       Outside::nothing,
       "old.txt",
       {kbEnter},
       true},
      {"Unix text, written by another program: one question",
       true,
       true,
       Outside::rewritten,
       "old.txt",
       {kbEnter, 'y'},
       true},
      {"Unix text, changed, N: the name again",
       true,
       true,
       Outside::replaced,
       "old.txt",
       {kbEnter, 'n', kbEsc},
       false},
      {"Unix text, deleted: no question", true, true, Outside::deleted, "old.txt", {kbEnter}, true},
      {"Unix text, another existing file: the usual question",
       true,
       true,
       Outside::nothing,
       "other.txt",
       {kbEnter, 'y'},
       true},
      {"Unix text read from no file: the usual question",
       true,
       false,
       Outside::nothing,
       "old.txt",
       {kbEnter, 'y'},
       true},
  };
  const mode_t mask = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    writeFile(path("old.txt"), OldBytes);
    writeFile(path("other.txt"), OldBytes);
    fs::permissions(path("old.txt"), fs::perms(0600));
    FileFormat = TextFormat{c.unixText, false, false};
    TextFileStamp = FileStamp{};
    if (c.readFromIt) readAsOwn(path("old.txt"));
    changeFromOutside(path("old.txt"), c.outside);
    const std::string before = fs::exists(path(c.target)) ? fileBytes(path(c.target)) : "";
    FileName = path(c.target);
    Modified = true;
    save(c.keys);
    EXPECT_EQ(fileBytes(path(c.target)), c.written ? textBytes(TextList) : before);
    EXPECT_EQ(Modified, !c.written);
    if (c.outside == Outside::deleted) {
      EXPECT_EQ(fs::status(path("old.txt")).permissions(), fs::perms(0600));
    }
  }
  umask(mask);
}

TEST_F(SaveTest, TheChangedQuestionNamesTheFileAndWaitsBehindIt) {
  writeFile(path("old.txt"), OldBytes);
  readAsOwn(path("old.txt"));
  changeFromOutside(path("old.txt"), Outside::rewritten);
  FileName = path("old.txt");
  scriptKeys({kbEnter, 'x'});
  EXPECT_THROW(saveFile(), ScriptExhausted);
  const std::string question = changedQuestion(FileName);
  EXPECT_EQ(question, FileName + " was changed by another program. Overwrite (Y/N) ?");
  EXPECT_EQ(presentedText(25), padded(question));
  EXPECT_EQ(scriptedCursorColumn(), static_cast<int>(question.size()) + 2);
  EXPECT_EQ(scriptedCursorRow(), 25);
}

// The whole question where it fits with the cursor behind it; else the
// shorter one, then the file's name without its folder, and last the end
// of that name.
TEST(ChangedQuestion, IsAsNearToTheWholeQuestionAsTheRowAllows) {
  const std::string full = " was changed by another program since it was read. Overwrite (Y/N) ?";
  const std::string brief = " was changed by another program. Overwrite (Y/N) ?";
  const std::string folder = "/home/someone/letters/2024/";
  const std::string longName = std::string(40, 'n') + ".txt";
  const struct {
    std::string name;
    std::string question;
  } cases[] = {
      {"notes.txt", "notes.txt" + full},
      {"notes1.txt", "notes1.txt" + full},
      {"notes12.txt", "notes12.txt" + brief},
      {std::string(28, 'n'), std::string(28, 'n') + brief},
      {folder + "notes.txt", "notes.txt" + full},
      {folder + "a-longer-name.txt", "a-longer-name.txt" + brief},
      {folder + longName, "..." + longName.substr(longName.size() - 25) + brief},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(changedQuestion(c.name), c.question);
    EXPECT_LE(c.question.size(), 78u);
  }
}

// The text's own file is the one read last or saved last: the first save of
// a new text takes it, each save after it keeps it, and a save that did not
// write the file leaves it as it was.
TEST_F(SaveTest, EachSaveTakesTheRecordOfTheFileItWrote) {
  FileFormat = TextFormat{true, false, false};
  FileName = path("new.txt");
  save({kbEnter});  // no file yet
  EXPECT_EQ(compareWithDisk(FileName, TextFileStamp), OnDisk::unchanged);
  Modified = true;
  save({kbEnter});  // the file it wrote, unchanged: no question
  EXPECT_FALSE(Modified);

  Modified = true;
  fileFailAt(FileStep::rename, 1, EXDEV);
  save({kbEnter, 'x'});
  fileFaultsClear();
  EXPECT_TRUE(Modified);
  save({kbEnter});  // the failed save left the file as it was
  EXPECT_FALSE(Modified);

  changeFromOutside(path("new.txt"), Outside::rewritten);
  Modified = true;
  save({kbEnter, 'y'});
  EXPECT_FALSE(Modified);
  EXPECT_EQ(fileBytes(path("new.txt")), textBytes(TextList));
}

// The next save of a file removes what earlier saves of it left unfinished,
// and names the copies of old texts they kept, newest first, once it is
// done; the name has the first claim on the row. After a failed save the
// error comes first.
TEST_F(SaveTest, TheNextSaveNamesTheCopiesEarlierSavesLeft) {
  const std::string older = ".old.txt.murvane-old-Older0";
  const std::string newer = ".old.txt.murvane-old-Newer0";
  const std::string deep = "folder0/folder1/folder2/folder3/folder4";
  const struct Case {
    const char* what;
    std::string folder;  // where old.txt is, from dir_
    std::vector<std::string> copies;
    bool fails;
    std::string shown;  // with NAME for the newest copy's name from dir_
  } cases[] = {
      {"one copy", ".", {newer}, false, "SAVE   Old text of an earlier save: NAME. Press a key"},
      {"two copies", ".", {older, newer}, false, "SAVE   Old texts: NAME and 1 more. Press a key"},
      {"a copy with a long name", deep, {newer}, false, "SAVE   Old text: ...NAME. Press a key"},
      {"after a failed save",
       ".",
       {newer},
       true,
       "SAVE   Old text of an earlier save: NAME. Press a key"},
  };
  const fs::path here = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    const fs::path folder = dir_ / c.folder;
    fs::create_directories(folder);
    writeFile(folder / "old.txt", OldBytes);
    writeFile(folder / ".old.txt.murvane-new-Unfin0", "an unfinished file");
    for (const std::string& copy : c.copies) writeFile(folder / copy, "an old text");
    struct timespec long_ago[2] = {{1'000'000, 0}, {1'000'000, 0}};
    utimensat(AT_FDCWD, (folder / older).c_str(), long_ago, 0);
    FileName = (folder / "old.txt").string();
    TextFileStamp = FileStamp{};
    Modified = true;
    if (c.fails) fileFailAt(FileStep::write, 1, ENOSPC);
    fs::current_path(dir_);
    // The x takes the first message away; after a failed save the names
    // come second, and the run stops at them.
    scriptKeys({kbEnter, 'y', 'x'});
    if (c.fails) {
      EXPECT_THROW(saveFile(), ScriptExhausted);
    } else {
      saveFile();
      EXPECT_EQ(scriptKeysLeft(), 0u);
    }
    fs::current_path(here);
    fileFaultsClear();
    EXPECT_EQ(Modified, c.fails);
    EXPECT_FALSE(fs::exists(folder / ".old.txt.murvane-new-Unfin0"));
    for (const std::string& copy : c.copies) EXPECT_EQ(fileBytes(folder / copy), "an old text");

    std::string row = presentedText(25);
    const std::string message = row.substr(0, row.find_last_not_of(' ') + 1);
    EXPECT_LE(message.size(), 78u);
    EXPECT_EQ(scriptedCursorColumn(), static_cast<int>(message.size()) + 2);
    const std::string name = fs::relative(folder / newer, dir_).string();
    const std::size_t at = c.shown.find("NAME");
    const std::string head = c.shown.substr(0, at);
    const std::string tail = c.shown.substr(at + 4);
    ASSERT_TRUE(message.starts_with(head)) << message;
    ASSERT_TRUE(message.ends_with(tail)) << message;
    const std::string shownName =
        message.substr(head.size(), message.size() - head.size() - tail.size());
    if (c.folder == ".") {
      EXPECT_EQ(shownName, name);
    } else {
      EXPECT_EQ(message.size(), 78u);
      EXPECT_TRUE(name.ends_with(shownName));
      EXPECT_TRUE(shownName.ends_with("/" + newer));
    }
  }
}

// A real full disk: a small memory file system, when this user may mount one.
class FullDiskTest : public SaveTest {
 protected:
  void TearDown() override {
    if (mounted_) std::system(("umount " + mount_.string()).c_str());
    SaveTest::TearDown();
  }

  bool mountSmall() {
    mount_ = dir_ / "small";
    fs::create_directory(mount_);
    std::string command =
        "mount -t tmpfs -o size=64k murvane-test " + mount_.string() + " 2>/dev/null";
    mounted_ = std::system(command.c_str()) == 0;
    return mounted_;
  }

  fs::path mount_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, ARealFullDiskKeepsTheOldFile) {
  if (!mountSmall()) GTEST_SKIP() << "cannot mount a small file system here";
  const fs::path& mount = mount_;
  const std::string old = (mount / "old.txt").string();
  writeFile(old, OldBytes);
  {
    std::ofstream filler(mount / "filler", std::ios::binary);
    filler << std::string(128 * 1024, 'f');
  }
  std::vector<std::string> paragraphs(40, std::string(200, 'w') + " end");
  startWith(paragraphs);
  cursorTo(2, 4, 3);
  Modified = true;
  FileName = old;
  save({kbEnter, 'y', 'x'});
  EXPECT_EQ(presentedText(25).substr(0, 14), "SAVE   Error: ");
  EXPECT_EQ(fileBytes(old), OldBytes);
  EXPECT_EQ(listing(mount), (std::set<std::string>{"filler", "old.txt"}));
  EXPECT_TRUE(Modified);
}

}  // namespace
