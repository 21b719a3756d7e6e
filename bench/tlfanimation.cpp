// Objects carried by another object's transformation frames: a follower
// behaviour driving 500 attached game objects, the driver's frame changing
// every frame (so every frame applies the matrices). Reference: a plain
// loop multiplying the same base matrices by the same frame matrix into an
// array. Target: within 1.5x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/maths/vectorgeometry.h"
#include "behaviours/animation/tlfanimation.h"
#include "mesh/skeleton.h"
#include "objects/actors/lodactor.h"
#include "objects/gameobject.h"

using namespace engine;

namespace bench_tlfanimation {
namespace {

constexpr int kObjects = 500;
constexpr int kFrames = 64;
constexpr double kFrame = 0.016;

// An actor with kFrames transformation frames: a swing about z and a lift.
void FillFrames(TXLODActor& actor) {
  TSkeletonFrame& frames = actor.TransformationFrameList();
  frames.RotationKind = rkQuaternion;
  for (int i = 0; i < kFrames; ++i) {
    const float a = 0.4f * std::sin(float(i) * 0.1f);
    frames.Positions.AppendXYZ(0, 0.01f * float(i), 0);
    frames.Quaternions.AppendXYZW(0, 0, std::sin(a / 2), std::cos(a / 2));
  }
  actor.Reference = TActorAnimationReference::aarTransform;
}

TVector4f PlaceOf(int i) { return {float(i % 25) - 12, 0.5f, float(i / 25) - 10, 1}; }

void BM_TLFFollowerFrame(benchmark::State& state) {
  TXLODActor actor;
  FillFrames(actor);
  TKRTBaseSceneObject root;
  auto* driver = root.CreateChild<TXGameObject>();
  driver->SetLODActor(&actor);
  auto* follower = driver->GetBehaviours().AddNew<TXTLFAnimationBehaviour>();
  follower->SetTLFObject(driver);
  for (int i = 0; i < kObjects; ++i) {
    auto* object = root.CreateChild<TXGameObject>();
    object->SetPosition(PlaceOf(i));
    object->TurnBy(float(i));
    follower->AddObject(object);
  }
  int frame = 0;
  double t = 0;
  for (auto _ : state) {
    frame = (frame + 1) % kFrames;
    driver->SetCurrentFrame(frame);
    t += kFrame;
    follower->ProgressFrame({kFrame, t});
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_TLFFollowerFrame);

void BM_PlainMultiplyFrame(benchmark::State& state) {
  TXLODActor actor;
  FillFrames(actor);
  std::vector<TMat4f> frames, bases, out(kObjects);
  for (int f = 0; f < kFrames; ++f) frames.push_back(actor.GetTransformationFrameMatrix(f));
  TKRTBaseSceneObject object;
  for (int i = 0; i < kObjects; ++i) {
    object.SetPosition(PlaceOf(i));
    object.TurnBy(1);
    bases.push_back(object.LocalMatrixRef());
  }
  int frame = 0;
  for (auto _ : state) {
    frame = (frame + 1) % kFrames;
    const TMat4f& m = frames[size_t(frame)];
    for (int i = kObjects - 1; i >= 0; --i) out[size_t(i)] = Mat4fMultiply(bases[size_t(i)], m);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_PlainMultiplyFrame);

}  // namespace

}  // namespace bench_tlfanimation
