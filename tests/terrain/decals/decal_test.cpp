// The ground decal without drawing: the draped grid over a height field,
// the texture matrix, the season material and the binary record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "../../support/temp_folder.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/maths/vectorgeometry.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/heightfield/heightfieldmesh.h"

using namespace engine;
using namespace engine::test;

namespace {

// A plane rising half a unit per unit along x and falling a quarter per
// unit along z: in the height field's map frame, y is minus world z.
float Slope(float x, float z) { return 0.5f * x - 0.25f * z; }

class DecalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    field.SetOnGetHeight([](float x, float y, float& z, TVector4f&, TTexPoint&) { z = Slope(x, -y); });
    decal.HeightField = &field;
    decal.SetPosition({10.5f, 0, 20.5f, 1});
  }
  TXHeightField field;
  TXDecal decal;
  TXDecalGrid grid;
};

TVec3f Unit(TVec3f v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

}  // namespace

// ---------------------------------------------------------------------------
// The draped grid

TEST_F(DecalTest, TheGridCoversTheRectangleAndOneUnitBeyond) {
  struct Case {
    const char* what;
    float width, height;
    TVec3f scale;
    int32_t firstColumn, columns, firstRow, rows;
  } cases[] = {
      {"4 x 4", 4, 4, {1, 1, 0}, 8, 6, 18, 6},
      // A scale of 0 leaves that side unscaled.
      {"scale x 0", 4, 4, {0, 1, 0}, 8, 6, 18, 6},
      {"scaled 2 x 0.5", 4, 4, {2, 0.5f, 0}, 6, 10, 19, 4},
      {"1 x 1", 1, 1, {1, 1, 0}, 10, 3, 20, 3},
  };
  for (const Case& c : cases) {
    decal.SetWidth(c.width);
    decal.SetHeight(c.height);
    decal.SetDecalScale(c.scale);
    ASSERT_TRUE(decal.DrapeGrid(grid)) << c.what;
    EXPECT_EQ(grid.FirstColumn, c.firstColumn) << c.what;
    EXPECT_EQ(grid.Columns, c.columns) << c.what;
    EXPECT_EQ(grid.FirstRow, c.firstRow) << c.what;
    EXPECT_EQ(grid.Rows, c.rows) << c.what;
    EXPECT_EQ(grid.Points.size(), size_t(c.columns * c.rows)) << c.what;
  }
}

TEST_F(DecalTest, PointsFollowTheGroundEpsilonAbove) {
  decal.SetEpsilon(0.2f);
  ASSERT_TRUE(decal.DrapeGrid(grid));
  ASSERT_EQ(grid.Points.size(), 36u);
  for (int32_t r = 0; r < grid.Rows; ++r)
    for (int32_t c = 0; c < grid.Columns; ++c) {
      const float x = float(8 + c), z = float(18 + r);
      const size_t i = size_t(r * grid.Columns + c);
      EXPECT_FLOAT_EQ(grid.Points[i].x, x);
      EXPECT_FLOAT_EQ(grid.Points[i].z, z);
      EXPECT_NEAR(grid.Points[i].y, Slope(x, z) + 0.2f, 1e-5f) << x << ", " << z;
      // The normal from the neighbours' heights; swapped or unnegated map
      // coordinates would tilt it the other way.
      const TVec3f n = Unit({Slope(x - 1, z) - Slope(x + 1, z), 1, Slope(x, z - 1) - Slope(x, z + 1)});
      EXPECT_NEAR(grid.Normals[i].x, n.x, 1e-5f);
      EXPECT_NEAR(grid.Normals[i].y, n.y, 1e-5f);
      EXPECT_NEAR(grid.Normals[i].z, n.z, 1e-5f);
      // The rectangle 8.5 .. 12.5 x 18.5 .. 22.5 maps to 0 .. 1.
      EXPECT_NEAR(grid.TexCoords[i].x, (x - 8.5f) / 4, 1e-6f);
      EXPECT_NEAR(grid.TexCoords[i].y, (z - 18.5f) / 4, 1e-6f);
    }
  // The ground centre: the middle point's height under the position.
  EXPECT_FLOAT_EQ(decal.GroundCenter().x, 10.5f);
  EXPECT_NEAR(decal.GroundCenter().y, Slope(11, 21) + 0.2f, 1e-5f);
  EXPECT_FLOAT_EQ(decal.GroundCenter().z, 20.5f);
  TVector4f extents;
  decal.GetHalfExtentsUnscaled(extents);
  EXPECT_FLOAT_EQ(extents.x, 2);
  EXPECT_FLOAT_EQ(extents.y, decal.GroundCenter().y);
  EXPECT_FLOAT_EQ(extents.z, 2);
}

TEST_F(DecalTest, MovingOrReshapingDrapesAgain) {
  decal.ClearStructureChanged();
  decal.SetPosition({3, 0, 4, 1});
  EXPECT_TRUE(decal.HasChange(TKRTObjectChange::ocStructure));
  decal.ClearStructureChanged();
  decal.SetTexRollAngle(30);
  EXPECT_TRUE(decal.HasChange(TKRTObjectChange::ocStructure));
}

TEST_F(DecalTest, SizesThatCannotBeDrapedDrawNothingAndAreLoggedOnce) {
  static TempFolder logFolder;
  LogSettings().LogFileEnabled = true;
  LogSettings().LogFileRoot = false;
  SetLogSaveFolderProvider([] { return logFolder.Path(); });
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float width, x;
  } cases[] = {{"1e30 wide", 1e30f, 10.5f},  {"1025 wide", 1025, 10.5f}, {"infinite", inf, 10.5f},
               {"not a number", nan, 10.5f}, {"far away", 4, 1e20f},     {"at nan", 4, nan}};
  for (const Case& c : cases) {
    decal.Name = c.what;
    decal.SetWidth(c.width);
    decal.SetPosition({c.x, 0, 20.5f, 1});
    EXPECT_FALSE(decal.DrapeGrid(grid)) << c.what;
    EXPECT_FALSE(decal.DrapeGrid(grid)) << c.what;
    EXPECT_TRUE(grid.Points.empty()) << c.what;
    decal.SetWidth(4);
    decal.SetPosition({10.5f, 0, 20.5f, 1});
    EXPECT_TRUE(decal.DrapeGrid(grid)) << c.what;
  }
  // The widest grid still drawn.
  decal.SetWidth(1022);
  decal.SetPosition({0.5f, 0, 20.5f, 1});
  ASSERT_TRUE(decal.DrapeGrid(grid));
  EXPECT_EQ(grid.Columns, 1024);
  // Without a height field there is nothing to drape over (and nothing to
  // log).
  decal.HeightField = nullptr;
  EXPECT_FALSE(decal.DrapeGrid(grid));

  const std::string logPath = LogFilePath();
  CloseLogFile();
  LogSettings().LogFileEnabled = false;
  const std::string log = ReadWholeFile(logPath);
  for (const Case& c : cases) {
    const size_t first = log.find("Decal " + std::string(c.what) + ":");
    EXPECT_NE(first, std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(log.find("Decal " + std::string(c.what) + ":", first + 1), std::string::npos) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Texture matrix

TEST(DecalTexture, OffsetAndRollComeInTheOrderTheSwitchSays) {
  // Where the texture coordinate (u, v) of a point lands.
  auto at = [](const TXDecal& d, float u, float v) {
    const TMat4f m = d.TextureMatrix();
    return Vec4fTransform(TVector4f{u, v, 1, 1}, m);
  };
  TXDecal decal;
  // Every switch off: the identity.
  EXPECT_EQ(std::memcmp(decal.TextureMatrix().data(), IdentityMat4f.data(), sizeof(TMat4f)), 0);
  decal.TexRotateEnable = decal.TexOffsetEnable = true;
  decal.SetTexRollAngle(90);
  decal.TexOffset = {0.25f, 0, 0};
  struct Case {
    bool byRotate;
    float u, v;
  } cases[] = {
      // The offset first: (0, 0) turns about the centre to (1, 0), then
      // moves by the offset.
      {false, 1.25f, 0},
      // The roll first: (0, 0) moves to (0.25, 0), then turns to (1, 0.25).
      {true, 1, 0.25f},
  };
  for (const Case& c : cases) {
    decal.TexOffsetByRotate = c.byRotate;
    const TVector4f t = at(decal, 0, 0);
    EXPECT_NEAR(t.x, c.u, 1e-6f) << c.byRotate;
    EXPECT_NEAR(t.y, c.v, 1e-6f) << c.byRotate;
    EXPECT_NEAR(t.z, 1, 1e-6f) << c.byRotate;
  }
  // The scale, applied to the coordinate first, zeroes the third one.
  decal.TexRotateEnable = decal.TexOffsetEnable = false;
  decal.TexScaleEnable = true;
  decal.TexScale = {2, 3, 7};
  const TVector4f t = at(decal, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(t.x, 1);
  EXPECT_FLOAT_EQ(t.y, 0.75f);
  EXPECT_FLOAT_EQ(t.z, 0);
  EXPECT_FLOAT_EQ(t.w, 1);
}

// ---------------------------------------------------------------------------
// Season material

namespace {

struct WinterMap : IXDecalMap {
  TXSeasonSet set;
  const TXSeasonSet* CurrentSeasonSet() const override { return &set; }
};

}  // namespace

TEST(DecalSeason, AnEmptySeasonNameKeepsTheMaterialInUse) {
  TXDecal decal;
  decal.Material().SetLibMaterialName("Road");
  decal.WinterLibMaterialName = "SnowyRoad";
  decal.AutumnLibMaterialName = "MuddyRoad";
  // Without a manager the season is not asked.
  EXPECT_EQ(decal.SeasonLibMaterialName(), "Road");
  TXDecalManager manager;
  WinterMap map;
  decal.DecalManager = &manager;
  EXPECT_EQ(decal.SeasonLibMaterialName(), "Road");  // no map: summer, which has no name
  manager.Map = &map;
  map.set.SetDefaultIndex(TXSeasonType::stWinter);
  EXPECT_EQ(decal.SeasonLibMaterialName(), "SnowyRoad");
  map.set.SetDefaultIndex(TXSeasonType::stAutumn);
  EXPECT_EQ(decal.SeasonLibMaterialName(), "MuddyRoad");
  decal.WinterLibMaterialName.clear();
  map.set.SetDefaultIndex(TXSeasonType::stWinter);
  EXPECT_EQ(decal.SeasonLibMaterialName(), "Road");
  decal.ApplySeasonMaterial();
  EXPECT_EQ(decal.Material().LibMaterialName(), "Road");
  decal.DecalManager = nullptr;
}

// ---------------------------------------------------------------------------
// Record

namespace {

std::string Bytes(const TXDecal& decal) {
  TMemoryStream stream;
  decal.WriteToStream(&stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

void Fill(TXDecal& d) {
  d.SetWidth(6.5f);
  d.SetHeight(2.25f);
  d.SetPosition({-3.5f, 4.75f, 12.125f, 1});
  d.TexOffset = {0.125f, -0.5f, 9};
  d.SetDecalScale({1.5f, 0.75f, 3});
  d.TexScale = {2, 4, 5};
  d.SetTexRollAngle(33);
  d.SetEpsilon(0.05f);
  d.TexRotateEnable = true;
  d.TexOffsetByRotate = true;
  d.Selected = true;
  d.SelectionColor = {0.25f, 0.5f, 0.75f, 1};
  d.Material().SetLibMaterialName("Scorch");
  d.Name = "Crater";
  d.SummerLibMaterialName = "ScorchSummer";
  d.WinterLibMaterialName = "ScorchSnow";
}

}  // namespace

TEST(DecalRecord, WrittenReadAndWrittenAgainIsTheSameAndKeepsPositionY) {
  TXDecal source;
  Fill(source);
  const std::string first = Bytes(source);
  // Twelve singles, five switches, four colour singles, six texts.
  EXPECT_EQ(first.size(), size_t(TXDecal::MinRecordSize) + 6 + 6 + 12 + 10);
  TXDecal copy;
  copy.SetPosition({0, -7, 0, 1});
  TMemoryStream stream;
  stream.WriteBuffer(first.data(), int64_t(first.size()));
  stream.SetPosition(0);
  copy.ReadFromStream(&stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(Bytes(copy), first);
  EXPECT_FLOAT_EQ(copy.Position().Y(), -7);
  EXPECT_FLOAT_EQ(copy.Position().X(), -3.5f);
  EXPECT_FLOAT_EQ(copy.Position().Z(), 12.125f);
  EXPECT_FLOAT_EQ(copy.Width(), 6.5f);
  EXPECT_FLOAT_EQ(copy.TexRollAngle(), 33);
  EXPECT_TRUE(copy.TexRotateEnable && copy.TexOffsetByRotate && copy.Selected);
  EXPECT_FALSE(copy.TexScaleEnable || copy.TexOffsetEnable);
  EXPECT_EQ(copy.Material().LibMaterialName(), "Scorch");
  EXPECT_EQ(copy.Name, "Crater");
  EXPECT_EQ(copy.WinterLibMaterialName, "ScorchSnow");
  EXPECT_TRUE(copy.AutumnLibMaterialName.empty());
  // Third components are not stored.
  EXPECT_FLOAT_EQ(copy.DecalScale().z, 0);
  EXPECT_FLOAT_EQ(copy.TexScale.z, 0);
}

TEST(DecalRecord, ATruncatedRecordRaisesAndChangesNothing) {
  TXDecal source;
  Fill(source);
  const std::string bytes = Bytes(source);
  // Inside the fixed part, and inside the first text's characters (its
  // length is read: 69 fixed bytes and 4 length bytes).
  for (size_t cut : {size_t(10), size_t(60), size_t(69 + 4 + 3)}) {
    TXDecal decal;
    decal.Name = "Kept";
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(cut));
    stream.SetPosition(0);
    EXPECT_THROW(decal.ReadFromStream(&stream), EReadError) << cut;
    EXPECT_EQ(decal.Name, "Kept") << cut;
    EXPECT_FLOAT_EQ(decal.Width(), 4) << cut;
  }
  TXDecal decal;
  decal.ReadFromStream(nullptr);  // nothing
  decal.WriteToStream(nullptr);
}
