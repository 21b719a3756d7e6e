// Game objects drawn in real OpenGL (Mesa, offscreen) through the render
// pools they take from a space partition: the mesh pool's distance window,
// the imposter beyond its switch distance, child objects without pools
// (reached through a pool-less parent's full draw), and children drawn in
// their parent's batch when they share its material.
//
// The view is the drawing fixture's: x and y from 0 to 16 seen down -z,
// two pixels per unit. Actors show one triangle with its right angle at
// the object, scaled by the object.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <memory>
#include <vector>

#include "../../objects/lodactor_fixture.h"
#include "../../support/ortho_fixture.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodlevels.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "objects/imposters/imposter.h"
#include "render/materials/materiallibrary.h"
#include "render/renderpools.h"
#include "render/renderstats.h"
#include "render/shaderlod.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/behaviours.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

// Counts the full draws it is asked for.
class CountedObject : public TXGameObject {
 public:
  using TXGameObject::TXGameObject;
  int fullDraws = 0;
  void RenderObject(TRenderContextInfo& ctx) override {
    ++fullDraws;
    TXGameObject::RenderObject(ctx);
  }
};

// Notes the light shader's program as the object is drawn.
struct ProgramWitness : TKRTObjectPrePostEffect {
  ENGINE_COLLECTION_ITEM(ProgramWitness, TKRTObjectPrePostEffect)
  using TKRTObjectPrePostEffect::TKRTObjectPrePostEffect;
  static std::string ItemTypeCaption() { return "ProgramWitness"; }
  TXLightShader* shader = nullptr;
  std::vector<int32_t> seen;
  void RenderPre(TKRTSceneBuffer*, TRenderContextInfo&) override { seen.push_back(shader->ShaderID); }
};

class GameObjectDrawing : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    materials.Materials().AddItem();
    materials.Materials().AddItem();
    space = std::make_unique<TXSpacePartition>();
  }
  void TearDown() override {
    space.reset();
    OrthoGLTest::TearDown();
  }
  // An actor of one triangle (corners (0,0), (1,0), (0,1)) pooled up to
  // maxDist, in the fixture's material library.
  void Pooled(test::LODActorRig& rig, float maxDist) {
    rig.actor.Material().SetMaterialLibrary(&materials);
    rig.actor.MeshPooled = true;
    rig.actor.SetMeshPoolMinDist(0);
    rig.actor.SetMeshPoolMaxDist(maxDist);
    rig.actor.SetDistanceMax(1000);
    test::AddCorners(test::OwnLevelMesh(*rig.actor.AddVariant()->AddLevel(), "triangle"), 3);
  }
  // A world object of actor at (x, y) scaled by scale, with its pools.
  template <class T = TXGameObject>
  T* World(TXLODActor& actor, float x, float y, float scale) {
    auto* object = new T;
    object->SetIsWorldObject(true);
    object->SetPosition({x, y, 0, 1});
    object->SetScale({scale, scale, scale, 0});
    space->AppendChild(object);
    object->SetLODActor(&actor);
    object->ProxyActor()->MaterialIndex = 0;
    object->AcquireRenderPools();
    return object;
  }
  // The object's full draw from a camera at distance d over (x, y).
  std::vector<uint8_t> Draw(TXGameObject& object, float x, float y, float d) {
    ctx.CameraPosition = {x, y, d, 1};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0, 1, 0, 1);
    RenderStatistics().Reset();
    object.RenderObject(ctx);
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  static bool LitAt(const std::vector<uint8_t>& pixels, float x, float y) {
    return Pixel(pixels, int(2 * x), int(2 * y))[1] > 128;
  }

  TKRTMaterialLibrary materials;
  std::unique_ptr<TXSpacePartition> space;
};

TEST_F(GameObjectDrawing, TheMeshPoolDrawsInsideItsWindowAndNothingBeyondIt) {
  test::LODActorRig rig;
  Pooled(rig, 10);
  TXGameObject* object = World(rig.actor, 2, 2, 8);
  ASSERT_NE(object->GetMeshPool(), nullptr);
  EXPECT_EQ(object->GetImposterPool(), nullptr);
  EXPECT_EQ(object->GetShaderLODPool(), nullptr);
  struct Case {
    float d;
    bool drawn;
  };
  for (const Case& c : {Case{5, true}, Case{9.9f, true}, Case{10, false}, Case{30, false}}) {
    const int64_t pooled = TXGameObject::PooledDrawCount();
    const std::vector<uint8_t> pixels = Draw(*object, 2, 2, c.d);
    EXPECT_EQ(LitAt(pixels, 4, 4), c.drawn) << c.d;
    EXPECT_FALSE(LitAt(pixels, 9, 9)) << c.d;
    EXPECT_EQ(TXGameObject::PooledDrawCount() - pooled, c.drawn ? 1 : 0) << c.d;
    EXPECT_EQ(RenderStatistics().DrawCalls, c.drawn ? 1 : 0) << c.d;
  }
  // A second object of the same actor and material shares the pool item.
  TXGameObject* other = World(rig.actor, 10, 2, 4);
  EXPECT_EQ(other->GetMeshPool(), object->GetMeshPool());
  // Another material, another item.
  other->SetMaterialIndex(1);
  EXPECT_NE(other->GetMeshPool(), object->GetMeshPool());
}

TEST_F(GameObjectDrawing, BeyondItsSwitchDistanceAnObjectIsOnlyItsImposter) {
  test::LODActorRig rig;
  Pooled(rig, 100);
  TXLODActorCollection* variant = rig.actor.GetVariant(0);
  variant->SetImpostored(true);
  variant->ImposterBuilder()->SetMinDistance(20);
  TXGameObject* object = World(rig.actor, 2, 2, 8);
  ASSERT_NE(object->GetImposterPool(), nullptr);
  EXPECT_FLOAT_EQ(object->GetImposterPool()->MinDist(), 20);
  // Near: the mesh pool. Beyond 20, inside the pool's window: no pooled
  // draw, the imposter stands for it.
  int64_t pooled = TXGameObject::PooledDrawCount();
  Draw(*object, 2, 2, 10);
  EXPECT_EQ(TXGameObject::PooledDrawCount() - pooled, 1);
  pooled = TXGameObject::PooledDrawCount();
  Draw(*object, 2, 2, 50);
  EXPECT_EQ(TXGameObject::PooledDrawCount() - pooled, 0);
  // Released with the object's pools: the actor's imposter has no user
  // left from it.
  object->ReleaseRenderPools();
  EXPECT_EQ(object->GetImposterPool(), nullptr);
  EXPECT_EQ(object->GetMeshPool(), nullptr);
}

TEST_F(GameObjectDrawing, AChildWithoutPoolsIsReachedOnlyThroughItsParentsFullDraw) {
  test::LODActorRig bare;
  bare.actor.Material().SetMaterialLibrary(&materials);
  test::AddCorners(test::OwnLevelMesh(*bare.actor.AddVariant()->AddLevel(), "bare"), 3);
  TXGameObject* parent = World(bare.actor, 2, 2, 6);
  auto* child = new CountedObject;
  parent->AppendChild(child);
  child->SetLODActor(&bare.actor);
  child->AcquireRenderPools();
  EXPECT_EQ(child->GetMeshPool(), nullptr);
  EXPECT_EQ(child->GetShaderLODPool(), nullptr);
  Draw(*parent, 2, 2, 5);
  EXPECT_EQ(child->fullDraws, 1);
  ctx.CameraPosition = {2, 2, 5, 1};
  parent->RenderChildObjects(ctx);
  EXPECT_EQ(child->QueueChildIntoPool(ctx), -1);
  EXPECT_EQ(child->fullDraws, 1);
}

TEST_F(GameObjectDrawing, AChildSharingItsParentsMaterialIsDrawnInTheParentsBatch) {
  struct Case {
    const char* what;
    int32_t childMaterial;
    TXPoolOption option;
    bool inBatch, queued;
  };
  const Case cases[] = {
      {"same material", 0, TXPoolOption::poLibMat, true, false},
      {"other material, full pooling", 1, TXPoolOption::poFull, false, true},
      {"other material, material pooling", 1, TXPoolOption::poLibMat, false, false},
  };
  for (const Case& c : cases) {
    test::LODActorRig rig;
    Pooled(rig, 100);
    rig.actor.MeshChildPooled = c.option;
    rig.actor.SetMeshChildPoolMaxDist(50);
    TXGameObject* parent = World(rig.actor, 2, 2, 6);
    auto* child = new TXGameObject;
    parent->AppendChild(child);
    child->SetLODActor(&rig.actor);
    child->ProxyActor()->MaterialIndex = c.childMaterial;
    child->AcquireRenderPools();
    // One parent unit up and right of the parent: (8, 8) in the view.
    child->SetUseIdentityMatrix(false);
    child->SetPosition({1, 1, 0, 1});
    TXRenderPoolItem* childPool = child->GetMeshPool();
    ASSERT_NE(childPool, nullptr) << c.what;
    EXPECT_NE(childPool, parent->GetMeshPool()) << c.what;
    const std::vector<uint8_t> pixels = Draw(*parent, 2, 2, 5);
    EXPECT_TRUE(LitAt(pixels, 3, 3)) << c.what;
    EXPECT_EQ(LitAt(pixels, 9, 9), c.inBatch) << c.what;
    EXPECT_EQ(RenderStatistics().DrawCalls, 1) << c.what;
    EXPECT_EQ(childPool->Objects.Count(), c.queued ? 1 : 0) << c.what;
    childPool->Objects.SetCount(0);
    space->FreeChildren();
  }
}

TEST_F(GameObjectDrawing, AShaderLevelNotDrawnIntoImagesTakesTheNoneProgramThere) {
  char cwd[PATH_MAX] = {};
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The sample light-shader library names its program files from the game
  // folder.
  ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
  {
    TXShadowMap shadowMap;
    auto* lit = shadowMap.CreateChild<TXSpacePartition>();
    TXLightShader& shader = shadowMap.LightShader();
    shader.LoadFromFile("data\\shaders\\lightshaders.txt");
    ASSERT_TRUE(shader.GLSLSupport());
    shader.SetShaderLevel(TXShaderType::stSM20);

    test::LODActorRig rig;
    rig.actor.Material().SetMaterialLibrary(&materials);
    rig.actor.SetDistanceMax(1000);
    test::AddCorners(test::OwnLevelMesh(*rig.actor.AddVariant()->AddLevel(), "triangle"), 3);
    TXShaderLODList& lods = rig.actor.ShaderLODList();
    lods.Enabled = true;
    TXShaderLOD* lod = lods.AddLOD();
    lod->ShaderID = -1;
    lod->ShaderIDIM = -3;
    lod->SetMaxDist(100);
    lod->SetMaxDistIM(100);
    lods.UpdateRange();

    auto* object = new TXGameObject;
    object->SetIsWorldObject(true);
    lit->AppendChild(object);
    object->SetLODActor(&rig.actor);
    object->ProxyActor()->MaterialIndex = 0;
    object->AcquireRenderPools();
    ASSERT_NE(object->GetShaderLODPool(), nullptr);
    auto* witness = object->GetEffects().AddNew<ProgramWitness>();
    witness->shader = &shader;
    // A level that selects no program (-2) draws under the None program,
    // and leaves the shader at its level for the draws after it.
    struct Case {
      bool im, noRenderInIM;
      int32_t shaderID, program;
    };
    for (const Case& c :
         {Case{false, true, -1, -1}, Case{true, false, -1, -3}, Case{true, true, -1, -7}, Case{false, false, -2, -7}}) {
      lod->NoRenderInIMMode = c.noRenderInIM;
      lod->ShaderID = c.shaderID;
      ctx.IMMode = c.im;
      witness->seen.clear();
      Draw(*object, 0, 0, 5);
      EXPECT_EQ(witness->seen, std::vector<int32_t>{c.program}) << c.im << c.noRenderInIM << c.shaderID;
      EXPECT_EQ(shader.ShaderLevel(), TXShaderType::stSM20);
    }
    ctx.IMMode = false;
    shader.SetShaderLevel(TXShaderType::stNone);
  }
  EXPECT_EQ(chdir(cwd), 0);
}

}  // namespace
}  // namespace engine
