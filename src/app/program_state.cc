/*
 * Brings the program-wide state of the layers back to its start by assigning fresh state records
 * and calling the reset routines of the modules that have one. The line module goes first, which
 * gives the later steps empty lists.
 */
#include "app/app.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "editor/history.h"
#include "editor/line_editor.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "platform/files.h"
#include "reflow/reflow.h"
#include "screen/input_field.h"

namespace {

// Adapts typedCharacterCode to the one-argument form ScreenState takes; the reason text is
// dropped.
int fieldCharacterCode(char32_t ch) {
  std::string reason;
  return typedCharacterCode(ch, reason);
}

}  // namespace

void resetProgramState() {
  initLineModule();
  Margins = MarginState{};
  // CursorCol starts at LeftMargin, so the margins come first.
  Editor = EditorState{.CursorCol = LeftMargin};
  resetHistory();
  forgetLeftOut();
  Reflow = ReflowState{};
  TextFileInfo = TextFileState{};
  showCodeTable(FileFormat.codes);
  ScreenLayer = ScreenState{screenMemory(), fieldCharacterCode};
  SaveLoad = SaveLoadState{};
  MarginCommand = MarginCommandState{};
  Search = SearchState{};
  dropHelpCopy();
  saveResultsReset();
  resetRecovery();
}
