// Undo and redo: the history of the text's changes, step by step back to
// the text as it was loaded or started.
//
// A step is what a person thinks of as one change: a word typed with the
// blanks after it, a run of Backspaces or of Dels, one Enter, one bracketed
// paste, one margin change. Undoing a step gives back the text line for line
// (its soft breaks included), the margins, the cursor and the window's first
// line as they were before it; redoing it, as they were after it.
//
// Memory: the steps take at most HistoryReserve bytes plus a tenth of the
// text's own (its line records and list nodes); the oldest go first. A step
// of typing or deleting keeps the lines it touched as they were; a margin
// change keeps a byte per line, the old lines' lengths, since a re-wrap only
// moves the breaks. When the heap runs short the whole history gives its
// memory back rather than let an edit fail.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t HistoryReserve = 1024 * 1024;

// What one change made by a key is, for grouping changes into steps.
enum class EditKind : uint8_t {
  letter,  // a typed character other than a blank
  blank,
  backspace,
  del,
  enter,
};

// Around every change of typing, Backspace, Del and Enter: the line editor's
// state (CurrentLine, CursorCol, CursorRow) before the change and after it
// is what undo and redo give back.
void beginEdit(EditKind kind);
void endEdit();
// A key that is not an edit ends the step that the edits before it made.
void endEditRun();

// Around the re-wrap of the whole text after a margin was accepted: the
// margins before the dialog changed them, then the state after the redraw.
void beginLayoutChange(int16_t leftBefore, int16_t rightBefore);
void endLayoutChange();

// Undo and redo one step; false when there is none (or the history could no
// longer be trusted, and is gone). Modified follows: back at the text last
// saved or loaded it is false, anywhere else true. A margin change leaves it
// as it is, both ways, as the change itself does.
bool undoStep();
bool redoStep();

// The text as it is now has been saved.
void noteTextSaved();
// A new text (a load, the program's start): the history starts again, from
// a text that is as saved.
void resetHistory();
// The text's lines were given new list nodes (a failed load put the old
// text back): nodes the history remembers are gone.
void noteTextRelinked();

// For tests and the bench: the heap bytes the history holds (its steps and
// its work room), their bound for the text as it is now, and how many steps
// can be undone and redone.
std::size_t historyBytes();
std::size_t historyLimit();
std::size_t undoSteps();
std::size_t redoSteps();
