// Placed sound volumes drawn into a real OpenGL frame (Mesa, offscreen): a
// wireframe sphere while their container shows, nothing while it is hidden
// (as in a running game).
#include <gtest/gtest.h>

#include "effects/shapes/sphere.h"
#include "sound/map/soundvolumes.h"
#include "tests/effects/effects_fixture.h"

namespace engine::test {
namespace {

class SoundVolumeDrawing : public FxSceneTest {
 protected:
  // Pixels left dark inside the disc of radius r about the origin.
  static int DarkInside(const std::vector<uint8_t>& pixels, float r) {
    int dark = 0;
    for (float y = -r; y <= r; y += 0.25f)
      for (float x = -r; x <= r; x += 0.25f)
        if (x * x + y * y < r * r && RedAt(pixels, x, y) <= 8) ++dark;
    return dark;
  }
};

TEST_F(SoundVolumeDrawing, AWireframeSphereWhileShown) {
  auto* solid = scene.ObjectRoot().CreateChild<TKRTSphere>();
  solid->SetRadius(6);
  const std::vector<uint8_t> filled = Frame();
  delete solid;

  auto* volumes = scene.ObjectRoot().CreateChild<TXSoundVolumes>();
  volumes->AddVolume()->SetVolumeRadius(6);
  const std::vector<uint8_t> wire = Frame();
  // Both cover the same disc; the wireframe leaves holes between its lines.
  EXPECT_LT(DarkInside(filled, 5), 5);
  EXPECT_GT(DarkInside(wire, 5), 50);
  EXPECT_GT(LitCount(wire), 100);
  EXPECT_LE(LitCount(wire, 0), LitCount(filled, 0));
  volumes->SetVisible(false);
  EXPECT_EQ(LitCount(Frame()), 0);
}

}  // namespace
}  // namespace engine::test
