// The editing core: the line editor, the text window, Enter and the moves
// between lines, and the history of changes for undo and redo.
#pragma once

#include "editor/history.h"
#include "editor/line_editor.h"
#include "editor/moves.h"
#include "editor/window.h"
