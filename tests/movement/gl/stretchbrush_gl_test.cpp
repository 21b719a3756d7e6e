// The stretch brush drawn on an offscreen context, seen from above (screen x
// is world x, screen up is world -z, 8 pixels a unit over -8..8): a group's
// rectangle, outline and arrow; the attack arrow near an enemy; nothing for
// a layout that is not complete; target arrows; the current formation and
// queued targets of the add mode; the fade; and the setup file's keys. The
// heights come from a real terrain that slopes along z.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../gui/gl/gui_frame.h"
#include "../../support/temp_folder.h"
#include "../group_fixture.h"
#include "content/materialinterface.h"
#include "gui/brushes/arrowbrush.h"
#include "movement/brush/stretchbrush.h"
#include "movement/groups/group.h"
#include "movement/stretch/stretchgroups.h"
#include "render/context/opengl.h"
#include "scene/shapes/lines.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace engine::test {

namespace {

class StretchBrushGL : public GroupsOn<GuiFrameGL> {
 protected:
  void SetUp() override {
    GroupsOn<GuiFrameGL>::SetUp();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.125f, 0.125f, 0.125f);
    glRotatef(90, 1, 0, 0);
    ctx.DrawState = TDrawState::dsCustom;
    brush = scene.ObjectRoot().CreateChild<TXStretchBrush>();
    Material("ground", {1, 0, 0, 1});
    Material("move", {0, 0, 1, 1});
    Material("attack", {1, 0, 1, 1});
    brush->MatDefName = "ground";
    brush->SetMaterialLibrary(&materials);
    brush->BorderLine().LineColor().SetColor({0, 1, 0, 1});
    // The ground rises a tenth of a unit each unit towards -z (the map's
    // y); along x it stays level, so a swapped argument shows.
    terrain.SetSize(16, 16);
    for (int32_t row = 0; row <= terrain.TerrainData()->Rows(); ++row)
      for (int32_t col = 0; col <= terrain.TerrainData()->Cols(); ++col)
        terrain.TerrainData()->SetVertexHeight(row, col, 0.1f * float(col));
    brush->OnGetHeight = [this](float& height, float x, float negZ) { height = terrain.GetHeightAt(x, negZ); };
    collection.SetPlayer(red);
  }
  void TearDown() override {
    brush->SetMaterialLibrary(nullptr);
    GroupsOn<GuiFrameGL>::TearDown();
  }
  void Material(const std::string& name, const TVector4f& colour) {
    TKRTLibMaterial* m = materials.AddMaterialWithoutImage(name);
    m->Material().FrontProperties().Diffuse.SetColor(colour);
    m->Material().SetMaterialOptions(1 << moNoLighting);
    m->Material().Texture().SetDisabled(true);
  }
  // A group of four at (x, z) whose stretch puts its front row's centre
  // at target, four columns of width across along +X, one row deep.
  TXFormationGroup* Placed(TVec3f at, TVec3f target, float width = 1) {
    TXFormationGroup* g = NewGroup();
    for (int i = 0; i < 4; ++i) g->AddGameObject(Member(at.x, at.z));
    g->GameObjectsGrid().SetColumns(4);
    g->GameObjectsGrid().RebuildIfChanged();
    g->SetMinX(width);
    g->SetMinY(1);
    g->FastCalcCentralPosition();
    g->StretchCols = 4;
    g->StretchPosition = target;
    g->StretchDirection = {1, 0, 0};
    collection.AddGroup(g);
    return g;
  }
  void Show() {
    collection.Completed = true;
    brush->ShowCollection(&collection);
  }
  using Keep = bool (*)(int, int, int);
  static bool IsRed(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
  static bool IsGreen(int r, int g, int b) { return g > 200 && r < 60 && b < 60; }
  static bool IsYellow(int r, int g, int b) { return r > 200 && g > 200 && b < 60; }
  static bool IsBlue(int r, int g, int b) { return b > 200 && r < 60 && g < 60; }
  static bool IsMagenta(int r, int g, int b) { return r > 200 && b > 200 && g < 60; }
  // Pixel column and row of a world point.
  static int Column(float x) { return int(std::floor((x + 8) * 8)); }
  static int Row(float z) { return int(std::floor((z + 8) * 8)); }

  TXMaterialLibraryInterface materials;
  TXTerrain terrain;
  TXStretchGroupCollection collection{nullptr};
  TXStretchBrush* brush = nullptr;
};

}  // namespace

TEST_F(StretchBrushGL, ACompletedLayoutShowsRectangleOutlineAndArrowOnTheGround) {
  Placed({0, 0, 5}, {0, 0, 0});
  Show();
  ASSERT_TRUE(brush->HasItems);
  const auto frame = Frame();
  // Four wide across x (-2..2), one deep towards +z (the rear).
  const Box red = BoxOf(frame, IsRed);
  EXPECT_GE(red.left, Column(-2) - 1);
  EXPECT_LE(red.right, Column(2) + 1);
  EXPECT_GE(red.top, Row(0) - 1);
  EXPECT_LE(red.bottom, Row(1) + 1);
  EXPECT_GT(red.count, 25 * 5);
  EXPECT_EQ(std::get<0>(At(frame, Column(0), Row(0.5f))), 255) << "under the rectangle";
  EXPECT_EQ(std::get<0>(At(frame, Column(0), Row(3))), 0) << "beside it";
  // The outline along its edges.
  const Box green = BoxOf(frame, IsGreen);
  EXPECT_NEAR(green.left, Column(-2), 1);
  EXPECT_NEAR(green.right, Column(2), 2);
  EXPECT_NEAR(green.top, Row(0), 1);
  // The move arrow in front (towards -z), from 0.05 to 1.05 ahead.
  const Box yellow = BoxOf(frame, IsYellow);
  EXPECT_GT(yellow.count, 0);
  EXPECT_LE(yellow.bottom, Row(0) + 1);
  EXPECT_GE(yellow.top, Row(-1.05f) - 3) << "the head reaches ArrowHeight beyond";
  EXPECT_NEAR((yellow.left + yellow.right) / 2.0, Column(0), 2);

  // Every vertex lies on the terrain under it, asked with x and -z.
  const TXStretchGroupInfo& info = brush->Items[0];
  for (const auto& strip : brush->GroundRect(info.TargetPosition, {2, 0, 0}, {0, 0, 1}, false, 0))
    for (const auto& v : strip) EXPECT_NEAR(v.Point.y, 0.1f * (8 - v.Point.z), 1e-4f);
  for (const TVec3f& p : brush->Outline(info.TargetPosition, {2, 0, 0}, {0, 0, 1}, false, 0))
    EXPECT_NEAR(p.y, 0.1f * (8 - p.z), 1e-4f);
}

TEST_F(StretchBrushGL, AnIntersectedRecordLiesFlatAtItsHeight) {
  Placed({0, 0, 5}, {0, 0, 0});
  Show();
  brush->Items[0].Intersected = true;
  brush->Items[0].IntersectHeight = 2.5f;
  Frame();
  for (const auto& strip : brush->GroundRect({0, 0, 0}, {2, 0, 0}, {0, 0, 1}, true, 2.5f))
    for (const auto& v : strip) EXPECT_EQ(v.Point.y, 2.5f);
  for (const TVec3f& p : brush->Outline({0, 0, 0}, {2, 0, 0}, {0, 0, 1}, true, 2.5f)) EXPECT_EQ(p.y, 2.5f);
  // The arrow drawn last took the record's height.
  EXPECT_TRUE(brush->Arrow().Intersected);
  for (const TVec3f& p : brush->Arrow().OutlinePoints()) EXPECT_EQ(p.y, 2.5f);
}

TEST_F(StretchBrushGL, AnEnemyInTheTestAreaSwitchesTheArrowToTheAttackMaterial) {
  TXArrowBrush& arrow = brush->Arrow();
  arrow.SetProcedural(false);
  arrow.ArrowMaterialWidth = 1;
  brush->StretchArrMoveName = "move";
  brush->StretchArrAttackName = "attack";
  brush->ArrowTestWidth = brush->ArrowTestHeight = 2;
  brush->SetDrawBorder(false);
  space.SetGeometry(16, 16, 2, 2);
  Placed({0, 0, 5}, {0, 0, 0});
  Show();
  EXPECT_GT(BoxOf(Frame(), IsBlue).count, 0) << "no one near: a move";

  auto* enemy = space.CreateChild<TXGameObject>();
  enemy->SetIsWorldObject(true);
  enemy->SetPosition({0.5f, 0, -0.5f, 1});
  enemy->SetPlayer(blue);
  blue->AddGameObject(enemy);
  EXPECT_GT(BoxOf(Frame(), IsBlue).count, 0) << "a stranger is no enemy yet";
  red->AddEnemy(blue);
  EXPECT_TRUE(brush->EnemyNear(collection.GetGroup(0), 0, 0));
  const auto frame = Frame();
  EXPECT_GT(BoxOf(frame, IsMagenta).count, 0);
  EXPECT_EQ(BoxOf(frame, IsBlue).count, 0);
  // Outside the area the arrow moves again.
  enemy->SetPosition({5, 0, 5, 1});
  EXPECT_GT(BoxOf(Frame(), IsBlue).count, 0);
}

TEST_F(StretchBrushGL, ALayoutThatIsNotCompleteEmptiesTheBrush) {
  Placed({0, 0, 5}, {0, 0, 0});
  Show();
  EXPECT_GT(BoxOf(Frame(), IsRed).count, 0);
  collection.Completed = false;
  brush->ShowCollection(&collection);
  EXPECT_FALSE(brush->HasItems);
  EXPECT_TRUE(brush->Items.empty());
  const auto frame = Frame();
  EXPECT_EQ(BoxOf(frame, IsRed).count + BoxOf(frame, IsGreen).count + BoxOf(frame, IsYellow).count, 0);
  // Without a library nothing is drawn either.
  Show();
  brush->SetMaterialLibrary(nullptr);
  EXPECT_EQ(BoxOf(Frame(), IsGreen).count, 0);
}

TEST_F(StretchBrushGL, TargetModeDrawsOneArrowPerDirectionOutsideTheMinimumAngle) {
  // Both groups move straight towards -z; a third turns aside.
  Placed({-4, 0, 4}, {-4, 0, 0});
  Placed({4, 0, 4}, {4, 0, 0});
  brush->TargetMode = true;
  Show();
  struct Case {
    float minAngle;
    bool left, right;
  } cases[] = {{0, true, true}, {15, true, false}};
  for (const Case& c : cases) {
    brush->MinTargetAngle = c.minAngle;
    EXPECT_EQ(int(brush->TargetArrows().size()), int(c.left) + int(c.right)) << c.minAngle;
    const auto frame = Frame();
    const Box left = BoxOf(frame, [](int r, int g, int b) { return IsYellow(r, g, b); });
    EXPECT_GT(left.count, 0);
    EXPECT_NEAR(left.left, Column(-4), 4) << c.minAngle;
    EXPECT_EQ(left.right > Column(0), c.right) << c.minAngle;
    EXPECT_EQ(BoxOf(frame, IsRed).count, 0) << "no rectangles in target mode";
  }
  // The arrow ends TargetArrowOffset before the target, along the move.
  const auto arrows = brush->TargetArrows();
  EXPECT_NEAR(arrows[0].second.z, 0.05f, 1e-5f);
  EXPECT_NEAR(arrows[0].first.z, 1.05f, 1e-5f);
}

TEST_F(StretchBrushGL, AddModeDrawsTheFormationAndQueuedTargetsWithRisingAlpha) {
  brush->SetDrawBorder(false);
  brush->SetDrawArrow(false);
  brush->AddMode = true;
  TXFormationGroup* g = Placed({-6, 0, 0}, {-2, 0, 0}, 0.5f);
  g->GameObjectsGrid().SetColumns(4);
  g->GameObjectsGrid().RebuildIfChanged();
  g->FormationPosition = {-6, 0, 0};
  g->Angle = 0;
  for (float x : {2.0f, 6.0f}) {
    g->StretchPosition = {x, 0, 0};
    g->AddTrackPosition();
  }
  g->StretchPosition = {-2, 0, 0};
  Show();
  const auto frame = Frame();
  // The formation at 0.3, the first queued target at 0.3 + 0.7 / 2, the
  // last at 1, the stretch itself at 1.
  struct Case {
    float x;
    int red;
  } cases[] = {{-6, 77}, {2, 166}, {6, 255}, {-2, 255}};
  for (const Case& c : cases) EXPECT_NEAR(std::get<0>(At(frame, Column(c.x), Row(0.5f))), c.red, 3) << c.x;
}

TEST_F(StretchBrushGL, HideFadesLinearlyOverFadeTimeOrAtOnce) {
  Placed({0, 0, 5}, {0, 0, 0});
  Show();
  brush->Show();
  brush->FadeTime = 0;
  brush->Hide(false);
  EXPECT_FALSE(brush->Visible()) << "no fade time: at once";

  brush->FadeTime = 2;
  brush->Show();
  brush->Hide(false);
  EXPECT_TRUE(brush->Fading);
  const TKRTProgressTimes step{0.02, 0};
  for (int frame = 1; frame <= 100; ++frame) {
    brush->ProgressFrame(step);
    EXPECT_NEAR(brush->FadeFactor(), 1 - frame / 100.0f, 1e-3f) << frame;
    if (frame == 50) {
      EXPECT_NEAR(std::get<0>(At(Frame(), Column(0), Row(0.5f))), 128, 3);
    }
  }
  // The timer runs out on the next frame.
  brush->ProgressFrame(step);
  EXPECT_FALSE(brush->Visible());
  EXPECT_FALSE(brush->Fading);
  // Hiding at once, or again while fading, starts no new fade.
  brush->Show();
  brush->Hide(true);
  EXPECT_FALSE(brush->Visible());
}

TEST_F(StretchBrushGL, TheSetupFileGivesItsKeysAndDefaultsForTheRest) {
  TempFolder folder;
  const std::string file = folder / "stretch.cfg";
  std::ofstream(file) << "section.begin\n"
                         "   ArrowLength = 2.5\n"
                         "   MatDefName = ground\n"
                         "   MatUnitPosName = move\n"
                         "   StretchArrMoveName = move\n"
                         "   DrawBorder = False\n"
                         "   DrawArrow = False\n"
                         "   MinTargetAngle = 12\n"
                         "   ArrowSetup : struct.begin\n"
                         "      ArrowWidth = 0.7\n"
                         "   struct.end\n"
                         "   BorderSetup : struct.begin\n"
                         "      LineWidth = 3\n"
                         "   struct.end\n"
                         "section.end\n";
  brush->ArrowOffset = 9;
  brush->LoadFromFile(file);
  EXPECT_EQ(brush->ArrowLength, 2.5f);
  EXPECT_EQ(brush->ArrowOffset, 0.05f) << "a missing key takes its default";
  EXPECT_EQ(brush->FadeTime, 0.0f) << "a loaded setup without FadeTime does not fade";
  EXPECT_EQ(brush->TargetArrowLength, 1.0f);
  EXPECT_EQ(brush->MinTargetAngle, 12.0f);
  EXPECT_FALSE(brush->DrawBorder());
  EXPECT_FALSE(brush->DrawArrow());
  EXPECT_EQ(brush->Arrow().ArrowWidth, 0.7f);
  EXPECT_EQ(brush->TargetArrow().ArrowWidth, 0.1f) << "no TargetArrowSetup: left as it was";
  EXPECT_EQ(brush->BorderLine().LineWidth(), 3.0f);
  ASSERT_NE(brush->UnitPosMaterial(), nullptr);
  // A file that cannot be read changes nothing.
  brush->LoadFromFile(folder / "missing.cfg");
  EXPECT_EQ(brush->ArrowLength, 2.5f);
  // A fresh brush fades for a second.
  EXPECT_EQ(TXStretchBrush().FadeTime, 1.0f);
}

}  // namespace engine::test
