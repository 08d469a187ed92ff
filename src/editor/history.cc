#include "editor/history.h"

#include <algorithm>
#include <new>
#include <string>

#include "buffer/line.h"
#include "console/console.h"
#include "editor/heap_bytes.h"
#include "editor/line_journal.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "editor/window.h"
#include "platform/heap.h"
#include "reflow/reflow.h"

namespace {

// --- steps -------------------------------------------------------------------

// Where the cursor stood: the index of its line from 0, its column and row.
// The window's first line is the line row - 1 lines before it.
struct CursorPlace {
  std::size_t line = 0;
  int16_t column = 1;
  int16_t row = 1;
};

enum class StepKind : uint8_t {
  lines,   // lines first .. first + count - 1 stand in place of others
  layout,  // the whole text laid out between other margins
};

// A step holds the side of its change that is not in the text now: the old
// lines while it is done, the new ones once it is undone, and swaps them on
// each undo and redo. A margin change holds the lengths of the other
// layout's lines instead, a byte each: a re-wrap keeps every character.
struct Step {
  Step* older = nullptr;
  Step* newer = nullptr;
  uint64_t serial = 0;  // the state of the text once the step is done
  StepKind kind = StepKind::lines;
  bool open = false;  // still taking the edits of its run
  bool pasted = false;
  EditKind lastEdit = EditKind::letter;
  std::size_t first = 0;       // lines: the first line of the range
  std::size_t count = 0;       // lines in the text now: the range's, or the text's
  uint64_t hash = 0;           // lines: of the range as it is now, once closed
  std::size_t characters = 0;  // layout: the text's characters, both ways
  int16_t leftBefore = 1;
  int16_t rightBefore = 80;
  int16_t leftAfter = 1;
  int16_t rightAfter = 80;
  CursorPlace before;
  CursorPlace after;
  HeapBytes stored;
};

// A layout line length: the line's characters, its paragraph mark included,
// and the top bit when it ends a paragraph.
constexpr uint8_t ParagraphBit = 0x80;

// No state of the text: the one saved can no longer be reached.
constexpr uint64_t NoState = UINT64_MAX;

Step* Oldest = nullptr;
Step* Newest = nullptr;
Step* Applied = nullptr;  // the last step done; null: none is
uint64_t NextSerial = 1;
uint64_t BaseSerial = 0;   // the state before the oldest step
uint64_t SavedSerial = 0;  // the state last saved or loaded
std::size_t StepBytes = 0;
// Inside an undo, a redo or a change of the steps: the shortage hook must
// not take them away then.
bool Busy = false;

// A line whose index is known, to count others from; it holds only while
// the text has as many lines as then (every change the history makes sets
// it again).
ListNode* KnownNode = nullptr;
std::size_t KnownIndex = 0;
std::size_t KnownCount = 0;

// The edit being made.
bool Editing = false;
bool EditJoins = false;
bool EditPasted = false;
EditKind EditNow = EditKind::letter;
std::size_t EditFirst = 0;
CursorPlace EditBefore;

// The side of a step that an undo or a redo takes out of the text, until
// the step holds it (a halt in between leaves it here, for the next start).
HeapBytes Swapped;

// The margin change being made.
bool LayoutPending = false;
HeapBytes LayoutLengths;
std::size_t LayoutCharacters = 0;
CursorPlace LayoutBefore;
int16_t LayoutLeft = 1;
int16_t LayoutRight = 80;

std::size_t stepBytes(const Step* step) {
  return sizeof(Step) + step->stored.capacity;
}

uint64_t currentSerial() {
  return Applied != nullptr ? Applied->serial : BaseSerial;
}

Step* newStep(StepKind kind) {
  void* block = heapAllocateSpare(sizeof(Step));
  if (block == nullptr) return nullptr;
  Step* step = new (block) Step;
  step->kind = kind;
  step->serial = NextSerial++;
  return step;
}

void freeStep(Step* step) {
  releaseBytes(step->stored);
  step->~Step();
  heapReleaseSpare(step, sizeof(Step));
}

void linkNewest(Step* step) {
  step->older = Newest;
  if (Newest != nullptr) {
    Newest->newer = step;
  } else {
    Oldest = step;
  }
  Newest = Applied = step;
  StepBytes += stepBytes(step);
}

void unlink(Step* step) {
  (step->older != nullptr ? step->older->newer : Oldest) = step->newer;
  (step->newer != nullptr ? step->newer->older : Newest) = step->older;
  StepBytes -= stepBytes(step);
  freeStep(step);
}

// The oldest step is done: the state after it becomes the first one.
void dropOldest() {
  Step* step = Oldest;
  if (SavedSerial == BaseSerial) SavedSerial = NoState;
  BaseSerial = step->serial;
  if (Applied == step) Applied = nullptr;
  unlink(step);
}

// The newest step is undone: it can no longer be redone.
void dropNewest() {
  Step* step = Newest;
  if (SavedSerial == step->serial) SavedSerial = NoState;
  unlink(step);
}

void discardRedo() {
  while (Newest != nullptr && Newest != Applied) dropNewest();
}

// Gives every step back. The text as it is becomes the first state; it is
// the saved one when it was before (and the text did not change since).
void forgetSteps(bool textChanged) {
  bool savedHere = !textChanged && SavedSerial == currentSerial();
  while (Oldest != nullptr) unlink(Oldest);
  Applied = nullptr;
  BaseSerial = NextSerial++;
  SavedSerial = savedHere ? BaseSerial : NoState;
  KnownNode = nullptr;
}

void forgetLayout() {
  LayoutPending = false;
  releaseBytes(LayoutLengths);
}

void fitHistory() {
  std::size_t limit = historyLimit();
  while (historyBytes() > limit) {
    if (Applied != nullptr) {
      dropOldest();
    } else if (Newest != nullptr) {
      dropNewest();
    } else {
      break;
    }
  }
}

// Whether the text differs from the one last saved, as the steps between
// the two tell: a margin change does not count.
bool differsFromSaved() {
  uint64_t now = currentSerial();
  if (SavedSerial == NoState) return true;
  uint64_t low = std::min(now, SavedSerial);
  uint64_t high = std::max(now, SavedSerial);
  for (const Step* step = Oldest; step != nullptr; step = step->newer) {
    uint64_t before = step->older != nullptr ? step->older->serial : BaseSerial;
    if (before >= low && step->serial <= high && step->kind == StepKind::lines) return true;
  }
  return false;
}

// When the heap runs short, the history gives its memory back, unless it is
// in the middle of using it.
bool giveBackMemory() {
  if (Busy || Journal.busy) return false;
  bool held = historyBytes() > 0;
  // Between edits the journal only keeps its room; in one, the edit can no
  // longer be told.
  abandonJournal();
  forgetLayout();
  forgetSteps(Editing);
  return held;
}

// --- finding lines -------------------------------------------------------------

void setKnown(ListNode* node, std::size_t index) {
  KnownNode = node;
  KnownIndex = index;
  KnownCount = TextList->count;
}

bool knownHolds() {
  return KnownNode != nullptr && KnownCount == TextList->count;
}

// The index of a line, counted out from it to whichever of the known line,
// the head and the tail is nearest.
std::size_t indexOf(const ListNode* node) {
  bool known = knownHolds();
  if (known && node == KnownNode) return KnownIndex;
  const ListNode* back = node;
  const ListNode* ahead = node;
  for (std::size_t k = 1;; ++k) {
    back = back->prev;
    if (back == nullptr) return k - 1;
    if (known && back == KnownNode) return KnownIndex + k;
    ahead = ahead->next;
    if (ahead == nullptr) return TextList->count - k;
    if (known && ahead == KnownNode) return KnownIndex - k;
  }
}

// The line with an index, or null past the text's end.
ListNode* lineWithIndex(std::size_t index) {
  std::size_t count = TextList->count;
  if (index >= count) return nullptr;
  ListNode* node = TextList->head;
  std::size_t at = 0;
  std::size_t distance = index;
  if (count - 1 - index < distance) {
    node = TextList->tail;
    at = count - 1;
    distance = count - 1 - index;
  }
  if (knownHolds() && std::max(KnownIndex, index) - std::min(KnownIndex, index) < distance) {
    node = KnownNode;
    at = KnownIndex;
  }
  for (; at < index; ++at) node = node->next;
  for (; at > index; --at) node = node->prev;
  return node;
}

uint64_t hashLine(uint64_t hash, std::string_view text) {
  constexpr uint64_t Prime = 0x100000001b3;
  hash = (hash ^ text.size()) * Prime;
  for (char ch : text) hash = (hash ^ static_cast<uint8_t>(ch)) * Prime;
  return hash;
}

constexpr uint64_t HashStart = 0xcbf29ce484222325;

// The hash of count lines from node on, and the bytes they take packed.
uint64_t hashLines(const ListNode* node, std::size_t count, std::size_t& packed) {
  uint64_t hash = HashStart;
  packed = 0;
  for (std::size_t i = 0; i < count && node != nullptr; ++i, node = node->next) {
    hash = hashLine(hash, lineView(node));
    packed += 1 + lineView(node).size();
  }
  return hash;
}

// The open step's run is over: its lines as they are now are what an undo
// will find there.
void closeStep(Step* step, std::size_t firstNow) {
  step->open = false;
  std::size_t packed = 0;
  step->hash = hashLines(lineWithIndex(firstNow), step->count, packed);
  StepBytes -= stepBytes(step);
  fitBytes(step->stored);
  StepBytes += stepBytes(step);
}

void closeOpenStep() {
  if (Newest != nullptr && Newest->open) closeStep(Newest, Newest->first);
}

// --- recording an edit -------------------------------------------------------------

bool joinsRun(const Step& open, EditKind kind, bool pasted) {
  if (open.kind != StepKind::lines) return false;
  if (pasted || open.pasted) return pasted && open.pasted;
  switch (kind) {
    case EditKind::letter:
      return open.lastEdit == EditKind::letter;
    case EditKind::blank:
      return open.lastEdit == EditKind::letter || open.lastEdit == EditKind::blank;
    case EditKind::backspace:
    case EditKind::del:
      return open.lastEdit == kind;
    case EditKind::enter:
      return false;
  }
  return false;
}

// The lines the edit has put in place of the old ones: how many, and
// whether they are the old ones unchanged.
std::size_t newLineCount(bool& unchanged) {
  std::size_t count = 0;
  std::size_t offset = 0;
  unchanged = true;
  ListNode* end = journalEnd();
  for (ListNode* node = journalFirst(); node != end; node = node->next, ++count) {
    if (count >= Journal.lines || nextLine(Journal.texts, offset) != lineView(node))
      unchanged = false;
  }
  if (count != Journal.lines) unchanged = false;
  return count;
}

void stampStep(Step* step, const CursorPlace& after) {
  step->after = after;
  step->lastEdit = EditNow;
  step->pasted = EditPasted;
}

bool addLinesStep(std::size_t newCount, const CursorPlace& after) {
  discardRedo();
  Step* step = newStep(StepKind::lines);
  if (step == nullptr) return false;
  if (!appendBytes(step->stored, Journal.texts.data, Journal.texts.size)) {
    freeStep(step);
    return false;
  }
  step->first = EditFirst;
  step->count = newCount;
  step->before = EditBefore;
  step->open = true;
  stampStep(step, after);
  linkNewest(step);
  return true;
}

// The edit goes into the open step: the two changes become one, over the
// lines that either touched. The lines the edit touched outside the step's
// range were as the step found them, so they go to the step's old lines.
bool mergeIntoOpen(Step* step, std::size_t newCount, const CursorPlace& after) {
  std::size_t f = step->first, c = step->count;
  std::size_t g = EditFirst, a = Journal.lines;
  if (g > f + c || f > g + a) {
    // Apart from the step: its lines moved by what the edit added.
    closeStep(step, g + a < f ? f - a + newCount : f);
    return addLinesStep(newCount, after);
  }
  std::size_t before = g < f ? f - g : 0;
  std::size_t behind = g + a > f + c ? f + c - g : a;
  std::size_t beforeEnd = lineOffset(Journal.texts, before);
  std::size_t behindStart = lineOffset(Journal.texts, behind);
  StepBytes -= stepBytes(step);
  bool kept;
  if (before == 0) {
    kept = appendBytes(step->stored, Journal.texts.data + behindStart,
                       Journal.texts.size - behindStart);
  } else {
    HeapBytes joined;
    kept = reserveBytes(joined, beforeEnd + step->stored.size + Journal.texts.size - behindStart) &&
           appendBytes(joined, Journal.texts.data, beforeEnd) &&
           appendBytes(joined, step->stored.data, step->stored.size) &&
           appendBytes(joined, Journal.texts.data + behindStart, Journal.texts.size - behindStart);
    if (kept) {
      releaseBytes(step->stored);
      step->stored = joined;
    } else {
      releaseBytes(joined);
    }
  }
  StepBytes += stepBytes(step);
  if (!kept) return false;
  step->first = std::min(f, g);
  step->count = std::max(f + c, g + a) - step->first - a + newCount;
  stampStep(step, after);
  return true;
}

// --- undo and redo -------------------------------------------------------------------

void restoreCursor(const CursorPlace& place, bool clear) {
  std::size_t line = std::min(place.line, TextList->count - 1);
  setCurrentLine(lineWithIndex(line));
  setKnown(CurrentLine, line);
  CursorCol = place.column;
  CursorRow = static_cast<int16_t>(
      std::clamp<std::size_t>(place.row, 1, std::min<std::size_t>(line + 1, WindowRows)));
  if (clear) clearWindow();
  redrawFrom(1);
}

// Puts the step's stored lines in place of its range and keeps the range's
// lines in their stead.
bool swapLines(Step& step) {
  std::size_t count = TextList->count;
  if (step.first > count || step.count > count - step.first) return false;
  ListNode* node = lineWithIndex(step.first);
  ListNode* last = node != nullptr ? node->prev : TextList->tail;
  if (step.first == 0) last = nullptr;
  std::size_t packed = 0;
  if (hashLines(node, step.count, packed) != step.hash) return false;
  HeapBytes& now = Swapped;
  if (!reserveBytes(now, packed)) return false;
  for (const ListNode* n = node; now.size < packed; n = n->next) appendLine(now, lineView(n));

  // The lines to add come first, and empty: running out of memory for one
  // of them leaves the text as it was, as an empty soft line adds nothing to
  // it (emergency file). Every line is then written without another block.
  std::size_t storedLines = 0;
  for (std::size_t offset = 0; offset < step.stored.size; ++storedLines)
    nextLine(step.stored, offset);
  std::size_t left = step.count;
  for (; left < storedLines; ++left) {
    if (node != nullptr) {
      TextList->set_current(node);
      node = insertNewLine(before_current, "");
    } else {
      node = insertNewLine(at_end, "");
    }
  }
  std::size_t written = 0;
  uint64_t hash = HashStart;
  for (std::size_t offset = 0; offset < step.stored.size; ++written, --left) {
    std::string_view text = nextLine(step.stored, offset);
    hash = hashLine(hash, text);
    setLineText(node, text);
    last = node;
    node = node->next;
  }
  for (; left > 0; --left) {
    ListNode* next = node->next;
    // The list finds the node it is to take out at once when it is current.
    TextList->set_current(node);
    removeTextLine(node);
    node = next;
  }
  StepBytes -= stepBytes(&step);
  releaseBytes(step.stored);
  step.stored = now;
  now = HeapBytes{};
  StepBytes += stepBytes(&step);
  step.count = written;
  step.hash = hash;
  if (last != nullptr) {
    setKnown(last, step.first + written - 1);
  } else {
    KnownNode = nullptr;
  }
  return true;
}

// The layout of every line now, a byte each; false when there is no memory
// for it. characters receives the text's characters.
bool takeLayout(HeapBytes& lengths, std::size_t& characters) {
  if (!reserveBytes(lengths, TextList->count)) return false;
  characters = 0;
  for (const ListNode* node = TextList->head; node != nullptr; node = node->next) {
    std::string_view text = lineView(node);
    characters += text.size();
    lengths.data[lengths.size++] =
        static_cast<uint8_t>(text.size() | (hasParagraphMark(text) ? ParagraphBit : 0));
  }
  return true;
}

// The position in the text just after the next line that ends a paragraph
// from line i on, or the end of the text when none does.
std::size_t nextParagraphEnd(const HeapBytes& lengths, std::size_t& i, std::size_t& position) {
  while (i < lengths.size) {
    uint8_t length = lengths.data[i++];
    position += length & ~ParagraphBit;
    if (length & ParagraphBit) return position;
  }
  return SIZE_MAX;
}

// Both layouts end their paragraphs at the same characters.
bool sameParagraphs(const HeapBytes& a, const HeapBytes& b) {
  std::size_t i = 0, j = 0, atA = 0, atB = 0;
  for (;;) {
    std::size_t endA = nextParagraphEnd(a, i, atA);
    if (endA != nextParagraphEnd(b, j, atB)) return false;
    if (endA == SIZE_MAX) return true;
  }
}

// Lays the text's characters out again in lines of the given lengths, as a
// margin change does: the old lines wait in ScratchList, and each new line is
// made of their characters; an old line goes back to the heap once its last
// character is in a new line. Until then, the part of it that no new line
// holds yet stands for it (ReflowInFlight), so that running out of memory
// halfway keeps every character once (emergency file).
void relayOut(const HeapBytes& lengths) {
  swapTextAndScratch();
  Rebuilding = TextRebuild::relaying;
  static std::string line;
  ListNode* old = ScratchList->first();
  std::size_t taken = 0;  // characters of old's line already in new lines
  for (std::size_t i = 0; i < lengths.size; ++i) {
    const std::size_t length = lengths.data[i] & ~ParagraphBit;
    ListNode* from = old;
    line.clear();
    while (line.size() < length) {
      std::string_view rest = lineView(old).substr(taken);
      std::size_t part = std::min(rest.size(), length - line.size());
      line.append(rest.substr(0, part));
      taken += part;
      if (taken == lineView(old).size()) {
        old = old->next;
        taken = 0;
      }
    }
    insertNewLine(at_end, line);
    for (; from != old; from = from->next) releaseNodeLine(from);
    ReflowInFlight = taken > 0 ? LineInFlight{old, lineView(old).substr(taken)} : LineInFlight{};
  }
  // Empty old lines after the last character (a full soft line at the text's
  // end has an empty one after it).
  for (; old != nullptr; old = old->next) releaseNodeLine(old);
  ReflowInFlight = {};
  ScratchList->clear();
  Rebuilding = TextRebuild::none;
}

bool swapLayout(Step& step, int16_t left, int16_t right) {
  if (TextList->count != step.count) return false;
  HeapBytes& now = Swapped;
  std::size_t characters = 0;
  if (!takeLayout(now, characters)) return false;
  if (characters != step.characters || !sameParagraphs(now, step.stored)) {
    releaseBytes(now);
    return false;
  }
  LeftMargin = left;
  RightMargin = right;
  relayOut(step.stored);
  StepBytes -= stepBytes(&step);
  releaseBytes(step.stored);
  step.stored = now;
  now = HeapBytes{};
  StepBytes += stepBytes(&step);
  step.count = TextList->count;
  setKnown(TextList->head, 0);
  return true;
}

// Undoes (back) or redoes one step.
bool applyStep(Step* step, bool back) {
  Busy = true;
  bool done = step->kind == StepKind::layout
                  ? swapLayout(*step, back ? step->leftBefore : step->leftAfter,
                               back ? step->rightBefore : step->rightAfter)
                  : swapLines(*step);
  Busy = false;
  // A step that does not fit the text is a fault of the history, not of the
  // text: the text stays as it is, and the history that no longer knows it
  // goes.
  if (!done) {
    forgetSteps(false);
    return false;
  }
  Applied = back ? step->older : step;
  restoreCursor(back ? step->before : step->after, step->kind == StepKind::layout);
  if (step->kind == StepKind::lines) {
    Modified = differsFromSaved();
    ++TextChanges;
    // Back at the text as saved, the file holds all that a recovery copy
    // would.
    if (!Modified) discardRecoveryCopy();
  }
  fitHistory();
  return true;
}

}  // namespace

void beginEdit(EditKind kind) {
  if (CurrentLine == nullptr) return;
  bool pasted = keyPasted();
  Step* open = Newest != nullptr && Newest->open ? Newest : nullptr;
  EditJoins = open != nullptr && joinsRun(*open, kind, pasted);
  if (!EditJoins) closeOpenStep();
  std::size_t index = indexOf(CurrentLine);
  // An edit changes lines from the one above the cursor's on.
  ListNode* anchor = index >= 2 ? CurrentLine->prev->prev : nullptr;
  EditFirst = index >= 1 ? index - 1 : 0;
  EditBefore = {index, CursorCol, CursorRow};
  EditNow = kind;
  EditPasted = pasted;
  Editing = true;
  startJournal(anchor, historyLimit());
}

void endEdit() {
  if (!Editing) return;
  Editing = false;
  stopJournal();
  if (Journal.broken) {
    forgetSteps(true);
    releaseLargeJournal();
    return;
  }
  bool unchanged = false;
  std::size_t newCount = newLineCount(unchanged);
  if (!unchanged) {
    if (Journal.anchor != nullptr) {
      setKnown(Journal.anchor, EditFirst - 1);
    } else {
      KnownNode = nullptr;
    }
    CursorPlace after{indexOf(CurrentLine), CursorCol, CursorRow};
    setKnown(CurrentLine, after.line);
    Busy = true;
    bool kept = EditJoins ? mergeIntoOpen(Newest, newCount, after) : addLinesStep(newCount, after);
    Busy = false;
    if (!kept) forgetSteps(true);
    fitHistory();
  }
  releaseLargeJournal();
}

void endEditRun() {
  closeOpenStep();
}

void beginLayoutChange(int16_t leftBefore, int16_t rightBefore) {
  closeOpenStep();
  forgetLayout();
  LayoutBefore = {indexOf(CurrentLine), CursorCol, CursorRow};
  LayoutLeft = leftBefore;
  LayoutRight = rightBefore;
  Busy = true;
  LayoutPending = takeLayout(LayoutLengths, LayoutCharacters);
  Busy = false;
}

void endLayoutChange() {
  setKnown(TextList->head, 0);
  if (!LayoutPending) {
    // Without the old layout the steps before the change no longer fit the
    // text.
    forgetSteps(false);
    return;
  }
  bool sameLayout = LeftMargin == LayoutLeft && RightMargin == LayoutRight &&
                    TextList->count == LayoutLengths.size;
  std::size_t i = 0;
  for (const ListNode* node = TextList->head; sameLayout && node != nullptr; node = node->next)
    sameLayout = (LayoutLengths.data[i++] & ~ParagraphBit) == lineView(node).size();
  if (sameLayout) {
    forgetLayout();
    return;
  }
  Busy = true;
  discardRedo();
  Step* step = newStep(StepKind::layout);
  Busy = false;
  if (step == nullptr) {
    forgetLayout();
    forgetSteps(false);
    return;
  }
  step->stored = LayoutLengths;
  LayoutLengths = HeapBytes{};
  LayoutPending = false;
  step->count = TextList->count;
  step->characters = LayoutCharacters;
  step->leftBefore = LayoutLeft;
  step->rightBefore = LayoutRight;
  step->leftAfter = LeftMargin;
  step->rightAfter = RightMargin;
  step->before = LayoutBefore;
  step->after = {0, LeftMargin, 1};
  linkNewest(step);
  fitHistory();
}

bool undoStep() {
  closeOpenStep();
  return Applied != nullptr && applyStep(Applied, true);
}

bool redoStep() {
  closeOpenStep();
  Step* next = Applied != nullptr ? Applied->newer : Oldest;
  return next != nullptr && applyStep(next, false);
}

void noteTextSaved() {
  closeOpenStep();
  SavedSerial = currentSerial();
}

void resetHistory() {
  resetJournal();
  releaseBytes(Swapped);
  forgetLayout();
  Busy = false;
  Editing = false;
  forgetSteps(false);
  SavedSerial = BaseSerial;
  heapSetShortageHook(giveBackMemory);
}

void noteTextRelinked() {
  KnownNode = nullptr;
}

std::size_t historyBytes() {
  return StepBytes + LayoutLengths.capacity + Swapped.capacity + Journal.texts.capacity +
         Journal.nodes.capacity + Journal.fresh.capacity;
}

std::size_t historyLimit() {
  return HistoryReserve + TextList->count * (sizeof(LineStr) + sizeof(ListNode)) / 10;
}

std::size_t undoSteps() {
  std::size_t n = 0;
  for (const Step* step = Applied; step != nullptr; step = step->older) ++n;
  return n;
}

std::size_t redoSteps() {
  std::size_t n = 0;
  for (const Step* step = Applied != nullptr ? Applied->newer : Oldest; step != nullptr;
       step = step->newer)
    ++n;
  return n;
}
