/*
 * Settles, before the editor shows a named text, whether a file open elsewhere is opened anyway
 * and whether a kept recovery copy replaces its contents. The questions are built to fit one
 * screen row, and an accepted copy is read into TextList in place of the lines already there. If
 * that read fails, the error is shown, the partial text is dropped and the caller's routine reads
 * the file again. The second task, the listing of kept copies, only fills a vector of lines, which
 * the caller prints.
 */
#include "app/recovery_start.h"

#include <algorithm>
#include <string_view>

#include "app/app.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/dialog.h"
#include "console/console.h"
#include "console/process.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "platform/files.h"
#include "platform/recovery_store.h"

namespace {

// A question leaves two columns of row 25 for the cursor and the answer.
constexpr std::size_t QuestionRoom = ScreenColumns - 2;
// Caps the host name so that a long one leaves columns for the file name.
constexpr std::size_t HostRoom = 20;

// The name's end, where the file's own name is, when it is too long.
std::string shortened(const std::string& name, std::size_t room) {
  // With room 12, "/data/work/notes.txt" becomes "...notes.txt": three dots and the last 9
  // characters. With room for 3 or fewer there is no place for dots, and the bare end is kept.
  if (name.size() <= room) return name;
  if (room <= 3) return name.substr(name.size() - room);
  return "..." + name.substr(name.size() - (room - 3));
}

std::string withName(const std::string& head, const std::string& tail) {
  std::size_t used = head.size() + tail.size();
  // The sizes are unsigned, so a plain subtraction would wrap to a huge room when head and tail
  // already fill the row; room 0 leaves the name out.
  std::size_t room = used < QuestionRoom ? QuestionRoom - used : 0;
  return head + shortened(FileName, room) + tail;
}

std::string openAnywayQuestion(const OtherEditor& other) {
  std::string who = "MURVANE process " + std::to_string(other.process);
  if (!other.host.empty()) who += " on " + shortened(other.host, HostRoom);
  return withName("", " is open in " + who + ". Open it anyway (Y/N) ?");
}

std::string recoverQuestion(const KeptCopy& copy) {
  return withName("Unsaved ", " kept " + localTimeText(copy.modified) + ". Recover it (Y/N) ?");
}

bool readKeptCopy(const KeptCopy& copy, std::error_code& error) {
  TextFileHandle file = openTextRead(copy.copyPath, error);
  if (file == nullptr) return false;
  // The old text is given up only once the copy is open. Records go before the nodes, since the
  // nodes hold the pointers to them.
  releaseListLines(TextList);
  TextList->clear();
  std::error_code readError = readLines(file.get());
  std::error_code closeError = closeText(std::move(file));
  // A read error wins over a close error; when both are clear, this also clears the caller's
  // error.
  error = readError ? readError : closeError;
  setCurrentLine(TextList->head);
  // An empty copy gives no node, but the editor needs a current line. On a read error TextList may
  // hold part of the copy, which the caller must drop.
  if (CurrentLine == nullptr) CurrentLine = insertNewLine(at_end, ParagraphMark);
  return !error;
}

void showCopyError(const std::error_code& error) {
  DialogState state;
  openDialog(state, "", true);
  showErrorAndWait("RECOVER   ", readErrorText(error));
  closeDialog(state);
}

// For the list: no control character of a name reaches the terminal, and a
// name a shell would split is quoted.
std::string printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative and turn into "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

std::string shellWord(const std::string& text) {
  std::string word = printable(text);
  bool plain = std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:@%=").find(c) != std::string_view::npos ||
           static_cast<unsigned char>(c) >= 0x80;
  });
  // all_of is true for an empty word, so it needs its own test to come out as '' and not vanish
  // from the command.
  if (plain && !word.empty()) return word;
  std::string quoted = "'";
  // A quote inside single quotes has to close them, stand escaped and open them again: it's
  // becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void listCopy(const KeptCopy& copy, std::vector<std::string>& lines) {
  std::string program = copy.unixText ? "murvane -u " : "murvane ";
  if (!copy.hasRecord)
    lines.push_back("an unknown text (its record is missing)");
  else
    lines.push_back(copy.ofFile.empty() ? "a new text" : printable(copy.ofFile));
  std::string facts =
      "  kept " + localTimeText(copy.modified) + ", " + std::to_string(copy.size) + " bytes";
  // A live copy gets no command to open it, as its editor is still running.
  if (copy.live) {
    lines.push_back(facts + ", by MURVANE process " + std::to_string(copy.process) +
                    ", which is still running");
  } else if (copy.hasRecord && !copy.ofFile.empty()) {
    lines.push_back(facts);
    lines.push_back("  open it with: " + program + shellWord(copy.ofFile) +
                    " (and answer Y for this copy)");
  } else {
    lines.push_back(facts);
    // Without a file name to start from, the command names the copy itself.
    lines.push_back("  open it with: " + program + shellWord(copy.copyPath) +
                    (copy.hasRecord ? "" : " (or murvane -u, for Unix text)"));
  }
}

}  // namespace

bool hasKeptCopies(const std::string& name) {
  return !keptCopiesOf(name).empty();
}

bool askAboutKeptTexts(bool fileMissing, void (*readFileAgain)()) {
  if (FileName.empty()) {
    recoveryOpenText();
    return false;
  }
  std::vector<OtherEditor> others = otherEditorsOf(FileName);
  // exitSequence does not return, so N never reaches the copies. Only the first of several other
  // editors is named.
  if (!others.empty() && !askYesNo(openAnywayQuestion(others.front()))) exitSequence();
  for (const KeptCopy& copy : keptCopiesOf(FileName)) {
    // N moves on to the next copy and leaves this one as it is.
    if (!askYesNo(recoverQuestion(copy))) continue;
    std::error_code error;
    if (readKeptCopy(copy, error)) {
      adoptKeptCopy(copy);
      return true;
    }
    showCopyError(error);
    // Needed before the reread: for a missing file readFileAgain only inserts a new line, and what
    // was read of the copy would stay in the text.
    releaseListLines(TextList);
    TextList->clear();
    readFileAgain();
  }
  // Reached when no copy was taken. A missing name under -u arrives with fileMissing false and
  // goes on as a new text.
  if (fileMissing) {
    stdoutWriteLine(FileName + " not found !");
    endProgram(0);
  }
  recoveryOpenText();
  return false;
}

bool recoveryListing(std::vector<std::string>& lines) {
  std::string folder;
  std::error_code error;
  std::vector<KeptCopy> copies = everyCopy(folder, error);
  if (folder.empty()) {
    lines.push_back("murvane: no state folder for recovery copies: " + fileErrorText(error));
    return false;
  }
  if (copies.empty()) {
    lines.push_back("No recovery copies are kept in " + printable(folder) + ".");
    return true;
  }
  lines.push_back("Recovery copies kept in " + printable(folder) + ":");
  for (const KeptCopy& copy : copies) listCopy(copy, lines);
  return true;
}
