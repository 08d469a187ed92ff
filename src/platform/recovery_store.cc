#include "platform/recovery_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t OutputPiece = 64 * 1024;
constexpr std::size_t SmallFileLimit = 64 * 1024;

bool writeWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

std::string folderOf(const std::string& path) {
  std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// The new name is on disk only once the folder that holds it is synced.
void syncFolderOf(const std::string& path) {
  int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool sameFile(int fd, const std::string& path) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// A name that is free gets the record by a link, which refuses a name that
// is taken; where the file system has no links, by a rename that refuses it.
bool placeRecord(const std::string& temp, const std::string& path, bool replace) {
  if (replace) return rename(temp.c_str(), path.c_str()) == 0;
  if (link(temp.c_str(), path.c_str()) == 0) return true;
  if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return false;
  return renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

// --- who, where and when ------------------------------------------------------

std::string absoluteFileName(const std::string& name) {
  if (name.empty()) return "";
  std::error_code error;
  fs::path absolute = fs::absolute(name, error);
  if (error) return name;
  // Through the links of the part that exists; the rest is taken as it
  // stands, made plain (no . or .. parts).
  fs::path real = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : real.string();
}

long currentProcessId() {
  return static_cast<long>(getpid());
}

std::string currentHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

int64_t wallClockSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

std::string localTimeText(int64_t seconds) {
  std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char text[32];
  if (localtime_r(&moment, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0)
    return "";
  return text;
}

// --- records ------------------------------------------------------------------

bool recordCreate(const std::string& path, std::string_view bytes, bool replace, HeldRecord& held,
                  std::error_code& error) {
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return error = systemError(errno), false;
  // Nobody else knows the file yet, so the lock cannot be refused; taken
  // before the name appears, it is never seen unheld.
  bool made = flock(fd, LOCK_EX | LOCK_NB) == 0 && writeWhole(fd, bytes) && fsync(fd) == 0;
  if (made) made = placeRecord(temp, path, replace);
  if (!made) error = systemError(errno);
  unlink(temp.c_str());
  if (!made) {
    close(fd);
    return false;
  }
  syncFolderOf(path);
  recordRelease(held);
  held.fd = fd;
  return true;
}

void recordRelease(HeldRecord& held) {
  if (held.fd >= 0) close(held.fd);
  held.fd = -1;
}

bool recordHeld(const HeldRecord& held) {
  return held.fd >= 0;
}

bool recordIsLive(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool live = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return live;
}

bool removeStaleRecord(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Held by us, nobody can take it up meanwhile; and the name is removed
  // only while it is still this record's.
  bool removed =
      flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path) && unlink(path.c_str()) == 0;
  close(fd);
  return removed;
}

// --- the folder ----------------------------------------------------------------

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

FileFacts fileFacts(const std::string& path) {
  struct stat info;
  FileFacts facts;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return facts;
  facts.regular = true;
  facts.size = static_cast<int64_t>(info.st_size);
  facts.modified = static_cast<int64_t>(info.st_mtim.tv_sec);
  return facts;
}

bool readSmallFile(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || bytes.size() > SmallFileLimit) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return got == 0;
}

void removeFile(const std::string& path) {
  unlink(path.c_str());
}

// --- copies ---------------------------------------------------------------------

struct CopyOutput {
  int fd = -1;
  std::string pending;
  bool failed = false;
};

namespace {

bool Background = false;
pid_t Writer = 0;
std::string WriterTemp;
// The outcome of a copy written there and then, not yet asked for.
CopyProgress Written = CopyProgress::none;

bool flushOutput(CopyOutput& out) {
  if (!out.failed && !writeWhole(out.fd, out.pending)) out.failed = true;
  out.pending.clear();
  return !out.failed;
}

bool writeCopy(const std::string& temp, const std::string& target, CopyProducer produce) {
  CopyOutput out;
  out.fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out.fd < 0) return false;
  out.pending.reserve(OutputPiece + 4096);
  // A temp file left by a copy that was cut short keeps its mode on O_TRUNC.
  bool ok = fchmod(out.fd, 0600) == 0 && produce(out) && flushOutput(out) && fsync(out.fd) == 0;
  ok = close(out.fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  syncFolderOf(target);
  return true;
}

// The child is the writer alone: none of the program's handlers runs in it,
// so a crash here ends this process only and no signal wakes the program's
// waits; the terminal's signals are not for it; it neither reads nor writes
// the terminal, and it gives way to the program for the processor.
void becomeWriter() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &plain, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (quiet >= 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(quiet, fd);
    close(quiet);
  }
  (void)!setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + 10);
}

}  // namespace

bool copyOutputWrite(CopyOutput& out, std::string_view bytes) {
  if (out.failed) return false;
  out.pending.append(bytes);
  return out.pending.size() < OutputPiece || flushOutput(out);
}

void copiesInBackground(bool background) {
  Background = background;
}

bool copyStart(const std::string& temp, const std::string& target, CopyProducer produce) {
  if (Writer != 0) return false;
  if (!Background) {
    Written = writeCopy(temp, target, produce) ? CopyProgress::written : CopyProgress::failed;
    return true;
  }
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    becomeWriter();
    // _exit: the program's exit handlers and buffered output are its own.
    _exit(writeCopy(temp, target, produce) ? 0 : 1);
  }
  Writer = child;
  WriterTemp = temp;
  return true;
}

CopyProgress copyProgress() {
  if (Writer == 0) {
    CopyProgress told = Written;
    Written = CopyProgress::none;
    return told;
  }
  int status = 0;
  pid_t ended = waitpid(Writer, &status, WNOHANG);
  if (ended == 0) return CopyProgress::running;
  if (ended < 0 && errno == EINTR) return CopyProgress::running;
  Writer = 0;
  bool written = ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return written ? CopyProgress::written : CopyProgress::failed;
}

void copyCancel() {
  Written = CopyProgress::none;
  if (Writer == 0) return;
  kill(Writer, SIGKILL);
  while (waitpid(Writer, nullptr, 0) < 0 && errno == EINTR) {
  }
  Writer = 0;
  unlink(WriterTemp.c_str());
}

void copyFinish() {
  if (Writer == 0) return;
  int status = 0;
  while (waitpid(Writer, &status, 0) < 0 && errno == EINTR) {
  }
  Writer = 0;
  bool written = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  Written = written ? CopyProgress::written : CopyProgress::failed;
}
