// The recovery copy of unsaved text, headless: when it is written and what it
// holds, when it goes, what the next start asks when a killed run left one,
// the record that tells a second editor the file is open, and --recover.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/scripted.h"
#include "editor/state.h"
#include "platform/recovery_store.h"
#include "reliability/scratch_dir.h"
#include "support/editor_harness.h"

namespace {

namespace fs = std::filesystem;

const std::string OldText = "old words\r\nsecond\r\n";

class RecoveryTest : public EditorFixture {
 protected:
  ScratchDir dir_;

  void SetUp() override {
    EditorFixture::SetUp();
    writeFile("notes.txt", OldText);
  }

  std::vector<std::string> folderFiles(const std::string& ending) {
    std::vector<std::string> found;
    if (!fs::exists(stateFolderPath())) return found;
    for (const auto& entry : fs::directory_iterator(stateFolderPath())) {
      std::string name = entry.path().filename().string();
      if (name.ends_with(ending)) found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  std::vector<std::string> copies() { return folderFiles(".text"); }
  std::vector<std::string> records() { return folderFiles(".info"); }
  // The one copy there is; empty when there is none.
  std::string theCopy() {
    std::vector<std::string> all = copies();
    EXPECT_LE(all.size(), 1u);
    return all.empty() ? "" : fileBytes(all.front());
  }

  // A run that typed and was killed once its copy was written; answers are
  // for the questions its start asks.
  void killedRunTyped(const std::string& typed,
                      const std::vector<std::string>& args = {"notes.txt"},
                      const std::vector<uint16_t>& answers = {}) {
    killEditor();
    scriptKeys(answers);
    startProgram(args);
    type(typed);
    pause(1000);
    ASSERT_FALSE(copies().empty());
    killEditor();
  }

  // The rows the program first showed, caught as it presented them.
  std::vector<std::string> firstScreen_;
  void catchFirstScreen() {
    firstScreen_.clear();
    scriptOnPresent([this](const uint8_t*) {
      if (firstScreen_.empty())
        for (int row = 1; row <= 25; ++row) firstScreen_.push_back(presentedRow(row));
    });
  }
  std::string trimmed(std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
  }
};

// No XDG_STATE_HOME and no HOME: no state folder can be had, for as long
// as it lives.
class NoStateFolder {
 public:
  NoStateFolder() {
    for (std::size_t i = 0; i < 2; ++i) {
      const char* value = std::getenv(Names[i]);
      had_[i] = value != nullptr;
      if (had_[i]) old_[i] = value;
      unsetenv(Names[i]);
    }
  }
  ~NoStateFolder() {
    for (std::size_t i = 0; i < 2; ++i)
      if (had_[i]) setenv(Names[i], old_[i].c_str(), 1);
  }

 private:
  static constexpr const char* Names[2] = {"XDG_STATE_HOME", "HOME"};
  bool had_[2];
  std::string old_[2];
};

unsigned modeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST_F(RecoveryTest, TheCopyFollowsTheTypingInTheTextsOwnFormat) {
  struct Case {
    const char* name;
    bool unixText;
    std::string file;
  };
  const Case cases[] = {{"native", false, OldText}, {"Unix text", true, "old words\nsecond\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    writeFile("notes.txt", c.file);
    c.unixText ? startUnixProgram({"notes.txt"}) : startProgram({"notes.txt"});
    // The file is open: its record is there from the start, a copy is not.
    ASSERT_EQ(records().size(), 1u);
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(fileBytes(records().front()),
              "MURVANE recovery record\nfile " + (dir_.path() / "notes.txt").string() +
                  "\nformat " + (c.unixText ? "unix" : "native") + "\nprocess " +
                  std::to_string(getpid()) + "\nhost " + currentHostName() + "\n");
    const std::string rest = c.unixText ? "old words\nsecond\n" : OldText;
    // The first change is copied at once, in the file's own bytes.
    type("n");
    EXPECT_EQ(theCopy(), "n" + rest);
    EXPECT_EQ(modeOf(copies().front()), 0600u);
    EXPECT_EQ(modeOf(stateFolderPath()), 0700u);
    // Changes within a second of that copy wait for the next, which comes
    // as soon as the second is up, keys or none.
    type("ew");
    EXPECT_EQ(theCopy(), "n" + rest);
    pause(999);
    EXPECT_EQ(theCopy(), "n" + rest);
    pause(1);
    EXPECT_EQ(theCopy(), "new" + rest);
    EXPECT_EQ(scriptedClockMs(), 1000u);
    EXPECT_TRUE(folderFiles(".tmp").empty());
  }
}

TEST_F(RecoveryTest, ANewTextGetsACopyOfItsOwnOnceItChanges) {
  startProgram();
  press({kbDown, kbRight});
  pause(3000);
  EXPECT_FALSE(fs::exists(stateFolderPath())) << "nothing unsaved: the folder is not even made";
  type("fresh");
  pause(1000);
  ASSERT_EQ(copies().size(), 1u);
  EXPECT_EQ(theCopy(), "fresh\r\n");
  EXPECT_TRUE(fileBytes(records().front()).find("\nfile \n") != std::string::npos);
}

// The copy goes once the text is safe elsewhere or given up on purpose, and
// the record once the program ends.
TEST_F(RecoveryTest, TheCopyGoesWhenTheTextIsSafeOrGivenUp) {
  writeFile("other.txt", "other\r\n");
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    bool hangup;
    bool ends;
  };
  std::vector<uint16_t> load = {kbF3, 'Y'};
  for (char ch : std::string("other.txt")) load.push_back(static_cast<uint8_t>(ch));
  load.push_back(kbEnter);
  const Case cases[] = {
      {"F2 saves it", {kbF2, kbEnter, 'Y'}, false, false},
      {"F3 replaces it", load, false, false},
      {"ESC, answered Y", {kbEsc, 'Y'}, false, true},
      {"a hangup keeps it in the emergency file", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    writeFile("notes.txt", OldText);
    startProgram({"notes.txt"});
    type("x");
    ASSERT_EQ(copies().size(), 1u);
    if (c.hangup) scriptHangup();
    press(c.keys);
    EXPECT_EQ(ended(), c.ends);
    EXPECT_TRUE(copies().empty());
    EXPECT_TRUE(folderFiles(".tmp").empty());
    if (c.ends && !c.hangup) {
      EXPECT_TRUE(records().empty());
    }
    if (!c.ends) {
      // Still editing: the record names the file, the new one after F3.
      ASSERT_EQ(records().size(), 1u);
      std::string file = c.keys.front() == kbF3 ? "other.txt" : "notes.txt";
      EXPECT_NE(fileBytes(records().front()).find((dir_.path() / file).string() + "\n"),
                std::string::npos);
    }
  }
}

TEST_F(RecoveryTest, ASaveThatFailsKeepsTheCopy) {
  startProgram({"notes.txt"});
  type("x");
  std::string expected = textBytes(TextList);
  std::vector<uint16_t> keys = {kbF2};
  for (int i = 0; i < 9; ++i) keys.push_back(kbDel);  // "notes.txt" out of the field
  for (char ch : std::string("no/such/folder.txt")) keys.push_back(static_cast<uint8_t>(ch));
  keys.insert(keys.end(), {kbEnter, kbF1});
  press(keys);
  ASSERT_TRUE(Modified);
  EXPECT_EQ(theCopy(), expected);
}

// The fatal stop asks nothing: the last state of the text is kept.
TEST_F(RecoveryTest, AFatalStopKeepsTheLastChangesForTheNextStart) {
  startProgram({"notes.txt"});
  type("kept ");
  CursorCol = 99;
  press({'x', 'y'});
  ASSERT_TRUE(ended());
  EXPECT_EQ(theCopy(), "kept " + OldText);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_FALSE(recordIsLive(records().front()));
}

TEST_F(RecoveryTest, TheStartAsksAboutAKeptCopyBeforeTheTextIsShown) {
  struct Case {
    const char* name;
    uint16_t answer;
  };
  for (const Case& c : {Case{"Y recovers it", 'y'}, Case{"N keeps it aside", 'N'}}) {
    SCOPED_TRACE(c.name);
    resetEditor();
    killedRunTyped("lost ");
    const std::string kept = theCopy();
    const std::string keptPath = copies().front();
    const std::string when = localTimeText(fileFacts(keptPath).modified);
    catchFirstScreen();
    scriptKeys({c.answer});
    startProgram({"notes.txt"});
    ASSERT_FALSE(ended());
    ASSERT_EQ(firstScreen_.size(), 25u);
    for (int row = 0; row < 24; ++row) EXPECT_EQ(trimmed(firstScreen_[row]), "") << row + 1;
    EXPECT_EQ(trimmed(firstScreen_[24]), "Unsaved notes.txt kept " + when + ". Recover it (Y/N) ?");
    EXPECT_TRUE(keyHelpShown());
    EXPECT_TRUE(displayRuleHolds());
    EXPECT_EQ(FileName, "notes.txt");
    if (c.answer == 'y') {
      EXPECT_EQ(joinedText(), "lost old words¶second¶");
      EXPECT_TRUE(Modified);
      // The copy is this run's now: its next copies go there.
      type("more ");
      pause(1000);
      EXPECT_EQ(copies(), std::vector<std::string>{keptPath});
      EXPECT_EQ(theCopy(), textBytes(TextList));
    } else {
      EXPECT_EQ(joinedText(), "old words¶second¶");
      EXPECT_FALSE(Modified);
      // This run's copies never touch the one kept aside.
      type("own ");
      pause(1000);
      ASSERT_EQ(copies().size(), 2u);
      EXPECT_EQ(fileBytes(keptPath), kept);
    }
  }
}

TEST_F(RecoveryTest, EveryKeptCopyIsOfferedNewestFirst) {
  killedRunTyped("older ");
  fs::last_write_time(copies().front(), fs::file_time_type::clock::now() - std::chrono::hours(2));
  killedRunTyped("newer ", {"notes.txt"}, {'n'});
  ASSERT_EQ(copies().size(), 2u) << "each run keeps its own";
  killEditor();
  scriptKeys({'n', 'y'});
  startProgram({"notes.txt"});
  EXPECT_EQ(joinedText(), "older old words¶second¶");
  EXPECT_TRUE(Modified);
}

TEST_F(RecoveryTest, AMissingFileWithAKeptCopyIsRecoveredOrNotFound) {
  for (uint16_t answer : {'Y', 'N'}) {
    SCOPED_TRACE(static_cast<char>(answer));
    resetEditor();
    writeFile("gone.txt", "was here\r\n");
    killedRunTyped("typed ", {"gone.txt"});
    fs::remove("gone.txt");
    killEditor();
    scriptKeys({answer});
    startProgram({"gone.txt"});
    if (answer == 'Y') {
      ASSERT_FALSE(ended());
      EXPECT_EQ(joinedText(), "typed was here¶");
      EXPECT_EQ(FileName, "gone.txt");
    } else {
      ASSERT_TRUE(ended());
      EXPECT_EQ(exitCode(), 0);
      EXPECT_EQ(output().back(), "gone.txt not found !");
      EXPECT_EQ(copies().size(), 1u);
    }
  }
}

TEST_F(RecoveryTest, ACopyInTheOtherFormatIsNotOffered) {
  killedRunTyped("native ");
  killEditor();
  catchFirstScreen();
  startUnixProgram({"notes.txt"});
  press({});
  ASSERT_FALSE(ended());
  EXPECT_EQ(joinedText(), "old words¶second¶");
  EXPECT_FALSE(Modified);
  ASSERT_EQ(firstScreen_.size(), 25u);
  EXPECT_EQ(firstScreen_[24].substr(0, 8), "ESC Exit");
}

// A record that a running MURVANE holds for the file: the start names that
// program and asks; N ends as ESC would, Y opens the file as usual.
TEST_F(RecoveryTest, AFileOpenInAnotherRunningEditorIsAskedAbout) {
  struct Case {
    const char* name;
    std::string host;  // of the other program
    uint16_t answer;
    std::string question;
  };
  const Case cases[] = {
      {"N", currentHostName(), 'n',
       "notes.txt is open in MURVANE process 4242. Open it anyway (Y/N) ?"},
      {"Y", currentHostName(), 'Y',
       "notes.txt is open in MURVANE process 4242. Open it anyway (Y/N) ?"},
      {"another host", "elsewhere", 'y',
       "notes.txt is open in MURVANE process 4242 on elsewhere. Open it anyway (Y/N) ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEditor();
    std::error_code error;
    fs::create_directories(stateFolderPath());
    fs::permissions(stateFolderPath(), fs::perms::owner_all);
    HeldRecord other;
    ASSERT_TRUE(recordCreate(stateFolderPath() + "/other.info",
                             "MURVANE recovery record\nfile " +
                                 (dir_.path() / "notes.txt").string() +
                                 "\nformat native\nprocess 4242\nhost " + c.host + "\n",
                             false, other, error));
    catchFirstScreen();
    scriptKeys({c.answer});
    startProgram({"notes.txt"});
    ASSERT_EQ(firstScreen_.size(), 25u);
    EXPECT_EQ(trimmed(firstScreen_[24]), c.question);
    if (c.answer == 'n') {
      ASSERT_TRUE(ended());
      EXPECT_EQ(exitCode(), 0);
      EXPECT_EQ(records().size(), 1u) << "only the other program's";
    } else {
      ASSERT_FALSE(ended());
      EXPECT_EQ(joinedText(), "old words¶second¶");
      EXPECT_EQ(records().size(), 2u) << "each program holds its own";
    }
    recordRelease(other);
  }
}

// The records of editors that were killed are not held against the user:
// the start is the same as with an empty state folder, or none at all.
TEST_F(RecoveryTest, AStaleRecordChangesNothingAtTheStart) {
  struct Screen {
    std::vector<std::string> rows;
    std::size_t presents;
    std::vector<std::string> output;
  };
  auto startOnNotes = [&] {
    resetConsoleForTest();
    startProgram({"notes.txt"});
    press({});
    Screen screen{{}, scriptedPresentCount(), output()};
    for (int row = 1; row <= 25; ++row) screen.rows.push_back(presentedRow(row));
    return screen;
  };
  resetEditor();
  Screen empty = startOnNotes();
  // A killed editor on the file, with nothing unsaved.
  killEditor();
  ASSERT_EQ(records().size(), 1u);
  Screen stale = startOnNotes();
  EXPECT_EQ(records().size(), 1u) << "the stale record gave way to this run's";
  EXPECT_TRUE(recordIsLive(records().front()));
  killEditor();
  Screen none;
  {
    NoStateFolder unset;
    none = startOnNotes();
  }
  for (const Screen* other : {&stale, &none}) {
    EXPECT_EQ(other->rows, empty.rows);
    EXPECT_EQ(other->presents, empty.presents);
    EXPECT_EQ(other->output, empty.output);
  }
}

TEST_F(RecoveryTest, RecoverListsTheCopiesKeptAndHowToOpenEach) {
  killedRunTyped("lost ");
  killedRunTyped("fresh", {});
  killEditor();
  const std::string copyOfNew =
      copies().front().find("new-") != std::string::npos ? copies().front() : copies().back();
  startProgram({"--recover"});
  ASSERT_TRUE(ended());
  EXPECT_EQ(exitCode(), 0);
  std::vector<std::string> lines = output();
  auto kept = [](const std::string& path) {
    return "  kept " + localTimeText(fileFacts(path).modified) + ", " +
           std::to_string(fileFacts(path).size) + " bytes";
  };
  const std::string copyOfNotes =
      copyOfNew == copies().front() ? copies().back() : copies().front();
  const std::string notes = (dir_.path() / "notes.txt").string();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Recovery copies kept in " + stateFolderPath() + ":",
                       "a new text",
                       kept(copyOfNew),
                       "  open it with: murvane " + copyOfNew,
                       notes,
                       kept(copyOfNotes),
                       "  open it with: murvane " + notes + " (and answer Y for this copy)",
                   }));
}

TEST_F(RecoveryTest, RecoverSaysWhenNothingIsKeptOrThereIsNoFolder) {
  startProgram({"--recover"});
  EXPECT_EQ(exitCode(), 0);
  EXPECT_EQ(output(),
            std::vector<std::string>{"No recovery copies are kept in " + stateFolderPath() + "."});
  resetEditor();
  {
    NoStateFolder unset;
    startProgram({"--recover"});
  }
  EXPECT_EQ(exitCode(), 1);
  EXPECT_EQ(scriptedErrorLines(),
            std::vector<std::string>{
                "murvane: no state folder for recovery copies: No such file or directory"});
}

}  // namespace
