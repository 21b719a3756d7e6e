// A project for decal sets and strips: decal templates of known lengths, a
// map decal manager making decals in a space partition, and a generator
// key of its own.
#pragma once

#include <cstdint>
#include <string>

#include "../../support/temp_folder.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/decals/decalsets.h"
#include "terrain/space/spacepartition.h"

namespace engine::test {

// Templates: Straight (2 long), Curve (1 long), Cap (3 long), Wide (4 x 2).
inline const char* kStripTemplates = R"(section.begin
  name = Straight
  decal : struct.begin
    width = 1
    height = 2
  struct.end
section.end
section.begin
  name = Curve
  decal : struct.begin
    width = 1
    height = 1
  struct.end
section.end
section.begin
  name = Cap
  decal : struct.begin
    width = 1
    height = 3
  struct.end
section.end
section.begin
  name = Wide
  decal : struct.begin
    width = 4
    height = 2
  struct.end
section.end
)";

class StripProject : public IXDecalSetProject {
 public:
  StripProject() {
    space.SetGeometry(256, 256, 16, 16);
    WriteWholeFile(folder / "templates.txt", kStripTemplates);
    templates.LoadFromFile(folder / "templates.txt");
    decals.SetDecalCollection(&templates);
    decals.SetParent(&space);
  }
  ~StripProject() override { decals.ClearDecals(); }

  TXDecalCollection* DecalTemplates() const override { return const_cast<TXDecalCollection*>(&templates); }
  TXDecalManager* MapDecalManager() const override { return const_cast<TXDecalManager*>(&decals); }
  int64_t* GeneratorKey() override { return &key; }

  TempFolder folder;
  TXSpacePartition space;  // freed after the manager, which frees its decals
  TXDecalCollection templates;
  TXDecalManager decals;
  int64_t key = 0;
};

}  // namespace engine::test
