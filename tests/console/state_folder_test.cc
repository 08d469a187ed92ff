// The state folder: named by XDG_STATE_HOME or the home folder, made private
// where it is missing, and refused where someone else could reach into it.
#include "platform/state_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Runs stateFolder() against real folders below a temporary root_ that the fixture makes for each
// test and removes after it. A test sets or unsets the two environment variables, arranges what
// lies at the expected place, then compares the returned path and the error code. Tests with a
// table of cases empty root_ between them, so that no case sees the folders of the one before.
// Modes are read with lstat, which does not follow a link, and a path that cannot be read counts
// as mode 0.
unsigned modeOf(const fs::path& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class StateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so it needs a string of its own to change.
    std::string pattern = (fs::temp_directory_path() / "murvane-statefolder-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // With an error code to fill, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
  ScopedEnv state_{"XDG_STATE_HOME"};
  ScopedEnv home_{"HOME"};
};

TEST_F(StateFolder, IsFoundOrMadePrivateUnderTheStateHomeOrTheHomeFolder) {
  const struct {
    const char* what;
    std::optional<std::string> state;  // XDG_STATE_HOME, relative to root_ when not absolute
    bool stateAbsolute;
    const char* home;
    fs::path expected;  // relative to root_
  } cases[] = {
      {"the state home", "state", true, "home", "state/murvane"},
      {"the state home, missing folders on the way", "a/b/state/", true, "home",
       "a/b/state/murvane"},
      {"a relative state home counts for nothing", "state", false, "home",
       "home/.local/state/murvane"},
      {"no state home", std::nullopt, true, "home", "home/.local/state/murvane"},
  };
  // A known mask makes the mode check mean something: a folder made with the usual 0777 would come
  // out as 0755 and fail, while under a mask of 077 it would pass as 0700 by luck.
  mode_t mask = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    fs::create_directory(root_ / "home");
    if (c.state)
      state_.set(c.stateAbsolute ? (root_ / *c.state).string() : *c.state);
    else
      state_.unset();
    home_.set((root_ / c.home).string());
    std::error_code error;
    std::string folder = stateFolder(error);
    EXPECT_EQ(folder, (root_ / c.expected).lexically_normal().string());
    EXPECT_FALSE(error);
    // Every folder it made is the user's alone.
    for (fs::path made = root_ / c.expected; made != root_ && made != root_ / "home";
         made = made.parent_path()) {
      if (made.filename().empty()) continue;
      // For home/.local/state/murvane this checks murvane, state and .local, and stops before
      // home, which the test made itself.
      EXPECT_EQ(modeOf(made), 0700u) << made;
    }
    // Found again as it is, with what it holds.
    std::ofstream(fs::path(folder) / "kept") << "x";
    EXPECT_EQ(stateFolder(error), folder);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "kept"));
  }
  // The mask belongs to the whole process, so later tests would inherit it.
  umask(mask);
}

TEST_F(StateFolder, OneThatOthersCouldReachIntoIsRefused) {
  const struct {
    const char* what;
    void (*arrange)(const fs::path& folder);
    int error;
  } cases[] = {
      {"a symbolic link",
       [](const fs::path& folder) {
         fs::create_directory(folder.parent_path() / "elsewhere");
         // The target is relative to the link's own folder, so the link leads to a real folder and
         // only its being a link can be the reason for refusal.
         fs::create_directory_symlink("elsewhere", folder);
       },
       ELOOP},
      {"a file", [](const fs::path& folder) { std::ofstream(folder) << "x"; }, ENOTDIR},
      {"writable by its group",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         // Set in a second step because the process's mask would take bits from the mode at
         // creation.
         fs::permissions(folder, fs::perms(0770));
       },
       EPERM},
      {"writable by anyone",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         // 0703 gives the group nothing, so this case rests on the bits for others alone.
         fs::permissions(folder, fs::perms(0703));
       },
       EPERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    state_.set(root_.string());
    c.arrange(root_ / "murvane");
    std::error_code error;
    EXPECT_EQ(stateFolder(error), "");
    EXPECT_EQ(error, systemError(c.error));
  }
}

TEST_F(StateFolder, OneOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  state_.set(root_.string());
  fs::create_directory(root_ / "murvane");
  fs::permissions(root_ / "murvane", fs::perms(0700));
  // With mode 0700 already set, the owner is all that is left to object to.
  ASSERT_EQ(chown((root_ / "murvane").c_str(), 65534, 65534), 0);
  std::error_code error;
  EXPECT_EQ(stateFolder(error), "");
  EXPECT_EQ(error, systemError(EPERM));
}

TEST_F(StateFolder, WithoutAHomeThereIsNone) {
  state_.unset();
  // The empty string stands for HOME unset; the other case sets a HOME that is not absolute.
  for (const char* home : {"", "relative/home"}) {
    SCOPED_TRACE(home);
    if (*home)
      home_.set(home);
    else
      home_.unset();
    std::error_code error;
    EXPECT_EQ(stateFolder(error), "");
    EXPECT_EQ(error, systemError(ENOENT));
  }
}

}  // namespace
