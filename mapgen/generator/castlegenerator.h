// The castle generator: turns a castle scheme picture into the towers,
// walls, donjons, pattern cells and road points of a generated castle.
//
// Castle types tie four things together by name: a castle colour map (the
// block sets a tower colour stands for: which main block of which castle
// type, its terrain values and its looks), a donjon colour map (the pattern
// candidates a donjon colour stands for), a castle pattern list and a list
// of scheme pictures. The castles file names the five files that hold them
// and the colours the recognition looks for.
//
// A scheme picture is drawn in flat colours. Recognition walks it column by
// column: a blob of a tower colour becomes a scheme tower (its block and
// look picked by weight), a blob of a donjon colour a donjon, a blob of the
// road-point colour a road point; each blob found is filled with FillColor,
// so later pixels of it are passed over. Pixels of PatternColor mark the
// pattern grid. Then every pair of towers joined by a line mostly of one
// wall colour is linked (the wall's block, look and outward side go to
// WallScheme), and every pair of road points joined by a line of the road
// colour.
//
// Every random draw steps the key the generator is handed (the map
// generator's), in a fixed order, so one key and one configuration always
// give one castle; without a key the process-wide cosmetic generator draws.
//
// Sections: item lists | colour maps | castle types | picture |
// TXCastleGenerator (files | links | picks | recognition)
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "content/mapgendata.h"
#include "objects/world/tracknodes.h"

namespace engine {

struct TXBlockVariationItem;
class TXCastleCollection;
class TXDecalSet;
class TXDecalSetList;
class TXMainWallBlockItem;
class TXPatternCollection;
class TXProject;
class TKRTParserStruct;

// ---------------------------------------------------------------------------
// Item lists

// Owns its items. Look-ups by name are exact and give the first match.
template <class T>
class TXNamedItems {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr outside 0..Count-1.
  T* Get(int32_t index) const { return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr; }
  T* Add() {
    items_.push_back(std::make_unique<T>());
    return items_.back().get();
  }
  void Clear() { items_.clear(); }
  T* Find(const std::string& name) const {
    for (const auto& item : items_)
      if (item->Name == name) return item.get();
    return nullptr;
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

// ---------------------------------------------------------------------------
// Castle colour maps

// A look a castle block can take, by weight.
struct TXVariationItem {
  int32_t Green = 0;
  std::string VariationName;
  TXBlockVariationItem* VariationItem = nullptr;  // resolved; not owned
  float Frequency = 0;
};

// One block a tower colour can stand for, with the values that shape the
// ground around it.
struct TXCastleBlock {
  std::string CastleName, BlockName;
  TXMainWallBlockItem* MainBlock = nullptr;  // resolved; not owned
  float Frequency = 0;
  float MinHeight = -3.4e38f, MaxHeight = 3.4e38f, DeltaHeight = 3.4e38f;
  float PlateauRadius = 0, PlateauRadiusFactor = 0;
  float SmoothRadius = 0, SmoothRadiusFactor = 0;
  int32_t SmoothPasses = 0;
  float FinalSmoothMinRadius = 0, FinalSmoothMaxRadius = 0;
  int32_t FinalSmoothPasses = 0;
  int32_t PatternMaskRadius = 0;
  std::vector<std::unique_ptr<TXVariationItem>> Variations;

  // The keys present (absent ones keep their values), then the looks of
  // "Variations" appended.
  void LoadFromNode(const TKRTParserStruct& node);
};

// The blocks one colour stands for.
struct TXCastleBlockSet {
  int32_t Red = 0, Green = 0, Blue = 0;
  std::vector<std::unique_ptr<TXCastleBlock>> Blocks;
};

struct TXCastleBlockSetList {
  std::vector<std::unique_ptr<TXCastleBlockSet>> Sets;
  // The first block, sets in order and blocks in order, whose resolved
  // main block has exactly that Name; nullptr.
  TXCastleBlock* FindCastleBlock(const std::string& name) const;
};

struct TXCastleColorMapItem {
  std::string Name;
  TXCastleBlockSetList CastleBlockSetList;
};

// A donjon colour and the patterns it stands for.
struct TXDonjonColor {
  std::string Name;
  int32_t Red = 0, Green = 0, Blue = 0;
  TXPatternFreqs DonjonPatterns;
};

struct TXDonjonColorMapItem {
  std::string Name;
  std::vector<std::unique_ptr<TXDonjonColor>> DonjonColorList;
};

struct TXPatternListItem {
  std::string Name;
  TXPatternFreqs PatternFreqs;
};

// ---------------------------------------------------------------------------
// Castle types

struct TXCastleTypeItem {
  std::string Name, CastleColorMapName, DonjonColorMapName, PatternListName, CastleSchemesName;
  // Resolved by name; not owned.
  TXCastleColorMapItem* CastleColorMap = nullptr;
  TXDonjonColorMapItem* DonjonColorMap = nullptr;
  TXPatternListItem* PatternList = nullptr;
  TXCastleSchemesItem* CastleSchemes = nullptr;
};

// ---------------------------------------------------------------------------
// Picture

// A scheme picture as colour values R + 256 G + 65536 B, top row first.
struct TXSchemePicture {
  // The largest width and height a scheme picture may have.
  static constexpr int32_t MaxSide = 4096;

  int32_t Width = 0, Height = 0;
  std::vector<int32_t> Colors;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
  // -1 outside.
  int32_t Get(int32_t x, int32_t y) const { return Inside(x, y) ? Colors[size_t(y) * size_t(Width) + size_t(x)] : -1; }
  void Set(int32_t x, int32_t y, int32_t color) {
    if (Inside(x, y)) Colors[size_t(y) * size_t(Width) + size_t(x)] = color;
  }
  // A width x height picture of one colour (nothing above MaxSide).
  void Resize(int32_t width, int32_t height, int32_t color = 0);
  // The region of color that holds (x, y), four-connected, becomes fill.
  // Spans go through a stack of their own, so the region's size never
  // reaches the call stack.
  void FloodFill(int32_t x, int32_t y, int32_t color, int32_t fill);
};

inline int32_t SchemeColor(int32_t red, int32_t green, int32_t blue) {
  return int32_t(uint32_t(red) + 256u * uint32_t(green) + 65536u * uint32_t(blue));
}
inline int32_t SchemeRed(int32_t color) { return color & 255; }
inline int32_t SchemeGreen(int32_t color) { return (color & 65535) / 256; }
inline int32_t SchemeBlue(int32_t color) { return color / 65536; }

// The weighted pick: the index of the first entry whose running Single sum
// of weights reaches Single(draw x total); with a total of 0 the index
// Trunc(Single(draw x count)). -1 for no entries; indices stay below the
// count (a draw of 1.0 would name the entry past the end).
int32_t WeightedIndex(std::span<const float> weights, float draw);

// ---------------------------------------------------------------------------
// TXCastleGenerator

class TXCastleGenerator {
 public:
  TXCastleGenerator();
  ~TXCastleGenerator();
  TXCastleGenerator(const TXCastleGenerator&) = delete;
  TXCastleGenerator& operator=(const TXCastleGenerator&) = delete;

  // --- Links (not owned). SetProject takes the wall constructor's castle
  // types, the pattern collection and the road decal sets of the project;
  // each may also be set on its own.
  TXProject* Project = nullptr;
  TXCastleCollection* CastleTypeBlocks = nullptr;
  TXPatternCollection* Patterns = nullptr;
  TXDecalSetList* DecalSets = nullptr;
  void SetProject(TXProject* project);
  // The key every draw steps (the map generator's); nullptr: the cosmetic
  // generator.
  int64_t* Key = nullptr;

  // --- Settings of the castles file
  std::string VariationsFileName, DonjonsFileName, PatternsFileName, SchemesFileName, CastleTypesFileName;
  int32_t WallSouth = 0, WallNorth = 0, WallWest = 0, WallEast = 0;
  float WallPercent = 100;
  float SchemeScale = 0;
  int32_t WallMaskRadius = 0, GatesMaskRadius = 0;
  int32_t FillColor = 0, PatternColor = 0;
  int32_t RoadPointsColor = 0, RoadConnectionsColor = 0;
  std::string RoadDecalSetName;
  TXDecalSet* RoadDecalSet = nullptr;  // resolved; not owned

  // --- Configuration (owned)
  TXNamedItems<TXCastleColorMapItem> CastleColorMaps;
  TXNamedItems<TXDonjonColorMapItem> DonjonColorMaps;
  TXNamedItems<TXPatternListItem> PatternLists;
  TXCastleSchemesCollection CastleSchemeLists;
  TXNamedItems<TXCastleTypeItem> CastleTypes;

  // --- The generation's choice
  std::string CastleTypeName;         // the castle type of the towers found
  std::string CurrentCastleTypeName;  // the type asked for
  TXCastleTypeItem* CurrentCastleType = nullptr;
  TXCastleScheme* CurrentCastleScheme = nullptr;

  // --- Recognition results (owned)
  TXSchemePicture BitMap;
  TXSchemeTowerList SchemeTowers;
  TXSchemeTower WallScheme;
  TXSchemeDonjonList SchemeDonjons;
  TXDecalTrackNodeList RoadPoints;
  int32_t WallPixelCount = 0, AllPixelCount = 0;
  int32_t CastleWidth = 0, CastleHeight = 0;

  // --- Files
  // The castles file, then the five files it names, then ResolveLinks.
  // Every name must lie inside the game folder; a missing file reads
  // nothing.
  void LoadFromFile(const std::string& fileName);
  void LoadCastleColorMaps(const std::string& fileName);
  void LoadDonjonColorMaps(const std::string& fileName);
  void LoadPatternLists(const std::string& fileName);
  void LoadCastleTypes(const std::string& fileName);
  // The current scheme's picture (a BMP inside the game folder) into
  // BitMap; False, with BitMap empty and a log line, for a name outside
  // the folder, a file that does not read or a picture over MaxSide.
  bool LoadSchemePicture();
  bool LoadPicture(const std::string& fileName);

  // --- Links
  void ResolveLinks();

  // --- Picks
  // The type named CurrentCastleTypeName and one of its schemes (one
  // draw, only when it has schemes).
  void SelectCastleType();
  // Empties the results and forgets the choice.
  void Reset();
  float NextRandom();
  // Trunc(Single(NextRandom x n)).
  int32_t RandomInt(int32_t n);
  // By weight, one draw each (also for none, which gives nullptr).
  TXCastleBlock* ChooseBlock(const TXCastleBlockSet* set);
  TXVariationItem* ChooseVariation(const std::vector<std::unique_ptr<TXVariationItem>>* variations);
  // The outward side a wall's blue value stands for.
  TVec3f SideDirection(int32_t value) const;

  // --- Recognition
  void RecognizeScheme();
  // The pattern grid; 0 outside.
  uint8_t GetPatternCell(int32_t x, int32_t y) const;
  bool TowersConnected(TXSchemeTower& towerA, TXSchemeTower& towerB);
  bool RoadPointsConnected(const TXDecalTrackNode& pointA, const TXDecalTrackNode& pointB, int32_t color);
  void MarkReachedTowers();

 private:
  // The pixels of the line from (ax, ay) to (bx, by), along x or along y.
  std::vector<int32_t> WalkLine(int32_t ax, int32_t ay, int32_t bx, int32_t by, bool alongX) const;
  // The counting pass over a walk for one colour.
  bool CountLine(const std::vector<int32_t>& pixels, int32_t color);
  // The first column / row from (x, y) on whose pixel is not color.
  int32_t BlobEndX(int32_t x, int32_t y, int32_t color) const;
  int32_t BlobEndY(int32_t x, int32_t y, int32_t color) const;

  std::vector<uint8_t> patternGrid_;
};

}  // namespace engine
