// Spheres: 100 spheres of 32 x 32 slices and stacks drawn on an offscreen
// context (immediate mode, lit, textured coordinates), each frame ended by
// glFinish. Reference: gluSphere with the same slices and stacks, normals
// and texture coordinates. Target: within 1.5x.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "effects/shapes/sphere.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/tree/scene.h"

#include "orthoview.h"

using namespace engine;
using namespace engine::bench;

namespace {

constexpr int kSpheres = 100;
constexpr int kDivisions = 32;
constexpr int kWidth = 320, kHeight = 240;

struct TSphereField {
  TKRTMemoryViewer viewer;
  TKRTStateCache cache;
  TRenderContextInfo rc;
  std::vector<std::unique_ptr<TKRTSphere>> spheres;

  TSphereField() {
    MakeOrthoView(viewer, kWidth, kHeight, 10, 7.5);
    rc.StateCache = &cache;
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    for (int i = 0; i < kSpheres; ++i) {
      auto sphere = std::make_unique<TKRTSphere>();
      sphere->SetSlices(kDivisions);
      sphere->SetStacks(kDivisions);
      sphere->SetRadius(0.8f);
      spheres.push_back(std::move(sphere));
    }
  }
  // The place of sphere i on a 10 x 10 grid.
  static void MoveTo(int i) {
    glLoadIdentity();
    glTranslatef(float(i % 10) * 2 - 9, float(i / 10) * 1.5f - 6.75f, 0);
  }
};

TSphereField& Field() {
  static TSphereField field;
  return field;
}

void BM_Spheres(benchmark::State& state) {
  TSphereField& f = Field();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < kSpheres; ++i) {
      TSphereField::MoveTo(i);
      f.spheres[size_t(i)]->DrawGeometry(f.rc);
    }
    glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSpheres);
}
BENCHMARK(BM_Spheres)->Unit(benchmark::kMillisecond);

void BM_GluSpheres(benchmark::State& state) {
  Field();
  GLUquadric* quadric = gluNewQuadric();
  gluQuadricNormals(quadric, GLU_SMOOTH);
  gluQuadricTexture(quadric, GL_TRUE);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < kSpheres; ++i) {
      TSphereField::MoveTo(i);
      gluSphere(quadric, 0.8, kDivisions, kDivisions);
    }
    glFinish();
  }
  gluDeleteQuadric(quadric);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSpheres);
}
BENCHMARK(BM_GluSpheres)->Unit(benchmark::kMillisecond);

}  // namespace
