// The sky dome and the stars: band limits and geometry, the dome's own
// lens, the hourly star rule, the sky-dome and stars files and records,
// and real pixels of the coloured and the textured dome (Mesa, offscreen).
#include "environment/sky/skydome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <cstring>
#include "../../support/temp_folder.h"

#include "../environment_files.h"
#include "base/classes/classes.h"
#include "core/exception.h"
#include "environment/sky/colortables.h"
#include "environment/sky/envrandom_internal.h"
#include "environment/sky/skydome_internal.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"

using namespace engine;
using engine::test::InFolder;
using engine::test::Pixel;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

std::string DomeBytes(const TXSkyDome& dome) {
  TMemoryStream s;
  dome.WriteToStream(&s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

void ReadBytes(TXSkyDome& dome, const std::string& bytes) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  dome.ReadFromStream(&s);
}

void ExpectVertex(const TXSkyVertex& v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.Position.x, x, 1e-5f) << what;
  EXPECT_NEAR(v.Position.y, y, 1e-5f) << what;
  EXPECT_NEAR(v.Position.z, z, 1e-5f) << what;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bands

TEST(SkyDomeBand, AnglesStayOrderedAndCountsInTheirLimits) {
  TXSkyDomeBand band;
  band.SetStopAngle(30);
  band.SetStartAngle(50);  // raises the stop
  EXPECT_EQ(band.StartAngle(), 50);
  EXPECT_EQ(band.StopAngle(), 50);
  EXPECT_TRUE(BuildSkyBand(band, TXSkyBandForm::sbfColored).empty());
  band.SetStopAngle(120);
  EXPECT_EQ(band.StopAngle(), 90);
  band.SetStopAngle(-100);  // lowers the start
  EXPECT_EQ(band.StopAngle(), -90);
  EXPECT_EQ(band.StartAngle(), -90);

  struct Case {
    int32_t value, slices, stacks;
  } cases[] = {{2, 3, 2}, {0, 3, 1}, {-7, 3, 1}, {16, 16, 16}, {1000, 256, 64}, {1 << 30, 256, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    band.SetSlices(c.value);
    band.SetStacks(c.value);
    EXPECT_EQ(band.Slices(), c.slices);
    EXPECT_EQ(band.Stacks(), c.stacks);
  }
}

TEST(SkyDomeBand, StripsBetweenTheRingsAndFansAtThePoles) {
  TXSkyDome dome;
  dome.Reset();
  // The lower band of a reset dome starts at -35 degrees: strips only, one
  // per stack, two rings of 17 vertices each (the last meets the first).
  TXSkyDomeBand& lower = dome.DownSkyDomeBand;
  std::vector<TXSkyPrimitive> strips = BuildSkyBand(lower, TXSkyBandForm::sbfColored);
  ASSERT_EQ(strips.size(), 4u);
  for (const TXSkyPrimitive& p : strips) {
    EXPECT_FALSE(p.Fan);
    EXPECT_EQ(p.Vertices.size(), 34u);
  }
  const float e = -35 * 3.1415927f / 180;
  ExpectVertex(strips[0].Vertices[0], std::cos(e), std::sin(e), 0, "first ring");
  ExpectVertex(strips[0].Vertices[32], std::cos(e), std::sin(e), 0, "ring closed");
  EXPECT_EQ(strips[0].Vertices[0].Color.z, 1);               // blue at the start
  EXPECT_NEAR(strips[3].Vertices[1].Color.x, 1, 1e-6f);      // white at the horizon
  EXPECT_NEAR(strips[1].Vertices[0].Color.x, 0.25f, 1e-6f);  // a quarter of the way

  // From -90 the band opens with a fan around the lower pole.
  lower.SetStartAngle(-90);
  std::vector<TXSkyPrimitive> fan = BuildSkyBand(lower, TXSkyBandForm::sbfColored);
  ASSERT_TRUE(fan[0].Fan);
  ExpectVertex(fan[0].Vertices[0], 0, -1, 0, "lower pole");
  EXPECT_EQ(fan[0].Vertices.size(), 18u);
  EXPECT_FALSE(fan[1].Fan);
  // The upper band closes with a fan at the zenith in its stop colour.
  std::vector<TXSkyPrimitive> upper = BuildSkyBand(dome.UpSkyDomeBand, TXSkyBandForm::sbfColored);
  ASSERT_TRUE(upper.back().Fan);
  ExpectVertex(upper.back().Vertices[0], 0, 1, 0, "zenith");
  EXPECT_EQ(upper.back().Vertices[0].Color.x, 0);  // blue
  EXPECT_FALSE(upper.front().Fan);

  // The textured form is strips throughout, rows placed by the UV angles'
  // sines; the faded form replaces every alpha.
  std::vector<TXSkyPrimitive> textured = BuildSkyBand(lower, TXSkyBandForm::sbfTextured);
  for (const TXSkyPrimitive& p : textured) EXPECT_FALSE(p.Fan);
  EXPECT_NEAR(textured[0].Vertices[0].TexCoord.y, 0.5f + 0.5f * std::sin(270 * 3.1415927f / 180), 1e-6f);
  EXPECT_NEAR(textured[0].Vertices[2].TexCoord.x, 1.0f / 16, 1e-6f);
  for (const TXSkyPrimitive& p : BuildSkyBand(lower, TXSkyBandForm::sbfFaded, 0.25f))
    for (const TXSkyVertex& v : p.Vertices) ASSERT_EQ(v.Color.w, 0.25f);
}

// The arrays the dome draws from hold the band's primitives one after the
// other; they are laid out again only when the geometry changes, and take
// new colours (or the faded alpha) without being laid out again.
TEST(SkyDomeBand, TheMeshIsLaidOutOncePerChangeOfItsGeometry) {
  TXSkyDome dome;
  dome.Reset();
  TXSkyDomeBand& band = dome.UpSkyDomeBand;
  auto sameAsBuilt = [&](const TXSkyBandMesh& mesh, TXSkyBandForm form, float alpha) {
    const std::vector<TXSkyPrimitive> built = BuildSkyBand(band, form, alpha);
    ASSERT_EQ(mesh.Ranges.size(), built.size());
    for (size_t p = 0; p < built.size(); ++p) {
      const TXSkyBandMesh::TRange& r = mesh.Ranges[p];
      EXPECT_EQ(r.Fan, built[p].Fan);
      ASSERT_EQ(size_t(r.Count), built[p].Vertices.size());
      for (size_t i = 0; i < built[p].Vertices.size(); ++i) {
        const TXSkyVertex& v = built[p].Vertices[i];
        const size_t at = size_t(r.First) + i;
        ExpectVertex({mesh.Positions[at], {}, {}}, v.Position.x, v.Position.y, v.Position.z, "position");
        if (form == TXSkyBandForm::sbfTextured) {
          EXPECT_EQ(mesh.TexCoords[at].x, v.TexCoord.x);
          EXPECT_EQ(mesh.TexCoords[at].y, v.TexCoord.y);
        } else {
          for (int c = 0; c < 4; ++c) EXPECT_NEAR(mesh.Colors[at][c], v.Color[c], 1e-6f) << "colour " << c;
        }
      }
    }
  };
  TXSkyBandMesh colored, textured;
  struct Step {
    const char* what;
    std::function<void()> change;
    TXSkyBandForm form;
    float alpha;
    bool laidOut;
  } steps[] = {
      {"first", [] {}, TXSkyBandForm::sbfColored, 1, true},
      {"unchanged", [] {}, TXSkyBandForm::sbfColored, 1, false},
      {"new colours",
       [&] {
         band.StopColor = {1, 0.5f, 0, 1};
       },
       TXSkyBandForm::sbfColored, 1, false},
      {"faded", [] {}, TXSkyBandForm::sbfFaded, 0.3f, false},
      {"another alpha", [] {}, TXSkyBandForm::sbfFaded, 0.6f, false},
      {"more slices", [&] { band.SetSlices(24); }, TXSkyBandForm::sbfColored, 1, true},
      {"a lower start", [&] { band.SetStartAngle(-90); }, TXSkyBandForm::sbfColored, 1, true},
      {"more stacks", [&] { band.SetStacks(6); }, TXSkyBandForm::sbfFaded, 0.5f, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(colored.Update(band, s.form, s.alpha), s.laidOut);
    sameAsBuilt(colored, s.form, s.alpha);
  }
  EXPECT_TRUE(textured.Update(band, TXSkyBandForm::sbfTextured));
  band.StartColor = {0, 1, 0, 1};  // no colours in the textured form
  EXPECT_FALSE(textured.Update(band, TXSkyBandForm::sbfTextured));
  band.StopAngleUV = 45;
  EXPECT_TRUE(textured.Update(band, TXSkyBandForm::sbfTextured));
  sameAsBuilt(textured, TXSkyBandForm::sbfTextured, 1);
}

// A dome draws with the camera's projection unless it has a lens of its
// own; scene scales come as a pair.
TEST(SkyDome, ItsOwnLensFallsBackOnTheCamera) {
  TKRTCamera camera;
  camera.SetFocalLength(35);
  camera.SetSceneScaleX(1.5f);
  camera.SetSceneScaleY(0.5f);
  struct Case {
    float focal, sx, sy;
    bool own;
    float wantFocal, wantX, wantY;
  } cases[] = {{0, 0, 0, false, 0, 0, 0},
               {0, 0, 2, true, 35, 1.5f, 0.5f},
               {80, 0, 0, true, 80, 1.5f, 0.5f},
               {0, 3, 4, true, 35, 3, 4}};
  for (const Case& c : cases) {
    TXSkyDome dome;
    dome.FocalLength = c.focal, dome.SceneScaleX = c.sx, dome.SceneScaleY = c.sy;
    float focal = 0, x = 0, y = 0;
    ASSERT_EQ(dome.OwnLens(camera, focal, x, y), c.own);
    if (!c.own) continue;
    EXPECT_EQ(focal, c.wantFocal);
    EXPECT_EQ(x, c.wantX);
    EXPECT_EQ(y, c.wantY);
  }
}

TEST(SkyDome, TheBandsTakeTheTableColoursAsTheClockRuns) {
  TXDateTimeManager clock;
  TXColorTableInterface tables;
  tables.SetDateTimeManager(&clock);
  TXColorTableItem& set = tables.StaticTables().Add();
  set.SkyDomeTop = PackColor(255, 0, 0, 255);
  set.SkyDomeHorizon = PackColor(0, 0, 255, 255);
  tables.SetCurrTableInd(0);
  TXSkyDome dome;
  dome.Reset();
  dome.ColorTableInterface = &tables;
  dome.SetDateTimeManager(&clock);
  dome.Active = false;
  dome.ProgressFrame({0.1, 0.1});
  EXPECT_EQ(dome.UpSkyDomeBand.StartColor.y, 1);  // still white
  dome.Active = true;
  dome.ProgressFrame({0.1, 0.2});
  // The table's "top" lies at the horizon, its "horizon" at the zenith.
  EXPECT_EQ(dome.UpSkyDomeBand.StartColor.x, 1);
  EXPECT_EQ(dome.UpSkyDomeBand.StopColor.z, 1);
  EXPECT_EQ(dome.DownSkyDomeBand.StartColor.x, 1);
  EXPECT_EQ(dome.DownSkyDomeBand.StopColor.x, 1);
}

// ---------------------------------------------------------------------------
// Stars

// With the hours 21 and 7, one star is born per step at night, one dies per
// step in the two hours from 7, and later in the day all go at once.
TEST(Stars, BornByNightGoneByDay) {
  TXDateTimeManager clock;
  TXStars stars;
  stars.Reset();
  stars.DateTimeManager = &clock;
  for (int hour = 0; hour < 24; ++hour) {
    SCOPED_TRACE(hour);
    clock.SetHour(uint16_t(hour));
    stars.Clear();
    stars.AddStars(5);
    stars.Step();
    const int want = hour >= 22 || hour <= 6 ? 6 : hour <= 8 ? 4 : 0;
    EXPECT_EQ(stars.Count(), want);
  }
  // Never more than MaxStarsCount; nothing without a clock or inactive.
  clock.SetHour(23);
  stars.Clear();
  stars.AddStars(2);
  stars.MaxStarsCount = 3;
  stars.Step();
  stars.Step();
  EXPECT_EQ(stars.Count(), 3);
  EXPECT_EQ(stars.Add(), nullptr);
  stars.MaxStarsCount = 10;
  stars.Active = false;
  stars.Step();
  EXPECT_EQ(stars.Count(), 3);
  stars.Active = true;
  stars.DateTimeManager = nullptr;
  stars.Step();
  EXPECT_EQ(stars.Count(), 3);
  // Removing more than there are removes them all; the first go first.
  stars.Items(1)->Phi = 7;
  stars.RemoveStars(1);
  EXPECT_EQ(stars.Items(0)->Phi, 7);
  stars.RemoveStars(5);
  EXPECT_EQ(stars.Count(), 0);
  EXPECT_EQ(stars.Items(0), nullptr);
}

// A full field whose stars die one by one while new ones are born keeps
// them oldest first, at most MaxStarsCount, through many turns.
TEST(Stars, BirthsAfterDeathsKeepTheOldestFirst) {
  TXStars stars;
  stars.MaxStarsCount = 4;
  float next = 0;
  const auto born = [&] {
    TXStar* star = stars.Add();
    if (star) star->Phi = next++;
    return star != nullptr;
  };
  while (born()) {
  }
  for (int turn = 0; turn < 50; ++turn) {
    SCOPED_TRACE(turn);
    stars.RemoveStars(turn % 3 == 0 ? 2 : 1);
    while (born()) {
    }
    ASSERT_EQ(stars.Count(), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(stars.Items(i)->Phi, next - 4 + float(i));
    ASSERT_EQ(stars.Stars().size(), 4u);
    EXPECT_EQ(stars.Stars().front().Phi, next - 4);
  }
}

TEST(Stars, NewStarsAreDimmedWhitePointsAroundTheSky) {
  TXStars stars;
  stars.AddStars(300);
  ASSERT_EQ(stars.Count(), 300);
  for (int32_t i = 0; i < stars.Count(); ++i) {
    const TXStar& s = *stars.Items(i);
    for (float c : {s.Color.x, s.Color.y, s.Color.z, s.Color.w}) {
      ASSERT_GE(c, 201.0f / 255 - 1e-6f);
      ASSERT_LE(c, 1);
    }
    ASSERT_GE(s.Phi, 0);
    ASSERT_LT(s.Phi, 2 * 3.1415927f);
    ASSERT_GE(s.Theta, -3.1415927f / 2);
    ASSERT_LT(s.Theta, 3.1415927f / 2);
    ASSERT_GE(s.Magnitude, 0);
    ASSERT_LT(s.Magnitude, 1);
  }
}

// ---------------------------------------------------------------------------
// Records

TEST(SkyDomeRecords, WriteReadWriteGivesTheSameBytes) {
  TXSkyDome dome;
  dome.Reset();
  dome.UpSkyDomeBand.SetSlices(24);
  dome.UpSkyDomeBand.StartColor = {0.5f, 0.25f, 0.125f, 1};
  dome.DownSkyDomeBand.SetStartAngle(-60);
  dome.Stars().Radius = 0.75f;
  dome.Stars().AddStars(3);
  dome.MaterialLibrary().AddTextureMaterial("Sky", "", false);
  dome.Material().SetLibMaterialName("Sky");
  const std::string bytes = DomeBytes(dome);
  EXPECT_EQ(bytes.size(), size_t(2 + 28 + 28 + TXStars::HeaderBytes + 3 * TXStars::StarBytes + 4 + 3));

  TXSkyDome copy;
  copy.MaterialLibrary().AddTextureMaterial("Sky", "", false);
  ReadBytes(copy, bytes);
  EXPECT_EQ(DomeBytes(copy), bytes);
  EXPECT_EQ(copy.UpSkyDomeBand.Slices(), 24);
  EXPECT_EQ(copy.DownSkyDomeBand.StartAngle(), -60);
  EXPECT_EQ(copy.Stars().Count(), 3);
  EXPECT_EQ(copy.Stars().Items(2)->Theta, dome.Stars().Items(2)->Theta);
  EXPECT_NE(copy.LibMaterial(), nullptr);
}

TEST(SkyDomeRecords, StarCountsAreCheckedBeforeAnythingChanges) {
  TXSkyDome dome;
  dome.Reset();
  dome.Stars().AddStars(4);
  dome.Material().SetLibMaterialName("Clear");
  std::string bytes = DomeBytes(dome);
  const size_t countAt = 2 + 56 + 19;  // the stars' Count field
  auto setInt = [&](size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); };

  // More stars than the record's limit: the rest are read and dropped, and
  // what follows them is read in its place.
  setInt(countAt - 12, 2);  // MaxStarsCount
  TXSkyDome a;
  ReadBytes(a, bytes);
  EXPECT_EQ(a.Stars().Count(), 2);
  EXPECT_EQ(a.Stars().MaxStarsCount, 2);
  EXPECT_EQ(a.Material().LibMaterialName(), "Clear");

  // A count the bytes left cannot hold, or a negative one: a read error,
  // and the dome keeps what it had.
  for (int32_t count : {5, 1 << 28, -1}) {
    SCOPED_TRACE(count);
    setInt(countAt, count);
    TXSkyDome b;
    b.Reset();
    b.Stars().AddStars(1);
    EXPECT_THROW(ReadBytes(b, bytes), EReadError);
    EXPECT_EQ(b.Stars().Count(), 1);
    EXPECT_EQ(b.DownSkyDomeBand.StartAngle(), -35);
  }
}

// ---------------------------------------------------------------------------
// Files

TEST(SkyDomeFiles, TheSkyDomeFileWithItsLibraryAndStars) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile("sky/blue.tga", test::TgaBytes(4, 0, 0, 255));
  WriteWholeFile("sky/sky.mat", test::MaterialSection("Day", "sky/blue.tga", "      Tag = 1\n") +
                                    test::MaterialSection("Night", "sky/blue.tga"));
  WriteWholeFile("sky/night.stars",
                 "section.begin\n   twinkle = False\n   radius = 0.5\n   maxstarscount = 250\n"
                 "   starthour = 20\nsection.end\n");
  WriteWholeFile("sky/sky.dome",
                 "section.begin\n"
                 "   materiallibrary.loadfromfile = sky/sky.mat\n"
                 "   libmaterialname = Day\n"
                 "   stars.loadfromfile = sky/night.stars\n"
                 "   upskydomeband : struct.begin\n"
                 "      startangle = 10\n      slices = 2\n"
                 "      startcolor : struct.begin\n         Red = 0.5\n      struct.end\n"
                 "   struct.end\n"
                 "   ScaleFactor : struct.begin\n      Y = 0.5\n   struct.end\n"
                 "   SceneScaleY = 2\n"
                 "   CamInvarianceMode = CIMORIENTATION\n"
                 "section.end\n");
  TXSkyDome dome;
  dome.Reset();
  dome.UpSkyDomeBand.StartColor = {0.1f, 0.2f, 0.3f, 0.4f};
  dome.LoadFromFile("sky/sky.dome");
  EXPECT_EQ(dome.FileName, "sky/sky.dome");
  EXPECT_EQ(dome.MaterialLibraryFileName, "sky/sky.mat");
  ASSERT_NE(dome.LibMaterial(), nullptr);
  EXPECT_EQ(dome.LibMaterial()->Name(), "Day");
  EXPECT_EQ(dome.LibMaterial()->Tag, 1);
  EXPECT_FALSE(dome.Stars().Twinkle);
  EXPECT_EQ(dome.Stars().Radius, 0.5f);
  EXPECT_EQ(dome.Stars().MaxStarsCount, 250);
  EXPECT_EQ(dome.Stars().StartHour, 20);
  EXPECT_EQ(dome.Stars().EndHour, 7);  // not in the file
  EXPECT_EQ(dome.UpSkyDomeBand.StartAngle(), 10);
  EXPECT_EQ(dome.UpSkyDomeBand.StopAngle(), 90);
  EXPECT_EQ(dome.UpSkyDomeBand.Slices(), 3);
  // Missing sub-keys keep their components.
  EXPECT_EQ(dome.UpSkyDomeBand.StartColor.x, 0.5f);
  EXPECT_EQ(dome.UpSkyDomeBand.StartColor.y, 0.2f);
  EXPECT_EQ(dome.ScaleFactor.x, 1);
  EXPECT_EQ(dome.ScaleFactor.y, 0.5f);
  EXPECT_EQ(dome.SceneScaleY, 2);
  EXPECT_EQ(dome.CamInvarianceMode(), TKRTCameraInvarianceMode::cimOrientation);

  // Another library replaces the materials: the dome keeps its material's
  // name and takes the new material of that name; the blend material goes.
  dome.BlendLibMaterial = dome.MaterialLibrary().FindLibMaterial("Night");
  WriteWholeFile("sky/other.mat", test::MaterialSection("Day", "sky/blue.tga"));
  WriteWholeFile("sky/other.dome", "section.begin\n   materiallibrary.loadfromfile = sky/other.mat\nsection.end\n");
  dome.LoadFromFile("sky/other.dome");
  ASSERT_NE(dome.LibMaterial(), nullptr);
  EXPECT_EQ(dome.LibMaterial()->Tag, 0);
  EXPECT_EQ(dome.BlendLibMaterial, nullptr);
  // An unknown mode name, or none, centres the dome on the camera again.
  EXPECT_EQ(dome.CamInvarianceMode(), TKRTCameraInvarianceMode::cimPosition);

  // Names that leave the data tree load nothing.
  WriteWholeFile("sky/escape.dome", "section.begin\n   stars.loadfromfile = ../night.stars\nsection.end\n");
  dome.Stars().Radius = 3;
  dome.LoadFromFile("sky/escape.dome");
  EXPECT_EQ(dome.Stars().Radius, 3);
  // Reset drops the library's materials and the dome's link to them.
  dome.Reset();
  EXPECT_EQ(dome.LibMaterial(), nullptr);
  EXPECT_EQ(dome.MaterialLibrary().Materials().Count(), 0);
}

// ---------------------------------------------------------------------------
// Real pixels

namespace {

struct DomeFrame {
  DomeFrame() {
    dome = scene.ObjectRoot().CreateChild<TXSkyDome>();
    dome->Reset();
    dome->Stars().Visible = false;
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({3, 2, 1, 1});
    camera->SetDepthOfView(100);
    viewer.SetWidth(32);
    viewer.SetHeight(32);
    viewer.SetCamera(camera);
    viewer.Buffer().SetBackgroundColor(0);
    viewer.EnsureContext();
  }
  std::array<int, 3> Centre(const TVector4f& direction) {
    camera->SetDirection(direction);
    viewer.Render();
    return Pixel(viewer, 16, 16);
  }
  TKRTScene scene;
  TXSkyDome* dome = nullptr;
  TKRTCamera* camera = nullptr;
  TKRTMemoryViewer viewer;
};

void ExpectColour(const std::array<int, 3>& got, int r, int g, int b, int tolerance, const std::string& what) {
  EXPECT_NEAR(got[0], r, tolerance) << what;
  EXPECT_NEAR(got[1], g, tolerance) << what;
  EXPECT_NEAR(got[2], b, tolerance) << what;
}

}  // namespace

// The coloured dome, its colours from the tables: the table's SkyDomeTop at
// the horizon, its SkyDomeHorizon at the zenith.
TEST(SkyDomeFrames, TheColouredDomeFromTheHorizonToTheZenith) {
  DomeFrame frame;
  TXColorTableInterface tables;
  TXColorTableItem& set = tables.StaticTables().Add();
  set.SkyDomeTop = PackColor(240, 120, 0, 255);
  set.SkyDomeHorizon = PackColor(0, 60, 200, 255);
  tables.SetCurrTableInd(0);
  frame.dome->ColorTableInterface = &tables;
  frame.dome->ProgressFrame({0.02, 0.02});
  ExpectColour(frame.Centre({1, 0, 0, 0}), 240, 120, 0, 6, "horizon");
  ExpectColour(frame.Centre({0, 1, 0, 0}), 0, 60, 200, 3, "zenith");
  ExpectColour(frame.Centre({0, -1, 0, 0}), 0, 0, 0, 0, "below the lower band");
  // Hidden, the dome leaves the background.
  frame.dome->DomeVisible = false;
  ExpectColour(frame.Centre({1, 0, 0, 0}), 0, 0, 0, 0, "hidden");
}

// With a library material the dome is textured; during a blend without a
// blend material it fades toward its band colours.
TEST(SkyDomeFrames, TheTexturedDomeAndItsFade) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "green.tga", test::TgaBytes(4, 0, 255, 0));
  WriteWholeFile(folder / "sky.mat", test::MaterialSection("Sky", "green.tga"));
  DomeFrame frame;
  frame.dome->MaterialLibrary().LoadFromFile("sky.mat");
  frame.dome->Material().SetLibMaterialName("Sky");
  frame.dome->UpSkyDomeBand.StartColor = frame.dome->UpSkyDomeBand.StopColor = {1, 0, 0, 1};
  ExpectColour(frame.Centre({1, 0.3f, 0, 0}), 0, 255, 0, 2, "textured");
  frame.dome->BlendMode = true;
  frame.dome->BlendAlpha = 0.5f;
  ExpectColour(frame.Centre({1, 0.3f, 0, 0}), 128, 128, 0, 3, "half faded");
}
