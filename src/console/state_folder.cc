#include "console/state_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool absoluteName(const char* name) {
  return name != nullptr && name[0] == '/';
}

std::string stateHome(int& error) {
  const char* named = std::getenv("XDG_STATE_HOME");
  if (absoluteName(named)) return named;
  const char* home = std::getenv("HOME");
  if (!absoluteName(home)) return error = ENOENT, "";
  return std::string(home) + "/.local/state";
}

// Makes every folder of the path that is missing; those there already are
// left as they are.
bool makeFolders(const std::string& path, int& error) {
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    std::string part = path.substr(0, end);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return error = errno, false;
  }
  return true;
}

// A folder that only this user can change: what is kept in it is safe from
// other users, and no link sends it elsewhere.
bool privateFolder(const std::string& path, int& error) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return error = errno, false;
  if (S_ISLNK(info.st_mode)) return error = ELOOP, false;
  if (!S_ISDIR(info.st_mode)) return error = ENOTDIR, false;
  if (info.st_uid != geteuid() || (info.st_mode & 022) != 0) return error = EPERM, false;
  return true;
}

}  // namespace

std::string stateFolder(int& error) {
  std::string home = stateHome(error);
  if (home.empty()) return "";
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  std::string folder = home == "/" ? "/murvane" : home + "/murvane";
  if (!makeFolders(folder, error) || !privateFolder(folder, error)) return "";
  return folder;
}
