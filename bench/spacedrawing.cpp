// The space partition's frame against a plain loop: 10,000 objects on a
// 256 x 256 map (sectors of 2), seen by a camera that looks 45 degrees down
// over the map's middle: /0 from 40 above with a far plane at 200 (its view
// covers most of the map), /1 from 20 above with a far plane at 80, as a
// strategy game's camera looks.
//   Partition:  the progress step of the objects the last frame saw, then a
//               render pass: the culling walk over the view quad's sectors
//               and the dispatch of every visible object into its mesh
//               pool, whose callback touches each object.
//   SphereLoop: every object's bounding sphere against the camera frustum
//               (SphereIntersectsFrustum), the visible ones listed.
//   SphereLoopProgress: the same with every object progressed, as a world
//               without a partition would.
// The pass needs no GL context: the pool callback draws nothing and the
// partition has no shadow map above it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "base/maths/geometry.h"
#include "render/context/rendercontext.h"
#include "render/renderpools.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/viewfrustum.h"

namespace bench_spacedrawing {
namespace {

using namespace engine;

constexpr int kObjects = 10000;
constexpr float kMap = 256;

TVec3f Sub(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const TVec3f& a, const TVec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVec3f Cross(const TVec3f& a, const TVec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
TVec3f Unit(const TVec3f& v) {
  const float l = std::sqrt(Dot(v, v));
  return {v.x / l, v.y / l, v.z / l};
}

// Row-vector matrices, as OpenGL stores them.
TMat4f LookAt(const TVec3f& eye, const TVec3f& target) {
  const TVec3f f = Unit(Sub(target, eye)), r = Unit(Cross(f, {0, 1, 0})), u = Cross(r, f);
  TMat4f m{};
  m[0] = {r.x, u.x, -f.x, 0};
  m[1] = {r.y, u.y, -f.y, 0};
  m[2] = {r.z, u.z, -f.z, 0};
  m[3] = {-Dot(r, eye), -Dot(u, eye), Dot(f, eye), 1};
  return m;
}

TMat4f Perspective(float fovyDegrees, float aspect, float nearPlane, float farPlane) {
  const float f = 1 / std::tan(fovyDegrees * 3.14159265f / 360);
  TMat4f m{};
  m[0] = {f / aspect, 0, 0, 0};
  m[1] = {0, f, 0, 0};
  m[2] = {0, 0, (farPlane + nearPlane) / (nearPlane - farPlane), -1};
  m[3] = {0, 0, 2 * farPlane * nearPlane / (nearPlane - farPlane), 0};
  return m;
}

TMat4f Multiply(const TMat4f& a, const TMat4f& b) {
  TMat4f m{};
  for (int i = 0; i < 4; ++i) {
    const float* row = &a[i].x;
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += row[k] * (&b[k].x)[j];
      (&m[i].x)[j] = s;
    }
  }
  return m;
}

struct World {
  TXSpacePartition space;
  std::vector<TKRTBaseSceneObject*> objects;
  std::vector<TVec3f> centres;
  std::vector<float> radii;
  TRenderContextInfo views[2];
  TQuadCorners viewQuads[2]{};
  int64_t touched = 0;

  World() {
    space.SetGeometry(kMap, kMap, 2, 2);
    TXRenderPoolItem* pool = space.MeshPoolCollection.FindOrAddRanged(
        nullptr, nullptr, 0, 1000, [this](TRenderContextInfo&, TXRenderPoolItem* item) {
          for (int32_t i = item->Objects.Count() - 1; i >= 0; --i)
            touched += static_cast<TXSpaceChild*>(item->Objects[i])->Child() != nullptr;
        });
    std::mt19937 random(54);
    std::uniform_real_distribution<float> where(-kMap / 2 + 2, kMap / 2 - 2), size(0.25f, 1.5f);
    for (int i = 0; i < kObjects; ++i) {
      auto* object = space.CreateChild<TKRTBaseSceneObject>();
      const float h = size(random);
      object->SetScale({2 * h, 2 * h, 2 * h, 0});
      const TVec3f p{where(random), h, where(random)};
      object->SetPosition({p.x, p.y, p.z, 1});
      TXSpaceChild::Of(object)->MeshPool = pool;
      objects.push_back(object);
      centres.push_back(p);
      radii.push_back(object->GetBoundingRadius());
    }
    // The cameras and their frustums; the ground quads the render tree
    // would cut.
    const float heights[2] = {40, 20}, depths[2] = {200, 80};
    for (int v = 0; v < 2; ++v) {
      const TVec3f eye{0, heights[v], heights[v]}, target{0, 0, 0};
      const TMat4f modelView = LookAt(eye, target), projection = Perspective(45, 4.0f / 3, 1, depths[v]);
      TXViewFrustum frustum;
      frustum.SetMatrices(projection, modelView);
      frustum.GroundQuad(viewQuads[v]);
      TRenderContextInfo& ctx = views[v];
      ctx.CameraPosition = {eye.x, eye.y, eye.z, 1};
      ctx.Clipping.Frustum = FrustumFromMatrix(Multiply(modelView, projection));
      ctx.Clipping.Origin = ctx.CameraPosition;
      ctx.Clipping.FarClippingDistance = depths[v];
    }
  }
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_PartitionFrame(benchmark::State& state) {
  World& w = TheWorld();
  const int v = int(state.range(0));
  w.space.SetViewQuads(w.viewQuads[v], w.viewQuads[v]);
  w.space.RenderContent(w.views[v], true, true);  // the frame before
  w.touched = 0;
  double time = 0;
  for (auto _ : state) {
    time += 0.02;
    w.space.ProgressFrame({0.02, time});
    w.space.RenderContent(w.views[v], true, true);
  }
  benchmark::DoNotOptimize(w.touched);
  state.counters["visible"] = double(w.touched) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void SphereLoop(benchmark::State& state, bool progress) {
  World& w = TheWorld();
  const TRenderContextInfo& ctx = w.views[state.range(0)];
  std::vector<TKRTBaseSceneObject*> visible;
  visible.reserve(kObjects);
  double time = 0;
  int64_t seen = 0;
  for (auto _ : state) {
    time += 0.02;
    visible.clear();
    for (int i = 0; i < kObjects; ++i) {
      if (progress) w.objects[size_t(i)]->ProgressFrame({0.02, time});
      if (SphereIntersectsFrustum(w.centres[size_t(i)], ctx.Clipping, w.radii[size_t(i)]))
        visible.push_back(w.objects[size_t(i)]);
    }
    seen += int64_t(visible.size());
  }
  benchmark::DoNotOptimize(seen);
  state.counters["visible"] = double(seen) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_SphereLoop(benchmark::State& state) { SphereLoop(state, false); }
void BM_SphereLoopProgress(benchmark::State& state) { SphereLoop(state, true); }

}  // namespace

BENCHMARK(BM_PartitionFrame)->Arg(0)->Arg(1);
BENCHMARK(BM_SphereLoop)->Arg(0)->Arg(1);
BENCHMARK(BM_SphereLoopProgress)->Arg(0)->Arg(1);

}  // namespace bench_spacedrawing
