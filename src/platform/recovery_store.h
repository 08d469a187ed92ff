// The files of the recovery copies, in the state folder: small records that a
// running program holds locked, so that a record nobody holds is known to be
// left by a program that has gone; copies written whole or not at all; and
// what a listing of them needs. What the records say and when a copy is due
// is decided above.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// --- who, where and when ------------------------------------------------------

// The name as an absolute path through every symbolic link, also for a file
// that does not exist yet; empty for the empty name.
std::string absoluteFileName(const std::string& name);
long currentProcessId();
std::string currentHostName();
// Seconds since 1970, and such a moment in local time as 2024-05-03 14:22:07.
int64_t wallClockSeconds();
std::string localTimeText(int64_t seconds);

// --- records ------------------------------------------------------------------

// A record this program holds: as long as it is held (until recordRelease,
// or the end of the process, however it ends) recordIsLive is true for it.
struct HeldRecord {
  int fd = -1;
};

// Puts a private (600) file with the bytes at path, already held when it
// appears there, so that nobody ever finds it unheld while it is ours. The
// name must be free (EEXIST otherwise), unless replace, where it takes the
// place of what is there.
bool recordCreate(const std::string& path, std::string_view bytes, bool replace, HeldRecord& held,
                  std::error_code& error);
void recordRelease(HeldRecord& held);
bool recordHeld(const HeldRecord& held);
// Another program (or another record of this one) holds the record at path.
bool recordIsLive(const std::string& path);
// Removes the record at path when nobody holds it; true when it was removed.
bool removeStaleRecord(const std::string& path);

// --- the folder ----------------------------------------------------------------

// The names in a folder, without . and ..; empty when it cannot be read.
std::vector<std::string> folderNames(const std::string& folder);
struct FileFacts {
  bool regular = false;  // a regular file (not through a symbolic link)
  int64_t size = 0;
  int64_t modified = 0;  // seconds since 1970
};
FileFacts fileFacts(const std::string& path);
// The whole of a small regular file; false when it cannot be read.
bool readSmallFile(const std::string& path, std::string& bytes);
void removeFile(const std::string& path);

// --- copies ---------------------------------------------------------------------

// Where a copy's bytes go while it is written.
struct CopyOutput;
bool copyOutputWrite(CopyOutput& out, std::string_view bytes);
// Hands the whole text to the output; false when a write failed.
using CopyProducer = bool (*)(CopyOutput& out);

// With background set (a real terminal), each copy is written by a child
// process, which sees the text as it stood when the copy began however the
// program changes it meanwhile, so that the program never waits for a copy.
// Without it (the start value: a scripted console), each copy is written
// there and then.
void copiesInBackground(bool background);

// Writes the producer's bytes to temp, a private file (600), syncs it,
// renames it over target and syncs the folder: a copy is whole or not there,
// and a write that fails or is cut short leaves target as it was. One copy
// at a time: false when one is under way, or it could not be begun.
bool copyStart(const std::string& temp, const std::string& target, CopyProducer produce);
enum class CopyProgress { none, running, written, failed };
// How the last copy begun is doing, without waiting; written or failed is
// told once, after which it is none.
CopyProgress copyProgress();
// Stops a copy under way, whose temp file goes; target is then as the last
// copy written left it.
void copyCancel();
// Waits for a copy under way to end.
void copyFinish();
