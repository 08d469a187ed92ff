#include "platform/save_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::string Marker = ".murvane-";
constexpr std::size_t UniquePart = 6;  // what mkstemp puts in place of XXXXXX

const char* kindName(SaveKind kind) {
  return kind == SaveKind::newText ? "new-" : "old-";
}

// Two files of one name in two folders keep their copies apart in the
// temporary directory by a short sum of the folder's name.
std::string folderTag(const std::string& folder) {
  uint32_t sum = 2166136261u;
  for (unsigned char c : folder) sum = (sum ^ c) * 16777619u;
  const char* digits = "0123456789abcdef";
  std::string tag(8, '0');
  for (int i = 7; i >= 0; --i, sum >>= 4) tag[static_cast<std::size_t>(i)] = digits[sum & 15];
  return tag;
}

// Built step by step: "." + a temporary string is what the optimiser of a
// release build mistakes for an overlapping copy.
std::string stemInFolder(const std::string& file) {
  std::string stem = ".";
  stem += fs::path(file).filename().string();
  stem += Marker;
  return stem;
}

std::string stemInTemp(const std::string& file) {
  const fs::path path(file);
  std::string stem = ".";
  stem += path.filename().string();
  stem += "-";
  stem += folderTag(path.parent_path().string());
  stem += Marker;
  return stem;
}

bool isUniquePart(const std::string& part) {
  return part.size() == UniquePart && std::all_of(part.begin(), part.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// True when name is stem, a kind and a part mkstemp made; kind says which.
bool isSaveName(const std::string& name, const std::string& stem, SaveKind& kind) {
  if (!name.starts_with(stem)) return false;
  for (SaveKind k : {SaveKind::newText, SaveKind::oldText}) {
    const std::string rest = name.substr(stem.size());
    if (rest.starts_with(kindName(k)) && isUniquePart(rest.substr(4))) {
      kind = k;
      return true;
    }
  }
  return false;
}

struct Found {
  std::string path;
  struct timespec changed;
};

// A file of this user, of one name, that no live save holds. The lock taken
// goes with the descriptor.
bool leftBehind(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
         info.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Removes the files of kind newText, and adds the copies.
void searchFolder(const std::string& folder, const std::string& stem, std::vector<Found>& copies) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const int at = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    SaveKind kind;
    if (!isSaveName(name, stem, kind)) continue;
    // Never waits on a FIFO and never follows a link planted under the name.
    int fd = openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    if (leftBehind(fd) && fstat(fd, &info) == 0) {
      if (kind == SaveKind::newText) {
        unlinkat(at, name.c_str(), 0);
      } else {
        copies.push_back({(fs::path(folder) / name).string(), info.st_mtim});
      }
    }
    close(fd);
  }
  closedir(dir);
}

}  // namespace

std::string saveFilePattern(const std::string& file, SaveKind kind) {
  const fs::path path(file);
  return (path.parent_path() / (stemInFolder(file) + kindName(kind) + "XXXXXX")).string();
}

std::string tempCopyPattern(const std::string& tempFolder, const std::string& file) {
  return (fs::path(tempFolder) / (stemInTemp(file) + kindName(SaveKind::newText) + "XXXXXX"))
      .string();
}

std::string completeCopyName(const std::string& copy) {
  std::string name = copy;
  std::size_t kind = name.size() - UniquePart - 4;
  return name.replace(kind, 4, kindName(SaveKind::oldText));
}

int holdSaveLock(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return -1;
  // The lock belongs to the open file, not to this descriptor: a second
  // descriptor keeps it while the first is closed with the file's own errors.
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

std::vector<std::string> clearEarlierSaves(const std::string& file, const std::string& tempFolder) {
  std::vector<Found> copies;
  searchFolder(fs::path(file).parent_path().string(), stemInFolder(file), copies);
  searchFolder(tempFolder, stemInTemp(file), copies);
  std::sort(copies.begin(), copies.end(), [](const Found& a, const Found& b) {
    if (a.changed.tv_sec != b.changed.tv_sec) return a.changed.tv_sec > b.changed.tv_sec;
    return a.changed.tv_nsec > b.changed.tv_nsec;
  });
  std::vector<std::string> paths;
  for (const Found& found : copies) paths.push_back(found.path);
  return paths;
}
