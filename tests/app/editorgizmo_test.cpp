// The map editor's transform gizmo on the sample map, driven as the user
// drives it: the project in pmEdit, the farm selected, mouse presses and
// moves in window pixels of an offscreen viewer, the edit manager's frame
// steps. An arrow drag moves the farm along the arrow so that the grabbed
// tip follows the mouse; a ring drag turns it by the angle the mouse went
// round the ring, in place; a scale box is picked but changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "../scriptapi/sample_objects.h"
#include "base/maths/vectorgeometry.h"
#include "environment/rendertree.h"
#include "gui/brushes/editorbrush.h"
#include "gui/overlays/debugoverlays.h"
#include "objects/world/world.h"
#include "project/camera/cameralist.h"
#include "project/managers/editmanager.h"
#include "project/managers/pickedobjects.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "render/images/bitmap32.h"
#include "scene/tree/scene.h"

using namespace engine;
namespace pf = platform;

namespace {

class SampleGizmo : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::SampleObjects::SetUp();
    if (HasFatalFailure()) return;
    project->SetMode(TXProjectMode::pmEdit);
    project->Viewer().SetWidth(320);
    project->Viewer().SetHeight(240);
    // The camera looks down steeply at the farm from the south.
    auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    list->Camera()->EnableProgress = false;
    centre = farm->AbsolutePosition().xyz();
    list->Position().SetPoint(centre.x, centre.y, centre.z);
    list->Camera()->Position().SetAsAffine({0, 10, 4});
    // The farm selected; its frame on the world axes, so that arrow A
    // points along x.
    edit().PickedObjects().Add(farm);
    edit().RefreshEditorBrush();
    gizmo = dynamic_cast<TXEditorBrush*>(edit().GetEditorBrush());
    ASSERT_NE(gizmo, nullptr);
    ASSERT_EQ(gizmo->Count(), 1);
    gizmo->WorldAxes = true;
    project->Viewer().Render();
  }
  TXEditManager& edit() { return project->EditManager(); }
  // The window pixel (y from the top) over a world point.
  std::pair<int32_t, int32_t> PixelOf(const TVec3f& p) {
    const TVec3f s = project->Viewer().Buffer()->WorldToScreen(p);
    return {int32_t(std::lround(s.x)), project->Viewer().Buffer()->GetViewportHeight() - int32_t(std::lround(s.y))};
  }
  // Press on one point, drag to another, one frame step between each.
  void Drag(const TVec3f& from, const TVec3f& to) {
    const auto [x0, y0] = PixelOf(from);
    const auto [x1, y1] = PixelOf(to);
    project->MouseDown(nullptr, pf::TMouseButton::mbLeft, pf::ssLeft, x0, y0);
    edit().FrameStep();  // the drag begins
    project->MouseMove(nullptr, pf::ssLeft, x1, y1);
    edit().FrameStep();  // the move or the turn
    handle = edit().DragHandle();
    project->MouseUp(nullptr, pf::TMouseButton::mbLeft, 0, x1, y1);
    edit().FrameStep();  // the drag ends
  }
  // The heading of a vector in the ground plane.
  static float Heading(const TVec3f& v) { return std::atan2(v.x, v.z); }

  TVec3f centre{};
  TXEditorBrush* gizmo = nullptr;
  TXEditorBrushPick handle;
};

}  // namespace

TEST_F(SampleGizmo, ADragOfTheXArrowMovesTheObjectAlongXUnderTheMouse) {
  const TVec3f tip = Vec3fAdd(centre, {0.4f, 0, 0});
  const auto [x0, y0] = PixelOf(tip);
  Drag(tip, Vec3fAdd(tip, {1.5f, 0, 0}));
  EXPECT_EQ(handle.PickMode, 1);
  EXPECT_EQ(handle.PickAxes, 1) << "the x arrow";
  EXPECT_EQ(edit().DragStage(), 0);

  const TVec3f moved = farm->AbsolutePosition().xyz();
  EXPECT_NEAR(moved.x - centre.x, 1.5f, 0.08f) << "as far as the mouse went along x";
  EXPECT_NEAR(moved.y, centre.y, 1e-4f);
  EXPECT_NEAR(moved.z, centre.z, 1e-4f);
  // In its parent's frame: the partition's position value says the same.
  const TVec3f local = farm->Position().GetAsAffine();
  const TVec3f back = farm->Parent() ? Vec3fTransformPoint(local, farm->Parent()->GetAbsoluteMatrix()) : local;
  EXPECT_NEAR(Vec3fDistance(back, moved), 0, 1e-4f);
  // The grabbed tip stands under the mouse again.
  project->Viewer().Render();
  const auto [x1, y1] = PixelOf(Vec3fAdd(moved, {0.4f, 0, 0}));
  const auto [xm, ym] = PixelOf(Vec3fAdd(tip, {1.5f, 0, 0}));
  EXPECT_NEAR(x1, xm, 2);
  EXPECT_NEAR(y1, ym, 2);
  EXPECT_NE(x1, x0);
}

TEST_F(SampleGizmo, ARingDragTurnsTheObjectInPlaceByTheAngleTheMouseWentRound) {
  gizmo->Mode = 2;
  TVector4f start;
  farm->GetAbsoluteDirection(start);
  // A quarter of the way round the level ring, from south-east to
  // south-west of the centre.
  const float d = 0.4f * std::sqrt(0.5f);
  const TVec3f from{d, 0, d}, to{-d, 0, d};
  Drag(Vec3fAdd(centre, from), Vec3fAdd(centre, to));
  EXPECT_EQ(handle.PickMode, 2);
  EXPECT_EQ(handle.PickAxes, 2) << "the ring about y";

  TVector4f turned;
  farm->GetAbsoluteDirection(turned);
  EXPECT_NEAR(turned.y, start.y, 1e-4f) << "about the vertical";
  float turn = Heading(turned.xyz()) - Heading(start.xyz());
  float mouse = Heading(to) - Heading(from);
  for (float* a : {&turn, &mouse}) *a = std::remainder(*a, 2 * 3.14159265f);
  EXPECT_NEAR(turn, mouse, 0.05f) << "the same way as the mouse, as far";
  const TVec3f at = farm->AbsolutePosition().xyz();
  EXPECT_EQ(at.x, centre.x);
  EXPECT_EQ(at.y, centre.y);
  EXPECT_EQ(at.z, centre.z);
}

TEST_F(SampleGizmo, AScaleBoxIsPickedButADragOnItChangesNothing) {
  gizmo->Mode = 3;
  TVector4f direction, scale = farm->Scale().AsVector();
  farm->GetAbsoluteDirection(direction);
  const TVec3f tip = Vec3fAdd(centre, {0, 0, 0.4f});
  Drag(tip, Vec3fAdd(tip, {1, 0, 1}));
  EXPECT_EQ(handle.PickMode, 3);
  EXPECT_EQ(handle.PickAxes, 4);
  TVector4f after;
  farm->GetAbsoluteDirection(after);
  const TVec3f at = farm->AbsolutePosition().xyz();
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(at[a], centre[a]);
    EXPECT_EQ(after[a], direction[a]);
    EXPECT_EQ(farm->Scale().AsVector()[a], scale[a]);
  }
}

// The map hands the render tree's debug overlays its grid and its AI
// regions: around the farm the world viewer shades the cells its footprint
// holds, and the sample's AI region is enabled and laid out.
TEST_F(SampleGizmo, TheMapsOverlaysShowItsOccupiedCellsAndItsAIRegion) {
  auto* cells = dynamic_cast<TXWorldViewer*>(project->RenderTree().WorldViewer());
  auto* regions = dynamic_cast<TXAIRegionViewer*>(project->RenderTree().AIRegionViewer());
  ASSERT_TRUE(cells && regions);
  EXPECT_EQ(cells->World, &project->Map().World());
  EXPECT_EQ(cells->Map, &project->Map());
  EXPECT_EQ(regions->AIRegions, &project->Map().AIRegionManager().AIRegions());
  TXAIRegion* camp = project->Map().AIRegionManager().AIRegions().FindByName("ElvenCamp");
  ASSERT_NE(camp, nullptr);
  TVec3f corners[4];
  EXPECT_TRUE(regions->RegionQuad(project->Map().AIRegionManager().AIRegions().IndexOf(camp), corners));

  gizmo->Clear();
  project->Viewer().Render();
  const TBitmapPixels plain = project->Viewer().Buffer()->CaptureBitmap();
  cells->SetVisible(true);
  project->Viewer().Render();
  const TBitmapPixels shaded = project->Viewer().Buffer()->CaptureBitmap();
  EXPECT_GT(cells->LastShaded(), 0) << "the farm stands on cells";
  EXPECT_LT(cells->LastRange().Count(), int64_t(project->Map().World().Width()) * project->Map().World().Height())
      << "only the view's cells are visited";
  int brighter = 0;
  for (size_t i = 0; i < plain.Pixels.size(); ++i) brighter += shaded.Pixels[i] > plain.Pixels[i] + 40;
  EXPECT_GT(brighter, 0) << "the shaded cells add grey";
}
