// The pool of reusable game objects from scripts: an object no longer
// needed is parked in the hidden player "@pool" (race "misc"), in a
// disabled group named after its class, at once or when a time-out has run
// down; taking an object of a class gives a parked one at the new place, or
// a new one when none waits.
//
// Sections: pool player | rows
#include <string>

#include "behaviours/lifetime/pool.h"
#include "content/races.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "scene/tree/behaviours.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_pool {
namespace {

const std::string kPoolPlayer = "@pool";
const std::string kPoolRace = "misc";

// ---------------------------------------------------------------------------
// Pool player

// The pool player among the project's players, made when missing; made
// here, it has no race when the races lack "misc" (the time-out's
// behaviour, making it, keeps the race a new player gets).
TXPlayer* PoolPlayer() {
  TXPlayers* players = GetProjectPlayers();
  if (!players) return nullptr;
  const bool made = !players->FindPlayerByName(kPoolPlayer);
  TXPlayer* pool = PoolPlayerIn(*players, kPoolPlayer, kPoolRace);
  TXRaces* races = players->Races();
  if (made && pool && !(races && races->FindRace(kPoolRace))) pool->ClearPlayerRace();
  return pool;
}

// The last parked object of the class leaves its group and moves to
// (x, y, z); else the pool player makes one there. It stays the pool
// player's until a script gives it to another.
int32_t TakeFromPool(TScriptStringRef raceName, TScriptStringRef baseName, float x, float y, float z) noexcept {
  return Act<int32_t>(PoolPlayer(), [&](TXPlayer& pool) {
    if (TXGroup* group = pool.Groups().FindByName(baseName.str()))
      if (const int32_t count = group->GetCountGameObjects(); count > 0)
        if (TXGameObject* object = group->GetGameObject(count - 1)) {
          group->RemoveGameObject(object);
          object->Position().SetPoint(x, y, z);
          return object->ScriptId.Handle();
        }
    TXGameObject* made = pool.CreateGameObject(raceName.str(), baseName.str(), {x, y, z});
    return made ? made->ScriptId.Handle() : 0;
  });
}

// Into its class's group of the pool player (out of its own group); it
// keeps its player and goes on as it was, neither hidden nor stopped.
void Park(TXGameObject& o) {
  PoolPlayer();
  if (TXGroup* group = PoolGroupFor(o, kPoolPlayer, kPoolRace)) group->AddGameObject(&o);
}
// The object's pool behaviour (added when missing) parks it once timeout
// seconds have run down.
void ParkAfter(TXGameObject& o, float timeout) {
  auto* behaviour = static_cast<TXPoolBehaviour*>(o.GetBehaviours().GetOrAdd(TXPoolBehaviour::StaticItemClass()));
  if (!behaviour) return;
  behaviour->TimeOut = timeout;
  behaviour->PlayerName = kPoolPlayer;
  behaviour->PlayerRace = kPoolRace;
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

const auto kRows = Places<go_order::BehavioursEx + 9>({
    Row<&TakeFromPool>("function CreatePoolGameObjectHandle(const RaceName: String; const BaseName: String; "
                       "PositionX: Float; PositionY: Float; PositionZ: Float): Integer"),
    Row<&Twins<GameObjectOwner, &Park>::ByHandle>("procedure FreeToPoolGameObjectHandle(GOHandle: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &ParkAfter>::ByHandle>(
        "procedure FreeToPoolGameObjectTimeoutHandle(GOHandle: Integer; Timeout: Float)", kObject),
});
static_assert(std::size(kRows) == 3, "the pool has 3 members");

}  // namespace
}  // namespace objects_pool

TApiTable GameObjectPoolRows() { return objects_pool::kRows; }

}  // namespace engine::scriptapi
