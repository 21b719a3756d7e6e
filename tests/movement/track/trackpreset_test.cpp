// Preset movement on a real game object with an actor of the animations
// the sample "Walker" preset names (the preset read from the sample game's
// preset file): the start in place, the levels, strafing backward, turning
// in place, the triangular speed profile, the fitted animation speed, a
// deferred preset switch and the record; then group members aligning to a
// moving and a standing flagman, and followers of the flagman.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../objects/gameobject_fixture.h"
#include "../group_fixture.h"
#include "base/classes/classes.h"
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "content/properties/slotproperties.h"
#include "movement/track/trackpoint.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"

namespace engine {
namespace {

using namespace engine::test;
using enum TXMovementMode;

// The frames of the actor's animations (100 ms a frame).
struct TFrames {
  const char* name;
  // Both frame numbers belong to the animation, so "idle" with 0 to 9 has ten frames and lasts one
  // second.
  int32_t start, end;
};
// The ranges follow on from one another without gap or overlap. Tests below set frames by number:
// 10 is the first frame of "walk" and 27 lies two frames before its end at 29, so moving that
// range means changing those numbers too.
constexpr TFrames kWalkerFrames[] = {{"idle", 0, 9},           {"walk", 10, 29},      {"run", 30, 49},
                                     {"walk_start", 50, 59},   {"walk_stop", 60, 69}, {"turn_left", 70, 79},
                                     {"turn_right", 80, 89},   {"step_back", 90, 99}, {"step_left", 100, 109},
                                     {"step_right", 110, 119}, {"run_stop", 120, 129}};

// The project as the objects see it: its clock and its animations library
// with the sample presets.
class PresetSite : public IXGameObjectSite {
 public:
  // Registers the site globally for as long as it lives; the destructor takes it out again, so
  // walkers have to be gone before it is.
  PresetSite() { SetGameObjectSite(this); }
  ~PresetSite() override { SetGameObjectSite(nullptr); }
  // The clock stands still at 0; time passes in these tests through the seconds handed to
  // Progress.
  double NewTime() const override { return 0; }
  TXAnimationsLibrary* AnimationsLibrary() const override { return const_cast<TXAnimationsLibrary*>(&library); }
  // Declared before library, which SetUp gives a pointer to it. Members are destroyed in reverse
  // order, so the library goes first and its pointer does not outlive the presets.
  TXTrackPointLibrary presets;
  TXAnimationsLibrary library;
};

// Animated walkers facing +x, stepping by 20 ms intervals, on the Walker
// preset of the sample game. Base supplies the script folder (and groups).
template <class Base>
class PresetWalkers : public Base {
 protected:
  // Base comes first because the rest builds on its script folder. The note natives are registered
  // before Walker adds any state whose script calls Note.
  void SetUp() override {
    Base::SetUp();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNoteTestNatives);
    g_scriptNotes.clear();
    // The numbers of the preset come from the sample file, so the tests compare against its fields
    // and assert the relations they rely on instead of repeating its values.
    site.presets.LoadFromFile(std::string(ENGINE_SOURCE_DIR) + "/samples/data/animations/trackpoints.txt");
    site.library.TrackPointLibrary = &site.presets;
    walker = site.presets.FindPreset("Walker");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a null
    // preset.
    ASSERT_NE(walker, nullptr);
    ASSERT_EQ(walker->MoveInfoCount(), 3);
    actor.Reference = TActorAnimationReference::aarTransform;
    for (const TFrames& f : kWalkerFrames) {
      TXAnimation* a = actor.Animations()->Add();
      a->Name = f.name;
      a->StartFrame = f.start;
      a->EndFrame = f.end;
    }
    actor.AddVariant();
  }
  void TearDown() override {
    // Destroys the walkers while the site, the actor and what Base set up still exist.
    made.clear();
    Base::TearDown();
  }

  // Makes a walker at (x, 0, z) that is ready for a preset but has neither a preset nor points
  // yet. The fixture's list owns it, so the returned pointer holds until TearDown. Without a
  // player none is set.
  TXGameObject* Walker(float x = 0, float z = 0, IXGamePlayer* player = nullptr) {
    auto object = std::make_unique<TXGameObject>();
    object->SetIsWorldObject(true);
    if (player) object->SetPlayer(player);
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->Properties()->FrameAnimationProperty()->Enabled = true;
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    for (const char* name : {"Idle", "Switched", "End", "AwayNote"})
      sm->GetStateMachine()->AddScriptState(name, std::string("Note('") + name + "');");
    // The walkers share this one actor; the current frame and the speed factor are reached through
    // the ProxyActor of the single object.
    object->SetLODActor(&actor);
    object->Position().SetPoint(x, 0, z);
    // Facing lies across these two vectors: with Direction along +y, an Up of (d.z, 0, -d.x) faces
    // the object along d. For d = (1, 0, 0) that gives (0, 0, -1), hence +x.
    object->Direction().SetVector(0, 1, 0);
    object->Up().SetVector(0, 0, -1);
    object->VirtualAxesChanged = true;
    auto* track = new TXMovingTrackPoint(object.get());
    object->SetOwnTrackPoint(track);
    // Speeds are in units per interval, so with 20 ms a call of Progress(0.02) is exactly one
    // step: a speed of 0.03 moves the walker by 0.03 a frame.
    track->MoveStepInterval = 20;
    track->EpsilonDistance = 0.01f;
    made.push_back(std::move(object));
    return made.back().get();
  }
  static TXMovingTrackPoint& Track(TXGameObject* object) {
    return *dynamic_cast<TXMovingTrackPoint*>(object->TrackPoint());
  }
  // Replaces the way and starts it. The index field is written directly, since
  // SetCurrentPointIndex could run the point states. The mode comes last because setting it
  // already plans the first phase from the points; a preset therefore has to be set before this
  // call.
  static void Walk(TXGameObject* object, std::initializer_list<TVec3f> points) {
    TXMovingTrackPoint& track = Track(object);
    track.ClearPoints();
    for (const TVec3f& p : points) track.AddPoint(p);
    track.CurrentPointIndex = 0;
    track.UpdateTargetPosition();
    track.SetMovementMode(mmDoTrackOnce);
  }
  // The running animation reaches its end frame.
  static void EndOfAnimation(TXGameObject* object) { object->OnEndFrameReachedHandler(object); }
  static TVec3f At(TXGameObject* object) { return object->Position().GetAsAffine(); }
  static TVec3f Facing(TXGameObject* object) { return object->GetTransformedVirtualDirection(); }

  // The first member is destroyed last, so the site outlasts the actor and any walker still in the
  // list.
  PresetSite site;
  TXTrackPointPreset* walker = nullptr;
  TXLODActor actor;
  std::vector<std::unique_ptr<TXGameObject>> made;
};

using PresetTest = PresetWalkers<ScriptFolderTest>;

TEST_F(PresetTest, AStartPlaysInPlaceThenWalksAtTheSlowestLevelAndChangesLevelAtCycleEnds) {
  TXGameObject* knight = Walker();
  TXMovingTrackPoint& track = Track(knight);
  // The wish is far above the first level's speed, yet the walker must not jump to it: the level
  // starts at index 0 and rises by one at an animation end.
  track.SetMoveStep(0.08f);  // it wants to run
  track.SetCurrentPreset(walker);
  Walk(knight, {{3, 0, 0}});
  // Standing still during the start depends on this flag of the preset, so a changed sample file
  // fails here and not in the position checks further down.
  ASSERT_TRUE(walker->ZeroStart);
  EXPECT_EQ(knight->GetAnimationName(), "walk_start");
  EXPECT_EQ(track.PresetPhase, 5);
  // The state within the phase is 0 while the start animation plays and becomes 1 once that
  // animation has ended.
  EXPECT_EQ(track.PresetPhaseState, 0);
  EXPECT_EQ(track.CurrentMoveInfoIndex, 0);
  EXPECT_FLOAT_EQ(track.PresetTargetSpeed, walker->GetMoveInfo(0)->MoveStep) << "from the slowest level";
  // Half a second, or 25 intervals, in which a walking object would clearly have moved.
  for (int frame = 0; frame < 5; ++frame) track.Progress(0.1);
  EXPECT_FLOAT_EQ(At(knight).x, 0) << "no step while the start plays";

  EndOfAnimation(knight);
  EXPECT_EQ(knight->GetAnimationName(), "walk");
  EXPECT_EQ(track.PresetPhaseState, 1);
  // Speeding up by AccelStart per interval to the slowest level's speed;
  // the walk cycle plays at the speed's share of its level.
  const TXTrackPointMoveInfo& stroll = *walker->GetMoveInfo(0);
  ASSERT_GT(stroll.AccelStart, 0);
  float x = 0, speed = 0;
  // Ten frames are ten intervals, so AccelStart must be at least a tenth of the level's MoveStep
  // for the check after the loop to hold.
  for (int frame = 0; frame < 10; ++frame) {
    // A step is cut short at the end of the cycle, as the check with frame 27 shows. Going back to
    // frame 10 before a step keeps that limit out of the speed measurement.
    knight->ProxyActor()->SetCurrentFrame(10);  // far from the cycle's end
    track.Progress(0.02);
    EXPECT_NEAR(track.PresetSpeed, std::min(speed + stroll.AccelStart, stroll.MoveStep), 1e-6f) << frame;
    EXPECT_GT(At(knight).x, x);
    // At half the level's speed the walk plays at a factor of 0.5, unless the level's IntervalMin
    // or IntervalMax bounds it. That keeps the feet in step with the ground.
    EXPECT_NEAR(knight->ProxyActor()->SpeedFactor,
                std::clamp(track.PresetSpeed / stroll.MoveStep, stroll.IntervalMin, stroll.IntervalMax), 1e-5f);
    speed = track.PresetSpeed;
    x = At(knight).x;
  }
  EXPECT_FLOAT_EQ(track.PresetSpeed, stroll.MoveStep);
  EXPECT_EQ(track.CurrentMoveInfoIndex, 0) << "no level change before the cycle ends";

  // Two frames left of the cycle: the frame moves for 0.2 s only.
  knight->ProxyActor()->SetCurrentFrame(27);
  track.Progress(0.5);
  // Two frames of 100 ms are 0.2 s, which is 10 intervals of 20 ms; the whole 0.5 s would have
  // given 25.
  EXPECT_NEAR(At(knight).x - x, stroll.MoveStep * 10, 1e-4f);
  // Using up the cycle's time does not change the level; that takes the end-frame event, which the
  // test raises itself.
  EXPECT_EQ(track.CurrentMoveInfoIndex, 0);
  // Each cycle end moves one level up, until the level holds MoveStep.
  EndOfAnimation(knight);
  EXPECT_EQ(track.CurrentMoveInfoIndex, 1);
  EndOfAnimation(knight);
  EXPECT_EQ(track.CurrentMoveInfoIndex, 2);
  EXPECT_EQ(knight->GetAnimationName(), "run");
  // Index 2 is the last of the three levels, so this end leaves the level alone and the target
  // speed settles at the 0.08 asked for.
  EndOfAnimation(knight);
  EXPECT_FLOAT_EQ(track.PresetTargetSpeed, 0.08f);
}

TEST_F(PresetTest, StrafesBackwardOrTurnsInPlaceByWhereTheTargetLies) {
  struct Case {
    const char* what;
    TVec3f target;
    const char* animation;
    // Exactly one of the two holds in each case: a strafe moves without turning, a turn stays on
    // the spot without moving.
    bool moves, turns;
  };
  ASSERT_GT(walker->StrafeMoveStep, 0);
  // The first two targets lie 0.2 away and have to be within strafing distance, or the walker
  // would turn toward them or walk instead.
  ASSERT_GT(walker->MaxStrafeDist, 0.2f);
  // The target (-1, 0, 2) lies about 116.6 degrees off the +x facing, and (-1, 0, -2) as far to
  // the other side. A larger limit would let the walker set off without turning in place.
  ASSERT_LT(walker->MaxTurnAngle, 116);
  const Case cases[] = {
      {"straight behind, near the end: backward", {-0.2f, 0, 0}, "step_back", true, false},
      {"near the end to the side: sideways", {0, 0, 0.2f}, "step_right", true, false},
      {"far to the side and behind: turns first", {-1, 0, 2}, "turn_left", false, true},
      {"far to the other side", {-1, 0, -2}, "turn_right", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXGameObject* knight = Walker();
    TXMovingTrackPoint& track = Track(knight);
    track.SetCurrentPreset(walker);
    Walk(knight, {c.target});
    EXPECT_EQ(knight->GetAnimationName(), c.animation);
    // Ends as soon as nothing is planned any more; the limit of 100 frames, or 2 s, keeps a
    // movement that never finishes from hanging the test, and the check after the loop then
    // reports it.
    for (int frame = 0; frame < 100 && track.PlannedPhase != 0; ++frame) {
      track.Progress(0.02);
      if (c.moves) {
        EXPECT_NEAR(Facing(knight).x, 1, 1e-5f) << "no turning";
      } else {
        EXPECT_FLOAT_EQ(At(knight).x, 0) << "turning on the spot";
      }
    }
    EXPECT_EQ(track.PlannedPhase, 0);
    if (c.moves) {
      EXPECT_NEAR(At(knight).x, c.target.x, 1e-5f);
      EXPECT_NEAR(At(knight).z, c.target.z, 1e-5f);
      EXPECT_EQ(track.GetMovementMode(), mmNone) << "arrived";
    }
    if (c.turns) {
      const TVec3f f = Facing(knight);
      // Facing is a unit vector, so the target is divided by its length: (-1, 0, 2) has length
      // 2.236 and gives (-0.447, 0, 0.894).
      const float l = std::hypot(c.target.x, c.target.z);
      EXPECT_NEAR(f.x, c.target.x / l, 1e-3f);
      EXPECT_NEAR(f.z, c.target.z / l, 1e-3f);
      // Facing it, the next animation end starts the walk.
      EndOfAnimation(knight);
      EXPECT_EQ(knight->GetAnimationName(), "walk_start");
    }
  }
}

TEST_F(PresetTest, AShortWayHasATriangularSpeedProfile) {
  TXGameObject* knight = Walker();
  TXMovingTrackPoint& track = Track(knight);
  track.SetCurrentPreset(walker);
  // Two points, so the last short way is no strafe.
  Walk(knight, {{0.05f, 0, 0}, {0.1f, 0, 0}});
  EndOfAnimation(knight);  // the start ends
  ASSERT_EQ(track.PresetPhaseState, 1);
  const TXTrackPointMoveInfo& stroll = *walker->GetMoveInfo(0);
  const float a1 = stroll.AccelStart, a2 = stroll.AccelStop, d = 0.1f;
  // Reaching speed v takes a way of v * v / (2 * a1) and braking from it v * v / (2 * a2). If both
  // together are at least d, the walker has to brake before it gets to the level's speed.
  ASSERT_GE(stroll.MoveStep * stroll.MoveStep / (2 * a1) + stroll.MoveStep * stroll.MoveStep / (2 * a2), d)
      << "too short to reach the level's speed and brake again";
  // Solves d = p * p / (2 * a1) + p * p / (2 * a2) for the peak p. With a1 = a2 = 0.01 and d =
  // 0.1, p is about 0.0316, and speeding up and braking take 0.05 each.
  const float peak = std::sqrt(2 * d * a1 * a2 / (a1 + a2));
  float highest = 0;
  for (int frame = 0; frame < 200 && track.GetMovementMode() != mmNone; ++frame) {
    knight->ProxyActor()->SetCurrentFrame(10);
    track.Progress(0.02);
    highest = std::max(highest, track.PresetSpeed);
    ASSERT_TRUE(std::isfinite(track.PresetSpeed) && std::isfinite(At(knight).x));
    // Once stopped, the walker stays in its stop animation until that ends; without this event the
    // mode would not finish and the loop would run to its limit.
    if (track.PlannedPhase == 0) EndOfAnimation(knight);  // stopped: the stop plays out
  }
  // The speed grows in steps of a1, so the highest value seen can miss the exact peak by up to one
  // such step.
  EXPECT_NEAR(highest, peak, a1 + 1e-5f) << "within one interval's acceleration";
  EXPECT_LT(highest, stroll.MoveStep);
  EXPECT_NEAR(At(knight).x, d, track.EpsilonDistance);
  EXPECT_EQ(track.GetMovementMode(), mmNone);
}

TEST_F(PresetTest, AccelerationsAndSpeedsOfZeroNeverGiveNumbersThatAreNot) {
  // A preset file that leaves out the accelerations: the speed changes at
  // once, braking takes no way.
  TXTrackPointPreset* bare = site.presets.AddPreset();
  bare->Name = "Bare";
  bare->MaxMoveStep = 1;
  TXTrackPointMoveInfo* level = bare->AddMoveInfo();
  level->MoveStep = 0.01f;
  // Sorted after the speed is filled in, since index 0 is taken to be the slowest level.
  bare->SortMoveInfos();
  // A wish of 0 has to give finite numbers and nothing more; a wish of 0.01, the level's own
  // speed, also has to arrive. One unit at 0.01 per frame takes 100 frames, well within the 300
  // allowed.
  for (float wanted : {0.0f, 0.01f}) {
    SCOPED_TRACE(wanted);
    TXGameObject* knight = Walker();
    TXMovingTrackPoint& track = Track(knight);
    track.SetMoveStep(wanted);
    track.SetCurrentPreset(bare);
    Walk(knight, {{0.5f, 0, 0}, {1, 0, 0}});
    for (int frame = 0; frame < 300 && track.GetMovementMode() != mmNone; ++frame) {
      // Plays the part of the animation events: frame 0 ends the start at once, and later ends let
      // the phases move on.
      if (frame % 10 == 0) EndOfAnimation(knight);
      track.Progress(0.02);
      ASSERT_TRUE(std::isfinite(track.PresetSpeed) && std::isfinite(At(knight).x) && std::isfinite(At(knight).z));
      ASSERT_TRUE(std::isfinite(knight->ProxyActor()->SpeedFactor));
    }
    if (wanted > 0) {
      EXPECT_NEAR(At(knight).x, 1, track.EpsilonDistance);
    }
  }
}

TEST_F(PresetTest, ADeferredPresetSwitchesAtTheNextAnimationEnd) {
  TXTrackPointPreset* trotter = site.presets.AddPreset();
  trotter->Name = "Trotter";
  trotter->MinMoveStep = 0.01f;
  trotter->MaxMoveStep = 0.1f;
  trotter->AddMoveInfo()->MoveStep = 0.03f;
  trotter->SortMoveInfos();
  TXGameObject* knight = Walker();
  TXMovingTrackPoint& track = Track(knight);
  track.OnStatePresetSwitchReached = "Switched";
  track.SetCurrentPreset(walker);
  Walk(knight, {{3, 0, 0}});
  EndOfAnimation(knight);
  ASSERT_EQ(track.PresetPhase, 5);
  // Unlike SetCurrentPreset, this waits for a running phase: the preset is kept in NewPreset until
  // the next animation end takes it over, clears the field and runs the switch state.
  track.SetNewPreset(trotter);
  EXPECT_EQ(track.CurrentPreset, walker) << "waits while a phase runs";
  EXPECT_EQ(track.NewPreset, trotter);
  EXPECT_TRUE(g_scriptNotes.empty());
  EndOfAnimation(knight);
  EXPECT_EQ(track.CurrentPreset, trotter);
  EXPECT_EQ(track.NewPreset, nullptr);
  EXPECT_EQ(ScriptNoteCount("Switched"), 1);
  EXPECT_EQ(track.CurrentMoveInfoIndex, 0) << "the level carried by its place";

  // Standing, a switch happens at once.
  TXGameObject* other = Walker();
  // This walker was never sent off, so no phase is running that the switch would have to wait for.
  Track(other).SetNewPreset(trotter);
  EXPECT_EQ(Track(other).CurrentPreset, trotter);
}

TEST_F(PresetTest, ARecordWrittenWhileAPresetRunsReadsBackWithIt) {
  TXGameObject* knight = Walker();
  TXMovingTrackPoint& track = Track(knight);
  track.SetMoveStep(0.08f);
  track.SetCurrentPreset(walker);
  Walk(knight, {{3, 0, 0}});
  // The two animation ends with four steps between them take the walker past its start, so the
  // fields compared below come from a walk under way and not from a fresh track point.
  EndOfAnimation(knight);
  for (int frame = 0; frame < 4; ++frame) track.Progress(0.02);
  EndOfAnimation(knight);
  TMemoryStream stream;
  track.WriteToStream(stream);
  // Writing leaves the position at the end of the stream, so it has to go back before reading.
  stream.SetPosition(0);
  TXGameObject* copy = Walker();
  TXMovingTrackPoint& read = Track(copy);
  read.ReadFromStream(stream);
  // The pointers are equal because reading finds the preset in the same library; without a library
  // the record reads back with no preset.
  EXPECT_EQ(read.CurrentPreset, walker);
  EXPECT_EQ(read.CurrentMoveInfoIndex, track.CurrentMoveInfoIndex);
  EXPECT_EQ(read.LastMoveInfoIndex, track.LastMoveInfoIndex);
  EXPECT_EQ(read.PresetPhase, track.PresetPhase);
  EXPECT_EQ(read.PresetPhaseState, track.PresetPhaseState);
  EXPECT_EQ(read.PlannedPhase, track.PlannedPhase);
  EXPECT_FLOAT_EQ(read.PresetSpeed, track.PresetSpeed);
  EXPECT_FLOAT_EQ(read.PresetTargetSpeed, track.PresetTargetSpeed);
  EXPECT_FLOAT_EQ(read.PresetWantedSpeed, track.PresetWantedSpeed);
  EXPECT_FLOAT_EQ(read.MoveDistanceToEnd, track.MoveDistanceToEnd);
  // The copy walks on at its animation ends.
  const float x = At(copy).x;
  // Walk was never called on the copy: its points, mode and phase come from the record alone.
  EndOfAnimation(copy);
  copy->ProxyActor()->SetCurrentFrame(10);
  read.Progress(0.02);
  EXPECT_GT(At(copy).x, x);
}

// ---------------------------------------------------------------------------
// In a group

class PresetGroupTest : public PresetWalkers<GroupsOn<ScriptFolderTest>> {
 protected:
  void SetUp() override {
    // The base has to be set up before NewGroup can make a group.
    PresetWalkers<GroupsOn<ScriptFolderTest>>::SetUp();
    group = NewGroup();
  }
  TXGameObject* Member(float x, float z) {
    TXGameObject* object = Walker(x, z, red);
    group->AddGameObject(object);
    return object;
  }
  TXFormationGroup* group = nullptr;
};

TEST_F(PresetGroupTest, AMemberNeverTakesTheCollectingPointAsReachedByItself) {
  // The same way for a member whose group collects at the first point
  // and for a walker alone.
  group->SetCollectingIndex(2);
  TXGameObject* member = Member(0, 0);
  TXGameObject* alone = Walker(0, 1);
  for (TXGameObject* knight : {member, alone}) {
    TXMovingTrackPoint& track = Track(knight);
    track.SetCurrentPreset(walker);
    const float z = At(knight).z;
    Walk(knight, {{0.5f, 0, z}, {1, 0, z}});
    track.SetPointTag(0, 2);
    // The tag is set after Walk has already planned the way, so the distances are worked out
    // again; otherwise the member would not brake for its first point.
    track.ComputeMoveDistances();
    EndOfAnimation(knight);
    for (int frame = 0; frame < 300; ++frame) {
      knight->ProxyActor()->SetCurrentFrame(10);
      track.Progress(0.02);
    }
  }
  EXPECT_EQ(Track(member).CurrentPointIndex, 0) << "waits at the collecting point for the group";
  EXPECT_NE(Track(member).GetMovementMode(), mmNone);
  EXPECT_LE(At(member).x, 0.5f + 1e-5f);
  EXPECT_GT(At(member).x, 0.4f) << "braked toward the collecting point";
  EXPECT_EQ(Track(alone).GetMovementMode(), mmNone) << "alone it walks on to its end";
  EXPECT_NEAR(At(alone).x, 1, 1e-5f);
}

TEST_F(PresetGroupTest, MembersAlignToAMovingFlagmanAndCatchUpWithAStandingOne) {
  TXGameObject* flagman = Member(0, 0);
  TXGameObject* near = Member(-0.5f, 0.3f);
  TXGameObject* far = Member(-2, -0.3f);
  TXGameObject* straggler = Member(-20, 0.6f);
  group->SetFlagman(flagman);
  group->EnabledAlignToFlagman = true;
  group->SetMinY(0.1f);
  const std::vector<TXGameObject*> all{flagman, near, far, straggler};
  for (TXGameObject* m : all) {
    // All four want the same speed, so the differences found later come from aligning.
    Track(m).SetMoveStep(0.04f);
    Track(m).SetCurrentPreset(walker);
  }
  // Ways of 5, 6, 8 and 50 to the end (and align) point.
  Walk(flagman, {{5, 0, 0}});
  Walk(near, {{5.5f, 0, 0.3f}});
  Walk(far, {{6, 0, -0.3f}});
  Walk(straggler, {{30, 0, 0.6f}});
  for (TXGameObject* m : all) EndOfAnimation(m);
  // The members take turns frame by frame, because a member's speed is worked out from the
  // flagman's current speed and distance.
  for (int frame = 0; frame < 5; ++frame)
    for (TXGameObject* m : all) {
      m->ProxyActor()->SetCurrentFrame(10);
      Track(m).Progress(0.02);
    }
  // Speeds in proportion to the align distances, within the preset bounds.
  const TXMovingTrackPoint& lead = Track(flagman);
  for (TXGameObject* m : {near, far, straggler}) {
    const TXMovingTrackPoint& t = Track(m);
    EXPECT_TRUE(t.AligningToFlagman);
    // Members with different ways should arrive together: with 6 to go against the flagman's 5, a
    // member needs 6/5 of the flagman's speed. The straggler's 50 would need ten times that speed
    // and is held at MaxMoveStep.
    const float want = t.MoveDistanceToAlign * lead.PresetTargetSpeed / lead.MoveDistanceToAlign;
    EXPECT_NEAR(t.MoveStep, std::clamp(want, walker->MinMoveStep, walker->MaxMoveStep), 1e-5f);
  }
  EXPECT_LT(Track(near).MoveStep, Track(far).MoveStep);
  EXPECT_FLOAT_EQ(Track(straggler).MoveStep, walker->MaxMoveStep) << "clamped";
  EXPECT_EQ(group->UnitMinAlign, flagman) << "the shortest way left";
  EXPECT_EQ(group->UnitMaxAlign, straggler) << "the longest";

  // The flagman stops: a member farther than SlowSpeedDist runs, a nearer
  // one walks at its own speed.
  Track(flagman).SetMovementMode(mmNone);
  ASSERT_GT(Track(far).MoveDistanceToAlign, walker->SlowSpeedDist);
  // Gives this member a way of about half SlowSpeedDist, while the far one keeps nearly all of its
  // 8, so the two fall on different sides of the limit.
  Walk(near, {{-0.5f + walker->SlowSpeedDist / 2, 0, 0.3f}});
  for (TXGameObject* m : {near, far}) {
    EndOfAnimation(m);
    m->ProxyActor()->SetCurrentFrame(10);
    Track(m).Progress(0.02);
  }
  EXPECT_FLOAT_EQ(Track(far).MoveStep, walker->MaxMoveStep);
  EXPECT_TRUE(Track(far).AligningToFlagman);
  EXPECT_FALSE(Track(near).AligningToFlagman);
  // Aligning overwrites MoveStep, so the walker's own speed is kept apart in PresetWantedSpeed and
  // comes back from there when aligning ends.
  EXPECT_FLOAT_EQ(Track(near).MoveStep, Track(near).PresetWantedSpeed);
}

TEST_F(PresetGroupTest, FollowersTakeStepAndTurnFromTheirDistanceAndWaitWhileTheFlagmanMoves) {
  TXGameObject* flagman = Member(0, 0);
  group->SetFlagman(flagman);
  TXMovingTrackPoint& lead = Track(flagman);
  lead.AddFollowPoint({-0.5f, 0, 0});  // in the flagman's frame
  struct Case {
    const char* what;
    float range, distance;
    float moveStep, turnStep;
  };
  const Case cases[] = {
      {"near: the smallest step", 1, 0.04f, 0.002f, 1},
      {"between", 1, 0.5f, 0.25f, 1},
      {"far: the largest", 1, 3, 0.5f, 9},
      {"a range of 0: the largest", 0, 0.5f, 0.5f, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXGameObject* follower = Member(0, 0);
    TXMovingTrackPoint& track = Track(follower);
    track.FollowMinMoveStep = 0.002f, track.FollowMaxMoveStep = 0.5f;
    track.FollowMinTurnStep = 1, track.FollowMaxTurnStep = 9;
    track.FollowMoveMaxRange = c.range;
    track.FlagmanIndex = 0;
    const TVec3f point = lead.GetFollowPointAbsolute(0);
    // Placed straight along x from the follow point, so the distance is exactly the one in the
    // table.
    follower->Position().SetPoint(point.x - c.distance, 0, point.z);
    track.SetMovementMode(mmDoTrackPosition);
    // The square of distance over range, then clamped: 0.5 of a range of 1 gives 0.25, which is
    // kept as the move step but raised to 1 as the turn step. A range of 0 cannot be divided by
    // and stands for a huge value, which ends at both maxima.
    const float k = c.range > 0 ? (c.distance / c.range) * (c.distance / c.range) : 1e9f;
    // One millisecond is a twentieth of an interval: enough to work out the steps while hardly
    // changing the distance.
    track.Progress(0.001);
    EXPECT_NEAR(track.MoveStep, std::clamp(k, 0.002f, 0.5f), 1e-5f);
    EXPECT_NEAR(track.TurnStep, std::clamp(k, 1.0f, 9.0f), 1e-4f);
    // The table's literal numbers are checked besides the formula, so a mistake in the formula
    // above cannot hide itself.
    EXPECT_NEAR(track.MoveStep, c.moveStep, 1e-5f);
    EXPECT_NEAR(track.TurnStep, c.turnStep, 1e-4f);
    // Takes the follower out of the group so that the next case starts with the flagman alone; the
    // object itself lives on in the fixture's list.
    group->RemoveGameObject(follower);
  }

  // At its point while the flagman walks: it keeps its mode.
  TXGameObject* follower = Member(0, 0);
  TXMovingTrackPoint& track = Track(follower);
  track.FollowMinMoveStep = 0.005f, track.FollowMaxMoveStep = 0.5f;
  track.FlagmanIndex = 0;
  track.SetOnStateEndPointReached("End");
  const TVec3f point = lead.GetFollowPointAbsolute(0);
  follower->Position().SetPoint(point.x - 0.2f, 0, point.z);
  track.SetMovementMode(mmDoTrackPosition);
  // The flagman gets a moving mode but is not progressed here, so its follow point stays put and
  // what keeps the follower waiting is the mode.
  Walk(flagman, {{5, 0, 0}});
  ASSERT_NE(lead.GetMovementMode(), mmNone);
  for (int frame = 0; frame < 50; ++frame) track.Progress(0.02);
  EXPECT_NEAR(At(follower).x, lead.GetFollowPointAbsolute(0).x, track.EpsilonDistance);
  EXPECT_EQ(track.GetMovementMode(), mmDoTrackPosition);
  EXPECT_TRUE(g_scriptNotes.empty());
  // The flagman stands: at its point the follower stops too.
  lead.SetMovementMode(mmNone);
  for (int frame = 0; frame < 5; ++frame) track.Progress(0.02);
  EXPECT_EQ(track.GetMovementMode(), mmNone);
  // Five frames ran after the flagman stopped, yet the end state ran once, as the first arrival
  // already ended the mode.
  EXPECT_EQ(ScriptNoteCount("End"), 1);
}

}  // namespace
}  // namespace engine
