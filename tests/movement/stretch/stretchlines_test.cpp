// The drag's lines on a real world grid of 64 x 64 units (x and z in
// [-32, 32)): one line packed, widened and spread up to its end, a group
// pushed too far by an obstacle starting a line behind, the selection split
// into lines evenly or by the style's roles, a line that finds no room, and
// the wall mode handing out the cells of a wall of the test's own.
#include "movement/stretch/stretchlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../group_fixture.h"
#include "movement/groups/group.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/track/trackpoint.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using namespace engine::test;
using K = TXFormationLogicKind;

class StretchLines : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    host.world = &world;
    collection.SetPlayer(red);
  }
  TXStretchLogicLinesCollection& Lines() {
    return dynamic_cast<TXStretchLogicLinesCollection&>(players.StretchLogicLines());
  }
  TXFormationLogicBase* Style(K kind) { return dynamic_cast<TXFormationLogicBase*>(&players.FormationLogic(kind)); }
  // n members on (x, z), one unit apart across and back; the stretch
  // starts at minCols columns and grows to maxCols.
  TXFormationGroup* Group(float x, float z, int32_t n = 4, int32_t minCols = 4, int32_t maxCols = 4,
                          int32_t priority = 0) {
    TXFormationGroup* g = NewGroup();
    for (int32_t i = 0; i < n; ++i) g->AddGameObject(Member(x, z));
    g->GameObjectsGrid().SetColumns(std::min(n, 4));
    g->GameObjectsGrid().RebuildIfChanged();
    g->GameObjectsGrid().MinCols = minCols;
    g->GameObjectsGrid().MaxCols = maxCols;
    g->SetMinX(1);
    g->SetMinY(1);
    g->Priority = priority;
    g->FastCalcCentralPosition();
    collection.AddGroup(g);
    return g;
  }
  // Cells of the ground rectangle [x0, x1) x [z0, z1) get state 100.
  void Block(float x0, float z0, float x1, float z1) {
    for (int32_t row = int32_t(std::floor(2 * z0)) + 64; row < int32_t(std::floor(2 * z1)) + 64; ++row)
      for (int32_t col = int32_t(std::floor(2 * x0)) + 64; col < int32_t(std::floor(2 * x1)) + 64; ++col)
        world.SetCellState(row, col, 100);
    world.PathResetPending = true;
  }
  void Drag(TVec3f from, TVec3f to) {
    Lines().LineFrom = from;
    Lines().LineTo = to;
    Lines().Process(collection);
  }
  // The groups' stretch places by line (z), each line's x sorted.
  std::map<float, std::vector<float>> Rows() const {
    std::map<float, std::vector<float>> rows;
    for (int32_t i = 0; i < collection.GetCount(); ++i) {
      const TVec3f p = collection.GetGroup(i)->StretchPosition;
      rows[std::round(p.z * 1000) / 1000].push_back(p.x);
    }
    for (auto& row : rows) std::sort(row.second.begin(), row.second.end());
    return rows;
  }

  TXWorld world{128, 128};
  TXStretchGroupCollection collection{nullptr};
};

void ExpectXs(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << what << " " << i;
}

TEST_F(StretchLines, TheLinesCollectionComesFromTheFactoryBeforeTheTwelve) {
  EXPECT_STREQ(dynamic_cast<TObject&>(players.StretchLogicLines()).ClassName(), "TXStretchLogicLinesCollection");
  EXPECT_EQ(Lines().GetTransferDist(), 8.0f);
  Lines().EnsureLines(40);
  EXPECT_EQ(Lines().LinesCount(), 32);
  EXPECT_NE(Lines().GetLineCollection(31), nullptr);
  EXPECT_EQ(Lines().GetLineCollection(32), nullptr);
}

TEST_F(StretchLines, AZeroLengthDragLaysOneLineOfLengthOneAlongPlusZ) {
  TXFormationGroup* g = Group(5, 5);
  Drag({3, 0, -5}, {3, 0, -5});
  ASSERT_TRUE(collection.Completed);
  const TXStretchLogicLine& line = Lines().Line();
  EXPECT_EQ(line.LineLength, 1);
  EXPECT_EQ(line.LineDir.z, 1);
  EXPECT_NEAR(g->StretchPosition.x, 3, 1e-6f);
  EXPECT_NEAR(g->StretchPosition.z, -3, 1e-6f) << "the group's half width along +Z from From";
  EXPECT_NEAR(g->StretchDirection.z, 1, 1e-6f);
  // The rear lies towards -X: facing +X, whose arrow angle is 270.
  EXPECT_NEAR(g->StretchArrowAngle, 270, 1e-3f);
  EXPECT_NEAR(line.LineDepth, 1.5f, 1e-5f) << "one row of depth 1 and a spacing";
}

// Three groups four wide (eight members, four columns at first, a spacing
// of 0.5) on a drag along +X from x = -10: placed at 2, 6.5 and 11 from
// From, widened a column a pass while all fit before To, and what is left
// widens one more group or is spread between them.
TEST_F(StretchLines, ALineIsPackedWidenedAndSpreadUpToItsEnd) {
  struct Case {
    const char* what;
    float length;
    int32_t maxCols;
    std::vector<int32_t> cols;
    std::vector<float> xs;  // from From
  } cases[] = {
      {"just room for the first places", 13, 8, {4, 4, 4}, {2, 6.5f, 11}},
      {"six columns at most, one unit spread", 20, 6, {6, 6, 6}, {3, 10, 17}},
      {"a unit left widens the first group", 20, 8, {7, 6, 6}, {3.5f, 10.5f, 17}},
      {"0.8 left is spread", 19.8f, 8, {6, 6, 6}, {3, 9.9f, 16.8f}},
  };
  for (const Case& c : cases) {
    collection.Clear();
    red->Groups().Clear();
    // Out of order on purpose: the line orders them by their centres.
    TXFormationGroup* b = Group(0, 5, 8, 4, c.maxCols);
    TXFormationGroup* a = Group(-10, 5, 8, 4, c.maxCols);
    TXFormationGroup* d = Group(10, 5, 8, 4, c.maxCols);
    Drag({-10, 0, 0}, {-10 + c.length, 0, 0});
    ASSERT_TRUE(collection.Completed) << c.what;
    const TXFormationGroup* order[] = {a, b, d};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(order[k]->StretchCols, c.cols[size_t(k)]) << c.what << " " << k;
      EXPECT_NEAR(order[k]->StretchPosition.x, -10 + c.xs[size_t(k)], 1e-4f) << c.what << " " << k;
      EXPECT_NEAR(order[k]->StretchPosition.z, 0, 1e-6f) << c.what;
      EXPECT_NEAR(order[k]->StretchArrowAngle, 0, 1e-4f) << "the rear towards +Z: facing -Z";
    }
    // The records show what the groups hold once read.
    collection.ReadAllFromGroups();
    EXPECT_EQ(collection.Items[0].Cols, collection.GetGroup(0)->StretchCols);
  }
}

TEST_F(StretchLines, AGroupPushedPastTheTransferDistanceStartsALineBehind) {
  Group(-20, 5);
  Group(-10, 5);
  Group(0, 5);
  // The third group's place at x = -9 lies in the block; free ground
  // begins 8 units and more further on.
  Block(-10.5f, -1, -1, 1);
  Drag({-20, 0, 0}, {20, 0, 0});
  ASSERT_TRUE(collection.Completed);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // The first two spread up to the block's edge (x = -10.5: a unit left).
  ExpectXs(rows.at(0), {-18, -12.5f}, "front line");
  // One row of depth 1 and a spacing behind.
  ExpectXs(rows.at(1.5f), {-18}, "line behind");

  // Less than the transfer distance: pushed along, on the same line.
  collection.Clear();
  red->Groups().Clear();
  world.ClearCellStates();
  Block(-10.5f, -1, -4, 1);
  Group(-20, 5);
  Group(-10, 5);
  Group(0, 5);
  Drag({-20, 0, 0}, {-20 + 40, 0, 0});
  ASSERT_TRUE(collection.Completed);
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_GE(Rows().at(0)[2], -4) << "past the block";
}

TEST_F(StretchLines, ALineWithoutRoomFailsTheRun) {
  Group(-5, 5);
  Group(0, 5);
  collection.RestrictMode = true;
  collection.RestrictLTPoint = {-10, 0, -10};
  collection.RestrictRBPoint = {4, 0, 10};
  // From lies beyond the rectangle's right side: the first place is pulled
  // back behind From.
  Drag({6, 0, 0}, {16, 0, 0});
  EXPECT_FALSE(collection.Completed);
  // From inside, the second group pressed against the side: its line
  // behind finds room.
  collection.RestrictRBPoint = {0, 0, 10};
  Drag({-6, 0, 0}, {6, 0, 0});
  EXPECT_TRUE(collection.Completed);
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(StretchLines, TheSelectionIsSplitIntoLinesEvenlyOrByRole) {
  struct Case {
    const char* what;
    K style;  // flkPointDot: no style
    bool styled;
    int32_t rows;
    std::vector<int32_t> priorities;
    // Per line (z = 1.5 x line), the priorities from From to To.
    std::vector<std::vector<int32_t>> lines;
  } cases[] = {
      {"no style, three rows", K::flkPoint, false, 3, {0, 0, 0, 0, 0, 0, 0}, {{0, 0, 0}, {0, 0}, {0, 0}}},
      {"the point style keeps the rows", K::flkPoint, true, 2, {0, 1, 2}, {{0, 1}, {2}}},
      // The line keeps the order its groups were handed in (reversed) when
      // their priorities differ.
      {"the line style splits evenly in 3", K::flkLine, true, 1, {3, 2, 1, 0}, {{2, 3}, {1}, {0}}},
      {"deep defence", K::flkDeepDefence, true, 1, {3, 2, 1, 0}, {{2}, {0}, {1}, {3}}},
      {"deep attack", K::flkDeepAttack, true, 1, {3, 2, 1, 0}, {{1}, {0}, {2}, {3}}},
      {"classic defence", K::flkClassicDefence, true, 1, {0, 1, 1, 1, 2, 3}, {{2}, {1, 0, 1, 1}, {3}}},
      {"classic attack", K::flkClassicAttack, true, 1, {0, 1, 1, 1, 2, 3}, {{0}, {1, 2, 1, 1}, {3}}},
      {"right flank defence", K::flkRightFlankDefence, true, 1, {0, 1, 1, 1, 2, 3}, {{2}, {0, 1, 1, 1}, {3}}},
      {"left flank attack", K::flkLeftFlankAttack, true, 1, {0, 1, 1, 1, 2, 3}, {{0}, {1, 1, 1, 2}, {3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    collection.Clear();
    red->Groups().Clear();
    collection.SetRowsCount(c.rows);
    for (size_t i = 0; i < c.priorities.size(); ++i) Group(-25 + 3 * float(i), 10, 4, 4, 4, c.priorities[i]);
    Lines().SetStyle(c.styled ? Style(c.style) : nullptr);
    Drag({-25, 0, 0}, {25, 0, 0});
    ASSERT_TRUE(collection.Completed);
    std::map<float, std::vector<std::pair<float, int32_t>>> lines;
    for (int32_t i = 0; i < collection.GetCount(); ++i) {
      const TXFormationGroup* g = collection.GetGroup(i);
      lines[std::round(g->StretchPosition.z * 1000) / 1000].emplace_back(g->StretchPosition.x, g->Priority);
    }
    ASSERT_EQ(lines.size(), c.lines.size());
    size_t k = 0;
    for (auto& [z, groups] : lines) {
      EXPECT_NEAR(z, 1.5f * float(k), 1e-3f);
      std::sort(groups.begin(), groups.end());
      std::vector<int32_t> got;
      for (const auto& g : groups) got.push_back(g.second);
      EXPECT_EQ(got, c.lines[k]) << "line " << k;
      ++k;
    }
  }
  Lines().SetStyle(nullptr);
}

// ---------------------------------------------------------------------------
// Wall mode

class LineWallCell : public IXWallCell {
 public:
  explicit LineWallCell(TVec3f p) : p_(p) {}
  TVec3f GetPosition() const override { return p_; }
  TXGameObject* GetOccupant() const override { return occupant_; }
  void SetOccupant(TXGameObject* object) override { occupant_ = object; }

 private:
  TVec3f p_;
  TXGameObject* occupant_ = nullptr;
};

// Cells every 0.5 along +X from x = 0 (index), layers every 0.5 along +Z.
class LineWall : public IXStretchWall, public IXStretchWallSource {
 public:
  LineWall(int32_t count, int32_t layers) {
    for (int32_t i = 0; i < count; ++i) {
      cells.emplace_back();
      for (int32_t l = 0; l < layers; ++l)
        cells.back().push_back(std::make_unique<LineWallCell>(TVec3f{0.5f * i, 0, 0.5f * l}));
    }
  }
  int32_t WallCellCount() const override { return int32_t(cells.size()); }
  int32_t WallLayerCount() const override { return cells.empty() ? 0 : int32_t(cells[0].size()); }
  int32_t NearestWallCell(const TVec3f& p) const override {
    return std::clamp(int32_t(std::lround(p.x / 0.5f)), 0, WallCellCount() - 1);
  }
  IXWallCell* WallCell(int32_t index, int32_t layer) const override {
    if (index < 0 || index >= WallCellCount() || layer < 0 || layer >= WallLayerCount()) return nullptr;
    return cells[size_t(index)][size_t(layer)].get();
  }
  TVec3f WallDirection() const override { return {1, 0, 0}; }
  std::vector<TXStretchWallPiece> WallPieces() const override {
    TXStretchWallPiece piece;
    piece.Position = {0.5f * float(cells.size() - 1) / 2, 0, 0.25f};
    piece.Direction = {1, 0, 0};
    piece.Wall = const_cast<LineWall*>(this);
    return {piece};
  }
  IXStretchWall* WallOfObject(const std::string& name) override { return name == "Keep" ? this : nullptr; }
  std::vector<std::vector<std::unique_ptr<LineWallCell>>> cells;
};

TEST_F(StretchLines, WallModeHandsOutTheNearestCellsFirstThenOutwardThenShared) {
  LineWall wall(10, 2);
  Lines().WallSource = &wall;
  Lines().WallMode = true;
  TXFormationGroup* a = Group(0, 5);
  TXFormationGroup* b = Group(0, 6);
  for (TXFormationGroup* g : {a, b})
    for (TXGameObject* m : g->GameObjects()) m->MakeOwnTrackPoint();
  // Cell (1, 0) is held by a group outside the order, (3, 1) by one of b's
  // own members: the first is passed over, the second handed out.
  TXFormationGroup* outsider = NewGroup();
  outsider->AddGameObject(Member(0, 0));
  wall.cells[1][0]->SetOccupant(outsider->GetGameObject(0));
  wall.cells[3][1]->SetOccupant(b->GetGameObject(0));

  Drag({1.0f, 0, 0.1f}, {2.0f, 0, 0.1f});
  ASSERT_TRUE(collection.Completed);
  auto cellOf = [](TXGameObject* m) { return dynamic_cast<TXMovingTrackPoint*>(m->TrackPoint())->ProposedWallCell; };
  const std::pair<int, int> want[] = {{2, 0}, {3, 0}, {4, 0}, {2, 1}, {3, 1}, {4, 1}, {1, 1}, {5, 0}};
  for (int k = 0; k < 8; ++k) {
    TXGameObject* m = (k < 4 ? a : b)->GetGameObject(k % 4);
    EXPECT_EQ(cellOf(m), wall.cells[size_t(want[k].first)][size_t(want[k].second)].get()) << k;
  }
  // The centre of each group's cells.
  EXPECT_NEAR(a->StretchPosition.x, 1.5f, 1e-6f);
  EXPECT_NEAR(a->StretchPosition.z, 0.25f, 1e-6f);
  EXPECT_NEAR(b->StretchPosition.x, 1.5f, 1e-6f);
  EXPECT_NEAR(b->StretchPosition.z, 0.25f, 1e-6f);
  for (TXFormationGroup* g : {a, b}) {
    EXPECT_TRUE(g->StretchWallMode);
    EXPECT_NEAR(g->StretchArrowAngle, -90, 1e-3f) << "the heading of +X less 180";
  }
  EXPECT_EQ(collection.GetRowsCount(), 1);

  // A wall of two cells for eight objects: they share, from the first
  // cell on; From on To names the wall by the wall object's custom name.
  LineWall small(2, 1);
  Lines().WallSource = &small;
  TXGameObject* keep = Member(0, 0);
  keep->SetCustomName("Keep");
  Lines().SetWallObject(keep);
  Drag({7, 0, 7}, {7, 0, 7});
  ASSERT_TRUE(collection.Completed);
  // The nearest (1), outward (0), then both again in order.
  EXPECT_EQ(cellOf(a->GetGameObject(0)), small.cells[1][0].get());
  EXPECT_EQ(cellOf(a->GetGameObject(1)), small.cells[0][0].get());
  EXPECT_EQ(cellOf(a->GetGameObject(2)), small.cells[0][0].get());
  EXPECT_EQ(cellOf(b->GetGameObject(3)), small.cells[1][0].get());
  // No wall near the drag: nothing placed.
  Lines().SetWallObject(nullptr);
  Drag({20, 0, 20}, {25, 0, 20});
  EXPECT_FALSE(collection.Completed);

  Lines().WallMode = false;
  Lines().WallSource = nullptr;
}

}  // namespace
}  // namespace engine
