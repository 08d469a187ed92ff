#include "buffer/textfile.h"

#include "buffer/line.h"
#include "reflow/reflow.h"

TextFormat FileFormat;

namespace {

// A file line is laid out as it arrives, so that a line of any length is
// read whole without being held in memory at once. The lines come out as
// one reflowDown of the whole line and its mark would make them: every
// break is chosen within the first width characters of what is left, and
// only the last piece, shorter than the width, needs to see the line end.
constexpr std::size_t ReadPiece = 16 * 1024;

void appendLine(std::string_view text) {
  safeNewStr82(NewLinePtr);
  setStr82(NewLinePtr, text);
  TextList->insert(after_current, NewLinePtr);
}

// Lays out whole lines from the front of pending while more than a line's
// width of it is at hand; returns the count of characters used.
std::size_t layOutFull(std::string_view pending, int width) {
  std::size_t used = 0;
  while (pending.size() - used > static_cast<std::size_t>(width)) {
    std::string_view rest = pending.substr(used);
    auto keep = static_cast<std::size_t>(lineKeep(rest, width));
    appendLine(rest.substr(0, keep));
    used += keep;
  }
  return used;
}

void readParagraph(TextFile* file, std::string& pending, int width) {
  pending.clear();
  std::size_t used = 0;
  while (!textAtLineEnd(file)) {
    textReadLine(file, pending, ReadPiece);
    used += layOutFull(std::string_view(pending).substr(used), width);
    if (used >= ReadPiece) {
      pending.erase(0, used);
      used = 0;
    }
  }
  textSkipLine(file);
  std::string_view rest = std::string_view(pending).substr(used);
  // What is left holds at most width characters; with the mark it fits
  // unless it fills the whole width.
  if (static_cast<int>(rest.size()) == width) {
    appendLine(rest.substr(0, lineKeep(rest, width)));
    rest.remove_prefix(lineKeep(rest, width));
  }
  std::string last(rest);
  last += ParagraphMark;
  appendLine(last);
}

}  // namespace

int readLines(TextFile* file) {
  const int width = LineWidth();
  std::string pending;
  pending.reserve(ReadPiece + 256);
  while (!textAtEnd(file)) readParagraph(file, pending, width);
  return textError(file);
}

std::string textBytes(const List* list) {
  std::string bytes;
  for (const ListNode* node = list->head; node != nullptr; node = node->next) {
    bytes += lineView(node);
  }
  return bytes;
}

bool writeLines(SaveFile* file, const List* list, int& error) {
  for (const ListNode* node = list->head; node != nullptr; node = node->next) {
    if (!saveWrite(file, lineView(node), error)) return false;
  }
  return true;
}

bool saveLines(SaveFile* file, const List* list, int& error) {
  if (file == nullptr) return false;
  if (!writeLines(file, list, error)) {
    saveAbandon(file);
    return false;
  }
  return saveCommit(file, error);
}
