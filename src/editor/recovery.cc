#include "editor/recovery.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "console/console.h"
#include "editor/state.h"
#include "platform/recovery_store.h"
#include "platform/state_folder.h"

namespace {

// A copy begins at most this often, so that with the time one takes to
// write, no more than about two seconds of typing are ever lost.
constexpr uint64_t CopyGapMs = 1000;
// How often a copy under way is looked at.
constexpr int PollMs = 50;
// After a copy failed (a full disk), the next try.
constexpr uint64_t RetryMs = 5000;
// Copies of one file kept at once, a bound on the names tried.
constexpr int MaxStems = 999;

constexpr std::string_view RecordHead = "MURVANE recovery record";
const std::string RecordEnd = ".info";
const std::string CopyEnd = ".text";
const std::string TempEnd = ".tmp";

struct RecoveryState {
  bool folderSought = false;
  std::string folder;  // empty: no copies are kept
  // The text's file, as an absolute name (empty for a new text): FileName as
  // it was at the start, or at the last save or load. A name being typed in
  // a dialog, or left there by an abandoned one, is not the text's yet.
  std::string textFile;
  // This run's record and copy: folder/stem.info and folder/stem.text.
  std::string stem;
  HeldRecord record;
  bool copyThere = false;
  uint64_t copiedChanges = 0;  // TextChanges when the copy in place was taken
  // The changes up to TextChanges then need no copy: they were saved, or
  // given up on purpose.
  bool settled = false;
  uint64_t settledChanges = 0;
  bool writing = false;
  uint64_t writingChanges = 0;
  bool everStarted = false;
  uint64_t lastStartMs = 0;
  uint64_t retryAtMs = 0;
};

RecoveryState Recovery;

std::string inFolder(const std::string& stem, const std::string& ending) {
  return Recovery.folder + "/" + stem + ending;
}

bool endsWith(const std::string& name, const std::string& ending) {
  return name.size() > ending.size() && name.ends_with(ending);
}

std::string withoutEnding(const std::string& name, const std::string& ending) {
  return name.substr(0, name.size() - ending.size());
}

// --- the record -----------------------------------------------------------------

// One field a line: a line end or backslash inside a value is escaped.
std::string escaped(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      out += value[++i] == 'n' ? '\n' : value[i];
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string recordBytes(const std::string& file) {
  std::string bytes(RecordHead);
  bytes += "\nfile " + escaped(file);
  bytes += std::string("\nformat ") + (FileFormat.unixText ? "unix" : "native");
  bytes += "\nprocess " + std::to_string(currentProcessId());
  bytes += "\nhost " + escaped(currentHostName()) + "\n";
  return bytes;
}

bool parseRecord(const std::string& bytes, KeptCopy& copy) {
  std::string_view rest(bytes);
  bool headSeen = false;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!headSeen) {
      if (line != RecordHead) return false;
      headSeen = true;
      continue;
    }
    std::size_t blank = line.find(' ');
    std::string_view key = line.substr(0, blank);
    std::string_view value = blank == std::string_view::npos ? "" : line.substr(blank + 1);
    if (key == "file") copy.ofFile = unescaped(value);
    if (key == "format") copy.unixText = value == "unix";
    if (key == "process") copy.process = std::atol(std::string(value).c_str());
    if (key == "host") copy.host = unescaped(value);
  }
  return headSeen;
}

// --- names ----------------------------------------------------------------------

bool haveFolder() {
  if (!Recovery.folderSought) {
    Recovery.folderSought = true;
    std::error_code error;
    Recovery.folder = stateFolder(error);
  }
  return !Recovery.folder.empty();
}

uint64_t fnv1a(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The file's own name, so that a person finds it in the folder, and the
// hash of its whole name, so that two files never share one; n tells apart
// the copies of one file.
std::string stemFor(const std::string& file, int n) {
  std::string base = file.substr(file.rfind('/') + 1);
  for (char& c : base) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  if (base.size() > 40) base.resize(40);
  if (base.empty()) base = "new";
  if (base[0] == '.') base[0] = '_';
  static const char Hex[] = "0123456789abcdef";
  std::string hash(16, '0');
  uint64_t value = fnv1a(file);
  for (int i = 15; i >= 0; --i, value >>= 4) hash[i] = Hex[value & 15];
  return base + "-" + hash + "-" + std::to_string(n);
}

// --- this run's files -----------------------------------------------------------

void removeStem(const std::string& stem, HeldRecord& record) {
  if (stem.empty()) return;
  removeFile(inFolder(stem, CopyEnd));
  removeFile(inFolder(stem, TempEnd));
  removeFile(inFolder(stem, RecordEnd));
  recordRelease(record);
}

void stopWriting() {
  copyCancel();
  Recovery.writing = false;
}

// A record of this run's own for the file, under the first free name.
bool takeStem(const std::string& file) {
  for (int n = 1; n <= MaxStems; ++n) {
    std::string stem = stemFor(file, n);
    // A copy whose record is lost is kept all the same.
    if (fileFacts(inFolder(stem, CopyEnd)).regular) continue;
    std::error_code error;
    std::string bytes = recordBytes(file);
    bool made = recordCreate(inFolder(stem, RecordEnd), bytes, false, Recovery.record, error);
    // A record left by a program that has gone, with no copy to go with it,
    // makes room.
    if (!made && error == std::errc::file_exists && removeStaleRecord(inFolder(stem, RecordEnd)))
      made = recordCreate(inFolder(stem, RecordEnd), bytes, false, Recovery.record, error);
    if (made) {
      Recovery.stem = stem;
      return true;
    }
    if (error != std::errc::file_exists) return false;
  }
  return false;
}

// FileName is the text's file from now on, and the record, held from the
// start for a named text, names it. Called with no copy there.
void takeFileName() {
  std::string file = absoluteFileName(FileName);
  if (file == Recovery.textFile && !Recovery.stem.empty()) return;
  removeStem(Recovery.stem, Recovery.record);
  Recovery.stem.clear();
  Recovery.textFile = file;
  if (!file.empty() && haveFolder()) takeStem(file);
}

// --- writing the copy -------------------------------------------------------------

bool produceCopy(CopyOutput& out) {
  return putTextBytes(TextList,
                      [&out](std::string_view bytes) { return copyOutputWrite(out, bytes); });
}

bool copyWanted() {
  if (!Modified || (Recovery.settled && Recovery.settledChanges == TextChanges)) return false;
  if (!haveFolder()) return false;
  return !Recovery.copyThere || Recovery.copiedChanges != TextChanges;
}

void settleWriting() {
  if (!Recovery.writing) return;
  CopyProgress progress = copyProgress();
  if (progress == CopyProgress::running) return;
  Recovery.writing = false;
  if (progress == CopyProgress::written) {
    Recovery.copyThere = true;
    Recovery.copiedChanges = Recovery.writingChanges;
  } else {
    Recovery.retryAtMs = consoleClockMs() + RetryMs;
  }
}

void startCopy(uint64_t now) {
  Recovery.everStarted = true;
  Recovery.lastStartMs = now;
  // A new text has its record from its first copy on.
  bool recorded = !Recovery.stem.empty() || takeStem(Recovery.textFile);
  if (recorded &&
      copyStart(inFolder(Recovery.stem, TempEnd), inFolder(Recovery.stem, CopyEnd), produceCopy)) {
    Recovery.writing = true;
    Recovery.writingChanges = TextChanges;
    settleWriting();
  } else {
    Recovery.retryAtMs = now + RetryMs;
  }
}

// --- what the folder holds ---------------------------------------------------------

KeptCopy copyNamed(const std::string& stem) {
  KeptCopy copy;
  copy.stem = stem;
  copy.copyPath = inFolder(stem, CopyEnd);
  FileFacts facts = fileFacts(copy.copyPath);
  copy.modified = facts.modified;
  copy.size = facts.size;
  std::string bytes;
  copy.hasRecord = readSmallFile(inFolder(stem, RecordEnd), bytes) && parseRecord(bytes, copy);
  copy.live = stem == Recovery.stem || recordIsLive(inFolder(stem, RecordEnd));
  return copy;
}

// Leftovers of programs that have gone: records without a copy, and the
// temporary files of copies cut short. Copies stay.
void tidyFolder() {
  for (const std::string& name : folderNames(Recovery.folder)) {
    if (endsWith(name, RecordEnd)) {
      std::string stem = withoutEnding(name, RecordEnd);
      if (stem != Recovery.stem && !fileFacts(inFolder(stem, CopyEnd)).regular)
        removeStaleRecord(inFolder(stem, RecordEnd));
    } else if (endsWith(name, TempEnd)) {
      std::string stem = withoutEnding(name, TempEnd);
      if (stem != Recovery.stem && !recordIsLive(inFolder(stem, RecordEnd)))
        removeFile(inFolder(stem, TempEnd));
    }
  }
}

std::vector<KeptCopy> copiesInFolder() {
  std::vector<KeptCopy> copies;
  if (!haveFolder()) return copies;
  tidyFolder();
  for (const std::string& name : folderNames(Recovery.folder)) {
    if (endsWith(name, CopyEnd)) copies.push_back(copyNamed(withoutEnding(name, CopyEnd)));
  }
  std::sort(copies.begin(), copies.end(), [](const KeptCopy& a, const KeptCopy& b) {
    if (a.ofFile != b.ofFile) return a.ofFile < b.ofFile;
    return a.modified != b.modified ? a.modified > b.modified : a.stem > b.stem;
  });
  return copies;
}

}  // namespace

void resetRecovery() {
  copyCancel();
  recordRelease(Recovery.record);
  Recovery = RecoveryState{};
}

void startRecovery() {
  consoleSetWaitHook(recoveryWaitHook);
}

int recoveryWaitHook() {
  settleWriting();
  if (Recovery.writing) return PollMs;
  if (!copyWanted()) return -1;
  uint64_t now = consoleClockMs();
  uint64_t due =
      std::max(Recovery.everStarted ? Recovery.lastStartMs + CopyGapMs : 0, Recovery.retryAtMs);
  if (now < due) return static_cast<int>(std::min<uint64_t>(due - now, RetryMs));
  startCopy(now);
  if (Recovery.writing) return PollMs;
  return copyWanted() ? static_cast<int>(CopyGapMs) : -1;
}

std::vector<OtherEditor> otherEditorsOf(const std::string& name) {
  std::vector<OtherEditor> others;
  if (!haveFolder()) return others;
  const std::string file = absoluteFileName(name);
  const std::string here = currentHostName();
  for (const std::string& entry : folderNames(Recovery.folder)) {
    if (!endsWith(entry, RecordEnd)) continue;
    std::string stem = withoutEnding(entry, RecordEnd);
    KeptCopy record;
    std::string bytes;
    if (stem == Recovery.stem || !readSmallFile(inFolder(stem, RecordEnd), bytes) ||
        !parseRecord(bytes, record) || record.ofFile != file ||
        !recordIsLive(inFolder(stem, RecordEnd)))
      continue;
    others.push_back({record.process, record.host == here ? "" : record.host});
  }
  return others;
}

std::vector<KeptCopy> keptCopiesOf(const std::string& name) {
  const std::string file = absoluteFileName(name);
  std::vector<KeptCopy> kept;
  for (KeptCopy& copy : copiesInFolder()) {
    if (copy.hasRecord && !copy.live && copy.ofFile == file && !file.empty() &&
        copy.unixText == FileFormat.unixText)
      kept.push_back(std::move(copy));
  }
  return kept;
}

std::vector<KeptCopy> everyCopy(std::string& folder, std::error_code& error) {
  Recovery.folderSought = true;
  Recovery.folder = stateFolder(error);
  folder = Recovery.folder;
  return copiesInFolder();
}

void recoveryOpenText() {
  takeFileName();
}

void adoptKeptCopy(const KeptCopy& copy) {
  std::error_code error;
  if (!haveFolder() || !recordCreate(inFolder(copy.stem, RecordEnd), recordBytes(copy.ofFile), true,
                                     Recovery.record, error)) {
    // The kept copy stays as it is, and this run makes its own.
    takeFileName();
    return;
  }
  Recovery.textFile = copy.ofFile;
  Recovery.stem = copy.stem;
  Recovery.copyThere = true;
  Recovery.copiedChanges = TextChanges;
}

void recoveryTextSaved() {
  discardRecoveryCopy();
  takeFileName();
}

void recoveryTextReplaced() {
  discardRecoveryCopy();
  takeFileName();
}

void discardRecoveryCopy() {
  stopWriting();
  if (!Recovery.stem.empty()) {
    removeFile(inFolder(Recovery.stem, CopyEnd));
    removeFile(inFolder(Recovery.stem, TempEnd));
  }
  Recovery.copyThere = false;
  Recovery.settled = true;
  Recovery.settledChanges = TextChanges;
}

void endRecovery() {
  if (copyWanted()) {
    // Nobody answered for these changes (the fatal stop): the text's last
    // state is kept for the next start.
    settleWriting();
    copyFinish();
    settleWriting();
    if (copyWanted()) startCopy(consoleClockMs());
    copyFinish();
    settleWriting();
  }
  if (Modified && Recovery.copyThere) {
    recordRelease(Recovery.record);
  } else {
    discardRecoveryCopy();
    removeStem(Recovery.stem, Recovery.record);
  }
  Recovery.stem.clear();
}
