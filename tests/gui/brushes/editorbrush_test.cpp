// The editor's transform gizmo without drawing: its frames over the
// selection, the entries it keeps while their objects live, the rings its
// cones and rotation handles are built on, the scoring of picks on rays
// given directly, and the moves and turns of a drag.
#include "gui/brushes/editorbrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"

namespace engine {
namespace {

void ExpectNear(const TVec3f& actual, const TVec3f& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class EditorBrushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    brush = scene.ObjectRoot().CreateChild<TXEditorBrush>();
    // A parent moved and turned a quarter about y: local and absolute
    // frames differ.
    parent = scene.ObjectRoot().CreateChild<TKRTDummyCube>();
    parent->Position().SetPoint(10, 0, 0);
    parent->SetDirection({1, 0, 0, 0});
    first = parent->CreateChild<TKRTDummyCube>();
    first->Position().SetPoint(0, 1, 2);
    second = scene.ObjectRoot().CreateChild<TKRTDummyCube>();
    second->Position().SetPoint(-4, 3, 0);
    second->SetDirection({1, 0, 0, 0});
    second->SetUp({0, 0, 1, 0});
  }
  std::vector<TXBrushFrame> Frames() {
    std::vector<TXBrushFrame> frames;
    int32_t index = 0;
    TXBrushFrame frame;
    while (NextFrameGuard(index, frame)) frames.push_back(frame);
    return frames;
  }
  bool NextFrameGuard(int32_t& index, TXBrushFrame& frame) { return index < 10 && brush->NextFrame(index, frame); }

  TKRTScene scene;
  TXEditorBrush* brush = nullptr;
  TKRTDummyCube *parent = nullptr, *first = nullptr, *second = nullptr;
};

TEST_F(EditorBrushTest, FramesOverTheSelection) {
  const TVec3f firstAt = first->AbsolutePosition().xyz(), secondAt = second->AbsolutePosition().xyz();
  ASSERT_GT(Vec3fDistance(firstAt, {0, 1, 2}), 1) << "the parent carries it elsewhere";
  const TVec3f secondC = Vec3fCross(second->Direction().GetAsAffine(), second->Up().GetAsAffine());
  struct Case {
    const char* name;
    bool common, worldAxes;
    std::vector<TKRTDummyCube*> selected;
    // Per frame: centre, A, B, C.
    std::vector<std::array<TVec3f, 4>> frames;
  };
  const TVec3f x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  const Case cases[] = {
      {"two objects, common frame: world axes at the mean of the absolute positions",
       true,
       false,
       {first, second},
       {{Vec3fScale(Vec3fAdd(firstAt, secondAt), 0.5f), x, y, z}}},
      {"one object: its own up, direction and their cross product",
       true,
       false,
       {second},
       {{secondAt, {0, 0, 1}, {1, 0, 0}, secondC}}},
      {"one object with world axes", true, true, {second}, {{secondAt, x, y, z}}},
      {"no common frame: one frame per object",
       false,
       false,
       {first, second},
       {{firstAt, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}}, {secondAt, {0, 0, 1}, {1, 0, 0}, secondC}}},
      {"nothing selected: no frame", true, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    brush->Clear();
    brush->CommonFrame = c.common;
    brush->WorldAxes = c.worldAxes;
    for (TKRTDummyCube* object : c.selected) brush->AddObject(object);
    const std::vector<TXBrushFrame> frames = Frames();
    ASSERT_EQ(frames.size(), c.frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      ExpectNear(frames[i].Centre, c.frames[i][0]);
      ExpectNear(frames[i].AxisA, c.frames[i][1]);
      ExpectNear(frames[i].AxisB, c.frames[i][2]);
      ExpectNear(frames[i].AxisC, c.frames[i][3]);
      EXPECT_EQ(frames[i].Entry, brush->GetItem(c.common ? 0 : int32_t(i)));
    }
  }
  // The common box holds both objects' boxes (unit cubes round their
  // absolute positions).
  brush->Clear();
  brush->CommonFrame = true;
  brush->AddObject(first);
  brush->AddObject(second);
  const std::vector<TXBrushFrame> frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  TVec3f lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const TVector4f& corner : frames[0].Box)
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], corner[a]), hi[a] = std::max(hi[a], corner[a]);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(lo[a], std::min(firstAt[a], secondAt[a]) - 0.5f, 1e-4f);
    EXPECT_NEAR(hi[a], std::max(firstAt[a], secondAt[a]) + 0.5f, 1e-4f);
  }
}

TEST_F(EditorBrushTest, EntriesLastAsLongAsTheirObjects) {
  brush->AddObject(nullptr);
  brush->AddObject(first);
  brush->AddObject(first);
  brush->AddObject(second);
  ASSERT_EQ(brush->Count(), 2) << "nil and a second add of the same object add nothing";
  EXPECT_EQ(brush->IndexOfObject(second), 1);
  EXPECT_EQ(brush->GetItem(2), nullptr);
  EXPECT_EQ(brush->GetItem(-1), nullptr);

  // A pick of the first object's frame, then the object goes.
  brush->CommonFrame = false;
  TXEditorBrushPick pick;
  pick.PickMode = 1;
  pick.PickObject = brush->GetItem(0);
  brush->BeginDrag(pick);
  delete first;
  first = nullptr;
  ASSERT_EQ(brush->Count(), 1);
  EXPECT_EQ(brush->GetItem(0)->Target, second);
  EXPECT_EQ(Frames().size(), 1u);
  // The copied pick still names the freed entry: the drag moves nothing.
  const TVec3f secondAt = second->AbsolutePosition().xyz();
  brush->MoveTo(pick, {5, 5, 5});
  ExpectNear(second->AbsolutePosition().xyz(), secondAt);
  // Cleared entries stop listening: freeing the object afterwards is quiet.
  brush->Clear();
  delete second;
  second = nullptr;
  EXPECT_EQ(brush->Count(), 0);
}

TEST(EditorBrushRings, ConesAndRingsAreBuiltAroundAPerpendicularOfTheAxis) {
  struct Case {
    TVec3f axis, perpendicular;
  };
  // axis x (1, 0, 0), or axis x (0, 1, 0) when that has no length.
  const Case cases[] = {{{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, -1}}, {{0, 0, 2}, {0, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis.x + 10 * c.axis.y + 100 * c.axis.z);
    ExpectNear(TXEditorBrush::PerpendicularOf(c.axis), c.perpendicular);
    const TVec3f centre{1, 2, 3};
    std::vector<TVec3f> ring;
    TXEditorBrush::RingPoints(centre, c.axis, 0.4f, 32, ring);
    ASSERT_EQ(ring.size(), 33u);
    ExpectNear(ring.front(), Vec3fAddScaled(centre, c.perpendicular, 0.4f));
    ExpectNear(ring.back(), ring.front());
    const TVec3f unit = Vec3fNormalize(c.axis);
    for (const TVec3f& p : ring) {
      const TVec3f d = Vec3fSub(p, centre);
      EXPECT_NEAR(Vec3fDot(d, unit), 0, 1e-5f) << "in the plane across the axis";
      EXPECT_NEAR(Vec3fLength(d), 0.4f, 1e-5f);
    }
    // Neighbours a sixteenth of a turn apart.
    EXPECT_NEAR(Vec3fDistance(ring[0], ring[1]), 2 * 0.4f * std::sin(3.14159265f / 32), 1e-5f);
  }
}

// Rays given directly, with values exact in binary so that equal scores
// are equal: which handle wins.
TEST_F(EditorBrushTest, TheHitNearestTheCentreWinsAndTiesKeepTheEarlierCandidate) {
  brush->AddObject(scene.ObjectRoot().CreateChild<TKRTDummyCube>());
  brush->AddObject(scene.ObjectRoot().CreateChild<TKRTDummyCube>());  // two at the origin: world axes
  brush->AxisLength = 0.5f;
  struct Case {
    const char* name;
    uint8_t mode;
    TVec3f origin, direction;
    uint8_t pickMode, axes;
    TVec3f point;
  };
  const Case cases[] = {
      {"through both tips A and B: equal scores, A first", 1, {1, -0.5f, 0}, {-1, 1, 0}, 1, 1, {0.5f, 0, 0}},
      {"the same line the other way", 1, {-0.5f, 1, 0}, {1, -1, 0}, 1, 1, {0.5f, 0, 0}},
      {"near tip C and through plane AB: the plane is nearer",
       1,
       {0.0625f, 0.0625f, 5},
       {0, 0, -1},
       1,
       3,
       {0.0625f, 0.0625f, 0}},
      {"through the centre: a plane scores 0 before the centre does", 1, {0, 0, 5}, {0, 0, -1}, 1, 3, {0, 0, 0}},
      {"beside the centre, outside the planes' circles",
       1,
       {-0.015625f, -0.015625f, 5},
       {0, 0, -1},
       1,
       7,
       {-0.015625f, -0.015625f, 0}},
      {"scale boxes: along the axis of C through its tip", 3, {0, 0, 5}, {0, 0, -1}, 3, 4, {0, 0, 0.5f}},
      {"scale boxes: across tip B", 3, {0.03125f, 0.5f, 5}, {0, 0, -1}, 3, 2, {0.03125f, 0.5f, 0}},
      {"rings: across ring A only", 2, {5, 0.3f, 0.4f}, {-1, 0, 0}, 2, 1, {0, 0.3f, 0.4f}},
      {"rings: inside ring A by more than 0.02", 2, {5, 0.285f, 0.38f}, {-1, 0, 0}, 0, 0, {}},
      {"over tip A but beyond 1.01 x AxisLength from the centre", 1, {0.53f, 0, 5}, {0, 0, -1}, 0, 0, {}},
      {"no mode, no handles", 0, {0, 0, 5}, {0, 0, -1}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    brush->Mode = c.mode;
    brush->RayOrigin = c.origin;
    brush->RayDirection = c.direction;
    brush->PickHandle();
    const TXEditorBrushPick& pick = brush->Pick();
    EXPECT_EQ(pick.PickMode, c.pickMode);
    EXPECT_EQ(pick.PickAxes, c.axes);
    EXPECT_EQ(pick.PickObject, nullptr) << "the common frame names no entry";
    if (c.pickMode) ExpectNear(pick.PickPoint, c.point, 5e-3f);
  }
}

TEST_F(EditorBrushTest, ADragMovesInTheParentsFrameAndTurnsAboutTheOwnOrigin) {
  brush->CommonFrame = false;
  brush->AddObject(first);
  brush->AddObject(second);
  const TVec3f firstAt = first->AbsolutePosition().xyz(), secondAt = second->AbsolutePosition().xyz();
  TXEditorBrushPick pick;
  pick.PickMode = 1;
  pick.PickAxes = 1;
  pick.PickObject = brush->GetItem(0);
  pick.PickCentre = firstAt;
  brush->BeginDrag(pick);
  brush->MoveTo(pick, Vec3fAdd(firstAt, {2, 0, 0}));
  ExpectNear(first->AbsolutePosition().xyz(), Vec3fAdd(firstAt, {2, 0, 0}));
  // Only the picked frame's object moves.
  ExpectNear(second->AbsolutePosition().xyz(), secondAt);
  brush->EndDrag(pick);

  // The common frame moves every entry by the same step.
  pick.PickObject = nullptr;
  pick.PickCentre = {0, 0, 0};
  brush->BeginDrag(pick);
  brush->MoveTo(pick, {0, 0, -1});
  ExpectNear(first->AbsolutePosition().xyz(), Vec3fAdd(firstAt, {2, 0, -1}));
  ExpectNear(second->AbsolutePosition().xyz(), Vec3fAdd(secondAt, {0, 0, -1}));

  // A quarter turn about world y from where the drag began, twice: the
  // second replaces the first.
  const TVec3f before = first->AbsolutePosition().xyz();
  TVector4f startDirection, startUp;
  first->GetAbsoluteDirection(startDirection);
  first->GetAbsoluteUp(startUp);
  pick.PickMode = 2;
  pick.PickAxes = 2;
  brush->BeginDrag(pick);
  for (int i = 0; i < 2; ++i) brush->Rotate(pick, {0, 1, 0}, 3.14159265f / 2);
  TVector4f direction, up;
  first->GetAbsoluteDirection(direction);
  first->GetAbsoluteUp(up);
  ExpectNear(direction.xyz(), Vec3fRotateAround(startDirection.xyz(), {0, 1, 0}, 3.14159265f / 2));
  ExpectNear(up.xyz(), startUp.xyz());
  // It turns about its own origin.
  ExpectNear(first->AbsolutePosition().xyz(), before);
}

}  // namespace
}  // namespace engine
