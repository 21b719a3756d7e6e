// The tracer family: points taken behind a moving object on a fixed seed
// of the cosmetic generator (preset chain, point limit, filling of long
// jumps), the trail's life with and without its effect, the drawing on a
// real OpenGL context in its three modes, sorted within a trail and across
// managers, laid on the ground, and the manager's keys in tree files.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/maths/seededrandom.h"
#include "effects/effectclasses.h"
#include "effects/tracer/tracer.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// A tracer on an object of its own; the object moves along +x.
struct TTracerRig {
  TKRTBaseSceneObject object;
  TXTracerFXManager manager;
  TXTracerFX* fx;
  double now = 0;
  explicit TTracerRig(std::vector<float> lifeTimes = {100}) {
    SetCosmeticRandomSeed(7);
    for (float life : lifeTimes) manager.AddPreset(-1)->LifeTime = life;
    fx = GetOrCreateFXOn<TXTracerFX>(object, "Trace");
    manager.AttachEffect(fx);
  }
  void MoveTo(float x, double dt = 0.1) {
    object.SetPosition({x, 0, 0, 1});
    now += dt;
    manager.ProgressFrame({dt, now});
  }
  TXTracerParticle& Trail() const { return *fx->Particle(); }
  std::vector<float> Xs() const {
    std::vector<float> xs;
    for (const TXTracerFXPoint* p : Trail().Points()) xs.push_back(p->Position.x);
    return xs;
  }
};

TEST(TracerPoints, PresetChainLimitAndJumpsTable) {
  // Life time 0 passes a point on to the next preset in one frame; with
  // one preset of life 0 the point dies at once.
  {
    TTracerRig rig({0, 100});
    rig.MoveTo(0);
    ASSERT_EQ(rig.Trail().Points().size(), 1u);
    EXPECT_EQ(rig.Trail().Points()[0]->PresetIndex, 1);
    EXPECT_FLOAT_EQ(rig.Trail().Points()[0]->Age, 0);
    TTracerRig once({0});
    once.MoveTo(0);
    EXPECT_TRUE(once.Trail().Points().empty());
  }
  // MaxPoints 20, two minimum steps a frame: the 20 newest points, the
  // head twice (the moved head and the point added at it).
  {
    TTracerRig rig;
    for (int i = 0; i < 40; ++i) rig.MoveTo(2.0f * float(i));
    const std::vector<float> xs = rig.Xs();
    ASSERT_EQ(xs.size(), 20u);
    EXPECT_FLOAT_EQ(xs.back(), 78);
    EXPECT_FLOAT_EQ(xs[18], 78);
    EXPECT_FLOAT_EQ(xs[0], 78 - 2 * 18);
    for (size_t i = 1; i + 1 < xs.size(); ++i) EXPECT_FLOAT_EQ(xs[i] - xs[i - 1], 2) << i;
  }
  // AutoDivide: a jump of 5.5 steps moves the head one step out and adds
  // 5 points evenly up to the object.
  {
    TTracerRig rig;
    rig.manager.AutoDivide = true;
    rig.MoveTo(0);
    rig.MoveTo(0.5f);
    rig.MoveTo(5.5f);
    const std::vector<float> xs = rig.Xs();
    const std::vector<float> expected{0, 1, 1.9f, 2.8f, 3.7f, 4.6f, 5.5f};
    ASSERT_EQ(xs.size(), expected.size());
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], expected[i], 1e-5f) << i;
  }
  // Without AutoDivide the same jump adds one point.
  {
    TTracerRig rig;
    rig.MoveTo(0);
    rig.MoveTo(0.5f);
    rig.MoveTo(5.5f);
    EXPECT_EQ(rig.Xs(), (std::vector<float>{0, 5.5f, 5.5f}));
  }
}

TEST(TracerPoints, SettersClampAndRefuse) {
  TXTracerFXManager manager;
  manager.SetUpVectorCameraFactor(1.5f);
  EXPECT_FLOAT_EQ(manager.UpVectorCameraFactor(), 1);
  manager.SetUpVectorCameraFactor(-1);
  EXPECT_FLOAT_EQ(manager.UpVectorCameraFactor(), 0);
  manager.SetUpVector({0, 0, 0});
  EXPECT_EQ(test::V3(manager.UpVector()), (std::array<float, 3>{0, 1, 0}));
  manager.SetUpVector({0, 0, 3});
  EXPECT_EQ(test::V3(manager.UpVector()), (std::array<float, 3>{0, 0, 1}));
  manager.SetMaxPoints(4096);
  EXPECT_EQ(manager.MaxPoints(), 4096);
  // A damaged file's count is refused; the value stays.
  manager.SetMaxPoints(1 << 30);
  EXPECT_EQ(manager.MaxPoints(), 4096);
  manager.SetMaxPoints(-5);
  EXPECT_EQ(manager.MaxPoints(), 0);
  // Presets: inserted at an index or appended; read modulo their count.
  manager.AddPreset(-1)->LifeTime = 1;
  manager.AddPreset(-1)->LifeTime = 2;
  manager.AddPreset(0)->LifeTime = 3;
  EXPECT_FLOAT_EQ(manager.PresetMod(0).LifeTime, 3);
  EXPECT_FLOAT_EQ(manager.PresetMod(4).LifeTime, 1);
  manager.ClearPresets();
  EXPECT_EQ(manager.PresetCount(), 0);
}

TEST(TracerLifecycle, ManagersDetachingAndRepeating) {
  // No presets: the attached trail stays empty.
  {
    TTracerRig rig(std::vector<float>{});
    for (int i = 0; i < 5; ++i) rig.MoveTo(float(i) * 2);
    EXPECT_TRUE(rig.Trail().Points().empty());
  }
  // Another manager: the old trail fades with the old manager, a new one
  // starts; the old one goes once fewer than two points remain.
  {
    TTracerRig rig({1});
    for (int i = 0; i < 4; ++i) rig.MoveTo(float(i) * 2);
    TXTracerParticle* old = rig.fx->Particle();
    ASSERT_GE(old->Points().size(), 2u);
    TXTracerFXManager other;
    other.AddPreset(-1);
    other.AttachEffect(rig.fx);
    EXPECT_EQ(rig.fx->Manager(), &other);
    ASSERT_EQ(other.Particles().size(), 1u);
    EXPECT_EQ(rig.fx->Particle(), other.Particles()[0].get());
    ASSERT_EQ(rig.manager.Particles().size(), 1u);
    EXPECT_EQ(rig.manager.Particles()[0]->Effect(), nullptr);
    const size_t before = old->Points().size();
    rig.MoveTo(20);
    EXPECT_EQ(old->Points().size(), before) << "a detached trail takes no points";
    int frames = 0;
    while (!rig.manager.Particles().empty() && frames < 20) {
      rig.now += 0.1;
      rig.manager.ProgressFrame({0.1, rig.now});
      ++frames;
    }
    EXPECT_TRUE(rig.manager.Particles().empty());
    EXPECT_GT(frames, 0);
    EXPECT_EQ(rig.manager.PooledPoints(), kTracerPoolPoints) << "every point back in the pool";
  }
  // FreeAllParticles ends every trail at once.
  {
    TTracerRig rig;
    for (int i = 0; i < 4; ++i) rig.MoveTo(float(i) * 2);
    rig.manager.FreeAllParticles();
    EXPECT_EQ(rig.fx->Particle(), nullptr);
    EXPECT_TRUE(rig.manager.Particles().empty());
  }
  // Repeatable points of an attached trail cycle through the presets;
  // without it they die after the last one.
  for (bool repeatable : {false, true}) {
    TTracerRig rig({0.25f, 0.25f});
    rig.manager.Repeatable = repeatable;
    rig.MoveTo(0);
    for (int i = 0; i < 10; ++i) rig.MoveTo(0.5f);
    ASSERT_FALSE(rig.Trail().Points().empty());
    EXPECT_EQ(rig.Trail().Points()[0]->Position.x == 0, repeatable) << repeatable;
  }
  // An effect freed with its object leaves its trail fading.
  {
    TXTracerFXManager manager;
    manager.AddPreset(-1);
    auto object = std::make_unique<TKRTBaseSceneObject>();
    auto* fx = GetOrCreateFXOn<TXTracerFX>(*object, "Trace");
    manager.AttachEffect(fx);
    object->SetPosition({1, 0, 0, 1});
    manager.ProgressFrame({0.1, 0.1});
    object->SetPosition({3, 0, 0, 1});
    manager.ProgressFrame({0.1, 0.2});
    object.reset();
    ASSERT_EQ(manager.Particles().size(), 1u);
    EXPECT_EQ(manager.Particles()[0]->Effect(), nullptr);
    for (int i = 0; i < 20; ++i) manager.ProgressFrame({0.1, 0.3 + 0.1 * i});
    EXPECT_TRUE(manager.Particles().empty());
  }
}

// ---------------------------------------------------------------------------
// Drawing on a real OpenGL context

class TracerDrawTest : public test::FxSceneTest {
 protected:
  void SetUp() override {
    FxSceneTest::SetUp();
    SetCosmeticRandomSeed(3);
    renderer = scene.ObjectRoot().CreateChild<TXTracerFXRenderer>();
  }
  // A manager of one long-lived white preset, drawn unlit and opaque.
  static void Prepare(TXTracerFXManager& manager, TTracerFXRenderMode mode, TVector4f color = {1, 1, 1, 1}) {
    manager.FXRenderMode = mode;
    manager.MinStep = 0.5f;
    manager.SetUpVector({0, 0, 1});
    manager.Material().SetMaterialOptions(TMaterialOptions(1u << moNoLighting));
    TXTracerFXLifePreset* preset = manager.AddPreset(-1);
    preset->LifeTime = 100;
    preset->Color = color;
    preset->TraceSize = 0.5f;
  }
  // A tracer on a new object that runs through the points.
  TKRTBaseSceneObject* Run(TXTracerFXManager& manager, const std::vector<TVec3f>& path) {
    auto* object = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
    manager.AttachEffect(GetOrCreateFXOn<TXTracerFX>(*object, "Trace"));
    for (const TVec3f& p : path) {
      object->SetPosition({p.x, p.y, p.z, 1});
      now += 0.05;
      manager.ProgressFrame({0.05, now});
    }
    return object;
  }
  static std::vector<TVec3f> AlongX(float from, float to, float y = 0, float z = 0) {
    std::vector<TVec3f> path;
    for (float x = from; x <= to + 1e-4f; x += 1) path.push_back({x, y, z});
    return path;
  }
  // Red and blue of the pixel at world (x, y).
  std::array<int, 2> RedBlue(const std::vector<uint8_t>& frame, float x, float y) const {
    const int px = int((x + 8) * 4), py = int((y + 8) * 4);
    const uint8_t* p = &frame[size_t((py * kSize + px) * 4)];
    return {p[0], p[2]};
  }
  TXTracerFXRenderer* renderer = nullptr;
  double now = 0;
};

TEST_F(TracerDrawTest, LineBillboardAndQuadModes) {
  struct Case {
    TTracerFXRenderMode mode;
    bool wide;  // lights the pixel row below the line's
  } cases[] = {{TTracerFXRenderMode::tfxLineMode, false},
               {TTracerFXRenderMode::tfxBillboardMode, true},
               {TTracerFXRenderMode::tfxQuadMode, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumToName(c.mode));
    TXTracerFXManager manager;
    Prepare(manager, c.mode);
    manager.SetRenderer(renderer);
    TKRTBaseSceneObject* object = Run(manager, AlongX(-5, 5, 0.1f));
    const std::vector<uint8_t> frame = Frame();
    EXPECT_GT(RedAt(frame, 0, 0.1f), 200);
    EXPECT_GT(RedAt(frame, -3, 0.1f), 200);
    EXPECT_EQ(RedAt(frame, 0, -0.1f) > 200, c.wide);
    EXPECT_EQ(RedAt(frame, 0, 2), 0);
    EXPECT_EQ(RedAt(frame, 7, 0.1f), 0);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    delete object;
  }
}

TEST_F(TracerDrawTest, NothingWithoutPresetsOrLength) {
  TXTracerFXManager empty;
  empty.FXRenderMode = TTracerFXRenderMode::tfxBillboardMode;
  empty.SetRenderer(renderer);
  Run(empty, AlongX(-5, 5));
  EXPECT_EQ(LitCount(Frame()), 0);
  empty.SetRenderer(nullptr);
  // A standing object: its two points coincide.
  TXTracerFXManager standing;
  Prepare(standing, TTracerFXRenderMode::tfxBillboardMode);
  standing.SetRenderer(renderer);
  TKRTBaseSceneObject* object = Run(standing, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}});
  ASSERT_EQ(FindFXOn<TXTracerFX>(*object, "Trace")->Particle()->Points().size(), 2u);
  EXPECT_EQ(LitCount(Frame()), 0);
}

TEST_F(TracerDrawTest, QuadsSortedWithinATrailAndTrailsAcrossManagers) {
  // Toward the camera (+z), red when new and bluer with age: unsorted the
  // oldest quad lands on top, sorted the nearest (the newest).
  for (bool sorted : {false, true}) {
    TXTracerFXManager manager;
    Prepare(manager, TTracerFXRenderMode::tfxQuadMode, {1, 0, 0, 1});
    manager.Preset(0).LifeTime = 0.5f;
    manager.Preset(0).TraceSize = 4;
    TXTracerFXLifePreset* blue = manager.AddPreset(-1);
    blue->Color = {0, 0, 1, 1};
    blue->TraceSize = 4;
    manager.InternSorting = sorted;
    manager.SetRenderer(renderer);
    std::vector<TVec3f> path;
    for (int i = 0; i < 8; ++i) path.push_back({0.01f * float(i), 0, float(i)});
    TKRTBaseSceneObject* object = Run(manager, path);
    const std::array<int, 2> rb = RedBlue(Frame(), 0.1f, 0.1f);
    if (sorted)
      EXPECT_GT(rb[0], rb[1]) << "the newest, nearest quad on top";
    else
      EXPECT_LT(rb[0], rb[1]) << "the oldest quad drawn last";
    delete object;
  }
  // Two sorting managers: the nearer trail is drawn first, the farther one
  // over it. Without sorting the first registered manager is drawn last.
  for (bool sorting : {false, true}) {
    TXTracerFXManager nearRed, farBlue;
    Prepare(nearRed, TTracerFXRenderMode::tfxBillboardMode, {1, 0, 0, 1});
    Prepare(farBlue, TTracerFXRenderMode::tfxBillboardMode, {0, 0, 1, 1});
    nearRed.UseSorting = farBlue.UseSorting = sorting;
    nearRed.SetRenderer(renderer);
    farBlue.SetRenderer(renderer);
    TKRTBaseSceneObject* a = Run(nearRed, AlongX(-5, 5, 0, 10));
    TKRTBaseSceneObject* b = Run(farBlue, AlongX(-5, 5, 0, -10));
    const std::array<int, 2> rb = RedBlue(Frame(), 0, 0.1f);
    if (sorting)
      EXPECT_GT(rb[1], rb[0]) << "the farther trail drawn last";
    else
      EXPECT_GT(rb[0], rb[1]) << "the first registered manager drawn last";
    delete a;
    delete b;
  }
}

TEST_F(TracerDrawTest, RayCastLaysTheTrailOnTheGround) {
  for (bool rayCast : {false, true}) {
    TXTracerFXManager manager;
    Prepare(manager, TTracerFXRenderMode::tfxLineMode);
    manager.RayCast = rayCast;
    manager.RayCastFunction = [](float x, float z, float& y) {
      (void)x, (void)z;
      y = 3.1f;
    };
    manager.SetRenderer(renderer);
    TKRTBaseSceneObject* object = Run(manager, AlongX(-5, 5, 0.1f));
    const std::vector<uint8_t> frame = Frame();
    EXPECT_EQ(RedAt(frame, 0, 3.1f) > 200, rayCast);
    EXPECT_EQ(RedAt(frame, 0, 0.1f) > 200, !rayCast);
    delete object;
  }
}

TEST(TracerSettings, ManagerKeysPresetsAndDispersionRoundTrip) {
  TXTracerFXManager manager;
  manager.FXRenderMode = TTracerFXRenderMode::tfxQuadMode;
  manager.Material().SetLibMaterialName("Streak");
  manager.SetMaxPoints(64);
  manager.MinStep = 0.25f;
  manager.Offset = {0, 1, 0};
  manager.SetUpVector({1, 0, 0});
  manager.SetUpVectorCameraFactor(0.5f);
  manager.RayCast = manager.UseSorting = manager.AutoDivide = true;
  manager.SmoothAlphaEndLength = 2;
  manager.SmoothEndColor = {1, 0.5f, 0, 1};
  manager.DispersionOffset = {0.5f, 0, 0};
  manager.DispersionPresset.TraceSize = 0.75f;
  manager.DispersionPresset.Color = {0.1f, 0.2f, 0.3f, 0.4f};
  manager.AddPreset(-1)->Color = {1, 0, 0, 1};
  TXTracerFXLifePreset* second = manager.AddPreset(-1);
  second->LifeTime = 2.5f;
  second->WaveLength = 3;
  second->Rotation = 1.25f;

  TKRTParserEx doc;
  ASSERT_TRUE(manager.SaveToParserStruct(doc.AddSection()));
  TXTracerFXManager loaded;
  loaded.AddPreset(-1);  // replaced by the file's
  ASSERT_TRUE(loaded.LoadFromParserStruct(doc.GetSection(0)));
  EXPECT_EQ(loaded.FXRenderMode, TTracerFXRenderMode::tfxQuadMode);
  EXPECT_EQ(loaded.Material().LibMaterialName(), "Streak");
  EXPECT_EQ(loaded.MaxPoints(), 64);
  EXPECT_EQ(test::V3(loaded.UpVector()), (std::array<float, 3>{1, 0, 0}));
  EXPECT_TRUE(loaded.RayCast && loaded.UseSorting && loaded.AutoDivide);
  EXPECT_FALSE(loaded.Repeatable);
  EXPECT_EQ(test::V4(loaded.SmoothEndColor), (std::array<float, 4>{1, 0.5f, 0, 1}));
  EXPECT_FLOAT_EQ(loaded.DispersionPresset.TraceSize, 0.75f);
  EXPECT_EQ(test::V4(loaded.DispersionPresset.Color), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  ASSERT_EQ(loaded.PresetCount(), 2);
  EXPECT_EQ(test::V4(loaded.Preset(0).Color), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(loaded.Preset(1).LifeTime, 2.5f);
  EXPECT_FLOAT_EQ(loaded.Preset(1).Rotation, 1.25f);
  TKRTParserEx again;
  ASSERT_TRUE(loaded.SaveToParserStruct(again.AddSection()));
  TMemoryStream a, b;
  doc.SaveToStream(&a);
  again.SaveToStream(&b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Memory()), size_t(a.Size())),
            std::string(reinterpret_cast<const char*>(b.Memory()), size_t(b.Size())));

  // Missing keys take the defaults; a mode that is no value name is the
  // line mode; a count above the bound is refused.
  test::TFxTreeDoc file(
      "section.begin\n   FXRenderMode = tfxSparkle\n   MaxPoints = 100000\n"
      "   UpVector : struct.begin\n      X = 0\n      Y = 0\n      Z = 0\n   struct.end\nsection.end\n");
  ASSERT_TRUE(loaded.LoadFromParserStruct(file.Root()));
  EXPECT_EQ(loaded.FXRenderMode, TTracerFXRenderMode::tfxLineMode);
  EXPECT_EQ(loaded.MaxPoints(), 64);
  EXPECT_EQ(test::V3(loaded.UpVector()), (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(loaded.PresetCount(), 0);
  EXPECT_FLOAT_EQ(loaded.MinStep, 1);
  EXPECT_FALSE(loaded.LoadFromParserStruct(nullptr));
}

// Tracers come by class name like the other families: from a tree node
// (bound by its manager's name, its trail started) and from the record of
// their owner's effects.
TEST(TracerEffects, TracersAreMadeByClassNameFromNodesAndRecords) {
  RegisterEffectClasses();
  TXTracerFXManager manager;
  manager.ManagerName = "Streaks";
  TXPFXManagerList directory;
  directory.Add(&manager);
  TKRTBaseSceneObject owner;
  test::TFxTreeDoc doc("section.begin\n   LibSourceName = Streak\n   LibManagerName = STREAKS\nsection.end\n");
  auto* tracer = dynamic_cast<TXTracerFX*>(CreateEffectByName(owner, "txtracerfx", doc.Root()));
  ASSERT_NE(tracer, nullptr);
  EXPECT_EQ(tracer->Name(), "Streak");
  EXPECT_EQ(tracer->Manager(), &manager);
  EXPECT_NE(tracer->Particle(), nullptr) << "the manager starts its trail";

  TMemoryStream stream;
  TBinaryWriter writer(stream);
  owner.GetEffects().SaveItems(writer);
  stream.SetPosition(0);
  TKRTBaseSceneObject other;
  TBinaryReader reader(stream);
  other.GetEffects().LoadItems(reader);
  auto* copy = FindFXOn<TXTracerFX>(other, "streak");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Manager(), &manager);
  EXPECT_NE(copy->Particle(), nullptr);
  EXPECT_EQ(manager.Particles().size(), 2u);
}

}  // namespace
