// Scripts over players whose groups stand on a free 32 x 32 unit world
// (64 x 64 cells, x and z in [-16, 16)): the fixture wires the world, the
// space partition, the game clock and the gate records into the players'
// host, makes members that stand in the partition and frees them before
// their players.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../movement/group_fixture.h"
#include "api_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"

namespace engine::test {

class ScriptWorldGroupsTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    RegisterFormationGroups();
    worldHost.races = &races;
    worldHost.space = &space;
    worldHost.clock = &clock;
    worldHost.world = &world;
    worldHost.records = &records;
  }
  // The members go first, while their players and groups still stand.
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
    made.clear();
    players.ClearPlayers();
    ScriptApiTest::TearDown();
  }

  // A world object of owner made in the space partition at `at`, facing
  // `facing` on the ground (its up axis), with a moving track point and a
  // collision mesh; freed by the fixture.
  TXGameObject* SpaceMember(TXPlayer* owner, const TVec3f& at, const TVec3f& facing) {
    auto* object = space.CreateChild<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->Properties()->MainProperty()->Enabled = true;
    object->SetIsWorldObject(true);
    object->SetPlayer(owner);
    object->SetPositionWithoutPlacement(at);
    object->Direction().SetVector(0, 1, 0);
    object->Up().SetVector(facing.z, 0, -facing.x);
    object->VirtualAxesChanged = true;
    object->SetOwnTrackPoint(new TXMovingTrackPoint(object));
    object->Properties()->CollisionMeshProperty()->Enabled = true;
    made.push_back(object);
    return object;
  }
  // g stands in cols columns one unit apart at p, facing d.
  static void StandFormed(TXFormationGroup* g, int32_t cols, const TVec3f& p, const TVec3f& d) {
    g->SetMinX(1);
    g->SetMinY(1);
    g->FormationPosition = p;
    g->FormationDirection = d;
    g->GameObjectsGrid().SetColumns(cols);
    g->GameObjectsGrid().RebuildIfChanged();
    g->FastCalcCentralPosition();
  }

  // The first line that ConsoleWriteln(expression) writes.
  std::string Line(const std::string& expression) {
    const std::vector<std::string> lines = Lines("ConsoleWriteln(" + expression + ");");
    return lines.empty() ? "<nothing>" : lines[0];
  }

  GroupsHost worldHost;
  GateRecords records;
  TXWorld world{64, 64};
  std::vector<TXGameObject*> made;  // children of the space partition
};

}  // namespace engine::test
