// The move-rotate-wave behaviour: waves that move only the drawing, turns
// proportional to the clock, paths built and driven by key names and tree
// nodes, the owner's states at the path events (compiled script), and what
// stays of the wave when the behaviour goes.
#include <gtest/gtest.h>

#include <vector>

#include "behaviours/paths/moverotatewave.h"
#include "content/properties/objectproperties.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// Answers null when the owner refuses the behaviour, which the test of waves beside a plain
// movement relies on.
TXMoveRotateWaveBehaviour* Wave(TKRTBaseSceneObject& owner) {
  return dynamic_cast<TXMoveRotateWaveBehaviour*>(CreateBehaviourByName(owner, "TXMoveRotateWaveBehaviour"));
}

// A path of key-built nodes at the given x, all at one speed.
void AddPathByKeys(TXMoveRotateWaveBehaviour& wave, std::vector<float> xs, float speed) {
  wave.SetStringProperty("AddPath", "");
  // AddPath appends, so the new path has the last index. The keys are built from it: "[1,0]" is
  // node 0 of path 1.
  const std::string path = std::to_string(wave.GetIntProperty("PathCount") - 1);
  for (size_t j = 0; j < xs.size(); ++j) {
    wave.SetStringProperty("PathsAddNode[" + path + "]", "");
    const std::string at = "[" + path + "," + std::to_string(j) + "]";
    wave.SetFloatProperty("PathsNodesX" + at, xs[j]);
    wave.SetFloatProperty("PathsNodesSpeed" + at, speed);
  }
}

// Steps the owner's behaviours to an absolute time; the 0.1 is a fixed step length.
void At(TKRTBaseSceneObject& owner, double time) { owner.GetBehaviours().ProgressBehaviours({0.1, time}); }

TEST(MoveRotateWave, TheWaveMovesOnlyTheDrawingAndTurnsFollowTheClock) {
  RegisterBehaviourTableClasses();
  TKRTBaseSceneObject owner;
  owner.Position().SetPoint(1, 2, 3);
  TXMoveRotateWaveBehaviour* wave = Wave(owner);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->Name(), "MoveRotateWaveBehaviour");
  wave->SetFloatProperty("WavingAmpY", 2);
  wave->SetFloatProperty("WavingFreqY", 1);
  wave->SetFloatProperty("WaveTimeY", 3.14159265f);
  // With frequency 1 the lift is 2 x sin(pi x time): 2 at time 0.5 and 0 at time 2.
  wave->SetStringProperty("WaveSinCosY", "wscSin");
  // 90 degrees for each second of the clock, so time 2 gives 180.
  wave->SetFloatProperty("TurnAngle", 90);
  // The path starts at x = 0 while the owner stands at x = 1, so any pull from the path would show
  // in x.
  AddPathByKeys(*wave, {0, 10}, 1);
  wave->SetIntProperty("ActivePathIndex", 0);
  wave->SetStringProperty("StartPathTravel", "");
  ASSERT_TRUE(wave->GetBoolProperty("PathsInTravel"));

  // Created disabled: nothing moves, the path does not advance.
  const TMat4f before = owner.GetAbsoluteMatrix();
  At(owner, 0.5);
  EXPECT_EQ(owner.GetAbsoluteMatrix()[3].y, before[3].y);
  EXPECT_EQ(owner.TurnAngle(), 0);
  EXPECT_EQ(wave->GetFloatProperty("StartTime"), 0) << "the travel's clock has not started";

  wave->SetBoolProperty("Enabled", true);
  // Keeps the travel from placing the owner, which is why x stays at 1 below although the path is
  // running.
  wave->SetStringProperty("MovementPathPosition", "mppNone");
  At(owner, 0.5);
  EXPECT_NEAR(owner.GetAbsoluteMatrix()[3].y, 4, 1e-5) << "drawn about 2 higher";
  EXPECT_EQ(owner.GetAbsoluteMatrix()[3].x, 1);
  EXPECT_EQ(owner.Position().Y(), 2) << "Position itself stays";
  EXPECT_EQ(wave->GetFloatProperty("StartTime"), 0.5f);
  // The lift is worked out afresh from the clock in each step. Had the earlier 2 been kept, y
  // would be 4 here and not 2.
  At(owner, 2);
  EXPECT_FLOAT_EQ(owner.TurnAngle(), 180);
  EXPECT_NEAR(owner.GetAbsoluteMatrix()[3].y, 2, 1e-5) << "sin(2 pi) : no lift, and none accumulated";
  // The offset is added to the clock: (2 + 1) x 90 = 270, which is the same turn as -90. The time
  // is again 2, so the angle is set and not added to the 180 from before.
  wave->SetFloatProperty("OffsetTime", 1);
  At(owner, 2);
  EXPECT_FLOAT_EQ(owner.TurnAngle(), -90) << "270, normalised";
}

TEST(MoveRotateWave, PathsAndNodesAreBuiltAndDrivenByKeys) {
  RegisterBehaviourTableClasses();
  TKRTBaseSceneObject owner;
  TXMoveRotateWaveBehaviour* wave = Wave(owner);
  wave->SetStringProperty("PathsAddNode", "");
  EXPECT_EQ(wave->GetIntProperty("PathCount"), 0) << "no path to add to";
  wave->SetStringProperty("AddPath", "");
  wave->SetStringProperty("PathsAddNode", "");
  wave->SetStringProperty("PathsAddNode[0]", "");
  // The bare key and the one with [0] both reached path 0, so it has two nodes.
  EXPECT_EQ(wave->GetIntProperty("PathsNodeCount[0]"), 2);
  wave->SetFloatProperty("PathsNodesSpeed[0,1]", 4);
  EXPECT_EQ(wave->Path(0)->Node(1)->Speed, 4);
  EXPECT_EQ(wave->Path(0)->Node(0)->Speed, 0);
  EXPECT_EQ(wave->GetFloatProperty("PathsNodesSpeed[0,1]"), 4);
  // Separate brackets address the same node as "[0,1]".
  wave->SetFloatProperty("PathsNodesTurnAngle[0][1]", 45);
  EXPECT_EQ(wave->Path(0)->Node(1)->TurnAngle(), 45);
  // There is no path 3, and path 0 has no node 9. Both writes are dropped without creating
  // anything.
  wave->SetFloatProperty("PathsNodesX[3,0]", 4);
  wave->SetFloatProperty("PathsNodesX[0,9]", 4);
  EXPECT_EQ(wave->GetFloatProperty("PathsNodesX[0,9]"), 0) << "indices outside the lists do nothing";

  wave->SetStringProperty("PathsName[0]", "Patrol");
  // The name is matched without regard to case and read back in the table's own spelling. The read
  // below leaves out the index and gets path 0.
  wave->SetStringProperty("PathsPathSplineMode[0]", "LSMLOOP");
  std::string text;
  wave->GetStringProperty("PathsPathSplineMode", text);
  EXPECT_EQ(text, "lsmLoop");
  wave->SetStringProperty("MovementPathRotate", "nonsense");
  wave->GetStringProperty("MovementPathRotate", text);
  EXPECT_EQ(text, "mprNone") << "a name outside the table keeps the value";
  wave->SetBoolProperty("PathsLooped[0]", true);
  EXPECT_TRUE(wave->GetBoolProperty("PathsLooped"));

  // Node stepping and deletion by key.
  EXPECT_EQ(wave->GetIntProperty("PathsNextNode[0]"), 0);
  // Reading this key is itself a command: each read moves the current node and answers with its
  // new index, so the order of these lines matters.
  EXPECT_EQ(wave->GetIntProperty("PathsNextNode[0]"), 1);
  EXPECT_EQ(wave->GetIntProperty("PathsPrevNode[0]"), 0);
  wave->SetStringProperty("PathsDeleteNode[0,1]", "");
  EXPECT_EQ(wave->GetIntProperty("PathsNodeCount[0]"), 1);

  // Commands: a bare DeletePath deletes the active path, an indexed one
  // that path.
  wave->SetStringProperty("AddPath", "");
  wave->SetStringProperty("AddPath", "");
  // Three paths exist now and the last is made active. Deleting it leaves two, and the index falls
  // back to 1.
  wave->SetIntProperty("ActivePathIndex", 2);
  wave->SetStringProperty("DeletePath", "");
  EXPECT_EQ(wave->GetIntProperty("PathCount"), 2);
  EXPECT_EQ(wave->GetIntProperty("ActivePathIndex"), 1);
  wave->SetStringProperty("DeletePath[0]", "");
  EXPECT_EQ(wave->GetIntProperty("PathCount"), 1);
  wave->GetStringProperty("PathsName[0]", text);
  // Path 0, named Patrol, is gone and an unnamed one has moved into its place.
  EXPECT_EQ(text, "");
  EXPECT_EQ(wave->GetIntProperty("FirstPath"), 0);
  wave->SetStringProperty("ClearPaths", "");
  EXPECT_EQ(wave->GetIntProperty("PathCount"), 0);
  EXPECT_EQ(wave->GetIntProperty("ActivePathIndex"), -1);
}

TEST(MoveRotateWave, ATreeNodeBuildsPathsAndAMissingNodeKeyCopiesTheNodeBefore) {
  RegisterBehaviourTableClasses();
  TKRTBaseSceneObject owner;
  TXMoveRotateWaveBehaviour* wave = Wave(owner);
  wave->SetStringProperty("AddPath", "");  // a node describes the whole list
  TTreeDoc doc(R"(section.begin
   Enabled = True
   WaveSinCosZ = wsccos
   Paths : struct.begin
      [*] : struct.begin
         Name = Round
         Nodes : struct.begin
            [*] : struct.begin
               X = 7
               Z = 2
               Speed = 3
            struct.end
            [*] : struct.begin
               Z = 5
            struct.end
         struct.end
      struct.end
   struct.end
   ActivePathIndex = 0
   StartPathTravel = True
section.end
)");
  ASSERT_TRUE(wave->LoadFromParserStruct(doc.Root()));
  EXPECT_TRUE(wave->Enabled);
  // Index 2 is the z axis, and the lower-case name in the text was still recognised.
  EXPECT_EQ(wave->WaveSinCos[2], wscCos);
  // One path, not two: the list in the text replaced the path added beforehand.
  ASSERT_EQ(wave->PathCount(), 1);
  const TKRTMovementPath& path = *wave->Path(0);
  EXPECT_EQ(path.Name, "Round");
  ASSERT_EQ(path.NodeCount(), 2);
  EXPECT_EQ(path.Node(1)->X(), 7) << "the first node's x";
  EXPECT_EQ(path.Node(1)->Z(), 5);
  // The second node gives only Z, so its speed, like its x, is the first node's.
  EXPECT_EQ(path.Node(1)->Speed, 3);
  EXPECT_EQ(wave->ActivePathIndex(), 0);
  EXPECT_TRUE(path.InTravel()) << "the command key started it";
}

TEST(MoveRotateWave, TheOwnerKeepsTheDrawnPlaceWhenTheBehaviourGoes) {
  RegisterBehaviourTableClasses();
  for (bool force : {true, false}) {
    SCOPED_TRACE(force);
    TKRTBaseSceneObject owner;
    owner.Position().SetPoint(1, 2, 3);
    TXMoveRotateWaveBehaviour* wave = Wave(owner);
    wave->SetBoolProperty("Enabled", true);
    wave->SetBoolProperty("ForceMatrixOnDestroy", force);
    wave->SetFloatProperty("WavingAmpY", 1);  // cos(0) x 1: exactly 1 up
    wave->SetStringProperty("WaveSinCosY", "wscCos");
    At(owner, 3);
    // While the behaviour lives, the lift is in the drawn matrix only, and the position still
    // reads 2.
    EXPECT_EQ(owner.Position().Y(), 2);
    // The wave is the owner's only behaviour, so index 0 is the wave itself.
    owner.GetBehaviours().Delete(0);
    // When forced, the drawn height of 2 + 1 = 3 becomes the position. Otherwise the lift
    // disappears with the behaviour.
    EXPECT_EQ(owner.Position().Y(), force ? 3 : 2);
  }
  // An owner freed with its behaviours is not written to while it goes.
  auto* owner = new TKRTBaseSceneObject();
  TXMoveRotateWaveBehaviour* wave = Wave(*owner);
  // The behaviour is left enabled and in the middle of a travel, so that it has the most to undo
  // when the owner is deleted. There is no value to check afterwards; the test is that the
  // deletion completes.
  wave->SetBoolProperty("Enabled", true);
  AddPathByKeys(*wave, {0, 1}, 1);
  wave->SetIntProperty("ActivePathIndex", 0);
  wave->SetStringProperty("StartPathTravel", "");
  At(*owner, 1);
  delete owner;
}

TEST(MoveRotateWave, ManyWavesSitOnOneOwnerButNotBesideAPlainMovement) {
  RegisterBehaviourTableClasses();
  TKRTBaseSceneObject waving;
  // Several waves may share an owner. The checks after this show that a plain movement and a wave
  // exclude each other in either order, both in CanAdd and when creating by name.
  for (int i = 0; i < 3; ++i) EXPECT_NE(Wave(waving), nullptr) << i;
  EXPECT_FALSE(waving.GetBehaviours().CanAdd(TKRTMovement::StaticItemClass()));
  EXPECT_EQ(CreateBehaviourByName(waving, "TKRTMovement"), nullptr);
  TKRTBaseSceneObject moving;
  EXPECT_NE(CreateBehaviourByName(moving, "TKRTMovement"), nullptr);
  EXPECT_FALSE(moving.GetBehaviours().CanAdd(TXMoveRotateWaveBehaviour::StaticItemClass()));
  EXPECT_EQ(Wave(moving), nullptr);
}

// ---------------------------------------------------------------------------
// States of the owner at the path events

std::vector<std::string> g_states;
// Null except while the last test steps the knight, so WaveDone deletes nothing at other times.
TKRTBehaviours* g_dropFrom = nullptr;  // the "Done" state deletes the behaviour

// The script calls plain functions that can carry no state of their own, so they report through
// the globals above.
extern "C" void ENGINE_SCRIPT_CALL WaveStarted() { g_states.push_back("start"); }
extern "C" void ENGINE_SCRIPT_CALL WaveStopped() { g_states.push_back("stop"); }
extern "C" void ENGINE_SCRIPT_CALL WaveDone() {
  g_states.push_back("done");
  // The count is checked first, because index 0 does not exist in an empty list.
  if (g_dropFrom && g_dropFrom->Count() > 0) g_dropFrom->Delete(0);
}

class MoveRotateWaveStates : public BehaviourProjectTest {};

TEST_F(MoveRotateWaveStates, PathEventsRunTheOwnersStates) {
  // The list is global and would keep entries from an earlier run in the same process.
  g_states.clear();
  TXDMScript& host = DMScriptInstance();
  BindNative(host, "procedure WaveStarted", &WaveStarted);
  BindNative(host, "procedure WaveStopped", &WaveStopped);
  BindNative(host, "procedure WaveDone", &WaveDone);
  TXGameObject* knight = Knight(0, 0, "Runner");
  TXStateMachineProperty* sm = knight->Properties()->StateMachineProperty();
  sm->Enabled = sm->Active = true;
  sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
  // The scripts call the procedures by the names bound above, one for each state.
  sm->GetStateMachine()->AddScriptState("Go", "WaveStarted;");
  sm->GetStateMachine()->AddScriptState("Halt", "WaveStopped;");
  sm->GetStateMachine()->AddScriptState("Done", "WaveDone;");
  TXMoveRotateWaveBehaviour* wave = Wave(*knight);
  ASSERT_NE(wave, nullptr);
  wave->SetStringProperty("OnStatePathTravelStart", "Go");
  wave->SetStringProperty("OnStatePathTravelStop", "Halt");
  wave->SetStringProperty("OnStateAllPathTravelledOver", "Done");
  wave->SetBoolProperty("Enabled", true);
  // Both paths are 2 units long at speed 2, one second each. The second begins where the first
  // ends.
  AddPathByKeys(*wave, {0, 2}, 2);
  AddPathByKeys(*wave, {2, 4}, 2);
  wave->SetIntProperty("ActivePathIndex", 0);
  // Given as a number, the command also sets the start time. The clock runs from 10 at once and
  // does not wait for the first frame.
  wave->SetFloatProperty("StartPathTravel", 10);
  EXPECT_TRUE(wave->GetBoolProperty("PathsInTravel[0]"));
  EXPECT_EQ(wave->GetFloatProperty("StartTime[0]"), 10);
  EXPECT_EQ(wave->GetFloatProperty("EstimateTime[0]"), 1);
  // The last state deletes the behaviour under its own step.
  g_dropFrom = &knight->GetBehaviours();
  // At 10.5 path 0 is halfway. At 11.5 it stops and path 1 starts, and 12.0 gives path 1 its start
  // time. At 13.5 path 1 is over: Halt runs, then Done, which deletes the wave while it is still
  // being stepped.
  for (double t : {10.5, 11.5, 12.0, 13.5}) At(*knight, t);
  g_dropFrom = nullptr;
  EXPECT_EQ(g_states, (std::vector<std::string>{"start", "stop", "start", "stop", "done"}));
  EXPECT_EQ(knight->GetBehaviours().Count(), 0);
  // The knight is still where the step at 12.0 put it, on path 1's first node. A step that went on
  // after the deletion would have written the end position 4.
  EXPECT_FLOAT_EQ(knight->Position().X(), 2) << "the step that freed the behaviour moves nothing";
}

}  // namespace
}  // namespace engine::test
