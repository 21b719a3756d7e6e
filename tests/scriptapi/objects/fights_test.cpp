// The unit scripts' fight logic over collided lists, on small fights built
// by hand in the space partition: whether a unit may go on past the
// friends ahead of it, a state spread through a chain of friends that see
// each other, friends behind a unit that may follow it, the neighbourhood
// test of another unit, the next enemy, and the animation-reached steps of
// infantry and cavalry. Red marches east (+x); a unit at its track's end
// heads for the place it stands on.
#include <string>
#include <vector>

#include "../fight_fixture.h"

namespace engine {
namespace {

using test::ScriptFightTest;

class FightLogicTest : public ScriptFightTest {
 protected:
  TXPlayer* Owner(int index) const {
    TXPlayer* all[] = {red, green, blue, grey};
    return all[index];
  }
  // At its track's end (true), or on its way east.
  static void Walk(TXGameObject* unit, bool atEnd) {
    const TVec3f p = unit->Position().GetAsAffine();
    if (atEnd)
      HeadFor(unit, p.x, p.z);
    else
      HeadFor(unit, p.x + 10, p.z);
  }
  // A group of red's with one integer variable at 0 for its machine.
  TXGroup* CountingGroup() {
    TXGroup* group = red->AddGroup();
    TXStateMachine machine;
    machine.SetVarsCount(1);
    machine.SetIntValueByIndex(0, 0);
    group->SetStateMachine(&machine);
    return group;
  }
  static int32_t Counter(TXGroup* group) { return group->GetStateMachine()->GetIntValueByIndex(0); }
  static void SetVariable(TXGameObject* unit, int32_t index, int32_t value) {
    TXStateMachine* m = unit->GetStateMachine();
    if (m->GetVarsCount() <= index) m->SetVarsCount(index + 1);
    m->SetIntValueByIndex(index, value);
  }
};

// Lead (red, at (0, 0), marching east) and one other unit Y; the table
// gives Y and the thresholds, and whether Lead may go on. The arguments:
// fov 90, more than `greater` collided objects, Y's tag 5 passes, 8 or
// more stops, at its end (True) and not seeing Lead from behind (rqBack)
// stops.
TEST_F(FightLogicTest, TestZeroPassesTaggedFriendsAndStopsAtTheGequalTagOrAWaitingFriendAhead) {
  struct Case {
    const char* what;
    int player;
    float x, z;
    int32_t tag;
    bool atEnd;
    TVec3f facing;
    bool playable;
    int32_t greater;
    const char* expected;
  };
  const TVec3f east{1, 0, 0}, west{-1, 0, 0};
  const Case cases[] = {
      {"nothing touches Lead", 0, 5, 5, 8, true, east, true, 0, "True"},
      {"a friend ahead tagged Equal is passed over", 0, 1, 0, 5, true, west, true, 0, "True"},
      {"a friend ahead tagged Gequal", 0, 1, 0, 8, false, east, true, 0, "False"},
      {"a friend ahead tagged above Gequal", 0, 1, 0, 9, false, east, true, 0, "False"},
      {"an ally ahead tagged Gequal", 1, 1, 0, 8, false, east, true, 0, "False"},
      {"an enemy ahead tagged Gequal", 2, 1, 0, 8, false, east, true, 0, "True"},
      {"a neutral ahead tagged Gequal", 3, 1, 0, 8, false, east, true, 0, "True"},
      {"an unplayable friend ahead", 0, 1, 0, 8, false, east, false, 0, "True"},
      {"a friend behind tagged Gequal", 0, -1, 0, 8, false, east, true, 0, "True"},
      {"a friend at the side tagged Gequal", 0, 0, 1, 8, false, east, true, 0, "True"},
      {"no more objects than Greater", 0, 1, 0, 8, false, east, true, 1, "True"},
      {"a waiting friend ahead facing Lead", 0, 1, 0, 0, true, west, true, 0, "False"},
      {"a waiting friend ahead seeing Lead behind", 0, 1, 0, 0, true, east, true, 0, "True"},
      {"a walking friend ahead facing Lead", 0, 1, 0, 0, false, west, true, 0, "True"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXGameObject* lead = Unit(red, "Lead", 0, 0);
    Walk(lead, false);
    TXGameObject* y = Unit(Owner(c.player), "Y", c.x, c.z, c.facing);
    Walk(y, c.atEnd);
    y->CollidedTag = c.tag;
    y->SetPlayableObject(c.playable);
    EXPECT_EQ(Line(B("GetGameObjectDoProcessFriendsStateLogic0(" + H(lead) + ", 90, " + std::to_string(c.greater) +
                     ", 5, 8, True, 0)")),
              c.expected);
    Clear();
  }
  // Two friends ahead: the one touched last is asked first; one tagged
  // Equal is passed over and the next stops Lead.
  TXGameObject* lead = Unit(red, "Lead", 0, 0);
  Walk(lead, false);
  TXGameObject* stopper = Unit(red, "Stopper", 1, 0.3f);
  TXGameObject* passed = Unit(red, "Passed", 1, -0.3f);
  stopper->CollidedTag = 8, passed->CollidedTag = 5;
  EXPECT_EQ(Line(B("GetGameObjectDoProcessFriendsStateLogic0(" + H(lead) + ", 90, 0, 5, 8, True, 0)")), "False");
  EXPECT_EQ(Line(B("GetGameObjectDoProcessFriendsStateLogic0(" + H(lead) + ", 90, 2, 5, 8, True, 0)")), "True");
}

// G (red, at (0, 0), marching east) asked by M about a friend Y ahead of it
// at its track's end; Y blocks unless it is the asker or sees G from
// behind (rqBack, the NotEqual argument).
TEST_F(FightLogicTest, TestThreeLeavesOutTheAsker) {
  TXGameObject* g = Unit(red, "G", 0, 0);
  Walk(g, false);
  TXGameObject* y = Unit(red, "Y", 1, 0, {-1, 0, 0});
  Walk(y, true);
  TXGameObject* asker = Unit(red, "Asker", -6, 0);
  TXGameObject* foe = Unit(blue, "Foe", 0.5f, 0.9f, {-1, 0, 0});
  Walk(foe, true);
  auto test3 = [&](const std::string& m, const std::string& args) {
    return Line(I("GetGameObjectDoProcessFriendsStateLogic3(" + m + ", " + H(g) + ", " + args + ")"));
  };
  EXPECT_EQ(test3(H(asker), "90, 0, True, 0"), "0");
  EXPECT_EQ(test3(H(y), "90, 0, True, 0"), "1") << "the asker is left out";
  EXPECT_EQ(test3(H(asker), "90, 0, True, 2"), "1") << "Y sees G from NotEqual";
  EXPECT_EQ(test3(H(asker), "90, 0, False, 0"), "1") << "Y is not as the end flag says";
  EXPECT_EQ(test3(H(asker), "90, 2, True, 0"), "1") << "no more than Greater";
  EXPECT_EQ(test3("0", "90, 0, True, 0"), "1") << "a bad asker";
  EXPECT_EQ(Line(I("GetGameObjectDoProcessFriendsStateLogic3(" + H(asker) + ", 77, 90, 0, True, 0)")), "1");
}

// X0 and A (red) face each other and touch; B (red) stands behind A
// facing the same way, touching A only; all three in one group of red's
// counting in variable 0. The spread (fov 90, tag 0, more than 0 objects,
// seen from the front both ways) reaches X0 and A, each once.
TEST_F(FightLogicTest, PropagationOneVisitsEachFriendOnceRunsItsStateAndCountsItInItsGroup) {
  struct Case {
    const char* what;
    int32_t x0Tag, greater, toSet, myQuarter;
    std::vector<std::string> runs;
    int32_t counter;
  };
  const Case cases[] = {
      {"two tags", 0, 0, 1, 2, {"X0 Go", "A Go"}, 2},
      {"one tag for both: still once each", 0, 0, 0, 2, {"X0 Go", "A Go"}, 2},
      {"X0 not tagged Equal", 3, 0, 1, 2, {}, 0},
      {"X0 with no more than Greater", 0, 1, 1, 2, {}, 0},
      {"A not seen from the quarter asked", 0, 0, 1, 0, {"X0 Go"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXGroup* group = CountingGroup();
    TXGameObject* x0 = Unit(red, "X0", 0, 0);
    TXGameObject* a = Unit(red, "A", 1, 0, {-1, 0, 0});
    TXGameObject* b = Unit(red, "B", 2, 0, {-1, 0, 0});
    for (TXGameObject* o : {x0, a, b}) o->Group = group;
    x0->CollidedTag = c.x0Tag;
    const std::vector<std::string> lines =
        Lines("ArraySetCount(0); ArrayPushValue(99); GameObjectDoProcessFriendsStateLogic1(" + H(x0) + ", 90, 0, " +
              std::to_string(c.greater) + ", 0, " + std::to_string(c.toSet) + ", 'Go', 2, " +
              std::to_string(c.myQuarter) + "); ConsoleWriteln('array ' + IntToStr(ArrayGetCount()));");
    std::vector<std::string> runs(lines.begin(), lines.end() - 1);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(lines.back(), c.runs.empty() ? "array 1" : "array 0") << "the host's integer array is emptied";
    EXPECT_EQ(Counter(group), c.counter);
    EXPECT_EQ(b->CollidedTag, 0);
    for (TXGameObject* o : {x0, a, b}) o->Group = nullptr;
    Clear();
    red->Groups().Delete(red->Groups().IndexOf(group));
  }
}

// X0 (red) waits at its track's end; Y1 behind it marches east toward it,
// Y2 beside it waits at its end facing it; in the second case Z, ahead of
// Y1 and seeing it from behind, holds Y1 back. Arguments: fov 90, tag 0,
// end flag False, more than 0 objects, NotEqual rqFront, variable 0 down,
// tag 1, "Go" at the end, else "Wait".
TEST_F(FightLogicTest, PropagationTwoRunsTheNotAtEndStateInTheObjectAndLetsFriendsChooseByTheirOwnFlag) {
  struct Case {
    const char* what;
    int32_t x0Tag;
    bool blocker;
    std::vector<std::string> runs;
    int32_t counter;
  };
  const Case cases[] = {
      {"X0 and both friends", 0, false, {"X0 Wait", "Y2 Go", "Y1 Wait"}, -3},
      {"a friend ahead holds Y1", 0, true, {"X0 Wait", "Y2 Go"}, -2},
      {"X0 untagged: only its friends", 4, false, {"Y2 Go", "Y1 Wait"}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXGroup* group = CountingGroup();
    TXGameObject* x0 = Unit(red, "X0", 0, 0);
    Walk(x0, true);
    TXGameObject* y1 = Unit(red, "Y1", -1, 0);
    Walk(y1, false);
    TXGameObject* y2 = Unit(red, "Y2", 0, 1, {0, 0, -1});
    Walk(y2, true);
    std::vector<TXGameObject*> all{x0, y1, y2};
    if (c.blocker) {
      TXGameObject* z = Unit(red, "Z", -0.2f, -0.6f);
      Walk(z, false);
      all.push_back(z);
    }
    for (TXGameObject* o : all) o->Group = group;
    x0->CollidedTag = c.x0Tag;
    EXPECT_EQ(Lines("GObjDoProcFrndsStLog2(" + H(x0) + ", 90, 0, False, 0, 2, 0, 1, 'Go', 'Wait');"), c.runs);
    EXPECT_EQ(Counter(group), c.counter);
    for (TXGameObject* o : all) o->Group = nullptr;
    Clear();
    red->Groups().Delete(red->Groups().IndexOf(group));
  }
}

// Lead (red) touches enemies whose machines hold a value at variable 0;
// the search (NotEqual 3, Equal 5, states-tag mask 0xF0 at most 0x20)
// answers the first that qualifies, last touched first.
TEST_F(FightLogicTest, TheEnemySearchGivesTheFirstEnemyWhoseValueOrMoveStateQualifies) {
  struct Touch {
    int player;
    int32_t value, statesTag;
    bool playable;
  };
  struct Case {
    const char* what;
    std::vector<Touch> touching;
    std::string args;  // NotEqual, Equal
    int expected;      // index into touching, -1 none
  };
  const Case cases[] = {
      {"a value other than NotEqual", {{2, 4, 0, true}}, "3, 5", 0},
      {"values equal to NotEqual, not to Equal", {{2, 3, 0, true}, {2, 3, 0, true}}, "3, 5", -1},
      {"NotEqual and Equal, moving slowly", {{2, 3, 0x25, true}}, "3, 3", 0},
      {"NotEqual and Equal, moving fast", {{2, 3, 0x35, true}}, "3, 3", -1},
      {"an ally", {{1, 4, 0, true}}, "3, 5", -1},
      {"a neutral", {{3, 4, 0, true}}, "3, 5", -1},
      {"an unplayable enemy", {{2, 4, 0, false}}, "3, 5", -1},
      {"the last touched first", {{2, 4, 0, true}, {2, 4, 0, true}}, "3, 5", 1},
      {"past one that does not qualify", {{2, 4, 0, true}, {2, 3, 0, true}}, "3, 5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXGameObject* lead = Unit(red, "Lead", 0, 0);
    std::vector<TXGameObject*> touching;
    float z = -0.5f;
    for (const Touch& t : c.touching) {
      TXGameObject* o = Unit(Owner(t.player), "T", 0.8f, z);
      z += 1;
      SetVariable(o, 0, t.value);
      o->StatesTag = t.statesTag;
      o->SetPlayableObject(t.playable);
      touching.push_back(o);
    }
    EXPECT_EQ(Line(I("GetGameObjectDoFindEnemyStateLogic0(" + H(lead) + ", 0, " + c.args + ", 240, 32)")),
              c.expected < 0 ? "0" : H(touching[size_t(c.expected)]));
    Clear();
  }
  // The enemy test of the owner.
  TXGameObject* lead = Unit(red, "Lead", 0, 0);
  TXGameObject* foe = Unit(blue, "Foe", 9, 9);
  TXGameObject* ally = Unit(green, "Ally", 9, -9);
  lead->GetStateMachine()->AddScriptState("Ask", "ConsoleWriteln(BoolToStr(GetGameObjectMyEnemyUnit(" + H(foe) +
                                                     ")) + ' ' + BoolToStr(GetGameObjectMyEnemyUnit(" + H(ally) +
                                                     ")) + ' ' + BoolToStr(GetGameObjectMyEnemyUnit(12345)));");
  EXPECT_EQ(Lines("GameObjectExecuteStateByHandle(" + H(lead) + ", 'Ask');"),
            std::vector<std::string>{"True False False"});
  EXPECT_EQ(Line(B("GetGameObjectMyEnemyUnit(" + H(foe) + ")")), "False") << "outside a state";
}

// The four steps run from O's own state "Step" with fight 0x10, resurrect
// 0x20, weapon at variable 0, action at 1, walk 2 and run 4. O starts with
// states tag 0x31 and controller states 3 (bit 1 the fight flag); its
// target T is playable or not. Each state run writes its name and the
// states tag it sees.
TEST_F(FightLogicTest, AnimationReachedStepsByPlayabilityTagAndStackValues) {
  struct Case {
    const char* step;  // Inf, InfArch, Cav, CavArch
    bool playable;
    int32_t tag;
    bool targetAlive;
    int32_t weapon, action;
    std::vector<std::string> runs;
    int32_t statesTag;
    bool flagCleared;
  };
  const std::string c49 = "Continue 33", d49 = "Defence 33";
  const Case cases[] = {
      {"Inf", true, 0, true, 0, 0, {}, 0x31, false},
      {"Inf", true, 1, false, 0, 0, {}, 0x31, false},
      {"Inf", true, 2, true, 0, 0, {}, 0x21, true},
      {"Inf", true, 2, false, 0, 0, {c49}, 0x21, true},
      {"Inf", true, 3, true, 0, 0, {c49}, 0x21, true},
      {"Inf", true, 4, true, 0, 0, {d49}, 0x21, true},
      {"Inf", true, 4, false, 0, 0, {c49}, 0x21, true},
      {"Inf", true, 5, true, 0, 0, {}, 0x21, true},
      {"Inf", false, 3, true, 0, 0, {"Resurrect 49"}, 0x31, false},
      {"InfArch", true, 0, true, 1, 0, {"Fire 49"}, 0x31, true},
      {"InfArch", true, 1, true, 0, 0, {}, 0x31, false},
      {"InfArch", true, 3, true, 1, 0, {c49}, 0x21, true},
      {"InfArch", false, 0, true, 1, 0, {"Resurrect 49"}, 0x31, false},
      {"Cav", true, 0, true, 0, 3, {"Speed 33"}, 0x21, false},
      {"Cav", true, 1, true, 0, 5, {}, 0x21, false},
      {"Cav", true, 0, true, 0, 2, {"Speed 33"}, 0x21, false},
      {"Cav", true, 4, true, 0, 3, {d49}, 0x21, true},
      {"Cav", true, 6, true, 0, 3, {}, 0x21, true},
      {"Cav", false, 3, true, 0, 3, {}, 0x31, false},
      {"CavArch", true, 0, true, 1, 4, {"Speed 33", "Fire 33"}, 0x21, false},
      {"CavArch", true, 1, true, 1, 9, {"Fire 33"}, 0x21, false},
      {"CavArch", true, 2, false, 1, 3, {c49}, 0x21, true},
      {"CavArch", false, 0, true, 1, 3, {}, 0x31, false},
  };
  const std::vector<std::string> states = {"Step", "Continue", "Defence", "Resurrect", "Fire", "Speed"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " playable " + std::to_string(c.playable) + " tag " + std::to_string(c.tag));
    TXGameObject* o = Unit(red, "O", 0, 0, {1, 0, 0}, states);
    TXGameObject* target = Unit(blue, "T", 9, 9);
    target->SetPlayableObject(c.targetAlive);
    o->SetStateTargetObject(target);
    for (size_t i = 1; i < states.size(); ++i)
      Code(o, states[i],
           "ConsoleWriteln('" + states[i] + " ' + IntToStr(GetGameObjectStatesTagByHandle(GetGameObjectMyHandle())));");
    const std::string step = std::string(c.step);
    const std::string call =
        step == "Inf"       ? "DoGameObjectProcLogic0AnimationReachedInf(16, 32, 'Continue', 'Defence', 'Resurrect');"
        : step == "InfArch" ? "DoGameObjectProcLogic0AnimationReachedInfArch(16, 32, 0, 'Continue', 'Defence', "
                              "'Resurrect', 'Fire');"
        : step == "Cav"     ? "DoGameObjectProcLogic0AnimationReachedCav(16, 1, 2, 4, 'Continue', 'Defence', 'Speed');"
                            : "DoGameObjectProcLogic0AnimationReachedCavArch(16, 1, 0, 2, 4, 'Continue', 'Defence', "
                              "'Speed', 'Fire');";
    Code(o, "Step", call);
    o->SetPlayableObject(c.playable);
    o->CollidedTag = c.tag;
    o->StatesTag = 0x31;
    o->AnimationController().States = 3;
    SetVariable(o, 0, c.weapon);
    SetVariable(o, 1, c.action);
    ScriptConsoleText().clear();
    o->ExecuteStateNow("Step");
    EXPECT_EQ(Split(ScriptConsoleText()), c.runs);
    EXPECT_EQ(o->StatesTag, c.statesTag);
    EXPECT_EQ(o->AnimationController().States, c.flagCleared ? 1 : 3);
    Clear();
  }

  // From a group's state (its owner is no game object): nothing.
  TXGroup* group = CountingGroup();
  TXStateMachine& machine = *group->GetStateMachine();
  machine.AddScriptState("Step",
                         "DoGameObjectProcLogic0AnimationReachedCav(16, 0, 0, 4, 'Continue', 'Defence', "
                         "'Continue'); ConsoleWriteln('done');");
  machine.AddScriptState("Continue", "ConsoleWriteln('Continue');");
  machine.OwnerObject = group;
  ScriptConsoleText().clear();
  machine.ExecuteStateByName("Step");
  EXPECT_EQ(ScriptConsoleText(), "done\r\n");
}

}  // namespace
}  // namespace engine
