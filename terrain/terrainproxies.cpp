// The cliff and water proxies of the terrain's cells: the shape code of a
// cell (or of the two cells of a two-cell ramp), the proxies made for it,
// and their place in the parent's render pools.
//
// Sections:
//   Shape codes     UpdateCellCliffCode, IsUniformCode
//   Proxies         SetCellCliff, RebuildCellProxies, making and freeing
//   Registration    AddCliffProxy, AddWaterProxy
//
// A cell's corner heights, as the cliff blocks are fitted to them: vertex
// (row, Cols-col), (row+1, Cols-col), (row, Cols-col-1), (row+1,
// Cols-col-1): the low-Z corners first, low X before high X. Proxies stand
// at the cell's low-X, low-Z corner in the terrain's frame (Width div 2,
// Height div 2 from the centre, as the ground), the cliff at the cell's
// lowest level, the water at its water level.
#include <array>
#include <cstdint>
#include <string>

#include "base/ground/groundgeometry.h"
#include "mesh/basemesh.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/renderpools.h"
#include "render/shaderlod.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"

namespace engine {

namespace {

TCornerRecord CornerRecordOf(const TXTerrainCliffCell& normalised) {
  TCornerRecord record;
  CornerRecordMake(normalised.Levels[0], normalised.Levels[1], normalised.Levels[2], record, normalised.Levels[3]);
  return record;
}

// The four ramp bytes, quarter 0 in the lowest byte.
uint32_t PackedRamps(const TXTerrainCliffCell& cell) {
  return uint32_t(cell.Ramps[0]) | uint32_t(cell.Ramps[1]) << 8 | uint32_t(cell.Ramps[2]) << 16 |
         uint32_t(cell.Ramps[3]) << 24;
}

TXTerrainCliffCell Normalised(TXTerrainCliffCell cell) {
  cell.NormaliseLevels();
  return cell;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shape codes

bool TXTerrain::IsUniformCode(const std::string& code) {
  return code.size() >= 4 && code[0] == code[1] && code[1] == code[2] && code[2] == code[3];
}

void TXTerrain::UpdateCellCliffCode(int32_t row, int32_t col) {
  TXTerrainData& data = *terrainData_;
  if (row < 0 || row >= width_ || col < 0 || col >= height_) return;
  const TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  TXTerrainCellIndex self, partner;
  if (data.FindRampPartner(row, col, self, partner)) {
    const TXTerrainCliffCell other = data.GetCliffCell(partner.Row, partner.Col);
    if (cell.IsFlat() && other.IsFlat()) return;
    std::string code;
    CornerCode(CornerRecordOf(Normalised(other)), CornerRecordOf(Normalised(cell)), PackedRamps(other), code);
    if (code.empty()) {
      SetCellCliff(partner.Row, partner.Col, CellLevelCode(other));
      SetCellCliff(row, col, CellLevelCode(cell));
    } else {
      SetCellCliff(partner.Row, partner.Col, code + "0");
      SetCellCliff(row, col, code + "1");
    }
    return;
  }
  if (!cell.Changed) return;
  // A cell that is all ramp has no cliff: the empty code.
  SetCellCliff(row, col, cell.CountRamps(0) == 0 ? std::string() : CellLevelCode(cell));
}

// ---------------------------------------------------------------------------
// Proxies

void TXTerrain::SetCellCliff(int32_t row, int32_t col, const std::string& code) {
  TXTerrainData& data = *terrainData_;
  if (row < 0 || row >= data.Rows() || col < 0 || col >= data.Cols()) return;
  TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  if (!cell.Changed && !code.empty()) return;
  cell.Changed = 0;
  data.SetCliffCell(row, col, cell);
  FreeCellProxies(row, col);
  if (!IsUniformCode(code)) MakeCliffProxy(row, col, code);
  if (cell.HasWater()) MakeWaterProxy(row, col);
}

void TXTerrain::RebuildCellProxies(int32_t row, int32_t col) {
  TXTerrainData& data = *terrainData_;
  if (row < 0 || row >= data.Rows() || col < 0 || col >= data.Cols()) return;
  TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  TXCliffProxy* cliff = data.GetCliffProxy(row, col);
  auto* block = cliff ? dynamic_cast<TXCliffBlock*>(cliff->MasterObject()) : nullptr;
  if (!block || !cell.Changed) return;
  // The block keeps living in its set when no cell uses it any more.
  --block->CountOfClients;
  const std::string code = block->IDString;
  FreeCellProxies(row, col);
  cell.Changed = 0;
  data.SetCliffCell(row, col, cell);
  if (cell.HasWater()) MakeWaterProxy(row, col);
  if (!IsUniformCode(code)) MakeCliffProxy(row, col, code);
}

void TXTerrain::FreeCellProxies(int32_t row, int32_t col) {
  TXTerrainData& data = *terrainData_;
  // Freeing a proxy takes it out of its parent's children.
  if (TXCliffProxy* cliff = data.GetCliffProxy(row, col)) {
    data.SetCliffProxy(row, col, nullptr);
    delete cliff;
  }
  if (TXWaterProxy* water = data.GetWaterProxy(row, col)) {
    data.SetWaterProxy(row, col, nullptr);
    delete water;
  }
}

void TXTerrain::FreeProxies() {
  TXTerrainData& data = *terrainData_;
  // Last made first: each leaves from near the end of its parent's lists.
  for (int32_t row = data.Rows() - 1; row >= 0; --row)
    for (int32_t col = data.Cols() - 1; col >= 0; --col)
      if (data.HasCellProxies(row, col)) FreeCellProxies(row, col);
  data.ClearProxies();
}

TXCliffProxy* TXTerrain::MakeCliffProxy(int32_t row, int32_t col, const std::string& code) {
  // Proxies live in their parent's child list: without one there is none.
  if (!parent_) return nullptr;
  TXTerrainData& data = *terrainData_;
  const int32_t rows = data.Rows(), cols = data.Cols();
  const TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  const TVector4f corners{data.GetVertexHeight(row, cols - col), data.GetVertexHeight(row + 1, cols - col),
                          data.GetVertexHeight(row, cols - col - 1), data.GetVertexHeight(row + 1, cols - col - 1)};
  TXCliffBlockSet* set = terrainSet_ ? terrainSet_->GetCliffBlockSet(data.GetCliffSetIndex(row, col)) : nullptr;
  auto* proxy = new TXCliffProxy(nullptr);
  proxy->SetMasterObject(set ? set->GetBlock(code, cell.Variant, corners) : nullptr);
  proxy->SetPosition({float(row - rows / 2), float(cell.MinLevel()), float(col - cols / 2), 1});
  data.SetCliffProxy(row, col, proxy);
  AddCliffProxy(proxy);
  return proxy;
}

TXWaterProxy* TXTerrain::MakeWaterProxy(int32_t row, int32_t col) {
  if (!parent_) return nullptr;
  TXTerrainData& data = *terrainData_;
  const TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  auto* proxy = new TXWaterProxy(nullptr);
  proxy->Terrain = this;
  proxy->SetPosition({float(row - data.Rows() / 2), float(cell.WaterLevel), float(col - data.Cols() / 2), 1});
  data.SetWaterProxy(row, col, proxy);
  AddWaterProxy(proxy);
  return proxy;
}

// ---------------------------------------------------------------------------
// Registration

void TXTerrain::AddCliffProxy(TXCliffProxy* proxy) {
  if (!parent_ || !proxy) return;
  parent_->AppendChild(proxy);
  auto* block = dynamic_cast<TXCliffBlock*>(proxy->MasterObject());
  if (!block) return;  // an unknown code draws nothing
  TKRTLibMaterial* material = block->Mesh() ? block->Mesh()->Material().LibMaterial() : nullptr;
  // The cliff material's Tag tells how far cliffs are drawn; a material
  // that names no distance keeps the current one.
  if (material && material->Tag > 0 && float(material->Tag) != cliffLODs_->MaxDist.Value) {
    cliffLODs_->GetLOD(0)->SetMaxDist(float(material->Tag));
    cliffLODs_->UpdateRange();
  }
  auto* partition = dynamic_cast<TXSpacePartition*>(parent_);
  if (!partition) return;
  const TXRenderPoolEvent draw = partition->PoolCallback(&TXSpacePartition::PoolRenderMeshObjects);
  TXRenderShaderLODList* pool =
      partition->RSLPoolCollection.FindOrAddLODList(cliffLODs_.get(), material, 0, draw, draw);
  if (TXSpaceChild* child = TXSpaceChild::Of(proxy)) child->RSLODPool = pool;
}

void TXTerrain::AddWaterProxy(TXWaterProxy* proxy) {
  if (!parent_ || !proxy) return;
  parent_->AppendChild(proxy);
  auto* partition = dynamic_cast<TXSpacePartition*>(parent_);
  if (partition && WaterManager) WaterManager->AddWaterProxy(*partition, proxy);
}

float TXTerrain::MinGroundHeight() const { return terrainData_->GetMinHeight(); }

}  // namespace engine
