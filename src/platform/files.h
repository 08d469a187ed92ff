// Text files, as the rest of the program sees them. Every routine reports the
// operating system's error (an errno value in std::system_category) instead
// of ending the program, so that its callers can decide what a failure means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// --- errors -------------------------------------------------------------------

// The refusals of this program's own, beside the system's error numbers.
enum class FileRefusal {
  // A name that is neither a regular file nor a directory (a FIFO, a device,
  // a socket).
  notRegularFile = 1,
};
template <>
struct std::is_error_code_enum<FileRefusal> : std::true_type {};
std::error_code make_error_code(FileRefusal refusal);
inline constexpr FileRefusal NotRegularFile = FileRefusal::notRegularFile;

// The system's error number (errno) as an error code.
std::error_code systemError(int number);

// --- what a text remembers of its file ----------------------------------------

// A file on disk as it was at one moment: where it is (its absolute name,
// through symbolic links), which file it was (device and inode), its size,
// the time of its last change with nanoseconds, and its permission bits.
struct FileStamp {
  std::string path;  // empty: no file
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t changedSeconds = 0;
  int64_t changedNanoseconds = 0;
  unsigned bits = 0;  // read, write and run for owner, group and others

  bool operator==(const FileStamp&) const = default;
};

// How the file that a name means stands against a stamp taken earlier.
enum class OnDisk {
  otherFile,  // the name means another file than the stamp's (or there is no stamp)
  unchanged,  // the same file, with the same size and time of change
  changed,    // another file under that name, or the same one written since
  gone,       // nothing has that name any more
};
OnDisk compareWithDisk(const std::string& name, const FileStamp& stamp);

// --- reading ----------------------------------------------------------------

struct TextFile;  // a file open for reading, with its own buffer

// Closes a file that is dropped unread to its end, as when a halt unwinds past
// its reader; the close's error goes unheard, as nothing was lost.
struct TextFileClose {
  void operator()(TextFile* file) const;
};
// The one owner of an open file; closeText closes it and says how that went.
using TextFileHandle = std::unique_ptr<TextFile, TextFileClose>;

// Opens a file for reading. Returns null and sets error when it cannot; a
// name that is not a regular file is refused without a byte read from it
// (EISDIR for a directory, NotRegularFile for the rest), and a FIFO does not
// hold up the open. The empty name stands for the standard input.
TextFileHandle openTextRead(const std::string& name, std::error_code& error);

// From now on the file is read as Unix text: LF alone ends a line, CR and 1Ah
// are ordinary characters, and only the end of the data ends the file. Called
// before anything is read.
void textUnixLines(TextFile* file);

// True when no character is left or the next character is 1Ah (Unix text:
// when no character is left).
bool textAtEnd(TextFile* file);
// True when the next character ends the file line: CR, 1Ah or no data (Unix
// text: LF or no data).
bool textAtLineEnd(TextFile* file);
// Appends to line the characters up to, not including, the next CR or 1Ah
// (Unix text: the next LF), at most limit of them.
void textReadLine(TextFile* file, std::string& line, std::size_t limit);
// Skips the rest of the file line up to and including its CR, and an LF that
// follows the CR (Unix text: up to and including its LF).
void textSkipLine(TextFile* file);
// The bytes that have arrived and are not read yet, as they lie in the
// file's buffer: at least one unless the file is at its end (natively they
// stop before a 1Ah). For a reader that decodes them where they lie.
std::string_view textBuffered(TextFile* file);
// Marks the first n of those bytes as read (n at most as many as were
// given).
void textTake(TextFile* file, std::size_t n);
// Natively: the characters of the file line from here on as they lie in the
// file's buffer, up to, not including, the next CR or 1Ah, or to the end of
// what has arrived; ended says whether the file line ends there (a CR or 1Ah
// is next, or no data is left). Empty only where the line ends. textTake
// marks them read; a later fill of the buffer ends the view.
std::string_view textLinePart(TextFile* file, bool& ended);
// The first read error so far, or none. After a read error the file reads
// as ended.
std::error_code textError(const TextFile* file);
// Closes the file. Returns no error, or the first read error or the close
// error.
std::error_code closeText(TextFileHandle file);
// The file as it was when it was opened; no path for the standard input.
FileStamp textStamp(const TextFile* file);

// The existence test of the file dialogs: a regular file of that name exists
// (a symbolic link counts by what it points at). Opens nothing.
bool regularFileExists(const std::string& name);
// The permission bits (read, write and run for owner, group and others) of
// that regular file, through symbolic links; false when there is none.
bool filePermissions(const std::string& name, unsigned& bits);

// --- writing ------------------------------------------------------------------

// A save as a rule never truncates the target in place: the text is written
// to a new file beside it, flushed to disk, and renamed over the target,
// keeping the old file's permission bits, owner and group; a name that is a
// symbolic link saves to the file it points at. Until saveCommit succeeds the
// target is untouched.
//
// A file that a new one could not replace whole is written in place instead,
// so that it stays the file it was: a file with more than one name (hard
// links), a file of another owner, or of a group this user cannot give, a
// writable file in a directory that refuses this user a new name, and a
// writable file whose replacement the system refuses (a sticky directory).
// The old text is copied first, beside the file or else into a private file
// of the temporary directory, before the file is emptied; saveCommit syncs
// the file and removes the copy. When such a save fails after the copy was
// made, the copy stays and saveLeftCopy names it.
//
// A save's own files are named ".NAME.murvane-new-XXXXXX" (the new text,
// before it takes the name) and ".NAME.murvane-old-XXXXXX" (the copy of the
// old text); in the temporary directory NAME is followed by a dash and eight
// hex digits of the file's folder. A live save holds a lock on each, so the
// next save of the same file tells those of a save that was killed or failed:
// it removes their new texts and names their copies (saveEarlierCopies). Only
// this user's own files of that pattern, with one name, are ever touched.
struct SaveFile;

// Abandons a save that is dropped before saveCommit (see saveAbandon).
struct SaveFileAbandon {
  void operator()(SaveFile* file) const;
};
// The one owner of a save under way; saveCommit or saveAbandon ends it.
using SaveFileHandle = std::unique_ptr<SaveFile, SaveFileAbandon>;

// The empty name stands for the standard output, written straight through.
// A target that is the file of remembered, deleted since, is made again
// with remembered's permission bits instead of the usual ones.
SaveFileHandle saveBegin(const std::string& target, std::error_code& error,
                         const FileStamp& remembered = {});
// Like saveBegin, but the target must not exist yet: nothing is ever
// overwritten (for the emergency file). The file is private while it is
// written and gets the permission bits given only as it takes its name.
SaveFileHandle saveBeginNew(const std::string& target, unsigned bits, std::error_code& error);
bool saveWrite(SaveFile* file, std::string_view bytes, std::error_code& error);
// Flushes, syncs and puts into place; the SaveFile is released either way.
// A close that fails is a failed save.
bool saveCommit(SaveFileHandle file, std::error_code& error);
// Removes the temporary file and releases the SaveFile. A save in place has
// already emptied its target, so its copy of the old text stays.
void saveAbandon(SaveFileHandle file);
// The copy of the old text that the last save, failed in place, left behind,
// named from the working directory when it lies below it; empty when the
// last save left none.
std::string saveLeftCopy();
// The copies of the old text that earlier saves of the last saveBegin's file
// left behind, newest first, named as saveLeftCopy names them.
std::vector<std::string> saveEarlierCopies();
// The file as the last save left it: whole after a save that succeeded, part
// written after a save in place that failed; no path when the last save did
// not touch a file.
FileStamp saveStamp();
// Forgets what the last save left: its copy, the earlier copies and its
// stamp (for the one reset of program state).
void saveResultsReset();

// $TMPDIR, or /tmp when it is not set, without a slash at its end.
std::string temporaryDirectory();

// The text for an error, as the operating system words its error numbers.
std::string fileErrorText(const std::error_code& error);

// --- fault injection, for tests -------------------------------------------------

// A save in place opens the file, meets create, read, write, flush and close
// for the copy of the old text, then truncate, write, flush and close for the
// file itself.
enum class FileStep { open, read, close, create, write, flush, rename, truncate };
// The nth call (from 1) of that step, counted from now, fails with the error.
void fileFailAt(FileStep step, int nth, int error);
// Clears every injected failure.
void fileFaultsClear();
