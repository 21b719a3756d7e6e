// Particles that move and age: the dynamic manager moves every particle
// under a constant acceleration and a friction and frees it at its death
// age; the life-coloured manager gives particles life stages (colours,
// size and turn at given ages, interpolated between), the last stage's age
// being the death age, optionally pulled toward the scene's first light.
//
// Sections: TKRTDynamicPFXManager | TPFXLifeColor, TPFXLifeColors |
// TKRTLifeColoredPFXManager
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/collections.h"
#include "effects/particles/particles.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTDynamicPFXManager

class TKRTDynamicPFXManager : public TKRTParticleFXManager {
 public:
  ENGINE_CLASS(TKRTDynamicPFXManager)
  using TKRTParticleFXManager::TKRTParticleFXManager;

  // The age in seconds at which a particle dies.
  virtual double DeathAge() const = 0;
  // Frees the particles that reached the death age (the list keeps its
  // order) and moves the others: position by velocity, velocity by the
  // acceleration, then the friction.
  void ProgressFrame(const TKRTProgressTimes& times) override;

  TVec3f Acceleration{};  // added to every velocity, per second
  float Friction = 1;     // velocity factor per second (1: none)
  double LastProgressTime = 0;
};

// ---------------------------------------------------------------------------
// TPFXLifeColor, TPFXLifeColors

class TPFXLifeColor : public TKRTCollectionItem {
 public:
  ENGINE_COLLECTION_ITEM(TPFXLifeColor, TKRTCollectionItem)
  explicit TPFXLifeColor(TKRTCollection* collection) : TKRTCollectionItem(collection) {}
  static std::string ItemTypeCaption() { return ""; }

  float LifeTime() const { return lifeTime_; }
  // A value not above 0 stores 1e-6.
  void SetLifeTime(float value);
  float LifeTimeReciprocal() const { return lifeTimeReciprocal_; }
  float SizeScale() const { return sizeScale_; }
  void SetSizeScale(float value);
  bool HasScale() const { return sizeScale_ != 1; }
  float RotateAngle() const { return rotateAngle_; }
  void SetRotateAngle(float value);
  bool HasRotation() const { return rotateAngle_ != 0; }
  // "LifeTime %f - Inner [r, g, b, a] - Outer [r, g, b, a]" (two decimals).
  std::string DisplayName() const;
  // From another stage: colours, LifeTime and RotateAngle; not SizeScale.
  void Assign(const TPersistent* source) override;

  TVector4f ColorInner{0, 0, 0, 0};
  TVector4f ColorOuter{0, 0, 0, 0};
  // 1 / (next LifeTime - LifeTime), set by ComputeIntervals; 0 when the next
  // stage has the same age (its values then apply from that age on).
  float IntervalReciprocal = 0;

 private:
  float lifeTime_ = 1;
  float lifeTimeReciprocal_ = 1;
  float sizeScale_ = 1;
  float rotateAngle_ = 0;
};

class TPFXLifeColors : public TKRTCollection {
 public:
  ENGINE_CLASS(TPFXLifeColors)
  explicit TPFXLifeColors(TPersistent* owner = nullptr) : TKRTCollection(owner) {}
  const TKRTCollectionItemClass* ItemBaseClass() const override { return TPFXLifeColor::StaticItemClass(); }
  TPFXLifeColor* Stage(int index) const { return static_cast<TPFXLifeColor*>(GetItem(index)); }
  TPFXLifeColor* Add() { return AddNew<TPFXLifeColor>(); }
  // The last stage's LifeTime; 1e30 without stages.
  double MaxLifeTime() const;
  bool AnyRotation() const;
  bool AnyScale() const;
  void ComputeIntervals();
};

// ---------------------------------------------------------------------------
// TKRTLifeColoredPFXManager

class TKRTLifeColoredPFXManager : public TKRTDynamicPFXManager {
 public:
  ENGINE_CLASS(TKRTLifeColoredPFXManager)
  // One stage of LifeTime 3 (transparent black).
  explicit TKRTLifeColoredPFXManager(TComponent* owner = nullptr);

  // The last stage's LifeTime (never, without stages).
  double DeathAge() const override { return lifeColors_.MaxLifeTime(); }
  // The intervals between stages, AnyRotation, AnyScale and, with
  // MixLSDiff0, the first light's diffuse colour of the renderer's scene.
  void PrepareFrame(TRenderContextInfo& ctx) override;
  void FinishFrame(TRenderContextInfo& ctx) override { (void)ctx; }

  TPFXLifeColors& LifeColors() { return lifeColors_; }
  const TPFXLifeColors& LifeColors() const { return lifeColors_; }
  // Copies the stages, each by its Assign.
  void SetLifeColors(const TPFXLifeColors& stages);

  // Valid between PrepareFrame and FinishFrame (or after ComputeIntervals).
  void ColorsAt(double age, TVector4f& inner, TVector4f& outer) const;
  TVector4f InnerColorAt(double age) const;
  TVector4f OuterColorAt(double age) const;
  bool SizeScaleAt(double age, float& scale) const;
  bool RotateAngleAt(double age, float& degrees) const;
  // Turns the corner vectors about axis by the stage angle at age plus the
  // particle's rotation (degrees), when there is one.
  void RotateCorners(std::vector<TVec3f>& corners, const TVec3f& axis, float particleRotation, double age) const;
  bool AnyRotation() const { return anyRotation_; }
  bool AnyScale() const { return anyScale_; }
  const TVec3f& LightColor() const { return lightColor_; }

  TVector4f ColorInner{1, 1, 0, 1};
  TVector4f ColorOuter{0, 0, 0, 0};
  float ParticleSize = 1;
  bool MixLSDiff0 = false;
  float MixLSDiff0Factor = 0.25f;

 private:
  // The stage to interpolate toward at age and the factor t; false without
  // stages. k = 0 runs from the manager's start values.
  bool StageAt(double age, int& k, float& t) const;
  TVector4f MixLight(TVector4f c) const;

  TPFXLifeColors lifeColors_{this};  // owned
  bool anyRotation_ = false, anyScale_ = false;
  TVec3f lightColor_{};
};

}  // namespace engine
