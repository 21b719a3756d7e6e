// One game-object operation on every member of a group, from scripts: the
// collision state names, the track point's index and points, state runs
// (all at once, by collide tag, staggered row by row, on the outer rings
// of a circular formation, paired with the members of another group),
// variables by name and by index, collision detection, and the count of
// members that stand at their last point.
//
// The members are visited from the last to the first unless a row says
// otherwise. Members without a state machine (none, or its property
// disabled) are skipped by the state runs and the variable setters. A
// state run may change the group (a member leaves, is destroyed, or the
// group goes): the visits walk a copy of the members and pass over those
// that are no longer in the group, and stop when the group is gone.
//
// Sections: visiting | names, points, variables | state runs | rows
#include <cmath>
#include <string>
#include <vector>

#include "base/generalhelpers.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/worldobject.h"
#include "project/players/players.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/symbols/checkedref.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/groups/groups.h"

namespace engine::scriptapi {

namespace groups_broadcasts {
namespace {

// ---------------------------------------------------------------------------
// Visiting

// Calls visit(member) for the members in the order given, passing over
// those that left the group since the walk began; stops when the group is
// freed under it.
template <class F>
void VisitMembers(TXFormationGroup& g, std::vector<TXGameObject*> members, F&& visit) {
  const TXCheckedRef<TXFormationGroup> group(&g);
  for (TXGameObject* member : members) {
    if (!group.Get()) return;
    if (g.IndexOfGameObject(member) >= 0) visit(*member);
  }
}
// The members from the last to the first.
std::vector<TXGameObject*> Backwards(const TXFormationGroup& g) {
  return {g.GameObjects().rbegin(), g.GameObjects().rend()};
}

// The state index carried from member to member: looked up again only when
// the member's machine names another state (any case) at the kept index,
// so that members of one kind share one lookup.
struct TStateLookup {
  std::string_view Name;
  int32_t Index = -1;
  int32_t For(TXStateMachine& machine) {
    if (!SameText(machine.GetStateName(Index), Name)) Index = machine.IndexOfState(Name);
    return Index;
  }
  // Runs the state on the member (made current, then run once); nothing
  // without a machine or without such a state.
  void Run(TXGameObject& member) {
    TXStateMachine* machine = member.GetStateMachine();
    if (!machine) return;
    const int32_t index = For(*machine);
    if (index >= 0) member.ExecuteStateByIndex(index);
  }
};

// ---------------------------------------------------------------------------
// Names, points, variables

template <class F>
void EachBackwards(TXFormationGroup& g, F&& body) {
  VisitMembers(g, Backwards(g), body);
}
// body(machine) on every member that has one.
template <class F>
void EachMachine(TXFormationGroup& g, F&& body) {
  EachBackwards(g, [&](TXGameObject& m) {
    if (TXStateMachine* machine = m.GetStateMachine()) body(*machine);
  });
}

void SetCollided(TXFormationGroup& g, TScriptStringRef name) {
  EachBackwards(g, [&](TXGameObject& m) { m.SetCollidedStateName(name.str()); });
}
void SetUncollided(TXFormationGroup& g, TScriptStringRef name) {
  EachBackwards(g, [&](TXGameObject& m) { m.SetUncollidedStateName(name.str()); });
}
void SetCollisionNames(TXFormationGroup& g, TScriptStringRef collided, TScriptStringRef uncollided) {
  EachBackwards(g, [&](TXGameObject& m) {
    m.SetCollidedStateName(collided.str());
    m.SetUncollidedStateName(uncollided.str());
  });
}
void SetCurrentPoint(TXFormationGroup& g, int32_t index) {
  EachBackwards(g, [&](TXGameObject& m) {
    if (TXMovingTrackPoint* track = OwnTrack(m)) track->SetCurrentPointIndex(index);
  });
}
void ClearTracks(TXFormationGroup& g) {
  EachBackwards(g, [](TXGameObject& m) {
    if (TXMovingTrackPoint* track = OwnTrack(m)) track->ClearPoints();
  });
}
void SwitchTo(TXFormationGroup& g, TScriptStringRef name) {
  EachBackwards(g, [&](TXGameObject& m) { m.SwitchToState(name.str()); });
}
void SetCollisionDetection(TXFormationGroup& g, int32_t on) {
  EachBackwards(g, [&](TXGameObject& m) {
    if (IXSpaceSlot* slot = m.GetSpaceSlot()) slot->SlotSetCollisionDetection(ArgBool(on));
  });
}
// Members whose track point stands still (its mode in effect is mmNone)
// at its last point.
int32_t EndPointsCount(TXFormationGroup& g) {
  int32_t n = 0;
  for (TXGameObject* m : g.GameObjects()) {
    const TXMovingTrackPoint* track = HeldTrack(*m);
    n += track && track->GetMovementMode() == TXMovementMode::mmNone && track->IsEndPointReached() ? 1 : 0;
  }
  return n;
}

void SetInt(TXFormationGroup& g, TScriptStringRef key, int32_t value) {
  EachMachine(g, [&](TXStateMachine& m) { m.SetIntValueByName(key.view(), value); });
}
void SetFloat(TXFormationGroup& g, TScriptStringRef key, float value) {
  EachMachine(g, [&](TXStateMachine& m) { m.SetFloatValueByName(key.view(), value); });
}
void SetBool(TXFormationGroup& g, TScriptStringRef key, int32_t value) {
  EachMachine(g, [&](TXStateMachine& m) { m.SetBoolValueByName(key.view(), ArgBool(value)); });
}
void SetValue(TXFormationGroup& g, TScriptStringRef key, TScriptStringRef value) {
  EachMachine(g, [&](TXStateMachine& m) { m.SetValueByName(key.view(), value.view()); });
}
void SetIntInd(TXFormationGroup& g, int32_t index, int32_t value) {
  EachMachine(g, [&](TXStateMachine& m) { m.SetIntValueByIndex(index, value); });
}
void SetFloatInd(TXFormationGroup& g, int32_t index, float value) {
  EachMachine(g, [&](TXStateMachine& m) { m.SetFloatValueByIndex(index, value); });
}
void SetValueInd(TXFormationGroup& g, int32_t index, TScriptStringRef value) {
  EachMachine(g, [&](TXStateMachine& m) { m.SetValueByIndex(index, value.str()); });
}
void SetBoolInd(TXFormationGroup& g, int32_t index, int32_t value) {
  EachMachine(g, [&](TXStateMachine& m) { m.SetBoolValueByIndex(index, ArgBool(value)); });
}

// ---------------------------------------------------------------------------
// State runs

void ExecuteAll(TXFormationGroup& g, TScriptStringRef name) {
  TStateLookup lookup{name.view()};
  EachBackwards(g, [&](TXGameObject& m) { lookup.Run(m); });
}
void ExecuteByTag(TXFormationGroup& g, int32_t tag, TScriptStringRef name) {
  TStateLookup lookup{name.view()};
  EachBackwards(g, [&](TXGameObject& m) {
    if (m.CollidedTag == tag) lookup.Run(m);
  });
}
// Index 0, the state by name, then no points.
void ExecuteResetTrack(TXFormationGroup& g, TScriptStringRef name) {
  EachBackwards(g, [&](TXGameObject& m) {
    if (TXMovingTrackPoint* track = OwnTrack(m)) track->SetCurrentPointIndex(0);
    m.ExecuteState(name.str());
    if (TXMovingTrackPoint* track = OwnTrack(m)) track->ClearPoints();
  });
}

// Each member runs the state after its own delay: one value of the
// player's generator is drawn per member visited, in visiting order. A
// circular formation: from the last member to the first, delay noise x
// value. Otherwise row by row over the grid (without FinalReflect from the
// last row and column back, with it from the first forward), the first row
// visited waiting (rows - 1) x inc + offset and each later one inc less,
// plus noise x (value - 1/2); empty cells draw nothing. A member already
// waiting for that state keeps its countdown; one waiting for another
// state runs that one at once first.
void DelayExecute(TXFormationGroup& g, TScriptStringRef name, float offset, float noise, float inc) {
  TXPlayer* player = g.GetPlayer();
  auto draw = [player] { return player ? player->NextRandomValue() : 0.0f; };
  TStateLookup lookup{name.view()};
  auto delayed = [&](TXGameObject& m, float delay) {
    TXStateMachine* machine = m.GetStateMachine();
    if (!machine) return;
    const int32_t index = lookup.For(*machine);
    if (m.DelayTime > 0 && m.DelayStateIndex == index + 1) return;
    m.DelayExecuteStateByIndex(index, delay);
  };
  if (g.CircularBuilded) {
    EachBackwards(g, [&](TXGameObject& m) { delayed(m, noise * draw()); });
    return;
  }
  // The visiting order and each member's row delay, fixed before any state
  // runs.
  const TXGameObjectsGrid& grid = g.GameObjectsGrid();
  const int32_t rows = grid.GridRows(), cols = grid.GridCols();
  std::vector<TXGameObject*> order;
  std::vector<float> rowDelay;
  float h = float(rows - 1) * inc + offset;
  for (int32_t k = 0; k < rows; ++k, h -= inc) {
    const int32_t row = g.FinalReflect ? k : rows - 1 - k;
    for (int32_t j = 0; j < cols; ++j)
      if (TXGameObject* m = grid.GetObject(row, g.FinalReflect ? j : cols - 1 - j)) {
        order.push_back(m);
        rowDelay.push_back(h);
      }
  }
  size_t next = 0;
  VisitMembers(g, order, [&](TXGameObject& m) {
    while (order[next] != &m) ++next;
    delayed(m, rowDelay[next] + noise * draw() - noise / 2);
  });
}

// The members on the outer ring of a circular formation: those whose
// distance from the formation's place, in rings of MinY, rounds to the
// last ring or beyond. Nothing for a formation laid on the grid (or rings
// of no depth).
void ExecuteOnRings(TXFormationGroup& g, TScriptStringRef name) {
  if (!g.CircularBuilded || !(g.MinY() > 0)) return;
  const float ring = g.MinY();
  const long outer = std::lround(g.GetCircleRadius() / ring);
  const TVec3f centre = g.FormationPosition;
  TStateLookup lookup{name.view()};
  EachBackwards(g, [&](TXGameObject& m) {
    const float d = std::hypot(m.Position().X() - centre.x, m.Position().Z() - centre.z);
    if (std::lround(d / ring) >= outer - 1) lookup.Run(m);
  });
}

// Member i runs the state against member i mod n of the attacked group,
// whose handle it reads from IntRegister0 (which keeps the last target).
void PairedRun(TXFormationGroup& g, int32_t attackedHandle, TScriptStringRef name) {
  TXFormationGroup* attacked = FormationGroupByHandle(attackedHandle);
  if (!attacked || attacked->CountGameObjects() == 0) return;
  const std::vector<TXGameObject*> members = g.GameObjects(), targets = attacked->GameObjects();
  TStateLookup lookup{name.view()};
  TXDMScript& host = DMScriptInstance();
  size_t i = 0;
  VisitMembers(g, members, [&](TXGameObject& m) {
    while (members[i] != &m) ++i;
    host.IntRegister0 = targets[i % targets.size()]->ScriptId.Handle();
    lookup.Run(m);
  });
}

// ---------------------------------------------------------------------------
// Rows

template <auto Body>
using Forms = Twins<FormationGroupOwner, Body>;

const TApiFailure kGroup = HandleArg(THandleKind::Group);

const auto kRows = Places<group_order::Broadcasts + 1>({
    Row<&Forms<&SetCollided>::ByHandle>(
        "procedure SetGroupCollidedStateNameByHandle(GRHandle: Integer; const StateName: String)", kGroup),
    Row<&Forms<&SetUncollided>::ByHandle>(
        "procedure SetGroupUncollidedStateNameByHandle(GRHandle: Integer; const StateName: String)", kGroup),
    Row<&Forms<&SetCollisionNames>::ByHandle>("procedure SetGroupCollisionStateNamesByHandle(GRHandle: Integer; const "
                                              "CollidedStateName: String; const UncollidedStateName: String)",
                                              kGroup),
    Row<&Forms<&SetCurrentPoint>::ByHandle>(
        "procedure SetGroupGameObjectsCurrentPointByHandle(GRHandle: Integer; Index: Integer)", kGroup),
    Row<&Forms<&ExecuteAll>::ByHandle>(
        "procedure SetGroupGameObjectsExecuteStateByHandle(GRHandle: Integer; const StateName: String)", kGroup),
    Row<&Forms<&ExecuteByTag>::ByHandle>("procedure SetGroupGameObjectsExecuteStateByCollideTagByHandle(GRHandle: "
                                         "Integer; aTag: Integer; const StateName: String)",
                                         kGroup),
    Row<&Forms<&DelayExecute>::ByHandle>("procedure SetGroupGameObjectsDelayExecuteStateByHandle(GRHandle: Integer; "
                                         "const StateName: String; aOffset, aNoise, aInc: Float)",
                                         kGroup),
    Row<&Forms<&ClearTracks>::ByHandle>("procedure SetGroupGameObjectsTrackPointClearByHandle(GRHandle: Integer)",
                                        kGroup),
    Row<&Forms<&SwitchTo>::ByHandle>(
        "procedure SetGroupGameObjectsSwitchToStateByHandle(GRHandle: Integer; const StateName: String)", kGroup),
    Row<&Forms<&SetInt>::ByHandle>(
        "procedure SetGroupGameObjectsIntValueByHandle(GRHandle: Integer; const Key: String; Value: Integer)", kGroup),
    Row<&Forms<&SetFloat>::ByHandle>(
        "procedure SetGroupGameObjectsFloatValueByHandle(GRHandle: Integer; const Key: String; Value: Float)", kGroup),
    Row<&Forms<&SetBool>::ByHandle>(
        "procedure SetGroupGameObjectsBoolValueByHandle(GRHandle: Integer; const Key: String; Value: Boolean)", kGroup),
    Row<&Forms<&SetValue>::ByHandle>(
        "procedure SetGroupGameObjectsValueByHandle(GRHandle: Integer; const Key: String; const Value: String)",
        kGroup),
    Row<&Forms<&SetIntInd>::ByHandle>(
        "procedure SetGroupGameObjectsIntValueIndByHandle(GRHandle: Integer; Index: Integer; Value: Integer)", kGroup),
    Row<&Forms<&SetFloatInd>::ByHandle>(
        "procedure SetGroupGameObjectsFloatValueIndByHandle(GRHandle: Integer; Index: Integer; Value: Float)", kGroup),
    Row<&Forms<&SetValueInd>::ByHandle>(
        "procedure SetGroupGameObjectsValueIndByHandle(GRHandle: Integer; Index: Integer; const Value: String)",
        kGroup),
    Row<&Forms<&SetBoolInd>::ByHandle>(
        "procedure SetGroupGameObjectsBoolValueIndByHandle(GRHandle: Integer; Index: Integer; Value: Boolean)", kGroup),
    Row<&Forms<&ExecuteResetTrack>::ByHandle>(
        "procedure SetGroupGameObjectsExecuteStateResetTrackPointByHandle(GRHandle: Integer; const StateName: String)",
        kGroup),
    Row<&Forms<&SetCollisionDetection>::ByHandle>(
        "procedure SetGroupCollisionDetectionByHandle(GRHandle: Integer; CollisionDetection: Boolean)", kGroup),
    Row<&Forms<&ExecuteOnRings>::ByHandle>(
        "procedure GroupExecuteStateForCirclesByHandle(GRHandle: Integer; const State: String)", kGroup),
    Row<&Forms<&EndPointsCount>::ByHandle>("function GetGroupEndPointsCount(GRHandle : Integer) : Integer", kGroup),
    Row<&Forms<&PairedRun>::ByHandle>(
        "procedure DoGroupProcLogic0(GRHandle, grAttackHandle: Integer; const State : String)", kGroup),
});
static_assert(std::size(kRows) == 22, "the broadcast topic has 22 members");

}  // namespace
}  // namespace groups_broadcasts

TApiTable GroupBroadcastRows() { return groups_broadcasts::kRows; }

}  // namespace engine::scriptapi
