// The aiming arrow: its frame and heading, the heights of its vertices, the
// outline and the textured strip it draws, and its setup file.
#include "gui/brushes/arrowbrush.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../../support/temp_folder.h"
#include "content/materialinterface.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

namespace engine::test {

namespace {

// The text names the case or vertex in a failure, since most callers compare many points in a
// loop.
void ExpectNear(const TVec3f& got, const TVec3f& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// ComputeFrame comes last because it works from the four points set before it. Where start and end
// differ, the direction points have no say in the frame, so callers pass {} for them.
void Points(TXArrowBrush& arrow, TVec3f start, TVec3f end, TVec3f dirStart, TVec3f dirEnd) {
  arrow.StartPosition().SetAsAffine(start);
  arrow.EndPosition().SetAsAffine(end);
  arrow.DirectionStart().SetAsAffine(dirStart);
  arrow.DirectionEnd().SetAsAffine(dirEnd);
  arrow.ComputeFrame();
}

}  // namespace

// Each row gives the four points, then the unit direction and the angle in degrees expected of
// them. The angle falls as the heading turns from +x towards +z: +x gives 180, +z gives 90, -z
// gives 270. At -x, where the range wraps, the result must be 360. The last row drops the height
// before normalizing: (3, 4, 0) gives (1, 0, 0), not (0.6, 0.8, 0).
TEST(ArrowBrush, TheFrameFallsBackOnTheDirectionPointsAndTheAngleRunsToThreeSixty) {
  struct Case {
    const char* what;
    TVec3f start, end, dirStart, dirEnd;
    TVec3f direction;
    float angle;
  } cases[] = {
      {"start on end: along the direction points", {2, 0, 2}, {2, 0, 2}, {0, 0, 0}, {0, 0, 3}, {0, 0, 1}, 90},
      {"every point equal: along +x", {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {1, 0, 0}, 180},
      {"head-on along +x", {0, 0, 0}, {5, 0, 0}, {}, {}, {1, 0, 0}, 180},
      {"head-on along -x: 360, not 0", {5, 0, 0}, {0, 0, 0}, {}, {}, {-1, 0, 0}, 360},
      {"along +z", {0, 0, 0}, {0, 0, 5}, {}, {}, {0, 0, 1}, 90},
      {"along -z", {0, 0, 5}, {0, 0, 0}, {}, {}, {0, 0, -1}, 270},
      {"the height leaves the ground direction", {0, 0, 0}, {3, 4, 0}, {}, {}, {1, 0, 0}, 180},
  };
  for (const Case& c : cases) {
    TXArrowBrush arrow;
    Points(arrow, c.start, c.end, c.dirStart, c.dirEnd);
    ExpectNear(arrow.FrameDirection(), c.direction, c.what);
    EXPECT_NEAR(arrow.Angle(), c.angle, 1e-3f) << c.what;
  }

  // Start on end with the direction points set: a shaft of no length whose
  // head points along DirectionEnd - DirectionStart, and a strip of no length.
  TXArrowBrush arrow;
  Points(arrow, {2, 0, 2}, {2, 0, 2}, {0, 0, 0}, {0, 0, 3});
  const auto outline = arrow.OutlinePoints();
  ExpectNear(outline[5], {2, 0, 2.3f}, "the tip lies ArrowHeight along +z");
  // With the heading along +z the side vector is -x, so outline point 2, which lies 0.05 to the
  // side of the shaft's middle, has x = 2 - 0.05.
  ExpectNear(outline[2], {2 - 0.05f, 0, 2}, "the middle of the shaft lies on the start");
  // Even indices are the right vertices of the rows. With no length to advance along, rows 1 to 4
  // must fall on row 0.
  for (const auto& column : arrow.StripColumns())
    for (int j = 1; j <= 4; ++j) ExpectNear(column[size_t(2 * j)].Point, column[0].Point, "no length");
}

// The ground is asked for in (x, -z), while vertices hold z. The arrow lies at z = 2, away from
// the axis, so that a lost sign or swapped arguments show in the heights.
TEST(ArrowBrush, HeightsComeFromTheCallbackWithXAndNegatedZ) {
  TXArrowBrush arrow;
  Points(arrow, {1, 0, 2}, {5, 0, 2}, {}, {});
  for (const TVec3f& p : arrow.OutlinePoints()) EXPECT_EQ(p.y, 0) << "without a callback the ground lies at 0";

  // A ground that tells x from -z: a swap gives other heights.
  std::vector<std::pair<float, float>> asked;
  arrow.OnGetLineNode = [&](float& height, float x, float negZ) {
    asked.emplace_back(x, negZ);
    height = 10 * x + negZ;
  };
  const auto outline = arrow.OutlinePoints();
  // One call for each outline point, the closing one included. This is an ASSERT because the loop
  // below indexes asked by outline point.
  ASSERT_EQ(asked.size(), 11u);
  for (size_t i = 0; i < outline.size(); ++i) {
    EXPECT_FLOAT_EQ(asked[i].first, outline[i].x);
    EXPECT_FLOAT_EQ(asked[i].second, -outline[i].z);
    // Point 0 lies at x = 1.05, z = 2, so its height is 10.5 - 2 = 8.5. Swapped arguments would
    // give -20 + 1.05 = -18.95.
    EXPECT_FLOAT_EQ(outline[i].y, 10 * outline[i].x - outline[i].z) << i;
  }
  // The game manager's ground event is handed the same arguments.
  arrow.OnGetLineNode = nullptr;
  // The callback was cleared first, so these heights can come only from the function set here.
  arrow.SetGroundHeight([](float x, float negZ) { return 10 * x + negZ; });
  EXPECT_FLOAT_EQ(arrow.OutlinePoints()[0].y, 10 * 1.05f - 2);

  asked.clear();
  arrow.OnGetLineNode = [&](float& height, float x, float negZ) {
    asked.emplace_back(x, negZ);
    height = 99;
  };
  // Intersected puts every vertex at ZOffset. The function given to SetGroundHeight is still set
  // and the callback would answer 99, so a height of 0.7 throughout shows that neither is used.
  arrow.Intersected = true;
  arrow.ZOffset = 0.7f;
  for (const TVec3f& p : arrow.OutlinePoints()) EXPECT_FLOAT_EQ(p.y, 0.7f);
  for (const auto& column : arrow.StripColumns())
    for (const TXArrowStripVertex& v : column) EXPECT_FLOAT_EQ(v.Point.y, 0.7f);
  EXPECT_TRUE(asked.empty()) << "Intersected asks no callback";
}

TEST(ArrowBrush, TheOutlineAndTheTexturedStrip) {
  TXArrowBrush arrow;
  Points(arrow, {0, 0, 0}, {4, 0, 0}, {}, {});
  // Along +x the side vector is +z.
  ExpectNear(arrow.FrameSide(), {0, 0, 1}, "side");
  // The points run once round the arrow: the notch 0.05 ahead of the start, the +z edge of the
  // shaft, the barb 0.05 behind the end, the tip at 4 + 0.3, then back along the -z edge. The last
  // point repeats the first to close the line.
  const TVec3f want[11] = {{0.05f, 0, 0},    {0, 0, 0.05f},  {2, 0, 0.05f},     {4, 0, 0.05f},
                           {3.95f, 0, 0.1f}, {4.3f, 0, 0},   {3.95f, 0, -0.1f}, {4, 0, -0.05f},
                           {2, 0, -0.05f},   {0, 0, -0.05f}, {0.05f, 0, 0}};
  const auto outline = arrow.OutlinePoints();
  for (size_t i = 0; i < 11; ++i) ExpectNear(outline[i], want[i], "outline point " + std::to_string(i));

  // Four columns of five rows, each row a (right, left) pair a quarter of
  // the width apart, advancing a quarter of the length.
  arrow.ArrowMaterialWidth = 2;
  // With width 2 the strip covers z from -1 to 1: column 0 spans -1 to -0.5 and column 3 spans 0.5
  // to 1. The length is 4, so row j lies at x = j, and the last row ends at the end point, not at
  // the tip.
  const auto columns = arrow.StripColumns();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      const TXArrowStripVertex& right = columns[size_t(i)][size_t(2 * j)];
      const TXArrowStripVertex& left = columns[size_t(i)][size_t(2 * j + 1)];
      const std::string at = "column " + std::to_string(i) + " row " + std::to_string(j);
      ExpectNear(left.Point, {float(j), 0, -1 + 0.5f * float(i)}, at);
      ExpectNear(right.Point, {float(j), 0, -0.5f + 0.5f * float(i)}, at);
      // Neighbouring columns agree on S at their common edge: the right of column 0 and the left
      // of column 1 both have 0.25. One texture thus runs unbroken across the strip, and T goes
      // from 0 at the start to 1 at the end.
      EXPECT_FLOAT_EQ(right.S, float(i + 1) / 4) << at;
      EXPECT_FLOAT_EQ(left.S, float(i) / 4) << at;
      EXPECT_FLOAT_EQ(right.T, float(j) / 4) << at;
      EXPECT_FLOAT_EQ(left.T, float(j) / 4) << at;
    }
  }
}

// The strip is drawn only when Procedural is off, a library is set and the name is found in it.
// The steps below meet these conditions one at a time, and the outline remains until the last is
// met.
TEST(ArrowBrush, TheStripNeedsAMaterialTheLibraryHasAndBlendsItsAlpha) {
  TXMaterialLibraryInterface library;
  TKRTLibMaterial* material = library.AddMaterialWithoutImage("ArrowStrip");
  ASSERT_NE(material, nullptr);
  material->Material().FrontProperties().Diffuse.SetColor({0.2f, 0.4f, 0.6f, 0.8f});
  TXArrowBrush arrow;
  EXPECT_TRUE(arrow.DrawsOutline()) << "procedural by default";
  arrow.SetProcedural(false);
  EXPECT_TRUE(arrow.DrawsOutline()) << "no library, no material";
  arrow.SetMaterialLibrary(&library);
  arrow.SetMaterialName("Missing");
  EXPECT_TRUE(arrow.DrawsOutline()) << "a material the library lacks";
  arrow.SetMaterialName("ArrowStrip");
  EXPECT_EQ(arrow.FoundMaterial(), material);
  arrow.SetMaterialName("ARROWSTRIP");
  // The stored spelling stays that of the first call, and the material found by it remains in use.
  EXPECT_EQ(arrow.MaterialName(), "ArrowStrip") << "the same name in other case changes nothing";
  EXPECT_FALSE(arrow.DrawsOutline());
  arrow.BlendMode = true;
  arrow.Blend = 0.5f;
  const TVector4f color = arrow.StripColor();
  EXPECT_FLOAT_EQ(color.x, 0.2f);
  // 0.8 * 0.5 = 0.4. Blend leaves the red component at 0.2.
  EXPECT_FLOAT_EQ(color.w, 0.4f) << "the material's alpha times Blend";
}

// The arrow is declared outside the inner block so that it outlives the library. It must drop its
// pointer when the library is destroyed, and then draws the outline although Procedural is still
// off.
TEST(ArrowBrush, TheLibraryGoingAwayLeavesTheArrowWithout) {
  TXArrowBrush arrow;
  {
    TXMaterialLibraryInterface library;
    library.AddMaterialWithoutImage("ArrowStrip");
    arrow.SetMaterialLibrary(&library);
    arrow.SetMaterialName("ArrowStrip");
    arrow.SetProcedural(false);
    EXPECT_FALSE(arrow.DrawsOutline());
  }
  EXPECT_EQ(arrow.MaterialLibrary(), nullptr);
  EXPECT_TRUE(arrow.DrawsOutline());
}

TEST(ArrowBrush, TheSetupFileGivesEveryKeyWithItsDefault) {
  TempFolder folder;
  const std::string full = folder / "arrow.cfg", partial = folder / "partial.cfg", empty = folder / "empty.cfg";
  // The numbers differ from one another, so a key stored in the wrong field is noticed. Each
  // temporary stream closes at the end of its statement, which puts the whole file on disk before
  // it is loaded.
  std::ofstream(full) << "section.begin\n   ArrowWidth = 0.4\n   ArrowHeight = 0.9\n   ArrowThickBase = 0.11\n"
                         "   ArrowThickMiddle = 0.12\n   ArrowThickTop = 0.13\n   ArrowMaterialWidth = 1.5\n"
                         "   ArrowOffsetBase = 0.21\n   ArrowOffsetTop = 0.22\n   Procedural = False\n"
                         "   MaterialName = ArrowStrip\n   LineSetup : struct.begin\n      LineWidth = 3\n"
                         "   struct.end\nsection.end\n";
  std::ofstream(partial) << "section.begin\n   ArrowWidth = 0.5\nsection.end\n";
  std::ofstream(empty) << "// no section\n";

  TXArrowBrush arrow;
  arrow.LoadFromFile(full);
  EXPECT_FLOAT_EQ(arrow.ArrowWidth, 0.4f);
  EXPECT_FLOAT_EQ(arrow.ArrowHeight, 0.9f);
  EXPECT_FLOAT_EQ(arrow.ArrowThickBase, 0.11f);
  EXPECT_FLOAT_EQ(arrow.ArrowThickMiddle, 0.12f);
  EXPECT_FLOAT_EQ(arrow.ArrowThickTop, 0.13f);
  EXPECT_FLOAT_EQ(arrow.ArrowMaterialWidth, 1.5f);
  EXPECT_FLOAT_EQ(arrow.ArrowOffsetBase, 0.21f);
  EXPECT_FLOAT_EQ(arrow.ArrowOffsetTop, 0.22f);
  EXPECT_FALSE(arrow.Procedural());
  EXPECT_EQ(arrow.MaterialName(), "ArrowStrip");
  EXPECT_FLOAT_EQ(arrow.LineStyle().LineWidth(), 3);

  // A file without a section, or none at all, changes nothing.
  arrow.LoadFromFile(empty);
  // A missing file must not throw either, since nothing here catches an exception.
  arrow.LoadFromFile(folder / "missing.cfg");
  arrow.LoadFromParser(nullptr);
  EXPECT_FLOAT_EQ(arrow.ArrowWidth, 0.4f);
  EXPECT_EQ(arrow.MaterialName(), "ArrowStrip");

  // Missing keys take their defaults, not the values before.
  arrow.LoadFromFile(partial);
  // Only ArrowWidth is in this file. ArrowHeight, for one, goes from the 0.9 loaded earlier back
  // to 0.3, and the material name becomes empty again.
  EXPECT_FLOAT_EQ(arrow.ArrowWidth, 0.5f);
  EXPECT_FLOAT_EQ(arrow.ArrowHeight, 0.3f);
  EXPECT_FLOAT_EQ(arrow.ArrowThickBase, 0.05f);
  EXPECT_FLOAT_EQ(arrow.ArrowMaterialWidth, 1);
  EXPECT_FLOAT_EQ(arrow.ArrowOffsetTop, 0.05f);
  EXPECT_TRUE(arrow.Procedural());
  EXPECT_EQ(arrow.MaterialName(), "");
  // The outline's default colour.
  TXArrowBrush fresh;
  // A new arrow is used because the other one has already loaded a LineSetup block.
  EXPECT_EQ(fresh.LineStyle().LineColor().Color().x, 1);
  EXPECT_EQ(fresh.LineStyle().LineColor().Color().y, 1);
  EXPECT_EQ(fresh.LineStyle().LineColor().Color().z, 0);
}

}  // namespace engine::test
