#include "editor/emergency.h"

#include <cerrno>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/console.h"
#include "console/files.h"
#include "console/process.h"
#include "editor/recovery.h"
#include "editor/state.h"

namespace {

const std::string UnnamedSave = "murvane.save";
// Enough for any number of kept texts a person would leave beside one file,
// and a bound, so that a directory full of them cannot keep us trying.
constexpr int MaxSuffix = 999;

std::string nameWithSuffix(const std::string& base, int n) {
  return n == 0 ? base : base + "." + std::to_string(n);
}

// As private as the text's own file; private when the text has none. Its
// owner may always read and write it, whatever the text's file allowed.
unsigned emergencyBits() {
  unsigned bits = 0600;
  return filePermissions(FileName, bits) ? bits | 0600 : 0600;
}

bool writeTo(const std::string& name, int& error) {
  return saveLines(saveBeginNew(name, emergencyBits(), error), TextList, error);
}

}  // namespace

void registerEmergencySave() {
  consoleSetEmergencyHook(emergencySave);
}

std::string emergencyName() {
  return FileName.empty() ? UnnamedSave : FileName + ".save";
}

std::string writeEmergencyFile(const std::string& base, int& error) {
  for (int n = 0; n <= MaxSuffix; ++n) {
    std::string name = nameWithSuffix(base, n);
    // A name taken meanwhile, even between our test and our link, is skipped.
    if (writeTo(name, error)) return name;
    if (error != EEXIST) return "";
  }
  return "";
}

void emergencySave(InputKind) {
  if (!Modified || TextList == nullptr) return;
  // A save in place that failed may have left the file's old text in a copy,
  // named so far on a status line that is about to go.
  const std::string copy = saveLeftCopy();
  int error = 0;
  std::string name = writeEmergencyFile(emergencyName(), error);
  // Beside the text's file may be out of reach (a folder that is gone or
  // read-only); the working directory is the next place a user looks.
  if (name.empty() && !FileName.empty()) name = writeEmergencyFile(UnnamedSave, error);
  if (name.empty()) {
    stdoutWriteLine("The unsaved text could not be kept: " + fileErrorText(error));
  } else {
    stdoutWriteLine("The unsaved text was kept in " + name);
    discardRecoveryCopy();
  }
  if (!copy.empty()) stdoutWriteLine("The old text of " + FileName + " is in " + copy);
}
