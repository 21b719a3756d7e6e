// The project file. So far it is only taken by name; its keys (resource
// configuration, start map, build version, frame sleep time) are read once
// the resource configuration and the user profiles exist.
#include "base/fileio.h"
#include "project/project.h"

namespace engine {

void TXProject::LoadProjectFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  FileNameProject = fileName;
}

}  // namespace engine
