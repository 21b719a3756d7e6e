// The GUI's collections as the resource configuration owns them: the
// sample's button definitions and their materials load through the
// configuration's keys (a name that finds no file leaves what was loaded),
// a reset empties them, and layer files find the GUI's classes by name in
// every scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/classes.h"
#include "base/fileio.h"
#include "content/materialinterface.h"
#include "gui/controls/button.h"
#include "gui/guiclasses.h"
#include "gui/guiresources.h"
#include "project/resource.h"
#include "render/materiallibrary.h"
#include "scene/guistate.h"
#include "scene/scene.h"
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
  EXPECT_EQ(Materials(), 7);
  EXPECT_NE(Buttons().MaterialLibrary()->Materials().FindByName("button_check"), nullptr);

  // Names that find no file change neither the collections nor the names.
  EXPECT_TRUE(resource->SetFileNameProperty("ButtonCollectionFileName", "gui\\none.txt"));
  EXPECT_TRUE(resource->SetFileNameProperty("ButtonCollectionMaterialFileName", "gui\\none.txt"));
  EXPECT_EQ(Buttons().Count(), 3);
  EXPECT_EQ(Materials(), 7);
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
  EXPECT_EQ(Materials(), 7);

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
