// Tile smoothing chains: the transition rule over a table of chains and
// neighbours, passes over small maps, the area a pass covers, and loading
// chains from a file.
#include "mapgen/tiles/tilesmoothing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../mapgen_fixture.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "terrain/grid/terrainsets.h"

namespace engine {
namespace {

// Tile indices of the fixture's terrain set. Grass2 is a second block named
// "G".
enum : int32_t { G, M, S, R, X, Grass2 };

// Members are destroyed in reverse order, so the list goes before the season set, terrain set and
// blocks it reaches through plain pointers. Keep that order when adding fields.
class TileSmoothing : public ::testing::Test {
 protected:
  TileSmoothing() {
    // The order must match the enum, because a tile index is the block's position in the set. The
    // second "G" lands at index 5, Grass2.
    for (const char* name : {"G", "M", "S", "R", "X", "G"}) {
      blocks.push_back(std::make_unique<TXTileBlock>());
      blocks.back()->TileBlockName = name;
      set.AddBlock(blocks.back().get(), nullptr);
    }
    seasons.SetTerrainSet(TXSeasonType::stSummer, &set);
    // Names resolve to tile indices through this link. A list without it gives -1, as the last
    // test shows.
    list.SetSeasonSet(&seasons);
  }

  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  TXTerrainSet set;
  TXSeasonSet seasons;
  TXTileSmoothList list;
};

// The rule works on positions in a chain. With G at 0 and R at 3, R takes entry 1, which is M.
// Positions next to each other are stable, and the chain with the smallest distance between the
// two names decides.
TEST_F(TileSmoothing, TheLaterTileStepsTowardTheEarlierInTheNearestChain) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> chains;
    int32_t a, b;
    // -1 means the tile stays as it is.
    int32_t newA, newB;
  };
  const Case cases[] = {
      {"G | R: R becomes the entry after G", {{"G", "M", "S", "R"}}, G, R, -1, M},
      {"R | G: the same from the other side", {{"G", "M", "S", "R"}}, R, G, M, -1},
      {"G | M is stable", {{"G", "M", "S", "R"}}, G, M, -1, -1},
      {"G | S in (G, M, S): S moves to the middle", {{"G", "M", "S"}}, G, S, -1, M},
      {"S | G in (G, M, S)", {{"G", "M", "S"}}, S, G, M, -1},
      {"a tile in no chain", {{"G", "M", "S", "R"}}, G, X, -1, -1},
      {"both in different chains only", {{"G", "M"}, {"S", "R"}}, G, R, -1, -1},
      {"the nearer chain decides", {{"G", "M", "S", "R"}, {"X", "G", "R"}}, G, R, -1, -1},
      {"the nearer chain decides, later in the list", {{"G", "X", "M", "S", "R"}, {"G", "S", "R"}}, G, R, -1, S},
      {"a tie keeps the earlier chain", {{"G", "M", "R"}, {"G", "S", "R"}}, G, R, -1, M},
      {"the last entry of a name counts", {{"G", "M", "S", "G", "R"}}, G, R, -1, -1},
      {"two blocks of one name stand still", {{"G", "M", "S", "R"}}, G, Grass2, -1, -1},
      {"a block sharing G's name moves G's way", {{"G", "M", "S", "R"}}, R, Grass2, M, -1},
      {"an entry the set lacks changes nothing", {{"G", "Lava", "R"}}, G, R, -1, -1},
      {"an unresolved entry still counts by name", {{"G", "Lava", "S", "R"}}, G, R, -1, -1},
      {"an index outside the set has no name", {{"G", "M", "S", "R"}}, G, 77, -1, -1},
  };
  for (const Case& c : cases) {
    list.Clear();
    for (const auto& chain : c.chains) list.AddChain(chain);
    // 9 is neither a result nor -1, so a call that leaves an output unwritten fails the check.
    int32_t newA = 9, newB = 9;
    list.FindTransition(c.a, c.b, newA, newB);
    EXPECT_EQ(newA, c.newA) << c.what;
    EXPECT_EQ(newB, c.newB) << c.what;
  }
  EXPECT_EQ(list.GetChain(-1), nullptr);
  EXPECT_EQ(list.GetChain(list.Count()), nullptr);
}

// A map as rows of tiles: map[x][y] = rows[y][x].
TXTileMap MapOf(const std::vector<std::vector<uint8_t>>& rows) {
  // The width comes from the first row, so there must be at least one row and none may be longer
  // than the first.
  TXTileMap map(int32_t(rows[0].size()), int32_t(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) map.At(int32_t(x), int32_t(y)) = rows[y][x];
  return map;
}

// Every point is compared with its next neighbour along both indices. In the square {G R / R R}
// both R's beside G become M, then the far corner meets an M and becomes S, all in one pass.
TEST_F(TileSmoothing, PassesChangeTheMapInOrderAndSeeTheirOwnChanges) {
  list.AddChain({"G", "M", "S", "R"});
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> before;
    int32_t passes;
    std::vector<std::vector<uint8_t>> after;
  };
  const Case cases[] = {
      {"0 passes", {{G, R, R}}, 0, {{G, R, R}}},
      // x = 0 turns the first R into M; x = 1 then compares M with R.
      {"a change is seen within the pass", {{G, R, R}}, 1, {{G, M, S}}},
      {"stable neighbours", {{G, M, S, R}}, 3, {{G, M, S, R}}},
      {"along the second index", {{G}, {R}, {R}}, 1, {{G}, {M}, {S}}},
      {"both directions in one pass", {{G, R}, {R, R}}, 1, {{G, M}, {M, S}}},
      {"tiles outside the chains stay", {{X, R}, {G, X}}, 2, {{X, R}, {G, X}}},
  };
  for (const Case& c : cases) {
    TXTileMap map = MapOf(c.before);
    const TXTileMap expected = MapOf(c.after);
    // The end bounds are inclusive indices, hence the size minus one.
    list.Smooth(0, 0, map.SizeX() - 1, map.SizeY() - 1, map, c.passes);
    EXPECT_EQ(map.Cells(), expected.Cells()) << c.what;
  }
}

TEST_F(TileSmoothing, SmoothCoversExactlyTheVertexGridOfTheTerrain) {
  list.AddChain({"G", "M", "S", "R"});
  // A checkerboard of G and R one row and column larger than W + 1 x H + 1:
  // every R point of the covered grid has a G neighbour there and changes,
  // the extra row and column do not.
  const int32_t W = 5, H = 3;
  TXTileMap map(W + 2, H + 2);
  // Odd sums are R. The R at (6, 1) lies outside the covered grid but beside the G at (5, 1), so
  // it would change if the pass looked across its last column.
  for (int32_t x = 0; x < map.SizeX(); ++x)
    for (int32_t y = 0; y < map.SizeY(); ++y) map.At(x, y) = (x + y) % 2 ? R : G;
  // The pass works in place, so the comparison needs a copy taken first.
  const TXTileMap before = map;
  list.Smooth(0, 0, W, H, map, 1);
  for (int32_t x = 0; x < map.SizeX(); ++x)
    for (int32_t y = 0; y < map.SizeY(); ++y) {
      const bool covered = x <= W && y <= H;
      if (!covered || before.Get(x, y) == G)
        EXPECT_EQ(map.Get(x, y), before.Get(x, y)) << x << " " << y;
      else
        EXPECT_NE(map.Get(x, y), R) << x << " " << y;
    }
  // A grid larger than the map is cut to it; a negative start to 0.
  TXTileMap small = MapOf({{G, R}, {R, G}});
  // The range -3 .. 100 becomes 0 .. 1 on both axes, and both R's turn into M.
  list.Smooth(-3, -3, 100, 100, small, 1);
  EXPECT_EQ(small.Cells(), MapOf({{G, M}, {M, G}}).Cells());
}

TEST_F(TileSmoothing, ChainsLoadOnePerSectionResolvedByExactName) {
  test::TempFolder folder;
  // The file is loaded by its bare name below, so this has to stay in scope until the test ends.
  test::InFolder inFolder(folder.Path());
  // Three sections: a full chain, one without SmoothTiles, and one with a lower-case name and an
  // entry without a TileName. The middle one still takes a place in the list, so chain numbers
  // equal section numbers.
  test::WriteWholeFile(folder / "smooth.cfg",
                       "section.begin\n"
                       "   SmoothTiles : struct.begin\n"
                       "      [*] : struct.begin\n         TileName = G\n      struct.end\n"
                       "      [*] : struct.begin\n         TileName = M\n      struct.end\n"
                       "      [*] : struct.begin\n         TileName = S\n      struct.end\n"
                       "   struct.end\n"
                       "section.end\n"
                       "section.begin\n"
                       "   Name = no chain here\n"
                       "section.end\n"
                       "section.begin\n"
                       "   SmoothTiles : struct.begin\n"
                       "      [*] : struct.begin\n         TileName = r\n      struct.end\n"
                       "      [*] : struct.begin\n      struct.end\n"
                       "      [*] : struct.begin\n         TileName = X\n      struct.end\n"
                       "   struct.end\n"
                       "section.end\n");
  // Loading replaces the list: with this chain kept the count would be 4, not 3.
  list.AddChain({"old"});
  list.LoadFromFile("smooth.cfg");
  ASSERT_EQ(list.Count(), 3);
  struct Entry {
    int32_t chain, k;
    const char* name;
    int32_t index;
  };
  // "G" resolves to 0 and not to Grass2, so the first block of a name wins. "r" stays at -1
  // because case counts, but the entry keeps its text and place.
  const Entry entries[] = {{0, 0, "G", G},  {0, 1, "M", M}, {0, 2, "S", S},
                           {2, 0, "r", -1}, {2, 1, "", -1}, {2, 2, "X", X}};
  for (const Entry& e : entries) {
    const TXTileSmooth& chain = *list.GetChain(e.chain);
    EXPECT_EQ(chain.Entries[size_t(e.k)].TileName, e.name) << e.chain << " " << e.k;
    EXPECT_EQ(chain.Entries[size_t(e.k)].TileIndex, e.index) << e.chain << " " << e.k;
  }
  EXPECT_EQ(list.GetChain(1)->Count(), 0);
  // Loaded chains work like added ones.
  int32_t newA = 0, newB = 0;
  list.FindTransition(S, G, newA, newB);
  EXPECT_EQ(newA, M);
  // A missing file and names outside the game folder keep the list.
  list.AddChain({"G", "R"});
  // The chain just added makes the count 4, while a successful reload would bring it back to 3.
  // The last name is a full path to a file that does exist, so it is refused for its form.
  list.LoadFromFile("missing.cfg");
  list.LoadFromFile("..\\smooth.cfg");
  list.LoadFromFile(folder / "smooth.cfg");
  EXPECT_EQ(list.Count(), 4);
  // Without a season set nothing resolves.
  TXTileSmoothList lone;
  lone.AddChain({"G", "M"});
  EXPECT_EQ(lone.GetChain(0)->Entries[0].TileIndex, -1);
  EXPECT_EQ(lone.CurrentTerrainSet(), nullptr);
}

}  // namespace
}  // namespace engine
