// The lightning family: the bolt generated on a fixed seed of the cosmetic
// generator (straight without randomness, bent toward a moving target
// object, reshaped by the point event), the drawing on a real OpenGL
// context, and its settings by name and in files, with the target object
// found again among a project's game objects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/maths/seededrandom.h"
#include "effects/effectclasses.h"
#include "effects/lightning/lightning.h"
#include "tests/behaviours/behaviour_fixture.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// A bolt on an object of its own.
struct TBoltRig {
  TKRTBaseSceneObject owner;
  TKRTThorFXManager manager;
  TKRTBThorFX* fx;
  TBoltRig() : fx(GetOrCreateFXOn<TKRTBThorFX>(owner, "Bolt")) { fx->SetManager(&manager); }
  // The distance of point p from the line through the origin along dir.
  static float OffLine(const TVector4f& p, const TVec3f& dir) {
    const TVec3f d = Vec3fNormalize(dir);
    const TVec3f v = p.xyz();
    return Vec3fLength(Vec3fSub(v, Vec3fScale(d, Vec3fDot(v, d))));
  }
};

TEST(LightningBolt, StraightWithoutRandomnessTable) {
  struct Case {
    int32_t points;
    TVec3f target;
  } cases[] = {{3, {0, 1, 0}}, {8, {2, 0, 0}}, {64, {1, 2, -3}}, {65, {0, 0, 5}}, {2, {0, -4, 0}}};
  for (const Case& c : cases) {
    SetCosmeticRandomSeed(1);
    TBoltRig rig;
    rig.manager.SetMaxPoints(c.points);
    rig.fx->Wildness = 0;
    rig.fx->Vibrate = 0;
    rig.fx->Target = {c.target.x, c.target.y, c.target.z, 1};
    rig.manager.GenerateBolt(*rig.fx);
    ASSERT_EQ(rig.manager.PointCount(), c.points);
    const float length = Vec3fLength(c.target);
    for (int32_t i = 0; i < c.points; ++i) {
      const TVector4f& p = rig.manager.Points()[size_t(i)];
      EXPECT_LT(TBoltRig::OffLine(p, c.target), 1e-4f) << c.points << " point " << i;
      EXPECT_NEAR(Vec3fDot(p.xyz(), Vec3fNormalize(c.target)), float(i) / float(c.points) * length, 1e-4f)
          << c.points << " point " << i;
    }
  }
}

TEST(LightningBolt, WildEndsStayOnTheLineAndTooFewPointsDrawNone) {
  SetCosmeticRandomSeed(2);
  TBoltRig rig;
  rig.manager.SetMaxPoints(16);
  rig.fx->Wildness = 3;
  rig.fx->Target = {0, 0, 4, 1};
  rig.manager.GenerateBolt(*rig.fx);
  const auto& points = rig.manager.Points();
  EXPECT_LT(TBoltRig::OffLine(points.front(), {0, 0, 1}), 1e-5f);
  EXPECT_LT(TBoltRig::OffLine(points.back(), {0, 0, 1}), 1e-5f);
  float widest = 0;
  for (const TVector4f& p : points) widest = std::max(widest, TBoltRig::OffLine(p, {0, 0, 1}));
  EXPECT_GT(widest, 0.05f);

  // Fewer than two points, or a target at the owner's origin: no bolt.
  for (int32_t n : {0, 1}) {
    rig.manager.SetMaxPoints(n);
    rig.manager.GenerateBolt(*rig.fx);
    EXPECT_EQ(rig.manager.PointCount(), 0) << n;
  }
  rig.manager.SetMaxPoints(8);
  rig.fx->Target = {0, 0, 0, 1};
  rig.manager.GenerateBolt(*rig.fx);
  EXPECT_EQ(rig.manager.PointCount(), 0);
  rig.manager.SetMaxPoints(kMaxThorPoints + 1);  // refused with a log line
  EXPECT_EQ(rig.manager.MaxPoints(), 8);
}

TEST(LightningBolt, TargetObjectAndThePointEvent) {
  SetCosmeticRandomSeed(3);
  TKRTScene scene;
  auto* owner = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  owner->SetPosition({1, 0, 0, 1});
  TKRTThorFXManager manager;
  manager.SetMaxPoints(10);
  auto* fx = GetOrCreateFXOn<TKRTBThorFX>(*owner, "Bolt");
  fx->SetManager(&manager);
  fx->Wildness = 0;
  fx->Target = {0, 5, 0, 1};  // ignored while a target object is set
  auto target = std::make_unique<TKRTBaseSceneObject>();
  scene.ObjectRoot().AppendChild(target.get());
  TKRTBaseSceneObject* targetObject = target.release();
  targetObject->SetPosition({1, 0, 3, 1});
  fx->SetTargetObject(targetObject);
  manager.GenerateBolt(*fx);
  EXPECT_LT(TBoltRig::OffLine(manager.Points().back(), {0, 0, 1}), 1e-4f);
  // The target moves: the next bolt bends to it.
  targetObject->SetPosition({4, 0, 0, 1});
  manager.GenerateBolt(*fx);
  EXPECT_LT(TBoltRig::OffLine(manager.Points().back(), {1, 0, 0}), 1e-4f);
  EXPECT_NEAR(manager.Points().back().x, 2.7f, 1e-4f);
  // The target goes: the bolt falls back to Target.
  delete targetObject;
  EXPECT_EQ(fx->TargetObject(), nullptr);
  manager.GenerateBolt(*fx);
  EXPECT_LT(TBoltRig::OffLine(manager.Points().back(), {0, 1, 0}), 1e-4f);

  // The point event may move every point before the turn toward the
  // target: here the points are pushed off the straight line, sideways in
  // the bolt's own frame.
  std::vector<int32_t> seen;
  fx->Target = {0, 0, 2, 1};
  fx->OnCalcPoint = [&](TKRTBThorFX& sender, int32_t i, float& x, float&, float& z) {
    EXPECT_EQ(&sender, fx);
    seen.push_back(i);
    x = 0.5f;
    z += 0;
  };
  manager.GenerateBolt(*fx);
  EXPECT_EQ(seen.size(), 10u);
  for (const TVector4f& p : manager.Points()) EXPECT_NEAR(TBoltRig::OffLine(p, {0, 0, 1}), 0.5f, 1e-4f);
}

class LightningDrawTest : public test::FxSceneTest {};

TEST_F(LightningDrawTest, CoreAndGlowDrawnAndHiddenOwnersDrawNothing) {
  SetCosmeticRandomSeed(4);
  auto* owner = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  owner->SetPosition({-4, 0, 0, 1});
  TKRTThorFXManager manager;
  manager.SetMaxPoints(16);
  auto* fx = GetOrCreateFXOn<TKRTBThorFX>(*owner, "Bolt");
  fx->SetManager(&manager);
  fx->Target = {8, 0, 0, 1};
  fx->Wildness = 0;
  fx->GlowSize = 0.6f;
  fx->CoreSize = 0.2f;
  std::vector<uint8_t> frame = Frame();
  // The default colours: a white core on the line, blue glow around it.
  const auto at = [&](float x, float y) {
    const int px = int((x + 8) * 4), py = int((y + 8) * 4);
    const uint8_t* p = &frame[size_t((py * kSize + px) * 4)];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto core = at(0, 0);
  EXPECT_GT(core[0], 200);
  EXPECT_GT(core[1], 200);
  EXPECT_GT(core[2], 200);
  const auto glow = at(0.45f, 0.45f);
  EXPECT_GT(glow[2], glow[0]) << "the glow turns blue toward its rim";
  EXPECT_EQ(at(0, 5)[2], 0);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // A hidden owner: nothing drawn, the point buffer left as it was.
  const std::vector<TVector4f> before = manager.Points();
  owner->SetVisible(false);
  frame = Frame();
  EXPECT_EQ(LitCount(frame), 0);
  ASSERT_EQ(manager.Points().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(test::V4(manager.Points()[i]), test::V4(before[i]));
}

TEST(LightningSettings, KeysModesAndHandles) {
  TBoltRig rig;
  TKRTBThorFX& fx = *rig.fx;
  fx.SetStringProperty("CoreBlendingMode", "bmAdditive");
  fx.SetStringProperty("CoreBlendingMode", "Sparkly");  // by key: opaque
  EXPECT_EQ(fx.CoreBlendingMode, bmOpaque);
  fx.CoreBlendingMode = bmTransparency;
  test::TFxTreeDoc file("section.begin\n   CoreBlendingMode = Sparkly\n   Wildness = 2\nsection.end\n");
  ASSERT_TRUE(fx.LoadFromParserStruct(file.Root()));
  EXPECT_EQ(fx.CoreBlendingMode, bmTransparency);  // from a file: kept
  EXPECT_FLOAT_EQ(fx.Wildness, 2);
  fx.SetFloatProperty("glowsize", 1.5f);
  EXPECT_FLOAT_EQ(fx.GetFloatProperty("GlowSize"), 1.5f);
  fx.SetColorProperty("OuterColor", 1, 0, 0, 0.5f);
  float r, g, b, a;
  fx.GetColorProperty("OuterColor", r, g, b, a);
  EXPECT_EQ((std::array<float, 4>{r, g, b, a}), (std::array<float, 4>{1, 0, 0, 0.5f}));
  fx.SetVectorProperty("Target", 3, 2, 1);
  EXPECT_EQ(test::V4(fx.Target), (std::array<float, 4>{3, 2, 1, 1}));
  // A stale or wrong handle sets no target.
  fx.SetIntProperty("TargetObject", 987654);
  EXPECT_EQ(fx.TargetObject(), nullptr);
  EXPECT_EQ(fx.GetIntProperty("TargetObject"), 0);

  const std::string record = test::FxItemRecord(fx);
  auto* copy = GetOrCreateFXOn<TKRTBThorFX>(rig.owner, "Copy");
  test::FxLoadRecord(*copy, record);
  EXPECT_EQ(test::FxItemRecord(*copy), record);
  EXPECT_EQ(copy->CoreBlendingMode, bmTransparency);
}

// The target among a project's game objects.
class LightningTargetTest : public test::BehaviourProjectTest {
 protected:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    RegisterEffectClasses();
  }
};

TEST_F(LightningTargetTest, FoundAgainByUniqueIdThenNamesElseNone) {
  TXGameObject* caster = Knight(2, 2, "Caster");
  TXGameObject* struck = Knight(6, 6, "Struck");
  ASSERT_TRUE(caster && struck);
  space->SetUniqueId(struck, 12);
  auto* fx = GetOrCreateFXOn<TKRTBThorFX>(*caster, "Bolt");
  fx->SetIntProperty("TargetObject", struck->ScriptId.Handle());
  ASSERT_EQ(fx->TargetObject(), struck);
  EXPECT_EQ(fx->GetIntProperty("TargetObject"), struck->ScriptId.Handle());
  const std::string record = test::FxItemRecord(*fx);
  TKRTParserEx doc;
  ASSERT_TRUE(fx->SaveToParserStruct(doc.AddSection()));

  struct Case {
    const char* what;
    void (*prepare)(TXSpacePartition&, TXGameObject&);
    bool found;
  } cases[] = {
      {"by unique id", [](TXSpacePartition&, TXGameObject&) {}, true},
      {"by player and custom name", [](TXSpacePartition& s, TXGameObject&) { s.ClearUniqueIds(); }, true},
      {"none once renamed", [](TXSpacePartition&, TXGameObject& o) { o.SetCustomName("Elsewhere"); }, false},
  };
  for (const Case& c : cases) {
    c.prepare(*space, *struck);
    auto* loaded = GetOrCreateFXOn<TKRTBThorFX>(*caster, "Loaded");
    loaded->SetTargetObject(nullptr);
    test::FxLoadRecord(*loaded, record);
    EXPECT_EQ(loaded->TargetObject(), c.found ? struck : nullptr) << c.what << " (record)";
    loaded->SetTargetObject(nullptr);
    loaded->LoadFromParserStruct(doc.GetSection(0));
    EXPECT_EQ(loaded->TargetObject(), c.found ? struck : nullptr) << c.what << " (tree)";
  }
}

}  // namespace
