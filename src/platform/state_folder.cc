#include "platform/state_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"

namespace {

constexpr mode_t PrivateFolder = 0700;

// The folder the murvane folder goes in; empty with error set when there is
// none to be named.
std::string baseFolder(std::error_code& error) {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string path;
  if (state != nullptr && state[0] == '/') {
    path = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      error = systemError(ENOENT);
      return "";
    }
    path = home;
    path += "/.local/state";
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Makes each missing folder of an absolute path, private to the user.
bool makeFolders(const std::string& path, std::error_code& error) {
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    if (mkdir(path.substr(0, end).c_str(), PrivateFolder) != 0 && errno != EEXIST) {
      error = systemError(errno);
      return false;
    }
  }
  return true;
}

// A folder that someone else could change, or put somewhere else, is not
// one to keep the user's texts in.
bool safeFolder(const std::string& path, std::error_code& error) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return error = systemError(errno), false;
  if (S_ISLNK(info.st_mode)) return error = systemError(ELOOP), false;
  if (!S_ISDIR(info.st_mode)) return error = systemError(ENOTDIR), false;
  if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return error = systemError(EPERM), false;
  return true;
}

}  // namespace

std::string stateFolder(std::error_code& error) {
  std::string base = baseFolder(error);
  if (base.empty() || !makeFolders(base, error)) return "";
  std::string folder = base == "/" ? "/murvane" : base + "/murvane";
  bool made = mkdir(folder.c_str(), PrivateFolder) == 0;
  if (!made && errno != EEXIST) {
    error = systemError(errno);
    return "";
  }
  // A folder of our own making is private whatever the umask took from it.
  if (made) chmod(folder.c_str(), PrivateFolder);
  if (!safeFolder(folder, error)) return "";
  return folder;
}
