// The space partition against Boost.Geometry's R-tree on the same boxes:
// 10,000 objects on a 256 x 256 map (sectors of 2) that all detect
// collisions.
//   Move:   every object moves a little each frame; the partition
//           re-sectors it and runs its collision step, the R-tree removes
//           and re-inserts the box and asks for the boxes it meets.
//   Radius: 1,000 circle queries of radius 8 (the R-tree asks for the
//           circle's square and keeps the boxes the circle meets).
//   Rect:   1,000 rectangle queries of 16 x 16.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "base/groundgeometry.h"
#include "terrain/space/spacepartition.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Box, int>;
using RTree = bgi::rtree<Entry, bgi::quadratic<16>>;

constexpr int kObjects = 10000;
constexpr int kQueries = 1000;
constexpr float kMap = 256;

struct Scene {
  std::vector<engine::TVec3f> positions, half;
  std::vector<engine::TVec3f> steps;  // per object, the move of a frame
  std::vector<engine::TVec3f> queries;

  Scene() {
    std::mt19937 random(41);
    std::uniform_real_distribution<float> where(-kMap / 2 + 4, kMap / 2 - 4), size(0.25f, 1.5f), step(-0.3f, 0.3f);
    for (int i = 0; i < kObjects; ++i) {
      positions.push_back({where(random), 0, where(random)});
      const float h = size(random);
      half.push_back({h, h, h});
      steps.push_back({step(random), 0, step(random)});
    }
    for (int i = 0; i < kQueries; ++i) queries.push_back({where(random), 0, where(random)});
  }
  // Frames alternate between going and coming back, so the scene stays put.
  engine::TVec3f At(int i, int frame) const {
    const float s = frame % 2 ? 0.0f : 1.0f;
    return {positions[size_t(i)].x + steps[size_t(i)].x * s, 0, positions[size_t(i)].z + steps[size_t(i)].z * s};
  }
  Box BoxOf(int i, int frame) const {
    const engine::TVec3f p = At(i, frame), h = half[size_t(i)];
    return Box(Point(p.x - h.x, p.z - h.z), Point(p.x + h.x, p.z + h.z));
  }
};

const Scene& TheScene() {
  static Scene scene;
  return scene;
}

struct Partition {
  engine::TXSpacePartition space;
  std::vector<engine::TKRTBaseSceneObject*> objects;
  explicit Partition(const Scene& scene) {
    space.SetGeometry(kMap, kMap, 2, 2);
    for (int i = 0; i < kObjects; ++i) {
      auto* object = space.CreateChild<engine::TKRTBaseSceneObject>();
      const engine::TVec3f h = scene.half[size_t(i)];
      object->SetScale({2 * h.x, 2 * h.y, 2 * h.z, 0});
      const engine::TVec3f p = scene.At(i, 1);
      object->SetPosition({p.x, 0, p.z, 1});
      engine::TXSpaceChild::Of(object)->SetCollisionDetection(true);
      objects.push_back(object);
    }
  }
};

RTree MakeTree(const Scene& scene) {
  std::vector<Entry> entries;
  for (int i = 0; i < kObjects; ++i) entries.emplace_back(scene.BoxOf(i, 1), i);
  return RTree(entries.begin(), entries.end());
}

void BM_SpacePartitionMove(benchmark::State& state) {
  const Scene& scene = TheScene();
  Partition p(scene);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kObjects; ++i) {
      const engine::TVec3f at = scene.At(i, frame);
      p.objects[size_t(i)]->SetPosition({at.x, 0, at.z, 1});
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_RTreeMove(benchmark::State& state) {
  const Scene& scene = TheScene();
  RTree tree = MakeTree(scene);
  std::vector<Entry> met;
  size_t contacts = 0;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kObjects; ++i) {
      tree.remove(Entry(scene.BoxOf(i, frame - 1), i));
      const Box box = scene.BoxOf(i, frame);
      tree.insert(Entry(box, i));
      met.clear();
      tree.query(bgi::intersects(box), std::back_inserter(met));
      contacts += met.size();
    }
  }
  benchmark::DoNotOptimize(contacts);
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_SpacePartitionRadius(benchmark::State& state) {
  const Scene& scene = TheScene();
  Partition p(scene);
  engine::TPersistentObjectList found;
  found.ReleaseOnClear = false;
  size_t total = 0;
  for (auto _ : state)
    for (const engine::TVec3f& q : scene.queries) {
      found.Clear();
      p.space.GetObjectsInRadius(&found, q.x, q.z, 8);
      total += size_t(found.Count());
    }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_RTreeRadius(benchmark::State& state) {
  const Scene& scene = TheScene();
  RTree tree = MakeTree(scene);
  std::vector<Entry> met;
  size_t total = 0;
  for (auto _ : state)
    for (const engine::TVec3f& q : scene.queries) {
      met.clear();
      tree.query(bgi::intersects(Box(Point(q.x - 8, q.z - 8), Point(q.x + 8, q.z + 8))), std::back_inserter(met));
      for (const Entry& e : met) {
        const engine::TVector4f rect{e.first.min_corner().get<0>(), e.first.min_corner().get<1>(),
                                     e.first.max_corner().get<0>(), e.first.max_corner().get<1>()};
        total += engine::RectFCircleOverlap(rect, 8, q.x, q.z);
      }
    }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_SpacePartitionRect(benchmark::State& state) {
  const Scene& scene = TheScene();
  Partition p(scene);
  engine::TPersistentObjectList found;
  found.ReleaseOnClear = false;
  size_t total = 0;
  for (auto _ : state)
    for (const engine::TVec3f& q : scene.queries) {
      found.Clear();
      p.space.GetObjectsInRect(&found, q.x - 8, q.z - 8, q.x + 8, q.z + 8);
      total += size_t(found.Count());
    }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_RTreeRect(benchmark::State& state) {
  const Scene& scene = TheScene();
  RTree tree = MakeTree(scene);
  std::vector<Entry> met;
  size_t total = 0;
  for (auto _ : state)
    for (const engine::TVec3f& q : scene.queries) {
      met.clear();
      tree.query(bgi::intersects(Box(Point(q.x - 8, q.z - 8), Point(q.x + 8, q.z + 8))), std::back_inserter(met));
      total += met.size();
    }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

// Objects created under the partition of a 1024 x 1024 map (sectors of
// 2), each placed where it stands (as a map load places it), then freed
// with the partition's children.
void BM_SpacePartitionCreateAndFree(benchmark::State& state) {
  const int count = int(state.range(0));
  engine::TXSpacePartition space;
  space.SetGeometry(1024, 1024, 2, 2);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      auto* object = space.CreateChild<engine::TKRTBaseSceneObject>();
      object->SetPosition({float(i % 316) * 3 - 474, 0, float(i / 316) * 3 - 474, 1});
    }
    space.FreeChildren();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_SpacePartitionCreateAndFree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionRadius)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeRadius)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeRect)->Unit(benchmark::kMillisecond);

}  // namespace
