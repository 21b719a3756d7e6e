// The quest family ("RegisterQueryMachineFunctions"): scripts run the game's
// quests and dialogues on the host's one quest machine. machine.cpp has
// the machine as a whole: its lifetime, its files, the executed event, its
// event state names, and its custom and quest lists as copies of the
// library's templates. items.cpp has the lists, queries, result lists and
// results by handle, with every field.
//
// The machine is made the first time a row reaches it, owned by the bound
// project (its frame clock steps the quest progress) and kept in the host's
// slot (scriptapi/frame: GetQueryMachine); QueryMachineDestroy, the project's end or the host's end frees it.
// Freed during one of its own runs, it is detached at once (every handle of
// it stops resolving, the next row makes a new one) and goes when the
// outermost run returns.
//
// File names from scripts are relative names: read from the save folder
// when the file is there, else from the data tree; written inside the save
// folder only. Absolute names and ".." parts are refused (one log line) and
// act as a missing file.
#pragma once

#include <cstdint>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine::scriptapi {

TApiTable QueryMachineRows();       // places 1 to 35
TApiTable QueryMachineQuestRows();  // places 172 to 210
TApiTable QueryItemRows();          // places 36 to 171
std::vector<TApiTable> QueryMachineTables();

}  // namespace engine::scriptapi
