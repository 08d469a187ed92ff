#include "console/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t ReadChunk = 64 * 1024;
constexpr std::size_t WriteChunk = 64 * 1024;
constexpr char EndOfFile = 0x1A;

struct Fault {
  int countdown;  // calls left before the failing one; 0 = none armed
  int error;
};

Fault Faults[7];

// True when this call of the step is the one a test asked to fail; errno
// then holds the injected error.
bool injected(FileStep step) {
  Fault& fault = Faults[static_cast<int>(step)];
  if (fault.countdown == 0 || --fault.countdown > 0) return false;
  errno = fault.error;
  return true;
}

}  // namespace

void fileFailAt(FileStep step, int nth, int error) {
  Faults[static_cast<int>(step)] = Fault{nth > 0 ? nth : 0, error};
}

void fileFaultsClear() {
  for (Fault& fault : Faults) fault = Fault{0, 0};
}

std::string fileErrorText(int error) {
  if (error == NotRegularFile) return "Not a regular file";
  return std::strerror(error);
}

bool regularFileExists(const std::string& name) {
  struct stat info;
  return !name.empty() && stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// --- reading ----------------------------------------------------------------

struct TextFile {
  int fd;
  bool ownsFd;
  bool drained;    // no more data will come: end of file or a read error
  bool unixLines;  // LF ends a line, no end-of-file byte
  int error;
  std::size_t pos;
  std::size_t len;
  std::size_t endMark;  // where the first 1Ah of the buffer lies, or len
  char buffer[ReadChunk];
};

namespace {

// Makes at least one byte available unless the file is drained.
bool fill(TextFile* file) {
  if (file->pos < file->len) return true;
  if (file->drained) return false;
  file->pos = file->len = 0;
  for (;;) {
    ssize_t got = injected(FileStep::read) ? -1 : read(file->fd, file->buffer, ReadChunk);
    if (got > 0) {
      file->len = static_cast<std::size_t>(got);
      const void* mark =
          file->unixLines ? nullptr : std::memchr(file->buffer, EndOfFile, file->len);
      file->endMark = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - file->buffer)
                           : file->len;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && file->error == 0) file->error = errno;
    file->drained = true;
    return false;
  }
}

bool lineEnds(const TextFile* file, char c) {
  if (file->unixLines) return c == '\n';
  return c == '\r' || c == EndOfFile;
}

int openFailure(int fd, int error) {
  close(fd);
  return error;
}

// The descriptor of a regular file opened for reading, or -1 with error set.
// The open does not wait for a writer of a FIFO; the type is checked on the
// file opened, so nothing can swap it in between.
int openRegular(const std::string& name, int& error) {
  int fd;
  do {
    fd = injected(FileStep::open) ? -1 : open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  struct stat info;
  if (fd < 0) {
    error = errno;
    // A socket cannot be opened at all; it is refused for what it is.
    if (error == ENXIO && stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      error = NotRegularFile;
    return -1;
  }
  if (fstat(fd, &info) != 0) return error = openFailure(fd, errno), -1;
  if (S_ISDIR(info.st_mode)) return error = openFailure(fd, EISDIR), -1;
  if (!S_ISREG(info.st_mode)) return error = openFailure(fd, NotRegularFile), -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return error = openFailure(fd, errno), -1;
  return fd;
}

}  // namespace

TextFile* openTextRead(const std::string& name, int& error) {
  int fd = 0;
  if (!name.empty()) {
    fd = openRegular(name, error);
    if (fd < 0) return nullptr;
  }
  TextFile* file = new TextFile;
  file->fd = fd;
  file->ownsFd = !name.empty();
  file->drained = false;
  file->unixLines = false;
  file->error = 0;
  file->pos = file->len = file->endMark = 0;
  return file;
}

void textUnixLines(TextFile* file) {
  file->unixLines = true;
  file->endMark = file->len;
}

bool textAtEnd(TextFile* file) {
  return !fill(file) || (!file->unixLines && file->buffer[file->pos] == EndOfFile);
}

bool textAtLineEnd(TextFile* file) {
  return !fill(file) || lineEnds(file, file->buffer[file->pos]);
}

void textReadLine(TextFile* file, std::string& line, std::size_t limit) {
  const char stop = file->unixLines ? '\n' : '\r';
  while (limit > 0 && fill(file)) {
    const char* start = file->buffer + file->pos;
    std::size_t avail = std::min(file->endMark - std::min(file->endMark, file->pos), limit);
    const void* end = std::memchr(start, stop, avail);
    std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - start) : avail;
    line.append(start, n);
    file->pos += n;
    limit -= n;
    if (n < avail || file->pos < file->len) return;
  }
}

void textSkipLine(TextFile* file) {
  const char stop = file->unixLines ? '\n' : '\r';
  // A 1Ah on the way ends the file, so the skip stops in front of it.
  while (fill(file)) {
    char c = file->buffer[file->pos];
    if (c == EndOfFile && !file->unixLines) return;
    ++file->pos;
    if (c == stop) {
      if (c == '\r' && fill(file) && file->buffer[file->pos] == '\n') ++file->pos;
      return;
    }
  }
}

std::string_view textBuffered(TextFile* file) {
  if (!fill(file) || file->pos >= file->endMark) return {};
  return std::string_view(file->buffer + file->pos, file->endMark - file->pos);
}

void textTake(TextFile* file, std::size_t n) {
  if (file->pos < file->endMark) file->pos += std::min(n, file->endMark - file->pos);
}

int textError(const TextFile* file) {
  return file->error;
}

int closeText(TextFile* file) {
  int error = file->error;
  if (file->ownsFd) {
    // The descriptor is gone after close even when it reports an error, and
    // EINTR there says nothing about the data of a file that was only read.
    bool failed = close(file->fd) != 0 && errno != EINTR;
    if (injected(FileStep::close)) failed = true;
    if (failed && error == 0) error = errno;
  }
  delete file;
  return error;
}

// --- writing ------------------------------------------------------------------

struct SaveFile {
  int fd;
  bool toStdout;
  bool noReplace;  // link into place, never over an existing name
  bool hadOld;
  mode_t mode;
  uid_t owner;
  gid_t group;
  std::string directory;
  std::string target;
  std::string temp;
  std::string pending;  // bytes not yet written
  int error;            // the first write error, kept for saveCommit
};

namespace {

constexpr int MaxLinkDepth = 40;

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool canonical(const std::string& path, std::string& out, int& error) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    error = errno;
    return false;
  }
  out = real;
  std::free(real);
  return true;
}

// The file a save of name ends up in: through every symbolic link, also one
// that points at a name that does not exist yet.
bool finalPath(const std::string& name, std::string& out, int& error) {
  std::string path = name;
  for (int depth = 0; depth < MaxLinkDepth; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return error = errno, false;
      std::string dir;
      if (!canonical(directoryOf(path), dir, error)) return false;
      out = (dir == "/" ? "" : dir) + "/" + baseOf(path);
      return true;
    }
    if (!S_ISLNK(info.st_mode)) return canonical(path, out, error);
    char link[PATH_MAX];
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return error = errno, false;
    std::string linked(link, static_cast<std::size_t>(n));
    path = linked.starts_with('/') ? linked : directoryOf(path) + "/" + linked;
  }
  error = ELOOP;
  return false;
}

bool noteOldFile(SaveFile* file, int& error) {
  struct stat info;
  if (stat(file->target.c_str(), &info) != 0) {
    if (errno != ENOENT) return error = errno, false;
    mode_t mask = umask(0);
    umask(mask);
    file->mode = 0666 & ~mask;
    return true;
  }
  if (S_ISDIR(info.st_mode)) return error = EISDIR, false;
  if (!S_ISREG(info.st_mode)) return error = EINVAL, false;
  if (file->noReplace) return error = EEXIST, false;
  // Replacing by rename needs only the directory's permission; a file that
  // could not be written in place must not be replaced either.
  if (access(file->target.c_str(), W_OK) != 0) return error = errno, false;
  file->hadOld = true;
  file->mode = info.st_mode & 07777;
  file->owner = info.st_uid;
  file->group = info.st_gid;
  return true;
}

bool makeTemp(SaveFile* file, int& error) {
  std::string pattern = file->directory + "/." + baseOf(file->target) + ".XXXXXX";
  int fd = injected(FileStep::create) ? -1 : mkstemp(pattern.data());
  if (fd < 0) return error = errno, false;
  file->fd = fd;
  file->temp = pattern;
  return true;
}

SaveFile* newSaveFile(bool noReplace) {
  SaveFile* file = new SaveFile;
  file->fd = -1;
  file->toStdout = false;
  file->noReplace = noReplace;
  file->hadOld = false;
  file->mode = 0;
  file->owner = 0;
  file->group = 0;
  file->error = 0;
  return file;
}

SaveFile* beginAt(const std::string& path, bool noReplace, int& error) {
  SaveFile* file = newSaveFile(noReplace);
  file->target = path;
  file->directory = directoryOf(path);
  if (noteOldFile(file, error) && makeTemp(file, error)) return file;
  delete file;
  return nullptr;
}

bool writeAll(int fd, const char* bytes, std::size_t size, int& error) {
  while (size > 0) {
    ssize_t done = injected(FileStep::write) ? -1 : write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return error = done < 0 ? errno : EIO, false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool flushPending(SaveFile* file, int& error) {
  if (file->error != 0) return error = file->error, false;
  bool written = writeAll(file->fd, file->pending.data(), file->pending.size(), error);
  file->pending.clear();
  if (!written) file->error = error;
  return written;
}

void syncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename has happened; a failure here cannot be undone
  close(fd);
}

bool syncAndClose(SaveFile* file, int& error) {
  // The modes go first so that the sync makes them durable with the data; a
  // file system without modes refuses them, and the text matters more.
  (void)!fchmod(file->fd, file->mode);
  if (file->hadOld) (void)!fchown(file->fd, file->owner, file->group);
  bool synced = !injected(FileStep::flush) && fsync(file->fd) == 0;
  if (!synced) error = errno;
  bool closed = close(file->fd) == 0 && !injected(FileStep::close);
  file->fd = -1;
  if (synced && !closed) error = errno;
  return synced && closed;
}

bool linkInPlace(SaveFile* file, int& error) {
  if (link(file->temp.c_str(), file->target.c_str()) == 0) {
    unlink(file->temp.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return error = errno, false;
  // File systems without hard links still refuse to replace on this rename.
  if (renameat2(AT_FDCWD, file->temp.c_str(), AT_FDCWD, file->target.c_str(), RENAME_NOREPLACE) ==
      0)
    return true;
  return error = errno, false;
}

bool moveInPlace(SaveFile* file, int& error) {
  if (injected(FileStep::rename)) return error = errno, false;
  if (file->noReplace) return linkInPlace(file, error);
  if (rename(file->temp.c_str(), file->target.c_str()) != 0) return error = errno, false;
  return true;
}

}  // namespace

SaveFile* saveBegin(const std::string& target, int& error) {
  if (target.empty()) {
    SaveFile* file = newSaveFile(false);
    file->fd = 1;
    file->toStdout = true;
    return file;
  }
  std::string path;
  if (!finalPath(target, path, error)) return nullptr;
  return beginAt(path, false, error);
}

SaveFile* saveBeginNew(const std::string& target, int& error) {
  struct stat info;
  if (target.empty()) return error = ENOENT, nullptr;
  if (lstat(target.c_str(), &info) == 0) return error = EEXIST, nullptr;
  if (errno != ENOENT) return error = errno, nullptr;
  std::string dir;
  if (!canonical(directoryOf(target), dir, error)) return nullptr;
  return beginAt((dir == "/" ? "" : dir) + "/" + baseOf(target), true, error);
}

bool saveWrite(SaveFile* file, std::string_view bytes, int& error) {
  if (file->error != 0) return error = file->error, false;
  file->pending.append(bytes);
  return file->pending.size() < WriteChunk || flushPending(file, error);
}

bool saveCommit(SaveFile* file, int& error) {
  bool ok = flushPending(file, error);
  if (file->toStdout) {
    delete file;
    return ok;
  }
  if (!ok) {
    saveAbandon(file);
    return false;
  }
  ok = syncAndClose(file, error) && moveInPlace(file, error);
  if (ok) syncDirectory(file->directory);
  if (!ok) unlink(file->temp.c_str());
  delete file;
  return ok;
}

void saveAbandon(SaveFile* file) {
  if (!file->toStdout) {
    if (file->fd >= 0) close(file->fd);
    unlink(file->temp.c_str());
  }
  delete file;
}
