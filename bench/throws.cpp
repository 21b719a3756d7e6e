// Thrown objects on a terrain: 2,000 game objects, each with a throw
// behaviour (arcs, contacts, bounces and slides on a rolling 64 x 64
// terrain), progressed for a frame. Reference: a plain ballistic loop over
// the same points with the same terrain height and normal lookups and the
// same bounce rule. Without energy loss both bounce for ever, so every
// frame times flights and contacts. Target: within 2x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "behaviours/core/behaviourlinks.h"
#include "behaviours/physics/falls.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
#include "objects/world/gamelinks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

#include "benchplayer.h"

using namespace engine;
using namespace engine::bench;

namespace bench_throws {
namespace {

constexpr int kObjects = 2000;
constexpr int32_t kSize = 64;
constexpr double kFrame = 0.016;

// The objects' player: a stand-alone one that offers the terrain.
struct TBenchSite : TBenchPlayer, IXBehaviourSite {
  TXDecalManager* BehaviourDecalManager() const override { return nullptr; }
  TXSpacePartition* BehaviourSpacePartition() const override { return nullptr; }
  TXTerrain* BehaviourTerrain() const override { return terrain; }
  TXTerrain* terrain = nullptr;
};

void Roll(TXTerrain& terrain) {
  terrain.SetSize(kSize, kSize);
  TXTerrainData& data = *terrain.TerrainData();
  for (int32_t r = 0; r <= kSize; ++r)
    for (int32_t c = 0; c <= kSize; ++c)
      data.SetVertexHeight(r, c, 1.5f * std::sin(float(r) * 0.2f) * std::cos(float(c) * 0.15f));
  terrain.GetHeightAt(0, 0);
}

// The launch of object i: place, direction and speeds.
struct TLaunch {
  float x, z, dx, dz, h, v;
};
TLaunch LaunchOf(int i) {
  const float a = float(i) * 0.37f;
  return {float(i % 50) - 25, float(i / 50) - 20, std::cos(a), std::sin(a), 2 + float(i % 5), 3 + float(i % 7)};
}

void BM_ThrowFrame(benchmark::State& state) {
  TXTerrain terrain;
  Roll(terrain);
  TBenchSite site;
  site.terrain = &terrain;
  TKRTBaseSceneObject root;
  for (int i = 0; i < kObjects; ++i) {
    const TLaunch l = LaunchOf(i);
    auto* object = root.CreateChild<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetPlayer(&site);
    object->SetIsWorldObject(true);
    object->Position().SetPoint(l.x, terrain.GetHeightAt(l.x, -l.z) + 1, l.z);
    auto* thrown = object->GetBehaviours().AddNew<TXThrowBehaviour>();
    thrown->Direction = {l.dx, 0, l.dz};
    thrown->HSpeed = l.h;
    thrown->VSpeed = l.v;
    thrown->Height = object->Position().Y();
    thrown->EnergyLoss = 0;  // bouncing for ever: every frame is a flight
    thrown->Rotate = false;
    thrown->FreeWhenDone = false;
  }
  double t = 0;
  for (auto _ : state) {
    t += kFrame;
    root.ProgressFrame({kFrame, t});
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ThrowFrame);

struct TBody {
  float x, y, z, dx, dz, h, v;
  bool fallen = false;
};

void BM_PlainBallistics(benchmark::State& state) {
  TXTerrain terrain;
  Roll(terrain);
  std::vector<TBody> bodies;
  for (int i = 0; i < kObjects; ++i) {
    const TLaunch l = LaunchOf(i);
    bodies.push_back({l.x, terrain.GetHeightAt(l.x, -l.z) + 1, l.z, l.dx, l.dz, l.h, l.v});
  }
  const float gravity = 20, loss = 0, step = 0.01f;
  float carry = 0;
  for (auto _ : state) {
    carry += float(kFrame) / step;
    const float t = std::trunc(carry) * step;
    carry -= std::trunc(carry);
    if (t <= 0) continue;
    for (TBody& b : bodies) {
      b.x += b.dx * b.h * t;
      b.z += b.dz * b.h * t;
      const float g = terrain.GetHeightAt(b.x, -b.z);
      TVec3f n;
      terrain.GetNormalAt(n, b.x, -b.z);
      const float w = b.v - gravity * t, m = (w + b.v) / 2;
      if (b.y + m * t >= g) {
        b.y += m * t;
        b.v = w;
      } else {
        const float k = b.h > 0 ? std::cos(std::atan(std::abs(b.v / b.h))) : 0;
        const float vE = b.v * b.v / 2 * (1 - loss), hE = b.h * b.h / 2 * (1 - k * loss);
        b.y = g;
        b.v = std::sqrt(2 * vE);
        b.h = std::sqrt(2 * hE) + n.y * 0;
        b.fallen = true;
      }
    }
    benchmark::DoNotOptimize(bodies.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_PlainBallistics);

}  // namespace

}  // namespace bench_throws
