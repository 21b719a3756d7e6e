// The edit manager in a project in pmEdit: the wheel on the real game
// camera, one brush application a frame at the last point (mouse events
// through the project and a real viewer), the order of the frame step, the
// plateau stroke, the object brush's spacing on the sample races, pattern
// placement, the box selection's stages and the transform handles' drag
// (its stages through the manager, its geometry as a table).
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "../project_fixture.h"
#include "base/maths/scalar.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "environment/rendertree.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/camera/cameralist.h"
#include "project/managers/editmanager.h"
#include "project/managers/pickedobjects.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/resource.h"
#include "project/roles/projectlinks.h"
#include "scene/shapes/selectionbrush.h"
#include "terrain/borders/horizon.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;
namespace pf = engine::platform;

namespace {

constexpr float kPi = 3.14159265358979f;

// The editor brush: a handle is hit when the test says so; what the
// manager asks of it is written down.
class TestEditorBrush : public TKRTBaseSceneObject, public IXEditorBrushLink {
 public:
  ENGINE_SCENE_OBJECT(TestEditorBrush)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  static inline bool hit = false;
  static inline TXEditorBrushPick handle;
  int switches = 0;
  std::vector<std::string> calls;
  std::vector<TComponent*> targets;
  TXEditorBrushPick pick;
  TVec3f movedTo{};
  TVec3f axis{};
  float angle = -1;
  void SetEditorSwitches() override { ++switches; }
  void Clear() override { targets.clear(); }
  void AddObject(TComponent* object) override { targets.push_back(object); }
  bool PickAt(int32_t, int32_t) override {
    calls.push_back("pick");
    if (hit) pick = handle;
    return hit;
  }
  const TXEditorBrushPick& Pick() const override { return pick; }
  void BeginDrag(const TXEditorBrushPick&) override { calls.push_back("begin"); }
  void MoveTo(const TXEditorBrushPick&, const TVec3f& point) override {
    calls.push_back("move");
    movedTo = point;
  }
  void Rotate(const TXEditorBrushPick&, const TVec3f& a, float radians) override {
    calls.push_back("rotate");
    axis = a;
    angle = radians;
  }
  void EndDrag(const TXEditorBrushPick&) override { calls.push_back("end"); }
};

// A cursor layer that keeps the cursor index it was given.
class IndexCursorLayer : public TestCursorLayer {
 public:
  ENGINE_SCENE_OBJECT(IndexCursorLayer)
  using TestCursorLayer::TestCursorLayer;
  int32_t index = -1;
  void SetCursorIndex(int32_t value) override { index = value; }
};

// A pattern mask of 8 rows and 10 columns.
class TestPatternMask : public TKRTBaseSceneObject, public IXPatternMaskLink {
 public:
  ENGINE_SCENE_OBJECT(TestPatternMask)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  static constexpr int32_t rows = 8, cols = 10;
  std::array<uint8_t, rows * cols> cells{};
  std::vector<std::array<float, 2>> fills;
  TVec3f from{}, to{};
  void SetCell(int32_t row, int32_t col, uint8_t value) override {
    if (row >= 0 && row < rows && col >= 0 && col < cols) cells[size_t(row * cols + col)] = value;
  }
  void CornerToCell(const TVec3f& p, int32_t& col, int32_t& row) const override {
    col = int32_t(std::floor(p.x)) + cols / 2;
    row = int32_t(std::floor(p.z)) + rows / 2;
  }
  void FillAt(float x, float z) override { fills.push_back({x, z}); }
  void SetFillRect(const TVec3f& a, const TVec3f& b) override {
    from = a;
    to = b;
  }
  int32_t SetCount() const {
    int32_t count = 0;
    for (uint8_t cell : cells) count += cell != 0;
    return count;
  }
};

// One pattern, "Tower", 4 wide, 6 deep, turned by 90 degrees; every
// stamping is written to the journal.
struct TestPatterns : IXPatternCollection {
  bool FindPattern(const std::string& name, int32_t& width, int32_t& depth, float& angle) const override {
    if (name != "Tower") return false;
    width = 4;
    depth = 6;
    angle = 90;
    return true;
  }
  void Stand(const std::string& name, TXPlayer* player, bool fromEditor, float angle, float x, float z) override {
    Log("stand", name, player, fromEditor, angle, x, z);
  }
  void StandAsGroup(const std::string& name, TXPlayer* player, bool fromEditor, float angle, float x,
                    float z) override {
    Log("stand as group", name, player, fromEditor, angle, x, z);
  }
  static void Log(const char* what, const std::string& name, TXPlayer* player, bool fromEditor, float angle, float x,
                  float z) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %s for %s%s at %.2f %.2f turned %.4f", what, name.c_str(),
                  player ? player->PlayerName.c_str() : "nobody", fromEditor ? " from the editor" : "", x, z, angle);
    journal.push_back(text);
  }
};

class EditManagerTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    TestEditorBrush::hit = false;
    TestEditorBrush::handle = {};
    classes.Add("TXCameraList", &TXCameraList::NewObject);
    classes.Add("TXTerrain", &TXTerrain::NewObject);
    classes.Add("TXSpacePartition", &TXSpacePartition::NewObject);
    classes.Add("TXEditorBrush", &TestEditorBrush::NewObject);
    classes.Add("TXPatternMask", &TestPatternMask::NewObject);
    RegisterProjectObject("TXPatternCollection", [] { return std::unique_ptr<TComponent>(new TestPatterns); });
  }
  void TearDown() override {
    project.reset();
    UnregisterProjectObject("TXPatternCollection");
    ProjectTest::TearDown();
  }
  // The project in pmEdit over a flat map of 16 x 16 cells.
  void Open(TXViewerMode viewerMode = TXViewerMode::vmNone) {
    player = nullptr;
    project = Make(viewerMode);
    terrain = dynamic_cast<TXTerrain*>(project->Terrain());
    ASSERT_NE(terrain, nullptr);
    terrain->SetSize(16, 16);
    project->SetMode(TXProjectMode::pmEdit);
    camera = dynamic_cast<TXCameraList*>(project->CameraList())->Camera();
    ASSERT_NE(camera, nullptr);
    project->SpacePartition()->SetGeometry(64, 64, 2, 2);
  }
  // A world game object of a player of the project at (x, z); a unit wide.
  TXGameObject* Unit(float x, float z) {
    if (!player) player = project->Players().AddPlayer();
    auto* object = project->SpacePartition()->CreateChild<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(player);
    object->SetPosition({x, 0, z, 1});
    player->AddGameObject(object);
    return object;
  }
  TXEditManager& Edit() const { return project->EditManager(); }
  TestEditorBrush* Brush() { return dynamic_cast<TestEditorBrush*>(Edit().GetEditorBrush()); }
  TestPatternMask* Mask() const { return dynamic_cast<TestPatternMask*>(project->RenderTree().PatternMask()); }
  // A mouse event straight to the manager, with the world point (x, z)
  // under the mouse.
  void Event(pf::TShiftState shift, float x, float z, int32_t px = 0, int32_t py = 0) {
    project->MouseRayX = x;
    project->MouseRayY = 0;
    project->MouseRayZ = -z;
    Edit().MouseEvent(nullptr, shift, px, py);
  }
  float Distance() const {
    const TVector4f eye = camera->AbsolutePosition(), target = camera->TargetObject()->AbsolutePosition();
    return std::hypot(eye.x - target.x, eye.y - target.y, eye.z - target.z);
  }
  void Step() { Tick(*project, now += 0.05); }

  SceneClasses classes;
  std::unique_ptr<TXProject> project;
  TXTerrain* terrain = nullptr;
  TXCamera* camera = nullptr;
  TXPlayer* player = nullptr;
  double now = 0;
};

// Every vertex height of two terrains of the same size.
void ExpectSameHeights(const TXTerrain& a, const TXTerrain& b) {
  const TXTerrainData& da = *a.TerrainData();
  const TXTerrainData& db = *b.TerrainData();
  ASSERT_EQ(da.Rows(), db.Rows());
  ASSERT_EQ(da.Cols(), db.Cols());
  for (int32_t r = 0; r <= da.Rows(); ++r)
    for (int32_t c = 0; c <= da.Cols(); ++c)
      ASSERT_FLOAT_EQ(da.GetVertexHeight(r, c), db.GetVertexHeight(r, c)) << "vertex " << r << ", " << c;
}

// ---------------------------------------------------------------------------
// Modes

TEST_F(EditManagerTest, EditModeKeepsTheCameraOverTheMapAndShowsTheEditorBrush) {
  classes.Add("TXCursorLayer", &IndexCursorLayer::NewObject);
  Open();
  auto* cursor = dynamic_cast<IndexCursorLayer*>(project->CursorLayer());
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->index, 0);
  cursor->index = 5;
  camera->SetAllowElasticMode(true);
  camera->SetBounded(true);
  camera->DynamicDOF = true;
  terrain->SetSize(20, 12);
  project->SetMode(TXProjectMode::pmEdit);
  EXPECT_FLOAT_EQ(camera->LeftX, -9);
  EXPECT_FLOAT_EQ(camera->RightX, 9);
  EXPECT_FLOAT_EQ(camera->ForwardY, -5);
  EXPECT_FLOAT_EQ(camera->BackwardY, 5);
  EXPECT_FALSE(camera->AllowElasticMode());
  EXPECT_FALSE(camera->Bounded());
  EXPECT_FALSE(camera->DynamicDOF);
  EXPECT_EQ(cursor->index, 0);
  TestEditorBrush* brush = Brush();
  ASSERT_NE(brush, nullptr);
  EXPECT_TRUE(brush->Visible());
  project->SetMode(TXProjectMode::pmRun);
  EXPECT_FALSE(brush->Visible());
}

// ---------------------------------------------------------------------------
// Navigation

TEST_F(EditManagerTest, AWheelTurnScalesTheDistanceOrWithShiftOrCtrlMovesTheZoomTarget) {
  struct Case {
    pf::TShiftState shift;
    int32_t delta;
    float distanceFactor, targetChange;
  };
  const Case cases[] = {{0, 120, 1 / 1.1f, 0},
                        {0, -240, 1.21f, 0},
                        {pf::ssShift, 120, 1, -0.1f},
                        {pf::ssCtrl, -120, 1, 0.1f},
                        {pf::ssCtrl | pf::ssShift, 360, 1, -0.3f}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shift << " " << c.delta);
    Step();
    Step();
    const float distance = Distance(), target = camera->TargetZ();
    bool handled = false;
    project->MouseWheel(nullptr, c.shift, c.delta, 0, 0, handled);
    EXPECT_TRUE(Edit().HasRequest(c.targetChange == 0 ? erDistance : erZoom));
    Step();
    EXPECT_NEAR(Distance(), distance * c.distanceFactor, 1e-3f);
    EXPECT_NEAR(camera->TargetZ(), target + c.targetChange, 1e-4f);
    EXPECT_EQ(Edit().Requests(), 0);
  }
}

// ---------------------------------------------------------------------------
// The frame step

// Mouse moves through the project and a real viewer: three presses in one
// frame raise the terrain once, at the cell under the last of them.
TEST_F(EditManagerTest, SeveralMovesInAFrameApplyTheBrushOnceAtTheLastPoint) {
  Open(TXViewerMode::vmMemory);
  TXViewer& viewer = project->Viewer();
  viewer.SetWidth(160);
  viewer.SetHeight(120);
  Step();
  viewer.Render();
  Edit().EditBrushType = TXBrushType::mbtHeight;
  Edit().TerrainBrushHeight = TXBrushHeight::mbhRaise;
  Edit().TerrainRaisingFactor = 0.5f;
  Edit().TerrainBrush.Size = 1;

  std::vector<std::array<int32_t, 2>> cells;
  for (auto [x, y] : {std::pair{30, 40}, std::pair{120, 50}, std::pair{80, 80}}) {
    project->MouseMove(nullptr, pf::ssLeft, x, y);
    cells.push_back({FloatRound(project->MouseRayX), FloatRound(project->MouseRayZ)});
  }
  ASSERT_NE(cells[0], cells[2]);
  ASSERT_NE(cells[1], cells[2]);
  EXPECT_TRUE(Edit().MapChanged);
  Step();
  EXPECT_FALSE(Edit().HasRequest(erHeight));

  TXTerrain once;
  once.SetSize(16, 16);
  once.RaiseTerrain(cells[2][0], cells[2][1], false, 1, 0.5f);
  ExpectSameHeights(*terrain, once);
  // Another frame without events changes nothing.
  Step();
  ExpectSameHeights(*terrain, once);

  // A texture stroke takes the brush (with the level under its first
  // point) at the stroke's first event and paints once, at the last point.
  Edit().EditBrushType = TXBrushType::mbtTexture;
  Edit().TerrainBrush.TileBrush = 2;
  project->MouseMove(nullptr, 0, 30, 40);
  std::vector<std::array<float, 2>> points;
  for (auto [x, y] : {std::pair{30, 40}, std::pair{120, 50}, std::pair{80, 80}}) {
    project->MouseMove(nullptr, pf::ssLeft, x, y);
    points.push_back({project->MouseRayX, project->MouseRayZ});
  }
  EXPECT_FALSE(Edit().CliffAllowed);
  Step();
  EXPECT_FALSE(Edit().HasRequest(erTexture));
  TXTerrainBrushParams brush;
  brush.TileBrush = 2;
  brush.Size = 1;
  once.PaintTerrain(brush, false, points[0][0], points[0][1]);
  once.PaintTerrain(brush, true, points[2][0], points[2][1]);
  int32_t painted = 0;
  for (int32_t r = 0; r < 16; ++r)
    for (int32_t c = 0; c < 16; ++c) {
      const auto types = terrain->TerrainData()->GetTileCell(r, c).Types;
      ASSERT_EQ(types, once.TerrainData()->GetTileCell(r, c).Types) << "cell " << r << ", " << c;
      for (uint8_t type : types) painted += type == 2;
    }
  EXPECT_GT(painted, 0);
}

// Bits 1, 8, 2, 12 and 14 run alone, the first of them that is set; the
// others wait and then run together.
TEST_F(EditManagerTest, TheFrameStepRunsTheFirstLoneRequestAloneAndTheRestTogether) {
  Open();
  TXEditManager& edit = Edit();
  edit.DecalPaintBrush.DecalName = "Road";
  edit.PatternPaintPrush.PatternName = "Tower";
  edit.EditBrushType = TXBrushType::mbtDecal;
  Event(pf::ssLeft, 1, 2);
  edit.EditBrushType = TXBrushType::mbtPattern;
  Event(pf::ssLeft, 3, 4);
  edit.EditBrushType = TXBrushType::mbtHeight;
  edit.TerrainBrushHeight = TXBrushHeight::mbhLower;
  Event(pf::ssLeft, 2, 2);  // the brush's cell (2, -2): vertex (10, 6)
  edit.MouseWheel(0, 120);
  EXPECT_EQ(edit.EventDecalPaint.X, 1);
  EXPECT_EQ(edit.EventDecalPaint.Z, 2);
  EXPECT_EQ(edit.EventDecalPaint.DecalName, "Road");
  const float distance = Distance();
  const float height = terrain->TerrainData()->GetVertexHeight(10, 6);

  auto pending = [&] {
    std::vector<int> bits;
    for (int bit = 0; bit < 16; ++bit)
      if (edit.HasRequest(bit)) bits.push_back(bit);
    return bits;
  };
  EXPECT_EQ(pending(), (std::vector<int>{5, 11, 12, 14}));
  edit.FrameStep();
  EXPECT_EQ(pending(), (std::vector<int>{5, 11, 14})) << "the decal alone";
  EXPECT_TRUE(journal.empty());
  edit.FrameStep();
  EXPECT_EQ(pending(), (std::vector<int>{5, 11})) << "the pattern alone";
  EXPECT_EQ(journal.size(), 1u);
  EXPECT_NEAR(Distance(), distance, 1e-5f);
  edit.FrameStep();
  EXPECT_EQ(pending(), std::vector<int>{}) << "the rest together";
  EXPECT_NEAR(Distance(), distance / 1.1f, 1e-3f);
  EXPECT_LT(terrain->TerrainData()->GetVertexHeight(10, 6), height);

  // Bits above 15 neither exist nor count.
  EXPECT_FALSE(edit.HasRequest(16));
  EXPECT_FALSE(edit.HasRequest(-1));
}

// The cliff tool and tools beyond the pattern mask do nothing on a press.
TEST_F(EditManagerTest, TheCliffToolAndUnknownToolsDoNothing) {
  Open();
  for (uint8_t tool : {uint8_t(TXBrushType::mbtCliff), uint8_t(11), uint8_t(200)}) {
    SCOPED_TRACE(int(tool));
    Edit().EditBrushType = TXBrushType(tool);
    Edit().TerrainBrushHeight = TXBrushHeight::mbhRaise;
    Edit().BrushCollision = TXBrushCollision::mbcDraw;
    Edit().BrushPatternMask = TXBrushPatternMask::mbpDraw;
    Event(pf::ssLeft, 1, 1);
    Event(pf::ssLeft, 3, 1);
    EXPECT_EQ(Edit().Requests(), 0);
    EXPECT_EQ(Edit().BoxState(), TXBrushStateType::bstNone);
    EXPECT_FALSE(Edit().MapChanged);
  }
}

// A plateau stroke takes its level at its first application only;
// letting go of every button arms the next stroke.
TEST_F(EditManagerTest, APlateauStrokeTakesItsLevelOnceAndAReleaseArmsTheNext) {
  Open();
  TXEditManager& edit = Edit();
  TXTerrainData& data = *terrain->TerrainData();
  edit.EditBrushType = TXBrushType::mbtHeight;
  edit.TerrainBrushHeight = TXBrushHeight::mbhPlateau;
  // The vertex of brush cell (x, y): x + 8, y + 8.
  auto vertex = [&](int32_t x, int32_t y) { return data.GetVertexHeight(x + 8, y + 8); };
  data.SetVertexHeight(8 - 3, 8, 2);  // (-3, 0)
  data.SetVertexHeight(8 + 3, 8, 5);  // (3, 0)
  ASSERT_EQ(vertex(-3, 0), 2);
  ASSERT_EQ(vertex(3, 0), 5);

  // A stroke from (-3, 0) over (0, 0) to (3, 0): everything at level 2.
  for (float x : {-3.0f, 0.0f, 3.0f}) {
    Event(pf::ssLeft, x, 0);
    EXPECT_FALSE(edit.PlateauAllowed);
    edit.FrameStep();
  }
  EXPECT_EQ(vertex(0, 0), 2);
  EXPECT_EQ(vertex(3, 0), 2) << "the level stayed the first one";

  // Without a release the next press continues the stroke; after one it
  // takes a new level, here at (1, 0), from a vertex raised to 7.
  data.SetVertexHeight(8 + 1, 8, 7);
  Event(pf::ssLeft, 2, 0);
  edit.FrameStep();
  EXPECT_EQ(vertex(2, 0), 2);
  Event(0, 2, 0);
  EXPECT_TRUE(edit.PlateauAllowed);
  EXPECT_TRUE(edit.CliffAllowed);
  Event(pf::ssLeft, 1, 0);
  edit.FrameStep();
  Event(pf::ssLeft, -2, 0);
  edit.FrameStep();
  EXPECT_EQ(vertex(-2, 0), 7);
}

// ---------------------------------------------------------------------------
// Object brush

// The sample races from the sample game folder.
class ObjectBrushTest : public EditManagerTest {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((std::string(ENGINE_SOURCE_DIR) + "/samples").c_str()), 0);
    EditManagerTest::SetUp();
    sounds = std::make_unique<MapSoundClasses>(classes);
  }
  void TearDown() override {
    EditManagerTest::TearDown();
    sounds.reset();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  // The project with the sample races and a player of them.
  void OpenWithRaces(TXViewerMode viewerMode = TXViewerMode::vmNone) {
    Open(viewerMode);
    project->Resource().Races().LoadFromFile("data\\races\\races.txt");
    ASSERT_NE(project->Resource().Races().FindRace("Men"), nullptr);
    player = project->Players().AddPlayer();
  }
  char cwd_[PATH_MAX] = {};
  std::unique_ptr<MapSoundClasses> sounds;
};

TEST_F(ObjectBrushTest, ObjectsAreMadeOnlyHalfAUnitFromTheLastCreationForATemplatePlayer) {
  OpenWithRaces();
  TXEditManager& edit = Edit();
  edit.EditBrushType = TXBrushType::mbtGameObject;
  edit.ObjectTemplate.Player = player;
  edit.ObjectTemplate.RaceName = "Men";
  // Archers: knights give way to each other (collision inertia) and
  // would push the first of three off its creation point.
  edit.ObjectTemplate.ItemName = "Archer";
  edit.GameObjectCreateFactor = 3;
  edit.GameObjectCreateArea = 2;

  // (x, z) of each press, and whether it asks for objects: the first
  // creation point is the origin after a reset.
  const std::array<std::pair<std::array<float, 2>, bool>, 5> presses = {{{{0.3f, 0.3f}, false},
                                                                         {{0.4f, 0.4f}, true},
                                                                         {{0.7f, 0.5f}, false},
                                                                         {{0.7f, 0.7f}, false},
                                                                         {{0.75f, 0.95f}, true}}};
  int32_t expected = 0;
  for (const auto& [point, creates] : presses) {
    SCOPED_TRACE(testing::Message() << point[0] << ", " << point[1]);
    Event(pf::ssLeft, point[0], point[1]);
    EXPECT_EQ(edit.HasRequest(erCreateObjects), creates);
    edit.FrameStep();
    if (creates) {
      EXPECT_EQ(edit.CreationPoint().x, point[0]);
      EXPECT_EQ(edit.CreationPoint().z, point[1]);
      expected += 3;
    }
    ASSERT_EQ(player->GetGameObjectCount(), expected);
  }
  // The first of each three at the creation point, the others within the
  // area around it.
  for (int32_t i = 0; i < 6; ++i) {
    const TVector4f p = player->GetGameObjectAt(i)->Position().AsVector();
    const float centreX = i < 3 ? 0.4f : 0.75f, centreZ = i < 3 ? 0.4f : 0.95f;
    if (i % 3 == 0) {
      EXPECT_EQ(p.x, centreX);
      EXPECT_EQ(p.z, centreZ);
    }
    EXPECT_GE(p.x, centreX - 1);
    EXPECT_LT(p.x, centreX + 1);
    EXPECT_GE(p.z, centreZ - 1);
    EXPECT_LT(p.z, centreZ + 1);
  }

  // Each new object is picked and a target of the editor brush.
  TXPickedObjects& picked = edit.PickedObjects();
  ASSERT_EQ(picked.GetCount(), 6);
  TestEditorBrush* brush = Brush();
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->targets.size(), 6u);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(picked.GetAt(i), player->GetGameObjectAt(i));
    EXPECT_TRUE(player->GetGameObjectAt(i)->Picked);
  }

  // A template player no longer among the players makes nothing.
  project->Players().AddPlayer();
  project->Players().RemovePlayer(player);
  Event(pf::ssLeft, 3, 3);
  EXPECT_TRUE(edit.HasRequest(erCreateObjects));
  edit.FrameStep();
  EXPECT_EQ(project->Players().GetPlayerAt(0)->GetGameObjectCount(), 0);
  EXPECT_FALSE(edit.HasRequest(erCreateObjects));
}

// Mouse events through the project and a real viewer: the box between the
// press and the release replaces the picked set with the objects in it.
TEST_F(EditManagerTest, ABoxSelectionReplacesThePickedSetWithWhatLiesInTheBox) {
  Open(TXViewerMode::vmMemory);
  TXViewer& viewer = project->Viewer();
  viewer.SetWidth(160);
  viewer.SetHeight(120);
  Step();
  viewer.Render();
  TVec3f a, b;  // the terrain's frame: z is the negated world z
  project->ScreenToGround(10, 10, a);
  project->ScreenToGround(150, 110, b);
  ASSERT_GT(std::fabs(a.x - b.x), 1.5f);
  ASSERT_GT(std::fabs(a.z - b.z), 1.5f);
  const float middleX = (a.x + b.x) / 2, middleZ = -(a.z + b.z) / 2;
  TXGameObject* inside = Unit(middleX, middleZ);
  TXGameObject* alsoInside = Unit(middleX + 0.3f, middleZ - 0.3f);
  TXGameObject* outside = Unit(std::fmax(a.x, b.x) + 3, middleZ);
  TXEditManager& edit = Edit();
  TXPickedObjects& picked = edit.PickedObjects();
  picked.Add(outside);
  int filtered = 0;
  edit.OnFilterSelection = [&](TObject*, TXBrushStateType) { ++filtered; };

  project->MouseDown(nullptr, pf::TMouseButton::mbLeft, pf::ssLeft, 10, 10);
  Step();
  project->MouseMove(nullptr, pf::ssLeft, 100, 70);
  project->MouseMove(nullptr, pf::ssLeft, 150, 110);
  Step();
  project->MouseUp(nullptr, pf::TMouseButton::mbLeft, 0, 150, 110);
  Step();
  Step();
  EXPECT_EQ(edit.BoxState(), TXBrushStateType::bstNone);
  EXPECT_FALSE(edit.HasRequest(erBoxSelection));
  EXPECT_EQ(filtered, 3);
  EXPECT_EQ(picked.GetCount(), 2);
  EXPECT_TRUE(picked.Contains(inside));
  EXPECT_TRUE(picked.Contains(alsoInside));
  EXPECT_FALSE(outside->Picked);
  TXSelectionBrush* brush = edit.SelectionBrush();
  EXPECT_NEAR(brush->CornerA.x, a.x, 1e-3f);
  EXPECT_NEAR(brush->CornerC.y, b.z, 1e-3f);
  EXPECT_NEAR(Mask()->to.x, b.x, 1e-3f) << "the pattern mask highlights the box";
  EXPECT_EQ(Brush()->targets.size(), 2u);
}

// Ctrl + left moves the picked game objects and decals by half the way
// from the last picked element to the cursor, and drops every other
// request of the frame.
TEST_F(EditManagerTest, CtrlAndLeftMoveTheSelectionHalfWayToTheCursor) {
  Open();
  TXEditManager& edit = Edit();
  TXGameObject* first = Unit(1, 1);
  TXGameObject* last = Unit(2, -1);
  TXPickedObjects& picked = edit.PickedObjects();
  edit.EditTransformationEvent = TXEditTransformationEvent::eteRotate;

  // Nothing picked: the press starts a box selection instead.
  Event(pf::ssCtrl | pf::ssLeft, 6, 3);
  EXPECT_FALSE(edit.HasRequest(erMoveSelection));
  EXPECT_EQ(edit.BoxState(), TXBrushStateType::bstStart);
  edit.Reset();

  picked.Add(first);
  picked.Add(last);
  edit.MouseWheel(0, 120);
  Event(pf::ssCtrl | pf::ssLeft, 6, 3);
  EXPECT_EQ(edit.EditTransformationEvent, TXEditTransformationEvent::eteMove);
  EXPECT_TRUE(edit.HasRequest(erMoveSelection));
  const float distance = Distance();
  edit.FrameStep();
  EXPECT_EQ(edit.Requests(), 0) << "the wheel went too";
  EXPECT_NEAR(Distance(), distance, 1e-5f);
  // (6 - 2) / 2 and (3 - -1) / 2.
  EXPECT_FLOAT_EQ(first->Position().X(), 3);
  EXPECT_FLOAT_EQ(first->Position().Z(), 3);
  EXPECT_FLOAT_EQ(last->Position().X(), 4);
  EXPECT_FLOAT_EQ(last->Position().Z(), 1);

  // Objects that leave their player leave the selection: a move after
  // their player went touches nothing freed.
  project->Players().RemovePlayer(player);
  player = nullptr;
  EXPECT_EQ(picked.GetCount(), 0);
  Event(pf::ssCtrl | pf::ssLeft, 1, 1);
  edit.FrameStep();
}

// The sample map in pmEdit: three presses through the project and a real
// viewer in one frame raise the map's ground once, at the cell under the
// last of them (the raise adds the same amounts wherever it lands, so a
// flat map raised there shows what must have changed).
TEST_F(ObjectBrushTest, AStrokeOnTheSampleMapRaisesItOnceAtTheLastPoint) {
  OpenWithRaces(TXViewerMode::vmMemory);
  ASSERT_TRUE(project->LoadGameMapFile("data\\maps\\sample.map", "", false));
  ASSERT_EQ(project->MapWidth(), 32);
  ASSERT_EQ(project->Players().GetPlayerCount(), 4);  // Aldric, Sylva, the keep's castle and Gorwen
  project->SetMode(TXProjectMode::pmEdit);
  TXViewer& viewer = project->Viewer();
  viewer.SetWidth(160);
  viewer.SetHeight(120);
  Step();
  viewer.Render();
  const TXTerrainData& data = *terrain->TerrainData();
  ASSERT_EQ(data.Rows(), 32);
  std::vector<float> before;
  for (int32_t r = 0; r <= 32; ++r)
    for (int32_t c = 0; c <= 32; ++c) before.push_back(data.GetVertexHeight(r, c));

  TXEditManager& edit = Edit();
  edit.EditBrushType = TXBrushType::mbtHeight;
  edit.TerrainBrushHeight = TXBrushHeight::mbhRaise;
  edit.TerrainRaisingFactor = 0.25f;
  edit.TerrainBrush.Size = 2;
  std::array<int32_t, 2> last{};
  for (auto [x, y] : {std::pair{20, 30}, std::pair{140, 40}, std::pair{80, 90}}) {
    project->MouseMove(nullptr, pf::ssLeft, x, y);
    last = {FloatRound(project->MouseRayX), FloatRound(project->MouseRayZ)};
  }
  Step();
  TXTerrain flat;
  flat.SetSize(32, 32);
  flat.RaiseTerrain(last[0], last[1], false, 2, 0.25f);
  int32_t changed = 0;
  for (int32_t r = 0; r <= 32; ++r)
    for (int32_t c = 0; c <= 32; ++c) {
      const float delta = data.GetVertexHeight(r, c) - before[size_t(r * 33 + c)];
      ASSERT_NEAR(delta, flat.TerrainData()->GetVertexHeight(r, c), 1e-5f) << "vertex " << r << ", " << c;
      changed += delta != 0;
    }
  EXPECT_GT(changed, 4);
}

// ---------------------------------------------------------------------------
// Collision and decals

// The collision brush on the map's world grid (half-unit cells, 32 x 32 on
// a map of 16 x 16): after a reset it paints 99 in one cell; a square
// brush paints the 3 x 3 cells around it, and cells outside the grid are
// skipped.
TEST_F(EditManagerTest, TheCollisionBrushPaintsTheWorldGrid) {
  struct Case {
    const char* name;
    TXBrushCollision mode;
    bool round;
    float radius;
    float x, z;
    int32_t cells;  // cells of value 99 after the stroke
  };
  const Case cases[] = {
      {"after a reset: radius 1, round", TXBrushCollision::mbcDraw, true, 1, 0.1f, 0.1f, 1},
      {"square", TXBrushCollision::mbcDraw, false, 1, 0.1f, 0.1f, 9},
      {"square at the grid's corner", TXBrushCollision::mbcDraw, false, 1, -7.9f, -7.9f, 4},
      {"disc of radius 2 past the far edge", TXBrushCollision::mbcDraw, true, 2, 7.9f, 0.1f, 6},
      {"clear", TXBrushCollision::mbcClear, false, 1, 0.1f, 0.1f, 32 * 32 - 9},
  };
  Open();
  project->Map().NewMap(16, 16, 0);
  TXWorld& world = project->Map().World();
  ASSERT_EQ(world.Width(), 32);
  ASSERT_EQ(world.Height(), 32);
  TXEditManager& edit = Edit();
  EXPECT_EQ(edit.CollisionValue, 99);
  EXPECT_EQ(edit.CollisionRadius, 1.0f);
  EXPECT_TRUE(edit.CollisionRound);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool clear = c.mode == TXBrushCollision::mbcClear;
    for (int32_t r = 0; r < 32; ++r)
      for (int32_t col = 0; col < 32; ++col) world.SetCellState(r, col, clear ? 99 : 0);
    edit.EditBrushType = TXBrushType::mbtCollision;
    edit.BrushCollision = c.mode;
    edit.CollisionRound = c.round;
    edit.CollisionRadius = c.radius;
    Event(pf::ssLeft, c.x, c.z);
    edit.FrameStep();
    int32_t painted = 0;
    for (int32_t r = 0; r < 32; ++r)
      for (int32_t col = 0; col < 32; ++col) painted += world.Cell(r, col).State == 99;
    EXPECT_EQ(painted, c.cells);
    const TXCellIndex cell = world.PositionToCell({c.x, 0, c.z});
    EXPECT_EQ(world.Cell(cell.Row, cell.Col).State, clear ? 0 : 99);
  }
  // Without a mode nothing is asked.
  edit.BrushCollision = TXBrushCollision::mbcNone;
  Event(pf::ssLeft, 0, 0);
  EXPECT_EQ(edit.Requests(), 0);
}

// The decal brush moves the named live decal of the map on the ground; its
// height stays.
TEST_F(EditManagerTest, TheDecalBrushMovesTheNamedDecal) {
  Open();
  project->Map().NewMap(16, 16, 0);
  TXDecal* decal = project->Map().DecalManager().AddDecal();
  ASSERT_NE(decal, nullptr);
  decal->Name = "Road";
  decal->Position().SetPoint(1, 0.5f, 1);
  TXEditManager& edit = Edit();
  edit.EditBrushType = TXBrushType::mbtDecal;
  edit.DecalPaintBrush.DecalName = "road";
  Event(pf::ssLeft, 4, -5);
  edit.FrameStep();
  EXPECT_FLOAT_EQ(decal->Position().X(), 4);
  EXPECT_FLOAT_EQ(decal->Position().Y(), 0.5f);
  EXPECT_FLOAT_EQ(decal->Position().Z(), -5);
  edit.DecalPaintBrush.DecalName = "River";
  Event(pf::ssLeft, 6, 6);
  edit.FrameStep();
  EXPECT_FLOAT_EQ(decal->Position().X(), 4) << "another name moves nothing";
  EXPECT_EQ(edit.Requests(), 0);

  // A picked decal moves with the selection.
  Unit(2, 2);
  TXPickedObjects& picked = edit.PickedObjects();
  picked.Add(decal);
  Event(pf::ssCtrl | pf::ssLeft, 8, -1);
  edit.FrameStep();
  EXPECT_FLOAT_EQ(decal->Position().X(), 6);
  EXPECT_FLOAT_EQ(decal->Position().Z(), -3);

  // A picked decal freed with the map's decals leaves the selection, so
  // the reset of the next map operation touches nothing freed.
  edit.RefreshEditorBrush();
  project->Map().DecalManager().ClearDecals();
  EXPECT_FALSE(picked.Contains(decal));
  EXPECT_EQ(picked.GetCount(), 0);
  edit.Reset();
  // So does a game object freed without its player.
  TXGameObject* lone = project->SpacePartition()->CreateChild<TXGameObject>();
  picked.Add(lone);
  edit.RefreshEditorBrush();
  delete lone;
  EXPECT_EQ(picked.GetCount(), 0);
}

// ---------------------------------------------------------------------------
// Patterns

TEST_F(EditManagerTest, PatternsArePlacedForThePatternPlayerMadeOnce) {
  classes.Add("TXHorizonRender", &TXHorizonRender::NewObject);
  Open();
  auto* horizon = dynamic_cast<TXHorizonRender*>(project->RenderTree().HorizonRender());
  ASSERT_NE(horizon, nullptr);
  TXHeightField* field = project->HeightField();
  ASSERT_NE(field, nullptr);
  field->MapTextureDirty = false;
  TXEditManager& edit = Edit();
  TXPlayers& players = project->Players();
  edit.EditBrushType = TXBrushType::mbtPattern;

  // An unknown pattern: nothing, not even the player.
  edit.PatternPaintPrush.PatternName = "Moat";
  Event(pf::ssLeft, 3.2f, -1.7f);
  edit.FrameStep();
  EXPECT_EQ(players.GetPlayerCount(), 0);
  EXPECT_TRUE(journal.empty());

  edit.PatternPaintPrush.PatternName = "Tower";
  Event(pf::ssLeft, 3.2f, -1.7f);
  EXPECT_EQ(edit.EventPatternPaint.PatternName, "Tower");
  edit.FrameStep();
  ASSERT_EQ(players.GetPlayerCount(), 1);
  TXPlayer* pattern = players.GetPlayerAt(0);
  EXPECT_EQ(pattern->PlayerName, "Pattern");
  EXPECT_EQ(pattern->ControlMode, TXControlMode::cmNone);
  EXPECT_FALSE(pattern->GlobalStateMachineEnabled);
  EXPECT_FALSE(pattern->GroupsStateMachineEnabled);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0], "stand Tower for Pattern from the editor at 3.20 -1.70 turned 1.5708");
  // The footprint: first corner (Round(3.2 - 2), 0, -Round(-1.7 - 3)),
  // second corner 4 - 2 further along x and 6 - 2 back along z.
  TestPatternMask* mask = Mask();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->from.x, 1);
  EXPECT_EQ(mask->from.z, 5);
  EXPECT_EQ(mask->to.x, 3);
  EXPECT_EQ(mask->to.z, 1);
  EXPECT_FALSE(field->MapTextureDirty) << "the horizon is off";

  // The same player again; the placement flag stamps as a group; the
  // horizon, now on, draws the map's picture anew.
  edit.PatternPlacementFlag = true;
  horizon->Enabled = true;
  Event(pf::ssLeft, 0, 0);
  edit.FrameStep();
  EXPECT_TRUE(field->MapTextureDirty);
  EXPECT_EQ(players.GetPlayerCount(), 1);
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1], "stand as group Tower for Pattern from the editor at 0.00 0.00 turned 1.5708");
}

// ---------------------------------------------------------------------------
// Pattern mask brush

TEST_F(EditManagerTest, ThePatternMaskBrushPaintsASquareOrADiscAndFills) {
  struct Case {
    const char* name;
    TXBrushPatternMask mode;
    float radius;
    bool round;
    int32_t setCells;
  };
  const Case cases[] = {
      {"square of radius 1", TXBrushPatternMask::mbpDraw, 1, false, 9},
      {"disc of radius 1: the centre", TXBrushPatternMask::mbpDraw, 1, true, 1},
      {"disc of radius 1.2", TXBrushPatternMask::mbpDraw, 1.2f, true, 5},
      {"disc of radius 2: no cell at distance 2", TXBrushPatternMask::mbpDraw, 2, true, 9},
      {"square of radius 2", TXBrushPatternMask::mbpDraw, 2, false, 25},
      {"at the corner: what lies outside is ignored", TXBrushPatternMask::mbpDraw, 2, false, 9},
      {"clear", TXBrushPatternMask::mbpClear, 1, false, 0},
  };
  Open();
  TestPatternMask* mask = Mask();
  ASSERT_NE(mask, nullptr);
  TXEditManager& edit = Edit();
  edit.EditBrushType = TXBrushType::mbtPatternMask;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mask->cells.fill(0);
    if (c.mode == TXBrushPatternMask::mbpClear) mask->cells.fill(1);
    edit.BrushPatternMask = c.mode;
    edit.PatternMaskRadius = c.radius;
    edit.PatternMaskRound = c.round;
    const bool corner = std::string(c.name).find("corner") != std::string::npos;
    // Cell (row 4, col 5) lies under (0.5, 0.5); (row 0, col 0) under
    // (-4.5, -3.5).
    Event(pf::ssLeft, corner ? -4.5f : 0.5f, corner ? -3.5f : 0.5f);
    edit.FrameStep();
    EXPECT_EQ(mask->SetCount(), c.mode == TXBrushPatternMask::mbpClear ? 80 - 9 : c.setCells);
    if (!corner && c.mode == TXBrushPatternMask::mbpDraw) {
      EXPECT_EQ(mask->cells[4 * 10 + 5], 1);
    }
  }
  edit.BrushPatternMask = TXBrushPatternMask::mbpFill;
  Event(pf::ssLeft, 1.25f, -2.5f);
  edit.FrameStep();
  ASSERT_EQ(mask->fills.size(), 1u);
  EXPECT_EQ(mask->fills[0][0], 1.25f);
  EXPECT_EQ(mask->fills[0][1], -2.5f);
  // No mode, no request.
  edit.BrushPatternMask = TXBrushPatternMask::mbpNone;
  Event(pf::ssLeft, 0, 0);
  EXPECT_EQ(edit.Requests(), 0);
}

// ---------------------------------------------------------------------------
// Box selection

TEST_F(EditManagerTest, ABoxSelectionRunsItsStagesAndAnAreaQuerySelectsNothing) {
  for (bool area : {false, true}) {
    SCOPED_TRACE(area ? "area query" : "selection");
    Open();
    // Without a viewer the box's corners are both the origin: a point pick.
    TXGameObject* unit = Unit(0, 0);
    TXEditManager& edit = Edit();
    TXSelectionBrush* brush = edit.SelectionBrush();
    ASSERT_NE(brush, nullptr);
    std::vector<TXBrushStateType> filters;
    int areas = 0;
    edit.OnFilterSelection = [&](TObject* sender, TXBrushStateType state) {
      EXPECT_EQ(sender, &edit);
      filters.push_back(state);
    };
    if (area) {
      edit.SetOnGetArea([&](TObject* sender) {
        EXPECT_EQ(sender, &edit);
        ++areas;
      });
      EXPECT_EQ(edit.EditBrushType, TXBrushType::mbtArea);
    }
    std::vector<TXBrushStateType> states;
    auto frame = [&] {
      edit.FrameStep();
      states.push_back(edit.BoxState());
    };

    Event(pf::ssLeft, 1, 1, 10, 20);
    EXPECT_EQ(edit.BoxState(), TXBrushStateType::bstStart);
    frame();
    EXPECT_TRUE(brush->Visible());
    Event(pf::ssLeft, 2, 2, 30, 40);
    frame();
    Event(0, 2, 2, 35, 45);
    EXPECT_EQ(edit.BoxState(), TXBrushStateType::bstEnd);
    frame();
    EXPECT_TRUE(edit.HasRequest(erBoxSelection)) << "the frame after finishes";
    frame();
    EXPECT_FALSE(edit.HasRequest(erBoxSelection));
    EXPECT_FALSE(brush->Visible());
    using B = TXBrushStateType;
    EXPECT_EQ(states, (std::vector<B>{B::bstProcess, B::bstProcess, B::bstNone, B::bstNone}));
    if (area) {
      EXPECT_TRUE(filters.empty());
      EXPECT_EQ(areas, 1);
      EXPECT_EQ(edit.EditBrushType, TXBrushType::mbtNone);
    } else {
      EXPECT_EQ(filters, (std::vector<B>{B::bstProcess, B::bstProcess, B::bstEnd}));
    }
    EXPECT_EQ(edit.PickedObjects().Contains(unit), !area);
    // The right button ends a running box selection too.
    Event(pf::ssLeft, 1, 1, 10, 20);
    edit.FrameStep();
    Event(pf::ssLeft | pf::ssRight, 1, 1, 12, 22);
    EXPECT_EQ(edit.BoxState(), TXBrushStateType::bstEnd);
    project.reset();
  }
}

// A wall constructor that takes a point when the test says so.
struct Walls : IXWallConstructor {
  static inline bool accepts = false;
  bool TakePoint(const TVec3f& p) override {
    journal.push_back("take " + std::to_string(int(p.x)) + " " + std::to_string(int(p.z)));
    return accepts;
  }
  void StartWall(const TVec3f& p) override {
    journal.push_back("start " + std::to_string(int(p.x)) + " " + std::to_string(int(p.z)));
  }
};

// A box of the constructor tool ends at the wall constructor: its end
// point is the next wall point, or a new wall's start when refused.
TEST_F(EditManagerTest, TheConstructorToolHandsTheBoxEndToTheWallConstructor) {
  RegisterProjectObject("TXWallConstructor", [] { return std::unique_ptr<TComponent>(new Walls); });
  Open();
  TXEditManager& edit = Edit();
  for (bool accepts : {false, true}) {
    Walls::accepts = accepts;
    journal.clear();
    edit.EditBrushType = TXBrushType::mbtConstructor;
    Event(pf::ssLeft, 1, 2);
    edit.FrameStep();
    Event(pf::ssLeft, 3, 5);
    edit.FrameStep();
    Event(0, 4, 6);
    for (int i = 0; i < 2; ++i) edit.FrameStep();
    if (accepts)
      EXPECT_EQ(journal, (std::vector<std::string>{"take 4 6"}));
    else
      EXPECT_EQ(journal, (std::vector<std::string>{"take 4 6", "start 4 6"}));
  }
}

// The right button pans by the ground moved under the mouse since the
// previous event; the middle button orbits, and the mouse steers the
// camera while that request waits.
TEST_F(EditManagerTest, TheRightButtonPansAndTheMiddleButtonOrbits) {
  Open(TXViewerMode::vmMemory);
  TXViewer& viewer = project->Viewer();
  viewer.SetWidth(160);
  viewer.SetHeight(120);
  Step();
  viewer.Render();
  TXEditManager& edit = Edit();
  const float x = camera->TargetX(), z = camera->TargetY();
  project->MouseMove(nullptr, pf::ssRight, 60, 50);
  const TVec3f before = project->CutGroundPoint();
  project->MouseMove(nullptr, pf::ssRight, 100, 70);
  const TVec3f after = project->CutGroundPoint();
  ASSERT_GT(std::fabs(after.x - before.x), 0.1f);
  EXPECT_TRUE(edit.HasRequest(erPan));
  edit.FrameStep();
  EXPECT_NEAR(camera->TargetX(), x + after.x - before.x, 1e-4f);
  EXPECT_NEAR(camera->TargetY(), z + after.z - before.z, 1e-4f);

  Event(pf::ssMiddle, 0, 0);
  EXPECT_TRUE(edit.IsMouseNavigationMode());
  EXPECT_TRUE(project->IsMouseNavigationMode());
  edit.FrameStep();
  EXPECT_FALSE(edit.IsMouseNavigationMode());
}

// ---------------------------------------------------------------------------
// Transform handles

TEST_F(EditManagerTest, AHandleDragRunsItsStagesAndBlocksEverythingElse) {
  Open();
  TXEditManager& edit = Edit();
  TestEditorBrush* brush = Brush();
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->Name, "editorbrush");
  EXPECT_EQ(brush->switches, 1);
  EXPECT_EQ(Brush(), brush) << "made once";
  TestEditorBrush::hit = true;
  TestEditorBrush::handle.PickMode = 1;
  TestEditorBrush::handle.PickAxes = 7;
  TestEditorBrush::handle.PickCentre = {1, 0, 1};
  TestEditorBrush::handle.PickPoint = {1.5f, 0, 1};
  edit.EditBrushType = TXBrushType::mbtHeight;
  edit.TerrainBrushHeight = TXBrushHeight::mbhRaise;

  std::vector<int32_t> stages{edit.DragStage()};
  Event(pf::ssLeft, 1.5f, 1);
  stages.push_back(edit.DragStage());
  EXPECT_TRUE(edit.HasRequest(erHandleDrag));
  EXPECT_FALSE(edit.HasRequest(erHeight)) << "the press went to the handle";
  edit.MouseWheel(0, 120);
  const float distance = Distance();
  edit.FrameStep();
  stages.push_back(edit.DragStage());
  Event(pf::ssLeft, 4.5f, -2);
  EXPECT_FALSE(edit.HasRequest(erHeight));
  edit.FrameStep();
  // The ground point plus the grab offset.
  EXPECT_NEAR(brush->movedTo.x, 4, 1e-5f);
  EXPECT_NEAR(brush->movedTo.z, -2, 1e-5f);
  EXPECT_NEAR(Distance(), distance, 1e-5f) << "the wheel waits";
  stages.push_back(edit.DragStage());
  Event(0, 4.5f, -2);
  stages.push_back(edit.DragStage());
  edit.FrameStep();
  stages.push_back(edit.DragStage());
  EXPECT_FALSE(edit.HasRequest(erHandleDrag));
  EXPECT_EQ(stages, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(brush->calls, (std::vector<std::string>{"pick", "begin", "move", "pick", "end"}));
  edit.FrameStep();
  EXPECT_NEAR(Distance(), distance / 1.1f, 1e-3f) << "and runs after the drag";

  // Reset ends a drag.
  Event(pf::ssLeft, 1.5f, 1);
  edit.Reset();
  EXPECT_EQ(edit.DragStage(), 0);
  EXPECT_EQ(edit.Requests(), 0);
}

TEST(EditHandleGeometry, RotationAngleAboutTheGrabbedAxis) {
  TXEditorBrushPick handle;
  handle.PickMode = 2;
  handle.PickCentre = {0, 0, 0};
  handle.PickPoint = {1, 0, 0};
  const TVec3f offset{-1, 0, 0};  // centre - grab point
  struct Case {
    const char* name;
    uint8_t code;
    TVec3f eye, ground;
    bool turns;
    float angle;
  };
  const Case cases[] = {
      {"at the grab point", 2, {0, 10, 0}, {1, 0, 0}, true, 0},
      {"a quarter one way", 2, {0, 10, 0}, {0, 0, 1}, true, kPi / 2},
      {"a quarter the other way: 2 pi minus it", 2, {0, 10, 0}, {0, 0, -1}, true, 3 * kPi / 2},
      {"half a turn", 2, {0, 10, 0}, {-3, 0, 0}, true, kPi},
      {"the ray meets the plane beyond the ground point", 2, {0, 10, 0}, {0, 5, 2}, true, kPi / 2},
      {"a ray parallel to the plane", 1, {5, 10, 0}, {5, 0, 0}, false, 0},
      {"the hit at the centre has no direction", 2, {0, 10, 0}, {0, 0, 0}, false, 0},
      {"a plane code does not turn", 3, {0, 10, 0}, {0, 0, 1}, false, 0},
      {"neither does the centre", 7, {0, 10, 0}, {0, 0, 1}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handle.PickAxes = c.code;
    TVec3f axis{};
    float angle = -1;
    EXPECT_EQ(TXEditManager::HandleRotation(handle, offset, c.eye, c.ground, axis, angle), c.turns);
    if (!c.turns) continue;
    EXPECT_NEAR(angle, c.angle, 1e-4f);
    EXPECT_EQ(axis.y, 1);
  }
}

TEST(EditHandleGeometry, MoveAlongAnAxisInAPlaneOrOnTheGround) {
  TXEditorBrushPick handle;
  handle.PickMode = 1;
  handle.PickCentre = {0, 0, 0};
  const TVec3f offset{-1, 0.5f, 0.25f};
  struct Case {
    const char* name;
    uint8_t code;
    TVec3f eye, ground;
    bool moves;
    TVec3f centre;
  };
  const Case cases[] = {
      // Along x: the planes through the axis have normals y and z; the ray
      // runs more along y, so the z plane is chosen; the mouse points at
      // x = 3 along the axis. Only the offset's x is added.
      {"along the first axis", 1, {0, 10, 5}, {3, 0, -2}, true, {2, 0, 0}},
      {"along the second axis", 2, {10, 0, 0}, {0, 4, 3}, true, {0, 4.5f, 0}},
      {"along the third axis", 4, {0, 10, 0}, {0, 0, -6}, true, {0, 0, -5.75f}},
      {"in the plane of the first two (normal C)", 3, {0, 5, 5}, {0, 0, -5}, true, {-1, 3, 0.25f}},
      {"in the plane of the first and third (normal B)", 5, {2, 6, 0}, {2, -6, 4}, true, {1, 0.5f, 2.25f}},
      {"in the plane of the last two (normal A)", 6, {5, 5, 0}, {-5, 0, 0}, true, {-1, 3, 0.25f}},
      {"on the ground", 7, {0, 10, 0}, {3, 1, 4}, true, {2, 1.5f, 4.25f}},
      {"a ray parallel to the plane", 6, {5, 5, 0}, {5, 0, 0}, false, {}},
      {"a ray along the axis", 1, {-5, 0, 0}, {5, 0, 0}, false, {}},
      {"no handle", 0, {0, 10, 0}, {3, 0, 4}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handle.PickAxes = c.code;
    TVec3f centre{99, 99, 99};
    EXPECT_EQ(TXEditManager::HandleMovePoint(handle, offset, c.eye, c.ground, centre), c.moves);
    if (!c.moves) continue;
    EXPECT_NEAR(centre.x, c.centre.x, 1e-4f);
    EXPECT_NEAR(centre.y, c.centre.y, 1e-4f);
    EXPECT_NEAR(centre.z, c.centre.z, 1e-4f);
  }
}

}  // namespace
