// The project's decal-set manager and global map generator in a project
// made the engine program's way on the sample game folder: the classes the
// project takes by role name, the files the resource configuration names,
// and strips laid on the map from the global map generator's key.
#include "mapgen/globalmap/projectdecalsets.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "../mapgen_fixture.h"
#include "app/startup.h"
#include "base/files/typedlists.h"
#include "mapgen/generator/castlegenerator.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "mapgen/patterns/patterns.h"
#include "mapgen/tiles/tilesmoothing.h"
#include "platform/paths.h"
#include "project/map/map.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/decals/decalstrip.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

class ProjectDecalSets : public ::testing::Test, public test::SampleProject {
 protected:
  ProjectDecalSets() {
    sets = dynamic_cast<TXProjectDecalSetManager*>(&project->DecalSetManager());
    global = dynamic_cast<TXGlobalMapGenerator*>(&project->GlobalMapGen());
  }

  // Every decal of the map: position bits and roll angle bits.
  std::vector<uint32_t> MapDecals() const {
    std::vector<uint32_t> out;
    const TXDecalManager& decals = project->Map().DecalManager();
    for (int32_t i = 0; i < decals.Count(); ++i) {
      const TVec3f p = decals.GetDecal(i)->Position().GetAsAffine();
      for (float v : {p.x, p.y, p.z, decals.GetDecal(i)->TexRollAngle()}) out.push_back(std::bit_cast<uint32_t>(v));
    }
    return out;
  }

  // Lays the sample's road from key on a cleared map; the key after it.
  int64_t LayRoad(int64_t key) {
    project->Map().DecalManager().ClearDecals();
    global->RandKey = key;
    TAffineVectorList points;
    for (TVec3f p : {TVec3f{-3.4f, 0, 1.4f}, TVec3f{-5.5f, 0, -2.5f}, TVec3f{-8, 0, -6.5f}, TVec3f{-14, 0, -14}})
      points.AppendVector(p);
    sets->Strips().LayStrip("Road", points, false);
    return global->RandKey;
  }

  TXProjectDecalSetManager* sets = nullptr;
  TXGlobalMapGenerator* global = nullptr;
};

TEST_F(ProjectDecalSets, TheProjectTakesTheClassesAndTheirFiles) {
  ASSERT_NE(sets, nullptr);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(sets->GlobalMapGenerator(), global);
  EXPECT_EQ(sets->GeneratorKey(), &global->RandKey);
  EXPECT_EQ(global->Project(), project.get());
  EXPECT_EQ(global->TileSmoothList().Project(), project.get());
  // "DecalSetListFileName" and "GlobalMapSettingsFileName" of the sample's
  // resource configuration.
  EXPECT_NE(sets->Strips().DecalSetList().FindSet("Road"), nullptr);
  // The castle generator's roads draw from the same list (the decal sets
  // exist before the map generator is given the project).
  auto* generator = dynamic_cast<TXMapGenerator*>(&project->MapGen());
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->CastleGenerator().DecalSets, &sets->Strips().DecalSetList());
  EXPECT_EQ(global->MapWidth, 256);
  EXPECT_FALSE(global->IsAddForest);
  EXPECT_EQ(global->RiverColors.size(), 2u);
  EXPECT_EQ(global->RiverColor, 255 * 65536);
  // The pattern collection of "PatternCollectionFileName", its grids in
  // "PatternRootDir".
  auto* patterns = dynamic_cast<TXPatternCollection*>(&project->PatternCollection());
  ASSERT_NE(patterns, nullptr);
  EXPECT_EQ(patterns->Count(), 3);
  TXPattern* ring = patterns->FindPattern("stonering");
  ASSERT_NE(ring, nullptr);
  ring->LoadGrid();
  EXPECT_EQ(ring->Width, 9);
  EXPECT_EQ(ring->VertexHeights.size(), 100u);
  ring->LoadObjects();
  EXPECT_EQ(ring->Count(), 2);
  // The river list, from a name inside the game folder only.
  test::WriteWholeFile(folder / "rivers.txt",
                       "section.begin\n   RiverDecalSetList : struct.begin\n      [*] : struct.begin\n"
                       "         Name = Blue\n      struct.end\n   struct.end\nsection.end\n");
  sets->LoadRiverDecalSetList("..\\rivers.txt");
  EXPECT_EQ(sets->Strips().RiverDecalSetList().Count(), 0);
  sets->LoadRiverDecalSetList("rivers.txt");
  EXPECT_EQ(sets->Strips().RiverDecalSetList().Count(), 1);
}

TEST_F(ProjectDecalSets, StripsStepTheGlobalKeyAndEqualKeysLayEqualStrips) {
  ASSERT_NE(sets, nullptr);
  const int64_t ownKey = sets->Strips().RandKey;
  const int64_t after = LayRoad(1213);
  const std::vector<uint32_t> first = MapDecals();
  ASSERT_GT(first.size(), 4u * 5);
  EXPECT_NE(after, 1213);
  EXPECT_EQ(LayRoad(1213), after);
  EXPECT_EQ(MapDecals(), first);
  // Another key lays another strip; the builder's own key is never used.
  LayRoad(99991);
  EXPECT_NE(MapDecals(), first);
  EXPECT_EQ(sets->Strips().RandKey, ownKey);
  // Without a global map generator the builder's own key steps.
  sets->SetGlobalMapGenerator(nullptr);
  LayRoad(5);
  EXPECT_EQ(global->RandKey, 5);
  EXPECT_NE(sets->Strips().RandKey, ownKey);
}

}  // namespace
}  // namespace engine
