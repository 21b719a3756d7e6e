// Map, saved-game and replay files. So far a load request is only served:
// reading the files comes with the map container's sections.
#include "base/fileio.h"
#include "base/log.h"
#include "project/project.h"

namespace engine {

void TXProject::LoadGameMapFile(const std::string& fileName, const std::string&, bool) {
  NeededMap = false;
  NeededMapFileName.clear();
  if (!FileStreamExists(fileName)) return;
  LogError("The map file " + fileName + " is not loaded: map files cannot be read yet");
}

}  // namespace engine
