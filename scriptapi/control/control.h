// The project family ("RegisterProjectFunctions"), its map requests and
// application control: scripts never load, generate or close anything in
// the middle of a run; they post requests that the project serves at the
// end of its next frame step, and read the current map's file name and
// kind. One table per topic; the rows carry their place in the family's
// order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXProject;
}

namespace engine::scriptapi {

// Bases of the topics' blocks of the family's 374 places (size in the
// comment); places a topic does not fill stay free.
namespace project_order {
inline constexpr int16_t Options = 0;       // project mode and engine options (18)
inline constexpr int16_t Display = 18;      // display, rendering switches and frame control (51)
inline constexpr int16_t AIRegions = 69;    // AI regions (49)
inline constexpr int16_t Clock = 118;       // game clock, scenarios and owner inertia (36)
inline constexpr int16_t Picking = 154;     // picking, ray casts, brushes and stretch groups (38)
inline constexpr int16_t MapQueries = 192;  // map queries (34)
inline constexpr int16_t Terrain = 226;     // terrain editing, castle walls and generator tools (34)
inline constexpr int16_t Decals = 260;      // decals (27)
inline constexpr int16_t Races = 287;       // races, object classes and locale tables (21)
inline constexpr int16_t LodActors = 308;   // LOD actor library tuning (48)
inline constexpr int16_t Requests = 356;    // map requests and application control (18)
}  // namespace project_order

TApiTable ProjectOptionRows();
TApiTable ProjectDisplayRows();
TApiTable ProjectRaceRows();
TApiTable ProjectRequestRows();
// The map's AI regions (scriptapi/control/airegions.cpp).
TApiTable ProjectAIRegionRows();
// The game clock, the scenarios and the owner's inertia (scriptapi/control/clock.cpp).
TApiTable ProjectClockRows();
// What lies under the pointer or on a ray, the managers' picked sets,
// brush and selection modes, the stretch groups (scriptapi/control/picking.cpp).
TApiTable ProjectPickingRows();
// Terrain, water and object queries by map point (scriptapi/control/mapqueries.cpp).
TApiTable ProjectMapQueryRows();
// Terrain brushes and heights, the borders, the generator's smoothing,
// patterns, decal strips and castle walls (scriptapi/control/terraintools.cpp).
TApiTable ProjectTerrainRows();
// The map's decals (scriptapi/control/decals.cpp).
TApiTable ProjectDecalRows();
// The resource's LOD actors tuned by tool scripts (scriptapi/control/lodactors.cpp).
TApiTable ProjectLodActorRows();
std::vector<TApiTable> ProjectTables();

// ---------------------------------------------------------------------------
// Walkable areas

// Labels the 4-connected components of a rows x columns grid (row-major;
// a non-zero entry is walkable): labels[i] := 0 for a blocked entry, else
// the component's label. Entries are visited row by row, each row by
// column; every walkable entry not yet labelled starts the next label
// (1, 2, 3 ...), which spreads to all entries connected to it. Gives the
// number of components. Labels are 32-bit, so any grid finishes.
int32_t LabelWalkableAreas(int32_t rows, int32_t columns, const std::vector<uint8_t>& walkable,
                           std::vector<int32_t>& labels);

// The current map's file name as scripts see it: the game folder cut from
// its front when it starts with it, then ".\" in front unless the rest
// starts with ".\" or is absolute; separators as the game's data writes
// them (backslashes). Empty gives ".\".
std::string ScriptMapFileName(const std::string& fileNameGameMap, const std::string& gameFolder);

// ---------------------------------------------------------------------------
// Engine options by name

// How option texts read: a Boolean is "True"/"False" in any case or a
// number (not 0 is True); an Integer is whole decimal text; a Float any
// number ("." or ","). None for anything else.
std::optional<bool> OptionTextToBoolean(std::string_view text);
std::optional<int32_t> OptionTextToInteger(std::string_view text);
std::optional<float> OptionTextToFloat(std::string_view text);
// The anti-aliasing values by name, in their order.
extern const std::string_view kAntiAliasingValueNames[6];

// The option's value as text ("" for a name no option has; names match
// ignoring ASCII case): an enumeration by its value name, a Boolean "-1"
// or "0", a volume as float text, a file name as stored.
std::string ProjectOptionText(TXProject& project, std::string_view option);
// Applies the text to the option (an unreadable text gives what the
// option's row says); True only when a file-name option ("qual.") got a
// name other than its own ignoring case.
bool SetProjectOptionText(TXProject& project, std::string_view option, std::string_view value);
// "pmNone", "pmEdit" (the pause kept across the switch) or, for any other
// text, pmRun with the first cmPlayer player made the game manager's when
// it has none.
void SetProjectModeByName(TXProject& project, std::string_view name);

// ---------------------------------------------------------------------------
// Screen resolutions

// The active parser := one "*" child per display-mode entry from 1 on at
// 32 bits per pixel, at least minWidth x minHeight, wide (16:9 or 16:10
// within 0.01) or not as asked: "Index", "Width", "Height", "ColorDepth",
// "MaxFrequency", "Description", and "Default" True on the screen's
// present size. False without an active parser. The configuration dialog
// calls it as scripts do.
bool AvailableResolutionsToActiveParser(bool wide, int32_t minWidth, int32_t minHeight);

}  // namespace engine::scriptapi
