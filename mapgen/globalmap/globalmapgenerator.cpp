// The global map generator.
//
// Sections: settings table | TXGlobalMapGenerator: links, loading, river
// map
#include "mapgen/globalmap/globalmapgenerator.h"

#include <iterator>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/maths/seededrandom.h"
#include "mapgen/globalmap/projectdecalsets.h"
#include "mapgen/tiles/tilesmoothing.h"
#include "project/project.h"

namespace engine {

// ---------------------------------------------------------------------------
// Settings table: every key the loader reads. Keys marked Reset fall back
// to the type's empty value when missing; the others keep the current one.

namespace {

using G = TXGlobalMapGenerator;
// Fills the generator's settings from a parsed file and keeps the river map as a flat array.
// Tables pair each key with a pointer to the member it sets, and one template walks them, so the
// loader has no code per setting. LoadFromFile finds and parses the file, then hands its first
// section to LoadFromNode, which applies the tables, the colours and the river colour list in
// turn. Loading never touches the river map's storage, so its accessors check their own bounds.
enum TMissing : bool { Keep = false, Reset = true };

// T must be the exact type of the field, since it selects both the table and the Read overload.
// The member pointer is bound to an object only in ReadSettings, so the tables can be constant and
// shared.
template <class T>
struct TSetting {
  const char* Name;
  T G::*Field;
  // Used by ReadSettings only; the loop over kColors does not look at it.
  TMissing Missing;
};

// A new string setting needs a member and a row here, nothing more in the loader.
const TSetting<std::string> kStrings[] = {
    {"TileCoverFileName", &G::TileCoverFileName, Reset},
    {"HeightDataFileName", &G::HeightDataFileName, Reset},
    {"SurfaceFileName", &G::SurfaceFileName, Reset},
    {"DepthDataFileName", &G::DepthDataFileName, Reset},
    {"TileSmoothListFileName", &G::TileSmoothListFileName, Reset},
    {"TownTypesFileName", &G::TownTypesFileName, Reset},
    {"FractionsFileName", &G::FractionsFileName, Reset},
    {"GlobalCoverFileName", &G::GlobalCoverFileName, Reset},
    {"DecalPositionsFileName", &G::DecalPositionsFileName, Reset},
    {"UnpreparedRiversFileName", &G::UnpreparedRiversFileName, Reset},
    {"RiverMapFileName", &G::RiverMapFileName, Reset},
    {"ForestPatternsFileName", &G::ForestPatternsFileName, Reset},
    {"ForestMapFileName", &G::ForestMapFileName, Reset},
    {"TileChallengeFileName", &G::TileChallengeFileName, Reset},
    {"ForestTileChallengeFileName", &G::ForestTileChallengeFileName, Reset},
    {"RiverKeyPointsFileName", &G::RiverKeyPointsFileName, Reset},
    {"OutputDataFileName", &G::OutputDataFileName, Reset},
    {"TownPlayerName", &G::TownPlayerName, Keep},
    {"TownPlayerRace", &G::TownPlayerRace, Keep},
    {"ForestPlayerName", &G::ForestPlayerName, Keep},
    {"ForestPlayerRace", &G::ForestPlayerRace, Keep},
    {"BridgePlayerName", &G::BridgePlayerName, Keep},
    {"BridgePlayerRace", &G::BridgePlayerRace, Keep},
    {"TownRoadName", &G::TownRoadName, Keep},
    {"VillageRoadName", &G::VillageRoadName, Keep},
};

// Keep preserves the initial values from the class, e.g. 90 for RoadTerrainMaxAngle, where Reset
// would turn a missing key into 0.
const TSetting<float> kSingles[] = {
    {"MinHeight", &G::MinHeight, Reset},
    {"MaxHeight", &G::MaxHeight, Reset},
    {"MaxDepth", &G::MaxDepth, Reset},
    {"SharpFactor", &G::SharpFactor, Keep},
    {"RoadFactor", &G::RoadFactor, Keep},
    {"WaterOffset", &G::WaterOffset, Keep},
    {"WaterSmoothFactor", &G::WaterSmoothFactor, Keep},
    {"WaterSmoothRadius", &G::WaterSmoothRadius, Keep},
    {"RiverPointsDistance", &G::RiverPointsDistance, Keep},
    {"RiverMinPlateauRadius", &G::RiverMinPlateauRadius, Keep},
    {"RiverPlateauFactor", &G::RiverPlateauFactor, Keep},
    {"RiverDepthFactor", &G::RiverDepthFactor, Keep},
    {"RiverSmRadiusFactor", &G::RiverSmRadiusFactor, Keep},
    {"RiverSmPassesFactor", &G::RiverSmPassesFactor, Keep},
    {"TileChallengeFactor", &G::TileChallengeFactor, Keep},
    {"TownSmoothRadiusFactor", &G::TownSmoothRadiusFactor, Keep},
    {"TownSmoothFactor", &G::TownSmoothFactor, Keep},
    {"StraightRoadDistance", &G::StraightRoadDistance, Keep},
    {"MinBridgeDistance", &G::MinBridgeDistance, Keep},
    {"BridgeCollapseDist", &G::BridgeCollapseDist, Keep},
    {"MinBridgeAngle", &G::MinBridgeAngle, Keep},
    {"RiverDecalCurve", &G::RiverDecalCurve, Keep},
    {"RoadWaterFactor", &G::RoadWaterFactor, Keep},
    {"RoadTerrainMaxAngle", &G::RoadTerrainMaxAngle, Keep},
};

// A file without MapWidth or MapHeight sets them to 0, not back to 512, and RiverMapValue then
// returns -1 everywhere.
const TSetting<int32_t> kIntegers[] = {
    {"MapWidth", &G::MapWidth, Reset},
    {"MapHeight", &G::MapHeight, Reset},
    {"SmoothPasses", &G::SmoothPasses, Keep},
    {"TileSmoothPasses", &G::TileSmoothPasses, Keep},
    {"TownFailCount", &G::TownFailCount, Keep},
    {"WaterBlocks", &G::WaterBlocks, Keep},
    {"WaterSmoothPasses", &G::WaterSmoothPasses, Keep},
    {"WaterCollisionTag", &G::WaterCollisionTag, Keep},
    {"FieldsRedColor", &G::FieldsRedColor, Keep},
    {"TownSmoothPasses", &G::TownSmoothPasses, Keep},
    {"RoadFailCount", &G::RoadFailCount, Keep},
};

// All rows are Keep, so when a second file is loaded, a flag it leaves out stays as the first file
// set it.
const TSetting<bool> kBooleans[] = {
    {"IsAddWater", &G::IsAddWater, Keep},
    {"IsGenerateTerrain", &G::IsGenerateTerrain, Keep},
    {"IsAddPatterns", &G::IsAddPatterns, Keep},
    {"IsAddTowns", &G::IsAddTowns, Keep},
    {"IsAddRoads", &G::IsAddRoads, Keep},
    {"IsAddRivers", &G::IsAddRivers, Keep},
    {"IsResetHeightField", &G::IsResetHeightField, Keep},
    {"IsAddForest", &G::IsAddForest, Keep},
    {"NoIntersect", &G::NoIntersect, Keep},
    {"UpdateTerrain", &G::UpdateTerrain, Keep},
    {"LoadRivers", &G::LoadRivers, Keep},
    {"GetRiverPoints", &G::GetRiverPoints, Keep},
};

// Colours from three component keys, each 0 when missing.
const TSetting<int32_t> kColors[] = {
    {"RiverColor", &G::RiverColor, Reset},
    {"EndRiverColor", &G::EndRiverColor, Reset},
    {"BgColor", &G::BgColor, Reset},
    {"UnrecognizedColor", &G::UnrecognizedColor, Reset},
};

// The overloads let ReadSettings stay generic. Because out is a non-const reference, only the
// overload for the exact field type can bind, so an integer field cannot end up in ReadSingle.
void Read(const TKRTParserStruct& node, const std::string& key, const std::string& def, std::string& out) {
  out = node.ReadString(key, def);
}
void Read(const TKRTParserStruct& node, const std::string& key, float def, float& out) {
  out = node.ReadSingle(key, def);
}
void Read(const TKRTParserStruct& node, const std::string& key, int32_t def, int32_t& out) {
  out = node.ReadInteger(key, def);
}
void Read(const TKRTParserStruct& node, const std::string& key, bool def, bool& out) {
  out = node.ReadBoolean(key, def);
}

template <class T, size_t N>
void ReadSettings(const TKRTParserStruct& node, G& target, const TSetting<T> (&table)[N]) {
  for (const TSetting<T>& s : table) {
    T& field = target.*s.Field;
    // The conditional yields a temporary, so the default is a copy and does not alias the field
    // being assigned. With Keep, a SmoothPasses of 3 is passed as its own default and stays 3 when
    // the key is missing.
    Read(node, s.Name, s.Missing == Reset ? T{} : field, field);
  }
}

// red + green x 256 + blue x 65536 from "<path>.Red" ...; a missing
// component reads 0.
int32_t ReadColor(const TKRTParserStruct& node, const std::string& path) {
  // Red 16, Green 32, Blue 1 give 16 + 8192 + 65536 = 73744. Components are not clamped, so Red
  // 256 equals Green 1; the unsigned arithmetic makes large values wrap instead of overflowing a
  // signed integer.
  return int32_t(uint32_t(node.ReadInteger(path + ".Red", 0)) + 256u * uint32_t(node.ReadInteger(path + ".Green", 0)) +
                 65536u * uint32_t(node.ReadInteger(path + ".Blue", 0)));
}

}  // namespace

// ---------------------------------------------------------------------------
// TXGlobalMapGenerator

TXGlobalMapGenerator::TXGlobalMapGenerator()
    : RandKey(PlatformRandomKey()),
      tileSmoothList_(std::make_unique<TXTileSmoothList>()),
      townTypes_(std::make_unique<TXTownTypeCollection>()),
      riverRows_(DefaultRiverMapSize),
      riverCols_(DefaultRiverMapSize),
      riverMap_(size_t(DefaultRiverMapSize) * DefaultRiverMapSize, 0) {}

// Defined here because the header only forward-declares TXTileSmoothList, and unique_ptr needs the
// complete type to delete it.
TXGlobalMapGenerator::~TXGlobalMapGenerator() = default;

// A null project is passed on to the base, the smoothing list and the town types too; only the
// link to the decal sets is skipped.
void TXGlobalMapGenerator::SetProject(TXProject* project) {
  IXGlobalMapGenerator::SetProject(project);
  tileSmoothList_->SetProject(project);
  townTypes_->Project = project;
  if (project)
    if (auto* decalSets = dynamic_cast<TXProjectDecalSetManager*>(&project->DecalSetManager()))
      decalSets->SetGlobalMapGenerator(this);
}

void TXGlobalMapGenerator::LoadFromFile(const std::string& fileName) {
  const std::string file = DataTreeFileName(fileName, "The global map settings");
  if (file.empty() || !FileStreamExists(file)) return;
  TKRTParserEx document;
  // A file that does not parse or has no section also leaves the settings as they were. The count
  // is checked before section 0 is fetched.
  if (!document.LoadFromFile(file) || document.SectionCount() == 0) return;
  LoadFromNode(*document.GetSection(0));
}

// Overwrites the settings in place, so the result depends on what was loaded before: Keep settings
// carry over, while Reset settings, colours and river colours do not.
void TXGlobalMapGenerator::LoadFromNode(const TKRTParserStruct& node) {
  ReadSettings(node, *this, kStrings);
  ReadSettings(node, *this, kSingles);
  ReadSettings(node, *this, kIntegers);
  ReadSettings(node, *this, kBooleans);
  // Colours bypass ReadSettings because each is built from three keys; a missing component gives
  // 0, never the previous colour.
  for (const TSetting<int32_t>& s : kColors) this->*s.Field = ReadColor(node, s.Name);
  // Cleared before the node is looked up, so a file without "RiverColors" leaves the list empty,
  // and a repeated load does not append duplicates.
  RiverColors.clear();
  if (const TKRTParserStruct* colors = node.FindPath("RiverColors"))
    for (const TKRTParserStruct* child : colors->Children()) {
      // A fresh item for each child, so widths the child leaves out stay -1 and are not taken from
      // the one before.
      TXRiverColor color;
      color.MinWidth = child->ReadInteger("MinWidth", color.MinWidth);
      color.MaxWidth = child->ReadInteger("MaxWidth", color.MaxWidth);
      color.Color = ReadColor(*child, "Color");
      RiverColors.push_back(color);
    }
}

int32_t TXGlobalMapGenerator::RiverMapValue(int32_t row, int32_t col) const {
  // Rows are held against MapWidth and columns against MapHeight. Both limits are needed: with
  // MapWidth = 256, row 300 is refused although it is stored; with MapWidth = 1024, row 600 is
  // refused because the storage ends at 512.
  if (row < 0 || col < 0 || row >= MapWidth || col >= MapHeight || row >= riverRows_ || col >= riverCols_) return -1;
  // Row-major: with 512 columns, (2, 5) is element 2 x 512 + 5 = 1029.
  return riverMap_[size_t(row) * size_t(riverCols_) + size_t(col)];
}

void TXGlobalMapGenerator::SetRiverMapValue(int32_t row, int32_t col, int32_t value) {
  // Only the storage limits apply here, not the map size. A value set at row 300 while MapWidth is
  // 256 is kept, and RiverMapValue returns it once MapWidth exceeds 300.
  if (row < 0 || col < 0 || row >= riverRows_ || col >= riverCols_) return;
  riverMap_[size_t(row) * size_t(riverCols_) + size_t(col)] = value;
}

}  // namespace engine
