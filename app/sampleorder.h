// The sample's move order: when the program runs the sample map, Aldric's
// group "Guard" (his archer and two knights in two columns) is ordered from
// beside the farm to the pond's west shore. The straight way crosses the
// farm, so the group finds its way round it, gathers in formation where
// the way is wide, and ends in its two columns facing the pond.
#pragma once

#include <string>

#include "base/vectortypes.h"

namespace engine {
class TXProject;
}  // namespace engine

namespace engine::app {

// Where the Guard is sent: west of the pond, the farm between it and the
// camp.
inline constexpr TVec3f kSampleGuardTarget{1.5f, 0, 3.5f};

// Gives the order in the game (not at design time) with the group's own
// facing kept off, so that the formation faces along the last leg of its
// way. False, with the reason in error, when the map has no Guard or the
// group finds no way.
bool OrderSampleGuard(TXProject& project, std::string& error);

}  // namespace engine::app
