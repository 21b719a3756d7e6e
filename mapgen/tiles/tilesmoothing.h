// Tile smoothing chains: lists of terrain tiles that blend into each other
// in order (grass, meadow, sand, rock). Where two neighbouring points of a
// tile grid carry tiles of one chain that are not neighbours in it, a pass
// moves the later of the two one step along the chain toward the other, so
// that hard seams between unrelated tiles become gradual. The map generator
// and the global map generator each own one list.
//
// Tiles are matched by the names of their tile blocks in the terrain set of
// the current season, so two tile indices with the same block name stand at
// the same chain position.
//
// Sections: TXTileMap | TXTileSmooth | TXTileSmoothList
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

class TXProject;
class TXSeasonSet;
class TXTerrainSet;

// ---------------------------------------------------------------------------
// TXTileMap

// A grid of tile indices (bytes); the first index runs along the terrain's
// width, the second along its height.
class TXTileMap {
 public:
  TXTileMap() = default;
  TXTileMap(int32_t sizeX, int32_t sizeY, uint8_t value = 0) { Resize(sizeX, sizeY, value); }

  // Every cell set to value; negative sizes give an empty map.
  void Resize(int32_t sizeX, int32_t sizeY, uint8_t value = 0);
  int32_t SizeX() const { return sizeX_; }
  int32_t SizeY() const { return sizeY_; }
  bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < sizeX_ && y < sizeY_; }
  uint8_t Get(int32_t x, int32_t y) const { return cells_[size_t(x) * size_t(sizeY_) + size_t(y)]; }
  uint8_t& At(int32_t x, int32_t y) { return cells_[size_t(x) * size_t(sizeY_) + size_t(y)]; }
  const std::vector<uint8_t>& Cells() const { return cells_; }

 private:
  int32_t sizeX_ = 0, sizeY_ = 0;
  std::vector<uint8_t> cells_;
};

// ---------------------------------------------------------------------------
// TXTileSmooth

// One chain, in blending order.
class TXTileSmooth : public TObject {
 public:
  ENGINE_CLASS(TXTileSmooth)
  struct TEntry {
    int32_t TileIndex = -1;  // in the current season's terrain set at load time; -1 when absent
    std::string TileName;
  };
  std::vector<TEntry> Entries;

  int32_t Count() const { return int32_t(Entries.size()); }
};

// ---------------------------------------------------------------------------
// TXTileSmoothList

class TXTileSmoothList : public TObject {
 public:
  ENGINE_CLASS(TXTileSmoothList)
  TXTileSmoothList();
  ~TXTileSmoothList() override;
  TXTileSmoothList(const TXTileSmoothList&) = delete;
  TXTileSmoothList& operator=(const TXTileSmoothList&) = delete;

  // Where the tile names come from: the season set of the project's map
  // (when a project is set), else the season set given here. Not owned.
  TXProject* Project() const { return project_; }
  void SetProject(TXProject* project) { project_ = project; }
  void SetSeasonSet(const TXSeasonSet* seasonSet) { seasonSet_ = seasonSet; }
  // The terrain set of the current season; nullptr when there is none.
  const TXTerrainSet* CurrentTerrainSet() const;

  int32_t Count() const { return int32_t(chains_.size()); }
  // nullptr outside 0 .. Count - 1.
  TXTileSmooth* GetChain(int32_t index) const;
  // Appends a chain of these tile names and resolves it.
  TXTileSmooth* AddChain(const std::vector<std::string>& names);
  void Clear();

  // Replaces the chains with those of the file: one per section, read from
  // the children of its "SmoothTiles" node ("TileName" each); then resolves
  // the names. A missing file, or a name outside the game folder (logged),
  // keeps the list.
  void LoadFromFile(const std::string& fileName);
  // Every entry's TileIndex := the index of its name in the current terrain
  // set (exact case; -1 when absent or without a set).
  void Resolve();

  // The change that brings tiles a and b, on neighbouring points, closer
  // in the chain where they lie nearest (the earlier chain on a tie): the
  // later tile takes the entry right after the earlier one. newA or newB is
  // -1 where that point keeps its tile: both are -1 when no chain holds
  // both, when they are neighbours in it, or when their blocks share a name.
  void FindTransition(int32_t a, int32_t b, int32_t& newA, int32_t& newB) const;

  // passes times: each neighbouring pair along the first index (x from
  // startX to width - 1, y from startY to height), then along the second
  // (y from startY to height - 1, x from startX to width), changed as
  // FindTransition says; a change counts for the comparisons after it.
  // Smooth(0, 0, W, H, ...) covers (W + 1) x (H + 1) points; points beyond
  // the map are left out.
  void Smooth(int32_t startX, int32_t startY, int32_t width, int32_t height, TXTileMap& map, int32_t passes) const;

 private:
  // Per chain, the position of the last entry named name; -1 where none is.
  void ChainPositions(const std::string& name, std::vector<int32_t>& out) const;
  // FindTransition over the chain positions of both tiles.
  void Transition(const std::vector<int32_t>& posA, const std::vector<int32_t>& posB, int32_t& newA,
                  int32_t& newB) const;

  TXProject* project_ = nullptr;            // not owned
  const TXSeasonSet* seasonSet_ = nullptr;  // not owned
  std::vector<std::unique_ptr<TXTileSmooth>> chains_;
};

}  // namespace engine
