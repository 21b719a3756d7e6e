// A group's IsLineFree on 100,000 random 20-unit segments over a 512 x 512
// world with 15 % of its cells blocked, sampled every half unit, against a
// plain grid walk (Amanatides-Woo) over the same cells with the same cell
// test. One iteration tests every segment.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "movement/groups/group.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/world.h"

using namespace engine;

namespace {

constexpr int32_t kCells = 512;
constexpr int kSegments = 100000;
constexpr float kLength = 20;
constexpr float kStep = 0.5f;

struct TSegment {
  TVec3f from, to;
};

// The world (cells of half a unit, centred on the origin) with 15 % of its
// cells at a state the group's interface refuses, and the segments.
struct TLinesWorld {
  TXWorld world{kCells, kCells};
  std::vector<TSegment> segments;
  TLinesWorld() {
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int32_t row = 0; row < kCells; ++row)
      for (int32_t col = 0; col < kCells; ++col)
        if (unit(random) < 0.15f) world.SetCellState(row, col, 100);
    const float half = kCells / 4.0f - kLength;
    for (int i = 0; i < kSegments; ++i) {
      const TVec3f from{(unit(random) * 2 - 1) * half, 0, (unit(random) * 2 - 1) * half};
      const float angle = unit(random) * 6.2831853f;
      segments.push_back({from, {from.x + kLength * std::cos(angle), 0, from.z + kLength * std::sin(angle)}});
    }
  }
};

TLinesWorld& Lines() {
  static TLinesWorld lines;
  return lines;
}

void BM_GroupIsLineFree(benchmark::State& state) {
  TLinesWorld& lines = Lines();
  TXFormationGroup group;
  group.CollisionInterface().World = &lines.world;
  for (auto _ : state) {
    int free = 0;
    for (const TSegment& s : lines.segments) free += group.IsLineFree(s.from, s.to, kStep) ? 1 : 0;
    benchmark::DoNotOptimize(free);
  }
}
BENCHMARK(BM_GroupIsLineFree)->Unit(benchmark::kMillisecond);

// Every cell the segment crosses, in order, with the same interface test;
// a cell outside the world ends the walk as free.
bool PlainWalk(const TXWorld& world, const TXCollisionInterface& test, const TSegment& s) {
  const double x0 = 2.0 * s.from.x + world.Width() / 2, z0 = 2.0 * s.from.z + world.Height() / 2;
  const double x1 = 2.0 * s.to.x + world.Width() / 2, z1 = 2.0 * s.to.z + world.Height() / 2;
  int32_t col = int32_t(std::floor(x0)), row = int32_t(std::floor(z0));
  const int32_t endCol = int32_t(std::floor(x1)), endRow = int32_t(std::floor(z1));
  const double dx = x1 - x0, dz = z1 - z0;
  const int32_t stepCol = dx >= 0 ? 1 : -1, stepRow = dz >= 0 ? 1 : -1;
  const double deltaX = dx != 0 ? std::fabs(1 / dx) : 1e30, deltaZ = dz != 0 ? std::fabs(1 / dz) : 1e30;
  double maxX = dx != 0 ? (stepCol > 0 ? std::floor(x0) + 1 - x0 : x0 - std::floor(x0)) * deltaX : 1e30;
  double maxZ = dz != 0 ? (stepRow > 0 ? std::floor(z0) + 1 - z0 : z0 - std::floor(z0)) * deltaZ : 1e30;
  const int32_t cells = std::abs(endCol - col) + std::abs(endRow - row);
  for (int32_t i = 0; i <= cells; ++i) {
    if (!world.IsInside(row, col)) return true;
    if (!test.IsCellFree(col, row)) return false;
    if (maxX < maxZ) {
      maxX += deltaX;
      col += stepCol;
    } else {
      maxZ += deltaZ;
      row += stepRow;
    }
  }
  return true;
}

void BM_PlainGridWalk(benchmark::State& state) {
  TLinesWorld& lines = Lines();
  TXFormationGroup group;
  group.CollisionInterface().World = &lines.world;
  const TXCollisionInterface& test = group.CollisionInterface();
  for (auto _ : state) {
    int free = 0;
    for (const TSegment& s : lines.segments) free += PlainWalk(lines.world, test, s) ? 1 : 0;
    benchmark::DoNotOptimize(free);
  }
}
BENCHMARK(BM_PlainGridWalk)->Unit(benchmark::kMillisecond);

}  // namespace
