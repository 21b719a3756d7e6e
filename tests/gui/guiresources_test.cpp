// The GUI's collections as the resource configuration owns them: the
// sample's button definitions and their materials, its bitmap and wide
// fonts load through the configuration's keys (a name that finds no file
// leaves what was loaded), a reset empties them, the wide fonts take the
// wide table's characters, the sample layer file builds its panel from
// them, and layer files find the GUI's classes by name in every scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "content/materialinterface.h"
#include "content/tables/texttables.h"
#include "gui/controls/button.h"
#include "gui/fonts/fonts.h"
#include "gui/guiclasses.h"
#include "gui/guiresources.h"
#include "gui/layers/layer.h"
#include "project/resource.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "scene/gui/guistate.h"
#include "scene/text/bitmapfont.h"
#include "scene/tree/scene.h"
#include "tests/support/test_paths.h"

using namespace engine;

namespace {

// Runs in the sample game folder, as the engine does.
class GuiResources : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGuiClasses();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(ENGINE_SOURCE_DIR) / "samples");
    resource = std::make_unique<TXResource>(nullptr);
    resource->DirPath = ".\\data\\";
  }
  void TearDown() override {
    resource.reset();
    std::filesystem::current_path(previous_);
  }
  TXButtonCollection& Buttons() { return *ResourceButtonCollection(*resource); }
  int32_t Materials() { return Buttons().MaterialLibraryInterface().CountMaterials(); }

  std::unique_ptr<TXResource> resource;

 private:
  std::filesystem::path previous_;
};

}  // namespace

// The sample GUI material library: 7 button looks, 9 frame parts, 2
// loading pictures, the loading bar, the banner, 4 command pictures, 2
// plain colours and the map panel's 2 pictures.
constexpr int kSampleGuiMaterials = 28;

TEST_F(GuiResources, TheKeysLoadTheSampleDefinitionsAndMaterialsOnlyWhenTheFilesExist) {
  ASSERT_NE(ResourceButtonCollection(*resource), nullptr);
  EXPECT_EQ(Buttons().Count(), 0);

  EXPECT_TRUE(resource->SetFileNameProperty("ButtonCollectionFileName", "gui\\buttons.txt"));
  EXPECT_EQ(resource->ButtonCollectionFileName, "gui\\buttons.txt");
  ASSERT_EQ(Buttons().Count(), 3);
  EXPECT_EQ(Buttons().GetItem(0)->Name, "sample.button");
  EXPECT_EQ(Buttons().GetItem(2)->Name, "sample.round");
  EXPECT_EQ(Buttons().FindButton("SAMPLE.CHECK")->ButtonStyle, TXButtonStyle::bsCheckbox);
  EXPECT_TRUE(Buttons().FindButton("sample.button")->HoverEnabled);

  EXPECT_TRUE(resource->SetFileNameProperty("ButtonCollectionMaterialFileName", "gui\\guimaterials.txt"));
  EXPECT_EQ(resource->ButtonCollectionMaterialFileName, "gui\\guimaterials.txt");
  EXPECT_EQ(Materials(), kSampleGuiMaterials);
  EXPECT_NE(Buttons().MaterialLibrary()->Materials().FindByName("button_check"), nullptr);

  // Names that find no file change neither the collections nor the names.
  EXPECT_TRUE(resource->SetFileNameProperty("ButtonCollectionFileName", "gui\\none.txt"));
  EXPECT_TRUE(resource->SetFileNameProperty("ButtonCollectionMaterialFileName", "gui\\none.txt"));
  EXPECT_EQ(Buttons().Count(), 3);
  EXPECT_EQ(Materials(), kSampleGuiMaterials);
  EXPECT_EQ(resource->ButtonCollectionFileName, "gui\\buttons.txt");
  EXPECT_EQ(resource->ButtonCollectionMaterialFileName, "gui\\guimaterials.txt");

  resource->Reset();
  EXPECT_EQ(Buttons().Count(), 0);
  EXPECT_EQ(Materials(), 0);
}

// A whole configuration loads both files with its libraries; a button made
// from a definition draws with the collection's materials and carries the
// definition's hit mask.
TEST_F(GuiResources, AConfigurationLoadsBothAndButtonsAreMadeFromThem) {
  const std::string text =
      "section.begin\n DirPath = .\\data\\\n ButtonCollectionFileName = gui\\buttons.txt\n"
      " ButtonCollectionMaterialFileName = gui\\guimaterials.txt\nsection.end\n";
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), int64_t(text.size()));
  stream.SetPosition(0);
  resource->LoadFromStream(&stream);
  ASSERT_EQ(Buttons().Count(), 3);
  EXPECT_EQ(Materials(), kSampleGuiMaterials);

  TKRTScene scene;
  TXButton* round = Buttons().CreateButton(&scene.ObjectRoot(), "Sample.Round");
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->GetMaterialLibrary(), Buttons().MaterialLibrary());
  EXPECT_EQ(round->Inherited, "sample.round");
  EXPECT_EQ(round->LogicWidth(), 32);
  EXPECT_EQ(round->UpProperty().TextureName(), "button_round_up");
  // The template holds the mask's name; the button takes the mask of its
  // own scene.
  EXPECT_EQ(Buttons().FindButton("sample.round")->HitMask, nullptr);
  EXPECT_EQ(round->GetHitMaskName(), "data\\gui\\hitmask.bmp");
  ASSERT_NE(round->HitMask, nullptr);
  EXPECT_EQ(round->HitMask->Width, 32);
}

// The font lists: the keys load them when the files exist, a whole
// configuration gives the wide fonts the wide table's characters, a reset
// empties both.
TEST_F(GuiResources, TheFontListsLoadThroughTheKeysAndTakeTheWideTablesRange) {
  TXGuiResources& gui = *ResourceGuiResources(*resource);
  EXPECT_EQ(gui.FirstBitmapFont(), nullptr);
  const std::string text =
      "section.begin\n DirPath = .\\data\\\n FontsCollectionFileName = gui\\fonts.txt\n"
      " WideFontCollectionFileName = gui\\widefonts.txt\n WideTableFileName = locale\\wide.wtb\nsection.end\n";
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), int64_t(text.size()));
  stream.SetPosition(0);
  resource->LoadFromStream(&stream);
  EXPECT_EQ(resource->FontCollectionFileName, "gui\\fonts.txt");
  TXFontItem* sans = gui.FontCollection().FindByName("SANS12");
  ASSERT_NE(sans, nullptr);
  EXPECT_EQ(gui.FirstBitmapFont(), sans->Font());
  // The sample atlas: every printable character has its glyph, the
  // picture loaded.
  for (char c = 33; c < 127; ++c) {
    const TKRTCharInfo* glyph = sans->Font()->GetCharInfo(c);
    ASSERT_NE(glyph, nullptr);
    EXPECT_GT(glyph->Width, 0) << c;
    EXPECT_GT(glyph->PixelW * glyph->PixelH, 0) << c;
  }
  EXPECT_FALSE(sans->Font()->Material().Texture().Disabled());
  EXPECT_EQ(sans->Font()->Material().BlendingMode(), bmTransparency);
  // Its family's style "bold" is the list's bold face.
  TXFontItem* bold = gui.FontCollection().FindByName("Sans12Bold");
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(sans->Font()->StyleFont("BOLD"), bold->Font());

  TXWideFontItem* title = gui.WideFontCollection().FindByID("title");
  ASSERT_NE(title, nullptr);
  const TXWideTable& table = resource->WideTable();
  ASSERT_NE(table.MaxCharCode, 255);  // the sample's table reaches beyond Latin-1
  EXPECT_EQ(gui.WideFontCollection().DefaultRangeFirst, table.MinCharCode);
  EXPECT_EQ(gui.WideFontCollection().DefaultRangeLast, table.MaxCharCode);
  EXPECT_EQ(title->GetFont().CharacterRangeLast(), table.MaxCharCode);

  // A name that finds no file keeps the list; a reset empties both.
  EXPECT_TRUE(resource->SetFileNameProperty("FontCollectionFileName", "gui\\none.txt"));
  EXPECT_EQ(gui.FontCollection().Count(), 2) << "Sans12 and its bold member";
  resource->Reset();
  EXPECT_EQ(gui.FontCollection().Count(), 0);
  EXPECT_EQ(gui.WideFontCollection().Count(), 0);
  EXPECT_EQ(gui.FirstBitmapFont(), nullptr);
  resource->DirPath = ".\\data\\";  // the reset cleared it
  EXPECT_TRUE(resource->SetFileNameProperty("WideFontCollectionFileName", "gui\\widefonts.txt"));
  EXPECT_EQ(gui.WideFontCollection().Count(), 1);
}

// The sample layer file, read into a layer with the sample's collections:
// its buttons come from the definitions with captions in the bitmap font,
// its title in the wide font, its own picture from the GUI's materials.
TEST_F(GuiResources, TheSampleLayerFileBuildsItsPanel) {
  for (auto [key, name] : {std::pair{"ButtonCollectionFileName", "gui\\buttons.txt"},
                           std::pair{"ButtonCollectionMaterialFileName", "gui\\guimaterials.txt"},
                           std::pair{"FontCollectionFileName", "gui\\fonts.txt"},
                           std::pair{"WideFontCollectionFileName", "gui\\widefonts.txt"}})
    ASSERT_TRUE(resource->SetFileNameProperty(key, name));
  TXGuiResources& gui = *ResourceGuiResources(*resource);
  TKRTScene scene;
  auto* layer = scene.ObjectRoot().CreateChild<TXGuiLayer>();
  layer->SetButtonCollection(&gui.ButtonCollection());
  layer->FontCollection = &gui.FontCollection();
  layer->WideFontCollection = &gui.WideFontCollection();
  layer->SetMaterialLibrary(gui.ButtonCollection().MaterialLibrary());
  ASSERT_TRUE(layer->LoadFromFile("data\\gui\\sample.lay"));
  EXPECT_EQ(layer->GetMaterialName(), "gui_panel");
  EXPECT_EQ(layer->LogicWidth(), 200);
  EXPECT_EQ(layer->Width, 400);
  auto* dusk = dynamic_cast<TXButton*>(layer->FindChildByName("dusk"));
  ASSERT_NE(dusk, nullptr);
  EXPECT_EQ(dusk->Caption(), "Dusk");
  EXPECT_EQ(dusk->BitmapFont(), gui.FontCollection().FindByName("sans12")->Font());
  EXPECT_EQ(dusk->LogicWidth(), 96);  // from the definition
  EXPECT_EQ(dusk->UpProperty().TextureName(), "button_up");
  auto* title = dynamic_cast<TKRTBaseGuiTextControl*>(layer->FindChildByName("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->SpaceText(), &gui.WideFontCollection().FindByID("Title")->GetFont());
  auto* round = dynamic_cast<TXButton*>(layer->FindChildByName("round"));
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->GetHitMaskName(), "data\\gui\\hitmask.bmp");
  // Content wider than the viewport: once scrolling is on, the panel
  // shows its horizontal bar only.
  layer->ScrollEnabled = true;
  EXPECT_TRUE(layer->HScrollVisible());
  EXPECT_FALSE(layer->VScrollVisible());
}

// Layer files and scripts make GUI controls by class name: the GUI's own
// classes are known to every scene, a scene's own registration first.
TEST_F(GuiResources, EveryScenesStateFindsTheGuiClasses) {
  TKRTScene first, second;
  for (TKRTScene* scene : {&first, &second}) {
    TKRTSceneObjectClass made = GuiStateOf(*scene).FindGuiClass("txbutton");
    ASSERT_EQ(made, &TXButton::NewObject);
    std::unique_ptr<TKRTBaseSceneObject> object(made());
    EXPECT_NE(dynamic_cast<TXButton*>(object.get()), nullptr);
  }
  EXPECT_EQ(GuiStateOf(first).FindGuiClass("TKRTImageGuiControl"), &TKRTImageGuiControl::NewObject);
  GuiStateOf(first).RegisterGuiClass("TXButton", &TKRTImageGuiControl::NewObject);
  EXPECT_EQ(GuiStateOf(first).FindGuiClass("TXButton"), &TKRTImageGuiControl::NewObject);
  EXPECT_EQ(GuiStateOf(second).FindGuiClass("TXButton"), &TXButton::NewObject);
  EXPECT_EQ(GuiStateOf(second).FindGuiClass("TXNoSuchControl"), nullptr);
}
