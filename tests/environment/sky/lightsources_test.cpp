// The light-source manager on a real scene: roles by slot, the light file,
// and the stream form of map files with hostile counts and styles.
#include "environment/sky/lightsources.h"

#include <gtest/gtest.h>

#include <string>

#include "../../support/temp_folder.h"
#include "../environment_files.h"
#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "base/generalhelpers.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"

using namespace engine;
using engine::test::StreamBytes;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// A light with every setting away from its default.
void Dress(TKRTLightSource& light, int seed) {
  // Seeds give each light its own values: seed 3 has x position 3, diffuse green 0.6f * 3, no
  // shining because 3 is odd, and the name Light3. Seeds 0 to 9 give six-character names, and the
  // tests on record sizes rely on that.
  const float f = float(seed);
  light.Ambient().SetColor({0.1f * f, 0.2f, 0.3f, 0.4f});
  light.Diffuse().SetColor({0.5f, 0.6f * f, 0.7f, 0.8f});
  light.Specular().SetColor({0.9f, 0.1f, 0.2f * f, 1});
  light.SetConstAttenuation(2 + f);
  light.SetLinearAttenuation(0.5f);
  light.SetQuadraticAttenuation(0.25f);
  light.SetLightStyle(TLightStyle::lsParallel);
  light.SetShining(seed % 2 == 0);
  light.SetSpotCutOff(45);
  light.Position().SetXYZW(f, 2, 3, 1);
  light.SpotDirection().SetXYZW(0, -1, f, 0);
  light.SetSpotExponent(7);
  light.Name = "Light" + std::to_string(seed);
}

}  // namespace

TEST(LightSources, RolesAreSlots) {
  TKRTScene scene;
  // A manager without a scene has nowhere to put lights, so adding one gives null instead of
  // failing.
  TXLightSourceManager none;
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(none.AddLightSource(), nullptr);
  EXPECT_EQ(none.MainLight(), nullptr);

  TXLightSourceManager lights(&scene);
  TKRTLightSource* a = lights.AddLightSource();
  TKRTLightSource* b = lights.AddLightSource();
  ASSERT_TRUE(a && b);
  // The manager hangs its lights under the scene's object root, which is why FreeLights must leave
  // that root without children at the end.
  EXPECT_EQ(a->Parent(), &scene.ObjectRoot());
  EXPECT_EQ(lights.Count(), 2);
  EXPECT_EQ(lights.MainLight(), a);
  EXPECT_EQ(lights.LensFlareLight(), nullptr);  // -1 by default
  EXPECT_EQ(lights.MoonLight(), nullptr);
  lights.MoonIndex = 1;
  EXPECT_EQ(lights.MoonLight(), b);
  // With the main role moved to slot 1, the fallback light b differs from a in slot 0, so the
  // table can tell a real hit from a fallback.
  lights.MainIndex = 1;
  // A shadow index that names no slot gives the main light; an empty slot
  // in range gives none.
  struct {
    // Slots run from 0 to 7. Index 0 finds a; -1, 8 and 100 lie outside and fall back to b; 5 is a
    // valid slot with no light yet, so it gives null and no fallback.
    int32_t index;
    TKRTLightSource* shadow;
  } cases[] = {{0, a}, {-1, b}, {8, b}, {100, b}, {5, nullptr}};
  for (const auto& c : cases) {
    lights.ShadowIndex = c.index;
    EXPECT_EQ(lights.ShadowLight(), c.shadow) << c.index;
  }
  // Two slots are taken already, so these six calls fill slots 2 to 7.
  for (int i = 2; i < 8; ++i) EXPECT_NE(lights.AddLightSource(), nullptr);
  EXPECT_EQ(lights.AddLightSource(), nullptr);  // eight slots
  lights.FreeLights();
  EXPECT_EQ(lights.Count(), 0);
  EXPECT_EQ(scene.ObjectRoot().GetChildCount(), 0);
}

// Lights in slots 0 and 2 write two records; they read back into the first
// two free slots; writing again gives the same bytes.
TEST(LightSources, TheStreamFormRoundTrips) {
  TKRTScene scene;
  TXLightSourceManager lights(&scene);
  for (int i = 0; i < 3; ++i) Dress(*lights.AddLightSource(), i + 1);
  // Deleting the light object itself empties its slot and leaves a gap between slots 0 and 2.
  delete scene.Light(1);
  TMemoryStream first;
  lights.WriteToStream(&first);
  // Four bytes of count, then two records, each the minimum size plus the six characters of a name
  // such as Light1.
  ASSERT_EQ(first.Size(), 4 + 2 * (LightRecordMinBytes + 6));
  first.SetPosition(0);
  EXPECT_EQ(first.ReadValue<int32_t>(), 2);

  TKRTScene other;
  TXLightSourceManager copy(&other);
  copy.AddLightSource();  // replaced by what is read
  // Reading the count above moved the position to 4; the reader needs to start at the count again.
  first.SetPosition(0);
  copy.ReadFromStream(&first);
  EXPECT_EQ(first.Position(), first.Size());
  ASSERT_EQ(copy.Count(), 2);
  ASSERT_NE(other.Light(1), nullptr);
  // Slot 1 now holds what was in slot 2, the light dressed with seed 3, so the values expected
  // below are those of that seed.
  const TKRTLightSource& read = *other.Light(1);
  EXPECT_EQ(read.Name, "Light3");
  // The same float expression as in Dress, so exact equality holds as long as the stream keeps the
  // float's bits.
  EXPECT_EQ(read.Diffuse().Color().y, 0.6f * 3);
  EXPECT_EQ(read.LightStyle(), TLightStyle::lsParallel);
  EXPECT_FALSE(read.Shining());
  EXPECT_EQ(read.SpotCutOff(), 45);
  EXPECT_EQ(read.SpotDirection().AsVector().z, 3);
  EXPECT_EQ(read.Position().AsVector().x, 3);
  TMemoryStream second;
  copy.WriteToStream(&second);
  // Comparing all bytes also covers the written settings that have no check of their own above.
  EXPECT_EQ(StreamBytes(first), StreamBytes(second));
}

// All cases run against the same manager, so a failed read that added, dropped or replaced a light
// would show at once and also spoil the cases after it.
TEST(LightSources, DamagedStreamsLeaveTheLightsAsTheyWere) {
  TKRTScene scene;
  TXLightSourceManager lights(&scene);
  Dress(*lights.AddLightSource(), 1);
  TMemoryStream good;
  lights.WriteToStream(&good);
  // Cuts off the four-byte count, leaving one bare record that the cases can put behind a count of
  // their own.
  const std::string record = StreamBytes(good).substr(4);

  // The count is written as given, whatever the body holds, so the two can disagree. The stream is
  // rewound, ready for reading.
  auto stream = [](int32_t count, const std::string& body) {
    auto s = std::make_unique<TMemoryStream>();
    s->WriteValue<int32_t>(count);
    if (!body.empty()) s->WriteBuffer(body.data(), int64_t(body.size()));
    s->SetPosition(0);
    return s;
  };
  std::string badStyle = record;
  // Byte 44 of the record, counted from its start because the count is already gone. A change to
  // the layout before this byte must be followed here, or the case damages another field.
  badStyle[16 + 4 + 16 + 4 + 4] = 3;  // the light style byte
  struct Case {
    const char* what;
    int32_t count;
    std::string body;
    const char* message;
  } cases[] = {{"negative count", -1, record, "holds -1 lights"},
               {"count beyond the bytes", 2, record, "holds 2 lights"},
               {"huge count", 0x7fffffff, record, "lights"},
               {"light style 3", 1, badStyle, "light style 3"},
               {"second record cut short", 2, record + record.substr(0, 106), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = stream(c.count, c.body);
    try {
      lights.ReadFromStream(s.get());
      // Reached only when the read returns normally. An exception of another type is not caught
      // here and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // An assertion, because the next line dereferences the main light.
    ASSERT_EQ(lights.Count(), 1);
    EXPECT_EQ(lights.MainLight()->Name, "Light1");
  }
  // Without a scene nothing is read.
  TXLightSourceManager none;
  auto s = stream(1, record);
  none.ReadFromStream(s.get());
  // Position 0 means that not even the count was consumed.
  EXPECT_EQ(s->Position(), 0);
}

// Records beyond the eight slots are read and dropped, so what follows in
// the map stays in step.
TEST(LightSources, ExtraRecordsAreReadAndDropped) {
  TKRTScene scene;
  TXLightSourceManager lights(&scene);
  TMemoryStream eight;
  for (int i = 0; i < 8; ++i) Dress(*lights.AddLightSource(), i);
  lights.WriteToStream(&eight);
  const std::string all = StreamBytes(eight).substr(4);
  // Eight records of one length, so an eighth of the bytes is exactly the first record, Light0.
  const std::string first = all.substr(0, all.size() / 8);  // equal-length names
  TMemoryStream ten;
  ten.WriteValue<int32_t>(10);
  ten.WriteBuffer(all.data(), int64_t(all.size()));
  ten.WriteBuffer(first.data(), int64_t(first.size()));
  ten.WriteBuffer(first.data(), int64_t(first.size()));
  // A marker behind the tenth record: it reads back whole only if the two surplus records were
  // consumed to their last byte.
  ten.WriteValue<int32_t>(0x5EC7104);  // the next section
  ten.SetPosition(0);
  TKRTScene other;
  TXLightSourceManager copy(&other);
  copy.ReadFromStream(&ten);
  EXPECT_EQ(copy.Count(), 8);
  // The last slot keeps the eighth record; the surplus copies of Light0 did not overwrite it.
  EXPECT_EQ(other.Light(7)->Name, "Light7");
  EXPECT_EQ(ten.ReadValue<int32_t>(), 0x5EC7104);
}

TEST(LightSources, TheLightFileHoldsOneLightPerSection) {
  TempFolder folder;
  const std::string light =
      "section.begin\n"
      "   name = %s\n"
      "   lightstyle = lsParallel\n"
      "   shining = False\n"
      "   diffuse : struct.begin\n"
      "      Red = 0.5\n"
      "   struct.end\n"
      "section.end\n";
  std::string text;
  // Nine sections, L0 to L8, one more than there are slots.
  for (int i = 0; i < 9; ++i) text += Format(light, ("L" + std::to_string(i)).c_str());
  WriteWholeFile(folder / "lights.lsm", text);
  TKRTScene scene;
  TXLightSourceManager lights(&scene);
  // This light takes slot 0 before the load; finding L0 there afterwards shows that the file
  // replaces the lights and does not add to them.
  lights.AddLightSource()->Name = "old";
  lights.LoadFromFile(folder / "lights.lsm");
  EXPECT_EQ(lights.FileName, folder / "lights.lsm");
  ASSERT_EQ(lights.Count(), 8);  // the ninth finds no slot
  EXPECT_EQ(scene.Light(0)->Name, "L0");
  EXPECT_EQ(scene.Light(7)->Name, "L7");
  EXPECT_EQ(scene.Light(3)->LightStyle(), TLightStyle::lsParallel);
  EXPECT_FALSE(scene.Light(3)->Shining());
  EXPECT_FLOAT_EQ(scene.Light(3)->Diffuse().Color().x, 0.5f);

  // A missing file and a file that does not parse leave the lights.
  lights.LoadFromFile(folder / "none.lsm");
  WriteWholeFile(folder / "broken.lsm", "section.begin\n   struct.end\n");
  lights.LoadFromFile(folder / "broken.lsm");
  EXPECT_EQ(lights.Count(), 8);
  // The file name follows the last load even though that file did not parse, so it can name a file
  // other than the one the present lights came from.
  EXPECT_EQ(lights.FileName, folder / "broken.lsm");
}
