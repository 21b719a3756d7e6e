// The space partition against Boost.Geometry's R-tree on the same boxes, at
// 10,000 objects on a 256 x 256 map and 100,000 on a 810 x 810 one (the
// same density; sectors of 2). Every object is a game object that detects
// collisions, with a box of half size 0.25 to 1.5 standing on the ground.
//   Move:   every object moves a little each frame; the partition
//           re-sectors it and runs its collision step, the R-tree removes
//           and re-inserts the box and asks for the boxes it meets (and
//           reports the contacts per object).
//   Radius: 1,000 circle queries of radius 8 (the R-tree asks for the
//           circle's square and keeps the boxes the circle meets; the
//           partition also skips hidden objects and any it listed already).
//   Rect:   1,000 rectangle queries of 16 x 16 (the same, without the
//           circle).
//   Ray:    1,000 mouse rays 48 long through the boxes' middle height. The
//           partition walks the sectors under the ray and runs the 3D pick
//           test (the object's box turned by its matrix) on each game
//           object there whose pick reach the ray's ground track meets,
//           then thins the hits; the R-tree asks for the boxes the ray's
//           ground segment crosses, and those of the sector the ray ends
//           in (the pick test follows the ray past its end, and the
//           partition meets those objects in that sector), runs the same
//           pick test on the objects they belong to, then thins the hits
//           the same way.
// Each query run reports the objects it found per query (found), so that
// the two sides can be seen to answer the same question. The memory runs
// report heap per object for the objects placed (the objects themselves
// not counted): the partition's index (its sectors with their lists, the
// wrappers' links to their sectors and the queries' block store) apart
// from the wrappers' own state (collision settings, contacts, drawing
// state: what any index would carry for the engine), and the whole heap
// taken, against the R-tree's.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/ground/groundgeometry.h"
#include "base/maths/bounds.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "objects/world/worldobject.h"
#include "terrain/space/spacepartition.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Segment = bg::model::segment<Point>;
using Entry = std::pair<Box, int>;
using RTree = bgi::rtree<Entry, bgi::quadratic<16>>;

constexpr int kQueries = 1000;
constexpr float kRayLength = 48;

// A game object as the partition's queries see one.
class BenchObject : public engine::TKRTBaseSceneObject, public engine::IXWorldObject {
 public:
  ENGINE_SCENE_OBJECT(BenchObject)
  explicit BenchObject(engine::TComponent* owner = nullptr) : engine::TKRTBaseSceneObject(owner) {}
  bool IsWorldObject() const override { return true; }
  void OnCollide(engine::TKRTBaseSceneObject*) override {}
  void OnSeparate(engine::TKRTBaseSceneObject*) override {}
  engine::IXPlayerLink* GetPlayer() const override { return nullptr; }
  engine::TObject* GetGroup() const override { return nullptr; }
  bool GetRaceTag(int32_t&) const override { return false; }
  std::string GetBaseName() const override { return {}; }
  bool IsPlayableObject() const override { return true; }
  engine::TXCollisionBoundingMode PickBoundingMode() const override { return engine::TXCollisionBoundingMode::cbmAABB; }
};

struct Scene {
  int count;
  float map;
  std::vector<engine::TVec3f> positions, half;
  std::vector<engine::TVec3f> steps;  // per object, the move of a frame
  std::vector<engine::TVec3f> queries;
  std::vector<std::pair<engine::TVec3f, engine::TVec3f>> rays;

  explicit Scene(int n) : count(n), map(2 * std::round(128 * std::sqrt(n / 10000.0f))) {
    std::mt19937 random(41);
    std::uniform_real_distribution<float> where(-map / 2 + 4, map / 2 - 4), size(0.25f, 1.5f), step(-0.3f, 0.3f),
        turn(0, 6.2831853f);
    for (int i = 0; i < n; ++i) {
      positions.push_back({where(random), 0, where(random)});
      const float h = size(random);
      half.push_back({h, h, h});
      steps.push_back({step(random), 0, step(random)});
    }
    for (int i = 0; i < kQueries; ++i) queries.push_back({where(random), 0, where(random)});
    // Rays that start at least 10 from the boxes they cross first would not
    // be thinned: the rays start 12 before their first query point.
    for (int i = 0; i < kQueries; ++i) {
      const float a = turn(random);
      const engine::TVec3f d{std::cos(a), 0, std::sin(a)};
      engine::TVec3f from{where(random), 0, where(random)};
      from = {std::clamp(from.x, -map / 2 + 1, map / 2 - 1), 0, std::clamp(from.z, -map / 2 + 1, map / 2 - 1)};
      engine::TVec3f to{from.x + d.x * kRayLength, 0, from.z + d.z * kRayLength};
      to = {std::clamp(to.x, -map / 2 + 1, map / 2 - 1), 0, std::clamp(to.z, -map / 2 + 1, map / 2 - 1)};
      rays.push_back({from, to});
    }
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

const Scene& TheScene(int count) {
  static Scene small(10000), large(100000);
  return count == small.count ? small : large;
}

struct Partition {
  engine::TXSpacePartition space;
  std::vector<engine::TKRTBaseSceneObject*> objects;
  explicit Partition(const Scene& scene) {
    space.SetGeometry(scene.map, scene.map, 2, 2);
    for (int i = 0; i < scene.count; ++i) {
      auto* object = new BenchObject;
      const engine::TVec3f h = scene.half[size_t(i)];
      object->SetScale({2 * h.x, 2 * h.y, 2 * h.z, 0});
      const engine::TVec3f p = scene.At(i, 1);
      object->SetPosition({p.x, 0, p.z, 1});
      space.AppendChild(object);
      engine::TXSpaceChild::Of(object)->SetCollisionDetection(true);
      objects.push_back(object);
    }
  }
};

RTree MakeTree(const Scene& scene) {
  std::vector<Entry> entries;
  for (int i = 0; i < scene.count; ++i) entries.emplace_back(scene.BoxOf(i, 1), i);
  return RTree(entries.begin(), entries.end());
}

void ReportFound(benchmark::State& state, size_t total) {
  state.counters["found"] = double(total) / double(state.iterations() * kQueries);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_SpacePartitionMove(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  Partition p(scene);
  int frame = 1;  // where the objects were put: every frame moves them
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < scene.count; ++i) {
      const engine::TVec3f at = scene.At(i, frame);
      p.objects[size_t(i)]->SetPosition({at.x, 0, at.z, 1});
    }
  }
  state.SetItemsProcessed(state.iterations() * scene.count);
}

void BM_RTreeMove(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  RTree tree = MakeTree(scene);
  std::vector<Entry> met;
  size_t contacts = 0;
  int frame = 1;  // where the objects were put: every frame moves them
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < scene.count; ++i) {
      tree.remove(Entry(scene.BoxOf(i, frame - 1), i));
      const Box box = scene.BoxOf(i, frame);
      tree.insert(Entry(box, i));
      met.clear();
      tree.query(bgi::intersects(box), std::back_inserter(met));
      contacts += met.size();
    }
  }
  state.counters["contacts"] = double(contacts) / double(state.iterations() * scene.count);
  state.SetItemsProcessed(state.iterations() * scene.count);
}

void BM_SpacePartitionRadius(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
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
  ReportFound(state, total);
}

void BM_RTreeRadius(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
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
  ReportFound(state, total);
}

void BM_SpacePartitionRect(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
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
  ReportFound(state, total);
}

void BM_RTreeRect(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  RTree tree = MakeTree(scene);
  std::vector<Entry> met;
  size_t total = 0;
  for (auto _ : state)
    for (const engine::TVec3f& q : scene.queries) {
      met.clear();
      tree.query(bgi::intersects(Box(Point(q.x - 8, q.z - 8), Point(q.x + 8, q.z + 8))), std::back_inserter(met));
      total += met.size();
    }
  ReportFound(state, total);
}

void BM_SpacePartitionRay(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  Partition p(scene);
  engine::TPersistentObjectList found;
  found.ReleaseOnClear = false;
  size_t total = 0;
  for (auto _ : state)
    for (const auto& [from, to] : scene.rays) {
      found.Clear();
      p.space.GetObjectsOnMouseRay(&found, from, to);
      total += size_t(found.Count());
    }
  ReportFound(state, total);
}

// The partition's pick test on one object.
bool PickHit(engine::TKRTBaseSceneObject& object, const engine::TVector4f& start, const engine::TVector4f& through) {
  if (!object.Visible()) return false;
  engine::TAxisBox box;
  object.GetBoundingBoxUnscaled(box);
  engine::TAxisBoxCornersHmg corners;
  engine::AxisBoxToCornersHmg(box, corners);
  const engine::TMat4f& m = object.GetAbsoluteMatrix();
  for (engine::TVector4f& corner : corners) corner = engine::Vec4fTransform(corner, m);
  return engine::RayIntersectsCornerBox(corners, start, through);
}

void BM_RTreeRay(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  RTree tree = MakeTree(scene);
  // The same objects as the partition's, outside any partition.
  std::vector<std::unique_ptr<BenchObject>> objects;
  for (int i = 0; i < scene.count; ++i) {
    auto object = std::make_unique<BenchObject>();
    const engine::TVec3f h = scene.half[size_t(i)], p = scene.At(i, 1);
    object->SetScale({2 * h.x, 2 * h.y, 2 * h.z, 0});
    object->SetPosition({p.x, 0, p.z, 1});
    objects.push_back(std::move(object));
  }
  std::vector<Entry> met;
  size_t total = 0;
  for (auto _ : state)
    for (const auto& [from, to] : scene.rays) {
      met.clear();
      tree.query(bgi::intersects(Segment(Point(from.x, from.z), Point(to.x, to.z))), std::back_inserter(met));
      // The pick test follows the ray past its end: the partition meets
      // such objects in the sector the ray ends in, and so does this side.
      const size_t onSegment = met.size();
      const float cellX = std::floor((to.x + scene.map / 2) / 2) * 2 - scene.map / 2;
      const float cellZ = std::floor((to.z + scene.map / 2) / 2) * 2 - scene.map / 2;
      tree.query(
          bgi::intersects(Box(Point(cellX, cellZ), Point(cellX + 2, cellZ + 2))) && bgi::satisfies([&](const Entry& e) {
            return std::none_of(met.begin(), met.begin() + std::ptrdiff_t(onSegment),
                                [&](const Entry& m) { return m.second == e.second; });
          }),
          std::back_inserter(met));
      const engine::TVector4f start{from.x, from.y, from.z, 1}, through{to.x, to.y, to.z, 1};
      for (const Entry& e : met) {
        BenchObject& object = *objects[size_t(e.second)];
        if (!PickHit(object, start, through)) continue;
        // The partition's thinning: the objects have no group, so a hit
        // far from the ray (nearer the start, less far) is dropped.
        const engine::TVec3f position = object.AbsolutePosition().xyz();
        const engine::TVec3f closest = engine::ClosestPointOnSegment(position, from, to);
        float r = object.GetBoundingRadius();
        const float fromStart = engine::Vec3fDistance(from, closest);
        if (fromStart < 10) r = r * fromStart / 10;
        total += engine::Vec3fDistance(position, closest) <= r;
      }
    }
  ReportFound(state, total);
}

// Large blocks (the sector array, the list pool) are mapped on their own
// and counted apart from the heap's arena.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// What the partition keeps for its index, in parts: its sector objects
// with the render passes' marks of them, their lists (the pool they share, its free room included), the
// wrappers' links to their sectors and the queries' block store.
struct IndexParts {
  size_t sectors = 0, lists = 0, links = 0, store = 0;
  size_t Total() const { return sectors + lists + links + store; }
};
IndexParts IndexBytes(const engine::TXSpacePartition& space) {
  IndexParts parts;
  for (int32_t row = 0; row < space.HeightSectorArray(); ++row)
    for (int32_t column = 0; column < space.WidthSectorArray(); ++column) {
      const engine::TXSpaceSector* sector = space.GetSector(column, row);
      parts.sectors += sizeof(*sector);
    }
  parts.sectors += space.SectorStampBytes();
  parts.lists = space.SectorListBytes();
  for (int32_t i = 0; i < space.SpaceChildCount(); ++i) parts.links += space.SpaceChild(i)->SectorLinkBytes();
  parts.store = space.QueryStoreBytes();
  return parts;
}

// Heap taken by the partition's grid and by placing the objects (made
// beforehand) into it, per object: the index (and its parts), the rest
// (the wrappers' own state) and the whole.
void BM_SpacePartitionMemory(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  double whole = 0;
  IndexParts index;
  for (auto _ : state) {
    std::vector<engine::TKRTBaseSceneObject*> objects;
    for (int i = 0; i < scene.count; ++i) {
      auto* object = new BenchObject;
      const engine::TVec3f h = scene.half[size_t(i)], p = scene.At(i, 1);
      object->SetScale({2 * h.x, 2 * h.y, 2 * h.z, 0});
      object->SetPosition({p.x, 0, p.z, 1});
      objects.push_back(object);
    }
    const size_t before = HeapInUse();
    auto space = std::make_unique<engine::TXSpacePartition>();
    space->SetGeometry(scene.map, scene.map, 2, 2);
    for (engine::TKRTBaseSceneObject* object : objects) {
      space->AppendChild(object);
      engine::TXSpaceChild::Of(object)->SetCollisionDetection(true);
    }
    whole = double(HeapInUse() - before) / scene.count;
    index = IndexBytes(*space);
  }
  const double n = scene.count;
  state.counters["index bytes/object"] = double(index.Total()) / n;
  state.counters["index.sectors"] = double(index.sectors) / n;
  state.counters["index.lists"] = double(index.lists) / n;
  state.counters["index.links"] = double(index.links) / n;
  state.counters["index.store"] = double(index.store) / n;
  state.counters["wrapper bytes/object"] = whole - double(index.Total()) / n;
  state.counters["bytes/object"] = whole;
}

void BM_RTreeMemory(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  double perObject = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    RTree tree;  // filled as the partition is, one insert at a time
    for (int i = 0; i < scene.count; ++i) tree.insert(Entry(scene.BoxOf(i, 1), i));
    perObject = double(HeapInUse() - before) / scene.count;
  }
  state.counters["bytes/object"] = perObject;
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
BENCHMARK(BM_SpacePartitionMove)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeMove)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionRadius)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeRadius)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionRect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeRect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionRay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeRay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionMemory)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeMemory)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
