// The map measured for the AI and map scripts: its size, ground heights and
// slopes sampled in circles and rectangles, tiles, water and the river map,
// the generator's zone tables, game objects and decals around a point (into
// the shared integer array, or the radius list), unique ids and the destroy
// list, and the launch angle of a projectile. Map points and terrain indexes
// as scriptapi/control/mappoints.h gives them.
//
// Circle and rectangle sampling visit only the offsets that fall on the
// terrain, so a radius or rectangle from a script costs no more than the
// map holds. The radius list keeps handles: an entry whose object was freed
// reads 0.
//
// Sections: the map | size and position | sampling | tiles, water and
// generator tables | objects and decals | unique ids | rows
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/files/persistent.h"
#include "base/generalhelpers.h"
#include "base/maths/detmath.h"
#include "content/tiles/tiles.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "objects/gameobject.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/project.h"
#include "scriptapi/control/control.h"
#include "scriptapi/control/mappoints.h"
#include "scriptapi/frame/arrays.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "terrain/decals/decal.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace engine::scriptapi {

// Answers script calls that measure the bound project's map. The height, slope and tile calls work
// on the terrain's data grid, reached through GroundOf and walked by SampleCircle or RectHeights
// into a TStats; the object, decal and id calls ask the space partition that Space returns. Both
// sources are looked up anew on each call, and a missing one leads to a fallback result. Two
// result lists outlive the call that fills them: the shared integer array and the radius list. A
// script has to read its results before the next query that fills the same list.
TXTerrain* ScriptTerrain() {
  TXProject* project = BoundProject();
  TXTerrain* terrain = project ? project->Map().GetTerrain() : nullptr;
  return terrain && terrain->TerrainData() ? terrain : nullptr;
}

namespace control_mapqueries {
namespace {

// ---------------------------------------------------------------------------
// The map

// What the samplers read: the terrain's data grid and its size.
struct TGround {
  // Terrain and Data are borrowed from the project for the length of one call. Nothing here owns
  // them, so a TGround must not be kept between script calls.
  TXTerrain* Terrain = nullptr;
  TXTerrainData* Data = nullptr;
  int32_t Width = 0, Height = 0;
};
// True only when the terrain has its data grid, so callers may use Data without a null test after
// a true result. On false, Data stays null and the sizes stay 0, which is why every caller tests
// the result first.
bool GroundOf(TGround& ground) {
  ground.Terrain = ScriptTerrain();
  if (!ground.Terrain) return false;
  ground.Data = ground.Terrain->TerrainData();
  ground.Width = ground.Terrain->Width();
  ground.Height = ground.Terrain->Height();
  return true;
}
// Null without a bound project. Callers hand the result to Act, which takes a null target and
// gives the fallback result, or test it themselves as QueueDestroy does.
TXSpacePartition* Space() {
  TXProject* project = BoundProject();
  return project ? project->SpacePartition() : nullptr;
}

// ---------------------------------------------------------------------------
// Size and position

int32_t MapWidth() {
  // The fallback is 1, not 0, and the row states the same value through Gives(1). A script that
  // divides by the map size thus gets a usable number even without a project.
  return Act<int32_t>(
      BoundProject(), [](TXProject& p) { return p.MapWidth(); }, 1);
}
int32_t MapHeight() {
  return Act<int32_t>(
      BoundProject(), [](TXProject& p) { return p.MapHeight(); }, 1);
}
// The height is left unnamed because it plays no part: a point far above or below the ground still
// counts as inside. Both edges belong to the map, so at width 256 x may run from -128 to 128
// inclusive. A coordinate that is not a number fails the comparisons and gives false.
bool InMapWorld(float x, float, float z) {
  TGround g;
  if (!GroundOf(g)) return false;
  const float column = x + float(g.Width / 2), row = z + float(g.Height / 2);
  return column >= 0 && column <= float(g.Width) && row >= 0 && row <= float(g.Height);
}
float RayCastHeight(float x, float y) {
  return Act<float>(BoundProject(), [&](TXProject& p) {
    // Starts at 0 because the result of TerrainHeightAt is not looked at: if the call leaves the
    // variable alone, the script reads 0 and not a random value.
    float height = 0;
    p.TerrainHeightAt(height, x, y);
    return height;
  });
}
// The launch angle (degrees) that carries a projectile of speed from start
// to target under gravity 9.8.
float ArrowAngle(float sx, float sy, float sz, float tx, float ty, float tz, float speed) {
  constexpr float g = 9.8f;
  const float dx = tx - sx, dy = ty - sy, dz = tz - sz;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Start and target coincide, so there is no direction to aim in. Returning here also keeps the
  // next line from dividing by a zero distance.
  if (d == 0) return 90.0f;
  // These are the factors of a * sin(2t) = b * cos(2t) + c, where t is the launch angle. Squaring
  // it gives a quadratic in cos(2t), and disc is what stands under its root. On level ground with
  // speed 20 and distance 20, a = 10, b = 0 and c = 9.8 * 20 / 2 / 20 = 4.9.
  const float a = speed / 2, b = dy * speed / 2 / d, c = b + g * d / 2 / speed;
  const float disc = b * b * c * c - (a * a + b * b) * (c * c - a * a);
  // No real solution means the target is out of reach, and 45 degrees is given instead. At speed
  // 10 and level distance 20, a = 5 and c = 9.8, so disc is negative. The test is written as a
  // negation so that a disc that is not a number, as a speed of 0 can produce, also ends here.
  if (!(disc > 0)) return 45.0f;
  // Adding the root picks the larger cosine and so the flatter of the two arcs. In the level
  // example disc is about 7599, q about 0.872, twice the angle about 29.3 degrees and the result
  // about 14.7. The clamp is needed because rounding can push q just past 1, where the arc cosine
  // has no value.
  const float q = std::clamp((std::sqrt(disc) - b * c) / (a * a + b * b), -1.0f, 1.0f);
  float angle = float(DetArcCos(q) / 2);
  const double twice = 2.0 * angle;
  // The arc cosine yields no negative angle, and squaring lost the sign. The angle is therefore
  // put back into the equation, and if the two sides differ by more than 0.01 the negative angle
  // is taken.
  if (std::fabs(a * float(DetSin(twice)) - (b * float(DetCos(twice)) + c)) > 0.01f) angle = -angle;
  return float(double(angle) * 180.0 / 3.14159265358979323846);
}

// ---------------------------------------------------------------------------
// Sampling

// Calls visit(row, column) for every offset (i, j) of the circle of radius
// rad around the map point (x, y) whose vertex lies on the terrain (rows
// and columns from `first`); i in the outer loop.
template <class F>
void SampleCircle(const TGround& g, int32_t x, int32_t y, float rad, int32_t first, F&& visit) {
  // A centre off the map samples nothing, even when its circle would reach onto the map. The
  // negated test drops a negative radius and one that is not a number; a radius of 0 is allowed
  // and visits just the centre.
  if (!MapPointOnMap(g.Width, g.Height, x, y) || !(rad >= 0)) return;
  const TMapVertex centre = MapPointVertex(g.Width, g.Height, x, y);
  // k only bounds the loops, while the exact radius decides who is in. With rad 1.5, k is 2 and r2
  // is 2.25: offset (1, 1) gives 2 and is visited, offset (2, 0) gives 4 and is not, which leaves
  // nine vertices.
  const double k = std::ceil(double(rad)), r2 = double(rad) * double(rad);
  // The offsets cut to the rows first .. Width - 1 and columns first ..
  // Height - 1.
  const int64_t iFrom = std::max<int64_t>(int64_t(first) - centre.Row, -int64_t(std::min(k, 1e9)));
  // The last row visited is Width - 1, although vertices exist up to Width. Visitors rely on this:
  // MostFrequentTile reads a cell at (r, c), and AverageAngle reads row r + 1. For width 256 and x
  // = 127 the centre row is 255, so iTo is 0 and only offsets towards lower rows remain. The cap
  // of 1e9 keeps a huge or infinite radius within what the integer type can hold.
  const int64_t iTo = std::min<int64_t>(int64_t(g.Width) - 1 - centre.Row, int64_t(std::min(k, 1e9)));
  // Columns run against y, but the circle is symmetric, so the offsets need no change of sign.
  const int64_t jFrom = std::max<int64_t>(int64_t(first) - centre.Column, -int64_t(std::min(k, 1e9)));
  const int64_t jTo = std::min<int64_t>(int64_t(g.Height) - 1 - centre.Column, int64_t(std::min(k, 1e9)));
  // The offsets are 64 bits wide so that the squares cannot overflow before they are compared as
  // doubles.
  for (int64_t i = iFrom; i <= iTo; ++i)
    for (int64_t j = jFrom; j <= jTo; ++j)
      if (double(i * i + j * j) <= r2) visit(int32_t(centre.Row + i), int32_t(centre.Column + j));
}

// Sum, count, minimum and maximum of samples.
struct TStats {
  // Kept in double, since adding many float heights in float would lose the small ones against a
  // large running sum.
  double Sum = 0;
  int32_t Count = 0;
  // The start values double as the mark for no samples: the first real height replaces them both,
  // and Least and Most turn an untouched one into 0.
  float Min = 3.4e38f, Max = -3.4e38f;
  void Add(float v) {
    Sum += v;
    ++Count;
    Min = std::min(Min, v);
    Max = std::max(Max, v);
  }
  // Without samples the mean is 0 and no division takes place. A script cannot tell that 0 from
  // real ground at height 0.
  float Mean() const { return Count ? float(Sum / Count) : 0.0f; }
  float Least() const { return Min == 3.4e38f ? 0.0f : Min; }
  float Most() const { return Max == -3.4e38f ? 0.0f : Max; }
};
// Shared by the mean, least and greatest height calls. A missing terrain, a centre off the map or
// an unusable radius leaves the stats empty, and each of those calls then answers 0.
TStats CircleHeights(int32_t x, int32_t y, float rad) {
  TStats stats;
  TGround g;
  if (GroundOf(g))
    SampleCircle(g, x, y, rad, 0, [&](int32_t r, int32_t c) { stats.Add(g.Data->GetVertexHeight(r, c)); });
  return stats;
}
float AverageHeight(int32_t x, int32_t y, float rad) { return CircleHeights(x, y, rad).Mean(); }
float MinHeight(int32_t x, int32_t y, float rad) { return CircleHeights(x, y, rad).Least(); }
float MaxHeight(int32_t x, int32_t y, float rad) { return CircleHeights(x, y, rad).Most(); }
// One walk over the circle serves both results, which is cheaper than asking for the minimum and
// the maximum apart. Either pointer may be null.
void MinMaxHeight(int32_t x, int32_t y, float rad, float* minH, float* maxH) {
  const TStats stats = CircleHeights(x, y, rad);
  if (minH) *minH = stats.Least();
  if (maxH) *maxH = stats.Most();
}
// Builds a histogram of the first tile type of each cell in the circle, then looks up the name of
// the fullest entry. The text is empty when there is no terrain, no terrain set, no cell in the
// circle or no block for the winner.
void MostFrequentTile(TScriptString* result, int32_t x, int32_t y, float rad) {
  Text(result, [&]() -> std::string {
    TGround g;
    if (!GroundOf(g) || !g.Terrain->TerrainSet()) return {};
    const TXTerrainSet& set = *g.Terrain->TerrainSet();
    // A negative block count is raised to 0 first, because as an unsigned size it would ask for an
    // enormous vector.
    std::vector<int32_t> counts(size_t(std::max(set.GetTileBlockCount(), 0)), 0);
    SampleCircle(g, x, y, rad, 0, [&](int32_t r, int32_t c) {
      const uint8_t type = g.Data->GetTileCell(r, c).Types[0];
      // A cell may hold a type that the current set has no block for. Such cells are skipped,
      // since counting them would write past the end of the vector.
      if (type < counts.size()) ++counts[type];
    });
    // Only entries that were counted can win, and the comparison is strict, so on a tie the lowest
    // type index stays. With counts 4, 7, 7 the result is type 1.
    int32_t best = -1;
    for (size_t i = 0; i < counts.size(); ++i)
      if (counts[i] > 0 && (best < 0 || counts[i] > counts[size_t(best)])) best = int32_t(i);
    const TXTileBlock* block = best >= 0 ? set.GetTileBlock(best) : nullptr;
    return block ? block->TileBlockName : std::string();
  });
}
// The angle (degrees) between the upward normal of the triangle and the
// vertical.
double TriangleSlope(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3) {
  const TVec3f u{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z}, v{p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};
  const double nx = double(u.y) * v.z - double(u.z) * v.y, ny = double(u.z) * v.x - double(u.x) * v.z,
               nz = double(u.x) * v.y - double(u.y) * v.x;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Corners that lie on one line, or coincide, span no plane. They count as flat, which also
  // avoids dividing by zero.
  if (!(length > 0)) return 0;
  return DetArcCos(std::fabs(ny) / length) * 180.0 / 3.14159265358979323846;
}
// Averages one slope per grid square in the circle, namely that of the steeper of its two
// triangles. A square with one flat and one steep half thus counts as steep.
float AverageAngle(int32_t x, int32_t y, float rad) {
  TGround g;
  if (!GroundOf(g)) return 0;
  const int32_t hw = g.Width / 2, hh = g.Height / 2;
  // Neighbouring vertices are one unit apart, so heights and ground distances share one scale.
  // Columns run against z, hence the reversed subtraction in the last part.
  auto vertex = [&](int32_t r, int32_t c) {
    return TVec3f{float(r - hw), g.Data->GetVertexHeight(r, c), float(hh - c)};
  };
  TStats stats;
  // The lower bound is 1 and not 0 because the visitor reads column c - 1. The row r + 1 it reads
  // is at most Width, which the vertex grid still holds.
  SampleCircle(g, x, y, rad, 1, [&](int32_t r, int32_t c) {
    // The square between rows r, r + 1 and columns c - 1, c, split along
    // the diagonal from (r, c) to (r + 1, c - 1).
    const TVec3f a = vertex(r, c), b = vertex(r + 1, c - 1), d = vertex(r + 1, c), e = vertex(r, c - 1);
    stats.Add(float(std::max(TriangleSlope(a, b, d), TriangleSlope(a, e, b))));
  });
  return stats.Mean();
}

// The vertices of the map points with integer x from Floor(minX) to
// Ceil(maxX) and y from Floor(minY) to Ceil(maxY) that lie on the map.
TStats RectHeights(float minX, float minY, float maxX, float maxY) {
  TStats stats;
  TGround g;
  if (!GroundOf(g)) return stats;
  auto range = [](float from, float to, int32_t size, int64_t& lo, int64_t& hi) {
    // The script's value stands first on purpose: std::max and std::min return their first
    // argument when a comparison with a non-number fails. The non-number thus reaches the final
    // test and makes it false, while the other order would put the map's edge in its place.
    const double low = std::max(std::floor(double(from)), std::ceil(-size / 2.0));
    // Bounds are widened to whole units and then cut to the map: 1.2 to 2.2 covers x = 1, 2 and 3.
    // With size 5 the limits are -2 and 2. With size 256 they are -128 and 128, so unlike
    // SampleCircle this walk includes the last row and column of vertices.
    const double high = std::min(std::ceil(double(to)), std::floor(size / 2.0));
    lo = int64_t(low);
    hi = int64_t(high);
    return low <= high;  // false for non-numbers too
  };
  int64_t x0, x1, y0, y1;
  // A rectangle beside the map, or one whose bounds are in reverse order, can leave no whole
  // coordinate. The stats then stay empty and read as 0.
  if (!range(minX, maxX, g.Width, x0, x1) || !range(minY, maxY, g.Height, y0, y1)) return stats;
  for (int64_t x = x0; x <= x1; ++x)
    for (int64_t y = y0; y <= y1; ++y) {
      const TMapVertex v = MapPointVertex(g.Width, g.Height, int32_t(x), int32_t(y));
      stats.Add(g.Data->GetVertexHeight(v.Row, v.Column));
    }
  return stats;
}
float AverageInRect(float x0, float y0, float x1, float y1) { return RectHeights(x0, y0, x1, y1).Mean(); }
float MinInRect(float x0, float y0, float x1, float y1) { return RectHeights(x0, y0, x1, y1).Least(); }
float MaxInRect(float x0, float y0, float x1, float y1) { return RectHeights(x0, y0, x1, y1).Most(); }
void MinMaxInRect(float x0, float y0, float x1, float y1, float* minH, float* maxH) {
  const TStats stats = RectHeights(x0, y0, x1, y1);
  if (minH) *minH = stats.Least();
  if (maxH) *maxH = stats.Most();
}

// ---------------------------------------------------------------------------
// Tiles, water and generator tables

bool CellOnTerrain(const TGround& g, int32_t i, int32_t j) { return i >= 0 && i < g.Width && j >= 0 && j < g.Height; }
// Answers 0 off the terrain, which is also the index of the first tile type. A caller that must
// tell the two apart has to check the indexes itself.
int32_t TileIndex(int32_t i, int32_t j) {
  TGround g;
  return GroundOf(g) && CellOnTerrain(g, i, j) ? g.Data->GetTileCell(i, j).Types[0] : 0;
}
void TileName(TScriptString* result, int32_t i, int32_t j) {
  Text(result, [&]() -> std::string {
    TGround g;
    if (!GroundOf(g) || !CellOnTerrain(g, i, j) || !g.Terrain->TerrainSet()) return {};
    const TXTerrainSet& set = *g.Terrain->TerrainSet();
    const int32_t type = g.Data->GetTileCell(i, j).Types[0];
    // The cell's type is checked against the set before the lookup, as the set may have fewer
    // blocks than the types the cells hold.
    const TXTileBlock* block = type < set.GetTileBlockCount() ? set.GetTileBlock(type) : nullptr;
    return block ? block->TileBlockName : std::string();
  });
}
// The surface of the first water field whose rectangle (bounds included)
// holds the ground point (x, z); none when no field does.
bool WaterSurfaceAt(float x, float z, float& surface) {
  TXProject* project = BoundProject();
  if (!project) return false;
  const TXWaterFields& fields = project->Map().WaterFields();
  for (int32_t i = 0; i < fields.Count(); ++i) {
    TXWaterField* field = fields.GetFieldAt(i);
    if (!field) continue;
    const float fx = field->Position().X(), fz = field->Position().Z();
    const float hw = std::fabs(field->Width) / 2, hh = std::fabs(field->Height) / 2;
    if (x >= fx - hw && x <= fx + hw && z >= fz - hh && z <= fz + hh) {
      surface = field->Level();
      return true;
    }
  }
  return false;
}
// Takes terrain indexes, which are turned into a map point because water fields are placed in
// world coordinates. On a 256 x 256 map cell (0, 0) becomes the point (-128, 128). The ground is
// read at the cell's own vertex, and a surface exactly level with it does not count as water.
bool Water(int32_t i, int32_t j) {
  TGround g;
  if (!GroundOf(g) || !CellOnTerrain(g, i, j)) return false;
  int32_t x = 0, y = 0;
  VertexMapPoint(g.Width, g.Height, i, j, x, y);
  float surface = 0;
  return WaterSurfaceAt(float(x), float(y), surface) && surface > g.Data->GetVertexHeight(i, j);
}
// The variant for map points between vertices. On success offset receives the height of the water
// surface itself, not the depth above the ground.
bool WaterExt(float x, float y, float* offset) {
  // Cleared before any test, so each of the early returns below leaves the script a 0.
  if (offset) *offset = 0;
  TXProject* project = BoundProject();
  TGround g;
  if (!project || !GroundOf(g)) return false;
  // The bounds are strict: a point exactly on the map's edge gives false, unlike in InMapWorld. A
  // coordinate that is not a number fails as well.
  if (!(x > -g.Width / 2.0f && x < g.Width / 2.0f && y > -g.Height / 2.0f && y < g.Height / 2.0f)) return false;
  float surface = 0, ground = 0;
  if (!WaterSurfaceAt(x, y, surface)) return false;
  project->TerrainHeightAt(ground, x, y);
  if (!(surface > ground)) return false;
  if (offset) *offset = surface;
  return true;
}
// True is the answer for everything that cannot be looked up: no project, an index off the map, or
// no global generator. Otherwise it is true for a map value of 0 or more. The row's failure value
// of 1 agrees with this.
bool RiverMapValue(int32_t i, int32_t j) {
  TXProject* project = BoundProject();
  if (!project || i < 0 || i >= project->MapWidth() || j < 0 || j >= project->MapHeight()) return true;
  TXGlobalMapGenerator* global = GlobalMapGeneratorOf(*project);
  return !global || global->RiverMapValue(i, j) >= 0;
}
// Points into the bound generator, which owns the list. Null without a generator, and both lookups
// below then answer -1.
TXClimaticZoneParamsList* ZoneParams() {
  TXMapGenerator* generator = BoundMapGenerator();
  return generator ? &generator->ClimaticZoneParamsList : nullptr;
}
int32_t ZoneIndexByParams(int32_t tile) {
  return Act<int32_t>(
      ZoneParams(), [&](TXClimaticZoneParamsList& l) { return l.ZoneIndexByTile(tile); }, -1);
}
int32_t PresetByParams(int32_t zone, float minHeight, float maxHeight, float angle) {
  return Act<int32_t>(
      ZoneParams(), [&](TXClimaticZoneParamsList& l) { return l.PresetByParams(zone, minHeight, maxHeight, angle); },
      -1);
}

// ---------------------------------------------------------------------------
// Objects and decals

// The integer array := the handles of the game objects found by query.
template <class Q>
void FillArray(Q&& query) {
  // The array is cleared before the partition is even asked for, so a failed query leaves an empty
  // array and not the results of an earlier call. Found objects that are not game objects are left
  // out.
  std::vector<int32_t>& array = ScriptIntegerArray();
  array.clear();
  Act<void>(Space(), [&](TXSpacePartition& s) {
    TPersistentObjectList found;
    query(s, found);
    for (int32_t i = 0; i < found.Count(); ++i)
      if (auto* o = dynamic_cast<TXGameObject*>(found.Get(i))) array.push_back(o->ScriptId.Handle());
  });
}
// Whole coordinates name a cell, and the half added to each moves the search to its middle: (3, 4)
// is searched around (3.5, 4.5). The player is handed to the query even when it is null, whereas
// ObjectsInAreaOf skips the query then.
void ObjectsInArea(int32_t x, int32_t y, float rad, TScriptStringRef playerName) {
  const TXPlayer* player = PlayerNamed(playerName.view());
  FillArray([&](TXSpacePartition& s, TPersistentObjectList& found) {
    s.GetObjectsInRadiusEx(&found, false, float(x) + 0.5f, float(y) + 0.5f, rad, true, player);
  });
}
// Used by the calls by name and by handle. The centre is taken as given, without the half unit,
// and a null player yields an empty array.
void ObjectsInAreaOf(const TXPlayer* player, float x, float y, float rad) {
  FillArray([&](TXSpacePartition& s, TPersistentObjectList& found) {
    if (player) s.GetObjectsInRadiusEx(&found, false, x, y, rad, true, player);
  });
}
void ObjectsInAreaFloat(float x, float y, float rad, TScriptStringRef playerName) {
  ObjectsInAreaOf(PlayerNamed(playerName.view()), x, y, rad);
}
void ObjectsInAreaByHandle(float x, float y, float rad, int32_t player) {
  ObjectsInAreaOf(CheckPlayerHandle(player), x, y, rad);
}

// Created on first use and kept until the program ends. It is separate from the shared integer
// array, so the area queries do not disturb it.
std::vector<int32_t>& RadiusList() {
  static std::vector<int32_t> list;
  return list;
}
void ObjectsInRadius(float x, float y, float r, int32_t justCollision, int32_t justVisible, int32_t justPlayer,
                     int32_t justRaceTag, int32_t justSrcPlayer, int32_t justEnemy, int32_t justFriend,
                     int32_t justNeutral, int32_t justNotEnemy, int32_t justNotFriend, int32_t justNotNeutral) {
  std::vector<int32_t>& list = RadiusList();
  list.clear();
  Act<void>(Space(), [&](TXSpacePartition& s) {
    // Script Booleans arrive as integers and pass through ArgBool, and player handles are checked
    // before they become pointers. justRaceTag is a plain number and is passed on unchanged.
    TXRadiusFilter filter;
    filter.JustCollision = ArgBool(justCollision);
    filter.JustVisible = ArgBool(justVisible);
    filter.JustPlayer = CheckPlayerHandle(justPlayer);
    filter.JustRaceTag = justRaceTag;
    filter.JustSrcPlayer = CheckPlayerHandle(justSrcPlayer);
    filter.JustEnemy = ArgBool(justEnemy);
    filter.JustFriend = ArgBool(justFriend);
    filter.JustNeutral = ArgBool(justNeutral);
    filter.JustNotEnemy = ArgBool(justNotEnemy);
    filter.JustNotFriend = ArgBool(justNotFriend);
    filter.JustNotNeutral = ArgBool(justNotNeutral);
    TPersistentObjectList found;
    s.GetObjectsInRadiusFiltered(&found, x, y, r, filter);
    for (int32_t i = 0; i < found.Count(); ++i)
      if (auto* o = dynamic_cast<TXGameObject*>(found.Get(i))) list.push_back(o->ScriptId.Handle());
  });
}
// The stored handle is checked again at each read, because objects may be freed between the query
// and the read. RadiusListCount still counts such entries, so a loop over the list has to skip
// zeros.
int32_t RadiusListAt(int32_t index) {
  const std::vector<int32_t>& list = RadiusList();
  if (index < 0 || index >= int32_t(list.size())) return 0;
  return CheckGameObjectHandle(list[size_t(index)]) ? list[size_t(index)] : 0;
}
int32_t RadiusListCount() { return int32_t(RadiusList().size()); }
// Fills the same integer array as the object queries, replacing their results. It does its own
// loop because FillArray keeps game objects, and here only decals are wanted.
void DecalsInArea(int32_t x, int32_t y, float rad) {
  std::vector<int32_t>& array = ScriptIntegerArray();
  array.clear();
  Act<void>(Space(), [&](TXSpacePartition& s) {
    TPersistentObjectList found;
    s.GetObjectsInRadius(&found, float(x) + 0.5f, float(y) + 0.5f, rad);
    for (int32_t i = 0; i < found.Count(); ++i)
      if (auto* decal = dynamic_cast<TXDecal*>(found.Get(i))) array.push_back(decal->ScriptId.Handle());
  });
}
bool ChildInCircle(float x, float y, float radius, TScriptStringRef playerName, TScriptStringRef baseName) {
  const TXPlayer* player = PlayerNamed(playerName.view());
  // An unknown player is turned into a null target, so Act answers false without the partition
  // being asked.
  return Act<bool>(player ? Space() : nullptr, [&](TXSpacePartition& s) {
    return s.IsGameObjectInCircle(player, baseName.view(), x + 0.5f, y + 0.5f, radius);
  });
}
bool DecalInCircle(float x, float y, float radius, TScriptStringRef material) {
  return Act<bool>(Space(),
                   [&](TXSpacePartition& s) { return s.IsDecalInCircle(material.view(), x + 0.5f, y + 0.5f, radius); });
}

// ---------------------------------------------------------------------------
// Unique ids

// The handle is compared with the registered objects' handles, never
// taken as an object.
int32_t UniqueIdOf(int32_t handle) {
  return Act<int32_t>(
      Space(),
      [&](TXSpacePartition& s) {
        const TPersistentObjectList& list = s.UniqueGOList();
        for (int32_t i = list.Count() - 1; i > 0 && handle != 0; --i)
          if (list.Get(i) && ScriptHandleOf(list.Get(i)) == handle) return i;
        return -1;
      },
      -1);
}
int32_t ObjectByUniqueId(int32_t id) {
  return Act<int32_t>(Space(), [&](TXSpacePartition& s) { return SceneObjectHandle(s.GetObjectByUniqueId(id)); });
}
// Only a world object of the map's own partition is queued: a handle of
// a camera, a GUI element or an object of another scene frees nothing.
void QueueDestroy(int32_t handle) {
  auto* object = ByHandle<TKRTBaseSceneObject>(handle);
  // The partition is asked for only once the handle has led to a live object, so a single null
  // test covers both a dead handle and a missing project.
  TXSpacePartition* space = object ? Space() : nullptr;
  if (!space) return;
  const TXSpaceChild* child = TXSpaceChild::Of(object);
  if (child && child->SpacePartition() == space) space->AddToDestroyList(object);
}

// ---------------------------------------------------------------------------
// Rows

constexpr TApiFailure Gives(int32_t value) { return {THandleKind::None, 0, value, TVarsOnFailure::Left, ""}; }
// For procedures with var parameters: if the call fails, the script's variables are set to 0 and
// do not keep their old contents.
constexpr TApiFailure kZeroed{THandleKind::None, 0, 0, TVarsOnFailure::Zeroed, ""};

// Each row pairs a function with the script declaration it answers, so the parameters of both have
// to change together. The optional second argument states the result on failure and should match
// the fallback inside the function, as -1 does for UniqueIdOf. In the row of ObjectsInAreaByHandle
// the 3 marks plHnd, counted from zero.
const auto kRows = Places<project_order::MapQueries + 1>({
    Row<&MapWidth>(" function GetMapWidth(): Integer", Gives(1)),
    Row<&MapHeight>(" function GetMapHeight(): Integer", Gives(1)),
    Row<&InMapWorld>(" function IsPositionInMapWorld(X: Float; Y: Float; Z: Float): Boolean"),
    Row<&RayCastHeight>(" function RayCastHeight(x, y: Float) : Float"),
    Row<&ArrowAngle>(" function GetArrowAngle(StartPositionX: Float; StartPositionY: Float; StartPositionZ: Float; "
                     "TargetCoordsX: Float; TargetCoordsY: Float; TargetCoordsZ: Float; Speed: Float): Float"),

    Row<&MostFrequentTile>(" function GetMapMostFrequentTile(const x, y : Integer; const rad : Float) : String"),
    Row<&AverageHeight>(" function GetMapAverageHeight(const x, y : Integer; const rad : Float) : Float"),
    Row<&MinHeight>(" function GetMapMinHeight(const x, y : Integer; const rad : Float) : Float"),
    Row<&MaxHeight>(" function GetMapMaxHeight(const x, y : Integer; const rad : Float) : Float"),
    Row<&MinMaxHeight>("procedure GetMapMinMaxHeight(const x, y : Integer; const rad : Float; var minH, maxH : Float)",
                       kZeroed),
    Row<&AverageAngle>(" function GetMapAverageAngle(const x, y : Integer; const rad : Float) : Float"),

    Row<&AverageInRect>(" function GetMapAverageHeightInRect(const minX, minY, maxX, maxY : Float) : Float"),
    Row<&MinInRect>(" function GetMapMinHeightInRect(const minX, minY, maxX, maxY : Float) : Float"),
    Row<&MaxInRect>(" function GetMapMaxHeightInRect(const minX, minY, maxX, maxY : Float) : Float"),
    Row<&MinMaxInRect>(
        "procedure GetMapMinMaxHeightInRect(const minX, minY, maxX, maxY : Float; var minH, maxH : Float)", kZeroed),

    Row<&TileIndex>(" function GetTileIndex(const i, j : Integer) : Integer"),
    Row<&TileName>(" function GetTileName(const i, j : Integer) : String"),
    Row<&Water>(" function GetWater(const i, j : Integer) : Boolean"),
    Row<&WaterExt>(" function GetWaterExt(const x, y : Float; var wOffset : Float) : Boolean", kZeroed),
    Row<&RiverMapValue>(" function GetRiverMapValue(const i, j : Integer) : Boolean", Gives(1)),
    Row<&ZoneIndexByParams>(" function GetClimaticZoneIndexByParams(const tile : Integer) : Integer", Gives(-1)),
    Row<&PresetByParams>(" function GetPresetByParams(const zoneIndex : Integer; const minHeight, maxHeight, angle : "
                         "Float) : Integer",
                         Gives(-1)),

    Row<&ObjectsInArea>("procedure GetGameObjectsInArea(const x, y : Integer; const rad : Float; playerName : String)"),
    Row<&ObjectsInAreaFloat>(
        "procedure GetGameObjectsInAreaFloat(const x, y : Float; const rad : Float; playerName : String)"),
    Row<&ObjectsInAreaByHandle>("procedure GetGameObjectsInAreaByHandle(const x, y, rad : Float; plHnd : Integer)",
                                HandleArg(THandleKind::Player, 3)),
    Row<&ObjectsInRadius>("procedure GetGameObjectsInRadius(x, y, r : Float; justCollision, justVisible : Boolean; "
                          "justPlayerHnd, justRaceTag, justSrcPlayerHnd : Integer; justEnemy, justFriend, "
                          "justNeutral, justNotEnemy, justNotFriend, justNotNeutral : Boolean)"),
    Row<&RadiusListAt>(" function GetGameObjectListByIndex(index : Integer) : Integer"),
    Row<&RadiusListCount>(" function GetGameObjectListCount() : Integer"),
    Row<&DecalsInArea>("procedure GetDecalsInArea(const x, y : Integer; const rad : Float)"),
    Row<&ChildInCircle>(" function IsChildInCircle(const centerX, centerY, radius : Float; const playerName, "
                        "baseName : String) : Boolean"),
    Row<&DecalInCircle>(
        " function IsDecalInCircle(const centerX, centerY, radius : Float; const materialName : String) : Boolean"),

    Row<&UniqueIdOf>(" function FindUniqIdByGameObject(const goHnd : Integer) : Integer", Gives(-1)),
    Row<&ObjectByUniqueId>(" function FindGameObjectByUniqId(const id : Integer) : Integer"),
    Row<&QueueDestroy>("procedure AddObjectToDestroyList(handle : Integer)", HandleArg(THandleKind::LiveObject)),
});
static_assert(std::size(kRows) == 34, "the map-query topic has 34 members");

}  // namespace
}  // namespace control_mapqueries

TApiTable ProjectMapQueryRows() { return control_mapqueries::kRows; }

}  // namespace engine::scriptapi
