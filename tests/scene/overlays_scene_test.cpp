// Overlays in a whole scene frame: the HUD sprite and the screen-mode
// selection brush, rendered by an off-screen viewer through its scene
// buffer, stay at their pixels wherever the camera goes; a space text in
// the world moves with it.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "scene/shapes/hudsprite.h"
#include "scene/shapes/selectionbrush.h"
#include "scene/text/spacetext.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"

using namespace engine;

namespace {

constexpr int kSize = 64;
using Pixel = std::pair<int, int>;  // x, row from the top

struct Frame {
  std::set<Pixel> white, green;
};

Frame Capture(TKRTMemoryViewer& viewer) {
  viewer.Render();
  const auto shot = viewer.Buffer().CreateSnapshot();
  Frame f;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = shot->Data() + (size_t(y) * size_t(shot->Width()) + size_t(x)) * 4;
      const Pixel at{x, kSize - 1 - y};
      if (p[0] > 128 && p[1] > 128 && p[2] > 128)
        f.white.insert(at);
      else if (p[1] > 128 && p[0] < 64 && p[2] < 64)
        f.green.insert(at);
    }
  return f;
}

TEST(OverlaysInAScene, HudAndScreenBrushIgnoreTheCamera) {
  TKRTScene scene;
  auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
  camera->SetPosition({0, 0, 5, 1});
  camera->SetFocalLength(20);
  auto* hud = scene.ObjectRoot().CreateChild<TKRTHUDSprite>();
  hud->Material().SetMaterialOptions(1 << moNoLighting);
  hud->Material().FrontProperties().Diffuse.SetColor({1, 1, 1, 1});
  auto* brush = scene.ObjectRoot().CreateChild<TXSelectionBrush>();
  brush->Lines().LineColor().SetColor({0, 1, 0, 1});
  brush->SetScreenRect(20.5f, 20.5f, 40.5f, 30.5f);

  TKRTMemoryViewer viewer;
  viewer.SetWidth(kSize);
  viewer.SetHeight(kSize);
  viewer.Buffer().SetBackgroundColor(0);
  viewer.SetCamera(camera);
  viewer.EnsureContext();

  std::set<Pixel> quarter, sides;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) quarter.insert({x, y});
  for (int x = 22; x <= 40; ++x) sides.insert({x, 21}), sides.insert({x, 31});
  for (int y = 22; y <= 30; ++y) sides.insert({21, y}), sides.insert({41, y});
  // The frame: its four sides, and at most its corners besides (where a
  // line ends exactly on a pixel centre is up to the rasteriser).
  auto isFrame = [&](const std::set<Pixel>& lit) {
    std::set<Pixel> rest;
    for (const Pixel& p : lit)
      if (!sides.count(p)) rest.insert(p);
    for (const Pixel& p : rest)
      if ((p.first != 21 && p.first != 41) || (p.second != 21 && p.second != 31)) return false;
    return lit.size() - rest.size() == sides.size();
  };

  const Frame first = Capture(viewer);
  EXPECT_EQ(first.white, quarter);
  EXPECT_TRUE(isFrame(first.green));
  camera->SetPosition({3, -2, 8, 1});
  camera->TurnBy(20);
  const Frame moved = Capture(viewer);
  EXPECT_EQ(moved.white, quarter);
  EXPECT_TRUE(isFrame(moved.green));
}

TEST(OverlaysInAScene, SpaceTextInTheWorldMovesWithTheCamera) {
  TKRTScene scene;
  auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
  camera->SetPosition({0, 0, 5, 1});
  camera->SetFocalLength(20);
  auto* text = scene.ObjectRoot().CreateChild<TKRTSpaceText>();
  text->BitmapMode = false;  // polygon glyphs, one unit to the em
  text->SetText("H");
  TKRTTextAdjust centred;
  centred.SetVert(vaCenter);
  text->SetAdjust(centred);

  TKRTMemoryViewer viewer;
  viewer.SetWidth(kSize);
  viewer.SetHeight(kSize);
  viewer.Buffer().SetBackgroundColor(0);
  viewer.SetCamera(camera);
  viewer.EnsureContext();
  const Frame first = Capture(viewer);
  ASSERT_FALSE(first.white.empty());
  int minX = kSize;
  for (const Pixel& p : first.white) minX = std::min(minX, p.first);
  EXPECT_GE(minX, kSize / 2 - 1);  // the glyph starts at the origin, the frame's centre

  camera->SetPosition({-0.3f, 0, 5, 1});  // the camera moves left: the text moves right
  const Frame moved = Capture(viewer);
  ASSERT_FALSE(moved.white.empty());
  int movedMinX = kSize;
  for (const Pixel& p : moved.white) movedMinX = std::min(movedMinX, p.first);
  EXPECT_GT(movedMinX, minX + 4);
}

}  // namespace
