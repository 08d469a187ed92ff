// The recovery copy. While the text has unsaved changes, a copy of it in its
// own file format, so that it opens as a text, lies in the user's state
// folder, at most about a second behind the typing, beside a record of what
// it is the copy of. Whatever ends the program, SIGKILL and a power loss
// included, the copy is there at the next start; it goes when the text is
// saved, replaced by another, or left on purpose. The record, held while the
// program runs, also tells a second program on the same file that this one
// has it open.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

// A copy in the state folder, as its record tells it.
struct KeptCopy {
  std::string stem;      // its files' names in the state folder, without their endings
  std::string copyPath;  // the copy itself
  bool hasRecord = false;
  std::string ofFile;  // what it is the copy of: an absolute name; empty for a new text
  bool unixText = false;
  int64_t modified = 0;  // when it was written, in seconds since 1970
  int64_t size = 0;
  long process = 0;  // the program that wrote it, and where it ran
  std::string host;
  bool live = false;  // that program still runs
};

// A running program that has the same file open.
struct OtherEditor {
  long process = 0;
  std::string host;  // empty: this host
};

// Start values, with no file touched and nothing held; a copy being written
// is stopped.
void resetRecovery();
// Sets the console's wait hook, which writes the copies.
void startRecovery();
// Called at each wait for a key: starts a copy when one is due, and sees to
// the one under way. Returns how long the wait may last (console wait hook).
int recoveryWaitHook();

// Other running programs that have the file of that name open.
std::vector<OtherEditor> otherEditorsOf(const std::string& name);
// The copies of the file of that name that no running program holds, in the
// file format of this run, newest first.
std::vector<KeptCopy> keptCopiesOf(const std::string& name);
// Every copy in the state folder, by what it is of, newest first; empty with
// error set when there is no state folder.
std::vector<KeptCopy> everyCopy(std::string& folder, std::error_code& error);

// FileName is the text's file now: this run holds its record. At the start,
// after the questions about other programs and kept copies.
void recoveryOpenText();
// The text was read from that kept copy: it becomes this run's copy.
void adoptKeptCopy(const KeptCopy& copy);

// The text was saved (F2), or replaced by a file read (F3): the copy goes,
// and the record follows FileName.
void recoveryTextSaved();
void recoveryTextReplaced();
// The text is safe elsewhere, or given up on purpose: the copy goes.
void discardRecoveryCopy();
// The program ends: the record goes, and so does the copy unless the text
// still has changes that nobody answered for (then a last copy is made and
// kept for the next start).
void endRecovery();
