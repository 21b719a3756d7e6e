// A button drawn on an offscreen GL context: its centre pixel shows the up
// look's material, the down look's while pressed, and the up look's again
// after the release.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "../../support/ortho_fixture.h"
#include "gui/controls/button.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

using namespace engine;
using platform::TMouseButton;
using platform::TShiftState;

namespace {

using ButtonGL = test::OrthoGLTest;
constexpr TMouseButton L = TMouseButton::mbLeft;
constexpr TShiftState HL = platform::ssLeft;

}  // namespace

TEST_F(ButtonGL, CentrePixelFollowsThePress) {
  TXButtonCollection collection;
  TKRTMaterialLibrary& library = *collection.MaterialLibrary();
  const std::pair<const char*, TVector4f> looks[] = {
      {"up", {1, 0, 0, 1}}, {"down", {0, 1, 0, 1}}, {"hover", {0, 0, 1, 1}}, {"check", {1, 1, 0, 1}}};
  for (const auto& [name, colour] : looks) {
    TKRTLibMaterial* m = library.Materials().AddItem();
    m->SetName(name);
    m->Material().FrontProperties().Diffuse.SetColor(colour);
    m->Material().SetMaterialOptions(1 << moNoLighting);
  }
  auto* button = scene.ObjectRoot().CreateChild<TXButton>();
  button->SetMaterialLibrary(&library);
  button->Width = button->Height = 16;
  button->SetLogicWidth(16);
  button->SetLogicHeight(16);
  button->UpProperty().SetTextureName("up");
  button->DownProperty().SetTextureName("down");
  auto centre = [&] {
    const auto px = Frame();
    const uint8_t* p = Pixel(px, 8, kSize - 9);
    return std::tuple<int, int, int>(p[0], p[1], p[2]);
  };
  using RGB = std::tuple<int, int, int>;
  const RGB red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
  EXPECT_EQ(centre(), red);
  button->MouseDown(button, L, HL, 8, 8);
  EXPECT_EQ(centre(), green);
  button->MouseUp(button, L, 0, 8, 8);
  EXPECT_EQ(centre(), red);

  // With the hover look: shown while the pointer rests over the up button,
  // not while it is pressed.
  button->HoverEnabled = true;
  button->HoverProperty().SetTextureName("hover");
  button->MouseMove(button, 0, 8, 8);
  EXPECT_EQ(centre(), blue);
  button->MouseDown(button, L, HL, 8, 8);
  EXPECT_EQ(centre(), green);
  EXPECT_EQ(button->CurrentProperty(), &button->DownProperty());
  button->MouseUp(button, L, 0, 8, 8);
  // A checked button draws its look, then the check-on look over it.
  button->ButtonStyle = TXButtonStyle::bsCheckbox;
  button->HoverEnabled = false;
  button->CheckOnProperty().SetTextureName("check");
  button->MouseDown(button, L, HL, 8, 8);
  button->MouseUp(button, L, 0, 8, 8);
  EXPECT_TRUE(button->Checked);
  EXPECT_EQ(centre(), yellow);
}
