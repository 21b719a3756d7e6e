// The atmosphere family: the sun and centre an effect starts with, its
// settings by name, its records, and the sun found again among a project's
// game objects when an effect is loaded.
#include <gtest/gtest.h>

#include <string>

#include "effects/atmosphere/atmospherefx.h"
#include "effects/effectclasses.h"
#include "scene/tree/lights.h"
#include "script/symbols/handles.h"
#include "tests/behaviours/behaviour_fixture.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// The text of what an effect writes to a tree node.
std::string AtmosphereTreeText(const TKRTBaseBehaviour& effect) {
  TKRTParserEx doc;
  // The helper returns a string, so it cannot use gtest's fatal ASSERT macros, which need a void
  // function; a refused save is reported and whatever text there is still goes back to the caller.
  EXPECT_TRUE(effect.SaveToParserStruct(doc.AddSection()));
  TMemoryStream stream;
  doc.SaveToStream(&stream);
  // The string is built from the stream's size and not as a null-terminated text, and it copies
  // the bytes, because the stream dies when the helper returns.
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// An effect made on an object of a scene finds its sun by itself, so the light has to stand in the
// scene before the effect is made. The centre is the object that owns the effect.
TEST(AtmosphereEffect, SunAndCentreAtCreation) {
  TKRTScene scene;
  auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  auto* planet = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  auto* glow = GetOrCreateFXOn<TKRTBAtmosphereFX>(*planet, "Glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->Atmosphere().Sun(), light);
  EXPECT_EQ(glow->Atmosphere().Own(), planet);
  EXPECT_TRUE(glow->Unscale);
  EXPECT_FALSE(glow->Unrotate);
  EXPECT_FALSE(glow->Unposition);
  // The atmosphere follows the planet through Own alone: it has no parent, so it is not one of the
  // planet's children.
  EXPECT_EQ(glow->Atmosphere().Parent(), nullptr);

  // An owner outside a scene leaves no light to find, so the sun stays null while the centre is
  // set as usual. The empty key makes the effect take its default name.
  TKRTBaseSceneObject outside;
  auto* lone = GetOrCreateFXOn<TKRTBAtmosphereFX>(outside, "");
  EXPECT_EQ(lone->Name(), "AtmosphereFX");
  EXPECT_EQ(lone->Atmosphere().Sun(), nullptr);
  EXPECT_EQ(lone->Atmosphere().Own(), &outside);
}

TEST(AtmosphereEffect, PropertiesByName) {
  TKRTBaseSceneObject owner;
  auto* fx = GetOrCreateFXOn<TKRTBAtmosphereFX>(owner, "Glow");
  TKRTAtmosphere& a = fx->Atmosphere();
  fx->SetIntProperty("Opacity", 5);  // not an Integer setting
  EXPECT_FLOAT_EQ(a.Opacity, 2.1f);
  fx->SetFloatProperty("opacity", 0.5f);
  EXPECT_FLOAT_EQ(fx->GetFloatProperty("Opacity"), 0.5f);
  // A planet of 4 rises above the default shell of 3.55, so the shell is pushed out to 4 * 1.01 =
  // 4.04.
  fx->SetFloatProperty("PlanetRadius", 4);
  EXPECT_FLOAT_EQ(fx->GetFloatProperty("AtmosphereRadius"), 4.04f);
  // This name works as a command: writing 30 calls for a shell of 32, and since no value is stored
  // under the name, reading it gives 0.
  fx->SetFloatProperty("OptimalAtmosphere2", 30);
  EXPECT_FLOAT_EQ(a.AtmosphereRadius(), 32);
  EXPECT_EQ(fx->GetFloatProperty("OptimalAtmosphere2"), 0);

  fx->SetIntProperty("Slices", 12);
  fx->SetIntProperty("Slices", 0);  // refused with a log line, no exception
  fx->SetIntProperty("Slices", -5);
  EXPECT_EQ(fx->GetIntProperty("Slices"), 12);

  fx->SetStringProperty("BlendingMode", "abmOneMinusDstColor");
  fx->SetStringProperty("BlendingMode", "bmAdditive");  // no value name: kept
  std::string text;
  fx->GetStringProperty("BlendingMode", text);
  EXPECT_EQ(text, "abmOneMinusDstColor");
  // The text is ignored; the write itself flips the mode set above back to the other one.
  fx->SetStringProperty("ToggleBlendingMode", "anything");
  EXPECT_EQ(a.BlendingMode, TKRTAtmosphereBlendingMode::abmOneMinusSrcAlpha);

  fx->SetColorProperty("HighAtmColor", 0.1f, 0.2f, 0.3f, 0.4f);
  float r, g, b, al;
  fx->GetColorProperty("HighAtmColor", r, g, b, al);
  EXPECT_EQ((std::array<float, 4>{r, g, b, al}), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  // Three numbers are given and the position is stored as a point, with w = 1.
  fx->SetVectorProperty("Position", 1, 2, 3);
  EXPECT_EQ(test::V4(a.Position().AsVector()), (std::array<float, 4>{1, 2, 3, 1}));
  fx->SetBoolProperty("Visible", false);
  EXPECT_FALSE(a.Visible());
  fx->SetBoolProperty("Unscale", false);
  EXPECT_FALSE(fx->GetBoolProperty("Unscale"));

  // "Sun" takes only a live scene object's script handle.
  fx->SetIntProperty("Sun", 123456);
  // The owner is in no scene, so there was no sun to begin with; neither the unknown handle nor 0
  // may bring one in, and no sun reads back as 0.
  fx->SetIntProperty("Sun", 0);
  EXPECT_EQ(a.Sun(), nullptr);
  EXPECT_EQ(fx->GetIntProperty("Sun"), 0);
}

TEST(AtmosphereEffect, TreeAndRecordRoundTrip) {
  TKRTScene scene;
  auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  auto* planet = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  auto* fx = GetOrCreateFXOn<TKRTBAtmosphereFX>(*planet, "Glow");
  ASSERT_EQ(fx->Atmosphere().Sun(), light);
  fx->SetIntProperty("Slices", 24);
  fx->SetFloatProperty("Opacity", 1.5f);
  // 2 lies below the old shell of 3.55 and 2.5 lies above the new planet, so neither setter moves
  // the other radius and both values reach the file as given.
  fx->SetFloatProperty("PlanetRadius", 2);
  fx->SetFloatProperty("AtmosphereRadius", 2.5f);
  fx->SetColorProperty("LowAtmColor", 1, 0.5f, 0, 1);
  fx->SetStringProperty("BlendingMode", "abmOneMinusDstColor");
  fx->SetVectorProperty("Position", 0, 1, 0);
  fx->Unrotate = true;

  // A light as sun is written as none; "Sun" is never written.
  const std::string text = AtmosphereTreeText(*fx);
  EXPECT_NE(text.find("SunUID = 0"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sun ="), std::string::npos) << text;

  // The copy is made in the same scene and so starts with the light as its sun; the null found
  // after loading shows that the load cleared it.
  auto* copy = GetOrCreateFXOn<TKRTBAtmosphereFX>(*planet, "Copy");
  test::TFxTreeDoc doc(text);
  ASSERT_TRUE(copy->LoadFromParserStruct(doc.Root()));
  EXPECT_EQ(copy->Name(), "Glow");
  EXPECT_EQ(copy->Atmosphere().Sun(), nullptr);  // not a game object
  // Writing the loaded effect again compares the whole set of written settings at once, without a
  // check for each.
  EXPECT_EQ(AtmosphereTreeText(*copy), text);

  auto* fromRecord = GetOrCreateFXOn<TKRTBAtmosphereFX>(*planet, "Record");
  test::FxLoadRecord(*fromRecord, test::FxItemRecord(*fx));
  EXPECT_EQ(fromRecord->Atmosphere().Sun(), nullptr);
  EXPECT_EQ(fromRecord->Atmosphere().Slices(), 24);
  EXPECT_FLOAT_EQ(fromRecord->Atmosphere().AtmosphereRadius(), 2.5f);
  EXPECT_EQ(fromRecord->Atmosphere().BlendingMode, TKRTAtmosphereBlendingMode::abmOneMinusDstColor);
  EXPECT_TRUE(fromRecord->Unrotate);
  // One effect was read from the record and the other from the tree text; equal records show that
  // both routes end in the same state.
  EXPECT_EQ(test::FxItemRecord(*fromRecord), test::FxItemRecord(*copy));

  // Slices of 0 in a file are refused and the rest of the node is read.
  test::TFxTreeDoc bad("section.begin\n   Slices = 0\n   Opacity = 3\nsection.end\n");
  ASSERT_TRUE(copy->LoadFromParserStruct(bad.Root()));
  EXPECT_EQ(copy->Atmosphere().Slices(), 24);
  EXPECT_FLOAT_EQ(copy->Atmosphere().Opacity, 3);
}

// The sun among a project's game objects.
class AtmosphereSunTest : public test::BehaviourProjectTest {
 protected:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    RegisterEffectClasses();
  }
};

TEST_F(AtmosphereSunTest, FoundAgainByUniqueIdThenByNames) {
  TXGameObject* sun = Knight(2, 2, "Sun");
  TXGameObject* planet = Knight(6, 6, "Planet");
  ASSERT_TRUE(sun && planet);
  space->SetUniqueId(sun, 12);
  auto* fx = GetOrCreateFXOn<TKRTBAtmosphereFX>(*planet, "Glow");
  // Scripts name the sun by its handle.
  fx->SetIntProperty("Sun", sun->ScriptId.Handle());
  ASSERT_EQ(fx->Atmosphere().Sun(), sun);
  EXPECT_EQ(fx->GetIntProperty("Sun"), sun->ScriptId.Handle());
  // Both forms are saved while the sun still has id 12, so in the second case the loader meets an
  // id that no longer leads anywhere and has to fall back on the names.
  const std::string record = test::FxItemRecord(*fx);
  const std::string text = AtmosphereTreeText(*fx);
  EXPECT_NE(text.find("SunUID = 12"), std::string::npos) << text;
  EXPECT_NE(text.find("SunCustomName = Sun"), std::string::npos) << text;

  struct Case {
    const char* what;
    bool keepId;
  } cases[] = {{"by its unique id", true}, {"by player and custom name once the id is gone", false}};
  for (const Case& c : cases) {
    // The ids are gone for good once cleared, so the case that needs them has to run first.
    if (!c.keepId) space->ClearUniqueIds();
    auto* loaded = GetOrCreateFXOn<TKRTBAtmosphereFX>(*planet, std::string("Loaded") + (c.keepId ? "1" : "2"));
    // Cleared before each load, so that a sun found afterwards comes from the load and not from
    // the creation or from the load before.
    loaded->Atmosphere().SetSun(nullptr);
    test::FxLoadRecord(*loaded, record);
    EXPECT_EQ(loaded->Atmosphere().Sun(), sun) << c.what << " (record)";
    loaded->Atmosphere().SetSun(nullptr);
    test::TFxTreeDoc doc(text);
    loaded->LoadFromParserStruct(doc.Root());
    EXPECT_EQ(loaded->Atmosphere().Sun(), sun) << c.what << " (tree)";
  }

  // A name nobody bears: no sun. The sun that goes is forgotten.
  test::TFxTreeDoc nobody(
      "section.begin\n   SunUID = 0\n   SunPlayerName = Men\n   SunCustomName = Nobody\nsection.end\n");
  // The effect still holds the sun from above, so a name that is not found must clear it and not
  // merely leave it alone.
  fx->LoadFromParserStruct(nobody.Root());
  EXPECT_EQ(fx->Atmosphere().Sun(), nullptr);
  fx->SetIntProperty("Sun", sun->ScriptId.Handle());
  // The atmosphere keeps a plain pointer to the sun, so the deletion has to reach it; otherwise
  // the pointer would dangle.
  delete sun;
  EXPECT_EQ(fx->Atmosphere().Sun(), nullptr);
}

}  // namespace
