#include "app/app.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/commands.h"
#include "console/files.h"
#include "editor/state.h"
#include "reflow/reflow.h"

void resetProgramState() {
  initLineModule();
  LeftMargin = 1;
  RightMargin = 80;
  resetEditorState();
  ReflowInFlight = LineInFlight{};
  FileFormat = TextFormat{};
  ReadRefusal = TextRefusal{};
  resetCommandState();
  saveResultsReset();
}
