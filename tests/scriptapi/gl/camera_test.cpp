// The sample map drawn offscreen while scripts steer the main camera: the
// view's ground quadrangle of the frame last drawn, a named view glided
// into, and a camera track flown.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "base/maths/vectorgeometry.h"
#include "project/camera/cameralist.h"
#include "project/project.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

class FlownCamera : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::SampleObjects::SetUp();
    list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    project->Viewer().SetWidth(160);
    project->Viewer().SetHeight(120);
  }
  // Frames of dt seconds, each drawn, for seconds in all.
  void Fly(double seconds, double dt = 1.0 / 30) {
    for (double t = 0; t < seconds - 1e-9; t += dt) {
      Frame(dt);
      project->Viewer().Render();
    }
  }
  std::vector<float> Numbers(const std::string& text) {
    std::vector<float> numbers;
    for (const std::string& line : Lines(text)) numbers.push_back(std::stof(line));
    return numbers;
  }
  TVec3f Eye() { return list->Camera()->AbsolutePosition().xyz(); }
  TVec3f Target() const { return list->Position().GetAsAffine(); }

  TXCameraList* list = nullptr;
};

void ExpectNear(const TVec3f& v, const TVec3f& expected, float tolerance, const char* what) {
  EXPECT_NEAR(v.x, expected.x, tolerance) << what;
  EXPECT_NEAR(v.y, expected.y, tolerance) << what;
  EXPECT_NEAR(v.z, expected.z, tolerance) << what;
}

TEST_F(FlownCamera, TheFrustumQuadrangleIsTheGroundTheLastFrameSaw) {
  const std::string read =
      "var x0, y0, z0, x1, y1, z1, x2, y2, z2, x3, y3, z3: Float;"
      "GetCameraFrustumQuadrangle(x0, y0, z0, x1, y1, z1, x2, y2, z2, x3, y3, z3);"
      "ConsoleWriteln(FloatToStr(x0)); ConsoleWriteln(FloatToStr(y0)); ConsoleWriteln(FloatToStr(z0));"
      "ConsoleWriteln(FloatToStr(x1)); ConsoleWriteln(FloatToStr(y1)); ConsoleWriteln(FloatToStr(z1));"
      "ConsoleWriteln(FloatToStr(x2)); ConsoleWriteln(FloatToStr(y2)); ConsoleWriteln(FloatToStr(z2));"
      "ConsoleWriteln(FloatToStr(x3)); ConsoleWriteln(FloatToStr(y3)); ConsoleWriteln(FloatToStr(z3));";
  TXSpacePartition* space = project->SpacePartition();
  ASSERT_NE(space, nullptr);
  list->Camera()->EnableProgress = false;
  std::vector<float> previous;
  for (TVec3f target : {TVec3f{0, 0, 0}, TVec3f{12, 0, -8}}) {
    list->Position().SetAsAffine(target);
    list->Camera()->Position().SetAsAffine({0, 14, 10});
    project->Viewer().Render();
    const std::vector<float> v = Numbers(read);
    ASSERT_EQ(v.size(), 12u);
    const TQuadCorners& quad = space->ViewQuad();
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(v[size_t(i)], quad[size_t(i / 3)][i % 3]) << i;
    // A real footprint around the target, not the empty quad.
    float minX = v[0], maxX = v[0], minZ = v[2], maxZ = v[2];
    for (int i = 1; i < 4; ++i) {
      minX = std::min(minX, v[size_t(i * 3)]), maxX = std::max(maxX, v[size_t(i * 3)]);
      minZ = std::min(minZ, v[size_t(i * 3 + 2)]), maxZ = std::max(maxZ, v[size_t(i * 3 + 2)]);
    }
    EXPECT_GT(maxX - minX, 1) << "target " << target.x;
    EXPECT_LT(minX, target.x);
    EXPECT_GT(maxX, target.x);
    EXPECT_NE(v, previous) << "follows the frame";
    previous = v;
  }
}

// A state of the farm makes a view with CameraInfoSaveWithProperties and
// loads it smoothly; after SmoothingTime of drawn frames the camera's eye
// and target are the view's.
TEST_F(FlownCamera, AViewLoadedSmoothlyIsReachedAfterTheSmoothingTime) {
  AddState(farm, "ShowRidge",
           "AddCameraInfo('Ridge');"
           "CameraInfoSaveWithProperties('Ridge', 6, 1.5, -4, 6, 16, 10);"
           "SetCameraInfoSmoothingChange(True); SetCameraInfoSmoothingTime(1500);"
           "CameraInfoLoadToCurrentView('Ridge');");
  Fly(0.5);
  farm->GetStateMachine()->ExecuteStateByName("ShowRidge");
  EXPECT_TRUE(list->Camera()->MoveToPosition());
  Fly(0.75);
  EXPECT_GT(Vec3fDistance(Target(), {6, 1.5f, -4}), 0.1f) << "half way";
  Fly(0.75);
  EXPECT_FALSE(list->Camera()->MoveToPosition());
  ExpectNear(Target(), {6, 1.5f, -4}, 0.01f, "target");
  ExpectNear(Eye(), {6, 16, 10}, 0.01f, "eye");
}

// A three-point track with a 2 s move time, the list enabled: after 2 s of
// drawn frames the target stands at the last point.
TEST_F(FlownCamera, ATrackFlownForItsMoveTimeBringsTheTargetToItsLastPoint) {
  // The points stand where the camera itself would hold the target: its
  // target height above the ground.
  auto point = [&](float x, float z) {
    float ground = 0;
    project->TerrainHeightAt(ground, x, z);
    return TVec3f{x, ground + list->Camera()->HeightTarget, z};
  };
  const TVec3f last = point(8, -2);
  auto text = [](const TVec3f& p) {
    return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ", 0, 12, 10";
  };
  const std::vector<std::string> lines = Lines(
      "var t: Integer;"
      "CameraTrackListClear; t := AddCameraTrack();"
      "AddCameraTrackPoint('defname', " +
      text(point(-6, 6)) +
      ");"
      "AddCameraTrackPoint('defname', " +
      text(point(0, 0)) +
      ");"
      "AddCameraTrackPoint('defname', " +
      text(last) +
      ");"
      "SetCameraTrackSmoothMoveTime('defname', 2);"
      "SetCameraTrackMovementMode('defname', 'mmDoTrackOnce');"
      "SetCameraCurrentTrackIndex(t); SetCameraTrackListEnable(True);"
      "ConsoleWriteln(FloatToStr(GetCameraTrackSmoothMoveTime('defname')));");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(std::stof(lines[0]), 2, 1e-3f);
  Fly(1);
  const TVec3f halfWay = Target();
  EXPECT_GT(Vec3fDistance(halfWay, last), 1) << "still under way";
  Fly(1);
  ExpectNear(Target(), last, 0.05f, "the last point");
  // Done once the travel passes the end: the track stands still.
  Fly(2.0 / 30);
  EXPECT_EQ(Line("GetCameraTrackMovementMode('defname')"), "mmNone") << "flown once";
}

}  // namespace
