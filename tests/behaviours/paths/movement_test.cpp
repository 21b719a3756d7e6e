// Movement paths: timing by segment lengths and speeds, chains of paths,
// looping, the index rules of paths and nodes, records under a running
// clock, the shown line in a real scene, and nodes on one spot.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "behaviours/paths/movement.h"
#include "core/exception.h"
#include "scene/tree/scene.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// A path of nodes at the given x (y = z = 0), all at one speed.
TKRTMovementPath* AddPathAlongX(TKRTMovement& movement, std::vector<float> xs, float speed) {
  // An empty list of x values gives a path without nodes, which the record test uses.
  TKRTMovementPath* path = movement.AddPath();
  for (float x : xs) {
    // A new node starts as a copy of the one before it, so x and speed are written for each node
    // while y and z keep their default of 0.
    TKRTPathNode* node = path->AddNode();
    node->SetX(x);
    node->Speed = speed;
  }
  return path;
}

// Each test gets a fresh owner with one movement on it. The three callbacks write into one list,
// so a test can check the order of events across paths as well as their number.
class MovementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBehaviourTableClasses();
    movement = dynamic_cast<TKRTMovement*>(CreateBehaviourByName(owner, "TKRTMovement"));
    ASSERT_NE(movement, nullptr);
    // The path's index is coded into the number: a start of path 2 is recorded as 2 x 10 + 1 = 21,
    // its stop as 22.
    movement->OnPathTravelStart = [this](TKRTMovement*, TKRTMovementPath* p) { events.push_back(Index(p) * 10 + 1); };
    movement->OnPathTravelStop = [this](TKRTMovement*, TKRTMovementPath* p, bool&) {
      events.push_back(Index(p) * 10 + 2);
    };
    movement->OnAllPathTravelledOver = [this](TKRTMovement*) { events.push_back(-1); };
  }
  int Index(const TKRTMovementPath* path) const {
    for (int i = 0; i < movement->PathCount(); ++i)
      if (movement->Path(i) == path) return i;
    // A path that is not in the list would be recorded as -89 or -88, which cannot be mistaken for
    // a real path or for the -1 of the final report.
    return -9;
  }
  // The time is absolute and the step is always given as 0.1, however far the time jumps. The
  // expected positions therefore follow from differences between the times passed here, not from a
  // sum of steps.
  void At(double time) { owner.GetBehaviours().ProgressBehaviours({0.1, time}); }

  TKRTBaseSceneObject owner;
  TKRTMovement* movement = nullptr;
  // 10 x path + 1 for a start, + 2 for a stop; -1 when all are done.
  std::vector<int> events;
};

TEST_F(MovementTest, ATravelIsTimedBySegmentLengthAndSpeedFromItsFirstFrame) {
  // One segment of 10 units at speed 5 takes 10 / 5 = 2 seconds, the estimate checked below.
  TKRTMovementPath* path = AddPathAlongX(*movement, {0, 10}, 5);
  EXPECT_EQ(movement->Name(), "Movement controls");
  movement->FirstPath();
  movement->StartPathTravel();
  ASSERT_TRUE(path->InTravel());
  EXPECT_DOUBLE_EQ(path->EstimateTime(), 2);
  EXPECT_EQ(path->StartTime, 0) << "the first frame starts the clock";

  At(100);
  // Starting the travel only arms it. The first frame supplies the start time, so the owner is
  // still on node 0 here whatever the clock reads.
  EXPECT_EQ(path->StartTime, 100);
  EXPECT_FLOAT_EQ(owner.Position().X(), 0);
  At(101);
  // One second after the start at speed 5.
  EXPECT_FLOAT_EQ(owner.Position().X(), 5);
  EXPECT_TRUE(path->InTravel());
  EXPECT_EQ(events, (std::vector<int>{1}));
  // 2.5 seconds have passed and the travel takes 2. The owner is held on the last node instead of
  // running on to 12.5, and the stop and the final report come in the same frame.
  At(102.5);
  EXPECT_FLOAT_EQ(owner.Position().X(), 10) << "on the last node";
  EXPECT_FALSE(path->InTravel());
  EXPECT_EQ(events, (std::vector<int>{1, 2, -1}));
}

TEST_F(MovementTest, ANodeSlowerThanAHundredthOfAUnitKeepsThePathFromStarting) {
  // The slow node is tried in each place, the last one included, although no segment leaves from
  // it.
  for (int slow = 0; slow < 3; ++slow) {
    SCOPED_TRACE(slow);
    movement->ClearPaths();
    TKRTMovementPath* path = AddPathAlongX(*movement, {0, 10, 20}, 5);
    path->Node(slow)->Speed = 0.005f;
    EXPECT_FALSE(path->CanTravel());
    movement->FirstPath();
    movement->StartPathTravel();
    EXPECT_FALSE(path->InTravel());
    // The magnitude 0.01 lies just on the limit and is accepted, while 0.005 above is below it.
    path->Node(slow)->Speed = -0.01f;
    EXPECT_TRUE(path->CanTravel()) << "the magnitude counts";
  }
  EXPECT_TRUE(events.empty());
}

TEST_F(MovementTest, ChainedPathsRunInTurnAndOnlyTheLastReportsAllDone) {
  // Three paths of 10 units at speed 10, one second each.
  for (int i = 0; i < 3; ++i) AddPathAlongX(*movement, {0, 10}, 10);
  movement->FirstPath();
  movement->StartPathTravel();
  At(10);
  // Path 0 has run for 1.5 seconds and needs 1. It stops and path 1 starts in this frame, but the
  // half second left over is not carried into path 1.
  At(11.5);
  EXPECT_EQ(movement->ActivePathIndex(), 1);
  EXPECT_TRUE(movement->Path(1)->InTravel());
  EXPECT_EQ(movement->Path(1)->StartTime, 0) << "the next path's clock starts at the next frame";
  // This frame gives path 1 its start time of 12, so it is over by 13.5. Path 2 gets its own clock
  // at 14 in the same way.
  At(12);
  At(13.5);
  At(14);
  EXPECT_EQ(events, (std::vector<int>{1, 2, 11, 12, 21}));
  At(15.5);
  EXPECT_EQ(events, (std::vector<int>{1, 2, 11, 12, 21, 22, -1}));
  EXPECT_EQ(movement->ActivePathIndex(), 2);
  At(20);
  EXPECT_EQ(events.size(), 7u) << "nothing travels any more";

  // Without AutoStartNextPath the first path's end is the end.
  events.clear();
  // The active index is still 2 from the first run, so FirstPath is needed to go back to path 0.
  // The list then lacks the -1, because path 0 is not the last path.
  movement->AutoStartNextPath = false;
  movement->FirstPath();
  movement->StartPathTravel();
  At(30);
  At(32);
  EXPECT_EQ(events, (std::vector<int>{1, 2}));
  EXPECT_EQ(movement->ActivePathIndex(), 0);
}

TEST_F(MovementTest, ALoopedPathIsBackOnItsFirstNodeInItsEndFrame) {
  TKRTMovementPath* path = AddPathAlongX(*movement, {0, 10}, 10);
  path->Looped = true;
  movement->FirstPath();
  movement->StartPathTravel();
  At(10);
  At(10.5);
  EXPECT_FLOAT_EQ(owner.Position().X(), 5);
  // 1.2 seconds into a one-second path. The end and the restart share this frame, so the owner is
  // at 0, neither on the end node nor 0.2 seconds into a second round.
  At(11.2);
  EXPECT_FLOAT_EQ(owner.Position().X(), 0) << "the restart prepares a fresh state from node 0";
  EXPECT_TRUE(path->InTravel());
  EXPECT_EQ(path->StartTime, 0);
  At(11.3);
  EXPECT_EQ(path->StartTime, 11.3);
  // Half a second after the new start time of 11.3, again 0.5 x 10 = 5.
  At(11.8);
  EXPECT_FLOAT_EQ(owner.Position().X(), 5);
  // Stopping a looped path restarts it too.
  movement->StopPathTravel();
  EXPECT_TRUE(path->InTravel());
  // The first start, then a stop and a start at 11.2, then another pair from StopPathTravel. The
  // final report is absent, since the path never comes to rest.
  EXPECT_EQ(events, (std::vector<int>{1, 2, 1, 2, 1}));
}

TEST_F(MovementTest, PathIndicesFollowDeletionAndAreHeldWhileTravelling) {
  for (int i = 0; i < 3; ++i) AddPathAlongX(*movement, {0, 10}, 10)->Name = "P" + std::to_string(i);
  movement->LastPath();
  // DeletePath answers with the path that is active afterwards. Path 2 was active, and removing
  // path 1 moves it down to index 1, so the active index follows the same path.
  EXPECT_EQ(movement->DeletePath(1)->Name, "P2");
  EXPECT_EQ(movement->PathCount(), 2);
  EXPECT_EQ(movement->ActivePathIndex(), 1);
  EXPECT_EQ(movement->DeletePath(5), movement->Path(1)) << "an index outside the list deletes nothing";

  movement->FirstPath();
  movement->StartPathTravel();
  movement->SetActivePathIndex(1);
  EXPECT_EQ(movement->ActivePathIndex(), 0) << "held while the active path travels";
  EXPECT_EQ(movement->LastPath(), 1) << "LastPath and FirstPath are not held";
  EXPECT_EQ(movement->FirstPath(), 0);
  movement->StopPathTravel();  // the stop starts the next path
  EXPECT_EQ(movement->ActivePathIndex(), 1);
  // Path 1 is the last one, so this stop starts nothing. With no travel left, SetActivePathIndex
  // takes effect again.
  movement->StopPathTravel();
  // A negative index selects no path, whatever its size, and is stored as -1.
  movement->SetActivePathIndex(-5);
  EXPECT_EQ(movement->ActivePathIndex(), -1);
  EXPECT_EQ(movement->PrevPath(), 0) << "answers 0 while paths exist";
  EXPECT_EQ(movement->ActivePathIndex(), -1);
  // Only indices 0 and 1 exist here, so 7 leaves the index at -1.
  movement->SetActivePathIndex(7);
  EXPECT_EQ(movement->ActivePathIndex(), -1);
  // From -1 the first step goes to path 0. On the last path NextPath stays where it is and does
  // not wrap round.
  EXPECT_EQ(movement->NextPath(), 0);
  EXPECT_EQ(movement->NextPath(), 1);
  EXPECT_EQ(movement->NextPath(), 1);
  movement->SetActivePathIndex(-1);
  EXPECT_EQ(movement->DeletePath(0), nullptr) << "no active path: none afterwards";
  EXPECT_EQ(movement->ActivePathIndex(), -1);
}

TEST_F(MovementTest, NodesAreAddedAsCopiesAndSteppedAndDeletedByIndexRules) {
  TKRTMovementPath* path = movement->AddPath();
  TKRTPathNode* first = path->AddNode();
  // The first node has no predecessor to copy, so it shows the defaults: scale 1 and w 1, the rest
  // 0. Its speed of 0 would keep the path from starting.
  EXPECT_EQ(std::vector<float>({first->X(), first->ScaleX(), first->Position().w, first->Speed}),
            std::vector<float>({0, 1, 1, 0}));
  first->SetX(3), first->SetY(4), first->SetZ(5), first->SetTurnAngle(30);
  first->Speed = 2;
  TKRTPathNode* copy = path->AddNode();
  EXPECT_EQ(std::vector<float>({copy->X(), copy->Y(), copy->Z(), copy->TurnAngle(), copy->Speed}),
            std::vector<float>({3, 4, 5, 30, 2}));
  copy->SetX(6);
  path->AddNode()->SetX(9);

  // Stepping copies the node into the current state.
  EXPECT_EQ(path->NextNode(), 0);
  // The index began at -1, so the first NextNode gave 0. It then climbs to 2 and stays there at
  // the end of the list.
  EXPECT_EQ(path->NextNode(), 1);
  EXPECT_EQ(path->NextNode(), 2);
  EXPECT_EQ(path->NextNode(), 2);
  EXPECT_EQ(path->CurrentState()->X(), 9);
  EXPECT_EQ(path->PrevNode(), 1);
  EXPECT_EQ(path->CurrentState()->X(), 6);
  // There are three nodes, so 7 is refused and the index keeps its value of 1.
  path->SetCurrentNodeIndex(7);
  EXPECT_EQ(path->CurrentNodeIndex(), 1);
  // While travelling the index moves but the state is not copied.
  movement->FirstPath();
  movement->StartPathTravel();
  // Starting a travel puts the index back to -1 and the current state to node 0. PrevNode from -1
  // then answers 0, not something lower.
  EXPECT_EQ(path->CurrentNodeIndex(), -1);
  EXPECT_EQ(path->PrevNode(), 0);
  EXPECT_EQ(path->NextNode(), 1);
  EXPECT_EQ(path->CurrentState()->X(), 3) << "still node 0's copy";
  EXPECT_EQ(path->DeleteNode(0), nullptr) << "nothing is deleted while travelling";
  EXPECT_EQ(path->NodeCount(), 3);
  // The travel has to end before the cases below, because DeleteNode refuses to work during it.
  movement->StopPathTravel();

  struct TCase {
    int nodes, current, deleted, expected;
  };
  // The current index after deleting: the node before when the last went,
  // the one that moved into the place otherwise, -1 with none left or
  // when there was none.
  for (const TCase c :
       {TCase{3, 1, 2, 1}, TCase{3, 2, 1, 1}, TCase{3, 0, 0, 0}, TCase{1, 0, 0, -1}, TCase{3, -1, 1, -1}}) {
    SCOPED_TRACE(testing::Message() << c.nodes << " " << c.current << " " << c.deleted);
    // Each case builds its nodes anew, so nothing is left of the previous case's list or index.
    path->ClearNodes();
    for (int i = 0; i < c.nodes; ++i) path->AddNode()->SetX(float(i));
    path->SetCurrentNodeIndex(c.current);
    TKRTPathNode* now = path->DeleteNode(c.deleted);
    EXPECT_EQ(path->NodeCount(), c.nodes - 1);
    // With a current node, the result is the smaller of the deleted index and the new last index.
    // Deleting 2 of three gives min(2, 1) = 1, deleting 1 gives min(1, 1) = 1, and deleting the
    // only node gives min(0, -1) = -1.
    EXPECT_EQ(path->CurrentNodeIndex(), c.expected);
    EXPECT_EQ(now, c.expected >= 0 ? path->Node(c.expected) : nullptr);
  }
}

TEST_F(MovementTest, NodesOnOneSpotArePassedAtOnce) {
  TKRTMovementPath* path = AddPathAlongX(*movement, {0, 0, 10}, 5);
  movement->FirstPath();
  movement->StartPathTravel();
  // The first segment has no length and adds no time: 0 / 5 + 10 / 5 = 2.
  EXPECT_DOUBLE_EQ(path->EstimateTime(), 2);
  for (double t : {50.0, 50.5, 51.0, 51.5}) {
    At(t);
    // A segment without length invites a division by zero, which would put a NaN into the owner's
    // position.
    ASSERT_TRUE(std::isfinite(owner.Position().X())) << t;
    // The lower bound leaves the spline a little room to swing below 0 around the doubled node.
    EXPECT_GE(owner.Position().X(), -0.5f) << t;
  }
  EXPECT_FLOAT_EQ(owner.Position().X(), path->CurrentState()->X());
  At(52.5);
  EXPECT_FLOAT_EQ(owner.Position().X(), 10);
  EXPECT_FALSE(path->InTravel());

  // A path whose nodes all lie on one spot ends in its first frame.
  movement->ClearPaths();
  path = AddPathAlongX(*movement, {4, 4}, 0.5f);
  movement->FirstPath();
  movement->StartPathTravel();
  At(60);
  EXPECT_FALSE(path->InTravel());
  EXPECT_FLOAT_EQ(owner.Position().X(), 4);
}

TEST_F(MovementTest, ARemovedPathStopsQuietlyAndANodeAddedInTravelCounts) {
  // The first path is looped on purpose: an ordinary stop would restart it, and its removal must
  // not.
  AddPathAlongX(*movement, {0, 10}, 10)->Looped = true;
  AddPathAlongX(*movement, {0, 10}, 10);
  movement->FirstPath();
  movement->StartPathTravel();
  // Drops the start event, so that anything recorded from here on comes from the deletion.
  events.clear();
  movement->DeletePath(0);
  EXPECT_TRUE(events.empty()) << "no report, no restart, nothing follows";
  // The second path has moved into place 0 and is the active one, but it has not been started.
  EXPECT_EQ(movement->ActivePathIndex(), 0);
  TKRTMovementPath* path = movement->Path(0);
  EXPECT_FALSE(path->InTravel());

  // A node added during the travel extends it: its segment is timed by its
  // own length, and the splines run on past their last knot.
  movement->StartPathTravel();
  At(20);
  // The node copies speed 10 from the one before. The path is now 20 units long and takes 2
  // seconds, so at 1.5 seconds the owner is at 15, beyond the old end at 10.
  path->AddNode()->SetX(20);
  At(21.5);
  EXPECT_TRUE(path->InTravel());
  EXPECT_FLOAT_EQ(owner.Position().X(), 15);
  At(22.5);
  EXPECT_FALSE(path->InTravel());
  EXPECT_FLOAT_EQ(owner.Position().X(), 20);
  EXPECT_EQ(events, (std::vector<int>{1, 2, -1}));
}

TEST_F(MovementTest, RecordsRoundTripAndRefuseCountsBeyondTheirBytes) {
  // The three paths cover different shapes of record: one with nodes and options set, one with no
  // nodes, and one with a single untouched node.
  TKRTMovementPath* path = AddPathAlongX(*movement, {0, 10, 30}, 5);
  path->Name = "Round";
  path->Looped = true;
  path->SetPathSplineMode(lsmLoop);
  path->Node(1)->SetPitchAngle(15);
  path->Node(2)->SetScaleY(2);
  AddPathAlongX(*movement, {}, 1);
  movement->AddPath()->AddNode();  // a node of defaults stores no values
  movement->AutoStartNextPath = false;
  movement->LastPath();
  movement->Path(2)->SetCurrentNodeIndex(0);
  const std::string record = ItemRecord(*movement);

  TKRTBaseSceneObject other;
  auto* copy = dynamic_cast<TKRTMovement*>(CreateBehaviourByName(other, "TKRTMovement"));
  ASSERT_NE(copy, nullptr);
  TMemoryStream stream;
  stream.WriteBuffer(record.data(), int64_t(record.size()));
  stream.SetPosition(0);
  TBinaryReader reader(stream);
  copy->LoadItemData(reader);
  // Saving the copy again has to give the same bytes. The getters below add what this comparison
  // cannot show, such as a value that is missing from both records.
  EXPECT_EQ(ItemRecord(*copy), record);
  EXPECT_EQ(copy->PathCount(), 3);
  EXPECT_EQ(copy->Path(0)->PathSplineMode(), lsmLoop);
  EXPECT_EQ(copy->Path(0)->Node(1)->PitchAngle(), 15);
  EXPECT_EQ(copy->ActivePathIndex(), 2);

  // Assign takes the paths and AutoStartNextPath, not the name or index.
  TKRTBaseSceneObject third;
  auto* assigned = dynamic_cast<TKRTMovement*>(CreateBehaviourByName(third, "TKRTMovement"));
  assigned->SetName("Kept");
  assigned->Assign(movement);
  EXPECT_EQ(assigned->Name(), "Kept");
  EXPECT_EQ(assigned->PathCount(), 3);
  EXPECT_EQ(assigned->Path(0)->NodeCount(), 3);
  EXPECT_TRUE(assigned->Path(0)->Looped);
  EXPECT_FALSE(assigned->AutoStartNextPath);
  EXPECT_EQ(assigned->ActivePathIndex(), -1);

  // A path count far beyond the bytes left is refused before anything is
  // made for it.
  TMemoryStream bad;
  TBinaryWriter writer(bad);
  // The qualified call bypasses the virtual override, so only the base class's part is written.
  // The values after it are laid out by hand in the order in which LoadItemData reads them.
  movement->TKRTBehaviour::SaveItemData(writer);  // the common part
  writer.WriteIntValue(0);
  writer.WriteBoolValue(true);
  writer.WriteBoolValue(true);
  writer.WriteIntValue(0);
  // The path count, with no bytes at all behind it.
  writer.WriteIntValue(100000000);
  bad.SetPosition(0);
  TBinaryReader badReader(bad);
  EXPECT_THROW(copy->LoadItemData(badReader), EReadError);
}

// In a project's scene: the clock the records re-base on and the scene root
// the shown line joins.
class MovementSceneTest : public BehaviourProjectTest {
 protected:
  // A frame of the project's clock, in which the object surely steps.
  void FrameOf(TXGameObject& object, double dt) {
    // The clock has to move first, so that the step below is given the new time.
    Frame(dt);
    object.GetBehaviours().ProgressBehaviours(project->Cadencer().GetCurrentProgressTimes());
  }
};

TEST_F(MovementSceneTest, APathRecordReadUnderARunningClockKeepsTheElapsedTravelTime) {
  TXGameObject* knight = Knight(1, 1, "Walker");
  ASSERT_NE(knight->Scene(), nullptr);
  auto* movement = dynamic_cast<TKRTMovement*>(CreateBehaviourByName(*knight, "TKRTMovement"));
  ASSERT_NE(movement, nullptr);
  AddPathAlongX(*movement, {0, 20}, 2);
  movement->FirstPath();
  movement->StartPathTravel();
  // The first of the four frames only sets the start time. The other three add 3 x 0.5 = 1.5
  // seconds, which at speed 2 puts the knight at x = 3.
  for (int i = 0; i < 4; ++i) FrameOf(*knight, 0.5);  // 1.5 s of travel since the first frame
  const TKRTMovementPath& path = *movement->Path(0);
  EXPECT_DOUBLE_EQ(path.CurrentTime - path.StartTime, 1.5);
  EXPECT_FLOAT_EQ(knight->Position().X(), 3);
  const std::string record = ItemRecord(*movement);

  // Five more seconds pass on the project's clock. If the record's times were taken over as they
  // stand, the loaded travel would seem to have run that much longer.
  for (int i = 0; i < 10; ++i) Frame(0.5);  // the game is loaded later
  TXGameObject* loaded = Knight(2, 2, "Loaded");
  auto* copy = dynamic_cast<TKRTMovement*>(CreateBehaviourByName(*loaded, "TKRTMovement"));
  TMemoryStream stream;
  stream.WriteBuffer(record.data(), int64_t(record.size()));
  stream.SetPosition(0);
  TBinaryReader reader(stream);
  copy->LoadItemData(reader);
  const TKRTMovementPath& read = *copy->Path(0);
  EXPECT_TRUE(read.InTravel());
  // The current time is moved to the present clock and the start time with it, so that their
  // difference of 1.5 survives.
  EXPECT_DOUBLE_EQ(read.CurrentTime, project->Cadencer().CurrentTime);
  EXPECT_DOUBLE_EQ(read.CurrentTime - read.StartTime, 1.5);
  // 1.5 + 0.5 = 2 seconds at speed 2 gives x = 4.
  FrameOf(*loaded, 0.5);
  EXPECT_FLOAT_EQ(loaded->Position().X(), 4) << "two seconds into the travel";
}

TEST_F(MovementSceneTest, AShownPathIsALineUnderTheScenesRoot) {
  TXGameObject* knight = Knight(1, 1, "Shown");
  TKRTScene* scene = knight->Scene();
  ASSERT_NE(scene, nullptr);
  // Counted beforehand, because the root may already hold other objects. The later checks compare
  // against this number.
  const int children = scene->ObjectRoot().GetChildCount();
  auto* movement = dynamic_cast<TKRTMovement*>(CreateBehaviourByName(*knight, "TKRTMovement"));
  TKRTMovementPath* path = AddPathAlongX(*movement, {1, 2}, 1);
  path->SetShowPath(true);
  TKRTLines* line = path->ShownLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Parent(), &scene->ObjectRoot());
  EXPECT_EQ(scene->ObjectRoot().GetChildCount(), children + 1);
  EXPECT_EQ(line->SplineMode(), lsmCubicSpline);
  ASSERT_EQ(line->Nodes().Count(), 2);
  EXPECT_EQ(line->Nodes().Items(1)->X(), 2);

  // The line follows the nodes and the mode.
  path->AddNode()->SetZ(-3);
  ASSERT_EQ(line->Nodes().Count(), 3);
  // The new node copies x = 2 from its predecessor and changes only z. The line picks up both the
  // added node and the later change to it.
  EXPECT_EQ(line->Nodes().Items(2)->Z(), -3);
  path->SetPathSplineMode(lsmSegments);
  EXPECT_EQ(line->SplineMode(), lsmSegments);
  path->SetShowPath(false);
  EXPECT_EQ(path->ShownLine(), nullptr);
  EXPECT_EQ(scene->ObjectRoot().GetChildCount(), children);

  // The line goes with the path, and a path outlives a line its scene freed.
  path->SetShowPath(true);
  EXPECT_EQ(scene->ObjectRoot().GetChildCount(), children + 1);
  movement->DeletePath(0);
  EXPECT_EQ(scene->ObjectRoot().GetChildCount(), children);
  path = AddPathAlongX(*movement, {1, 2}, 1);
  path->SetShowPath(true);
  // The line is deleted behind the path's back. The path has to forget it, or the AddNode and
  // SetShowPath calls below would reach freed memory.
  delete path->ShownLine();
  EXPECT_EQ(path->ShownLine(), nullptr);
  path->AddNode();
  path->SetShowPath(false);
}

}  // namespace
}  // namespace engine::test
