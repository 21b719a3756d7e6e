// Layer files: the round trip of a saved layer, loads with and without
// reset, skipped items, inherited layer files (a loop and a deep chain
// end), button definitions named by "inherited", and the fonts text
// controls get by their FontName.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../support/temp_folder.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "gui/controls/button.h"
#include "gui/fonts/fonts.h"
#include "gui/guiclasses.h"
#include "gui/layers/layer.h"
#include "scene/tree/scene.h"

using namespace engine;

namespace {

struct LayerScene {
  TKRTScene scene;
  TXGuiLayer* layer;
  LayerScene() {
    RegisterGuiClasses();
    layer = scene.ObjectRoot().CreateChild<TXGuiLayer>();
  }
  // A document's first section read into the layer.
  void Read(const std::string& text, bool reset) {
    TKRTParserEx document;
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), int64_t(text.size()));
    stream.SetPosition(0);
    ASSERT_TRUE(document.LoadFromStream(&stream));
    layer->LoadFromParser(document.GetSection(0), reset);
  }
};

std::string Item(const std::string& name, const std::string& cls, const std::string& keys) {
  return "* : struct.begin\n name = " + name + "\n class = " + cls + "\n" +
         (keys == "-" ? "" : " setup : struct.begin\n" + keys + " struct.end\n") + "struct.end\n";
}

std::string Layer(const std::string& keys, const std::string& items) {
  return "section.begin\n" + keys + "setup : struct.begin\n" + items + "struct.end\nsection.end\n";
}

}  // namespace

TEST(GuiLayers, SavingLoadingAndSavingAgainGivesTheSameText) {
  test::TempFolder dir;
  LayerScene s;
  s.layer->PositionX = 4;
  auto* ok = s.layer->CreateChild<TXButton>();
  ok->ElementName = "ok";
  ok->PositionX = 10;
  ok->SetText("OK");
  auto* panel = s.layer->CreateChild<TXGuiLayer>();
  panel->ElementName = "panel";
  auto* picture = panel->CreateChild<TKRTImageGuiControl>();
  picture->ElementName = "picture";
  picture->PositionY = 7;
  s.layer->CreateChild<TKRTDummyGuiControl>()->ElementName = "_tmp";
  ASSERT_TRUE(s.layer->SaveToFile(dir / "first.lay"));
  const std::string first = test::ReadWholeFile(dir / "first.lay");
  EXPECT_EQ(first.find("_tmp"), std::string::npos);
  EXPECT_NE(first.find("TXGuiLayer"), std::string::npos);

  LayerScene t;
  ASSERT_TRUE(t.layer->LoadFromFile(dir / "first.lay"));
  ASSERT_EQ(t.layer->GetChildCount(), 2);
  auto* loaded = dynamic_cast<TXButton*>(t.layer->FindChildByName("ok"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->PositionX, 10);
  EXPECT_EQ(loaded->Caption(), "OK");
  auto* nested = dynamic_cast<TKRTImageGuiControl*>(t.layer->FindByPath("panel.picture"));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->PositionY, 7);
  ASSERT_TRUE(t.layer->SaveToFile(dir / "second.lay"));
  EXPECT_EQ(test::ReadWholeFile(dir / "second.lay"), first);

  // Loaded again with reset, each control is made once; a missing file
  // answers false with the children gone.
  ASSERT_TRUE(t.layer->LoadFromFile(dir / "first.lay"));
  EXPECT_EQ(t.layer->GetChildCount(), 2);
  EXPECT_FALSE(t.layer->LoadFromFile(dir / "none.lay"));
  EXPECT_EQ(t.layer->GetChildCount(), 0);
}

TEST(GuiLayers, ItemsReconfigureByNameAndSkipUnknownClassesAndKeylessItems) {
  LayerScene s;
  s.Read(Layer("", Item("a", "TXButton", "  PositionX = 3\n")), true);
  TKRTBaseGuiControl* a = s.layer->FindChildByName("a");
  ASSERT_NE(a, nullptr);
  // Without reset, a setup naming "a" sets up the same control again.
  s.Read(Layer("", Item("a", "TXButton", "  PositionX = 9\n") + Item("b", "TXNoSuchClass", "  PositionX = 1\n") +
                       Item("c", "TXButton", "-")),
         false);
  EXPECT_EQ(s.layer->FindChildByName("a"), a);
  EXPECT_EQ(a->PositionX, 9);
  EXPECT_EQ(s.layer->FindChildByName("b"), nullptr);
  // An item without setup leaves a control it made at its defaults.
  TKRTBaseGuiControl* c = s.layer->FindChildByName("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->PositionX, 0);
  EXPECT_EQ(s.layer->GetChildCount(), 2);
}

TEST(GuiLayers, InheritedFilesApplyOverTheKeysAndChainsEnd) {
  test::TempFolder dir;
  // Layer files name each other relative to the game folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  test::WriteWholeFile(dir / "base.lay", Layer(" PositionY = 40\n", Item("extra", "TXButton", "  PositionX = 2\n")));
  LayerScene s;
  s.Read(Layer(" PositionX = 5\n PositionY = 6\n Inherited = base.lay\n", Item("own", "TXButton", "  PositionX = 1\n")),
         true);
  EXPECT_EQ(s.layer->PositionX, 5);
  EXPECT_EQ(s.layer->PositionY, 40);
  EXPECT_NE(s.layer->FindChildByName("extra"), nullptr);
  EXPECT_NE(s.layer->FindChildByName("own"), nullptr);

  // Outside the game and save folders: refused, read as none.
  s.Read(Layer(" Inherited = " + (dir / "base.lay") + "\n", ""), true);
  EXPECT_EQ(s.layer->FindChildByName("extra"), nullptr);
  s.Read(Layer(" Inherited = ..\\base.lay\n", ""), true);
  EXPECT_EQ(s.layer->FindChildByName("extra"), nullptr);

  // Two files naming each other, and a chain of 20: both end.
  test::WriteWholeFile(dir / "a.lay", Layer(" Inherited = b.lay\n", Item("fromA", "TXButton", "")));
  test::WriteWholeFile(dir / "b.lay", Layer(" Inherited = A.LAY\n", Item("fromB", "TXButton", "")));
  ASSERT_TRUE(s.layer->LoadFromFile("a.lay"));
  EXPECT_NE(s.layer->FindChildByName("fromA"), nullptr);
  EXPECT_NE(s.layer->FindChildByName("fromB"), nullptr);
  for (int i = 0; i < 20; ++i)
    test::WriteWholeFile(
        dir / ("c" + std::to_string(i) + ".lay"),
        Layer(" Inherited = c" + std::to_string(i + 1) + ".lay\n", Item("c" + std::to_string(i), "TXButton", "")));
  ASSERT_TRUE(s.layer->LoadFromFile("c0.lay"));
  EXPECT_NE(s.layer->FindChildByName("c15"), nullptr);
  EXPECT_EQ(s.layer->FindChildByName("c16"), nullptr);
  std::filesystem::current_path(previous);
}

TEST(GuiLayers, ControlsTakeButtonDefinitionsAndFontsByName) {
  LayerScene s;
  TXButtonCollection buttons;
  TXButtonItem& wide = buttons.Add();
  wide.Name = "wide";
  wide.Button->SetLogicWidth(50);
  wide.Button->SetLogicHeight(20);
  TXFontCollection fonts;
  fonts.Add().SetName("Sans");
  TXWideFontCollection wideFonts;
  wideFonts.Add().ID = "Title";
  s.layer->SetButtonCollection(&buttons);
  s.layer->FontCollection = &fonts;
  s.layer->WideFontCollection = &wideFonts;
  s.Read(Layer("", Item("ok", "TXButton", "  inherited = WIDE\n  LogicHeight = 30\n") +
                       Item("label", "TKRTBaseGuiTextControl", "  FontName = sans\n") +
                       Item("title", "TKRTBaseGuiTextControl", "  FontName = title\n") +
                       Item("sub", "TXGuiLayer", "  PositionX = 1\n")),
         true);
  auto* ok = dynamic_cast<TXButton*>(s.layer->FindChildByName("ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->LogicWidth(), 50);
  EXPECT_EQ(ok->LogicHeight(), 30);
  // The keys are read after the definition: the name stays as the file
  // wrote it, so a saved layer names the same definition.
  EXPECT_EQ(ok->Inherited, "WIDE");
  EXPECT_EQ(ok->GetMaterialLibrary(), buttons.MaterialLibrary());
  auto* label = dynamic_cast<TKRTBaseGuiTextControl*>(s.layer->FindChildByName("label"));
  auto* title = dynamic_cast<TKRTBaseGuiTextControl*>(s.layer->FindChildByName("title"));
  ASSERT_TRUE(label && title);
  EXPECT_EQ(label->BitmapFont(), fonts.GetItem(0)->Font());
  EXPECT_EQ(label->SpaceText(), nullptr);
  EXPECT_EQ(title->SpaceText(), &wideFonts.GetItem(0)->GetFont());
  auto* sub = dynamic_cast<TXGuiLayer*>(s.layer->FindChildByName("sub"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->ButtonCollection(), &buttons);
  EXPECT_EQ(sub->FontCollection, &fonts);
  EXPECT_EQ(sub->WideFontCollection, &wideFonts);
}
