// Scenarios: actions and their stream and text forms, playing and
// recording a scenario, the scenario list and the group's record scope.
//
// Sections: helpers | TXAction | TXActionCamera | TXActionCameraTrack |
//           TXActionGroup | TXScenario | TXScenarioList |
//           TXScenarioRecordScope
#include "project/players/scenarios.h"

#include <cmath>

#include "base/classes/format.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "script/gameclock.h"
#include "script/statemachine.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Helpers

// The least bytes an action entry takes: its class name's length and the
// base record (double, string length, byte).
constexpr int64_t MinActionEntryBytes = 4 + 8 + 4 + 1;
// The least bytes a scenario record takes: name length, action count,
// byte, double, byte, int32.
constexpr int64_t MinScenarioBytes = 4 + 4 + 1 + 8 + 1 + 4;

// Bools go to the stream as one byte, 1 or 0. ReadBool takes every nonzero byte as true, so a
// stored 2 also reads as true.
void WriteBool(TStream& stream, bool value) { stream.WriteValue<uint8_t>(value ? 1 : 0); }
bool ReadBool(TStream& stream) { return stream.ReadValue<uint8_t>() != 0; }
void WriteFloat(TStream& stream, float value) { stream.WriteValue<float>(value); }
float ReadFloat(TStream& stream) { return stream.ReadValue<float>(); }

// The byte is checked before the cast because EnumNameTable has no entry for a value at or past
// its size. The stream form throws here, while LoadFromNode turns a bad number into gfNone.
TXGridFormat GridFormatFromByte(uint8_t value) {
  if (value >= EnumNameTable<TXGridFormat>.size())
    throw EReadError(Format("Group action: bad grid format %d", int(value)));
  return TXGridFormat(value);
}

// Turns the class name stored before each action back into an object tied to the given scenario. A
// new kind of action must be added here, or TXScenario::AddAction returns null for it and
// TXScenario::ReadFromStream stops with false. The caller owns the result, which is null for an
// unknown name.
std::unique_ptr<TXAction> MakeAction(const std::string& className, TXScenario* scenario) {
  if (SameText(className, TXAction::StaticClassName())) return std::make_unique<TXAction>(scenario);
  if (SameText(className, TXActionCamera::StaticClassName())) return std::make_unique<TXActionCamera>(scenario);
  if (SameText(className, TXActionCameraTrack::StaticClassName()))
    return std::make_unique<TXActionCameraTrack>(scenario);
  if (SameText(className, TXActionGroup::StaticClassName())) return std::make_unique<TXActionGroup>(scenario);
  return nullptr;
}

// Gives null when the action has no scenario, the scenario no list, or the list no players, so
// camera actions then play as nothing instead of failing.
IXPlayersHost* HostOf(const TXAction& action) {
  TXPlayers* players = action.Players();
  return players ? players->Host() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXAction

TXScenarioList* TXAction::ScenarioList() const { return scenario_ ? scenario_->ScenarioList : nullptr; }
// The lookups below go through scenario_ each time and store nothing, so an action without a
// scenario gets null from all of them and callers must test the result.
TXPlayers* TXAction::Players() const { return scenario_ ? scenario_->Players() : nullptr; }
TXProject* TXAction::Project() const { return scenario_ ? scenario_->Project() : nullptr; }
TXStateMachine* TXAction::StateMachine() const { return scenario_ ? scenario_->StateMachine() : nullptr; }

// The copy stays with its own scenario_. Derived kinds call this first and then add their own
// fields.
void TXAction::Assign(const TXAction& other) {
  DeltaTime = other.DeltaTime;
  ScenarioStateName = other.ScenarioStateName;
}

// The order and width of these fields are the stored format, and ReadFromStream must match them
// step by step. With an empty state name they take 8 + 4 + 1 = 13 bytes. The class name's length,
// which TXScenario writes in front, adds 4, which gives the 17 of MinActionEntryBytes.
void TXAction::WriteToStream(TStream& stream) const {
  stream.WriteValue<double>(DeltaTime);
  StreamWriteString(&stream, ScenarioStateName);
  WriteBool(stream, CanPlayImmediately);
}

void TXAction::ReadFromStream(TStream& stream) {
  DeltaTime = stream.ReadValue<double>();
  ScenarioStateName = StreamReadString(&stream);
  CanPlayImmediately = ReadBool(stream);
}

// The text form finds values by key, not by position, so the order of these calls may differ from
// the stream form, but each key must match the one in LoadFromNode.
void TXAction::SaveToNode(TKRTParserStruct& node) const {
  node.WriteDouble("DeltaTime", DeltaTime);
  node.WriteString("ScenarioStateName", ScenarioStateName);
  node.WriteBoolean("CanPlayImmediately", CanPlayImmediately);
}

// A missing key falls back to the default given here, so a node that lacks some keys still loads.
void TXAction::LoadFromNode(const TKRTParserStruct& node) {
  DeltaTime = node.ReadDouble("DeltaTime", 0);
  ScenarioStateName = node.ReadString("ScenarioStateName", "");
  CanPlayImmediately = node.ReadBoolean("CanPlayImmediately", false);
}

// Does the kind's own work through PlayOwn first, then runs the named state, if there is one, on
// the scenario list's state machine. The result is 0 when there is no machine or no state name,
// and a negative result from the machine is also raised to 0.
int32_t TXAction::Play() {
  PlayOwn();
  TXStateMachine* machine = StateMachine();
  if (!machine || ScenarioStateName.empty()) return 0;
  // All actions of a list share one machine, so the owner has to be set again before each run.
  // Otherwise the state would run with the owner left by an earlier action.
  machine->OwnerObject = this;
  return std::max(0, machine->ExecuteStateByName(ScenarioStateName));
}

// ---------------------------------------------------------------------------
// TXActionCamera

void TXActionCamera::Assign(const TXAction& other) {
  TXAction::Assign(other);
  // An action of another kind passes only the common fields, and CameraName then keeps its old
  // value.
  if (const auto* camera = dynamic_cast<const TXActionCamera*>(&other)) CameraName = camera->CameraName;
}

// The base record comes first in every kind, so the base reader can take its part before the
// derived fields are read.
void TXActionCamera::WriteToStream(TStream& stream) const {
  TXAction::WriteToStream(stream);
  StreamWriteString(&stream, CameraName);
}

void TXActionCamera::ReadFromStream(TStream& stream) {
  TXAction::ReadFromStream(stream);
  CameraName = StreamReadString(&stream);
}

void TXActionCamera::SaveToNode(TKRTParserStruct& node) const {
  TXAction::SaveToNode(node);
  node.WriteString("CameraName", CameraName);
}

void TXActionCamera::LoadFromNode(const TKRTParserStruct& node) {
  TXAction::LoadFromNode(node);
  CameraName = node.ReadString("CameraName", "");
}

void TXActionCamera::PlayOwn() {
  // Preset names are short: a longer stored name is cut as the preset
  // lookup takes it.
  if (IXPlayersHost* host = HostOf(*this)) host->ApplyCameraPreset(CameraName.substr(0, 255));
}

// ---------------------------------------------------------------------------
// TXActionCameraTrack

void TXActionCameraTrack::Assign(const TXAction& other) {
  TXAction::Assign(other);
  // As with the camera action, the name is copied only from an action of the same kind.
  if (const auto* track = dynamic_cast<const TXActionCameraTrack*>(&other)) CameraTrackName = track->CameraTrackName;
}

void TXActionCameraTrack::WriteToStream(TStream& stream) const {
  TXAction::WriteToStream(stream);
  StreamWriteString(&stream, CameraTrackName);
}

void TXActionCameraTrack::ReadFromStream(TStream& stream) {
  TXAction::ReadFromStream(stream);
  CameraTrackName = StreamReadString(&stream);
}

void TXActionCameraTrack::SaveToNode(TKRTParserStruct& node) const {
  TXAction::SaveToNode(node);
  node.WriteString("CameraTrackName", CameraTrackName);
}

void TXActionCameraTrack::LoadFromNode(const TKRTParserStruct& node) {
  TXAction::LoadFromNode(node);
  CameraTrackName = node.ReadString("CameraTrackName", "");
}

void TXActionCameraTrack::PlayOwn() {
  // The track name is passed whole, unlike the preset name in TXActionCamera, which is cut to 255
  // characters.
  if (IXPlayersHost* host = HostOf(*this)) host->PlayCameraTrack(CameraTrackName);
}

// ---------------------------------------------------------------------------
// TXActionGroup

void TXActionGroup::CaptureGroup(TXGroup* group) {
  // A null group leaves the action as it was. Otherwise the group's state, variables and order are
  // stored by name and value, so the action can be streamed and played after the objects
  // themselves are gone.
  if (!group) return;
  GroupName = group->Name;
  PlayerName = group->GetPlayerName();
  TXStateMachine* machine = group->GetStateMachine();
  SMStateName = machine ? machine->GetCurrentStateName() : std::string();
  // Cleared even when the group has no machine, so lines from an earlier capture cannot stay
  // beside an empty state name.
  SMVariables.Clear();
  if (machine) machine->Variables->ToStrings(SMVariables);
  group->GetOrder(Order);
  // All three names are emptied first because each branch below fills only two of them. A target
  // that is null or of neither type leaves all three empty, and PlayOwn reads that as no target.
  StateTargetObjectPlayerName.clear();
  StateTargetObjectGroupName.clear();
  StateTargetObjectCustomName.clear();
  // A group is known by player and group name, another game object by player and custom name. The
  // group test comes first, and PlayOwn looks at the group name first as well.
  if (auto* target = dynamic_cast<TXGroup*>(Order.StateTargetObject)) {
    StateTargetObjectPlayerName = target->GetPlayerName();
    StateTargetObjectGroupName = target->Name;
  } else if (auto* object = dynamic_cast<TXGameObject*>(Order.StateTargetObject)) {
    StateTargetObjectPlayerName = object->GetPlayerName();
    StateTargetObjectCustomName = object->GetCustomName();
  }
  // The live pointer is dropped once its names are taken, since the target may be freed long
  // before the action plays. PlayOwn finds the target again from the names.
  Order.StateTargetObject = nullptr;
}

void TXActionGroup::Assign(const TXAction& other) {
  TXAction::Assign(other);
  const auto* group = dynamic_cast<const TXActionGroup*>(&other);
  // Another kind of action has no group data to give, so only the common fields copied above
  // change.
  if (!group) return;
  GroupName = group->GroupName;
  PlayerName = group->PlayerName;
  SMStateName = group->SMStateName;
  SMVariables.Assign(&group->SMVariables);
  StateTargetObjectPlayerName = group->StateTargetObjectPlayerName;
  StateTargetObjectGroupName = group->StateTargetObjectGroupName;
  StateTargetObjectCustomName = group->StateTargetObjectCustomName;
  Order = group->Order;
}

// Writes a flat record with no field tags. ReadFromStream must read the same fields in the same
// order and width, so a field added, moved or resized on one side shifts everything after it on
// the other.
void TXActionGroup::WriteToStream(TStream& stream) const {
  TXAction::WriteToStream(stream);
  StreamWriteString(&stream, GroupName);
  StreamWriteString(&stream, PlayerName);
  StreamWriteString(&stream, SMStateName);
  // The line count goes first so that the reader knows how many strings follow before the order's
  // fields begin.
  StreamWriteInt32(&stream, SMVariables.Count());
  for (int i = 0; i < SMVariables.Count(); ++i) StreamWriteString(&stream, SMVariables[i]);
  const TXGroupOrder& o = Order;
  WriteBool(stream, o.Enabled);
  // The target is stored as its three names, never as a pointer, and they sit between Enabled and
  // the position.
  StreamWriteString(&stream, StateTargetObjectPlayerName);
  StreamWriteString(&stream, StateTargetObjectGroupName);
  StreamWriteString(&stream, StateTargetObjectCustomName);
  for (float v : {o.StateTargetPosition.x, o.StateTargetPosition.y, o.StateTargetPosition.z, o.StateTargetPosition.w})
    WriteFloat(stream, v);
  for (float v : {o.MinX, o.MinY, o.OffsetX, o.OffsetY}) WriteFloat(stream, v);
  WriteBool(stream, o.RandomOffset);
  WriteFloat(stream, o.Angle);
  for (bool b : {o.PermitWidthReflection, o.PermitHeightReflection, o.SmoothPointsEnd, o.SmoothPointsStart,
                 o.UseArrowAngle, o.GridNeedDefragmentation})
    WriteBool(stream, b);
  // One byte is enough here because the reader accepts only values below the size of the format's
  // name table.
  stream.WriteValue<uint8_t>(uint8_t(o.GridFormat));
  StreamWriteInt32(&stream, o.GridMinCols);
  StreamWriteInt32(&stream, o.GridMaxCols);
  StreamWriteInt32(&stream, o.GridCols);
  WriteFloat(stream, o.StateTargetArrowAngle);
  WriteBool(stream, o.MakeCollectingPoints);
  WriteFloat(stream, o.StretchFactor);
  StreamWriteInt32(&stream, o.StretchBrushCols);
  StreamWriteVec3(&stream, o.StretchBrushTrgPos);
  WriteFloat(stream, o.StretchBrushTrgAngle);
  StreamWriteVec3(&stream, o.StretchBrushHDir);
  StreamWriteInt32(&stream, o.StretchBrushTag);
}

void TXActionGroup::ReadFromStream(TStream& stream) {
  TXAction::ReadFromStream(stream);
  GroupName = StreamReadString(&stream);
  PlayerName = StreamReadString(&stream);
  SMStateName = StreamReadString(&stream);
  // The count is checked before any line is read, so a damaged value cannot start a huge loop. 100
  // lines need at least 400 bytes left. The product is taken in 64 bits because a large count
  // times 4 would overflow 32.
  const int32_t lines = StreamReadInt32(&stream);
  // Every line takes at least its length.
  if (lines < 0 || int64_t(lines) * 4 > stream.Remaining())
    throw EReadError(Format("Group action: %d variable lines cannot fit in the bytes left", lines));
  SMVariables.Clear();
  for (int32_t i = 0; i < lines; ++i) SMVariables.Add(StreamReadString(&stream));
  TXGroupOrder& o = Order;
  // Starts from a fresh order so that a field the record does not carry, such as the
  // StateTargetObject pointer, keeps nothing from the action's earlier content.
  o = TXGroupOrder{};
  o.Enabled = ReadBool(stream);
  StateTargetObjectPlayerName = StreamReadString(&stream);
  StateTargetObjectGroupName = StreamReadString(&stream);
  StateTargetObjectCustomName = StreamReadString(&stream);
  // Eight floats are read in one loop where the writer uses two loops of four. The bytes are the
  // same, as only the order of the values counts.
  for (float* v : {&o.StateTargetPosition.x, &o.StateTargetPosition.y, &o.StateTargetPosition.z,
                   &o.StateTargetPosition.w, &o.MinX, &o.MinY, &o.OffsetX, &o.OffsetY})
    *v = ReadFloat(stream);
  o.RandomOffset = ReadBool(stream);
  o.Angle = ReadFloat(stream);
  for (bool* b : {&o.PermitWidthReflection, &o.PermitHeightReflection, &o.SmoothPointsEnd, &o.SmoothPointsStart,
                  &o.UseArrowAngle, &o.GridNeedDefragmentation})
    *b = ReadBool(stream);
  o.GridFormat = GridFormatFromByte(stream.ReadValue<uint8_t>());
  o.GridMinCols = StreamReadInt32(&stream);
  o.GridMaxCols = StreamReadInt32(&stream);
  o.GridCols = StreamReadInt32(&stream);
  o.StateTargetArrowAngle = ReadFloat(stream);
  o.MakeCollectingPoints = ReadBool(stream);
  o.StretchFactor = ReadFloat(stream);
  o.StretchBrushCols = StreamReadInt32(&stream);
  o.StretchBrushTrgPos = StreamReadVec3(&stream);
  o.StretchBrushTrgAngle = ReadFloat(stream);
  o.StretchBrushHDir = StreamReadVec3(&stream);
  o.StretchBrushTag = StreamReadInt32(&stream);
}

// Keys are the contract with LoadFromNode, and the prefixes are part of them, so renaming one here
// makes the loader silently use its default.
void TXActionGroup::SaveToNode(TKRTParserStruct& node) const {
  TXAction::SaveToNode(node);
  const TXGroupOrder& o = Order;
  node.WriteString("GroupName", GroupName);
  node.WriteString("PlayerName", PlayerName);
  node.WriteString("SMStateName", SMStateName);
  node.WriteStringList("SMVariables", &SMVariables);
  node.WriteBoolean("GREnabled", o.Enabled);
  node.WriteString("GRStateTargetObjectPlayerName", StateTargetObjectPlayerName);
  node.WriteString("GRStateTargetObjectGroupName", StateTargetObjectGroupName);
  node.WriteString("GRStateTargetObjectCustomName", StateTargetObjectCustomName);
  node.WriteVector("GRStateTargetPosition", o.StateTargetPosition, 4);
  node.WriteSingle("GRMinX", o.MinX);
  node.WriteSingle("GRMinY", o.MinY);
  node.WriteSingle("GROffsetX", o.OffsetX);
  node.WriteSingle("GROffsetY", o.OffsetY);
  node.WriteBoolean("GRRandomOffset", o.RandomOffset);
  node.WriteSingle("GRAngle", o.Angle);
  node.WriteBoolean("GRPermitWidthReflection", o.PermitWidthReflection);
  node.WriteBoolean("GRPermitHeightReflection", o.PermitHeightReflection);
  node.WriteBoolean("GRSmoothPointsEnd", o.SmoothPointsEnd);
  node.WriteBoolean("GRSmoothPointsStart", o.SmoothPointsStart);
  node.WriteBoolean("GRUseArrowAngle", o.UseArrowAngle);
  node.WriteBoolean("GOGNeedDefragmentation", o.GridNeedDefragmentation);
  node.WriteInteger("GOGGridFormat", int32_t(o.GridFormat));
  node.WriteInteger("GOGMinCols", o.GridMinCols);
  node.WriteInteger("GOGMaxCols", o.GridMaxCols);
  node.WriteInteger("GOGGridCols", o.GridCols);
  node.WriteSingle("GRStateTargetArrowAngle", o.StateTargetArrowAngle);
  node.WriteBoolean("GRMakeCollectingPoints", o.MakeCollectingPoints);
  node.WriteSingle("GRStretchFactor", o.StretchFactor);
  node.WriteInteger("GRStretchBrushCols", o.StretchBrushCols);
  node.WriteAffineVector("GRStretchBrushTrgPos", o.StretchBrushTrgPos);
  node.WriteSingle("GRStretchBrushTrgAngle", o.StretchBrushTrgAngle);
  node.WriteAffineVector("GRStretchBrushHDir", o.StretchBrushHDir);
  node.WriteInteger("GRStretchBrushTag", o.StretchBrushTag);
}

void TXActionGroup::LoadFromNode(const TKRTParserStruct& node) {
  TXAction::LoadFromNode(node);
  TXGroupOrder& o = Order;
  // Clears what the action held before, including the target pointer, which has no key of its own.
  o = TXGroupOrder{};
  GroupName = node.ReadString("GroupName", "");
  PlayerName = node.ReadString("PlayerName", "");
  SMStateName = node.ReadString("SMStateName", "");
  // The list is emptied before the read so that lines from an earlier load do not mix with the new
  // ones.
  SMVariables.Clear();
  node.ReadStringList("SMVariables", &SMVariables);
  o.Enabled = node.ReadBoolean("GREnabled", false);
  StateTargetObjectPlayerName = node.ReadString("GRStateTargetObjectPlayerName", "");
  StateTargetObjectGroupName = node.ReadString("GRStateTargetObjectGroupName", "");
  StateTargetObjectCustomName = node.ReadString("GRStateTargetObjectCustomName", "");
  // A node without a position gets 0, 0, 0 with w = 1.
  node.ReadVector("GRStateTargetPosition", TVec4f{0, 0, 0, 1}, o.StateTargetPosition, 4);
  o.MinX = node.ReadSingle("GRMinX", 0);
  o.MinY = node.ReadSingle("GRMinY", 0);
  o.OffsetX = node.ReadSingle("GROffsetX", 0);
  o.OffsetY = node.ReadSingle("GROffsetY", 0);
  o.RandomOffset = node.ReadBoolean("GRRandomOffset", false);
  o.Angle = node.ReadSingle("GRAngle", 0);
  o.PermitWidthReflection = node.ReadBoolean("GRPermitWidthReflection", false);
  o.PermitHeightReflection = node.ReadBoolean("GRPermitHeightReflection", false);
  o.SmoothPointsEnd = node.ReadBoolean("GRSmoothPointsEnd", false);
  o.SmoothPointsStart = node.ReadBoolean("GRSmoothPointsStart", false);
  o.UseArrowAngle = node.ReadBoolean("GRUseArrowAngle", false);
  o.GridNeedDefragmentation = node.ReadBoolean("GOGNeedDefragmentation", false);
  // A value that names no format reads as none.
  const int32_t format = node.ReadInteger("GOGGridFormat", 0);
  o.GridFormat =
      format >= 0 && format < int32_t(EnumNameTable<TXGridFormat>.size()) ? TXGridFormat(format) : TXGridFormat::gfNone;
  o.GridMinCols = node.ReadInteger("GOGMinCols", 0);
  o.GridMaxCols = node.ReadInteger("GOGMaxCols", 0);
  o.GridCols = node.ReadInteger("GOGGridCols", 0);
  o.StateTargetArrowAngle = node.ReadSingle("GRStateTargetArrowAngle", 0);
  o.MakeCollectingPoints = node.ReadBoolean("GRMakeCollectingPoints", false);
  o.StretchFactor = node.ReadSingle("GRStretchFactor", 0);
  o.StretchBrushCols = node.ReadInteger("GRStretchBrushCols", 0);
  node.ReadAffineVector("GRStretchBrushTrgPos", TVec3f{0, 0, 0}, o.StretchBrushTrgPos);
  o.StretchBrushTrgAngle = node.ReadSingle("GRStretchBrushTrgAngle", 0);
  node.ReadAffineVector("GRStretchBrushHDir", TVec3f{0, 0, 0}, o.StretchBrushHDir);
  o.StretchBrushTag = node.ReadInteger("GRStretchBrushTag", 0);
}

// Finds the player by name, then the group among that player's groups, at the moment of playing.
// If either is gone, nothing happens here, and TXAction::Play still goes on to the named scenario
// state.
void TXActionGroup::PlayOwn() {
  TXPlayers* players = Players();
  TXPlayer* player = players ? players->FindPlayerByName(PlayerName) : nullptr;
  TXGroup* group = player ? player->Groups().FindByName(GroupName) : nullptr;
  if (!group) return;
  // Works on a copy so that the target pointer found below lives only for this call and never
  // enters the stored Order.
  TXGroupOrder order = Order;
  order.StateTargetObject = nullptr;
  if (!StateTargetObjectPlayerName.empty())
    if (TXPlayer* owner = players->FindPlayerByName(StateTargetObjectPlayerName)) {
      // The group name wins over the custom name. With player "Red" and group "Tanks", the target
      // is Red's group Tanks. If that group is missing, the custom name is not tried.
      if (!StateTargetObjectGroupName.empty())
        order.StateTargetObject = owner->Groups().FindByName(StateTargetObjectGroupName);
      else if (!StateTargetObjectCustomName.empty())
        order.StateTargetObject = owner->FindGameObjectByName(StateTargetObjectCustomName);
    }
  // The state is selected and the order applied before the run, because RunCurrentState acts on
  // the group as these two steps leave it.
  if (TXStateMachine* machine = group->GetStateMachine()) machine->SelectStateByName(SMStateName);
  group->ApplyOrder(order);
  group->RunCurrentState();
}

// ---------------------------------------------------------------------------
// TXScenario

TXScenario::~TXScenario() = default;

// Everything outside the scenario is reached through its list, so a scenario without one gets null
// here and the callers fall back, as IntervalFactor does with 1.0.
TXPlayers* TXScenario::Players() const { return ScenarioList ? ScenarioList->Players() : nullptr; }
TXProject* TXScenario::Project() const { return ScenarioList ? ScenarioList->Project() : nullptr; }
TXStateMachine* TXScenario::StateMachine() const { return ScenarioList ? &ScenarioList->StateMachine() : nullptr; }
TXDateTimeManager* TXScenario::DateTimeManager() const {
  return ScenarioList ? ScenarioList->DateTimeManager() : nullptr;
}

// Each mode change also drops the recordingAction_ mark, so a recording left open cannot block
// RecordGroupAction later. The time and the playing index stay as they are.
void TXScenario::SetScenarioProgressMode(TXScenarioProgressMode mode) {
  mode_ = mode;
  recordingAction_ = false;
}

// An index outside the list is ignored and the old one kept. With 3 actions only 0 to 2 are taken.
// The index reaches 3, past the last action, only by the steps taken while playing.
void TXScenario::SetPlayingActionIndex(int32_t index) {
  if (index >= 0 && index < GetActionCount()) playingActionIndex_ = index;
}

// Counts actions already played, not time. With 8 actions, index 1 gives 12.5, which becomes 12,
// and index 3 gives 37.5, which becomes 38. After the last action the index equals the count and
// the result is 100.
int32_t TXScenario::PlayingPercent() const {
  if (actions_.empty()) return 0;
  // Halves round to even.
  return int32_t(std::nearbyint(100.0 / double(actions_.size()) * playingActionIndex_));
}

// The scenario owns the new action and the caller only borrows the pointer. It stays valid when
// the vector grows, because the vector holds unique_ptrs, and ends when the action is removed. An
// unknown class name adds nothing and gives null.
TXAction* TXScenario::AddAction(const std::string& className) {
  std::unique_ptr<TXAction> action = MakeAction(className, this);
  if (!action) return nullptr;
  actions_.push_back(std::move(action));
  return actions_.back().get();
}

TXAction* TXScenario::GetActionAt(int32_t index) const {
  return index >= 0 && index < GetActionCount() ? actions_[size_t(index)].get() : nullptr;
}

// Only the actions go. The mode, index and collected time are not touched.
void TXScenario::Clear() { actions_.clear(); }

void TXScenario::StartPlaying() {
  // The mode is set before the time and index, which then start from zero, so the first action
  // waits its full DeltaTime.
  SetScenarioProgressMode(TXScenarioProgressMode::spmPlaying);
  deltaTime_ = 0;
  playingActionIndex_ = 0;
}

double TXScenario::IntervalFactor() const {
  const TXDateTimeManager* clock = DateTimeManager();
  return clock ? clock->GetCurrentIntervalFactor() : 1.0;
}

// The action plays, the index moves on and the list hears of it.
void TXScenario::PlayAt(int32_t index) {
  if (TXAction* action = GetActionAt(index)) action->Play();
  ++playingActionIndex_;
  if (ScenarioList && ScenarioList->OnCurrentScenarioPlayingActionEvent)
    ScenarioList->OnCurrentScenarioPlayingActionEvent(this);
}

// Plays the actions that need no waiting, one after another in a single call, and stops at the
// first one not marked CanPlayImmediately. With marks yes, yes, no, actions 0 and 1 play now and
// index 2 is left for ProgressFrame.
void TXScenario::PlayImmediate() {
  if (mode_ != TXScenarioProgressMode::spmPlaying) return;
  while (TXAction* action = PlayingAction()) {
    if (!action->CanPlayImmediately) return;
    // Time collected so far is dropped, so the action that ends the run waits its whole DeltaTime.
    deltaTime_ = 0;
    PlayAt(playingActionIndex_);
    // The action or the event handler may have changed the mode, and going on would play actions
    // of a scenario that has been stopped.
    if (mode_ != TXScenarioProgressMode::spmPlaying) return;
  }
  // Reached only when the actions have run out.
  StopPlaying();
}

void TXScenario::ProgressFrame(const TKRTProgressTimes& times) {
  switch (mode_) {
    case TXScenarioProgressMode::spmRecording:
      // While recording, time only adds up. RecordGroupAction takes it as the next action's delay
      // and sets it back to zero.
      deltaTime_ += IntervalFactor() * times.DeltaTime;
      break;
    case TXScenarioProgressMode::spmPlaying: {
      TXAction* action = PlayingAction();
      // The stop comes one frame after the last action has played, when the index has moved past
      // the end. An empty scenario stops on its first frame.
      if (!action) {
        StopPlaying();
        break;
      }
      deltaTime_ += IntervalFactor() * times.DeltaTime;
      // DeltaTime is the wait since the previous action, not since the start. An action whose time
      // is exactly reached plays now. At most one action plays per frame, even when the collected
      // time would cover several.
      if (action->DeltaTime > deltaTime_) break;
      // The index is kept from before the call because playing may move playingActionIndex_.
      const int32_t index = playingActionIndex_;
      action->Play();
      // The action may have changed the list while it played: it is read
      // again by its index.
      if (const TXAction* played = GetActionAt(index)) deltaTime_ -= played->DeltaTime;
      ++playingActionIndex_;
      if (ScenarioList && ScenarioList->OnCurrentScenarioPlayingActionEvent)
        ScenarioList->OnCurrentScenarioPlayingActionEvent(this);
      break;
    }
    case TXScenarioProgressMode::spmNone:
      break;
  }
}

// Adds the group's order as a new action and returns true only if it did. The state flag limits
// recording to states marked for it, and the caller that gets true has to end the recording, as
// TXScenarioRecordScope does.
bool TXScenario::RecordGroupAction(TXGroup* group) {
  if (recordingAction_ || !group) return false;
  TXStateMachine* machine = group->GetStateMachine();
  const TXBaseState* state = machine ? machine->CurrentState : nullptr;
  if (!state || !state->HasFlag(sfScenarioRecord)) return false;
  // Set before anything else so that an order given while this one is still running is refused by
  // the check above and not recorded as a second action.
  recordingAction_ = true;
  auto* action = AddAction<TXActionGroup>();
  action->CaptureGroup(group);
  // The delay is the time since the previous recorded action. Counting from 0, orders at 3 and 5
  // seconds are stored as 3 and 2, which is the form ProgressFrame expects.
  action->DeltaTime = deltaTime_;
  deltaTime_ = 0;
  if (ScenarioList && ScenarioList->OnCurrentScenarioRecordingActionEvent)
    ScenarioList->OnCurrentScenarioRecordingActionEvent(this);
  return true;
}

void TXScenario::WriteToStream(TStream& stream) const {
  StreamWriteString(&stream, ScenarioName);
  StreamWriteInt32(&stream, GetActionCount());
  for (const auto& action : actions_) {
    // The class name goes before each record because the reader must create the right kind of
    // action before it can read the rest.
    StreamWriteString(&stream, action->ClassName());
    action->WriteToStream(stream);
  }
  // The progress is saved along with the actions, so a scenario stored in the middle of playing or
  // recording comes back in the same mode, with its collected time.
  WriteBool(stream, recordingAction_);
  stream.WriteValue<double>(deltaTime_);
  stream.WriteValue<uint8_t>(uint8_t(mode_));
  StreamWriteInt32(&stream, playingActionIndex_);
}

// With keep the actions read are added after the present ones. A false result leaves the actions
// read so far in place and the stream in the middle of a record, so the caller cannot read on from
// there.
bool TXScenario::ReadFromStream(TStream& stream, bool keep) {
  if (!keep) Clear();
  ScenarioName = StreamReadString(&stream);
  const int32_t count = StreamReadInt32(&stream);
  // Each entry takes at least 17 bytes, so 10 actions need 170 left. The check stops a bad count
  // before anything is created, and the 64-bit product cannot overflow.
  if (count < 0 || int64_t(count) * MinActionEntryBytes > stream.Remaining())
    throw EReadError(Format("Scenario: %d actions cannot fit in the bytes left", count));
  for (int32_t i = 0; i < count; ++i) {
    const std::string className = StreamReadString(&stream);
    std::unique_ptr<TXAction> action = MakeAction(className, this);
    // An unknown kind's record has no known length.
    if (!action) return false;
    // The action joins the list only after a full read. If the read throws, the unique_ptr frees
    // it and no half-filled action stays behind.
    action->ReadFromStream(stream);
    actions_.push_back(std::move(action));
  }
  recordingAction_ = ReadBool(stream);
  deltaTime_ = stream.ReadValue<double>();
  const uint8_t mode = stream.ReadValue<uint8_t>();
  if (mode >= EnumNameTable<TXScenarioProgressMode>.size())
    throw EReadError(Format("Scenario: bad progress mode %d", int(mode)));
  // Assigned directly, since SetScenarioProgressMode would clear the recordingAction_ value just
  // read.
  mode_ = TXScenarioProgressMode(mode);
  // The setter checks the index against the action count, so this must come after the actions are
  // in place.
  SetPlayingActionIndex(StreamReadInt32(&stream));
  return true;
}

// ---------------------------------------------------------------------------
// TXScenarioList

TXScenarioList::TXScenarioList(TXPlayers* players) : players_(players), machine_(std::make_unique<TXStateMachine>()) {}

// Clear runs here while all members still exist, so the current scenario is stopped or its
// recording ended before anything is destroyed.
TXScenarioList::~TXScenarioList() { Clear(); }

TXProject* TXScenarioList::Project() const { return players_ ? players_->Project() : nullptr; }
TXDateTimeManager* TXScenarioList::DateTimeManager() const { return players_ ? players_->DateTimeManager() : nullptr; }

// The list keeps its own machine and takes over the given one's content, so pointers handed out by
// TXScenario::StateMachine still point at the same object.
void TXScenarioList::SetStateMachine(const TXStateMachine* machine) { machine_->AssignFrom(machine); }

// A playing scenario is stopped. In every other mode, spmNone included, only an open recording is
// ended, and the mode itself is not set here.
void TXScenarioList::DeactivateCurrent() {
  TXScenario* current = CurrentScenario();
  if (!current) return;
  if (current->ScenarioProgressMode() == TXScenarioProgressMode::spmPlaying)
    current->StopPlaying();
  else
    current->EndRecordingAction();
}

// A null scenario, or one from another list, has index -1 and so leaves no scenario current.
void TXScenarioList::SetCurrentScenario(TXScenario* scenario) { SetCurrentScenarioIndex(IndexOf(scenario)); }

// The old scenario is put to rest before the index changes, because DeactivateCurrent finds it
// through the current index. Choosing the scenario that is already current stops it too.
void TXScenarioList::SetCurrentScenarioIndex(int32_t index) {
  DeactivateCurrent();
  currentIndex_ = index;
}

std::string TXScenarioList::CurrentScenarioName() const {
  const TXScenario* current = CurrentScenario();
  return current ? current->ScenarioName : std::string();
}

// A name that is not found still deactivates the present scenario and leaves none current.
void TXScenarioList::SetCurrentScenarioName(const std::string& name) { SetCurrentScenarioIndex(IndexOfName(name)); }

TXScenarioProgressMode TXScenarioList::CurrentScenarioProgressMode() const {
  const TXScenario* current = CurrentScenario();
  return current ? current->ScenarioProgressMode() : TXScenarioProgressMode::spmNone;
}

void TXScenarioList::SetCurrentScenarioProgressMode(TXScenarioProgressMode mode) {
  if (TXScenario* current = CurrentScenario()) current->SetScenarioProgressMode(mode);
}

// The list owns the new scenario, which is not made current. The returned pointer survives later
// additions, since only the unique_ptrs move.
TXScenario* TXScenarioList::AddScenario() {
  scenarios_.push_back(std::make_unique<TXScenario>(this));
  return scenarios_.back().get();
}

TXScenario* TXScenarioList::GetScenarioAt(int32_t index) const {
  return index >= 0 && index < GetScenarioCount() ? scenarios_[size_t(index)].get() : nullptr;
}

// Compares addresses and never looks into the scenario, so it can be asked about a pointer whose
// object may already be gone. TXScenarioRecordScope depends on this.
int32_t TXScenarioList::IndexOf(const TXScenario* scenario) const {
  for (size_t i = 0; i < scenarios_.size(); ++i)
    if (scenarios_[i].get() == scenario) return int32_t(i);
  return -1;
}

// With two scenarios of the same name the first one is found, so the later one can be reached only
// by index or pointer.
int32_t TXScenarioList::IndexOfName(const std::string& name) const {
  for (size_t i = 0; i < scenarios_.size(); ++i)
    if (SameText(scenarios_[i]->ScenarioName, name)) return int32_t(i);
  return -1;
}

void TXScenarioList::Clear() {
  // No current index may outlive the scenarios it pointed at.
  SetCurrentScenarioIndex(-1);
  scenarios_.clear();
}

// Only the current scenario moves on; the others keep their time and index until they are chosen.
void TXScenarioList::ProgressFrame(const TKRTProgressTimes& times) {
  if (TXScenario* current = CurrentScenario()) current->ProgressFrame(times);
}

void TXScenarioList::WriteToStream(TStream& stream) const {
  StreamWriteInt32(&stream, GetScenarioCount());
  for (const auto& scenario : scenarios_) scenario->WriteToStream(stream);
  machine_->WriteToStream(stream);
  // The current scenario is saved by name, not index, so after a read with keep the shifted
  // positions do not matter.
  StreamWriteString(&stream, CurrentScenarioName());
}

bool TXScenarioList::ReadFromStream(TStream& stream, bool keep) {
  // Clear also unsets the current index, so a read that fails later leaves no scenario current.
  // With keep the present one stays current until the name at the end is applied.
  if (!keep) Clear();
  const int32_t count = StreamReadInt32(&stream);
  // A scenario takes at least 22 bytes, so a count of 10 needs 220 left.
  if (count < 0 || int64_t(count) * MinScenarioBytes > stream.Remaining())
    throw EReadError(Format("Scenario list: %d scenarios cannot fit in the bytes left", count));
  // The scenario is added before it is read, so one that fails stays in the list with what it got.
  // Reading ends there, as the start of the next record is unknown.
  for (int32_t i = 0; i < count; ++i)
    if (!AddScenario()->ReadFromStream(stream, false)) return false;
  machine_->ReadFromStream(stream);
  // The name comes last because it can be looked up only once all scenarios have been read.
  SetCurrentScenarioName(StreamReadString(&stream));
  return true;
}

// ---------------------------------------------------------------------------
// TXScenarioRecordScope

TXScenarioRecordScope::TXScenarioRecordScope(TXGroup* group) {
  TXPlayer* player = group ? group->GetPlayer() : nullptr;
  TXPlayers* players = player ? player->Players() : nullptr;
  TXScenario* scenario = players ? players->ScenarioList().CurrentScenario() : nullptr;
  // Without a current scenario in recording mode the scope stays empty, and its destructor then
  // does nothing.
  if (!scenario || scenario->ScenarioProgressMode() != TXScenarioProgressMode::spmRecording) return;
  // Refused when a recording is already open, so a scope nested inside another one stays empty and
  // cannot end the outer scope's recording.
  if (!scenario->RecordGroupAction(group)) return;
  // The list is kept beside the scenario because the destructor must ask it whether the scenario
  // still exists. The list therefore has to outlive the scope.
  list_ = &players->ScenarioList();
  scenario_ = scenario;
}

TXScenarioRecordScope::~TXScenarioRecordScope() {
  // The run may have freed the scenario.
  if (scenario_ && list_->IndexOf(scenario_) >= 0) scenario_->EndRecordingAction();
}

}  // namespace engine
