// The castle of a generated map: the castle generator's scheme turned into
// towers, gates and walls of the wall constructor round the castle anchor,
// the ground drawn into a plateau by the scheme picture, the castle's
// patterns and roads laid, and every part marked in the masks so that the
// zone's patterns keep clear of it; after the patterns the ground along the
// walls and round the towers is flattened and smoothed.
//
// Every draw steps the map generator's key, except the roads', which step
// the global map generator's: a change of road data leaves the rest of the
// map as it was.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "base/files/log.h"
#include "base/files/typedlists.h"
#include "base/maths/detmath.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/globalmap/projectdecalsets.h"
#include "mapgen/patterns/patterns.h"
#include "objects/gameobject.h"
#include "objects/world/tracknodes.h"
#include "project/map/map.h"
#include "project/project.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/decals/decalstrip.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

namespace engine {
namespace {

// Builds the castle in stages driven by AddCastles: it places the scheme's towers, limits their
// height steps, shapes the ground from those heights, stands the patterns, puts the towers back on
// the new ground, and only then fills walls and lays roads. The stages share the castle generator,
// the first castle position, the constructor's block list and the masks. Block i is taken to be
// tower i, so towers must come first in that list. Smoothing is a separate entry that works from
// the blocks left there. World points are centred on the terrain, and vertex columns run against
// z.
constexpr double kPi = 3.14159265358979323846;

// The sizes the castle stages index with.
struct TFrame {
  int32_t W = 0, H = 0;  // the terrain's cells
  // Mask indices are shifted by a ring width, since the masks also cover the border ring; vertex
  // indices are not.
  int32_t Bw = 0;        // the ring's width, shown or not
  int32_t B = 0;         // the ring's width when it is shown, else 0
  TXTerrainData* Data = nullptr;
};

TFrame FrameOf(const TXTerrain* terrain, bool borderEnabled) {
  TFrame f;
  // Without a terrain all sizes are 0 and Data is null, so VertexInside refuses each vertex and
  // the callers' loops change nothing.
  if (!terrain) return f;
  f.W = terrain->Width(), f.H = terrain->Height();
  f.Bw = terrain->Borders ? FloatFloor(terrain->Borders->Width()) : 0;
  f.B = borderEnabled ? f.Bw : 0;
  f.Data = terrain->TerrainData();
  return f;
}

bool VertexInside(const TFrame& f, int32_t r, int32_t c) {
  // W cells have W + 1 vertices, so r == W and c == H are still valid here, unlike for cells. The
  // data's own bounds are tested as well, because they are read apart from the terrain's size.
  return f.Data && r >= 0 && c >= 0 && r <= f.W && c <= f.H && r <= f.Data->Rows() && c <= f.Data->Cols();
}

// The weighted pick of a pattern list: the first entry whose running Single
// sum of weights exceeds Single(total x draw); a list whose weights add up
// to 0 gives its first entry without a draw. A draw that finds no entry
// (exactly 1.0) takes the last entry of non-zero weight.
TXPattern* PickPattern(const TXPatternFreqs* list, TXCastleGenerator& castles) {
  if (!list || list->Count() == 0) return nullptr;
  // The total is summed in the same order and in the same float precision as the running sum
  // below, so the two end on the same value.
  float total = 0;
  for (int32_t i = 0; i < list->Count(); ++i) total += list->GetItem(i)->Frequency;
  if (total == 0) return list->GetItem(0)->PatternObject;
  // With weights 1 and 3 and a draw of 0.5 the target is 2: the first sum, 1, does not exceed it,
  // the second, 4, does, so the second entry is taken. An entry of weight 0 leaves the sum as it
  // was and so cannot be the first to pass the target.
  const float target = float(total * castles.NextRandom());
  float sum = 0;
  int32_t lastWeighted = -1;
  for (int32_t i = 0; i < list->Count(); ++i) {
    const TXPatternFreq* entry = list->GetItem(i);
    if (entry->Frequency != 0) lastWeighted = i;
    sum += entry->Frequency;
    if (sum > target) return entry->PatternObject;
  }
  return lastWeighted >= 0 ? list->GetItem(lastWeighted)->PatternObject : nullptr;
}

// A castle part's cell, set in both masks; a cell outside them is skipped.
void MarkBoth(TXTileMap& intersect, TXTileMap& occupancy, int32_t i, int32_t j) {
  if (intersect.Contains(i, j)) intersect.At(i, j) = 1;
  if (occupancy.Contains(i, j)) occupancy.At(i, j) = 1;
}

bool IsTowerOrGate(const TXMainWallBlockItem* item) {
  return item->BlockType == TXBlockType::btTower || item->BlockType == TXBlockType::btGates;
}

// The blocks of the castle, in order.
std::vector<TXMainWallBlockItem*> ItemsOf(const TXCastleItem* castle) {
  std::vector<TXMainWallBlockItem*> items;
  if (!castle) return items;
  // The const is cast away only to reach the collection; the list built here is a copy of the
  // pointers, so it does not follow blocks added to the castle later. The blocks still belong to
  // the castle.
  TXMainWallBlockCollection& blocks = const_cast<TXCastleItem*>(castle)->MainWallBlocks();
  for (int32_t i = 0; i < blocks.Count(); ++i) items.push_back(blocks.GetBlock(i));
  return items;
}

}  // namespace

TXWallConstructor* TXMapGenerator::WallConstructor() const {
  // The project's constructor goes first, if it is of the expected type; otherwise the target one
  // stands in. That one may be null, which is why the callers test the result.
  if (TXProject* project = Project())
    if (auto* constructor = dynamic_cast<TXWallConstructor*>(&project->WallConstructor())) return constructor;
  return TargetWallConstructor;
}

TXCastleBlock* TXMapGenerator::CastleBlockOf(const TXMainWallBlockItem* item) const {
  const TXCastleTypeItem* type = castleGenerator_->CurrentCastleType;
  // Null is an accepted item and gives null, as does a castle type without a colour map. Callers
  // read null as "this block has no sizes or limits" and pass the block over.
  if (!item || !type || !type->CastleColorMap) return nullptr;
  return type->CastleColorMap->CastleBlockSetList.FindCastleBlock(item->Name);
}

// ---------------------------------------------------------------------------
// Marks and heights

void TXMapGenerator::MarkCastleCell(float x, float z) {
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  // The world's origin lies in the middle of the terrain, so half the size is added after the
  // floor. With W = 256, a ring of 16 and x = 3.7 the index is 16 + 3 + 128 = 147. The mask's
  // second index grows with z, while a terrain vertex's column falls with it.
  const int32_t i = f.Bw + FloatFloor(x) + f.W / 2, j = f.Bw + FloatFloor(z) + f.H / 2;
  MarkBoth(IntersectMask, OccupancyMask, i, j);
}

void TXMapGenerator::MarkCorridor(int32_t radius, const TVec3f& p1, const TVec3f& p2) {
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  // The cells the walk visits: every 0.05 along the segment, and exactly
  // the points where it crosses a cell edge (a step may jump over a
  // corner otherwise).
  const double dx = double(p2.x) - p1.x, dz = double(p2.z) - p1.z;
  const double length = std::sqrt(dx * dx + dz * dz);
  // A set, because the close steps hit the same cell many times and each cell costs a whole disc
  // of marks below.
  std::set<std::pair<int32_t, int32_t>> cells;
  auto visit = [&](double x, double z) { cells.insert({int32_t(std::floor(x)), int32_t(std::floor(z))}); };
  // The end cells are visited on their own: the steps start after p1 and may stop short of p2, and
  // a segment of zero length has no steps at all.
  visit(p1.x, p1.z);
  visit(p2.x, p2.z);
  if (length > 0) {
    // The count is cut to a whole number: a length of 0.52 gives 10 steps, the last at 0.50, and
    // the visit of p2 covers the rest.
    const int64_t steps = int64_t(length / 0.05);
    for (int64_t k = 1; k <= steps; ++k) {
      const double t = double(k) * 0.05 / length;
      if (t <= 1) visit(p1.x + t * dx, p1.z + t * dz);
    }
    // Whole values of x between the ends are the cell edges. From (0.5, 0.5) to (2.5, 1.5) they
    // are x = 1 and 2, crossed at z = 0.75 and 1.25. A segment along z crosses none of them and
    // would divide by zero; the next test does the same for dz.
    if (dx != 0)
      for (double e = std::ceil(std::min<double>(p1.x, p2.x)); e <= std::max<double>(p1.x, p2.x); ++e)
        visit(e, p1.z + (e - p1.x) / dx * dz);
    if (dz != 0)
      for (double e = std::ceil(std::min<double>(p1.z, p2.z)); e <= std::max<double>(p1.z, p2.z); ++e)
        visit(p1.x + (e - p1.z) / dz * dx, e);
  }
  for (const auto& [cx, cz] : cells)
    for (int32_t di = -radius; di <= radius; ++di)
      for (int32_t dj = -radius; dj <= radius; ++dj) {
        // Keeps a disc out of the square: with a radius of 2 the offset (1, 1) passes with 2 <= 4,
        // while (2, 1) falls out with 5 > 4. A radius of 0 leaves the cell itself.
        if (di * di + dj * dj > radius * radius) continue;
        const int32_t i = f.Bw + cx + f.W / 2 + di, j = f.Bw + cz + f.H / 2 + dj;
        MarkBoth(IntersectMask, OccupancyMask, i, j);
      }
}

void TXMapGenerator::SetHeight2x2(float x, float z, float height) {
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  // The lowest of the four vertices round the point. With W = H = 100 and the point (3.5, 3.5),
  // rows 53 and 54 and columns 46 and 47 are set, so the whole terrain cell under the point
  // becomes level. Vertices off the terrain are skipped one by one.
  const int32_t r0 = FloatFloor(float(f.W / 2) + x), c0 = FloatFloor(float(f.H / 2) - z);
  for (int32_t i = 0; i <= 1; ++i)
    for (int32_t j = 0; j <= 1; ++j)
      if (VertexInside(f, r0 + i, c0 + j)) f.Data->SetVertexHeight(r0 + i, c0 + j, height);
}

// ---------------------------------------------------------------------------
// The castle

void TXMapGenerator::AddCastles() {
  if (CastlePositions.empty()) return;
  TXCastleGenerator& castles = *castleGenerator_;
  // Type and scheme are checked before anything is added to the constructor, so a bad setting
  // leaves the map without a castle rather than with a part of one.
  if (!castles.CurrentCastleType) {
    LogTimer("Unknown castle type");
    return;
  }
  if (!castles.CurrentCastleScheme) {
    LogTimer("Unknown castle scheme");
    return;
  }
  LogTimer("Castle type: " + castles.CurrentCastleType->Name);
  LogTimer("Castle scheme: " + castles.CurrentCastleScheme->FileName);
  LogTimer("Recognizing castle scheme");
  castles.RecognizeScheme();
  TXWallConstructor* constructor = WallConstructor();
  TXTerrain* terrain = Terrain();
  if (!constructor || !terrain) return;
  TXCastleItem* castle = constructor->AddCastle(castles.CastleTypeName);
  if (!castle) return;
  castle->PlayerName = "castle";

  const float scale = castles.SchemeScale;
  // Only the first position is used, however many there are; the stages called below read the same
  // one.
  const TVec3f anchor = CastlePositions.front();
  const float ax = float(FloatFloor(anchor.x)), az = float(FloatFloor(anchor.z));
  const int32_t towerCount = castles.SchemeTowers.Count();
  // Later steps fetch tower t's block by the index t, so the towers have to be the castle's first
  // blocks, in scheme order and one each. Nothing else may be added to the castle before this loop
  // is done.
  for (int32_t t = 0; t < towerCount; ++t) {
    TXSchemeTower* tower = castles.SchemeTowers.GetItem(t);
    // Has to be read before the end of the loop body, where the same field is given the placed
    // block.
    constructor->DefaultTowerType = tower->CastleBlock;
    // Both positions are reset to values near the float limit for each tower, so that none left by
    // the tower before carries over into this placing.
    constructor->PreviousTowerPosition = constructor->CurrentTowerPosition = {3.4e38f, 3.4e38f, 3.4e38f};
    const float x = ax + tower->BMPPosX * scale, z = az + tower->BMPPosY * scale;
    constructor->PlaceBlockWithVariation(tower->VariationItem, x, z);
    TXMainWallBlockCollection& blocks = castle->MainWallBlocks();
    // From here on the field holds the block just placed, found as the last of the list.
    // SchemeTerrain takes the tower's height from it and skips a tower where it is null.
    tower->CastleBlock = blocks.Count() > 0 ? blocks.GetBlock(blocks.Count() - 1) : nullptr;
    MarkCastleCell(x, z);
  }

  LogTimer("Modify tower positions");
  // Has to come before SchemeTerrain, which spreads these heights over the ground: a step too high
  // for a wall would be drawn into the plateau.
  AdjustTowerHeights();
  SchemeTerrain();
  // Wall corridors.
  auto item = [&](int32_t i) { return castle->MainWallBlocks().GetBlock(i); };
  for (int32_t i = 0; i < towerCount; ++i)
    for (int32_t j = i + 1; j < towerCount; ++j)
      if (castles.TowersConnected(*castles.SchemeTowers.GetItem(i), *castles.SchemeTowers.GetItem(j)) && item(i) &&
          item(j))
        MarkCorridor(castles.WallMaskRadius, item(j)->Position, item(i)->Position);
  // Gate circles.
  const int32_t r = castles.GatesMaskRadius;
  // Gates are marked before the patterns are stood, as are the corridors above, so that the
  // footprint tests find these cells taken.
  for (TXMainWallBlockItem* gate : ItemsOf(castle)) {
    if (gate->BlockType != TXBlockType::btGates) continue;
    const float gx = gate->Position.x, gz = gate->Position.z;
    // The square is scanned in whole cells and cut to the circle by the test inside. With gx =
    // 10.5 and r = 2 it runs from 8 to 12; 8 lies 2.5 away and fails, 9 lies 1.5 away and can
    // pass.
    for (int32_t x = FloatFloor(gx - float(r)); x <= FloatFloor(gx + float(r)); ++x)
      for (int32_t z = FloatFloor(gz - float(r)); z <= FloatFloor(gz + float(r)); ++z)
        if (float(r * r) >= (float(x) - gx) * (float(x) - gx) + (float(z) - gz) * (float(z) - gz))
          MarkCastleCell(float(x), float(z));
  }
  CastlePatterns();
  // The items onto the ground as it now lies.
  for (TXMainWallBlockItem* block : ItemsOf(castle))
    block->Position.y = terrain->GetHeightAt(block->Position.x, -block->Position.z);
  // Heights just read from the ground may again differ too much between connected towers, so they
  // are limited a second time. The next loop then brings the ground under each tower and gate to
  // the block's new height, or lowered ones would sink into it.
  AdjustTowerHeights();
  for (TXMainWallBlockItem* block : ItemsOf(castle))
    if (block->BlockType != TXBlockType::btWall) SetHeight2x2(block->Position.x, block->Position.z, block->Position.y);

  LogTimer("Adding walls");
  for (int32_t i = 0; i < towerCount; ++i)
    for (int32_t j = i + 1; j < towerCount; ++j) {
      TXSchemeTower& a = *castles.SchemeTowers.GetItem(i);
      TXSchemeTower& b = *castles.SchemeTowers.GetItem(j);
      if (!castles.TowersConnected(a, b)) continue;
      // Walls filled in earlier rounds are also in the list by now; the towers' indices hold only
      // as long as new blocks go to its end.
      TXMainWallBlockItem* first = item(i);
      TXMainWallBlockItem* second = item(j);
      if (!first || !second) continue;
      constructor->CurrentTowerPosition = first->Position;
      constructor->DefaultWallType = castles.WallScheme.CastleBlock;
      constructor->FillWall(first, second, castles.WallScheme.CastleBlock);
      TXMainWallBlockCollection& blocks = castle->MainWallBlocks();
      // The last block of the list stands for the whole run just filled; the variation and the
      // flip below are both applied through it.
      TXMainWallBlockItem* last = blocks.Count() > 0 ? blocks.GetBlock(blocks.Count() - 1) : nullptr;
      constructor->SetRunVariation(last, castles.WallScheme.VariationItem);
      bool flipped = false;
      if (TXGameObject* object = last ? constructor->GetBlockGameObject(last) : nullptr) {
        TVector4f up;
        object->GetAbsoluteUp(up);
        const TVec3f& side = castles.WallScheme.Direction;
        // A positive dot product of the wall's up vector and the scheme's side flips the run: (0,
        // 0, 1) against (0, 0, 1) gives -1 < 0, so it is turned. A product of 0 leaves it.
        if (-(up.x * side.x + up.y * side.y + up.z * side.z) < 0) {
          constructor->FlipRun(last);
          flipped = true;
        }
      }
      // A gate faces along its wall.
      TXMainWallBlockItem* gate = nullptr;
      TVec3f v{0, 0, 0};
      // The vector runs from the other end of the wall to the gate. When both ends are gates only
      // the first is turned here, and a gate with several walls keeps the direction set by the
      // last of them.
      if (first->BlockType == TXBlockType::btGates) {
        gate = first;
        v = Vec3fSub(first->Position, second->Position);
        v.y = 0;
        v = Vec3fNormalize(v);
      } else if (second->BlockType == TXBlockType::btGates) {
        gate = second;
        v = Vec3fNormalize(Vec3fSub(second->Position, first->Position));
      }
      if (!gate) continue;
      // Turns about the vertical axis and leaves y alone. A quarter turn takes (1, 0, 0) to (0, 0,
      // -1), which is square to the wall.
      auto turn = [](TVec3f p, double a) {
        const float c = float(DetCos(a)), s = float(DetSin(a));
        return TVec3f{c * p.x + s * p.z, p.y, c * p.z - s * p.x};
      };
      v = turn(v, kPi / 2);
      // The gate follows its run: when the wall was flipped the gate is turned half round too, or
      // the two would face opposite sides.
      if (flipped) v = turn(v, kPi);
      if (TXGameObject* object = constructor->GetBlockGameObject(gate))
        object->SetAbsoluteUp(TVector4f{v.x, v.y, v.z, 0});
    }
  CastleRoads();
  // Comes last because the wall blocks must exist: it marks a disc round each block of the castle,
  // walls included, not only round the towers.
  MarkCastleItems();
}

// Looks for a connected pair whose heights differ by more than allowed, lowers the higher one to
// the lower plus that difference, and starts again from the first pair. The restart matters: with
// a difference of 2 along a chain of 20, 10 and 4 the first tower drops to 12, the second to 6,
// and then the first again to 8. Heights are only lowered, so the lowest tower keeps its own.
void TXMapGenerator::AdjustTowerHeights() {
  TXWallConstructor* constructor = WallConstructor();
  TXCastleItem* castle = constructor ? constructor->CurrentCastle : nullptr;
  if (!castle) return;
  TXCastleGenerator& castles = *castleGenerator_;
  const int32_t n = castles.SchemeTowers.Count();
  TXMainWallBlockCollection& blocks = castle->MainWallBlocks();
  // Each change lowers a tower, so the scans end.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t i = 0; i < n && !changed; ++i)
      for (int32_t j = i + 1; j < n && !changed; ++j) {
        TXSchemeTower* a = castles.SchemeTowers.GetItem(i);
        TXSchemeTower* b = castles.SchemeTowers.GetItem(j);
        // A connection noted on either of the two towers is enough, since the lists need not name
        // each other.
        if (a->ConnectedTowers.IndexOf(b) < 0 && b->ConnectedTowers.IndexOf(a) < 0) continue;
        TXMainWallBlockItem* first = blocks.GetBlock(i);
        TXMainWallBlockItem* second = blocks.GetBlock(j);
        const TXCastleBlock* firstBlock = CastleBlockOf(first);
        const TXCastleBlock* secondBlock = CastleBlockOf(second);
        // Items without a castle block have no allowed difference.
        if (!first || !second || !firstBlock || !secondBlock) continue;
        // The stricter of the two limits holds for the pair.
        const float d = std::min(firstBlock->DeltaHeight, secondBlock->DeltaHeight);
        // References into the blocks, so the assignments below move the placed towers themselves.
        float& yi = first->Position.y;
        float& yj = second->Position.y;
        if (std::fabs(yi - yj) > d + 0.000001f) {
          if (yi > yj)
            yi = yj + d;
          else
            yj = yi + d;
          changed = true;
        }
      }
  }
}

// Draws the plateau: each vertex gets a mean of the reached towers' heights, raised by the plateau
// height and blended with the old ground by the green of its scheme pixel. Near towers can weigh
// more than far ones, depending on the plateau factor. It reads the heights of the placed blocks,
// so it needs the towers placed and their steps limited first.
void TXMapGenerator::SchemeTerrain() {
  TXCastleGenerator& castles = *castleGenerator_;
  // Sets the marks tested below; towers left unmarked have no say in the ground's height.
  castles.MarkReachedTowers();
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  if (!f.Data || !castles.CurrentCastleScheme) return;
  const float scale = castles.SchemeScale;
  const TXSchemePicture& picture = castles.BitMap;
  const int32_t green = castles.CurrentCastleScheme->Green;
  const float plateau = castles.CurrentCastleScheme->PlateauHeight;
  const TVec3f anchor = CastlePositions.front();
  const double factor = GlobalParams.CastlePlateauFactor;
  struct TReached {
    float x, z, y;
  };
  std::vector<TReached> reached;
  for (int32_t t = 0; t < castles.SchemeTowers.Count(); ++t) {
    const TXSchemeTower* tower = castles.SchemeTowers.GetItem(t);
    if (!tower->Marked || !tower->CastleBlock) continue;
    reached.push_back(
        {anchor.x + tower->BMPPosX * scale, anchor.z + tower->BMPPosY * scale, tower->CastleBlock->Position.y});
  }
  // Taken as a case of its own to spare a square root and a power for each tower at each vertex.
  const bool equalWeights = factor == 1;
  double equalW = 0, equalH = 0;
  for (const TReached& tower : reached) {
    equalW += 1.0;
    equalH += 1.0 * tower.y;
  }
  for (int32_t x = -(f.W / 2); x <= f.W / 2; ++x)
    for (int32_t z = -(f.H / 2); z <= f.H / 2; ++z) {
      // The column is mirrored: z = H/2 is column 0 and z = -H/2 is column H.
      const int32_t r = x + f.W / 2, c = f.H / 2 - z;
      if (!VertexInside(f, r, c)) continue;
      const int32_t px = FloatFloor(float(picture.Width / 2) + float(x) / scale);
      const int32_t py = FloatFloor(float(picture.Height / 2) + float(z) / scale);
      // Outside the picture counts as white. Its green of 255 gives a share of 0, so the ground
      // there stays as it is.
      const int32_t color = picture.Inside(px, py) ? picture.Get(px, py) : 0xFFFFFF;
      const int32_t g = SchemeGreen(color);
      // A plateau reached at green 255 takes every pixel below it whole.
      const float k = green >= 255 ? (g < 255 ? 1.0f : 0.0f) : float(255 - g) / float(255 - green);
      // k is the plateau's share: with the scheme's green at 155 a pixel of 205 gives 50 / 100 =
      // 0.5. At 0 the vertex would get its old height back, so the sums are spared.
      if (k == 0) continue;
      double wsum = 0, hsum = 0;
      bool onTower = false;
      // With a factor of 1 every weight is 1: the sums are the same at
      // every vertex that is not on a tower.
      if (equalWeights) {
        wsum = equalW, hsum = equalH;
        for (const TReached& tower : reached)
          if (double(x) == double(tower.x) && double(z) == double(tower.z)) {
            wsum = 1, hsum = tower.y, onTower = true;
            break;
          }
      }
      if (!equalWeights)
        for (const TReached& tower : reached) {
          const double dx = double(x) - tower.x, dz = double(z) - tower.z;
          const double d = std::sqrt(dx * dx + dz * dz);
          // A vertex on a tower takes that tower's height alone.
          if (d == 0) {
            wsum = 1, hsum = tower.y, onTower = true;
            break;
          }
          // The weight falls towards 1 with distance when the factor is above 1. With a factor of
          // 16, towers 2 and 4 away weigh 4 and 2; at heights 10 and 4 the mean is (40 + 8) / 6 =
          // 8. The distance cannot be 0 here, as that case has left the loop above.
          const double weight = DetPower(factor, 1 / d);
          wsum += weight;
          hsum += weight * tower.y;
        }
      // With no reached tower both sums are 0 and so is the mean: the test avoids the division,
      // and the ground is drawn towards the plateau height alone.
      const double a = wsum > 0 && !onTower ? hsum / wsum : hsum;
      const float old = f.Data->GetVertexHeight(r, c);
      // With a mean of 10, a plateau height of 2, a share of 0.5 and old ground at 6 the vertex
      // gets 12 x 0.5 + 0.5 x 6 = 9.
      f.Data->SetVertexHeight(r, c, float((a + plateau) * k + (1 - k) * old));
    }
}

void TXMapGenerator::CastlePatterns() {
  LogTimer("Adding castle patterns");
  TXCastleGenerator& castles = *castleGenerator_;
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  const float scale = castles.SchemeScale;
  const TVec3f anchor = CastlePositions.front();
  const int32_t ax = FloatFloor(anchor.x), az = FloatFloor(anchor.z);
  // Tests the footprint, stands the pattern, then marks the footprint, so what stands first blocks
  // what comes later. A pattern that does not fit is dropped without a second try. The tests and
  // marks take mask indices, the pattern itself world coordinates.
  auto stand = [&](TXPattern* pattern, int32_t x, int32_t z, float angle) {
    const int32_t gx = f.B + x + f.W / 2, gz = f.B + z + f.H / 2;
    if (!FootprintFree(gx, gz, angle, true, pattern)) return;
    pattern->Stand(CastlePatternsPlayer, false, float(x), float(z), angle);
    MarkFootprint(gx, gz, angle, true, pattern);
  };
  // Donjons go before the pattern cells and so have the first claim on the free ground.
  for (int32_t d = 0; d < castles.SchemeDonjons.Count(); ++d) {
    const TXSchemeDonjon* donjon = castles.SchemeDonjons.GetItem(d);
    if (!donjon->PatternFreqs || donjon->PatternFreqs->Count() == 0) continue;
    TXPattern* pattern = PickPattern(donjon->PatternFreqs, castles);
    if (!pattern) continue;
    const int32_t x = FloatRound(float(donjon->BMPPosX * scale)) + ax;
    const int32_t z = FloatRound(float(donjon->BMPPosY * scale)) + az;
    // A whole number of quarter turns. The angle is drawn after the pattern and before the place
    // is tested, so the key steps the same whether or not the pattern fits; changing this order
    // changes all that is drawn afterwards.
    const float angle = float(castles.RandomInt(4) * kPi / 2);
    stand(pattern, x, z, angle);
  }
  // The list may be null; PickPattern then gives null without a draw and the cells stay empty.
  const TXPatternFreqs* list = castles.CurrentCastleType && castles.CurrentCastleType->PatternList
                                   ? &castles.CurrentCastleType->PatternList->PatternFreqs
                                   : nullptr;
  const float halfW = float(castles.CastleWidth + 1) / 2, halfH = float(castles.CastleHeight + 1) / 2;
  for (int32_t q = 0; q < castles.CastleWidth; ++q)
    for (int32_t v = 0; v < castles.CastleHeight; ++v) {
      // An empty cell takes no draw, so the cells that are filled decide how often the key steps.
      if (castles.GetPatternCell(q, v) == 0) continue;
      TXPattern* pattern = PickPattern(list, castles);
      if (!pattern) continue;
      const float angle = float(castles.RandomInt(4) * kPi / 2);
      const int32_t x0 = FloatRound((float(q) - halfW) * scale) + ax;
      // The far edge is computed just as the next cell's near edge, so rounding leaves no gap
      // between cells. With a width of 9 and a scale of 4, cell 5 runs from ax + 0 to ax + 4.
      const int32_t x1 = FloatRound((float(q + 1) - halfW) * scale) + ax;
      const int32_t z0 = FloatRound((float(v) - halfH) * scale) + az;
      const int32_t z1 = FloatRound((float(v + 1) - halfH) * scale) + az;
      // One pattern and one angle serve the whole cell and are tried at each point of it, both
      // edges included; the footprint test in stand decides how many copies find room.
      for (int32_t x = x0; x <= x1; ++x)
        for (int32_t z = z0; z <= z1; ++z) stand(pattern, x, z, angle);
    }
}

void TXMapGenerator::CastleRoads() {
  LogTimer("Adding castle roads");
  TXCastleGenerator& castles = *castleGenerator_;
  TXProject* project = Project();
  if (!castles.RoadDecalSet || !project) return;
  auto* manager = dynamic_cast<TXProjectDecalSetManager*>(&project->DecalSetManager());
  if (!manager) return;
  TXDecalSetManager& strips = manager->Strips();
  TXDecalManager& decals = project->Map().DecalManager();
  // Decals from this index on are the ones the roads add; the marking at the end starts here and
  // leaves older ones alone.
  const int32_t first = decals.Count();
  TXDecalTrackNodeList& points = castles.RoadPoints;
  for (int32_t i = 0; i < points.Count(); ++i) {
    // Connections left from an earlier run would make take return at once, so each point starts
    // without one.
    points.GetNode(i)->ConnectionDecal = nullptr;
    points.GetNode(i)->ConnectionDecalInfo = nullptr;
  }
  const TVec3f anchor = CastlePositions.front();
  const TVec3f offset{anchor.x, 0, anchor.z};
  // A strip's point that lies on a road point hands it its decal, rule and
  // mirrored flag (the first of a connection's second point flipped).
  auto take = [&](TXDecalTrackNode* node, const TVec3f& at, const TAffineVectorList& list, int32_t q, bool invert) {
    // The first strip that reaches a point gives it its connection; later strips at the same point
    // leave it.
    if (node->ConnectionDecal && node->ConnectionDecalInfo) return;
    // q counts the strip's decals, which may be more than the points in the list, so it is checked
    // against the list as well before the positions are compared.
    if (q >= list.Count() || Vec3fLength(Vec3fSub(list.ItemAt(q), at)) > 0.000001f) return;
    uint8_t code = uint8_t(strips.SwitchedList.ValueAt(q));
    // The lowest bit is switched over, 0 to 1 and 1 to 0, but just for the strip's first entry and
    // the pair's second point.
    if (invert && q == 0) code ^= 1;
    node->ConnectionCode = code;
    node->ConnectionDecal = static_cast<TXDecal*>(strips.DecalList.Get(q));
    node->ConnectionDecalInfo = static_cast<TXDecalInfo*>(strips.DecalInfoList.Get(q));
  };
  for (int32_t i = 0; i < points.Count(); ++i)
    for (int32_t h = i + 1; h < points.Count(); ++h) {
      TXDecalTrackNode* a = points.GetNode(i);
      TXDecalTrackNode* b = points.GetNode(h);
      if (!a->HasNeighbour(b)) continue;
      const TVec3f pa = Vec3fAdd(a->Position, offset), pb = Vec3fAdd(b->Position, offset);
      TAffineVectorList list;
      list.AppendVector(pa);
      list.AppendVector(pb);
      strips.LayStrip(castles.RoadDecalSet->Name, list, false);
      // The three lists are read side by side, so the shortest one sets the bound.
      const int32_t n = std::min({strips.DecalList.Count(), strips.DecalInfoList.Count(), strips.SwitchedList.Count()});
      // Runs inside the pair loop because the next LayStrip call works on the same shared lists;
      // what a point needs has to be taken out now.
      for (int32_t q = 0; q < n; ++q) {
        take(a, pa, list, q, false);
        take(b, pb, list, q, true);
      }
    }
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  for (int32_t d = first; d < decals.Count(); ++d) {
    const TVec3f at = decals.GetDecal(d)->Position().GetAsAffine();
    const int32_t cx = FloatFloor(at.x), cz = FloatFloor(at.z);
    // Only decals over the terrain's own cells, 0 to W - 1 and 0 to H - 1, are marked; one over
    // the ring is passed over.
    if (cx + f.W / 2 < 0 || cx + f.W / 2 > f.W - 1 || cz + f.H / 2 < 0 || cz + f.H / 2 > f.H - 1) continue;
    const int32_t i = f.B + f.W / 2 + cx, j = f.B + cz + f.H / 2;
    MarkBoth(IntersectMask, OccupancyMask, i, j);
  }
}

void TXMapGenerator::MarkCastleItems() {
  TXWallConstructor* constructor = WallConstructor();
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  // Without a constructor or a current castle the list is empty and nothing is marked.
  for (TXMainWallBlockItem* block : ItemsOf(constructor ? constructor->CurrentCastle : nullptr)) {
    const TXCastleBlock* castleBlock = CastleBlockOf(block);
    if (!castleBlock) continue;
    // A radius of 0 marks the block's own cell, a negative one marks none.
    const int32_t d = castleBlock->PatternMaskRadius;
    const int32_t b = FloatRound(block->Position.x), c = FloatRound(block->Position.z);
    for (int32_t j = b - d; j <= b + d; ++j)
      for (int32_t k = c - d; k <= c + d; ++k) {
        if ((j - b) * (j - b) + (k - c) * (k - c) > d * d) continue;
        const int32_t i0 = f.B + j + f.W / 2, j0 = f.B + k + f.H / 2;
        MarkBoth(IntersectMask, OccupancyMask, i0, j0);
      }
  }
}

// ---------------------------------------------------------------------------
// Smoothing

void TXMapGenerator::FillCircle(float x, float z, float radius, float height) {
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  const float hw = float(f.W / 2), hh = float(f.H / 2);
  for (int32_t r = FloatFloor(x - radius + hw); r <= int32_t(std::ceil(x + radius + hw)); ++r)
    for (int32_t c = FloatFloor(-radius - z + hh); c <= int32_t(std::ceil(radius - z + hh)); ++c) {
      if (!VertexInside(f, r, c)) continue;
      // Zero at row x + hw and column hh - z, the circle's centre in vertex indices; z is added
      // because columns run against it.
      const float dr = float(r) - x - hw, dc = float(c) + z - hh;
      if (dr * dr + dc * dc <= radius * radius) f.Data->SetVertexHeight(r, c, height);
    }
}

// Like FillCircle, but where circles overlap a vertex takes the height of the nearest centre,
// whatever order the calls come in. OffsetX holds the squared distance of the nearest centre so
// far and must be reset to a huge value before the first call of a round.
void TXMapGenerator::PlateauCircle(int32_t x, int32_t z, float radius, float height) {
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  const int32_t hw = f.W / 2, hh = f.H / 2;
  for (int32_t r = FloatFloor(float(x) - radius + float(hw)); r <= int32_t(std::ceil(float(x) + radius + float(hw)));
       ++r)
    for (int32_t c = FloatFloor(-radius - float(z) + float(hh)); c <= int32_t(std::ceil(radius - float(z) + float(hh)));
         ++c) {
      if (!VertexInside(f, r, c)) continue;
      const float dr = float(r - x - hw), dc = float(c + z - hh);
      const float squared = dr * dr + dc * dc;
      if (squared > radius * radius) continue;
      if (!OffsetX.Contains(f.Bw + r, f.Bw + c)) continue;
      float& nearest = OffsetX.At(f.Bw + r, f.Bw + c);
      // A vertex taken at a squared distance of 9 is retaken by a centre at 4, but not the other
      // way round. At equal distances the earlier call keeps it.
      if (nearest <= squared) continue;
      nearest = squared;
      f.Data->SetVertexHeight(r, c, height);
    }
}

// Writes one value into the disc of the smoothing mask: 0 locks vertices against SmoothCircle,
// anything else opens them. The later call wins where discs overlap, so the order of locking and
// opening matters.
void TXMapGenerator::MarkSmoothMask(uint8_t value, float x, float z, float radius) {
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  const float ox = float(f.Bw + f.W / 2), oz = float(f.Bw + f.H / 2);
  const int32_t rows = f.W + 2 * f.Bw, cols = f.H + 2 * f.Bw;
  for (int32_t r = FloatFloor(x - radius + ox); r <= int32_t(std::ceil(x + radius + ox)); ++r)
    for (int32_t c = FloatFloor(oz - radius - z); c <= int32_t(std::ceil(oz + radius - z)); ++c) {
      if (r < 0 || c < 0 || r > rows || c > cols || !SmoothMask.Contains(r, c)) continue;
      const float dr = float(r) - x - ox, dc = float(c) + z - oz;
      if (dr * dr + dc * dc <= radius * radius) SmoothMask.At(r, c) = value;
    }
}

// Replaces each open vertex in the disc by the mean of itself and its four neighbours, once a
// pass. It works in place, so a vertex already sees the new heights of the row and column before
// it; another loop order would give another terrain.
void TXMapGenerator::SmoothCircle(int32_t x, int32_t z, int32_t passes, float radius) {
  const TFrame f = FrameOf(Terrain(), BorderEnabled);
  if (!f.Data) return;
  const int32_t cx = x + f.W / 2, cz = f.H / 2 - z;
  const int32_t reach = FloatFloor(radius);
  // Without the work grids (a script's call after a generation) every
  // point may change.
  const bool masked = SmoothMask.SizeX() > 0;
  auto h = [&](int32_t r, int32_t c) { return f.Data->GetVertexHeight(r, c); };
  // Only the inner vertices change: the square round the centre is cut to
  // them first (in 64 bits, so that a far centre or a wide radius costs
  // nothing and overflows nothing).
  const int32_t r0 = int32_t(std::max<int64_t>(int64_t(cx) - reach, 1));
  const int32_t r1 = int32_t(std::min<int64_t>(int64_t(cx) + reach, int64_t(f.W) - 1));
  const int32_t c0 = int32_t(std::max<int64_t>(int64_t(cz) - reach, 1));
  const int32_t c1 = int32_t(std::min<int64_t>(int64_t(cz) + reach, int64_t(f.H) - 1));
  for (int32_t pass = 0; pass < passes; ++pass)
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) {
        // Locked vertices keep their height but still count as neighbours, so the open ground is
        // drawn towards them.
        if (masked && (!SmoothMask.Contains(f.Bw + r, f.Bw + c) || SmoothMask.Get(f.Bw + r, f.Bw + c) == 0)) continue;
        const int64_t dr = int64_t(r) - cx, dc = int64_t(c) - cz;
        // Strictly inside the radius: a vertex exactly on the circle stays, so a radius of 0
        // changes nothing.
        if (float(dr * dr + dc * dc) >= radius * radius) continue;
        if (r < 1 || r > f.W - 1 || c < 1 || c > f.H - 1 || !VertexInside(f, r + 1, c + 1)) continue;
        // A vertex at 10 among four at 5 becomes (10 + 20) / 5 = 6 in one pass.
        f.Data->SetVertexHeight(r, c, (h(r, c) + h(r - 1, c) + h(r + 1, c) + h(r, c - 1) + h(r, c + 1)) / 5);
      }
}

// Works in three rounds over the castle's blocks: ground far off a wall's height is corrected,
// then walls get plateaus and smoothed flanks, and last the towers and gates lay their own ground
// over the result. It changes heights only; the blocks stay where they are. The mask carries the
// locks from one round to the next, so the steps cannot be swapped.
void TXMapGenerator::SmoothCastleTerrain() {
  LogTimer("Smoothing castle terrain");
  TXWallConstructor* constructor = WallConstructor();
  TXTerrain* terrain = Terrain();
  if (!constructor || !constructor->CurrentCastle || !terrain) return;
  const TFrame f = FrameOf(terrain, BorderEnabled);
  const std::vector<TXMainWallBlockItem*> items = ItemsOf(constructor->CurrentCastle);
  // Bounds for vertices, not cells, so W and H themselves are allowed.
  auto onTerrain = [&](int32_t r, int32_t c) { return r >= 0 && c >= 0 && r <= f.W && c <= f.H; };
  // 1. Towers and gates keep their ground through the wall passes.
  for (const TXMainWallBlockItem* item : items) {
    // The four vertices locked here are those that SetHeight2x2 levels for a block at this
    // position.
    if (!IsTowerOrGate(item)) continue;
    const int32_t cx = FloatFloor(item->Position.x + float(f.W / 2)),
                  cz = FloatFloor(float(f.H / 2) - item->Position.z);
    for (int32_t i = 0; i <= 1; ++i)
      for (int32_t j = 0; j <= 1; ++j)
        if (onTerrain(cx + i, cz + j) && SmoothMask.Contains(f.B + cx + i, f.B + cz + j))
          SmoothMask.At(f.B + cx + i, f.B + cz + j) = 0;
  }
  // 2. The ground under each wall piece into its band.
  for (const TXMainWallBlockItem* item : items) {
    const TXCastleBlock* block = CastleBlockOf(item);
    if (item->BlockType != TXBlockType::btWall || !block) continue;
    const float x = item->Position.x, y = item->Position.y, z = item->Position.z;
    const float g = terrain->GetHeightAt(x, -z);
    // Ground already within the wall's band needs no change, and the piece is done.
    if (y + block->MinHeight <= g && g <= y + block->MaxHeight) continue;
    // With y = 10 and limits of -2 and 1 the band is 8 to 11, so ground at 14 gives 11. MinHeight
    // must not exceed MaxHeight, as std::clamp has no defined result then.
    const float t = std::clamp(g, y + block->MinHeight, y + block->MaxHeight);
    const int32_t r = FloatRound(x) + f.W / 2, c = f.H / 2 - FloatRound(z);
    if (!onTerrain(r, c) || !VertexInside(f, r, c)) continue;
    // Measured before the vertex is set: afterwards it would be 0, and with it both radii below. A
    // larger error thus fills and smooths a wider circle; 3 with a factor of 1.5 reaches 4.5.
    const float diff = std::fabs(f.Data->GetVertexHeight(r, c) - t);
    f.Data->SetVertexHeight(r, c, t);
    FillCircle(x, z, diff * block->PlateauRadiusFactor, y);
    SmoothCircle(FloatRound(x), FloatRound(z), block->SmoothPasses, diff * block->SmoothRadiusFactor);
  }
  // 3, 4. A plateau under each wall piece; the nearest piece wins.
  // Only the terrain vertices' elements are ever read: those are set,
  // which spares touching the pages of the rest of the grid.
  for (int32_t r = 0; r <= f.W; ++r)
    for (int32_t c = 0; c <= f.H; ++c)
      if (OffsetX.Contains(f.Bw + r, f.Bw + c)) OffsetX.At(f.Bw + r, f.Bw + c) = 3.4e38f;
  for (const TXMainWallBlockItem* item : items) {
    const TXCastleBlock* block = CastleBlockOf(item);
    if (item->BlockType != TXBlockType::btWall || !block) continue;
    const int32_t x = FloatRound(item->Position.x), z = FloatRound(item->Position.z);
    if (onTerrain(x + f.W / 2, f.H / 2 - z)) PlateauCircle(x, z, block->PlateauRadius, item->Position.y);
  }
  // 5, 6. Round each piece its plateau stays; beyond it the ground is
  // smoothed.
  for (const TXMainWallBlockItem* item : items) {
    const TXCastleBlock* block = CastleBlockOf(item);
    if (item->BlockType != TXBlockType::btWall || !block) continue;
    const int32_t x = FloatRound(item->Position.x), z = FloatRound(item->Position.z);
    if (onTerrain(x + f.W / 2, z + f.H / 2))
      MarkSmoothMask(0, item->Position.x, item->Position.z, block->FinalSmoothMinRadius);
  }
  // A loop of its own, because all pieces must have locked their surroundings first; otherwise
  // smoothing round one piece would wear down the plateau of the next.
  for (const TXMainWallBlockItem* item : items) {
    const TXCastleBlock* block = CastleBlockOf(item);
    if (item->BlockType != TXBlockType::btWall || !block) continue;
    const int32_t x = FloatRound(item->Position.x), z = FloatRound(item->Position.z);
    if (-(f.W / 2) <= x && x <= f.W / 2 && -(f.H / 2) <= z && z <= f.H / 2)
      SmoothCircle(x, z, block->FinalSmoothPasses, block->FinalSmoothMaxRadius);
  }
  // 7, 8. Towers and gates last: their plateau, then its rim smoothed.
  for (const TXMainWallBlockItem* item : items) {
    const TXCastleBlock* block = CastleBlockOf(item);
    if (!IsTowerOrGate(item) || !block) continue;
    // Overwrites what the wall passes left near the tower, with no regard to the mask, so the
    // tower ends on level ground at its own height.
    FillCircle(item->Position.x, item->Position.z, block->PlateauRadius, item->Position.y);
    // Opens the ground again that the first step and the wall pieces had locked, as the last
    // smoothing could not change it otherwise.
    MarkSmoothMask(1, item->Position.x, item->Position.z, block->SmoothRadius);
  }
  // Starts once all towers and gates have their plateau and open mask, so that where two lie close
  // the smoothing sees the final ground of both.
  for (const TXMainWallBlockItem* item : items) {
    const TXCastleBlock* block = CastleBlockOf(item);
    if (!IsTowerOrGate(item) || !block) continue;
    // The mean of level ground is the same height, so the change begins at the plateau's rim and
    // works inwards with more passes.
    SmoothCircle(FloatRound(item->Position.x), FloatRound(item->Position.z), block->SmoothPasses, block->SmoothRadius);
  }
}

}  // namespace engine
