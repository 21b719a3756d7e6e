// The track point on a real game object whose states are compiled script
// states that note their runs: the plain step along the points with its
// events and modes, the index rules, the record, target rotating and arrow
// flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../objects/gameobject_fixture.h"
#include "movement/track/trackpoint.h"

namespace engine {
namespace {

using namespace engine::test;
using enum TXMovementMode;

// A flat ground at height h.
class FlatGround : public IXGameGround {
 public:
  float GetGroundHeight(float, float) const override { return Height; }
  void GetTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const override {
    t1 = {p.x - 1, Height, p.z - 1}, t2 = {p.x, Height, p.z + 1}, t3 = {p.x + 1, Height, p.z - 1};
  }
  void PlateauTerrain(int32_t, int32_t, bool, int32_t, bool) override {}
  void SmoothTerrain(int32_t, int32_t, bool, int32_t) override {}
  float Height = 0.75f;
};

// The project's clock as game objects see it.
class ClockSite : public IXGameObjectSite {
 public:
  ClockSite() { SetGameObjectSite(this); }
  ~ClockSite() override { SetGameObjectSite(nullptr); }
  double NewTime() const override { return Now; }
  double Now = 0;
};

class GroundPlayer : public FixturePlayer {
 public:
  IXGameGround* GetGround() const override { return const_cast<FlatGround*>(&ground); }
  FlatGround ground;
};

// An object facing +x standing at the origin, with states that note their
// names.
class TrackPointTest : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNoteTestNatives);
    g_scriptNotes.clear();
    object = std::make_unique<TXGameObject>();
    object->SetIsWorldObject(true);
    object->SetPlayer(&player);
    object->SetOwnProperties(std::make_unique<TXProperties>());
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    for (const char* name : {"Idle", "Changed", "Start", "End", "Near", "Collect", "Faced", "Landed", "Ext"})
      sm->GetStateMachine()->AddScriptState(name, std::string("Note('") + name + "');");
    track = new TXMovingTrackPoint(object.get());
    object->SetOwnTrackPoint(track);
    Face({1, 0, 0});
  }
  void TearDown() override {
    object.reset();
    ScriptFolderTest::TearDown();
  }
  // Faces the object along d on the ground.
  void Face(const TVec3f& d) {
    object->Direction().SetVector(0, 1, 0);
    object->Up().SetVector(d.z, 0, -d.x);
    object->VirtualAxesChanged = true;
  }
  TVec3f Facing() const { return object->GetTransformedVirtualDirection(); }
  TVec3f Pos() const { return object->Position().GetAsAffine(); }
  void Points(std::initializer_list<TVec3f> points) {
    track->ClearPoints();
    for (const TVec3f& p : points) track->AddPoint(p);
    track->CurrentPointIndex = 0;
    track->UpdateTargetPosition();
  }

  ClockSite site;
  GroundPlayer player;
  std::unique_ptr<TXGameObject> object;
  TXMovingTrackPoint* track = nullptr;
};

TEST_F(TrackPointTest, DefaultsAndTheTurningCircle) {
  EXPECT_EQ(track->MoveStep, 1);
  EXPECT_EQ(track->MoveStepInterval, 100);
  EXPECT_EQ(track->TurnStep, 10);
  EXPECT_EQ(track->TurnStepInterval, 100);
  EXPECT_NEAR(track->TurningRadius(), 5.7296, 0.001);
  ASSERT_NEAR(Facing().x, 1, 1e-5);
  // A target behind the object inside the turning circle is faced in one
  // step; one far off to the side is turned toward by at most 10 degrees
  // per 100 ms.
  Points({{-2, 0, 1}});
  track->SetMovementMode(mmDoTrackOnce);
  track->LeftoverTime = 0;
  track->Progress(0.01);
  const TVec3f f = Facing();
  const TVec3f want{-2 / std::sqrt(5.0f), 0, 1 / std::sqrt(5.0f)};
  EXPECT_NEAR(f.x, want.x, 1e-4);
  EXPECT_NEAR(f.z, want.z, 1e-4);
  object->Position().SetPoint(0, 0, 0);
  Face({1, 0, 0});
  Points({{0, 0, 40}});
  track->LeftoverTime = 0;
  track->Progress(0.1);
  EXPECT_NEAR(Facing().x, std::cos(10 * 3.14159265f / 180), 1e-4);
  EXPECT_GT(Facing().z, 0);
}

TEST_F(TrackPointTest, ThePlainStepHandsTimeOnAndEndsItsModes) {
  // Three points on a line ahead: 1 unit per 100 ms; a point reached
  // mid-frame hands the rest of the frame on.
  Points({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  track->EpsilonDistance = 0.01f;
  track->SetOnStateEndPointReached("End");
  track->OnStatePointChanged = "Changed";
  track->SetMovementMode(mmDoTrackOnce);
  track->LeftoverTime = 0;
  track->Progress(0.15);
  EXPECT_NEAR(Pos().x, 1.5f, 1e-4);
  EXPECT_EQ(track->CurrentPointIndex, 1);
  EXPECT_EQ(ScriptNoteCount("Changed"), 1);
  track->Progress(0.2);
  EXPECT_NEAR(Pos().x, 3, 1e-4);
  // The third point is the end: the mode ends, the state runs once and the
  // time past the end is kept.
  EXPECT_EQ(track->MovementMode, mmNone);
  EXPECT_EQ(ScriptNoteCount("End"), 1);
  EXPECT_NEAR(track->LeftoverTime, 0.05, 1e-4);
  track->Progress(0.3);
  EXPECT_EQ(ScriptNoteCount("End"), 1);
  EXPECT_NEAR(Pos().x, 3, 1e-4);

  // Bounce: at the end it turns back, at the start forward again (a point
  // straight behind lies outside both turning circles: it turns by its
  // turn step, here a half turn in 100 ms).
  track->TurnStep = 180;
  object->Position().SetPoint(0, 0, 0);
  Face({1, 0, 0});
  Points({{1, 0, 0}, {2, 0, 0}});
  track->SetMovementMode(mmDoTrackListBounceForward);
  track->LeftoverTime = 0;
  track->Progress(0.2);
  EXPECT_EQ(track->MovementMode, mmDoTrackListBounceBackward);
  EXPECT_EQ(track->CurrentPointIndex, 0);
  track->Progress(0.1);
  EXPECT_EQ(track->MovementMode, mmDoTrackListBounceForward);
  EXPECT_EQ(track->CurrentPointIndex, 1);
}

TEST_F(TrackPointTest, LeavingStandAfterAPauseDoesNotJump) {
  // The object last progressed at 2 s and stood; at 30 s it is sent off:
  // the frame's step of 28.1 s counts only the 0.1 s after the switch.
  object->LastProgressTime = 2;
  site.Now = 30;
  Points({{5, 0, 0}});
  track->SetMovementMode(mmDoTrackOnce);
  EXPECT_NEAR(track->LeftoverTime, -28, 1e-4);
  track->Progress(28.1);
  EXPECT_NEAR(Pos().x, 1, 1e-3);
}

TEST_F(TrackPointTest, IndexRules) {
  Points({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  track->OnStatePointChanged = "Changed";
  track->OnStateStartPointReached = "Start";
  track->CurrentPointIndex = 1;
  track->SetCurrentPointIndex(99);
  EXPECT_EQ(track->CurrentPointIndex, 3);
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Changed"}));
  g_scriptNotes.clear();
  track->SetCurrentPointIndex(-5);
  EXPECT_EQ(track->CurrentPointIndex, 0);
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Changed", "Start"}));
  g_scriptNotes.clear();
  track->SetCurrentPointIndex(-5);  // 0 already, but -5 differs
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Changed", "Start"}));
  g_scriptNotes.clear();
  track->SetCurrentPointIndex(0);
  EXPECT_TRUE(g_scriptNotes.empty());

  // The next index in each mode, from the first, a middle and the last.
  const struct {
    TXMovementMode mode;
    int32_t from0, from2, from3;
  } modes[] = {{mmNone, 1, 3, 3},
               {mmDoTrackOnce, 1, 3, 3},
               {mmDoTrackListLoop, 1, 3, 0},
               {mmDoTrackListBounceForward, 1, 3, 0},
               {mmDoTrackListBounceBackward, 3, 1, 2},
               {mmDoTrackPosition, 0, 2, 3}};
  for (const auto& m : modes) {
    track->MovementMode = m.mode;
    const int32_t expected[] = {m.from0, m.from2, m.from3};
    const int32_t from[] = {0, 2, 3};
    for (int k = 0; k < 3; ++k) {
      track->CurrentPointIndex = from[k];
      EXPECT_EQ(track->GetNextPointIndex(), expected[k]) << EnumToName(m.mode) << " from " << from[k];
    }
  }
  track->MovementMode = mmNone;
}

std::string Bytes(TMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size())); }

TEST_F(TrackPointTest, TheRecordRoundTripsAndRefusesShortStreams) {
  Points({{1, 2, 3}, {4, 5, 6}});
  track->SetPointTag(1, 7);
  track->AnimationNameMove = "walk";
  track->SetOnStateEndPointReached("End");
  track->ExtPoint = {9, 8, 7};
  track->TargetRotatingMode = TXTargetRotatingMode::trmToTargetCoordinates;
  track->Fly = true;
  track->ArrowTime = -2;
  track->ArrowSpeed = 12;
  track->PresetSpeed = 0.5f;
  track->RotatingCycles = 3;
  track->LeftoverTime = 0.25f;
  track->PathValue() = 42;
  TMemoryStream s;
  track->WriteToStream(s);
  // Points, 4 + 2 x 12; the strings and fields after them; 2 x 4 tags.
  TXMovingTrackPoint read(nullptr);
  s.SetPosition(0);
  read.ReadFromStream(s);
  EXPECT_EQ(s.Position(), s.Size());
  TMemoryStream again;
  read.WriteToStream(again);
  EXPECT_EQ(Bytes(again), Bytes(s));
  EXPECT_EQ(read.GetPointTag(1), 7);
  EXPECT_EQ(read.OnStateEndPointReached(), "End");
  EXPECT_EQ(read.PathValue(), 42);

  // A zero first marker leaves out the extra point's three fields.
  TMemoryStream noExt;
  {
    TXMovingTrackPoint empty(nullptr);
    TMemoryStream head;
    empty.WriteToStream(head);
    // An empty track point's first marker follows 62 bytes of fields.
    const std::string h = Bytes(head);
    const size_t marker = 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 1 + 4 + 4 + 1 + 5 * 4;
    ASSERT_EQ(h.substr(marker, 4), std::string("\1\0\0\0", 4));
    std::string edited = h.substr(0, marker) + std::string(4, '\0') + h.substr(marker + 4 + 4 + 1 + 12);
    noExt.WriteBuffer(edited.data(), int64_t(edited.size()));
  }
  noExt.SetPosition(0);
  TXMovingTrackPoint fromNoExt(nullptr);
  fromNoExt.ExtPointEnabled = true;
  fromNoExt.ReadFromStream(noExt);
  EXPECT_FALSE(fromNoExt.ExtPointEnabled);
  EXPECT_EQ(noExt.Position(), noExt.Size());

  // An unknown preset reads as none (the fixture has no library).
  EXPECT_EQ(read.CurrentPreset, nullptr);

  // Cut anywhere (at every length short of the whole: inside a number, a
  // text's length or its characters), or with a point count the bytes
  // cannot hold, the record raises EReadError and the track point keeps
  // what it had.
  const std::string all = Bytes(s);
  for (size_t cut = 0; cut < all.size(); ++cut) {
    TMemoryStream part;
    part.WriteBuffer(all.data(), int64_t(cut));
    part.SetPosition(0);
    EXPECT_THROW(read.ReadFromStream(part), EReadError) << cut;
    EXPECT_EQ(read.GetPointCount(), 2);
    EXPECT_EQ(read.PathValue(), 42);
  }
  TMemoryStream huge;
  huge.WriteValue(int32_t(1 << 28));
  huge.WriteBuffer(all.data() + 4, int64_t(all.size() - 4));
  huge.SetPosition(0);
  EXPECT_THROW(read.ReadFromStream(huge), EReadError);
  EXPECT_EQ(read.GetPointCount(), 2);
}

TEST_F(TrackPointTest, TargetRotating) {
  // Already facing: the first frame ends it and raises the state.
  track->OnStateDirectionReached = "Faced";
  track->RotatingTargetDirection = {1, 0, 0};
  track->SetTargetRotatingMode(TXTargetRotatingMode::trmToTargetDirectionVector);
  track->ProgressRotating(0.01);
  EXPECT_EQ(track->TargetRotatingMode, TXTargetRotatingMode::trmNone);
  EXPECT_EQ(ScriptNoteCount("Faced"), 1);
  // A quarter turn takes 900 ms at 10 degrees per 100 ms.
  track->RotatingTargetCoordinates = {0, 0, 5};
  track->SetTargetRotatingMode(TXTargetRotatingMode::trmToTargetCoordinates);
  EXPECT_NEAR(track->RotatingStartAngle, 90, 1e-3);
  for (int i = 0; i < 8; ++i) track->ProgressRotating(0.1);
  EXPECT_EQ(ScriptNoteCount("Faced"), 1);
  track->ProgressRotating(0.15);
  EXPECT_EQ(ScriptNoteCount("Faced"), 2);
  EXPECT_NEAR(Facing().z, 1, 1e-4);
  // TurnStep 0 ends at once.
  track->TurnStep = 0;
  track->RotatingTargetDirection = {-1, 0, 0};
  track->SetTargetRotatingMode(TXTargetRotatingMode::trmToTargetDirectionVector);
  track->ProgressRotating(0.1);
  EXPECT_EQ(ScriptNoteCount("Faced"), 3);
  // A rotating mode stops the track.
  track->TurnStep = 10;
  Points({{5, 0, 0}});
  track->SetMovementMode(mmDoTrackListLoop);
  track->SetTargetRotatingMode(TXTargetRotatingMode::trmToTargetCoordinates);
  EXPECT_EQ(track->MovementMode, mmNone);
}

TEST_F(TrackPointTest, ArrowFlight) {
  const struct {
    bool noRaycast;
    float expectY;
  } cases[] = {{false, 0.75f}, {true, 2.0f}};
  for (const auto& c : cases) {
    track->Fly = true;
    track->ArrowStart = {0, 1, 0};
    track->ArrowTarget = {6, 2, 8};  // ground distance 10
    track->ArrowDirection = {0.6f, 0, 0.8f};
    track->ArrowAngle = 45;
    track->ArrowSpeed = 20;
    track->ArrowSpeedFactor = 1;
    track->ArrowTime = -0.5f;
    track->Options = c.noRaycast ? TXMovingTrackPoint::NoArrowRaycastBit : 0;
    object->Position().SetPoint(0, 1, 0);
    const double tEnd = 10 / (20 * std::cos(3.14159265358979 / 4));  // about 0.707 s
    // Half a second waits for the launch.
    track->ProgressArrow(0.5);
    EXPECT_NEAR(Pos().x, 0, 1e-6);
    // In flight: on the arc.
    track->ProgressArrow(0.3);
    EXPECT_TRUE(track->Fly);
    const double t = 0.3, v = 20 * std::cos(3.14159265358979 / 4);
    EXPECT_NEAR(Pos().x, 0.6 * v * t, 1e-3);
    EXPECT_NEAR(Pos().y, 1 + v * t - 9.8 * t * t / 2, 1e-3);
    // Landed: at the target's x, z on the ground (or the target's height),
    // tilted down by 0.1 to 1.1 before normalising.
    const float before = track->ArrowDirection.y;
    track->ProgressArrow(0.5);
    EXPECT_FALSE(track->Fly);
    EXPECT_NEAR(track->ArrowTime, tEnd, 1e-4);
    EXPECT_FLOAT_EQ(Pos().x, 6);
    EXPECT_FLOAT_EQ(Pos().z, 8);
    EXPECT_FLOAT_EQ(Pos().y, c.expectY);
    const TVec3f d = track->ArrowDirection;
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1, 1e-5);
    const float tilt = before - d.y / std::sqrt(d.x * d.x + d.z * d.z);
    EXPECT_GE(tilt, 0.1f - 1e-4f);
    EXPECT_LT(tilt, 1.1f);
  }
  // No horizontal speed: it lands at once instead of flying for ever.
  track->Fly = true;
  track->ArrowAngle = 90;
  track->ArrowTime = 0;
  track->ProgressArrow(0.1);
  EXPECT_FALSE(track->Fly);
  EXPECT_TRUE(std::isfinite(Pos().x) && std::isfinite(Pos().y));
}

TEST_F(TrackPointTest, AStepIntervalOfZeroCountsAsOneMillisecond) {
  Points({{50, 0, 0}});
  track->MoveStepInterval = 0;
  track->TurnStepInterval = -3;
  track->SetMovementMode(mmDoTrackOnce);
  track->LeftoverTime = 0;
  track->Progress(0.01);  // 10 ms at 1 unit per ms
  EXPECT_NEAR(Pos().x, 10, 1e-3);
  EXPECT_TRUE(std::isfinite(Facing().x));
}

}  // namespace
}  // namespace engine
