// The particle family's base: particles and their lists, blending switches
// between renderer and manager, the renderer's depth buckets, drawing order
// and batches, its recovery from a failing manager, motion and life stages.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/particles/lifestages.h"
#include "effects/particles/particles.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/lights.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// A life-coloured manager that records the renderer's calls.
class RecordingManager : public TKRTLifeColoredPFXManager {
 public:
  ENGINE_CLASS(RecordingManager)
  explicit RecordingManager(std::string tag, std::vector<std::string>* log = nullptr)
      : tag_(std::move(tag)), log_(log) {}
  uint32_t TextureCapability() const override { return Capability; }
  void BeginBatch(TRenderContextInfo&) override { Log("begin"); }
  void PaintParticle(TRenderContextInfo&, TKRTParticle& particle) override {
    Log(std::to_string(particle.ID));
    if (particle.ID == ThrowAt) throw std::runtime_error("paint failed");
  }
  void EndBatch(TRenderContextInfo&) override { Log("end"); }
  void PrepareFrame(TRenderContextInfo& ctx) override {
    TKRTLifeColoredPFXManager::PrepareFrame(ctx);
    Log("prepare");
  }
  void FinishFrame(TRenderContextInfo& ctx) override {
    TKRTLifeColoredPFXManager::FinishFrame(ctx);
    Log("finish");
  }
  // A particle at (x, y, z).
  TKRTParticle* At(float x, float y, float z) {
    TKRTParticle* p = CreateParticle();
    p->Position = {x, y, z};
    return p;
  }
  uint32_t Capability = 0;
  int32_t ThrowAt = -1;

 private:
  void Log(const std::string& what) {
    if (log_) log_->push_back(tag_ + ":" + what);
  }
  std::string tag_;
  std::vector<std::string>* log_;
};

TEST(Particles, IdsSpawnTimesAndTheCreationEvent) {
  RecordingManager m("m");
  std::vector<std::pair<int32_t, float>> seen;
  m.OnCreateParticle = [&](TKRTParticleFXManager* sender, TKRTParticle* p) {
    EXPECT_EQ(sender, &m);
    EXPECT_EQ(p->Manager, &m);
    EXPECT_EQ(m.Particles().Get(m.ParticleCount() - 1), p);  // appended already
    seen.push_back({p->ID, p->Position.x});
  };
  for (int i = 0; i < 5; ++i) m.At(float(i + 10), 0, 0);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, float>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(m.Particles().Get(4)->ID, 4);

  // The dead leave, their IDs are not given again; a new particle reuses a
  // dead one's memory with a new particle's values.
  TKRTParticle* last = m.Particles().Get(4);
  last->Rotation = 30;
  last->EffectScale = 2;
  m.ProgressFrame({0.1, 5});  // past the one stage's 3 s
  EXPECT_EQ(m.ParticleCount(), 0);
  TKRTParticle* reborn = m.CreateParticle();
  EXPECT_EQ(reborn, last);
  EXPECT_EQ(reborn->ID, 5);
  EXPECT_EQ(reborn->Manager, &m);
  EXPECT_EQ(reborn->Rotation, 0);
  EXPECT_EQ(reborn->EffectScale, 1);
  EXPECT_EQ(reborn->Position.x, 0);

  TKRTScene scene;
  TKRTCadencer cadencer;
  cadencer.SetMode(TKRTCadencerMode::cmManual);
  cadencer.TimeReference = TKRTCadencerTimeReference::cmExternal;
  cadencer.RestartClock();
  cadencer.SetScene(&scene);
  cadencer.CurrentTime = 7.5;
  cadencer.Progress();
  m.SetCadencer(&cadencer);
  EXPECT_DOUBLE_EQ(m.CreateParticle()->SpawnTime, cadencer.CurrentTime);
  m.SetCadencer(nullptr);
}

TEST(Particles, ListsStreamAndReadBack) {
  RecordingManager source("a"), target("b");
  for (int i = 0; i < 3; ++i) {
    TKRTParticle* p = source.At(float(i), 2.5f, -1);
    p->Velocity = {0.5f, float(i), 3};
    p->SpawnTime = 1.25 + i;
    p->Rotation = 30;
    p->EffectScale = 2;
  }
  source.ProgressFrame({0, 0});  // keeps them (none is old)
  target.CopyParticles(source.Particles());
  ASSERT_EQ(target.ParticleCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const TKRTParticle* a = source.Particles().Get(i);
    const TKRTParticle* b = target.Particles().Get(i);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->Manager, &target);
    EXPECT_EQ(b->ID, a->ID);
    EXPECT_EQ(test::V3(b->Position), test::V3(a->Position));
    EXPECT_EQ(test::V3(b->Velocity), test::V3(a->Velocity));
    EXPECT_DOUBLE_EQ(b->SpawnTime, a->SpawnTime);
    EXPECT_EQ(b->Rotation, 0);
    EXPECT_EQ(b->EffectScale, 1);
  }

  // A record of another version is refused.
  TKRTParticle particle;
  std::string text = particle.SaveToText();
  TMemoryStream stream;
  TBinaryWriter writer(stream);
  writer.WriteIntValue(1);
  const std::string badVersion(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  TKRTParticle read;
  EXPECT_THROW(read.LoadFromText(badVersion + text.substr(badVersion.size())), EFilerException);
  TKRTParticleList list;
  EXPECT_THROW(list.LoadFromText(badVersion), EFilerException);
  // A truncated list fails cleanly.
  const std::string whole = source.Particles().SaveToText();
  TKRTParticleList cut(&target);
  EXPECT_ANY_THROW(cut.LoadFromText(whole.substr(0, whole.size() - 9)));
  EXPECT_EQ(cut.Count(), 0);
}

// GL's blending switch and function.
struct BlendState {
  bool enabled;
  int src, dst;
  bool operator==(const BlendState&) const = default;
};
BlendState CurrentBlend() {
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  return {glIsEnabled(GL_BLEND) == GL_TRUE, src, dst};
}

class ParticleDrawing : public test::FxSceneTest {
 protected:
  void SetUp() override {
    test::FxSceneTest::SetUp();
    renderer = scene.ObjectRoot().CreateChild<TKRTParticleFXRenderer>();
    ctx.NearValue = 1;
    ctx.Clipping.FarClippingDistance = 100;
  }
  // The particle IDs in drawing order, tagged by manager.
  std::vector<std::string> Painted() {
    log.clear();
    scene.ObjectRoot().RenderObject(ctx);
    std::vector<std::string> painted;
    for (const std::string& entry : log)
      if (entry.find(':') != std::string::npos && std::isdigit(uint8_t(entry.back()))) painted.push_back(entry);
    return painted;
  }
  std::vector<std::string> log;
  TKRTParticleFXRenderer* renderer = nullptr;
};

TEST_F(ParticleDrawing, BlendingSwitchesBetweenRendererAndManager) {
  // The modes and the blending each one draws with (opaque: none).
  const TBlendingMode modes[] = {bmOpaque, bmTransparency, bmAdditive, bmModulate};
  const BlendState blending[] = {{false, 0, 0},
                                 {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                 {true, GL_SRC_ALPHA, GL_ONE},
                                 {true, GL_DST_COLOR, GL_ZERO}};
  // The function matters only while blending is on.
  auto state = [] {
    BlendState s = CurrentBlend();
    return s.enabled ? s : BlendState{false, 0, 0};
  };
  RecordingManager m("m");
  m.SetRenderer(renderer);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      renderer->BlendingMode = modes[r];
      m.BlendingMode = modes[k];
      // The pass's state for the renderer's mode.
      glDisable(GL_BLEND);
      if (blending[r].enabled) {
        glBlendFunc(GLenum(blending[r].src), GLenum(blending[r].dst));
        glEnable(GL_BLEND);
      }
      m.ApplyBlending();
      EXPECT_EQ(state(), blending[k]) << "renderer " << r << " manager " << k;
      m.RestoreBlending();
      EXPECT_EQ(state(), blending[r]) << "renderer " << r << " manager " << k;
    }
}

TEST_F(ParticleDrawing, BucketsCullAndLimitByDepth) {
  RecordingManager m("m", &log);
  m.SetRenderer(renderer);
  m.At(0, 0, 30);  // behind the camera (at z 20, looking down -z)
  EXPECT_TRUE(Painted().empty());
  renderer->ZCull = false;
  m.At(0, 0, 0);                                                   // 20 units ahead
  EXPECT_EQ(Painted(), (std::vector<std::string>{"m:1", "m:0"}));  // the one behind last, in the nearest bucket

  renderer->ZCull = true;
  m.Particles().Clear();
  m.At(0, 0, -40);  // 60 units ahead
  renderer->ZMaxDistance = 50;
  EXPECT_TRUE(Painted().empty());
  renderer->ZMaxDistance = 0;
  EXPECT_EQ(Painted(), (std::vector<std::string>{"m:2"}));

  const int counts[] = {0, 12, 42, 64, 128};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SortedBucketCount(TPFXSortAccuracy(i)), counts[i]);
}

TEST_F(ParticleDrawing, OrderWithinBucketsAndUnsortedManagersLast) {
  RecordingManager m("m", &log);
  m.SetRenderer(renderer);
  // Three particles in one bucket (depths 31.0 .. 31.2), gathered near,
  // far, middle; one far away in another bucket.
  m.At(0, 0, -10.0f);
  m.At(0, 0, -10.2f);
  m.At(0, 0, -10.1f);
  m.At(0, 0, -60);
  // Additive: the bucket is drawn in the reverse of gathering order.
  EXPECT_EQ(Painted(), (std::vector<std::string>{"m:3", "m:2", "m:1", "m:0"}));
  // Transparency, high accuracy: far to near.
  renderer->BlendingMode = bmTransparency;
  EXPECT_EQ(Painted(), (std::vector<std::string>{"m:3", "m:1", "m:2", "m:0"}));
  // Low accuracy: no bucket is sorted.
  renderer->ZSortAccuracy = TPFXSortAccuracy::saLow;
  EXPECT_EQ(Painted(), (std::vector<std::string>{"m:3", "m:2", "m:1", "m:0"}));

  // A manager that does not sort has all its particles drawn last.
  RecordingManager flat("f", &log);
  flat.ZSort = false;
  flat.SetRenderer(renderer);
  flat.At(0, 0, -80);
  flat.At(0, 0, -70);
  const std::vector<std::string> painted = Painted();
  ASSERT_EQ(painted.size(), 6u);
  EXPECT_EQ(painted[4].substr(0, 2), "f:");
  EXPECT_EQ(painted[5].substr(0, 2), "f:");
}

TEST_F(ParticleDrawing, BatchesFollowChangesOfManager) {
  RecordingManager a("a", &log), b("b", &log);
  a.SetRenderer(renderer);
  b.SetRenderer(renderer);
  a.Capability = GL_TEXTURE_2D;
  // Far to near: a, b, a, b (each far apart in its own bucket).
  a.At(0, 0, -70);
  b.At(0, 0, -40);
  a.At(0, 0, -10);
  b.At(0, 0, 10);
  log.clear();
  scene.ObjectRoot().RenderObject(ctx);
  EXPECT_EQ(log,
            (std::vector<std::string>{"a:prepare", "b:prepare", "a:begin", "a:0", "a:end", "b:begin", "b:0", "b:end",
                                      "a:begin", "a:1", "a:end", "b:begin", "b:1", "b:end", "a:finish", "b:finish"}));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));  // the capability went with the pass
}

TEST_F(ParticleDrawing, APassWithoutManagersOnlyTouchesState) {
  glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_GREATER);
  GLint depth = 0;
  scene.ObjectRoot().RenderObject(ctx);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint func = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_GREATER);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParticleDrawing, AFailingManagerLeavesTheNextFrameClean) {
  RecordingManager a("a", &log), b("b", &log);
  a.SetRenderer(renderer);
  b.SetRenderer(renderer);
  a.At(0, 0, -10);
  b.At(0, 0, 0);
  b.ThrowAt = 0;
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  log.clear();
  glLoadIdentity();
  EXPECT_THROW(renderer->DrawGeometry(ctx), std::runtime_error);
  EXPECT_EQ(log.back(), "b:finish");
  EXPECT_NE(std::find(log.begin(), log.end(), "a:finish"), log.end());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  for (int i = 0; i < TKRTParticleFXRenderer::kBuckets; ++i) EXPECT_EQ(renderer->Bucket(i).Count, 0);
  b.ThrowAt = -1;
  EXPECT_EQ(Painted(), (std::vector<std::string>{"a:0", "b:0"}));
}

TEST(ParticleMotion, FrictionAccelerationAndDeath) {
  RecordingManager m("m");
  m.Friction = 0.5f;
  m.Acceleration = {0, -2, 0};
  TKRTParticle* p = m.CreateParticle();
  p->Velocity = {4, 0, 0};
  m.ProgressFrame({0.25, 0.25});
  EXPECT_FLOAT_EQ(p->Position.x, 1);  // moved by the old velocity first
  EXPECT_FLOAT_EQ(p->Velocity.x, 4 * std::pow(0.5f, 0.25f));
  EXPECT_FLOAT_EQ(p->Velocity.y, -0.5f * std::pow(0.5f, 0.25f));
  EXPECT_DOUBLE_EQ(m.LastProgressTime, 0.25);

  // Ages reaching the last stage die in that step; the order is kept.
  m.Particles().Clear();
  m.LifeColors().Stage(0)->SetLifeTime(1);
  for (double spawn : {0.0, 0.5, 0.05, 0.6}) m.CreateParticle()->SpawnTime = spawn;
  m.ProgressFrame({0.1, 1.05});
  ASSERT_EQ(m.ParticleCount(), 2);
  EXPECT_EQ(m.Particles().Get(0)->ID, 2);
  EXPECT_EQ(m.Particles().Get(1)->ID, 4);
  // Without stages nothing dies.
  m.LifeColors().Clear();
  m.ProgressFrame({0.1, 1e6});
  EXPECT_EQ(m.ParticleCount(), 2);
}

TEST(LifeStages, InterpolationTable) {
  RecordingManager m("m");
  m.ColorInner = {1, 1, 1, 1};
  m.LifeColors().Clear();
  TPFXLifeColor* red = m.LifeColors().Add();
  red->SetLifeTime(1);
  red->ColorInner = {1, 0, 0, 1};
  TPFXLifeColor* blue = m.LifeColors().Add();
  blue->SetLifeTime(3);
  blue->ColorInner = {0, 0, 1, 1};
  m.LifeColors().ComputeIntervals();
  struct Case {
    double age;
    TVector4f inner;
  } cases[] = {
      {0, {1, 1, 1, 1}}, {0.5, {1, 0.5f, 0.5f, 1}}, {1, {1, 0, 0, 1}}, {2, {0.5f, 0, 0.5f, 1}}, {3, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(test::V4(m.InnerColorAt(c.age)), test::V4(c.inner)) << c.age;
  EXPECT_DOUBLE_EQ(m.DeathAge(), 3);

  // Two stages of one age: the later one's values from that age on.
  blue->SetLifeTime(1);
  m.LifeColors().ComputeIntervals();
  EXPECT_EQ(test::V4(m.InnerColorAt(2)), test::V4(TVector4f{0, 0, 1, 1}));

  // One stage of SizeScale 2 grows particles from 1 to 2; the angle of the
  // first stage runs from 1.
  m.LifeColors().Clear();
  TPFXLifeColor* grow = m.LifeColors().Add();
  grow->SetLifeTime(2);
  grow->SetSizeScale(2);
  grow->SetRotateAngle(91);
  float scale = 0, angle = 0;
  EXPECT_TRUE(m.SizeScaleAt(0, scale));
  EXPECT_FLOAT_EQ(scale, 1);
  EXPECT_TRUE(m.SizeScaleAt(1, scale));
  EXPECT_FLOAT_EQ(scale, 1.5f);
  EXPECT_TRUE(m.SizeScaleAt(2, scale));
  EXPECT_FLOAT_EQ(scale, 2);
  EXPECT_TRUE(m.RotateAngleAt(0, angle));
  EXPECT_FLOAT_EQ(angle, 1);
  EXPECT_TRUE(m.RotateAngleAt(1, angle));
  EXPECT_FLOAT_EQ(angle, 46);
  grow->SetSizeScale(1);
  EXPECT_FALSE(m.SizeScaleAt(1, scale));

  // Corners turn about the axis by the stage's angle plus the particle's.
  std::vector<TVec3f> corners{{1, 0, 0}};
  m.RotateCorners(corners, {0, 0, 1}, 90, 1);  // stage angle 46, particle 90
  EXPECT_NEAR(corners[0].x, std::cos(136 * M_PI / 180), 1e-5);
  EXPECT_NEAR(std::fabs(corners[0].y), std::sin(136 * M_PI / 180), 1e-5);
  // Without a stage angle the particle's alone; with neither nothing turns.
  grow->SetRotateAngle(0);
  corners = {{1, 0, 0}};
  m.RotateCorners(corners, {0, 0, 1}, 0, 1);
  EXPECT_EQ(test::V3(corners[0]), test::V3(TVec3f{1, 0, 0}));
}

TEST(LifeStages, SettingsAssignNamesAndTheLight) {
  TPFXLifeColors stages;
  TPFXLifeColor* stage = stages.Add();
  stage->SetLifeTime(0);
  EXPECT_FLOAT_EQ(stage->LifeTime(), 1e-6f);
  stage->SetLifeTime(-3);
  EXPECT_FLOAT_EQ(stage->LifeTime(), 1e-6f);
  stage->SetLifeTime(2.5f);
  EXPECT_FLOAT_EQ(stage->LifeTimeReciprocal(), 0.4f);
  stage->ColorInner = {1, 0.5f, 0.25f, 1};
  stage->ColorOuter = {0, 0, 0.2f, 0.5f};
  stage->SetSizeScale(3);
  stage->SetRotateAngle(45);
  EXPECT_EQ(stage->DisplayName(),
            "LifeTime 2.500000 - Inner [1.00, 0.50, 0.25, 1.00] - Outer [0.00, 0.00, 0.20, 0.50]");
  TPFXLifeColor* copy = stages.Add();
  copy->Assign(stage);
  EXPECT_EQ(test::V4(copy->ColorInner), test::V4(stage->ColorInner));
  EXPECT_EQ(test::V4(copy->ColorOuter), test::V4(stage->ColorOuter));
  EXPECT_EQ(copy->LifeTime(), 2.5f);
  EXPECT_EQ(copy->LifeTimeReciprocal(), 0.4f);
  EXPECT_TRUE(copy->HasRotation());
  EXPECT_EQ(copy->SizeScale(), 1);  // not copied
  EXPECT_FALSE(copy->HasScale());

  // MixLSDiff0 with factor 1: the first light's diffuse colour, alpha kept.
  TKRTScene scene;
  auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  light->Diffuse().SetColor({0.2f, 0.4f, 0.6f, 1});
  auto* renderer = scene.ObjectRoot().CreateChild<TKRTParticleFXRenderer>();
  RecordingManager m("m");
  m.SetRenderer(renderer);
  m.MixLSDiff0 = true;
  m.MixLSDiff0Factor = 1;
  TRenderContextInfo ctx;
  m.PrepareFrame(ctx);
  const TVector4f inner = m.InnerColorAt(1);
  EXPECT_FLOAT_EQ(inner.x, 0.2f);
  EXPECT_FLOAT_EQ(inner.y, 0.4f);
  EXPECT_FLOAT_EQ(inner.z, 0.6f);
  EXPECT_FLOAT_EQ(inner.w, 2 / 3.0f);  // from ColorInner's alpha 1 toward the stage's 0, a third of the way
  m.SetRenderer(nullptr);
}

}  // namespace
