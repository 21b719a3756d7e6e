// Inertia: a behaviour that keeps a translation speed and three rotation
// speeds for its owner and applies them every frame, slowed by two damping
// laws (one for the translation, one shared by the rotations). Scripts push
// it with accelerations, forces and torques, mirror it or bounce it off a
// surface.
//
// Sections: TKRTDamping | TKRTBInertia | GetOrCreateInertia
#pragma once

#include <memory>

#include "base/classes/updateable.h"
#include "base/ground/coordinates.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTDamping

// A speed loss per second: Constant + Linear x speed + Quadratic x speed^2.
class TKRTDamping : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTDamping)
  explicit TKRTDamping(TPersistent* owner) : TKRTUpdateAbleObject(owner) {}

  float Constant = 0, Linear = 0, Quadratic = 0;

  // The speed after deltaTime seconds, integrated in sub-steps of at most
  // 0.01 s so that the result hardly depends on the frame rate. A deltaTime
  // of 0 or less keeps the speed.
  double Damp(double speed, double deltaTime) const;
  void SetValues(float constant, float linear, float quadratic);
  bool IsZero() const { return Constant == 0 && Linear == 0 && Quadratic == 0; }
  void Assign(const TPersistent* source) override;
  // Version 0, whether any coefficient is set, then the three.
  void WriteData(TVirtualWriter& writer) const;
  void ReadData(TVirtualReader& reader);
};

// ---------------------------------------------------------------------------
// TKRTBInertia

class TKRTBInertia : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBInertia, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TKRTBInertia)
  explicit TKRTBInertia(TKRTCollection* collection);
  ~TKRTBInertia() override;

  // Divides forces and torques; 0 makes them do nothing.
  float Mass = 1.0f;
  // World units per second; a direction (w kept 0).
  TKRTCoordinates& TranslationSpeed() const { return *translationSpeed_; }
  // Degrees per second added to the owner's turn, roll and pitch angles.
  float TurnSpeed = 0, RollSpeed = 0, PitchSpeed = 0;
  bool DampingEnabled = true;
  TKRTDamping& TranslationDamping() const { return *translationDamping_; }
  TKRTDamping& RotationDamping() const { return *rotationDamping_; }

  // From another inertia of exactly this class: every setting; then the
  // name.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  ENGINE_PROPERTY_TABLE

  // Damps the speeds (when enabled), then moves and turns the owner.
  void ProgressFrame(const TKRTProgressTimes& times) override;

  void ApplyTranslationAcceleration(const TVector4f& acceleration, double deltaTime);
  void ApplyForce(const TVector4f& force, double deltaTime);
  void ApplyTorque(double deltaTime, float turnTorque, float rollTorque, float pitchTorque);
  void MirrorTranslation();
  // Reflects the part of the speed that runs into the surface, scaled by
  // restitution + 1; nothing when the speed leaves or runs along the
  // surface, or when the normal has no length.
  void SurfaceBounce(const TVector4f& surfaceNormal, float restitution);

 private:
  // A rotation speed decays towards 0 and stops there, never changing sign.
  float DampRotation(float speed, double deltaTime) const;
  void SpeedChanged();

  TKRTBaseSceneObject* origin_ = nullptr;  // the owner, looked up once; not owned
  bool originKnown_ = false;
  std::unique_ptr<TKRTCoordinates> translationSpeed_;  // owned
  std::unique_ptr<TKRTDamping> translationDamping_;    // owned
  std::unique_ptr<TKRTDamping> rotationDamping_;       // owned
};

// ---------------------------------------------------------------------------
// Lookups

// The first inertia of the collection, else a new one added to it.
TKRTBInertia* GetOrCreateInertia(TKRTBehaviours& behaviours);
TKRTBInertia* GetOrCreateInertia(TKRTBaseSceneObject& object);

}  // namespace engine
