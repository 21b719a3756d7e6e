// The trigger family ("RegisterTriggerFunctions"): map and mission scripts
// make timed triggers, switch them and the trigger manager on and off, and
// store or load the trigger set (binary and text files in the save folder
// or the data tree, and trees). Every row acts on the bound project's
// trigger manager; without one each does nothing and answers its default.
#pragma once

#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXTriggerManager;
}

namespace engine::scriptapi {

TApiTable TriggerRows();
std::vector<TApiTable> TriggerTables();

}  // namespace engine::scriptapi
