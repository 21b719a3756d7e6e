// The groups of one stretch order and their proposed placement: a record
// per group with what the formation logics wrote into the group's stretch
// fields, the rectangle it will cover (front edge centred on the target,
// width across, depth to the rear) and, for groups that stand on walls,
// the object found under the target.
//
// A player owns one collection (TXPlayer::StretchGroups), the game manager
// another for the user's own drag (UserDrag); the collection fills the
// project's stretch groups role and hands its rectangles to the path's
// formation operations.
//
// Sections: TXStretchGroupInfo | TXStretchGroupCollection | registration
//
// Ownership: the records refer to groups and objects, never own them; a
// group that is freed must leave the collection first.
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths/vectortypes.h"
#include "movement/path/path.h"
#include "project/roles/gamelinks.h"

namespace engine {

class TXFormationGroup;
class TXGameObject;

// ---------------------------------------------------------------------------
// TXStretchGroupInfo

struct TXStretchGroupInfo {
  TXFormationGroup* Group = nullptr;  // not owned
  int32_t Cols = 1;
  float TargetAngle = 0;  // arrow angle, degrees
  int32_t Line = 0;
  TVec3f TargetPosition{0, 0, 0};   // middle of the front edge
  TVec3f TargetDirection{0, 0, 1};  // along the front row
  bool Additive = false;
  bool WallMode = false;
  // Derived from the group: Cols x MinX, rows for Cols x MinY, the rows.
  float Width = 0, Depth = 0;
  int32_t Rows = 0;
  TVec3f BackDirection{0, 0, 0};  // from the front row to the rear
  TVec3f CentralPosition{0, 0, 0};
  // What a ray down onto the target met (wall mode only).
  TXGameObject* IntersectObject = nullptr;  // not owned
  TVec3f IntersectPoint{0, 0, 0};
  bool Intersected = false;
  float IntersectHeight = 0;

  // Every field but Group from the group's stretch fields; with WallMode a
  // ray from 100 units above the target down to it looks for an object
  // (without a hit, or without WallMode, nothing is intersected and the
  // point and height stay).
  void ReadFromGroup();
  // The proposal back into the group's stretch fields (not the derived
  // fields).
  void WriteToGroup() const;
};
using TXStretchGroupInfoArray = std::vector<TXStretchGroupInfo>;

// ---------------------------------------------------------------------------
// TXStretchGroupCollection

class TXStretchGroupCollection : public IXStretchGroups, public IXStretchRects {
 public:
  ENGINE_CLASS(TXStretchGroupCollection)
  static constexpr int32_t MaxRows = 32;

  // No records, one row; the player may be none (then nothing is clamped
  // to a map or searched on walls).
  explicit TXStretchGroupCollection(TXPlayer* player = nullptr);
  ~TXStretchGroupCollection() override;

  TXStretchGroupInfoArray Items;  // in placement order
  // The last logic run placed every group; only then is it applied.
  bool Completed = false;
  // One entry per line the lines logic builds (1 to MaxRows); stored and
  // copied with the settings.
  std::vector<int32_t> RowPriorities{0};
  // Start each group from its last queued track position.
  bool AdditiveMode = false;
  // Clamp to the rectangle LT (smaller x and z) .. RB instead of the map.
  bool RestrictMode = false;
  TVec3f RestrictLTPoint{0, 0, 0}, RestrictRBPoint{0, 0, 0};
  void GetRestrictRect(TVec3f& lt, TVec3f& rb) const override {
    lt = RestrictLTPoint;
    rb = RestrictRBPoint;
  }
  // The point logic keeps each group's facing and moves it by Offset.
  bool UseOffset = false;
  TVec3f Offset{0, 0, 0};
  // The collection of the user's own drag.
  bool UserDrag = false;

  // RowPriorities, the modes, the corners and the offset of source; the
  // records, Completed and UserDrag stay.
  virtual void AssignSettings(const TXStretchGroupCollection& source);
  // A record read from the group (nullptr and groups that are no formation
  // groups are ignored); Completed goes false. A group may be added twice.
  void AddGroup(TXGroup* group) override;
  // Clear, then the source's groups added in order (read again), then the
  // source's Completed, which it returns.
  virtual bool AssignGroups(const TXStretchGroupCollection& source);
  // Nothing outside [0, count).
  virtual void DeleteGroup(int32_t index);
  void Clear() override;
  // Swaps two records (nothing unless both are below the count).
  void Exchange(int32_t a, int32_t b);

  int32_t GetCount() const { return int32_t(Items.size()); }
  // nullptr outside [0, count).
  TXFormationGroup* GetGroup(int32_t index) const;
  // The last record holding the group; -1 when none.
  int32_t IndexOfGroup(const TXGroup* group) const;

  int32_t GetRowsCount() const { return int32_t(RowPriorities.size()); }
  // At most MaxRows, at least 1; new rows hold 0.
  void SetRowsCount(int32_t count);
  void SetRowPriority(int32_t row, int32_t value);

  // ReadFromGroup / WriteToGroup on every record, last to first.
  void ReadAllFromGroups();
  void WriteAllToGroups();

  // Into the restricting rectangle, else into the map (half its width in
  // whole units either side of 0); without a player's world unchanged.
  float ClampX(float x) const;
  float ClampZ(float z) const;

  // --- The project's stretch groups role
  void SetPlayer(TXPlayer* player) override;
  void SetUserDrag(bool value) override { UserDrag = value; }
  int32_t Count() const override { return GetCount(); }
  TXGroup* Group(int32_t index) const override;
  void ClampToMap(TVec3f& point) const override;
  void Update() override { ReadAllFromGroups(); }
  // The players' lines collection from start to end, styled by style when
  // it is one of the players' formation logics.
  void LayAlongLine(const TVec3f& start, const TVec3f& end, IXFormationLogic* style) override;
  bool IsCompleted() const override { return Completed; }
  void WriteBack() override { WriteAllToGroups(); }
  // The point logic of the player's players object; nullptr without one.
  IXFormationLogic* PointLogic() override;
  TVec3f TargetPoint(int32_t index) const override;
  void SetRayTraceResult(int32_t index, TObject* object, const TVec3f& point, bool hit, float height) override;

  // --- The path's formation operations: each group's rectangle about its
  // stretch position; a group counts as placed when its TagFloat is 0.
  TXStretchRect Rect(int32_t index) const override;

 private:
  bool In(int32_t index) const { return index >= 0 && index < GetCount(); }
  // Half the map's width (or height) in whole units; false without a world.
  bool MapHalf(bool across, float& half) const;
};

// ---------------------------------------------------------------------------
// Registration

// Makes TXStretchGroupCollection the stretch groups of every new player
// and of the game manager.
void RegisterStretchGroups();

}  // namespace engine
