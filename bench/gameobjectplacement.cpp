// The position rules of 5,000 world game objects moving every frame, each
// put on a bilinear 512 x 512 height grid with its offset (a move through
// SetPosition: the change notification, the rules, the ground query and the
// silent height write), against a plain loop moving the same points and
// sampling the same grid. One iteration is one frame.
//   build/default/bench/bench_objects --benchmark_filter='Rules|Ground'
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/gameobject.h"

#include "benchplayer.h"

using namespace engine;
using namespace engine::bench;

namespace {

constexpr int kObjects = 5000;
constexpr int kGrid = 512;

// Heights on whole units around the origin, bilinear between them.
struct Grid {
  std::vector<float> heights = std::vector<float>(size_t(kGrid) * kGrid);
  Grid() {
    for (int r = 0; r < kGrid; ++r)
      for (int c = 0; c < kGrid; ++c)
        heights[size_t(r) * kGrid + size_t(c)] = std::sin(0.05f * float(r)) * float(c % 7);
  }
  float At(float x, float y) const {
    const float gx = std::fmin(std::fmax(x + kGrid / 2, 0.0f), kGrid - 1.001f);
    const float gy = std::fmin(std::fmax(y + kGrid / 2, 0.0f), kGrid - 1.001f);
    const int c = int(gx), r = int(gy);
    const float fx = gx - float(c), fy = gy - float(r);
    const float* row = &heights[size_t(r) * kGrid + size_t(c)];
    const float top = row[0] + (row[1] - row[0]) * fx;
    const float bottom = row[kGrid] + (row[kGrid + 1] - row[kGrid]) * fx;
    return top + (bottom - top) * fy;
  }
};

class GridGround : public IXGameGround {
 public:
  explicit GridGround(const Grid& grid) : grid_(grid) {}
  float GetGroundHeight(float x, float negatedZ) const override { return grid_.At(x, negatedZ); }
  void GetTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const override { t1 = t2 = t3 = p; }
  void PlateauTerrain(int32_t, int32_t, bool, int32_t, bool) override {}
  void SmoothTerrain(int32_t, int32_t, bool, int32_t) override {}

 private:
  const Grid& grid_;
};

class GroundPlayer : public TBenchPlayer {
 public:
  explicit GroundPlayer(IXGameGround* ground) : ground_(ground) {}
  IXGameGround* GetGround() const override { return ground_; }

 private:
  IXGameGround* ground_;
};

// Object i walks a circle of its own.
TVec3f Walk(int i, int frame) {
  const float a = 0.01f * float(frame) + 0.37f * float(i);
  const float r = 20 + float(i % 200);
  return {r * std::cos(a), 0, r * std::sin(a)};
}

void BM_GameObjectPositionRules(benchmark::State& state) {
  Grid grid;
  GridGround ground(grid);
  GroundPlayer player(&ground);
  std::vector<std::unique_ptr<TXGameObject>> objects;
  for (int i = 0; i < kObjects; ++i) {
    auto object = std::make_unique<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(&player);
    TXOffsetProperty* offset = object->Properties()->OffsetProperty();
    offset->Enabled = offset->AutoOffset = true;
    offset->Offset = {0, 0.1f, 0};
    objects.push_back(std::move(object));
  }
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kObjects; ++i) {
      TXGameObject& object = *objects[size_t(i)];
      object.PlacedThisFrame = false;  // a new frame
      const TVec3f p = Walk(i, frame);
      object.SetPosition({p.x, p.y, p.z, 1});
    }
    benchmark::DoNotOptimize(objects[0]->Position().Y());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_GameObjectPositionRules)->Unit(benchmark::kMicrosecond);

void BM_PlainGroundLoop(benchmark::State& state) {
  Grid grid;
  std::vector<TVec3f> positions(kObjects);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kObjects; ++i) {
      TVec3f p = Walk(i, frame);
      p.y = grid.At(p.x, -p.z) + 0.1f;
      positions[size_t(i)] = p;
    }
    benchmark::DoNotOptimize(positions.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainGroundLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
