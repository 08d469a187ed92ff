#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/save_names.h"

// MURVANE_NO_SIMD builds the plain loop alone, so that a test can run it.
#if defined(__SSE2__) && !defined(MURVANE_NO_SIMD)
#define FILES_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t ReadChunk = 64 * 1024;
constexpr std::size_t WriteChunk = 64 * 1024;
constexpr char EndOfFile = 0x1A;

struct Fault {
  int countdown;  // calls left before the failing one; 0 = none armed
  int error;
};

Fault Faults[static_cast<int>(FileStep::truncate) + 1];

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

namespace {

struct FileRefusalCategory : std::error_category {
  const char* name() const noexcept override { return "murvane file"; }
  std::string message(int value) const override {
    switch (static_cast<FileRefusal>(value)) {
      case FileRefusal::notRegularFile:
        return "Not a regular file";
    }
    return "Unknown file refusal " + std::to_string(value);
  }
};

}  // namespace

std::error_code make_error_code(FileRefusal refusal) {
  static const FileRefusalCategory category;
  return std::error_code(static_cast<int>(refusal), category);
}

std::error_code systemError(int number) {
  return std::error_code(number, std::system_category());
}

std::string fileErrorText(const std::error_code& error) {
  // The system's own words for its numbers, as strerror gives them.
  if (error.category() == std::system_category()) return std::strerror(error.value());
  return error.message();
}

bool regularFileExists(const std::string& name) {
  struct stat info;
  return !name.empty() && stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

FileStamp stampOf(const std::string& path, const struct stat& info) {
  FileStamp stamp;
  stamp.path = path;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.changedSeconds = info.st_mtim.tv_sec;
  stamp.changedNanoseconds = info.st_mtim.tv_nsec;
  stamp.bits = info.st_mode & 0777;
  return stamp;
}

}  // namespace

bool filePermissions(const std::string& name, unsigned& bits) {
  struct stat info;
  if (name.empty() || stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  bits = info.st_mode & 0777;
  return true;
}

// --- reading ----------------------------------------------------------------

struct TextFile {
  std::string name;
  struct stat opened {};  // the file as it was when it was opened
  int fd = 0;
  bool ownsFd = false;
  bool drained = false;    // no more data will come: end of file or a read error
  bool unixLines = false;  // LF ends a line, no end-of-file byte
  std::error_code error;   // the first read error
  std::size_t pos = 0;
  std::size_t len = 0;
  // Where the first 1Ah of the buffer lies, or len; looked for only when a
  // routine needs it (NoMark until then), since the line reader finds a 1Ah
  // in the scan that finds the line's end.
  std::size_t endMark = 0;
  std::size_t clearTo = 0;  // no 1Ah lies between pos and here
  char buffer[ReadChunk];
};

namespace {

constexpr std::size_t NoMark = SIZE_MAX;

// Makes at least one byte available unless the file is drained.
bool fill(TextFile* file) {
  if (file->pos < file->len) return true;
  if (file->drained) return false;
  file->pos = file->len = file->clearTo = 0;
  for (;;) {
    ssize_t got = injected(FileStep::read) ? -1 : read(file->fd, file->buffer, ReadChunk);
    if (got > 0) {
      file->len = static_cast<std::size_t>(got);
      file->endMark = file->unixLines ? file->len : NoMark;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && !file->error) file->error = systemError(errno);
    file->drained = true;
    return false;
  }
}

// Where the buffer's first 1Ah lies, or its length.
std::size_t endMarkOf(TextFile* file) {
  if (file->endMark == NoMark) {
    const void* mark = std::memchr(file->buffer, EndOfFile, file->len);
    file->endMark =
        mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - file->buffer) : file->len;
  }
  return file->endMark;
}

// The first CR or 1Ah from p on, or end: the one scan of a native line.
const char* findLineEnd(const char* p, const char* end) {
#ifdef FILES_SSE2
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i eof = _mm_set1_epi8(EndOfFile);
  auto stops = [&](const char* at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, eof)));
  };
  for (; end - p >= 32; p += 32) {
    int low = stops(p);
    int high = stops(p + 16);
    if ((low | high) != 0) return p + __builtin_ctz(static_cast<unsigned>(low | (high << 16)));
  }
  for (; end - p >= 16; p += 16) {
    if (int mask = stops(p)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p != '\r' && *p != EndOfFile) ++p;
  return p;
}

bool lineEnds(const TextFile* file, char c) {
  if (file->unixLines) return c == '\n';
  return c == '\r' || c == EndOfFile;
}

std::error_code openFailure(int fd, std::error_code error) {
  close(fd);
  return error;
}

// The descriptor of a regular file opened for reading, or -1 with error set.
// The open does not wait for a writer of a FIFO; the type is checked on the
// file opened, so nothing can swap it in between.
int openRegular(const std::string& name, std::error_code& error) {
  int fd;
  do {
    fd = injected(FileStep::open) ? -1 : open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  struct stat info;
  if (fd < 0) {
    error = systemError(errno);
    // A socket cannot be opened at all; it is refused for what it is.
    if (error == std::errc::no_such_device_or_address && stat(name.c_str(), &info) == 0 &&
        !S_ISREG(info.st_mode))
      error = NotRegularFile;
    return -1;
  }
  if (fstat(fd, &info) != 0) return error = openFailure(fd, systemError(errno)), -1;
  if (S_ISDIR(info.st_mode)) return error = openFailure(fd, systemError(EISDIR)), -1;
  if (!S_ISREG(info.st_mode)) return error = openFailure(fd, NotRegularFile), -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return error = openFailure(fd, systemError(errno)), -1;
  return fd;
}

}  // namespace

TextFileHandle openTextRead(const std::string& name, std::error_code& error) {
  int fd = 0;
  if (!name.empty()) {
    fd = openRegular(name, error);
    if (fd < 0) return nullptr;
  }
  TextFileHandle file(new TextFile);
  file->fd = fd;
  file->ownsFd = !name.empty();
  file->name = name;
  if (file->ownsFd) fstat(fd, &file->opened);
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
    std::size_t endMark = endMarkOf(file);
    std::size_t avail = std::min(endMark - std::min(endMark, file->pos), limit);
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
  if (!fill(file) || file->pos >= endMarkOf(file)) return {};
  return std::string_view(file->buffer + file->pos, file->endMark - file->pos);
}

void textTake(TextFile* file, std::size_t n) {
  // The bytes of a line part are known to hold no 1Ah.
  if (n <= file->clearTo - std::min(file->clearTo, file->pos)) {
    file->pos += n;
    return;
  }
  std::size_t endMark = endMarkOf(file);
  if (file->pos < endMark) file->pos += std::min(n, endMark - file->pos);
}

std::string_view textLinePart(TextFile* file, bool& ended) {
  if (!fill(file)) {
    ended = true;
    return {};
  }
  const char* start = file->buffer + file->pos;
  const char* end = file->buffer + file->len;
  const char* stop = findLineEnd(start, end);
  ended = stop < end;
  file->clearTo = static_cast<std::size_t>(stop - file->buffer);
  return std::string_view(start, static_cast<std::size_t>(stop - start));
}

std::error_code textError(const TextFile* file) {
  return file->error;
}

namespace {

// Closes the file's own descriptor, once; returns the close's error.
std::error_code closeDescriptor(TextFile* file) {
  if (!file->ownsFd || file->fd < 0) return {};
  // The descriptor is gone after close even when it reports an error, and
  // EINTR there says nothing about the data of a file that was only read.
  bool failed = close(std::exchange(file->fd, -1)) != 0 && errno != EINTR;
  if (injected(FileStep::close)) failed = true;
  return failed ? systemError(errno) : std::error_code();
}

}  // namespace

void TextFileClose::operator()(TextFile* file) const {
  (void)closeDescriptor(file);
  delete file;
}

std::error_code closeText(TextFileHandle file) {
  std::error_code closeError = closeDescriptor(file.get());
  return file->error ? file->error : closeError;
}

// --- writing ------------------------------------------------------------------

struct SaveFile {
  int fd = -1;
  int tempLock = -1;  // hold the locks of the new file and of the copy of the old text
  int copyLock = -1;
  ino_t tempInode = 0;
  bool toStdout = false;
  bool ended = false;      // committed, or never begun: nothing left to abandon
  bool noReplace = false;  // link into place, never over an existing name
  bool hadOld = false;
  bool inPlace = false;     // the target itself is written, its old text kept in copy
  bool noNewNames = false;  // the target's directory refuses this user a new file
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::string directory;
  std::string target;
  std::string temp;
  std::string copy;
  std::string pending;    // bytes not yet written
  std::error_code error;  // the first write error, kept for saveCommit
  FileStamp remembered;   // the target as a text knew it, to make it again when deleted
  FileStamp written;      // the new file as it was written
};

namespace {

constexpr int MaxLinkDepth = 40;

// What the last save left behind.
struct LastSave {
  // The copy of the old text that the last failed in-place save left behind.
  std::string LeftCopy;
  // The copies that earlier saves of the last save's file left behind.
  std::vector<std::string> EarlierCopies;
  // The file as the last save left it.
  FileStamp LastWritten;
};
LastSave Saved;
constexpr auto& LeftCopy = Saved.LeftCopy;
constexpr auto& EarlierCopies = Saved.EarlierCopies;
constexpr auto& LastWritten = Saved.LastWritten;

void forgetLastSave() {
  Saved = LastSave{};
}

// The folder a name lies in, as the system can be given it: "." for a name
// without a folder part, which lies in the working directory.
std::string directoryOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// The last part of a name; empty when the name ends in a slash.
std::string baseOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// A name in a folder that realpath or the temporary directory gave.
std::string inFolder(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path != "/") path += '/';
  path += name;
  return path;
}

// A new file of its own, mode 0600, under a name made from pattern, whose
// last six characters are XXXXXX.
int createUnique(std::string& pattern, std::error_code& error) {
  int fd = injected(FileStep::create) ? -1 : mkstemp(pattern.data());
  if (fd < 0) error = systemError(errno);
  return fd;
}

bool canonical(const std::string& path, std::string& out, std::error_code& error) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    error = systemError(errno);
    return false;
  }
  out = real;
  std::free(real);
  return true;
}

// The file a save of name ends up in: through every symbolic link, also one
// that points at a name that does not exist yet.
bool finalPath(const std::string& name, std::string& out, std::error_code& error) {
  std::string path = name;
  for (int depth = 0; depth < MaxLinkDepth; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return error = systemError(errno), false;
      std::string dir;
      if (!canonical(directoryOf(path), dir, error)) return false;
      out = inFolder(dir, baseOf(path));
      return true;
    }
    if (!S_ISLNK(info.st_mode)) return canonical(path, out, error);
    char link[PATH_MAX];
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return error = systemError(errno), false;
    std::string linked(link, static_cast<std::size_t>(n));
    path = linked.starts_with('/') ? linked : directoryOf(path) + "/" + linked;
  }
  error = systemError(ELOOP);
  return false;
}

// True when this user has no right to make a file in the directory. Other
// failures, a read-only file system among them, are left for the save to
// meet and report.
bool refusesNewNames(const std::string& directory) {
  return access(directory.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM);
}

bool noteOldFile(SaveFile* file, std::error_code& error) {
  struct stat info;
  if (stat(file->target.c_str(), &info) != 0) {
    if (errno != ENOENT) return error = systemError(errno), false;
    // A text's file deleted from outside comes back as it was, not as the
    // mask makes new files.
    if (!file->remembered.path.empty() && file->remembered.path == file->target) {
      file->mode = file->remembered.bits;
      return true;
    }
    mode_t mask = umask(0);
    umask(mask);
    file->mode = 0666 & ~mask;
    return true;
  }
  if (S_ISDIR(info.st_mode)) return error = systemError(EISDIR), false;
  if (!S_ISREG(info.st_mode)) return error = systemError(EINVAL), false;
  if (file->noReplace) return error = systemError(EEXIST), false;
  // Replacing by rename needs only the directory's permission; a file that
  // could not be written in place must not be replaced either.
  if (access(file->target.c_str(), W_OK) != 0) return error = systemError(errno), false;
  file->hadOld = true;
  file->mode = info.st_mode & 07777;
  file->owner = info.st_uid;
  file->group = info.st_gid;
  // A rename would part the file from its other names, cannot happen where
  // no new name may be made, and would give another owner's file to this
  // user as a new file: all three are written in place instead.
  file->noNewNames = refusesNewNames(file->directory);
  file->inPlace = info.st_nlink > 1 || file->noNewNames || info.st_uid != geteuid();
  return true;
}

void closeLock(int& lock) {
  if (lock >= 0) close(lock);
  lock = -1;
}

// The save goes in place after all: the new file goes.
void dropTemp(SaveFile* file) {
  close(file->fd);
  file->fd = -1;
  unlink(file->temp.c_str());
  closeLock(file->tempLock);
}

bool makeTemp(SaveFile* file, std::error_code& error) {
  std::string pattern = saveFilePattern(file->target, SaveKind::newText);
  int fd = createUnique(pattern, error);
  if (fd < 0) return false;
  file->fd = fd;
  file->temp = pattern;
  file->tempLock = holdSaveLock(fd);
  struct stat info;
  if (fstat(fd, &info) == 0) file->tempInode = info.st_ino;
  // The new file takes the old one's owner and group before it holds any
  // text. Where this user cannot give them (a group it is not in), the old
  // file is written in place and keeps its own.
  if (file->hadOld && fchown(fd, file->owner, file->group) != 0) {
    dropTemp(file);
    file->inPlace = true;
  }
  return true;
}

SaveFileHandle newSaveFile(bool noReplace) {
  SaveFileHandle file(new SaveFile);
  file->noReplace = noReplace;
  return file;
}

bool writeAll(int fd, const char* bytes, std::size_t size, std::error_code& error) {
  while (size > 0) {
    ssize_t done = injected(FileStep::write) ? -1 : write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return error = systemError(done < 0 ? errno : EIO), false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

void syncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the name is in place; a failure here cannot be undone
  close(fd);
}

bool syncAndCloseFd(int fd, std::error_code& error) {
  bool synced = !injected(FileStep::flush) && fsync(fd) == 0;
  if (!synced) error = systemError(errno);
  bool closed = close(fd) == 0 && !injected(FileStep::close);
  if (synced && !closed) error = systemError(errno);
  return synced && closed;
}

// The copy goes beside the file where a name can be made there, or else
// into the temporary directory, where mkstemp makes it private.
int createCopy(SaveFile* file, std::error_code& error) {
  std::string pattern = file->noNewNames ? tempCopyPattern(temporaryDirectory(), file->target)
                                         : saveFilePattern(file->target, SaveKind::newText);
  int fd = createUnique(pattern, error);
  if (fd >= 0) {
    file->copy = pattern;
    file->copyLock = holdSaveLock(fd);
  }
  return fd;
}

bool copyBytes(int from, int to, std::error_code& error) {
  std::string buffer(ReadChunk, 0);
  for (off_t at = 0;;) {
    ssize_t got = injected(FileStep::read) ? -1 : pread(from, buffer.data(), ReadChunk, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return error = systemError(errno), false;
    if (got == 0) return true;
    if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got), error)) return false;
    at += got;
  }
}

// A complete copy takes the name that says so; never over another file.
bool nameCompleteCopy(SaveFile* file, std::error_code& error) {
  const std::string complete = completeCopyName(file->copy);
  int done = renameat2(AT_FDCWD, file->copy.c_str(), AT_FDCWD, complete.c_str(), RENAME_NOREPLACE);
  // A file system that does not know the flag: the random part keeps the
  // names apart.
  if (done != 0 && errno == EINVAL) done = rename(file->copy.c_str(), complete.c_str());
  if (done != 0) return error = systemError(errno), false;
  file->copy = complete;
  return true;
}

// Copies the old text, durably, before anything of it is overwritten. On
// failure no copy is left and the target is as it was. A save killed before
// the copy is complete leaves it under the name of an unfinished file.
bool copyOldText(SaveFile* file, int from, std::error_code& error) {
  int to = createCopy(file, error);
  if (to < 0) return false;
  bool copied = copyBytes(from, to, error);
  if (!copied) close(to);
  if (copied && syncAndCloseFd(to, error) && nameCompleteCopy(file, error)) {
    syncDirectory(directoryOf(file->copy));
    return true;
  }
  unlink(file->copy.c_str());
  file->copy.clear();
  closeLock(file->copyLock);
  return false;
}

// What the target holds now, once this save has written to it in place.
void stampTarget(SaveFile* file) {
  struct stat info;
  if (fstat(file->fd, &info) == 0) LastWritten = stampOf(file->target, info);
}

// From here on the target holds part of a text; the copy stays until the new
// text is safe, and is named when the save fails.
void keepCopy(SaveFile* file) {
  if (file->fd >= 0) {
    stampTarget(file);
    close(file->fd);
  }
  file->fd = -1;
  LeftCopy = file->copy;
  closeLock(file->copyLock);
}

bool beginInPlace(SaveFile* file, std::error_code& error) {
  int fd = injected(FileStep::open) ? -1 : open(file->target.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return error = systemError(errno), false;
  if (!copyOldText(file, fd, error)) {
    close(fd);
    return false;
  }
  file->fd = fd;
  if (!injected(FileStep::truncate) && ftruncate(fd, 0) == 0) return true;
  error = systemError(errno);
  keepCopy(file);
  return false;
}

SaveFileHandle beginAt(const std::string& path, bool noReplace, std::error_code& error,
                       const FileStamp& remembered = {}) {
  SaveFileHandle file = newSaveFile(noReplace);
  file->target = path;
  file->directory = directoryOf(path);
  file->remembered = remembered;
  SaveFile* save = file.get();
  if (noteOldFile(save, error) && (save->inPlace || makeTemp(save, error)) &&
      (!save->inPlace || beginInPlace(save, error)))
    return file;
  // What a failed begin made it has taken back already.
  file->ended = true;
  return nullptr;
}

bool flushPending(SaveFile* file, std::error_code& error) {
  if (file->error) return error = file->error, false;
  bool written = writeAll(file->fd, file->pending.data(), file->pending.size(), error);
  file->pending.clear();
  if (!written) file->error = error;
  return written;
}

bool syncAndClose(SaveFile* file, std::error_code& error) {
  // The mode goes first so that the sync makes it durable with the data; a
  // file system without modes refuses it, and the text matters more. It
  // follows the owner, whose change clears the set-id bits. A file written
  // in place keeps its own.
  if (!file->inPlace) (void)!fchmod(file->fd, file->mode);
  struct stat info;
  if (fstat(file->fd, &info) == 0) file->written = stampOf(file->target, info);
  if (file->inPlace) LastWritten = file->written;
  int fd = file->fd;
  file->fd = -1;
  return syncAndCloseFd(fd, error);
}

bool linkInPlace(SaveFile* file, std::error_code& error) {
  if (link(file->temp.c_str(), file->target.c_str()) == 0) {
    unlink(file->temp.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
    return error = systemError(errno), false;
  // File systems without hard links still refuse to replace on this rename.
  if (renameat2(AT_FDCWD, file->temp.c_str(), AT_FDCWD, file->target.c_str(), RENAME_NOREPLACE) ==
      0)
    return true;
  return error = systemError(errno), false;
}

bool moveInPlace(SaveFile* file, std::error_code& error) {
  if (injected(FileStep::rename)) return error = systemError(errno), false;
  if (file->noReplace) return linkInPlace(file, error);
  if (rename(file->temp.c_str(), file->target.c_str()) != 0)
    return error = systemError(errno), false;
  return true;
}

void removeCopy(SaveFile* file) {
  unlink(file->copy.c_str());
  closeLock(file->copyLock);
}

bool finishInPlace(SaveFile* file, std::error_code& error) {
  bool ok = syncAndClose(file, error);
  if (ok) removeCopy(file);
  if (!ok) keepCopy(file);
  return ok;
}

// The system refused to put the new file in the old one's place (a sticky
// directory, a security module), though this user may write the old one: it
// is written in place, from the new file, which the caller removes.
bool replaceRefused(SaveFile* file, std::error_code& error) {
  if (file->noReplace || !file->hadOld ||
      (error != std::errc::operation_not_permitted && error != std::errc::permission_denied))
    return false;
  int from = open(file->temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (from < 0) return false;
  // Only the file this save wrote, not one put under its name since.
  bool ours = fstat(from, &info) == 0 && info.st_ino == file->tempInode;
  file->inPlace = ours;
  bool ok = ours && beginInPlace(file, error);
  if (ok && !copyBytes(from, file->fd, error)) {
    keepCopy(file);
    ok = false;
  }
  ok = ok && finishInPlace(file, error);
  close(from);
  return ok;
}

// A save that ends before it is committed: the new file goes, the copy of
// a text written in place stays.
void abandonSave(SaveFile* file) {
  if (file->inPlace) {
    keepCopy(file);
  } else if (!file->toStdout) {
    if (file->fd >= 0) close(file->fd);
    unlink(file->temp.c_str());
  }
}

// A name as the status line shows it: from the working directory where it
// lies below it, since the row has little room.
std::string shownName(const std::string& path) {
  std::string name = path;
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) return name;
  std::string prefix = std::string(here) + "/";
  std::free(here);
  if (name.starts_with(prefix)) name.erase(0, prefix.size());
  return name;
}

}  // namespace

void SaveFileAbandon::operator()(SaveFile* file) const {
  if (!file->ended) abandonSave(file);
  closeLock(file->tempLock);
  closeLock(file->copyLock);
  delete file;
}

SaveFileHandle saveBegin(const std::string& target, std::error_code& error,
                         const FileStamp& remembered) {
  forgetLastSave();
  if (target.empty()) {
    SaveFileHandle file = newSaveFile(false);
    file->fd = 1;
    file->toStdout = true;
    return file;
  }
  std::string path;
  if (!finalPath(target, path, error)) return nullptr;
  EarlierCopies = clearEarlierSaves(path, temporaryDirectory());
  return beginAt(path, false, error, remembered);
}

SaveFileHandle saveBeginNew(const std::string& target, unsigned bits, std::error_code& error) {
  forgetLastSave();
  struct stat info;
  if (target.empty()) return error = systemError(ENOENT), nullptr;
  if (lstat(target.c_str(), &info) == 0) return error = systemError(EEXIST), nullptr;
  if (errno != ENOENT) return error = systemError(errno), nullptr;
  std::string dir;
  if (!canonical(directoryOf(target), dir, error)) return nullptr;
  SaveFileHandle file = beginAt(inFolder(dir, baseOf(target)), true, error);
  // mkstemp made the file private; it gets its bits only before it is linked
  // into place.
  if (file != nullptr) file->mode = bits & 0777;
  return file;
}

bool saveWrite(SaveFile* file, std::string_view bytes, std::error_code& error) {
  if (file->error) return error = file->error, false;
  file->pending.append(bytes);
  return file->pending.size() < WriteChunk || flushPending(file, error);
}

bool saveCommit(SaveFileHandle handle, std::error_code& error) {
  SaveFile* file = handle.get();
  bool ok = flushPending(file, error);
  // A failed write abandons the save as the handle goes.
  if (!ok && !file->toStdout) return false;
  file->ended = true;
  if (file->toStdout) return ok;
  if (file->inPlace) return finishInPlace(file, error);
  ok = syncAndClose(file, error) && (moveInPlace(file, error) || replaceRefused(file, error));
  if (ok && !file->inPlace) LastWritten = file->written;
  if (ok) syncDirectory(file->directory);
  if (!ok || file->inPlace) unlink(file->temp.c_str());
  return ok;
}

void saveAbandon(SaveFileHandle file) {
  file.reset();
}

std::string temporaryDirectory() {
  const char* named = std::getenv("TMPDIR");
  std::string dir = named != nullptr && *named != 0 ? named : "/tmp";
  if (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
  return dir;
}

std::string saveLeftCopy() {
  return LeftCopy.empty() ? "" : shownName(LeftCopy);
}

std::vector<std::string> saveEarlierCopies() {
  std::vector<std::string> names;
  for (const std::string& copy : EarlierCopies) names.push_back(shownName(copy));
  return names;
}

FileStamp saveStamp() {
  return LastWritten;
}

void saveResultsReset() {
  forgetLastSave();
}

FileStamp textStamp(const TextFile* file) {
  FileStamp stamp;
  std::error_code error;
  std::string path;
  if (file->ownsFd && canonical(file->name, path, error)) stamp = stampOf(path, file->opened);
  return stamp;
}

OnDisk compareWithDisk(const std::string& name, const FileStamp& stamp) {
  std::string path;
  std::error_code error;
  if (stamp.path.empty() || name.empty() || !finalPath(name, path, error) || path != stamp.path)
    return OnDisk::otherFile;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno == ENOENT ? OnDisk::gone : OnDisk::changed;
  FileStamp now = stampOf(path, info);
  // A change of the permission bits alone is no change of the text.
  now.bits = stamp.bits;
  return S_ISREG(info.st_mode) && now == stamp ? OnDisk::unchanged : OnDisk::changed;
}
