// The armies overlay in real OpenGL (Mesa, offscreen), looking down on the
// ground: a computer player's armies in red, its enemy armies in blue,
// nothing for other players; and the ground height it raises corners to.
#include <gtest/gtest.h>

#include "../../support/ortho_fixture.h"
#include "../project_fixture.h"
#include "environment/rendertree.h"
#include "players_fixture.h"
#include "project/players/armies.h"
#include "render/context/opengl.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/worldviews.h"

namespace engine {
namespace {

using namespace engine::test;

class ArmiesViewer : public PlayersOn<OrthoGLTest> {
 protected:
  void SetUp() override {
    PlayersOn<OrthoGLTest>::SetUp();
    // World z runs up the picture: (x, y, z) is seen at (x, z).
    glRotatef(-90, 1, 0, 0);
    viewer = scene.ObjectRoot().CreateChild<TXArmiesViewer>();
    viewer->Players = &players;
  }
  static void SetRectangle(TXArmy* army, float x0, float z0, float x1, float z1) {
    army->Corners = {TVec3f{x0, 0, z0}, TVec3f{x1, 0, z0}, TVec3f{x1, 0, z1}, TVec3f{x0, 0, z1}};
  }
  // Pixel (x, y) is red, blue or neither.
  static char ColourAt(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = Pixel(px, x, y);
    if (p[0] > 200 && p[1] < 50 && p[2] < 50) return 'r';
    if (p[2] > 200 && p[0] < 50 && p[1] < 50) return 'b';
    return p[0] + p[1] + p[2] > 0 ? '?' : '.';
  }
  TXArmiesViewer* viewer = nullptr;
};

TEST_F(ArmiesViewer, ComputerPlayersArmiesAreRedAndTheirEnemyArmiesBlue) {
  TXPlayer* pc = players.AddPlayer();
  TXPlayer* user = players.AddPlayer();
  pc->ControlMode = TXControlMode::cmPC;
  // Edges at quarter units fall in the middle of pixel columns and rows.
  SetRectangle(pc->Armies().AddArmy(), 2.25f, 2.25f, 5.75f, 5.75f);
  SetRectangle(pc->EnemyArmies().AddArmy(), 10.25f, 2.25f, 13.75f, 5.75f);
  SetRectangle(user->Armies().AddArmy(), 2.25f, 10.25f, 5.75f, 13.75f);

  const std::vector<uint8_t> px = Frame();
  // The left edges (x = 2.25 and 10.25, two pixels per unit) halfway up.
  EXPECT_EQ(ColourAt(px, 4, 8), 'r');
  EXPECT_EQ(ColourAt(px, 20, 8), 'b');
  EXPECT_EQ(ColourAt(px, 8, 8), '.') << "inside: only the outline";
  // The user's army is not drawn.
  for (int y = 18; y <= 28; ++y)
    for (int x = 2; x <= 14; ++x) EXPECT_EQ(ColourAt(px, x, y), '.') << x << "," << y;
  // The front edge's midpoint (4, 2.25) carries a point 4 pixels wide,
  // which reaches above the edge's row.
  EXPECT_EQ(ColourAt(px, 8, 4), 'r');
  EXPECT_EQ(ColourAt(px, 8, 5), 'r');
  EXPECT_EQ(ColourAt(px, 12, 5), '.');

  viewer->Players = nullptr;
  const std::vector<uint8_t> none = Frame();
  EXPECT_EQ(ColourAt(none, 4, 8), '.');
}

// A terrain whose grid the test fills.
class GridTerrain : public TKRTBaseSceneObject, public IXTerrainGround {
 public:
  GridTerrain() : TKRTBaseSceneObject(nullptr) { data.SetSize(8, 8); }
  float GetHeightAt(float, float) const override { return 0; }
  bool RayCastIntersect(const TVec3f&, const TVec3f&, TVec3f&) const override { return false; }
  int32_t Width() const override { return 8; }
  int32_t Height() const override { return 8; }
  float BordersWidth() const override { return 0; }
  TXTerrainData* TerrainData() const override { return const_cast<TXTerrainData*>(&data); }
  TXTerrainData data;
};

TEST_F(ArmiesViewer, CornersAreRaisedToTheGroundWithItsCliffLevel) {
  EXPECT_EQ(viewer->GroundHeight(1.5f, 1.5f), 0) << "no terrain";
  GridTerrain terrain;
  viewer->SetTerrain(&terrain);
  for (int32_t r = 0; r <= 8; ++r)
    for (int32_t c = 0; c <= 8; ++c) terrain.data.SetVertexHeight(r, c, 2.5f);
  EXPECT_NEAR(viewer->GroundHeight(1.3f, -0.7f), 2.5f, 1e-5f) << "flat ground";
  // A slope along the first index: height = row.
  for (int32_t r = 0; r <= 8; ++r)
    for (int32_t c = 0; c <= 8; ++c) terrain.data.SetVertexHeight(r, c, float(r));
  // x = 1.25: rows 5 and 6 around it (x + 8 div 2).
  EXPECT_NEAR(viewer->GroundHeight(1.25f, 0.5f), 5.25f, 1e-4f);
  // The cliff level of the quarter under the point adds on.
  TXTerrainCliffCell cell = terrain.data.GetCliffCell(5, 4);
  cell.Levels = {1, 2, 3, 4};
  terrain.data.SetCliffCell(5, 4, cell);
  EXPECT_NEAR(viewer->GroundHeight(1.25f, 0.25f), 5.25f + 1, 1e-4f);
  EXPECT_NEAR(viewer->GroundHeight(1.75f, 0.75f), 5.75f + 4, 1e-4f);
  viewer->SetTerrain(nullptr);
}

TEST_F(ProjectTest, TheRenderTreesOverlayShowsTheProjectsPlayers) {
  SceneClasses classes;
  classes.Add("TXArmiesViewer", &TXArmiesViewer::NewObject);
  std::unique_ptr<TXProject> project = Make();
  auto* viewer = dynamic_cast<TXArmiesViewer*>(project->RenderTree().ArmiesViewer());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->Players, &project->Players());
  EXPECT_EQ(viewer->Terrain, project->Terrain());
  EXPECT_FALSE(viewer->Visible()) << "hidden at creation";

  // The players read the project; scripts see them through it.
  TXPlayers& players = project->Players();
  EXPECT_EQ(players.SpacePartition(), project->SpacePartition());
  EXPECT_EQ(players.DateTimeManager(), project->DateTimeManager());
  EXPECT_EQ(players.ProjectMode(), TXProjectMode::pmNone);
  EXPECT_FALSE(players.AddPlayer()->GetEnabled()) << "no race yet";
  EXPECT_EQ(project->PlayerCount(), 1);
  EXPECT_EQ(project->Player(0), players.GetPlayerAt(0));
  EXPECT_EQ(project->Player(1), nullptr);
  EXPECT_EQ(project->GroupCount(players.GetPlayerAt(0)), 0);
}

}  // namespace
}  // namespace engine
