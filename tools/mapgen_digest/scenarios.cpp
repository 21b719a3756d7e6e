// The map-generation scenarios of the digest harness. Each builds its input
// from fixed keys only (no files, no clock), runs one part of the map
// generation and feeds every result into the digest.
//
// Scenarios: keys | smoothing | stamping | castles | castle schemes | zones |
// generation
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/detmath.h"
#include "base/maths/seededrandom.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "digest.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/generator/castlegenerator.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/patterns/patterns.h"
#include "mapgen/tiles/tilesmoothing.h"
#include "objects/world/world.h"
#include "project/roles/projectlinks.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/terrain.h"

namespace engine::mapgendigest {
namespace {

// Key sequences from keys that cover the step's edges: zero, small,
// negative (the remainder keeps the sign), beyond 32 bits, the 64-bit
// extremes and keys whose next value rounds to 1.0; each sequence mixes the
// three draws.
void Keys(TDigest& digest) {
  const int64_t starts[] = {0,         1,         -1,         -100000,   4294967295,   4294967296, 12345678901234,
                            INT64_MAX, INT64_MIN, 2147483646, 111111111, -987654321987};
  for (int64_t start : starts) {
    // The draws advance the key they are given, so each sequence runs on its own copy.
    int64_t key = start;
    for (int32_t i = 0; i < 2000; ++i) {
      switch (i % 3) {
        case 0:
          digest.Single(NextRandom(key));
          break;
        case 1:
          // The bound runs from -3 to 93, so empty and negative bounds are drawn too: i = 97 gives
          // -3 and i = 100 gives 0.
          digest.Int(RandomInt(key, i % 97 - 3));
          break;
        default:
          // The spread runs from 0 (i = 50) to 49 * 0.173 = 8.477 (i = 149), so a draw with no
          // width is covered as well.
          digest.Single(RandomSpread(key, float(i % 50) * 0.173f));
          break;
      }
      // The key goes in after each draw, so a step that leaves another key behind shows even where
      // the drawn value comes out the same.
      digest.Int(key);
    }
  }
}

// Smoothing a 129 x 97 tile map of random tiles from eight blocks (one name
// twice) with three chains, one holding a name the set lacks.
void Smoothing(TDigest& digest) {
  const char* names[] = {"Grass", "Meadow", "Sand", "Rock", "Mud", "Snow", "Grass", "Ice"};
  // The set is handed raw pointers. Holding each block by unique_ptr keeps its address fixed while
  // the vector grows, and as the vector is declared before the set, the blocks are destroyed after
  // it.
  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  TXTerrainSet set;
  for (const char* name : names) {
    blocks.push_back(std::make_unique<TXTileBlock>());
    blocks.back()->TileBlockName = name;
    set.AddBlock(blocks.back().get(), nullptr);
  }
  TXSeasonSet seasons;
  seasons.SetTerrainSet(TXSeasonType::stSummer, &set);
  TXTileSmoothList list;
  list.SetSeasonSet(&seasons);
  list.AddChain({"Grass", "Meadow", "Sand", "Rock"});
  list.AddChain({"Mud", "Grass", "Snow", "Ice", "Rock"});
  list.AddChain({"Sand", "Lava", "Ice"});
  TXTileMap map(129, 97);
  int64_t key = 20261213;
  // The loop order is part of the input: the cells take their draws column by column, so swapping
  // the loops would give another map from the same key.
  for (int32_t x = 0; x < map.SizeX(); ++x)
    for (int32_t y = 0; y < map.SizeY(); ++y) map.At(x, y) = uint8_t(RandomInt(key, 8));
  // The rounds build on each other. Each smooths what the one before left in the map, so the order
  // 0, 1, 3 matters and the last round does not start from the random tiles.
  for (int32_t passes : {0, 1, 3}) {
    list.Smooth(0, 0, map.SizeX() - 1, map.SizeY() - 1, map, passes);
    digest.Int(passes);
    digest.Bytes(map.Cells());
  }
  // A window inside the map.
  list.Smooth(10, 20, 70, 60, map, 2);
  // The whole map is fed, not just the window, so a tile changed outside (10, 20) .. (70, 60)
  // shows as well.
  digest.Bytes(map.Cells());
}

// A pattern mask the digest reads back.
class TDigestMask : public IXPatternMaskLink {
 public:
  // Row after row, 48 cells each: row 2, column 5 is at 2 * 48 + 5 = 101.
  std::vector<uint8_t> Cells = std::vector<uint8_t>(48 * 48, 0);
  void SetCell(int32_t row, int32_t col, uint8_t value) override {
    // A stamp may reach past the map's edge, and its cells out there are dropped. Without the
    // column check, row 0, column 48 would land on row 1, column 0.
    if (row >= 0 && row < 48 && col >= 0 && col < 48) Cells[size_t(row * 48 + col)] = value;
  }
  int32_t RowCount() const override { return 48; }
  int32_t ColCount() const override { return 48; }
  // Leaves both outputs as the caller set them. This and the two fills below do nothing, so the
  // mask holds just what SetCell wrote.
  void CornerToCell(const TVec3f&, int32_t&, int32_t&) const override {}
  void FillAt(float, float) override {}
  void SetFillRect(const TVec3f&, const TVec3f&) override {}
};

// A 9 x 7 pattern of random heights, tiles, collision values, records and
// stand mask (edge smoothing and a random height scale on) stamped at the
// four quarter turns and an odd angle, inside the map and across its edge
// into the border ring, over rolling ground.
void Stamping(TDigest& digest) {
  TXHorizonRender horizon;
  TXTerrain terrain;
  terrain.BindWorld(nullptr, nullptr, &horizon.Borders());
  terrain.SetSize(48, 48);
  horizon.Borders().SetGeometry(8, 4);
  horizon.Borders().SetEnabled(true);
  TXTerrainData& data = *terrain.TerrainData();
  // 48 cells a side have 49 vertices a side, hence the <=. The heights are multiples of 1/8, which
  // a float holds exactly, from -0.5 (r = 0, c = 4) to 1.5 (r = 6, c = 0).
  for (int32_t r = 0; r <= 48; ++r)
    for (int32_t c = 0; c <= 48; ++c) data.SetVertexHeight(r, c, float(r % 7) * 0.25f - float(c % 5) * 0.125f);
  TXWorld world(96, 96);
  TDigestMask mask;
  TXPatternCollection collection;
  collection.Target = {&terrain, &world, &mask, nullptr, nullptr, nullptr};
  // The pattern below asks for a random height scale; a fixed seed makes it the same in every run.
  collection.SeedHeightScale(777);
  TXPattern& p = *collection.AddPattern();
  p.Name = "Digest";
  p.Width = 9, p.Height = 7;
  int64_t key = 4242;
  // Each pass adds one entry to every per-cell list, so the same index means the same cell in all
  // of them. All draws share one key: adding or removing one changes every cell after it.
  for (int32_t i = 0; i < 9 * 7; ++i) {
    // About one cell in six gets a value from 1 to 3, the rest 0. The second draw happens only
    // when the first gave 0, so the number of draws differs from cell to cell.
    p.StandMask.push_back(RandomInt(key, 6) == 0 ? uint8_t(1 + RandomInt(key, 3)) : 0);
    TXTerrainCell cell;
    for (uint8_t& t : cell.Types) t = uint8_t(RandomInt(key, 4));
    p.TileCells.push_back(cell);
    // The values in a braced list are evaluated from left to right, so the four draws have a fixed
    // order. As plain function arguments their order would be left to the compiler, and the digest
    // with it.
    p.CollisionValues.push_back({RandomInt(key, 3), RandomInt(key, 3), RandomInt(key, 3), RandomInt(key, 3)});
    TXTerrainCliffCell record;
    for (int8_t& l : record.Levels) l = int8_t(RandomInt(key, 2));
    // About one cell in forty gets water type 0, the others -1.
    record.WaterType = int8_t(RandomInt(key, 40) == 0 ? 0 : -1);
    p.CellRecords.push_back(record);
  }
  // Heights belong to corners, so a pattern of 9 x 7 cells needs 10 x 8 of them.
  for (int32_t i = 0; i < 10 * 8; ++i) p.VertexHeights.push_back(RandomSpread(key, 1.5f));
  p.HasCellRecords = true;
  p.ChangeSeason = false;
  p.HeightFieldSmooth = true;
  p.HeightFieldSmoothRadius = 3;
  p.HeightFieldSmoothFactor = 2;
  p.HeightFieldSmoothOffset = 1;
  p.HeightFieldUseRndScale = true;
  p.HeightFieldMinScale = 0.5f;
  p.HeightFieldMaxScale = 1.5f;
  p.TerrainScale = 0.75f;
  p.PatternMaskStand = true;
  p.OffsetX = 1;
  const struct {
    float x, z, angle;
  } stamps[] = {{-10, -8, 0}, {6, -9, 1.5707964f}, {-7, 9, 3.1415927f}, {9, 8, 4.712389f},
                {0, 0, 0.3f}, {23, 2, 1.5707964f}, {-2, -24, 0}};
  // All stamps are made before anything is fed: the digest sees the ground as the last one leaves
  // it, not the steps between.
  for (const auto& s : stamps) p.Stand(nullptr, false, s.x, s.z, s.angle);
  for (int32_t r = 0; r <= 48; ++r)
    for (int32_t c = 0; c <= 48; ++c) digest.Single(data.GetVertexHeight(r, c));
  for (int32_t r = 0; r < 48; ++r)
    for (int32_t c = 0; c < 48; ++c) {
      const TXTerrainCell cell = data.GetTileCell(r, c);
      digest.Bytes(cell.Types);
      const TXTerrainCliffCell record = data.GetCliffCell(r, c);
      // The signed byte is widened with its sign: a level or water type of -1 goes in as eight
      // bytes of 0xFF.
      for (int8_t l : record.Levels) digest.Int(l);
      digest.Int(record.WaterType);
    }
  // The stamps that cross the map's edge also change the border patches, which are separate grids.
  // Each one's own row and column counts are used, as they need not match the map's.
  for (int32_t i = 0; i < BorderPatchCount; ++i) {
    const TXTerrainDataLite& patch = horizon.Borders().Patch(i);
    for (int32_t r = 0; r <= patch.Rows(); ++r)
      for (int32_t c = 0; c <= patch.Cols(); ++c) digest.Single(patch.GetVertexHeight(r, c));
    for (int32_t r = 0; r < patch.Rows(); ++r)
      for (int32_t c = 0; c < patch.Cols(); ++c) digest.Bytes(patch.GetTileCell(r, c).Types);
  }
  for (int32_t r = 0; r < 96; ++r)
    for (int32_t c = 0; c < 96; ++c) digest.Int(world.Cell(r, c).State);
  digest.Bytes(mask.Cells);
}

// Castles without game objects: a castle's record bytes, walkways laid at
// many angles (their cells, rows of probe points), and the walls' crossing
// answers for segments out of a ring of twelve walls in every direction.
void Castles(TDigest& digest) {
  TXWallConstructor constructor;
  TXCastleItem* castle = constructor.AddCastle("Ring");
  castle->Name = "Ring";
  castle->RaceName = "Men";
  castle->PlayerName = "castle";
  int64_t key = 20261213;
  const int32_t sides = 12;
  const float radius = 20;
  for (int32_t i = 0; i < sides; ++i) {
    TXMainWallBlockItem* block = castle->MainWallBlocks().AddBlock();
    block->Name = "Wall";
    block->BaseName = "KeepWall";
    block->Size = 0.5f + NextRandom(key) * 2;
    block->GameObjectCustomName = "w" + std::to_string(i);
    // Blocks 0, 4 and 8 are towers, the other nine are walls.
    block->BlockType = i % 4 == 0 ? TXBlockType::btTower : TXBlockType::btWall;
    TXWallBlockItem* child = block->Children().AddBlock();
    child->Name = "Merlon";
    child->BaseName = "KeepMerlon";
    // Each side spans 30 degrees, a chord of 2 * 20 * sin(15) = 10.35 units. The last side ends at
    // the angle 6.2831853 rather than 0, so it meets the first one only up to rounding.
    const float a0 = 6.2831853f * float(i) / sides, a1 = 6.2831853f * float(i + 1) / sides;
    // The standard library's sine and cosine may differ in their last bits between platforms, and
    // one such bit would change the digest; DetCos and DetSin are used throughout instead. Each
    // end draws its own height, so neighbouring walls meet in plan but not in height.
    const TVec3f start{radius * float(DetCos(a0)), NextRandom(key), radius * float(DetSin(a0))};
    const TVec3f end{radius * float(DetCos(a1)), NextRandom(key), radius * float(DetSin(a1))};
    TXCastleWall* wall = constructor.AddWall(block, start, end);
    digest.Int(wall->GetRowCount());
    digest.Int(wall->GetColumnCount());
    // Every third row, with all its columns, stands for the whole walkway.
    for (int32_t r = 0; r < wall->GetRowCount(); r += 3)
      for (int32_t c = 0; c < wall->GetColumnCount(); ++c) {
        const TVec3f p = wall->GetCell(r, c)->Position;
        digest.Single(p.x), digest.Single(p.y), digest.Single(p.z);
      }
    // The probes draw from the same key as the walls, so changing their number also changes the
    // sizes and heights of the walls that follow.
    for (int32_t probe = 0; probe < 40; ++probe) {
      const TVec3f p{RandomSpread(key, 25), 0, RandomSpread(key, 25)};
      digest.Int(wall->PositionToRow(p));
    }
  }
  TMemoryStream record;
  // Written once all twelve blocks and their children are in place, so the record covers the full
  // ring.
  constructor.Castles.WriteToStream(&record);
  digest.Bytes({static_cast<const uint8_t*>(record.Memory()), size_t(record.Size())});
  for (int32_t i = 0; i < 360; ++i) {
    const TVec3f from{RandomSpread(key, 30), 0, RandomSpread(key, 30)};
    // The segments turn by one degree each (0.0174533 radians) and are 60 long, more than the
    // ring's diameter of 40.
    const TVec3f to{from.x + 60 * float(DetCos(i * 0.0174533)), 0, from.z + 60 * float(DetSin(i * 0.0174533))};
    // A new point for each segment: it is fed whether or not a wall was hit, and an older hit must
    // not carry over into a miss.
    TVec3f point;
    digest.Int(constructor.IsSegmentWallsIntersect(from, to, point));
    digest.Single(point.x), digest.Single(point.z);
  }
}

// A scheme picture drawn from a key: a ring of towers and gates joined by
// walls of two colours, donjons, pattern cells, road points on a road
// ring, and noise pixels; recognised with every pick drawn from the key.
// Fed: the towers (colour, place, block, look, links, marks), the wall of
// the last link, the donjons, the pattern grid, the road points and their
// links, the counters and the final key.
void CastleSchemes(TDigest& digest) {
  TXCastleCollection types;
  TXCastleItem* fort = types.AddCastle();
  fort->Name = "Fort";
  // The two arrays run in parallel: the name and the type at one index make one block. The colour
  // sets below look the blocks up by these names.
  const char* blockNames[] = {"Tower", "Gate", "Piece", "Low"};
  const TXBlockType blockTypes[] = {TXBlockType::btTower, TXBlockType::btGates, TXBlockType::btWall,
                                    TXBlockType::btWall};
  for (int32_t i = 0; i < 4; ++i) {
    TXMainWallBlockItem* block = fort->MainWallBlocks().AddBlock();
    block->Name = blockNames[i];
    block->BlockType = blockTypes[i];
    for (const char* look : {"A", "B", "C"}) block->BlockVariations.Add()->Name = look;
  }
  TXCastleGenerator g;
  int64_t key = 9081726354;
  // The generator draws through this pointer, so the value fed at the end tells whether it took
  // the same draws.
  g.Key = &key;
  g.CastleTypeBlocks = &types;
  g.FillColor = 0x010101;
  // This colour and the two road colours are drawn into the picture below as literal values.
  // Change them in both places, or the picture no longer holds what the generator is told to look
  // for.
  g.PatternColor = 0x00FFFF;
  g.RoadPointsColor = 0xC80000;
  g.RoadConnectionsColor = 0x1E3C5A;
  // These are the blue parts of the wall colours: 0x0A00C8 has blue 0x0A = 10, the south value,
  // and 0x1400B4 has blue 0x14 = 20, the north one.
  g.WallSouth = 10, g.WallNorth = 20, g.WallEast = 30, g.WallWest = 40;
  g.WallPercent = 60;
  g.SchemeScale = 0.75f;
  TXCastleTypeItem* type = g.CastleTypes.Add();
  type->Name = "Keep";
  type->CastleColorMap = g.CastleColorMaps.Add();
  type->DonjonColorMap = g.DonjonColorMaps.Add();
  // Colours: tower 0x0000FF, gate 0x0000FE (two blocks by weight), walls
  // red 0xC8 with the blue of a side and red 0xB4.
  const struct {
    int32_t color;
    const char* block;
    // The weights of the two entries each set gets; both name the same block. The gate's weights
    // are both 0, so picking from a set without any weight is covered too.
    float frequencies[2];
  } sets[] = {
      {0x0000FF, "Tower", {1, 3}}, {0x0000FE, "Gate", {0, 0}}, {0x0A00C8, "Piece", {2, 1}}, {0x1400B4, "Low", {1, 0}}};
  for (const auto& s : sets) {
    TXCastleBlockSet& set =
        *type->CastleColorMap->CastleBlockSetList.Sets.emplace_back(std::make_unique<TXCastleBlockSet>());
    set.Red = SchemeRed(s.color), set.Green = SchemeGreen(s.color), set.Blue = SchemeBlue(s.color);
    for (float f : s.frequencies) {
      TXCastleBlock& b = *set.Blocks.emplace_back(std::make_unique<TXCastleBlock>());
      b.CastleName = "Fort";
      b.BlockName = s.block;
      // The block is used a few lines below without a check, so each name in the sets must be one
      // of the fort's blocks.
      b.MainBlock = fort->FindBlock(s.block);
      b.Frequency = f;
      for (int32_t v = 0; v < 3; ++v) {
        TXVariationItem& look = *b.Variations.emplace_back(std::make_unique<TXVariationItem>());
        look.VariationItem = b.MainBlock->BlockVariations.GetVariation(v);
        // The looks weigh 0, f and 2f: for the tower entry with f = 3 that is 0, 3 and 6. Look A
        // thus has no weight in any entry.
        look.Frequency = float(v) * f;
      }
    }
  }
  TXDonjonColor& hall = *type->DonjonColorMap->DonjonColorList.emplace_back(std::make_unique<TXDonjonColor>());
  // 128 is 0x80, the green of the 0x008000 squares drawn for the donjons.
  hall.Green = 128;
  TXCastleScheme scheme;
  g.CurrentCastleType = type;
  g.CurrentCastleScheme = &scheme;

  const int32_t w = 211, h = 173;
  TXSchemePicture& p = g.BitMap;
  p.Resize(w, h, 0);
  auto rect = [&](int32_t x, int32_t y, int32_t rw, int32_t rh, int32_t c) {
    for (int32_t i = x; i < x + rw; ++i)
      for (int32_t j = y; j < y + rh; ++j) p.Set(i, j, c);
  };
  auto line = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t c) {
    // One step per pixel along the longer axis, so the line has no gaps. From (0, 0) to (4, 2)
    // there are 4 steps, and the integer division gives y = 0, 0, 1, 1, 2.
    const int32_t steps = std::max(std::abs(bx - ax), std::abs(by - ay));
    for (int32_t k = 0; k <= steps; ++k) {
      // When both ends are the same point, steps is 0; the max keeps the division valid and one
      // spot is drawn.
      const int32_t x = ax + (bx - ax) * k / std::max(steps, 1), y = ay + (by - ay) * k / std::max(steps, 1);
      // A 3 x 3 brush around each point makes the line three pixels wide or more.
      rect(x - 1, y - 1, 3, 3, c);
    }
  };
  // The picture has its own key, so drawing it takes nothing from the generator's key.
  int64_t drawKey = 5550123;
  const int32_t corners = 9;
  int32_t cx[corners], cy[corners];
  for (int32_t i = 0; i < corners; ++i) {
    const double a = 6.283185307179586 * i / corners;
    // Corner i lies at 40 * i degrees, moved by 0 to 4 pixels each way: corner 0 has x = 105 + 70
    // + 0..4, that is 175 to 179.
    cx[i] = 105 + int32_t(70 * DetCos(a)) + RandomInt(drawKey, 5);
    cy[i] = 86 + int32_t(60 * DetSin(a)) + RandomInt(drawKey, 5);
  }
  // The third colour has the red of the first and blue 0x1E = 30, the east value; no set above
  // lists exactly this colour.
  const int32_t wallColors[] = {0x0A00C8, 0x1400B4, 0x1E00C8};
  // About one side in six is left out, so the ring may have gaps and some towers fewer links. A
  // side left out draws no colour, which shifts the draws after it.
  for (int32_t i = 0; i < corners; ++i)
    if (RandomInt(drawKey, 6) > 0)
      line(cx[i], cy[i], cx[(i + 1) % corners], cy[(i + 1) % corners], wallColors[RandomInt(drawKey, 3)]);
  // Drawn after the walls, so the squares cover the wall ends. Corners 3 and 7 are gates. A square
  // covers cx - 3 .. cx + 2, so its middle lies half a pixel left of cx, while in y it lies on cy.
  for (int32_t i = 0; i < corners; ++i) rect(cx[i] - 3, cy[i] - 2, 6, 5, i % 4 == 3 ? 0x0000FE : 0x0000FF);
  for (int32_t i = 0; i < 3; ++i) rect(90 + 12 * i, 80 + RandomInt(drawKey, 8), 4, 4, 0x008000);
  const int32_t roads[][2] = {{20, 20}, {60, 150}, {190, 30}, {190, 160}};
  // Without the side from point 1 to point 2 the roads form an open chain, 1 - 0 - 3 - 2. The link
  // from 3 to 0 runs across the castle and is drawn over what is there.
  for (int32_t i = 0; i < 4; ++i)
    if (i != 1) line(roads[i][0], roads[i][1], roads[(i + 1) % 4][0], roads[(i + 1) % 4][1], 0x1E3C5A);
  // Drawn after the roads, so each point shows as a full square on top of the road ends.
  for (const auto& r : roads) rect(r[0] - 2, r[1] - 2, 5, 5, 0xC80000);
  // The noise comes last and may hit any shape: 100 pixels of the pattern colour and 200 of any
  // 24-bit colour.
  for (int32_t i = 0; i < 300; ++i) {
    const int32_t x = RandomInt(drawKey, w), y = RandomInt(drawKey, h);
    p.Set(x, y, i % 3 == 0 ? 0x00FFFF : int32_t(RandomInt(drawKey, 0x1000000)));
  }
  // The towers are found here, so the marking has to come second.
  g.RecognizeScheme();
  g.MarkReachedTowers();
  // The count goes in first, so lists of different lengths cannot run into the values after them
  // unnoticed.
  digest.Int(g.SchemeTowers.Count());
  for (int32_t i = 0; i < g.SchemeTowers.Count(); ++i) {
    const TXSchemeTower& t = *g.SchemeTowers.GetItem(i);
    digest.Int(SchemeColor(t.Red, t.Green, t.Blue));
    digest.Single(t.BMPPosX), digest.Single(t.BMPPosY);
    digest.Int(t.BMPIndexX), digest.Int(t.BMPIndexY);
    // A tower may have no block or look; "-" takes the missing name's place.
    digest.Text(t.CastleBlock ? t.CastleBlock->Name : "-");
    digest.Text(t.VariationItem ? t.VariationItem->Name : "-");
    digest.Int(t.Marked);
    // Links are fed as positions in the tower list, since pointers differ from run to run.
    for (int32_t k = 0; k < t.ConnectedTowers.Count(); ++k)
      digest.Int(g.SchemeTowers.IndexOf(t.ConnectedTowers.Get(k)));
  }
  digest.Int(SchemeColor(g.WallScheme.Red, g.WallScheme.Green, g.WallScheme.Blue));
  digest.Text(g.WallScheme.CastleBlock ? g.WallScheme.CastleBlock->Name : "-");
  digest.Text(g.WallScheme.VariationItem ? g.WallScheme.VariationItem->Name : "-");
  digest.Single(g.WallScheme.Direction.x), digest.Single(g.WallScheme.Direction.z);
  for (int32_t i = 0; i < g.SchemeDonjons.Count(); ++i) {
    const TXSchemeDonjon& d = *g.SchemeDonjons.GetItem(i);
    digest.Single(d.BMPPosX), digest.Single(d.BMPPosY);
    digest.Int(d.BMPIndexX), digest.Int(d.BMPIndexY);
  }
  for (int32_t y = 0; y < g.CastleHeight; ++y)
    for (int32_t x = 0; x < g.CastleWidth; ++x) digest.Int(g.GetPatternCell(x, y));
  for (int32_t i = 0; i < g.RoadPoints.Count(); ++i) {
    const TXDecalTrackNode& r = *g.RoadPoints.GetNode(i);
    digest.Single(r.Position.x), digest.Single(r.Position.y), digest.Single(r.Position.z);
    for (const std::string& n : r.NeighbourNames) digest.Text(n);
  }
  digest.Int(g.WallPixelCount), digest.Int(g.AllPixelCount);
  digest.Int(key);
}

// The sample's generator files (read from the source tree's samples
// folder, which is the current folder meanwhile), loaded and resolved
// against the sample's two terrain sets and its patterns: every value the
// files give, every resolved index and reference.
void Zones(TDigest& digest) {
  // The current folder belongs to the whole process, so it is put back after the loads; otherwise
  // the scenarios run later would start in another folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(ENGINE_SOURCE_DIR) / "samples");
  TXMapGenerator g;
  g.LoadGlobalParams("data/generator/globalparams.cfg");
  g.LoadLocalParams("data/generator/localparams.cfg");
  g.LoadMapCover("data/generator/mapcover.cfg");
  TXPatternCollection patterns;
  patterns.LoadFromFile("data/pattern/pattern.cfg");
  std::filesystem::current_path(previous);

  const char* meadowNames[] = {"Grass", "Rock", "Mud", "Path"};
  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  TXTerrainSet meadow, dunes;
  for (const char* name : meadowNames) {
    blocks.push_back(std::make_unique<TXTileBlock>());
    blocks.back()->TileBlockName = name;
    meadow.AddBlock(blocks.back().get(), nullptr);
  }
  // Path, Rock, Mud, Path: this set has no Grass and has Path twice, so in winter the names
  // resolve against a missing and a repeated block.
  for (int32_t i : {3, 1, 2, 3}) dunes.AddBlock(blocks[size_t(i)].get(), nullptr);
  TXSeasonSet seasons;
  for (TXSeasonType s : {TXSeasonType::stSummer, TXSeasonType::stAutumn, TXSeasonType::stSpring})
    seasons.SetTerrainSet(s, &meadow);
  seasons.SetTerrainSet(TXSeasonType::stWinter, &dunes);
  // Needs the parameters loaded and all four seasons set, as it matches the names in the zones
  // against them; the indices and references fed below are its results.
  g.ClimaticZonesCollection.Resolve(&seasons, g.TerrainParamsCollection, &patterns);

  const TXGlobalParams& p = g.GlobalParams;
  // The casts give the list one type, so fields of different types can share a loop.
  for (int64_t v : {int64_t(p.Size), int64_t(p.CellsResolution), int64_t(p.FailStandCount), int64_t(p.DefaultMapSize),
                    int64_t(p.TileSmoothPasses), int64_t(p.IsAddCastles)})
    digest.Int(v);
  for (float v : {p.Sharpness, p.TileChangeFactor, p.FrequencyFactor, p.CastlePlateauFactor}) digest.Single(v);
  for (const std::string* t : {&p.TileSmoothListFileName, &p.CastlesFileName, &p.PatternPlayerName, &p.CastleTypeName})
    digest.Text(*t);
  for (int32_t i = 0; i < g.TerrainParamsCollection.Count(); ++i) {
    const TXTerrainLocalParamsItem& k = *g.TerrainParamsCollection.Get(i);
    digest.Text(k.Name);
    for (float v : {k.HillPointsDensity, k.MaxHillsHeight, k.HillsHeightFactor, k.GlobalMixFactor, k.LocalMixFactor,
                    k.OffsetRadius, k.SmoothLevel, k.SmoothFactor, k.MinHeight, k.MaxHeight, k.CriticalPointsDist})
      digest.Single(v);
    digest.Int(k.SmoothPasses);
  }
  auto tiles = [&](const TXSeasonTiles& t) {
    // The index is fed beside the name, so a name that resolves to another tile changes the
    // digest. The comma makes one statement of both calls, which keeps them in the loop without
    // braces; the loops below do the same.
    for (const TXSeasonTile& tile : t) digest.Text(tile.Name), digest.Int(tile.Index);
  };
  digest.Int(g.ClimaticZonesCollection.CurrentIndex());
  for (int32_t z = 0; z < g.ClimaticZonesCollection.Count(); ++z) {
    const TXClimaticZoneItem& zone = *g.ClimaticZonesCollection.Get(z);
    digest.Text(zone.Name);
    for (const auto& h : zone.HeightTileZones) {
      digest.Text(h->Name), digest.Single(h->MinHeight), digest.Single(h->MaxHeight);
      for (const auto& c : h->TileCovers) digest.Single(c->Frequency), tiles(c->Tiles);
    }
    for (const auto& a : zone.AngleTileZones)
      digest.Single(a->MinAngle), digest.Single(a->MaxAngle), digest.Single(a->Probability), tiles(a->Tiles);
    for (const auto& c : zone.PatternCovers) {
      // A cover whose pattern was not found has no pointer and feeds "-" after the name it asked
      // for.
      digest.Text(c->Name), digest.Text(c->PatternName), digest.Text(c->Pattern ? c->Pattern->Name : "-");
      for (float v : {c->MinHeight, c->MaxHeight, c->Frequency, c->MinAngle, c->MaxAngle, c->MinDeltaHeight,
                      c->MaxDeltaHeight, c->MinObjectAngle, c->MaxObjectAngle})
        digest.Single(v);
      for (int64_t v : {int64_t(c->MaxMapCount), int64_t(c->MaxBorderCount), int64_t(c->OnMap), int64_t(c->OnBorder),
                        int64_t(c->NoIntersect), int64_t(c->LastStand), int64_t(c->RandomAngle)})
        digest.Int(v);
      // The item is fed as its place in the parameter list, as its address would differ between
      // runs.
      for (const auto& l : c->LocalZones)
        digest.Text(l->LocalItemName), digest.Single(l->Frequency),
            digest.Int(g.TerrainParamsCollection.IndexOf(l->Item));
    }
    const TXTerrainLocalPresetList& presets = zone.TerrainLocalPresetList;
    digest.Int(presets.CurrentIndex);
    for (int32_t i = 0; i < presets.Count(); ++i) {
      const TXTerrainLocalPreset& preset = *presets.Get(i);
      digest.Text(preset.Name), digest.Int(preset.Red), digest.Int(preset.Green), digest.Int(preset.Blue);
      for (const auto& e : preset.Params)
        digest.Text(e->ItemName), digest.Int(g.TerrainParamsCollection.IndexOf(e->Item)),
            digest.Single(e->MapFrequency), digest.Single(e->BorderFrequency), digest.Int(e->OnMap),
            digest.Int(e->OnBorder);
    }
    for (const TXLightPatternList& lights : zone.LightPatterns)
      for (const TXLightPatternItem& l : lights) digest.Text(l.ID), digest.Single(l.Frequency);
  }
}

// A whole generation on the sample's generator files and patterns: 64 x 64
// cells with a ring 16 wide, 4 coarse cells a side, the "Temperate" zone's
// "Mixed" preset, the sample's summer tiles. Fed: the cell kinds, the
// ledger of draws and keys per stage, the hill points, every height and
// tile of the map and its eight patches (patterns stamped), the patterns
// placed and each cover's targets and charges, the world's cells, the
// lowest height and the final key.
void Generation(TDigest& digest) {
  const std::filesystem::path previous = std::filesystem::current_path();
  // The pattern grids are read from the sample folder during the run.
  std::filesystem::current_path(std::filesystem::path(ENGINE_SOURCE_DIR) / "samples");
  TXMapGenerator g;
  TXPatternCollection patterns;
  patterns.LoadFromFile("data/pattern/pattern.cfg");
  g.TargetPatterns = &patterns;
  g.LoadGlobalParams("data/generator/globalparams.cfg");
  g.LoadLocalParams("data/generator/localparams.cfg");
  g.LoadMapCover("data/generator/mapcover.cfg");
  // The sample's castle file name is dropped before Prepare, so the run is given no castle file.
  g.GlobalParams.CastlesFileName.clear();
  TXHorizonRender horizon;
  TXTerrain terrain;
  terrain.BindWorld(nullptr, nullptr, &horizon.Borders());
  terrain.SetSize(64, 64);
  horizon.Borders().SetEnabled(true);
  horizon.Borders().SetGeometry(16, 4);
  g.TargetTerrain = &terrain;
  // The sample's summer tiles.
  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  TXTerrainSet meadow;
  for (const char* name : {"Grass", "Rock", "Mud", "Path"}) {
    blocks.push_back(std::make_unique<TXTileBlock>());
    blocks.back()->TileBlockName = name;
    meadow.AddBlock(blocks.back().get(), nullptr);
  }
  TXSeasonSet seasons;
  // Summer is the only season given a terrain set here, unlike in Zones.
  seasons.SetTerrainSet(TXSeasonType::stSummer, &meadow);
  g.SeasonSet = &seasons;
  TXWorld world(128, 128);
  // The patterns get the same terrain as the generator, so the stamps land on the ground it makes
  // and the loops below find both in one grid.
  patterns.Target = {&terrain, &world, nullptr, nullptr, &seasons, nullptr};
  g.SetCellCount(4);
  g.Prepare();
  g.SelectZone("Temperate");
  g.SelectPreset("Mixed");
  // Set after the zone and preset are chosen and before the cell kinds are assigned, so the stages
  // from here on start from a fixed key.
  g.SetRandomKey(20261214);
  g.AssignCellTerrainTypes();
  // Fed before Generate runs, so these are the kinds as they were assigned.
  for (const TXTerrainLocalParamsItem* kind : g.CellTypes) digest.Int(g.TerrainParamsCollection.IndexOf(kind));
  g.Generate("", false);
  std::filesystem::current_path(previous);
  // The ledger catches a stage that takes other draws even if the ground it leaves is the same.
  for (const auto& entry : g.Ledger) digest.Text(entry.Stage), digest.Int(entry.Draws), digest.Int(entry.KeyAfter);
  for (const TVec3f& p : g.HillPoints) digest.Single(p.x), digest.Single(p.y), digest.Single(p.z);
  const TXTerrainData& data = *terrain.TerrainData();
  for (int32_t r = 0; r <= data.Rows(); ++r)
    for (int32_t c = 0; c <= data.Cols(); ++c) digest.Single(data.GetVertexHeight(r, c));
  for (int32_t r = 0; r < data.Rows(); ++r)
    for (int32_t c = 0; c < data.Cols(); ++c) digest.Bytes(data.GetTileCell(r, c).Types);
  for (int32_t i = 0; i < BorderPatchCount; ++i) {
    const TXTerrainDataLite& patch = horizon.Borders().Patch(i);
    for (int32_t r = 0; r <= patch.Rows(); ++r)
      for (int32_t c = 0; c <= patch.Cols(); ++c) digest.Single(patch.GetVertexHeight(r, c));
    for (int32_t r = 0; r < patch.Rows(); ++r)
      for (int32_t c = 0; c < patch.Cols(); ++c) digest.Bytes(patch.GetTileCell(r, c).Types);
  }
  for (const auto& placed : g.Placements)
    digest.Int(placed.Cover), digest.Int(placed.X), digest.Int(placed.Z), digest.Int(placed.Quarters);
  // The counts and factors are fed beside the placements, so a change in how the patterns are
  // shared out between map and border shows even when the same ones are placed.
  digest.Int(g.MPatternCount), digest.Int(g.BPatternCount);
  digest.Single(g.MapPatFactor), digest.Single(g.BorderPatFactor);
  for (const auto& cover : g.ClimaticZonesCollection.CurrentZone()->PatternCovers)
    for (int64_t v : {cover->MapTarget, cover->BorderTarget, cover->MapPlaced, cover->BorderPlaced}) digest.Int(v);
  for (int32_t r = 0; r < 128; ++r)
    for (int32_t c = 0; c < 128; ++c) digest.Int(world.Cell(r, c).State);
  digest.Single(g.MinHeightOnMap);
  digest.Int(g.RandKey);
}

}  // namespace

const std::vector<TScenario>& Scenarios() {
  // Built on the first call and never changed after. The program keeps pointers to the entries
  // while it runs them, so the list must stay as it is. The names are what the command line is
  // matched against.
  static const std::vector<TScenario> scenarios = {
      {"keys", Keys},
      {"smoothing", Smoothing},
      {"stamping", Stamping},
      {"castles", Castles},
      {"schemes", CastleSchemes},
      {"zones", Zones},
      {"generation", Generation},
  };
  return scenarios;
}

}  // namespace engine::mapgendigest
