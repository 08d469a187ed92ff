// The key help, the status-line dialogs and the commands behind the function
// keys.
#pragma once

#include "commands/dialog.h"
#include "commands/help.h"
#include "commands/margins.h"
#include "commands/save_load.h"
#include "commands/search.h"
