// The project's decal-set manager: the road and river decal sets of the
// resource configuration and the strip builder that lays them on the
// current map. Every random number of a strip steps the global map
// generator's key, so that equal keys lay equal strips on every peer; a
// manager without a global map generator steps a key of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "project/roles/projectobjects.h"
#include "terrain/decals/decalsets.h"

namespace engine {

class TXDecalSetManager;
class TXGlobalMapGenerator;

// Registered as the project's "TXDecalSetManager".
class TXProjectDecalSetManager : public IXDecalSetManager, public IXDecalSetProject {
 public:
  ENGINE_CLASS(TXProjectDecalSetManager)
  TXProjectDecalSetManager();
  ~TXProjectDecalSetManager() override;

  // The strip builder with both set lists (owned).
  TXDecalSetManager& Strips() const { return *strips_; }

  // Whose key the strips step (not owned); nullptr: the builder's own.
  TXGlobalMapGenerator* GlobalMapGenerator() const { return globalMapGenerator_; }
  void SetGlobalMapGenerator(TXGlobalMapGenerator* generator) { globalMapGenerator_ = generator; }

  // Both lists are bound to the project's decal templates as they load.
  void LoadDecalSetList(const std::string& fileName) override;
  void LoadRiverDecalSetList(const std::string& fileName) override;

  // --- What the strip builder asks of the project
  TXDecalCollection* DecalTemplates() const override;
  TXDecalManager* MapDecalManager() const override;
  int64_t* GeneratorKey() override;

 private:
  std::unique_ptr<TXDecalSetManager> strips_;
  TXGlobalMapGenerator* globalMapGenerator_ = nullptr;  // not owned
};

}  // namespace engine
