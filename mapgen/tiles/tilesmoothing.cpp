// Tile smoothing chains.
//
// Sections: TXTileMap | TXTileSmoothList: links, chains, loading,
// transitions, Smooth
//
// Smooth compares hundreds of thousands of neighbouring pairs a pass, but a
// tile map holds at most 256 distinct tiles: it looks each tile's chain
// positions up once per call and remembers the answer for every pair of
// tiles it meets, so the name matching runs once per pair instead of once
// per comparison. The answer is the one FindTransition gives.
#include "mapgen/tiles/tilesmoothing.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "project/map/map.h"
#include "project/project.h"
#include "terrain/grid/terrainsets.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXTileMap

void TXTileMap::Resize(int32_t sizeX, int32_t sizeY, uint8_t value) {
  sizeX_ = sizeX > 0 && sizeY > 0 ? sizeX : 0;
  sizeY_ = sizeX > 0 && sizeY > 0 ? sizeY : 0;
  cells_.assign(size_t(sizeX_) * size_t(sizeY_), value);
}

// ---------------------------------------------------------------------------
// TXTileSmoothList: links and chains

TXTileSmoothList::TXTileSmoothList() = default;
TXTileSmoothList::~TXTileSmoothList() = default;

const TXTerrainSet* TXTileSmoothList::CurrentTerrainSet() const {
  const TXSeasonSet* seasons = seasonSet_;
  if (project_) seasons = project_->Map().SeasonSet;
  if (!seasons) return nullptr;
  return dynamic_cast<const TXTerrainSet*>(seasons->GetCurrentTerrainSet());
}

TXTileSmooth* TXTileSmoothList::GetChain(int32_t index) const {
  return index >= 0 && index < Count() ? chains_[size_t(index)].get() : nullptr;
}

TXTileSmooth* TXTileSmoothList::AddChain(const std::vector<std::string>& names) {
  auto chain = std::make_unique<TXTileSmooth>();
  const TXTerrainSet* set = CurrentTerrainSet();
  for (const std::string& name : names) chain->Entries.push_back({set ? set->IndexOfBlockName(name) : -1, name});
  chains_.push_back(std::move(chain));
  return chains_.back().get();
}

void TXTileSmoothList::Clear() { chains_.clear(); }

// ---------------------------------------------------------------------------
// Loading

void TXTileSmoothList::LoadFromFile(const std::string& fileName) {
  const std::string file = DataTreeFileName(fileName, "The tile smoothing list");
  if (file.empty() || !FileStreamExists(file)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(file);
  if (!stream) return;
  TKRTParserEx document;
  document.LoadFromStream(stream.get());
  chains_.clear();
  for (const TKRTParserStruct* section : document.Sections()) {
    auto chain = std::make_unique<TXTileSmooth>();
    if (const TKRTParserStruct* tiles = section->FindPath("SmoothTiles"))
      for (const TKRTParserStruct* child : tiles->Children())
        chain->Entries.push_back({-1, child->ReadString("TileName", "")});
    chains_.push_back(std::move(chain));
  }
  Resolve();
}

void TXTileSmoothList::Resolve() {
  const TXTerrainSet* set = CurrentTerrainSet();
  for (const auto& chain : chains_)
    for (TXTileSmooth::TEntry& entry : chain->Entries)
      entry.TileIndex = set ? set->IndexOfBlockName(entry.TileName) : -1;
}

// ---------------------------------------------------------------------------
// Transitions

namespace {

// The name of tile index's block in set: the set's answer for a missing
// block outside its slots, "" without a block.
std::string TileName(const TXTerrainSet* set, int32_t index) {
  const TXTileBlock* block = set ? set->GetTileBlock(index) : nullptr;
  return block ? block->TileBlockName : std::string();
}

}  // namespace

void TXTileSmoothList::ChainPositions(const std::string& name, std::vector<int32_t>& out) const {
  out.assign(chains_.size(), -1);
  for (size_t c = 0; c < chains_.size(); ++c) {
    const std::vector<TXTileSmooth::TEntry>& entries = chains_[c]->Entries;
    for (size_t k = entries.size(); k-- > 0;)
      if (entries[k].TileName == name) {
        out[c] = int32_t(k);
        break;
      }
  }
}

void TXTileSmoothList::Transition(const std::vector<int32_t>& posA, const std::vector<int32_t>& posB, int32_t& newA,
                                  int32_t& newB) const {
  newA = newB = -1;
  int32_t best = -1, bestD = 0;
  for (size_t c = 0; c < chains_.size(); ++c) {
    if (posA[c] < 0 || posB[c] < 0) continue;
    const int32_t d = std::abs(posA[c] - posB[c]);
    if (best < 0 || d < bestD) best = int32_t(c), bestD = d;
  }
  // Neighbours in the chain stay; so do two blocks of one name, which stand
  // at the same position (there is nothing to move toward).
  if (best < 0 || bestD <= 1) return;
  const std::vector<TXTileSmooth::TEntry>& entries = chains_[size_t(best)]->Entries;
  const int32_t pA = posA[size_t(best)], pB = posB[size_t(best)];
  // The later tile takes the entry right after the earlier one (for a gap
  // of two that is the middle entry).
  if (pA > pB)
    newA = entries[size_t(pB + 1)].TileIndex;
  else
    newB = entries[size_t(pA + 1)].TileIndex;
}

void TXTileSmoothList::FindTransition(int32_t a, int32_t b, int32_t& newA, int32_t& newB) const {
  const TXTerrainSet* set = CurrentTerrainSet();
  std::vector<int32_t> posA, posB;
  ChainPositions(TileName(set, a), posA);
  ChainPositions(TileName(set, b), posB);
  Transition(posA, posB, newA, newB);
}

// ---------------------------------------------------------------------------
// Smooth

void TXTileSmoothList::Smooth(int32_t startX, int32_t startY, int32_t width, int32_t height, TXTileMap& map,
                              int32_t passes) const {
  if (passes <= 0 || chains_.empty() || map.SizeX() == 0) return;
  const TXTerrainSet* set = CurrentTerrainSet();
  // Chain positions of every tile value, and the transition of every pair
  // met so far.
  std::vector<std::vector<int32_t>> positions(256);
  for (int32_t t = 0; t < 256; ++t) ChainPositions(TileName(set, t), positions[size_t(t)]);
  struct TPair {
    int32_t NewA = -1, NewB = -1;
    bool Known = false;
  };
  std::vector<TPair> pairs(256 * 256);
  auto step = [&](uint8_t& a, uint8_t& b) {
    if (a == b) return;
    TPair& pair = pairs[size_t(a) * 256 + b];
    if (!pair.Known) {
      Transition(positions[a], positions[b], pair.NewA, pair.NewB);
      pair.Known = true;
    }
    if (pair.NewA >= 0) a = uint8_t(pair.NewA);
    if (pair.NewB >= 0) b = uint8_t(pair.NewB);
  };
  // The loops' ranges, cut to the map (the last point of each pair must lie
  // on it).
  const int32_t x0 = std::max(startX, 0), y0 = std::max(startY, 0);
  const int32_t lastX = std::min(width, map.SizeX() - 1), lastY = std::min(height, map.SizeY() - 1);
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (int32_t x = x0; x <= lastX - 1; ++x)
      for (int32_t y = y0; y <= lastY; ++y) step(map.At(x, y), map.At(x + 1, y));
    for (int32_t y = y0; y <= lastY - 1; ++y)
      for (int32_t x = x0; x <= lastX; ++x) step(map.At(x, y), map.At(x, y + 1));
  }
}

}  // namespace engine
