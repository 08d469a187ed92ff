#include "editor/emergency.h"

#include <system_error>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/console.h"
#include "console/process.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "platform/files.h"
#include "platform/random_part.h"
#include "platform/state_folder.h"
#include "reflow/reflow.h"

namespace {

const std::string UnnamedSave = "murvane.save";
// Names tried after the first when each is taken: the chance that all of
// them were planted ahead is nil, and the bound ends the search in a folder
// that answers every name with EEXIST.
constexpr int UnpredictableTries = 100;
constexpr std::size_t UnpredictableLength = 6;
// Others may read the kept text as they may read the text's file; none but
// its owner may change it.
constexpr unsigned OthersWrite = 0022;
constexpr unsigned Private = 0600;

// The text's file's permission bits less the write bits of group and others;
// private when the text has no file. Its owner may always read and write it.
unsigned textBits() {
  unsigned bits = 0;
  if (!filePermissions(FileName, bits)) return Private;
  return (bits & ~OthersWrite) | Private;
}

// The lines of the text as the user knows it: those of list, and then, when
// more is set, those of ScratchList still held; the line in flight in a
// layout as it stands for the reflow.
struct TextWalk {
  const ListNode* node;
  bool more;
};

bool nextTextLine(void* state, std::string_view& line) {
  TextWalk& walk = *static_cast<TextWalk*>(state);
  for (;;) {
    if (walk.node == nullptr) {
      if (!walk.more) return false;
      walk.node = ScratchList->head;
      walk.more = false;
      continue;
    }
    const ListNode* node = walk.node;
    walk.node = node->next;
    // A line of the old text whose characters are in the new one already.
    if (node->item == nullptr) continue;
    line = node == ReflowInFlight.node ? ReflowInFlight.text : lineView(node);
    return true;
  }
}

TextWalk textWalk() {
  switch (Rebuilding) {
    case TextRebuild::loading:
      return {ScratchList->head, false};
    case TextRebuild::relaying:
      return {TextList->head, true};
    case TextRebuild::none:
      break;
  }
  return {TextList->head, false};
}

bool writeTo(const std::string& name, unsigned bits, std::error_code& error) {
  TextWalk walk = textWalk();
  return saveLinesFrom(saveBeginNew(name, bits, error), LineSource{nextTextLine, &walk}, error);
}

std::string keepIn(const std::string& base, unsigned bits, std::error_code& error) {
  // The link into place fails on a name taken meanwhile, even between a
  // test and the link, and on a symbolic link: neither is ever written.
  if (writeTo(base, bits, error)) return base;
  for (int tries = 0; tries < UnpredictableTries && error == std::errc::file_exists; ++tries) {
    std::string name = base + "." + unpredictablePart(UnpredictableLength);
    if (writeTo(name, bits, error)) return name;
  }
  return "";
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Beside the text's file; then the working directory, where a user looks
// next; then the state folder and the temporary directory, for a text whose
// folder and working directory both refuse it. The temporary directory is
// shared with everyone: there the kept text is private.
std::string keepAnywhere(std::error_code& error) {
  std::string name = keepIn(emergencyName(), textBits(), error);
  if (name.empty() && !FileName.empty()) name = keepIn(UnnamedSave, textBits(), error);
  if (name.empty()) {
    std::error_code folderError;
    std::string folder = stateFolder(folderError);
    if (!folder.empty()) name = keepIn(inFolder(folder, UnnamedSave), textBits(), error);
  }
  if (name.empty()) name = keepIn(inFolder(temporaryDirectory(), UnnamedSave), Private, error);
  return name;
}

}  // namespace

void registerEmergencySave() {
  consoleSetEmergencyHook(emergencySave);
}

std::string emergencyName() {
  return FileName.empty() ? UnnamedSave : FileName + ".save";
}

std::string writeEmergencyFile(const std::string& base, std::error_code& error) {
  return keepIn(base, textBits(), error);
}

void emergencySave(InputKind) {
  if (!Modified || TextList == nullptr) return;
  // A save in place that failed may have left the file's old text in a copy,
  // named so far on a status line that is about to go.
  const std::string copy = saveLeftCopy();
  std::error_code error;
  std::string name = keepAnywhere(error);
  if (name.empty()) {
    stdoutWriteLine("The unsaved text could not be kept: " + fileErrorText(error));
  } else {
    stdoutWriteLine("The unsaved text was kept in " + name);
    discardRecoveryCopy();
  }
  if (!copy.empty()) stdoutWriteLine("The old text of " + FileName + " is in " + copy);
}
