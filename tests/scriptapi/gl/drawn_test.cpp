// What scripts read of the last drawn frame: the sample map drawn into an
// offscreen viewer, and the volume-clipped test of the objects in and out
// of view.
#include <gtest/gtest.h>

#include <string>

#include "../sample_objects.h"
#include "objects/gameobject.h"
#include "project/camera/cameralist.h"
#include "project/project.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

namespace {

class DrawnSampleObjects : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  // The camera looks down at 45 degrees at the object, in the middle of a
  // small view, and one frame is drawn.
  void DrawLookingAt(TXGameObject* object) {
    auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    list->Camera()->EnableProgress = false;
    project->Viewer().SetWidth(160);
    project->Viewer().SetHeight(120);
    const TVec3f p = object->AbsolutePosition().xyz();
    list->Position().SetPoint(p.x, p.y, p.z);
    list->Camera()->Position().SetAsAffine({0, 12, 12});
    project->Viewer().Render();
  }
  std::string Clipped(TXGameObject* object) {
    return Line("BoolToStr(GetGameObjectIsVolumeClippedByHandle(" + H(object) + "))");
  }
};

TEST_F(DrawnSampleObjects, ObjectsDrawnInTheLastPassAreVolumeClipped) {
  const std::string yes = Line("BoolToStr(True)"), no = Line("BoolToStr(False)");
  DrawLookingAt(archer);
  EXPECT_EQ(Clipped(archer), yes) << "drawn in the last pass";
  // The ranger stands in Sylva's camp, out of this small view.
  EXPECT_EQ(Clipped(ranger), no);
  DrawLookingAt(ranger);
  EXPECT_EQ(Clipped(ranger), yes);
  EXPECT_EQ(Clipped(archer), no) << "not in the latest pass";

  // A child object never is.
  auto* child = archer->CreateChild<TXGameObject>();
  DrawLookingAt(archer);
  EXPECT_EQ(Clipped(child), no);
}

}  // namespace
