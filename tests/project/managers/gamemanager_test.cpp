// The game manager in pmRun on a real project: a flat test terrain, the
// space partition with game objects and groups of two players made in the
// test, the camera list's camera looking down at 45 degrees through an
// offscreen viewer, mouse events through the project and the frame clock
// turned by hand. Commands run real script states that note their names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/files/tree.h"
#include "game_fixture.h"
#include "gui/brushes/arrowbrush.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/managers/gamemanager.h"
#include "project/project.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;
using namespace engine::test;
namespace pf = engine::platform;

namespace {

// Stretch groups that record how the order laid them.
class RecordingStretchGroups : public IXStretchGroups {
 public:
  struct PointLogic : IXFormationLogic {
    int targets = 0, lays = 0;
    TVec3f target{};
    void SetTargetPoint(const TVec3f& p) override {
      ++targets;
      target = p;
    }
    void LayGroups(IXStretchGroups&) override { ++lays; }
  } logic;
  std::vector<TXGroup*> groups;
  int lines = 0;
  TVec3f lineStart{}, lineEnd{};
  static inline RecordingStretchGroups* last = nullptr;
  RecordingStretchGroups() { last = this; }
  ~RecordingStretchGroups() override {
    if (last == this) last = nullptr;
  }
  void SetPlayer(TXPlayer* player) override {
    IXStretchGroups::SetPlayer(player);
    groups.clear();
  }
  void Clear() override { groups.clear(); }
  void AddGroup(TXGroup* g) override { groups.push_back(g); }
  int32_t Count() const override { return int32_t(groups.size()); }
  TXGroup* Group(int32_t i) const override { return i >= 0 && i < Count() ? groups[size_t(i)] : nullptr; }
  void LayAlongLine(const TVec3f& s, const TVec3f& e, IXFormationLogic*) override {
    ++lines;
    lineStart = s;
    lineEnd = e;
  }
  IXFormationLogic* PointLogic() override { return &logic; }
};

// A unit the ray trace meets: its box of half size 0.5 about its position.
class PickableUnit : public TXGameObject {
 public:
  ENGINE_SCENE_OBJECT(PickableUnit)
  using TXGameObject::TXGameObject;
  bool IsRayCastIntersectEnabled() const override { return true; }
  bool RayCastIntersect(const TVec3f& start, const TVec3f& d, TVec3f& hit) override {
    const TVec3f c = AbsolutePosition().xyz();
    float tMin = 0, tMax = 1e9f;
    for (int i = 0; i < 3; ++i) {
      const float lo = c[i] - 0.5f - start[i], hi = c[i] + 0.5f - start[i];
      if (d[i] == 0) {
        if (lo > 0 || hi < 0) return false;
        continue;
      }
      float t1 = lo / d[i], t2 = hi / d[i];
      if (t1 > t2) std::swap(t1, t2);
      tMin = std::max(tMin, t1);
      tMax = std::min(tMax, t2);
    }
    if (tMin > tMax) return false;
    hit = {start.x + d.x * tMin, start.y + d.y * tMin, start.z + d.z * tMin};
    return true;
  }
};

class GameManagerTest : public GameProjectTest {
 protected:
  void AddClasses() override {
    previousStretch_ = StretchGroupsFactory();
    SetStretchGroupsFactory([] { return std::make_unique<RecordingStretchGroups>(); });
    classes.Add("TXCameraList", &TXCameraList::NewObject);
    classes.Add("TXTerrain", &TestTerrain::NewObject);
    TestTerrain::width = 40;
    TestTerrain::height = 24;
  }
  std::unique_ptr<TXProject> MakeProject() override { return Make(TXViewerMode::vmMemory); }
  void SetUp() override {
    GameProjectTest::SetUp();
    TXViewer& viewer = project->Viewer();
    viewer.SetWidth(160);
    viewer.SetHeight(120);
    list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    camera = list->Camera();
    ASSERT_EQ(project->Camera(), camera);
    list->Position().SetPoint(0, 0, 0);
    camera->Position().SetAsAffine({0, 20, 20});
    // The view stays where the test put it.
    camera->EnableProgress = false;
    camera->SphereLength = 40;
    viewer.Render();
  }
  void TearDown() override {
    GameProjectTest::TearDown();
    SetStretchGroupsFactory(previousStretch_);
  }

  // Into pmRun, then one frame.
  void Run() {
    project->SetMode(TXProjectMode::pmRun);
    project->Viewer().Render();
    Frame();
  }
  void Frame() {
    now += 0.05;
    Tick(*project, now);
  }
  // The world point under pixel (x, y).
  TVec3f Ground(int32_t x, int32_t y) const {
    TVec3f p;
    project->ScreenToGround(x, y, p);
    return {p.x, p.y, -p.z};
  }
  TXGameObject* UnitAt(TXPlayer* player, const std::string& name, int32_t x, int32_t y,
                       std::vector<std::string> states = {}) {
    const TVec3f g = Ground(x, y);
    return AddUnit(player, name, g.x, g.z, true, std::move(states));
  }
  void Press(pf::TMouseButton b, int32_t x, int32_t y) { project->MouseDown(nullptr, b, ButtonShift(b), x, y); }
  void Release(pf::TMouseButton b, int32_t x, int32_t y) { project->MouseUp(nullptr, b, 0, x, y); }
  static pf::TShiftState ButtonShift(pf::TMouseButton b) {
    return b == pf::TMouseButton::mbLeft ? pf::ssLeft : b == pf::TMouseButton::mbRight ? pf::ssRight : pf::ssMiddle;
  }
  // A command of the picked objects' offer, with its state.
  TXCmd* Command(TXGameObject* offeredBy, const std::string& name, bool run = true) {
    return OfferCommand(offeredBy, name, "Do" + name, run);
  }

  TXCameraList* list = nullptr;
  TXCamera* camera = nullptr;
  double now = 0;

 private:
  TXStretchGroupsFactory previousStretch_;  // the program's, given back at the end
};

// ---------------------------------------------------------------------------
// Selection through the mouse

// A release within 10 pixels both ways of the press is a click: the view
// ray picks the loose playable unit of the player under it; a larger box
// picks the groups of the player's objects in it.
TEST_F(GameManagerTest, AClickPicksAlongTheViewRayABoxPicksThePlayersGroups) {
  Run();
  TXGameObject* loose = UnitAt(me, "loose", 80, 60);
  MemberGroup* near = AddGroup(me, {UnitAt(me, "A", 50, 40), UnitAt(me, "B", 110, 80)});
  AddGroup(other, {UnitAt(other, "theirs", 60, 60)});
  MemberGroup* far = AddGroup(me, {AddUnit(me, "far", 15, -10)});

  Press(pf::TMouseButton::mbLeft, 78, 58);
  manager().StartSelection(TXSelectionPickingMode::spmClear);
  EXPECT_TRUE(manager().IsSelectionMode());
  Release(pf::TMouseButton::mbLeft, 82, 62);
  Frame();
  EXPECT_FALSE(manager().IsSelectionMode());
  ASSERT_EQ(picked().GetCount(), 1);
  EXPECT_EQ(picked().GetAt(0), loose);
  EXPECT_TRUE(loose->Picked);
  EXPECT_TRUE(manager().ClickSelection());

  TestGameGui::notices.clear();
  Press(pf::TMouseButton::mbLeft, 40, 30);
  manager().StartSelection(TXSelectionPickingMode::spmClear);
  project->MouseMove(nullptr, pf::ssLeft, 100, 80);
  Frame();
  EXPECT_TRUE(manager().IsSelectionMode()) << "the box runs while the button is held";
  Release(pf::TMouseButton::mbLeft, 120, 90);
  Frame();
  ASSERT_EQ(picked().GetCount(), 1);
  EXPECT_EQ(picked().GetAt(0), near);
  EXPECT_TRUE(near->Picked());
  EXPECT_FALSE(far->Picked());
  EXPECT_FALSE(loose->Picked);
  EXPECT_FALSE(manager().ClickSelection());
  EXPECT_EQ(TestGameGui::Count(TXGameGuiNotice::gnClickOrBox), 1);
  EXPECT_EQ(TestGameGui::Count(TXGameGuiNotice::gnSelectionBegun), 1);
}

// ---------------------------------------------------------------------------
// Commands

TEST_F(GameManagerTest, TheCursorFollowsWhatTheCommandNeedsInOrder) {
  const struct {
    bool unit, stretch, arrow, terrain;
    TXGameCursor cursor;
  } cases[] = {
      {true, true, true, true, TXGameCursor::mgcStretchPointOrObject},
      {false, true, true, true, TXGameCursor::mgcStretch},
      {true, false, true, true, TXGameCursor::mgcArrowPointOrObject},
      {true, false, false, true, TXGameCursor::mgcTargetPointOrObject},
      {false, false, true, true, TXGameCursor::mgcArrowPoint},
      {true, false, false, false, TXGameCursor::mgcTargetObject},
      {false, false, false, true, TXGameCursor::mgcTargetPoint},
      {false, false, false, false, TXGameCursor::mgcNone},
  };
  for (const auto& c : cases) {
    TXCmd cmd(nullptr);
    cmd.NeedTargetUnit = c.unit;
    cmd.NeedTargetStretchLine = c.stretch;
    cmd.NeedTargetArrowLine = c.arrow;
    cmd.NeedTargetTerrain = c.terrain;
    manager().SetGUICommand(&cmd);
    EXPECT_EQ(manager().GUIGameCursor, c.cursor) << c.unit << c.stretch << c.arrow << c.terrain;
    EXPECT_EQ(manager().HasRequest(grExecute), c.cursor == TXGameCursor::mgcNone);
  }
}

// A command that needs no target reaches every picked group and loose
// object at the next frame, once the GUI confirms it: run when StateRun,
// else only selected. The picked set's commands reach the command panel.
TEST_F(GameManagerTest, ACommandWithoutTargetRunsOnThePickedObjectsNextFrame) {
  TXGameObject* loose = AddUnit(me, "loose", 2, 2, true, {"DoHalt", "Idle"});
  TXGameObject* member = AddUnit(me, "member", 4, 2, true, {"DoHalt"});
  MemberGroup* group = AddGroup(me, {member}, {"Idle", "DoHalt"});
  TXCmd* halt = Command(loose, "Halt");
  group->Commands.AddCmd()->Name = "Guard";
  group->Commands.GetCmd(0)->Visible = true;
  Run();
  picked().Add(loose);
  picked().Add(group);
  EXPECT_EQ(manager().GUICommands().Count(), 2);
  EXPECT_EQ(TestGameGui::buttons, (std::vector<std::string>{"Halt", "Guard"}));

  // Chosen through its button; the selection changes before it runs.
  ASSERT_TRUE(TestGameGui::click);
  TestGameGui::click(manager().GUICommands().FindCmd("Halt"));
  ASSERT_NE(manager().GUICommand(), nullptr);
  picked().Remove(group);
  picked().Add(group);
  EXPECT_EQ(gameNotes.size(), 0u);
  Frame();
  EXPECT_EQ(NoteCount("loose DoHalt"), 1);
  EXPECT_EQ(NoteCount(group->Name + " DoHalt"), 1);
  EXPECT_EQ(NoteCount("member DoHalt"), 0) << "a group member gets the order through its group";
  EXPECT_EQ(manager().GUICommand(), nullptr);
  EXPECT_EQ(TestGameGui::Count(TXGameGuiNotice::gnCommandDone), 1);

  // Not StateRun: selected only.
  halt->StateRun = false;
  manager().SetGUICommand(halt);
  Frame();
  EXPECT_EQ(NoteCount("loose DoHalt"), 1);
  EXPECT_EQ(loose->GetStateName(), "DoHalt");
  EXPECT_EQ(group->Machine.GetCurrentStateName(), "DoHalt");

  // Refused by the GUI: dropped, nothing runs.
  halt->StateRun = true;
  TestGameGui::confirm = false;
  manager().SetGUICommand(halt);
  Frame();
  EXPECT_EQ(NoteCount("loose DoHalt"), 1);
  EXPECT_EQ(manager().GUICommand(), nullptr);
}

// The GUI hears of a command done by its index in the list as the states
// left it: a group's state that drops its group from the selection
// rebuilds the list, and the index the command had before names another
// one there.
TXGameManager* gameManagerUnpicking = nullptr;
TXGroup* groupUnpicked = nullptr;
extern "C" void ENGINE_SCRIPT_CALL GameTestUnpick() {
  if (gameManagerUnpicking && groupUnpicked) gameManagerUnpicking->PickedObjects().Remove(groupUnpicked);
}
void RegisterUnpickingNatives(TXDMScript& host) {
  RegisterGameTestNatives(host);
  BindNative(host, "procedure Unpick", &GameTestUnpick);
}

TEST_F(GameManagerTest, TheCommandDoneIndexIsTheCommandsPlaceAfterItsStatesRan) {
  FreeDMScriptInstance();
  SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterUnpickingNatives);
  MemberGroup* first = AddGroup(me, {AddUnit(me, "a", 2, 2)});
  MemberGroup* second = AddGroup(me, {AddUnit(me, "b", 4, 2)});
  for (auto [group, name] : {std::pair{first, "Wait"}, {first, "Halt"}, {second, "Halt"}}) {
    TXCmd* c = group->Commands.AddCmd();
    c->Name = name;
    c->StateName = "Do" + std::string(name);
    c->StateRun = c->Visible = true;
  }
  first->Machine.AddScriptState("DoHalt", "Note('first DoHalt'); Unpick;");
  second->Machine.AddScriptState("DoHalt", "Note('second DoHalt');");
  gameManagerUnpicking = &manager();
  groupUnpicked = first;
  Run();
  picked().Add(first);
  picked().Add(second);
  ASSERT_EQ(manager().GUICommands().FindCmd("Halt")->Index(), 1);
  manager().SetGUICommand(manager().GUICommands().FindCmd("Halt"));
  Frame();
  gameManagerUnpicking = nullptr;
  groupUnpicked = nullptr;
  EXPECT_EQ(NoteCount("first DoHalt"), 1);
  EXPECT_EQ(NoteCount("second DoHalt"), 1);
  ASSERT_EQ(manager().GUICommands().Count(), 1);
  ASSERT_EQ(TestGameGui::Count(TXGameGuiNotice::gnCommandDone), 1);
  for (const auto& [notice, value] : TestGameGui::notices)
    if (notice == TXGameGuiNotice::gnCommandDone) {
      EXPECT_EQ(value, 0) << "Halt is the only command left";
    }
  SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterGameTestNatives);
}

// A terrain command: StartBrush takes the ground under the cursor as the
// target and waits for a right click, which runs the command.
TEST_F(GameManagerTest, ARightClickGivesTheTerrainTargetAndRunsTheCommand) {
  TXGameObject* loose = AddUnit(me, "loose", 2, 2, true, {"DoMove"});
  TXCmd* move = Command(loose, "Move");
  move->NeedTargetTerrain = true;
  Run();
  picked().Add(loose);
  manager().SetGUICommand(manager().GUICommands().FindCmd("Move"));
  EXPECT_EQ(manager().GUIGameCursor, TXGameCursor::mgcTargetPoint);
  project->MouseMove(nullptr, 0, 80, 60);
  manager().StartBrush();
  EXPECT_EQ(manager().GUIGameCursor, TXGameCursor::mgcTargetPointClick);
  const TVec3f ground = Ground(80, 60);
  EXPECT_NEAR(manager().GUICommandTargetPosition().X(), ground.x, 1e-4f);
  EXPECT_NEAR(manager().GUICommandTargetPosition().Z(), ground.z, 1e-4f);
  Frame();
  EXPECT_EQ(NoteCount("loose DoMove"), 0);

  Press(pf::TMouseButton::mbRight, 80, 60);
  Release(pf::TMouseButton::mbRight, 80, 60);
  EXPECT_EQ(manager().GUIGameCursor, TXGameCursor::mgcNone);
  Frame();
  EXPECT_EQ(NoteCount("loose DoMove"), 1);
}

// The unit target is the group of the object at the target point; both
// checked references read nil once their object is freed.
TEST_F(GameManagerTest, TheTargetsReadNilOnceFreed) {
  TXGameObject* loose = AddUnit(me, "loose", 2, 2, true, {"DoAttack"});
  TXCmd* attack = Command(loose, "Attack");
  attack->NeedTargetUnit = true;
  TXGameObject* enemy = UnitAt(other, "enemy", 80, 60);
  MemberGroup* enemies = AddGroup(other, {enemy});
  Run();
  picked().Add(loose);
  manager().SetGUICommand(manager().GUICommands().FindCmd("Attack"));
  project->MouseMove(nullptr, 0, 80, 60);
  manager().StartBrush();
  EXPECT_EQ(manager().GUIGameCursor, TXGameCursor::mgcTargetObjectClick);
  Release(pf::TMouseButton::mbRight, 80, 60);
  Frame();
  EXPECT_EQ(NoteCount("loose DoAttack"), 1);
  EXPECT_EQ(manager().GUICommandTargetObject(), enemies);
  enemy->Group = nullptr;
  other->Groups().Delete(other->Groups().IndexOf(enemies));
  EXPECT_EQ(manager().GUICommandTargetObject(), nullptr);

  // The stretch start's object.
  auto* rock = space->CreateChild<PickableUnit>();
  rock->SetPosition({Ground(80, 60).x, 0, Ground(80, 60).z, 1});
  TXCmd* line = Command(loose, "Line");
  line->NeedTargetStretchLine = true;
  manager().SetGUICommand(line);
  manager().StartBrush();
  EXPECT_EQ(manager().StretchGameObject(), rock);
  delete rock;
  EXPECT_EQ(manager().StretchGameObject(), nullptr);
}

// A stretch dragged less than 5 pixels orders one target through the point
// logic; a longer one lays the groups along the line from start to end.
TEST_F(GameManagerTest, AShortStretchOrdersOneTargetALongOneALine) {
  TXGameObject* a = AddUnit(me, "A", 2, 2);
  MemberGroup* group = AddGroup(me, {a}, {"DoForm"});
  TXCmd* form = Command(a, "Form");
  form->NeedTargetStretchLine = true;
  group->Commands.Assign(&a->Properties()->CmdsProperty()->Cmds);
  Run();
  const struct {
    int32_t dx, dy;
    bool line;
  } cases[] = {{3, 3, false}, {4, 3, true}, {20, 0, true}};
  int runs = 0;
  for (const auto& c : cases) {
    picked().Add(group);
    manager().SetGUICommand(manager().GUICommands().FindCmd("Form"));
    ASSERT_EQ(manager().GUIGameCursor, TXGameCursor::mgcStretch);
    Press(pf::TMouseButton::mbRight, 80, 60);
    manager().StartBrush();
    Frame();
    RecordingStretchGroups* groups = RecordingStretchGroups::last;
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->Count(), 1);
    groups->lines = groups->logic.targets = 0;
    project->MouseMove(nullptr, pf::ssRight, 80 + c.dx, 60 + c.dy);
    EXPECT_EQ(manager().IsStretchBrushMode(), c.line);
    Frame();
    Release(pf::TMouseButton::mbRight, 80 + c.dx, 60 + c.dy);
    Frame();
    EXPECT_EQ(NoteCount(group->Name + " DoForm"), ++runs) << c.dx << " " << c.dy;
    EXPECT_EQ(group->Stretches, runs);
    if (c.line) {
      EXPECT_GT(groups->lines, 0);
      EXPECT_EQ(groups->logic.targets, 0);
      EXPECT_NEAR(groups->lineEnd.x, Ground(80 + c.dx, 60 + c.dy).x, 1e-3f);
    } else {
      EXPECT_EQ(groups->lines, 0);
      EXPECT_GT(groups->logic.targets, 0);
      EXPECT_NEAR(groups->logic.target.x, Ground(80, 60).x, 1e-3f);
    }
    EXPECT_FALSE(manager().HasRequest(grStretch));
  }
}

// A press and a release within one frame end a running arrow or stretch in
// that frame: the command runs.
TEST_F(GameManagerTest, APressAndAReleaseInOneFrameEndARunningArrowOrStretch) {
  TXGameObject* loose = AddUnit(me, "loose", 2, 2, true, {"DoFace"});
  MemberGroup* group = AddGroup(me, {AddUnit(me, "member", 4, 2)}, {"DoForm"});
  TXCmd* face = Command(loose, "Face");
  face->NeedTargetArrowLine = true;
  TXCmd* form = Command(loose, "Form");
  form->NeedTargetStretchLine = true;
  Run();
  const struct {
    TXCmd* command;
    TObject* pick;
    std::string note;
    TXGameRequest bit;
  } cases[] = {{face, loose, "loose DoFace", grArrow}, {form, group, group->Name + " DoForm", grStretch}};
  for (const auto& c : cases) {
    picked().Clear();
    picked().Add(c.pick);
    manager().SetGUICommand(c.command);
    project->MouseMove(nullptr, 0, 80, 60);
    manager().StartBrush();
    Frame();
    Frame();
    EXPECT_TRUE(manager().HasRequest(c.bit)) << c.note << ": it runs until it ends";
    EXPECT_EQ(NoteCount(c.note), 0);
    Press(pf::TMouseButton::mbLeft, 90, 60);
    Release(pf::TMouseButton::mbLeft, 90, 60);
    Frame();
    EXPECT_FALSE(manager().HasRequest(c.bit)) << c.note;
    EXPECT_EQ(NoteCount(c.note), 1);
  }
}

// The render tree's arrow: shown from the centre of the picked groups and
// objects while the command is aimed; at the end of the aim every picked
// entry gets a state target about the aim's start and the arrow's angle.
class GameManagerArrowTest : public GameManagerTest {
 protected:
  void AddClasses() override {
    GameManagerTest::AddClasses();
    classes.Add("TXArrowBrush", &TXArrowBrush::NewObject);
  }
};

TEST_F(GameManagerArrowTest, TheArrowStartsAtTheSelectionsCentreAndItsEndGivesTargetsAndAngle) {
  TXGameObject* loose = AddUnit(me, "loose", 2, 2, true, {"DoFace"});
  MemberGroup* group = AddGroup(me, {AddUnit(me, "member", 4, 2)}, {"DoFace"});
  group->Place(4, 2);
  TXCmd* face = Command(loose, "Face");
  face->NeedTargetArrowLine = true;
  Run();
  auto* arrow = dynamic_cast<TXArrowBrush*>(project->RenderTree().ArrowBrush());
  ASSERT_NE(arrow, nullptr);
  picked().Clear();
  picked().Add(group);
  picked().Add(loose);
  manager().SetGUICommand(face);
  project->MouseMove(nullptr, 0, 80, 60);
  manager().StartBrush();
  Frame();
  EXPECT_TRUE(arrow->Visible());
  const TVec3f centre = arrow->DirectionStart().GetAsAffine();
  EXPECT_NEAR(centre.x, 3, 1e-5f);
  EXPECT_NEAR(centre.z, 2, 1e-5f);
  project->MouseMove(nullptr, pf::ssRight, 130, 60);
  Frame();
  Release(pf::TMouseButton::mbRight, 130, 60);
  Frame();
  EXPECT_FALSE(arrow->Visible());
  const float angle = arrow->Angle();
  EXPECT_NE(angle, 0) << "the arrow has a length";
  EXPECT_EQ(group->StateTargetArrowAngle, angle);
  EXPECT_EQ(loose->STArrowAngle, angle);
  // One group and one object: each goes to the aim's start exactly.
  const TVec3f target = manager().GUICommandTargetPosition().GetAsAffine();
  for (const TVec3f& got : {group->Target, loose->StateTargetPosition}) {
    EXPECT_FLOAT_EQ(got.x, target.x);
    EXPECT_FLOAT_EQ(got.y, target.y);
    EXPECT_FLOAT_EQ(got.z, target.z);
  }
  EXPECT_EQ(NoteCount("loose DoFace"), 1);
}

// ---------------------------------------------------------------------------
// Camera, options and run mode

TEST_F(GameManagerTest, WheelAndMiddleButtonSteerTheCameraUnlessTheModeIsNone) {
  Run();
  const float start = camera->ElasticCameraDist;
  bool handled = false;
  project->MouseWheel(nullptr, 0, 120, 80, 60, handled);
  Frame();
  EXPECT_FLOAT_EQ(camera->ElasticCameraDist, start - 1.0f) << "away from the user: nearer";
  project->MouseWheel(nullptr, 0, -120, 80, 60, handled);
  project->MouseWheel(nullptr, 0, -120, 80, 60, handled);
  Frame();
  EXPECT_FLOAT_EQ(camera->ElasticCameraDist, start) << "one request a frame, from the distance of the frame";

  // The middle button asks for a turn (by the project's DragDX, 0 here: the
  // offscreen pointer stays put); a turn of DragDX 20 is 10 degrees.
  project->MouseMove(nullptr, pf::ssMiddle, 82, 60);
  EXPECT_TRUE(manager().IsMouseNavigationMode());
  Frame();
  EXPECT_FALSE(manager().IsMouseNavigationMode());
  project->MouseMove(nullptr, 0, 82, 60);
  const TVec3f before = camera->Position().GetAsAffine();
  manager().RequestRotation(20, 0);
  Frame();
  const TVec3f after = camera->Position().GetAsAffine();
  const float turned = std::atan2(before.x * after.z - before.z * after.x, before.x * after.x + before.z * after.z);
  EXPECT_NEAR(std::fabs(turned) * 180 / 3.14159265f, 10, 1e-2f);

  manager().SetCameraControlMode(TXCameraControlMode::ccmNone);
  EXPECT_FALSE(camera->AllowElasticMode());
  const float distance = camera->ElasticCameraDist;
  project->MouseWheel(nullptr, 0, 120, 80, 60, handled);
  project->MouseMove(nullptr, pf::ssMiddle, 90, 60);
  EXPECT_FALSE(manager().IsMouseNavigationMode());
  Frame();
  EXPECT_EQ(camera->ElasticCameraDist, distance);
  EXPECT_EQ(camera->Position().GetAsAffine().x, after.x);
}

TEST_F(GameManagerTest, OptionsResetTheFactorsAndWriteNothing) {
  manager().CameraMouseDistanceSpeed = 3;
  manager().CameraMouseRotateFactor = 2;
  TKRTParserStruct node;
  node.WriteSingle("CameraMouseDistanceSpeed", 5);
  manager().ReadOptions(&node);
  EXPECT_EQ(manager().CameraMouseDistanceSpeed, 1.0f);
  EXPECT_EQ(manager().CameraMouseRotateFactor, 0.5f);
  TKRTParserStruct out;
  manager().WriteOptions(&out);
  EXPECT_EQ(out.ChildCount(), 0);
}

// Entering pmRun bounds the camera by the terrain less one cell on each
// side, switches the elastic mode on and picks the player's groups that
// carry a picked mark.
TEST_F(GameManagerTest, EnteringRunModeBoundsTheCameraAndTakesPickedGroups) {
  MemberGroup* marked = AddGroup(me, {AddUnit(me, "A", 2, 2)});
  MemberGroup* plain = AddGroup(me, {AddUnit(me, "B", 4, 2)});
  marked->SetPicked(true);
  camera->SetAllowElasticMode(false);
  Run();
  EXPECT_EQ(camera->LeftX, -19);
  EXPECT_EQ(camera->RightX, 19);
  EXPECT_EQ(camera->ForwardY, -11);
  EXPECT_EQ(camera->BackwardY, 11);
  EXPECT_TRUE(camera->AllowElasticMode());
  EXPECT_EQ(camera->Player, me);
  ASSERT_EQ(picked().GetCount(), 1);
  EXPECT_EQ(picked().GetAt(0), marked);
  EXPECT_FALSE(plain->Picked());
  EXPECT_EQ(TestGameGui::Count(TXGameGuiNotice::gnRunModeEntered), 1);
}

}  // namespace
