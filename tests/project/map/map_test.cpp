// The map container: creation, size, clearing and identity.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "environment/hdr.h"
#include "environment/rendertree.h"
#include "map_fixture.h"
#include "objects/gameobject.h"
#include "objects/world/gamelinks.h"
#include "objects/world/world.h"
#include "project/camera/cameratracks.h"
#include "project/map/airegions.h"
#include "project/map/waterfields.h"
#include "project/players/players.h"
#include "project/resource.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/water/water.h"

namespace engine {
namespace {

using test::MapProjectTest;

// Flat ground at a height the test sets.
struct FlatGround : IXGameGround {
  // Tests change this after objects are placed, to stand for ground that has risen or sunk.
  float height = 0;
  float GetGroundHeight(float, float) const override { return height; }
  // The three corners are p and its neighbours one unit along x and z, all at the same height. The
  // triangle is level at any point, so ground placement never tilts an object here.
  void GetTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const override {
    t1 = {p.x, height, p.z};
    t2 = {p.x + 1, height, p.z};
    t3 = {p.x, height, p.z + 1};
  }
  void PlateauTerrain(int32_t, int32_t, bool, int32_t, bool) override {}
  void SmoothTerrain(int32_t, int32_t, bool, int32_t) override {}
};

// The owner of the objects placed on that ground.
struct GroundPlayer : IXGamePlayer {
  // Not owned. It stays null until a test points it at its ground, which has to live as long as
  // objects of this player may be placed.
  FlatGround* ground = nullptr;
  bool IsEnemy(const IXPlayerLink*) const override { return false; }
  bool IsFriend(const IXPlayerLink*) const override { return false; }
  std::string GetName() const override { return "Ground"; }
  TXDateTimeManager* GetDateTimeManager() const override { return nullptr; }
  int32_t GetCurrentSeason() const override { return 0; }
  void DetachGameObject(TXGameObject*) override {}
  void AddDelayedState(TXGameObject*, int32_t, float) override {}
  void CancelDelayedState(TXGameObject*) override {}
  void FileInProgressPartition(TXGameObject*) override {}
  void SetPartitionChanged(bool) override {}
  IXGameGround* GetGround() const override { return ground; }
};

TEST_F(MapProjectTest, CreationGivesAOneCellMapWithItsManagersBound) {
  EXPECT_EQ(map->Width(), 1);
  EXPECT_EQ(map->Height(), 1);
  EXPECT_EQ(map->WorldResolution(), 4);
  EXPECT_EQ(map->SpacePartitionStep(), 2.0f);
  EXPECT_EQ(map->PBarActiveLoadIndex, 0);
  EXPECT_EQ(map->PBarActiveSaveIndex, 0);
  for (bool flag :
       {map->StateMachineStore, map->StackStore, map->StateMachineReset, map->InfoStructStore, map->InfoStructReset})
    EXPECT_TRUE(flag);
  for (const std::string* name : {&map->InitState, &map->SaveState, &map->LoadState, &map->LoadFullState})
    EXPECT_EQ(*name, "");
  // Loading the project file cleared the map: a 2 x 2 world for 1 x 1.
  EXPECT_EQ(map->World().Width(), 2);
  EXPECT_EQ(map->World().Height(), 2);

  // Triggers, regions and camera tracks wait for the project's modes.
  EXPECT_FALSE(map->TriggerManager().Enabled);
  EXPECT_FALSE(map->AIRegionManager().Enabled);
  EXPECT_FALSE(map->CameraTrackList().Enabled);
  EXPECT_EQ(map->CameraTrackList().DateTimeManager, project->DateTimeManager());
  EXPECT_EQ(map->CameraTrackList().Camera, map->GetCameraList()->MainCamera());

  // The render tree's parts, read through the project.
  EXPECT_EQ(map->GetRenderTree(), &project->RenderTree());
  EXPECT_EQ(map->GetSpacePartition(), partition);
  EXPECT_EQ(map->GetTerrain(), project->Terrain());
  EXPECT_EQ(map->GetResource(), &project->Resource());
  // These checks compare addresses, not contents: the managers must share the project's own
  // partition, terrain and collections, because a copy would not follow later edits.
  EXPECT_EQ(map->AIRegionManager().SpacePartition(), partition);
  EXPECT_EQ(map->WaterFields().ParentSceneObject, partition);
  EXPECT_EQ(map->WaterFields().WaterManager, &map->WaterManager());
  EXPECT_EQ(partition->WaterManager, &map->WaterManager());
  EXPECT_EQ(terrain->WaterManager, &map->WaterManager());
  EXPECT_EQ(terrain->HeightField()->CoverManager, &map->CoverManager());
  EXPECT_EQ(project->RenderTree().PHDR().PHDRCollection(), &map->PHDRCollection());
  EXPECT_EQ(map->DecalManager().Parent(), partition);
  EXPECT_EQ(map->DecalManager().DecalCollection(), &project->Resource().DecalCollection());
  EXPECT_EQ(map->RenderTreePart("SpacePartition"), partition);
  EXPECT_EQ(map->RenderTreePart("Terrain"), terrain);
  EXPECT_EQ(map->RenderTreePart("Nothing"), nullptr);

  // The partition and the terrain were reset to the map's one cell.
  EXPECT_EQ(partition->Width(), 1);
  EXPECT_EQ(partition->StepX(), 2.0f);
  EXPECT_EQ(terrain->Width(), 1);
  EXPECT_EQ(terrain->Height(), 1);
  EXPECT_EQ(map->GetCameraList()->MapW(), 1);
}

TEST(MapAlone, AMapWithoutProjectHasItsOwnPartsOnly) {
  // Both owners are null, so sizing and clearing have to manage without partition, terrain or
  // views.
  TXMap map(nullptr, nullptr);
  EXPECT_EQ(map.World().Width(), 4) << "the world starts with 4 x 4 cells";
  EXPECT_EQ(map.World().Height(), 4);
  EXPECT_EQ(map.SeasonSet, nullptr);
  EXPECT_EQ(map.GetRenderTree(), nullptr);
  EXPECT_EQ(map.GetSpacePartition(), nullptr);
  EXPECT_EQ(map.GetTerrain(), nullptr);
  EXPECT_EQ(map.WaterFields().Add(), nullptr) << "no partition to place a field in";
  // The world alone is resized: 8 cells at resolution 4 become 8 x 2 = 16 columns.
  map.SetSize(8, 4, 2.0f, 4);
  EXPECT_EQ(map.World().Width(), 16);
  map.Clear();
  EXPECT_EQ(map.Width(), 1);
}

TEST_F(MapProjectTest, UniqueIdIsUidAndTheTimeStampCounterInAtMost32Characters) {
  const std::string first = map->UniqueId;
  ASSERT_GT(first.size(), 3u);
  EXPECT_EQ(first.substr(0, 3), "UID");
  EXPECT_LE(first.size(), 32u);
  // The cast to unsigned char is needed because isdigit is undefined for negative values other
  // than EOF, which a signed char could give.
  for (char c : first.substr(3)) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << first;
  map->NewUniqueId();
  EXPECT_NE(map->UniqueId, first) << "the counter moved on";
  EXPECT_LE(map->UniqueId.size(), 32u);
}

TEST_F(MapProjectTest, SetSizeSizesTheWorldThePartitionTheTerrainAndTheViews) {
  map->SetSize(32, 32, 5.0f, 4);
  EXPECT_EQ(map->Width(), 32);
  EXPECT_EQ(map->Height(), 32);
  EXPECT_EQ(map->SpacePartitionStep(), 2.0f) << "the step passed is not taken";
  EXPECT_EQ(map->World().Width(), 64);
  EXPECT_EQ(map->World().Height(), 64);
  EXPECT_EQ(partition->Width(), 32);
  EXPECT_EQ(partition->Height(), 32);
  EXPECT_EQ(partition->StepX(), 2.0f);
  EXPECT_EQ(partition->StepY(), 2.0f);
  // 32 cells at a step of 2 make 16 sectors along the side. With the step of 5 that was passed in,
  // the number would be different.
  EXPECT_EQ(partition->WidthSectorArray(), 16);
  EXPECT_EQ(terrain->Width(), 32);
  EXPECT_EQ(terrain->Height(), 32);
  EXPECT_EQ(map->GetCameraList()->MapW(), 32);
  EXPECT_EQ(map->GetCameraList()->MapH(), 32);
  // Both views are overlays of the fixture that only keep the last size they were given. Their
  // fields start at -1, so a view that was never told shows up here.
  for (TKRTBaseSceneObject* view : {project->RenderTree().MiniMap(), project->RenderTree().PatternMask()}) {
    ASSERT_NE(Overlay(view), nullptr);
    EXPECT_EQ(Overlay(view)->width, 32);
    EXPECT_EQ(Overlay(view)->height, 32);
  }

  // A non-square map: columns follow the width, rows the height; the
  // resolution's root rounds.
  struct Case {
    int32_t width, height;
    uint8_t resolution;
    int32_t cols, rows;
  };
  // World cells are the side times the root of the resolution, made whole only after the
  // multiplication. Resolution 9 turns 7 x 3 into 21 x 9. For 5 x 5 at 2, 5 x 1.414 is 7.07 and
  // gives 7, whereas rounding the root to 1 first would give 5.
  for (const Case& c : {Case{10, 6, 4, 20, 12}, Case{10, 6, 1, 10, 6}, Case{7, 3, 9, 21, 9}, Case{5, 5, 2, 7, 7}}) {
    map->SetSize(c.width, c.height, 2.0f, c.resolution);
    EXPECT_EQ(map->World().Width(), c.cols) << c.width << " x " << c.height << " at " << int(c.resolution);
    EXPECT_EQ(map->World().Height(), c.rows) << c.width << " x " << c.height << " at " << int(c.resolution);
    EXPECT_EQ(terrain->Width(), c.width);
    EXPECT_EQ(terrain->Height(), c.height);
  }

  // The setters of one side keep the other; the resolution's setter
  // resizes the world only.
  map->SetSize(32, 32, 2.0f, 4);
  map->SetWidth(20);
  EXPECT_EQ(map->Width(), 20);
  EXPECT_EQ(map->Height(), 32);
  EXPECT_EQ(terrain->Width(), 20);
  // The sector's address serves as the mark of a rebuild: while it stays the same, the partition
  // has kept its sectors.
  const TXSpaceSector* sector = partition->GetSector(0, 0);
  // The root is now 3, so 20 x 32 map cells become 60 x 96 world cells. Only these counts change.
  map->SetWorldResolution(9);
  EXPECT_EQ(map->World().Width(), 60);
  EXPECT_EQ(map->World().Height(), 96);
  EXPECT_EQ(partition->GetSector(0, 0), sector) << "the partition is not rebuilt";

  // RebuildSize leaves the terrain to its own stream part.
  map->RebuildSize(16, 8, 2.0f, 4);
  EXPECT_EQ(map->World().Width(), 32);
  EXPECT_EQ(map->World().Height(), 16);
  EXPECT_EQ(partition->Width(), 16);
  EXPECT_EQ(partition->Height(), 8);
  EXPECT_EQ(map->GetCameraList()->MapW(), 16);
  // Still the 20 from SetWidth, while world, partition and camera list have taken the new 16 x 8.
  EXPECT_EQ(terrain->Width(), 20);

  map->ResetSize();
  EXPECT_EQ(map->Width(), 1);
  EXPECT_EQ(map->WorldResolution(), 4);
  EXPECT_EQ(map->World().Width(), 2);
}

TEST_F(MapProjectTest, SetSpacePartitionStepRebuildsOnlyForANewValue) {
  map->SetSize(32, 32, 2.0f, 4);
  TXAIRegion* region = map->AIRegionManager().AIRegions().Add();
  // At a step of 2 the bounds cover sectors 6 to 9 on each axis, since (-3 + 16) / 2 is 6.5 and (3
  // + 16) / 2 is 9.5. Sector (8, 8) is therefore counted.
  region->SetBounds(-3, -3, 3, 3);
  const TXSpaceSector* sector = partition->GetSector(0, 0);
  const int32_t counted = partition->GetSector(8, 8)->NotifyCount();
  EXPECT_EQ(counted, 1);

  map->SetSpacePartitionStep(2.0f);
  EXPECT_EQ(partition->GetSector(0, 0), sector) << "the same step rebuilds nothing";

  map->SetSpacePartitionStep(4.0f);
  EXPECT_EQ(map->SpacePartitionStep(), 4.0f);
  EXPECT_EQ(partition->StepX(), 4.0f);
  EXPECT_EQ(partition->WidthSectorArray(), 8);
  // The region counts itself in the new sectors.
  EXPECT_EQ(partition->GetSector(4, 4)->NotifyCount(), 1);
  EXPECT_EQ(partition->GetSector(0, 0)->NotifyCount(), 0);

  // A new size takes the step back to 2.0.
  map->SetSize(32, 32, 4.0f, 4);
  EXPECT_EQ(map->SpacePartitionStep(), 2.0f);
  EXPECT_EQ(partition->StepX(), 2.0f);
}

TEST_F(MapProjectTest, ClearEmptiesTheMapAsItsResetFlagsSay) {
  map->SetSize(32, 32, 2.0f, 4);
  map->WaterFields().Add();
  map->AIRegionManager().AIRegions().Add();
  map->AIRegionManager().Enabled = true;
  map->TriggerManager().Enabled = true;
  map->CameraTrackList().AddTrack();
  map->CameraTrackList().Enabled = true;
  map->StateMachine().AddScriptState("Init");
  map->InitState = "Init";
  map->InfoStruct().WriteString("Quest", "Open");

  // These two flags guard only the script states with their state names, and the info structure.
  // Size, water, regions, tracks and the Enabled switches are reset whatever the flags say.
  map->StateMachineReset = false;
  map->InfoStructReset = false;
  map->Clear();
  EXPECT_EQ(map->Width(), 1);
  EXPECT_EQ(map->World().Width(), 2);
  EXPECT_EQ(partition->Width(), 1);
  EXPECT_EQ(map->WaterFields().Count(), 0);
  EXPECT_EQ(map->AIRegionManager().AIRegions().Count(), 0);
  EXPECT_EQ(map->CameraTrackList().TrackCount(), 0);
  EXPECT_FALSE(map->AIRegionManager().Enabled);
  EXPECT_FALSE(map->TriggerManager().Enabled);
  EXPECT_FALSE(map->CameraTrackList().Enabled);
  EXPECT_EQ(map->InitState, "Init") << "kept without StateMachineReset";
  EXPECT_EQ(map->StateMachine().GetStateCount(), 1);
  EXPECT_EQ(map->InfoStruct().ReadString("Quest", ""), "Open") << "kept without InfoStructReset";

  // The states and the entry have survived the first Clear, so the same call with the flags on
  // shows that the flags alone decide.
  map->StateMachineReset = true;
  map->InfoStructReset = true;
  map->Clear();
  EXPECT_EQ(map->InitState, "");
  EXPECT_EQ(map->StateMachine().GetStateCount(), 0);
  EXPECT_EQ(map->InfoStruct().ReadString("Quest", ""), "");
}

TEST_F(MapProjectTest, NewMapIsAFreshClearedMapOfTheSize) {
  map->AIRegionManager().AIRegions().Add();
  const std::string id = map->UniqueId;
  // Regions are emptied and a new id is drawn before the checks on size. At resolution 4 the world
  // has twice the cells of the map on each side, 48 x 32.
  map->NewMap(24, 16, 0);
  EXPECT_NE(map->UniqueId, id);
  EXPECT_EQ(map->AIRegionManager().AIRegions().Count(), 0);
  EXPECT_EQ(map->Width(), 24);
  EXPECT_EQ(map->Height(), 16);
  EXPECT_EQ(terrain->Width(), 24);
  EXPECT_EQ(map->World().Width(), 48);
  EXPECT_EQ(map->World().Height(), 32);
}

TEST_F(MapProjectTest, ARebuiltCellPlacesWhatStandsInItsSectorAnew) {
  map->SetSize(16, 16, 2.0f, 4);
  FlatGround ground;
  GroundPlayer owner;
  owner.ground = &ground;
  // The offset is switched on before the position is set, so the first placement already counts
  // it: ground 0 plus 0.5 puts the object at 0.5.
  auto make = [&](float x, float z) {
    auto* object = partition->CreateChild<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(&owner);
    TXOffsetProperty* offset = object->Properties()->OffsetProperty();
    offset->Enabled = true;
    offset->AutoOffset = true;
    offset->Offset = {0, 0.5f, 0};
    object->SetPosition({x, 0, z, 1});
    return object;
  };
  TXGameObject* near = make(2.5f, 2.5f);
  TXGameObject* far = make(-5.5f, -5.5f);
  // RayCastIntersected is set by hand, as if the water had already sampled its ground. A refresh
  // shows itself by clearing the flag.
  auto water = [&](float x, float z) {
    auto* proxy = partition->CreateChild<TXWaterProxy>();
    proxy->SetPosition({x, 0, z, 1});
    proxy->RayCastIntersected = true;
    return proxy;
  };
  TXWaterProxy* pool = water(2.5f, 3.0f);
  TXWaterProxy* lake = water(-5.5f, -5.5f);
  // 16 cells at a step of 2 make 8 sectors from -8 to 8. Both points fall in sector (5, 5), from
  // 10.5 / 2 and 11 / 2, and the far pair lies in sector (1, 1). The checks below need this split.
  ASSERT_EQ(partition->SectorAt(2.5f, 2.5f), partition->SectorAt(2.5f, 3.0f));

  ground.height = 3;
  // The flag marks an object as done for the frame. Setting it shows that the refresh places the
  // object again regardless.
  for (TXGameObject* o : {near, far}) o->PlacedThisFrame = true;  // placed already this frame
  map->RefreshGroundAt(2.5f, 2.5f);
  // New ground 3 plus offset 0.5. The far object keeps the 0.5 of its first placement, though its
  // ground has risen too, because only the sector of the given point is refreshed.
  EXPECT_FLOAT_EQ(near->Position().AsVector().y, 3.5f) << "placed again on the ground";
  EXPECT_FLOAT_EQ(far->Position().AsVector().y, 0.5f) << "another sector";
  EXPECT_FALSE(pool->RayCastIntersected) << "samples its ground anew";
  EXPECT_TRUE(lake->RayCastIntersected);

  // A point outside the grid's sectors is clamped into it: the edge sector.
  map->RefreshGroundAt(500, 500);
  EXPECT_FLOAT_EQ(far->Position().AsVector().y, 0.5f);
  // The objects point to the local player and through it to the local ground, while the partition
  // outlives this function. They have to be freed before both locals go.
  partition->FreeChildren();
}

TEST_F(MapProjectTest, ThePlayersObjectsStandOnTheMapsTerrain) {
  map->SetSize(16, 16, 2.0f, 4);
  TXPlayer* player = project->Players().AddPlayer();
  // The cast turns the terrain into its ground interface, so that the pointers compared have the
  // same type.
  EXPECT_EQ(player->GetGround(), static_cast<IXGameGround*>(terrain));
  EXPECT_EQ(project->Players().World(), &map->World());

  auto* object = partition->CreateChild<TXGameObject>();
  object->SetOwnProperties(std::make_unique<TXProperties>());
  object->SetIsWorldObject(true);
  object->SetPlayer(player);
  player->AddGameObject(object);
  TXOffsetProperty* offset = object->Properties()->OffsetProperty();
  offset->Enabled = true;
  offset->AutoOffset = true;
  object->SetPosition({2.5f, 0, 2.5f, 1});
  EXPECT_FLOAT_EQ(object->Position().AsVector().y, 0);

  // The ground rises under it: the rebuilt cell's report places it anew.
  terrain->RaiseTerrain(2, -2, true, 3, 2.0f);
  const float height = terrain->GetGroundHeight(2.5f, -2.5f);
  // Stops the test if the ground did not rise, since an object left at 0 would otherwise pass the
  // last comparison.
  ASSERT_GT(height, 0.5f);
  object->PlacedThisFrame = true;
  map->RefreshGroundAt(2.5f, 2.5f);
  EXPECT_FLOAT_EQ(object->Position().AsVector().y, height);
  // Releases the player and its object while the partition and the terrain still exist.
  project->Players().ClearPlayers();
}

}  // namespace
}  // namespace engine
