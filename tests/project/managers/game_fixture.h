// Helpers of the picked-set and game-manager tests: a GUI root that writes
// what it is told to a list and answers as the test says, a group that
// keeps its members and copies its picked mark to them, and a project with
// a space partition, two players and game objects made in the test, whose
// states note their names through a native of the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../players/players_fixture.h"
#include "../project_fixture.h"
#include "content/properties/cmds.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
#include "project/managers/gamemanager.h"
#include "project/players/players.h"
#include "project/roles/gamelinks.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "terrain/space/spacepartition.h"

namespace engine::test {

// What the GUI root was told, and what it answers.
class TestGameGui : public TKRTBaseSceneObject, public IXGameGuiLink {
 public:
  ENGINE_SCENE_OBJECT(TestGameGui)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  static inline std::vector<std::pair<TXGameGuiNotice, int32_t>> notices;
  static inline bool confirm = true, controlUnder = false;
  static inline std::vector<std::string> buttons;  // the commands bound last
  static inline std::function<void(TXCmd*)> click;
  static int Count(TXGameGuiNotice notice) {
    return int(std::count_if(notices.begin(), notices.end(), [&](const auto& n) { return n.first == notice; }));
  }
  static void Clear() {
    notices.clear();
    buttons.clear();
    click = nullptr;
    confirm = true;
    controlUnder = false;
  }

  void GuiMouseMove(platform::TShiftState, int32_t, int32_t) override {}
  void GuiMouseDown(platform::TMouseButton, platform::TShiftState, int32_t, int32_t) override {}
  void GuiMouseUp(platform::TMouseButton, platform::TShiftState, int32_t, int32_t) override {}
  void GuiMouseWheel(platform::TShiftState, int32_t, int32_t, int32_t) override {}
  void GuiKeyDown(uint16_t, platform::TShiftState) override {}
  void GuiKeyUp(uint16_t, platform::TShiftState) override {}
  void GuiCapturedMouseMove(platform::TShiftState, int32_t, int32_t) override {}
  bool ControlUnderPointer() const override { return controlUnder; }
  bool MiniMapUnderPointer() const override { return false; }
  void MiniMapEvent(int32_t, int32_t, int32_t, int32_t) override {}
  int32_t ControlCursor() const override { return -1; }
  int32_t RootCursor() const override { return 0; }
  int32_t DefaultCursor() const override { return 1; }
  void Notify(TXGameGuiNotice notice, int32_t value) override { notices.emplace_back(notice, value); }
  bool ConfirmCommand(TXCmd*) override { return confirm; }
  void ClearCommandButtons() override { buttons.clear(); }
  void BindCommandButtons(const std::vector<TXCmd*>& commands, std::function<void(TXCmd*)> onClick) override {
    buttons.clear();
    for (TXCmd* c : commands) buttons.push_back(c->Name);
    click = std::move(onClick);
  }
};

// A group with members: its picked mark reaches every member, and it offers
// its own commands.
class MemberGroup : public FixtureGroup {
 public:
  std::vector<TXGameObject*> Members;
  TXCmds Commands;
  int32_t Stretches = 0;
  void Join(TXGameObject* object) {
    object->Group = this;
    Members.push_back(object);
    Objects = int32_t(Members.size());
  }
  void SetPicked(bool value) override {
    TXGroup::SetPicked(value);
    for (TXGameObject* m : Members) m->Picked = value;
  }
  TXCmds* GetCmds() const override { return const_cast<TXCmds*>(&Commands); }
  void ApplyStretch() override { ++Stretches; }
  TVec3f Target{0, 0, 0};  // the last state target given
  void SetStateTargetPosition(const TVec3f& position) override { Target = position; }
  // Runs the state's script, as the movement code's group does.
  void RunStateIndex(int32_t index) override {
    FixtureGroup::RunStateIndex(index);
    Machine.SelectStateIndex(index);
    Machine.RunCurrentStateDirect();
  }
};

inline std::vector<std::string> gameNotes;
extern "C" inline void ENGINE_SCRIPT_CALL GameTestNote(TScriptStringRef text) { gameNotes.push_back(text.str()); }
inline void RegisterGameTestNatives(TXDMScript& host) {
  BindNative(host, "procedure Note(const Text: String)", &GameTestNote);
}
inline int NoteCount(const std::string& note) { return int(std::count(gameNotes.begin(), gameNotes.end(), note)); }

// A project with a 64 x 64 space partition of 8 x 8 sectors, the test's
// GUI root, and two players; the game manager plays the first.
class GameProjectTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    TestGameGui::Clear();
    gameNotes.clear();
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterGameTestNatives);
    previousGroups_ = GroupFactory();
    SetGroupFactory([] { return std::make_unique<MemberGroup>(); });
    classes.Add("TXSpacePartition", &TXSpacePartition::NewObject);
    classes.Add("TXBaseControl", &TestGameGui::NewObject);
    AddClasses();
    project = MakeProject();
    space = project->SpacePartition();
    ASSERT_NE(space, nullptr);
    space->SetGeometry(64, 64, 8, 8);
    me = project->Players().AddPlayer();
    other = project->Players().AddPlayer();
    manager().SetPlayer(me);
    TestGameGui::notices.clear();
  }
  void TearDown() override {
    project.reset();
    SetGroupFactory(previousGroups_);
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, nullptr);
  }
  // More scene classes before the project is made.
  virtual void AddClasses() {}
  virtual std::unique_ptr<TXProject> MakeProject() { return Make(); }

  TXGameManager& manager() const { return project->GameManager(); }
  TXPickedGameObjects& picked() const { return manager().PickedObjects(); }

  // A world game object of player at ground point (x, z), playable unless
  // said otherwise, with the states named in states (each notes
  // "<name> <state>").
  TXGameObject* AddUnit(TXPlayer* player, const std::string& name, float x, float z, bool playable = true,
                        std::vector<std::string> states = {}) {
    auto* object = space->CreateChild<TXGameObject>();
    object->Name = name;
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(player);
    object->Properties()->MainProperty()->Enabled = true;
    object->SetPlayableObject(playable);
    object->SetPosition({x, 0, z, 1});
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    // Its states run when ordered, never by the frame.
    sm->StateMachineInterval = 100000000;
    for (const std::string& state : states)
      sm->GetStateMachine()->AddScriptState(state, "Note('" + name + " " + state + "');");
    player->AddGameObject(object);
    return object;
  }
  MemberGroup* AddGroup(TXPlayer* player, std::vector<TXGameObject*> members, std::vector<std::string> states = {}) {
    auto* group = static_cast<MemberGroup*>(player->AddGroup());
    group->Name = "G" + std::to_string(player->Groups().GetCount());
    for (TXGameObject* m : members) group->Join(m);
    group->HasMachine = true;
    for (const std::string& state : states)
      group->Machine.AddScriptState(state, "Note('" + group->Name + " " + state + "');");
    return group;
  }
  // Commands offered by the object's class definition.
  static TXCmd* OfferCommand(TXGameObject* object, const std::string& name, const std::string& state, bool run) {
    TXCmdsProperty* cmds = object->Properties()->CmdsProperty();
    cmds->Enabled = true;
    TXCmd* c = cmds->Cmds.AddCmd();
    c->Name = name;
    c->StateName = state;
    c->StateRun = run;
    c->Visible = true;
    return c;
  }

  SceneClasses classes;
  std::unique_ptr<TXProject> project;
  TXSpacePartition* space = nullptr;
  TXPlayer* me = nullptr;
  TXPlayer* other = nullptr;

 private:
  TXGroupFactory previousGroups_;  // the program's, given back at the end
};

}  // namespace engine::test
