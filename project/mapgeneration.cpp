// Map generation. So far a generation request is only served: the map
// generator's subsystem makes the maps.
#include "base/log.h"
#include "project/project.h"

namespace engine {

void TXProject::GenerateNeededMap() {
  LogError("No map is generated: the map generator does not exist yet");
  NeededGenMap = false;
}

}  // namespace engine
