// What a game object uses of the players and of the movement code, which
// live above this folder: the player that owns it, its track point and its
// collision inertia (the collision interface's data is
// objects/collisioninterface.h). The classes here are the do-nothing
// forms: the shared default track point that every object starts with is
// of this class, and the movement code derives its working ones from them.
//
// Sections: IXGamePlayer | TXTrackPoint | TXCollisionInertia |
// program-wide defaults
#pragma once

#include <cstdint>
#include <string>

#include "base/classes.h"
#include "base/gametypes.h"
#include "objects/collisioninterface.h"
#include "objects/worldobject.h"

namespace engine {

class TXDateTimeManager;
class TXGameObject;
class TXTrackPointPreset;

// ---------------------------------------------------------------------------
// IXGamePlayer

// The owning player as its game objects see it.
class IXGamePlayer : public IXPlayerLink {
 public:
  virtual std::string GetName() const = 0;
  // The game clock of the player's project; nullptr when none.
  virtual TXDateTimeManager* GetDateTimeManager() const = 0;
  // The map's current season: 0 summer, 1 autumn, 2 winter, 3 spring.
  virtual int32_t GetCurrentSeason() const = 0;
  // Out of its group, the picked objects and the progress partition; its
  // delayed state cancelled.
  virtual void DetachGameObject(TXGameObject* object) = 0;
  // Delayed states: nothing while the object's DelayTime is above 0; else
  // DelayTime := seconds, DelayStateIndex := index + 1 and the player
  // counts it down. Cancelling sets DelayTime -1 and DelayStateIndex 0.
  virtual void AddDelayedState(TXGameObject* object, int32_t stateIndex, float seconds) = 0;
  virtual void CancelDelayedState(TXGameObject* object) = 0;
  // Re-files the object in the progress section of its interval.
  virtual void FileInProgressPartition(TXGameObject* object) = 0;
  virtual void SetPartitionChanged(bool value) = 0;
};

// ---------------------------------------------------------------------------
// TXTrackPoint

// Movement along a track. The base moves nothing.
class TXTrackPoint : public TObject {
 public:
  ENGINE_CLASS(TXTrackPoint)
  explicit TXTrackPoint(TObject* owner = nullptr) : Owner(owner) {}
  TXTrackPoint(const TXTrackPoint&) = delete;
  TXTrackPoint& operator=(const TXTrackPoint&) = delete;

  TObject* Owner;         // the game object that moves; not owned
  bool FullStep = false;  // the step runs for an object outside the visible sectors

  // A new track point of this one's class for owner (the game object makes
  // its own like the one it copies).
  virtual TXTrackPoint* CreateLike(TObject* owner) const { return new TXTrackPoint(owner); }
  virtual void Assign(const TXTrackPoint* source) { FullStep = source ? source->FullStep : FullStep; }
  // The three per-frame steps, in this order, dt in seconds: movement,
  // turning toward the look target, ballistic flight.
  virtual void Progress(double dt) { (void)dt; }
  virtual void ProgressRotating(double dt) { (void)dt; }
  virtual void ProgressArrow(double dt) { (void)dt; }
  // What the animation cycles set up (content/animation.h).
  virtual void ClearCycles() {}
  virtual void SetSteps(float moveStep, float turnStep) { (void)moveStep, (void)turnStep; }
  virtual void SetIdleCycles(const std::string& name) { (void)name; }
  virtual void SetMovementMode(TXMovementMode mode) { (void)mode; }
  virtual void ApplyPreset(TXTrackPointPreset* preset) { (void)preset; }
  virtual void SetPreset(TXTrackPointPreset* preset) { (void)preset; }
};

// ---------------------------------------------------------------------------
// TXCollisionInertia

// Movement collision response; the base responds to nothing.
class TXCollisionInertia : public TObject, public IXCollisionInertia {
 public:
  ENGINE_CLASS(TXCollisionInertia)
  TXCollisionInertia() = default;
  TXCollisionInertia(const TXCollisionInertia&) = delete;
  TXCollisionInertia& operator=(const TXCollisionInertia&) = delete;

  virtual TXCollisionInertia* CreateLike() const { return new TXCollisionInertia; }
  virtual void Assign(const TXCollisionInertia* source) { (void)source; }
  void HandleContact(TKRTBaseSceneObject* other) override { (void)other; }
  bool HasPendingResponse() const override { return false; }
  void FinishPendingResponse() override {}
};

// ---------------------------------------------------------------------------
// Program-wide defaults

// One each for the whole program, made on first use and freed at exit.
// Objects share them until they need their own, and never free them.
TXTrackPoint* DefaultTrackPoint();
TXCollisionInterface* DefaultCollisionInterface();

}  // namespace engine
