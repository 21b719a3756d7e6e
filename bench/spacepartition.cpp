// The space partition against Boost.Geometry's R-tree and a plain grid on
// the same boxes, at 10,000 objects on a 256 x 256 map and 100,000 on a
// 810 x 810 one (the same density; sectors of 2). Every object is a game
// object that detects collisions, with a box of half size 0.25 to 1.5
// standing on the ground. The grid has cells of the sectors' size, each a
// list of the objects whose box covers it, and lists each object once.
//   Move:   every object moves a little each frame; the partition
//           re-sectors it and runs its collision step, the R-tree removes
//           and re-inserts the box and asks for the boxes it meets (the
//           grid takes it out of its cells, files it in the new ones and
//           asks the same; both report the contacts per object).
//   Radius: 1,000 circle queries of radius 8 (the R-tree asks for the
//           circle's square and keeps the boxes the circle meets, the grid
//           tests the same on the boxes filed in the square's cells; the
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
//           the same way. The grid walks the cells the ground segment
//           crosses, the last the one the ray ends in, and keeps the same
//           candidates as the R-tree by the same tests.
//   Segment: the same 1,000 rays as segments: the partition lists every
//           object whose box the segment crosses, the R-tree the boxes the
//           ground segment crosses (the segment runs inside every box's
//           height, so both must find the same objects).
// The GameObjects runs ask the partition the same questions with game
// objects made as the game makes them (each with its proxy actor child) in
// place of the bench objects, against the same R-tree figures.
// Each query run reports the objects it found per query (found), so that
// the three can be seen to answer the same question. The memory runs
// report heap per object for the objects placed (the objects themselves
// not counted): the partition's index (its sectors with their lists, the
// wrappers' links to their sectors and the queries' block store) apart
// from the wrappers' own state (collision settings, contacts, drawing
// state: what any index would carry for the engine), and the whole heap
// taken, against the R-tree's and the grid's (its cells, their lists and
// the boxes and stamps it keeps per object).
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
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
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

// A game object made as the game makes one: with its proxy actor child (no
// actor: its box is the proxy's unit box, scaled like the bench object's).
engine::TKRTBaseSceneObject* NewGameObject() {
  auto* object = new engine::TXGameObject;
  object->SetOwnProperties(std::make_unique<engine::TXProperties>());
  object->SetIsWorldObject(true);
  // Playable, so that the mouse ray may pick it.
  engine::TXMainProperty* main = object->Properties()->MainProperty();
  main->Enabled = true;
  main->PlayableObject = true;
  return object;
}

struct Partition {
  engine::TXSpacePartition space;
  std::vector<engine::TKRTBaseSceneObject*> objects;
  // Bench objects, or game objects with their proxy children.
  explicit Partition(const Scene& scene, bool gameObjects = false) {
    space.SetGeometry(scene.map, scene.map, 2, 2);
    for (int i = 0; i < scene.count; ++i) {
      engine::TKRTBaseSceneObject* object = gameObjects ? NewGameObject() : new BenchObject;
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

// The square around a query point, and the circle test on a box met.
Box Around(const engine::TVec3f& q, float r) { return Box(Point(q.x - r, q.z - r), Point(q.x + r, q.z + r)); }
bool CircleMeets(const Box& box, const engine::TVec3f& q, float r) {
  const engine::TVector4f rect{box.min_corner().get<0>(), box.min_corner().get<1>(), box.max_corner().get<0>(),
                               box.max_corner().get<1>()};
  return engine::RectFCircleOverlap(rect, r, q.x, q.z);
}

// The textbook reference: a uniform grid of cells of the sectors' size
// over the map, each cell the list of the objects whose box covers it, and
// each object's box kept beside. A query lists each object once by a stamp
// per object.
class Grid {
 public:
  static constexpr float kCell = 2;
  // Every object filed at its place of frame 1, one at a time.
  explicit Grid(const Scene& scene)
      : origin_(-scene.map / 2),
        side_(int(scene.map / kCell)),
        cells_(size_t(side_) * size_t(side_)),
        boxes_(size_t(scene.count)),
        stamps_(size_t(scene.count)) {
    for (int i = 0; i < scene.count; ++i) File(i, scene.BoxOf(i, 1));
  }
  void File(int i, const Box& box) {
    boxes_[size_t(i)] = box;
    ForCells(box, [&](std::vector<int>& cell) { cell.push_back(i); });
  }
  void Unfile(int i) {
    ForCells(boxes_[size_t(i)], [&](std::vector<int>& cell) {
      *std::find(cell.begin(), cell.end(), i) = cell.back();
      cell.pop_back();
    });
  }
  // Calls meet(object, box) once for each object filed in the cells the
  // area covers.
  template <class Meet>
  void Near(const Box& area, Meet&& meet) {
    ++stamp_;
    ForCells(area, [&](const std::vector<int>& cell) { Visit(cell, meet); });
  }
  // The same for the cells the segment from - to crosses on the ground, in
  // the order it crosses them (Amanatides and Woo's walk).
  template <class Meet>
  void Along(const engine::TVec3f& from, const engine::TVec3f& to, Meet&& meet) {
    ++stamp_;
    int x = Cell(from.x), z = Cell(from.z);
    const int endX = Cell(to.x), endZ = Cell(to.z), stepX = endX > x ? 1 : -1, stepZ = endZ > z ? 1 : -1;
    // Along the segment (0 at from, 1 at to): where the next cell border
    // in x and in z lies, and how far apart the borders are.
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float deltaX = dx != 0 ? kCell / std::abs(dx) : INFINITY, deltaZ = dz != 0 ? kCell / std::abs(dz) : INFINITY;
    float nextX = dx != 0 ? (origin_ + float(x + (stepX > 0)) * kCell - from.x) / dx : INFINITY;
    float nextZ = dz != 0 ? (origin_ + float(z + (stepZ > 0)) * kCell - from.z) / dz : INFINITY;
    // One step a border: rounding may not leave the end cell's row or
    // column, nor step past it.
    for (int left = std::abs(endX - x) + std::abs(endZ - z);; --left) {
      Visit(cells_[size_t(z) * size_t(side_) + size_t(x)], meet);
      if (left == 0) break;
      if (z == endZ || (x != endX && nextX < nextZ)) {
        x += stepX;
        nextX += deltaX;
      } else {
        z += stepZ;
        nextZ += deltaZ;
      }
    }
  }

 private:
  int Cell(float at) const { return std::clamp(int(std::floor((at - origin_) / kCell)), 0, side_ - 1); }
  template <class Each>
  void ForCells(const Box& box, Each&& each) {
    const int x0 = Cell(box.min_corner().get<0>()), x1 = Cell(box.max_corner().get<0>());
    const int z0 = Cell(box.min_corner().get<1>()), z1 = Cell(box.max_corner().get<1>());
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) each(cells_[size_t(z) * size_t(side_) + size_t(x)]);
  }
  template <class Meet>
  void Visit(const std::vector<int>& cell, Meet& meet) {
    for (int i : cell)
      if (stamps_[size_t(i)] != stamp_) {
        stamps_[size_t(i)] = stamp_;
        meet(i, boxes_[size_t(i)]);
      }
  }

  float origin_;
  int side_;
  std::vector<std::vector<int>> cells_;
  std::vector<Box> boxes_;
  std::vector<uint32_t> stamps_;
  uint32_t stamp_ = 0;
};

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

void BM_GridMove(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  Grid grid(scene);
  size_t contacts = 0;
  int frame = 1;  // where the objects were put: every frame moves them
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < scene.count; ++i) {
      grid.Unfile(i);
      const Box box = scene.BoxOf(i, frame);
      grid.File(i, box);
      grid.Near(box, [&](int, const Box& other) { contacts += bg::intersects(box, other); });
    }
  }
  state.counters["contacts"] = double(contacts) / double(state.iterations() * scene.count);
  state.SetItemsProcessed(state.iterations() * scene.count);
}

// The partition's answers to the scene's 1,000 queries, each asked by ask
// (space, found, scene, query number), with bench objects or game objects.
template <class Ask>
void PartitionQueries(benchmark::State& state, bool gameObjects, Ask ask) {
  const Scene& scene = TheScene(int(state.range(0)));
  Partition p(scene, gameObjects);
  engine::TPersistentObjectList found;
  found.ReleaseOnClear = false;
  size_t total = 0;
  for (auto _ : state)
    for (int i = 0; i < kQueries; ++i) {
      found.Clear();
      ask(p.space, found, scene, i);
      total += size_t(found.Count());
    }
  ReportFound(state, total);
}

void PartitionQueryRadius(benchmark::State& state, bool gameObjects) {
  PartitionQueries(
      state, gameObjects,
      [](engine::TXSpacePartition& space, engine::TPersistentObjectList& found, const Scene& scene, int i) {
        const engine::TVec3f& q = scene.queries[size_t(i)];
        space.GetObjectsInRadius(&found, q.x, q.z, 8);
      });
}
void BM_SpacePartitionRadius(benchmark::State& state) { PartitionQueryRadius(state, false); }
void BM_GameObjectsRadius(benchmark::State& state) { PartitionQueryRadius(state, true); }

void BM_RTreeRadius(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  RTree tree = MakeTree(scene);
  std::vector<Entry> met;
  size_t total = 0;
  for (auto _ : state)
    for (const engine::TVec3f& q : scene.queries) {
      met.clear();
      tree.query(bgi::intersects(Around(q, 8)), std::back_inserter(met));
      for (const Entry& e : met) total += CircleMeets(e.first, q, 8);
    }
  ReportFound(state, total);
}

// The grid's 16 x 16 square queries: the boxes the square meets, and of
// those the ones the circle of radius 8 meets when asked.
void GridSquares(benchmark::State& state, bool circle) {
  const Scene& scene = TheScene(int(state.range(0)));
  Grid grid(scene);
  size_t total = 0;
  for (auto _ : state)
    for (const engine::TVec3f& q : scene.queries) {
      const Box area = Around(q, 8);
      grid.Near(area, [&](int, const Box& box) {
        total += bg::intersects(area, box) && (!circle || CircleMeets(box, q, 8));
      });
    }
  ReportFound(state, total);
}

void BM_GridRadius(benchmark::State& state) { GridSquares(state, true); }

void PartitionQueryRect(benchmark::State& state, bool gameObjects) {
  PartitionQueries(
      state, gameObjects,
      [](engine::TXSpacePartition& space, engine::TPersistentObjectList& found, const Scene& scene, int i) {
        const engine::TVec3f& q = scene.queries[size_t(i)];
        space.GetObjectsInRect(&found, q.x - 8, q.z - 8, q.x + 8, q.z + 8);
      });
}
void BM_SpacePartitionRect(benchmark::State& state) { PartitionQueryRect(state, false); }
void BM_GameObjectsRect(benchmark::State& state) { PartitionQueryRect(state, true); }

void BM_RTreeRect(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  RTree tree = MakeTree(scene);
  std::vector<Entry> met;
  size_t total = 0;
  for (auto _ : state)
    for (const engine::TVec3f& q : scene.queries) {
      met.clear();
      tree.query(bgi::intersects(Around(q, 8)), std::back_inserter(met));
      total += met.size();
    }
  ReportFound(state, total);
}

void BM_GridRect(benchmark::State& state) { GridSquares(state, false); }

void PartitionQueryRay(benchmark::State& state, bool gameObjects) {
  PartitionQueries(
      state, gameObjects,
      [](engine::TXSpacePartition& space, engine::TPersistentObjectList& found, const Scene& scene, int i) {
        const auto& [from, to] = scene.rays[size_t(i)];
        space.GetObjectsOnMouseRay(&found, from, to);
      });
}
void BM_SpacePartitionRay(benchmark::State& state) { PartitionQueryRay(state, false); }
void BM_GameObjectsRay(benchmark::State& state) { PartitionQueryRay(state, true); }

// Segments: the same rays as segments, through the boxes' middle height:
// the partition's segment query lists every object whose box the segment
// crosses, the R-tree the boxes its ground segment crosses (the same
// boxes, since the segment runs inside every box's height): the two must
// find the same number.
void PartitionQuerySegment(benchmark::State& state, bool gameObjects) {
  PartitionQueries(
      state, gameObjects,
      [](engine::TXSpacePartition& space, engine::TPersistentObjectList& found, const Scene& scene, int i) {
        const auto& [from, to] = scene.rays[size_t(i)];
        space.GetObjectsOnSegment(&found, from, to);
      });
}
void BM_SpacePartitionSegment(benchmark::State& state) { PartitionQuerySegment(state, false); }
void BM_GameObjectsSegment(benchmark::State& state) { PartitionQuerySegment(state, true); }

void BM_RTreeSegment(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  RTree tree = MakeTree(scene);
  std::vector<Entry> met;
  size_t total = 0;
  for (auto _ : state)
    for (const auto& [from, to] : scene.rays) {
      met.clear();
      tree.query(bgi::intersects(Segment(Point(from.x, from.z), Point(to.x, to.z))), std::back_inserter(met));
      total += met.size();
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

// The pick test and the partition's thinning: the objects have no group,
// so a hit far from the ray (nearer the start, less far) is dropped.
bool PickedAndKept(BenchObject& object, const engine::TVec3f& from, const engine::TVec3f& to) {
  if (!PickHit(object, {from.x, from.y, from.z, 1}, {to.x, to.y, to.z, 1})) return false;
  const engine::TVec3f position = object.AbsolutePosition().xyz();
  const engine::TVec3f closest = engine::ClosestPointOnSegment(position, from, to);
  float r = object.GetBoundingRadius();
  const float fromStart = engine::Vec3fDistance(from, closest);
  if (fromStart < 10) r = r * fromStart / 10;
  return engine::Vec3fDistance(position, closest) <= r;
}

// The same objects as the partition's, outside any partition.
std::vector<std::unique_ptr<BenchObject>> LooseObjects(const Scene& scene) {
  std::vector<std::unique_ptr<BenchObject>> objects;
  for (int i = 0; i < scene.count; ++i) {
    auto object = std::make_unique<BenchObject>();
    const engine::TVec3f h = scene.half[size_t(i)], p = scene.At(i, 1);
    object->SetScale({2 * h.x, 2 * h.y, 2 * h.z, 0});
    object->SetPosition({p.x, 0, p.z, 1});
    objects.push_back(std::move(object));
  }
  return objects;
}

// The sector the ray ends in: the pick test follows the ray past its end,
// and the partition meets such objects there.
Box EndSector(const Scene& scene, const engine::TVec3f& to) {
  const float cellX = std::floor((to.x + scene.map / 2) / 2) * 2 - scene.map / 2;
  const float cellZ = std::floor((to.z + scene.map / 2) / 2) * 2 - scene.map / 2;
  return Box(Point(cellX, cellZ), Point(cellX + 2, cellZ + 2));
}

void BM_RTreeRay(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  RTree tree = MakeTree(scene);
  const std::vector<std::unique_ptr<BenchObject>> objects = LooseObjects(scene);
  std::vector<Entry> met;
  size_t total = 0;
  for (auto _ : state)
    for (const auto& [from, to] : scene.rays) {
      met.clear();
      tree.query(bgi::intersects(Segment(Point(from.x, from.z), Point(to.x, to.z))), std::back_inserter(met));
      const size_t onSegment = met.size();
      tree.query(bgi::intersects(EndSector(scene, to)) && bgi::satisfies([&](const Entry& e) {
                   return std::none_of(met.begin(), met.begin() + std::ptrdiff_t(onSegment),
                                       [&](const Entry& m) { return m.second == e.second; });
                 }),
                 std::back_inserter(met));
      for (const Entry& e : met) total += PickedAndKept(*objects[size_t(e.second)], from, to);
    }
  ReportFound(state, total);
}

// The cells the ray's ground segment crosses, the last of them the sector
// the ray ends in; of the objects filed there, those whose box the segment
// or that sector meets, as the R-tree gathers them.
void BM_GridRay(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  Grid grid(scene);
  const std::vector<std::unique_ptr<BenchObject>> objects = LooseObjects(scene);
  size_t total = 0;
  for (auto _ : state)
    for (const auto& [from, to] : scene.rays) {
      const Segment ground(Point(from.x, from.z), Point(to.x, to.z));
      const Box end = EndSector(scene, to);
      grid.Along(from, to, [&](int i, const Box& box) {
        if (bg::intersects(ground, box) || bg::intersects(end, box))
          total += PickedAndKept(*objects[size_t(i)], from, to);
      });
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

void BM_GridMemory(benchmark::State& state) {
  const Scene& scene = TheScene(int(state.range(0)));
  double perObject = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    const Grid grid(scene);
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
BENCHMARK(BM_GridMove)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionRadius)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeRadius)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRadius)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionRect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeRect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionRay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeRay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionSegment)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeSegment)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameObjectsRadius)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameObjectsRect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameObjectsRay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameObjectsSegment)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacePartitionMemory)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeMemory)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMemory)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
