/*
 * Keeps one temporary file per process, made on first use and overwritten for each input, so that
 * runs neither pile up files nor see earlier bytes.
 */
#include "fuzz/scratch_file.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "buffer/textfile.h"
#include "fuzz/layout_check.h"
#include "platform/files.h"

namespace {

const std::string& scratchFile() {
  static const std::string name = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/murvane-reader-XXXXXX";
    // Fills in the X's in place with a unique name, so processes running side by side don't share
    // a file.
    int fd = mkstemp(path.data());
    if (fd < 0) fuzzFail("no scratch file");
    close(fd);
    return path;
  }();
  // Registered after the name is made, so it runs before the name is gone.
  static const bool removedAtExit = std::atexit([] { unlink(scratchFile().c_str()); }) == 0;
  (void)removedAtExit;
  return name;
}

}  // namespace

std::error_code readScratchFile(const std::string& bytes) {
  {
    // The end of this block closes the stream, which flushes the bytes before the reader opens the
    // file.
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::error_code error;
  TextFileHandle file = openTextRead(scratchFile(), error);
  if (file == nullptr) fuzzFail("cannot open the scratch file");
  std::error_code result = readLines(file.get());
  // Closing must report the same error as reading did, except after TextRefused, where it must
  // report none.
  if (closeText(std::move(file)) != (result == TextRefused ? std::error_code() : result))
    fuzzFail("close error on a plain file");
  return result;
}

std::string scratchFileBytes() {
  std::ifstream in(scratchFile(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
