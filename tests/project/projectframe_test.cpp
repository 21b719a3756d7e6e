// The project's frames on the real frame clock: the order of one tick, the
// deferred requests, the synthetic mouse moves of a moving camera, the
// routing of input by mode, the ground under the mouse (real OpenGL
// matrices through the memory viewer) and the ray pick over a real space
// partition.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project_fixture.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/viewers/keyboard.h"
#include "terrain/space/spacepartition.h"
#include "world_object_fake.h"

using namespace engine;
using namespace engine::test;
namespace pf = engine::platform;

namespace {

struct SceneStep : TKRTBaseSceneObject {
  ENGINE_SCENE_OBJECT(SceneStep)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  void ProgressFrame(const TKRTProgressTimes& times) override {
    journal.push_back("scene");
    TKRTBaseSceneObject::ProgressFrame(times);
  }
};

struct Subscriber : TKRTCadenceAbleComponent {
  void ProgressFrame(const TKRTProgressTimes&) override { journal.push_back("subscriber"); }
};

// A game object hit by rays that pass within half a unit of its place; the
// hit is the ray's point nearest to it.
class PickTarget : public test::TestWorldObject, public IXRayPickTarget {
 public:
  ENGINE_SCENE_OBJECT(PickTarget)
  using TestWorldObject::TestWorldObject;
  bool enabled = true;
  bool IsRayCastIntersectEnabled() const override { return enabled; }
  bool RayCastIntersect(const TVec3f& start, const TVec3f& d, TVec3f& hit) override {
    const TVec3f p = AbsolutePosition().xyz();
    const float t = (p.x - start.x) * d.x + (p.y - start.y) * d.y + (p.z - start.z) * d.z;
    const TVec3f q{start.x + t * d.x, start.y + t * d.y, start.z + t * d.z};
    if (t < 0 || std::hypot(q.x - p.x, q.y - p.y, q.z - p.z) > 0.5f) return false;
    hit = q;
    return true;
  }
};

void ExpectNear(const TVec3f& a, const TVec3f& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

TEST_F(ProjectTest, ATickRunsBeginSceneSubscribersFrameStepAndEndInOrder) {
  std::unique_ptr<TXProject> project = Make();
  project->Scene().ObjectRoot().CreateChild<SceneStep>();
  Subscriber subscriber;
  project->Cadencer().AddSubscriber(&subscriber);
  project->SetMode(TXProjectMode::pmRun);

  // Five seconds after the clock started: the step is cut to one second.
  Tick(*project, 5);
  const std::vector<std::string> first = {"begin 1.000000 1.000000", "scene", "subscriber", "sound", "end"};
  EXPECT_EQ(journal, first);
  EXPECT_EQ(project->DeltaTime, 1.0);
  EXPECT_EQ(project->NewTime, 1.0);
  journal.clear();
  Tick(*project, 5.25);
  EXPECT_EQ(journal.front(), "begin 0.250000 1.250000");
  EXPECT_EQ(project->DeltaTime, 0.25);
  project->Cadencer().RemoveSubscriber(&subscriber);
}

TEST_F(ProjectTest, OneDeferredRequestAFrameCloseBeforeLoadBeforeGeneration) {
  struct Case {
    const char* name;
    bool close, load, generate;
    // After each frame: the window shown, NeededClose, NeededMap,
    // NeededGenMap.
    std::vector<std::array<bool, 4>> frames;
  };
  const Case cases[] = {
      {"close and load", true, true, false, {{false, false, true, false}}},
      {"load and generate", false, true, true, {{true, false, false, true}, {true, false, false, false}}},
      {"nothing", false, false, false, {{true, false, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::TWindowOptions options;
    options.OpenGL = false;
    pf::TPlatformWindow window(options);
    std::unique_ptr<TXProject> project = Make(TXViewerMode::vmNone, &window);
    project->SetMode(TXProjectMode::pmRun);
    project->NeededClose = c.close;
    project->NeededMap = c.load;
    project->NeededMapFileName = folder / "no such map.map";
    project->NeededGenMap = c.generate;
    double seconds = 0;
    for (const auto& expected : c.frames) {
      Tick(*project, seconds += 0.1);
      EXPECT_EQ(window.Visible(), expected[0]);
      EXPECT_EQ(project->NeededClose, expected[1]);
      EXPECT_EQ(project->NeededMap, expected[2]);
      EXPECT_EQ(project->NeededGenMap, expected[3]);
    }
  }
}

TEST_F(ProjectTest, AMovingCameraUnderAStillMouseMakesOneMouseMoveAFrame) {
  SceneClasses classes;
  classes.Add("TXCursorLayer", &TestCursorLayer::NewObject);
  std::unique_ptr<TXProject> project = Make();
  auto* cursor = dynamic_cast<TestCursorLayer*>(project->CursorLayer());
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->viewer, &project->Viewer());
  TKRTCamera* camera = project->Scene().CameraRoot().CreateChild<TKRTCamera>();
  project->Scene().CurrentCamera = camera;
  camera->SetPosition({1, 2, 3, 1});
  project->SetMode(TXProjectMode::pmRun);
  project->MouseMove(nullptr, 0, 40, 30);

  double seconds = 0;
  auto movesInAFrame = [&] {
    const int before = cursor->moves;
    Tick(*project, seconds += 0.1);
    return cursor->moves - before;
  };
  EXPECT_EQ(movesInAFrame(), 1) << "the camera moved since the project was made";
  EXPECT_EQ(movesInAFrame(), 0);
  camera->SetPosition({1, 2, 3.5f, 1});
  EXPECT_EQ(movesInAFrame(), 1);
  EXPECT_EQ(cursor->x, 40);
  EXPECT_EQ(cursor->y, 30);
  EXPECT_TRUE(cursor->shown);
  EXPECT_EQ(movesInAFrame(), 0);
  project->InvokeMouseMove = true;
  EXPECT_EQ(movesInAFrame(), 1);
  EXPECT_FALSE(project->InvokeMouseMove);
  EXPECT_EQ(movesInAFrame(), 0);
}

TEST_F(ProjectTest, InputReachesTheManagerOfTheModeAndTheCursorAlways) {
  SceneClasses classes;
  classes.Add("TXCursorLayer", &TestCursorLayer::NewObject);
  for (TXProjectMode mode : {TXProjectMode::pmNone, TXProjectMode::pmEdit, TXProjectMode::pmRun}) {
    SCOPED_TRACE(EnumToName(mode));
    std::unique_ptr<TXProject> project = Make();
    auto* cursor = dynamic_cast<TestCursorLayer*>(project->CursorLayer());
    ASSERT_NE(cursor, nullptr);
    project->SetMode(mode);
    project->MouseRayX = 123;
    project->MouseMove(nullptr, pf::ssCtrl, 10, 20);
    EXPECT_EQ(project->EditManager().PrevShiftState, mode == TXProjectMode::pmEdit ? pf::ssCtrl : 0);
    EXPECT_EQ(project->GameManager().ShiftState, mode == TXProjectMode::pmRun ? pf::ssCtrl : 0);
    EXPECT_EQ(project->MouseRayX == 123, mode == TXProjectMode::pmNone) << "the ground point stays in pmNone";
    EXPECT_EQ(project->LastMouseX(), mode == TXProjectMode::pmNone ? 0 : 10);
    EXPECT_EQ(cursor->x, 10);
    EXPECT_EQ(cursor->y, 20);

    project->MouseDown(nullptr, pf::TMouseButton::mbLeft, pf::ssLeft, 11, 21);
    EXPECT_TRUE(project->WasMouseDown);
    EXPECT_FALSE(project->WasMouseUp);
    project->MouseUp(nullptr, pf::TMouseButton::mbLeft, pf::ssShift, 12, 22);
    EXPECT_TRUE(project->WasMouseDown);
    EXPECT_TRUE(project->WasMouseUp);
    EXPECT_EQ(project->GameManager().ShiftState, mode == TXProjectMode::pmRun ? pf::ssShift : 0);
    EXPECT_EQ(cursor->x, 12);

    uint16_t key = 'Q';
    project->KeyDown(nullptr, key, 0);
    EXPECT_EQ(TKRTKeyboard::IsKeyPressed('Q'), mode == TXProjectMode::pmRun);
    project->KeyUp(nullptr, key, 0);
    EXPECT_FALSE(TKRTKeyboard::IsKeyPressed('Q'));
  }
}

// The ground under the mouse through real matrices: a camera 30 above and
// 30 in front of the origin looks down at 45 degrees on a map of 11 x 7
// cells with borders of 1.25 (Round (2.5) = 2: halves go to even), so the
// cut ground point stops at x = (2 + 11) div 2 = 6 and z = (2 + 7) div 2 =
// 4.
TEST_F(ProjectTest, TheCutGroundPointStopsAtTheMapAndItsBordersTheMouseRayDoesNot) {
  SceneClasses classes;
  classes.Add("TXTerrain", &TestTerrain::NewObject);
  std::unique_ptr<TXProject> project = Make(TXViewerMode::vmMemory);
  TXViewer& viewer = project->Viewer();
  viewer.SetWidth(160);
  viewer.SetHeight(120);
  TKRTCamera* camera = project->Scene().CameraRoot().CreateChild<TKRTCamera>();
  camera->SetPosition({0, 30, 30, 1});
  camera->SetDirection({0, -1, -1, 0});
  camera->SetUp({0, 1, -1, 0});
  viewer.SetCamera(camera);
  project->Scene().CurrentCamera = camera;
  viewer.Render();
  project->SetMode(TXProjectMode::pmRun);

  TVector4f plane;
  // The top left corner looks far beyond the map.
  project->MouseMove(nullptr, 0, 0, 0);
  ASSERT_TRUE(viewer.ScreenToGround(0, 0, plane));
  ASSERT_LT(plane.x, -6);
  ASSERT_LT(plane.z, -4);
  EXPECT_EQ(project->CutGroundPoint().x, -6);
  EXPECT_EQ(project->CutGroundPoint().z, -4);
  EXPECT_EQ(project->CutGroundCopy().x, -6);
  const float scale = std::fabs(plane.z) * 1e-4f;
  EXPECT_NEAR(project->MouseRayX, plane.x, scale);
  EXPECT_NEAR(project->MouseRayZ, -plane.z, scale) << "the terrain's frame";

  // The middle of the view is inside the map.
  project->MouseMove(nullptr, 0, 80, 60);
  ASSERT_TRUE(viewer.ScreenToGround(80, 60, plane));
  EXPECT_NEAR(project->CutGroundPoint().x, plane.x, 1e-3f);
  EXPECT_NEAR(project->CutGroundPoint().z, plane.z, 1e-3f);
  EXPECT_NEAR(plane.z, 0, 0.5f);
}

// Where the terrain's ray test misses, the mouse ray's point follows the
// ray over the ground distance of the point the test left. A point left
// straight below the camera (no ground distance, no ground direction) and
// a ray of no length give the ground under the camera, never NaN.
TEST_F(ProjectTest, AMissedMouseRayNeverGivesNaN) {
  SceneClasses classes;
  classes.Add("TXTerrain", &TestTerrain::NewObject);
  TestTerrain::ground = 0.5f;
  std::unique_ptr<TXProject> project = Make(TXViewerMode::vmMemory);
  TXViewer& viewer = project->Viewer();
  viewer.SetWidth(160);
  viewer.SetHeight(120);
  TKRTCamera* camera = project->Scene().CameraRoot().CreateChild<TKRTCamera>();
  viewer.SetCamera(camera);
  project->Scene().CurrentCamera = camera;
  project->SetMode(TXProjectMode::pmRun);
  camera->SetPosition({0, 30, 30, 1});
  camera->SetDirection({0, -1, -1, 0});
  camera->SetUp({0, 1, -1, 0});
  viewer.Render();
  project->MouseMove(nullptr, 0, 80, 60);
  TVec3f point;

  TestTerrain::ray = TestTerrain::missesAlong;
  project->MouseRayHit(point);
  const float along = 30 - 10 / std::sqrt(2.0f);
  ExpectNear(point, {0, along, along}, 0.05f);

  TestTerrain::ray = TestTerrain::missesBelow;
  project->MouseRayHit(point);
  EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
  ExpectNear(point, {0, 0.5f, 30}, 1e-5f);

  // A met ray gives the ground point, z back in the world's direction.
  TestTerrain::ray = TestTerrain::meets;
  project->MouseRayHit(point);
  ExpectNear(point, {0, 0.5f, 0.5f}, 0.05f);

  // A pixel whose point is the camera itself: the ground under the camera
  // in the terrain's frame.
  TKRTSceneBuffer& buffer = *viewer.Buffer();
  const TVec3f eye = buffer.ScreenToWorld(40, 30);
  buffer.CameraAbsolutePosition = {eye.x, eye.y, eye.z, 1};
  project->ScreenToGround(40, 30, point);
  ExpectNear(point, {eye.x, 0.5f, -eye.z}, 1e-5f);
}

TEST_F(ProjectTest, TheRayPickTakesTheNearestObjectUnlessTheGroundIsNearer) {
  SceneClasses classes;
  classes.Add("TXSpacePartition", &TXSpacePartition::NewObject);
  std::unique_ptr<TXProject> project = Make();
  TXSpacePartition* space = project->SpacePartition();
  ASSERT_NE(space, nullptr);
  space->SetGeometry(64, 64, 2, 2);
  auto place = [&](TKRTBaseSceneObject* parent, const char* name, TVector4f position) {
    auto* object = new PickTarget(nullptr);
    object->Name = name;
    object->SetPosition(position);
    parent->AppendChild(object);
    return object;
  };
  TPersistentObjectList list;
  TVec3f hit;
  TKRTBaseSceneObject* object = nullptr;

  // Two objects at the same distance along the ray: the earlier in the list.
  place(space, "A", {2, 1, 0.2f, 1});
  place(space, "B", {2, 1, -0.2f, 1});
  EXPECT_TRUE(project->PickObjectOnRay(&list, {-10, 1, 0}, hit, object, {10, 1, 0}));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(object, list.Get(0));
  ExpectNear(hit, {2, 1, 0});

  // A nearer one wins; one without ray tests is skipped with its children;
  // a child after the first counts for its object (the first does not).
  place(space, "C", {-3, 1, 0, 1});
  PickTarget* off = place(space, "off", {-6, 1, 0, 1});
  off->enabled = false;
  place(off, "under off", {0, 0, 0, 1});
  place(off, "under off 2", {0, 0, 0, 1});
  PickTarget* far = place(space, "far", {8, 1, 0, 1});
  place(far, "first child", {-15, 0, 0, 1});
  place(far, "second child", {-13, 0, 0, 1});
  EXPECT_TRUE(project->PickObjectOnRay(&list, {-10, 1, 0}, hit, object, {10, 1, 0}));
  EXPECT_EQ(object, far);
  ExpectNear(hit, {-5, 1, 0});
  far->FreeChildren();
  EXPECT_TRUE(project->PickObjectOnRay(nullptr, {-10, 1, 0}, hit, object, {10, 1, 0}));
  EXPECT_EQ(object->Name, "C");

  // Down through the ground (flat at 0 without a terrain): an object below
  // it is hidden, one on it is not (the ground must be strictly nearer).
  place(space, "below", {20, -1, 20, 1});
  EXPECT_FALSE(project->PickObjectOnRay(&list, {20, 5, 20}, hit, object, {20, -5, 20}));
  EXPECT_EQ(object, nullptr);
  ExpectNear(hit, {20, 0, 20});
  place(space, "on", {20, 0, 20, 1});
  EXPECT_TRUE(project->PickObjectOnRay(&list, {20, 5, 20}, hit, object, {20, -5, 20}));
  EXPECT_EQ(object->Name, "on");
}
