// The particle family's effect: attached to a scene object under a key, a
// particle source emits particles into its manager at a steady rate, or as
// ring and isotropic explosions, placed and aimed from its owner's frame
// with random dispersion in a box or an ellipsoid.
#pragma once

#include <cstdint>
#include <string>

#include "effects/particles/particles.h"

namespace engine {

enum class TKRTSourcePFXVelocityMode : uint8_t { svmAbsolute, svmRelative };
ENGINE_ENUM_NAMES(TKRTSourcePFXVelocityMode, 2, "svmAbsolute", "svmRelative")
enum class TKRTSourcePFXPositionMode : uint8_t { spmAbsoluteOffset, spmRelative };
ENGINE_ENUM_NAMES(TKRTSourcePFXPositionMode, 2, "spmAbsoluteOffset", "spmRelative")
enum class TKRTSourcePFXDispersionMode : uint8_t { sdmFast, sdmIsotropic };
ENGINE_ENUM_NAMES(TKRTSourcePFXDispersionMode, 2, "sdmFast", "sdmIsotropic")
enum class TKRTSourcePFXProgressMode : uint8_t { spmBurst, spmRingExp, spmIsoExp };
ENGINE_ENUM_NAMES(TKRTSourcePFXProgressMode, 3, "spmBurst", "spmRingExp", "spmIsoExp")

// The most particles one burst or explosion emits; a larger count asked
// for emits this many.
inline constexpr int32_t kMaxSourceEmission = 10000;

class TKRTSourcePFXEffect : public TKRTParticleFXEffect {
 public:
  ENGINE_COLLECTION_ITEM(TKRTSourcePFXEffect, TKRTParticleFXEffect)
  explicit TKRTSourcePFXEffect(TKRTCollection* collection) : TKRTParticleFXEffect(collection) {}
  static std::string ItemTypeCaption() { return "PFX Source"; }
  static std::string ItemTypeHint() { return "Simple Particles FX Source"; }

  // Emission per frame: after SleepTime, one step per ParticleInterval of
  // accumulated time (the first after two intervals); with LifeTime the
  // effect frees itself when it runs out (its particles fly on).
  void ProgressFrame(const TKRTProgressTimes& times) override;

  // count particles stamped with time, placed and aimed by the settings.
  // Counts come from scripts and files: one call emits at most
  // kMaxSourceEmission.
  void Burst(int32_t count, double time);
  void IsotropicExplosion(double time, float minimum, float maximum, int32_t count);
  // In the ring of the owner's direction and its direction x up.
  void RingExplosion(double time, float minimum, float maximum, int32_t count);
  void RingExplosionXY(double time, float minimum, float maximum, const TVec3f& ringX, const TVec3f& ringY,
                       int32_t count);

  float ParticleInterval() const { return particleInterval_; }
  // Negative stores 0; PendingTime is cut to the new interval.
  void SetParticleInterval(float value);
  double PendingTime() const { return pendingTime_; }
  // Every published setting of another source (not the manager or name).
  void CopySettings(const TKRTSourcePFXEffect& source);
  void Assign(const TPersistent* source) override;

  // The settings by name (ASCII case ignored); "InitialVelocity" is a
  // colour.
  ENGINE_PROPERTY_TABLE

  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  // The head, then a "Burst" and a "Ring" child emitted at once with the
  // settings the effect had, then the settings keys.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  TVector4f InitialVelocity{0, 0, 0, 0};
  float VelocityDispersion = 0;
  TVec3f InitialPosition{0, 0, 0};
  float PositionDispersion = 0;
  TVec3f PositionDispersionRange{1, 1, 1};
  TKRTSourcePFXVelocityMode VelocityMode = TKRTSourcePFXVelocityMode::svmAbsolute;
  TKRTSourcePFXPositionMode PositionMode = TKRTSourcePFXPositionMode::spmRelative;
  TKRTSourcePFXDispersionMode DispersionMode = TKRTSourcePFXDispersionMode::sdmFast;
  float RotationDispersion = 0;
  bool Enabled = true;
  bool DisabledIfOwnerInvisible = false;
  float LifeTime = -1;
  TKRTSourcePFXProgressMode ProgressMode = TKRTSourcePFXProgressMode::spmBurst;
  float MinExpInitSpeed = 0, MaxExpInitSpeed = 0;
  int32_t ExpNumbParticles = 1;
  float SleepTime = 0;

 protected:
  int32_t FamilyVersion() const override { return 6; }
  // An Integer name the table does not know answers 1.
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;

 private:
  TVec3f InitialParticlePosition();
  void Explode(double time, float minimum, float maximum, int32_t count, const TVec3f* ringX, const TVec3f* ringY);
  float particleInterval_ = 0.1f;
  double pendingTime_ = 0;
};

// A random spread: each axis within +- amount x range (a box, or the
// ellipsoid inside it), from the cosmetic generator.
TVec3f RandomDispersion(TKRTSourcePFXDispersionMode mode, float amount, const TVec3f& range = {1, 1, 1});

}  // namespace engine
