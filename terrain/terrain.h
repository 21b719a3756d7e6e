// The terrain: the scene object that stands for the map's ground. It owns
// the terrain data grid and the height field that draws it (a scene
// child), knows the terrain set that supplies tile and cliff blocks, the
// water manager and the border patches around the map, answers every
// height and normal query of what stands on the ground, and reads and
// writes the terrain section of the map stream.
//
// Frames (hw = Width div 2, hh = Height div 2):
//   - map coordinates (x, y) = (world X, -world Z): the queries take them;
//     IntersectRay works in the map frame (x, height, y);
//   - vertex (r, c) of the data lies at world X = r - hw, Z = hh - c;
//   - cell (i, j) covers X from i - hw to i - hw + 1 and Z from j - hh to
//     j - hh + 1; quarter q = qi x 2 + qj of it is the half along X (qi)
//     and along Z (qj);
//   - a map point (x, y) lies in quarter (Floor(2x + Width), Floor(-2y +
//     Height)) of the quarter grid.
// Every cell is split into two triangles along its diagonal from (X, Z) =
// (i - hw, j - hh) to (i - hw + 1, j - hh + 1); a point inside the map takes
// the plane of its triangle plus the cliff level of its quarter, and near a
// ramp the surface heights of the height field. Outside the map the border
// patches answer (interpolating their vertices the same way), or 0.
//
// Sections: TXTerrain (terrain.cpp: life, size, map-stream section; the
// queries in terrainqueries.cpp; the cliff and water proxies of the cells in
// terrainproxies.cpp; painting and height brushes in terrainbrushes.cpp;
// ramp validation in terrainramps.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "base/maths/vectortypes.h"
#include "objects/world/gamelinks.h"
#include "scene/tree/dummycube.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/space/worldviews.h"
#include "terrain/water/water.h"

namespace engine {

class TXCliffProxy;
class TXHeightField;
class TXShaderLODList;
class TXTerrainBorders;
class TXTerrainData;
class TXTerrainDataLite;
class TXTerrainSet;
class TXWaterManager;
class TXWaterProxy;
struct TXTerrainBrushParams;

class TXTerrain : public TKRTDummyCube,
                  public IXTerrainView,
                  public IXTerrainGround,
                  public IXWaterTerrain,
                  public IXGameGround,
                  public IXViewQuadTarget,
                  public IXCoverView,
                  public IXBorderTerrain {
 public:
  ENGINE_SCENE_OBJECT(TXTerrain)
  // Drawn directly and never culled, at the origin; a height field child
  // drawing a new 0 x 0 grid; one cliff level of detail (no program, IM
  // program -2, 0..60, IM 0..25).
  explicit TXTerrain(TComponent* owner = nullptr);
  // Frees the cell proxies while their parent lives.
  ~TXTerrain() override;

  TXTerrainData* TerrainData() const override { return terrainData_.get(); }
  TXHeightField* HeightField() const override { return heightField_; }
  TXTerrainSet* TerrainSet() const override { return terrainSet_; }
  TXShaderLODList& CliffLODs() const { return *cliffLODs_; }
  // Parent of the cliff and water proxies: the space partition (not owned;
  // its child list owns the proxies). A new parent frees the proxies under
  // the old one; a parent that is freed takes them along.
  TKRTBaseSceneObject* ParentSceneObject() const { return parent_; }
  void SetParentSceneObject(TKRTBaseSceneObject* parent);
  TXWaterManager* WaterManager = nullptr;  // not owned
  TXTerrainBorders* Borders = nullptr;     // not owned; the horizon's

  // --- Size and content
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  // Width and Height (each 0..the data's MaxSize), the data sized and
  // reset, the borders as wide as the larger side.
  void SetSize(int32_t width, int32_t height);
  void SetWidth(int32_t value) { SetSize(value, height_); }
  void SetHeight(int32_t value) { SetSize(width_, value); }
  // nullptr keeps the current set; another set also goes to the height
  // field.
  void SetTerrainSet(TXTerrainSet* set);
  // Every quarter of the map and of the borders := type (random variants);
  // the height field rebuilds.
  void FillTerrainType(uint8_t type);
  // Back to no map: origin, 0 x 0, type 0. The terrain set, and the height
  // field's set, tile material library and season set, are let go: they
  // belong to libraries that a map load or a project reset may free next.
  void Clear();
  // Every cell marked changed and its cliff and water proxies made again
  // (cells in rows outer), then the borders' seams and layout.
  void UpdateTerrain();
  // Draws the height field for the shadow map's depth pass under its own
  // local matrix.
  void RenderHeightFieldForShadow(TRenderContextInfo& ctx);

  // --- Map-stream section: int32 BordersEnabled (1 or 0), the terrain
  // data, then the border block when BordersEnabled > 0.
  void SaveToStream(TStream& stream);
  // The whole section is checked before anything changes (EReadError
  // otherwise); then the data, the sizes, the borders (read, or disabled
  // when the section has none; a section's border block is passed over
  // when there are no borders), and UpdateTerrain.
  void LoadFromStream(TStream& stream);

  // --- Queries (terrainqueries.cpp); map coordinates (X, Y = -Z)
  // The ground height: the borders' answer outside -hw..hw x -hh..hh.
  float GetHeightAt(float x, float y) const override;
  // The same, with the map's real half sizes as bounds (for an odd size
  // the outer half cell is the map's here, the borders' above).
  float GetGroundHeight(float x, float y) const override;
  // World (x, z): the border patches' height, interpolated over the two
  // triangles of the patch cell as inside the map; 0 without a patch.
  float GetBorderHeightAt(float x, float z) const;
  // The surface height at the vertex nearest to (x, y).
  float GetVertexSurfaceHeight(float x, float y) const;
  // IXGameGround: the sight tests' obstacle height is the vertex surface.
  float GetObstacleHeight(float x, float y) const override { return GetVertexSurfaceHeight(x, y); }
  // The normal of the triangle under (x, y), not normalised, pointing up.
  void GetNormalAt(TVec3f& normal, float x, float y) const;
  // World point p: the corners (X, height, Z) of the ground triangle under
  // it, wound so that (t3 - t1) x (t2 - t1) points up.
  void GetTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const override;
  void GetBorderTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const;
  // The lowest and highest ground over the height blocks that the four
  // world corners (x, z) span; blocks outside the data count as 0.
  void GetHeightRange(float& minHeight, float& maxHeight, const TQuadCorners& corners) const;
  // Map frame (x, height, y). Marches along the ray in steps of twice its
  // vector over the map and its borders; on crossing the ground it steps
  // back in tenths of the vector to the last point on the start's side:
  // that is the hit. A miss leaves in point the point of the area's
  // outline nearest to the last step. A vector shorter than 1e-5 has no
  // direction: false, point untouched. The normal is never written.
  bool IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                    TVector4f* normal) override;
  bool RayCastIntersect(const TVec3f& start, const TVec3f& direction, TVec3f& point) const override;
  float BordersWidth() const override;
  // IXGameGround: the cell (Floor(x) + Width div 2, Floor(z) + Height div
  // 2) with water has its surface at the water level (its proxy's height
  // when it stands one) plus the water manager's offset (0.5 without a
  // current type or manager); dry cells and points outside the map have
  // none.
  bool GetWaterSurface(float x, float z, float& surface) const override;

  // --- Cell proxies (terrainproxies.cpp). Cells (row, col) as the data's:
  // row along X, col along Z. A cell whose quarter levels differ shows a
  // cliff block through a TXCliffProxy; a cell with water (WaterType >= 0)
  // stands a TXWaterProxy; both are children of ParentSceneObject, filed in
  // its render pools when it is a space partition.

  // A cell's shape code. Without a two-cell ramp partner, a changed cell
  // gets the letters of its levels (the empty code when all four quarters
  // are ramps); a two-cell ramp gives both cells the ramp code with "0"
  // (the partner) and "1" (the cell), or each its own letters when the
  // pair has no ramp code; a pair of flat cells is left as it is.
  void UpdateCellCliffCode(int32_t row, int32_t col);
  // Only for a changed cell or the empty code: the cell's proxies are
  // freed and, unless the code is uniform, a cliff proxy of the code's
  // block (or none for an unknown code) stands at its lowest level; a
  // water proxy at its water level when it has water. Clears Changed.
  void SetCellCliff(int32_t row, int32_t col, const std::string& code);
  // A changed cell whose cliff proxy shows a block gets its proxies again
  // with the block's code, fitted to the corner heights it has now.
  void RebuildCellProxies(int32_t row, int32_t col);
  // At least four letters, the first four equal ("AAAA", "BBBB0").
  static bool IsUniformCode(const std::string& code);
  // Appends the proxy to the parent and files a proxy with a block into
  // the parent's shader-LOD pool of CliffLODs and the block's material,
  // whose Tag (when above 0) is the distance cliffs are drawn to.
  void AddCliffProxy(TXCliffProxy* proxy);
  // Appends the proxy to the parent and files it in the water manager's
  // pool item (drawn at hook 100, up to the manager's draw distance).
  void AddWaterProxy(TXWaterProxy* proxy);
  // Frees every cell's proxies and empties the slots.
  void FreeProxies();

  // --- Painting and height brushes (terrainbrushes.cpp). Brush points are
  // map coordinates: real for PaintTerrain, whole cells from the map centre
  // for the height brushes. Each edit is also made on the border patches,
  // and the touched cells' proxies follow it.

  // apply false picks the level under the point into brush.Level (its
  // quarter's level moved by CliffApply). apply true: a ramp (tile paint
  // then does not run), tiles, cliff levels, or cliff levels with water,
  // as the brush asks; after cliff and water strokes the banks around the
  // water are raised and the ramps and shape codes nearby checked again.
  void PaintTerrain(TXTerrainBrushParams& brush, bool apply, float x, float y);
  // round: the whole square for Raise and Lower, the disc for the others.
  void RaiseTerrain(int32_t x, int32_t y, bool round, uint8_t radius, float delta);
  void LowerTerrain(int32_t x, int32_t y, bool round, uint8_t radius, float delta);
  // reproduce false picks the plateau level at (x, y); true levels the
  // area to it.
  void PlateauTerrain(int32_t x, int32_t y, bool round, uint8_t radius, bool reproduce);
  void SmoothTerrain(int32_t x, int32_t y, bool round, uint8_t radius);
  // The same brushes as the game objects' ground asks for them (radius cut
  // to 0..255).
  void PlateauTerrain(int32_t x, int32_t y, bool round, int32_t radius, bool reproduce) override {
    PlateauTerrain(x, y, round, uint8_t(radius < 0 ? 0 : radius > 255 ? 255 : radius), reproduce);
  }
  void SmoothTerrain(int32_t x, int32_t y, bool round, int32_t radius) override {
    SmoothTerrain(x, y, round, uint8_t(radius < 0 ? 0 : radius > 255 ? 255 : radius));
  }
  void RandomHeightTerrain(int32_t x, int32_t y, bool round, uint8_t radius, float delta);
  // Level and ramp byte of quarter (qx, qz); 0 outside the quarter grid.
  int8_t GetQuarterLevel(int32_t qx, int32_t qz) const;
  uint8_t GetQuarterRamp(int32_t qx, int32_t qz) const;

  // --- Ramps (terrainramps.cpp), quarter coordinates
  // A ramp quarter that still bridges one level: a corner of a ramp, a
  // straight ramp down from a raised pair, or a cell with three quarters
  // raised. False outside or unflagged.
  bool IsRampQuarter(int32_t qx, int32_t qz) const;
  // True for an unflagged quarter (and outside); else whether a ramp
  // quarter lies next to it or three quarters away.
  bool HasRampNear(int32_t qx, int32_t qz) const;
  // When the quarter is flagged and its vertex block no longer forms a
  // ramp, the block's flags go and its cells are marked changed.
  void ValidateRamp(int32_t qx, int32_t qz);

  // --- IXWaterTerrain
  float MinGroundHeight() const override;
  TXWaterManager* GetWaterManager() const override { return WaterManager; }
  void Notification(TComponent* component, TOperation operation) override;

  // --- IXTerrainView
  void GroundHeightRange(const TQuadCorners& quad, float& minHeight, float& maxHeight) override;
  // The proxies' parent is the space partition; the borders, when they are
  // a TXTerrainBorders, surround this terrain and are rebuilt.
  void BindWorld(TXShadowMap* shadowMap, TKRTBaseSceneObject* spacePartition,
                 TKRTBaseSceneObject* terrainBorders) override;
  void ResetForMap() override { Clear(); }

  // --- IXViewQuadTarget: the height field's ViewQuad and OuterQuad.
  void SetViewQuads(const TQuadCorners& viewQuad, const TQuadCorners& farQuad) override;
  // --- IXCoverView: the height field's cover, drawn in its view box
  // under the terrain's and the height field's transforms.
  bool IsCoverDrawn() const override;
  bool CoverWantsGrassShader() const override;
  void RenderCover(TRenderContextInfo& ctx) override;

 private:
  // The corners of GetHeightAt's triangle under (x, z) without bounds and
  // ramp tests, and whether the point lies near a ramp.
  void CellTriangle(float x, float z, TVec3f& p1, TVec3f& p2, TVec3f& p3) const;
  bool NearRamp(float x, float z, bool diagonals) const;
  // The ramp value of quarter (qx, qz) from the height field's cache.
  int32_t RampAt(int32_t qx, int32_t qz) const;
  // GetHeightAt after its bounds test.
  float HeightInside(float x, float z) const;
  // The border patch that answers for world (x, z), nullptr without one;
  // its vertex (floor(z) + rowBase, floor(x) + colBase) is the corner of
  // the patch cell under the point with the lowest X and Z.
  const TXTerrainDataLite* BorderPatchAt(float x, float z, int32_t& colBase, int32_t& rowBase) const;
  bool Intersect(const TVec3f& start, const TVec3f& vector, TVec3f* point) const;
  // Proxies (terrainproxies.cpp).
  void FreeCellProxies(int32_t row, int32_t col);
  TXCliffProxy* MakeCliffProxy(int32_t row, int32_t col, const std::string& code);
  TXWaterProxy* MakeWaterProxy(int32_t row, int32_t col);
  // Brushes (terrainbrushes.cpp): the cells around the vertices of a
  // height brush marked changed and their proxies rebuilt; the checks
  // after a cliff or water stroke.
  void RefreshAfterHeightBrush(int32_t x, int32_t y, uint8_t radius);
  void RepairAround(int32_t cellX, int32_t cellZ, int32_t margin, int8_t cliffSet, bool banks);

  std::unique_ptr<TXTerrainData> terrainData_;  // owned
  TXHeightField* heightField_ = nullptr;        // a child, owned as such
  TXTerrainSet* terrainSet_ = nullptr;          // not owned
  std::unique_ptr<TXShaderLODList> cliffLODs_;  // owned
  TKRTBaseSceneObject* parent_ = nullptr;       // not owned; free-notified
  int32_t width_ = 0, height_ = 0;
};

// Registers the terrain and its borders for creation by class name.
void RegisterTerrainClasses();

}  // namespace engine
