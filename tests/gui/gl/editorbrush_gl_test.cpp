// The editor's transform gizmo in a real offscreen scene: rays from window
// pixels through the buffer's camera pick its handles, and its frame draws
// the handles of the mode with the picked one in half its colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "gui/brushes/editorbrush.h"
#include "render/context/opengl.h"
#include "render/images/bitmap32.h"
#include "scene/tree/camera.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"

namespace engine::test {

namespace {

class EditorBrushGL : public ::testing::Test {
 protected:
  static constexpr int kSize = 256;
  void SetUp() override {
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 0, 2, 1});  // looking down -z at the origin
    viewer = std::make_unique<TKRTMemoryViewer>();
    viewer->SetWidth(kSize);
    viewer->SetHeight(kSize);
    viewer->Buffer().SetBackgroundColor(0);
    viewer->Buffer().AttachCamera(camera);
    viewer->SetCamera(camera);
    viewer->EnsureContext();
    brush = scene.ObjectRoot().CreateChild<TXEditorBrush>();
    brush->SetEditorSwitches();
    // Two objects at the origin: one frame there, on the world axes.
    for (int i = 0; i < 2; ++i) brush->AddObject(scene.ObjectRoot().CreateChild<TKRTDummyCube>());
    viewer->Render();
  }
  void TearDown() override {
    scene.ObjectRoot().FreeChildren();
    viewer.reset();
  }
  // The window pixel (y from the top) over a world point.
  std::pair<int32_t, int32_t> PixelOf(const TVec3f& p) const {
    const TVec3f s = viewer->Buffer().WorldToScreen(p);
    return {int32_t(std::lround(s.x)), kSize - int32_t(std::lround(s.y))};
  }
  // The frame's pixel over a world point: red, green, blue (the snapshot
  // keeps blue, green, red, alpha).
  std::tuple<int, int, int> ColourOver(const TBitmapPixels& shot, const TVec3f& p) const {
    const auto [x, y] = PixelOf(p);
    const uint8_t* px = &shot.Pixels[size_t((y * shot.Width + x) * 4)];
    return {px[2], px[1], px[0]};
  }
  // The largest of each channel in the 3 x 3 pixels round the one over a
  // world point (a one-pixel line may fall on either side of a boundary).
  std::tuple<int, int, int> NearOver(const TBitmapPixels& shot, const TVec3f& p) const {
    const auto [x, y] = PixelOf(p);
    int r = 0, g = 0, b = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const uint8_t* px = &shot.Pixels[size_t(((y + dy) * shot.Width + x + dx) * 4)];
        r = std::max(r, int(px[2])), g = std::max(g, int(px[1])), b = std::max(b, int(px[0]));
      }
    return {r, g, b};
  }
  float DistanceToLineOf(const TVec3f& p) const { return DistanceToLine(p, brush->RayOrigin, brush->RayDirection); }
  TBitmapPixels Shot() {
    viewer->Render();
    return viewer->Buffer().CaptureBitmap();
  }

  TKRTScene scene;
  TKRTCamera* camera = nullptr;
  std::unique_ptr<TKRTMemoryViewer> viewer;
  TXEditorBrush* brush = nullptr;
};

}  // namespace

TEST_F(EditorBrushGL, RaysThroughWindowPixelsPickTheHandles) {
  // A pixel is well under 0.01 units at the gizmo, so the rays pass their
  // targets far closer than any pick radius.
  const auto [x0, y0] = PixelOf({0, 0, 0});
  const auto [x1, y1] = PixelOf({0.1f, 0, 0});
  ASSERT_GT(std::abs(x1 - x0), 10);
  ASSERT_EQ(y1, y0);

  struct Case {
    const char* name;
    uint8_t mode;
    TVec3f target;
    uint8_t pickMode, axes;
  };
  const float d = 0.4f * std::sqrt(0.5f);
  const Case cases[] = {
      {"the x arrow's tip", 1, {0.4f, 0, 0}, 1, 1},
      {"the y arrow's tip", 1, {0, 0.4f, 0}, 1, 2},
      {"by the x tip but beyond 1.01 x AxisLength from the centre", 1, {0.46f, 0, 0}, 0, 0},
      {"the plane square AB, nearer the centre than the z tip behind it", 1, {0.05f, 0.05f, 0}, 1, 3},
      {"beside the centre, outside the plane squares", 1, {-0.015f, -0.015f, 0}, 1, 7},
      {"the z ring", 2, {d, d, 0}, 2, 4},
      {"between the z ring and the centre", 2, {0.25f, 0.25f, 0}, 0, 0},
      {"the y scale box", 3, {0, 0.4f, 0}, 3, 2},
      {"no mode", 0, {0.4f, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    brush->Mode = c.mode;
    const auto [x, y] = PixelOf(c.target);
    if (c.mode == 0) {
      EXPECT_FALSE(brush->PickAt(x, y));
      continue;
    }
    EXPECT_EQ(brush->PickAt(x, y), c.pickMode != 0);
    const TXEditorBrushPick& pick = brush->Pick();
    EXPECT_EQ(pick.PickMode, c.pickMode);
    EXPECT_EQ(pick.PickAxes, c.axes);
    EXPECT_NEAR(Vec3fDistance(brush->RayOrigin, {0, 0, 2}), 0, 1e-4f) << "from the camera";
    EXPECT_LT(DistanceToLineOf(c.target), 0.005f) << "through the pixel";
    if (c.pickMode == 0) continue;
    EXPECT_EQ(pick.PickObject, nullptr);
    EXPECT_NEAR(Vec3fLength(pick.PickCentre), 0, 1e-6f);
    EXPECT_NEAR(pick.PickAxisA.x, 1, 1e-6f);
  }
}

TEST_F(EditorBrushGL, TheFrameDrawsTheModesHandlesAndHalvesThePickedOnesColour) {
  const float d = 0.4f * std::sqrt(0.5f);
  const TVec3f shaftA{0.2f, 0, 0}, shaftB{0, 0.2f, 0}, ringC{d, d, 0}, tipA{0.4f, 0, 0};
  const auto red = [](const std::tuple<int, int, int>& c) { return std::get<0>(c) > 100 && std::get<1>(c) < 40; };

  brush->Mode = 1;
  TBitmapPixels shot = Shot();
  EXPECT_GT(std::get<0>(NearOver(shot, shaftA)), 230) << "the x shaft in red";
  EXPECT_GT(std::get<1>(NearOver(shot, shaftB)), 100) << "the y shaft in dark green";
  EXPECT_TRUE(red(ColourOver(shot, {0.33f, 0, 0}))) << "the x cone, black at its tip to red at its rim";

  // The picked arrow: its shaft drawn at half the colour.
  const auto [x, y] = PixelOf(tipA);
  ASSERT_TRUE(brush->PickAt(x, y));
  shot = Shot();
  EXPECT_NEAR(std::get<0>(NearOver(shot, shaftA)), 128, 12);
  EXPECT_GT(std::get<1>(NearOver(shot, shaftB)), 100) << "the y shaft as it was";

  // Rings in mode 2, boxes on the tips in mode 3.
  brush->Mode = 2;
  EXPECT_GT(std::get<2>(NearOver(Shot(), ringC)), 230) << "the z ring, blue";
  brush->Mode = 3;
  EXPECT_TRUE(red(ColourOver(Shot(), tipA))) << "the x scale box";

  // No mode and no boxes: nothing at all; no objects: nothing either.
  brush->Mode = 0;
  brush->ShowBoxes = false;
  shot = Shot();
  for (size_t i = 0; i < shot.Pixels.size(); i += 4) ASSERT_EQ(shot.Pixels[i] + shot.Pixels[i + 1], 0);
  brush->Mode = 1;
  brush->Clear();
  shot = Shot();
  for (size_t i = 0; i < shot.Pixels.size(); i += 4) ASSERT_EQ(shot.Pixels[i] + shot.Pixels[i + 1], 0);
}

}  // namespace engine::test
