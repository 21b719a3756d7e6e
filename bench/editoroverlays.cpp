// The map editor's overlays.
//   FillAt/PlainFill: the pattern mask's fill of a clear 1,024 x 1,024
//     rectangle (the whole mask), against a plain queue-based fill of the
//     same cells; both clear the mask first in every round.
//     Targets: under 20 ms and within 1.5x of the plain fill.
//   WorldViewer/{256,1024}: one frame (Mesa's software renderer, 400 x 300)
//     of the world viewer over a map of that many units a side (one world
//     cell a unit, every third cell blocked), seen by the same camera from
//     20 units above the middle, 45 degrees down, far plane at 60: the cells
//     under the view's footprint are visited, not the map.
//     Target: both sizes cost the same within 10%.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "gui/overlays/debugoverlays.h"
#include "objects/world/world.h"
#include "project/map/map.h"
#include "render/context/opengl.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/worldviews.h"

namespace {

using namespace engine;

constexpr int32_t kSide = 1024;

// The fill rectangle over the whole mask (its stored z negated).
void WholeRectangle(TXPatternMask& mask) { mask.SetFillRect({-512, 0, 512}, {511.5f, 0, -511.5f}); }

void FillAt(benchmark::State& state) {
  TXPatternMask mask;
  mask.SetSize(kSide, kSide);
  WholeRectangle(mask);
  for (auto _ : state) {
    mask.Clear();
    mask.FillAt(0, 0);
    benchmark::DoNotOptimize(mask.Cells().data());
  }
}
BENCHMARK(FillAt)->Unit(benchmark::kMillisecond);

void PlainFill(benchmark::State& state) {
  std::vector<uint8_t> cells(size_t(kSide) * kSide);
  std::vector<int32_t> queue;
  queue.reserve(cells.size());
  for (auto _ : state) {
    std::fill(cells.begin(), cells.end(), uint8_t(0));
    queue.clear();
    const int32_t start = 512 * kSide + 512;
    cells[size_t(start)] = 1;
    queue.push_back(start);
    for (size_t head = 0; head < queue.size(); ++head) {
      const int32_t at = queue[head], r = at / kSide, c = at % kSide;
      const auto visit = [&](bool inside, int32_t next) {
        if (inside && cells[size_t(next)] == 0) {
          cells[size_t(next)] = 1;
          queue.push_back(next);
        }
      };
      visit(r > 0, at - kSide);
      visit(r < kSide - 1, at + kSide);
      visit(c > 0, at - 1);
      visit(c < kSide - 1, at + 1);
    }
    benchmark::DoNotOptimize(cells.data());
  }
}
BENCHMARK(PlainFill)->Unit(benchmark::kMillisecond);

// A flat terrain of the map's size.
class FlatGround : public TKRTBaseSceneObject, public IXTerrainGround {
 public:
  explicit FlatGround(int32_t side) : side_(side) { data_.SetSize(side, side); }
  float GetHeightAt(float, float) const override { return 0; }
  bool RayCastIntersect(const TVec3f&, const TVec3f&, TVec3f&) const override { return false; }
  int32_t Width() const override { return side_; }
  int32_t Height() const override { return side_; }
  float BordersWidth() const override { return 0; }
  TXTerrainData* TerrainData() const override { return &data_; }

 private:
  int32_t side_;
  mutable TXTerrainData data_;
};

struct ViewerWorld {
  TKRTScene scene;
  TKRTMemoryViewer viewer;
  TXMap map{nullptr, nullptr};
  FlatGround ground;
  TXWorldViewer* overlay = nullptr;

  explicit ViewerWorld(int32_t side) : ground(side) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    map.SetSize(side, side, 2, 1);
    TXWorld& world = map.World();
    for (int32_t r = 0; r < world.Height(); ++r)
      for (int32_t c = 0; c < world.Width(); ++c)
        if ((r * world.Width() + c) % 3 == 0) world.SetCellState(r, c, 2);
    overlay = scene.ObjectRoot().CreateChild<TXWorldViewer>();
    overlay->SetTerrain(&ground);
    overlay->BindMap(&map);
    overlay->SetVisible(true);
    auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->Position().SetPoint(0, 20, 20);
    camera->PointTo(TVector4f{0, 0, 0, 1}, TVector4f{0, 1, 0, 0});
    camera->SetDepthOfView(60);
    viewer.SetWidth(400);
    viewer.SetHeight(300);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
    viewer.Render();
  }
  ~ViewerWorld() { scene.ObjectRoot().FreeChildren(); }
};

void WorldViewer(benchmark::State& state) {
  ViewerWorld world(int32_t(state.range(0)));
  for (auto _ : state) {
    world.viewer.Render();
    glFinish();
  }
  state.counters["visited"] = double(world.overlay->LastRange().Count());
  state.counters["shaded"] = double(world.overlay->LastShaded());
}
BENCHMARK(WorldViewer)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
