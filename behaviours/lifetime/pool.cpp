/*
 * Parks game objects for reuse: ProgressFrame counts a time-out down, and at its end the owner
 * moves into a group of a pool player. PoolGroupFor goes from the object to its player and on to
 * the player list, lets PoolPlayerIn find or make the pool player there, then finds or makes the
 * group for the object's class. The other methods copy, store and expose the settings that steer
 * this.
 */
#include "behaviours/lifetime/pool.h"

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "behaviours/core/behaviourlinks.h"
#include "content/races.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "project/players/players.h"

namespace engine {

TXPlayer* PoolPlayerIn(TXPlayers& players, const std::string& playerName, const std::string& raceName) {
  TXPlayer* pool = players.FindPlayerByName(playerName);
  if (pool) return pool;
  pool = players.AddPlayer();
  // Only a new player is set up below; one found by name was returned above with its settings
  // untouched.
  if (!pool) return nullptr;
  // A race the races lack leaves the one the new player got.
  if (TXRaces* races = players.Races()) pool->SetPlayerRace(races->FindRace(raceName));
  // The lookup at the top matches this name; without it the next call would add another player.
  pool->PlayerName = playerName;
  pool->ControlMode = TXControlMode::cmPlayer;
  pool->SetEnabled(true);
  pool->StaticPlayer = true;
  return pool;
}

TXGroup* PoolGroupFor(TXGameObject& object, const std::string& playerName, const std::string& raceName) {
  TXPlayer* owner = PlayerOf(&object);
  TXPlayers* players = owner ? owner->Players() : nullptr;
  TXPlayer* pool = players ? PoolPlayerIn(*players, playerName, raceName) : nullptr;
  if (!pool) return nullptr;
  const std::string className = object.GetBaseName();
  // Objects with the same base name share one group of the pool player.
  TXGroup* group = pool->Groups().FindByName(className);
  if (!group) {
    group = pool->AddGroup();
    if (!group) return nullptr;
    group->Name = className;
    group->Enabled = false;
  }
  return group;
}

void TXPoolBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXPoolBehaviour*>(source)) {
    TimeOut = other->TimeOut;
    PlayerRace = other->PlayerRace;
    PlayerName = other->PlayerName;
  }
  TKRTBehaviour::Assign(source);
}

void TXPoolBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  writer.WriteIntValue(0);
  writer.WriteStrValue(PlayerRace);
  writer.WriteStrValue(PlayerName);
  writer.WriteFloatValue(TimeOut);
}

void TXPoolBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  // Read only to move the reader on; the fields below must keep the order SaveItemData writes them
  // in.
  reader.ReadIntValue();  // the data version
  PlayerRace = reader.ReadStrValue();
  PlayerName = reader.ReadStrValue();
  TimeOut = float(reader.ReadFloatValue());
}

bool TXPoolBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  PlayerRace = node->ReadString("PlayerRace", PlayerRace);
  PlayerName = node->ReadString("PlayerName", PlayerName);
  TimeOut = node->ReadSingle("TimeOut", TimeOut);
  return true;
}

bool TXPoolBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteString("PlayerRace", PlayerRace);
  node->WriteString("PlayerName", PlayerName);
  node->WriteSingle("TimeOut", TimeOut);
  return true;
}

const TPropertyTable& TXPoolBehaviour::Properties() {
  using B = TXPoolBehaviour;
  static const TPropertyTableOf<B> table(TKRTBehaviour::Properties(), {
                                                                          ENGINE_PROPERTY_FIELD(B, TimeOut),
                                                                          ENGINE_PROPERTY_FIELD(B, PlayerRace),
                                                                          ENGINE_PROPERTY_FIELD(B, PlayerName),
                                                                      });
  return table;
}

void TXPoolBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  // With TimeOut 0.05 and frames of 0.02 the values run 0.03, 0.01, -0.01, so the third frame
  // parks the owner. A value of exactly 0 still waits for another frame.
  TimeOut = float(TimeOut - times.DeltaTime);
  if (TimeOut >= 0) return;
  if (auto* object = OwnerGameObject(*this))
    if (TXGroup* group = PoolGroupFor(*object, PlayerName, PlayerRace)) group->AddGameObject(object);
  // Must stay the last statement, as no member may be touched after it.
  delete this;  // leaves the owner's collection; its progress loop allows it
}

}  // namespace engine
