/*
 * Moves and ages particles, and turns a particle's age into colours, size and rotation by
 * interpolating between life stages. ProgressFrame integrates the motion and frees particles at
 * DeathAge, which for the life-coloured manager is the age of its last stage. PrepareFrame has to
 * run before the age queries once stages have changed, because it stores the interval reciprocals
 * and the light colour they read. Each query asks StageAt for a stage index and a factor, then
 * blends from the previous stage, or from the start value when the index is 0.
 */
#include "effects/particles/lifestages.h"

#include <cmath>
#include <numbers>

#include "base/classes/format.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTDynamicPFXManager

void TKRTDynamicPFXManager::ProgressFrame(const TKRTProgressTimes& times) {
  const double maxAge = DeathAge();
  const float dt = float(times.DeltaTime);
  // Raising Friction to the frame time keeps the damping independent of the frame rate: with
  // Friction 0.5, two steps of 0.5 s each scale by about 0.707, together 0.5, just as one step of
  // 1 s does.
  const float factor = Friction != 1 ? std::pow(Friction, dt) : 1;
  LastProgressTime = times.NewTime;
  TKRTParticleList& list = Particles();
  bool freed = false;
  for (int32_t i = 0; i < list.Count(); ++i) {
    TKRTParticle* p = list.Get(i);
    if (!p) continue;
    if (times.NewTime - p->SpawnTime >= maxAge) {
      // The index is not stepped back after freeing; the gaps are closed by one Pack after the
      // loop.
      list.FreeAt(i);
      freed = true;
      continue;
    }
    // Position uses the velocity from before this frame's acceleration, so swapping these steps
    // would change the trajectories.
    p->Position = Vec3fAdd(p->Position, Vec3fScale(p->Velocity, dt));
    p->Velocity = Vec3fAdd(p->Velocity, Vec3fScale(Acceleration, dt));
    if (Friction != 1) p->Velocity = Vec3fScale(p->Velocity, factor);
  }
  if (freed) list.Pack();
}

// ---------------------------------------------------------------------------
// TPFXLifeColor, TPFXLifeColors

void TPFXLifeColor::SetLifeTime(float value) {
  if (value == lifeTime_) return;
  // The small positive floor keeps the reciprocal finite, and the two fields must change together
  // because StageAt multiplies by the reciprocal.
  lifeTime_ = value > 0 ? value : 1e-6f;
  lifeTimeReciprocal_ = 1 / lifeTime_;
}

void TPFXLifeColor::SetSizeScale(float value) { sizeScale_ = value; }

void TPFXLifeColor::SetRotateAngle(float value) { rotateAngle_ = value; }

std::string TPFXLifeColor::DisplayName() const {
  return Format("LifeTime %f - Inner [%.2f, %.2f, %.2f, %.2f] - Outer [%.2f, %.2f, %.2f, %.2f]", lifeTime_,
                ColorInner.x, ColorInner.y, ColorInner.z, ColorInner.w, ColorOuter.x, ColorOuter.y, ColorOuter.z,
                ColorOuter.w);
}

void TPFXLifeColor::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TPFXLifeColor*>(source)) {
    ColorInner = other->ColorInner;
    ColorOuter = other->ColorOuter;
    lifeTime_ = other->lifeTime_;
    lifeTimeReciprocal_ = other->lifeTimeReciprocal_;
    rotateAngle_ = other->rotateAngle_;
    return;
  }
  TKRTCollectionItem::Assign(source);
}

// Takes the last stage by position, not the greatest age, so stages are expected in ascending
// order. The huge value without stages keeps the age test in ProgressFrame from being met.
double TPFXLifeColors::MaxLifeTime() const { return Count() ? Stage(Count() - 1)->LifeTime() : 1e30; }

bool TPFXLifeColors::AnyRotation() const {
  for (int i = 0; i < Count(); ++i)
    if (Stage(i)->HasRotation()) return true;
  return false;
}

bool TPFXLifeColors::AnyScale() const {
  for (int i = 0; i < Count(); ++i)
    if (Stage(i)->HasScale()) return true;
  return false;
}

void TPFXLifeColors::ComputeIntervals() {
  // The last stage has no successor and its reciprocal is left alone; StageAt reads only that of
  // stage k - 1, which is never the last.
  for (int i = 0; i + 1 < Count(); ++i) {
    const float interval = Stage(i + 1)->LifeTime() - Stage(i)->LifeTime();
    Stage(i)->IntervalReciprocal = interval > 0 ? 1 / interval : 0;
  }
}

// ---------------------------------------------------------------------------
// TKRTLifeColoredPFXManager

TKRTLifeColoredPFXManager::TKRTLifeColoredPFXManager(TComponent* owner) : TKRTDynamicPFXManager(owner) {
  lifeColors_.Add()->SetLifeTime(3);
}

void TKRTLifeColoredPFXManager::SetLifeColors(const TPFXLifeColors& stages) {
  lifeColors_.Clear();
  for (int i = 0; i < stages.Count(); ++i) lifeColors_.Add()->Assign(stages.Stage(i));
}

void TKRTLifeColoredPFXManager::PrepareFrame(TRenderContextInfo& ctx) {
  anyRotation_ = lifeColors_.AnyRotation();
  anyScale_ = lifeColors_.AnyScale();
  lifeColors_.ComputeIntervals();
  // The renderer's scene takes precedence over the one being drawn. If no light is found,
  // lightColor_ keeps its previous value.
  TKRTScene* scene = Renderer() && Renderer()->Scene() ? Renderer()->Scene() : ctx.Scene;
  if (MixLSDiff0 && scene)
    if (TKRTLightSource* light = scene->GetFirstLightSource()) {
      const TVector4f& diffuse = light->Diffuse().Color();
      lightColor_ = {diffuse.x, diffuse.y, diffuse.z};
    }
}

// With stages at ages 1 and 3, age 0.5 gives k = 0 and t = 0.5, and age 2 gives k = 1 and t = (2 -
// 1) * 0.5 = 0.5. t is not clamped: age 4 gives k = 1 and t = 1.5.
bool TKRTLifeColoredPFXManager::StageAt(double age, int& k, float& t) const {
  const int n = lifeColors_.Count();
  if (n == 0) return false;
  if (n == 1) {
    k = 0;
  } else {
    int j = -1;
    // The comparison is strict, so an age equal to a stage's LifeTime still belongs to the segment
    // ending there, with t = 1.
    for (int i = 0; i < n; ++i)
      if (lifeColors_.Stage(i)->LifeTime() < age) j = i;
    k = j == n - 1 ? j : j + 1;
  }
  if (k == 0) {
    t = float(age) * lifeColors_.Stage(0)->LifeTimeReciprocal();
  } else {
    const TPFXLifeColor* previous = lifeColors_.Stage(k - 1);
    // Two stages of one age: the later stage's values from that age on.
    t = previous->IntervalReciprocal > 0 ? float(age - previous->LifeTime()) * previous->IntervalReciprocal : 1;
  }
  return true;
}

namespace {

TVector4f Lerp(const TVector4f& a, const TVector4f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

}  // namespace

// Moves red, green and blue toward the light by the factor and leaves alpha alone: red 1 under a
// light with red 0 becomes 0.75 at factor 0.25.
TVector4f TKRTLifeColoredPFXManager::MixLight(TVector4f c) const {
  if (!MixLSDiff0) return c;
  const float f = MixLSDiff0Factor;
  c.x += (lightColor_.x - c.x) * f;
  c.y += (lightColor_.y - c.y) * f;
  c.z += (lightColor_.z - c.z) * f;
  return c;
}

void TKRTLifeColoredPFXManager::ColorsAt(double age, TVector4f& inner, TVector4f& outer) const {
  inner = InnerColorAt(age);
  outer = OuterColorAt(age);
}

TVector4f TKRTLifeColoredPFXManager::InnerColorAt(double age) const {
  int k;
  float t;
  if (!StageAt(age, k, t)) return MixLight(ColorInner);
  const TVector4f& from = k == 0 ? ColorInner : lifeColors_.Stage(k - 1)->ColorInner;
  return MixLight(Lerp(from, lifeColors_.Stage(k)->ColorInner, t));
}

TVector4f TKRTLifeColoredPFXManager::OuterColorAt(double age) const {
  int k;
  float t;
  if (!StageAt(age, k, t)) return MixLight(ColorOuter);
  const TVector4f& from = k == 0 ? ColorOuter : lifeColors_.Stage(k - 1)->ColorOuter;
  return MixLight(Lerp(from, lifeColors_.Stage(k)->ColorOuter, t));
}

// A particle starts at scale 1: halfway to a first stage of scale 3 it gets 2. The result is false
// when neither end of the segment scales, though scale is written whenever there are stages.
bool TKRTLifeColoredPFXManager::SizeScaleAt(double age, float& scale) const {
  int k;
  float t;
  if (!StageAt(age, k, t)) return false;
  const TPFXLifeColor* stage = lifeColors_.Stage(k);
  const TPFXLifeColor* previous = k > 0 ? lifeColors_.Stage(k - 1) : nullptr;
  const float from = previous ? previous->SizeScale() : 1;
  scale = from + (stage->SizeScale() - from) * t;
  return stage->HasScale() || (previous && previous->HasScale());
}

bool TKRTLifeColoredPFXManager::RotateAngleAt(double age, float& degrees) const {
  int k;
  float t;
  if (!StageAt(age, k, t)) return false;
  const TPFXLifeColor* stage = lifeColors_.Stage(k);
  const TPFXLifeColor* previous = k > 0 ? lifeColors_.Stage(k - 1) : nullptr;
  // From the first stage the angle starts at 1, not 0.
  const float from = previous ? previous->RotateAngle() : 1;
  degrees = from + (stage->RotateAngle() - from) * t;
  return stage->HasRotation() || (previous && previous->HasRotation());
}

void TKRTLifeColoredPFXManager::RotateCorners(std::vector<TVec3f>& corners, const TVec3f& axis, float particleRotation,
                                              double age) const {
  float angle = 0;
  const bool found = RotateAngleAt(age, angle);
  // RotateAngleAt may write an angle and still return false: halfway to a lone first stage of
  // angle 0 it writes 0.5. Resetting it leaves only the particle's own rotation.
  if (!found) angle = 0;
  angle += particleRotation;
  if (!found && angle == 0) return;
  // Angles are summed in degrees and converted to radians here; one matrix serves all corners.
  const TMat4f m = Mat4fMakeRotation(axis, angle * std::numbers::pi_v<float> / 180);
  for (TVec3f& c : corners) c = Vec3fTransformDirection(c, m);
}

}  // namespace engine
