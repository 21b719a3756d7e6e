// Road strips laid by the decal strip builder along a 1,000-point polyline
// (a road of about 5,000 units meandering over an 8,192 x 8,192 map, each
// waypoint 4 to 6 units on from the last), from a set of three rules of
// 2-unit decals with jitter points every 3 units:
//   laystrip         the whole strip: thinning, jitter points, picks, the
//                    walk through the bends and every decal made in the
//                    space partition through the map's decal manager (ms
//                    per strip; the decals are freed between runs)
//   breakline        the jitter points alone, on a fresh copy of the
//                    polyline (the share of the strip they take)
//   build/default/bench/bench_terrain --benchmark_filter='laystrip|breakline'
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "base/files/typedlists.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/decals/decalstrip.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace bench_decalstrips {
namespace {

constexpr int32_t kMapSize = 8192;
constexpr int32_t kPoints = 1000;

const char* kTemplates = R"(section.begin
  name = Road
  decal : struct.begin
    width = 2
    height = 2
  struct.end
section.end
section.begin
  name = End
  decal : struct.begin
    width = 2
    height = 3
  struct.end
section.end
)";

struct World : IXDecalSetProject {
  TXHeightField ground;
  TXSpacePartition space;
  TXDecalCollection templates;
  TXDecalManager decals;
  TXDecalSetManager strips;
  TAffineVectorList road;
  int64_t key = 1;

  World() {
    ground.SetOnGetHeight(
        [](float x, float y, float& z, TVector4f&, TTexPoint&) { z = std::sin(x * 0.05f) + y * 0.001f; });
    space.SetGeometry(kMapSize, kMapSize, 64, 64);
    TMemoryStream stream;
    stream.WriteBuffer(kTemplates, int64_t(std::char_traits<char>::length(kTemplates)));
    stream.SetPosition(0);
    templates.HeightField = &ground;
    templates.LoadFromStream(&stream);
    decals.SetDecalCollection(&templates);
    decals.SetParent(&space);
    strips.SetProject(this);
    TXDecalSet* set = strips.DecalSetList().AddSet();
    set->Name = "Road";
    set->TurnStep = 8, set->MaxTurnStep = 90, set->CriticalDist = 0.5f;
    set->BreakLineDist = 3, set->BreakLineShift = 0.6f, set->StraightDist = 1;
    for (int i = 0; i < 3; ++i) {
      TXDecalInfo* info = set->DecalInfos().AddInfo();
      info->Name = "Road";
      info->StartDepth = info->EndDepth = 0.2f * float(i);
      info->StartTurnDepth = info->EndTurnDepth = 0.5f;
      info->MaxRandomAngle = 4;
      info->Switch = i == 2;
      info->EndAngle = i == 2 ? 5 : 0;
      info->Frequency = float(3 - i);
    }
    set->EndDecalInfo().Name = "End";
    strips.DecalSetList().ResolveDecals();
    // A meandering road: the heading swings up to 60 degrees either side
    // of +x, each step 4 to 6 long.
    float x = -2500, z = 0;
    for (int32_t i = 0; i < kPoints; ++i) {
      road.AppendVector({x, 0, z});
      const float heading = 1.05f * std::sin(float(i) * 0.09f);
      const float step = 5 + std::sin(float(i) * 0.7f);
      x += step * std::cos(heading), z += step * std::sin(heading);
    }
  }
  ~World() override { decals.ClearDecals(); }
  TXDecalCollection* DecalTemplates() const override { return const_cast<TXDecalCollection*>(&templates); }
  TXDecalManager* MapDecalManager() const override { return const_cast<TXDecalManager*>(&decals); }
  int64_t* GeneratorKey() override { return &key; }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_LayStrip(benchmark::State& state) {
  World& w = TheWorld();
  int64_t laid = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.decals.ClearDecals();
    TAffineVectorList points;
    points.Assign(&w.road);
    w.key = 1;
    state.ResumeTiming();
    w.strips.LayStrip("Road", points, false);
    laid += w.decals.Count();
  }
  state.counters["decals"] = double(laid) / double(state.iterations());
  w.decals.ClearDecals();
}
BENCHMARK(BM_LayStrip)->Name("laystrip")->Unit(benchmark::kMillisecond);

void BM_BreakLine(benchmark::State& state) {
  World& w = TheWorld();
  const TXDecalSet& set = *w.strips.DecalSetList().FindSet("Road");
  int64_t points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TAffineVectorList line;
    line.Assign(&w.road);
    state.ResumeTiming();
    w.strips.BreakLine(set, line);
    points += line.Count();
  }
  state.counters["points"] = double(points) / double(state.iterations());
}
BENCHMARK(BM_BreakLine)->Name("breakline")->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_decalstrips
