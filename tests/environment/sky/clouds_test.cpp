// The cloud layer: candidate lists by season and weather, spawn passes,
// drift and the rim, the fade toward the rim, filling the sky at once, the
// cloud-type and cloud-layer files, the record, and real pixels.
#include "environment/sky/clouds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../../support/temp_folder.h"
#include "../environment_files.h"
#include "base/classes/classes.h"
#include "content/materialinterface.h"
#include "core/exception.h"
#include "environment/sky/air.h"
#include "environment/sky/colortables.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"

using namespace engine;
using engine::test::InFolder;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// A layer with a clock (1 January, normal speed) and an air (weather 40,
// wind along +x), reset.
struct Layer {
  Layer() {
    clock.Reset();
    air.SetDateTimeManager(&clock);
    air.Reset();
    layer.Air = &air;
    layer.DateTimeManager = &clock;
    layer.Reset();
  }
  TXCloudItem& AddType(uint8_t season, uint16_t minWeather, uint16_t maxWeather, float priority = 1) {
    TXCloudItem& type = *layer.CloudsCollection().Add();
    type.Season = season;
    type.MinWeather = minWeather;
    type.MaxWeather = maxWeather;
    type.Priority = priority;
    return type;
  }
  int32_t InUse() const {
    int32_t n = 0;
    for (int32_t i = 0; i < TXCloudsBlock::CloudCount; ++i) n += layer.Cloud(i)->Active ? 1 : 0;
    return n;
  }
  TXDateTimeManager clock;
  TXAir air;
  TXCloudsBlock layer;
};

std::string LayerBytes(const TXCloudsBlock& layer) {
  TMemoryStream s;
  layer.WriteToStream(&s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

void ReadBytes(TXCloudsBlock& layer, const std::string& bytes) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  layer.ReadFromStream(&s);
}

}  // namespace

// ---------------------------------------------------------------------------
// Candidates and spawning

TEST(CloudTypes, CandidateListsBySeasonAndWeatherInPriorityOrder) {
  Layer l;
  l.AddType(0, 10, 20, 5);   // 0
  l.AddType(0, 15, 150, 2);  // 1: the weather range is clamped to 99
  l.AddType(0, 18, 18, 5);   // 2: the same priority as 0 keeps its place after it
  l.AddType(2, 30, 20);      // 3: an empty range
  l.AddType(5, 0, 99);       // 4: no season
  l.layer.RebuildCandidateLists();
  EXPECT_EQ(l.layer.CloudsCollection().Items(1)->MaxWeather, 99);
  EXPECT_EQ(l.layer.CandidateList(0, 12), (std::vector<int32_t>{0}));
  EXPECT_EQ(l.layer.CandidateList(0, 18), (std::vector<int32_t>{1, 0, 2}));
  EXPECT_EQ(l.layer.CandidateList(0, 99), (std::vector<int32_t>{1}));
  for (int32_t season = 0; season < 4; ++season)
    for (int32_t weather = 0; weather < 100; ++weather) {
      const std::vector<int32_t>& list = l.layer.CandidateList(season, weather);
      ASSERT_EQ(std::count(list.begin(), list.end(), 3), 0);
      ASSERT_EQ(std::count(list.begin(), list.end(), 4), 0);
    }
  // December and February are winter, November autumn.
  struct Case {
    uint16_t month;
    int32_t season;
  } months[] = {{12, 0}, {1, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {8, 2}, {9, 3}, {11, 3}};
  for (const Case& c : months) {
    l.clock.SetMonth(c.month);
    EXPECT_EQ(l.layer.Season(), c.season) << c.month;
  }
}

// With the reset values a pass comes once more than 0.3 s have passed
// (3.0 x 10 / speed 100) and tries 10 clouds; the band is weather div 10.
TEST(CloudLayer, SpawnPassesByTheWeatherBand) {
  Layer l;
  TXCloudItem& type = l.AddType(0, 0, 99);
  type.MinWidth = 10, type.MaxWidth = 20, type.MinHeight = 30, type.MaxHeight = 40;
  type.MinUpHeight = 5, type.MaxUpHeight = 6, type.BillboardFactor = 77, type.SpeedFactor = 2;
  type.LibMaterialName = "Fluffy";
  l.layer.RebuildCandidateLists();
  l.layer.ProgressFrame({0.3, 0.3});
  EXPECT_EQ(l.InUse(), 0);
  l.layer.ProgressFrame({0.01, 0.31});
  EXPECT_EQ(l.InUse(), 10);
  EXPECT_EQ(l.layer.LastSpawnTime, 0.31);
  const TXCloud& cloud = *l.layer.Cloud(0);
  // Born on the upwind rim (the wind blows along +x) and drifted in the
  // same step (0.01 s x speed 2 x 100); raised and turned.
  EXPECT_NEAR(cloud.Position().X(), -700 + 2, 1e-3f);
  EXPECT_LE(std::fabs(cloud.Position().Z()), 700);
  EXPECT_EQ(cloud.Position().Y(), cloud.HDispersion);
  l.layer.ProgressFrame({0.2, 0.51});
  EXPECT_EQ(l.InUse(), 10);

  EXPECT_TRUE(cloud.Visible());
  EXPECT_GE(cloud.SizeB, 10);
  EXPECT_LT(cloud.SizeB, 20);
  EXPECT_GE(cloud.SizeA, 30);
  EXPECT_LT(cloud.SizeA, 40);
  EXPECT_EQ(cloud.BillboardFactor, 77);
  EXPECT_EQ(cloud.SpeedFactor, 2);
  EXPECT_EQ(cloud.AlphaLerpDistance, 100);  // the cloud's own
  EXPECT_EQ(cloud.Material().LibMaterialName(), "Fluffy");

  // Weather 99: band 9, its own count and interval.
  l.air.SetWeather(99);
  l.layer.SpawnCount[9] = 3;
  l.layer.SpawnInterval[9] = 1;
  l.layer.ProgressFrame({0.1, 0.62});
  EXPECT_EQ(l.InUse(), 13);
  // Without a type for the season nothing is born.
  l.clock.SetMonth(7);
  l.layer.ProgressFrame({1, 2});
  EXPECT_EQ(l.InUse(), 13);
}

TEST(CloudLayer, CloudsDriftAndAreFreedBeyondTheRim) {
  Layer l;
  l.air.WindVector = {1, 0, 0.5f, 1};
  TXCloud& cloud = *l.layer.Cloud(0);
  cloud.SetVisible(true);
  cloud.Active = true;
  cloud.HDispersion = 12;
  cloud.SpeedFactor = 0.5f;
  cloud.SetPosition({0, 0, 0, 1});
  l.layer.ProgressFrame({0.1, 0.1});  // 0.1 s x 0.5 x 100
  EXPECT_FLOAT_EQ(cloud.Position().X(), 5);
  EXPECT_FLOAT_EQ(cloud.Position().Z(), 2.5f);
  EXPECT_EQ(cloud.Position().Y(), 12);
  EXPECT_GT(cloud.Direction().Y(), 0);

  // The rim lies at sqrt(2.2) x Horizont (about 1.4832 x).
  l.air.WindVector = {0, 0, 0, 1};
  for (float factor : {1.48f, 1.49f}) {
    SCOPED_TRACE(factor);
    cloud.SetVisible(true);
    cloud.Active = true;
    cloud.SetPosition({0, 0, factor * l.layer.Horizont, 1});
    l.layer.ProgressFrame({0.01, 0.02});
    EXPECT_EQ(cloud.IsFree(), factor > 1.485f);
  }
}

// Still air (a light pattern's wind of zero) gives the clouds the default
// direction, not a place of NaN.
TEST(CloudLayer, StillAirStillPlacesClouds) {
  Layer l;
  l.AddType(0, 0, 99);
  l.layer.RebuildCandidateLists();
  l.air.WindVector = {0, 0, 0, 0};
  l.layer.ProgressFrame({1, 1});
  ASSERT_EQ(l.InUse(), 10);
  for (int32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(std::isfinite(l.layer.Cloud(i)->Position().X()));
    ASSERT_TRUE(std::isfinite(l.layer.Cloud(i)->Position().Z()));
  }
}

// The colour: the tables' cloud colour, its alpha falling beyond
// AlphaLerpDistance and 0.1 below that, -0.1 at the rim and beyond.
TEST(CloudLayer, CloudsFadeTowardTheRim) {
  Layer l;
  TXColorTableInterface tables;
  tables.StaticTables().Add().CloudColor = PackColor(51, 102, 153, 255);
  tables.SetCurrTableInd(0);
  l.layer.ColorTableInterface = &tables;
  TXCloud& cloud = *l.layer.Cloud(0);
  struct Case {
    float x, z, alpha;
  } cases[] = {{50, 0, 1}, {0, 100, 1}, {400, 0, 0.4f}, {0, -550, 0.15f}, {700, 0, -0.1f}, {600, 600, -0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x + c.z);
    cloud.SetPosition({c.x, 3, c.z, 1});
    const TVector4f colour = cloud.QuadColor();
    EXPECT_NEAR(colour.w, c.alpha, 1e-5f);
    EXPECT_NEAR(colour.y, 0.4f, 1e-6f);
  }
  // The quad: the corners around the cloud, SizeA across and SizeB up.
  cloud.SizeA = 40, cloud.SizeB = 20;
  cloud.SetPosition({0, 0, 0, 1});
  cloud.SetDirection({0, 0, -1, 0});
  TVec3f c[4];
  cloud.QuadCorners(c);
  EXPECT_NEAR(c[0].y, -20, 1e-5f);  // R = d x (1, 0, 0) x SizeA / 2
  EXPECT_NEAR(c[0].x, -10, 1e-5f);  // U = d x R x SizeB / 2
  EXPECT_NEAR(c[2].y, 20, 1e-5f);
  EXPECT_NEAR(c[2].x, 10, 1e-5f);
}

TEST(CloudLayer, MakeRandomCloudsFillsTheSkyOrOnlyClearsIt) {
  Layer l;
  l.layer.MakeRandomClouds();  // no types
  EXPECT_EQ(l.InUse(), 0);
  l.AddType(0, 0, 99);
  l.layer.RebuildCandidateLists();
  l.air.WindVector = {0.5f, 0, 0, 1};
  l.layer.MakeRandomClouds();
  EXPECT_EQ(l.InUse(), TXCloudsBlock::CloudCount);
  // Scattered along the wind around the upwind rim.
  float low = 1e9f, high = -1e9f;
  for (int32_t i = 0; i < TXCloudsBlock::CloudCount; ++i) {
    const float x = l.layer.Cloud(i)->Position().X();
    low = std::min(low, x), high = std::max(high, x);
    ASSERT_EQ(l.layer.Cloud(i)->Position().Y(), l.layer.Cloud(i)->HDispersion);
  }
  EXPECT_GE(low, -700 - 350);
  EXPECT_LE(high, -700 + 350);
  EXPECT_GT(high - low, 300);
  // For a season without types the sky is only cleared.
  l.clock.SetMonth(8);
  l.layer.MakeRandomClouds();
  EXPECT_EQ(l.InUse(), 0);
}

// ---------------------------------------------------------------------------
// Records

TEST(CloudLayerRecords, TheCloudsInUseRoundTripAndWrap) {
  Layer l;
  l.AddType(0, 0, 99).LibMaterialName = "Puff";
  l.layer.RebuildCandidateLists();
  l.layer.ProgressFrame({1, 1});
  l.layer.Horizont = 650;
  l.layer.Cloud(3)->SetPitchAngle(12);
  const std::string bytes = LayerBytes(l.layer);
  EXPECT_EQ(bytes.size(), size_t(2 + 16 + 4 + 10 * (TXCloudsBlock::CloudRecordMinBytes + 4)));

  Layer copy;
  copy.layer.Cloud(500)->Active = true;  // in use before: free after
  ReadBytes(copy.layer, bytes);
  EXPECT_EQ(LayerBytes(copy.layer), bytes);
  EXPECT_EQ(copy.layer.Horizont, 650);
  EXPECT_EQ(copy.InUse(), 10);
  EXPECT_FALSE(copy.layer.Cloud(500)->Active);
  EXPECT_EQ(copy.layer.Cloud(9)->Material().LibMaterialName(), "Puff");

  // More clouds than the layer has go round onto the first ones again.
  std::string many = bytes.substr(0, 18);
  const int32_t count = TXCloudsBlock::CloudCount + 2;
  many.append(reinterpret_cast<const char*>(&count), 4);
  const std::string record = bytes.substr(22, size_t(TXCloudsBlock::CloudRecordMinBytes + 4));
  for (int32_t i = 0; i < count; ++i) {
    std::string r = record;
    const float h = float(i);
    std::memcpy(&r[2], &h, 4);  // HDispersion
    many += r;
  }
  ReadBytes(copy.layer, many);
  EXPECT_EQ(copy.layer.Cloud(0)->HDispersion, 1000);
  EXPECT_EQ(copy.layer.Cloud(1)->HDispersion, 1001);
  EXPECT_EQ(copy.layer.Cloud(2)->HDispersion, 2);

  // A count the bytes left cannot hold: a read error, nothing changed.
  std::string bad = bytes;
  const int32_t tooMany = 11;
  std::memcpy(&bad[18], &tooMany, 4);
  Layer other;
  other.layer.Height = 33;
  EXPECT_THROW(ReadBytes(other.layer, bad), EReadError);
  EXPECT_EQ(other.layer.Height, 33);
}

// ---------------------------------------------------------------------------
// Files

TEST(CloudLayerFiles, TypesLayerCountsAndTheMaterialLibrary) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "clouds/white.tga", test::TgaBytes(4, 255, 255, 255, 128));
  WriteWholeFile(folder / "clouds/clouds.mat", test::MaterialSection("White", "clouds/white.tga"));
  WriteWholeFile(folder / "clouds/types.txt",
                 "section.begin\n   name = Cumulus\n   libmaterialname = White\n   season = 0\n"
                 "   maxweather = 300\nsection.end\n"
                 "section.begin\n   name = Storm\n   season = 9\nsection.end\n");
  WriteWholeFile(folder / "clouds/layer.txt",
                 "section.begin\n"
                 "   horizont = 500\n   fogdensity = 0.02\n"
                 "   materiallibraryinterface.loadfromfile = clouds/clouds.mat\n"
                 "   cloudscollection.loadfromfile = clouds/types.txt\n"
                 "   cloudscount : struct.begin\n      0 = 4\n      9 = many\n      x = 7\n      12 = 7\n"
                 "      5 = 5000\n   struct.end\n"
                 "   deltacreatetime : struct.begin\n      1 = 0.5\n   struct.end\n"
                 "section.end\n");
  Layer l;
  l.layer.LoadFromFile("clouds/layer.txt");
  EXPECT_EQ(l.layer.FileName, "clouds/layer.txt");
  EXPECT_TRUE(l.layer.Visible());
  EXPECT_EQ(l.layer.Horizont, 500);
  EXPECT_EQ(l.layer.Height, 100);
  EXPECT_FLOAT_EQ(l.layer.FogDensity, 0.02f);
  EXPECT_EQ(l.layer.MaterialLibraryFileName, "clouds/clouds.mat");
  EXPECT_NE(l.layer.MaterialLibraryInterface().FindLibMaterial("White"), nullptr);
  ASSERT_EQ(l.layer.CloudsCollection().Count(), 2);
  const TXCloudItem& cumulus = *l.layer.CloudsCollection().Items(0);
  EXPECT_EQ(cumulus.Name, "Cumulus");
  EXPECT_EQ(cumulus.MinWidth, 32);  // file defaults
  EXPECT_EQ(cumulus.MaxHeight, 1024);
  EXPECT_EQ(cumulus.Priority, 10);
  EXPECT_EQ(cumulus.MaxWeather, 99);
  EXPECT_EQ(l.layer.CloudsCollection().Items(1)->Season, 9);
  EXPECT_EQ(l.layer.CandidateList(0, 40), (std::vector<int32_t>{0}));
  EXPECT_EQ(l.layer.SpawnCount[0], 4);
  EXPECT_EQ(l.layer.SpawnCount[9], 20);    // unreadable
  EXPECT_EQ(l.layer.SpawnCount[1], 10);    // not in the file
  EXPECT_EQ(l.layer.SpawnCount[5], 1000);  // no pass spawns more than there are clouds
  EXPECT_EQ(l.layer.SpawnInterval[1], 0.5f);
  EXPECT_EQ(l.layer.SpawnInterval[0], 3);

  // Spawned clouds draw with the library's material.
  l.air.SetWeather(5);
  l.layer.ProgressFrame({1, 1});
  ASSERT_EQ(l.InUse(), 4);
  EXPECT_EQ(l.layer.Cloud(0)->Material().LibMaterial(), l.layer.MaterialLibraryInterface().FindLibMaterial("White"));
}

// ---------------------------------------------------------------------------
// Real pixels

// A cloud ahead of the camera is drawn in its colour and counted; one
// behind the camera is culled by the layer's frustum.
TEST(CloudLayerFrames, CloudsInTheLayersFrustumAreDrawn) {
  TKRTScene scene;
  auto* layer = scene.ObjectRoot().CreateChild<TXCloudsBlock>();
  layer->Reset();
  layer->FogDensity = 0;
  auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
  camera->SetPosition({10, 0, 20, 1});
  camera->SetDirection({0, 1, -0.2f, 0});  // looking up, a little toward -z
  TXColorTableInterface tables;
  tables.StaticTables().Add().CloudColor = PackColor(255, 0, 0, 255);
  tables.SetCurrTableInd(0);
  layer->ColorTableInterface = &tables;
  TXCloud& ahead = *layer->Cloud(0);
  ahead.SetVisible(true);
  ahead.Active = true;
  ahead.SizeA = ahead.SizeB = 400;
  ahead.SetPosition({0, 0, 0, 1});  // 100 straight above the camera
  ahead.SetDirection({0, 1, 0, 0});
  TXCloud& behind = *layer->Cloud(1);
  behind.SetVisible(true);
  behind.Active = true;
  behind.SetPosition({0, -300, 0, 1});

  TKRTMemoryViewer viewer;
  viewer.SetWidth(32);
  viewer.SetHeight(32);
  viewer.SetCamera(camera);
  viewer.Buffer().SetBackgroundColor(0);
  viewer.EnsureContext();
  viewer.Render();
  EXPECT_EQ(layer->RenderedClouds, 1);
  const std::array<int, 3> centre = test::Pixel(viewer, 16, 16);
  EXPECT_NEAR(centre[0], 255, 2);
  EXPECT_NEAR(centre[1], 0, 2);
}
