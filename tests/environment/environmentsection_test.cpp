// The environment's section of map files: the layout of its records, the
// round trip, the element bytes that only add, the lens-flare file that
// wins over the record, names outside the data tree, one repaint, short
// streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../support/temp_folder.h"
#include "base/classes/classes.h"
#include "core/exception.h"
#include "environment/environment.h"
#include "environment/sky/air.h"
#include "environment/sky/clouds.h"
#include "environment/sky/lensflares.h"
#include "environment/sky/lightsources.h"
#include "environment/sky/skydome.h"
#include "environment_files.h"
#include "render/images/color.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"

using namespace engine;
using engine::test::InFolder;
using engine::test::StreamBytes;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

TMemoryStream& StreamOf(TMemoryStream& s, const std::string& bytes) {
  s.SetSize(0);
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  return s;
}

template <class Part>
int64_t RecordSize(const Part& part) {
  TMemoryStream s;
  part.WriteToStream(&s);
  return s.Size();
}

int32_t IntAt(const std::string& bytes, int64_t offset) {
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// An environment in a scene of its own (the lights need one).
struct SectionScene {
  SectionScene() { environment = scene.ObjectRoot().CreateChild<TXEnvironment>(); }
  std::string Write() {
    TMemoryStream s;
    environment->WriteToStream(&s);
    return StreamBytes(s);
  }
  void Read(const std::string& bytes) {
    TMemoryStream s;
    environment->ReadFromStream(&StreamOf(s, bytes));
  }
  TKRTScene scene;
  TXEnvironment* environment = nullptr;
};

}  // namespace

// A freshly reset environment with a few changed settings comes back the
// same, and written again gives the same bytes; each record has its size.
TEST(EnvironmentSection, TheRecordsRoundTripWithTheirSizes) {
  SectionScene a;
  TXEnvironment& e = *a.environment;
  e.LensFlareSunriseHour = 6;
  e.LensFlareZOffset = 0.25f;
  e.MoonAngle = 12;
  e.MoonOrbitRadius = 80;
  e.LensFlare()->SetSize(77);
  e.LensFlare()->SetResolution(33);
  e.LensFlare()->RingGradient().ToColor().SetColor({0.1f, 0.2f, 0.3f, 0.4f});
  e.TexturedLensFlare()->Scales[fsRingMulX] = 2.5f;
  e.TexturedLensFlare()->Scales[fsOffsetX] = 9;  // not part of the record
  e.TexturedLensFlare()->InterpTime = 123;
  e.Moon()->SetSize(33);
  e.Moon()->SetNumSecs(3);
  e.LightSourceManager().AddLightSource();
  const std::string bytes = a.Write();

  const int64_t sky = RecordSize(*e.SkyDome()), clouds = RecordSize(*e.CloudsBlock());
  const int64_t air = RecordSize(e.Air()), lights = RecordSize(e.LightSourceManager());
  EXPECT_EQ(RecordSize(e.DateTimeManager()), 21);
  EXPECT_EQ(air, 73 + 4 + int64_t(e.Air().FileName.size()));
  const int64_t flares = 34 + 21 + sky + air + clouds;
  EXPECT_EQ(int64_t(bytes.size()), flares + 360 + 14 + lights + 4);
  EXPECT_EQ(IntAt(bytes, flares), 77);                                   // the sun flare's Size opens its record
  EXPECT_EQ(IntAt(bytes, flares + 197), e.TexturedLensFlare()->Size());  // then the textured flare's
  EXPECT_EQ(IntAt(bytes, flares + 360), 33);                             // the Moon's Size
  EXPECT_EQ(IntAt(bytes, int64_t(bytes.size()) - 4), 0);                 // no lens-flare file

  SectionScene b;
  TXEnvironment& r = *b.environment;
  b.Read(bytes);
  EXPECT_EQ(r.LensFlareSunriseHour, 6);
  EXPECT_EQ(r.LensFlareDawnHour, 20);
  EXPECT_EQ(r.LensFlareZOffset, 0.25f);
  EXPECT_EQ(r.MoonAngle, 12);
  EXPECT_EQ(r.MoonOrbitRadius, 80);
  EXPECT_EQ(r.MoonSunriseHour, 20);
  EXPECT_EQ(r.LensFlare()->Size(), 77);
  EXPECT_EQ(r.LensFlare()->Resolution(), 33);
  EXPECT_FLOAT_EQ(r.LensFlare()->RingGradient().ToColor().Alpha(), 0.4f);
  EXPECT_EQ(r.TexturedLensFlare()->Seed(), e.TexturedLensFlare()->Seed());
  EXPECT_EQ(r.TexturedLensFlare()->Scales[fsRingMulX], 2.5f);
  EXPECT_EQ(r.TexturedLensFlare()->Scales[fsOffsetX], 0);
  EXPECT_EQ(r.TexturedLensFlare()->InterpTime, 123);
  EXPECT_FALSE(r.GetLensFlareTextured());
  EXPECT_TRUE(r.LensFlare()->Visible());
  EXPECT_EQ(r.Moon()->Size(), 33);
  EXPECT_EQ(r.Moon()->Seed(), e.Moon()->Seed());
  EXPECT_FALSE(r.Moon()->AutoZTest());
  EXPECT_EQ(r.LightSourceManager().Count(), 1);
  EXPECT_EQ(b.Write(), bytes);
}

// Element bytes only add elements; a record's feRing 0 leaves a set feRing.
TEST(EnvironmentSection, ElementBytesOnlyAddElements) {
  SectionScene a, b;
  a.environment->LensFlare()->SetElements(FlareElementBit(TFlareElement::feGlow));
  b.environment->LensFlare()->SetElements(FlareElementBit(TFlareElement::feRing));
  b.Read(a.Write());
  EXPECT_EQ(b.environment->LensFlare()->Elements(),
            FlareElementBit(TFlareElement::feGlow) | FlareElementBit(TFlareElement::feRing));
}

// A named lens-flare file that exists wins over the record (the choice of
// the flare shown included); one that does not leaves the record's values
// and the previous name; a name outside the data tree counts as missing.
TEST(EnvironmentSection, AnExistingLensFlareFileOverridesTheRecord) {
  TempFolder folder;
  InFolder in(folder.Path());
  auto flareFile = [](int size, bool textured) {
    return "section.begin\n   size = " + std::to_string(size) +
           "\n   lensflaretextured = " + (textured ? "True" : "False") + "\nsection.end\n";
  };
  WriteWholeFile(folder / "data/env/sun.lfl", flareFile(90, true));
  SectionScene a;
  a.environment->LoadLensFlareFromFile("data\\env\\sun.lfl");
  EXPECT_EQ(a.environment->LensFlareFileName(), "data\\env\\sun.lfl");
  EXPECT_TRUE(a.environment->GetLensFlareTextured());
  const std::string bytes = a.Write();

  WriteWholeFile(folder / "data/env/sun.lfl", flareFile(120, false));
  SectionScene b;
  b.Read(bytes);
  EXPECT_EQ(b.environment->LensFlare()->Size(), 120);
  EXPECT_FALSE(b.environment->GetLensFlareTextured());
  EXPECT_EQ(b.environment->LensFlareFileName(), "data\\env\\sun.lfl");

  std::filesystem::remove(folder / "data/env/sun.lfl");
  SectionScene c;
  c.Read(bytes);
  EXPECT_EQ(c.environment->LensFlare()->Size(), 90);
  EXPECT_TRUE(c.environment->GetLensFlareTextured());
  EXPECT_EQ(c.environment->LensFlareFileName(), "");

  // The same record naming a file beside the data tree.
  WriteWholeFile(folder / "evil.lfl", flareFile(5, false));
  const std::string name = "..\\evil.lfl";
  std::string outside = bytes.substr(0, bytes.size() - 4 - std::strlen("data\\env\\sun.lfl"));
  const int32_t length = int32_t(name.size());
  outside.append(reinterpret_cast<const char*>(&length), 4).append(name);
  {
    InFolder data((folder / "data").c_str());
    SectionScene d;
    d.Read(outside);
    EXPECT_EQ(d.environment->LensFlare()->Size(), 90);
    EXPECT_EQ(d.environment->LensFlareFileName(), "");
  }
}

// Reading holds the scene's change notifications: one repaint request.
TEST(EnvironmentSection, ReadingAsksForOneRepaint) {
  SectionScene a, b;
  const std::string bytes = a.Write();
  TKRTSceneBuffer buffer;
  int repaints = 0;
  buffer.OnChange = [&](TObject*) { ++repaints; };
  b.scene.AddBuffer(&buffer);
  b.Read(bytes);
  EXPECT_EQ(repaints, 1);
  b.scene.RemoveBuffer(&buffer);
}

// A section cut short raises EReadError and lets the scene repaint again.
TEST(EnvironmentSection, AShortSectionRaisesAndReleasesTheScene) {
  SectionScene a, b;
  const std::string bytes = a.Write();
  for (size_t cut : {size_t(10), size_t(34 + 10), bytes.size() - 300}) {
    SCOPED_TRACE(cut);
    TMemoryStream s;
    EXPECT_THROW(b.environment->ReadFromStream(&StreamOf(s, bytes.substr(0, cut))), EReadError);
    EXPECT_EQ(b.scene.UpdateCount(), 0);
  }
  b.environment->ReadFromStream(nullptr);
  b.environment->WriteToStream(nullptr);
}
