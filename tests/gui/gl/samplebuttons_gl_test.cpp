// The sample's round button, made from the definitions and materials the
// resource configuration loads, drawn on an offscreen GL context with its
// real textures: the disc's colour up and pressed, the transparent corners,
// and the disc at half strength halfway through a one-second fade in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../../support/ortho_fixture.h"
#include "gui/controls/button.h"
#include "gui/guiclasses.h"
#include "gui/guiresources.h"
#include "project/resource.h"
#include "tests/support/test_paths.h"

using namespace engine;

namespace {

// Draws a button built from resource files and compares single pixels of the frame with expected
// colours. SetUp moves into the samples folder and gives the resource its two file names; each
// test then makes its button under the scene root, changes its state, and draws a new frame before
// reading pixels. TearDown undoes this in reverse.
class SampleButtonGL : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    RegisterGuiClasses();
    previous_ = std::filesystem::current_path();
    // The data path set below is relative, so it resolves against the working directory, which the
    // whole process shares; TearDown has to put it back for later tests.
    std::filesystem::current_path(std::filesystem::path(ENGINE_SOURCE_DIR) / "samples");
    resource_ = std::make_unique<TXResource>(nullptr);
    resource_->DirPath = ".\\data\\";
    resource_->SetFileNameProperty("ButtonCollectionFileName", "gui\\buttons.txt");
    resource_->SetFileNameProperty("ButtonCollectionMaterialFileName", "gui\\guimaterials.txt");
  }
  void TearDown() override {
    // The buttons go first, while the resource whose collection created them still exists.
    scene.ObjectRoot().FreeChildren();
    resource_.reset();
    std::filesystem::current_path(previous_);
  }
  TXButton* Round() { return ResourceButtonCollection(*resource_)->CreateButton(&scene.ObjectRoot(), "sample.round"); }
  // Each channel of the pixel within tolerance of the colour.
  static void ExpectNear(const uint8_t* p, int r, int g, int b, int tolerance) {
    EXPECT_LE(std::abs(p[0] - r), tolerance) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    EXPECT_LE(std::abs(p[1] - g), tolerance) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    EXPECT_LE(std::abs(p[2] - b), tolerance) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  }

 private:
  std::unique_ptr<TXResource> resource_;
  std::filesystem::path previous_;
};

constexpr int kCentre = test::OrthoGLTest::kSize / 2;

}  // namespace

TEST_F(SampleButtonGL, TheDiscShowsItsUpAndDownLooksOnTransparentCorners) {
  TXButton* button = Round();
  // The button must span the whole frame, or the corner pixels read below would not be its own
  // corners.
  ASSERT_EQ(button->LogicWidth(), kSize);
  auto px = Frame();
  ExpectNear(Pixel(px, kCentre, kCentre), 200, 150, 50, 6);
  // A transparent corner leaves the black background, hence 0, 0, 0.
  ExpectNear(Pixel(px, 0, 0), 0, 0, 0, 6);
  ExpectNear(Pixel(px, kSize - 1, kSize - 1), 0, 0, 0, 6);
  button->MouseDown(button, platform::TMouseButton::mbLeft, platform::ssLeft, kCentre, kCentre);
  px = Frame();
  ExpectNear(Pixel(px, kCentre, kCentre), 140, 90, 20, 6);
  button->MouseUp(button, platform::TMouseButton::mbLeft, 0, kCentre, kCentre);
  px = Frame();
  ExpectNear(Pixel(px, kCentre, kCentre), 200, 150, 50, 6);
}

TEST_F(SampleButtonGL, AOneSecondFadeInShowsHalfTheDiscAfterHalfASecond) {
  TXButton* button = Round();
  button->FadeOptions = FadeOptionBit(TKRTFadeOption::foIn);
  button->FadeTime = 1;
  button->SetFadeActive(true);
  button->ProgressFrame({0.5, 0.5});
  auto px = Frame();
  // Half of 200, 150, 50 over black is 100, 75, 25; the tolerance is doubled here.
  ExpectNear(Pixel(px, kCentre, kCentre), 100, 75, 25, 12);
  // The steps add up to 0.5 + 0.6 = 1.1 seconds, past the FadeTime of 1, so the fade ends itself.
  button->ProgressFrame({0.6, 1.1});
  EXPECT_FALSE(button->FadeActive());
  px = Frame();
  ExpectNear(Pixel(px, kCentre, kCentre), 200, 150, 50, 6);
}
