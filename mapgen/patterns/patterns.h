// Terrain patterns: prefabs stamped onto the map by the map generator, the
// editor's pattern brush and scripts. A pattern is a rectangular grid of
// terrain (vertex heights, tile cells, world collision values and cell
// records, with a stand mask saying which cells belong to it) plus game
// objects and decals placed relative to the grid.
//
// The collection is described by one file (a section per pattern); each
// pattern's grid lives in a grid file of its own (folder + name +
// extension). Grids, objects and decals load on demand and can be dropped
// again, so only the patterns in use hold memory.
//
// Grid file, little-endian: int32 W and H (vertex columns and rows, 2 ..
// 4096 each), then (H-1)(W-1) stand-mask bytes, H x W float heights,
// (H-1)(W-1) 5-byte tile cells, (H-1)(W-1) groups of four int32 collision
// values and, when bytes remain, (H-1)(W-1) 13-byte cell records; every
// array row by row.
//
// Stamping (patternstamp.cpp) writes a pattern onto the map at a stand
// point, turned by whole quarter turns: heights, tiles (in the map's
// season, blended into the tiles around), world collision values, cell
// records, the map's pattern mask, game objects for a player and decals.
//
// Sections: TXPatternObject, TXPatternDecal | stamping helpers | TXPattern |
// TXPatternCollection
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tileseasons.h"
#include "project/roles/projectobjects.h"
#include "terrain/grid/terraincell.h"

namespace engine {

class IXPatternMaskLink;
class TKRTParserEx;
class TKRTParserStruct;
class TStream;
class TXDecalManager;
class TXGroup;
class TXPattern;
class TXPatternCollection;
class TXPlayer;
class TXTerrain;
class TXTerrainBorders;
class TXTerrainData;
class TXTerrainDataLite;
class TXTileSeasonLibrary;
class TXWorld;

// ---------------------------------------------------------------------------
// TXPatternObject, TXPatternDecal

// One game object of a pattern; Position is relative to the pattern's
// centre.
struct TXPatternObject {
  std::string RaceName, BaseName;
  TVec4f Position{0, 0, 0, 0};
  TVec4f Direction{1, 0, 0, 0};
  TVec4f Up{0, 1, 0, 0};
  TVec4f Scaling{1, 1, 1, 1};
  // False without node.
  bool LoadFromParser(const TKRTParserStruct* node);
};

// One decal of a pattern.
struct TXPatternDecal {
  float Width = 0, Height = 0;
  TVec3f Position{0, 0, 0}, TexOffset{0, 0, 0}, ScaleFactor{0, 0, 0}, TexScale{0, 0, 0};
  float TexRollAngle = 0, Epsilon = 0;
  bool TexRotateEnable = false, TexScaleEnable = false, TexOffsetEnable = false, TexOffsetByRotate = false;
  std::string LibMaterialName, Name;
  std::string SummerLibMaterialName, AutumnLibMaterialName, WinterLibMaterialName, SpringLibMaterialName;
  bool LoadFromParser(const TKRTParserStruct* node);
};

// ---------------------------------------------------------------------------
// Stamping helpers

// What stamping writes into; nullptr parts are left alone. Not owned.
struct TXPatternTarget {
  TXTerrain* Terrain = nullptr;  // its data and border patches, ground height, smoothing
  TXWorld* World = nullptr;      // half-unit collision cells
  IXPatternMaskLink* PatternMask = nullptr;
  TXDecalManager* DecalManager = nullptr;
  const TXSeasonSet* SeasonSet = nullptr;  // the map's: its current season's terrain set
  const TXTileSeasonLibrary* TileSeasonLibrary = nullptr;
};

// Quarter turns of an angle (radians; a negative angle counts from a full
// turn): Round(degrees / 90).
int32_t QuarterTurns(float angle);
// Cell data turned by the angle's quarter turns: tile corners (new 0 = old
// 1, 1 = 3, 2 = 0, 3 = 2), records (the same on both groups of four bytes)
// and collision values (new 0 = old 2, 1 = 0, 2 = 3, 3 = 1).
TXTerrainCell RotateTileCell(TXTerrainCell cell, float angle);
TXTerrainCliffCell RotateCellRecord(TXTerrainCliffCell record, float angle);
std::array<int32_t, 4> RotateCollisionValues(std::array<int32_t, 4> values, float angle);

// The map as stamping addresses it: map rows F (world Z) and columns G
// (world X) from the map centre, on the main terrain or its border
// patches; positions beyond both are ignored (heights read 0).
class TXPatternMapAccess {
 public:
  explicit TXPatternMapAccess(const TXPatternTarget& target);
  TXTerrain* Terrain() const { return target_.Terrain; }
  float GetVertexHeight(int32_t f, int32_t g) const;
  void SetVertexHeight(int32_t f, int32_t g, float height);
  TXTerrainCell GetTileCell(int32_t f, int32_t g) const;
  // Written as given (a patch stores its corners in its own order).
  void SetTileCell(int32_t f, int32_t g, TXTerrainCell cell);
  // Main terrain only.
  void SetCellRecord(int32_t f, int32_t g, const TXTerrainCliffCell& record);
  // The world's half-unit cells from its centre; never its first row or
  // column; 0 outside.
  int32_t GetWorldCellState(int32_t row, int32_t col) const;
  void SetWorldCellState(int32_t row, int32_t col, int32_t value);
  void SetPatternMask(int32_t f, int32_t g, uint8_t value);
  // Every vertex within radius of (row, col) becomes the mean of its four
  // neighbours, in place, rows outer.
  void SmoothAround(float row, float col, float radius);
  // A tile type of the native season as the current season's tile: through
  // the block's name and the tile season library; type itself where a step
  // finds nothing.
  uint8_t ConvertSeason(uint8_t type, TXSeasonType nativeSeason) const;

 private:
  bool OnMainVertex(int32_t f, int32_t g) const;
  bool OnMainCell(int32_t f, int32_t g) const;
  TXTerrainDataLite* VertexPatch(int32_t f, int32_t g, int32_t& row, int32_t& col) const;
  TXTerrainDataLite* CellPatch(int32_t f, int32_t g, int32_t& row, int32_t& col) const;

  TXPatternTarget target_;
  // ConvertSeason's answers, kept for the sets and seasons they were made
  // for: a stamp translates the same few types over and over.
  struct TSeasonTranslation {
    TXTileSeasonTranslation Table;
    const TXTileSeasonLibrary* Library;
    const IXTerrainSet* Native;
    const IXTerrainSet* Current;
    TXSeasonType Season;
  };
  mutable std::optional<TSeasonTranslation> seasonTranslation_;
  TXTerrainData* data_ = nullptr;        // not owned
  TXTerrainBorders* borders_ = nullptr;  // not owned; nullptr without borders
  int32_t hr_ = 0, hc_ = 0, e_ = 0;
};

// Where a stamp lands: the stand point, the vertex box, its centres and the
// quarter turn of the grid.
struct TXPatternGeometry {
  TXPatternGeometry(const TXPattern& pattern, float standX, float standZ, float angle);
  // (x, z) turned about Y by 2 pi - angle.
  void TurnAbout(double x, double z, double& outX, double& outZ) const;
  // The map row and column of the box's row d and column i.
  void Map(int32_t d, int32_t i, int32_t& f, int32_t& g) const;
  // The same for the pattern mask (about the middle of the centre cell).
  void MapMask(int32_t d, int32_t i, int32_t& f, int32_t& g) const;

  float Angle = 0;
  float Sx = 0, Sz = 0;                    // the stand point with the offset
  int32_t C0 = 0, C1 = 0, R0 = 0, R1 = 0;  // vertex columns and rows of the box
  double Mx = 0, Mz = 0, Cx = 0, Cz = 0;
  double Ox = 0, Oz = 0;  // the centre objects stand around
  double Cs = 1, Sn = 0;  // Round(cos angle), Round(sin angle)
};

// ---------------------------------------------------------------------------
// TXPattern

class TXPattern : public TObject {
 public:
  ENGINE_CLASS(TXPattern)
  // Bounds on the vertex counts a grid file may give.
  static constexpr int32_t MinGridSize = 2, MaxGridSize = 4096;

  TXPattern() = default;
  ~TXPattern() override;
  TXPattern(const TXPattern&) = delete;
  TXPattern& operator=(const TXPattern&) = delete;

  TXPatternCollection* PatternCollection = nullptr;  // the owner; not owned

  // --- Description (the loader keys of the same names)
  std::string Name;
  int32_t Width = 0, Height = 0;  // cells; a loaded grid sets them to its vertex counts - 1
  bool TilesStand = true, GameObjectsStand = true, DecalsStand = true, HeightFieldStand = true;
  bool HeightFieldReplace = false, HeightFieldReplaceForWater = false, HeightFieldUseRndScale = false;
  float HeightFieldMinScale = 1, HeightFieldMaxScale = 1, HeightFieldScale = 1;
  bool HeightFieldSmooth = false;
  int32_t HeightFieldSmoothRadius = 3, HeightFieldSmoothFactor = 4, HeightFieldSmoothOffset = 2;
  float TerrainScale = 1, ObjectsScale = 1;
  float RotationAngle = 0;  // degrees, the editor's pattern brush
  bool PatternMaskStand = false, PatternMaskReverceStand = false;
  bool CollisionStand = true;
  float OffsetX = 0, OffsetZ = 0;
  bool ObjectsOffset = false, ObjectsHeightOffset = false, IgnoreMatrix = false, ObjAutoOffset = false;
  float HeightFieldMin = 0, HeightFieldMax = 0, HeightFieldOffset = 0;
  bool ChangeSeason = true;
  TXSeasonType NativeSeason = TXSeasonType::stSummer;
  bool Summer = true, Autumn = true, Winter = true, Spring = true;

  // --- Grid (empty until LoadGrid finds the file)
  std::vector<uint8_t> StandMask;                       // Height x Width, row-major: 0 = the pattern's
  std::vector<float> VertexHeights;                     // (Height + 1) x (Width + 1)
  std::vector<TXTerrainCell> TileCells;                 // Height x Width
  std::vector<std::array<int32_t, 4>> CollisionValues;  // Height x Width
  std::vector<TXTerrainCliffCell> CellRecords;          // Height x Width; zero without the block
  bool HasCellRecords = false;

  bool BinLoaded() const { return binLoaded_; }
  bool ObjLoaded() const { return objLoaded_; }
  bool DecalLoaded() const { return decalLoaded_; }
  int32_t Count() const { return int32_t(objects_.size()); }
  int32_t DecalCount() const { return int32_t(decals_.size()); }

  // Clear, then the section's keys with the loader's defaults; False
  // without section.
  bool LoadFromParser(const TKRTParserStruct* section);
  // Drops the grid, the objects and the decals.
  void Clear();
  // The grid file's name: the collection's folder + Name + extension.
  std::string GridFileName() const;
  // Reads the grid file unless loaded. A missing file leaves the grid
  // empty; sizes outside MinGridSize .. MaxGridSize, or arrays longer than
  // the file, leave it empty too (log line); a file that ends early inside
  // the last blocks reads as far as it goes. Loaded in any case.
  void LoadGrid();
  // Reads a grid from stream (what LoadGrid does with the file).
  void ReadGrid(TStream& stream);
  void UnloadGrid();
  void LoadObjects();
  void LoadDecals();
  void UnloadObjects();
  void UnloadDecals();

  TXPatternObject* AddObject();
  TXPatternDecal* AddDecal();
  // nullptr outside the range.
  TXPatternObject* GetObject(int32_t index) const;
  TXPatternDecal* GetDecal(int32_t index) const;
  // Ignored outside the range.
  void DeleteObject(int32_t index);
  void DeleteDecal(int32_t index);

  // The stand-mask byte of a cell; 1 outside the grid.
  uint8_t GetMaskValue(int32_t row, int32_t col) const;

  // --- Stamping onto the collection's target (patternstamp.cpp)
  // Loads what is missing, then writes the pattern at (standX, standZ)
  // turned by angle (radians); objects for player (none for nullptr) only
  // where both ground triangles under them are steeper than minSlope and
  // flatter than maxSlope (degrees; 0 and 90 test nothing). A pattern
  // without grid stamps its objects and decals only.
  void StandWithAngle(TXPlayer* player, bool fromEditor, float standX, float standZ, float angle, float minSlope,
                      float maxSlope);
  void Stand(TXPlayer* player, bool fromEditor, float standX, float standZ, float angle);
  // The same, and the objects made join a new group of the player named
  // "group." + its group count; nullptr without player or group.
  TXGroup* StandWithAngleAsGroup(TXPlayer* player, bool fromEditor, float standX, float standZ, float angle,
                                 float minSlope, float maxSlope);
  TXGroup* StandAsGroup(TXPlayer* player, bool fromEditor, float standX, float standZ, float angle);

 private:
  friend class TXPatternCollection;
  void ClearGrid();
  void StampGrid(TXPatternMapAccess& map, const TXPatternGeometry& geo, bool fromEditor);
  void BlendTileEdges(TXPatternMapAccess& map, const TXPatternGeometry& geo,
                      const std::function<uint8_t(int32_t, int32_t)>& cover);
  TXTerrainCell SeasonCell(const TXPatternMapAccess& map, TXTerrainCell cell) const;
  void StampObjects(TXPlayer& player, TXPatternMapAccess& map, const TXPatternGeometry& geo, float minSlope,
                    float maxSlope);
  void StampDecals(TXDecalManager& decals, const TXPatternGeometry& geo);

  bool binLoaded_ = false, objLoaded_ = false, decalLoaded_ = false;
  std::vector<std::unique_ptr<TXPatternObject>> objects_;
  std::vector<std::unique_ptr<TXPatternDecal>> decals_;
};

// ---------------------------------------------------------------------------
// TXPatternCollection

// Registered as the project's "TXPatternCollection".
class TXPatternCollection : public IXPatternCollection {
 public:
  ENGINE_CLASS(TXPatternCollection)
  TXPatternCollection();
  ~TXPatternCollection() override;

  // The grid files' folder and extension; names with "/", "\", ":" or ".."
  // never become file names.
  std::string PatternRootDir = ".\\data\\pattern\\";
  std::string PatternRootExt = ".pattern";
  // The description file last loaded.
  std::string FileName;
  TXTileSeasonLibrary* TileSeasonLibrary = nullptr;  // not owned

  int32_t Count() const { return int32_t(patterns_.size()); }
  // nullptr outside the range.
  TXPattern* GetPattern(int32_t index) const;
  // The first pattern of that name (ASCII case ignored); nullptr.
  TXPattern* FindPattern(const std::string& name) const;
  TXPattern* AddPattern();
  void DeletePattern(int32_t index);
  void Clear() override;

  // Appends the file's patterns (a name outside the game folder is refused
  // with a log line); a missing file loads nothing.
  void LoadFromFile(const std::string& fileName) override;
  void LoadFromStream(TStream* stream);
  // The section of that "Name" (ASCII case ignored); nullptr.
  static TKRTParserStruct* FindSection(const TKRTParserEx& document, const std::string& name);
  // The pattern's objects / decals from the description file; True when its
  // node was found.
  bool LoadPatternObjects(TXPattern& pattern);
  bool LoadPatternDecals(TXPattern& pattern);
  // Every pattern's grid (grids) and objects and decals (objects) unless
  // loaded; the description file is parsed at most once a call.
  void LoadPatterns(bool grids, bool objects) override;
  void UnloadPatterns(bool grids, bool objects) override;

  // --- Stamping
  // What stamping writes into: Target's parts, or else the project's
  // (terrain, world, the editor's pattern mask, the map's decal manager and
  // season set, the resource's tile season library).
  TXPatternTarget Target;
  TXPatternTarget CurrentTarget() const;
  // The height-scale draws of patterns with HeightFieldUseRndScale come
  // from a key of the collection's own: the map generator seeds it from its
  // key (the same on every peer), the editor leaves it clock-seeded.
  void SeedHeightScale(int64_t key) { heightScaleKey_ = key; }
  // The next draw, 0 .. 1.
  float NextHeightScaleRandom();

  // --- The role
  void SetPatternRoot(const std::string& folder, const std::string& extension) override;
  bool FindPattern(const std::string& name, int32_t& width, int32_t& depth, float& angle) const override;
  void Stand(const std::string& name, TXPlayer* player, bool fromEditor, float angle, float x, float z) override;
  void StandAsGroup(const std::string& name, TXPlayer* player, bool fromEditor, float angle, float x, float z) override;

 private:
  // The pattern's section of document: the one at its own index when the
  // name matches, else the first of that name.
  TKRTParserStruct* SectionOf(const TKRTParserEx& document, const TXPattern& pattern) const;
  bool ParseFile(TKRTParserEx& document) const;
  int32_t IndexOf(const TXPattern& pattern) const;

  std::vector<std::unique_ptr<TXPattern>> patterns_;
  int64_t heightScaleKey_;
};

// True when a pattern name may become part of a file name: no "/", "\",
// ":" or "..".
bool PatternNameIsSafe(const std::string& name);

}  // namespace engine
