// Sections:
//   helpers
//   TXAIRegion (links, registration and bounds, contents and queries,
//     steps and events, assign, stream and text forms)
//   TXAIRegions
//   TXAIRegionManager (links, steps, reports, forms and files)
#include "project/map/airegions.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "core/exception.h"
#include "objects/gameobject.h"
#include "objects/world/gamelinks.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "script/gameclock.h"
#include "script/namedfiles.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine {

namespace {

// Null for a null object, for an object without a group, and for a Group link that is not a
// TXGroup.
TXGroup* GroupOf(const TXGameObject* object) { return object ? dynamic_cast<TXGroup*>(object->Group) : nullptr; }

// One of the rectangle's four corners lies in the region's sectors; the
// rectangle of a wrapper in no sector lies nowhere.
bool CornerInside(const TXSectorRect& region, const TXSectorRect& r) {
  if (r == EmptySectorRect) return false;
  // Only corners are tested: with a region over sectors 4 to 5 on both axes, a rectangle from 3 to
  // 6 covers it but has no corner in it, and the answer is false. ObjectMoved relies on this when
  // it looks up regions by corner sectors alone.
  return region.Contains(r.MinX, r.MinY) || region.Contains(r.MinX, r.MaxY) || region.Contains(r.MaxX, r.MinY) ||
         region.Contains(r.MaxX, r.MaxY);
}

// The state a group runs itself, by name.
void RunGroupState(TXGroup* group, const std::string& name) {
  if (group) group->ExecuteState(name);
}

// The values a script reads while an include or declude state runs.
void SetEventRegisters(TXStateMachine& machine, int32_t handle, const std::string& name) {
  // Callers fill these directly before running the state. The script host and the integer
  // registers are not the region's own, so another region's event overwrites them.
  machine.SetValueByName("Handle", std::to_string(handle));
  machine.SetValueByName("Name", name);
  TXDMScript& host = DMScriptInstance();
  host.IntRegister0 = handle;
  host.StringRegister0 = name;
  ScriptIntRegisters()[0] = handle;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXAIRegion: links

TXAIRegion::TXAIRegion(TXAIRegions* collection, int32_t index)
    : Name("AIRegion" + std::to_string(index)), collection_(collection), machine_(std::make_unique<TXStateMachine>()) {
  // Goes through SetBounds, so a region made in a collection whose manager has a partition is
  // registered and scanned at once.
  SetBounds(-1, -1, 1, 1);
}

// The sector counts this region added must be taken back, or the sectors would go on counting a
// region that no longer exists.
TXAIRegion::~TXAIRegion() { ReleaseBounds(); }

// The links below climb from collection to manager to players to clock, and each gives nullptr as
// soon as one step is missing. A region without a collection therefore still works as a plain
// record.
TXAIRegionManager* TXAIRegion::Manager() const { return collection_ ? collection_->AIRegionManager : nullptr; }
TXSpacePartition* TXAIRegion::SpacePartition() const {
  const TXAIRegionManager* manager = Manager();
  return manager ? manager->SpacePartition() : nullptr;
}
TXPlayers* TXAIRegion::Players() const {
  const TXAIRegionManager* manager = Manager();
  return manager ? manager->Players() : nullptr;
}
TXDateTimeManager* TXAIRegion::DateTimeManager() const {
  const TXPlayers* players = Players();
  return players ? players->DateTimeManager() : nullptr;
}

void TXAIRegion::SetScanPlayer(TXPlayer* player) {
  if (player == scanPlayer_) return;
  scanPlayer_ = player;
  scanPlayerName_ = player ? player->PlayerName : std::string();
}

void TXAIRegion::SetScanPlayerName(const std::string& name) {
  // Dropping the pointer makes the next Rescan look the player up by the new name; a name can thus
  // be set before its player exists.
  scanPlayerName_ = name;
  scanPlayer_ = nullptr;
}

void TXAIRegion::SetStateMachine(const TXStateMachine* machine) {
  if (machine) machine_->AssignFrom(machine);
}

// The state's name is not stored in the region: it is read from and written to the machine.
// Whoever loads or copies a region must fill the machine first and select the state afterwards.
std::string TXAIRegion::ExecuteState() const { return machine_->GetCurrentStateName(); }
void TXAIRegion::SetExecuteState(const std::string& name) { machine_->SelectStateByName(name); }

// ---------------------------------------------------------------------------
// TXAIRegion: registration and bounds

void TXAIRegion::Register(const TXSectorRect& rect, int32_t delta) {
  // The manager is told even when there is no partition to count in.
  if (TXAIRegionManager* manager = Manager()) manager->RegionsChanged();
  const TXSpacePartition* partition = SpacePartition();
  if (!partition) return;
  // Every sector of the rectangle, both ends included, counts the regions lying over it. Columns 2
  // to 4 and rows 1 to 2 touch six sectors. Positions where the partition has no sector are
  // skipped, on adding and on taking back alike.
  for (int32_t row = rect.MinY; row <= rect.MaxY; ++row)
    for (int32_t column = rect.MinX; column <= rect.MaxX; ++column)
      if (TXSpaceSector* sector = partition->GetSector(column, row))
        sector->SetNotifyCount(sector->NotifyCount() + delta);
}

void TXAIRegion::ReleaseBounds() {
  // Takes back exactly the rectangle that was counted, not the present index_, which may have
  // changed since. Emptying registered_ afterwards makes a second call harmless to the counts.
  if (!(registered_ == EmptySectorRect)) Register(registered_, -1);
  registered_ = EmptySectorRect;
}

void TXAIRegion::SetBounds(float minX, float minY, float maxX, float maxY) {
  // The old counts come off before the bounds change, while registered_ still names the sectors
  // they were added to.
  ReleaseBounds();
  minX_ = minX;
  minY_ = minY;
  maxX_ = maxX;
  maxY_ = maxY;
  // Register tells the manager too, but it is not reached for inverted bounds or an empty sector
  // rectangle, and the manager's index must follow those changes as well.
  if (TXAIRegionManager* manager = Manager()) manager->RegionsChanged();
  const TXSpacePartition* partition = SpacePartition();
  if (!partition || !partition->HasSectors()) {
    index_ = EmptySectorRect;
  } else {
    index_ = {partition->SectorIndexX(minX), partition->SectorIndexY(minY), partition->SectorIndexX(maxX),
              partition->SectorIndexY(maxY)};
  }
  // Inverted bounds hold nothing until they are valid again.
  const bool valid = minX <= maxX && minY <= maxY;
  // The bounds themselves are kept as given; only the sectors and the contents are emptied. No
  // event runs for what was inside.
  if (!valid) {
    index_ = EmptySectorRect;
    ClearContents();
    return;
  }
  if (index_.MinX <= index_.MaxX && index_.MinY <= index_.MaxY) {
    // registered_ remembers what was counted, so that ReleaseBounds can undo it later.
    Register(index_, +1);
    registered_ = index_;
  }
  // The contents are searched for by the world bounds, not by sectors, so this needs the partition
  // but not a successful registration.
  Rescan();
}

// ---------------------------------------------------------------------------
// TXAIRegion: contents and queries

void TXAIRegion::ClearContents() {
  objects_.clear();
  groups_.clear();
  groupCounts_.clear();
}

// Rebuilds the contents from the partition without running include or declude events. Without a
// partition, or with inverted bounds, it returns before clearing, so the present lists stay.
void TXAIRegion::Rescan() {
  TXSpacePartition* partition = SpacePartition();
  if (!partition || minX_ > maxX_ || minY_ > maxY_) return;
  ClearContents();
  // The name is resolved here, at the first scan that finds the player, and the pointer is kept
  // for later scans. An unknown name leaves it null and is tried again next time.
  if (!scanPlayer_ && !scanPlayerName_.empty())
    if (const TXPlayers* players = Players()) scanPlayer_ = players->FindPlayerByName(scanPlayerName_);
  TPersistentObjectList found;
  partition->GetObjectsInRectEx(&found, true, minX_, minY_, maxX_, maxY_, true, scanPlayer_);
  TXAIRegionManager* manager = Manager();
  for (int32_t i = 0; i < found.Count(); ++i)
    if (auto* object = dynamic_cast<TXGameObject*>(found.Get(i))) {
      objects_.push_back(object);
      // The lists hold bare pointers, so every listed object has to be watched for its removal.
      if (manager) manager->WatchObject(object);
    }
  // Each object adds one reference to its group, and walking from the back sets the order: objects
  // of groups A, B, A give the groups A, B with counts 2 and 1. The results are ignored because a
  // scan runs no events.
  for (size_t i = objects_.size(); i-- > 0;)
    if (TXGroup* group = GroupOf(objects_[i])) AddGroupRef(group);
}

TXGameObject* TXAIRegion::GetObjectAt(int32_t index) const {
  return index >= 0 && index < GetObjectCount() ? objects_[size_t(index)] : nullptr;
}

int32_t TXAIRegion::IndexOfObject(const TXGameObject* object) const {
  const auto it = std::find(objects_.begin(), objects_.end(), object);
  return it == objects_.end() ? -1 : int32_t(it - objects_.begin());
}

TXGroup* TXAIRegion::GetGroupAt(int32_t index) const {
  return index >= 0 && index < GetGroupCount() ? groups_[size_t(index)] : nullptr;
}

int32_t TXAIRegion::IndexOfGroup(const TXGroup* group) const {
  const auto it = std::find(groups_.begin(), groups_.end(), group);
  return it == groups_.end() ? -1 : int32_t(it - groups_.begin());
}

int32_t TXAIRegion::GetGroupRefCount(const TXGroup* group) const {
  const int32_t index = IndexOfGroup(group);
  // The count sits at the same index as the group: groups_ and groupCounts_ are parallel and must
  // be changed together.
  return index < 0 ? 0 : groupCounts_[size_t(index)];
}

bool TXAIRegion::HasObjectOfPlayer(const std::string& playerName) const {
  return std::any_of(objects_.begin(), objects_.end(),
                     [&](const TXGameObject* o) { return SameText(o->GetPlayerName(), playerName); });
}

int32_t TXAIRegion::IndexOfObjectOfPlayerAndClass(const std::string& playerName, const std::string& baseName) const {
  for (size_t i = 0; i < objects_.size(); ++i)
    if (SameText(objects_[i]->GetPlayerName(), playerName) && SameText(objects_[i]->GetBaseName(), baseName))
      return int32_t(i);
  return -1;
}

bool TXAIRegion::HasObjectOfPlayerAndClass(const std::string& playerName, const std::string& baseName) const {
  return IndexOfObjectOfPlayerAndClass(playerName, baseName) >= 0;
}

bool TXAIRegion::HasGroupOfPlayer(const std::string& playerName) const {
  return std::any_of(groups_.begin(), groups_.end(),
                     [&](const TXGroup* g) { return SameText(g->GetPlayerName(), playerName); });
}

int32_t TXAIRegion::IndexOfGroupOfPlayerAndName(const std::string& playerName, const std::string& groupName) const {
  for (size_t i = 0; i < groups_.size(); ++i)
    if (SameText(groups_[i]->GetPlayerName(), playerName) && SameText(groups_[i]->Name, groupName)) return int32_t(i);
  return -1;
}

bool TXAIRegion::HasGroupOfPlayerAndName(const std::string& playerName, const std::string& groupName) const {
  return IndexOfGroupOfPlayerAndName(playerName, groupName) >= 0;
}

// Counts one more member of the group inside the region. True means an include event is due, which
// happens only for the first member and only in group mode: when three units of one group enter,
// the calls give true, false, false and the count ends at 3.
bool TXAIRegion::AddGroupRef(TXGroup* group) {
  if (!group) return false;
  const int32_t index = IndexOfGroup(group);
  if (index >= 0) {
    ++groupCounts_[size_t(index)];
    return false;
  }
  groups_.push_back(group);
  groupCounts_.push_back(1);
  return ScanMode == TXAIRegionScanMode::airsmGroups;
}

// The mirror of AddGroupRef: the group is dropped when its last counted member leaves, and only
// then, in group mode, is a declude event due. With a count of 3 the calls give false, false,
// true. An unlisted group changes nothing.
bool TXAIRegion::RemoveGroupRef(TXGroup* group) {
  const int32_t index = group ? IndexOfGroup(group) : -1;
  if (index < 0) return false;
  if (--groupCounts_[size_t(index)] > 0) return false;
  groups_.erase(groups_.begin() + index);
  groupCounts_.erase(groupCounts_.begin() + index);
  return ScanMode == TXAIRegionScanMode::airsmGroups;
}

// True tells the caller to run the include event. A null or already listed object gives false, so
// an object is neither listed nor counted twice here.
bool TXAIRegion::AddObject(TXGameObject* object) {
  if (!object || IndexOfObject(object) >= 0) return false;
  objects_.push_back(object);
  if (TXAIRegionManager* manager = Manager()) manager->WatchObject(object);
  // The reference is taken before the mode is looked at, so group counts stay right in object mode
  // too.
  const bool groupEntered = AddGroupRef(GroupOf(object));
  return groupEntered || ScanMode == TXAIRegionScanMode::airsmGameObjects;
}

bool TXAIRegion::RemoveObject(TXGameObject* object) {
  const int32_t index = object ? IndexOfObject(object) : -1;
  if (index < 0) return false;
  objects_.erase(objects_.begin() + index);
  // The group is read from the object's present link, so the object must still carry the group it
  // was counted under.
  const bool groupLeft = RemoveGroupRef(GroupOf(object));
  return groupLeft || ScanMode == TXAIRegionScanMode::airsmGameObjects;
}

void TXAIRegion::ForgetObject(const TObject* object) {
  // Compares addresses only, as the object may already be partly destroyed when its removal is
  // reported. Group counts are not touched here; they go down through RemoveGroupRef or vanish
  // with ForgetGroup.
  objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
}

void TXAIRegion::ForgetGroup(const TXGroup* group) {
  // Drops the group whatever its count, and without an event.
  const int32_t index = IndexOfGroup(group);
  if (index < 0) return;
  groups_.erase(groups_.begin() + index);
  groupCounts_.erase(groupCounts_.begin() + index);
}

// ---------------------------------------------------------------------------
// TXAIRegion: steps and events

void TXAIRegion::ProgressFrame(const TKRTProgressTimes& times) {
  const TXDateTimeManager* clock = DateTimeManager();
  if (!Enabled || Interval <= 0 || !clock) return;
  // DeltaTime is the share of the interval that has passed on the game clock. With Interval 100, a
  // frame of 0.03 and a factor of 1 each frame adds 0.3, so the fourth, at 1.2, is the first to
  // pass 1.
  DeltaTime += float(times.DeltaTime * 1000.0 * clock->GetCurrentIntervalFactor() / Interval);
  if (DeltaTime <= 1) return;
  // A scanning region runs its current state after each rescan; a region that does not scan only
  // has its share reset.
  if (ScanObjects) {
    Rescan();
    machine_->ExecuteCurrentState();
  }
  // The excess is dropped, not carried over: after 1.2 the next interval starts from 0.
  DeltaTime = 0;
}

void TXAIRegion::SpaceChange(TXSpaceChild* child, const TXSectorRect& old) {
  // Regions that scan are kept up to date by ProgressFrame; only the others follow single moves.
  if (ScanObjects || !Enabled) return;
  auto* object = dynamic_cast<TXGameObject*>(child->Child());
  if (!object) return;
  const bool was = CornerInside(index_, old);
  const bool now = CornerInside(index_, child->IndexRect());
  // Both corners tests agreeing means no border was crossed, which is the common case for a moving
  // unit.
  if (was == now) return;
  // The list can disagree with the sectors, since Rescan goes by the exact bounds. An object
  // already found by a scan therefore gets no second include event when its corner enters a sector
  // of the region.
  const bool listed = IndexOfObject(object) >= 0;
  // Taken before the lists change, so that the event names the same group that was added or
  // removed.
  TXGroup* group = GroupOf(object);
  if (now && !listed) {
    if (AddObject(object)) RunEvent(object, group, true);
  } else if (!now && listed) {
    if (RemoveObject(object)) RunEvent(object, group, false);
  }
}

void TXAIRegion::RunEvent(TXGameObject* object, TXGroup* group, bool include) {
  TXAIRegionManager* manager = Manager();
  // The region is the manager's current one while both states run, so that scripts can ask which
  // region called them; it is cleared again at the end.
  if (manager) manager->SetCurrent(this, include);
  const bool groups = ScanMode == TXAIRegionScanMode::airsmGroups;
  const std::string& state = include ? OnInclude : OnDeclude;
  if (!state.empty()) {
    // In group mode the group is never null here, because AddObject and RemoveObject report an
    // event in that mode only for a real group.
    SetEventRegisters(*machine_, groups ? GroupHandleEncode(group) : object->ScriptId.Handle(), Name);
    machine_->ExecuteStateByName(state);
  }
  // Runs second and on the other side: the region's own machine has handled the event, now the
  // group or object that crossed the border runs its state.
  if (!NotifyState.empty()) {
    if (groups)
      RunGroupState(group, NotifyState);
    else
      object->ExecuteState(NotifyState);
  }
  if (manager) manager->SetCurrent(nullptr, false);
}

// ---------------------------------------------------------------------------
// TXAIRegion: assign, stream and text forms

void TXAIRegion::Assign(const TXAIRegion& source) {
  if (&source == this) return;
  // Must come before anything is copied: the counts belong to this region's old bounds.
  ReleaseBounds();
  Name = source.Name;
  Enabled = source.Enabled;
  // With a partition and valid bounds, the SetBounds at the end scans anew and replaces these
  // lists. Without a partition the copies stand, which is why their objects are watched here.
  objects_ = source.objects_;
  groups_ = source.groups_;
  groupCounts_ = source.groupCounts_;
  if (TXAIRegionManager* manager = Manager())
    for (TXGameObject* object : objects_) manager->WatchObject(object);
  machine_->AssignFrom(source.machine_.get());
  ScanObjects = source.ScanObjects;
  Interval = source.Interval;
  DeltaTime = source.DeltaTime;
  // Selected by name after the machine was copied, as the state has to exist in it.
  SetExecuteState(source.ExecuteState());
  OnInclude = source.OnInclude;
  OnDeclude = source.OnDeclude;
  NotifyState = source.NotifyState;
  scanPlayer_ = nullptr;
  scanPlayerName_.clear();
  ScanMode = TXAIRegionScanMode::airsmGroups;
  // Registers the new bounds in this region's own partition, which need not be the source's.
  SetBounds(source.minX_, source.minY_, source.maxX_, source.maxY_);
}

// The order of the fields is the format: ReadFromStream must take them in the same order. The
// contents are not written, since they are found again by scanning, and the scan player goes by
// name.
void TXAIRegion::WriteToStream(TStream& stream) {
  StreamWriteString(&stream, Name);
  stream.WriteValue<uint8_t>(Enabled);
  for (float v : {minX_, minY_, maxX_, maxY_}) stream.WriteValue<float>(v);
  stream.WriteValue<uint8_t>(ScanObjects);
  stream.WriteValue<int32_t>(Interval);
  stream.WriteValue<float>(DeltaTime);
  machine_->WriteToStream(stream);
  StreamWriteString(&stream, NotifyState);
  StreamWriteString(&stream, ExecuteState());
  StreamWriteString(&stream, scanPlayerName_);
  stream.WriteValue<uint8_t>(uint8_t(ScanMode));
  StreamWriteString(&stream, OnInclude);
  StreamWriteString(&stream, OnDeclude);
}

void TXAIRegion::ReadFromStream(TStream& stream) {
  ReleaseBounds();
  Name = StreamReadString(&stream);
  Enabled = stream.ReadValue<uint8_t>() != 0;
  float minX = stream.ReadValue<float>(), minY = stream.ReadValue<float>();
  float maxX = stream.ReadValue<float>(), maxY = stream.ReadValue<float>();
  // Swapped corners are put right before use, since SetBounds would treat them as an empty region.
  if (minX > maxX) std::swap(minX, maxX);
  if (minY > maxY) std::swap(minY, maxY);
  ScanObjects = stream.ReadValue<uint8_t>() != 0;
  Interval = stream.ReadValue<int32_t>();
  DeltaTime = stream.ReadValue<float>();
  machine_->ReadFromStream(stream);
  // Needed because Rescan leaves the old lists alone when there is no partition.
  ClearContents();
  NotifyState = StreamReadString(&stream);
  SetExecuteState(StreamReadString(&stream));
  scanPlayerName_ = StreamReadString(&stream);
  const uint8_t mode = stream.ReadValue<uint8_t>();
  // The byte is checked before the cast, so ScanMode never holds a value outside the enumeration.
  // By then the earlier fields have already been replaced.
  if (mode > uint8_t(TXAIRegionScanMode::airsmGroups))
    throw EReadError(Format("AI region %s: scan mode %d is unknown", Name, int32_t(mode)));
  ScanMode = TXAIRegionScanMode(mode);
  // Comes after the player's name, because the scan it starts filters by that player. The event
  // names may follow later, as a scan runs no events.
  SetBounds(minX, minY, maxX, maxY);
  OnInclude = StreamReadString(&stream);
  OnDeclude = StreamReadString(&stream);
}

void TXAIRegion::SaveToNode(TKRTParserStruct* node) {
  if (!node) return;
  node->WriteString("Name", Name);
  node->WriteBoolean("Enabled", Enabled);
  node->WriteSingle("MinX", minX_);
  node->WriteSingle("MinY", minY_);
  node->WriteSingle("MaxX", maxX_);
  node->WriteSingle("MaxY", maxY_);
  node->WriteBoolean("ScanObjects", ScanObjects);
  node->WriteInteger("Interval", Interval);
  node->WriteSingle("DeltaTime", DeltaTime);
  machine_->SaveToParser(node->ForcePath("StateMachine"));
  node->WriteString("NotifyState", NotifyState);
  node->WriteString("ExecuteState", ExecuteState());
  node->WriteString("ScanPlayerName", scanPlayerName_);
  node->WriteString("ScanMode", EnumToName(ScanMode));
  node->WriteString("OnInclude", OnInclude);
  node->WriteString("OnDeclude", OnDeclude);
}

void TXAIRegion::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  ReleaseBounds();
  Name = node->ReadString("Name", "");
  Enabled = node->ReadBoolean("Enabled", false);
  float minX = node->ReadSingle("MinX", 0), minY = node->ReadSingle("MinY", 0);
  float maxX = node->ReadSingle("MaxX", 0), maxY = node->ReadSingle("MaxY", 0);
  ScanObjects = node->ReadBoolean("ScanObjects", false);
  Interval = node->ReadInteger("Interval", 0);
  DeltaTime = node->ReadSingle("DeltaTime", 0);
  // Without this node the machine keeps the states it has.
  if (const TKRTParserStruct* machine = node->FindPath("StateMachine")) machine_->LoadFromParser(machine, false);
  NotifyState = node->ReadString("NotifyState", "");
  SetExecuteState(node->ReadString("ExecuteState", ""));
  scanPlayerName_ = node->ReadString("ScanPlayerName", "");
  if (minX > maxX) std::swap(minX, maxX);
  if (minY > maxY) std::swap(minY, maxY);
  ClearContents();
  const std::string mode = node->ReadString("ScanMode", "");
  // An unknown or missing mode falls back to game objects, where the stream form throws instead.
  ScanMode = TXAIRegionScanMode::airsmGameObjects;
  for (TXAIRegionScanMode m : {TXAIRegionScanMode::airsmGameObjects, TXAIRegionScanMode::airsmGroups})
    if (SameText(mode, EnumToName(m))) ScanMode = m;
  SetBounds(minX, minY, maxX, maxY);
  OnInclude = node->ReadString("OnInclude", "");
  OnDeclude = node->ReadString("OnDeclude", "");
}

// ---------------------------------------------------------------------------
// TXAIRegions

TXAIRegions::~TXAIRegions() { Clear(); }

TXAIRegion* TXAIRegions::GetRegionAt(int32_t index) const {
  return index >= 0 && index < Count() ? regions_[size_t(index)].get() : nullptr;
}

int32_t TXAIRegions::IndexOf(const TXAIRegion* region) const {
  for (size_t i = 0; i < regions_.size(); ++i)
    if (regions_[i].get() == region) return int32_t(i);
  return -1;
}

TXAIRegion* TXAIRegions::Add() {
  // Count() is read before the region is appended, so the first one is named AIRegion0. After a
  // Delete a later region can get a name already in use; FindByName returns the first match.
  regions_.push_back(std::make_unique<TXAIRegion>(this, Count()));
  return regions_.back().get();
}

void TXAIRegions::Delete(int32_t index) {
  if (index >= 0 && index < Count()) regions_.erase(regions_.begin() + index);
}

void TXAIRegions::Clear() {
  while (!regions_.empty()) regions_.pop_back();
}

TXAIRegion* TXAIRegions::FindByName(const std::string& name) const {
  for (const auto& region : regions_)
    if (SameText(region->Name, name)) return region.get();
  return nullptr;
}

void TXAIRegions::Assign(const TXAIRegions& source) {
  if (&source == this) return;
  Clear();
  AIRegionManager = source.AIRegionManager;
  for (const auto& region : source.regions_) Add()->Assign(*region);
}

void TXAIRegions::WriteToStream(TStream& stream) {
  stream.WriteValue<int32_t>(Count());
  for (const auto& region : regions_) region->WriteToStream(stream);
}

void TXAIRegions::ReadFromStream(TStream& stream) {
  // The count is tested against the bytes left before anything is cleared, so a bad one throws
  // with the present regions intact. The product is taken in 64 bits because a large count would
  // overflow 32.
  const int32_t count = stream.ReadValue<int32_t>();
  if (count < 0 || int64_t(count) * MinRecordSize > stream.Remaining())
    throw EReadError(Format("AI region count %d does not fit the %d bytes left", count, int32_t(stream.Remaining())));
  Clear();
  for (int32_t i = 0; i < count; ++i) Add()->ReadFromStream(stream);
}

void TXAIRegions::SaveToNode(TKRTParserStruct* node) {
  if (!node) return;
  for (const auto& region : regions_) region->SaveToNode(node->ForcePath("*"));
}

void TXAIRegions::LoadFromNode(const TKRTParserStruct* node) {
  // Clearing comes first, so a null node leaves an empty collection rather than the old regions.
  Clear();
  if (!node) return;
  for (const TKRTParserStruct* child : node->Children()) Add()->LoadFromNode(child);
}

// ---------------------------------------------------------------------------
// TXAIRegionManager

TXAIRegionManager::TXAIRegionManager(TComponent* owner)
    : TKRTCustomCadencedComponent(owner), regions_(std::make_unique<TXAIRegions>()) {
  // Set before any region exists, as a region's constructor already looks for its manager through
  // this link.
  regions_->AIRegionManager = this;
}

TXAIRegionManager::~TXAIRegionManager() {
  // The regions take their counts back while the partition still listens.
  regions_.reset();
  if (spacePartition_) {
    // The handler holds this manager's pointer and must not outlive it.
    spacePartition_->OnChange = nullptr;
    RemoveFreeNotification(spacePartition_);
  }
}

void TXAIRegionManager::SetSpacePartition(TXSpacePartition* partition) {
  if (partition == spacePartition_) return;
  // Has to run while spacePartition_ is still the old one: the regions find their sectors through
  // this manager, and would otherwise take their counts off the new partition.
  for (int32_t i = 0; i < regions_->Count(); ++i) regions_->GetRegionAt(i)->ReleaseBounds();
  if (spacePartition_) {
    spacePartition_->OnChange = nullptr;
    RemoveFreeNotification(spacePartition_);
  }
  spacePartition_ = partition;
  if (partition) {
    FreeNotification(partition);
    partition->OnChange = [this](TXSpaceChild* child, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      ObjectMoved(child, x0, y0, x1, y1);
    };
  }
  // Registers and scans all regions again, now in the new partition.
  SectorsRebuilt();
}

void TXAIRegionManager::SectorsRebuilt() {
  for (int32_t i = 0; i < regions_->Count(); ++i) {
    TXAIRegion* region = regions_->GetRegionAt(i);
    // The sectors that held the counts are gone. Releasing would subtract from new sectors that
    // never counted the region, so the registration is only forgotten, and SetBounds then counts
    // afresh.
    region->ForgetRegistration();
    region->SetBounds(region->MinX(), region->MinY(), region->MaxX(), region->MaxY());
  }
}

void TXAIRegionManager::WatchObject(TXGameObject* object) {
  // The set keeps it to one request per object, however many regions list it. Leaving a region
  // does not end the watch; only the object's removal does.
  if (object && watched_.insert(object).second) FreeNotification(object);
}

void TXAIRegionManager::Notification(TComponent* component, TOperation operation) {
  TKRTCustomCadencedComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == spacePartition_) {
    // Its sectors went with it.
    for (int32_t i = 0; i < regions_->Count(); ++i) regions_->GetRegionAt(i)->ForgetRegistration();
    spacePartition_ = nullptr;
    return;
  }
  // Components that were never listed by a region end here without a walk over the regions.
  if (watched_.erase(component) == 0) return;
  for (int32_t i = regions_->Count() - 1; i >= 0; --i) regions_->GetRegionAt(i)->ForgetObject(component);
}

void TXAIRegionManager::ProgressFrame(const TKRTProgressTimes& times) {
  if (!Enabled) return;
  // Goes from the back and fetches each region anew, since a region's state may remove regions; an
  // index past the end gives nullptr.
  for (int32_t i = regions_->Count() - 1; i >= 0; --i)
    if (TXAIRegion* region = regions_->GetRegionAt(i)) region->ProgressFrame(times);
}

// Builds, for each sector, the list of regions over it, packed into one array: the regions of
// sector s are sectorRegions_ from sectorStart_[s] up to sectorStart_[s + 1]. In three sectors,
// with region 0 over the first two and region 1 over the second, the starts are 0, 1, 3, 3 and the
// regions 0, 1, 0.
void TXAIRegionManager::IndexRegions() {
  const int32_t count = regions_->Count();
  const int32_t columns = spacePartition_ && count > 0 ? spacePartition_->WidthSectorArray() : 0;
  const int32_t rows = columns > 0 ? spacePartition_->HeightSectorArray() : 0;
  // Nothing is rebuilt while version, region count and grid size all match the last build, so
  // calling this on every move is cheap.
  if (indexedVersion_ == regionsVersion_ && indexedCount_ == count && indexedColumns_ == columns &&
      indexedRows_ == rows)
    return;
  indexedVersion_ = regionsVersion_;
  indexedCount_ = count;
  indexedColumns_ = columns;
  indexedRows_ = rows;
  // One slot more than there are sectors, so the last sector also has an end. Without columns it
  // is a single zero and no region is listed.
  sectorStart_.assign(size_t(columns) * size_t(rows) + 1, 0);
  // A region's sectors, held to the grid; false when none is on it.
  auto sectorsOf = [&](int32_t i, TXSectorRect& r) {
    r = regions_->GetRegionAt(i)->IndexRect();
    r = {std::max(r.MinX, 0), std::max(r.MinY, 0), std::min(r.MaxX, columns - 1), std::min(r.MaxY, rows - 1)};
    return r.MinX <= r.MaxX && r.MinY <= r.MaxY;
  };
  TXSectorRect r;
  for (int32_t i = 0; i < count; ++i)
    if (sectorsOf(i, r))
      for (int32_t row = r.MinY; row <= r.MaxY; ++row)
        for (int32_t column = r.MinX; column <= r.MaxX; ++column) ++sectorStart_[size_t(row * columns + column) + 1];
  // Each count was stored one slot further on, so the running sum turns counts into starts: 0, 1,
  // 2, 0 becomes 0, 1, 3, 3.
  for (size_t s = 1; s < sectorStart_.size(); ++s) sectorStart_[s] += sectorStart_[s - 1];
  sectorRegions_.resize(size_t(sectorStart_.back()));
  // A separate write position for each sector, because sectorStart_ itself must stay as it is for
  // the readers.
  std::vector<int32_t> next(sectorStart_.begin(), sectorStart_.end() - 1);
  // Going down from the last region puts the highest index first within each sector.
  for (int32_t i = count - 1; i >= 0; --i)
    if (sectorsOf(i, r))
      for (int32_t row = r.MinY; row <= r.MaxY; ++row)
        for (int32_t column = r.MinX; column <= r.MaxX; ++column)
          sectorRegions_[size_t(next[size_t(row * columns + column)]++)] = i;
}

void TXAIRegionManager::ObjectMoved(TXSpaceChild* child, int32_t oldMinX, int32_t oldMinY, int32_t oldMaxX,
                                    int32_t oldMaxY) {
  auto* object = child ? dynamic_cast<TXGameObject*>(child->Child()) : nullptr;
  if (!object || !object->GetGamePlayer() || !object->Properties() || !object->IsPlayableObject()) return;
  const TXSectorRect old{oldMinX, oldMinY, oldMaxX, oldMaxY};
  // A region hears of the move only when one of the object's old or new
  // corners lies in its sectors: those are the regions listed at the
  // corners' sectors, asked highest index first as every region would be.
  IndexRegions();
  // The sectors at the eight corners, then the regions listed there. Units
  // move every frame: the list lives on the stack unless the corners list
  // more regions than it holds (a region's events may move objects, so the
  // manager keeps no list of its own that a nested move would overwrite).
  size_t cornerSectors[8];
  // listed adds up the list lengths with repeats, so it is an upper bound for the copies below. A
  // unit staying in one sector with 3 regions has eight equal corners and gives 24, of which 3
  // remain after the duplicates are removed.
  size_t corners = 0, listed = 0;
  for (const TXSectorRect& r : {old, child->IndexRect()}) {
    if (r == EmptySectorRect) continue;
    for (const int32_t row : {r.MinY, r.MaxY})
      for (const int32_t column : {r.MinX, r.MaxX}) {
        // The index has no lists outside the grid, and reading there would run past sectorStart_.
        if (column < 0 || column >= indexedColumns_ || row < 0 || row >= indexedRows_) continue;
        const size_t s = size_t(row * indexedColumns_ + column);
        cornerSectors[corners++] = s;
        listed += size_t(sectorStart_[s + 1] - sectorStart_[s]);
      }
  }
  constexpr size_t kCandidatesInPlace = 64;
  int32_t inPlace[kCandidatesInPlace];
  std::vector<int32_t> apart;
  int32_t* candidates = inPlace;
  if (listed > kCandidatesInPlace) {
    apart.resize(listed);
    candidates = apart.data();
  }
  int32_t* end = candidates;
  for (size_t c = 0; c < corners; ++c) {
    const size_t s = cornerSectors[c];
    end = std::copy(sectorRegions_.begin() + sectorStart_[s], sectorRegions_.begin() + sectorStart_[s + 1], end);
  }
  // Sorting also brings equal indices together, which std::unique needs. Without it a region could
  // be asked several times about one move.
  std::sort(candidates, end, std::greater<>());
  end = std::unique(candidates, end);
  const int64_t version = regionsVersion_;
  int32_t below = regions_->Count();  // every region from here down is still to be asked
  for (const int32_t* at = candidates; at != end; ++at) {
    const int32_t i = *at;
    // Tested before each region, since the one asked before may have run a script that changed
    // regions; after that the remaining indices may name other regions.
    if (regionsVersion_ != version) break;
    if (TXAIRegion* region = regions_->GetRegionAt(i)) region->SpaceChange(child, old);
    // Regions from here up have had their turn, so the full walk below starts under this index and
    // asks none of them again.
    below = i;
  }
  // An event changed the regions: the lists no longer tell who is
  // concerned, so the rest are all asked.
  if (regionsVersion_ != version)
    for (int32_t i = std::min(below, regions_->Count()) - 1; i >= 0; --i)
      if (TXAIRegion* region = regions_->GetRegionAt(i)) region->SpaceChange(child, old);
}

// Takes one member out of its group's count in every region that lists the group, and runs the
// declude states where it was the last. The object must still carry its group when this is called,
// as the group is read from it.
void TXAIRegionManager::GroupObjectRemoved(TXGameObject* object) {
  TXGroup* group = GroupOf(object);
  if (!group) return;
  const int32_t handle = GroupHandleEncode(group);
  for (int32_t i = regions_->Count() - 1; i >= 0; --i) {
    TXAIRegion* region = regions_->GetRegionAt(i);
    // False also when other members remain or the region is in object mode: the count is then
    // lower, but no event runs.
    if (!region || !region->RemoveGroupRef(group)) continue;
    SetCurrent(region, false);
    SetEventRegisters(region->StateMachine(), handle, region->Name);
    region->StateMachine().ExecuteStateByName(region->OnDeclude);
    if (!region->NotifyState.empty()) RunGroupState(group, region->NotifyState);
    SetCurrent(nullptr, false);
  }
}

void TXAIRegionManager::GroupFreed(const TXGroup* group) {
  if (!group) return;
  // Regions must drop the pointer without running states, since the group is going away.
  for (int32_t i = regions_->Count() - 1; i >= 0; --i) regions_->GetRegionAt(i)->ForgetGroup(group);
}

void TXAIRegionManager::WriteToStream(TStream& stream) {
  stream.WriteValue<uint8_t>(Enabled);
  regions_->WriteToStream(stream);
}

void TXAIRegionManager::ReadFromStream(TStream& stream) {
  Enabled = stream.ReadValue<uint8_t>() != 0;
  regions_->ReadFromStream(stream);
}

void TXAIRegionManager::SaveToNode(TKRTParserStruct* node) {
  if (!node) return;
  TKRTParserStruct* own = node->ForcePath("AIRegionManager");
  own->WriteBoolean("Enabled", Enabled);
  regions_->SaveToNode(own->ForcePath("AIRegions"));
}

void TXAIRegionManager::LoadFromNode(const TKRTParserStruct* node) {
  const TKRTParserStruct* own = node ? node->FindPath("AIRegionManager") : nullptr;
  // A missing section changes nothing, while a section without the AIRegions node empties the
  // collection, because the regions' LoadFromNode clears first.
  if (!own) return;
  Enabled = own->ReadBoolean("Enabled", false);
  regions_->LoadFromNode(own->FindPath("AIRegions"));
}

bool TXAIRegionManager::SaveToFile(const std::string& fileName) {
  return WriteNamedTreeFile(fileName, [this](TKRTParserStruct* node) { SaveToNode(node); });
}

void TXAIRegionManager::LoadFromFile(const std::string& fileName) {
  ReadNamedTreeFile(fileName, [this](const TKRTParserStruct* node) { LoadFromNode(node); });
}

}  // namespace engine
