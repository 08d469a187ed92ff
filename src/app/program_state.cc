#include "app/app.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "editor/history.h"
#include "editor/state.h"

void resetProgramState() {
  initLineModule();
  LeftMargin = 1;
  RightMargin = 80;
  resetEditorState();
  resetHistory();
  FileFormat = TextFormat{};
  ReadRefusal = TextRefusal{};
  resetCommandState();
}
