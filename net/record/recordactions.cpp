// The action records of TXRecordManager: the writers (with the go-ahead
// rule that decides whether the recorded operation runs now), the synch
// block, and the readers that perform the actions again.
//
// References inside records: a group is its player's index byte and its
// index byte in that player's groups (the one byte 255 for none); a game
// object is its int32 unique id (0 for none); a player is its index byte
// (255 for none).
//
// Sections: references | go-ahead rule | writers | synch block | readers
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/log.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/detmath.h"
#include "gui/root/basecontrol.h"
#include "movement/groups/formationgrid.h"
#include "movement/groups/group.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/varstack.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// References

constexpr uint8_t kNoReference = 255;
// Objects stand this high above the ground they are put back on.
constexpr float kGroundClearance = 3.25f;
// Formats of the formation grid a record may name.
constexpr uint8_t kGridFormatCount = 4;

// A number a recording or a peer gives for a place, a direction or an angle:
// finite, and no farther from the map's middle than any map reaches (a side
// is at most 4096 cells). Groups turn distances between such places into
// counts of steps, which a place far off would overflow.
constexpr float kFarthestPlace = 65536;
bool Plausible(float v) { return std::isfinite(v) && std::fabs(v) <= kFarthestPlace; }
bool Plausible(const TVec3f& v) { return Plausible(v.x) && Plausible(v.y) && Plausible(v.z); }
// A formation's spacing, random offset or extra points' distance: finite and
// within the widest spacing a group keeps. Members are laid rows times such
// a distance apart, and the grown rows step across it.
bool PlausibleSpacing(float v) { return std::isfinite(v) && std::fabs(v) <= TXFormationGroup::WidestSpacing; }
// A grid's column count and bounds as a record carries them: the stretch
// brush's columns stay between the bounds, and no count of columns is below
// 0. Scripts set them unchecked, so the writer puts them in this range first
// (a bound below 0 works as 0; a count or bound past a small integer works as
// that integer would, as no group fills so many columns).
int16_t RecordedColumnBound(int32_t cols) { return int16_t(std::clamp<int32_t>(cols, 0, INT16_MAX)); }

void WriteGroupRef(TXPackage& p, const TXGroup* group) {
  const TXPlayer* player = group ? group->GetPlayer() : nullptr;
  const int32_t playerIndex = player ? player->PlayerIndex() : -1;
  const int32_t groupIndex = player ? player->Groups().IndexOf(group) : -1;
  if (playerIndex < 0 || playerIndex >= kNoReference || groupIndex < 0 || groupIndex > 255) {
    p.WriteByte(kNoReference);
    return;
  }
  p.WriteByte(uint8_t(playerIndex));
  p.WriteByte(uint8_t(groupIndex));
}

// Throws EXPackageRead when the record is cut short.
TXGroup* ReadGroupRef(TXPackage& p, const TXRecordWorld& world) {
  const uint8_t playerIndex = p.ReadByte();
  if (playerIndex == kNoReference) return nullptr;
  const uint8_t groupIndex = p.ReadByte();
  TXPlayer* player = world.players ? world.players->GetPlayerAt(playerIndex) : nullptr;
  return player ? player->Groups().GetGroup(groupIndex) : nullptr;
}

int32_t UniqueIdOf(const TXGameObject* object, const TXRecordWorld& world) {
  if (!object || !world.space) return 0;
  const int32_t id = world.space->FindUniqueIdOf(object);
  return id > 0 ? id : 0;
}

// Whether the group's reference names it (and not the missing group).
bool HasGroupRef(const TXGroup* group) {
  const TXPlayer* player = group ? group->GetPlayer() : nullptr;
  const int32_t playerIndex = player ? player->PlayerIndex() : -1;
  const int32_t groupIndex = player ? player->Groups().IndexOf(group) : -1;
  return playerIndex >= 0 && playerIndex < kNoReference && groupIndex >= 0 && groupIndex <= 255;
}

// Whether a reader finds the owner of a synch block again by its reference.
bool OwnerFound(uint8_t kind, TObject* owner, const TXRecordWorld& world) {
  switch (kind) {
    case kSynchGroup:
      return HasGroupRef(static_cast<const TXGroup*>(owner));
    case kSynchObject:
      return UniqueIdOf(static_cast<const TXGameObject*>(owner), world) > 0;
    case kSynchPlayer: {
      const int32_t index = static_cast<const TXPlayer*>(owner)->PlayerIndex();
      return index >= 0 && index < kNoReference;
    }
    default:
      return true;
  }
}

void WriteObjectRef(TXPackage& p, const TXGameObject* object, const TXRecordWorld& world) {
  p.WriteInteger(UniqueIdOf(object, world));
}

TXGameObject* ObjectById(int32_t id, const TXRecordWorld& world) {
  return world.space ? dynamic_cast<TXGameObject*>(world.space->GetObjectByUniqueId(id)) : nullptr;
}

TXGameObject* ReadObjectRef(TXPackage& p, const TXRecordWorld& world) { return ObjectById(p.ReadInteger(), world); }

float GroundAt(const TXRecordWorld& world, float x, float z) {
  return world.groundHeight ? world.groundHeight(x, z) : 0.0f;
}

// An object put back where a record says it stands: above the ground there,
// and placed on it by its position rules. The place is new even when the
// object's own step placed it earlier in the frame, as a member's and a
// replay's objects were before their frame's package runs: the host, which
// recorded the place, has the object on the ground there, not above it.
void PutBack(TXGameObject& object, const TXRecordWorld& world, float x, float z) {
  object.PlacedThisFrame = false;
  object.Position().SetPoint(x, GroundAt(world, x, z) + kGroundClearance, z);
}

// The heading of a facing on the ground: 0 along +z, growing towards +x.
float HeadingOf(const TVec3f& facing) {
  const float length = float(std::sqrt(double(facing.x) * facing.x + double(facing.z) * facing.z));
  return length > 0 ? AngleFromCosine(facing.x, facing.z / length) : 0.0f;
}

// Turns the object about its up axis until it faces the heading.
void TurnToHeading(TXGameObject& object, float heading) {
  const float current = HeadingOf(object.GetTransformedVirtualDirection());
  const double degrees = (double(heading) - double(current)) * (180.0 / 3.14159265358979323846);
  // A turn by positive degrees turns the facing from +z towards -x.
  object.VirtualTurn(float(-degrees));
}

// Whether requests of the member whose player is requester may touch these.
bool OwnedBy(const TXGroup* group, const TXPlayer* requester) { return group && group->GetPlayer() == requester; }
bool OwnedBy(const TXGameObject* object, const TXPlayer* requester) {
  return object && requester && object->GetGamePlayer() == static_cast<const IXGamePlayer*>(requester);
}

}  // namespace

// ---------------------------------------------------------------------------
// Go-ahead rule

TXRecordManager::GoAhead TXRecordManager::WriterRule(uint8_t action) const {
  if (recordMode_ == 0 || !RecordEnabled) return {true, false};
  if (recordMode_ == 1) return {Executing, false};
  if (recordMode_ == 3 && GameState() != 3) return {true, false};
  // Where the game is recorded, what runs while the frame step executes
  // runs alike on every side and is not recorded again.
  if (recordMode_ == 2 || (recordMode_ == 3 && Hosting())) return {true, !Executing};
  // A LAN member asks the host for formation, grid and stretch changes and
  // follows the host's packages for the rest. A stretch the host's package
  // applies runs here too: the host runs it from the same bytes at its
  // frame's end and records nothing of what it changes (the grid).
  switch (action) {
    case kActGroupFormation:
    case kActGroupGrid:
    case kActGroupStretch:
      return Executing ? GoAhead{true, false} : GoAhead{false, true};
    default:
      return {Executing, false};
  }
}

// ---------------------------------------------------------------------------
// Writers

bool TXRecordManager::RecordGroupFormation(TXFormationGroup* group) {
  const GoAhead rule = WriterRule(kActGroupFormation);
  if (rule.write && group) {
    const TXRecordWorld world = World();
    TXPackage& p = *frame_;
    p.WriteByte(kActGroupFormation);
    WriteGroupRef(p, group);
    p.WriteBoolean(group->RandomOffset());
    p.WriteFloat(group->MinX());
    p.WriteFloat(group->MinY());
    p.WriteFloat(group->OffsetX());
    p.WriteFloat(group->OffsetY());
    group->FormationChanged = false;
  }
  return rule.run;
}

bool TXRecordManager::RecordGroupGrid(TXFormationGroup* group) {
  const GoAhead rule = WriterRule(kActGroupGrid);
  // A group no reference names rebuilds unrecorded.
  if (!rule.write || !HasGroupRef(group)) return rule.run;
  {
    const TXGameObjectsGrid& grid = group->GameObjectsGrid();
    TXPackage& p = *frame_;
    const int32_t start = p.BodyLength();
    p.WriteByte(kActGroupGrid);
    WriteGroupRef(p, group);
    p.WriteSmallInt(RecordedColumnBound(grid.GridCols()));
    p.WriteByte(uint8_t(grid.GridFormat()));
    p.WriteSmallInt(RecordedColumnBound(grid.MinCols));
    p.WriteSmallInt(RecordedColumnBound(grid.MaxCols));
    p.WriteByte(grid.DefragModes);
    p.BeginBits();
    p.WriteBit(grid.UsePriorities());
    p.WriteBit(grid.NeedDefragmentation);
    p.WriteBit(grid.GridAfterDefrag);
    p.FlushBits();
    // A member's request runs when the host's package comes back.
    if (rule.run) return RunAtFrameEnd(start, false);
  }
  return false;
}

bool TXRecordManager::RecordGroupSetPosition(TXFormationGroup* group, const TVec3f& target,
                                             const std::vector<TVec3f>* route) {
  const GoAhead rule = WriterRule(kActGroupMove);
  // A group no reference names, or a route no record holds, runs unrecorded.
  if (!rule.write || !HasGroupRef(group) || (route && route->size() > size_t(INT16_MAX))) return rule.run;
  TXPackage& p = *frame_;
  const int32_t start = p.BodyLength();
  if (group->FormationChanged) RecordGroupFormation(group);
  const TXPlayer* player = group->GetPlayer();
  p.WriteByte(kActGroupMove);
  WriteGroupRef(p, group);
  p.WriteInt24(player ? player->RandomKey : 0);
  p.WriteVector(group->CentralPosition);
  p.WriteVector(group->CentralDirection());
  p.WriteVector(group->FormationPosition);
  p.WriteVector(group->FormationDirection);
  p.WriteFloat(group->Angle);
  p.BeginBits();
  for (bool flag : {group->DesignTime, group->MakeCollectingPoints, group->SmoothPointsStart, group->SmoothPointsEnd,
                    group->UseArrowAngle, group->Circular, group->CircularBuilded, group->PermitWidthReflection,
                    group->PermitHeightReflection, group->NearestPoint, group->AdditingMode, group->CCDirToPos,
                    group->ExtPointsBuild})
    p.WriteBit(flag);
  // A route handed to the order travels with it (a bit past the thirteen,
  // in the same two bytes, and the points after the target): the replayed
  // order must not search a route of its own.
  p.WriteBit(route != nullptr);
  p.FlushBits();
  if (group->ExtPointsBuild) {
    p.WriteFloat(group->ExtPointsAngle);
    p.WriteFloat(group->ExtPointsMinDist);
    p.WriteFloat(group->ExtPointsMaxDist);
  }
  p.WriteVector(target);
  if (route) {
    p.WriteSmallInt(int16_t(route->size()));
    for (const TVec3f& point : *route) p.WriteVector(point);
  }
  return RunAtFrameEnd(start, true);
}

bool TXRecordManager::RecordGroupApply(TXFormationGroup* group, bool extended) {
  const GoAhead rule = WriterRule(extended ? kActGroupApplyExt : kActGroupApply);
  if (!rule.write || !HasGroupRef(group)) return rule.run;
  TXPackage& p = *frame_;
  const int32_t start = p.BodyLength();
  if (group->FormationChanged) RecordGroupFormation(group);
  const TXPlayer* player = group->GetPlayer();
  p.WriteByte(extended ? kActGroupApplyExt : kActGroupApply);
  WriteGroupRef(p, group);
  p.WriteInt24(player ? player->RandomKey : 0);
  p.WriteVector(group->FormationPosition);
  p.WriteVector(group->FormationDirection);
  p.WriteFloat(group->Angle);
  p.BeginBits();
  for (bool flag : {group->DesignTime, group->UseArrowAngle, group->Circular, group->CircularBuilded}) p.WriteBit(flag);
  p.FlushBits();
  return RunAtFrameEnd(start, true);
}

bool TXRecordManager::RunAtFrameEnd(int32_t start, bool fromBytes) {
  if (recordMode_ == 3) {
    // Into the frame's package when it runs: the package keeps the order in
    // which the host ran its actions, which its members run them in.
    deferred_.WriteData(frame_->Body() + start, frame_->BodyLength() - start);
    frame_->CutBody(start);
    return false;
  }
  // A recording in single play runs the order at once, where the scripts
  // that gave it read its results.
  if (!fromBytes) return true;
  TXPackage actions;
  actions.Clear(kLanActions);
  actions.WriteData(frame_->Body() + start, frame_->BodyLength() - start);
  const bool executing = Executing;
  Executing = true;
  ExecuteActions(actions);
  Executing = executing;
  return false;
}

bool TXRecordManager::AllowGroupApply(TXGroup* group) {
  auto* formation = dynamic_cast<TXFormationGroup*>(group);
  return formation ? RecordGroupApply(formation, false) : true;
}

bool TXRecordManager::AllowGroupApplyExt(TXGroup* group) {
  auto* formation = dynamic_cast<TXFormationGroup*>(group);
  return formation ? RecordGroupApply(formation, true) : true;
}

bool TXRecordManager::AllowGroupSetPosition(TXGroup* group, const TVec3f& target, const std::vector<TVec3f>* route) {
  auto* formation = dynamic_cast<TXFormationGroup*>(group);
  return formation ? RecordGroupSetPosition(formation, target, route) : true;
}

bool TXRecordManager::RecordMovementMode(TXGameObject* object) {
  const GoAhead rule = WriterRule(kActObjectTrack);
  if (rule.write && object && object->TrackPoint()) {
    const TXRecordWorld world = World();
    const TVec3f position = object->Position().GetAsAffine();
    TXPackage& p = *frame_;
    p.WriteByte(kActObjectTrack);
    WriteObjectRef(p, object, world);
    p.WriteFloat(HeadingOf(object->GetTransformedVirtualDirection()));
    p.WriteByte(uint8_t(object->TrackPoint()->CurrentPointIndex));
    p.WriteFloat(position.x);
    p.WriteFloat(position.z);
  }
  return rule.run;
}

bool TXRecordManager::RecordGroupStretch(TXFormationGroup* group) {
  const GoAhead rule = WriterRule(kActGroupStretch);
  if (!rule.write || !HasGroupRef(group)) return rule.run;
  {
    TXPackage& p = *frame_;
    const int32_t start = p.BodyLength();
    p.WriteByte(kActGroupStretch);
    WriteGroupRef(p, group);
    p.WriteFloat(group->StretchArrowAngle);
    p.WriteVector(group->StretchPosition);
    // A count below 0 stays below 0, which the reader refuses as ever.
    p.WriteSmallInt(int16_t(std::clamp<int32_t>(group->StretchCols, INT16_MIN, INT16_MAX)));
    p.WriteBoolean(group->StretchAdditive);
    p.WriteBoolean(group->StretchWallMode);
    if (group->StretchWallMode) {
      // Walls carry no names a record could give: every member's entry is
      // the empty name (no wall place).
      const int32_t count = std::min(group->CountGameObjects(), int32_t(INT16_MAX));
      p.WriteSmallInt(int16_t(count));
      for (int32_t i = 0; i < count; ++i) p.WriteShortString("");
    }
    // A member's request runs when the host's package comes back.
    if (rule.run) return RunAtFrameEnd(start, false);
  }
  return false;
}

bool TXRecordManager::RecordTrackPositions(TXFormationGroup* group, uint8_t action, int32_t index) {
  const GoAhead rule = WriterRule(action);
  if (!rule.write || !HasGroupRef(group)) return rule.run;
  const int32_t start = frame_->BodyLength();
  frame_->WriteByte(action);
  WriteGroupRef(*frame_, group);
  if (action == kActDeleteTrackPosition)
    frame_->WriteSmallInt(int16_t(std::clamp(index, int32_t(INT16_MIN), int32_t(INT16_MAX))));
  return RunAtFrameEnd(start, false);
}

bool TXRecordManager::RecordAddTrackPosition(TXFormationGroup* group) {
  return RecordTrackPositions(group, kActAddTrackPosition, 0);
}

bool TXRecordManager::RecordClearTrackPositions(TXFormationGroup* group) {
  return RecordTrackPositions(group, kActClearTrackPositions, 0);
}

bool TXRecordManager::RecordDeleteTrack(TXFormationGroup* group, int32_t index) {
  return RecordTrackPositions(group, kActDeleteTrackPosition, index);
}

bool TXRecordManager::AllowApplyStretch(TXGroup* group) {
  auto* formation = dynamic_cast<TXFormationGroup*>(group);
  return formation ? RecordGroupStretch(formation) : true;
}

bool TXRecordManager::AllowAddTrackPosition(TXGroup* group) {
  auto* formation = dynamic_cast<TXFormationGroup*>(group);
  return formation ? RecordAddTrackPosition(formation) : true;
}

bool TXRecordManager::AllowClearTrackPositions(TXGroup* group) {
  auto* formation = dynamic_cast<TXFormationGroup*>(group);
  return formation ? RecordClearTrackPositions(formation) : true;
}

bool TXRecordManager::AllowDeleteTrackPosition(TXGroup* group, int32_t index) {
  auto* formation = dynamic_cast<TXFormationGroup*>(group);
  return formation ? RecordDeleteTrack(formation, index) : true;
}

void TXRecordManager::RecordGroupMemberTrack(TXGameObject* member) {
  // Only members of a group hold the movement reference this is asked for.
  if (member && member->Group) RecordMovementMode(member);
}

bool TXRecordManager::AllowGridRebuild(TXGroup* group) {
  auto* formation = dynamic_cast<TXFormationGroup*>(group);
  return formation ? RecordGroupGrid(formation) : true;
}

void TXRecordManager::CollectStatesTags() {
  if ((recordMode_ != 2 && recordMode_ != 3) || !RecordEnabled) return;
  const TXRecordWorld world = World();
  if (!world.space) return;
  const TPersistentObjectList& list = world.space->UniqueGOList();
  TXPackage& p = *frame_;
  int32_t countAt = -1, count = 0;
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    TXGameObject* object = GameObjectOf(list[i]);
    if (!object || !(object->StatesTagFlags & StatesTagUnrecorded)) continue;
    if (countAt < 0) {
      p.WriteByte(kActStatesTags);
      p.WriteInt24(FrameSeed);
      countAt = p.Length();
      p.WriteInteger(0);
    }
    const uint8_t flags = object->StatesTagFlags;
    p.WriteInteger(i);
    p.WriteByte(uint8_t(flags | StatesTagRunChanged));
    p.WriteInteger(object->StatesTag);
    if (flags & StatesTagTargetChanged)
      WriteObjectRef(p, dynamic_cast<TXGameObject*>(object->GetStateTargetObject()), world);
    object->StatesTagFlags = uint8_t(flags & ~StatesTagUnrecorded);
    ++count;
  }
  if (countAt >= 0) p.WriteAt(&count, 4, countAt);
}

// ---------------------------------------------------------------------------
// Synch block

bool TXRecordManager::BeginSynch(TXStateMachine* machine) {
  if (synchMachine_) {
    LogPeerFault("TXRecordManager.BeginSynch in progress");
    return false;
  }
  if (!machine || !machine->OwnerObject || recordMode_ == 0 || recordMode_ == 1 || !RecordEnabled) return false;
  if (recordMode_ == 3 && GameState() != 3) return false;
  TObject* owner = machine->OwnerObject;
  uint8_t kind = kSynchNone;
  if (dynamic_cast<TXGameObject*>(owner))
    kind = kSynchObject;
  else if (dynamic_cast<TXGroup*>(owner))
    kind = kSynchGroup;
  else if (dynamic_cast<TXPlayer*>(owner))
    kind = kSynchPlayer;
  else if (dynamic_cast<TXBaseControl*>(owner))
    kind = kSynchGuiRoot;
  // Owners of no kind the readers know open nothing: their runs are not
  // recorded, and the entry writers write nothing.
  if (kind == kSynchNone) return true;
  synch_.Clear(0);
  synchMachine_ = machine;
  synch_.WriteByte(kActSynch);
  synch_.WriteByte(kind);
  const TXRecordWorld world = World();
  WriteSynchOwner(synch_, kind, owner, world);
  synchOwnerFound_ = OwnerFound(kind, owner, world);
  return true;
}

void TXRecordManager::WriteSynchOwner(TXPackage& p, uint8_t kind, TObject* owner, const TXRecordWorld& world) {
  switch (kind) {
    case kSynchGroup: {
      auto* group = static_cast<TXGroup*>(owner);
      const TXPlayer* player = group->GetPlayer();
      WriteGroupRef(p, group);
      p.WriteInt24(player ? player->RandomKey : 0);
      auto* formation = dynamic_cast<TXFormationGroup*>(group);
      TObject* target = formation ? formation->StateTargetObject : nullptr;
      if (auto* targetGroup = dynamic_cast<TXGroup*>(target)) {
        p.WriteByte(1);
        WriteGroupRef(p, targetGroup);
      } else if (auto* targetObject = dynamic_cast<TXGameObject*>(target)) {
        p.WriteByte(2);
        WriteObjectRef(p, targetObject, world);
      } else {
        p.WriteByte(0);
      }
      p.WriteVector(formation ? formation->StateTargetPosition : TVec3f{0, 0, 0});
      p.WriteFloat(group->StateTargetArrowAngle);
      break;
    }
    case kSynchObject: {
      auto* object = static_cast<TXGameObject*>(owner);
      const TVec3f position = object->Position().GetAsAffine();
      WriteObjectRef(p, object, world);
      p.WritePackedFloat(position.x, -world.mapWidth / 2, world.mapWidth / 2);
      p.WritePackedFloat(position.z, -world.mapHeight / 2, world.mapHeight / 2);
      break;
    }
    case kSynchPlayer: {
      const int32_t index = static_cast<TXPlayer*>(owner)->PlayerIndex();
      p.WriteByte(index >= 0 && index < kNoReference ? uint8_t(index) : kNoReference);
      break;
    }
    default:
      break;
  }
}

void TXRecordManager::SynchState(int32_t index) {
  if (!synchMachine_) return;
  synch_.WriteByte(kSynchState);
  synch_.WriteSmallInt(int16_t(index));
}

void TXRecordManager::SynchStackInt(int32_t index, bool onlyChanged) {
  if (!synchMachine_ || !synchMachine_->IsValidVarIndex(index)) return;
  if (onlyChanged && !(synchMachine_->Variables->GetKindByIndex(index) & 2)) return;
  synch_.WriteByte(kSynchStackInt);
  synch_.WriteSmallInt(int16_t(index));
  synch_.WriteInteger(synchMachine_->GetIntValueByIndex(index));
}

void TXRecordManager::SynchStackFloat(int32_t index, bool onlyChanged) {
  if (!synchMachine_ || !synchMachine_->IsValidVarIndex(index)) return;
  if (onlyChanged && !(synchMachine_->Variables->GetKindByIndex(index) & 2)) return;
  synch_.WriteByte(kSynchStackFloat);
  synch_.WriteSmallInt(int16_t(index));
  synch_.WriteFloat(synchMachine_->GetFloatValueByIndex(index));
}

void TXRecordManager::SynchStackString(int32_t index, bool onlyChanged) {
  if (!synchMachine_ || !synchMachine_->IsValidVarIndex(index)) return;
  if (onlyChanged && !(synchMachine_->Variables->GetKindByIndex(index) & 2)) return;
  synch_.WriteByte(kSynchStackString);
  synch_.WriteSmallInt(int16_t(index));
  synch_.WriteString(synchMachine_->GetValueByIndex(index));
}

void TXRecordManager::SynchIntRegister(int32_t r) {
  if (!synchMachine_ || r < 0 || r >= TScriptRegisters::kCount) return;
  synch_.WriteByte(kSynchIntRegister);
  synch_.WriteByte(uint8_t(r));
  synch_.WriteInteger(ScriptRegisters().Int[r]);
}

void TXRecordManager::SynchFloatRegister(int32_t r) {
  if (!synchMachine_ || r < 0 || r >= TScriptRegisters::kCount) return;
  synch_.WriteByte(kSynchFloatRegister);
  synch_.WriteByte(uint8_t(r));
  synch_.WriteFloat(ScriptRegisters().Float[r]);
}

void TXRecordManager::SynchStringRegister(int32_t r) {
  if (!synchMachine_ || r < 0 || r >= TScriptRegisters::kCount) return;
  synch_.WriteByte(kSynchStringRegister);
  synch_.WriteByte(uint8_t(r));
  synch_.WriteString(ScriptRegisters().String[r].view());
}

// Where a synch block's owner lies in its bytes: id and kind, then a game
// object's unique id and its place, or a group's player and group index.
constexpr int32_t kSynchObjectIdAt = 2, kSynchObjectPlaceAt = 6, kSynchGroupIndexAt = 3;

bool TXRecordManager::RenewDeferredOwner(const DeferredRun& run) {
  const TXRecordWorld world = World();
  if (run.kind == kSynchObject) {
    const TXGameObject* object = ObjectById(run.owner, world);
    if (!object) return false;
    const TVec3f at = object->Position().GetAsAffine();
    const uint16_t words[2] = {TXPackage::PackFloat(at.x, -world.mapWidth / 2, world.mapWidth / 2),
                               TXPackage::PackFloat(at.z, -world.mapHeight / 2, world.mapHeight / 2)};
    deferred_.WriteAt(words, 4, run.at + kSynchObjectPlaceAt);
    return true;
  }
  const TXPlayer* player = world.players ? world.players->GetPlayerAt(run.player) : nullptr;
  if (!player) return false;
  const TXGroups& groups = player->Groups();
  for (int32_t i = 0; i < groups.GetCount() && i <= 255; ++i)
    if (groups.GetGroup(i)->CollectionId() == run.owner) {
      const uint8_t index = uint8_t(i);
      deferred_.WriteAt(&index, 1, run.at + kSynchGroupIndexAt);
      return true;
    }
  return false;
}

void TXRecordManager::RunDeferredBytes(int32_t from, int32_t to) {
  if (to <= from) return;
  deferredPart_.Clear(kLanActions);
  deferredPart_.WriteData(deferred_.Data() + from, to - from);
  frame_->AppendBody(deferredPart_);
  ExecuteActions(deferredPart_);
}

void TXRecordManager::EndSynch() {
  if (!synchMachine_) return;
  synch_.WriteByte(kSynchEnd);
  // A run left for the frame's end goes into the frame's package when it
  // runs (as the orders left for it do).
  if (synchDeferred_) {
    DeferredRun run;
    run.at = deferred_.Length();
    run.length = synch_.BodyLength();
    run.kind = synch_.Body()[1];
    if (run.kind == kSynchObject) {
      std::memcpy(&run.owner, synch_.Body() + kSynchObjectIdAt, 4);
      deferredRuns_.push_back(run);
    } else if (run.kind == kSynchGroup) {
      const auto* group = static_cast<const TXGroup*>(synchMachine_->OwnerObject);
      run.owner = group->CollectionId();
      run.player = synch_.Body()[kSynchGroupIndexAt - 1];
      deferredRuns_.push_back(run);
    }
    deferred_.AppendBody(synch_);
  } else
    frame_->AppendBody(synch_);
  synchDeferred_ = false;
  synchMachine_ = nullptr;
}

// ---------------------------------------------------------------------------
// Readers

bool TXRecordManager::ExecuteActions(TXPackage& package) { return Execute(package, nullptr); }

bool TXRecordManager::ExecuteRequest(TXPackage& package, TXPlayer* requester) {
  return requester && Execute(package, requester);
}

bool TXRecordManager::Execute(TXPackage& package, TXPlayer* requester) {
  const TXRecordWorld world = World();
  package.Seek(0);
  // A member's request that asks for what it may not: the rest of the
  // package is dropped.
  auto refuse = [](const std::string& what) {
    LogPeerFault("TXRecordManager: a member's request is refused (" + what + "); the rest of its package is dropped");
    return false;
  };
  bool result = true;
  // A recorded number out of its range refuses the action, naming it; the
  // rest of the package is dropped.
  auto outOfRange = [&result](const char* what) {
    LogPeerFault(std::string("TXRecordManager: a recorded action's ") + what + " is out of range");
    result = false;
  };
  try {
    uint8_t id = 0;
    while (result && package.TryReadByte(id)) {
      const int32_t actionStart = package.ReadPosition() - 1;
      // The host runs a member's request that passed its checks at the end
      // of the frame, with its own orders, and every member with it: the
      // request's bytes go into the frame package as they came.
      auto passOn = [&] {
        const int32_t length = package.ReadPosition() - actionStart;
        frame_->WriteData(package.Body() + actionStart, length);
        deferred_.WriteData(package.Body() + actionStart, length);
      };
      if (requester && id != kActGroupFormation && id != kActGroupGrid && id != kActGroupStretch && id != kActSynch)
        return refuse("action " + std::to_string(id));
      switch (id) {
        case kActGroupFormation: {
          TXGroup* group = ReadGroupRef(package, world);
          const bool randomOffset = package.ReadBoolean();
          const float minX = package.ReadFloat(), minY = package.ReadFloat();
          const float offsetX = package.ReadFloat(), offsetY = package.ReadFloat();
          auto* formation = dynamic_cast<TXFormationGroup*>(group);
          if (!formation) {
            result = false;
            break;
          }
          if (!PlausibleSpacing(minX) || !PlausibleSpacing(minY)) {
            outOfRange("formation spacing");
            break;
          }
          if (!PlausibleSpacing(offsetX) || !PlausibleSpacing(offsetY)) {
            outOfRange("formation offset");
            break;
          }
          if (requester) {
            if (!OwnedBy(group, requester)) return refuse("another player's group");
            passOn();
            break;
          }
          formation->SetRandomOffset(randomOffset);
          formation->SetMinX(minX);
          formation->SetMinY(minY);
          formation->SetOffsetX(offsetX);
          formation->SetOffsetY(offsetY);
          formation->FormationChanged = false;
          break;
        }
        case kActGroupGrid: {
          TXGroup* group = ReadGroupRef(package, world);
          const int16_t cols = package.ReadSmallInt();
          const uint8_t format = package.ReadByte();
          const int16_t minCols = package.ReadSmallInt(), maxCols = package.ReadSmallInt();
          const uint8_t defrag = package.ReadByte();
          package.BeginReadBits();
          const bool usePriorities = package.ReadBit();
          const bool needDefrag = package.ReadBit();
          const bool afterDefrag = package.ReadBit();
          package.EndReadBits();
          auto* formation = dynamic_cast<TXFormationGroup*>(group);
          if (!formation || format >= kGridFormatCount) {
            result = false;
            break;
          }
          if (cols < 0) {
            outOfRange("grid column count");
            break;
          }
          if (minCols < 0 || maxCols < 0) {
            outOfRange("grid column bounds");
            break;
          }
          if (requester) {
            if (!OwnedBy(group, requester)) return refuse("another player's group");
            passOn();
            break;
          }
          TXGameObjectsGrid& grid = formation->GameObjectsGrid();
          grid.SetColumns(cols);
          grid.SetGridFormat(TXGridFormat(format));
          grid.MinCols = minCols;
          grid.MaxCols = maxCols;
          grid.DefragModes = defrag;
          grid.SetUsePriorities(usePriorities);
          grid.NeedDefragmentation = needDefrag;
          grid.GridAfterDefrag = afterDefrag;
          grid.Rebuild(grid.GridFormat(), grid.GridCols());
          break;
        }
        case kActGroupStretch: {
          TXGroup* group = ReadGroupRef(package, world);
          const float angle = package.ReadFloat();
          const TVec3f position = package.ReadVector();
          const int16_t cols = package.ReadSmallInt();
          const bool additive = package.ReadBoolean();
          const bool wallMode = package.ReadBoolean();
          if (wallMode) {
            const int16_t count = package.ReadSmallInt();
            for (int16_t i = 0; i < count; ++i)
              if (!package.ReadShortString().empty()) {
                // A wall place: its two coordinates in the named wall, which
                // no wall here answers to.
                package.ReadSmallInt();
                package.ReadSmallInt();
              }
          }
          auto* formation = dynamic_cast<TXFormationGroup*>(group);
          if (!formation || !Plausible(angle) || !Plausible(position)) {
            result = false;
            break;
          }
          if (cols < 0) {
            outOfRange("stretch column count");
            break;
          }
          if (requester) {
            if (!OwnedBy(group, requester)) return refuse("another player's group");
            passOn();
            break;
          }
          formation->StretchArrowAngle = angle;
          formation->StretchPosition = position;
          formation->StretchCols = cols;
          formation->StretchAdditive = additive;
          formation->StretchWallMode = wallMode;
          formation->ApplyStretch();
          break;
        }
        case kActGroupMove: {
          TXGroup* group = ReadGroupRef(package, world);
          const int32_t randomKey = package.ReadInt24();
          const TVec3f centre = package.ReadVector(), direction = package.ReadVector();
          const TVec3f place = package.ReadVector(), facing = package.ReadVector();
          const float angle = package.ReadFloat();
          bool bits[14];
          package.BeginReadBits();
          for (bool& bit : bits) bit = package.ReadBit();
          package.EndReadBits();
          float extAngle = 0, extMin = 0, extMax = 0;
          if (bits[12]) {
            extAngle = package.ReadFloat();
            extMin = package.ReadFloat();
            extMax = package.ReadFloat();
          }
          const TVec3f target = package.ReadVector();
          std::vector<TVec3f> route;
          if (bits[13]) {
            const int16_t count = package.ReadSmallInt();
            // Every point takes 12 bytes.
            if (count < 0 || int64_t(count) * 12 > int64_t(package.BodyLength() - package.ReadPosition())) {
              result = false;
              break;
            }
            route.resize(size_t(count));
            for (TVec3f& point : route) point = package.ReadVector();
          }
          auto* formation = dynamic_cast<TXFormationGroup*>(group);
          const bool plausible =
              Plausible(centre) && Plausible(direction) && Plausible(place) && Plausible(facing) && Plausible(angle) &&
              Plausible(extAngle) && Plausible(extMin) && Plausible(extMax) && Plausible(target) &&
              std::all_of(route.begin(), route.end(), [](const TVec3f& point) { return Plausible(point); });
          if (!formation || !plausible) {
            result = false;
            break;
          }
          if (!PlausibleSpacing(extMin) || !PlausibleSpacing(extMax)) {
            outOfRange("extra points' distance");
            break;
          }
          if (TXPlayer* player = formation->GetPlayer()) player->RandomKey = randomKey;
          // The centre the order was given from, as measured then: the
          // order starts from it on every copy (a centre measured again at
          // the end of the frame would have the group's walk of the frame
          // in it on some copies and not on others).
          formation->SetCentralPose(centre, direction);
          formation->FormationPosition = place;
          formation->FormationDirection = facing;
          formation->Angle = angle;
          formation->DesignTime = bits[0];
          formation->MakeCollectingPoints = bits[1];
          formation->SmoothPointsStart = bits[2];
          formation->SmoothPointsEnd = bits[3];
          formation->UseArrowAngle = bits[4];
          formation->Circular = bits[5];
          formation->CircularBuilded = bits[6];
          formation->PermitWidthReflection = bits[7];
          formation->PermitHeightReflection = bits[8];
          formation->NearestPoint = bits[9];
          formation->AdditingMode = bits[10];
          formation->CCDirToPos = bits[11];
          formation->ExtPointsBuild = bits[12];
          if (bits[12]) {
            formation->ExtPointsAngle = extAngle;
            formation->ExtPointsMinDist = extMin;
            formation->ExtPointsMaxDist = extMax;
          }
          const std::vector<TVec3f>* handed = formation->RoutePoints;
          formation->RoutePoints = bits[13] ? &route : nullptr;
          formation->SetPosition(target);
          formation->RoutePoints = handed;
          break;
        }
        case kActGroupApply:
        case kActGroupApplyExt: {
          TXGroup* group = ReadGroupRef(package, world);
          const int32_t randomKey = package.ReadInt24();
          const TVec3f place = package.ReadVector(), facing = package.ReadVector();
          const float angle = package.ReadFloat();
          package.BeginReadBits();
          const bool designTime = package.ReadBit(), useArrowAngle = package.ReadBit();
          const bool circular = package.ReadBit(), circularBuilded = package.ReadBit();
          package.EndReadBits();
          auto* formation = dynamic_cast<TXFormationGroup*>(group);
          if (!formation || !Plausible(place) || !Plausible(facing) || !Plausible(angle)) {
            result = false;
            break;
          }
          if (TXPlayer* player = formation->GetPlayer()) player->RandomKey = randomKey;
          formation->FormationPosition = place;
          formation->FormationDirection = facing;
          formation->Angle = angle;
          formation->DesignTime = designTime;
          formation->UseArrowAngle = useArrowAngle;
          formation->Circular = circular;
          formation->CircularBuilded = circularBuilded;
          if (id == kActGroupApply)
            formation->Apply();
          else
            formation->ApplyExt();
          break;
        }
        case kActAddTrackPosition:
        case kActClearTrackPositions:
        case kActDeleteTrackPosition: {
          TXGroup* group = ReadGroupRef(package, world);
          const int16_t index = id == kActDeleteTrackPosition ? package.ReadSmallInt() : 0;
          auto* formation = dynamic_cast<TXFormationGroup*>(group);
          if (!formation) {
            result = false;
            break;
          }
          if (id == kActAddTrackPosition)
            formation->AddTrackPosition();
          else if (id == kActClearTrackPositions)
            formation->ClearTrackPositions();
          else
            formation->DeleteTrackPosition(index);
          break;
        }
        case kActObjectTrack: {
          const int32_t objectId = package.ReadInteger();
          const float heading = package.ReadFloat();
          const uint8_t index = package.ReadByte();
          const float x = package.ReadFloat(), z = package.ReadFloat();
          TXGameObject* object = ObjectById(objectId, world);
          if (!object || !Plausible(heading) || !Plausible(x) || !Plausible(z)) {
            result = false;
            break;
          }
          // Every copy steps its objects alike, so an object mostly stands
          // where the record says and faces its way already: it is left as
          // it is then (turned by no angle or put back on the spot, its
          // facing and height would take other roundings than the
          // recording copy's, which only wrote them).
          if (HeadingOf(object->GetTransformedVirtualDirection()) != heading) TurnToHeading(*object, heading);
          if (TXTrackPoint* track = object->TrackPoint()) track->SetCurrentPointIndex(index);
          const TVec3f at = object->Position().GetAsAffine();
          if (at.x != x || at.z != z) PutBack(*object, world, x, z);
          break;
        }
        case kActSynch: {
          const uint8_t kind = package.ReadByte();
          TXStateMachine* machine = nullptr;
          TObject* owner = nullptr;
          switch (kind) {
            case kSynchGroup: {
              TXGroup* group = ReadGroupRef(package, world);
              const int32_t randomKey = package.ReadInt24();
              const uint8_t targetKind = package.ReadByte();
              TObject* target = nullptr;
              if (targetKind == 1)
                target = ReadGroupRef(package, world);
              else if (targetKind == 2)
                target = ReadObjectRef(package, world);
              else if (targetKind != 0)
                throw EXPackageRead("target kind");
              const TVec3f targetPosition = package.ReadVector();
              const float arrowAngle = package.ReadFloat();
              if (group && requester && !OwnedBy(group, requester)) return refuse("another player's group");
              if (group) {
                machine = group->GetStateMachine();
                owner = group;
                if (TXPlayer* player = group->GetPlayer()) player->RandomKey = randomKey;
                if (auto* formation = dynamic_cast<TXFormationGroup*>(group)) {
                  formation->StateTargetObject = target;
                  formation->StateTargetPosition = targetPosition;
                }
                group->StateTargetArrowAngle = arrowAngle;
              }
              break;
            }
            case kSynchObject: {
              TXGameObject* object = ReadObjectRef(package, world);
              const uint16_t xWord = package.ReadWord(), zWord = package.ReadWord();
              if (object && requester && !OwnedBy(object, requester)) return refuse("another player's object");
              if (object) {
                machine = object->GetStateMachine();
                owner = object;
                // An object found where the record says (in the record's
                // precision) is left as it is: every copy stepped it alike,
                // and putting it back would round its place and height on
                // every run of its states.
                const float halfWidth = world.mapWidth / 2, halfHeight = world.mapHeight / 2;
                const TVec3f at = object->Position().GetAsAffine();
                if (TXPackage::PackFloat(at.x, -halfWidth, halfWidth) != xWord ||
                    TXPackage::PackFloat(at.z, -halfHeight, halfHeight) != zWord)
                  PutBack(*object, world, TXPackage::UnpackFloat(xWord, -halfWidth, halfWidth),
                          TXPackage::UnpackFloat(zWord, -halfHeight, halfHeight));
              }
              break;
            }
            case kSynchPlayer: {
              const uint8_t index = package.ReadByte();
              TXPlayer* player = world.players ? world.players->GetPlayerAt(index) : nullptr;
              if (player && requester && player != requester) return refuse("another player");
              if (player) {
                machine = &player->GlobalStateMachine();
                owner = player;
              }
              break;
            }
            case kSynchGuiRoot:
              // The GUI root carries no owner data: each copy runs its own.
              if (auto* root = dynamic_cast<TXBaseControl*>(world.guiRoot)) {
                machine = &root->StateMachine();
                owner = root;
              }
              break;
            default:
              break;
          }
          if (!machine) {
            result = false;
            break;
          }
          while (result) {
            const uint8_t tag = package.ReadByte();
            if (tag == kSynchEnd) break;
            switch (tag) {
              case kSynchState: {
                const int16_t index = package.ReadSmallInt();
                if (requester) {
                  const TXBaseState* state = machine->GetStateAt(index);
                  if (!state || !(state->Flags & sfLanClientRecord)) return refuse("a state members may not run");
                }
                if (auto* group = dynamic_cast<TXGroup*>(owner))
                  group->RunStateIndex(index);
                else if (auto* object = dynamic_cast<TXGameObject*>(owner))
                  object->ExecuteStateByIndex(index);
                else if (auto* root = dynamic_cast<TXBaseControl*>(owner))
                  root->RunStateByIndex(index);
                else {
                  machine->OwnerObject = owner;
                  machine->ExecuteStateIndex(index);
                }
                break;
              }
              case kSynchStackInt:
              case kSynchStackFloat:
              case kSynchStackString: {
                const int16_t index = package.ReadSmallInt();
                if (tag == kSynchStackInt) {
                  const int32_t value = package.ReadInteger();
                  if (requester && !machine->IsValidVarIndex(index)) return refuse("a variable out of range");
                  machine->SetIntValueByIndex(index, value);
                } else if (tag == kSynchStackFloat) {
                  const float value = package.ReadFloat();
                  if (requester && !machine->IsValidVarIndex(index)) return refuse("a variable out of range");
                  machine->SetFloatValueByIndex(index, value);
                } else {
                  const std::string value = package.ReadString();
                  if (requester && !machine->IsValidVarIndex(index)) return refuse("a variable out of range");
                  machine->SetValueByIndex(index, value);
                }
                break;
              }
              case kSynchIntRegister:
              case kSynchFloatRegister:
              case kSynchStringRegister: {
                const uint8_t r = package.ReadByte();
                if (r >= TScriptRegisters::kCount) {
                  LogPeerFault("Invalid synch action");
                  result = false;
                  break;
                }
                if (tag == kSynchIntRegister)
                  ScriptRegisters().Int[r] = package.ReadInteger();
                else if (tag == kSynchFloatRegister)
                  ScriptRegisters().Float[r] = package.ReadFloat();
                else
                  ScriptRegisters().String[r] = TScriptString(package.ReadString());
                break;
              }
              default:
                LogPeerFault("Invalid synch action");
                result = false;
                break;
            }
          }
          break;
        }
        case kActStatesTags: {
          const int32_t seed = package.ReadInt24();
          const int32_t count = package.ReadInteger();
          // Every entry takes 9 bytes at least.
          if (count < 0 || int64_t(count) * 9 > int64_t(package.BodyLength() - package.ReadPosition())) {
            result = false;
            break;
          }
          FrameSeed = seed;
          for (int32_t i = 0; i < count && result; ++i) {
            TXGameObject* object = ReadObjectRef(package, world);
            const uint8_t flags = package.ReadByte();
            const int32_t tag = package.ReadInteger();
            TXGameObject* target = nullptr;
            if (flags & StatesTagTargetChanged) target = ReadObjectRef(package, world);
            if (!object) {
              LogPeerFault("Invalid synch package : unknown gameobject");
              result = false;
              break;
            }
            object->SetStatesTag(tag);
            if (flags & StatesTagTargetChanged) object->SetStateTargetObject(target);
            object->StatesTagFlags = uint8_t((flags & ~StatesTagUnrecorded) | StatesTagRunChanged);
          }
          break;
        }
        default:
          LogPeerFault("Invalid action id");
          return false;
      }
      if (!result) LogPeerFault("Invalid action format");
    }
  } catch (const EXPackageRead&) {
    LogPeerFault("Invalid action format");
    return false;
  }
  return result;
}

}  // namespace engine
