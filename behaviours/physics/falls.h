// Falling and thrown game objects on the terrain. The steps integrate in
// fixed simulation steps of game time (the game clock's factor applies),
// all the steps of a frame in one piece, and carry what is left of a step
// to a later frame.
//
// Sections: TXPhysicalFallBehaviour | TXThrowBehaviour | TXThrowUpBehaviour
//
// Each step needs a game-object owner whose player belongs to a project
// with a terrain (or a player that is an IXBehaviourSite with a terrain);
// without them it does nothing. Settings a script may set to 0 and that a
// step divides by (the step length, the gravity at the apex, the speed
// factor, the aiming speed) make that step do nothing rather than produce
// values that are not numbers.
#pragma once

#include <cstdint>
#include <string>

#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourlinks.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/handles.h"

namespace engine {

class TXGameObject;

// ---------------------------------------------------------------------------
// TXPhysicalFallBehaviour

// Falls, slides and bounces under gravity; the energy lost at a contact
// depends on the slope; tumbles about the horizontal axis across Direction
// while moving; frees itself at rest with FreeWhenDone.
class TXPhysicalFallBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXPhysicalFallBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXPhysicalFallBehaviour)
  explicit TXPhysicalFallBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  float Speed = 0.1f;          // horizontal, along Direction
  float Deceleration = 0.05f;  // horizontal
  float VSpeed = 0;            // vertical magnitude; VSpeedSign gives the direction
  int32_t VSpeedSign = 1;      // +1 down, -1 up
  float VDeceleration = 0.01f;
  float Height = 0;           // world y as integrated
  int32_t HSign = 1;          // +1 gravity speeds a fall up, -1 slows a rise
  TVec3f Direction{1, 0, 0};  // unit; horizontal travel and tumbling axis
  float DeltaTime = 0;        // step accumulator, in steps
  float Gravity = 20;
  float EnergyLoss = 0.95f;
  float RotationSpeed = 1;  // radians per game second
  bool Rotate = true;
  bool FreeWhenDone = true;
  float Radius = 0;  // the origin rests this far above the ground

  float ProgressDeltaTime() const { return progressDeltaTime_; }  // one step, game seconds
  // Both setters also clear the accumulator.
  void SetProgressDeltaTime(float value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);

  void Assign(const TPersistent* source) override;
  // Everything back to the defaults, enabled, but for DeltaTime,
  // ProgressDeltaTime and FreeWhenDone.
  void ResetToDefaults() override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;
  ENGINE_PROPERTY_TABLE

  void ProgressFrame(const TKRTProgressTimes& times) override;

 protected:
  // Adds the frame's steps to the accumulator; false (and nothing else
  // done) while it is not above 1 or a step has no length.
  bool Accumulate(const TKRTProgressTimes& times);
  // The owner's Direction and Up turned about Direction x (0, 1, 0) by
  // angle radians.
  static void Tumble(TXGameObject& owner, const TVec3f& direction, float angle);

  float progressDeltaTime_ = 0.01f;
  bool enabled_ = true;
  TXOwnerLink ownerLink_;
};

// ---------------------------------------------------------------------------
// TXThrowBehaviour

// A ballistic arc to the ground with bounces and a slide to a stop; VSpeed
// is signed (up positive) and HSpeed is the horizontal speed. At every
// ground contact the owner runs OnTerrainCollideEvent with "IntRegister0"
// holding this behaviour's script handle and "BoolRegister0" telling
// whether it had touched the ground before; at the stop it runs OnStopEvent.
class TXThrowBehaviour : public TXPhysicalFallBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXThrowBehaviour, TXPhysicalFallBehaviour)
  explicit TXThrowBehaviour(TKRTCollection* collection) : TXPhysicalFallBehaviour(collection) {}

  float HSpeed = 0;
  float HDeceleration = 0;  // lowers HSpeed once Fallen
  bool IsThrown = true;     // the flight runs only while True
  bool Fallen = false;      // set at the first contact
  TVec3f TargetPosition{0, 0, 0};
  std::string OnTerrainCollideEvent, OnStopEvent;
  float OnceEnergyLoss = -1;  // used by the next step when positive, then -1
  float DecFactor = 0;
  TScriptObjectId ScriptId{this};  // the handle the contact state receives

  void Assign(const TPersistent* source) override;
  void ResetToDefaults() override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;
  ENGINE_PROPERTY_TABLE

  // Aims at TargetPosition with the launch speed Speed: the lowest whole
  // degree from -90 up whose arc passes above the target at its distance,
  // else 45 degrees with a horizontal deceleration. Nothing without an
  // owner or with Speed 0.
  void CalcDirection();
  // Splits Speed and Deceleration along Direction's elevation.
  void SetupSpeed();

  void ProgressFrame(const TKRTProgressTimes& times) override;

 protected:
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;
};

// ---------------------------------------------------------------------------
// TXThrowUpBehaviour

// A plain ballistic path (velocity and gravity vectors) in steps of
// 1 / SpeedFactor game seconds until it meets the ground, where it puts
// the owner down and frees itself.
class TXThrowUpBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXThrowUpBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXThrowUpBehaviour)
  explicit TXThrowUpBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  TVec3f Velocity{0, 0, 0};
  TVec3f Gravity{0, -1, 0};
  float Time = 0;          // step accumulator, in steps
  float SpeedFactor = 10;  // steps per game second; 0 stops the path

  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;
  ENGINE_PROPERTY_TABLE

  void ProgressFrame(const TKRTProgressTimes& times) override;
};

}  // namespace engine
