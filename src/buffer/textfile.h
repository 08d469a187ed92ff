// The text file format: one paragraph per file line, CR LF line ends, 1Ah
// ends the file; 8-bit characters, no translation. Or Unix text: UTF-8
// characters, LF line ends, no end-of-file byte.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "buffer/list.h"
#include "buffer/unix_text.h"
#include "platform/files.h"

// How the text's file is read and written: the native format, or Unix text.
struct TextFormat {
  bool unixText = false;               // UTF-8 characters, LF line ends, no end-of-file byte
  bool crlf = false;                   // Unix text whose first line end was CR LF
  bool bom = false;                    // Unix text that began with a UTF-8 byte order mark
  CodeTable codes = startCodeTable();  // Unix text: the text's own table
};

// readLines' result for a Unix text that holds something that cannot be
// edited; ReadRefusal says what and where.
enum class TextReadRefusal { refused = 1 };
template <>
struct std::is_error_code_enum<TextReadRefusal> : std::true_type {};
std::error_code make_error_code(TextReadRefusal refusal);
inline constexpr TextReadRefusal TextRefused = TextReadRefusal::refused;

// The state of the text's file: its format, and why the last read refused it.
struct TextFileState {
  TextFormat FileFormat;
  TextRefusal ReadRefusal;
};
extern TextFileState TextFileInfo;
inline constexpr TextFormat& FileFormat = TextFileInfo.FileFormat;
inline constexpr TextRefusal& ReadRefusal = TextFileInfo.ReadRefusal;

// Reads the file to its end, in FileFormat, and adds its paragraphs behind
// TextList's current node, each wrapped between the margins. Returns no
// error, a read error, or TextRefused; what was read so far stays in
// TextList. A Unix text read whole sets FileFormat's crlf and bom from the
// file, and its code table to the one the file made, which the screen then
// shows; a failed read leaves them as they were.
std::error_code readLines(TextFile* file);

// The code of a character typed or pasted into the text or a field, which
// no key gives: in Unix text its code in the text's table, or a free code
// given to it there, which the screen then shows; natively none. -1 with
// reason saying why ("U+4E2D takes two columns", "U+20AC is not in code
// page 437").
int typedCharacterCode(char32_t ch, std::string& reason);
// A code typed into the text: in Unix text, its character is now the text's.
void noteTyped(uint8_t code);

// A UTF-8 text (a file name) as codes of the text's table, for the screen
// and its fields: a character that cannot have a code becomes '?'.
// Natively the bytes are the codes.
std::string codesOfName(const std::string& name);
// The file name that codes of the text's table spell.
std::string nameOfCodes(std::string_view codes);

// Why a read failed, as a message shows it: the refusal, or the system's
// words for the error.
std::string readErrorText(const std::error_code& error);

// The file that a save writes, in FileFormat: natively the bytes of every
// line record of the list, from the first node to the last, one after the
// other.
std::string textBytes(const List* list);

// Hands the bytes of that file to put, piece by piece in order, and stops at
// the first piece put refuses; false then.
bool putTextBytes(const List* list, const std::function<bool(std::string_view)>& put);

// Writes the list's text to a save file in FileFormat; returns false with
// error set when a write fails.
bool writeLines(SaveFile* file, const List* list, std::error_code& error);

// Writes the list's text to a save file just begun (null when the begin
// failed) and puts it in place; on any failure the file is abandoned, so the
// old file stays as it was. Returns false with error set.
bool saveLines(SaveFileHandle file, const List* list, std::error_code& error);

// The lines of a text that is not one list as it stands (the emergency
// file's): next puts the next line's characters into line and returns true,
// or returns false after the last; state is next's own.
struct LineSource {
  bool (*next)(void* state, std::string_view& line);
  void* state;
};

// saveLines for the lines that lines gives, one at a time.
bool saveLinesFrom(SaveFileHandle file, LineSource lines, std::error_code& error);
