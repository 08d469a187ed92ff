#include "app/app.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "editor/history.h"
#include "editor/recovery.h"
#include "editor/state.h"
#include "platform/files.h"
#include "reflow/reflow.h"
#include "screen/input_field.h"

namespace {

int fieldCharacterCode(char32_t ch) {
  std::string reason;
  return typedCharacterCode(ch, reason);
}

}  // namespace

void resetProgramState() {
  initLineModule();
  LeftMargin = 1;
  RightMargin = 80;
  resetEditorState();
  resetHistory();
  ReflowInFlight = LineInFlight{};
  FileFormat = TextFormat{};
  showCodeTable(FileFormat.codes);
  ReadRefusal = TextRefusal{};
  FieldCharacterCode = fieldCharacterCode;
  resetCommandState();
  saveResultsReset();
  resetRecovery();
}
