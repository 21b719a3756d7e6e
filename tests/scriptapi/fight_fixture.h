// A hand-built fight for the collided-list and relative-position tests:
// units of four players standing in a real space partition, whose collision
// spheres (radius 0.6) overlap when they stand closer than 1.2, so that the
// partition's own collision step fills their collided lists. Red and blue
// are enemies, red and green friends, grey neither. Every unit has its own
// track (standing still until a test gives it points) and a state machine
// whose states write "<name> <state>" to the console.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

namespace engine::test {

class ScriptFightTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    RegisterMovingTrackPoint();
    space.SetGeometry(32, 32, 2, 2);
    red = players.AddPlayer();
    blue = players.AddPlayer();
    green = players.AddPlayer();
    grey = players.AddPlayer();
    red->PlayerName = "Red", blue->PlayerName = "Blue", green->PlayerName = "Green", grey->PlayerName = "Grey";
    red->AddEnemy(blue), blue->AddEnemy(red);
    red->AddFriend(green), green->AddFriend(red);
  }
  // The units go first, while their players and groups still stand.
  void TearDown() override {
    Clear();
    players.ClearPlayers();
    ScriptApiTest::TearDown();
  }
  // Frees the units a test made (those a script destroyed are gone).
  void Clear() {
    for (TXGameObject* unit : units)
      if (CheckScriptHandle<TXGameObject>(handles[unit])) delete unit;
    units.clear();
    handles.clear();
  }

  // A unit of owner named name at (x, 0, z) facing d, with the states
  // named (each writes "<name> <state>").
  TXGameObject* Unit(TXPlayer* owner, const std::string& name, float x, float z, TVec3f d = {1, 0, 0},
                     const std::vector<std::string>& states = {"Hit", "Left", "Go", "Wait"}) {
    auto* unit = space.CreateChild<TXGameObject>();
    unit->SetOwnProperties(std::make_unique<TXProperties>());
    TXMainProperty* main = unit->Properties()->MainProperty();
    main->Enabled = true;
    main->PlayableObject = true;
    unit->SetIsWorldObject(true);
    unit->SetPlayer(owner);
    owner->AddGameObject(unit);
    unit->SetCustomName(name);
    Face(unit, d);
    unit->SetOwnTrackPoint(new TXMovingTrackPoint(unit));
    unit->Properties()->CollisionMeshProperty()->Enabled = true;
    TXStateMachineProperty* sm = unit->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    for (const std::string& state : states)
      sm->GetStateMachine()->AddScriptState(state, "ConsoleWriteln(GetGameObjectMyCustomName() + ' " + state + "');");
    unit->SetPosition({x, 0, z, 1});
    TXSpaceChild& entry = *TXSpaceChild::Of(unit);
    entry.SetCollisionBoundingData(TXCollisionBoundingData::cbdCustom);
    entry.SetCollisionBoundingMode(TXCollisionBoundingMode::cbmSphere);
    entry.SetCustomBoundingSphere(0.6f);
    entry.SetCollisionDetection(true);
    units.push_back(unit);
    handles[unit] = unit->ScriptId.Handle();
    return unit;
  }
  // Gives a unit's state other code.
  static void Code(TXGameObject* unit, const std::string& state, const std::string& code) {
    auto* s = dynamic_cast<TXScriptState*>(unit->GetStateMachine()->StateByName(state));
    ASSERT_NE(s, nullptr) << state;
    s->SetCodeText(code);
    s->FreeProgram();
    s->Compiled = false;
  }
  static void Face(TXGameObject* unit, TVec3f d) {
    unit->Direction().SetVector(0, 1, 0);
    unit->Up().SetVector(d.z, 0, -d.x);
    unit->VirtualAxesChanged = true;
  }
  // Moves a unit through the partition (its contacts follow).
  static void MoveTo(TXGameObject* unit, float x, float z) { unit->SetPosition({x, 0, z, 1}); }
  static TXMovingTrackPoint& Track(TXGameObject* unit) {
    return *dynamic_cast<TXMovingTrackPoint*>(unit->TrackPoint());
  }
  // Gives the unit a track whose target is (x, 0, z); at its end when it
  // already stands there.
  static void HeadFor(TXGameObject* unit, float x, float z) {
    TXMovingTrackPoint& track = Track(unit);
    track.ClearPoints();
    track.AddPoint({x, 0, z});
    track.EpsilonDistance = 0.1f;
    track.CurrentPointIndex = -1;
    track.SetCurrentPointIndex(0);
  }
  static std::string H(const TXGameObject* unit) { return std::to_string(unit->ScriptId.Handle()); }
  std::string Line(const std::string& expression) {
    const std::vector<std::string> lines = Lines("ConsoleWriteln(" + expression + ");");
    return lines.empty() ? "<nothing>" : lines[0];
  }
  // Console text as lines.
  static std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  static std::string I(const std::string& e) { return "IntToStr(" + e + ")"; }
  static std::string B(const std::string& e) { return "BoolToStr(" + e + ")"; }
  // A Float expression in thousandths.
  static std::string Milli(const std::string& e) { return "IntToStr(Round(1000 * " + e + "))"; }

  TXPlayer *red = nullptr, *blue = nullptr, *green = nullptr, *grey = nullptr;
  std::vector<TXGameObject*> units;  // children of the space partition
  std::map<TXGameObject*, int32_t> handles;
};

}  // namespace engine::test
