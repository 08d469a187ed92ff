#include "editor/state.h"

EditorState Editor;
