// The particle source effect: emission over frames on a fixed cosmetic
// seed, sleeping and running out, directions from the owner's frame, the
// spreads, bursts and rings from files, settings by name and its records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/maths/seededrandom.h"
#include "effects/core/fxfamily.h"
#include "effects/particles/perlin.h"
#include "effects/particles/source.h"
#include "scene/tree/cadencer.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// A source on its own object, bound to a Perlin manager.
struct SourceRig {
  TKRTBaseSceneObject owner;
  TKRTPerlinPFXManager manager;
  // Points into the owner's effect list and goes stale once the effect runs out, so a test that
  // lets it end has to look it up with FindFXOn instead of using this pointer again.
  TKRTSourcePFXEffect* source = nullptr;
  SourceRig() {
    // Every rig restarts the shared cosmetic generator, so a test's random draws do not depend on
    // which tests ran before it.
    SetCosmeticRandomSeed(4242);
    source = GetOrCreateFXOn<TKRTSourcePFXEffect>(owner, "smoke");
    source->SetManager(&manager);
  }
  // One frame of dt seconds through the owner's progress.
  void Frame(double dt) {
    // The clock moves first, so a frame carries the time at its end and particles emitted in it
    // are stamped with that time.
    now += dt;
    owner.ProgressBehavioursAndEffects({dt, now});
  }
  double now = 0;
};

// Time gathers until two intervals are pending, then one particle leaves and one interval is taken
// off. With 0.125 s frames and an interval of 0.25 s, pending reaches 0.5 in frame 4, which emits
// one and leaves 0.25. From there every second frame emits, in frames 6 and 8.
TEST(SourceEmission, OneParticlePerIntervalAfterTwo) {
  SourceRig rig;
  rig.source->SetParticleInterval(0.25f);
  std::vector<int> counts;
  for (int i = 0; i < 8; ++i) {
    rig.Frame(0.125);
    counts.push_back(rig.manager.ParticleCount());
  }
  EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 3}));
  EXPECT_DOUBLE_EQ(rig.manager.Particles().Get(0)->SpawnTime, 0.5);  // stamped with the frame's time

  // A shorter interval cuts what is pending.
  EXPECT_DOUBLE_EQ(rig.source->PendingTime(), 0.25);
  rig.source->SetParticleInterval(0.1f);
  // Compared as a float because the cut value comes from 0.1f, which is not the double 0.1. The
  // 0.25 above is exact in both types.
  EXPECT_FLOAT_EQ(float(rig.source->PendingTime()), 0.1f);
  // A negative interval is stored as 0, which turns emission off.
  rig.source->SetParticleInterval(-1);
  EXPECT_EQ(rig.source->ParticleInterval(), 0);
  rig.Frame(1);  // no interval, no emission
  EXPECT_EQ(rig.manager.ParticleCount(), 3);
}

TEST(SourceEmission, SleepingAndRunningOut) {
  SourceRig rig;
  rig.source->SetParticleInterval(0.1f);
  rig.source->SleepTime = 2;
  rig.source->LifeTime = 1;
  // Four frames of 0.5 s bring the pending time to exactly the SleepTime of 2, and the source
  // still sleeps: reaching the limit is not enough, it has to be passed.
  for (int i = 0; i < 4; ++i) rig.Frame(0.5);
  EXPECT_EQ(rig.manager.ParticleCount(), 0);
  EXPECT_DOUBLE_EQ(rig.source->PendingTime(), 2);
  EXPECT_EQ(rig.source->LifeTime, 1);  // no countdown while asleep
  // At 2.5 s the sleep is over. SleepTime and the pending time drop to 0, so the time slept
  // through is not made up in particles, and this same frame already counts against LifeTime: 1 -
  // 0.5 = 0.5.
  rig.Frame(0.5);
  EXPECT_EQ(rig.source->SleepTime, 0);
  EXPECT_DOUBLE_EQ(rig.source->PendingTime(), 0);
  EXPECT_EQ(rig.source->LifeTime, 0.5f);
  rig.Frame(0.25);
  const int emitted = rig.manager.ParticleCount();
  EXPECT_GT(emitted, 0);
  rig.Frame(0.25);  // runs out: the effect goes, its particles stay
  EXPECT_EQ(FindFXOn<TKRTSourcePFXEffect>(rig.owner, "smoke"), nullptr);
  // At least as many, not equal: the last frame may still emit before the effect leaves.
  EXPECT_GE(rig.manager.ParticleCount(), emitted);
  EXPECT_TRUE(rig.manager.Effects().empty());
}

TEST(SourceEmission, NothingWithoutAManager) {
  SourceRig rig;
  rig.source->SetManager(nullptr);
  rig.Frame(5);
  rig.source->Burst(10, 0);
  rig.source->IsotropicExplosion(0, 1, 2, 10);
  rig.source->RingExplosion(0, 1, 2, 10);
  EXPECT_EQ(rig.manager.ParticleCount(), 0);
  // The manager is bound again so that from here only the switch under test can hold emission
  // back; Enabled is likewise set back to true before the visibility check.
  rig.source->SetManager(&rig.manager);
  rig.source->Enabled = false;
  rig.Frame(5);
  EXPECT_EQ(rig.manager.ParticleCount(), 0);
  rig.source->Enabled = true;
  rig.source->DisabledIfOwnerInvisible = true;
  rig.owner.SetVisible(false);
  rig.Frame(5);
  EXPECT_EQ(rig.manager.ParticleCount(), 0);
}

// Counts from scripts and files are bounded: one call emits at most
// kMaxSourceEmission particles.
TEST(SourceEmission, HugeCountsEmitAtMostTheLimit) {
  struct Case {
    const char* call;
    void (*emit)(TKRTSourcePFXEffect&, int32_t);
  };
  const Case cases[] = {
      {"burst", [](TKRTSourcePFXEffect& s, int32_t n) { s.Burst(n, 0); }},
      {"isotropic", [](TKRTSourcePFXEffect& s, int32_t n) { s.IsotropicExplosion(0, 1, 2, n); }},
      {"ring", [](TKRTSourcePFXEffect& s, int32_t n) { s.RingExplosion(0, 1, 2, n); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    // A fresh rig for each case, so the manager's count starts at 0.
    SourceRig rig;
    k.emit(*rig.source, INT32_MAX);
    EXPECT_EQ(rig.manager.ParticleCount(), kMaxSourceEmission);
    // The limit holds for each call, not for the manager's total: a second, small call still adds
    // all of its 7 particles.
    k.emit(*rig.source, 7);
    EXPECT_EQ(rig.manager.ParticleCount(), kMaxSourceEmission + 7);
  }
}

TEST(SourceDirections, RelativeVelocityTurnsWithTheOwner) {
  // The second place is off the origin to catch a velocity transformed as a point: it would pick
  // up the owner's position, which at the origin adds nothing and would go unnoticed.
  for (const TVector4f& place : {TVector4f{0, 0, 0, 1}, TVector4f{10, -3, 7, 1}}) {
    SourceRig rig;
    rig.owner.SetPosition(place);
    rig.owner.SetTurnAngle(90);
    rig.source->VelocityMode = TKRTSourcePFXVelocityMode::svmRelative;
    rig.source->InitialVelocity = {1, 0, 0, 0};
    rig.source->Burst(3, 0);
    // Transforming the point (1, 0, 0) and taking the position off again leaves only the turned
    // direction. The check below ignores the sign of z, while the particles are then compared with
    // the sign included.
    const TVec3f turnedX = Vec3fSub(rig.owner.LocalToAbsoluteAffine({1, 0, 0}), place.xyz());
    EXPECT_NEAR(std::fabs(turnedX.z), 1, 1e-5);  // the owner's x axis lies along z now
    for (int i = 0; i < 3; ++i) {
      const TVec3f v = rig.manager.Particles().Get(i)->Velocity;
      EXPECT_NEAR(v.x, turnedX.x, 1e-5);
      EXPECT_NEAR(v.y, turnedX.y, 1e-5);
      EXPECT_NEAR(v.z, turnedX.z, 1e-5);
      // Relative start positions are in the owner's frame too.
      EXPECT_NEAR(rig.manager.Particles().Get(i)->Position.x, place.x, 1e-5);
    }
  }
}

TEST(SourceDirections, SpreadsStayWithinAmountTimesRange) {
  SetCosmeticRandomSeed(77);
  // The three ranges differ, so mixed-up axes would show. With an amount of 3 the bounds are 3, 6
  // and 1.5.
  const TVec3f range{1, 2, 0.5f};
  for (TKRTSourcePFXDispersionMode mode :
       {TKRTSourcePFXDispersionMode::sdmFast, TKRTSourcePFXDispersionMode::sdmIsotropic}) {
    float most[3] = {0, 0, 0};
    for (int i = 0; i < 2000; ++i) {
      const TVec3f d = RandomDispersion(mode, 3, range);
      for (int a = 0; a < 3; ++a) {
        EXPECT_LE(std::fabs(d[a]), 3 * range[a] + 1e-5f);
        most[a] = std::max(most[a], std::fabs(d[a]));
      }
      if (mode == TKRTSourcePFXDispersionMode::sdmIsotropic) {
        // Dividing by the range turns the ellipsoid into a sphere of radius 3, hence the bound of
        // 9. A corner of the box such as (3, 6, 1.5) passes the check by axis but gives 9 + 9 + 9
        // = 27 here.
        const float e =
            (d.x / range.x) * (d.x / range.x) + (d.y / range.y) * (d.y / range.y) + (d.z / range.z) * (d.z / range.z);
        EXPECT_LE(e, 9 + 1e-3f);  // inside the ellipsoid
      }
    }
    // Without this lower bound a spread that always returned zero would pass. The fixed seed keeps
    // the 2000 draws, and so the result, the same in each run.
    for (int a = 0; a < 3; ++a) EXPECT_GT(most[a], 2.5f * range[a]);  // reaching out toward the bound
  }
}

TEST(SourceFiles, BurstAndRingChildrenEmitWithTheEarlierSettings) {
  TKRTScene scene;
  TKRTCadencer cadencer;
  // Manual mode with an external time reference lets the test set the clock itself, so spawn times
  // can be compared exactly.
  cadencer.SetMode(TKRTCadencerMode::cmManual);
  cadencer.TimeReference = TKRTCadencerTimeReference::cmExternal;
  cadencer.RestartClock();
  cadencer.SetScene(&scene);
  cadencer.CurrentTime = 12;
  cadencer.Progress();
  // Neither the source nor the manager is handed the cadencer; the owner's place in the scene it
  // drives is the link to its time.
  auto* owner = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  TKRTPerlinPFXManager manager;
  manager.ManagerName = "Smoke";
  TXPFXManagerList directory;
  directory.Add(&manager);
  auto* source = owner->GetEffects().AddNew<TKRTSourcePFXEffect>();
  test::TFxTreeDoc doc(
      "section.begin\n"
      "   LibSourceName = chimney\n   LibManagerName = SMOKE\n"
      "   Burst : struct.begin\n      NumParticles = 10\n      Delta = 0.5\n   struct.end\n"
      "   Ring : struct.begin\n      NumParticles = 4\n      minInitialSpeed = 2\n      maxInitialSpeed = 2\n"
      "      ringVectorX : struct.begin\n         X = 1\n      struct.end\n"
      "      ringVectorY : struct.begin\n         Y = 1\n      struct.end\n"
      "      Time = 3\n   struct.end\n"
      "   InitialVelocity : struct.begin\n      Y = 5\n   struct.end\n"
      "   ProgressMode = SPMISOEXP\n   VelocityMode = svmRel\n"
      "section.end\n");
  // Loading itself emits: the Burst and Ring children fire as they are read, with the settings
  // known by then. InitialVelocity follows them in the text, so the burst's particles have no
  // velocity although the source ends up with Y = 5.
  ASSERT_TRUE(source->LoadFromParserStruct(doc.Root()));
  EXPECT_EQ(source->Name(), "chimney");
  EXPECT_EQ(source->Manager(), &manager);
  ASSERT_EQ(manager.ParticleCount(), 14);
  for (int i = 0; i < 10; ++i) {
    // Delta is added to the cadencer's time, 12 + 0.5 = 12.5, whereas the ring's Time of 3 below
    // is the spawn time itself.
    EXPECT_DOUBLE_EQ(manager.Particles().Get(i)->SpawnTime, cadencer.CurrentTime + 0.5);
    EXPECT_EQ(test::V3(manager.Particles().Get(i)->Velocity), test::V3(TVec3f{0, 0, 0}));  // before the file's
  }
  for (int i = 10; i < 14; ++i) {
    const TVec3f v = manager.Particles().Get(i)->Velocity;
    EXPECT_DOUBLE_EQ(manager.Particles().Get(i)->SpawnTime, 3);
    EXPECT_FLOAT_EQ(v.z, 0);  // in the plane of the ring vectors
    // Equal minimum and maximum speeds leave only the direction to chance, so each particle's
    // speed must be 2.
    EXPECT_NEAR(std::hypot(v.x, v.y), 2, 1e-5);
  }
  EXPECT_EQ(source->InitialVelocity.y, 5);
  EXPECT_EQ(source->ProgressMode, TKRTSourcePFXProgressMode::spmIsoExp);
  EXPECT_EQ(source->VelocityMode, TKRTSourcePFXVelocityMode::svmAbsolute);  // a shortened name changes nothing
}

TEST(SourceSettings, ByNameAccessors) {
  TKRTSourcePFXEffect e(nullptr);
  e.SetBoolProperty("ENABLED", false);
  e.SetBoolProperty("DisabledIfOwnerInvisible", true);
  EXPECT_FALSE(e.GetBoolProperty("Enabled"));
  EXPECT_TRUE(e.GetBoolProperty("disabledifownerinvisible"));
  EXPECT_FALSE(e.GetBoolProperty("Other"));
  e.SetIntProperty("ExpNumbParticles", 7);
  EXPECT_EQ(e.GetIntProperty("expnumbparticles"), 7);
  // An unknown name reads as 1 here, unlike the other getters, which give false, 0, an empty
  // string or zeros.
  EXPECT_EQ(e.GetIntProperty("Unknown"), 1);
  const char* floats[] = {"VelocityDispersion", "PositionDispersion", "ParticleInterval",
                          "RotationDispersion", "EffectScale",        "LifeTime",
                          "MinExpInitSpeed",    "MaxExpInitSpeed",    "SleepTime"};
  float value = 1.5f;
  for (const char* name : floats) {
    e.SetFloatProperty(name, value);
    EXPECT_EQ(e.GetFloatProperty(name), value) << name;
    value += 1;
  }
  // ParticleInterval is third in the list, so it was given 1.5 + 2 = 3.5. Reading it after the
  // whole loop also shows that no later name wrote over it.
  EXPECT_EQ(e.ParticleInterval(), 3.5f);
  EXPECT_EQ(e.GetFloatProperty("Nothing"), 0);
  std::string text;
  // Both the property and the value are matched without regard to case, and the getter returns the
  // value's own spelling.
  e.SetStringProperty("dispersionmode", "SDMISOTROPIC");
  e.GetStringProperty("DispersionMode", text);
  EXPECT_EQ(text, "sdmIsotropic");
  e.SetStringProperty("PositionMode", "spmAbsolute");  // not a value name
  e.GetStringProperty("PositionMode", text);
  EXPECT_EQ(text, "spmRelative");
  e.GetStringProperty("Other", text);
  EXPECT_EQ(text, "");
  e.SetColorProperty("InitialVelocity", 1, 2, 3, 4);
  float r, g, b, a;
  e.GetColorProperty("initialvelocity", r, g, b, a);
  EXPECT_EQ((std::vector<float>{r, g, b, a}), (std::vector<float>{1, 2, 3, 4}));
  // The variables still hold 1 to 4 from the read before, so this shows that an unknown name
  // writes zeros and does not leave them untouched.
  e.GetColorProperty("Other", r, g, b, a);
  EXPECT_EQ((std::vector<float>{r, g, b, a}), (std::vector<float>{0, 0, 0, 0}));
  float x, y, z;
  e.SetVectorProperty("PositionDispersionRange", 5, 6, 7);
  e.GetVectorProperty("PositionDispersionRange", x, y, z);
  EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{5, 6, 7}));
}

TEST(SourceRecords, FilerRecordAndTreeKeysRoundTrip) {
  // Records hold the manager by name only, so loading needs a directory that lists it under that
  // name.
  TXPFXManagerList directory;
  TKRTPerlinPFXManager manager;
  manager.ManagerName = "Smoke";
  directory.Add(&manager);
  TKRTBaseSceneObject a, b;
  auto* source = GetOrCreateFXOn<TKRTSourcePFXEffect>(a, "s");
  source->SetManager(&manager);
  source->InitialVelocity = {1, 2, 3, 0};
  source->InitialPosition = {0.5f, 0, -1};
  source->PositionDispersionRange = {2, 1, 2};
  source->VelocityDispersion = 0.25f;
  source->SetParticleInterval(0.05f);
  source->VelocityMode = TKRTSourcePFXVelocityMode::svmRelative;
  source->PositionMode = TKRTSourcePFXPositionMode::spmAbsoluteOffset;
  source->ProgressMode = TKRTSourcePFXProgressMode::spmRingExp;
  source->ExpNumbParticles = 9;
  source->SleepTime = 1.5f;
  source->EffectScale = 2;
  auto check = [&](const TKRTSourcePFXEffect& read) {
    EXPECT_EQ(read.Manager(), &manager);
    EXPECT_EQ(test::V4(read.InitialVelocity), test::V4(source->InitialVelocity));
    EXPECT_EQ(test::V3(read.InitialPosition), test::V3(source->InitialPosition));
    EXPECT_EQ(test::V3(read.PositionDispersionRange), test::V3(source->PositionDispersionRange));
    EXPECT_EQ(read.VelocityDispersion, 0.25f);
    EXPECT_EQ(read.ParticleInterval(), 0.05f);
    EXPECT_EQ(read.VelocityMode, TKRTSourcePFXVelocityMode::svmRelative);
    EXPECT_EQ(read.PositionMode, TKRTSourcePFXPositionMode::spmAbsoluteOffset);
    EXPECT_EQ(read.ProgressMode, TKRTSourcePFXProgressMode::spmRingExp);
    EXPECT_EQ(read.ExpNumbParticles, 9);
    EXPECT_EQ(read.SleepTime, 1.5f);
    EXPECT_EQ(read.EffectScale, 2);
  };
  auto* fromRecord = b.GetEffects().AddNew<TKRTSourcePFXEffect>();
  test::FxLoadRecord(*fromRecord, test::FxItemRecord(*source));
  check(*fromRecord);
  TKRTParserEx doc;
  TKRTParserStruct* node = doc.AddSection();
  ASSERT_TRUE(source->SaveToParserStruct(node));
  EXPECT_EQ(node->ReadString("ProgressMode", ""), "spmRingExp");
  EXPECT_EQ(node->ReadString("LibManagerName", ""), "Smoke");
  auto* fromTree = b.GetEffects().AddNew<TKRTSourcePFXEffect>();
  ASSERT_TRUE(fromTree->LoadFromParserStruct(node));
  check(*fromTree);
  // The record starts with the particle effect's data, version 2.
  const std::string record = test::FxItemRecord(*source);
  TKRTObjectPostEffect plain(nullptr);
  // The plain effect gets the source's name so that the name cannot make the two heads differ.
  plain.SetName("s");
  const std::string head = test::FxItemRecord(plain);
  EXPECT_EQ(record.substr(0, head.size()), head);
}

}  // namespace
