// The players section of map, saved-game and replay files, the player
// record it embeds (also the whole of an editor's player export file), and
// the states the players run before a map is saved and after it is loaded.
//
// Sections: helpers | player record | player files | players section |
//           before-save and after-load states
//
// Players section (little-endian; string = int32 length + bytes; markers
// are strings that readers search for):
//   "PlayersBegin", int32 race count (ignored on reading), byte
//   UpdateSection, byte AutoClearSection, int32 AutoClearInterval, byte
//   Enabled, int32 the space partition's unique-id counter, 4 zero bytes,
//   int32 N and N player records, int32 P and P friend entries (int32
//   count, count x int32 player index), int32 P and P enemy entries, the
//   scenario list, "PlayersEnd".
// The full writer stores the players that are not static but relation
// tables over the whole list (so the indices are positions in the whole
// list); the writer by control mode stores the players of that mode and
// tables with P = N and every count 0.
//
// Player record:
//   "PlayerBegin", string race name, string PlayerName, byte record
//   version, 3 zero bytes, int32 friend count, int32 enemy count (both
//   ignored on reading), byte ControlMode, int32 Priority, the global and
//   the groups machine's records, bytes GlobalStateMachineEnabled and
//   GroupsStateMachineEnabled, int32 both intervals, float32 both delta
//   times, int32 M and M object entries ("GameObjectBegin", string race
//   name, string class name, 3 float32 position, the game-object record,
//   "GameObjectEnd"), the groups, byte Enabled, int32 RandomKey, 4 zero
//   bytes, int32 FirstCube and SecondCube, strings GlobalBeforeSave-,
//   GlobalAfterLoad-, GroupsBeforeSave- and GroupsAfterLoadStateName, 16
//   zero bytes, the own armies, "PlayerEnd".
#include <cmath>
#include <memory>
#include <string>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/generalhelpers.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "objects/gameobject.h"
#include "project/players/armies.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/players/updatepartition.h"
#include "scene/tree/scene.h"
#include "script/namedfiles.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Helpers

// The least bytes of an object entry: its two markers, two names and the
// position.
constexpr int64_t MinObjectEntryBytes = (4 + 15) + 4 + 4 + 12 + (4 + 13);
// The least bytes of a player record: its begin marker.
constexpr int64_t MinPlayerRecordBytes = 4 + 11;

// The record version the last player record read carried, which the group
// records of that player are read with; 1 in every file written here.
uint8_t& RecordVersion() {
  static uint8_t version = 1;
  return version;
}

void WriteBool(TStream& stream, bool value) { stream.WriteValue<uint8_t>(value ? 1 : 0); }
bool ReadBool(TStream& stream) { return stream.ReadValue<uint8_t>() != 0; }

void WriteZeros(TStream& stream, int count) {
  for (int i = 0; i < count; ++i) stream.WriteValue<uint8_t>(0);
}

void Skip(TStream& stream, int count) {
  if (stream.Remaining() < count) throw EReadError("Players section: the stream ends inside a record");
  stream.Seek(count, TSeekOrigin::soCurrent);
}

// A count read from the stream, refused when its entries of at least
// entryBytes each cannot fit in the bytes left.
int32_t ReadCount(TStream& stream, int64_t entryBytes, const char* what) {
  const int32_t count = StreamReadInt32(&stream);
  if (count < 0 || int64_t(count) * entryBytes > stream.Remaining())
    throw EReadError(Format("Players section: %d %s cannot fit in the bytes left", count, what));
  return count;
}

TXControlMode ControlModeFromByte(uint8_t value) {
  if (value >= EnumNameTable<TXControlMode>.size())
    throw EReadError(Format("Player record: bad control mode %d", int(value)));
  return TXControlMode(value);
}

// Runs the named state of a machine directly for owner, then gives the
// machine back its former current state and owner.
void RunStateKeepingMachine(TXStateMachine& machine, TObject* owner, int32_t stateIndex) {
  const int32_t formerIndex = machine.CurrentIndex;
  TObject* formerOwner = machine.OwnerObject;
  machine.SelectStateIndex(stateIndex);
  machine.OwnerObject = owner;
  machine.RunCurrentStateDirect();
  machine.OwnerObject = formerOwner;
  machine.SelectStateIndex(formerIndex);
}

// The same by name; nothing (and no log line: most machines lack these
// event states) when the machine has no state of that name.
void RunNamedStateKeepingMachine(TXStateMachine& machine, TObject* owner, const std::string& name) {
  for (int32_t i = 0; i < machine.GetStateCount(); ++i)
    if (SameText(machine.GetStateName(i), name)) return RunStateKeepingMachine(machine, owner, i);
}

}  // namespace

// ---------------------------------------------------------------------------
// Player record

void TXPlayer::WriteToStream(TStream& stream) {
  StreamWriteString(&stream, "PlayerBegin");
  StreamWriteString(&stream, race_ ? race_->Name : std::string());
  StreamWriteString(&stream, PlayerName);
  stream.WriteValue<uint8_t>(RecordVersion());
  WriteZeros(stream, 3);
  StreamWriteInt32(&stream, GetFriendCount());
  StreamWriteInt32(&stream, GetEnemyCount());
  stream.WriteValue<uint8_t>(uint8_t(ControlMode));
  StreamWriteInt32(&stream, Priority);
  globalMachine_->WriteToStream(stream);
  groupsMachine_->WriteToStream(stream);
  WriteBool(stream, GlobalStateMachineEnabled);
  WriteBool(stream, GroupsStateMachineEnabled);
  StreamWriteInt32(&stream, globalInterval_);
  StreamWriteInt32(&stream, groupsInterval_);
  stream.WriteValue<float>(GlobalStateMachineDeltaTime);
  stream.WriteValue<float>(GroupsStateMachineDeltaTime);

  StreamWriteInt32(&stream, GetGameObjectCount());
  for (int32_t i = 0; i < GetGameObjectCount(); ++i) {
    TXGameObject* object = GetGameObjectAt(i);
    StreamWriteString(&stream, "GameObjectBegin");
    StreamWriteString(&stream, object->GetRaceName());
    StreamWriteString(&stream, object->GetBaseName());
    stream.WriteValue<float>(object->Position().X());
    stream.WriteValue<float>(object->Position().Y());
    stream.WriteValue<float>(object->Position().Z());
    object->WriteToStream(&stream);
    StreamWriteString(&stream, "GameObjectEnd");
  }

  groups_->WriteToStream(stream, RecordVersion());
  WriteBool(stream, EnabledField);
  StreamWriteInt32(&stream, RandomKey);
  WriteZeros(stream, 4);
  StreamWriteInt32(&stream, FirstCube);
  StreamWriteInt32(&stream, SecondCube);
  StreamWriteString(&stream, GlobalBeforeSaveStateName);
  StreamWriteString(&stream, GlobalAfterLoadStateName);
  StreamWriteString(&stream, GroupsBeforeSaveStateName);
  StreamWriteString(&stream, GroupsAfterLoadStateName);
  WriteZeros(stream, 16);
  armies_->WriteToStream(stream);
  StreamWriteString(&stream, "PlayerEnd");
}

void TXPlayer::ReadFromStream(TStream& stream) {
  FreeAllGameObjects();
  if (!StreamSeekMarker(&stream, "PlayerBegin")) return;
  // The record replaces the groups, which share the states of the groups
  // machine it is about to replace: they go before those states do.
  groups_->Clear();

  // A race the library knows replaces the machines, which the record then
  // overwrites; an unknown one keeps the player's race.
  const std::string raceName = StreamReadString(&stream);
  if (TXRaces* races = Races())
    if (TXRace* race = races->FindRace(raceName)) SetPlayerRace(race);
  PlayerName = StreamReadString(&stream);
  RecordVersion() = stream.ReadValue<uint8_t>();
  Skip(stream, 3);
  StreamReadInt32(&stream);
  StreamReadInt32(&stream);
  ControlMode = ControlModeFromByte(stream.ReadValue<uint8_t>());
  Priority = StreamReadInt32(&stream);
  globalMachine_->ReadFromStream(stream);
  globalMachine_->OwnerObject = this;
  groupsMachine_->ReadFromStream(stream);
  groupsMachine_->OwnerObject = this;
  GlobalStateMachineEnabled = ReadBool(stream);
  GroupsStateMachineEnabled = ReadBool(stream);
  globalInterval_ = StreamReadInt32(&stream);
  groupsInterval_ = StreamReadInt32(&stream);
  GlobalStateMachineDeltaTime = stream.ReadValue<float>();
  GroupsStateMachineDeltaTime = stream.ReadValue<float>();

  const int32_t objects = ReadCount(stream, MinObjectEntryBytes, "game objects");
  partition_->ReserveObjects(objects);
  for (int32_t i = 0; i < objects; ++i) {
    if (!StreamSeekMarker(&stream, "GameObjectBegin")) return;
    const std::string race = StreamReadString(&stream);
    const std::string baseName = StreamReadString(&stream);
    TVec3f position;
    position.x = stream.ReadValue<float>();
    position.y = stream.ReadValue<float>();
    position.z = stream.ReadValue<float>();
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
      throw EReadError("A player's game object stands at a position that is not a number");
    // An object of an unknown race or class is passed over to its end
    // marker.
    if (TXGameObject* object = CreateGameObject(race, baseName, position)) object->ReadFromStream(&stream);
    if (!StreamSeekMarker(&stream, "GameObjectEnd")) return;
  }

  groups_->ReadFromStream(stream, RecordVersion());
  EnabledField = ReadBool(stream);
  RandomKey = StreamReadInt32(&stream);
  Skip(stream, 4);
  FirstCube = StreamReadInt32(&stream);
  SecondCube = StreamReadInt32(&stream);
  GlobalBeforeSaveStateName = StreamReadString(&stream);
  GlobalAfterLoadStateName = StreamReadString(&stream);
  GroupsBeforeSaveStateName = StreamReadString(&stream);
  GroupsAfterLoadStateName = StreamReadString(&stream);
  Skip(stream, 16);
  armies_->ReadFromStream(stream);
  StreamSeekMarker(&stream, "PlayerEnd");
}

// ---------------------------------------------------------------------------
// Player files

bool TXPlayer::SaveToFile(const std::string& fileName) {
  // The editor and scripts choose the name: it must stay inside the game
  // folder or the save folder.
  return WriteNamedFile(fileName, [this](TStream& stream) { WriteToStream(stream); });
}

void TXPlayer::LoadFromFile(const std::string& fileName) {
  ReadNamedFile(fileName, [this](TStream& stream) { ReadFromStream(stream); });
}

// ---------------------------------------------------------------------------
// Players section

namespace {

void WriteSectionHead(TXPlayers& players, TStream& stream) {
  StreamWriteString(&stream, "PlayersBegin");
  const TXRaces* races = players.Races();
  StreamWriteInt32(&stream, races ? races->RaceCount() : 0);
  WriteBool(stream, players.GetUpdateSection());
  WriteBool(stream, players.GetAutoClearSection());
  StreamWriteInt32(&stream, players.GetAutoClearInterval());
  WriteBool(stream, players.EnabledField);
  const TXSpacePartition* space = players.SpacePartition();
  StreamWriteInt32(&stream, space ? space->UniqIdCounter : 0);
  WriteZeros(stream, 4);
}

void WriteSectionTail(TXPlayers& players, TStream& stream) {
  players.ScenarioList().WriteToStream(stream);
  StreamWriteString(&stream, "PlayersEnd");
}

// Entry i adds, for every stored index j, player j to player i's list,
// where both exist.
void ReadRelationTable(TXPlayers& players, TStream& stream, bool friends) {
  const int32_t entries = ReadCount(stream, 4, "relation entries");
  for (int32_t i = 0; i < entries; ++i) {
    const int32_t count = ReadCount(stream, 4, "related players");
    TXPlayer* player = players.GetPlayerAt(i);
    for (int32_t k = 0; k < count; ++k) {
      TXPlayer* other = players.GetPlayerAt(StreamReadInt32(&stream));
      if (!player || !other) continue;
      if (friends)
        player->AddFriend(other);
      else
        player->AddEnemy(other);
    }
  }
}

// Holds the scene's change notices while the section creates objects.
class SceneHold {
 public:
  explicit SceneHold(TKRTScene* scene) : scene_(scene) {
    if (scene_) scene_->HoldChanges();
  }
  ~SceneHold() { Release(); }
  void Release() {
    if (scene_) scene_->ReleaseChanges();
    scene_ = nullptr;
  }

 private:
  TKRTScene* scene_;  // not owned
};

}  // namespace

void TXPlayers::WriteToStream(TStream& stream) {
  WriteSectionHead(*this, stream);
  int32_t stored = 0;
  for (const auto& player : players_) stored += player->StaticPlayer ? 0 : 1;
  StreamWriteInt32(&stream, stored);
  for (const auto& player : players_)
    if (!player->StaticPlayer) player->WriteToStream(stream);
  // The tables cover every player, static ones included.
  for (const bool friends : {true, false}) {
    StreamWriteInt32(&stream, GetPlayerCount());
    for (const auto& player : players_) {
      const int32_t count = friends ? player->GetFriendCount() : player->GetEnemyCount();
      StreamWriteInt32(&stream, count);
      for (int32_t k = 0; k < count; ++k)
        StreamWriteInt32(&stream, IndexOfPlayer(friends ? player->GetFriendAt(k) : player->GetEnemyAt(k)));
    }
  }
  WriteSectionTail(*this, stream);
}

void TXPlayers::WriteToStreamByControlMode(TStream& stream, TXControlMode mode) {
  WriteSectionHead(*this, stream);
  int32_t stored = 0;
  for (const auto& player : players_) stored += player->ControlMode == mode ? 1 : 0;
  StreamWriteInt32(&stream, stored);
  for (const auto& player : players_)
    if (player->ControlMode == mode) player->WriteToStream(stream);
  // No relations: every entry of both tables is empty.
  for (int table = 0; table < 2; ++table) {
    StreamWriteInt32(&stream, stored);
    for (int32_t i = 0; i < stored; ++i) StreamWriteInt32(&stream, 0);
  }
  WriteSectionTail(*this, stream);
}

void TXPlayers::ReadFromStream(TStream& stream) {
  ClearPlayers();
  SceneHold hold(host_ ? host_->Scene() : nullptr);
  if (!StreamSeekMarker(&stream, "PlayersBegin")) return;

  StreamReadInt32(&stream);
  const bool update = ReadBool(stream);
  const bool autoClear = ReadBool(stream);
  const int32_t interval = StreamReadInt32(&stream);
  SetSectionSettingsRaw(update, autoClear, interval);
  EnabledField = ReadBool(stream);
  const int32_t uniqueIds = StreamReadInt32(&stream);
  Skip(stream, 4);

  const int32_t stored = ReadCount(stream, MinPlayerRecordBytes, "players");
  const bool lan = host_ && host_->InLanSession();
  for (int32_t i = 0; i < stored; ++i) {
    TXPlayer* player = AddPlayer();
    player->ReadFromStream(stream);
    if (lan) player->ControlMode = TXControlMode::cmNone;
  }
  // The stored counter already counts the objects just made again: it is
  // put back after them, so a load does not add them a second time.
  if (TXSpacePartition* space = SpacePartition()) space->UniqIdCounter = uniqueIds;

  // Files may end after the players: no relations and no scenarios then.
  if (stream.Remaining() > 0) {
    ReadRelationTable(*this, stream, true);
    ReadRelationTable(*this, stream, false);
    // A scenario list that cannot be read to its end keeps what was read
    // before it stopped; the section goes on at its end marker.
    scenarioList_->ReadFromStream(stream, false);
  } else {
    scenarioList_->Clear();
  }

  hold.Release();
  StreamSeekMarker(&stream, "PlayersEnd");
  if (TXSpacePartition* space = SpacePartition()) space->PrepareSpaceChildren();
}

// ---------------------------------------------------------------------------
// Before-save and after-load states

namespace {

// The three passes, each over the players from the last to the first:
// every game object's event state (last object first), every group's
// named state (last group first), the player's global named state.
void RunPlayerStates(TXPlayers& players, bool beforeSave) {
  for (int32_t p = players.GetPlayerCount() - 1; p >= 0; --p) {
    TXPlayer* player = players.GetPlayerAt(p);
    if (!player) continue;
    for (int32_t i = player->GetGameObjectCount() - 1; i >= 0; --i) {
      TXGameObject* object = player->GetGameObjectAt(i);
      TXStateMachine* machine = object ? object->GetStateMachine() : nullptr;
      TXStateMachineProperty* property = machine ? object->GetStateMachineProperty() : nullptr;
      if (!property) continue;
      const int32_t state = beforeSave ? property->BeforeSaveStateIndex() : property->AfterLoadStateIndex();
      if (state != -1) RunStateKeepingMachine(*machine, object, state);
    }
  }
  for (int32_t p = players.GetPlayerCount() - 1; p >= 0; --p) {
    TXPlayer* player = players.GetPlayerAt(p);
    if (!player) continue;
    const std::string& name = beforeSave ? player->GroupsBeforeSaveStateName : player->GroupsAfterLoadStateName;
    if (name.empty()) continue;
    for (int32_t g = player->Groups().GetCount() - 1; g >= 0; --g) {
      TXGroup* group = player->Groups().GetGroup(g);
      if (TXStateMachine* machine = group ? group->GetStateMachine() : nullptr)
        RunNamedStateKeepingMachine(*machine, group, name);
    }
  }
  for (int32_t p = players.GetPlayerCount() - 1; p >= 0; --p) {
    TXPlayer* player = players.GetPlayerAt(p);
    if (!player) continue;
    const std::string& name = beforeSave ? player->GlobalBeforeSaveStateName : player->GlobalAfterLoadStateName;
    if (!name.empty()) RunNamedStateKeepingMachine(player->GlobalStateMachine(), player, name);
  }
}

}  // namespace

void TXPlayers::RunBeforeSaveStates() { RunPlayerStates(*this, true); }

void TXPlayers::RunAfterLoadStates() { RunPlayerStates(*this, false); }

}  // namespace engine
