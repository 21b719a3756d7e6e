// Collision tags on the world grid from scripts: discs and squares, the one
// custom mask stamped turned (also under a game object, by its heading),
// the tags read back; the space partition's unique-id list; the resource's
// angle collision tags and their file; the terrain's tile types.
//
// Sections: the custom mask | grid tags | unique ids | angle tags | tiles |
// rows
#include <algorithm>
#include <cmath>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/maths/detmath.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/collisionmask.h"
#include "content/properties/collisiontags.h"
#include "content/tiles/tiles.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/world.h"
#include "project/map/map.h"
#include "project/resource.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/map/map.h"
#include "scriptapi/misc/misc.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace engine::scriptapi {

// Scripts paint and read tags in the cells of the current map's world, and reach related data of
// its space partition, resource and terrain. Calls look their target up anew from CurrentMap(),
// mostly through small On... helpers that hand Act a null pointer when a link in the chain is
// absent. The custom mask is one static object shared by all scripts, 1 by 1 at first and kept
// until the program ends. It has to be sized first, since sizing wipes it, then filled cell by
// cell, then stamped; stamping takes it as it stands at that moment.
TXCollisionMask& ScriptCustomMask() {
  static TXCollisionMask mask(1, 1);
  return mask;
}

namespace map_collision {
namespace {

// Multiplying by this turns degrees into radians, dividing turns radians into degrees: 90 becomes
// about 1.5708. The products are worked out in double and narrowed to float afterwards.
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// World() is called through the map pointer, so its address is taken only when there is a map;
// otherwise Act gets null.
template <class R, class F>
R OnWorld(F&& body) noexcept {
  TXMap* map = CurrentMap();
  return Act<R>(map ? &map->World() : nullptr, std::forward<F>(body));
}
// The map's plane is X and Z, with height 0. Callers pass the script's y as z, so a script's point
// (3, 5) is the world position (3, 0, 5).
TXCellIndex CellOf(const TXWorld& world, float x, float z) { return world.PositionToCell({x, 0, z}); }

// ---------------------------------------------------------------------------
// The custom mask

void SetCustomMaskSize(int32_t w, int32_t h) {
  NativeGuard<void>("script API", [&] {
    // The test comes before the mask is touched, so a refused size leaves the old mask with its
    // contents. A side of 0 passes, as does one equal to kCustomMaskMaxSide.
    if (w < 0 || h < 0 || w > kCustomMaskMaxSide || h > kCustomMaskMaxSide) {
      LogError("MapSetCustomMaskSize refused: " + std::to_string(w) + " x " + std::to_string(h));
      return;
    }
    TXCollisionMask& mask = ScriptCustomMask();
    // The mask takes rows before columns, hence h before w here and y before x in
    // SetCustomMaskItem.
    mask.SetSize(h, w);
    // Wipes the cells after the size is set, so nothing of the former shape is stamped later.
    mask.Clear();
  });
}
void SetCustomMaskItem(int32_t x, int32_t y, int32_t value) {
  TXCollisionMask& mask = ScriptCustomMask();
  // Items outside the present size are ignored, so the size has to be set first. The cell stores
  // just 0 or 1; the tag itself is given when the mask is stamped.
  if (x >= 0 && x < mask.Width() && y >= 0 && y < mask.Height()) mask.SetCell(y, x, ArgBool(value) ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Grid tags

int32_t CollisionTag(float x, float y, int32_t useLayers) {
  return OnWorld<int32_t>([&](TXWorld& world) {
    const TXCellIndex at = CellOf(world, x, y);
    // A point outside the grid gives 0, which a script cannot tell from a cell whose tag is 0.
    if (!world.IsInside(at.Row, at.Col)) return 0;
    const TXCell& cell = world.Cell(at.Row, at.Col);
    int32_t tag = cell.State;
    // With layers the answer is the highest of the cell's own tag and the priorities of the
    // entries in it: a state of 2 with entries 1 and 5 gives 5. Starting from the state means that
    // a lower priority never reduces it.
    if (ArgBool(useLayers))
      for (const TXCollisionInterface* entry : cell)
        if (entry) tag = std::max(tag, entry->Priority);
    return tag;
  });
}

// The square of half-size Round(radius) (halves to even) around the cell,
// only as far as it lies in the grid; with round only the cells nearer
// than radius. A radius that is no number or negative tags nothing.
void DrawCollision(float x, float y, int32_t tag, float radius, int32_t round) {
  OnWorld<void>([&](TXWorld& world) {
    // Written as a negated comparison because comparisons with NaN are false: NaN fails radius >=
    // 0 and leaves here, which radius < 0 would let through.
    if (!(radius >= 0)) return;
    const TXCellIndex at = CellOf(world, x, y);
    // So 2.5 gives a half-size of 2 and 3.5 gives 4. The disc test below uses the unrounded
    // radius.
    const double r = std::nearbyint(double(radius));  // the default rounding: halves to even
    const double r2 = double(radius) * double(radius);
    // Works in double and limits the result before the cast, since converting a double beyond the
    // int range is undefined; a huge or infinite radius simply covers the grid. The limits lie one
    // step outside the grid on purpose, so that a square wholly beyond it comes out empty. With 10
    // rows, centre 20 and r 3, rowFrom is 10 and rowTo is 9.
    auto clip = [&](int32_t centre, int32_t size, double offset) {
      return int32_t(std::clamp(double(centre) + offset, -1.0, double(size)));
    };
    const int32_t rowFrom = std::max(clip(at.Row, world.Height(), -r), 0);
    const int32_t rowTo = std::min(clip(at.Row, world.Height(), r), world.Height() - 1);
    const int32_t colFrom = std::max(clip(at.Col, world.Width(), -r), 0);
    const int32_t colTo = std::min(clip(at.Col, world.Width(), r), world.Width() - 1);
    // Nothing of the square lies in the grid, so neither the cells nor the path data are touched.
    if (rowFrom > rowTo || colFrom > colTo) return;
    for (int32_t row = rowFrom; row <= rowTo; ++row)
      for (int32_t col = colFrom; col <= colTo; ++col) {
        const double dr = double(row) - at.Row, dc = double(col) - at.Col;
        // The comparison is strict. Radius 2.5 spans 5 by 5 cells and loses the four corners (8
        // against 6.25), leaving 21; radius 2 leaves 3 by 3, as a cell two steps away gives 4
        // against 4. Radius 0 tags one cell as a square and none as a disc.
        if (ArgBool(round) && !(dr * dr + dc * dc < r2)) continue;
        world.SetCellState(row, col, tag);
      }
    // Done once after the loops, when the cells have their new tags, and for the clipped rectangle
    // alone. The arguments are columns first, then rows, the reverse of SetCellState.
    world.RefreshAStarRect(colFrom, colTo, rowFrom, rowTo);
  });
}

void DrawCustomMask(float x, float y, float angle, int32_t tag) {
  OnWorld<void>([&](TXWorld& world) {
    const TXCellIndex at = CellOf(world, x, y);
    // The angle comes in degrees and is stamped in radians. StampCollisionMask takes the column
    // before the row, unlike Cell and SetCellState.
    world.StampCollisionMask(ScriptCustomMask(), at.Col, at.Row, float(double(angle) * kRadiansPerDegree), tag);
  });
}

// The object's heading in whole degrees: 0 facing +X, 90 facing +Z, 270
// facing -Z.
int32_t HeadingDegrees(TXGameObject& o) {
  const TVec3f direction = o.GetTransformedVirtualDirection(), xAxis{1, 0, 0};
  // Rounding can push the cosine slightly past 1 or -1, where the arc cosine has no value.
  const float cosine = FloatClamp(Vec3fAngleCosine(direction, xAxis), -1, 1);
  const int32_t degrees = FloatRound(float(DetArcCos(cosine) / kRadiansPerDegree));
  // The arc cosine gives 0 to 180 and cannot tell the two sides of the X axis apart. The y of this
  // cross product equals direction.z, so its sign decides: facing -Z gives 90 and a negative y,
  // hence 360 - 90 = 270. A tiny negative z can give 360, the same turn as 0.
  return Vec3fCross(direction, xAxis).y < 0 ? 360 - degrees : degrees;
}

// The blocks around the cell within reach of the mask are marked for the
// next path search to refill.
void MarkBlocksChanged(TXWorld& world, const TXCellIndex& at, int32_t reach) {
  const int32_t b = TXWorld::BlockSize;
  // Cells are limited to the grid first and then divided into block numbers. If a block had 8
  // cells a side, row 20 with reach 5 would cover rows 15 to 25 and so blocks 1 to 3.
  const int32_t rowFrom = std::max(at.Row - reach, 0) / b, rowTo = std::min(at.Row + reach, world.Height() - 1) / b;
  const int32_t colFrom = std::max(at.Col - reach, 0) / b, colTo = std::min(at.Col + reach, world.Width() - 1) / b;
  // The extra limit keeps the index inside the block table, should the last rows or columns lie
  // past its last block.
  for (int32_t br = rowFrom; br <= std::min(rowTo, world.BlockRows() - 1); ++br)
    for (int32_t bc = colFrom; bc <= std::min(colTo, world.BlockCols() - 1); ++bc) world.Block(br, bc).Changed = true;
}

void DrawCustomMaskInGameObject(int32_t handle, int32_t tag) {
  TXMap* map = CurrentMap();
  Act<void>(CheckGameObjectHandle(handle), [&](TXGameObject& o) {
    // Tested inside the body because Act is given the object here and not the world; a valid
    // object without a current map changes nothing.
    if (!map) return;
    TXWorld& world = map->World();
    const TXCollisionMask& mask = ScriptCustomMask();
    const TXCellIndex at = world.PositionToCell(o.AbsolutePosition().xyz());
    const int32_t degrees = HeadingDegrees(o);
    // HeadingDegrees gives whole degrees, so small turns of the object stamp the same shape.
    world.StampCollisionMask(mask, at.Col, at.Row, float(degrees * kRadiansPerDegree), tag);
    // The reach is half the longer side, rounded down, plus one: a mask of 7 by 4 gives 4. The
    // longer side counts for both directions because the mask may be turned. Marking follows the
    // stamp, so the blocks are flagged once the tags are in place.
    MarkBlocksChanged(world, at, std::max(mask.Width(), mask.Height()) / 2 + 1);
  });
}

// ---------------------------------------------------------------------------
// Unique ids of the space partition

template <class R, class F>
R OnPartition(F&& body) noexcept {
  // A missing map and a map without a partition both end as a null pointer.
  TXMap* map = CurrentMap();
  return Act<R>(map ? map->GetSpacePartition() : nullptr, std::forward<F>(body));
}
int32_t UniqIdCounter() {
  return OnPartition<int32_t>([](TXSpacePartition& p) { return p.UniqIdCounter; });
}
int32_t UniqNullIndex() {
  return OnPartition<int32_t>([](TXSpacePartition& p) { return p.UniqNullIndex; });
}
int32_t UniqueListCount() {
  return OnPartition<int32_t>([](TXSpacePartition& p) { return p.UniqueGOList().Count(); });
}
int32_t UniqueListByIndex(int32_t index) {
  return OnPartition<int32_t>([&](TXSpacePartition& p) {
    const TPersistentObjectList& list = p.UniqueGOList();
    // Position 0 is refused like one past the end, so a list with a Count() of 4 answers for 1, 2
    // and 3. MapUniqueGOListCount still counts position 0, and a script should loop from 1 to the
    // count less one.
    if (index <= 0 || index >= list.Count()) return 0;
    // An empty place and an object of another class both come out of the cast as null and give 0.
    auto* object = dynamic_cast<TXGameObject*>(list.Get(index));
    return object ? object->ScriptId.Handle() : 0;
  });
}

// ---------------------------------------------------------------------------
// Angle collision tags of the resource configuration

template <class R, class F>
R OnAngleTags(F&& body) noexcept {
  TXMap* map = CurrentMap();
  // The tags hang on the map's resource, so both links are tested before the collection's address
  // is taken.
  TXResource* resource = map ? map->GetResource() : nullptr;
  return Act<R>(resource ? &resource->AngleCollisionTagCollection() : nullptr, std::forward<F>(body));
}
void AngleTagClear() {
  OnAngleTags<void>([](TXAngleCollisionTagCollection& tags) { tags.Clear(); });
}
int32_t AngleTagCount() {
  return OnAngleTags<int32_t>([](TXAngleCollisionTagCollection& tags) { return tags.Count(); });
}
// Gives the new entry's index.
int32_t AngleTagAdd(float startAngle, float endAngle, int32_t tag) {
  return OnAngleTags<int32_t>([&](TXAngleCollisionTagCollection& tags) {
    TXAngleCollisionTag* entry = tags.Add();
    entry->StartAngle = startAngle;
    entry->EndAngle = endAngle;
    entry->Tag = tag;
    // Relies on Add putting the entry at the end of the collection. Deleting an entry may make an
    // index kept by a script out of date.
    return tags.Count() - 1;
  });
}
void AngleTagDelete(int32_t index) {
  OnAngleTags<void>([&](TXAngleCollisionTagCollection& tags) { tags.DeleteTag(index); });
}
void AngleTagByIndex(int32_t index, float* startAngle, float* endAngle, int32_t* tag) {
  OnAngleTags<void>([&](TXAngleCollisionTagCollection& tags) {
    const TXAngleCollisionTag* entry = tags.GetAngleTagItem(index);
    // An index without an entry leaves the script's three variables untouched.
    if (!entry) return;
    if (startAngle) *startAngle = entry->StartAngle;
    if (endAngle) *endAngle = entry->EndAngle;
    if (tag) *tag = entry->Tag;
  });
}
bool AngleTagExists(int32_t tag) {
  return OnAngleTags<bool>([&](TXAngleCollisionTagCollection& tags) { return tags.HasTag(tag); });
}
int32_t AngleTagByAngle(float angle) {
  return OnAngleTags<int32_t>([&](TXAngleCollisionTagCollection& tags) { return tags.GetAngleTag(angle); });
}
void AngleTagLoad(TScriptStringRef fileName) {
  OnAngleTags<void>([&](TXAngleCollisionTagCollection& tags) {
    // The script's name is not opened directly; ScriptReadFileName turns it into a path, and an
    // empty path means that nothing is loaded and the present tags stay.
    const std::string path = ScriptReadFileName(fileName.str());
    if (!path.empty()) tags.LoadFromFile(path);
  });
}
void AngleTagSave(TScriptStringRef fileName) {
  OnAngleTags<void>([&](TXAngleCollisionTagCollection& tags) {
    const std::string path = ScriptWriteFileName(fileName.str());
    if (path.empty()) return;
    // Writing a file does not create its folder, so the path is prepared before saving.
    EnsureDirectoryPath(ExtractFilePath(path));
    tags.SaveToFile(path);
  });
}

// ---------------------------------------------------------------------------
// Tiles of the terrain

template <class R, class F>
R OnTerrain(F&& body, int32_t stated = 0) noexcept {
  TXMap* map = CurrentMap();
  TXTerrain* terrain = map ? map->GetTerrain() : nullptr;
  // The terrain counts as present only with both its data and its tile set, since the functions
  // below dereference these without a test of their own.
  return Act<R>(terrain && terrain->TerrainData() && terrain->TerrainSet() ? terrain : nullptr, std::forward<F>(body),
                stated);
}
// Gives the number of quarters changed.
int32_t ReplaceTiles(int32_t oldTile, int32_t newTile, int32_t swap) {
  return OnTerrain<int32_t>([&](TXTerrain& terrain) {
    const int32_t count = terrain.TerrainSet()->GetTileBlockCount();
    // Both tiles must exist in the set, even without swap; otherwise nothing is changed and the
    // answer is 0.
    if (oldTile < 0 || oldTile >= count || newTile < 0 || newTile >= count) return 0;
    TXTerrainData& data = *terrain.TerrainData();
    int32_t changed = 0;
    for (int32_t row = 0; row < data.Rows(); ++row)
      for (int32_t col = 0; col < data.Cols(); ++col) {
        // This is a copy: changes to it reach the terrain only through SetTileCell below, which is
        // skipped for cells where nothing matched.
        TXTerrainCell cell = data.GetTileCell(row, col);
        int32_t here = 0;
        for (uint8_t& type : cell.Types) {
          // Each quarter is changed at most once; the else keeps one just turned into newTile from
          // being turned back. Replacing 1 by 2 in quarters 1, 2, 1, 3 gives 2, 2, 2, 3 and counts
          // two; with swap it gives 2, 1, 2, 3 and counts three.
          if (type == oldTile)
            type = uint8_t(newTile), ++here;
          else if (ArgBool(swap) && type == newTile)
            type = uint8_t(oldTile), ++here;
        }
        if (here == 0) continue;
        data.SetTileCell(row, col, cell);
        changed += here;
      }
    return changed;
  });
}
void TileBlockByIndex(TScriptString* result, int32_t index) {
  Text(result, [&] {
    return OnTerrain<std::string>([&](TXTerrain& terrain) {
      TXTerrainSet& set = *terrain.TerrainSet();
      // The index is tested before the lookup; one outside the set, or a place without a block,
      // gives an empty text.
      const TXTileBlock* block = index >= 0 && index < set.GetTileBlockCount() ? set.GetTileBlock(index) : nullptr;
      return block ? block->TileBlockName : std::string();
    });
  });
}
// Gives the first block whose name matches. As 0 is a real tile index, -1 stands for no match in
// the body, is the stated value for a missing terrain, and is repeated in the function's row.
int32_t TileIndexByBlock(TScriptStringRef name) {
  return OnTerrain<int32_t>(
      [&](TXTerrain& terrain) {
        TXTerrainSet& set = *terrain.TerrainSet();
        for (int32_t i = 0; i < set.GetTileBlockCount(); ++i)
          if (const TXTileBlock* block = set.GetTileBlock(i); block && SameText(block->TileBlockName, name.view()))
            return i;
        return -1;
      },
      -1);
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<map_order::Collision + 1>({
    Row<&CollisionTag>("function GetMapCollisionTag(x, y : Float; bUseLayers: Boolean): Integer"),
    Row<&DrawCollision>("procedure MapDrawCollision(x, y : Float; tag : Integer; radius : Float; round : Boolean)"),
    Row<&DrawCustomMask>("procedure MapDrawCustomMaskCollision(x, y, angle : Float; Tag : Integer)"),
    Row<&DrawCustomMaskInGameObject>(
        "procedure MapDrawCustomMaskCollisionInGameObject(GOHandle: Integer; Tag : Integer)",
        HandleArg(THandleKind::GameObject)),
    Row<&SetCustomMaskSize>("procedure MapSetCustomMaskSize(w, h : Integer)"),
    Row<&SetCustomMaskItem>("procedure MapSetCustomMaskItem(x, y : Integer; val: Boolean)"),
    Row<&UniqIdCounter>("function MapUniqIdCounter : Integer"),
    Row<&UniqNullIndex>("function MapUniqNullIndex : Integer"),
    Row<&UniqueListCount>("function MapUniqueGOListCount : Integer"),
    Row<&UniqueListByIndex>("function MapUniqueGOListByIndex(index : Integer) : Integer"),
    Row<&AngleTagClear>("procedure MapAngleCollisionTagClear"),
    Row<&AngleTagCount>("function MapAngleCollisionTagCount : Integer"),
    Row<&AngleTagAdd>("function MapAngleCollisionTagAdd(startAngle, endAngle : Float; tag : Integer) : Integer"),
    Row<&AngleTagDelete>("procedure MapAngleCollisionTagDelete(index : Integer)"),
    Row<&AngleTagByIndex>("procedure GetMapAngleCollisionTagByIndex(index : Integer; var startAngle : Float; var "
                          "endAngle : Float; var tag : Integer)"),
    Row<&AngleTagExists>("function GetMapAngleCollisionTagExists(tag : Integer) : Boolean"),
    Row<&AngleTagByAngle>("function GetMapAngleCollisionTagByAngle(angle : Float) : Integer"),
    Row<&AngleTagLoad>("procedure MapAngleCollisionTagLoadFromFile(const fileName : String)"),
    Row<&AngleTagSave>("procedure MapAngleCollisionTagSaveToFile(const fileName : String)"),
    Row<&ReplaceTiles>(
        "function MapReplaceTiles(const oldTileInd, newTileInd : Integer; const swap : Boolean) : Integer"),
    Row<&TileBlockByIndex>("function MapGetTileBlockByTileIndex(const index : Integer) : String"),
    Row<&TileIndexByBlock>("function MapGetTileIndexByTileBlock(const tile : String): Integer",
                           {THandleKind::None, 0, -1, TVarsOnFailure::Left, ""}),
});
// Stops the build when the number of rows changes, as a reminder that the places of the family's
// later topics depend on it.
static_assert(std::size(kRows) == 22, "the collision topic has 22 members");

}  // namespace
}  // namespace map_collision

TApiTable MapCollisionRows() { return map_collision::kRows; }

}  // namespace engine::scriptapi
