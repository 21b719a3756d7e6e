// Buttons: press sequences through the real dispatch, their looks, records
// and the definitions file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "gui/controls/button.h"
#include "scene/tree/scene.h"

using namespace engine;
using platform::TMouseButton;
using platform::TShiftState;

namespace {

constexpr TMouseButton L = TMouseButton::mbLeft;
// Shift state sent with a press, while the button is held; releases send 0 instead.
constexpr TShiftState HL = platform::ssLeft;

// A root control over one 40 x 20 button at (10, 10); every event of the
// button and every GUI event the root hears is logged.
struct Pressing {
  TKRTScene scene;
  struct Root : TKRTBaseGuiControl {
    ENGINE_SCENE_OBJECT(Root)
    using TKRTBaseGuiControl::TKRTBaseGuiControl;
    // The hook dereferences this without a check, so the constructor sets it before any mouse
    // event is sent.
    std::vector<std::string>* log = nullptr;
    void GuiEventHook(TKRTBaseGuiControl*, TKRTGuiEventKind kind) override {
      log->push_back(std::string(EnumToName(kind)));
    }
  };
  Root* root;
  TXButton* button;
  std::vector<std::string> log;

  Pressing() {
    GuiStateOf(scene).ViewportWidth = 800;
    GuiStateOf(scene).ViewportHeight = 600;
    root = scene.ObjectRoot().CreateChild<Root>();
    root->log = &log;
    root->SetGuiRoot(root);
    root->SetLogicWidth(800);
    root->SetLogicHeight(600);
    button = root->CreateChild<TXButton>();
    // With a size of 40 x 20 the button covers x from 10 to 50 and y from 10 to 30. A point at
    // (20, 20) hits it, and x = 300 misses it while staying inside the 800 wide root.
    button->PositionX = button->PositionY = 10;
    button->SetLogicWidth(40);
    button->SetLogicHeight(20);
    // These handlers and the root's hook write to one log, so tests can check the order between
    // the two. They capture this, so a Pressing must stay where it was built and not be copied or
    // moved.
    button->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("down"); };
    button->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("up"); };
    button->OnPress = [this](TObject*) { log.push_back("press"); };
    button->OnUnPress = [this](TObject*) { log.push_back("unpress"); };
    button->OnClick = [this](TObject*) { log.push_back("click"); };
    // Comes last so that the layout is computed from the sizes and positions set above.
    root->UpdateLayout();
  }
  // A press at (x, y) and a release at (x2, y2).
  void Click(int x, int y, int x2, int y2) {
    // Both events enter at the root, never at the button directly, so the tests also cover how the
    // root finds its target.
    root->MouseDown(root, L, HL, x, y);
    root->MouseUp(root, L, 0, x2, y2);
  }
};

}  // namespace

TEST(Buttons, PressSequences) {
  struct Case {
    const char* what;
    TXButtonStyle style;
    bool enabled;
    int clicks;
    // Only the x of the release varies; the press is made at (20, 20) and the release stays at y =
    // 20.
    int releaseX;
    std::vector<std::string> log;
    bool checked;
  };
  // In each half of a click the button's own handlers run before the root hears its event: "down"
  // and "press" precede geMouseDown, and "up", "unpress" and "click" precede geMouseUp and
  // geClick.
  const Case cases[] = {
      {"push button",
       TXButtonStyle::bsButton,
       true,
       1,
       20,
       {"down", "press", "geMouseDown", "up", "unpress", "click", "geMouseUp", "geClick"},
       false},
      {"release outside: no click, yet the root hears one",
       TXButtonStyle::bsButton,
       true,
       1,
       300,
       {"down", "press", "geMouseDown", "up", "unpress", "geMouseUp", "geClick"},
       false},
      {"a check box clicked twice ends unchecked",
       TXButtonStyle::bsCheckbox,
       true,
       2,
       20,
       {"down", "press", "geMouseDown", "up", "unpress", "click", "geMouseUp", "geClick", "down", "press",
        "geMouseDown", "up", "unpress", "click", "geMouseUp", "geClick"},
       false},
      {"a disabled button fires only down and up", TXButtonStyle::bsButton, false, 1, 20, {"down", "up"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scene for each case, so neither the log nor Checked carries over.
    Pressing p;
    p.button->ButtonStyle = c.style;
    p.button->SetEnabled(c.enabled);
    for (int i = 0; i < c.clicks; ++i) p.Click(20, 20, c.releaseX, 20);
    // Compares the whole sequence, so an extra, missing or reordered event fails the case.
    EXPECT_EQ(p.log, c.log);
    EXPECT_EQ(p.button->Checked, c.checked);
  }
  // A check box clicked once is checked and shows its up look.
  Pressing once;
  once.button->ButtonStyle = TXButtonStyle::bsCheckbox;
  once.Click(20, 20, 20, 20);
  EXPECT_TRUE(once.button->Checked);
  // Looks are compared by address: the current one is a pointer to one of the button's own
  // property objects.
  EXPECT_EQ(once.button->CurrentProperty(), &once.button->UpProperty());
}

TEST(Buttons, LooksFollowTheStyle) {
  Pressing p;
  TXButton& b = *p.button;
  // Press and release are sent separately here because Click would leave no moment to see the down
  // look.
  p.root->MouseDown(p.root, L, HL, 20, 20);
  EXPECT_EQ(b.CurrentProperty(), &b.DownProperty());
  p.root->MouseUp(p.root, L, 0, 20, 20);
  EXPECT_EQ(b.CurrentProperty(), &b.UpProperty());

  // A user button keeps the look a script set.
  b.ButtonStyle = TXButtonStyle::bsUser;
  // For a user button, setting a look also sets state: check-on turns Checked on, the disabled
  // look turns Enable off, and the up look leaves the button enabled and unchecked.
  b.SetCurrentProperty(&b.CheckOnProperty());
  EXPECT_TRUE(b.Checked);
  p.Click(20, 20, 20, 20);
  EXPECT_EQ(b.CurrentProperty(), &b.CheckOnProperty());
  b.SetCurrentProperty(&b.HoverProperty());  // not a look to set
  EXPECT_EQ(b.CurrentProperty(), &b.CheckOnProperty());
  b.SetCurrentProperty(&b.DisableProperty());
  EXPECT_FALSE(b.Enable());
  b.SetCurrentProperty(&b.UpProperty());
  EXPECT_TRUE(b.Enable());
  EXPECT_FALSE(b.Checked);

  // Each look applies its values.
  b.DownProperty().XOffset = 3;
  b.DownProperty().TextYOffset = -2;
  b.DownProperty().CursorIndex = 5;
  b.DownProperty().TextColor = {1, 0, 0, 1};
  // The current look is still the up one, so this shows that Apply copies a look's values into the
  // button even when that look is not current.
  b.DownProperty().Apply();
  EXPECT_EQ(b.MatOffsetX, 3);
  EXPECT_EQ(b.TextOffsetY, -2);
  EXPECT_EQ(b.Cursor, 5);
  EXPECT_EQ(b.TextColor.y, 0);
  EXPECT_EQ(ButtonStyleIndex("BSCHECKBOX"), 1);
  // An unknown style name gives index 0 rather than an error.
  EXPECT_EQ(ButtonStyleIndex("round"), 0);
  EXPECT_EQ(ButtonStyleName(2), "bsUser");
}

namespace {

// Both section names are equal apart from letter case, and the widths 40 and 99 tell which section
// a lookup used. Only the up and down looks get a texture name, which the stream size below
// depends on.
const char* kDefinitions =
    "section.begin\n"
    "   name = Sample.Button\n"
    "   button : struct.begin\n"
    "      Width = 40\n"
    "      Height = 20\n"
    "      LogicWidth = 40\n"
    "      LogicHeight = 20\n"
    "      Caption = OK\n"
    "      ButtonStyle = BSCHECKBOX\n"
    "      HoverEnabled = True\n"
    "      UpProperty : struct.begin\n"
    "         TextureName = up\n"
    "      struct.end\n"
    "      DownProperty : struct.begin\n"
    "         TextureName = down\n"
    "         YOffset = 2\n"
    "      struct.end\n"
    "   struct.end\n"
    "section.end\n"
    "section.begin\n"
    "   name = SAMPLE.BUTTON\n"
    "   button : struct.begin\n"
    "      Width = 99\n"
    "   struct.end\n"
    "section.end\n";

}  // namespace

TEST(Buttons, DefinitionsAndRecords) {
  TXButtonCollection collection;
  TMemoryStream text;
  text.WriteBuffer(kDefinitions, int64_t(std::strlen(kDefinitions)));
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  text.SetPosition(0);
  collection.LoadFromStream(&text);
  ASSERT_EQ(collection.Count(), 2);
  // Names are stored in lower case, and equal ones are kept as separate items.
  EXPECT_EQ(collection.GetItem(0)->Name, "sample.button");
  EXPECT_EQ(collection.GetItem(2), nullptr);
  TXButton* tmpl = collection.FindButton("Sample.BUTTON");
  ASSERT_EQ(tmpl, collection.GetItem(0)->Button.get());  // the first of two equal names
  EXPECT_EQ(tmpl->ElementName, "sample.button");
  EXPECT_EQ(tmpl->ButtonStyle, TXButtonStyle::bsCheckbox);
  EXPECT_TRUE(tmpl->HoverEnabled);
  EXPECT_EQ(tmpl->DownProperty().YOffset, 2);

  TKRTScene scene;
  // The copy is made under the given parent and remembers its template's name in Inherited.
  TXButton* made = collection.CreateButton(&scene.ObjectRoot(), "sample.button");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Width, 40);
  EXPECT_EQ(made->Caption(), "OK");
  EXPECT_EQ(made->Inherited, "sample.button");
  EXPECT_EQ(made->GetMaterialLibrary(), collection.MaterialLibrary());
  EXPECT_EQ(collection.CreateButton(nullptr, "sample.button"), nullptr);
  // An unknown name still yields a button with the collection's library, whereas a null parent
  // yields none.
  TXButton* plain = collection.CreateButton(&scene.ObjectRoot(), "nothing");
  EXPECT_EQ(plain->Width, 0);  // as created
  EXPECT_EQ(plain->GetMaterialLibrary(), collection.MaterialLibrary());
  TMemoryStream broken;
  // The 24 bytes are 14 for the first line and 10 for the second; the section is never closed.
  broken.WriteBuffer("section.begin\n name = x\n", 24);
  broken.SetPosition(0);
  collection.LoadFromStream(&broken);
  collection.LoadFromStream(nullptr);
  // The two items loaded earlier are gone as well, so tmpl must not be used from here on. The
  // button in made belongs to the scene and is still used below.
  EXPECT_EQ(collection.Count(), 0);

  // The stream: the image block, then the five looks in the order down,
  // check-on, up, disabled, hover, then Enable, HoverEnabled, ButtonStyle.
  TMemoryStream image, full;
  // The qualified call writes the base class block alone, which gives the offset where the
  // button's own data starts.
  made->TKRTImageGuiControl::SaveToStream(&image);
  made->SaveToStream(&full);
  const int64_t at = image.Size();
  // That is 200 + 4 + 2 + 3 = 209 bytes after the image block; the last three are one byte each
  // for Enable, HoverEnabled and ButtonStyle.
  EXPECT_EQ(full.Size(), at + 5 * 40 + 4 + 2 + 3);  // "down" and "up" names, 40 bytes of values each
  const uint8_t* b = full.Memory();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + at + 4), 4), "down");
  EXPECT_EQ(b[full.Size() - 1], 1);  // bsCheckbox
  EXPECT_EQ(b[full.Size() - 2], 1);  // HoverEnabled
  auto* loaded = scene.ObjectRoot().CreateChild<TXButton>();
  full.SetPosition(0);
  loaded->LoadFromStream(&full);
  TMemoryStream again;
  loaded->SaveToStream(&again);
  // Must stop the test on a mismatch, since the comparison below reads full.Size() bytes from both
  // buffers.
  ASSERT_EQ(again.Size(), full.Size());
  EXPECT_EQ(0, std::memcmp(again.Memory(), full.Memory(), size_t(full.Size())));
}
