// The shader-LOD pools' batched draw against the one-by-one draw, in real
// OpenGL (Mesa, offscreen): the sample's archer (two levels of morphed
// frames, blended between frames as it walks) on six game objects at
// distances that take both levels, turned and scaled each its own way, lit
// by a light and depth-tested, drawn once with the pool's actors batched
// and once object by object, for the colour pass and the shadow pass; and
// an object whose effect sets state around its draw, drawn at once in the
// middle of a batch.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../../objects/lodactor_fixture.h"
#include "../../render/gl_fixture.h"
#include "objects/actors/baseactor.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "render/renderpools.h"
#include "render/renderstats.h"
#include "render/shaderlod.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/scene.h"
#include "terrain/space/spacepartition.h"

namespace engine {
namespace {

constexpr int kBatchView = 96;

// Counts its object's draws; the effect's presence keeps the object out of
// the batch.
struct BatchDrawWitness : TKRTObjectPrePostEffect {
  ENGINE_COLLECTION_ITEM(BatchDrawWitness, TKRTObjectPrePostEffect)
  using TKRTObjectPrePostEffect::TKRTObjectPrePostEffect;
  static std::string ItemTypeCaption() { return "BatchDrawWitness"; }
  int draws = 0;
  void RenderPre(TKRTSceneBuffer*, TRenderContextInfo&) override { ++draws; }
};

class PoolBatchDrawing : public test::GLTest {
 protected:
  void SetUp() override {
    MakeContext(kBatchView, kBatchView);
    glViewport(0, 0, kBatchView, kBatchView);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 2, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The camera at (0, 1.5, 8) looking down -z.
    glTranslatef(0, -1.5f, -8);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float light[4] = {0.4f, 0.8f, 0.5f, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    ctx.Scene = &scene;
    ctx.Buffer = &buffer;
    ctx.StateCache = &buffer.StateCache;
    ctx.StateCache->EnableState(TKRTGLState::DepthTest);
    ctx.ViewportWidth = ctx.ViewportHeight = kBatchView;
    ctx.CameraPosition = {0, 1.5f, 8, 1};
    scene.CurrentBuffer = &buffer;
    materials.Materials().AddItem();
  }
  void TearDown() override {
    TXBaseActor::BatchPoolDraws = true;
    space.reset();
    GLTest::TearDown();
  }

  // The pool's objects drawn through its item (as the space partition
  // draws it), batched or not; the pixels, row 0 at the bottom.
  std::vector<uint8_t> DrawPool(bool batched) {
    TXBaseActor::BatchPoolDraws = batched;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    RenderStatistics().Reset();
    TXRenderShaderLODList* pool = objects.front()->GetShaderLODPool();
    for (TXGameObject* object : objects)
      ctx.IMMode ? pool->AddObjectIM(object, object->SqrDistanceToPoint(ctx.CameraPosition))
                 : pool->AddObject(object, object->SqrDistanceToPoint(ctx.CameraPosition));
    TXRenderPoolItem* item = ctx.IMMode ? pool->Entry(0)->RenderPoolIM : pool->Entry(0)->RenderPool;
    item->RenderEvent(ctx, item);
    item->Objects.SetCount(0);
    glFinish();
    std::vector<uint8_t> pixels(kBatchView * kBatchView * 4);
    glReadPixels(0, 0, kBatchView, kBatchView, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // A game object of actor standing at (x, 0, z) in the space, turned and
  // scaled, in the pool's list.
  TXGameObject* Stand(TXLODActor& actor, float x, float z, float turn, float scale) {
    auto* object = new TXGameObject;
    object->SetIsWorldObject(true);
    object->SetPosition({x, 0, z, 1});
    object->SetScale({scale, scale, scale, 0});
    space->AppendChild(object);
    object->SetLODActor(&actor);
    object->ProxyActor()->MaterialIndex = 0;
    object->AcquireRenderPools();
    object->SetTurnAngle(turn);
    objects.push_back(object);
    return object;
  }
  static int LitPixels(const std::vector<uint8_t>& pixels) {
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
    return lit;
  }

  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TRenderContextInfo ctx;
  TKRTMaterialLibrary materials;
  std::unique_ptr<TXSpacePartition> space = std::make_unique<TXSpacePartition>();
  test::LODActorRig rig;
  std::vector<TXGameObject*> objects;
};

TEST_F(PoolBatchDrawing, BatchedActorsGiveTheSamePixelsAsActorsDrawnOneByOne) {
  {
    test::InFolder samples(test::kSamples);
    RegisterModelFileFormats();
    ASSERT_TRUE(rig.actor.LoadFromFile("data\\actors\\archer.lod"));
  }
  TXLODActor& actor = rig.actor;
  actor.Material().SetMaterialLibrary(&materials);
  ASSERT_TRUE(actor.ShaderLODList().Enabled);
  TXLODActorCollection* variant = actor.GetVariant(0);
  ASSERT_NE(variant, nullptr);
  ASSERT_EQ(variant->LevelCount(), 2);
  const float levelSwitch = variant->GetLevel(1)->DistanceMin();

  // Six archers from 3 to 30 units away, turned, two of them scaled, each
  // in its own frame of the walk and part way to the next.
  struct Place {
    float x, z, turn, scale;
    int32_t frame;
    float delta;
  } places[] = {{-1.2f, 4, 30, 1, 0, 0.25f},  {1.0f, 3, 200, 1.5f, 3, 0.5f}, {-4, -6, 90, 1, 5, 0.75f},
                {3, -14, 300, 0.7f, 7, 0.1f}, {-6, -20, 150, 1, 2, 0.0f},    {8, -22, 10, 2, 9, 0.9f}};
  for (const Place& p : places) {
    TXLODProxyActor& proxy = *Stand(actor, p.x, p.z, p.turn, p.scale)->ProxyActor();
    proxy.SetAnimationByName("walk");
    proxy.AnimationMode = TActorAnimationMode::aamLoop;
    proxy.SetCurrentFrame(proxy.CurrentFrame() + p.frame);
    proxy.CurrentFrameDelta = p.delta;
  }
  ASSERT_NE(objects.front()->GetShaderLODPool(), nullptr);
  int near = 0;
  for (TXGameObject* object : objects)
    near += object->SqrDistanceToPoint(ctx.CameraPosition) < levelSwitch * levelSwitch;
  ASSERT_GT(near, 0);
  ASSERT_LT(near, int(objects.size())) << "both levels are drawn";

  for (const bool shadowPass : {false, true}) {
    SCOPED_TRACE(shadowPass ? "shadow pass" : "colour pass");
    ctx.IMMode = shadowPass;
    ctx.IgnoreMaterials = shadowPass;
    const std::vector<uint8_t> oneByOne = DrawPool(false);
    const int64_t callsOneByOne = RenderStatistics().DrawCalls;
    const std::vector<uint8_t> batched = DrawPool(true);
    EXPECT_EQ(RenderStatistics().DrawCalls, 1) << "the six archers in one call";
    EXPECT_EQ(callsOneByOne, 0) << "drawn vertex by vertex";
    EXPECT_GT(LitPixels(oneByOne), 300);
    int differing = 0;
    for (size_t i = 0; i < oneByOne.size(); ++i) differing += oneByOne[i] != batched[i];
    EXPECT_EQ(differing, 0);
    // The frames stayed where they were: drawing advanced no animation.
    EXPECT_EQ(DrawPool(true), batched);
  }
  ctx.IMMode = ctx.IgnoreMaterials = false;

  // An object with an effect is drawn at once, in its place, in the middle
  // of the batch.
  auto* witness = objects[2]->GetEffects().AddNew<BatchDrawWitness>();
  const std::vector<uint8_t> oneByOne = DrawPool(false);
  const std::vector<uint8_t> batched = DrawPool(true);
  EXPECT_EQ(witness->draws, 2);
  EXPECT_EQ(RenderStatistics().DrawCalls, 1);
  EXPECT_EQ(batched, oneByOne);
}

// A model read from a Wavefront file keeps its faces as polygons (the
// sample's farm: quads), which the batch takes apart into the same fans as
// the one-by-one draw: its corners come from the polygons' index entries,
// never from past their end.
TEST_F(PoolBatchDrawing, PolygonModelsBatchTheSameTrianglesAsDrawnOneByOne) {
  {
    test::InFolder samples(test::kSamples);
    RegisterModelFileFormats();
    ASSERT_TRUE(rig.actor.LoadFromFile("data\\actors\\farm.lod"));
  }
  rig.actor.Material().SetMaterialLibrary(&materials);
  Stand(rig.actor, -3, -6, 20, 1);
  Stand(rig.actor, 4, -14, 250, 0.8f);
  ASSERT_NE(objects.front()->GetShaderLODPool(), nullptr);
  for (const bool shadowPass : {false, true}) {
    SCOPED_TRACE(shadowPass ? "shadow pass" : "colour pass");
    ctx.IMMode = ctx.IgnoreMaterials = shadowPass;
    const std::vector<uint8_t> oneByOne = DrawPool(false);
    const std::vector<uint8_t> batched = DrawPool(true);
    EXPECT_EQ(RenderStatistics().DrawCalls, 1) << "both farms in one call";
    EXPECT_GT(LitPixels(oneByOne), 300);
    int differing = 0;
    for (size_t i = 0; i < oneByOne.size(); ++i) differing += oneByOne[i] != batched[i];
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace engine
