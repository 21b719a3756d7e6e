// LOD actors drawn in real OpenGL (Mesa, offscreen) through their proxies:
// the distance beyond which nothing is drawn, the coarser level shadows
// take, the Tag 300 shadow limit, mesh pools counted in draw calls, and
// three proxies of one library actor in one frame, each in its own frame
// and level.
//
// The view is the drawing fixture's: 16 x 16 units, 2 pixels per unit.
// The levels show bars (lodactor_fixture.h): level i is i + 1 units tall,
// stored frame k lights the columns from 4k on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "../lodactor_fixture.h"
#include "objects/actors/animations.h"
#include "objects/actors/baseactor.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "objects/actors/lodproxyactor.h"
#include "render/materials/materiallibrary.h"
#include "render/renderstats.h"

namespace engine {
namespace {

class LODActorDrawing : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    // Actors draw in the material their render pool hands them.
    ctx.CurrentLibMaterial = materials.Materials().AddItem();
  }
  // The proxy drawn alone at squared distance d2: the lit area.
  LitArea DrawAt(TXLODProxyActor& proxy, float d2) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0, 1, 0, 1);
    proxy.RenderAtDistance(ctx, d2);
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return Lit(pixels, [](const uint8_t*) {});
  }
  TKRTMaterialLibrary materials;
  test::LODActorRig rig;
};

TEST_F(LODActorDrawing, DistancesDecideWhetherAndFromWhichLevelAnInstanceIsDrawn) {
  rig.BarVariant({0, 20, 60}, 2);
  rig.actor.SetDistanceMax(50);
  TXLODProxyActor proxy;
  proxy.SetLODActor(&rig.actor);
  struct Case {
    const char* what;
    float d2;
    bool ignoreMaterials, printing;
    int height;  // lit rows; 0: nothing drawn
  } cases[] = {
      {"near: level 0", 100, false, false, 2},
      {"beyond DistanceMax 50", 3600, false, false, 0},
      {"printing draws beyond it", 3600, false, true, 4},
      {"the shadow of level 0 comes from level 1", 100, true, false, 4},
      {"the shadow of level 1 has no coarser level", 900, true, false, 4},
  };
  for (const Case& c : cases) {
    ctx.IgnoreMaterials = c.ignoreMaterials;
    ctx.DrawState = c.printing ? TDrawState::dsPrinting : TDrawState::dsRendering;
    const LitArea area = DrawAt(proxy, c.d2);
    EXPECT_EQ(area.count == 0 ? 0 : area.y1 - area.y0, c.height) << c.what;
  }
  ctx.DrawState = TDrawState::dsRendering;

  // Tag 300: shadows reach only TagFloat (a squared distance).
  rig.actor.Tag = 300;
  rig.actor.TagFloat = 400;
  ctx.IgnoreMaterials = true;
  EXPECT_EQ(DrawAt(proxy, 900).count, 0);
  EXPECT_GT(DrawAt(proxy, 100).count, 0);
  ctx.IgnoreMaterials = false;
  EXPECT_GT(DrawAt(proxy, 900).count, 0);
  // Without a material from the pool nothing is drawn.
  ctx.CurrentLibMaterial = nullptr;
  EXPECT_EQ(DrawAt(proxy, 100).count, 0);
}

TEST_F(LODActorDrawing, MeshPoolsDrawManyInstancesInFewCalls) {
  // 70 x 1000 corners: 65 instances (65000 corners) are drawn when the
  // 66th is appended, the other 5 at the flush.
  struct Case {
    int32_t instances, corners, calls;
    int64_t triangles;
  } cases[] = {{70, 1000, 2, 65000 / 3 + 5000 / 3}, {1, 70000, 1, 70000 / 3}, {65, 1000, 1, 65000 / 3}};
  for (const Case& c : cases) {
    test::LODActorRig pooled;
    pooled.actor.MeshPooled = true;
    TXLODActorItem* level = pooled.actor.AddVariant()->AddLevel();
    test::AddCorners(test::OwnLevelMesh(*level, "pooled"), c.corners);
    RenderStatistics().Reset();
    pooled.actor.BeginMeshPool(ctx, c.instances);
    for (int32_t i = 0; i < c.instances; ++i) pooled.actor.AppendToMeshPool(ctx, IdentityMat4f);
    pooled.actor.FlushMeshPool(ctx);
    EXPECT_EQ(RenderStatistics().DrawCalls, c.calls) << c.instances << " x " << c.corners;
    EXPECT_EQ(RenderStatistics().Triangles, c.triangles) << c.instances << " x " << c.corners;
    EXPECT_EQ(level->MeshObjectsData()->PoolCount, 0);
  }
  // The pool's triangles reach the screen.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(0, 1, 0, 1);
  test::LODActorRig pooled;
  pooled.actor.MeshPooled = true;
  test::AddCorners(test::OwnLevelMesh(*pooled.actor.AddVariant()->AddLevel(), "shown"), 3);
  TMat4f m = IdentityMat4f;
  m[0][0] = m[1][1] = 8;
  pooled.actor.BeginMeshPool(ctx, 2);
  pooled.actor.AppendToMeshPool(ctx, m);
  m[3] = {8, 8, 0, 1};
  pooled.actor.AppendToMeshPool(ctx, m);
  pooled.actor.FlushMeshPool(ctx);
  glFinish();
  std::vector<uint8_t> pixels(kSize * kSize * 4);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Two triangles of 8 x 8 units: one at the origin, one at (8, 8).
  EXPECT_GT(Pixel(pixels, 2, 2)[1], 128);
  EXPECT_GT(Pixel(pixels, 18, 18)[1], 128);
  EXPECT_LT(Pixel(pixels, 2, 28)[1], 128);
  EXPECT_LT(Pixel(pixels, 28, 2)[1], 128);
  EXPECT_EQ(Lit(pixels, [](const uint8_t*) {}).count, 2 * 120);
}

TEST_F(LODActorDrawing, ThreeProxiesOfOneLibraryActorDrawTheirOwnFramesAndLevels) {
  TXLODActorLibrary library;
  TXLODActorLibItem& entry = *library.AddItem();
  TXLODActor& actor = *entry.GetLODActor();
  // Three levels: the proxies stand 10, 14 and 18 units from the camera.
  TXLODActorCollection* variant = actor.AddVariant();
  const float bounds[] = {0, 12, 16, 100};
  for (int i = 0; i < 3; ++i) {
    TXLODActorItem* level = variant->AddLevel();
    level->SetDistanceMin(bounds[i]);
    level->SetDistanceMax(bounds[i + 1]);
    test::AddMovingBar(test::OwnLevelMesh(*level, "row" + std::to_string(i)), 3, float(i + 1));
  }
  actor.Reference = TActorAnimationReference::aarMorph;
  actor.SetDistanceMax(100);
  TXAnimation* range = actor.Animations()->Add();
  range->Name = "walk";
  range->EndFrame = 2;

  ctx.CameraPosition = {0, -10, 0, 1};
  std::vector<TXLODProxyActor*> proxies;
  for (int i = 0; i < 3; ++i) {
    auto* proxy = scene.ObjectRoot().CreateChild<TXLODProxyActor>();
    proxy->SetLODActor(&actor);
    proxy->SetPosition({0, 4.0f * float(i), 0, 1});
    proxy->SetAnimationByName("walk");
    proxy->AnimationMode = TActorAnimationMode::aamLoop;
    proxies.push_back(proxy);
  }
  // Each proxy in its own phase: frames 2, 0 and 1 after the time passed.
  proxies[0]->SetCurrentFrame(1);
  proxies[1]->SetCurrentFrame(2);
  proxies[2]->SetCurrentFrame(0);
  scene.ObjectRoot().ProgressFrame({0.101, 0.101});
  const std::vector<uint8_t> frame = Frame();
  struct Row {
    int firstColumn, height;
  } rows[] = {{8, 2}, {0, 4}, {4, 6}};
  for (int i = 0; i < 3; ++i) {
    // Each proxy's rows: 8 pixels from y = 8i.
    LitArea area;
    for (int y = 8 * i; y < 8 * i + 8; ++y)
      for (int x = 0; x < kSize; ++x) {
        const uint8_t* p = Pixel(frame, x, y);
        if (p[1] < 128) continue;
        ++area.count;
        area.x0 = std::min(area.x0, x), area.x1 = std::max(area.x1, x + 1);
        area.y0 = std::min(area.y0, y), area.y1 = std::max(area.y1, y + 1);
      }
    EXPECT_EQ(area.x0, rows[i].firstColumn) << "proxy " << i;
    EXPECT_EQ(area.y1 - area.y0, rows[i].height) << "proxy " << i;
    EXPECT_EQ(proxies[size_t(i)]->LODIndex, i);
  }
  EXPECT_EQ(proxies[0]->CurrentFrame(), 2);
  EXPECT_EQ(proxies[1]->CurrentFrame(), 0);
  EXPECT_EQ(proxies[2]->CurrentFrame(), 1);
  EXPECT_EQ(actor.ProxyOwner, nullptr);
}

}  // namespace
}  // namespace engine
