// The editor's keys, each once: its code, who handles it, and the line that
// F1 and --help show for it. The line editor returns the keys that the main
// loop handles and keeps the rest; the line editor and the main loop each
// bind a routine to every key of theirs, and the build checks both bindings
// against this table (line_editor.cc, app/main_loop.cc).
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "console/key_codes.h"

enum class KeyHandler : uint8_t {
  lineEditor,  // kept by the line editor
  lineEnds,    // moves along the line; at the line's end the main loop's
  mainLoop,    // returned by the line editor at once, for the main loop
  console,     // never a key: the console acts on it (a signal)
};

struct KeyEntry {
  std::string_view keys;          // one key, or several joined with ", "
  std::array<uint16_t, 2> codes;  // their codes in that order; 0 for none
  KeyHandler handler;
  std::string_view action;  // what they do, in plain ASCII
};

// Every key, in the order the help shows them, one row of the help each.
inline constexpr KeyEntry EditorKeys[] = {
    {"any character",
     {},
     KeyHandler::lineEditor,
     "is typed in at the cursor; the words wrap at the margins"},
    {"Backspace",
     {kbBackspace},
     KeyHandler::lineEditor,
     "deletes before the cursor; at the left margin joins lines"},
    {"Del",
     {kbDel},
     KeyHandler::lineEditor,
     "deletes under the cursor; at a paragraph's end joins lines"},
    {"Enter", {kbEnter}, KeyHandler::mainLoop, "breaks the paragraph at the cursor"},
    {"Left, Right",
     {kbLeft, kbRight},
     KeyHandler::lineEnds,
     "move a column along the line, and across its ends"},
    {"Up, Down",
     {kbUp, kbDown},
     KeyHandler::mainLoop,
     "move a line up or down, keeping the column where it can"},
    {"Home, End",
     {kbHome, kbEnd},
     KeyHandler::lineEditor,
     "go to the start or the end of the line"},
    {"PgUp, PgDn",
     {kbPgUp, kbPgDn},
     KeyHandler::mainLoop,
     "move 23 lines up or down, keeping the column where it can"},
    {"Ctrl-Home", {kbCtrlHome}, KeyHandler::mainLoop, "goes to the start of the text"},
    {"Ctrl-End", {kbCtrlEnd}, KeyHandler::mainLoop, "goes to the end of the text"},
    {"Alt-U", {kbAltU}, KeyHandler::lineEditor, "undoes the last change"},
    {"Alt-E", {kbAltE}, KeyHandler::lineEditor, "redoes the change last undone"},
    {"F1", {kbF1}, KeyHandler::mainLoop, "shows these keys; any key takes them away"},
    {"F2", {kbF2}, KeyHandler::mainLoop, "saves the text to a file"},
    {"F3", {kbF3}, KeyHandler::mainLoop, "loads a file in place of the text"},
    {"F5, F6",
     {kbF5, kbF6},
     KeyHandler::mainLoop,
     "set the left margin (1..79) or the right margin (2..80)"},
    {"F7", {kbF7}, KeyHandler::mainLoop, "searches for a string, from the cursor line on"},
    {"Alt-W",
     {kbAltW},
     KeyHandler::mainLoop,
     "searches for the last string again, after its last match"},
    {"ESC",
     {kbEsc},
     KeyHandler::mainLoop,
     "leaves the editor, asking first if the text is not saved"},
    {"Ctrl-C", {}, KeyHandler::console, "ends at once; unsaved changes go to an emergency file"},
    {"Ctrl-Z", {}, KeyHandler::console, "suspends the editor; fg brings it back"},
};

// The index in EditorKeys of the entry that holds a key's code; -1 for a key
// that the table does not name (a typed character, or a special key without
// a meaning, which the line editor drops).
constexpr int keyIndex(uint16_t code) {
  if (code == 0) return -1;
  for (int i = 0; i < static_cast<int>(std::size(EditorKeys)); ++i) {
    for (uint16_t c : EditorKeys[i].codes) {
      if (c == code) return i;
    }
  }
  return -1;
}

constexpr bool handledBy(uint16_t code, KeyHandler handler) {
  int i = keyIndex(code);
  return i >= 0 && EditorKeys[i].handler == handler;
}

// The keys that the main loop is handed: those it handles, and the moves
// along the line at the line's ends.
constexpr bool reachesMainLoop(uint16_t code) {
  return handledBy(code, KeyHandler::mainLoop) || handledBy(code, KeyHandler::lineEnds);
}
// The keys that the line editor acts on itself.
constexpr bool reachesLineEditor(uint16_t code) {
  return handledBy(code, KeyHandler::lineEditor) || handledBy(code, KeyHandler::lineEnds);
}

// The binding of key in a list of bindings, or null.
template <typename Binding, std::size_t N>
constexpr const Binding* bindingFor(const Binding (&bindings)[N], uint16_t key) {
  for (const Binding& binding : bindings) {
    if (binding.key == key) return &binding;
  }
  return nullptr;
}

// Whether bindings (records with a member key) bind exactly the table's keys
// for which reaches holds, each once.
template <typename Binding, std::size_t N>
constexpr bool bindsExactly(const Binding (&bindings)[N], bool (*reaches)(uint16_t)) {
  for (const KeyEntry& entry : EditorKeys) {
    for (uint16_t code : entry.codes) {
      if (code == 0 || !reaches(code)) continue;
      int bound = 0;
      for (const Binding& binding : bindings) bound += binding.key == code ? 1 : 0;
      if (bound != 1) return false;
    }
  }
  for (const Binding& binding : bindings) {
    if (!reaches(binding.key)) return false;
  }
  return true;
}

// Each code in one entry only, and an entry with codes has one for every
// name it shows (those without are typing and the signals).
constexpr bool keyTableWellFormed() {
  for (int i = 0; i < static_cast<int>(std::size(EditorKeys)); ++i) {
    const KeyEntry& entry = EditorKeys[i];
    int names = 1;
    for (char c : entry.keys) names += c == ',' ? 1 : 0;
    int codes = 0;
    for (uint16_t code : entry.codes) {
      if (code == 0) continue;
      ++codes;
      if (keyIndex(code) != i) return false;
    }
    if (codes != 0 && codes != names) return false;
  }
  return true;
}
static_assert(keyTableWellFormed(), "each key of the table has one code, in one entry");
