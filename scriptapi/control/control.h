// The project family ("RegisterProjectFunctions"), its map requests and
// application control: scripts never load, generate or close anything in
// the middle of a run; they post requests that the project serves at the
// end of its next frame step, and read the current map's file name and
// kind. One table per topic; the rows carry their place in the family's
// order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine::scriptapi {

// Bases of the topics' blocks of the family's 374 places (size in the
// comment); topics still to come keep the places before them free.
namespace project_order {
inline constexpr int16_t LodActors = 308;  // LOD actor library tuning (48)
inline constexpr int16_t Requests = 356;   // map requests and application control (18)
}  // namespace project_order

TApiTable ProjectRequestRows();
// The resource's LOD actors tuned by tool scripts (scriptapi/control/lodactors.cpp).
TApiTable ProjectLodActorRows();
std::vector<TApiTable> ProjectTables();

// The current map's file name as scripts see it: the game folder cut from
// its front when it starts with it, then ".\" in front unless the rest
// starts with ".\" or is absolute; separators as the game's data writes
// them (backslashes). Empty gives ".\".
std::string ScriptMapFileName(const std::string& fileNameGameMap, const std::string& gameFolder);

}  // namespace engine::scriptapi
