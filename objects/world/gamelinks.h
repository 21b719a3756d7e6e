// What a game object uses of the players and of the movement code, which
// live above this folder: the player that owns it, its track point and its
// collision inertia (the collision interface's data is
// objects/world/collisioninterface.h). The classes here are the do-nothing
// forms: the shared default track point that every object starts with is
// of this class, and the movement code derives its working ones from them.
//
// Sections: IXGamePlayer | IXMemberGroup | IXGameGround | TXTrackPoint |
// TXCollisionInertia | script registers | program-wide defaults
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/worldobject.h"

namespace engine {

class IXGameGround;
class IXGameObjectSite;
class TStream;
class TXDateTimeManager;
class TXGameObject;
class TXRaces;
class TXTrackPointPreset;
class TXWorld;

// ---------------------------------------------------------------------------
// IXGamePlayer

// The owning player as its game objects see it.
class IXGamePlayer : public IXPlayerLink {
 public:
  virtual std::string GetName() const = 0;
  // The player's index among the project's players.
  virtual int32_t GetIndex() const { return 0; }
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
  // Detaches the object here and hands it to other (a pending delayed
  // state goes along); nothing for nullptr or this player.
  virtual void MoveGameObject(TXGameObject* object, IXGamePlayer* other) { (void)object, (void)other; }
  // The player of that name (ASCII case ignored) among this player's
  // fellows (itself included); nullptr when none.
  virtual IXGamePlayer* FindFellowPlayer(const std::string& name) const {
    (void)name;
    return nullptr;
  }
  // The races of the player's project; nullptr when none.
  virtual TXRaces* GetRaces() const { return nullptr; }
  virtual void SetPartitionChanged(bool value) = 0;
  // The ground of the project's map (its terrain); nullptr when none.
  virtual IXGameGround* GetGround() const { return nullptr; }
  // The world cell grid of the project's map; nullptr when none.
  virtual TXWorld* GetWorld() const { return nullptr; }
  // The site serving this player's objects when the player keeps one of
  // its own, else nullptr (its objects use the current site). One program
  // may hold several sets of players, each with its own races, clock, map
  // and space partition (the project's players and a scene's own player),
  // so the site goes with the player rather than with the program.
  virtual IXGameObjectSite* OwnGameObjectSite() const { return nullptr; }
};

// ---------------------------------------------------------------------------
// IXMemberGroup

// The group a game object belongs to (its Group), as its members see it.
class IXMemberGroup {
 public:
  virtual ~IXMemberGroup() = default;
  // The point the group stands round: a member's direction from its group
  // starts there.
  virtual TVec3f GetReferencePoint() const = 0;
  // A member began (+1) or ended (-1) a contact with an object that the
  // members' bounding-volume ray test meets and that routes by track
  // nodes: the group counts such contacts, never below 0.
  virtual void CountTrackNodeContact(int32_t delta) { (void)delta; }
};

// ---------------------------------------------------------------------------
// IXGameGround

// The map's ground as game objects stand on it and shape it. Heights are
// asked in map coordinates: a world point (x, y, z) is (x, -z) there.
class IXGameGround {
 public:
  virtual ~IXGameGround() = default;
  virtual float GetGroundHeight(float x, float negatedZ) const = 0;
  // What hides a sight line at the point: the surface at the nearest grid
  // vertex with its cell's level. Grounds without levels answer the
  // ground height.
  virtual float GetObstacleHeight(float x, float negatedZ) const { return GetGroundHeight(x, negatedZ); }
  // The corners (x, height, z) of the ground triangle under the world
  // point p, wound so that (t3 - t1) x (t2 - t1) points up.
  virtual void GetTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const = 0;
  // The height brushes at map point (x, y): the plateau brush picks the
  // plateau level at the point (reproduce false) or levels the area to it
  // (reproduce true); the smooth brush evens the heights out.
  virtual void PlateauTerrain(int32_t x, int32_t y, bool round, int32_t radius, bool reproduce) = 0;
  virtual void SmoothTerrain(int32_t x, int32_t y, bool round, int32_t radius) = 0;
  // The water surface over the cell of the world point (x, z); false when
  // the cell has no water.
  virtual bool GetWaterSurface(float x, float z, float& surface) const {
    (void)x, (void)z, (void)surface;
    return false;
  }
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
  // The steps, indices and points, and FullStep.
  virtual void Assign(const TXTrackPoint* source);
  // The three per-frame steps, in this order, dt in seconds: movement,
  // turning toward the look target, ballistic flight.
  virtual void Progress(double dt) { (void)dt; }
  virtual void ProgressRotating(double dt) { (void)dt; }
  virtual void ProgressArrow(double dt) { (void)dt; }
  // What the animation cycles set up (content/animations/animation.h).
  virtual void ClearCycles() {}
  virtual void SetSteps(float moveStep, float turnStep) { (void)moveStep, (void)turnStep; }
  virtual void SetIdleCycles(const std::string& name) { (void)name; }
  virtual void SetMovementMode(TXMovementMode mode) { (void)mode; }
  virtual void ApplyPreset(TXTrackPointPreset* preset) { (void)preset; }
  virtual void SetPreset(TXTrackPointPreset* preset) { (void)preset; }

  // What placement, orientation and collision responses ask of a track.
  // A flying object is never put on the ground.
  virtual bool IsFlying() const { return false; }
  // The object is moving along its track now.
  virtual bool IsMoving() const { return false; }
  // The bounding-volume sweep of a move from `from` to `to` met something:
  // the contact normal and the point the object was stopped at.
  virtual void BoundingVolumeCollision(const TVec3f& from, const TVec3f& to, const TVec3f& normal,
                                       const TVec3f& corrected) {
    (void)from, (void)to, (void)normal, (void)corrected;
  }

  // --- Steps and points (trackpoint.cpp): what the setup and the path
  // requests fill. Assign copies them too.
  int32_t MoveStepInterval = 0;  // ms
  float MoveStep = 0;
  float EpsilonDistance = 0;
  int32_t TurnStepInterval = 0;  // ms
  float TurnStep = 0;
  float EpsilonAngle = 0;
  // May lie at or past the end after points were removed or read: that is
  // the end of the track.
  int32_t CurrentPointIndex = 0;
  int32_t SkipIndex = 0;
  TVec3f Target{0, 0, 0};  // the point headed for

  int32_t GetPointCount() const { return int32_t(points_.size()); }
  // Unchecked: callers test the index.
  const TVec3f& GetPoint(int32_t index) const { return points_[size_t(index)].Position; }
  void SetPoint(int32_t index, const TVec3f& point) { points_[size_t(index)].Position = point; }
  // A point's tag: 0 a plain point, above 0 a collecting point of the
  // owner's group. Unchecked.
  int32_t GetPointTag(int32_t index) const { return points_[size_t(index)].Tag; }
  void SetPointTag(int32_t index, int32_t tag) { points_[size_t(index)].Tag = tag; }
  // The positions, in order.
  std::vector<TVec3f> Points() const;
  void ClearPoints() { points_.clear(); }
  void AddPoint(const TVec3f& point, int32_t tag = 0) { points_.push_back({point, tag}); }
  // Later points move up; the index is clamped to the points.
  void InsertPoint(int32_t index, const TVec3f& point, int32_t tag = 0);
  // Nothing for an index outside the points.
  void DeletePoint(int32_t index) {
    if (index >= 0 && index < GetPointCount()) points_.erase(points_.begin() + index);
  }
  // Nothing when unchanged; else clamped to the points (0 below, the last
  // above; -1 above on an empty list), then UpdateTargetPosition.
  virtual void SetCurrentPointIndex(int32_t index);
  // Target := the current point, when there is one.
  virtual void UpdateTargetPosition();
  // The steps, the two indices and the points. Reading raises EReadError
  // for a short stream, a point count the bytes left cannot hold or a
  // point that is not finite, before anything changes.
  virtual void WriteToStream(TStream& stream) const;
  virtual void ReadFromStream(TStream& stream);

 private:
  struct TPointInfo {
    TVec3f Position;
    int32_t Tag = 0;
  };
  std::vector<TPointInfo> points_;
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
  // The object is about to move (before its position rules run).
  virtual void ObjectMoved() {}
  void HandleContact(TKRTBaseSceneObject* other) override { (void)other; }
  bool HasPendingResponse() const override { return false; }
  void FinishPendingResponse() override {}
};

// ---------------------------------------------------------------------------
// Script registers

// The script host's integer registers "IntRegister0" .. "IntRegister7":
// values handed to states (ground placement puts the object stood on and
// the standing object in the first two). The script host's program-wide
// registers (script/scripthost.h).
inline constexpr int ScriptIntRegisterCount = 8;
int32_t* ScriptIntRegisters();
// The float registers "FloatRegister0" .. "FloatRegister2" of the same
// store: points a state computes for the engine (a lightning bolt's point
// comes back through them).
inline constexpr int ScriptFloatRegisterCount = 3;
float* ScriptFloatRegisters();

// ---------------------------------------------------------------------------
// Program-wide defaults

// One each for the whole program, made on first use and freed at exit.
// Objects share them until they need their own, and never free them. The
// default track point is of the class the movement layer installs at
// program start (SetTrackPointFactory), whenever it is first asked for: a
// factory set later makes the next DefaultTrackPoint() a new one of its
// class, and objects on the default reach that one. Every object's own track
// point is made like it.
using TXTrackPointFactory = TXTrackPoint* (*)(TObject* owner);
void SetTrackPointFactory(TXTrackPointFactory factory);
TXTrackPoint* DefaultTrackPoint();
TXCollisionInterface* DefaultCollisionInterface();

}  // namespace engine
