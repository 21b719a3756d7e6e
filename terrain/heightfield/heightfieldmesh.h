// The terrain's height field: the scene object that turns the terrain data
// grid into drawable geometry. The map is cut into square sectors of
// SectorSize x SectorSize cells; a sector samples one vertex per grid
// vertex, takes normals from the neighbouring heights, asks every cell
// which ground layers cover it (the tile blocks of the terrain set, with
// their atlas images) and compiles one display list per material plus a
// coarse list at half resolution. Edits mark the sectors around the changed
// cells dirty; a dirty sector is built again when it is next needed.
//
// Sections:
//   Records             layers and the events
//   Sectors             TXHeightFieldSector, TXHeightFieldFaceGroup
//   TXHeightField       settings and sectors (heightfieldmesh.cpp), quarter
//                       levels, sampling, dominant types and cell layers
//                       (heightfieldcells.cpp), drawing and the map texture
//                       (heightfielddraw.cpp), cover (heightfieldcover.cpp)
//
// Coordinates. The mesh lies in the local XY plane with heights along local
// Z; the direction (0, 1, 0) and up (0, 0, -1) make local z the world's up
// axis, local x the world x and local y the world's -z. Mesh point (x, y)
// belongs to vertex (Rows div 2 + floor(x), Cols div 2 + floor(y)) and to
// cell (min(Rows div 2 + floor(x), Rows-1), min(Cols div 2 + floor(-y),
// Cols-1)). Sector (i, j) spans x from i S - Rows div 2 to (i+1) S -
// Rows div 2 and y from Cols div 2 - (j+1) S to Cols div 2 - j S; the cells
// of a last partial band of rows or columns belong to no sector.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/ground/groundgeometry.h"
#include "base/maths/vectortypes.h"
#include "scene/shapes/heightfield.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTFBOHandle;
class TKRTListHandle;
class TKRTMaterial;
class TKRTMaterialLibrary;
class TKRTTexture;
class TXCoverManager;
class TXCoverMesh;
class TXCoverObj;
class TXSeasonSet;
class TXShadowMap;
class TXTerrainData;
class TXTerrainSet;
class TXTileBlock;
struct TXHeightFieldCacheInfo;

// ---------------------------------------------------------------------------
// Records

// One ground layer of a cell: a material of the tile material library and
// the texture coordinates of the cell's four corners, set 0 for the tile
// image and set 1 for the mask of a tsDouble block (texture unit 1).
struct TXHeightFieldLayer {
  int32_t Material = 0;  // 0..255
  uint8_t Flag = 0;      // always 0
  std::array<TTexPoint, 4> Set0{};
  std::array<TTexPoint, 4> Set1{};
};
inline constexpr int32_t MaxHeightFieldLayers = 4;
using TXHeightFieldLayers = std::array<TXHeightFieldLayer, MaxHeightFieldLayers>;

// The layers of the cell whose corner with the lower x and the higher y is
// the mesh point (x, y); count 0 to 4.
using TXTileLayersEvent =
    std::function<void(TObject* sender, TXHeightFieldLayers& layers, int32_t& count, float x, float y)>;
// After cell (row, col) changed: x = row - Rows/2, z = col - Cols/2.
using TXCellRebuiltEvent = std::function<void(float x, float z)>;

// ---------------------------------------------------------------------------
// Sectors

class TXHeightFieldSector;

// The triangles of one material in one sector, compiled into a display list.
class TXHeightFieldFaceGroup {
 public:
  explicit TXHeightFieldFaceGroup(TXHeightFieldSector* sector, int32_t material);
  ~TXHeightFieldFaceGroup();
  int32_t MaterialIndex = -1;
  std::unique_ptr<TKRTListHandle> List;   // owned
  TXHeightFieldSector* Sector = nullptr;  // the owner
  int32_t QuadCount = 0;
};

class TXHeightFieldSector {
 public:
  TXHeightFieldSector();
  ~TXHeightFieldSector();
  float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;                             // bounds in mesh coordinates
  int32_t NX = 0, NY = 0;                                           // sampling steps across
  std::vector<std::unique_ptr<TXHeightFieldFaceGroup>> FaceGroups;  // owned; last material first
  std::unique_ptr<TKRTListHandle> CoarseList;                       // owned
  bool Dirty = true;
  int32_t TriangleCount = 0;      // of the face groups
  int32_t CoarseVertexCount = 0;  // of the coarse list
};

// ---------------------------------------------------------------------------
// TXHeightField

class TXHeightField : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXHeightField)
  // Culling off, direction (0, 1, 0), up (0, 0, -1); SampleTerrainHeight
  // and GetCellLayers as the height and layer events.
  explicit TXHeightField(TComponent* owner = nullptr);
  // Unhooks the terrain data and frees the sectors.
  ~TXHeightField() override;

  // --- Inputs
  // The grid drawn (not owned; it must outlive the height field or be
  // unset first). Taking it frees the sectors and hooks its reset and
  // change events.
  TXTerrainData* TerrainData() const { return terrainData_; }
  void SetTerrainData(TXTerrainData* data);
  // The slots that give the tile blocks (not owned); a set with slots also
  // gives the material library (its first block's). Frees the sectors.
  TXTerrainSet* TerrainSet() const { return terrainSet_; }
  void SetTerrainSet(TXTerrainSet* set);
  // The tile material library (not owned).
  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  void SetMaterialLibrary(TKRTMaterialLibrary* library) { materialLibrary_ = library; }
  // The map's season set (not owned): its cover switch.
  TXSeasonSet* SeasonSet = nullptr;

  // --- Events
  TXTileLayersEvent OnGetTileLayers;
  THeightFieldGetHeightEvent OnGetHeight;
  THeightFieldGetHeight2Event OnGetHeight2;
  // Stores the event and marks the structure changed.
  void SetOnGetHeight(THeightFieldGetHeightEvent event);
  TXCellRebuiltEvent OnCellRebuilt;
  // After the cells (row, first..first+count-1) changed together: x = row -
  // Rows/2, z = first - Cols/2, the k-th cell at z + k. Without it each is
  // reported through OnCellRebuilt.
  std::function<void(float x, float z, int32_t count)> OnCellRunRebuilt;
  // The height source the sectors sample: OnGetHeight, else OnGetHeight2,
  // else a ripple around the origin. Decals drape themselves over it.
  THeightFieldGetHeightEvent HeightSource();

  // --- Settings
  int32_t SectorSize() const { return sectorSize_; }
  // At least 1; frees the sectors.
  void SetSectorSize(int32_t cells);
  float StepX = 1, StepY = 1;
  bool NormalUp = true;                                                         // the normals' z sign
  bool MakeCoarseList = true;                                                   // a build also compiles the coarse list
  uint8_t Options = 1u << unsigned(THeightFieldOption::hfoTextureCoordinates);  // bit i = option i
  bool HasOption(THeightFieldOption o) const { return Options & (1u << unsigned(o)); }
  THeightFieldColorMode ColorMode = THeightFieldColorMode::hfcmNone;
  int32_t DrawMode = 0;    // 0 filled, 1 wireframe, 2 not drawn
  int32_t DebugFlags = 1;  // overlay bits
  bool MapTextureDirty = true;
  bool CoverEnabled = false, CoverPerPixel = false, SelfShadowing = false;
  int32_t Season = 0;  // TXSeasonType of the map
  float ShadowOffset = -0.7f;
  TQuadCorners ViewQuad{}, OuterQuad{};  // stored by the render tree each frame
  int32_t TriangleCount = 0;             // drawn this frame
  // Sectors built since creation.
  int32_t SectorsBuilt = 0;

  // --- Sectors
  bool SectorsInvalid() const { return sectorsInvalid_; }
  int32_t SectorRows() const { return sectorRows_; }
  int32_t SectorCols() const { return sectorCols_; }
  // nullptr outside the sector grid.
  TXHeightFieldSector* Sector(int32_t row, int32_t col) const;
  // The sector row of world x, trunc(x + Rows div 2) div S, and the sector
  // column of world z, trunc(z + Cols div 2) div S, each clamped to the
  // sector grid (0 without sectors).
  int32_t SectorRowOf(float x) const;
  int32_t SectorColOf(float z) const;
  // Only while the sectors are invalid: Rows div S x Cols div S new dirty
  // sectors, every dominant type and quarter level to be derived again.
  void CreateSectors();
  // Drops the sectors and both caches; they are created again when next
  // needed.
  void FreeSectors();
  void Reset() { FreeSectors(); }
  // The terrain data's change event: the sectors around the change go
  // dirty, then OnCellRebuilt. A vertex change (the data says which)
  // counts for the four cells it touches.
  void CellChanged(TObject* sender, int32_t row, int32_t col);
  // The same for the cells (row, first..last), reported as one run.
  void CellRunChanged(int32_t row, int32_t first, int32_t last);
  // The cells row-1..row+1 x col-1..col+1: their cached dominant type and
  // quarter levels go, their sectors go dirty.
  void InvalidateAround(int32_t row, int32_t col);
  // Builds sector (row, col) when it is dirty (with its coarse list as
  // MakeCoarseList says). Nothing outside the sector grid, without terrain
  // data, cells or a material library, or without GL_ARB_multitexture.
  void RebuildSector(int32_t row, int32_t col);
  // Steps 1-7 of a sector build; needs a current GL context.
  void BuildSector(TXHeightFieldSector& sector, bool withCoarseList);
  // The coarse list of a clean sector alone.
  void BuildCoarseList(TXHeightFieldSector& sector);

  // --- Drawing (heightfielddraw.cpp). Each draw visits the sectors whose
  // range the bounding box of a ground quad gives, builds the dirty ones
  // and calls their compiled lists.
  // The cover mesh library's clock := the frame's new time.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  bool HasBlending() const override { return false; }
  // Colour passes: the coarse lists under the light shader's stNon target
  // while the water shader draws its reflection, else DrawDetailed. The
  // depth-only pass draws the coarse lists ShadowOffset below the ground
  // with SelfShadowing, else nothing. Nothing without terrain data, cells
  // or a material library.
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // TriangleCount := 0; with GL_ARB_multitexture, a material library and
  // a layer event, DrawGeometry when renderSelf (no children); otherwise
  // the base behaviour.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The coarse lists of the sectors under ViewQuad, wearing the map
  // texture (not in depth-only passes).
  void DrawCoarse(TRenderContextInfo& ctx);
  // The coarse lists of the sectors under OuterQuad that lie outside
  // ViewQuad's sector range or within half a sector diagonal of the
  // camera, wearing the map texture (the horizon's ring).
  void DrawOuterRing(TRenderContextInfo& ctx);
  // The face groups of the sectors under ViewQuad, material by material;
  // ViewQuad's bounding box becomes the cover's view box. DrawMode 1 draws
  // lines, 2 builds but draws nothing; then the DebugFlags overlays.
  void DrawDetailed(TRenderContextInfo& ctx);
  // The sectors the last draw visited, in visiting order.
  const std::vector<TXHeightFieldSector*>& FrameSectors() const { return frameSectors_; }

  // --- Map texture: a 1024 x 1024 RGB top view of the map that the
  // coarse lists wear; the horizon draws into it through MapFramebuffer.
  static constexpr int32_t MapTextureSize = 1024;
  TKRTMaterial& MapTexture() const { return *mapTexture_; }
  TKRTFBOHandle& MapFramebuffer() const { return *mapFramebuffer_; }
  // Cleared for good when an upload finds no GL_EXT_framebuffer_object.
  bool UseFramebuffer = true;
  bool UsesFramebuffer() const;
  // The map texture takes the look of the terrain set's default tile
  // material; with the frame buffer its storage is allocated empty and
  // attached to MapFramebuffer with a depth buffer, else it uploads its
  // blank image normally.
  void ConfigureMapTexture();

  // --- Cover (heightfieldcover.cpp)
  TXCoverManager* CoverManager = nullptr;  // the map's; not owned
  TXShadowMap* ShadowMap = nullptr;        // the world's; not owned
  // The bounding box (world x, z) of ViewQuad at the last detailed draw.
  TVec3f CoverBoxMin{0, 0, 0}, CoverBoxMax{0, 0, 0};
  // The cover of the cells in the box (world x, z) near the camera,
  // inside the height field's transform; see heightfieldcover.cpp.
  void DrawCover(TRenderContextInfo& ctx, const TVec3f& boxMin, const TVec3f& boxMax);
  // One placed cover instance, in the height field's frame.
  struct TCoverInstance {
    int32_t CellX = 0, CellZ = 0;  // the cell (world x, z)
    int32_t K = 0;                 // its number in the cell's item
    TVector4f Position{};          // (px, -pz, ground height, 1)
    TVector4f Up{}, Direction{};   // unit vectors
    float Angle = 0;               // about Up: degrees (plain), radians (advanced)
    TXCoverMesh* Mesh = nullptr;   // the cover mesh library's
    float DistanceSq = 0;          // squared camera distance: the level of detail
    float FadeDistanceSq = 0;      // what the faded draws receive
  };
  using TCoverVisitor = std::function<void(const TXCoverObj& item, const TCoverInstance& instance)>;
  // The placement of DrawCover without drawing: every instance the box
  // holds for a camera at cameraPosition (world), cells whose sphere of
  // radius 1 lies outside frustum skipped (no test for nullptr).
  void PlaceCover(const TVector4f& cameraPosition, const TFrustumPlanes* frustum, const TVec3f& boxMin,
                  const TVec3f& boxMax, const TCoverVisitor& visit);
  // The ground height at vertex (a, b) as the cover fits to it.
  float CoverGroundHeight(int32_t a, int32_t b);
  // The ground height under (px, pz) (world) over the cell's four corners;
  // false when a corner differs from the first by more than 1.
  bool FitCoverPoint(float px, float pz, float& height);

  // --- Cells (heightfieldcells.cpp)
  // The ramp value of quarter (qRow, qCol): its own ramp byte when the
  // quarter at the same place in one of the eight neighbouring cells stands
  // one level higher and is marked; else 0 (also outside the quarters and
  // before the sectors exist). Cached.
  int32_t GetQuarterLevel(int32_t qRow, int32_t qCol);
  // For the terrain's height query: true, with the quarter's cliff level,
  // when neither quarter (qRow, qCol) nor the quarters two steps from it
  // along its row and column have a ramp value, so that the ground there is
  // the plain vertex triangle raised by the level. False near a ramp,
  // outside the quarters, before the sectors exist, and for the two lowest
  // levels (-128 and -127, which the cache keeps for its own marks): the
  // caller then asks the ramp values itself. Cached per quarter, and per
  // block of 16 x 16 quarters whose quarters all answer the same level (a
  // table small enough to stay in the processor's cache).
  bool FlatQuarterLevel(int32_t qRow, int32_t qCol, int32_t& level) {
    if (sectorsInvalid_ || qRow < 0 || qCol < 0 || qRow >= flatRows_ || qCol >= flatCols_) return false;
    int8_t code =
        flatBlocks_[size_t(qRow >> kFlatBlockShift) * size_t(flatBlockCols_) + size_t(qCol >> kFlatBlockShift)];
    if (code == kFlatUnknown) code = DeriveFlatBlock(qRow >> kFlatBlockShift, qCol >> kFlatBlockShift);
    if (code != kFlatNone) {
      level = code;
      return true;
    }
    code = flatLevels_[size_t(qRow) * size_t(flatCols_) + size_t(qCol)];
    if (code == kFlatUnknown) code = DeriveFlatLevel(qRow, qCol);
    if (code == kFlatNone) return false;
    level = code;
    return true;
  }
  // The default height event: the vertex height plus Levels[0] of the
  // point's cell, or plus the cell's MinLevel + 0.5 where the point's
  // quarter has a ramp value. Colour and texture coordinate stay.
  void SampleTerrainHeight(float x, float y, float& z, TVector4f& color, TTexPoint& texPoint);
  float GetSurfaceHeight(float x, float y);
  // out[k] = GetSurfaceHeight(x0 + k, y) for k < count: the points of a
  // row of vertices, whose x is whole, with what y decides found once.
  void GetSurfaceHeightRow(float y, int32_t x0, int32_t count, float* out);
  // OnGetHeight is still the field's own SampleTerrainHeight, as the
  // constructor set it (then GetSurfaceHeight gives what it gives).
  bool SamplesOwnHeights() const;
  // The tile block covering most of the quarters of the cell under world
  // (x, z) (a tie goes to the lower type); nullptr outside, under water or
  // without a terrain set. Cached.
  TXTileBlock* GetDominantTileBlock(float x, float z);
  // Its type: the block's index in the terrain set; -1 where there is none.
  int32_t GetDominantTileType(float x, float z);
  // The default layer event.
  void GetCellLayers(TObject* sender, TXHeightFieldLayers& layers, int32_t& count, float x, float y);
  // Cover is on and the season set does not turn it off.
  bool IsCoverDrawn() const;

 private:
  // The constructor's OnGetHeight, told apart from any other by its type.
  struct TOwnHeight;
  bool CanBuild() const;
  // The flat levels of the cells within two of (row, col): a flat level
  // reads the ramp values one cell away, and they read their own
  // neighbours.
  void InvalidateFlatLevelsAround(int32_t row, int32_t col);
  // Fills the flat-level cache entry of the quarter and gives it.
  int8_t DeriveFlatLevel(int32_t qRow, int32_t qCol);
  // The same for a block: its quarters' common level, else kFlatNone.
  int8_t DeriveFlatBlock(int32_t bRow, int32_t bCol);
  static constexpr int8_t kFlatUnknown = -128, kFlatNone = -127;
  static constexpr int32_t kFlatBlockShift = 4;
  // The sector range a ground quad's bounding box covers; false without
  // sectors.
  bool SectorRange(const TQuadCorners& quad, int32_t& row0, int32_t& row1, int32_t& col0, int32_t& col1) const;
  // Callbacks, sectors and the range of quad: the common start of a draw.
  bool PrepareDraw(const TQuadCorners& quad, int32_t& row0, int32_t& row1, int32_t& col0, int32_t& col1);
  // The coarse lists of the frame's sectors; the map texture worn unless
  // depth-only.
  // The sector's coarse list built when missing or stale, and the sector
  // queued for CallCoarseLists.
  void QueueCoarseSector(TXHeightFieldSector& sector);
  void CallCoarseLists(TRenderContextInfo& ctx);
  void BeginDrawStates(TRenderContextInfo& ctx);
  void EndDrawStates(TRenderContextInfo& ctx);
  void DrawOverlays();
  // The map texture's upload: empty storage attached to MapFramebuffer.
  void UploadMapTexture(TKRTTexture* texture, uint32_t target);
  void DrawCoverInstance(const TXCoverObj& item, const TCoverInstance& instance);
  // Installs the height and layer events in the cache info and sizes it.
  void PrepareBuild();
  // Sampling lines 0..NY+2 of cells 0..NX+2 around the sector's bounds.
  void SampleSector(const TXHeightFieldSector& sector, bool borderRule);
  void ComputeNormals(const TXHeightFieldSector& sector);
  void CompileCoarseList(TXHeightFieldSector& sector);
  // Cell of a mesh point, without clamping.
  int32_t CellRowAt(float x) const;
  int32_t CellColAt(float y) const;
  bool HasBuiltCliff(int32_t row, int32_t col) const;
  bool HasCliffProxy(int32_t row, int32_t col) const;

  TXTerrainData* terrainData_ = nullptr;            // not owned
  TXTerrainSet* terrainSet_ = nullptr;              // not owned
  TKRTMaterialLibrary* materialLibrary_ = nullptr;  // not owned
  int32_t sectorSize_ = 16;
  bool sectorsInvalid_ = true;
  int32_t sectorRows_ = 0, sectorCols_ = 0;
  std::unique_ptr<TXHeightFieldSector[]> sectors_;  // rows x cols, row-major, in one block
  std::vector<int16_t> dominantTypes_;              // Rows x Cols: -2 not derived, -1 being derived, else a type
  std::vector<int8_t> quarterLevels_;               // 2Rows x 2Cols: -1 not derived, else the ramp value
  std::vector<int8_t> flatLevels_;                  // 2Rows x 2Cols: kFlatUnknown, kFlatNone or the level
  int32_t flatRows_ = 0, flatCols_ = 0;             // 2Rows, 2Cols while the sectors exist
  std::vector<int8_t> flatBlocks_;                  // per 16 x 16 quarters: kFlatUnknown, kFlatNone or the level
  int32_t flatBlockCols_ = 0;
  std::unique_ptr<TXHeightFieldCacheInfo> cache_;   // owned working memory of the builds
  std::vector<TXHeightFieldSector*> frameSectors_;  // the last draw's; owned by sectors_
  // The detailed draw's face groups by material index, kept between frames
  // so that a frame allocates none.
  std::array<std::vector<TXHeightFieldFaceGroup*>, 256> frameGroups_;
  std::unique_ptr<TKRTMaterial> mapTexture_;       // owned
  std::unique_ptr<TKRTFBOHandle> mapFramebuffer_;  // owned
  bool drawStatesPushed_ = false;
};

}  // namespace engine
