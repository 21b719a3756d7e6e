/*
 * Stands between the strip builder and the project: both set lists are loaded into the builder
 * from here, and the builder asks back through the overrides for decal templates, the map's decal
 * manager and the random key. These answers are looked up on each call and not stored, so they
 * follow the current project and are nullptr without one.
 */
#include "mapgen/globalmap/projectdecalsets.h"

#include "base/files/fileio.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "project/map/map.h"
#include "project/project.h"
#include "project/resource.h"
#include "terrain/decals/decalstrip.h"

namespace engine {

TXProjectDecalSetManager::TXProjectDecalSetManager() : strips_(std::make_unique<TXDecalSetManager>()) {
  strips_->SetProject(this);
}

TXProjectDecalSetManager::~TXProjectDecalSetManager() = default;

void TXProjectDecalSetManager::LoadDecalSetList(const std::string& fileName) {
  // An empty result means there is no usable path, and the list then stays as it was.
  const std::string file = DataTreeFileName(fileName, "The decal set list");
  if (!file.empty()) strips_->DecalSetList().LoadFromFile(file);
}

void TXProjectDecalSetManager::LoadRiverDecalSetList(const std::string& fileName) {
  const std::string file = DataTreeFileName(fileName, "The river decal set list");
  if (!file.empty()) strips_->RiverDecalSetList().LoadFromFile(file);
}

TXDecalCollection* TXProjectDecalSetManager::DecalTemplates() const {
  return Project() ? &Project()->Resource().DecalCollection() : nullptr;
}

TXDecalManager* TXProjectDecalSetManager::MapDecalManager() const {
  return Project() ? &Project()->Map().DecalManager() : nullptr;
}

int64_t* TXProjectDecalSetManager::GeneratorKey() {
  // Gives the address of the generator's own key, so a step taken through it advances the
  // generator itself.
  return globalMapGenerator_ ? &globalMapGenerator_->RandKey : nullptr;
}

}  // namespace engine
