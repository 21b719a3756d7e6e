// Framed backgrounds without drawing: the rectangles and texture steps of
// the nine parts, the material names kept in text records and copies, the
// offsets in binary records, and the texture phases of new panels.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "base/maths/seededrandom.h"
#include "gui/controls/background.h"
#include "render/materials/material.h"

using namespace engine;
using TPart = TXGuiBackground::TPart;

TEST(GuiBackground, PartRectanglesAndTextureSteps) {
  TXGuiBackground panel;
  panel.Width = 100;
  panel.Height = 50;
  panel.SideOffset = 2;
  panel.CornerOffset = 4;
  panel.TextureOffsetTileX = 0.25f;
  panel.TextureOffsetTileY = 0.5f;
  panel.TextureOffsetLeft = 0.125f;
  panel.TextureOffsetRight = 0;
  panel.TextureOffsetTop = 0.75f;
  panel.TextureOffsetBottom = 0;
  struct Case {
    TPart part;
    int tw, th;
    bool drawn;
    TXFramePart expected;
  };
  const Case cases[] = {
      // An untextured centre spans its texture once; a textured one tiles.
      {TPart::fpTile, 0, 0, true, {0, 0, 100, 50, 0.25f, 0.5f, 100, 50}},
      {TPart::fpTile, 64, 64, true, {0, 0, 100, 50, 0.25f, 0.5f, 64, 64}},
      // Strips: their texture's thickness, reaching out by SideOffset;
      // untextured ones are one unit thick.
      {TPart::fpLeft, 8, 32, true, {-2, 0, 6, 50, 0, 0.125f, 8, 32}},
      {TPart::fpLeft, 0, 0, true, {-2, 0, -1, 50, 0, 0.125f, 1, 50}},
      {TPart::fpRight, 8, 32, true, {94, 0, 102, 50, 0, 0, 8, 32}},
      {TPart::fpTop, 32, 8, true, {0, -2, 100, 6, 0.75f, 0, 32, 8}},
      {TPart::fpBottom, 32, 8, true, {0, 44, 100, 52, 0, 0, 32, 8}},
      {TPart::fpBottom, 0, 0, true, {0, 51, 100, 52, 0, 0, 100, 1}},
      // Corners at their texture's size, CornerOffset outside; untextured
      // corners are not drawn.
      {TPart::fpCornerLT, 16, 16, true, {-4, -4, 12, 12, 0, 0, 16, 16}},
      {TPart::fpCornerRT, 16, 16, true, {88, -4, 104, 12, 0, 0, 16, 16}},
      {TPart::fpCornerRB, 16, 16, true, {88, 38, 104, 54, 0, 0, 16, 16}},
      {TPart::fpCornerLB, 16, 16, true, {-4, 38, 12, 54, 0, 0, 16, 16}},
      {TPart::fpCornerRB, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    TXFramePart p;
    const bool drawn = panel.PartLayout(c.part, c.tw, c.th, p);
    const std::string what = "part " + std::to_string(int(c.part)) + " at " + std::to_string(c.tw);
    ASSERT_EQ(drawn, c.drawn) << what;
    if (!drawn) continue;
    const TXFramePart& e = c.expected;
    EXPECT_EQ((std::vector<float>{p.X1, p.Y1, p.X2, p.Y2, p.S, p.T, p.StepWidth, p.StepHeight}),
              (std::vector<float>{e.X1, e.Y1, e.X2, e.Y2, e.S, e.T, e.StepWidth, e.StepHeight}))
        << what;
  }
  // A part without area is not drawn.
  panel.Width = 0;
  TXFramePart p;
  EXPECT_FALSE(panel.PartLayout(TPart::fpTop, 32, 8, p));
}

TEST(GuiBackground, MaterialNamesInTextRecordsAndCopies) {
  TXGuiBackground panel;
  const char* keys[] = {"MatSideLeft", "MatSideRight", "MatSideTop",  "MatSideBottom", "MatCornerLT",
                        "MatCornerRT", "MatCornerLB",  "MatCornerRB", "MatTile"};
  // Side numbers as scripts give them.
  const std::pair<int, const char*> sides[] = {{1, "left"},      {3, "right"},     {2, "top"},
                                               {4, "bottom"},    {-1, "cornerLT"}, {-2, "cornerRT"},
                                               {-4, "cornerLB"}, {-3, "cornerRB"}, {0, "tile"}};
  for (const auto& [side, name] : sides) panel.MaterialBySide(side)->SetLibMaterialName(name);
  EXPECT_EQ(panel.MaterialBySide(5), nullptr);
  EXPECT_EQ(panel.MaterialBySide(-5), nullptr);
  panel.SideOffset = 3;
  panel.CornerOffset = -2;
  TKRTParserEx document;
  TKRTParserStruct* node = document.AddSection();
  panel.SaveToParser(node);
  std::set<std::string> frames;
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(node->ReadString(keys[i], "?"), sides[i].second) << keys[i];
    if (i < 8) frames.insert(node->ReadString(keys[i], ""));
  }
  EXPECT_EQ(frames.size(), 8u);
  EXPECT_EQ(node->ReadInteger("SideOffset", 0), 3);
  EXPECT_EQ(node->ReadInteger("CornerOffset", 0), -2);

  // Read back over a fresh panel, and with reset over one that had names.
  TXGuiBackground loaded;
  loaded.LoadFromParser(node, false);
  for (const auto& [side, name] : sides) EXPECT_EQ(loaded.MaterialBySide(side)->LibMaterialName(), name);
  TKRTParserEx partial;
  TKRTParserStruct* only = partial.AddSection();
  only->WriteString("MatTile", "stone");
  loaded.LoadFromParser(only, true);
  EXPECT_EQ(loaded.MatTile().LibMaterialName(), "stone");
  EXPECT_EQ(loaded.MatCornerRB().LibMaterialName(), "");
  EXPECT_EQ(loaded.SideOffset, 0);

  // A copy takes names and offsets, not the texture phases.
  TXGuiBackground copy;
  const float phase = copy.TextureOffsetLeft;
  copy.Assign(&panel);
  for (const auto& [side, name] : sides) EXPECT_EQ(copy.MaterialBySide(side)->LibMaterialName(), name);
  EXPECT_EQ(copy.SideOffset, 3);
  EXPECT_EQ(copy.CornerOffset, -2);
  EXPECT_EQ(copy.TextureOffsetLeft, phase);
}

TEST(GuiBackground, OffsetsInBinaryRecordsAndRandomTexturePhases) {
  TXGuiBackground panel;
  panel.SideOffset = 5;
  panel.CornerOffset = 9;
  panel.Width = 33;
  TMemoryStream stream;
  panel.SaveToStream(&stream);
  stream.SetPosition(0);
  TXGuiBackground loaded;
  loaded.LoadFromStream(&stream);
  EXPECT_EQ(loaded.SideOffset, 5);
  EXPECT_EQ(loaded.CornerOffset, 9);
  EXPECT_EQ(loaded.Width, 33);
  EXPECT_EQ(stream.Position(), stream.Size());

  // Phases come from the cosmetic generator, in [0, 1), different for two
  // panels made one after the other; the seeded game generators are not
  // touched.
  TCosmeticRandomScope seeded(1234);
  TXGuiBackground a, b;
  const float pa[] = {a.TextureOffsetLeft,   a.TextureOffsetRight, a.TextureOffsetTop,
                      a.TextureOffsetBottom, a.TextureOffsetTileX, a.TextureOffsetTileY};
  const float pb[] = {b.TextureOffsetLeft,   b.TextureOffsetRight, b.TextureOffsetTop,
                      b.TextureOffsetBottom, b.TextureOffsetTileX, b.TextureOffsetTileY};
  for (float v : pa) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
  EXPECT_NE(std::vector<float>(std::begin(pa), std::end(pa)), std::vector<float>(std::begin(pb), std::end(pb)));
}
