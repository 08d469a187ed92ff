// The emergency file: an end from outside (Ctrl-C, hangup, SIGTERM and the
// other ending signals) with unsaved changes keeps the text, in the file
// format, beside its file, or else in the working directory, the state
// folder or the temporary directory, never over an existing file and under
// a name nobody can plant ahead; without changes nothing is written.
#include "editor/emergency.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/scripted.h"
#include "editor/state.h"
#include "platform/files.h"
#include "reliability/child_process.h"
#include "reliability/scratch_dir.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

enum class Ending { ctrlBreak, hangup, terminate, quit };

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
    case Ending::quit:
      scriptEndingSignal(SIGQUIT);
      break;
  }
}

// A name taken beside its base: the base, a dot and six letters or digits
// that nobody could guess ahead.
bool isUnpredictableName(const std::string& name, const std::string& base) {
  if (name.size() != base.size() + 7 || !name.starts_with(base + ".")) return false;
  return std::all_of(name.begin() + static_cast<long>(base.size()) + 1, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A directory iterator gives its entries in no fixed order, so the names are sorted to let tests
// compare them with a sorted list. Subdirectories are not entered.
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
  const char* keptIn;  // "" for none; ending in ".*", that base and an unpredictable part
};

TEST_F(Emergency, AnEndFromOutsideKeepsUnsavedTextInAFreeName) {
  const EndCase cases[] = {
      {"Ctrl-C", Ending::ctrlBreak, true, "new ", {}, 255, "notes.txt.save"},
      {"hangup", Ending::hangup, true, "new ", {}, 129, "notes.txt.save"},
      {"SIGTERM", Ending::terminate, true, "new ", {}, 143, "notes.txt.save"},
      {"no changes", Ending::terminate, true, "", {}, 143, ""},
      {"no changes, Ctrl-C", Ending::ctrlBreak, false, "", {}, 255, ""},
      {"new text", Ending::hangup, false, "x", {}, 129, "murvane.save"},
      {"SIGQUIT", Ending::quit, true, "new ", {}, 128 + SIGQUIT, "notes.txt.save"},
      {"one taken", Ending::terminate, true, "y", {"notes.txt.save"}, 143, "notes.txt.save.*"},
      {"numbered names are not used",
       Ending::hangup,
       true,
       "z",
       {"notes.txt.save", "notes.txt.save.2"},
       129,
       "notes.txt.save.*"},
      {"new text, taken", Ending::ctrlBreak, false, "w", {"murvane.save"}, 255, "murvane.save.*"},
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
    std::string keptIn = c.keptIn;
    std::vector<std::string> found = filesIn(dir_.path());
    if (keptIn.ends_with(".*")) {
      // The one name that was not there before is the kept text's.
      keptIn.resize(keptIn.size() - 2);
      std::vector<std::string> added;
      for (const std::string& name : found)
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
          added.push_back(name);
      ASSERT_EQ(added.size(), 1u);
      EXPECT_TRUE(isUnpredictableName(added[0], keptIn)) << added[0];
      keptIn = added[0];
    }
    if (!keptIn.empty()) expected.push_back(keptIn);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(fileBytes("notes.txt"), original);
    for (const std::string& name : c.before) EXPECT_EQ(fileBytes(name), "old " + name);
    if (!keptIn.empty()) {
      EXPECT_EQ(fileBytes(keptIn), text);
      EXPECT_EQ(output().back(), "The unsaved text was kept in " + keptIn);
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
    // One byte in the editor's text, but two in the kept file: 0x82 becomes C3 A9. The named case
    // must also keep the byte order mark and the CR LF line ends of notes.txt, while the new text
    // gets no mark and a bare LF.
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
  // Stops the test before size() - 2 can wrap around on a shorter output.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "^C");
  EXPECT_EQ(lines.back(), "The unsaved text was kept in murvane.save");
  EXPECT_EQ(fileBytes("murvane.save"), "abc\r\n");
}

TEST_F(Emergency, AnEndDuringADialogKeepsTheTextAsItStands) {
  writeFile("notes.txt", "first paragraph of words\r\n");
  startProgram({"notes.txt"});
  type("more ");
  // Taken before the margin dialog opens: the '1' typed there belongs to the field and must not
  // turn up in the kept text.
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
  // Set directly, after the start, so no file is opened under this name. The missing folder must
  // not be created, and the fallback uses the name for unnamed texts, not notes.txt.save.
  FileName = "no-such-folder/notes.txt";
  scriptTerminate();
  press({});
  ASSERT_TRUE(ended());
  EXPECT_FALSE(fs::exists("no-such-folder"));
  EXPECT_EQ(fileBytes("murvane.save"), "kept\r\n");
  EXPECT_EQ(output().back(), "The unsaved text was kept in murvane.save");
}

// The kept text is as private as the text's own file, and private when the
// text has no file: whoever the file shuts out must not read it beside it,
// and nobody but its owner may change it.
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
      {"a text anyone may change", "open.txt", 0666, false, false, "open.txt.save", 0644},
      {"a text its group may change", "shared.txt", 0660, false, false, "shared.txt.save", 0640},
      {"a text anyone may run", "tool.txt", 0777, false, false, "tool.txt.save", 0755},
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

// The steps of writing a kept text that can fail, shared by the next two tests.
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
    // Set after the start and the typing, so the first such step from here on belongs to the
    // emergency file. The fault strikes once, which lets the second attempt in the working
    // directory succeed.
    fileFailAt(c.step, 1, ENOSPC);
    scriptHangup();
    press({});
    fileFaultsClear();
    ASSERT_TRUE(ended());
    // The exact list shows that the failed attempt left neither notes.txt.save nor a partly
    // written file behind.
    EXPECT_EQ(filesIn(dir_.path()), (std::vector<std::string>{"murvane.save", "notes.txt"}));
    EXPECT_EQ(fileBytes("murvane.save"), "xold\r\n");
    EXPECT_EQ(fileBytes("notes.txt"), "old\r\n");
  }
}

// Every place refuses the text: the folder beside it does not exist, the
// working directory has been removed, no state folder can be made, and the
// temporary directory fails at each step of the write in turn.
TEST_F(Emergency, ATextThatCannotBeWrittenAnywhereIsReported) {
  for (const auto& c : FailingSteps) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    fs::create_directory("tmp");
    fs::create_directory("gone");
    writeFile("blocker", "");
    ScopedEnv state("XDG_STATE_HOME", (dir_.path() / "blocker" / "state").string());
    ScopedEnv tmp("TMPDIR", (dir_.path() / "tmp").string());
    resetEditor();
    startProgram();
    type("x");
    FileName = "no-such-folder/notes.txt";
    fs::current_path("gone");
    fs::remove(dir_.path() / "gone");
    fileFailAt(c.step, 1, ENOSPC);  // the first write to get that far is the last place's
    scriptTerminate();
    press({});
    fileFaultsClear();
    fs::current_path(dir_.path());
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), 143);
    EXPECT_TRUE(filesIn(dir_.path() / "tmp").empty());
    EXPECT_EQ(output().back(),
              "The unsaved text could not be kept: " + fileErrorText(systemError(ENOSPC)));
  }
}

// Another user may fill a shared folder such as /tmp with every name a
// guess would try: NAME.save as a symbolic link to a file of the victim's,
// NAME.save.1 to NAME.save.999, murvane.save and murvane.save.1 to .999,
// 2,000 names in all. The text is still kept beside its file, under a name
// that nobody could plant ahead, and nothing planted is written or followed.
TEST_F(Emergency, PlantedNamesCannotUseUpTheNames) {
  writeFile("notes.txt", "old\r\n");
  writeFile("victim.txt", "victim's own");
  std::vector<std::string> planted = {"notes.txt.save", "murvane.save"};
  fs::create_symlink("victim.txt", "notes.txt.save");
  writeFile("murvane.save", "");
  for (int n = 1; n <= 999; ++n) {
    for (const char* base : {"notes.txt.save.", "murvane.save."}) {
      planted.push_back(base + std::to_string(n));
      writeFile(planted.back(), "");
    }
  }
  ASSERT_EQ(planted.size(), 2000u);
  startProgram({"notes.txt"});
  type("kept ");
  std::string text = textBytes(TextList);
  scriptTerminate();
  press({});
  ASSERT_TRUE(ended());
  std::vector<std::string> added;
  for (const std::string& name : filesIn(dir_.path())) {
    if (name != "notes.txt" && name != "victim.txt" &&
        std::find(planted.begin(), planted.end(), name) == planted.end())
      added.push_back(name);
  }
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(isUnpredictableName(added[0], "notes.txt.save")) << added[0];
  EXPECT_EQ(fileBytes(added[0]), text);
  EXPECT_EQ(output().back(), "The unsaved text was kept in " + added[0]);
  EXPECT_EQ(fileBytes("victim.txt"), "victim's own");
  EXPECT_TRUE(fs::is_symlink("notes.txt.save"));
  for (const std::string& name : planted) {
    if (name == "notes.txt.save") continue;
    EXPECT_EQ(fs::file_size(name), 0u) << name;
  }
  EXPECT_EQ(fileBytes("notes.txt"), "old\r\n");
}

// The folders a user cannot write: the text's and the working directory,
// refused by their modes. Run in a child, as a user other than root when the
// tests run as root (whom modes do not stop).
class UnwritableFolders : public Emergency {
 protected:
  static constexpr uid_t Nobody = 65534;

  void SetUp() override {
    Emergency::SetUp();
    fs::permissions(dir_.path(), fs::perms(0755));
    for (const char* folder : {"text", "work", "home", "tmp"}) fs::create_directory(folder);
    writeFile("text/notes.txt", "old words\r\n");
    fs::permissions("text/notes.txt", fs::perms(0644));
    if (geteuid() == 0) {
      for (const char* folder : {"home", "tmp"}) EXPECT_EQ(chown(folder, Nobody, Nobody), 0);
    }
  }
  void TearDown() override {
    for (const char* folder : {"text", "work", "home", "tmp"})
      fs::permissions(folder, fs::perms(0755));
    Emergency::TearDown();
  }

  // The editor on text/notes.txt in the working directory work, ended by
  // SIGTERM after some typing. Returns the last line it wrote, and the text.
  std::pair<std::string, std::string> endUnsaved() {
    std::string report = inChildProcess([this] {
      if (geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
        return std::string("could not become another user");
      fs::current_path("work");
      resetEditor();
      startProgram({"../text/notes.txt"});
      type("kept ");
      std::string text = textBytes(TextList);
      scriptTerminate();
      press({});
      if (!ended()) return std::string("the editor did not end");
      return output().back() + "\n" + text;
    });
    std::size_t cut = report.find('\n');
    if (cut == std::string::npos) return {report, ""};
    return {report.substr(0, cut), report.substr(cut + 1)};
  }
};

TEST_F(UnwritableFolders, TheStateFolderThenTheTemporaryDirectoryTakeTheText) {
  const fs::path home = dir_.path() / "home";
  const fs::path tmp = dir_.path() / "tmp";
  const struct {
    const char* what;
    unsigned homeBits, tmpBits;
    fs::path keptIn;  // empty: nowhere
    unsigned bits;
  } cases[] = {
      {"the state folder", 0755, 01777, home / "murvane" / "murvane.save", 0644},
      {"the temporary directory", 0555, 01777, tmp / "murvane.save", 0600},
      {"nowhere", 0555, 0555, "", 0},
  };
  ScopedEnv state("XDG_STATE_HOME", home.string());
  ScopedEnv temporary("TMPDIR", tmp.string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home / "murvane");
    fs::remove(tmp / "murvane.save");
    fs::permissions("text", fs::perms(0555));
    fs::permissions("work", fs::perms(0555));
    fs::permissions(home, fs::perms(c.homeBits));
    fs::permissions(tmp, fs::perms(c.tmpBits));
    auto [message, text] = endUnsaved();
    EXPECT_EQ(text, "kept old words\r\n");
    EXPECT_TRUE(filesIn("work").empty());
    EXPECT_EQ(filesIn("text"), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(fileBytes("text/notes.txt"), "old words\r\n");
    if (c.keptIn.empty()) {
      EXPECT_EQ(message,
                "The unsaved text could not be kept: " + fileErrorText(systemError(EACCES)));
      EXPECT_FALSE(fs::exists(tmp / "murvane.save"));
      continue;
    }
    EXPECT_EQ(message, "The unsaved text was kept in " + c.keptIn.string());
    EXPECT_EQ(fileBytes(c.keptIn), text);
    EXPECT_EQ(fs::status(c.keptIn).permissions(), fs::perms(c.bits));
  }
}

}  // namespace
