// Scripts read what touches a game object and set how it answers: the
// collided list the space partition fills (by index, the enemy test, the
// cached counts), the collided tag, the state target and state-collision
// objects, detection and radius, the collided and uncollided states with
// their six rules as the partition's collisions run them, and a state run
// in every collided object at once.
#include <cmath>
#include <string>
#include <vector>

#include "../fight_fixture.h"

namespace engine {
namespace {

using test::ScriptFightTest;
using CollidedTest = ScriptFightTest;

TEST_F(CollidedTest, TheCollidedListIsThePartitionsAndItsCountsAreCachedUntilContactsChange) {
  TXGameObject* self = Unit(red, "Self", 0, 0);
  TXGameObject* mate = Unit(red, "Mate", 1, 0);  // in front (facing +x)
  TXGameObject* foe = Unit(blue, "Foe", 0, 1);
  TXGameObject* stranger = Unit(grey, "Stranger", -1, 0);
  Unit(red, "Far", 5, 5);
  const std::string s = H(self);
  ExpectTexts({
      {I("GetGameObjectCountCollidedObjectsByHandle(" + s + ")"), "3"},
      {I("GetGameObjectCollidedGOHandleByHandle(" + s + ", 0)"), H(mate)},
      {I("GetGameObjectCollidedGOHandleByHandle(" + s + ", 2)"), H(stranger)},
      {I("GetGameObjectCollidedGOHandleByHandle(" + s + ", 3)"), "0"},  // index = count
      {I("GetGameObjectCollidedGOHandleByHandle(" + s + ", -1)"), "0"},
      {B("GetGameObjectEnemyInCollisionListByHandle(" + s + ")"), "True"},
      {B("GetGameObjectEnemyInCollisionListByHandle(" + H(mate) + ")"), "False"},
      {I("GetGameObjectCollidedFrontFriendsCountByHandle(" + s + ")"), "1"},
      {I("GetGameObjectCollidedMySTOCountByHandle(" + s + ")"), "0"},
  });

  // The foe takes the unit as its target: the count stays cached until a
  // contact begins or ends, or the radius is set.
  Run("SetGameObjectSTOHandleByHandle(" + H(foe) + ", " + s + ");");
  EXPECT_EQ(Line(I("GetGameObjectCollidedMySTOCountByHandle(" + s + ")")), "0");
  MoveTo(stranger, -6, 0);
  EXPECT_EQ(Line(I("GetGameObjectCollidedMySTOCountByHandle(" + s + ")")), "1");
  Run("SetGameObjectSTOHandleByHandle(" + H(foe) + ", 0);");
  EXPECT_EQ(Line(I("GetGameObjectCollidedMySTOCountByHandle(" + s + ")")), "1");
  Run("SetGameObjectCollisionRadiusByHandle(" + s + ", 0.6);");
  EXPECT_EQ(Line(I("GetGameObjectCollidedMySTOCountByHandle(" + s + ")")), "0");
  MoveTo(mate, 0, -0.9f);  // now on the right: no longer a front friend
  EXPECT_EQ(Line(I("GetGameObjectCollidedFrontFriendsCountByHandle(" + s + ")")), "0");

  // The tag, and the My forms from the unit's own state.
  self->GetStateMachine()->AddScriptState(
      "Count",
      "ConsoleWriteln(IntToStr(GetGameObjectMyCountCollidedObjects()) + ' ' + "
      "IntToStr(GetGameObjectMyCollidedGOHandle(1)) + ' ' + BoolToStr(GetGameObjectMyEnemyInCollisionList()) "
      "+ ' ' + IntToStr(GetGameObjectMyCollidedFrontFriendsCount()) + ' ' + "
      "IntToStr(GetGameObjectMyCollidedMySTOCount()));");
  Run("SetGameObjectCollidedTagByHandle(" + s + ", 7);");
  EXPECT_EQ(self->CollidedTag, 7);
  EXPECT_EQ(Line(I("GetGameObjectCollidedTagByHandle(" + s + ")")), "7");
  EXPECT_EQ(Lines("GameObjectExecuteStateByHandle(" + s + ", 'Count');"),
            (std::vector<std::string>{"2 " + H(foe) + " True 0 0"}));
}

TEST_F(CollidedTest, RuleSettersKeepTheLowByteOfTheQuarterRuleAndNewObjectsCarryTheDefaults) {
  TXGameObject* unit = Unit(red, "Unit", 0, 0);
  const TXCollisionResponse defaults[] = {{5, 35, true, false}, {5, 35, false, false}, {4, 35, false, false},
                                          {5, 35, true, true},  {5, 35, false, false}, {4, 35, false, false}};
  for (int g = 0; g < CollisionResponseGroupCount; ++g) {
    const TXCollisionResponse& r = unit->CollisionResponses[size_t(g)];
    EXPECT_EQ(r.Response, defaults[g].Response) << g;
    EXPECT_EQ(r.Angle, defaults[g].Angle) << g;
    EXPECT_EQ(r.SkipIfMoving, defaults[g].SkipIfMoving) << g;
    EXPECT_EQ(r.Always, defaults[g].Always) << g;
  }
  struct RuleCase {
    const char* setter;
    TXCollisionResponseGroup group;
    int32_t quarterRule;
    int32_t stored;
  };
  const RuleCase cases[] = {
      {"RuleCollidedExecFr", crgFriendCollide, 261, 5},     {"RuleCollidedExecEn", crgEnemyCollide, 2, 2},
      {"RuleCollidedExecNl", crgNeutralCollide, -256, 0},   {"RuleUnCollidedExecFr", crgFriendSeparate, 3, 3},
      {"RuleUnCollidedExecEn", crgEnemySeparate, 0x104, 4}, {"RuleUnCollidedExecNl", crgNeutralSeparate, 1, 1},
  };
  for (const RuleCase& c : cases) {
    Run(std::string("SetGameObject") + c.setter + "ByHandle(" + H(unit) + ", " + std::to_string(c.quarterRule) +
        ", 12.5, True);");
    const TXCollisionResponse& r = unit->CollisionResponses[c.group];
    EXPECT_EQ(r.Response, c.stored) << c.setter;
    EXPECT_EQ(r.Angle, 12.5f) << c.setter;
    EXPECT_TRUE(r.SkipIfMoving) << c.setter;
    // The My form, from the unit's own state.
    unit->GetStateMachine()->AddScriptState(c.setter, std::string("SetGameObjectMy") + c.setter + "(4, 20.0, False);");
    unit->ExecuteStateNow(c.setter);
    EXPECT_EQ(r.Response, 4) << c.setter;
    EXPECT_EQ(r.Angle, 20.0f) << c.setter;
    EXPECT_FALSE(r.SkipIfMoving) << c.setter;
  }
  EXPECT_TRUE(unit->CollisionResponses[crgFriendSeparate].Always) << "no script sets run-always";
}

// The unit "Self" (red, facing +x, collided state "Hit", uncollided
// "Left") meets another that walks in from afar and leaves again; the
// table gives the other's player and where it stops, the rules set first
// (h stands for Self's handle), and what runs.
TEST_F(CollidedTest, ThePartitionsContactsRunTheCollidedAndUncollidedStatesByTheRules) {
  struct ContactCase {
    const char* what;
    int player;  // 0 red, 1 green, 2 blue, 3 grey
    float x;     // where the other stops, on Self's line (ahead when above 0)
    std::string rules;
    bool moving;  // the other walks a track
    std::vector<std::string> expected;
  };
  const std::string fr = "SetGameObjectRuleCollidedExecFrByHandle(h, ",
                    en = "SetGameObjectRuleCollidedExecEnByHandle(h, ",
                    nl = "SetGameObjectRuleCollidedExecNlByHandle(h, ",
                    frOut = "SetGameObjectRuleUnCollidedExecFrByHandle(h, ",
                    enOut = "SetGameObjectRuleUnCollidedExecEnByHandle(h, ";
  const std::vector<std::string> both = {"Self Hit", "Self Left"}, left = {"Self Left"}, none;
  const ContactCase cases[] = {
      {"a friend by default", 0, 1, "", false, both},
      {"an ally is a friend", 1, 1, "", false, both},
      {"an enemy by default", 2, 1, "", false, both},
      {"nothing for a neutral by default", 3, 1, "", false, none},
      {"Fr off passes on to Nl", 0, 1, fr + "4, 35.0, False); " + nl + "5, 35.0, False);", false, both},
      {"Fr before En", 1, -1, fr + "2, 35.0, False); " + en + "5, 35.0, False);", false, left},
      {"En off passes on to Nl", 2, 1, en + "4, 35.0, False); " + nl + "2, 35.0, False);", false, both},
      {"the enemy behind, rule rqBack", 2, -1, en + "0, 35.0, False);", false, both},
      {"the enemy behind, rule rqFront", 2, -1, en + "2, 35.0, False);", false, left},
      {"a moving friend is skipped", 0, 1, "", true, none},
      {"a moving enemy is not", 2, 1, "", true, both},
      {"a moving enemy under IgnoreMoving", 2, 1, en + "5, 35.0, True); " + enOut + "5, 35.0, True);", true, none},
      {"run-always: a friend leaving from behind", 0, -1, frOut + "2, 35.0, False);", false, both},
      {"no run-always for enemies", 2, -1, enOut + "2, 35.0, False);", false, {"Self Hit"}},
  };
  TXPlayer* owners[] = {red, green, blue, grey};
  for (const ContactCase& c : cases) {
    SCOPED_TRACE(c.what);
    TXGameObject* self = Unit(red, "Self", 0, 0);
    TXGameObject* other = Unit(owners[c.player], "Other", c.x * 8, 0);
    std::string rules = c.rules;
    for (size_t at = 0; (at = rules.find("(h,", at)) != std::string::npos;) rules.replace(at, 3, "(" + H(self) + ",");
    Run(rules + "SetGameObjectCollidedStateNameByHandle(" + H(self) +
        ", 'Hit'); SetGameObjectUncollidedStateNameByHandle(" + H(self) + ", 'Left');");
    if (c.moving) {
      HeadFor(other, 10, 10);
      Track(other).SetMovementMode(TXMovementMode::mmDoTrackOnce);
    }
    ScriptConsoleText().clear();
    MoveTo(other, c.x, 0);
    EXPECT_EQ(self->GetStateCollisionObject(), other);
    MoveTo(other, c.x * 8, 0);
    EXPECT_EQ(Split(ScriptConsoleText()), c.expected);
    EXPECT_EQ(Line(I("GetGameObjectStateCollisionObjectByHandle(" + H(self) + ")")), H(other));
    Clear();
  }

  // Without a collided state name nothing runs and the state-collision
  // object stays as it was; the uncollided state still runs.
  TXGameObject* self = Unit(red, "Self", 0, 0);
  TXGameObject* other = Unit(blue, "Other", 8, 0);
  Run("SetGameObjectUncollidedStateNameByHandle(" + H(self) + ", 'Left');");
  ScriptConsoleText().clear();
  MoveTo(other, 1, 0);
  EXPECT_EQ(self->GetStateCollisionObject(), nullptr);
  EXPECT_EQ(ScriptConsoleText(), "");
  MoveTo(other, 8, 0);
  EXPECT_EQ(Split(ScriptConsoleText()), left);
  EXPECT_EQ(self->GetStateCollisionObject(), other);
}

TEST_F(CollidedTest, TheStateTargetIsAGameObjectOrAGroupAndOnlyAChangeRaisesTheFlags) {
  TXGameObject* unit = Unit(red, "Unit", 0, 0);
  TXGameObject* target = Unit(blue, "Target", 5, 0);
  TXGroup* group = red->AddGroup();
  const std::string u = H(unit), t = H(target);
  auto sto = [&] {
    return Line(I("GetGameObjectSTOHandleByHandle(" + u + ")") + " + ' ' + " +
                I("GetGameObjectSTOTypeByHandle(" + u + ")"));
  };
  EXPECT_EQ(sto(), "0 0");
  Run("SetGameObjectSTOHandleByHandle(" + u + ", " + t + ");");
  EXPECT_EQ(sto(), t + " 2");
  EXPECT_EQ(unit->StatesTagFlags & (StatesTagTargetChanged | StatesTagUnrecorded),
            StatesTagTargetChanged | StatesTagUnrecorded);
  unit->StatesTagFlags = 0;
  Run("SetGameObjectSTOHandleByHandle(" + u + ", " + t + ");");
  EXPECT_EQ(unit->StatesTagFlags, 0) << "the same target again";
  unit->SetStateTargetObject(group);
  EXPECT_EQ(sto(), "0 1");
  // A handle that names no game object (here a player) clears the target.
  Run("SetGameObjectSTOHandleByHandle(" + u + ", " + std::to_string(red->ScriptId.Handle()) + ");");
  EXPECT_EQ(sto(), "0 0");

  Run("SetGameObjectSTArrowAngleByHandle(" + u + ", 42.5);");
  EXPECT_EQ(Line(Milli("GetGameObjectSTArrowAngleByHandle(" + u + ")")), "42500");
  Run("SetGameObjectStateCollisionObjectByHandle(" + u + ", " + t + ");");
  EXPECT_EQ(unit->GetStateCollisionObject(), target);
  unit->GetStateMachine()->AddScriptState("Ask", "ConsoleWriteln(IntToStr(GetGameObjectMyStateCollisionObject()));");
  EXPECT_EQ(Lines("GameObjectExecuteStateByHandle(" + u + ", 'Ask');"), std::vector<std::string>{t});
  Run("SetGameObjectStateCollisionObjectByHandle(" + u + ", 12345);");
  EXPECT_EQ(unit->GetStateCollisionObject(), nullptr);
}

TEST_F(CollidedTest, DetectionAndRadiusAreTheEntrysAndTheMyRadiusSetterAnswersTheRadiusInEffect) {
  TXGameObject* unit = Unit(red, "Unit", 0, 0);
  Unit(blue, "Near", 1.5f, 0);
  const std::string u = H(unit);
  ExpectTexts({
      {B("GetGameObjectCollisionDetectionByHandle(" + u + ")"), "True"},
      {Milli("GetGameObjectCollisionRadiusByHandle(" + u + ")"), "600"},
      {I("GetGameObjectCountCollidedObjectsByHandle(" + u + ")"), "0"},
  });
  // A larger sphere reaches the unit 1.5 away at the next collision step.
  unit->GetStateMachine()->AddScriptState(
      "Grow",
      "ConsoleWriteln(IntToStr(Round(1000 * SetGameObjectMyCollisionRadius(1.0))) + ' ' + "
      "IntToStr(Round(1000 * GetGameObjectMyCollisionRadius())));");
  EXPECT_EQ(Lines("GameObjectExecuteStateByHandle(" + u + ", 'Grow');"), std::vector<std::string>{"1000 1000"});
  MoveTo(unit, 0, 0.01f);
  EXPECT_EQ(Line(I("GetGameObjectCountCollidedObjectsByHandle(" + u + ")")), "1");
  Run("SetGameObjectCollisionDetectionByHandle(" + u + ", False);");
  EXPECT_EQ(Line(B("GetGameObjectCollisionDetectionByHandle(" + u + ")")), "False");
  EXPECT_EQ(Line(I("GetGameObjectCountCollidedObjectsByHandle(" + u + ")")), "0");
  unit->GetStateMachine()->AddScriptState(
      "Detect",
      "SetGameObjectMyCollisionDetection(True); ConsoleWriteln(BoolToStr(GetGameObjectMyCollisionDetection()));");
  EXPECT_EQ(Lines("GameObjectExecuteStateByHandle(" + u + ", 'Detect');"), std::vector<std::string>{"True"});
  EXPECT_EQ(Line(I("GetGameObjectCountCollidedObjectsByHandle(" + u + ")")), "1");

  // Outside the partition: no entry to detect with, the bounding radius.
  TXGameObject loose;
  const std::string l = std::to_string(loose.ScriptId.Handle());
  EXPECT_EQ(Line(B("GetGameObjectCollisionDetectionByHandle(" + l + ")")), "False");
  Run("SetGameObjectCollisionDetectionByHandle(" + l + ", True);");
  EXPECT_EQ(Line(Milli("GetGameObjectCollisionRadiusByHandle(" + l + ")")),
            std::to_string(int(std::lround(1000 * loose.GetBoundingRadius()))));
}

// Self touches six units; the table gives each one's player, playability,
// collided tag and machine, and which of them a state run in the collided
// objects reaches (last touched first).
TEST_F(CollidedTest, StatesRunInCollidedObjectsLastFirstOverEnabledActiveMachinesOrTaggedFriends) {
  TXGameObject* self = Unit(red, "Self", 0, 0);
  struct Toucher {
    const char* name;
    TXPlayer* player;
    bool playable, enabled, active;
    int32_t tag;
  };
  const Toucher touchers[] = {
      {"Mate", red, true, true, true, 7},        {"Ally", green, true, true, true, 7},
      {"Foe", blue, true, true, true, 7},        {"Idle", red, true, true, false, 7},
      {"Off", red, true, false, true, 7},        {"Untagged", red, true, true, true, 6},
      {"Unplayable", red, false, true, true, 7},
  };
  std::vector<TXGameObject*> others;
  float angle = 0;
  for (const Toucher& t : touchers) {
    TXGameObject* o = Unit(t.player, t.name, std::cos(angle), std::sin(angle));
    angle += 0.8f;
    o->SetPlayableObject(t.playable);
    o->Properties()->StateMachineProperty()->Enabled = t.enabled;
    o->Properties()->StateMachineProperty()->Active = t.active;
    o->CollidedTag = t.tag;
    others.push_back(o);
  }
  ASSERT_EQ(self->GetCollidedObjectCount(), 7);
  for (int32_t i = 0; i < 7; ++i) ASSERT_EQ(self->GetCollidedObject(i), others[size_t(i)]);

  // Every enabled, active machine, whatever its player; they learn who ran it.
  EXPECT_EQ(Lines("SetGameObjectExecuteStateCollidedGameObjectsByHandle(" + H(self) + ", 'go');"),
            (std::vector<std::string>{"Unplayable Go", "Untagged Go", "Foe Go", "Ally Go", "Mate Go"}));
  for (TXGameObject* o : others) {
    const bool ran = o->IsStateMachineEnabled() && o->IsStateMachineActive();
    EXPECT_EQ(o->GetStateCollisionObject(), ran ? self : nullptr) << o->GetCustomName();
  }
  // The friends' form: playable, tagged, the same or a friendly player;
  // state-collision objects untouched.
  for (TXGameObject* o : others) o->SetStateCollisionObject(nullptr);
  EXPECT_EQ(Lines("GameObjectFriendCollidedObjectsExecStateByHandle(" + H(self) + ", 7, 'Wait');"),
            (std::vector<std::string>{"Ally Wait", "Mate Wait"}));
  for (TXGameObject* o : others) EXPECT_EQ(o->GetStateCollisionObject(), nullptr) << o->GetCustomName();
  // The My forms from Self's own state; an unknown state runs nothing.
  self->GetStateMachine()->AddScriptState(
      "Call",
      "SetGameObjectMyExecuteStateCollidedGameObjects('Hit'); GameObjectMyFriendCollidedObjectsExecState(6, "
      "'Left'); SetGameObjectMyExecuteStateCollidedGameObjects('Nowhere');");
  EXPECT_EQ(
      Lines("GameObjectExecuteStateByHandle(" + H(self) + ", 'Call');"),
      (std::vector<std::string>{"Unplayable Hit", "Untagged Hit", "Foe Hit", "Ally Hit", "Mate Hit", "Untagged Left"}));
}

// The states a walk runs free and move the objects it walks over: the
// walk goes over the list as it was, passes over the freed ones and
// still reaches the ones that moved away.
TEST_F(CollidedTest, AWalkPassesOverObjectsItsStatesFreeAndKeepsTheListItStartedWith) {
  TXGameObject* self = Unit(red, "Self", 0, 0);
  TXGameObject* a = Unit(red, "A", 1, 0);
  TXGameObject* b = Unit(red, "B", 0, 1);
  TXGameObject* c = Unit(red, "C", -1, 0);
  TXGameObject* d = Unit(red, "D", 0, -1);
  for (TXGameObject* o : {a, b, c, d}) o->CollidedTag = 3;
  // D (visited first) frees C and moves A away; later D frees Self.
  Code(d, "Go",
       "ConsoleWriteln('D Go'); GameObjectDestroyByHandle(" + H(c) + "); SetGameObjectPositionByHandle(" + H(a) +
           ", 9.0, 0.0, 9.0);");
  Code(d, "Wait", "ConsoleWriteln('D Wait'); GameObjectDestroyByHandle(" + H(self) + ");");
  EXPECT_EQ(Lines("SetGameObjectExecuteStateCollidedGameObjectsByHandle(" + H(self) + ", 'Go');"),
            (std::vector<std::string>{"D Go", "B Go", "A Go"}));
  EXPECT_EQ(a->GetCollidedObjectCount(), 0);
  EXPECT_EQ(Lines("GameObjectFriendCollidedObjectsExecStateByHandle(" + H(self) + ", 3, 'Wait');"),
            (std::vector<std::string>{"D Wait"}))
      << "the walk ends with the caller";
  EXPECT_EQ(CheckScriptHandle<TXGameObject>(handles[self]), nullptr);
}

}  // namespace
}  // namespace engine
