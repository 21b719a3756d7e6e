// The move-rotate-wave behaviour: the movement that scripts and tree files
// drive entirely by key names. On top of the paths it chooses how the
// travelled position, scale and angles act on the owner, turns the owner
// at constant angular speeds, and waves the drawn position along each axis
// (the owner's Position itself never takes the wave); the owner game
// object's states run when a path starts, stops and when all are done.
// Any number of them may sit on one owner, but not beside a plain
// movement.
#pragma once

#include <cstdint>
#include <string>

#include "base/files/gametypes.h"
#include "behaviours/paths/movement.h"

namespace engine {

enum TXWaveSinCos : uint8_t { wscNone, wscSin, wscCos };
ENGINE_ENUM_NAMES(TXWaveSinCos, 3, "wscNone", "wscSin", "wscCos")
enum TXMovePathPosition : uint8_t { mppNone, mppUse, mppTranslate };
ENGINE_ENUM_NAMES(TXMovePathPosition, 3, "mppNone", "mppUse", "mppTranslate")
enum TXMovePathScale : uint8_t { mpsNone, mpsUse, mpsScale };
ENGINE_ENUM_NAMES(TXMovePathScale, 3, "mpsNone", "mpsUse", "mpsScale")
enum TXMovePathRotation : uint8_t { mprNone, mprUse, mprAdd };
ENGINE_ENUM_NAMES(TXMovePathRotation, 3, "mprNone", "mprUse", "mprAdd")

class TXMoveRotateWaveBehaviour : public TKRTMovement {
 public:
  ENGINE_COLLECTION_ITEM(TXMoveRotateWaveBehaviour, TKRTMovement)
  ENGINE_BEHAVIOUR_ROW(TXMoveRotateWaveBehaviour)
  explicit TXMoveRotateWaveBehaviour(TKRTCollection* collection);
  // With ForceMatrixOnDestroy the owner keeps the place it was last drawn
  // at (unless the owner itself is going).
  ~TXMoveRotateWaveBehaviour() override;

  // Degrees per second: the owner's angle is speed x (clock + OffsetTime).
  float PitchAngle = 0, RollAngle = 0, TurnAngle = 0;
  // Per axis x, y, z: the drawn position moves by
  // f(WavingFreq x WaveTime x (clock + OffsetTime)) x WavingAmp.
  float WavingAmp[3] = {0, 0, 0};
  float WavingFreq[3] = {0, 0, 0};
  float WaveTime[3] = {0, 0, 0};
  TXWaveSinCos WaveSinCos[3] = {wscNone, wscNone, wscNone};
  bool Enabled = false;
  bool ForceMatrixOnDestroy = true;
  std::string OnStatePathTravelStart, OnStatePathTravelStop, OnStateAllPathTravelledOver;
  TXMovePathPosition MovementPathPosition = mppUse;
  TXMovePathScale MovementPathScale = mpsScale;
  TXMovePathRotation MovementPathRotate = mprNone;
  float OffsetTime = 0;  // seconds added to the clock in the wave and turn

  // From another move-rotate-wave behaviour its settings; then the paths
  // from any movement. Not the name.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // Settings and commands by name. "NextPath", "PrevPath", "FirstPath",
  // "LastPath", "PathsPrevNode" and "PathsNextNode" step as they answer.
  ENGINE_PROPERTY_TABLE

  // Travel, turn and wave at the frame's clock time; nothing unless
  // Enabled.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 protected:
  // Keys of paths take the path index, keys of nodes the path and node
  // index: "PathsLooped[1]", "PathsNodesX[0,2]"; an index outside the
  // lists makes the key do nothing.
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override;
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;

 private:
  void RunState(const std::string& state);

  const TKRTCollection* creationCollection_;  // not owned
};

}  // namespace engine
