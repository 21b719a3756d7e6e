// The group's record in the players section of map, saved-game and replay
// files (record version 6): the name, the members by unique id or custom
// name, the state machine, the settings, the formation grid with its slots
// as member indices, the geometry caches, the stretch proposal, the
// collecting and align counters, the track positions, the actions, the
// flagman and align units, the pending delayed state and the last fields
// of the later versions.
//
// Reading resolves the stored member list once: every stored index maps to
// the member it loaded, or to none when its reference no longer resolves,
// and grid slots, Flagman and the align units go through that map (an
// index into the shorter list of loaded members would name another
// member).
#include <cmath>
#include <functional>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "base/generalhelpers.h"
#include "content/properties/collisionmask.h"
#include "movement/groups/formationmath_internal.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "objects/world/collisioninterface.h"
#include "project/players/players.h"
#include "script/statemachine.h"
#include "script/varstack.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

constexpr int32_t kGroupRecordVersion = 6;
// Version 1 kept seven reserved doubles after the hidden flag.
constexpr int64_t kVersion1Reserved = 56;

void WriteVec(TStream& s, const TVec3f& v) { StreamWriteVec3(&s, v); }

float ReadFinite(TStream& s) {
  const float value = s.ReadValue<float>();
  if (!std::isfinite(value)) throw EReadError("Group record with a value that is not a number");
  return value;
}

TVec3f ReadVec(TStream& s) {
  const TVec3f v = StreamReadVec3(&s);
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
    throw EReadError("Group record with a position or direction that is not a number");
  return v;
}

// A count of entries of at least entryBytes bytes each that the bytes left
// can hold; EReadError otherwise.
int32_t ReadCount(TStream& s, int64_t entryBytes, const char* what) {
  const int32_t count = s.ReadValue<int32_t>();
  if (count < 0 || int64_t(count) * entryBytes > s.Remaining())
    throw EReadError(Format("Group record with %d %s, more than the bytes left hold", count, what));
  return count;
}

}  // namespace

void TXFormationGroup::WriteToStream(TStream& stream, uint8_t version) {
  (void)version;
  TStream& s = stream;
  const bool byId = GroupMembersByUniqueId();
  auto indexOf = [this](const TXGameObject* object) { return object ? IndexOfGameObject(object) : -1; };

  StreamWriteString(&s, Name);
  s.WriteValue(int32_t(members_.size()));
  for (TXGameObject* member : members_) {
    if (byId) {
      // A member gets its id now when it has none yet, so that the
      // reference resolves whichever section is written first.
      IXGameObjectSite* site = GameObjectSiteOf(member->GetGamePlayer());
      if (site && member->IsWorldObject()) member->UniqueId = site->GetOrAssignUniqueId(*member);
      s.WriteValue(int32_t(member->UniqueId));
    } else {
      StreamWriteString(&s, member->GetCustomName());
    }
  }
  machine_->WriteToStream(s);
  s.WriteValue(int32_t(Priority));
  s.WriteValue(int32_t(Interval));
  s.WriteValue(double(DeltaTime));
  formation::WriteBool(s, Enabled);
  s.WriteValue(uint8_t(0));  // reserved
  s.WriteValue(int32_t(TagControl));
  s.WriteValue(minX_);
  s.WriteValue(minY_);
  s.WriteValue(ReservedValue1);
  s.WriteValue(ReservedValue2);
  s.WriteValue(Angle);
  s.WriteValue(offsetX_);
  s.WriteValue(offsetY_);
  s.WriteValue(uint8_t(MovementMode));
  grid_.WriteToStream(s, indexOf);
  WriteVec(s, StateTargetPosition);
  WriteVec(s, CentralPosition);
  formation::WriteBool(s, NearestPoint);
  formation::WriteBool(s, DesignTime);
  WriteVec(s, FormationPosition);
  WriteVec(s, FormationDirection);
  WriteVec(s, ObjectsDirection);
  formation::WriteBool(s, randomOffset_);
  formation::WriteBool(s, FindPath);
  formation::WriteBool(s, PermitWidthReflection);
  formation::WriteBool(s, PermitHeightReflection);
  formation::WriteBool(s, Picked());
  formation::WriteBool(s, SmoothPointsStart);
  formation::WriteBool(s, SmoothPointsEnd);
  formation::WriteBool(s, MakeCollectingPoints);
  formation::WriteBool(s, UseArrowAngle);
  s.WriteValue(StretchFactor);
  cmds_.WriteToStream(s);
  s.WriteValue(int32_t(Tag));
  s.WriteValue(TagFloat);
  StreamWriteString(&s, TagString);
  formation::WriteBool(s, Circular);
  s.WriteValue(int32_t(CollectingCount));
  s.WriteValue(StateTargetArrowAngle);
  // The movement time is stored as its age, so that it keeps its meaning
  // at another project time.
  s.WriteValue(float(NewTime() - double(LastMovementTime)));
  WriteVec(s, CentralPosition);
  WriteVec(s, Direction);
  formation::WriteBool(s, PositionChanged);
  formation::WriteBool(s, PosCorrected);
  StreamWriteString(&s, StateCollectingPointReached);
  formation::WriteBool(s, CircularBuilded);
  formation::WriteBool(s, BaseReflect);
  formation::WriteBool(s, FinalReflect);
  s.WriteValue(uint8_t(0));  // no collision blocks follow
  s.WriteValue(int32_t(kGroupRecordVersion));
  // Version 1
  s.WriteValue(int32_t(StretchCols));
  WriteVec(s, StretchPosition);
  s.WriteValue(StretchArrowAngle);
  WriteVec(s, StretchDirection);
  formation::WriteBool(s, StretchAdditive);
  formation::WriteBool(s, ExtPointsBuild);
  s.WriteValue(ExtPointsMinDist);
  s.WriteValue(ExtPointsMaxDist);
  s.WriteValue(ExtPointsAngle);
  s.WriteValue(CollectingPointsMinAngle);
  s.WriteValue(int32_t(visible_ ? 0 : 1));
  // Version 2
  s.WriteValue(int32_t(CollectingCount));
  s.WriteValue(int32_t(collectingIndex_));
  s.WriteValue(int32_t(AlignCount));
  s.WriteValue(int32_t(alignIndex_));
  formation::WriteBool(s, EnabledAlignToFlagman);
  s.WriteValue(int32_t(trackPositions_.size()));
  for (const TVec4f& p : trackPositions_) {
    s.WriteValue(p.x);
    s.WriteValue(p.y);
    s.WriteValue(p.z);
    s.WriteValue(p.w);
  }
  s.WriteValue(int32_t(actions_.size()));
  for (const auto& action : actions_) action->WriteToStream(s);
  s.WriteValue(int32_t(indexOf(flagman_)));
  s.WriteValue(int32_t(indexOf(UnitMinAlign)));
  s.WriteValue(int32_t(indexOf(UnitMaxAlign)));
  // Version 3
  formation::WriteBool(s, DirectPath);
  formation::WriteBool(s, DirectPathColPointCancel);
  // Version 4
  s.WriteValue(DirectDelayExecuteTime);
  s.WriteValue(int32_t(DirectDelayExecuteState));
  // Version 5
  formation::WriteBool(s, grid_.Static);
  // Version 6
  s.WriteValue(int32_t(BVRayCastIntersected));
  formation::WriteBool(s, StretchWallMode);
}

void TXFormationGroup::ReadFromStream(TStream& stream, uint8_t version) {
  (void)version;
  TStream& s = stream;
  const bool byId = GroupMembersByUniqueId();
  ClearGameObjects();
  Name = StreamReadString(&s);

  // Members: loaded[i] is what stored member i resolved to.
  TXPlayer* player = GetPlayer();
  TXSpacePartition* space = player ? player->SpacePartition() : nullptr;
  const int32_t stored = ReadCount(s, 4, "members");
  std::vector<TXGameObject*> loaded(size_t(stored), nullptr);
  for (TXGameObject*& member : loaded) {
    if (byId) {
      const int32_t id = s.ReadValue<int32_t>();
      member = space ? dynamic_cast<TXGameObject*>(space->GetObjectByUniqueId(id)) : nullptr;
    } else {
      const std::string name = StreamReadString(&s);
      member = player ? player->FindGameObjectByName(name) : nullptr;
    }
    if (member) AddGameObject(member);
  }
  auto memberAt = [&loaded](int32_t index) {
    return index >= 0 && index < int32_t(loaded.size()) ? loaded[size_t(index)] : nullptr;
  };

  machine_->ReadFromStream(s);
  machine_->OwnerObject = this;
  Priority = s.ReadValue<int32_t>();
  Interval = s.ReadValue<int32_t>();
  const double deltaTime = s.ReadValue<double>();
  if (!std::isfinite(deltaTime)) throw EReadError("Group record with a run accumulator that is not a number");
  DeltaTime = float(deltaTime);
  Enabled = formation::ReadBool(s);
  s.ReadValue<uint8_t>();  // reserved
  TagControl = s.ReadValue<int32_t>();
  SetMinX(ReadFinite(s));
  SetMinY(ReadFinite(s));
  ReservedValue1 = s.ReadValue<uint32_t>();
  ReservedValue2 = s.ReadValue<uint32_t>();
  Angle = ReadFinite(s);
  SetOffsetX(ReadFinite(s));
  SetOffsetY(ReadFinite(s));
  const uint8_t mode = s.ReadValue<uint8_t>();
  if (mode > uint8_t(TXMovementMode::mmDoTrackPosition))
    throw EReadError(Format("Group record with movement mode %d", int(mode)));
  MovementMode = TXMovementMode(mode);
  grid_.ReadFromStream(s, memberAt);
  StateTargetPosition = ReadVec(s);
  CentralPosition = ReadVec(s);
  NearestPoint = formation::ReadBool(s);
  DesignTime = formation::ReadBool(s);
  FormationPosition = ReadVec(s);
  FormationDirection = ReadVec(s);
  ObjectsDirection = ReadVec(s);
  SetRandomOffset(formation::ReadBool(s));
  FindPath = formation::ReadBool(s);
  PermitWidthReflection = formation::ReadBool(s);
  PermitHeightReflection = formation::ReadBool(s);
  // The mark only: the members keep theirs.
  TXGroup::SetPicked(formation::ReadBool(s));
  SmoothPointsStart = formation::ReadBool(s);
  SmoothPointsEnd = formation::ReadBool(s);
  MakeCollectingPoints = formation::ReadBool(s);
  UseArrowAngle = formation::ReadBool(s);
  StretchFactor = ReadFinite(s);
  cmds_.ReadFromStream(s);
  Tag = s.ReadValue<int32_t>();
  TagFloat = ReadFinite(s);
  TagString = StreamReadString(&s);
  Circular = formation::ReadBool(s);
  CollectingCount = s.ReadValue<int32_t>();
  StateTargetArrowAngle = ReadFinite(s);
  LastMovementTime = float(NewTime() - double(ReadFinite(s)));
  CentralPosition = ReadVec(s);
  Direction = ReadVec(s);
  PositionChanged = formation::ReadBool(s);
  PosCorrected = formation::ReadBool(s);
  StateCollectingPointReached = StreamReadString(&s);
  CircularBuilded = formation::ReadBool(s);
  BaseReflect = formation::ReadBool(s);
  FinalReflect = formation::ReadBool(s);
  if (formation::ReadBool(s)) {
    collision_->ReadFromStream(s);
    mask_->LoadFromStream(&s);
    collision_->Mask = mask_.get();
  }
  const int32_t recordVersion = s.ReadValue<int32_t>();
  if (recordVersion >= 1) {
    StretchCols = s.ReadValue<int32_t>();
    StretchPosition = ReadVec(s);
    StretchArrowAngle = ReadFinite(s);
    StretchDirection = ReadVec(s);
    StretchAdditive = formation::ReadBool(s);
    ExtPointsBuild = formation::ReadBool(s);
    ExtPointsMinDist = ReadFinite(s);
    ExtPointsMaxDist = ReadFinite(s);
    ExtPointsAngle = ReadFinite(s);
    CollectingPointsMinAngle = ReadFinite(s);
    SetVisible(s.ReadValue<int32_t>() == 0);
  }
  if (recordVersion == 1) {
    if (s.Remaining() < kVersion1Reserved) throw EReadError("Group record of version 1 cut short");
    s.Seek(kVersion1Reserved, TSeekOrigin::soCurrent);
    CollectingCount = 1;
    SetAlignIndex(1);
  }
  if (recordVersion >= 2) {
    CollectingCount = s.ReadValue<int32_t>();
    collectingIndex_ = s.ReadValue<int32_t>();  // as stored
    AlignCount = s.ReadValue<int32_t>();
    SetAlignIndex(s.ReadValue<int32_t>());
    EnabledAlignToFlagman = formation::ReadBool(s);
    const int32_t positions = ReadCount(s, 16, "track positions");
    std::vector<TVec4f> track(static_cast<size_t>(positions));
    for (TVec4f& p : track) {
      p.x = ReadFinite(s);
      p.y = ReadFinite(s);
      p.z = ReadFinite(s);
      p.w = ReadFinite(s);
    }
    trackPositions_ = std::move(track);
    // Every action takes at least its count.
    const int32_t actions = ReadCount(s, 4, "actions");
    ClearActions();
    for (int32_t i = 0; i < actions; ++i) AddAction()->ReadFromStream(s);
    flagman_ = memberAt(s.ReadValue<int32_t>());
    UnitMinAlign = memberAt(s.ReadValue<int32_t>());
    UnitMaxAlign = memberAt(s.ReadValue<int32_t>());
  }
  if (recordVersion >= 3) {
    DirectPath = formation::ReadBool(s);
    DirectPathColPointCancel = formation::ReadBool(s);
  }
  if (recordVersion >= 4) {
    const float delay = ReadFinite(s);
    const int32_t state = s.ReadValue<int32_t>();
    CancelDelayedState();
    // A stored state that names no state of the machine is dropped.
    if (delay > 0 && player && state >= 0 && state < machine_->GetStateCount())
      player->SetGroupCountdown(this, state, delay);
  }
  if (recordVersion >= 5) grid_.Static = formation::ReadBool(s);
  if (recordVersion >= 6) {
    BVRayCastIntersected = s.ReadValue<int32_t>();
    StretchWallMode = formation::ReadBool(s);
  }
  FormationChanged = true;
}

}  // namespace engine
