// The pool: a game object that is no longer needed is parked instead of
// destroyed. A hidden static player (by default "@pool") owns one disabled
// group per object class; scripts take objects of a class back out of its
// group. TXPoolBehaviour parks its owner once its time-out has run out,
// then frees itself. It is not registered by class name: scripts get it
// from the owner's collection by class (one per owner).
#pragma once

#include <string>

#include "scene/tree/behaviours.h"

namespace engine {

class TXGameObject;
class TXGroup;
class TXPlayer;
class TXPlayers;

class TXPoolBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXPoolBehaviour, TKRTBehaviour)
  explicit TXPoolBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}
  static std::string ItemTypeCaption() { return "TXPoolBehaviour"; }
  static std::string ItemTypeHint() { return "TXPoolBehaviour"; }
  static bool IsSingletonItem() { return true; }

  float TimeOut = 0;  // seconds left
  std::string PlayerRace = "misc";
  std::string PlayerName = "@pool";

  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;
  ENGINE_PROPERTY_TABLE

  // Counts the time-out down by the frame's seconds; once it is below 0 a
  // game-object owner goes into its class's pool group, and the behaviour
  // frees itself (whatever its owner).
  void ProgressFrame(const TKRTProgressTimes& times) override;
};

// The pool player named playerName (ASCII case ignored) among players,
// made when missing: race raceName of the players' races (when they lack
// it, the race the new player got), enabled, static, controlled as a
// player. nullptr when none can
// be made.
TXPlayer* PoolPlayerIn(TXPlayers& players, const std::string& playerName, const std::string& raceName);

// The pool player named playerName among the players of the object's
// player (made when missing: race raceName, static, controlled as a
// player), and its group for the object's class (made disabled when
// missing). nullptr without a player list or when no group can be made.
TXGroup* PoolGroupFor(TXGameObject& object, const std::string& playerName, const std::string& raceName);

}  // namespace engine
