#include "buffer/textfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "buffer/line.h"
#include "platform/heap.h"
#include "terminal/code_chars.h"
#include "terminal/cp437.h"

// MURVANE_NO_SIMD builds the plain loop alone, so that a test can run it.
#if defined(__SSE2__) && !defined(MURVANE_NO_SIMD)
#define TEXTFILE_SSE2 1
#include <emmintrin.h>
#endif

TextFileState TextFileInfo;

namespace {

// A file line is laid out as it arrives, so that a line of any length is
// read whole without being held in memory at once. The lines come out as
// one reflowDown of the whole line and its mark would make them: every
// break is chosen within the first width characters of what is left, and
// the paragraph mark matters only for the last piece, which is no wider
// than a line.
constexpr std::size_t ReadPiece = 16 * 1024;

// The count of characters up to and with the last blank among the first n
// of text, or 0 when they hold none. Sixteen at a time from the end: the
// blank is a few characters back as a rule, and a loop that stops after a
// varying count of steps is what costs.
int blankEnd(const char* text, int n) {
#ifdef TEXTFILE_SSE2
  const __m128i blank = _mm_set1_epi8(' ');
  for (; n >= 16; n -= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + n - 16));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)));
    if (mask != 0) return n - 16 + 32 - __builtin_clz(mask);
  }
#endif
  while (n > 0 && text[n - 1] != ' ') --n;
  return n;
}

// lineKeep for a text of more than width characters.
int keepOfLonger(const char* text, int width) {
  if (text[width - 1] == ' ') return width > 1 ? width - 1 : width;
  int end = blankEnd(text, width - 1);
  return end == 0 ? width : end;
}

// Lays out whole lines from the front of pending while more than a line's
// width of it is at hand; returns the count of characters used.
std::size_t layOutFull(std::string_view pending, int width) {
  std::size_t used = 0;
  while (pending.size() - used > static_cast<std::size_t>(width)) {
    auto keep = static_cast<std::size_t>(keepOfLonger(pending.data() + used, width));
    insertNewLine(after_current, pending.substr(used, keep));
    used += keep;
  }
  return used;
}

// What is left of a file line holds at most width characters; with the mark
// it fits unless it fills the whole width.
void layOutLast(std::string_view rest, int width) {
  if (static_cast<int>(rest.size()) == width) {
    auto keep = static_cast<std::size_t>(lineKeep(rest, width));
    insertNewLine(after_current, rest.substr(0, keep));
    rest.remove_prefix(keep);
  }
  // At most width - 1 characters and the mark: a line record's worth.
  char last[LineCapacity];
  std::memcpy(last, rest.data(), rest.size());
  std::memcpy(last + rest.size(), "\r\n", 2);
  insertNewLine(after_current, std::string_view(last, rest.size() + 2));
}

// Lays out the front of part behind the characters that carry holds (at most
// width of them, from the end of an earlier buffer), copying only what makes
// lines with them; returns how many characters of part it used up. Either
// carry or the rest of part is empty afterwards.
std::size_t layOutCarry(std::string& carry, std::string_view part, int width) {
  const auto limit = static_cast<std::size_t>(width) + 1;
  std::size_t used = 0;
  while (!carry.empty() && used < part.size()) {
    std::size_t old = carry.size();
    std::size_t take = std::min(part.size() - used, limit - old);
    carry.append(part.data() + used, take);
    std::size_t laidOut = layOutFull(carry, width);
    if (laidOut >= old) {
      // The carry's own characters are laid out: on from the buffer.
      used += laidOut - old;
      carry.clear();
    } else if (laidOut == 0) {
      used += take;  // part is used up, and all of it waits in the carry
    } else {
      carry.resize(old);
      carry.erase(0, laidOut);
    }
  }
  return used;
}

// A file line, laid out as it lies in the file's buffer: only where it goes
// on past the end of the buffer are the characters of its unfinished last
// line copied aside, into carry.
void readParagraph(TextFile* file, std::string& carry, int width) {
  carry.clear();
  std::string_view part;
  for (bool ended = false; !ended;) {
    part = textLinePart(file, ended);
    std::size_t used = layOutCarry(carry, part, width);
    if (carry.empty()) used += layOutFull(part.substr(used), width);
    part.remove_prefix(used);
    textTake(file, used);
    if (!ended) {
      carry.append(part);
      textTake(file, part.size());
    }
  }
  layOutLast(carry.empty() ? part : std::string_view(carry), width);
  textSkipLine(file);
}

// The characters of a Unix text line decoded so far, straight from the
// file's buffer; one serves a whole read. Before a piece is decoded, fewer
// than a piece and a line's width of characters wait in it, and a piece adds
// at most one character for each of its bytes, so it never runs over.
struct UnixPiece {
  std::string codes = std::string(2 * ReadPiece + LineCapacity, '\0');
  std::size_t size = 0;
};

// The same for a line of Unix text, decoded piece by piece as it arrives.
bool readUnixParagraph(TextFile* file, UnixPiece& piece, int width, UnixDecoder& decoder) {
  piece.size = 0;
  std::size_t used = 0;
  for (std::string_view bytes; !(bytes = textBuffered(file)).empty();) {
    bytes = bytes.substr(0, ReadPiece);
    Decoded decoded = decodeUnixChars(bytes, piece.codes.data() + piece.size, decoder);
    if (decoded.refused) return false;
    textTake(file, decoded.taken);
    piece.size += decoded.written;
    used += layOutFull(std::string_view(piece.codes.data(), piece.size).substr(used), width);
    if (used >= ReadPiece) {
      std::memmove(piece.codes.data(), piece.codes.data() + used, piece.size - used);
      piece.size -= used;
      used = 0;
    }
    if (decoded.taken < bytes.size()) break;  // at the LF
  }
  bool lfNext = !textAtEnd(file);
  textSkipLine(file);
  if (!endUnixLine(lfNext, decoder)) return false;
  layOutLast(std::string_view(piece.codes.data(), piece.size).substr(used), width);
  return true;
}

// Gives the codes of the lines after from, up to TextList's current node,
// their new ones.
void recode(const ListNode* from, const uint8_t map[256]) {
  const ListNode* last = TextList->current();
  ListNode* node = from == nullptr ? TextList->head : from->next;
  for (; node != nullptr; node = node->next) {
    LineStr* line = node->item;
    for (int i = 0; i < line->length; ++i)
      line->chars[i] = static_cast<char>(map[static_cast<uint8_t>(line->chars[i])]);
    if (node == last) break;
  }
}

std::error_code readUnixLines(TextFile* file) {
  textUnixLines(file);
  const int width = LineWidth();
  UnixPiece piece;
  UnixDecoder decoder;
  const ListNode* before = TextList->current();
  while (!textAtEnd(file)) {
    if (!readUnixParagraph(file, piece, width, decoder)) {
      ReadRefusal = decoder.refusal;
      // A read error cuts the text short where it happens: that is the fault.
      return textError(file) ? textError(file) : make_error_code(TextRefused);
    }
  }
  if (textError(file)) return textError(file);
  uint8_t map[256];
  if (settleCodes(decoder.table, map)) recode(before, map);
  FileFormat.crlf = decoder.crlf;
  FileFormat.bom = decoder.bom;
  FileFormat.codes = decoder.table;
  showCodeTable(FileFormat.codes);
  return {};
}

// The file bytes of one line record in Unix text.
void appendUnixLine(std::string& out, std::string_view line) {
  bool paragraph = hasParagraphMark(line);
  appendUnixChars(out, paragraph ? line.substr(0, line.size() - 2) : line, FileFormat.codes);
  if (paragraph) out += FileFormat.crlf ? "\r\n" : "\n";
}

const char* const ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t WritePiece = 64 * 1024;

// Hands the file's bytes for the lines that next gives to put, in order:
// natively each line as it stands, in Unix text pieces of some WritePiece
// bytes. Stops at the first piece put refuses.
template <typename Next, typename Put>
bool putFileBytes(Next next, Put put) {
  std::string_view line;
  if (!FileFormat.unixText) {
    while (next(line)) {
      if (!put(line)) return false;
    }
    return true;
  }
  std::string piece = FileFormat.bom ? ByteOrderMark : "";
  piece.reserve(WritePiece + 4 * LineCapacity);
  while (next(line)) {
    appendUnixLine(piece, line);
    if (piece.size() >= WritePiece) {
      if (!put(std::string_view(piece))) return false;
      piece.clear();
    }
  }
  return put(std::string_view(piece));
}

template <typename Put>
bool putListBytes(const List* list, Put put) {
  const ListNode* node = list->head;
  auto next = [&node](std::string_view& line) {
    if (node == nullptr) return false;
    line = lineView(node);
    node = node->next;
    return true;
  };
  return putFileBytes(next, put);
}

bool commitWritten(SaveFileHandle file, bool written, std::error_code& error) {
  if (!written) {
    saveAbandon(std::move(file));
    return false;
  }
  return saveCommit(std::move(file), error);
}

struct TextReadCategory : std::error_category {
  const char* name() const noexcept override { return "murvane text"; }
  // The words depend on what was refused where: readErrorText gives them.
  std::string message(int) const override { return "Text refused"; }
};

}  // namespace

namespace {

// The records and nodes of a big text come from a region that the heap
// makes ready for them while they are read (heapExpect). Its size is a
// guess from the file's size: room for the lines of a text whose lines are
// only half full, twice those of full ones, which costs only address space;
// what the text does not use is given back at the end, and a text that needs
// more takes it as any other. A small text is read without one.
constexpr std::size_t ExpectFrom = 4 * 1024 * 1024;

struct ExpectedLines {
  bool expecting = false;
  ExpectedLines(const TextFile* file, int width) {
    auto bytes = static_cast<std::size_t>(std::max<int64_t>(textStamp(file).size, 0));
    std::size_t lines = bytes / static_cast<std::size_t>(std::max(width / 2, 1)) + 1;
    std::size_t memory = lines * (sizeof(LineStr) + sizeof(ListNode));
    if (memory < ExpectFrom) return;
    heapExpect(memory);
    expecting = true;
  }
  ~ExpectedLines() {
    if (expecting) heapExpectEnd();
  }
  ExpectedLines(const ExpectedLines&) = delete;
  ExpectedLines& operator=(const ExpectedLines&) = delete;
};

}  // namespace

std::error_code readLines(TextFile* file) {
  ExpectedLines expected(file, LineWidth());
  if (FileFormat.unixText) return readUnixLines(file);
  const int width = LineWidth();
  std::string carry;
  carry.reserve(2 * LineCapacity);
  while (!textAtEnd(file)) readParagraph(file, carry, width);
  return textError(file);
}

int typedCharacterCode(char32_t ch, std::string& reason) {
  if (FileFormat.unixText) {
    TextRefusal::Kind why = TextRefusal::Kind::noCode;
    int code = codeFor(FileFormat.codes, ch, why);
    if (code < 0) {
      reason = characterRefusal(why, ch);
    } else {
      setCodeCharacter(static_cast<uint8_t>(code), ch);
    }
    return code;
  }
  // The glyphs of the control codes are shown, but those codes are keys.
  reason = characterName(ch) +
           (isCp437Glyph(ch) ? " is a control code in code page 437" : " is not in code page 437");
  return -1;
}

void noteTyped(uint8_t code) {
  if (FileFormat.unixText) noteTypedCode(FileFormat.codes, code);
}

std::string codesOfName(const std::string& name) {
  if (!FileFormat.unixText) return name;
  std::string codes;
  std::string reason;
  for (std::size_t i = 0; i < name.size();) {
    char32_t ch = 0;
    std::size_t n = utf8CharAt(name, i, ch);
    int code = n == 0 ? -1 : static_cast<unsigned char>(name[i]);
    if (n > 1 || (n == 1 && ch >= 0x7F)) code = typedCharacterCode(ch, reason);
    codes += code < 0 ? '?' : static_cast<char>(code);
    i += std::max<std::size_t>(n, 1);
  }
  return codes;
}

std::string nameOfCodes(std::string_view codes) {
  if (!FileFormat.unixText) return std::string(codes);
  std::string name;
  appendUnixChars(name, codes, FileFormat.codes);
  return name;
}

std::error_code make_error_code(TextReadRefusal refusal) {
  static const TextReadCategory category;
  return std::error_code(static_cast<int>(refusal), category);
}

std::string readErrorText(const std::error_code& error) {
  return error == TextRefused ? refusalText(ReadRefusal) : fileErrorText(error);
}

std::string textBytes(const List* list) {
  std::string bytes;
  putListBytes(list, [&bytes](std::string_view piece) {
    bytes += piece;
    return true;
  });
  return bytes;
}

bool putTextBytes(const List* list, const std::function<bool(std::string_view)>& put) {
  return putListBytes(list, put);
}

bool writeLines(SaveFile* file, const List* list, std::error_code& error) {
  return putListBytes(
      list, [file, &error](std::string_view piece) { return saveWrite(file, piece, error); });
}

bool saveLines(SaveFileHandle file, const List* list, std::error_code& error) {
  if (file == nullptr) return false;
  bool written = writeLines(file.get(), list, error);
  return commitWritten(std::move(file), written, error);
}

bool saveLinesFrom(SaveFileHandle file, LineSource lines, std::error_code& error) {
  if (file == nullptr) return false;
  auto next = [lines](std::string_view& line) { return lines.next(lines.state, line); };
  SaveFile* save = file.get();
  bool written = putFileBytes(
      next, [save, &error](std::string_view piece) { return saveWrite(save, piece, error); });
  return commitWritten(std::move(file), written, error);
}
