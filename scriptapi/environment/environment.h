// The environment family ("RegisterEnvironmentFunctions", the second
// family registered): scripts set the weather and the wind, switch the
// sky's parts on and off, steer the cloud layer, the falling particle
// cubes, the sun's lens flare and the time-of-day colour tables, switch
// and blend light patterns, choose the map's water type and edit its water
// fields.
//
// The sky rows act on the environment of the bound project's render tree
// and its parts, the light-pattern rows on the patterns that environment
// is given, the water rows on the bound project's map. Without a project,
// an environment or the part a row names, a row does nothing and answers
// its default (0, False, 0.0, '', -1 where its row says so), var
// parameters as they were.
//
// Two tables in registration order: the sky (sky.cpp, rows 1..62) and the
// light patterns and water (patterns.cpp, rows 63..90).
#pragma once

#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXEnvironment;
}  // namespace engine

namespace engine::scriptapi {

TApiTable SkyRows();
TApiTable PatternAndWaterRows();
std::vector<TApiTable> EnvironmentTables();

}  // namespace engine::scriptapi
