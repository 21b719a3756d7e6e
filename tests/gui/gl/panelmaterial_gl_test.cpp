// Panels set up from a layer file draw the material the file names as
// their background: the element set up (an empty container, as scripts
// make one before they set it up) and a layer nested in it both show their
// material's colour, not the colour that what was drawn before left
// current, and not the grey of a material that was never found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../support/ortho_fixture.h"
#include "../../support/temp_folder.h"
#include "gui/controls/button.h"
#include "gui/guiclasses.h"
#include "gui/layers/layer.h"
#include "gui/root/basecontrol.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

using namespace engine;

namespace {

using PanelMaterialGL = test::OrthoGLTest;

// A panel of 32 x 32 pixels in the material "back", holding a layer of
// 16 x 16 at its top left in the material "front".
const char kPanelFile[] =
    "section.begin\n"
    "   Width = 32\n"
    "   Height = 32\n"
    "   LogicWidth = 32\n"
    "   LogicHeight = 32\n"
    "   MaterialName = back\n"
    "   setup : struct.begin\n"
    "      * : struct.begin\n"
    "         name = inner\n"
    "         class = TXGuiLayer\n"
    "         setup : struct.begin\n"
    "            HAlign = halParentLeft\n"
    "            VAlign = valParentTop\n"
    "            Width = 16\n"
    "            Height = 16\n"
    "            LogicWidth = 16\n"
    "            LogicHeight = 16\n"
    "            MaterialName = front\n"
    "         struct.end\n"
    "      struct.end\n"
    "   struct.end\n"
    "section.end\n";

void ExpectColour(const uint8_t* p, int r, int g, int b, const char* where) {
  EXPECT_LE(std::abs(p[0] - r), 3) << where << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  EXPECT_LE(std::abs(p[1] - g), 3) << where << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  EXPECT_LE(std::abs(p[2] - b), 3) << where << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
}

}  // namespace

TEST_F(PanelMaterialGL, APanelAndTheLayerInItShowTheMaterialsTheirFileNames) {
  RegisterGuiClasses();
  TXButtonCollection collection;
  struct Plain {
    const char* name;
    TVector4f colour;
  };
  for (const Plain& plain : {Plain{"back", {0, 0, 1, 1}}, Plain{"front", {1, 0, 0, 1}}}) {
    TKRTLibMaterial* m = collection.MaterialLibrary()->Materials().AddItem();
    m->SetName(plain.name);
    m->Material().FrontProperties().Diffuse.SetColor(plain.colour);
    m->Material().SetMaterialOptions(1 << moNoLighting);
  }
  TXBaseControl root;
  root.SetButtonCollection(&collection);
  test::TempFolder folder;
  const std::string file = folder / "panel.lay";
  test::WriteWholeFile(file, kPanelFile);

  auto* panel = scene.ObjectRoot().CreateChild<TXGuiLayer>();
  ASSERT_TRUE(root.SetupElementFromFile(panel, file));
  ASSERT_EQ(panel->GetChildCount(), 1);
  const auto px = Frame();  // drawn with green current
  // Rows count from the bottom: the inner layer covers the top left.
  ExpectColour(Pixel(px, 8, 24), 255, 0, 0, "the inner layer");
  ExpectColour(Pixel(px, 24, 24), 0, 0, 255, "the panel, right of it");
  ExpectColour(Pixel(px, 8, 8), 0, 0, 255, "the panel, below it");
}
