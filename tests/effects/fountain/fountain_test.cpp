// The fountain family: the particle list, the simulation on a fixed seed of
// the cosmetic generator, the drawing on a real OpenGL context (texture
// quarters through feedback, the blending table, the state put back) and
// the settings by name, in tree nodes and in records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/maths/seededrandom.h"
#include "effects/fountain/fountain.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// --- The list

struct TCell {
  int32_t value;
};

std::vector<int32_t> Values(TListSPTR<TCell>& list) {
  std::vector<int32_t> out;
  TCell c{};
  for (bool more = list.First(c); more; more = list.Next(c)) out.push_back(c.value);
  return out;
}

TEST(FountainList, AddWalkStoreAndDelete) {
  TListSPTR<TCell> list;
  TCell c{};
  EXPECT_FALSE(list.First(c));
  EXPECT_FALSE(list.Next(c));
  EXPECT_FALSE(list.StoreCurrent({9}));
  for (int32_t v = 1; v <= 5; ++v) ASSERT_TRUE(list.Add({v}));
  // The newest is the head, and the cursor stands on it.
  EXPECT_TRUE(list.StoreCurrent({50}));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{50, 4, 3, 2, 1}));
  EXPECT_EQ(list.Count(), 5);

  struct Step {
    const char* what;
    void (*act)(TListSPTR<TCell>&);
    std::vector<int32_t> after;
  } steps[] = {
      {"store through the cursor",
       [](TListSPTR<TCell>& l) {
         TCell x{};
         l.First(x);
         l.Next(x);
         l.StoreCurrent({40});
       },
       {50, 40, 3, 2, 1}},
      {"delete the head; the cursor moves on",
       [](TListSPTR<TCell>& l) {
         TCell x{};
         l.First(x);
         l.DeleteCurrent();
         l.StoreCurrent({41});
       },
       {41, 3, 2, 1}},
      {"delete in the middle",
       [](TListSPTR<TCell>& l) {
         TCell x{};
         l.First(x);
         l.Next(x);
         l.DeleteCurrent();
       },
       {41, 2, 1}},
      {"delete the tail",
       [](TListSPTR<TCell>& l) {
         TCell x{};
         l.First(x);
         while (l.Next(x)) {
         }
         l.DeleteCurrent();
       },
       {41, 2}},
      {"add after deleting reuses a node", [](TListSPTR<TCell>& l) { l.Add({7}); }, {7, 41, 2}},
  };
  for (const Step& s : steps) {
    s.act(list);
    EXPECT_EQ(Values(list), s.after) << s.what;
    EXPECT_EQ(list.Count(), int32_t(s.after.size())) << s.what;
  }

  for (int32_t v = 10; v < 20; ++v) list.Add({v});
  EXPECT_EQ(list.DeleteWhere([](const TCell& x) { return x.value % 2 == 1; }), 7);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{18, 16, 14, 12, 10, 2}));
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.DeleteWhere([](const TCell&) { return false; }), 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.First(c));
  EXPECT_FALSE(list.StoreCurrent({1}));
}

// --- The simulation

// A fountain on an object of its own, stepped as the drawing steps it.
struct TFountainRig {
  TKRTBaseSceneObject owner;
  TKRTFountainFXManager manager;
  TKRTBFountainFX* fx;
  TFountainRig() : fx(GetOrCreateFXOn<TKRTBFountainFX>(owner, "Jet")) { fx->SetManager(&manager); }
  std::vector<TXFountainParticle> All() {
    std::vector<TXFountainParticle> out;
    TXFountainParticle p;
    for (bool more = fx->Particles().First(p); more; more = fx->Particles().Next(p)) out.push_back(p);
    return out;
  }
  // The oldest particle (the list is newest first).
  TXFountainParticle Oldest() { return All().back(); }
};

TEST(FountainSimulation, DefaultLifeSizeAndAlpha) {
  SetCosmeticRandomSeed(5);
  TFountainRig rig;
  // The first particle, followed until it is removed: its life (the
  // factor of its alpha) falls by the life step every frame, and equal
  // start and stop scales keep its size factor at 1.
  int frames = 0;
  while (frames < 400) {
    rig.fx->Step();
    ++frames;
    const TXFountainParticle oldest = rig.Oldest();
    if (oldest.Number != 0) break;
    ASSERT_NEAR(oldest.Life, 1 - 0.005f * float(frames), 1e-4) << frames;
    ASSERT_EQ(test::V4(oldest.Color), (std::array<float, 4>{1, 1, 1, 1}));
  }
  EXPECT_NEAR(frames, 201, 2);
  EXPECT_FLOAT_EQ(rig.fx->StartScale, rig.fx->StopScale);
}

TEST(FountainSimulation, WithoutRemovalTheListFillsAndEmissionStops) {
  SetCosmeticRandomSeed(6);
  TFountainRig rig;
  rig.fx->DelPerTime = 0;
  rig.fx->SetMaxParticles(30);
  rig.fx->AddPerTime = 2;
  for (int i = 0; i < 300; ++i) rig.fx->Step();
  EXPECT_EQ(rig.fx->NbParticles(), 30);
  EXPECT_EQ(rig.fx->EmissionCounter(), 30);
  EXPECT_LE(rig.Oldest().Life, 0);                     // dead, kept, drawn with alpha 0 or below
  rig.fx->SetMaxParticles(kMaxFountainParticles + 1);  // refused with a log line
  EXPECT_EQ(rig.fx->MaxParticles(), 30);
}

TEST(FountainSimulation, BounceOnTheFloor) {
  SetCosmeticRandomSeed(7);
  TFountainRig rig;
  rig.fx->Bounding = true;
  rig.fx->AddPerTime = 1;
  rig.fx->Step();
  rig.fx->AddPerTime = 0;
  TXFountainParticle before = rig.Oldest();
  EXPECT_EQ(before.Bounces, 0);
  // Up, then down below the floor; the step after that bounces.
  int guard = 0;
  while (rig.Oldest().Position.y >= rig.fx->Floor && guard++ < 1000) {
    before = rig.Oldest();
    rig.fx->Step();
  }
  const TXFountainParticle below = rig.Oldest();
  ASSERT_LT(below.Position.y, 0);
  EXPECT_EQ(below.Life, before.Life) << "no life is lost before the first bounce";
  rig.fx->Step();
  const TXFountainParticle bounced = rig.Oldest();
  EXPECT_EQ(bounced.Bounces, 1);
  EXPECT_EQ(bounced.Position.y, 0);
  const float loss = below.Speed * below.BounceLoss * 0.01f;
  EXPECT_FLOAT_EQ(bounced.Speed, below.Speed - loss);
  EXPECT_FLOAT_EQ(bounced.Position.x, below.Position.x + below.Velocity.x - loss);
  EXPECT_DOUBLE_EQ(bounced.Time, bounced.TimeStep);  // restarted at 0, then one step
  // With a floor event the floor is its answer plus Floor.
  rig.fx->Floor = 0.5f;
  rig.fx->OnCalcFloor = [](TKRTBFountainFX&, const TXFountainParticle& p, float& y) { y = p.Position.x * 0 + 2; };
  EXPECT_FLOAT_EQ(rig.fx->FloorAt(bounced), 2.5f);
  EXPECT_TRUE(rig.fx->GetBoolProperty("OnCalcFloor"));
  rig.fx->SetBoolProperty("OnCalcFloor", true);  // does nothing
  EXPECT_TRUE(rig.fx->GetBoolProperty("OnCalcFloor"));
  rig.fx->SetBoolProperty("OnCalcFloor", false);
  EXPECT_FALSE(rig.fx->GetBoolProperty("OnCalcFloor"));
}

TEST(FountainSimulation, DirectionRangesAndRelativeParticles) {
  struct Case {
    const char* what;
    int angleMin, angleMax;
    float dx, dz;  // the sign of the horizontal step, 0 for none
  } cases[] = {
      {"90 .. 91 degrees: along +z", 90, 91, 0, 1},
      {"0 .. 1 degrees: along +x", 0, 1, 1, 0},
      {"a range given backwards draws 0 from it: the minimum, 45 degrees", 45, 10, 1, 1},
  };
  for (const Case& c : cases) {
    SetCosmeticRandomSeed(8);
    TFountainRig rig;
    rig.fx->AngleStartMin = c.angleMin;
    rig.fx->AngleStartMax = c.angleMax;
    rig.fx->AddPerTime = 5;
    rig.fx->EmitParticle();
    for (const TXFountainParticle& p : rig.All()) {
      EXPECT_NEAR(p.Velocity.x > 1e-4f ? 1 : 0, c.dx, 0) << c.what;
      EXPECT_NEAR(p.Velocity.z > 1e-4f ? 1 : 0, c.dz, 0) << c.what;
      EXPECT_EQ(p.Velocity.y, 0) << c.what;
    }
  }

  // Emitted at the owner in world space unless Relative.
  for (bool relative : {false, true}) {
    SetCosmeticRandomSeed(9);
    TFountainRig rig;
    rig.owner.SetPosition({10, 0, 0, 1});
    rig.fx->Relative = relative;
    rig.fx->EmitParticle();
    const float x = rig.Oldest().Position.x;
    EXPECT_NEAR(x, relative ? 0 : 10, 1e-5) << relative;
    TMat4f m;
    rig.owner.SetPosition({20, 0, 0, 1});
    rig.fx->GetRenderMatrix(m);
    // Drawn under the owner's matrix only when relative: its particles
    // move along; world particles stay where they were emitted.
    EXPECT_EQ(m[3].x + x, relative ? 20 : 10) << relative;
  }
}

TEST(FountainSimulation, NothingHappensWhileTheOwnerIsHidden) {
  SetCosmeticRandomSeed(10);
  TFountainRig rig;
  TRenderContextInfo ctx;
  rig.owner.SetVisible(false);
  rig.fx->RenderEffect(nullptr, ctx);
  EXPECT_EQ(rig.fx->NbParticles(), 0);
  rig.fx->Actived = false;
  rig.owner.SetVisible(true);
  rig.fx->RenderEffect(nullptr, ctx);
  EXPECT_EQ(rig.fx->NbParticles(), 0);
}

// --- Drawing

class FountainDrawTest : public test::FxSceneTest {};

TEST_F(FountainDrawTest, FourSpritesTakeTheQuartersByNumber) {
  SetCosmeticRandomSeed(11);
  auto* owner = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  TKRTFountainFXManager manager;
  auto* fx = GetOrCreateFXOn<TKRTBFountainFX>(*owner, "Jet");
  fx->SetManager(&manager);
  fx->SpritesPerTexture = TSpritesPerTexture::sptFour;
  fx->AddPerTime = 5;
  fx->DelPerTime = 0;
  std::vector<GLfloat> feedback(1 << 16);
  glFeedbackBuffer(GLsizei(feedback.size()), GL_3D_COLOR_TEXTURE, feedback.data());
  glRenderMode(GL_FEEDBACK);
  glDisable(GL_CULL_FACE);
  fx->RenderEffect(&buffer, ctx);
  const GLint used = glRenderMode(GL_RENDER);
  ASSERT_GT(used, 0);
  // Each particle's polygons: the smallest texture s and t they use. The
  // list draws the newest first: numbers 4, 3, 2, 1, 0.
  std::vector<std::array<float, 2>> corners;
  for (GLint i = 0; i < used;) {
    ASSERT_EQ(GLint(feedback[size_t(i)]), GL_POLYGON_TOKEN);
    const auto count = GLint(feedback[size_t(i + 1)]);
    i += 2;
    std::array<float, 2> least{2, 2};
    for (GLint v = 0; v < count; ++v, i += 11) {
      least[0] = std::min(least[0], feedback[size_t(i + 7)]);
      least[1] = std::min(least[1], feedback[size_t(i + 8)]);
    }
    corners.push_back(least);
  }
  // Two triangles a quad, five quads (culling would drop none: off).
  ASSERT_EQ(corners.size(), 10u);
  const std::array<float, 2> expected[5] = {{0.5f, 0.5f}, {0, 0.5f}, {0.5f, 0}, {0, 0}, {0.5f, 0.5f}};
  for (int number = 0; number < 5; ++number) {
    const size_t quad = size_t(4 - number) * 2;
    EXPECT_EQ(corners[quad], expected[number]) << number;
    EXPECT_EQ(corners[quad + 1], expected[number]) << number;
  }
}

TEST_F(FountainDrawTest, BlendingTableAndTheStatePutBack) {
  struct Case {
    TBlendingMode mode;
    bool blend, alphaTest;
    GLint source, destination;  // -1: not set by the mode
    float alphaRef;             // -1: not set
  } cases[] = {
      {bmOpaque, false, false, -1, -1, -1},
      {bmTransparency, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, -1},
      {bmAdditive, true, true, GL_SRC_ALPHA, GL_ONE, -1},
      {bmAlphaTest50, false, true, -1, -1, 0.5f},
      {bmAlphaTest100, false, true, -1, -1, 1.0f},
      {bmModulate, true, true, GL_DST_COLOR, GL_ZERO, -1},
  };
  for (const Case& c : cases) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    ApplyFountainBlending(c.mode);
    EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.blend) << EnumToName(c.mode);
    EXPECT_EQ(bool(glIsEnabled(GL_ALPHA_TEST)), c.alphaTest) << EnumToName(c.mode);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    if (c.source >= 0) {
      EXPECT_EQ(source, c.source) << EnumToName(c.mode);
      EXPECT_EQ(destination, c.destination) << EnumToName(c.mode);
    }
    if (c.alphaRef >= 0) {
      GLint func = 0;
      GLfloat ref = 0;
      glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
      glGetFloatv(GL_ALPHA_TEST_REF, &ref);
      EXPECT_EQ(func, GL_GEQUAL) << EnumToName(c.mode);
      EXPECT_FLOAT_EQ(ref, c.alphaRef) << EnumToName(c.mode);
    }
    glPopAttrib();
  }

  // A drawing pass leaves the state as it found it.
  auto* owner = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  TKRTFountainFXManager manager;
  auto* fx = GetOrCreateFXOn<TKRTBFountainFX>(*owner, "Jet");
  fx->SetManager(&manager);
  fx->BlendingMode = bmModulate;
  fx->ZTest = false;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  fx->RenderEffect(&buffer, ctx);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  glDisable(GL_DEPTH_TEST);

  // Drawn additively, the particles light the frame near the owner.
  fx->BlendingMode = bmAdditive;
  fx->ResetParticles();
  int lit = 0;
  for (int i = 0; i < 5 && lit == 0; ++i) lit = LitCount(Frame());
  EXPECT_GT(lit, 0);
}

// --- Settings

TEST(FountainSettings, TypedKeysTreeAndRecord) {
  TFountainRig rig;
  TKRTBFountainFX& fx = *rig.fx;
  fx.SetIntProperty("maxparticles", 77);
  fx.SetIntProperty("NbParticles", 5);  // read only
  fx.SetIntProperty("VelocityMax", 20);
  fx.SetFloatProperty("Gravity", 3.5f);
  fx.SetFloatProperty("TimesFactorMax", 0.25f);
  fx.SetFloatProperty("DeltaTime", 0.5f);
  fx.SetBoolProperty("Bounding", true);
  fx.SetStringProperty("BlendingMode", "bmTransparency");
  fx.SetStringProperty("BlendingMode", "Sparkly");  // no value name: kept
  fx.SetStringProperty("SpritesPerTexture", "sptFour");
  fx.SetStringProperty("LibMaterialName", "Drop");
  fx.SetColorProperty("ColorEnd", 0, 0.5f, 1, 0);
  fx.SetVectorProperty("Offset", 1, 2, 3);
  fx.SetVectorProperty("Up", 9, 9, 9);  // a colour key, not a vector
  EXPECT_EQ(fx.GetIntProperty("MaxParticles"), 77);
  EXPECT_EQ(fx.GetIntProperty("NbParticles"), 0);
  EXPECT_EQ(fx.GetIntProperty("Nothing"), 0);
  EXPECT_FLOAT_EQ(fx.GetFloatProperty("gravity"), 3.5f);
  EXPECT_FLOAT_EQ(fx.GetFloatProperty("TimesFactorMax"), 0.25f);
  EXPECT_FLOAT_EQ(fx.GetFloatProperty("DeltaTime"), 0.5f);
  std::string text;
  fx.GetStringProperty("BlendingMode", text);
  EXPECT_EQ(text, "bmTransparency");
  fx.GetStringProperty("SpritesPerTexture", text);
  EXPECT_EQ(text, "sptFour");
  float r, g, b, a;
  fx.GetColorProperty("Up", r, g, b, a);
  EXPECT_EQ((std::array<float, 4>{r, g, b, a}), (std::array<float, 4>{0, 1, 0, 0}));
  float x, y, z;
  fx.GetVectorProperty("Offset", x, y, z);
  EXPECT_EQ((std::array<float, 3>{x, y, z}), (std::array<float, 3>{1, 2, 3}));

  fx.EmitParticle();
  const std::string record = test::FxItemRecord(fx);
  auto* copy = GetOrCreateFXOn<TKRTBFountainFX>(rig.owner, "Copy");
  copy->EmitParticle();
  test::FxLoadRecord(*copy, record);
  EXPECT_EQ(copy->NbParticles(), 0);
  EXPECT_EQ(copy->MaxParticles(), 77);
  EXPECT_EQ(copy->BlendingMode, bmTransparency);
  EXPECT_EQ(copy->LibMaterialName(), "Drop");
  EXPECT_FLOAT_EQ(float(copy->TimesFactorMax), 0.25f);
  EXPECT_EQ(test::FxItemRecord(*copy), record);

  TKRTParserEx doc;
  TKRTParserStruct* node = doc.AddSection();
  ASSERT_TRUE(fx.SaveToParserStruct(node));
  auto* fromTree = GetOrCreateFXOn<TKRTBFountainFX>(rig.owner, "Tree");
  fromTree->EmitParticle();
  ASSERT_TRUE(fromTree->LoadFromParserStruct(node));
  EXPECT_EQ(fromTree->NbParticles(), 0);
  EXPECT_EQ(fromTree->GetIntProperty("VelocityMax"), 20);
  EXPECT_TRUE(fromTree->Bounding);
  EXPECT_EQ(test::V4(fromTree->ColorEnd), (std::array<float, 4>{0, 0.5f, 1, 0}));
  EXPECT_EQ(test::V3(fromTree->Offset), (std::array<float, 3>{1, 2, 3}));
  // A mode text that is no value name keeps the mode.
  test::TFxTreeDoc odd("section.begin\n   BlendingMode = Glitter\n   Gravity = 1\nsection.end\n");
  ASSERT_TRUE(fromTree->LoadFromParserStruct(odd.Root()));
  EXPECT_EQ(fromTree->BlendingMode, bmTransparency);
  EXPECT_FLOAT_EQ(fromTree->Gravity, 1);
  EXPECT_FALSE(fromTree->LoadFromParserStruct(nullptr));
}

}  // namespace
