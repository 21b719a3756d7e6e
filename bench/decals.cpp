// Ground decals over a 256 x 256 terrain grid of rolling heights (the
// height field's own sampling of the vertex heights and cell levels), on
// Mesa's software renderer (an 8 x 8 offscreen context that only compiles
// display lists):
//   drape/4, drape/16        1,000 decals of 4 x 4 and of 16 x 16 units
//                            draped (grid points, normals, texture
//                            coordinates), the work of a full rebuild
//                            before GL sees it
//   rebuild/4, rebuild/16    the same decals' display lists compiled again,
//                            as after the ground changed under all of them
//   section_write            a decal section of 10,000 decals written to a
//                            memory stream (bytes per second)
//   section_read             the section read back into a manager whose
//                            parent is a space partition: 10,000 decals
//                            made, read and filed into their render lists
//   section_read_scratch     the same records read without a parent (each
//                            into one scratch decal): the reading alone
//   plain_write              reference: the same bytes appended field by
//                            field to a growing buffer, as the smallest
//                            buffered writer would
//   build/default/bench/bench_terrain --benchmark_filter='^(drape|rebuild|section_|plain_write)'
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "render/context/context.h"
#include "scene/tree/scene.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

constexpr int32_t kSize = 256;
constexpr int kDrapedDecals = 1000;
constexpr int kSectionDecals = 10000;

// The grid and its height field in a current GL context, and a space
// partition over the map for the decals.
struct World {
  TKRTMemoryViewer viewer;
  TXTerrainData data;
  TXHeightField field;
  TXSpacePartition space;

  World() {
    viewer.SetWidth(8);
    viewer.SetHeight(8);
    viewer.EnsureContext();
    viewer.Buffer().RenderingContext()->MakeCurrent();
    data.SetSize(kSize, kSize);
    for (int32_t r = 0; r <= kSize; ++r)
      for (int32_t c = 0; c <= kSize; ++c)
        data.SetVertexHeight(r, c, 2 * std::sin(float(r) * 0.07f) * std::cos(float(c) * 0.05f));
    field.SetTerrainData(&data);
    space.SetGeometry(kSize, kSize, 2, 2);
  }
  ~World() {
    space.FreeChildren();  // the decals' display lists go while the context is current
    field.SetTerrainData(nullptr);
    viewer.Buffer().RenderingContext()->ReleaseCurrent();
  }
};

World& TheWorld() {
  static World w;
  return w;
}

// Decals of side units spread over the map, each with a texture roll.
std::vector<TXDecal*> MakeDecals(World& w, float side, int count) {
  std::vector<TXDecal*> decals;
  for (int i = 0; i < count; ++i) {
    auto* d = w.space.CreateChild<TXDecal>();
    d->HeightField = &w.field;
    d->SetWidth(side);
    d->SetHeight(side);
    d->TexRotateEnable = true;
    d->SetTexRollAngle(float(i % 360));
    d->SetPosition({float((i * 37) % 220) - 110.5f, 0, float((i * 91) % 220) - 110.5f, 1});
    decals.push_back(d);
  }
  return decals;
}

void BM_Drape(benchmark::State& state) {
  World& w = TheWorld();
  std::vector<TXDecal*> decals = MakeDecals(w, float(state.range(0)), kDrapedDecals);
  TXDecalGrid grid;
  int64_t points = 0;
  for (auto _ : state)
    for (TXDecal* d : decals) {
      d->DrapeGrid(grid);
      points += int64_t(grid.Points.size());
      benchmark::DoNotOptimize(grid.Points.data());
    }
  state.counters["points"] = double(points) / double(state.iterations());
  for (TXDecal* d : decals) delete d;
}
BENCHMARK(BM_Drape)->Name("drape")->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_Rebuild(benchmark::State& state) {
  World& w = TheWorld();
  std::vector<TXDecal*> decals = MakeDecals(w, float(state.range(0)), kDrapedDecals);
  TRenderContextInfo ctx;
  int64_t triangles = 0;
  for (auto _ : state) {
    for (TXDecal* d : decals) {
      d->MarkStructureChanged();
      benchmark::DoNotOptimize(d->ObtainDisplayList(ctx));
      triangles += d->TriangleCount();
    }
  }
  state.counters["triangles"] = double(triangles) / double(state.iterations());
  for (TXDecal* d : decals) delete d;
}
BENCHMARK(BM_Rebuild)->Name("rebuild")->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// A manager of 10,000 decals of the material "Road" in the partition.
struct Section {
  TXDecalManager manager;
  std::string bytes;

  explicit Section(World& w) {
    manager.SetParent(&w.space);
    for (int i = 0; i < kSectionDecals; ++i) {
      TXDecal* d = manager.AddDecal();
      d->Material().SetLibMaterialName("Road");
      d->SummerLibMaterialName = "Road";
      d->WinterLibMaterialName = "SnowyRoad";
      d->SetPosition({float(i % 200) - 100, 0, float(i / 50) - 100, 1});
      d->SetTexRollAngle(float(i % 360));
    }
    TMemoryStream stream;
    manager.SaveToStream(&stream);
    bytes.assign(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  }
};

void BM_SectionWrite(benchmark::State& state) {
  Section s(TheWorld());
  for (auto _ : state) {
    TMemoryStream stream;
    s.manager.SaveToStream(&stream);
    benchmark::DoNotOptimize(stream.Memory());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
}
BENCHMARK(BM_SectionWrite)->Name("section_write")->Unit(benchmark::kMillisecond);

void BM_SectionRead(benchmark::State& state) {
  World& w = TheWorld();
  Section s(w);
  TMemoryStream stream;
  stream.WriteBuffer(s.bytes.data(), int64_t(s.bytes.size()));
  const bool parent = state.range(0) != 0;
  TXDecalManager manager;
  if (parent) manager.SetParent(&w.space);
  for (auto _ : state) {
    stream.SetPosition(0);
    manager.LoadFromStream(&stream);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
}
BENCHMARK(BM_SectionRead)->Name("section_read")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionRead)->Name("section_read_scratch")->Arg(0)->Unit(benchmark::kMillisecond);

// The section's bytes, appended the plainest way.
struct PlainWriter {
  std::vector<char> out;
  template <class T>
  void Put(const T& value) {
    const size_t at = out.size();
    out.resize(at + sizeof value);
    std::memcpy(out.data() + at, &value, sizeof value);
  }
  void Put(const std::string& text) {
    Put(int32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  }
};

void BM_PlainWrite(benchmark::State& state) {
  Section s(TheWorld());
  int64_t size = 0;
  for (auto _ : state) {
    PlainWriter w;
    w.Put(int32_t(s.manager.Count()));
    for (int32_t i = 0; i < s.manager.Count(); ++i) {
      const TXDecal& d = *s.manager.GetDecal(i);
      const TVector4f& p = d.Position().AsVector();
      for (float f : {d.Width(), d.Height(), p.x, p.z, d.TexOffset.x, d.TexOffset.y, d.DecalScale().x, d.DecalScale().y,
                      d.TexScale.x, d.TexScale.y, d.TexRollAngle(), d.Epsilon()})
        w.Put(f);
      for (bool b : {d.TexRotateEnable, d.TexScaleEnable, d.TexOffsetEnable, d.TexOffsetByRotate, d.Selected})
        w.Put(uint8_t(b));
      for (int c = 0; c < 4; ++c) w.Put(d.SelectionColor[c]);
      for (const std::string* text : {&d.Material().LibMaterialName(), &d.Name, &d.SummerLibMaterialName,
                                      &d.AutumnLibMaterialName, &d.WinterLibMaterialName, &d.SpringLibMaterialName})
        w.Put(*text);
    }
    w.Put(s.manager.UniqID());
    size = int64_t(w.out.size());
    benchmark::DoNotOptimize(w.out.data());
  }
  if (size != int64_t(s.bytes.size())) state.SkipWithError("the plain writer wrote other bytes");
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_PlainWrite)->Name("plain_write")->Unit(benchmark::kMillisecond);

}  // namespace
