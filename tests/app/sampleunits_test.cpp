// The sample's armies as the player sees them, on the sample map: every
// unit class has an animated actor of its own with levels of detail and
// the units' cycles, the units stand on the ground, and a unit that walks
// plays its walk cycle facing its way, then idles where it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../scriptapi/sample_objects.h"
#include "content/animations/animation.h"
#include "content/tiles/seasons.h"
#include "environment/rendertree.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodlevels.h"
#include "objects/actors/lodproxyactor.h"
#include "project/camera/cameralist.h"
#include "project/map/map.h"
#include "project/resource.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

class SampleUnits : public test::SampleObjects {
 protected:
  void SetUp() override {
    test::SampleObjects::SetUp();
    // Every object of the map steps each frame, as the sample program has it.
    project->SpacePartition()->ProgressMode = TXSpacePartitionProgressMode::sppmFullList;
    terrain = dynamic_cast<TXTerrain*>(project->Terrain());
    ASSERT_NE(terrain, nullptr);
  }
  float GroundAt(TXGameObject* unit) const {
    const TVector4f at = unit->AbsolutePosition();
    return terrain->GetGroundHeight(at.x, -at.z);
  }
  static TXMovingTrackPoint* Track(TXGameObject* unit) {
    return unit->HasOwnTrackPoint() ? dynamic_cast<TXMovingTrackPoint*>(unit->TrackPoint()) : nullptr;
  }
  // Every object of the player of that class (of any class for "").
  static std::vector<TXGameObject*> All(TXPlayer* player, const std::string& baseName) {
    std::vector<TXGameObject*> found;
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i)
      if (baseName.empty() || player->GetGameObjectAt(i)->GetBaseName() == baseName)
        found.push_back(player->GetGameObjectAt(i));
    return found;
  }

  TXTerrain* terrain = nullptr;
};

struct TUnitClass {
  const char* player;
  const char* baseName;
  const char* mesh;
};

constexpr TUnitClass kUnitClasses[] = {{"Aldric", "Knight", "rider"},
                                       {"Aldric", "Archer", "archer"},
                                       {"Aldric", "StandardBearer", "bearer"},
                                       {"Sylva", "Ranger", "ranger"}};

// Each class's actor: its mesh as a variant with a near and a far level,
// both holding every frame of the four ranges the cycles play, feet at the
// model's origin and nothing below them; the class names the units'
// cycles list, and a unit starts in its idle cycles, walks and idles by
// its track point's cycles.
TEST_F(SampleUnits, EveryClassHasItsActorAndCycles) {
  TXAnimationsLibrary& library = project->Resource().AnimationsLibrary();
  TXAnimationCyclesList* cycles = library.FindList("Units");
  ASSERT_NE(cycles, nullptr);
  for (const TUnitClass& c : kUnitClasses) {
    SCOPED_TRACE(c.baseName);
    TXPlayer* player = project->Players().FindPlayerByName(c.player);
    ASSERT_NE(player, nullptr);
    TXGameObject* unit = Find(player, c.baseName);
    ASSERT_NE(unit, nullptr);
    TXLODActor* actor = unit->GetLODActor();
    ASSERT_NE(actor, nullptr);
    TXLODActorCollection* variant = actor->FindVariant(c.mesh);
    ASSERT_NE(variant, nullptr);
    ASSERT_GE(variant->LevelCount(), 2) << "a near and a far level";
    EXPECT_LT(variant->GetLevel(0)->DistanceMax(), actor->DistanceMax());
    TXAnimations* ranges = actor->Animations();
    ASSERT_NE(ranges, nullptr);
    int32_t lastFrame = 0;
    for (const char* name : {"idle", "walk", "attack", "death"}) {
      const TXAnimation* range = ranges->FindAnimation(name);
      ASSERT_NE(range, nullptr) << name;
      EXPECT_LT(range->StartFrame, range->EndFrame) << name;
      lastFrame = std::max(lastFrame, range->EndFrame);
    }
    for (int32_t level = 0; level < variant->LevelCount(); ++level) {
      TXLODActorItem* item = variant->GetLevel(level);
      ASSERT_NE(item->FirstMorphableMeshObject(), nullptr);
      EXPECT_EQ(item->FirstMorphableMeshObject()->MorphTargets.Count(), lastFrame + 1) << "level " << level;
      for (int32_t frame = 0; frame <= lastFrame; ++frame) {
        TVec3f min, max;
        item->GetFrameBounds(frame, min, max);
        ASSERT_GT(min.z, -0.015f) << "level " << level << " frame " << frame << ": nothing below the feet";
        ASSERT_LT(min.z, 0.25f) << "level " << level << " frame " << frame << ": the feet on the ground";
      }
    }
    TXAnimationController& controller = unit->AnimationController();
    EXPECT_EQ(controller.AnimationCyclesList, cycles);
    for (const char* name : {"Idle", "Walk", "Attack", "Death"}) EXPECT_NE(cycles->FindCycles(name), nullptr) << name;
    TXMovingTrackPoint* track = Track(unit);
    ASSERT_NE(track, nullptr);
    // Cycles names are found ignoring case (the map's own walks name "walk").
    EXPECT_NE(cycles->FindCycles(track->AnimationNameMove), nullptr) << track->AnimationNameMove;
    EXPECT_EQ(cycles->FindCycles(track->AnimationNameMove), cycles->FindCycles("Walk"));
    EXPECT_EQ(cycles->FindCycles(track->AnimationNameStand), cycles->FindCycles("Idle"));
    EXPECT_TRUE(track->Options & TXMovingTrackPoint::UseAnimationCyclesBit);
  }
  TXGameObject* bearer = Find(aldric, "StandardBearer");
  EXPECT_EQ(bearer->AnimationController().GetAnimationCyclesName(), "Idle");
  EXPECT_EQ(bearer->GetAnimationName(), "idle");
}

// A unit sent somewhere walks there in its walk cycle, turned toward its
// way and on the ground all along, and idles where it stops.
TEST_F(SampleUnits, AWalkingUnitPlaysWalkThenIdle) {
  TXGameObject* bearer = Find(aldric, "StandardBearer");
  ASSERT_NE(bearer, nullptr);
  TXMovingTrackPoint* track = Track(bearer);
  ASSERT_NE(track, nullptr);
  Frame(0.05);
  const TVec3f from = bearer->AbsolutePosition().xyz();
  const TVec3f to{from.x + 1, 0, from.z + 4};
  track->AddPoint(to);
  track->SetCurrentPointIndex(track->GetPointCount() - 1);
  track->SetMovementMode(TXMovementMode::mmDoTrackOnce);
  EXPECT_EQ(bearer->AnimationController().GetAnimationCyclesName(), "Walk");
  EXPECT_EQ(bearer->GetAnimationName(), "walk");
  const TXAnimation* walk = bearer->GetLODActor()->Animations()->FindAnimation("walk");
  ASSERT_NE(walk, nullptr);
  std::vector<int32_t> frames;
  float bestFacing = -1;
  int steps = 0;
  for (; track->MovementMode != TXMovementMode::mmNone && steps < 600; ++steps) {
    Frame(0.05);
    // Drawing spends the time the proxy stored; nothing draws here.
    bearer->ProxyActor()->AdvanceNow(bearer->ProxyActor()->ProgressTimes());
    if (track->MovementMode == TXMovementMode::mmNone) break;
    // The idle range plays out its blend first, then the walk range runs.
    const int32_t frame = bearer->ProxyActor()->CurrentFrame();
    if (frame >= walk->StartFrame && frame <= walk->EndFrame && (frames.empty() || frames.back() != frame))
      frames.push_back(frame);
    const TVec3f at = bearer->AbsolutePosition().xyz();
    ASSERT_NEAR(at.y, GroundAt(bearer), 0.02f) << "on the ground at step " << steps;
    const float dx = to.x - at.x, dz = to.z - at.z, d = std::hypot(dx, dz);
    const TVec3f facing = bearer->GetTransformedVirtualDirection();
    const float f = std::hypot(facing.x, facing.z);
    if (d > 0.5f && f > 0) bestFacing = std::max(bestFacing, (facing.x * dx + facing.z * dz) / (f * d));
  }
  ASSERT_EQ(track->MovementMode, TXMovementMode::mmNone) << "arrived within 30 s";
  EXPECT_GT(frames.size(), 8u) << "the walk cycle runs while the unit moves";
  EXPECT_GT(bestFacing, 0.95f) << "faces its way";
  EXPECT_LT(std::hypot(bearer->AbsolutePosition().x - to.x, bearer->AbsolutePosition().z - to.z), 0.5f);
  EXPECT_EQ(bearer->AnimationController().GetAnimationCyclesName(), "Idle");
  EXPECT_EQ(bearer->GetAnimationName(), "idle");
}

// Units stand at the ground's height where the map puts them, and where
// Aldric's stretch order sends his groups up the hill.
TEST_F(SampleUnits, UnitsStandOnTheGround) {
  std::vector<TXGameObject*> units;
  for (const TUnitClass& c : kUnitClasses)
    for (TXGameObject* unit : All(project->Players().FindPlayerByName(c.player), c.baseName)) units.push_back(unit);
  ASSERT_GE(units.size(), 8u);
  for (TXGameObject* unit : units)
    EXPECT_NEAR(unit->AbsolutePosition().y, GroundAt(unit), 0.02f)
        << unit->GetCustomName() << " at load, at " << unit->AbsolutePosition().x << " " << unit->AbsolutePosition().z;
  auto* group = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Archers"));
  ASSERT_NE(group, nullptr);
  const std::vector<TXGameObject*> archers = group->GameObjects();
  ASSERT_EQ(archers.size(), 2u);
  auto moving = [&] {
    for (TXGameObject* archer : archers)
      if (Track(archer)->MovementMode != TXMovementMode::mmNone) return true;
    return false;
  };
  for (int steps = 0; moving() && steps < 1200; ++steps) Frame(0.05);
  ASSERT_FALSE(moving()) << "the Archers reach the hill within a minute";
  for (TXGameObject* archer : archers) {
    EXPECT_GT(GroundAt(archer), 0.5f) << "on the hill's flank";
    EXPECT_NEAR(archer->AbsolutePosition().y, GroundAt(archer), 0.02f) << archer->GetCustomName();
  }
}

// In the program's own viewer, looking down on the hill's eastern flank
// and the meadow below it: the ground is textured and its tiles follow the
// height, green grass in the low land, earth and rock up the hill.
struct TGroundLook;

class DrawnSampleGround : public SampleUnits {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  // A frame looking down on the hill's eastern flank and the meadow below.
  TGroundLook LookDownOnTheHill();
};

// What a frame of the ground shows, counted: grass, bare earth and rock,
// and the spread of its brightness.
struct TGroundLook {
  int green = 0, bare = 0, pixels = 0;
  double spread = 0;
};

TGroundLook DrawnSampleGround::LookDownOnTheHill() {
  TGroundLook look;
  auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
  EXPECT_NE(list, nullptr);
  if (!list) return look;
  list->Camera()->EnableProgress = false;
  project->Viewer().SetWidth(320);
  project->Viewer().SetHeight(240);
  const float x = -11, z = -9;
  list->Position().SetPoint(x, terrain->GetGroundHeight(x, -z), z);
  list->Camera()->Position().SetAsAffine({0, 16, 7});
  project->Viewer().Render();  // the first frame loads what the later ones draw
  project->Viewer().Render();
  const auto shot = project->Viewer().Buffer()->CreateSnapshot();
  double sum = 0, squares = 0;
  for (size_t i = 0; i < size_t(shot->Width()) * size_t(shot->Height()); ++i) {
    const uint8_t* p = shot->Data() + i * 4;
    ++look.pixels;
    look.green += p[1] > p[0] + 15 && p[1] > p[2] + 15;
    look.bare += p[0] + 5 >= p[1] && p[0] > 40;
    const double luma = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
    sum += luma;
    squares += luma * luma;
  }
  const double mean = sum / look.pixels;
  look.spread = std::sqrt(std::max(0.0, squares / look.pixels - mean * mean));
  return look;
}

TEST_F(DrawnSampleGround, TheGroundIsNotOneFlatColour) {
  const TGroundLook look = LookDownOnTheHill();
  EXPECT_GT(look.green, look.pixels / 10) << "grass in the low land";
  EXPECT_GT(look.bare, look.pixels / 10) << "earth and rock up the hill";
  EXPECT_GT(look.spread, 12) << "shades, not one flat colour";
}

// The map's climate gives each season its ground: the meadow's grass of
// summer turns to the sand of the dunes in winter, and back in spring.
TEST_F(DrawnSampleGround, TheGroundTakesTheLookOfTheSeason) {
  TXSeasonSet* climate = project->Map().SeasonSet;
  ASSERT_NE(climate, nullptr);
  ASSERT_EQ(climate->DefaultIndex(), TXSeasonType::stSummer);
  const TGroundLook summer = LookDownOnTheHill();
  struct TSeasonCase {
    TXSeasonType season;
    bool green;
  };
  for (const TSeasonCase& c : {TSeasonCase{TXSeasonType::stWinter, false}, TSeasonCase{TXSeasonType::stSpring, true}}) {
    SCOPED_TRACE(SeasonTypeToName(c.season));
    climate->SetDefaultIndex(c.season);
    project->Map().SetSeasonSet(climate);
    const TGroundLook look = LookDownOnTheHill();
    if (c.green)
      EXPECT_GT(look.green, summer.green / 2) << "the meadow's grass";
    else
      EXPECT_LT(look.green, summer.green / 4) << "no meadow under the winter's sand";
    EXPECT_GT(look.spread, 12) << "shades, not one flat colour";
  }
}

}  // namespace

// Each unit in the program's own viewer, seen from above its front at a
// near and a far distance: what drawing it changes (the frame with the
// unit against the frame without it) is its figure, standing on the ground
// where the unit is, from its feet up to the height of its model, in the
// near level of its actor close by and in the far level further away.
class DrawnSampleUnits : public DrawnSampleGround {};

TEST_F(DrawnSampleUnits, EachUnitIsDrawnStandingOnTheGroundAtItsPlace) {
  auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
  ASSERT_NE(list, nullptr);
  list->Camera()->EnableProgress = false;
  // Its shadow is drawn too, but it is not the figure; and the grass around
  // its feet would hide them.
  project->Render().RenderTree().SetShadowEnable(false);
  ASSERT_NE(terrain->HeightField(), nullptr);
  terrain->HeightField()->CoverEnabled = false;
  TKRTSceneBuffer& buffer = *project->Viewer().Buffer();
  project->Viewer().SetWidth(320);
  project->Viewer().SetHeight(240);
  struct TView {
    const char* name;
    TVec3f camera;  // from the middle of the unit's height
    int32_t level;  // of the unit's actor
    int minPixels;
  };
  const TView views[] = {{"near", {0, 7, 11}, 0, 400}, {"far", {0, 16, 24}, 1, 15}};
  for (const TUnitClass& c : kUnitClasses) {
    TXGameObject* unit = Find(project->Players().FindPlayerByName(c.player), c.baseName);
    ASSERT_NE(unit, nullptr) << c.baseName;
    const TVec3f at = unit->AbsolutePosition().xyz();
    const TVec3f feet{at.x, GroundAt(unit), at.z};
    // The unit alone: no other object stands in front of it.
    std::vector<TXGameObject*> others;
    for (int32_t p = 0; p < project->Players().GetPlayerCount(); ++p)
      for (TXGameObject* o : All(project->Players().GetPlayerAt(p), ""))
        if (o != unit && o->Visible()) others.push_back(o);
    for (TXGameObject* o : others) o->SetVisible(false);
    for (const TView& view : views) {
      SCOPED_TRACE(std::string(c.baseName) + ", " + view.name);
      // The model's height (its z axis stands up) in the frame it shows.
      TVec3f low, high;
      TXLODActorItem* item = unit->GetLODActor()->FindVariant(c.mesh)->GetLevel(view.level);
      ASSERT_NE(item, nullptr);
      item->GetFrameBounds(unit->ProxyActor()->CurrentFrame(), low, high);
      list->Position().SetPoint(feet.x, feet.y + high.z / 2, feet.z);
      list->Camera()->Position().SetAsAffine(view.camera);
      auto shoot = [&] {
        project->Viewer().Render();
        project->Viewer().Render();
        return buffer.CreateSnapshot();
      };
      const auto with = shoot();
      const int32_t level = unit->ProxyActor()->LODIndex;
      unit->SetVisible(false);
      const auto without = shoot();
      unit->SetVisible(true);
      EXPECT_EQ(level, view.level) << "the actor's level of detail";
      // The screen rows of the box the model should fill: its outline turned
      // as the unit faces, from the ground at the unit's place (the bottom
      // face) up to the model's height (the top face).
      const TMat4f& m = unit->GetAbsoluteMatrix();
      float faceLow[2] = {1e9f, 1e9f}, faceHigh[2] = {-1e9f, -1e9f};
      for (int corner = 0; corner < 8; ++corner) {
        const float x = corner & 1 ? high.x : low.x, y = corner & 2 ? high.y : low.y, z = corner & 4 ? high.z : 0;
        TVec3f world;
        for (int k = 0; k < 3; ++k) world[k] = x * m[0][k] + y * m[1][k] + z * m[2][k] + feet[k];
        const float row = buffer.WorldToScreen(world).y;
        const int face = corner & 4 ? 1 : 0;
        faceLow[face] = std::min(faceLow[face], row);
        faceHigh[face] = std::max(faceHigh[face], row);
      }
      const float foot = buffer.WorldToScreen(feet).x;
      // Rows from the bottom, as the snapshot has them.
      int pixels = 0, bottom = with->Height(), top = -1;
      double sumX = 0;
      for (int y = 0; y < with->Height(); ++y)
        for (int x = 0; x < with->Width(); ++x) {
          const uint8_t* a = with->Data() + (size_t(y) * size_t(with->Width()) + size_t(x)) * 4;
          const uint8_t* b = without->Data() + (size_t(y) * size_t(with->Width()) + size_t(x)) * 4;
          if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24) continue;
          ++pixels;
          sumX += x;
          bottom = std::min(bottom, y);
          top = std::max(top, y);
        }
      ASSERT_GE(pixels, view.minPixels) << "the unit is drawn";
      const float tall = faceHigh[1] - faceLow[0], slack = 0.1f * tall + 2;
      ASSERT_GT(tall, 8) << "the camera sees the unit from its front";
      EXPECT_NEAR(sumX / pixels, foot, 0.3 * tall) << "at its place";
      EXPECT_GE(top, faceLow[1] - slack) << "as tall as its model, not sunk into the ground";
      EXPECT_LE(top, faceHigh[1] + slack);
      EXPECT_GE(bottom, faceLow[0] - slack);
      EXPECT_LE(bottom, faceHigh[0] + slack) << "its feet on the ground, not above it";
    }
    for (TXGameObject* o : others) o->SetVisible(true);
  }
}
