// The editing core: the line editor, the text window, Enter and the moves
// between lines.
#pragma once

#include "editor/line_editor.h"
#include "editor/moves.h"
#include "editor/window.h"
