// The multiple-point ray cast: an owner seated on two axes of two wheels
// over a ground the test's height query gives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "behaviours/ground/raycast.h"
#include "scene/tree/sceneobject.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

std::vector<float> Xyz(const TKRTCoordinates& c) { return {c.X(), c.Y(), c.Z()}; }

// An owner at the origin facing +z with +y up, carrying wheels at (1, 0, 1)
// and (-1, 0, 1) on the first axis and (0, 0, 1), (0, 0, -1) on the second.
struct TVehicle {
  TKRTBaseSceneObject owner;
  TXRayCastBehaviour* behaviour = owner.GetBehaviours().AddNew<TXRayCastBehaviour>();
  TVehicle() {
    behaviour->SetVectorProperty("Axis1WheelLeftPosition", 1, 0, 1);
    behaviour->SetVectorProperty("Axis1WheelRightPosition", -1, 0, 1);
    behaviour->SetVectorProperty("Axis2WheelLeftPosition", 0, 0, 1);
    behaviour->SetVectorProperty("Axis2WheelRightPosition", 0, 0, -1);
    Reset();
  }
  void Reset() {
    owner.Position().SetPoint(0, 0, 0);
    owner.Direction().SetVector(0, 0, 1);
    owner.Up().SetVector(0, 1, 0);
  }
  void Frame() { owner.GetBehaviours().ProgressBehaviours({0.1, 0.1}); }
};

TEST(RayCastBehaviour, SeatsTheOwnerInThePlaneOfItsTwoAxes) {
  TVehicle v;
  v.behaviour->RayCastFunction = [](float, float, float& y) { y = 0; };
  v.Frame();
  EXPECT_EQ(Xyz(v.owner.Position()), std::vector<float>({0, 0, 0.5f}));
  EXPECT_EQ(Xyz(v.owner.Direction()), std::vector<float>({0, 1, 0}));
  EXPECT_EQ(Xyz(v.owner.Up()), std::vector<float>({0, 0, -1}));
  float x, y, z;
  v.behaviour->GetVectorProperty("axis1dir", x, y, z);
  EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 0, 0}));

  // A slope (height = x) tilts the plane; the same input gives the same
  // bits every time.
  v.behaviour->RayCastFunction = [](float x, float, float& y) { y = x; };
  v.Reset();
  v.Frame();
  const std::vector<float> position = Xyz(v.owner.Position()), direction = Xyz(v.owner.Direction()),
                           up = Xyz(v.owner.Up());
  EXPECT_NEAR(direction[0], -std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(direction[1], std::sqrt(0.5f), 1e-6);
  for (int i = 0; i < 3; ++i) {
    v.Reset();
    v.Frame();
    EXPECT_EQ(Xyz(v.owner.Position()), position);
    EXPECT_EQ(Xyz(v.owner.Direction()), direction);
    EXPECT_EQ(Xyz(v.owner.Up()), up);
  }
  // A direction set by key lasts only until the next frame.
  v.behaviour->SetVectorProperty("Axis1Dir", 0, 0, 7);
  v.Reset();
  v.Frame();
  v.behaviour->GetVectorProperty("Axis1Dir", x, y, z);
  EXPECT_NEAR(x, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(y, std::sqrt(0.5f), 1e-6);
}

TEST(RayCastBehaviour, WithoutAQueryOrWithoutAPlaneTheOwnerStays) {
  struct TCase {
    const char* name;
    bool query;
    TVec3f axis2Left, axis2Right;
  } cases[] = {
      {"no height query", false, {0, 0, 1}, {0, 0, -1}},
      {"both wheels of an axis on one ground point", true, {0, 3, 1}, {0, -3, 1}},
      {"parallel axes", true, {1, 0, -1}, {-1, 0, -1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVehicle v;
    if (c.query) v.behaviour->RayCastFunction = [](float, float, float& y) { y = 0; };
    v.behaviour->Axis2.WheelLeft.Position = c.axis2Left;
    v.behaviour->Axis2.WheelRight.Position = c.axis2Right;
    v.owner.Position().SetPoint(2, 3, 4);
    v.Frame();
    EXPECT_EQ(Xyz(v.owner.Position()), std::vector<float>({2, 3, 4}));
    EXPECT_EQ(Xyz(v.owner.Direction()), std::vector<float>({0, 0, 1}));
    EXPECT_EQ(Xyz(v.owner.Up()), std::vector<float>({0, 1, 0}));
  }
  // Seated on flat ground, the second axis's wheels stand one above the
  // other: the next frame finds no axis and keeps the seat.
  TVehicle v;
  v.behaviour->RayCastFunction = [](float, float, float& y) { y = 0; };
  v.Frame();
  v.Frame();
  EXPECT_EQ(Xyz(v.owner.Position()), std::vector<float>({0, 0, 0.5f}));
  EXPECT_EQ(Xyz(v.owner.Direction()), std::vector<float>({0, 1, 0}));
  EXPECT_EQ(Xyz(v.owner.Up()), std::vector<float>({0, 0, -1}));
}

TEST(RayCastBehaviour, RecordsAndCopiesKeepTheWheelsButNotTheQuery) {
  TVehicle v;
  v.behaviour->RayCastFunction = [](float, float, float& y) { y = 0; };
  v.behaviour->SetFloatProperty("Axis2WheelRightStiffness", 3.5f);
  v.behaviour->SetFloatProperty("axis1wheelleftmin", -0.25f);
  v.behaviour->SetVectorProperty("Axis1Dir", 0, 1, 0);
  EXPECT_EQ(v.behaviour->GetFloatProperty("Axis2WheelRightStiffness"), 3.5f);

  // Tree node: wheels back, the axis direction at its default.
  TTreeDoc doc(TreeText(*v.behaviour));
  TKRTBaseSceneObject other;
  auto* loaded = other.GetBehaviours().AddNew<TXRayCastBehaviour>();
  ASSERT_TRUE(loaded->LoadFromParserStruct(doc.Root()));
  EXPECT_EQ(loaded->GetFloatProperty("Axis2WheelRightStiffness"), 3.5f);
  EXPECT_EQ(loaded->GetFloatProperty("Axis1WheelLeftMin"), -0.25f);
  float x, y, z;
  loaded->GetVectorProperty("Axis1WheelRightPosition", x, y, z);
  EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({-1, 0, 1}));
  loaded->GetVectorProperty("Axis1Dir", x, y, z);
  EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({0, 0, 1}));
  EXPECT_EQ(ItemRecord(*loaded), ItemRecord(*v.behaviour));
  // No query came along: the owner stays.
  other.GetBehaviours().ProgressBehaviours({0.1, 0.1});
  EXPECT_EQ(Xyz(other.Position()), std::vector<float>({0, 0, 0}));

  // A copy takes the axis direction, but no query either.
  TKRTBaseSceneObject third;
  auto* copy = third.GetBehaviours().AddNew<TXRayCastBehaviour>();
  copy->Assign(v.behaviour);
  copy->GetVectorProperty("Axis1Dir", x, y, z);
  EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({0, 1, 0}));
  EXPECT_FALSE(copy->RayCastFunction);
  EXPECT_EQ(copy->Name(), "MultipleRayCast");
}

}  // namespace
}  // namespace engine::test
