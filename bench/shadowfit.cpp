// Fitting the sun's box to the camera's view, per frame: the shadow map's
// fit (four ground footprints enclosed with EncloseQuads, the light-space
// footprint, the trapezoid warp) against the plain reference, an
// axis-aligned box around the eight frustum corners in the light's view.
// EncloseQuads alone: two overlapping footprints (the usual case) and two
// crossed strips, where many of its 256 line combinations are tried.
//   build/default/bench/bench_terrain --benchmark_filter='Enclose|Axis|Shadow'
#include <benchmark/benchmark.h>

#include <algorithm>

#include "base/maths/vectorgeometry.h"
#include "terrain/shadows/lightfit_internal.h"
#include "terrain/space/viewfrustum.h"

using namespace engine;

namespace {

TXLightFitInput Input() {
  TXLightFitInput in;
  in.CameraProjection = FrustumMatrix(-0.5, 0.5, -0.375, 0.375, 1, 60);
  in.CameraModelView = LookAtMatrix({3, 14, 18}, {0, 0, -4}, {0, 1, 0});
  in.CameraDirectionY = -0.6f;
  in.LightPosition = {30, 60, 20};
  in.SpaceMinHeight = 0;
  in.SpaceMaxHeight = 4;
  return in;
}

void BM_ShadowMapFit(benchmark::State& state) {
  TXViewFrustum frustum;
  const TXLightFitInput in = Input();
  TXLightFit fit;
  for (auto _ : state) {
    FitLightFrustum(frustum, in, fit);
    benchmark::DoNotOptimize(fit.Projection);
  }
}
BENCHMARK(BM_ShadowMapFit)->Unit(benchmark::kMicrosecond);

// Reference: the eight corners in the light's view, their bounds as the box.
void BM_AxisAlignedFit(benchmark::State& state) {
  TXViewFrustum frustum;
  const TXLightFitInput in = Input();
  TMat4f projection;
  for (auto _ : state) {
    frustum.SetMatrices(in.CameraProjection, in.CameraModelView);
    const TMat4f view = LookAtMatrix(in.LightPosition, in.LightTarget, {0, 0, 1});
    TVec3f lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const TVec3f& c : frustum.Corners()) {
      const TVec3f p = Vec3fTransformPoint(c, view);
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    projection = Mat4fMultiply(view, OrthoMatrix(lo.x, hi.x, lo.y, hi.y, -hi.z, -lo.z));
    benchmark::DoNotOptimize(projection);
  }
}
BENCHMARK(BM_AxisAlignedFit)->Unit(benchmark::kMicrosecond);

TVec3f G(float x, float z) { return {x, 0, z}; }

void BM_EncloseOverlappingFootprints(benchmark::State& state) {
  TXViewFrustum frustum;
  const TXLightFitInput in = Input();
  frustum.SetMatrices(in.CameraProjection, in.CameraModelView);
  TQuadCorners a, b, out;
  frustum.ZOffset = 0;
  frustum.GroundQuad(a);
  frustum.ZOffset = 4;
  frustum.GroundQuad(b);
  QuadSortCorners(a[0], a[1], a[2], a[3]);
  QuadAlignCorners(b, a);
  for (auto _ : state) {
    EncloseQuads(a, b, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_EncloseOverlappingFootprints)->Unit(benchmark::kMicrosecond);

void BM_EncloseCrossedStrips(benchmark::State& state) {
  const TQuadCorners a = {G(-10, -1), G(10, -1), G(10, 1), G(-10, 1)};
  const TQuadCorners b = {G(-1, -10), G(-1, 10), G(1, 10), G(1, -10)};
  TQuadCorners out;
  for (auto _ : state) {
    EncloseQuads(a, b, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_EncloseCrossedStrips)->Unit(benchmark::kMicrosecond);

}  // namespace
