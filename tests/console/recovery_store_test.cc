// The state folder, the records a running program holds, and the copies
// written whole or not at all: there and then, and by a child process that
// sees the text as it stood when the copy began.
#include "platform/recovery_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "buffer/temp_dir.h"
#include "platform/files.h"
#include "platform/state_folder.h"

namespace {

namespace fs = std::filesystem;

unsigned modeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Sets an environment variable for one test, and puts it back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

class StateFolderTest : public TempDir {};

TEST_F(StateFolderTest, IsTheMurvaneFolderOfTheStateHomeMadePrivate) {
  struct Case {
    const char* name;
    std::string xdg;   // "" unset; relative names are not taken
    std::string home;  // "" unset
    std::string expected;
  };
  const std::string d = dir.string();
  const Case cases[] = {
      {"XDG_STATE_HOME", d + "/xdg", d + "/home", d + "/xdg/murvane"},
      {"its trailing slash", d + "/xdg/", d + "/home", d + "/xdg/murvane"},
      {"HOME without XDG_STATE_HOME", "", d + "/home", d + "/home/.local/state/murvane"},
      {"a relative XDG_STATE_HOME is not taken", "state", d + "/home",
       d + "/home/.local/state/murvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_STATE_HOME", c.xdg.empty() ? nullptr : c.xdg.c_str());
    ScopedEnv home("HOME", c.home.empty() ? nullptr : c.home.c_str());
    std::error_code error;
    EXPECT_EQ(stateFolder(error), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
    EXPECT_EQ(modeOf(c.expected), 0700u);
  }
}

TEST_F(StateFolderTest, RefusesAFolderThatIsNotSafelyTheUsers) {
  struct Case {
    const char* name;
    void (*plant)(const std::string& folder);
    int error;
  };
  const Case cases[] = {
      {"no HOME and no XDG_STATE_HOME", nullptr, ENOENT},
      {"a symbolic link", [](const std::string& f) { fs::create_directory_symlink("/tmp", f); },
       ELOOP},
      {"a file", [](const std::string& f) { std::ofstream(f) << "x"; }, ENOTDIR},
      {"group-writable",
       [](const std::string& f) {
         fs::create_directory(f);
         chmod(f.c_str(), 0770);
       },
       EPERM},
      {"others may write",
       [](const std::string& f) {
         fs::create_directory(f);
         chmod(f.c_str(), 0703);
       },
       EPERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string home = path(c.name);
    fs::create_directory(home);
    if (c.plant) c.plant(home + "/murvane");
    ScopedEnv xdg("XDG_STATE_HOME", c.plant ? home.c_str() : nullptr);
    ScopedEnv noHome("HOME", nullptr);
    std::error_code error;
    EXPECT_EQ(stateFolder(error), "");
    EXPECT_EQ(error, systemError(c.error));
  }
}

class RecordTest : public TempDir {};

TEST_F(RecordTest, IsLiveWhileHeldAndStaleOnceLetGo) {
  HeldRecord held;
  std::error_code error;
  ASSERT_TRUE(recordCreate(path("a.info"), "bytes\n", false, held, error));
  EXPECT_TRUE(recordHeld(held));
  EXPECT_EQ(read("a.info"), "bytes\n");
  EXPECT_EQ(modeOf(path("a.info")), 0600u);
  EXPECT_TRUE(recordIsLive(path("a.info")));
  EXPECT_FALSE(removeStaleRecord(path("a.info")));
  // The name is taken, held or not; only replace takes its place.
  HeldRecord second;
  EXPECT_FALSE(recordCreate(path("a.info"), "other\n", false, second, error));
  EXPECT_EQ(error, systemError(EEXIST));
  recordRelease(held);
  EXPECT_FALSE(recordIsLive(path("a.info")));
  ASSERT_TRUE(recordCreate(path("a.info"), "other\n", true, second, error));
  EXPECT_EQ(read("a.info"), "other\n");
  EXPECT_TRUE(recordIsLive(path("a.info")));
  recordRelease(second);
  EXPECT_TRUE(removeStaleRecord(path("a.info")));
  EXPECT_FALSE(fs::exists(path("a.info")));
  EXPECT_EQ(entries(), 0);  // no temporary file stays
}

// What the system gives back when a process is killed: its records are
// stale at once, however it ended.
TEST_F(RecordTest, AKilledProgramsRecordIsStale) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HeldRecord held;
    std::error_code error;
    bool made = recordCreate(path("killed.info"), "x\n", false, held, error);
    char one = made ? 1 : 0;
    (void)!::write(ready[1], &one, 1);
    pause();
    _exit(0);
  }
  char made = 0;
  ASSERT_EQ(::read(ready[0], &made, 1), 1);
  ASSERT_EQ(made, 1);
  EXPECT_TRUE(recordIsLive(path("killed.info")));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(recordIsLive(path("killed.info")));
  EXPECT_TRUE(fs::exists(path("killed.info")));
  close(ready[0]);
  close(ready[1]);
}

TEST_F(RecordTest, AbsoluteNamesGoThroughLinksAlsoForAFileNotThereYet) {
  fs::create_directory(path("real"));
  fs::create_directory_symlink(path("real"), path("link"));
  std::ofstream(path("real/there.txt")) << "x";
  fs::path here = fs::current_path();
  fs::current_path(dir);
  EXPECT_EQ(absoluteFileName("link/there.txt"), path("real/there.txt"));
  EXPECT_EQ(absoluteFileName("link/new.txt"), path("real/new.txt"));
  EXPECT_EQ(absoluteFileName("./real/../real/new.txt"), path("real/new.txt"));
  EXPECT_EQ(absoluteFileName("no/such/folder.txt"), path("no/such/folder.txt"));
  EXPECT_EQ(absoluteFileName(""), "");
  fs::current_path(here);
}

// --- copies ---------------------------------------------------------------------

// What the producers below hand out, as a text would be.
std::string Text;
bool produceText(CopyOutput& out) {
  return copyOutputWrite(out, Text);
}
// Half the text, then a failure: a disk that fills up.
bool produceHalfThenFail(CopyOutput& out) {
  copyOutputWrite(out, Text.substr(0, Text.size() / 2));
  return false;
}
// Half the text, written out, then nothing more until the process is ended.
bool produceHalfThenHang(CopyOutput& out) {
  for (int i = 0; i < 40; ++i) copyOutputWrite(out, Text);  // more than one piece
  for (;;) pause();
}

class CopyTest : public TempDir {
 protected:
  void TearDown() override {
    copyCancel();
    copiesInBackground(false);
    TempDir::TearDown();
  }
  CopyProgress waitForEnd() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    CopyProgress progress = copyProgress();
    while (progress == CopyProgress::running && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      progress = copyProgress();
    }
    return progress;
  }
  std::string copy() { return read("copy.text"); }
  bool tempThere() { return fs::exists(path("copy.tmp")); }
};

TEST_F(CopyTest, IsWrittenWholeAndPrivateThereAndThenOrByAChild) {
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "by a child" : "there and then");
    copiesInBackground(background);
    Text = std::string(200000, 'a') + "end";
    ASSERT_TRUE(copyStart(path("copy.tmp"), path("copy.text"), produceText));
    EXPECT_EQ(waitForEnd(), CopyProgress::written);
    EXPECT_EQ(copyProgress(), CopyProgress::none);  // told once
    EXPECT_EQ(copy(), Text);
    EXPECT_EQ(modeOf(path("copy.text")), 0600u);
    EXPECT_FALSE(tempThere());
  }
}

// The child sees the text as it stood when the copy began, whatever the
// program does to it meanwhile.
TEST_F(CopyTest, AChildCopiesTheTextAsItStoodWhenItBegan) {
  copiesInBackground(true);
  Text = std::string(4'000'000, 'o');
  ASSERT_TRUE(copyStart(path("copy.tmp"), path("copy.text"), produceText));
  const std::string before = Text;
  Text.assign(Text.size(), 'n');
  // One copy at a time.
  EXPECT_FALSE(copyStart(path("copy.tmp"), path("copy.text"), produceText));
  EXPECT_EQ(waitForEnd(), CopyProgress::written);
  EXPECT_EQ(copy(), before);
}

// A copy that fails, is stopped, or is killed half-way leaves the copy
// before it whole.
TEST_F(CopyTest, ACopyCutShortLeavesTheEarlierOneWhole) {
  struct Case {
    const char* name;
    bool background;
    CopyProducer producer;
    bool killedFromOutside;  // else stopped by copyCancel
    CopyProgress outcome;
  };
  const Case cases[] = {
      {"a write fails, there and then", false, produceHalfThenFail, false, CopyProgress::failed},
      {"a write fails in the child", true, produceHalfThenFail, false, CopyProgress::failed},
      {"the child is stopped", true, produceHalfThenHang, false, CopyProgress::none},
      {"the child is killed", true, produceHalfThenHang, true, CopyProgress::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    copiesInBackground(c.background);
    Text = "the earlier copy\r\n";
    ASSERT_TRUE(copyStart(path("copy.tmp"), path("copy.text"), produceText));
    ASSERT_EQ(waitForEnd(), CopyProgress::written);
    Text = std::string(100000, 'x');
    ASSERT_TRUE(copyStart(path("copy.tmp"), path("copy.text"), c.producer));
    CopyProgress outcome = CopyProgress::none;
    if (c.producer == produceHalfThenHang) {
      // Well into the write: the temporary file holds more than a piece.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!fs::exists(path("copy.tmp")) || fs::file_size(path("copy.tmp")) < 1'000'000) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_EQ(copyProgress(), CopyProgress::running);
    }
    if (c.killedFromOutside) {
      // The writer is this process's only child.
      std::string self = std::to_string(getpid());
      std::string children = read("/proc/" + self + "/task/" + self + "/children");
      ASSERT_FALSE(children.empty());
      kill(std::stoi(children), SIGKILL);
      outcome = waitForEnd();
    } else if (c.producer == produceHalfThenHang) {
      copyCancel();
      outcome = copyProgress();
      EXPECT_FALSE(tempThere());
    } else {
      outcome = waitForEnd();
      EXPECT_FALSE(tempThere());
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(copy(), "the earlier copy\r\n");
    fs::remove(path("copy.tmp"));
  }
}

}  // namespace
