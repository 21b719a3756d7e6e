// The space partition's culling walk, render pools and water in real frames
// (Mesa's software renderer, offscreen): a 32 x 32 map of 16 x 16 sectors
// seen from a camera straight above, drawn through a memory viewer. A
// driver object in the scene runs the partition's passes with the frame's
// render context, as the shadow map and the horizon renderer do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../space/space_fixture.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/renderpools.h"
#include "render/renderstats.h"
#include "render/shaderlod.h"
#include "render/shaders/lightshader.h"
#include "render/shaders/watershader.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/space/spacepartition.h"
#include "terrain/water/water.h"

using namespace engine;
using namespace engine::test;

namespace {

using Strings = std::vector<std::string>;
constexpr int kSize = 128;
constexpr float kCameraHeight = 50;

// A game object that counts its draws and paints a square of its own
// colour on the ground.
class Marker : public TestGameObject {
 public:
  ENGINE_SCENE_OBJECT(Marker)
  explicit Marker(TComponent* owner = nullptr) : TestGameObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  int draws = 0;
  std::array<float, 3> color{1, 0, 0};
  void DrawGeometry(TRenderContextInfo&) override {
    ++draws;
    glColor3f(color[0], color[1], color[2]);
    glBegin(GL_QUADS);
    glVertex3f(-0.5f, 0, -0.5f);
    glVertex3f(-0.5f, 0, 0.5f);
    glVertex3f(0.5f, 0, 0.5f);
    glVertex3f(0.5f, 0, -0.5f);
    glEnd();
  }
};

// An object that asks to be drawn with the sorted objects at its key.
class Deferred : public TestGameObject {
 public:
  ENGINE_SCENE_OBJECT(Deferred)
  explicit Deferred(TComponent* owner = nullptr) : TestGameObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  float key = 0;
  Strings* log = nullptr;
  void DrawGeometry(TRenderContextInfo& ctx) override {
    if (!ctx.SortedRender) {
      ctx.Buffer->AddDeferred(this, true, key);
      return;
    }
    log->push_back(Name);
  }
};

// The ground under the water: flat at height -1, counting its queries.
struct Ground : IXWaterTerrain {
  TXWaterManager* water = nullptr;
  mutable int queries = 0;
  mutable std::vector<std::array<float, 2>> asked;
  float GetHeightAt(float x, float negZ) const override {
    ++queries;
    asked.push_back({x, negZ});
    return -1;
  }
  float MinGroundHeight() const override { return -1; }
  TXWaterManager* GetWaterManager() const override { return water; }
};

class SpaceFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    space = std::make_unique<TXSpacePartition>();
    space->SetGeometry(32, 32, 2, 2);
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, kCameraHeight, 0, 1});
    camera->SetDirection({0, -1, 0, 0});
    camera->SetUp({0, 0, -1, 0});
    camera->SetFocalLength(8);  // the whole map and a ring around it
    camera->SetDepthOfView(200);
    driver = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    driver->IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
    driver->OnRender = [this](TObject*, TRenderContextInfo& ctx) {
      SpaceFrameStatistics().StartFrame();
      RenderStatistics().Reset();
      for (auto& pass : passes) pass(ctx);
    };
    passes = {[this](TRenderContextInfo& ctx) { space->RenderObject(ctx); }};
    mesh = space->MeshPoolCollection.FindOrAddRanged(nullptr, nullptr, 0, 1000,
                                                     space->PoolCallback(&TXSpacePartition::PoolRenderObjects));
    mesh->SetShadowMaxDist(1000);
    viewer.SetWidth(kSize);
    viewer.SetHeight(kSize);
    viewer.Buffer().SetBackgroundColor(0);
    viewer.Buffer().SetLighting(false);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
    View(Square(16));
  }
  void TearDown() override {
    space.reset();
    journal.clear();
  }

  // A marker at (x, z) whose box reaches h from it, drawn by the mesh pool.
  Marker* Add(const std::string& name, float x, float z, float h = 0.4f) {
    auto* m = new Marker(nullptr);
    m->Name = name;
    m->SetScale({2 * h, 2 * h, 2 * h, 0});
    m->SetPosition({x, 0, z, 1});
    space->AppendChild(m);
    W(m).MeshPool = mesh;
    return m;
  }
  static TXSpaceChild& W(TKRTBaseSceneObject* object) { return *TXSpaceChild::Of(object); }
  static TQuadCorners Square(float h) { return {TVec3f{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}; }
  // The diamond with corners at distance h on the axes.
  static TQuadCorners Diamond(float h) { return {TVec3f{0, 0, -h}, {h, 0, 0}, {0, 0, h}, {-h, 0, 0}}; }
  void View(const TQuadCorners& quad, const TQuadCorners* far = nullptr) {
    space->SetViewQuads(quad, far ? *far : quad);
  }
  void Frame() { viewer.Render(); }
  // The frame's pixel at a ground point.
  std::array<int, 3> PixelAt(float x, float z) {
    viewer.Render();
    auto shot = viewer.Buffer().CreateSnapshot();
    const TVec3f s = viewer.Buffer().WorldToScreen(TVec3f{x, 0, z});
    const int px = int(s.x), py = int(s.y);
    EXPECT_TRUE(px >= 0 && px < kSize && py >= 0 && py < kSize) << px << ", " << py;
    if (px < 0 || px >= kSize || py < 0 || py >= kSize) return {0, 0, 0};
    const uint8_t* p = shot->Data() + (size_t(py) * kSize + size_t(px)) * 4;
    return {p[0], p[1], p[2]};
  }
  // A pool item whose draws are logged by name; its objects are counted.
  TXRenderPoolEvent Logging(const std::string& name) {
    return [this, name](TRenderContextInfo&, TXRenderPoolItem* item) {
      log.push_back(name);
      drawnObjects += item->Objects.Count();
    };
  }

  TKRTScene scene;
  TKRTCamera* camera = nullptr;
  TKRTDirectOpenGL* driver = nullptr;
  std::vector<std::function<void(TRenderContextInfo&)>> passes;
  std::unique_ptr<TXSpacePartition> space;
  TXRenderPoolItem* mesh = nullptr;
  TKRTMemoryViewer viewer;
  Strings log;
  int drawnObjects = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// The culling walk

TEST_F(SpaceFrame, TheWalkTouchesOnlyTheSectorsOfTheViewQuad) {
  Marker* inside = Add("inside", 1, 1);
  Marker* corner = Add("corner", -7, -7);  // in the diamond's range, off the diamond
  Marker* outside = Add("outside", 13, 13);
  Marker* tip = Add("tip", 7, 1);  // its sector reaches beyond the diamond's tip
  TXSpaceSector& far = *space->GetSector(14, 14);
  far.Visible = true;
  View(Diamond(8));
  Frame();
  EXPECT_EQ(space->VisibleSectorRect, (TXSectorRect{4, 4, 12, 12}));
  EXPECT_EQ(inside->draws, 1);
  EXPECT_EQ(corner->draws, 0);
  EXPECT_EQ(outside->draws, 0);
  EXPECT_EQ(tip->draws, 1);
  // The sector outside the range keeps what it had.
  EXPECT_TRUE(far.Visible);
  EXPECT_FALSE(space->SectorStamped(far));
  EXPECT_TRUE(space->SectorStamped(*space->GetSector(4, 4)));
  EXPECT_FALSE(space->GetSector(4, 4)->Visible);
  EXPECT_TRUE(space->GetSector(8, 8)->Visible);
  EXPECT_TRUE(space->GetSector(8, 8)->VisibleFull);
  EXPECT_FALSE(space->GetSector(11, 8)->VisibleFull);  // the diamond's tip cuts it
  EXPECT_TRUE(space->GetSector(11, 8)->Visible);

  // The next progress step follows what the frame saw.
  int stepped[3] = {0, 0, 0};
  Marker* markers[3] = {inside, corner, outside};
  for (int i = 0; i < 3; ++i) markers[i]->OnProgress = [&stepped, i](TObject*, double, double) { ++stepped[i]; };
  int partitionSteps = 0;
  space->OnProgress = [&](TObject*, double, double) { ++partitionSteps; };
  space->ProgressFrame({0.1, 0.1});
  EXPECT_EQ(stepped[0], 1);
  EXPECT_EQ(stepped[1], 0);
  EXPECT_EQ(stepped[2], 0);
  EXPECT_EQ(partitionSteps, 1);
  // An object moved into a sector the frame did not see stands still.
  inside->SetPosition({-7, 0, 7, 1});
  space->ProgressFrame({0.1, 0.2});
  EXPECT_EQ(stepped[0], 1);
  for (Marker* m : markers) m->OnProgress = nullptr;
  space->OnProgress = nullptr;
}

TEST_F(SpaceFrame, AnObjectOverFourSectorsDrawsAndStepsOnce) {
  Marker* wide = Add("wide", 0, 0, 0.6f);
  ASSERT_EQ(W(wide).SectorCount(), 4);
  Frame();
  Frame();
  EXPECT_EQ(wide->draws, 2);
  int steps = 0;
  wide->OnProgress = [&](TObject*, double, double) { ++steps; };
  space->ProgressFrame({0.1, 0.1});
  EXPECT_EQ(steps, 1);
  wide->OnProgress = nullptr;
}

TEST_F(SpaceFrame, AnObjectBeyondItsMeshPoolGoesToItsImposterOrNowhere) {
  // The camera is 50 above the ground: the near object is 50 away, the far
  // one 51.9.
  TXRenderPoolItem* nearBand = space->MeshPoolCollection.FindOrAddRanged(
      nullptr, nullptr, 0, 51, space->PoolCallback(&TXSpacePartition::PoolRenderObjects));
  Marker* nearOne = Add("near", 0, 0);
  Marker* farOne = Add("far", 14, 0);
  Marker* farWithImposter = Add("imposter", -14, 0);
  for (Marker* m : {nearOne, farOne, farWithImposter}) W(m).MeshPool = nearBand;
  TXRenderPoolItem* imposters = space->ImpPoolCollection.FindOrAddRanged(nullptr, nullptr, 51, 1000, Logging("imp"));
  W(farWithImposter).ImpPool = imposters;
  Frame();
  EXPECT_EQ(nearOne->draws, 1);
  EXPECT_EQ(farOne->draws, 0);
  EXPECT_EQ(farWithImposter->draws, 0);
  EXPECT_EQ(log, Strings{"imp"});
  EXPECT_EQ(drawnObjects, 1);
  EXPECT_NEAR(W(farOne).D2ToCam, 50 * 50 + 14 * 14, 0.01f);
}

// The game-object pool lets each game object draw itself with its squared
// distance; anything else is drawn as a scene object.
TEST_F(SpaceFrame, GameObjectPoolsDrawEachGameObjectWithItsDistance) {
  class Prop : public TKRTBaseSceneObject {
   public:
    explicit Prop(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
      IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    }
    int draws = 0;
    void DrawGeometry(TRenderContextInfo&) override { ++draws; }
  };
  TXRenderPoolItem* games = space->MeshPoolCollection.FindOrAddRanged(
      nullptr, nullptr, 0, 999, space->PoolCallback(&TXSpacePartition::PoolRenderGameObjects));
  Marker* unit = Add("unit", 3, 4);
  W(unit).MeshPool = games;
  auto* prop = new Prop(nullptr);
  prop->SetPosition({-3, 0, 1, 1});
  space->AppendChild(prop);
  W(prop).MeshPool = games;
  Frame();
  EXPECT_EQ(unit->drawnWithDistance, 1);
  EXPECT_EQ(unit->draws, 1);
  EXPECT_FLOAT_EQ(unit->lastDistSqr, 50 * 50 + 3 * 3 + 4 * 4);
  EXPECT_EQ(prop->draws, 1);
}

// Objects of wholly visible sectors are drawn without their own culling
// test, those of partly visible sectors are culled one by one: seen through
// a narrower camera (its frustum reaches about 10.6 from the middle), a
// small object at 11.5 in a sector wholly inside the view quad is drawn by
// the mesh-object and clipped LOD-actor pools, one at 12.5 in a sector the
// quad cuts is not, and the plain object pool culls both.
TEST_F(SpaceFrame, WhollyVisibleSectorsSkipTheObjectsOwnCulling) {
  struct Actor : TObject, IXPoolActor {
    int runs = 0;
    Strings drawn;
    void BeginInstances(TRenderContextInfo&, int32_t) override { ++runs; }
    void DrawInstance(TRenderContextInfo&, TKRTBaseSceneObject* object, float) override {
      drawn.push_back(object->Name);
    }
    void EndInstances(TRenderContextInfo&) override {}
  } actor;
  camera->SetFocalLength(40);
  View(Square(13));
  auto pool = [&](TObject* key, TXSpacePartition::TXPoolCallback callback, float reach) {
    return space->MeshPoolCollection.FindOrAddRanged(key, nullptr, 0, reach, space->PoolCallback(callback));
  };
  TXRenderPoolItem* meshObjects = pool(nullptr, &TXSpacePartition::PoolRenderMeshObjects, 998);
  TXRenderPoolItem* plain = pool(nullptr, &TXSpacePartition::PoolRenderObjects, 997);
  TXRenderPoolItem* clipped = pool(&actor, &TXSpacePartition::PoolRenderLODActorClipped, 996);
  struct Case {
    const char* name;
    TXRenderPoolItem* item;
    float x;
    int draws;
  } cases[] = {{"full", meshObjects, 11.5f, 1}, {"cut", meshObjects, 12.5f, 0},   {"plainFull", plain, 11.5f, 0},
               {"plainCut", plain, 12.5f, 0},   {"centre", plain, 0.5f, 1},       {"actorFull", clipped, 11.5f, 0},
               {"actorCut", clipped, 12.5f, 0}, {"actorCentre", clipped, 0.5f, 0}};
  std::vector<Marker*> markers;
  for (const Case& c : cases) {
    markers.push_back(Add(c.name, c.x, c.item == plain ? -0.5f : c.item == clipped ? 1.5f : 0.5f, 0.02f));
    W(markers.back()).MeshPool = c.item;
  }
  Frame();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(markers[i]->draws, cases[i].draws) << cases[i].name;
  EXPECT_TRUE(W(markers[0]).Sector(0)->VisibleFull);
  EXPECT_FALSE(W(markers[1]).Sector(0)->VisibleFull);
  EXPECT_EQ(actor.runs, 1);
  std::sort(actor.drawn.begin(), actor.drawn.end());
  EXPECT_EQ(actor.drawn, (Strings{"actorCentre", "actorFull"}));
}

// The debug grid: white lines along the sector edges of the view quad's
// range (columns and rows 6 to 9: five lines each way, 10 units long).
TEST_F(SpaceFrame, TheDebugGridOutlinesTheViewsSectors) {
  camera->SetFocalLength(40);  // about 6 pixels a unit
  View(Square(3.5f));
  Add("m", 0.5f, 0.5f)->color = {0, 0, 0};
  auto white = [&](float x0, float x1, float z0, float z1) {
    viewer.Render();
    auto shot = viewer.Buffer().CreateSnapshot();
    const TVec3f a = viewer.Buffer().WorldToScreen(TVec3f{x0, 0, z0});
    const TVec3f b = viewer.Buffer().WorldToScreen(TVec3f{x1, 0, z1});
    int count = 0;
    for (int y = int(std::min(a.y, b.y)); y <= int(std::max(a.y, b.y)); ++y)
      for (int x = int(std::min(a.x, b.x)); x <= int(std::max(a.x, b.x)); ++x) {
        const uint8_t* p = shot->Data() + (size_t(y) * kSize + size_t(x)) * 4;
        count += p[0] == 255 && p[1] == 255 && p[2] == 255;
      }
    return count;
  };
  EXPECT_EQ(white(-8, 8, -8, 8), 0);
  space->VisibleDebug = true;
  EXPECT_GT(white(-4.2f, 4.2f, -4.2f, 4.2f), 5 * 2 * 8 * 4);  // ten lines of 8 units, 6 pixels a unit
  EXPECT_EQ(white(4.5f, 5, 4.5f, 5), 0);                      // outside the range's sectors
  EXPECT_EQ(white(0.5f, 1.5f, 0.5f, 1.5f), 0);                // inside a sector
}

TEST_F(SpaceFrame, WithoutVisibilityCullingTheWholeRangeIsVisibleAndFull) {
  space->RenderMode = TXSpacePartitionRenderMode::sprmNoVisibilityCulling;
  Marker* corner = Add("corner", -7, -7);
  Marker* outside = Add("outside", 13, 13);
  View(Diamond(8));
  Frame();
  EXPECT_EQ(corner->draws, 1);
  EXPECT_TRUE(space->GetSector(4, 4)->Visible);
  EXPECT_TRUE(space->GetSector(4, 4)->VisibleFull);
  // The progress step takes every child.
  int steps = 0;
  outside->OnProgress = [&](TObject*, double, double) { ++steps; };
  space->ProgressFrame({0.1, 0.1});
  EXPECT_EQ(steps, 1);
  outside->OnProgress = nullptr;
}

TEST_F(SpaceFrame, ANeverCulledObjectStepsAndDrawsEveryFrame) {
  Marker* always = Add("always", 13, 13);
  Marker* plain = Add("plain", 13, -13);
  W(always).SetNoSPCull(true);
  View(Diamond(4));
  int steps = 0;
  always->OnProgress = [&](TObject*, double, double) { ++steps; };
  for (int frame = 1; frame <= 3; ++frame) {
    space->ProgressFrame({0.1, 0.1 * frame});
    Frame();
  }
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(always->draws, 3);
  EXPECT_EQ(plain->draws, 0);
  always->OnProgress = nullptr;
}

TEST_F(SpaceFrame, ARenderDuringTheProgressStepDrawsNothing) {
  Marker* m = Add("m", 1, 1);
  Frame();
  int steps = 0;
  m->OnProgress = [&](TObject*, double, double) {
    ++steps;
    Frame();  // the partition is stepping: its pass returns at once
  };
  const int32_t stamp = space->RenderCount();
  space->ProgressFrame({0.1, 0.1});
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(m->draws, 1);
  EXPECT_EQ(space->RenderCount(), stamp);
  m->OnProgress = nullptr;
}

TEST_F(SpaceFrame, AHiddenPartitionDrawsOnlyWhatIsNoGameObject) {
  class Prop : public TKRTBaseSceneObject {
   public:
    explicit Prop(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
      IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    }
    int draws = 0;
    void DrawGeometry(TRenderContextInfo&) override { ++draws; }
  };
  Marker* unit = Add("unit", 1, 1);
  Marker* always = Add("always", 3, 3);
  W(always).SetNoSPCull(true);
  auto* prop = new Prop(nullptr);
  prop->SetPosition({-1, 0, -1, 1});
  space->AppendChild(prop);
  W(prop).MeshPool = mesh;
  space->SetVisible(false);
  Frame();
  EXPECT_EQ(prop->draws, 1);
  EXPECT_EQ(unit->draws, 0);
  EXPECT_EQ(always->draws, 0);
  EXPECT_EQ(W(prop).D2ToCam, 0);
}

// The horizon renderer draws the outer ring of the map before the partition:
// what stands outside the map and was drawn there is not drawn again by the
// normal pass of the same frame; what stands on the map is.
TEST_F(SpaceFrame, TheHorizonPassKeepsItsOutsideObjectsFromTheNormalPass) {
  Marker* beyond = Add("beyond", 17.5f, 0, 0.25f);  // outside the map, in column 15
  Marker* edge = Add("edge", 15, 0, 0.25f);
  Marker* middle = Add("middle", 1, 1, 0.25f);
  ASSERT_EQ(W(beyond).MinIndexX(), 15);
  const TQuadCorners view = Square(4), horizon = Square(40);
  View(view, &horizon);
  passes = {[this](TRenderContextInfo& ctx) { space->RenderHorizonPass(ctx); },
            [this](TRenderContextInfo& ctx) { space->RenderObject(ctx); }};
  Frame();
  EXPECT_EQ(beyond->draws, 1);
  EXPECT_EQ(edge->draws, 1);  // the view quad does not reach the edge
  EXPECT_EQ(middle->draws, 1);
  EXPECT_EQ(space->HorizonSectorRect, (TXSectorRect{0, 0, 15, 15}));
  // Now the view reaches the edge too.
  View(Square(40), &horizon);
  Frame();
  EXPECT_EQ(beyond->draws, 2);
  EXPECT_EQ(edge->draws, 3);
}

// ---------------------------------------------------------------------------
// Pools

TEST_F(SpaceFrame, PrioritiesDrawAfterTheZeroItemsHighestFirstAndHooksAtTheirPoints) {
  struct Case {
    const char* name;
    int32_t priority;
  };
  const Case meshes[] = {{"m0a", 0}, {"m5", 5}, {"m50", 50}, {"m150", 150}, {"m0b", 0}, {"m100", 100}, {"m200", 200}};
  TXRenderPoolItem* never = nullptr;
  float x = -6;
  for (const Case& c : meshes) {
    TXRenderPoolItem* item = space->MeshPoolCollection.FindOrAddRanged(nullptr, nullptr, 0, 1000 + x, Logging(c.name));
    item->RenderOrder = c.priority;
    if (c.priority == 150) never = item;
    W(Add(c.name, x, 0)).MeshPool = item;
    x += 2;
  }
  // Shader-LOD pools: one drawn at once, one held back as hook 300.
  TXShaderLODList lists[2];
  const char* names[2] = {"s0", "s300"};
  const int32_t orders[2] = {0, 300};
  for (int i = 0; i < 2; ++i) {
    TXShaderLOD* lod = lists[i].AddLOD();
    lod->SetMaxDist(1000);
    lod->SetMaxDistIM(1000);
    lists[i].UpdateRange();
    auto* material = reinterpret_cast<TKRTLibMaterial*>(uintptr_t(0x1000 * (i + 1)));
    TXRenderShaderLODList* pools =
        space->RSLPoolCollection.FindOrAddLODList(&lists[i], material, orders[i], nullptr, Logging(names[i]));
    Marker* m = Add(names[i], 4 + 2 * i, 4);
    W(m).MeshPool = nullptr;
    W(m).RSLODPool = pools;
  }
  Frame();
  EXPECT_EQ(log, (Strings{"s0", "m0a", "m0b", "m50", "m5", "m100", "s300", "m200"}));
  EXPECT_EQ(drawnObjects, 8);
  // The item of priority 150 is never drawn, and its objects do not pile up.
  log.clear();
  Frame();
  Frame();
  EXPECT_EQ(std::count(log.begin(), log.end(), "m150"), 0);
  EXPECT_EQ(never->Objects.Count(), 0);
}

TEST_F(SpaceFrame, TheDepthPassDrawsNoImposterAndRunsNoHook) {
  struct Case {
    const char* name;
    int32_t priority;
  };
  for (const Case& c : {Case{"mesh", 0}, Case{"hook100", 100}, Case{"hook200", 200}}) {
    TXRenderPoolItem* item =
        space->MeshPoolCollection.FindOrAddRanged(nullptr, nullptr, 0, 1001 + c.priority, Logging(c.name));
    item->SetShadowMaxDist(1000);
    item->RenderOrder = c.priority;
    W(Add(c.name, -4 + c.priority / 50.0f, 0)).MeshPool = item;
  }
  TXRenderPoolItem* imposters = space->ImpPoolCollection.FindOrAddRanged(nullptr, nullptr, 0, 1000, Logging("imp"));
  Marker* imp = Add("imp", 6, 6);
  W(imp).MeshPool = nullptr;
  W(imp).ImpPool = imposters;
  // The depth pass walks the sectors the last normal pass chose.
  Frame();
  passes = {[this](TRenderContextInfo& ctx) {
    ctx.DepthOnly = true;
    space->RenderObject(ctx);
    ctx.DepthOnly = false;
  }};
  log.clear();
  Frame();
  EXPECT_EQ(log, Strings{"mesh"});
  for (int32_t i = 0; i < space->MeshPoolCollection.Count(); ++i)
    EXPECT_EQ(space->MeshPoolCollection.Item(i)->Objects.Count(), 0);
  EXPECT_EQ(imposters->Objects.Count(), 0);
  // The normal pass draws them all.
  passes = {[this](TRenderContextInfo& ctx) { space->RenderObject(ctx); }};
  log.clear();
  Frame();
  EXPECT_EQ(log, (Strings{"mesh", "imp", "hook100", "hook200"}));
}

TEST_F(SpaceFrame, SortedObjectsDrawLargestKeyFirst) {
  Strings sorted;
  const std::pair<const char*, float> keys[] = {{"one", 1}, {"three", 3}, {"two", 2}};
  float x = -2;
  for (const auto& [name, key] : keys) {
    auto* d = new Deferred(nullptr);
    d->Name = name;
    d->key = key;
    d->log = &sorted;
    d->SetPosition({x += 2, 0, 0, 1});
    space->AppendChild(d);
    W(d).MeshPool = mesh;
  }
  Frame();
  EXPECT_EQ(sorted, (Strings{"three", "two", "one"}));
  EXPECT_EQ(viewer.Buffer().DeferredObjList, nullptr);  // given back after the pass
}

// ---------------------------------------------------------------------------
// Water

class WaterFrame : public SpaceFrame, public IXWaterMap {
 protected:
  void SetUp() override {
    SpaceFrame::SetUp();
    ground.water = &water;
    space->WaterManager = &water;
    TXWaterItem* type = water.Collection().AddItem();
    type->Name = "Lake";
    type->Offset = 0.25f;
    water.SetCurrentWaterIndex(0);
  }
  void TearDown() override {
    space->WaterManager = nullptr;
    SpaceFrame::TearDown();
  }
  TXWaterProxy* Cell(float x, float level, float z) {
    auto* proxy = new TXWaterProxy(nullptr);
    proxy->Terrain = &ground;
    proxy->SetPosition({x, level, z, 1});
    space->AppendChild(proxy);
    water.AddWaterProxy(*space, proxy);
    return proxy;
  }
  TKRTBaseSceneObject* RenderTreePart(std::string_view name) override {
    return name == "SpacePartition" ? space.get() : nullptr;
  }
  Ground ground;
  TXWaterManager water;
};

TEST_F(WaterFrame, CellsWithoutTheShaderDrawWhiteInOneBatch) {
  water.Shader().Active = false;
  for (float x : {-4.0f, 0.0f, 4.0f}) Cell(x, 0, 2);
  ASSERT_NE(water.PoolItem(), nullptr);
  EXPECT_EQ(water.PoolItem()->RenderOrder, 100);
  EXPECT_EQ(water.PoolItem()->Size(), water.ReflectionSize());
  for (float x : {-4.0f, 0.0f, 4.0f}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(PixelAt(x + 0.5f, 2.5f), (std::array<int, 3>{255, 255, 255}));
  }
  EXPECT_EQ(PixelAt(-1.5f, 2.5f), (std::array<int, 3>{0, 0, 0}));
  const TXSpaceFrameStatistics& statistics = SpaceFrameStatistics();
  EXPECT_EQ(statistics.WaterCells, 3);
  EXPECT_EQ(RenderStatistics().Triangles, 6);
  EXPECT_EQ(statistics.PoolItems, 1);  // one item, one batch
}

TEST_F(WaterFrame, AProxySamplesItsCornerHeightsOnceUntilTheMapAsksAgain) {
  ASSERT_TRUE(water.ShaderActive()) << "Mesa offers GLSL";
  TXWaterProxy* proxy = Cell(3, 0, -5);
  Frame();
  Frame();
  EXPECT_EQ(ground.queries, 4);
  EXPECT_TRUE(proxy->RayCastIntersected);
  // Corners from (x - 0 .. x + 1, z .. z + 1) of a 1 x 1 type, asked as (x, -z).
  ASSERT_FALSE(ground.asked.empty());
  EXPECT_EQ(ground.asked[0], (std::array<float, 2>{3, 5}));
  EXPECT_EQ(ground.asked[3], (std::array<float, 2>{4, 4}));
  EXPECT_EQ(proxy->CornerHeights()[0], -1);
  proxy->RayCastIntersected = false;  // the ground of its sector was rebuilt
  Frame();
  EXPECT_EQ(ground.queries, 8);
}

// The reflection: the water pool collects the sectors where something stands
// beside the water, the water shader renders its texture through a host
// that draws the partition mirrored, and the partition's reflection pass
// draws the game objects of those sectors by the water's quality.
struct MirrorHost : IXWaterShaderHost {
  int mirrored = 0;
  void RenderMirrored(TRenderContextInfo& ctx, const TPersistentObjectList& objects, int32_t, int32_t, float, float,
                      float) override {
    ++mirrored;
    for (int32_t i = 0; i < objects.Count(); ++i) static_cast<TKRTBaseSceneObject*>(objects[i])->RenderObject(ctx);
  }
};

TEST_F(WaterFrame, QualityDecidesWhatTheReflectionShows) {
  MirrorHost host;
  water.Shader().Host = &host;
  water.SetMap(this);
  TXWaterProxy* pond = Cell(0.5f, 0, 0.5f);
  TXWaterProxy* lonely = Cell(-10.5f, 0, -10.5f);
  // Beside the pond: a mesh-pooled object, a shader-LOD one and an imposter.
  TXRenderPoolItem* meshes = space->MeshPoolCollection.FindOrAddRanged(nullptr, nullptr, 0, 999, Logging("mesh"));
  Marker* boat = Add("boat", 0.5f, 0.9f, 0.1f);
  W(boat).MeshPool = meshes;
  TXShaderLODList list;
  TXShaderLOD* lod = list.AddLOD();
  lod->SetMaxDist(1000);
  lod->SetMaxDistIM(1000);
  list.UpdateRange();
  Marker* reed = Add("reed", 0.9f, 0.5f, 0.1f);
  W(reed).MeshPool = nullptr;
  W(reed).RSLODPool = space->RSLPoolCollection.FindOrAddLODList(&list, nullptr, 0, nullptr, Logging("lod"));
  Marker* tree = Add("tree", 0.2f, 0.2f, 0.1f);
  W(tree).MeshPool = nullptr;
  W(tree).ImpPool = space->ImpPoolCollection.FindOrAddRanged(nullptr, nullptr, 0, 1000, Logging("imp"));
  ASSERT_EQ(space->SectorAt(0.5f, 0.5f), space->SectorAt(0.9f, 0.5f));

  struct Case {
    TXWaterQuality quality;
    Strings reflected;
  } cases[] = {{TXWaterQuality::wrmHigh, {"lod", "imp"}}, {TXWaterQuality::wrmUltra, {"lod", "mesh", "imp"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumToName(c.quality));
    water.SetQuality(c.quality);
    ASSERT_TRUE(water.ShaderActive());
    ASSERT_EQ(water.Shader().ReflectionObjects.Count(), 1);  // the partition (no environment or terrain here)
    Frame();  // collects the sectors; the texture is rendered at the end of the pass
    ASSERT_EQ(space->ReflectionSectorList().Count(), 1) << "the lonely cell's sector is not reflected";
    EXPECT_EQ(space->ReflectionSectorList()[0], space->SectorAt(0.5f, 0.5f));
    log.clear();
    const int mirrored = host.mirrored;
    Frame();
    EXPECT_EQ(host.mirrored, mirrored + 1);
    // The normal pass: lod, mesh, imp; then the reflection.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Strings(log.begin() + 3, log.end()), c.reflected) << testing::PrintToString(log);
  }
  (void)pond;
  (void)lonely;
}

// The water pool and the reflection pass stamp sectors with render counts of
// their own: the passes of the next frames still draw the objects there,
// whether the shader then renders its texture or (on its custom path
// without reflection) does not.
TEST_F(WaterFrame, ObjectsBesideReflectingWaterDrawInEveryFrame) {
  MirrorHost host;
  water.Shader().Host = &host;
  water.SetMap(this);
  water.SetQuality(TXWaterQuality::wrmHigh);
  Cell(0.5f, 0, 0.5f);
  Marker* boat = Add("boat", 0.5f, 0.9f, 0.1f);
  for (bool custom : {false, true}) {
    SCOPED_TRACE(custom ? "custom path" : "texture rendered");
    water.Shader().CustomEnable = custom;
    const int draws = boat->draws, mirrored = host.mirrored;
    for (int frame = 1; frame <= 4; ++frame) Frame();
    EXPECT_EQ(host.mirrored - mirrored, custom ? 0 : 4);
    EXPECT_EQ(boat->draws - draws, 4);
    EXPECT_EQ(space->ReflectionSectorList().Count(), 1);
  }
}
