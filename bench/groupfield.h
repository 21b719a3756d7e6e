// What the group benches stand on: players on a host with no world, their
// groups' members owned here, and formation groups of four in a row; the
// players as the script host sees them, for the benches that run scripts.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "terrain/space/spacepartition.h"

namespace engine::bench {

struct TGroupFieldHost : IXPlayersHost {
  TXRaces* races = nullptr;
  TXSpacePartition* space = nullptr;
  TXDateTimeManager* clock = nullptr;
  double now = 1;
  TXRaces* Races() const override { return races; }
  TXSpacePartition* SpacePartition() const override { return space; }
  TXDateTimeManager* DateTimeManager() const override { return clock; }
  TXWorld* World() const override { return nullptr; }
  TXProjectMode Mode() const override { return TXProjectMode::pmRun; }
  double NewTime() const override { return now; }
};

// Register the group classes before making one.
struct TGroupField {
  static constexpr int kRowMembers = 4;

  TGroupField() {
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    players.SetHost(&host);
  }
  ~TGroupField() { players.ClearPlayers(); }

  // A group of four in a row at centre, the row along angle, facing across it.
  TXFormationGroup* PlaceRow(TXPlayer* player, const TVec3f& centre, float angle) {
    auto* group = static_cast<TXFormationGroup*>(player->AddGroup());
    const TVec3f side{std::cos(angle), 0, std::sin(angle)};
    for (int m = 0; m < kRowMembers; ++m) {
      auto object = std::make_unique<TXGameObject>();
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->Properties()->MainProperty()->Enabled = true;
      const float along = float(m) - 1.5f;
      object->Position().SetPoint(centre.x + side.x * along, 0, centre.z + side.z * along);
      object->Direction().SetVector(0, 1, 0);
      object->Up().SetVector(side.x, 0, side.z);
      object->VirtualAxesChanged = true;
      group->AddGameObject(object.get());
      members.push_back(std::move(object));
    }
    group->FormationDirection = {side.z, 0, -side.x};
    group->GameObjectsGrid().SetColumns(kRowMembers);
    group->GameObjectsGrid().RebuildIfChanged();
    return group;
  }

  // Freed after the players, whose groups let them go first.
  std::vector<std::unique_ptr<TXGameObject>> members;
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  TGroupFieldHost host;
  TXPlayers players;
};

// The players as the script host sees the project.
struct TPlayersScriptLink : IScriptProjectLink {
  TXPlayers* players = nullptr;
  int PlayerCount() const override { return players->GetPlayerCount(); }
  TObject* Player(int index) const override { return players->GetPlayerAt(index); }
  int GroupCount(TObject* player) const override { return static_cast<TXPlayer*>(player)->Groups().GetCount(); }
  TObject* Group(TObject* player, int index) const override {
    return static_cast<TXPlayer*>(player)->Groups().GetGroup(index);
  }
};

}  // namespace engine::bench
