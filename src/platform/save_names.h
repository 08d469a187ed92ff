// The names of a save's own files, the lock that marks those of a live save,
// and the search of the next save for those that a killed or failed save
// left behind.
#pragma once

#include <string>
#include <vector>

enum class SaveKind {
  newText,  // a file being written: the new text before it takes the file's
            // name, or a copy of the old text not yet complete
  oldText,  // a complete copy of the old text, kept while a file is written in place
};

// The name a save's file of that kind gets from mkstemp beside the file, as
// a pattern ending in XXXXXX.
std::string saveFilePattern(const std::string& file, SaveKind kind);
// The same for a copy that cannot go beside the file, in the temporary
// directory, where the name also tells the file's folder; of kind newText.
std::string tempCopyPattern(const std::string& tempFolder, const std::string& file);
// The name a copy made under one of those patterns takes once it is
// complete: the same, of kind oldText.
std::string completeCopyName(const std::string& copy);

// Marks a file just made as a live save's: returns a descriptor that holds the
// lock until it is closed, or -1 where the file system has no locks.
int holdSaveLock(int fd);

// Finds the files of those patterns that earlier saves of file left beside
// it and in the temporary directory, and that no live save holds: removes
// those of kind newText and returns the copies of old texts, newest first.
std::vector<std::string> clearEarlierSaves(const std::string& file, const std::string& tempFolder);
