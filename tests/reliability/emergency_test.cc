// The emergency file: an end from outside (Ctrl-C, hangup, SIGTERM) with
// unsaved changes keeps the text, in the file format, beside its file and
// never over an existing file; without changes nothing is written.
#include "editor/emergency.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/files.h"
#include "console/scripted.h"
#include "editor/state.h"
#include "reliability/scratch_dir.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

namespace fs = std::filesystem;

enum class Ending { ctrlBreak, hangup, terminate };

void scriptEnding(Ending ending) {
  switch (ending) {
    case Ending::ctrlBreak:
      scriptCtrlBreak();
      break;
    case Ending::hangup:
      scriptHangup();
      break;
    case Ending::terminate:
      scriptTerminate();
      break;
  }
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class Emergency : public EditorFixture {
 protected:
  ScratchDir dir_;
};

struct EndCase {
  const char* what;
  Ending ending;
  bool named;
  const char* typed;
  std::vector<std::string> before;  // emergency files there already
  int exitCode;
  const char* keptIn;  // "" for none
};

TEST_F(Emergency, AnEndFromOutsideKeepsUnsavedTextInAFreeName) {
  const EndCase cases[] = {
      {"Ctrl-C", Ending::ctrlBreak, true, "new ", {}, 255, "notes.txt.save"},
      {"hangup", Ending::hangup, true, "new ", {}, 129, "notes.txt.save"},
      {"SIGTERM", Ending::terminate, true, "new ", {}, 143, "notes.txt.save"},
      {"no changes", Ending::terminate, true, "", {}, 143, ""},
      {"no changes, Ctrl-C", Ending::ctrlBreak, false, "", {}, 255, ""},
      {"new text", Ending::hangup, false, "x", {}, 129, "murvane.save"},
      {"one taken", Ending::terminate, true, "y", {"notes.txt.save"}, 143, "notes.txt.save.1"},
      {"a gap is not filled",
       Ending::hangup,
       true,
       "z",
       {"notes.txt.save", "notes.txt.save.1", "notes.txt.save.3"},
       129,
       "notes.txt.save.2"},
      {"new text, taken", Ending::ctrlBreak, false, "w", {"murvane.save"}, 255, "murvane.save.1"},
  };
  const std::string original = "old words\r\nsecond line\r\n";
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    writeFile("notes.txt", original);
    for (const std::string& name : c.before) writeFile(name, "old " + name);
    resetEditor();
    startProgram(c.named ? std::vector<std::string>{"notes.txt"} : std::vector<std::string>{});
    type(c.typed);
    std::string text = textBytes(TextList);
    scriptEnding(c.ending);
    press({});
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), c.exitCode);

    std::vector<std::string> expected = c.before;
    expected.push_back("notes.txt");
    if (*c.keptIn) expected.push_back(c.keptIn);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir_.path()), expected);
    EXPECT_EQ(fileBytes("notes.txt"), original);
    for (const std::string& name : c.before) EXPECT_EQ(fileBytes(name), "old " + name);
    if (*c.keptIn) {
      EXPECT_EQ(fileBytes(c.keptIn), text);
      EXPECT_EQ(output().back(), std::string("The unsaved text was kept in ") + c.keptIn);
    }
  }
}

// A Unix text is kept as its F2 would write it: UTF-8, in its file's style.
TEST_F(Emergency, AUnixTextIsKeptInItsOwnFormat) {
  const std::string original = "\xEF\xBB\xBFna\xC3\xAFve\r\nend\r\n";
  struct Case {
    const char* what;
    bool named;
    const char* keptIn;
    std::string kept;
  } cases[] = {
      {"a file's text", true, "notes.txt.save", "\xEF\xBB\xBF\xC3\xA9na\xC3\xAFve\r\nend\r\n"},
      {"a new text", false, "murvane.save", "\xC3\xA9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    writeFile("notes.txt", original);
    resetEditor();
    startUnixProgram(c.named ? std::vector<std::string>{"notes.txt"} : std::vector<std::string>{});
    type("\x82");
    scriptHangup();
    press({});
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), 129);
    EXPECT_EQ(fileBytes(c.keptIn), c.kept);
    EXPECT_EQ(fileBytes("notes.txt"), original);
  }
}

TEST_F(Emergency, CtrlCStillEchoesBeforeTellingWhereTheTextWent) {
  startProgram();
  type("abc");
  scriptCtrlBreak();
  press({});
  ASSERT_TRUE(ended());
  EXPECT_EQ(exitCode(), 255);
  std::vector<std::string> lines = output();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "^C");
  EXPECT_EQ(lines.back(), "The unsaved text was kept in murvane.save");
  EXPECT_EQ(fileBytes("murvane.save"), "abc\r\n");
}

TEST_F(Emergency, AnEndDuringADialogKeepsTheTextAsItStands) {
  writeFile("notes.txt", "first paragraph of words\r\n");
  startProgram({"notes.txt"});
  type("more ");
  std::string text = textBytes(TextList);
  // The margin field is open when the hangup comes.
  scriptKeys({kbF6, '1'});
  scriptHangup();
  press({});
  ASSERT_TRUE(ended());
  EXPECT_EQ(exitCode(), 129);
  EXPECT_EQ(fileBytes("notes.txt.save"), text);
}

// A save in place that failed left the old text in a copy, named on the
// status line; an end while that message waits names the copy once more.
TEST_F(Emergency, AnEndAfterAFailedSaveInPlaceNamesTheCopyOfTheOldText) {
  writeFile("notes.txt", "old\r\n");
  fs::create_hard_link("notes.txt", "other.txt");
  startProgram({"notes.txt"});
  type("new ");
  std::string text = textBytes(TextList);
  fileFailAt(FileStep::write, 2, ENOSPC);  // the first write is the copy's
  press({kbF2, kbEnter, 'Y'});
  fileFaultsClear();
  ASSERT_FALSE(ended());
  scriptHangup();
  press({});
  ASSERT_TRUE(ended());
  EXPECT_EQ(exitCode(), 129);
  EXPECT_EQ(fileBytes("notes.txt.save"), text);
  std::vector<std::string> copies;
  for (const std::string& name : filesIn(dir_.path()))
    if (name.starts_with(".notes.txt.murvane-old-")) copies.push_back(name);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(fileBytes(copies[0]), "old\r\n");
  std::vector<std::string> lines = output();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "The unsaved text was kept in notes.txt.save");
  EXPECT_EQ(lines.back(), "The old text of notes.txt is in " + copies[0]);
}

TEST_F(Emergency, AFolderOutOfReachFallsBackToTheWorkingDirectory) {
  startProgram();
  type("kept");
  FileName = "no-such-folder/notes.txt";
  scriptTerminate();
  press({});
  ASSERT_TRUE(ended());
  EXPECT_FALSE(fs::exists("no-such-folder"));
  EXPECT_EQ(fileBytes("murvane.save"), "kept\r\n");
  EXPECT_EQ(output().back(), "The unsaved text was kept in murvane.save");
}

// The kept text is as private as the text's own file, and private when the
// text has no file: whoever the file shuts out must not read it beside it.
TEST_F(Emergency, TheKeptTextHasThePermissionsOfTheTextsFile) {
  const struct {
    const char* what;
    const char* name;  // FileName at the end, "" for none
    unsigned bits;     // the bits of the text's file; 0: there is no file
    bool viaLink;      // the name is a symbolic link to the file
    bool besideFails;  // the kept text goes to the working directory
    const char* keptIn;
    unsigned expected;
  } cases[] = {
      {"a private text", "secret.txt", 0600, false, false, "secret.txt.save", 0600},
      {"a text its group may read", "notes.txt", 0640, false, false, "notes.txt.save", 0640},
      {"a text anyone may change", "open.txt", 0666, false, false, "open.txt.save", 0666},
      {"a read-only text", "fixed.txt", 0444, false, false, "fixed.txt.save", 0644},
      {"through a symbolic link", "link.txt", 0640, true, false, "link.txt.save", 0640},
      {"kept in the working directory", "notes.txt", 0640, false, true, "murvane.save", 0640},
      {"a new text", "", 0, false, false, "murvane.save", 0600},
      {"a name without a file yet", "later.txt", 0, false, false, "later.txt.save", 0600},
  };
  mode_t mask = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    if (c.bits != 0) {
      fs::path file = c.viaLink ? "real.txt" : c.name;
      writeFile(file, "old\r\n");
      fs::permissions(file, fs::perms(c.bits));
      if (c.viaLink) fs::create_symlink(file, c.name);
    }
    resetEditor();
    startProgram();
    type("secret words");
    FileName = c.name;
    if (c.besideFails) fileFailAt(FileStep::create, 1, EACCES);
    scriptTerminate();
    press({});
    fileFaultsClear();
    ASSERT_TRUE(ended());
    EXPECT_EQ(fileBytes(c.keptIn), "secret words\r\n");
    EXPECT_EQ(fs::status(c.keptIn).permissions(), fs::perms(c.expected));
  }
  umask(mask);
}

const struct {
  const char* what;
  FileStep step;
} FailingSteps[] = {{"create", FileStep::create},
                    {"write", FileStep::write},
                    {"flush", FileStep::flush},
                    {"rename", FileStep::rename}};

TEST_F(Emergency, AFailedWriteBesideTheFileLeavesNothingThereAndFallsBack) {
  for (const auto& c : FailingSteps) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    resetEditor();
    writeFile("notes.txt", "old\r\n");
    startProgram({"notes.txt"});
    type("x");
    fileFailAt(c.step, 1, ENOSPC);
    scriptHangup();
    press({});
    fileFaultsClear();
    ASSERT_TRUE(ended());
    EXPECT_EQ(filesIn(dir_.path()), (std::vector<std::string>{"murvane.save", "notes.txt"}));
    EXPECT_EQ(fileBytes("murvane.save"), "xold\r\n");
    EXPECT_EQ(fileBytes("notes.txt"), "old\r\n");
  }
}

TEST_F(Emergency, ATextThatCannotBeWrittenAnywhereIsReported) {
  for (const auto& c : FailingSteps) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    resetEditor();
    startProgram();
    type("x");
    FileName = "no-such-folder/notes.txt";
    fileFailAt(c.step, 1, ENOSPC);  // and the working directory fails too
    scriptTerminate();
    press({});
    fileFaultsClear();
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), 143);
    EXPECT_TRUE(filesIn(dir_.path()).empty());
    EXPECT_EQ(output().back(), "The unsaved text could not be kept: " + fileErrorText(ENOSPC));
  }
}

TEST_F(Emergency, ManyKeptTextsEndTheSearchForAFreeName) {
  startProgram();
  writeFile("murvane.save", "");
  for (int n = 1; n <= 999; ++n) writeFile("murvane.save." + std::to_string(n), "");
  type("x");
  int error = 0;
  EXPECT_EQ(writeEmergencyFile("murvane.save", error), "");
  EXPECT_EQ(error, EEXIST);
  EXPECT_FALSE(fs::exists("murvane.save.1000"));
}

}  // namespace
