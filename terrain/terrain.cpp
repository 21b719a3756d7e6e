// Sections:
//   Life            construction, destruction, binding to the world
//   Size and content
//   Map-stream section
#include "terrain/terrain.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/exception.h"
#include "render/context/opengl.h"
#include "render/shaderlod.h"
#include "scene/sceneclasses.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"

namespace engine {

// ---------------------------------------------------------------------------
// Life

TXTerrain::TXTerrain(TComponent* owner)
    : TKRTDummyCube(owner),
      terrainData_(std::make_unique<TXTerrainData>()),
      cliffLODs_(std::make_unique<TXShaderLODList>()) {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  SetPosition({0, 0, 0, 1});
  heightField_ = CreateChild<TXHeightField>();
  heightField_->SetTerrainData(terrainData_.get());
  // The cliff proxies: one level, drawn without a program of their own up
  // to 60 units away (25 in an intermediate pass, without materials).
  TXShaderLOD* lod = cliffLODs_->AddLOD();
  lod->ShaderID = -1;
  lod->ShaderIDIM = -2;
  lod->MatDisableInIMMode = true;
  lod->NoRenderInIMMode = false;
  lod->SetMinDist(0);
  lod->SetMaxDist(60);
  lod->SetMinDistIM(0);
  lod->SetMaxDistIM(25);
  cliffLODs_->UpdateRange();
}

// The height field is a child and goes after this destructor: it lets go of
// the data first.
TXTerrain::~TXTerrain() {
  SetParentSceneObject(nullptr);
  if (heightField_) heightField_->SetTerrainData(nullptr);
}

void TXTerrain::SetParentSceneObject(TKRTBaseSceneObject* parent) {
  if (parent == parent_) return;
  FreeProxies();
  if (parent_) RemoveFreeNotification(parent_);
  parent_ = parent;
  if (parent_) FreeNotification(parent_);
}

void TXTerrain::Notification(TComponent* component, TOperation operation) {
  // The parent freed the proxies with its children: only the slots remain.
  if (operation == TOperation::opRemove && component == parent_) {
    parent_ = nullptr;
    terrainData_->ClearProxies();
  }
  TKRTDummyCube::Notification(component, operation);
}

void TXTerrain::BindWorld(TXShadowMap* shadowMap, TKRTBaseSceneObject* spacePartition,
                          TKRTBaseSceneObject* terrainBorders) {
  SetParentSceneObject(spacePartition);
  if (heightField_) heightField_->ShadowMap = shadowMap;
  Borders = dynamic_cast<TXTerrainBorders*>(terrainBorders);
  if (!Borders) return;
  Borders->Terrain = this;
  Borders->Rebuild();
}

void TXTerrain::RenderHeightFieldForShadow(TRenderContextInfo& ctx) {
  if (!heightField_) return;
  glPushMatrix();
  glMultMatrixf(heightField_->LocalMatrixRef().data());
  heightField_->DrawGeometry(ctx);
  glPopMatrix();
}

void TXTerrain::SetViewQuads(const TQuadCorners& viewQuad, const TQuadCorners& farQuad) {
  if (!heightField_) return;
  heightField_->ViewQuad = viewQuad;
  heightField_->OuterQuad = farQuad;
}

bool TXTerrain::IsCoverDrawn() const { return heightField_ && heightField_->IsCoverDrawn(); }

bool TXTerrain::CoverWantsGrassShader() const { return heightField_ && heightField_->CoverPerPixel; }

void TXTerrain::RenderCover(TRenderContextInfo& ctx) {
  if (!heightField_) return;
  glPushMatrix();
  glMultMatrixf(LocalMatrixRef().data());
  glMultMatrixf(heightField_->LocalMatrixRef().data());
  heightField_->DrawCover(ctx, heightField_->CoverBoxMin, heightField_->CoverBoxMax);
  glPopMatrix();
}

// ---------------------------------------------------------------------------
// Size and content

void TXTerrain::SetSize(int32_t width, int32_t height) {
  FreeProxies();
  terrainData_->SetSize(width, height);
  // The data clamps the sizes; the terrain keeps the same.
  width_ = terrainData_->Rows();
  height_ = terrainData_->Cols();
  if (Borders) Borders->SetGeometry(float(std::max(width_, height_)), Borders->Step());
}

void TXTerrain::SetTerrainSet(TXTerrainSet* set) {
  if (!set) return;
  terrainSet_ = set;
  if (heightField_) heightField_->SetTerrainSet(set);
}

void TXTerrain::FillTerrainType(uint8_t type) {
  if (!heightField_) return;
  terrainData_->FillTiles(type);
  if (Borders) Borders->FillAllTiles(type);
  heightField_->MarkStructureChanged();
}

void TXTerrain::Clear() {
  SetPosition({0, 0, 0, 1});
  SetSize(0, 0);
  // SetTerrainSet(nullptr) keeps the set; a cleared terrain keeps nothing
  // of the libraries, which may go before the next map gives new ones.
  terrainSet_ = nullptr;
  if (heightField_) {
    heightField_->SetTerrainSet(nullptr);
    heightField_->SetMaterialLibrary(nullptr);
    heightField_->SeasonSet = nullptr;
  }
  FillTerrainType(0);
}

void TXTerrain::UpdateTerrain() {
  TXTerrainData& data = *terrainData_;
  data.MarkAllChanged();
  for (int32_t row = 0; row < width_; ++row) {
    // Most cells are flat ground without ramp marks, water or proxies:
    // for them the two calls below only clear the Changed mark (written
    // and reported as any cell write), which is done here without making
    // the cell's code, for a run of such cells at a time. A cell with
    // fewer than two ramp marks has no ramp partner, and without its
    // Changed mark (cleared by a partner before it) both calls leave it
    // alone. The run is cleared before any other cell is touched, so that
    // every cell is still written in order.
    int32_t run = 0;  // first cell of the pending run
    for (int32_t col = 0; col < height_; ++col) {
      const TXTerrainCliffCell& cell = data.CliffCellAt(row, col);
      const auto& l = cell.Levels;
      if (!cell.HasRampMarks() && cell.Changed && l[0] == l[1] && l[0] == l[2] && l[0] == l[3] && !cell.HasWater() &&
          !data.HasCellProxies(row, col))
        continue;
      data.ClearCellsChanged(row, run, col - 1);
      run = col + 1;
      if (!cell.HasRampMarks()) {
        if (!cell.Changed) continue;
      } else if (cell.CountRamps(1) < 2 && !cell.Changed) {
        continue;
      }
      UpdateCellCliffCode(row, col);
      RebuildCellProxies(row, col);
    }
    data.ClearCellsChanged(row, run, height_ - 1);
  }
  if (!Borders) return;
  Borders->StitchSeams();
  Borders->UpdateLayout();
}

// ---------------------------------------------------------------------------
// Map-stream section

namespace {

int32_t ReadInt32(TStream& stream) {
  uint8_t b[4];
  stream.ReadBuffer(b, 4);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void WriteInt32(TStream& stream, int32_t value) {
  const uint32_t v = uint32_t(value);
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  stream.WriteBuffer(b, 4);
}

}  // namespace

void TXTerrain::SaveToStream(TStream& stream) {
  const bool borders = Borders && Borders->Enabled();
  WriteInt32(stream, borders ? 1 : 0);
  terrainData_->SaveToStream(stream);
  if (borders) Borders->SaveToStream(stream);
}

void TXTerrain::LoadFromStream(TStream& stream) {
  // The whole section is checked first, so that a damaged one leaves the
  // map as it was.
  const int64_t start = stream.Position();
  const int32_t bordersEnabled = ReadInt32(stream);
  TXTerrainData::SkipStream(stream);
  if (bordersEnabled > 0) TXTerrainBorders::CheckStream(stream);
  const int64_t end = stream.Position();
  stream.SetPosition(start + 4);

  FreeProxies();
  terrainData_->LoadFromStream(stream);
  width_ = terrainData_->Rows();
  height_ = terrainData_->Cols();
  if (bordersEnabled <= 0) {
    if (Borders) Borders->Disable();
  } else if (Borders) {
    Borders->LoadFromStream(stream);
  } else {
    stream.SetPosition(end);  // no borders to take them
  }
  UpdateTerrain();
}

void RegisterTerrainClasses() {
  RegisterSceneObjectClass<TXTerrain>();
  RegisterTerrainBordersClass();
  RegisterHorizonRenderClass();
}

}  // namespace engine
