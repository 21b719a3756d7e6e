// Octree ray casts against testing every triangle, over growing triangle
// counts (depth 3, 512 leaves). The tree should win above a few hundred
// triangles.
#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/octree.h"

namespace {

using namespace engine;

// Times TOctree::CastRay against a linear scan that keeps the nearest hit by squared distance.
// MakeScene seeds its generator with a constant, so at equal arguments both benchmarks cast the
// same 256 rays at the same triangles. The scene and the tree are made before the timed loops,
// which leaves only the casting measured.
struct Scene {
  TAffineVectorList tris;
  std::vector<TVector4f> starts, dirs;
};

// Small random triangles in -10..10 and rays from around the box.
std::unique_ptr<Scene> MakeScene(int count) {
  auto s = std::make_unique<Scene>();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-10, 10), edge(-0.5f, 0.5f), dirc(-1, 1);
  for (int t = 0; t < count; ++t) {
    const TVec3f a{pos(rng), pos(rng), pos(rng)};
    s->tris.AppendVector(a);
    s->tris.AppendVector({a.x + edge(rng), a.y + edge(rng), a.z + edge(rng)});
    s->tris.AppendVector({a.x + edge(rng), a.y + edge(rng), a.z + edge(rng)});
  }
  for (int r = 0; r < 256; ++r) {
    // Starts span -15..15 on each axis, so some rays begin inside the box. Directions are not
    // normalised.
    s->starts.push_back({pos(rng) * 1.5f, pos(rng) * 1.5f, pos(rng) * 1.5f, 1});
    s->dirs.push_back({dirc(rng), dirc(rng), dirc(rng), 0});
  }
  return s;
}

void BM_OctreeCastRay(benchmark::State& state) {
  auto s = MakeScene(int(state.range(0)));
  TOctree tree;
  // A first corner lies within 10 of the origin and an edge adds at most 0.5, so a box of 10.5
  // holds every vertex.
  tree.Build({-10.5f, -10.5f, -10.5f}, {10.5f, 10.5f, 10.5f}, 3, s->tris);
  size_t i = 0;
  for (auto _ : state) {
    TVector4f hit;
    benchmark::DoNotOptimize(tree.CastRay(s->starts[i & 255], s->dirs[i & 255], &hit));
    ++i;
  }
}

void BM_BruteForceCastRay(benchmark::State& state) {
  auto s = MakeScene(int(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    const TVector4f& start = s->starts[i & 255];
    const TVector4f& dir = s->dirs[i & 255];
    float best = std::numeric_limits<float>::infinity();
    // Three consecutive vertices form a triangle: 64 triangles are 192 vertices, and k runs 0, 3,
    // ... 189.
    for (int32_t k = 0; k + 2 < s->tris.Count(); k += 3) {
      TVector4f hit;
      if (RayTriangleIntersect(start, dir, s->tris[k], s->tris[k + 1], s->tris[k + 2], &hit, nullptr))
        best = std::min(best, Vec3fSqrDistanceXYZ(start, hit));
    }
    benchmark::DoNotOptimize(best);
    ++i;
  }
}

BENCHMARK(BM_OctreeCastRay)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Arg(50000);
BENCHMARK(BM_BruteForceCastRay)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Arg(50000);

}  // namespace
