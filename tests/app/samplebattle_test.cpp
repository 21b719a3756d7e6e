// The sample's armies fight, as the sample's own unit and group scripts
// make them (data/scripts/unit.txt, groups.txt): Aldric's groups sent into
// the valley meet Gorwen's warband there, his archers shoot arrows of the
// pool the map filled as it started, his knights strike, the struck carry
// the life colour of their wounds, the fallen fade, leave a decal and go,
// and a group whose members have all fallen is removed. Shots, blows and
// falls sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../scriptapi/sample_objects.h"
#include "base/files/log.h"
#include "behaviours/objecteffects/lifecolor.h"
#include "gui/root/basecontrol.h"
#include "movement/groups/group.h"
#include "project/managers/questqueries.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "scene/gui/guicontrols.h"
#include "scene/tree/behaviours.h"
#include "scriptapi/frame/owners.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

class SampleBattle : public test::SampleObjects {
 protected:
  void SetUp() override {
    test::SampleObjects::SetUp();
    if (HasFatalFailure()) return;
    CloseLogFile();
    LogSettings().LogFileEnabled = true;
    LogSettings().LogFileRoot = false;
    project->SetMode(TXProjectMode::pmRun);
    // Every object of the map steps each frame, as the sample program has
    // it (there is no viewer here to choose the visible ones).
    project->SpacePartition()->ProgressMode = TXSpacePartitionProgressMode::sppmFullList;
    gorwen = project->Players().FindPlayerByName("Gorwen");
    pool = project->Players().FindPlayerByName("@pool");
  }

  // Every arrow there is: parked in the pool or out of it.
  int32_t ArrowCount() const {
    int32_t n = 0;
    for (int32_t p = 0; p < project->Players().GetPlayerCount(); ++p) {
      TXPlayer* player = project->Players().GetPlayerAt(p);
      for (int32_t i = 0; i < player->GetGameObjectCount(); ++i)
        n += player->GetGameObjectAt(i)->GetBaseName() == "Arrow" && player != aldric;
    }
    return n;
  }
  int32_t ParkedArrows() const {
    TXGroup* parked = pool ? pool->Groups().FindByName("Arrow") : nullptr;
    return parked ? parked->GetCountGameObjects() : 0;
  }
  static int32_t Value(TXGameObject* o, const char* name) {
    TXStateMachine* m = o->GetStateMachine();
    return m ? m->GetIntValueByName(name) : 0;
  }
  static TXLifeColorEffect* Wounds(TXGameObject* o) {
    if (!o->HasEffects()) return nullptr;
    for (int i = 0; i < o->GetEffects().Count(); ++i)
      if (auto* e = dynamic_cast<TXLifeColorEffect*>(o->GetEffects().GetEffect(i)); e && e->Name() == "Wounds")
        return e;
    return nullptr;
  }
  // The sample the unit's sound of that tag was last given ("" for none):
  // where no sound device is open the emitters are set all the same.
  std::string Sound(TXGameObject* o, int tag) {
    return Line("GetSndSoundSourceName(SndGetOrCreateSound(" + std::to_string(tag) + ", 'Effects', " + H(o) + "))");
  }
  // The units of the Men that fight, by player.
  std::vector<TXGameObject*> Fighters(TXPlayer* player) const {
    std::vector<TXGameObject*> units;
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
      TXGameObject* o = player->GetGameObjectAt(i);
      if (o->GetBaseName() == "Knight" || o->GetBaseName() == "Archer") units.push_back(o);
    }
    return units;
  }

  void TearDown() override {
    // What the scripts said, to read when a step failed.
    if (HasFailure() && !LogFilePath().empty()) std::cerr << test::ReadWholeFile(LogFilePath());
    test::SampleObjects::TearDown();
    CloseLogFile();
    LogSettings() = TLogSettings{};
  }

  TXPlayer *gorwen = nullptr, *pool = nullptr;
};

// As the map starts: Gorwen holds the valley with two groups at war with
// Aldric, and the pool holds an arrow for every archer and ranger and four
// more, hidden.
TEST_F(SampleBattle, GorwenHoldsTheValleyAndThePoolHoldsTheArrows) {
  ASSERT_NE(gorwen, nullptr);
  EXPECT_EQ(gorwen->ControlMode, TXControlMode::cmPC);
  EXPECT_TRUE(gorwen->IsEnemy(aldric));
  EXPECT_TRUE(aldric->IsEnemy(gorwen));
  for (const char* name : {"Warband", "Bowmen"}) {
    TXGroup* group = gorwen->Groups().FindByName(name);
    ASSERT_NE(group, nullptr) << name;
    EXPECT_GT(group->GetCountGameObjects(), 1) << name;
    EXPECT_EQ(group->GetStateMachine()->GetCurrentStateName(), "Hold") << name;
  }
  ASSERT_NE(pool, nullptr) << "the map's start filled the pool";
  int32_t shooters = 0;
  for (int32_t p = 0; p < project->Players().GetPlayerCount(); ++p) {
    TXPlayer* player = project->Players().GetPlayerAt(p);
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i)
      shooters += player->GetGameObjectAt(i)->GetBaseName() == "Archer" ||
                  player->GetGameObjectAt(i)->GetBaseName() == "Ranger";
  }
  EXPECT_EQ(ParkedArrows(), shooters + 4);
  TXGroup* parked = pool->Groups().FindByName("Arrow");
  for (int32_t i = 0; i < parked->GetCountGameObjects(); ++i) EXPECT_FALSE(parked->GetGameObject(i)->Visible());
}

// A warband that has lost more than half its strength falls back for good:
// its members leave their targets, it engages nobody any more, holds at its
// retreat, and its army's Task says Retreat.
TEST_F(SampleBattle, GorwensWarbandBelowHalfItsStrengthFallsBack) {
  ASSERT_NE(gorwen, nullptr);
  auto* warband = dynamic_cast<TXFormationGroup*>(gorwen->Groups().FindByName("Warband"));
  ASSERT_NE(warband, nullptr);
  TXStateMachine* machine = warband->GetStateMachine();
  // Its watch notes its strength at its first run.
  for (int frame = 0; frame < 400 && machine->GetIntValueByName("Strength") == 0; ++frame) Frame(0.05);
  const int32_t strength = machine->GetIntValueByName("Strength");
  ASSERT_GT(strength, 0);
  int32_t total = 0;
  for (TXGameObject* member : warband->GameObjects()) {
    member->GetStateMachine()->SetIntValueByName("Health", 10);
    total += 10;
  }
  ASSERT_LT(total * 2, strength);
  for (int frame = 0; frame < 400 && machine->GetIntValueByName("Retreating") == 0; ++frame) Frame(0.05);
  ASSERT_EQ(machine->GetIntValueByName("Retreating"), 1) << "the warband fell back";
  EXPECT_EQ(machine->GetCurrentStateName(), "Hold");
  for (TXGameObject* member : warband->GameObjects())
    EXPECT_EQ(member->GetStateMachine()->GetIntValueByName("Target"), 0) << "its members left their targets";
  const std::string h = std::to_string(GroupHandleEncode(warband));
  EXPECT_EQ(Line("GetPlayerArmyValueByHandle(GetGroupPlayerHandleByHandle(" + h + "), GetGroupArmyIndexByHandle(" + h +
                 "), False, 'Task')"),
            "Retreat");
  // It stands at its retreat (where the map set it to hold).
  const float rx = machine->GetFloatValueByName("RetreatX"), rz = machine->GetFloatValueByName("RetreatZ");
  for (int frame = 0; frame < 200; ++frame) Frame(0.05);
  warband->CalcCentralPosition();
  EXPECT_LT(std::hypot(warband->CentralPosition.x - rx, warband->CentralPosition.z - rz), 2.0f);
}

// Aldric's Guard and Archers are sent into the valley. Gorwen's groups
// advance, the groups engage, arrows fly from the pool and back into it
// (no arrow is made during the battle), the struck show their wounds, the
// fallen leave their groups and a decal each, fade and go, the tallies
// add up, and a group that lost all its members is gone. Bounded by five
// game minutes.
TEST_F(SampleBattle, AldricsGroupsSentIntoTheValleyFightGorwensWarband) {
  ASSERT_NE(gorwen, nullptr);
  const int32_t arrows = ArrowCount();
  ASSERT_GT(arrows, 0);
  const int32_t decals = project->Map().DecalManager().Count();
  std::vector<TXGameObject*> units = Fighters(aldric), theirs = Fighters(gorwen);
  units.insert(units.end(), theirs.begin(), theirs.end());
  std::map<TXGameObject*, TXCheckedRef<TXGameObject>> alive;
  for (TXGameObject* u : units) alive[u].Set(u);
  const int32_t groupsBefore = aldric->Groups().GetCount() + gorwen->Groups().GetCount();

  // The Move order as the groups' CmdMove gives it: to the place, then on
  // with the group's watch.
  const std::string order =
      "GroupSetPositionByHandle(GetPlayerGrHandle('Aldric', 'Guard'), 8, 0, 8);"
      "GroupSwitchToByHandle(GetPlayerGrHandle('Aldric', 'Guard'), 'Idle');"
      "GroupSetPositionByHandle(GetPlayerGrHandle('Aldric', 'Archers'), 4, 0, 10);"
      "GroupSwitchToByHandle(GetPlayerGrHandle('Aldric', 'Archers'), 'Idle');";
  Lines(order);
  bool advanced = false, shot = false, wounded = false, fell = false, faded = false, groupGone = false;
  int32_t fewestParked = ParkedArrows(), mostArrows = arrows;
  TXGameObject* fallen = nullptr;
  TXCheckedRef<TXGameObject> fallenRef;
  for (int frame = 0; frame < 6000 && !(groupGone && faded); ++frame) {
    Frame(0.05);
    mostArrows = std::max(mostArrows, ArrowCount());
    fewestParked = std::min(fewestParked, ParkedArrows());
    for (const char* name : {"Warband", "Bowmen"})
      if (TXGroup* g = gorwen->Groups().FindByName(name))
        advanced = advanced || g->GetStateMachine()->GetIntValueByName("Advanced") == 1;
    for (auto& [unit, ref] : alive) {
      TXGameObject* u = ref.Get();
      if (!u) continue;
      if (!shot && Value(u, "Shots") > 0) {
        shot = true;
        EXPECT_EQ(Sound(u, 2), "Bow") << "the shot sounded";
      }
      if (TXLifeColorEffect* w = Wounds(u); w && Value(u, "Health") < 100 && !wounded) {
        wounded = true;
        EXPECT_EQ(Sound(u, 3), "Hit") << "the blow sounded";
      }
      if (!fallen && Value(u, "Dead") == 1) {
        fallen = u;
        fallenRef.Set(u);
        fell = true;
        EXPECT_EQ(Value(u, "Health"), 0);
        EXPECT_EQ(u->GetStateMachine()->GetCurrentStateName(), "Fallen");
        TXLifeColorEffect* w = Wounds(u);
        ASSERT_NE(w, nullptr) << "the fallen carries its wounds";
        EXPECT_GE(w->CurrIndex, 3) << "the fading stage";
        EXPECT_EQ(project->Map().DecalManager().Count(), decals + 1) << "a Fallen decal where it fell";
        EXPECT_EQ(Sound(u, 4), "Death") << "the fall sounded";
        for (TXPlayer* p : {aldric, gorwen})
          for (int32_t g = 0; g < p->Groups().GetCount(); ++g) {
            TXGroup* group = p->Groups().GetGroup(g);
            for (int32_t k = 0; k < group->GetCountGameObjects(); ++k) EXPECT_NE(group->GetGameObject(k), u);
          }
      }
    }
    if (fallen && !fallenRef.Get()) faded = true;
    groupGone = aldric->Groups().GetCount() + gorwen->Groups().GetCount() < groupsBefore;
  }
  EXPECT_TRUE(advanced) << "Gorwen's groups advanced when Aldric's came near";
  EXPECT_TRUE(shot) << "an archer shot";
  EXPECT_LT(fewestParked, arrows) << "arrows left the pool";
  EXPECT_EQ(mostArrows, arrows) << "no arrow was made during the battle";
  EXPECT_TRUE(wounded) << "a struck unit carries the life colour of its wounds";
  EXPECT_TRUE(fell) << "a unit fell";
  EXPECT_TRUE(faded) << "the fallen faded and went";
  EXPECT_TRUE(groupGone) << "a group that lost every member was removed";
  const int32_t losses = aldric->GlobalStateMachine().GetIntValueByName("Losses") +
                         gorwen->GlobalStateMachine().GetIntValueByName("Losses"),
                kills = aldric->GlobalStateMachine().GetIntValueByName("Kills") +
                        gorwen->GlobalStateMachine().GetIntValueByName("Kills");
  EXPECT_GT(losses, 0);
  EXPECT_EQ(kills, losses) << "every loss is a kill of the other side";

  // The valley quest, which the GUI's load of the quest machine started,
  // decides the battle once a side is beaten there, and its result screen
  // shows over the paused game with the time, the losses and the kills.
  ASSERT_NE(scriptapi::ExistingQueryMachine(), nullptr);
  ASSERT_NE(scriptapi::ExistingQueryMachine()->QuestGet("valley"), nullptr);
  int32_t result = 0;
  for (int frame = 0; frame < 6000 && result == 0; ++frame) {
    Frame(0.05);
    result = project->Map().StateMachine().GetIntValueByName("ValleyResult");
  }
  ASSERT_NE(result, 0) << "the battle was decided";
  auto* gui = dynamic_cast<TXBaseControl*>(project->GuiBaseControl());
  ASSERT_NE(gui, nullptr);
  TKRTBaseGuiControl* screen = gui->MiddleLayer()->FindByPath("result");
  ASSERT_NE(screen, nullptr) << "the result screen";
  auto* title = dynamic_cast<TKRTBaseGuiTextControl*>(screen->FindByPath("title"));
  auto* lost = dynamic_cast<TKRTBaseGuiTextControl*>(screen->FindByPath("losses"));
  ASSERT_TRUE(title && lost);
  EXPECT_EQ(title->Caption().rfind(result == 1 ? "Victory" : "Defeat", 0), 0u) << title->Caption();
  EXPECT_EQ(lost->Caption(), "Losses " + std::to_string(aldric->GlobalStateMachine().GetIntValueByName("Losses")));
  auto* main = dynamic_cast<TKRTBaseGuiTextControl*>(screen->FindByPath("main"));
  ASSERT_NE(main, nullptr) << "the way back to the main menu";
  EXPECT_EQ(main->Caption(), "Main menu");
  EXPECT_TRUE(project->ProgressPauseMode());

  // In the language the profile names, the screen's texts come from that
  // language's table (its texts are Windows-1252 bytes, as the game's own).
  Lines("SetUserValue('Language', 'German');");
  scriptapi::ExistingQueryMachine()->StateMachine().ExecuteStateByName("ValleyResult");
  screen = gui->MiddleLayer()->FindByPath("result");
  ASSERT_NE(screen, nullptr);
  const auto caption = [&](const char* name) {
    auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(screen->FindByPath(name));
    return text ? text->Caption() : std::string("(none)");
  };
  EXPECT_EQ(caption("title"), result == 1 ? "Sieg: das Tal ist frei" : "Niederlage: Gorwen h\xE4lt das Tal");
  EXPECT_EQ(caption("losses"), "Verluste " + std::to_string(aldric->GlobalStateMachine().GetIntValueByName("Losses")));
  EXPECT_EQ(caption("time").rfind("Spielzeit ", 0), 0u) << caption("time");
  EXPECT_EQ(caption("main"), "Hauptmen\xFC");
  Lines("SetUserValue('Language', '');");
}

}  // namespace
