#include "platform/files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "buffer/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public TempDir {
 protected:
  void TearDown() override {
    fileFaultsClear();
    TempDir::TearDown();
  }

  // Saves bytes under name; returns no error or that of the failing step. The
  // bytes go in pieces, as a text's lines do, so that a large text is
  // written in more than one step.
  std::error_code saveAs(const std::string& name, const std::string& bytes, bool fresh = false,
                         const FileStamp& remembered = {}) {
    std::error_code error;
    SaveFileHandle file =
        fresh ? saveBeginNew(name, 0600, error) : saveBegin(name, error, remembered);
    if (file == nullptr) return error;
    for (std::size_t at = 0; at == 0 || at < bytes.size(); at += 40'000) {
      if (!saveWrite(file.get(), std::string_view(bytes).substr(at, 40'000), error)) {
        saveAbandon(std::move(file));
        return error;
      }
    }
    return saveCommit(std::move(file), error) ? std::error_code() : error;
  }

  // Root passes every permission check, so the save runs in a child that
  // drops to another user; the child ends with 0 when the save is refused.
  void saveAsAnotherUserIsRefused(const std::string& name) {
    if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
    std::_Exit(saveAs(name, "new") == systemError(EACCES) ? 0 : 1);
  }

  // The file as a text read from it remembers it.
  FileStamp stampOfRead(const std::string& name) {
    std::error_code error;
    TextFileHandle file = openTextRead(name, error);
    if (file == nullptr) return {};
    FileStamp stamp = textStamp(file.get());
    closeText(std::move(file));
    return stamp;
  }

  // Root passes every permission check: a child drops to another user and
  // all its groups, and ends with 0 when the save succeeds.
  [[noreturn]] void saveAsUser(uid_t user, const std::string& name, const std::string& bytes) {
    if (user != geteuid() && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
      std::_Exit(2);
    std::_Exit(!saveAs(name, bytes) ? 0 : 1);
  }

  mode_t modeOf(const std::string& name) {
    struct stat info;
    stat(name.c_str(), &info);
    return info.st_mode & 07777;
  }

  struct stat statOf(const std::string& name) {
    struct stat info {};
    stat(name.c_str(), &info);
    return info;
  }
};

TEST_F(FilesTest, ReadsLinesUpToALimitAndSkipsTheirEnds) {
  std::error_code error;
  TextFileHandle file = openTextRead(write("a.txt", "abcdef\r\nxy\n\r\x1Azz"), error);
  ASSERT_NE(file, nullptr);
  std::string line;
  textReadLine(file.get(), line, 4);
  EXPECT_EQ(line, "abcd");
  EXPECT_FALSE(textAtLineEnd(file.get()));
  textSkipLine(file.get());
  line.clear();
  textReadLine(file.get(), line, 100);
  EXPECT_EQ(line, "xy\n");
  EXPECT_TRUE(textAtLineEnd(file.get()));
  EXPECT_FALSE(textAtEnd(file.get()));
  textSkipLine(file.get());
  EXPECT_TRUE(textAtEnd(file.get()));  // 1Ah next: nothing after it counts
  textSkipLine(file.get());
  EXPECT_TRUE(textAtEnd(file.get()));
  EXPECT_FALSE(closeText(std::move(file)));
}

TEST_F(FilesTest, UnixLinesEndAtLfAlone) {
  std::error_code error;
  TextFileHandle file = openTextRead(write("a.txt",
                                           "ab\r\ncd\x1A"
                                           "ef\n\ngh\r"),
                                     error);
  ASSERT_NE(file, nullptr);
  textUnixLines(file.get());
  std::string line;
  textReadLine(file.get(), line, 100);
  EXPECT_EQ(line, "ab\r");
  EXPECT_TRUE(textAtLineEnd(file.get()));
  textSkipLine(file.get());
  line.clear();
  textReadLine(file.get(), line, 100);
  EXPECT_EQ(line,
            "cd\x1A"
            "ef");  // 1Ah is a byte like any other
  textSkipLine(file.get());
  EXPECT_TRUE(textAtLineEnd(file.get()));
  EXPECT_FALSE(textAtEnd(file.get()));
  textSkipLine(file.get());
  line.clear();
  textReadLine(file.get(), line, 2);
  EXPECT_EQ(line, "gh");
  EXPECT_FALSE(textAtLineEnd(file.get()));
  textSkipLine(file.get());
  EXPECT_TRUE(textAtEnd(file.get()));
  EXPECT_FALSE(closeText(std::move(file)));
}

TEST_F(FilesTest, BufferedBytesAreTakenWhereTheyLie) {
  for (bool unixLines : {false, true}) {
    SCOPED_TRACE(unixLines ? "Unix lines" : "native lines");
    std::error_code error;
    TextFileHandle file = openTextRead(write("a.txt",
                                             "ab\ncd\x1A"
                                             "ef"),
                                       error);
    ASSERT_NE(file, nullptr);
    if (unixLines) textUnixLines(file.get());
    EXPECT_EQ(textBuffered(file.get()), unixLines ? "ab\ncd\x1A"
                                                    "ef"
                                                  : "ab\ncd");
    textTake(file.get(), 3);
    EXPECT_EQ(textBuffered(file.get()).substr(0, 2), "cd");
    textTake(file.get(), 100);  // no further than the bytes buffered
    EXPECT_EQ(textBuffered(file.get()), "");
    EXPECT_TRUE(textAtEnd(file.get()));
    EXPECT_EQ(textAtLineEnd(file.get()), true);
    EXPECT_FALSE(closeText(std::move(file)));
  }
}

// Only a regular file is read: a FIFO would wait for a writer, and a device
// such as /dev/zero would never end.
TEST_F(FilesTest, OnlyRegularFilesOpen) {
  write("a.txt", "a");
  fs::create_directory(dir / "sub");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path("sock").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink(dir / "a.txt", dir / "to-file");
  fs::create_symlink(dir / "sub", dir / "to-dir");
  fs::create_symlink(dir / "fifo", dir / "to-fifo");
  struct Case {
    std::string name;
    std::error_code error;  // none: it opens
  } cases[] = {
      {path("a.txt"), {}},
      {path("to-file"), {}},
      {path("missing"), systemError(ENOENT)},
      {path("a.txt/x"), systemError(ENOTDIR)},
      {path("sub"), systemError(EISDIR)},
      {path("to-dir"), systemError(EISDIR)},
      {path("fifo"), NotRegularFile},
      {path("to-fifo"), NotRegularFile},
      {path("sock"), NotRegularFile},
      {"/dev/zero", NotRegularFile},
      {"/dev/null", NotRegularFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    TextFileHandle file = openTextRead(c.name, error);
    EXPECT_EQ(file != nullptr, !c.error);
    if (file != nullptr) {
      EXPECT_FALSE(textAtEnd(file.get()));
      closeText(std::move(file));
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  close(sock);
  EXPECT_EQ(fileErrorText(NotRegularFile), "Not a regular file");
}

TEST_F(FilesTest, AFileWithoutReadPermissionDoesNotOpen) {
  std::string name = write("a.txt", "secret");
  fs::permissions(dir, fs::perms(0755));
  fs::permissions(name, fs::perms::none);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
        std::error_code error;
        std::_Exit(openTextRead(name, error) == nullptr && error == systemError(EACCES) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FilesTest, OpenAndCloseReportTheirErrors) {
  std::error_code error;
  EXPECT_EQ(openTextRead(path("missing"), error), nullptr);
  EXPECT_EQ(error, systemError(ENOENT));
  write("a.txt", "a");
  fileFailAt(FileStep::open, 1, EACCES);
  EXPECT_EQ(openTextRead(path("a.txt"), error), nullptr);
  EXPECT_EQ(error, systemError(EACCES));
  TextFileHandle file = openTextRead(path("a.txt"), error);
  ASSERT_NE(file, nullptr);
  fileFailAt(FileStep::close, 1, EIO);
  EXPECT_EQ(closeText(std::move(file)), systemError(EIO));
  EXPECT_FALSE(fileErrorText(systemError(ENOENT)).empty());
  EXPECT_EQ(fileErrorText(systemError(ENOENT)), std::strerror(ENOENT));
}

TEST_F(FilesTest, RegularFileExists) {
  write("a.txt", "a");
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "a.txt", dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    std::string name;
    bool exists;
  } cases[] = {{path("a.txt"), true}, {path("sub"), false},      {path("missing"), false},
               {path("link"), true},  {path("dangling"), false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(regularFileExists(c.name), c.exists);
  }
}

TEST_F(FilesTest, SaveReplacesTheFileKeepingItsPermissions) {
  std::string name = write("a.txt", "old contents");
  chmod(name.c_str(), 0640);
  ino_t old = statOf(name).st_ino;
  EXPECT_FALSE(saveAs(name, "new"));
  EXPECT_EQ(read("a.txt"), "new");
  EXPECT_EQ(modeOf(name), 0640u);
  EXPECT_NE(statOf(name).st_ino, old);  // a new file took the name
  EXPECT_EQ(entries(), 1);
}

TEST_F(FilesTest, NewFileGetsTheUsualPermissions) {
  mode_t mask = umask(022);
  EXPECT_FALSE(saveAs(path("new.txt"), "text"));
  umask(mask);
  EXPECT_EQ(read("new.txt"), "text");
  EXPECT_EQ(modeOf(path("new.txt")), 0644u);
  EXPECT_EQ(entries(), 1);
}

TEST_F(FilesTest, LargeSavesArriveWhole) {
  std::string bytes;
  for (int i = 0; bytes.size() < 300'000; ++i) bytes += std::to_string(i) + " ";
  std::error_code error;
  SaveFileHandle file = saveBegin(path("big.txt"), error);
  ASSERT_NE(file, nullptr);
  for (std::size_t at = 0; at < bytes.size(); at += 81) {
    ASSERT_TRUE(saveWrite(file.get(), std::string_view(bytes).substr(at, 81), error));
  }
  ASSERT_TRUE(saveCommit(std::move(file), error));
  EXPECT_EQ(read("big.txt"), bytes);
}

TEST_F(FilesTest, SymbolicLinksSaveToWhatTheyPointAt) {
  write("real.txt", "old");
  fs::create_symlink("real.txt", dir / "link");
  EXPECT_FALSE(saveAs(path("link"), "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(read("real.txt"), "new");

  fs::create_directory(dir / "sub");
  fs::create_symlink("sub/later.txt", dir / "dangling");
  EXPECT_FALSE(saveAs(path("dangling"), "made"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(read("sub/later.txt"), "made");
}

// A name without a folder lies in the working directory, and a folder part
// may be written in any of the ways the system reads; a save lands in the
// file the name means, through relative links too, and leaves nothing else.
TEST_F(FilesTest, NamesRelativeToTheWorkingDirectoryLandInTheirFile) {
  fs::path before = fs::current_path();
  fs::current_path(dir);
  fs::create_directory("sub");
  fs::create_symlink("target.txt", "link");
  fs::create_symlink("../linked.txt", "sub/up-link");
  struct Case {
    std::string name;
    bool fresh;
    std::string file;
  } cases[] = {
      {"bare.txt", false, "bare.txt"},
      {"new.txt", true, "new.txt"},
      {"./dot.txt", false, "dot.txt"},
      {"sub/inner.txt", false, "sub/inner.txt"},
      {"sub//double.txt", true, "sub/double.txt"},
      {"sub/../up.txt", false, "up.txt"},
      {"link", false, "target.txt"},
      {"sub/up-link", false, "linked.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(saveAs(c.name, "text of " + c.name, c.fresh));
    EXPECT_EQ(read(c.file), "text of " + c.name);
  }
  EXPECT_EQ(saveAs("sub/", "x"), systemError(EISDIR));
  fs::current_path(before);
  EXPECT_EQ(entries(), 8);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), {}), 3);
}

TEST_F(FilesTest, RefusedTargetsFailWithTheirError) {
  fs::create_directory(dir / "sub");
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  struct Case {
    std::string name;
    int error;
  } cases[] = {
      {path("sub"), EISDIR},
      {path("nowhere/a.txt"), ENOENT},
      {path("loop1"), ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saveAs(c.name, "x"), systemError(c.error));
  }
  EXPECT_EQ(entries(), 3);
}

// Where no new name may be made, a save can only write the file in place,
// and a file this user may not write refuses that too.
TEST_F(FilesTest, ADirectoryWithoutWritePermissionRefusesTheSaveOfAReadOnlyFile) {
  std::string name = write("a.txt", "old");
  fs::permissions(name, fs::perms(0444));
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  EXPECT_EXIT(saveAsAnotherUserIsRefused(name), ::testing::ExitedWithCode(0), "");
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(read("a.txt"), "old");
}

// A save replaces the file by a rename, which needs only the directory's
// permission: a read-only file must still refuse it.
TEST_F(FilesTest, AReadOnlyFileRefusesTheSaveInAWritableDirectory) {
  std::string name = write("a.txt", "old");
  fs::permissions(dir, fs::perms::all);
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EXIT(saveAsAnotherUserIsRefused(name), ::testing::ExitedWithCode(0), "");
  fs::permissions(name, fs::perms::owner_all);
  EXPECT_EQ(read("a.txt"), "old");
}

// Whatever step fails, the old file stays as it was and no temporary file is
// left beside it.
TEST_F(FilesTest, AFailingStepLeavesTheOldFileAlone) {
  struct Case {
    FileStep step;
    int nth;
    int error;
  } cases[] = {
      {FileStep::create, 1, EACCES}, {FileStep::write, 1, ENOSPC}, {FileStep::flush, 1, EIO},
      {FileStep::close, 1, EIO},     {FileStep::rename, 1, EXDEV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    std::string name = write("a.txt", "old");
    fileFailAt(c.step, c.nth, c.error);
    EXPECT_EQ(saveAs(name, "new"), systemError(c.error));
    fileFaultsClear();
    EXPECT_EQ(read("a.txt"), "old");
    EXPECT_EQ(entries(), 1);
  }
}

TEST_F(FilesTest, APartialWriteFailureLaterInTheFileIsReported) {
  std::string name = write("a.txt", "old");
  std::error_code error;
  SaveFileHandle file = saveBegin(name, error);
  ASSERT_NE(file, nullptr);
  fileFailAt(FileStep::write, 2, ENOSPC);
  std::string chunk(40'000, 'x');
  bool ok = true;
  for (int i = 0; i < 5 && ok; ++i) ok = saveWrite(file.get(), chunk, error);
  ok = saveCommit(std::move(file), error) && ok;
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, systemError(ENOSPC));
  EXPECT_EQ(read("a.txt"), "old");
  EXPECT_EQ(entries(), 1);
}

TEST_F(FilesTest, AbandonRemovesTheTemporaryFile) {
  std::string name = write("a.txt", "old");
  std::error_code error;
  SaveFileHandle file = saveBegin(name, error);
  ASSERT_NE(file, nullptr);
  saveWrite(file.get(), "new", error);
  EXPECT_EQ(entries(), 2);
  saveAbandon(std::move(file));
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(read("a.txt"), "old");
}

TEST_F(FilesTest, SaveBeginNewNeverOverwrites) {
  write("a.txt", "old");
  fs::create_symlink("gone", dir / "dangling");
  EXPECT_EQ(saveAs(path("a.txt"), "new", true), systemError(EEXIST));
  EXPECT_EQ(saveAs(path("dangling"), "new", true), systemError(EEXIST));
  EXPECT_FALSE(saveAs(path("b.txt"), "fresh", true));
  EXPECT_EQ(read("b.txt"), "fresh");

  // A file that appears between the start and the end of the save stays.
  std::error_code error;
  SaveFileHandle file = saveBeginNew(path("c.txt"), 0600, error);
  ASSERT_NE(file, nullptr);
  saveWrite(file.get(), "mine", error);
  write("c.txt", "theirs");
  EXPECT_FALSE(saveCommit(std::move(file), error));
  EXPECT_EQ(error, systemError(EEXIST));
  EXPECT_EQ(read("c.txt"), "theirs");
  EXPECT_EQ(entries(), 4);
}

// The new file holds the text before it holds its name, so it must not be
// readable by others for a moment before its bits are set.
TEST_F(FilesTest, ANewFileIsPrivateUntilItTakesItsNameAndItsBits) {
  mode_t mask = umask(0);
  for (unsigned bits : {0600u, 0640u, 0666u}) {
    SCOPED_TRACE(bits);
    std::string name = path("kept" + std::to_string(bits));
    std::error_code error;
    SaveFileHandle file = saveBeginNew(name, bits, error);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(saveWrite(file.get(), "text", error));
    int temporary = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.path().filename().string().starts_with(".")) continue;
      ++temporary;
      EXPECT_EQ(modeOf(entry.path()), 0600u);
    }
    EXPECT_EQ(temporary, 1);
    ASSERT_TRUE(saveCommit(std::move(file), error));
    EXPECT_EQ(modeOf(name), bits);
    EXPECT_EQ(read("kept" + std::to_string(bits)), "text");
    unsigned got = 0;
    EXPECT_TRUE(filePermissions(name, got));
    EXPECT_EQ(got, bits);
  }
  umask(mask);
  unsigned bits = 0;
  EXPECT_FALSE(filePermissions(path("missing"), bits));
  EXPECT_FALSE(filePermissions(dir.string(), bits));
}

// A file with a second name is written in place, by whichever name, so that
// both names keep holding the same file with the new text.
TEST_F(FilesTest, AFileWithTwoNamesIsWrittenInPlace) {
  std::string name = write("a.txt", "old contents");
  chmod(name.c_str(), 0640);
  fs::create_hard_link(name, dir / "b.txt");
  fs::create_symlink("a.txt", dir / "link");
  const ino_t file = statOf(name).st_ino;
  const std::string longer(300'000, 'l');
  const struct {
    const char* via;
    std::string text;
  } cases[] = {{"a.txt", "new"}, {"b.txt", longer}, {"link", "shorter than the last"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.via);
    ASSERT_FALSE(saveAs(path(c.via), c.text));
    EXPECT_EQ(read("a.txt"), c.text);
    EXPECT_EQ(read("b.txt"), c.text);
    EXPECT_EQ(statOf(name).st_ino, file);
    EXPECT_EQ(statOf(name).st_nlink, 2u);
    EXPECT_EQ(modeOf(name), 0640u);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(entries(), 3);  // the copy of the old text is gone
    EXPECT_EQ(saveLeftCopy(), "");
  }
}

// A failure while the old text is copied leaves the file as it was and no
// copy; once the copy is made, a failure leaves it, holding the old text,
// and names it. The old text takes one read and one write to copy, so the
// later writes, syncs and closes are those of the file itself.
TEST_F(FilesTest, AFailingStepOfASaveInPlaceKeepsTheOldTextSomewhere) {
  enum class After { old, partOfNew, allOfNew };
  const struct Case {
    const char* what;
    FileStep step;
    int nth;
    int error;
    bool copyLeft;
    After after;
  } cases[] = {
      {"making the copy", FileStep::create, 1, EACCES, false, After::old},
      {"reading the old text", FileStep::read, 1, EIO, false, After::old},
      {"emptying the file", FileStep::truncate, 1, EPERM, true, After::old},
      {"writing the copy", FileStep::write, 1, ENOSPC, false, After::old},
      {"the first write of the text", FileStep::write, 2, ENOSPC, true, After::partOfNew},
      {"syncing the copy", FileStep::flush, 1, EIO, false, After::old},
      {"a write in the middle", FileStep::write, 3, EFBIG, true, After::partOfNew},
      {"closing the copy", FileStep::close, 1, EIO, false, After::old},
      {"syncing the text", FileStep::flush, 2, EIO, true, After::allOfNew},
      {"closing the text", FileStep::close, 2, EBADF, true, After::allOfNew},
  };
  const std::string old = "the old text";
  const std::string text(200'000, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    std::string name = write("a.txt", old);
    fs::create_hard_link(name, dir / "b.txt");
    fileFailAt(c.step, c.nth, c.error);
    EXPECT_EQ(saveAs(name, text), systemError(c.error));
    fileFaultsClear();

    std::string now = read("a.txt");
    EXPECT_EQ(read("b.txt"), now);
    switch (c.after) {
      case After::old:
        EXPECT_EQ(now, old);
        break;
      case After::partOfNew:
        EXPECT_LT(now.size(), text.size());
        EXPECT_TRUE(text.starts_with(now));
        break;
      case After::allOfNew:
        EXPECT_EQ(now, text);
        break;
    }
    std::string copy = saveLeftCopy();
    EXPECT_EQ(entries(), c.copyLeft ? 3 : 2);
    if (c.copyLeft) {
      // Named from the working directory when it lies below it.
      const fs::path where = fs::absolute(copy);
      EXPECT_EQ(where.parent_path(), dir);
      EXPECT_EQ(read(where), old);
      EXPECT_EQ(modeOf(where), 0600u);
    } else {
      EXPECT_EQ(copy, "");
    }
  }
  // The last case left a copy; a save refused before it starts forgets it.
  EXPECT_EQ(saveAs(path("nowhere/a.txt"), text), systemError(ENOENT));
  EXPECT_EQ(saveLeftCopy(), "");
}

// Root passes every permission check, so these saves run in a child that
// drops to another user. The file may be written, its directory refuses new
// names: the save goes in place, its copy into the temporary directory.
TEST_F(FilesTest, AWritableFileInAReadOnlyDirectoryIsWrittenInPlace) {
  std::string name = write("a.txt", "old");
  fs::permissions(name, fs::perms(0666));
  fs::create_directory(dir / "tmp");
  fs::permissions(dir / "tmp", fs::perms::all);
  fs::permissions(dir, fs::perms(0555));
  const ino_t file = statOf(name).st_ino;
  const uid_t owner = statOf(name).st_uid;
  // Root saves as nobody, whom the directory's bits refuse as they refuse
  // any other user; anyone else is refused as its owner.
  const uid_t saver = geteuid() == 0 ? 65534 : geteuid();
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string oldTmpdir = tmpdir != nullptr ? tmpdir : "";
  setenv("TMPDIR", path("tmp").c_str(), 1);
  auto asAnotherUser = [&](FileStep step, int nth, const std::string& text) {
    if (geteuid() != saver && setuid(saver) != 0) std::_Exit(2);
    fileFailAt(step, nth, ENOSPC);
    std::error_code error = saveAs(name, text);
    const std::string copy = saveLeftCopy();
    // In the temporary directory the copy's name also tells the file's folder.
    const std::string where = copy.empty() ? "" : fs::absolute(copy).string();
    bool copyNamed = !copy.empty() && where.starts_with(path("tmp") + "/.a.txt-") &&
                     where.find(".murvane-old-") != std::string::npos;
    std::_Exit(!error ? 0 : error == systemError(ENOSPC) && copyNamed ? 3 : 1);
  };
  EXPECT_EXIT(asAnotherUser(FileStep::open, 0, "new"), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read("a.txt"), "new");
  EXPECT_EQ(statOf(name).st_ino, file);
  EXPECT_EQ(statOf(name).st_uid, owner);
  EXPECT_EQ(modeOf(name), 0666u);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));

  // The first write is the copy's, the second the file's.
  EXPECT_EXIT(asAnotherUser(FileStep::write, 2, "newer"), ::testing::ExitedWithCode(3), "");

  // The next save of the file names that copy; a file of the same name in
  // another folder does not take it for its own.
  ASSERT_EQ(std::distance(fs::directory_iterator(dir / "tmp"), {}), 1);
  const fs::path left = fs::directory_iterator(dir / "tmp")->path();
  auto nextSave = [&](const std::string& of) {
    if (geteuid() != saver && setuid(saver) != 0) std::_Exit(2);
    std::error_code error = saveAs(of, "newest");
    std::vector<std::string> copies = saveEarlierCopies();
    if (error) std::_Exit(1);
    std::_Exit(copies.empty() ? 3 : copies.size() == 1 && fs::absolute(copies[0]) == left ? 4 : 5);
  };
  EXPECT_EXIT(nextSave(path("tmp/a.txt")), ::testing::ExitedWithCode(3), "");
  fs::remove(path("tmp/a.txt"));
  EXPECT_EXIT(nextSave(name), ::testing::ExitedWithCode(4), "");
  if (tmpdir != nullptr)
    setenv("TMPDIR", oldTmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(entries(), 2);
  ASSERT_EQ(std::distance(fs::directory_iterator(dir / "tmp"), {}), 1);
  fs::path copy = fs::directory_iterator(dir / "tmp")->path();
  EXPECT_EQ(read(copy), "new");
  EXPECT_EQ(modeOf(copy), 0600u);
  EXPECT_EQ(statOf(copy).st_uid, saver);
}

// A file that a new one could not replace whole, as its owner and group
// would not be kept, is written in place: it keeps its owner, group, inode
// and bits, and nothing is left beside it.
TEST_F(FilesTest, AFileOfAnotherOwnerIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs two users: run as root";
  const struct Case {
    const char* what;
    fs::perms folder;
    uid_t owner;
    gid_t group;
    uid_t saver;
  } cases[] = {
      {"another user's file in a sticky folder", fs::perms(01777), 0, 0, 65534},
      {"another user's file in a shared folder", fs::perms(0777), 0, 0, 65534},
      {"root saves a user's file", fs::perms(0755), 65534, 65534, 0},
      {"the saver's own file of a group it is not in", fs::perms(0777), 65534, 0, 65534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(dir, fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    std::string name = write("a.txt", "old contents");
    ASSERT_EQ(chmod(name.c_str(), 0666), 0);
    ASSERT_EQ(chown(name.c_str(), c.owner, c.group), 0);
    fs::permissions(dir, c.folder);
    const struct stat before = statOf(name);
    EXPECT_EXIT(saveAsUser(c.saver, name, "new"), ::testing::ExitedWithCode(0), "");
    const struct stat after = statOf(name);
    EXPECT_EQ(read("a.txt"), "new");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(modeOf(name), 0666u);
    EXPECT_EQ(entries(), 1);
  }
}

// Where the system refuses to put the new file in the old one's place, a
// file this user may write is written in place from the new file; another
// refusal fails as it did. A failure after the copy of the old text was
// made leaves the copy, named; the new file goes either way.
TEST_F(FilesTest, ARefusedReplacementWritesTheFileInPlace) {
  const struct Case {
    int refusal;
    int failingWrite;  // 0: none; the writes are the new file's, the copy's, the file's
    int error;
  } cases[] = {{EPERM, 0, 0}, {EACCES, 0, 0}, {EXDEV, 0, EXDEV}, {EPERM, 3, ENOSPC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.refusal) + " " + std::to_string(c.failingWrite));
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    std::string name = write("a.txt", "old contents");
    chmod(name.c_str(), 0640);
    const ino_t inode = statOf(name).st_ino;
    fileFailAt(FileStep::rename, 1, c.refusal);
    if (c.failingWrite != 0) fileFailAt(FileStep::write, c.failingWrite, c.error);
    EXPECT_EQ(saveAs(name, "new"), systemError(c.error));
    fileFaultsClear();
    EXPECT_EQ(statOf(name).st_ino, inode);
    EXPECT_EQ(modeOf(name), 0640u);
    if (c.error == 0) {
      EXPECT_EQ(read("a.txt"), "new");
      EXPECT_EQ(entries(), 1);
    } else if (c.failingWrite == 0) {
      EXPECT_EQ(read("a.txt"), "old contents");
      EXPECT_EQ(entries(), 1);
    } else {
      ASSERT_EQ(entries(), 2);
      const fs::path copy = fs::absolute(saveLeftCopy());
      EXPECT_TRUE(copy.filename().string().starts_with(".a.txt.murvane-old-"));
      EXPECT_EQ(read(copy), "old contents");
    }
  }
}

// A text's file deleted since it was read comes back with the bits it had,
// not those the mask gives new files; any other new file gets the usual ones.
TEST_F(FilesTest, AFileDeletedSinceItWasReadComesBackWithItsBits) {
  const mode_t mask = umask(022);
  std::string name = write("a.txt", "old");
  chmod(name.c_str(), 0600);
  const FileStamp stamp = stampOfRead(name);
  EXPECT_EQ(stamp.bits, 0600u);
  fs::remove(name);
  EXPECT_FALSE(saveAs(path("b.txt"), "other", false, stamp));
  EXPECT_FALSE(saveAs(name, "new", false, stamp));
  fs::remove(dir / "c.txt");
  EXPECT_FALSE(saveAs(path("c.txt"), "new"));
  umask(mask);
  EXPECT_EQ(read("a.txt"), "new");
  EXPECT_EQ(modeOf(name), 0600u);
  EXPECT_EQ(modeOf(path("b.txt")), 0644u);
  EXPECT_EQ(modeOf(path("c.txt")), 0644u);
}

// A file changed on disk since its stamp was taken: another size, another
// time of change (to the nanosecond) or another file under the name. The
// bits alone are no change of the text.
TEST_F(FilesTest, AStampTellsWhetherTheFileChangedOnDisk) {
  const std::string name = path("a.txt");
  auto setTime = [&](const std::string& file, const FileStamp& like, long extraNanoseconds) {
    struct timespec times[2];
    times[0].tv_sec = like.changedSeconds;
    times[0].tv_nsec = like.changedNanoseconds;
    times[1].tv_sec = like.changedSeconds;
    times[1].tv_nsec = (like.changedNanoseconds + extraNanoseconds) % 1'000'000'000;
    utimensat(AT_FDCWD, file.c_str(), times, 0);
  };
  const struct Case {
    const char* what;
    std::function<void(const FileStamp&)> change;
    std::string asked;  // the name the save is given
    OnDisk expected;
  } cases[] = {
      {"nothing", [](const FileStamp&) {}, name, OnDisk::unchanged},
      {"the bits", [&](const FileStamp&) { chmod(name.c_str(), 0600); }, name, OnDisk::unchanged},
      {"through a symbolic link", [](const FileStamp&) {}, path("link"), OnDisk::unchanged},
      {"another file's name", [](const FileStamp&) {}, path("b.txt"), OnDisk::otherFile},
      {"the same size, written a nanosecond later",
       [&](const FileStamp& s) {
         write("a.txt", "0123456789");
         setTime(name, s, 1);
       },
       name, OnDisk::changed},
      {"another size, the same time",
       [&](const FileStamp& s) {
         write("a.txt", "0123456789 and more");
         setTime(name, s, 0);
       },
       name, OnDisk::changed},
      {"another file of the same bytes and time",
       [&](const FileStamp& s) {
         write("c.txt", "0123456789");
         setTime(path("c.txt"), s, 0);
         fs::rename(dir / "c.txt", name);
       },
       name, OnDisk::changed},
      {"removed", [&](const FileStamp&) { fs::remove(name); }, name, OnDisk::gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    write("a.txt", "0123456789");
    write("b.txt", "0123456789");
    fs::create_symlink("a.txt", dir / "link");
    const FileStamp stamp = stampOfRead(path("link"));
    EXPECT_EQ(stamp.path, fs::canonical(name).string());
    c.change(stamp);
    EXPECT_EQ(compareWithDisk(c.asked, stamp), c.expected);
  }
  EXPECT_EQ(compareWithDisk(name, FileStamp{}), OnDisk::otherFile);
}

// What a save leaves is what the next comparison sees: the file after a
// save, also a save in place that failed half-way; nothing after a save
// that did not touch the file.
TEST_F(FilesTest, TheStampOfASaveIsTheFileItLeft) {
  std::string name = write("a.txt", "old");
  EXPECT_FALSE(saveAs(name, "new"));
  FileStamp saved = saveStamp();
  EXPECT_EQ(saved.path, fs::canonical(name).string());
  EXPECT_EQ(saved.size, 3);
  EXPECT_EQ(compareWithDisk(name, saved), OnDisk::unchanged);

  fileFailAt(FileStep::rename, 1, EXDEV);
  EXPECT_EQ(saveAs(name, "newer"), systemError(EXDEV));
  EXPECT_EQ(saveStamp().path, "");

  fs::create_hard_link(name, dir / "b.txt");
  fileFailAt(FileStep::write, 3, ENOSPC);  // the copy's, the file's first, the second
  EXPECT_EQ(saveAs(name, std::string(100'000, 'n')), systemError(ENOSPC));
  saved = saveStamp();
  EXPECT_GT(saved.size, 0);
  EXPECT_LT(saved.size, 100'000);
  EXPECT_EQ(static_cast<uintmax_t>(saved.size), fs::file_size(name));
  EXPECT_EQ(compareWithDisk(path("a.txt"), saved), OnDisk::unchanged);
  fileFaultsClear();
}

// The files of earlier saves of a file, killed or failed: its unfinished
// files go and its copies of old texts are named, newest first. Only this
// user's plain files of one name, of exactly that pattern, that no live save
// holds, are ever touched.
TEST_F(FilesTest, TheNextSaveClearsWhatEarlierSavesOfTheFileLeft) {
  enum class Kind { file, locked, twoNames, link, folder, otherUser };
  enum class After { kept, removed, named };
  const struct Planted {
    const char* name;
    Kind kind;
    After after;
  } planted[] = {
      {".a.txt.murvane-new-Ab3dE9", Kind::file, After::removed},
      {".a.txt.murvane-new-0123zz", Kind::file, After::removed},
      {".a.txt.murvane-old-Older0", Kind::file, After::named},
      {".a.txt.murvane-old-Newer0", Kind::file, After::named},
      {".a.txt.murvane-new-Live00", Kind::locked, After::kept},
      {".a.txt.murvane-old-Live00", Kind::locked, After::kept},
      {".a.txt.murvane-new-Ab3dE", Kind::file, After::kept},
      {".a.txt.murvane-new-Ab3dE99", Kind::file, After::kept},
      {".a.txt.murvane-new-Ab-dE9", Kind::file, After::kept},
      {".a.txt.murvane-tmp-Ab3dE9", Kind::file, After::kept},
      {"a.txt.murvane-new-Ab3dE9", Kind::file, After::kept},
      {".b.txt.murvane-new-Ab3dE9", Kind::file, After::kept},
      {".a.txt.save.murvane-new-Ab3dE9", Kind::file, After::kept},
      {".a.txt.murvane-new-Linked", Kind::link, After::kept},
      {".a.txt.murvane-new-Folder", Kind::folder, After::kept},
      {".a.txt.murvane-new-TwoNam", Kind::twoNames, After::kept},
      {".a.txt.murvane-new-Others", Kind::otherUser, After::kept},
  };
  std::string name = write("a.txt", "old");
  write("target", "a file a link points at");
  std::vector<int> live;
  int second = 0;
  for (const Planted& p : planted) {
    const std::string at = path(p.name);
    switch (p.kind) {
      case Kind::file:
        write(p.name, "left");
        break;
      case Kind::locked:
        write(p.name, "being written");
        live.push_back(open(at.c_str(), O_RDONLY));
        ASSERT_EQ(flock(live.back(), LOCK_EX | LOCK_NB), 0);
        break;
      case Kind::twoNames:
        write(p.name, "left");
        fs::create_hard_link(at, dir / ("second" + std::to_string(++second)));
        break;
      case Kind::link:
        fs::create_symlink("target", at);
        break;
      case Kind::folder:
        fs::create_directory(at);
        break;
      case Kind::otherUser:
        write(p.name, "left");
        // Without root the file stays this user's, and the row shows nothing.
        if (geteuid() == 0) {
          ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
        }
        break;
    }
  }
  // The newer copy is the one named first.
  struct timespec older[2] = {{1'000'000, 0}, {1'000'000, 0}};
  utimensat(AT_FDCWD, path(".a.txt.murvane-old-Older0").c_str(), older, 0);

  ASSERT_FALSE(saveAs(name, "new"));
  for (int fd : live) close(fd);
  EXPECT_EQ(read("a.txt"), "new");
  EXPECT_EQ(read("target"), "a file a link points at");
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    if (p.kind == Kind::otherUser && geteuid() != 0) continue;
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / p.name)), p.after != After::removed);
  }
  EXPECT_EQ(saveEarlierCopies(), (std::vector<std::string>{path(".a.txt.murvane-old-Newer0"),
                                                           path(".a.txt.murvane-old-Older0")}));
  // A save of another file names none of them.
  EXPECT_FALSE(saveAs(path("c.txt"), "c"));
  EXPECT_TRUE(saveEarlierCopies().empty());
}

// The empty name stands for the standard input and output.
TEST_F(FilesTest, EmptyNameReadsStandardInputAndWritesStandardOutput) {
  int savedIn = dup(0), savedOut = dup(1);
  int in = open(write("in.txt", "from stdin\r\n").c_str(), O_RDONLY);
  int out = open(path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(in, 0);
  dup2(out, 1);
  std::error_code error;
  TextFileHandle file = openTextRead("", error);
  std::string line;
  if (file != nullptr) textReadLine(file.get(), line, 100);
  std::error_code closed = file != nullptr ? closeText(std::move(file)) : systemError(EBADF);
  bool standardInOpen = fcntl(0, F_GETFD) != -1;
  SaveFileHandle save = saveBegin("", error);
  bool saved = save != nullptr && saveWrite(save.get(), "to stdout", error) &&
               saveCommit(std::move(save), error);
  dup2(savedIn, 0);
  dup2(savedOut, 1);
  close(in);
  close(out);
  close(savedIn);
  close(savedOut);
  EXPECT_EQ(line, "from stdin");
  EXPECT_FALSE(closed);
  EXPECT_TRUE(standardInOpen);  // closing the text leaves the standard input open
  EXPECT_TRUE(saved);
  EXPECT_EQ(read("out.txt"), "to stdout");
}

}  // namespace
