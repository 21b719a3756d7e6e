// A player's groups on a 256 x 256 unit map (512 x 512 cells) with 3 x 3
// cell obstacles on a seeded scatter, for the stretch and formation logic
// benches: the groups 2, 4 or 6 members wide, of all four priorities, in
// rows facing -z; the movement classes registered before the players
// object, which takes the formation logics from their factory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/groups/group.h"
#include "movement/movement.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/players/players.h"

namespace engine::bench {

struct TBenchHost : IXPlayersHost {
  TXWorld* world = nullptr;
  TXRaces* Races() const override { return nullptr; }
  TXSpacePartition* SpacePartition() const override { return nullptr; }
  TXDateTimeManager* DateTimeManager() const override { return nullptr; }
  TXWorld* World() const override { return world; }
  TXProjectMode Mode() const override { return TXProjectMode::pmRun; }
};

struct TStretchScene {
  // Before the players object, which takes the logics from the factory.
  bool registered = (RegisterMovementClasses(), true);
  static constexpr int32_t kCells = 512, kMembers = 8;
  TXWorld world{kCells, kCells};
  TBenchHost host;
  TXPlayers players;
  TXPlayer* player = nullptr;
  std::vector<std::unique_ptr<TXGameObject>> objects;
  std::vector<TXFormationGroup*> groups;

  explicit TStretchScene(int32_t groupCount) {
    // Obstacles: 3 x 3 cell blocks on a seeded scatter, a few of them in
    // the rows' way.
    uint32_t key = 12345;
    for (int32_t i = 0; i < 4000; ++i) {
      key = key * 64525u + 1013904223u;
      const int32_t row = int32_t(key >> 23) % (kCells - 3);
      key = key * 64525u + 1013904223u;
      const int32_t col = int32_t(key >> 23) % (kCells - 3);
      for (int32_t r = row; r < row + 3; ++r)
        for (int32_t c = col; c < col + 3; ++c) world.SetCellState(r, c, 100);
    }
    host.world = &world;
    players.SetHost(&host);
    player = players.AddPlayer();
    for (int32_t g = 0; g < groupCount; ++g) {
      auto* group = static_cast<TXFormationGroup*>(player->AddGroup());
      for (int32_t m = 0; m < kMembers; ++m) {
        auto object = std::make_unique<TXGameObject>();
        object->SetOwnProperties(std::make_unique<TXProperties>());
        object->Properties()->MainProperty()->Enabled = true;
        group->AddGameObject(object.get());
        objects.push_back(std::move(object));
      }
      group->GameObjectsGrid().SetColumns(2 + g % 3 * 2);  // 2, 4 or 6 wide
      group->GameObjectsGrid().RebuildIfChanged();
      group->SetMinX(1);
      group->SetMinY(1);
      group->Priority = g % 4;
      const TVec3f at{float(g % 8) * 6 - 60, 0, float(g / 8) * 5 + 40};
      group->CentralPosition = group->FormationPosition = at;
      group->Direction = group->FormationDirection = {0, 0, -1};
      groups.push_back(group);
    }
  }
  ~TStretchScene() { players.ClearPlayers(); }
};

}  // namespace engine::bench
