#include "app/app.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "editor/recovery.h"
#include "editor/state.h"

void resetProgramState() {
  initLineModule();
  LeftMargin = 1;
  RightMargin = 80;
  resetEditorState();
  FileFormat = TextFormat{};
  ReadRefusal = TextRefusal{};
  resetCommandState();
  resetRecovery();
}
