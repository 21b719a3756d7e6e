// Scripts ask for paths on the sample game's start map: searched at once,
// or queued on the map's path thread, whose results and states arrive on
// the main thread at a frame start; the thread's own rows; the line test
// and the group between two objects. Waits on the worker are bounded loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../sample_objects.h"
#include "base/ground/groundgeometry.h"
#include "content/properties/objectproperties.h"
#include "movement/groups/group.h"
#include "movement/path/paththread.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/world.h"
#include "platform/events.h"
#include "project/map/map.h"
#include "project/project.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"

using namespace engine;
using engine::test::SampleObjects;

namespace pathrequests_test {

TXMovingTrackPoint* Track(TXGameObject* o) { return dynamic_cast<TXMovingTrackPoint*>(o->TrackPoint()); }
std::string F(float v) { return std::to_string(v); }

class PathRequests : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    thread = dynamic_cast<TPathDataThread*>(&project->Map().PathThread());
    ASSERT_NE(thread, nullptr);
    thread->SleepLength = 0;
    thread->UpdatePriority();
    knight = Find(aldric, "Knight");
    ASSERT_NE(knight, nullptr);
    for (TXGameObject* o : {archer, ranger, knight}) o->MakeOwnTrackPoint();
    farmAt = farm->Position().GetAsAffine();
  }
  TXWorld& World() { return project->Map().World(); }
  // Waits (bounded) until the queue is empty and no job runs, then hands
  // the results over as the main loop does at a frame start.
  void FinishJobs() {
    for (int i = 0; i < 2000 && thread->Count() > 0 && !thread->Suspended(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    World().PathThread().Pause();
    World().PathThread().Resume();
    platform::EventLoop().CheckSynchronize();
  }
  TVec3f Centre(const TVec3f& p) { return World().CellCenter(World().PositionToCell(p)); }
  std::string Status(TXGameObject* o) { return Line("IntToStr(GetGameObjectTagPathDataThread(" + H(o) + "))"); }

  TPathDataThread* thread = nullptr;
  TXGameObject* knight = nullptr;
  TVec3f farmAt{0, 0, 0};
};

// ---------------------------------------------------------------------------
// At once

TEST_F(PathRequests, SearchesAtOnceGiveTheirResultAndLeaveTheTrackWhenTheyFail) {
  const std::string h = H(archer);
  TXMovingTrackPoint* t = Track(archer);
  const TVec3f east{farmAt.x + 4, 0, farmAt.z};
  // A closed ring of blocked cells round a point west of the camp: inside
  // is free, but nothing leads there.
  const TVec3f pen{-12, 0, 4};
  for (int dc = -3; dc <= 3; ++dc)
    for (int dr = -3; dr <= 3; ++dr)
      if (std::max(std::abs(dc), std::abs(dr)) == 3) {
        const TXCellIndex c = World().PositionToCell(pen);
        World().SetCellState(c.Row + dr, c.Col + dc, 100);
      }
  World().PathResetPending = true;

  // (end, result) with no snapping to free cells.
  const struct {
    TVec3f end;
    int32_t result;
  } cases[] = {{east, 1}, {farmAt, -1}, {pen, 0}};
  for (const auto& c : cases) {
    Lines("GameObjectTrackPointClearByHandle(" + h + ");\nGameObjectTrackPointAddByHandle(" + h + ", 1.0, 0.0, 1.0);");
    EXPECT_EQ(Line("IntToStr(GameObjectCalcPathAdvByHandle(" + h + ", " + F(c.end.x) + ", " + F(c.end.z) +
                   ", False, True, 0, 0, 0, '', False))"),
              std::to_string(c.result))
        << c.end.x << " " << c.end.z;
    if (c.result == 1) {
      ASSERT_GE(t->GetPointCount(), 2);
      const TVec3f last = t->GetPoint(t->GetPointCount() - 1);
      EXPECT_LT(std::hypot(last.x - c.end.x, last.z - c.end.z), 0.5f) << "cleared first, the path ends at the end";
      EXPECT_NE(t->GetPoint(0).x, 1);
    } else {
      ASSERT_EQ(t->GetPointCount(), 1) << "untouched";
      EXPECT_EQ(t->GetPoint(0).x, 1);
    }
    EXPECT_EQ(archer->PathStatus, 0) << "a search at once leaves the status";
  }
  // The start on the farm: blocked.
  const TVec3f stood = archer->Position().GetAsAffine();
  archer->Position().AssignAffineSilently(farmAt);
  EXPECT_EQ(Line("IntToStr(GameObjectCalcPathAdvByHandle(" + h + ", " + F(east.x) + ", " + F(east.z) +
                 ", False, False, 0, 0, 0, '', False))"),
            "-2");
  EXPECT_EQ(t->GetPointCount(), 1);
  archer->Position().AssignAffineSilently(stood);
  // The plain forms move ends to free cells within 60 rings: the farm's
  // middle is reached at its edge; without useClear the path is appended.
  EXPECT_EQ(
      Line("IntToStr(GameObjectCalcPathByHandle(" + h + ", " + F(farmAt.x) + ", " + F(farmAt.z) + ", False, False))"),
      "1");
  EXPECT_GE(t->GetPointCount(), 3);
  EXPECT_EQ(t->GetPoint(0).x, 1);
  EXPECT_EQ(Line("IntToStr(GameObjectCalcPathExtByHandle(" + h + ", " + F(east.x) + ", " + F(east.z) + ", " +
                 F(farmAt.x - 4) + ", " + F(farmAt.z) + ", False, True))"),
            "1");
  EXPECT_LT(std::hypot(t->GetPoint(0).x - east.x, t->GetPoint(0).z - east.z), 0.5f) << "from the given start";
}

TEST_F(PathRequests, TheLineTestAndTheGroupBetweenTwoObjects) {
  const std::string h = H(archer);
  const TVec3f west{farmAt.x - 4, 0, farmAt.z}, east{farmAt.x + 4, 0, farmAt.z};
  auto check = [&](TXGameObject* o, const TVec3f& a, const TVec3f& b) {
    return Lines("var x, z: Float;\nvar r: Integer;\nx := 7.5; z := 7.5;\nr := GameObjectCheckLine(" + H(o) + ", " +
                 F(a.x) + ", " + F(a.z) + ", " + F(b.x) + ", " + F(b.z) +
                 ", x, z);\nConsoleWriteln(IntToStr(r) + ' ' + FloatToStr(x) + ' ' + FloatToStr(z));");
  };
  // Through the farm: blocked, the last free point on the near side.
  const std::vector<std::string> through = check(archer, west, east);
  ASSERT_EQ(through.size(), 1u);
  EXPECT_EQ(through[0].substr(0, 2), "2 ");
  const float x = std::stof(through[0].substr(2));
  EXPECT_GT(x, west.x);
  EXPECT_LT(x, farmAt.x);
  // Free: the end.
  EXPECT_EQ(check(archer, west, {west.x, 0, west.z + 2}),
            std::vector<std::string>{"0 " + Line("FloatToStr(" + F(west.x) + ")") + " " +
                                     Line("FloatToStr(" + F(west.z + 2) + ")")});
  // No interface of its own, or no object: 0 and zeroes.
  TXGameObject plain;
  EXPECT_EQ(check(&plain, west, east), std::vector<std::string>{"0 0 0"});
  EXPECT_EQ(Lines("var x, z: Float; x := 7.5; z := 7.5; ConsoleWriteln(IntToStr(GameObjectCheckLine(0, 0, 0, 5, 5, "
                  "x, z)) + FloatToStr(x) + FloatToStr(z));"),
            std::vector<std::string>{"000"});

  // The Archers group stands between the archer and a point north of it.
  auto* guard = dynamic_cast<TXFormationGroup*>(archer->Group);
  ASSERT_NE(guard, nullptr);
  guard->CalcFriendGroupData(100);
  TXGameObject* north = ranger;
  north->Position().AssignAffineSilently({-7.25f, 0, 16});
  const int32_t between = std::stoi(Line("IntToStr(GetGameObjectsBetweenGroupHandle(" + h + ", " + H(north) + "))"));
  TXGroup* group = scriptapi::ResolveGroupHandle(between);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Name, "Archers");
  EXPECT_EQ(Line("IntToStr(GetGameObjectsBetweenGroupHandle(" + h + ", 0))"), "0");
  EXPECT_EQ(Line("IntToStr(GetGameObjectsBetweenGroupHandle(" + H(farm) + ", " + H(north) + "))"), "0")
      << "the farm has no group";
}

// ---------------------------------------------------------------------------
// On the thread

TEST_F(PathRequests, ThreadedRequestsQueueOnePerObjectAndTheUrgentFirst) {
  const std::string a = H(archer), k = H(knight), r = H(ranger);
  const TVec3f east{farmAt.x + 4, 0, farmAt.z}, south{farmAt.x, 0, farmAt.z + 4};
  // Suspended, the jobs wait. Two requests of the archer: one job, with
  // the second's end; the status reads 100 at once.
  Lines("PathDataThreadSuspend;");
  EXPECT_EQ(Line("BoolToStr(PathDataThreadSuspended)"), Line("BoolToStr(True)"));
  EXPECT_EQ(Line("IntToStr(GameObjectCalcPathByHandle(" + a + ", " + F(east.x) + ", " + F(east.z) + ", True, False))"),
            "100");
  EXPECT_EQ(
      Line("IntToStr(GameObjectCalcPathByHandle(" + a + ", " + F(south.x) + ", " + F(south.z) + ", True, False))"),
      "100");
  EXPECT_EQ(Line("IntToStr(PathDataThreadCount)"), "1");
  EXPECT_EQ(Status(archer), "100");
  // The knight's request waits behind it; the ranger's, urgent, goes first.
  Lines("GameObjectCalcPathByHandle(" + k + ", -9.0, 2.0, True, True);\nGameObjectCalcPathAdvByHandle(" + r +
        ", 4.0, -1.0, True, True, 0, 0, 10, '', True);");
  EXPECT_EQ(thread->QueuedObjects(),
            (std::vector<int32_t>{ranger->ScriptId.Handle(), knight->ScriptId.Handle(), archer->ScriptId.Handle()}));
  Lines("PathDataThreadResume;");
  FinishJobs();
  for (TXGameObject* o : {archer, knight, ranger}) EXPECT_EQ(Status(o), "1") << o->GetBaseName();
  TXMovingTrackPoint* t = Track(archer);
  EXPECT_TRUE(Vec3fNearlyEquals(t->GetPoint(t->GetPointCount() - 1), Centre(south)) ||
              Vec3fNearlyEquals(t->GetPoint(t->GetPointCount() - 1), {south.x, 0, south.z}))
      << "the second request's end";

  // SafeClean drops the queued jobs; their objects keep 100 until a script
  // sets the status.
  Lines("PathDataThreadSuspend;\nGameObjectCalcPathByHandle(" + a + ", " + F(east.x) + ", " + F(east.z) +
        ", True, False);\nGameObjectCalcPathByHandle(" + k + ", -9.0, 3.0, True, False);\nPathDataThreadSafeClean;");
  EXPECT_EQ(Line("IntToStr(PathDataThreadCount)"), "0");
  Lines("PathDataThreadResume;");
  FinishJobs();
  EXPECT_EQ(Status(archer), "100");
  EXPECT_EQ(Status(knight), "100");
  Lines("SetGameObjectTagPathDataThread(" + a + ", -7);");
  EXPECT_EQ(archer->PathStatus, -7);
}

// The state named by a request runs on the main thread once the result is
// in the status; stopping the thread from a state returns while its worker
// may be searching, and later requests leave the status alone.
TEST_F(PathRequests, TheStateRunsWithTheResultAndTerminateFromAStateReturns) {
  AddState(archer, "PathDone", "SetIntValueByName('Seen', GetGameObjectTagPathDataThread(GetGameObjectMyHandle()));");
  TXStateMachine* machine = archer->GetStateMachine();
  machine->SetValueByName("Seen", "0");
  const TVec3f east{farmAt.x + 4, 0, farmAt.z};
  Lines("GameObjectCalcPathAdvByHandle(" + H(archer) + ", " + F(east.x) + ", " + F(east.z) +
        ", True, True, 0, 0, 60, 'PathDone', True);");
  EXPECT_EQ(machine->GetIntValueByName("Seen"), 0) << "not before a frame start";
  FinishJobs();
  EXPECT_EQ(machine->GetIntValueByName("Seen"), 1);

  // Several jobs queued, then the ranger's state stops the thread.
  for (TXGameObject* o : {knight, ranger})
    Lines("GameObjectCalcPathByHandle(" + H(o) + ", " + F(east.x) + ", " + F(east.z + 1) + ", True, True);");
  AddState(ranger, "Stop", "PathDataThreadSuspend; PathDataThreadTerminate;");
  ranger->ExecuteStateNow("Stop");
  EXPECT_TRUE(thread->Terminated());
  EXPECT_EQ(Line("BoolToStr(PathDataThreadSuspended) + IntToStr(PathDataThreadCount)"), Line("BoolToStr(False)") + "0");
  Lines("SetGameObjectTagPathDataThread(" + H(archer) + ", 7);");
  EXPECT_EQ(Line("IntToStr(GameObjectCalcPathByHandle(" + H(archer) + ", 1.0, 1.0, True, True))"), "7");
  FinishJobs();
  EXPECT_EQ(archer->PathStatus, 7);
}

TEST_F(PathRequests, TheThreadsSettingsAndWhatTheyDoWithoutAMap) {
  struct Case {
    std::string call;
    std::function<int32_t()> field;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"PathDataThreadDeltaPriority(0)", [&] { return thread->DeltaPriority; }, 1},
      {"PathDataThreadDeltaPriority(-5)", [&] { return thread->DeltaPriority; }, 1},
      {"PathDataThreadDeltaPriority(4)", [&] { return thread->DeltaPriority; }, 4},
      {"PathDataThreadDynamicPriority(False)", [&] { return int32_t(thread->DynamicPriority); }, 0},
      {"PathDataThreadStaticPriority(9)", [&] { return int32_t(thread->StaticPriority); }, 6},
      {"PathDataThreadStaticPriority(1)", [&] { return int32_t(thread->StaticPriority); }, 1},
      {"PathDataThreadMinPriority(-3)", [&] { return int32_t(thread->MinPriority); }, 0},
      {"PathDataThreadMaxPriority(4)", [&] { return int32_t(thread->MaxPriority); }, 4},
      {"PathDataThreadSleepLength(-1)", [&] { return thread->SleepLength; }, -1},
      {"PathDataThreadSleepStep(0)", [&] { return thread->SleepStep; }, 0},
  };
  for (const Case& c : cases) {
    Lines(c.call + ";");
    EXPECT_EQ(c.field(), c.expected) << c.call;
  }
  // Static: the worker runs at the level set (lowest, 1).
  EXPECT_EQ(thread->Priority(), 1);

  // Without a project the rows act on nothing.
  IScriptProjectLink* link = DMScriptInstance().GetProject();
  DMScriptInstance().SetProject(nullptr);
  const std::vector<std::string> lines = Lines(
      "PathDataThreadSuspend; PathDataThreadSleepStep(9); PathDataThreadSafeClean; PathDataThreadTerminate;\n"
      "ConsoleWriteln(BoolToStr(PathDataThreadSuspended) + IntToStr(PathDataThreadCount));");
  DMScriptInstance().SetProject(link);
  EXPECT_EQ(lines, std::vector<std::string>{Line("BoolToStr(False)") + "0"});
  EXPECT_FALSE(thread->Suspended());
  EXPECT_FALSE(thread->Terminated());
  EXPECT_EQ(thread->SleepStep, 0);
}

// ---------------------------------------------------------------------------
// End to end

// The archer's own state asks the thread for a path beyond the farm; at a
// frame start the result runs PathDone, which walks the track once and
// names the state of its end; on the frame clock the archer goes round the
// farm and Arrived runs once. (Both states go back to idling: a state run
// by an event becomes the machine's current one.)
TEST_F(PathRequests, TheArcherWalksRoundTheFarmByAThreadedPath) {
  project->SetMode(TXProjectMode::pmRun);
  // Out of the Guard, so that only its own track moves it; stepped by its
  // player's progress sections, as no view draws it here.
  archer->GetStateMachineProperty()->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
  archer->SetStateMachineInterval(50);
  if (auto* guard = dynamic_cast<TXFormationGroup*>(archer->Group)) guard->RemoveGameObject(archer);
  const TVec3f beyond{farmAt.x + 4, 0, farmAt.z + 1};
  AddState(archer, "Go",
           "SetIntValueByName('Asked', GameObjectCalcPathAdvByHandle(GetGameObjectMyHandle(), " + F(beyond.x) + ", " +
               F(beyond.z) + ", True, True, 0, 0, 60, 'PathDone', True));");
  AddState(archer, "PathDone",
           "SetIntValueByName('Found', GetGameObjectTagPathDataThread(GetGameObjectMyHandle()));\n"
           "SetGameObjectMyOnStateEndPointReached('Arrived');\n"
           "SetGameObjectMyTrackPointMovementMode('mmDoTrackOnce');\nSwitchTo('Idle');");
  AddState(archer, "Arrived", "SetIntValueByName('Arrivals', GetIntValueByName('Arrivals') + 1);\nSwitchTo('Idle');");
  TXStateMachine* machine = archer->GetStateMachine();
  for (const char* key : {"Asked", "Found", "Arrivals"}) machine->SetValueByName(key, "0");
  Lines("SetGameObjectTrackPointMoveStepByHandle(" + H(archer) + ", 0.5);");
  archer->ExecuteStateNow("Go");
  EXPECT_EQ(machine->GetIntValueByName("Asked"), 100);

  TXMovingTrackPoint* t = Track(archer);
  TXCollisionInterface& ci = *archer->CollisionInterface();
  bool crossedFarm = false;
  for (int i = 0; i < 2000 && machine->GetIntValueByName("Arrivals") == 0; ++i) {
    platform::EventLoop().CheckSynchronize();
    Frame(0.05);
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const TVec3f p = archer->Position().GetAsAffine();
    const TXCellIndex c = World().PositionToCell(p);
    if (!ci.IsCellFree(c.Col, c.Row)) crossedFarm = true;
  }
  EXPECT_EQ(machine->GetIntValueByName("Found"), 1);
  EXPECT_EQ(machine->GetIntValueByName("Arrivals"), 1);
  EXPECT_GE(t->GetPointCount(), 3) << "round the farm, not straight through";
  EXPECT_FALSE(crossedFarm);
  const TVec3f end = archer->Position().GetAsAffine();
  EXPECT_LT(std::hypot(end.x - beyond.x, end.z - beyond.z), 0.6f);
  for (int i = 0; i < 40; ++i) Frame(0.05);
  EXPECT_EQ(machine->GetIntValueByName("Arrivals"), 1) << "once";
}

// The sample's sentry looks for its way beyond the farm (at once, on the
// main thread: every copy of a game finds it in the same frame) when the
// game starts and walks it once; the Grove's ranger turns toward it
// whenever it comes within 8 units (data/scripts/unit.txt).
TEST_F(PathRequests, TheSampleSentryWalksBeyondTheFarmAndTheRangerTurnsTowardIt) {
  project->SetMode(TXProjectMode::pmRun);
  TXGameObject* sentry = aldric->FindGameObjectByName("Sentry");
  ASSERT_NE(sentry, nullptr);
  ASSERT_EQ(sentry->Group, nullptr);
  // Stepped by their player's progress sections, as no view draws them.
  for (TXGameObject* o : {sentry, ranger}) {
    o->GetStateMachineProperty()->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    o->SetStateMachineInterval(50);
  }
  TXStateMachine* walker = sentry->GetStateMachine();
  TXStateMachine* watcher = ranger->GetStateMachine();
  for (int i = 0; i < 3000 && walker->GetIntValueByName("Arrivals") == 0; ++i) {
    platform::EventLoop().CheckSynchronize();
    Frame(0.05);
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(walker->GetIntValueByName("PathAsked"), 1);
  EXPECT_EQ(walker->GetIntValueByName("PathFound"), 1);
  EXPECT_EQ(walker->GetIntValueByName("Arrivals"), 1);
  EXPECT_GE(Track(sentry)->GetPointCount(), 3) << "round the farm";
  const TVec3f end = sentry->Position().GetAsAffine();
  EXPECT_LT(std::hypot(end.x - 1.5f, end.z + 0.5f), 0.6f);
  // The ranger turned toward it, and faces it now (within the 10 degrees
  // the turn leaves).
  for (int i = 0; i < 100; ++i) Frame(0.05);
  EXPECT_GT(watcher->GetIntValueByName("Turns"), 0);
  const TVec3f r = ranger->Position().GetAsAffine(), f = ranger->GetTransformedVirtualDirection();
  const float dx = end.x - r.x, dz = end.z - r.z;
  const float cosine = (dx * f.x + dz * f.z) / (std::hypot(dx, dz) * std::hypot(f.x, f.z));
  EXPECT_GT(cosine, 0.97f);
}

}  // namespace pathrequests_test
