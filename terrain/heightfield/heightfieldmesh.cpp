// The height field's sectors and their build.
//
// Sections:
//   Cache info          the working memory of a build
//   Faces and sectors
//   TXHeightField       inputs, sectors, invalidation
//   Sector build        sampling, normals, faces, compiled lists
#include "terrain/heightfield/heightfieldmesh.h"

#include <algorithm>
#include <cmath>

#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/textureimage.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"

namespace engine {

// ---------------------------------------------------------------------------
// Cache info

namespace {

// One sample of the sector's grid.
struct TCacheCell {
  // The position in the field's local space, where z is the height; x and y stay at the true grid
  // point even if the height was sampled elsewhere.
  float x = 0, y = 0, z = 0;
  TVector4f color{1, 1, 1, 1};
  TTexPoint tex{0, 0};
  TVec3f normal{0, 0, 1};
};

// A corner of the mesh, stored once and shared by index between neighbouring quads of a line pair
// and between the layers of one cell.
struct TMeshVertex {
  TVector4f position;
  TVector4f color;
  TVec3f normal;
  bool nearCliff;  // a cell around it has a cliff proxy: the normal is drawn straight up
};

// One layer of one cell. The corners are indices into the cache's vertices; the texture
// coordinates are kept here because the layers on the same corners each have their own.
struct TMeshQuad {
  std::array<int32_t, 4> vertex;
  std::array<TTexPoint, 4> set0, set1;
};

}  // namespace

// One instance serves all sectors of a field, so each build overwrites the samples of the one
// before. The vectors keep their capacity, which spares allocations from sector to sector.
struct TXHeightFieldCacheInfo {
  THeightFieldGetHeightEvent height;  // the event in use
  TXTileLayersEvent layers;
  int32_t lineLength = 0;                          // cells per sample line
  std::vector<TCacheCell> cells;                   // the sample lines, one after the other
  std::vector<TMeshVertex> vertices;               // reused from build to build
  std::array<std::vector<TMeshQuad>, 256> groups;  // per material

  TCacheCell& At(int32_t line, int32_t cell) { return cells[size_t(line) * size_t(lineLength) + size_t(cell)]; }
};

// ---------------------------------------------------------------------------
// Faces and sectors

TXHeightFieldFaceGroup::TXHeightFieldFaceGroup(TXHeightFieldSector* sector, int32_t material)
    : MaterialIndex(material), Sector(sector) {}
// These destructors are defined here because a unique_ptr needs the full type of what it deletes,
// and handles.h is included in this file.
TXHeightFieldFaceGroup::~TXHeightFieldFaceGroup() = default;
TXHeightFieldSector::TXHeightFieldSector() = default;
TXHeightFieldSector::~TXHeightFieldSector() = default;

// ---------------------------------------------------------------------------
// TXHeightField

struct TXHeightField::TOwnHeight {
  // A named functor instead of a lambda, since std::function can be asked for its target only by
  // type; SamplesOwnHeights depends on that.
  TXHeightField* field;
  void operator()(float x, float y, float& z, TVector4f& color, TTexPoint& tex) const {
    field->SampleTerrainHeight(x, y, z, color, tex);
  }
};

bool TXHeightField::SamplesOwnHeights() const {
  // Gives null if the event holds anything else. The field pointer is compared too, because an
  // event copied from another field would have the same type.
  const TOwnHeight* own = OnGetHeight.target<TOwnHeight>();
  return own && own->field == this;
}

TXHeightField::TXHeightField(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      cache_(std::make_unique<TXHeightFieldCacheInfo>()),
      mapTexture_(std::make_unique<TKRTMaterial>()),
      mapFramebuffer_(std::make_unique<TKRTFBOHandle>()) {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  // Local z, the height, runs along world y, and local y runs against world z. This is why
  // CellColAt negates its argument while SectorColOf takes world z as it is.
  SetDirection({0, 1, 0, 0});
  SetUp({0, 0, -1, 0});
  // The default sources, the field's own terrain heights and cell layers. Both capture this field,
  // so they are valid only as long as it lives.
  OnGetHeight = TOwnHeight{this};
  OnGetTileLayers = [this](TObject* sender, TXHeightFieldLayers& layers, int32_t& count, float x, float y) {
    GetCellLayers(sender, layers, count, x, y);
  };
  // The map texture: a blank opaque RGB image of its own, no user
  // registration or texture notifications.
  mapTexture_->RegUserEnabled = false;
  mapTexture_->NotifyTexEnabled = false;
  mapTexture_->SetBlendingMode(bmOpaque);
  TKRTTexture& texture = mapTexture_->Texture();
  // The class is named before the image is asked for, so that the cast below finds a blank image
  // to size.
  texture.SetImageClassName("TKRTBlankImage");
  if (auto* image = dynamic_cast<TKRTBlankImage*>(texture.Image())) {
    image->SetWidth(MapTextureSize);
    image->SetHeight(MapTextureSize);
  }
  texture.SetTextureFormat(tfRGB);
}

TXHeightField::~TXHeightField() {
  // Unhooks the callbacks that capture this field; the terrain data would otherwise call into a
  // destroyed object. Without data the call returns early, so the sectors are freed separately.
  SetTerrainData(nullptr);
  FreeSectors();
}

void TXHeightField::SetTerrainData(TXTerrainData* data) {
  if (data == terrainData_) return;
  FreeSectors();
  // The old data is still written to here, so it must be alive when it is replaced. The field does
  // not own it.
  if (terrainData_) {
    terrainData_->OnBeforeReset = nullptr;
    terrainData_->OnCellChanged = nullptr;
    terrainData_->OnCellRunChanged = nullptr;
  }
  terrainData_ = data;
  if (!data) return;
  // The reset is announced beforehand, and the sectors and caches go at that point because their
  // sizes follow the old rows and columns.
  data->OnBeforeReset = [this](TObject*) { FreeSectors(); };
  data->OnCellChanged = [this](TObject* sender, int32_t row, int32_t col) { CellChanged(sender, row, col); };
  data->OnCellRunChanged = [this](TObject*, int32_t row, int32_t first, int32_t last) {
    CellRunChanged(row, first, last);
  };
}

void TXHeightField::SetTerrainSet(TXTerrainSet* set) {
  terrainSet_ = set;
  // The library comes from the first tile block. A null set, or one without blocks, leaves the
  // current library in place.
  if (set && set->GetTileBlockCount() > 0) materialLibrary_ = set->GetTileBlock(0)->MaterialLibrary;
  FreeSectors();
}

void TXHeightField::SetOnGetHeight(THeightFieldGetHeightEvent event) {
  OnGetHeight = std::move(event);
  MarkStructureChanged();
}

void TXHeightField::SetSectorSize(int32_t cells) {
  // The size is a divisor in the sector lookups and in CreateSectors, so it must not fall below 1.
  // The grid depends on it and is laid out again at the next use.
  sectorSize_ = std::max(cells, 1);
  FreeSectors();
}

bool TXHeightField::IsCoverDrawn() const { return CoverEnabled && !(SeasonSet && SeasonSet->CoverDisabled); }

// Returns null outside the grid, which InvalidateAround relies on. The pointer is valid until the
// sector block is freed or laid out anew.
TXHeightFieldSector* TXHeightField::Sector(int32_t row, int32_t col) const {
  if (row < 0 || row >= sectorRows_ || col < 0 || col >= sectorCols_) return nullptr;
  return &sectors_[size_t(row) * size_t(sectorCols_) + size_t(col)];
}

int32_t TXHeightField::SectorRowOf(float x) const {
  if (!terrainData_) return 0;
  // Half the rows moves the origin from the map's centre to its edge. With 128 rows and sectors of
  // 16, x = 20 is cell 84 and row 5; x = 100 is cell 164 and would be row 10, which the clamp
  // brings down to 7.
  const int32_t row = CellFloor(x + float(terrainData_->Rows() / 2)) / sectorSize_;
  return std::clamp(row, 0, std::max(sectorRows_ - 1, 0));
}

int32_t TXHeightField::SectorColOf(float z) const {
  if (!terrainData_) return 0;
  const int32_t col = CellFloor(z + float(terrainData_->Cols() / 2)) / sectorSize_;
  return std::clamp(col, 0, std::max(sectorCols_ - 1, 0));
}

// Lays out the grid on first use after FreeSectors and returns at once while it is still valid, so
// callers may call it before each access.
void TXHeightField::CreateSectors() {
  if (!sectorsInvalid_) return;
  sectors_.reset();
  const int32_t rows = terrainData_ ? terrainData_->Rows() : 0;
  const int32_t cols = terrainData_ ? terrainData_->Cols() : 0;
  const int32_t s = sectorSize_;
  // Whole sectors only: 130 rows with a size of 16 make 8 of them, and the last 2 rows belong to
  // none.
  sectorRows_ = rows / s;
  sectorCols_ = cols / s;
  // All in one block (a 1024 map has 4,096 of them).
  if (sectorRows_ > 0 && sectorCols_ > 0)
    sectors_ = std::make_unique<TXHeightFieldSector[]>(size_t(sectorRows_) * size_t(sectorCols_));
  for (int32_t i = 0; i < sectorRows_; ++i)
    for (int32_t j = 0; j < sectorCols_; ++j) {
      TXHeightFieldSector& sector = sectors_[size_t(i) * size_t(sectorCols_) + size_t(j)];
      // Rows run up local x and columns run down local y. On a 128 by 128 map with sectors of 16,
      // sector 0, 0 covers x from -64 to -48 and y from 48 to 64.
      sector.X0 = float(i * s - rows / 2);
      sector.X1 = float((i + 1) * s - rows / 2);
      sector.Y0 = float(cols / 2 - (j + 1) * s);
      sector.Y1 = float(cols / 2 - j * s);
    }
  // These caches cover the full map, the partial band included. The values -2, -1 and kFlatUnknown
  // mark an entry as not yet worked out; the last two grids have two quarters per cell in each
  // direction.
  dominantTypes_.assign(size_t(rows) * size_t(cols), -2);
  quarterLevels_.assign(size_t(2 * rows) * size_t(2 * cols), -1);
  flatLevels_.assign(size_t(2 * rows) * size_t(2 * cols), kFlatUnknown);
  flatRows_ = 2 * rows;
  flatCols_ = 2 * cols;
  constexpr int32_t blockQuarters = 1 << kFlatBlockShift;
  // Rounded up so that a partial block at the edge has an entry: 20 quarters in blocks of 8 would
  // need 27 / 8 = 3.
  flatBlockCols_ = (flatCols_ + blockQuarters - 1) / blockQuarters;
  flatBlocks_.assign(size_t((flatRows_ + blockQuarters - 1) / blockQuarters) * size_t(flatBlockCols_), kFlatUnknown);
  sectorsInvalid_ = false;
}

// Drops the sectors with their lists and all cell caches. Zero counts make Sector return null, and
// sectorsInvalid_ turns the invalidation calls into no-ops while the arrays are empty.
void TXHeightField::FreeSectors() {
  sectors_.reset();
  sectorRows_ = sectorCols_ = 0;
  dominantTypes_.clear();
  quarterLevels_.clear();
  flatLevels_.clear();
  flatBlocks_.clear();
  flatRows_ = flatCols_ = flatBlockCols_ = 0;
  sectorsInvalid_ = true;
  MapTextureDirty = true;
}

void TXHeightField::CellChanged(TObject* sender, int32_t row, int32_t col) {
  (void)sender;
  if (terrainData_ && terrainData_->ReportingVertex()) {
    // Vertex coordinates: the vertex is a corner of cells row-1..row and
    // Cols-col-1..Cols-col (vertex columns run opposite to cell columns);
    // the 3 x 3 around each of them also holds the cells whose normals the
    // new height moves.
    const int32_t cellCol = terrainData_->Cols() - col;
    // With 128 columns, vertex 10, 30 gives cell column 98. The calls go to rows 9 and 10 and
    // columns 97 and 98, and together they reach rows 8 to 11 and columns 96 to 99.
    for (int32_t r = row - 1; r <= row; ++r)
      for (int32_t c = cellCol - 1; c <= cellCol; ++c) InvalidateAround(r, c);
  } else {
    // Levels and ramps change only here: a vertex height leaves the flat
    // levels as they are.
    InvalidateAround(row, col);
    InvalidateFlatLevelsAround(row, col);
  }
  // Reported after the caches are cleared, so a listener that asks for heights gets new values.
  if (OnCellRebuilt && terrainData_)
    OnCellRebuilt(float(row) - terrainData_->Rows() / 2.0f, float(col) - terrainData_->Cols() / 2.0f);
}

void TXHeightField::CellRunChanged(int32_t row, int32_t first, int32_t last) {
  // The caches go before any cell of the run is reported rather than cell
  // by cell: they hold what the data gives, which the listeners only read.
  if (!sectorsInvalid_)
    for (int32_t col = first; col <= last; ++col) {
      InvalidateAround(row, col);
      InvalidateFlatLevelsAround(row, col);
    }
  // The listeners hear of the change even when no sectors exist, since the invalidation above is
  // skipped separately. An empty run is not reported.
  if (!terrainData_ || first > last) return;
  const float x = float(row) - terrainData_->Rows() / 2.0f;
  // The run event takes precedence and gets the whole run in one call, with cells 5 to 8 reported
  // as a count of 4. Without it the cell event is called once per cell.
  if (OnCellRunRebuilt) {
    OnCellRunRebuilt(x, float(first) - terrainData_->Cols() / 2.0f, last - first + 1);
  } else if (OnCellRebuilt) {
    for (int32_t col = first; col <= last; ++col) OnCellRebuilt(x, float(col) - terrainData_->Cols() / 2.0f);
  }
}

// Covers the 3 x 3 cells around the given one, because the normals at a cell's corners also use
// the heights next to it. A change in row 16 with sectors of 16 reaches row 15 and so marks two
// sectors.
void TXHeightField::InvalidateAround(int32_t row, int32_t col) {
  if (!terrainData_ || sectorsInvalid_) return;
  const int32_t rows = terrainData_->Rows(), cols = terrainData_->Cols();
  for (int32_t r = row - 1; r <= row + 1; ++r)
    for (int32_t c = col - 1; c <= col + 1; ++c) {
      // The cached values go for every cell, also those of the last partial
      // band that no sector draws: the height queries still read them.
      if (r >= 0 && r < rows && c >= 0 && c < cols) {
        dominantTypes_[size_t(r) * size_t(cols) + size_t(c)] = -2;
        // The four quarters of the cell: cell 3, 5 owns quarter rows 6 and 7 and quarter columns
        // 10 and 11.
        for (int32_t i = 0; i < 2; ++i)
          for (int32_t j = 0; j < 2; ++j) quarterLevels_[size_t(2 * r + i) * size_t(2 * cols) + size_t(2 * c + j)] = -1;
      }
      // Positions past the last whole sector give null and are passed over. Integer division
      // rounds toward zero, so an index of -1 falls on sector 0 if sectors are larger than one
      // cell; that costs at most a rebuild of a border sector.
      if (TXHeightFieldSector* sector = Sector(r / sectorSize_, c / sectorSize_)) {
        sector->Dirty = true;
        MapTextureDirty = true;
      }
    }
}

void TXHeightField::InvalidateFlatLevelsAround(int32_t row, int32_t col) {
  if (sectorsInvalid_) return;
  // The quarters of the cells up to two away, cut to the map. For row 10 these are cells 8 to 12
  // and so quarter rows 16 to 25.
  const int32_t r0 = std::max(2 * (row - 2), 0), r1 = std::min(2 * (row + 2) + 1, flatRows_ - 1);
  const int32_t c0 = std::max(2 * (col - 2), 0), c1 = std::min(2 * (col + 2) + 1, flatCols_ - 1);
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) flatLevels_[size_t(r) * size_t(flatCols_) + size_t(c)] = kFlatUnknown;
  // A rectangle wholly outside the map ends here. After the shift its bounds could still meet in
  // one block: with blocks of 8, quarters 260 and 259 both give block 32.
  if (r0 > r1 || c0 > c1) return;
  // A block summarises several quarters, so it becomes unknown as soon as one of them does.
  for (int32_t br = r0 >> kFlatBlockShift; br <= r1 >> kFlatBlockShift; ++br)
    for (int32_t bc = c0 >> kFlatBlockShift; bc <= c1 >> kFlatBlockShift; ++bc)
      flatBlocks_[size_t(br) * size_t(flatBlockCols_) + size_t(bc)] = kFlatUnknown;
}

// The precondition of both drawing and building: the methods behind it use the terrain data and
// the material library without testing them again.
bool TXHeightField::CanBuild() const {
  return terrainData_ && terrainData_->Rows() > 0 && terrainData_->Cols() > 0 && materialLibrary_;
}

// Builds one sector ahead of drawing. A position outside the grid or a clean sector is left alone.
void TXHeightField::RebuildSector(int32_t row, int32_t col) {
  if (!CanBuild()) return;
  CreateSectors();
  TXHeightFieldSector* sector = Sector(row, col);
  if (!sector || !sector->Dirty) return;
  BuildSector(*sector, MakeCoarseList);
}

// ---------------------------------------------------------------------------
// Sector build

int32_t TXHeightField::CellRowAt(float x) const { return terrainData_->Rows() / 2 + CellFloor(x); }
// Columns count against local y: with 128 columns, y = 0.5 gives column 63 and y = -0.5 gives 64.
// A point exactly on an edge falls to the cell on its lower y side.
int32_t TXHeightField::CellColAt(float y) const { return terrainData_->Cols() / 2 + CellFloor(-y); }

bool TXHeightField::HasCliffProxy(int32_t row, int32_t col) const {
  return terrainData_->GetCliffProxy(row, col) != nullptr;
}

// Stricter than HasCliffProxy: the proxy must also have a master object. The slopes depend on this
// test, the upright normals beside cliffs on the other.
bool TXHeightField::HasBuiltCliff(int32_t row, int32_t col) const {
  const TXCliffProxy* proxy = terrainData_->GetCliffProxy(row, col);
  return proxy && proxy->MasterObject();
}

// Picks the event in order: OnGetHeight, then OnGetHeight2 wrapped to the same signature, then a
// built-in surface. The constructor sets the first, so the others come into play only once it has
// been emptied.
THeightFieldGetHeightEvent TXHeightField::HeightSource() {
  if (OnGetHeight) return OnGetHeight;
  if (OnGetHeight2)
    return [this](float x, float y, float& z, TVector4f& color, TTexPoint& tex) {
      OnGetHeight2(this, x, y, z, color, tex);
    };
  // Without a height event: a ripple around the origin.
  return [](float x, float y, float& z, TVector4f& color, TTexPoint&) {
    const float r = std::sqrt(x * x + y * y);
    // The height is 0.5 at the origin, where the cosine is 1 and the divisor 2, and fades outward:
    // at distance 1 it is about 0.84 / 14.56 = 0.06.
    z = std::cos(12 * r) / ((6.28f * r + 1) * 2);
    color = {1, 1, 1, 1};
  };
}

// Takes the events into the cache, which SampleSector and BuildSector call without testing. It
// therefore has to run before either samples.
void TXHeightField::PrepareBuild() {
  TXHeightFieldCacheInfo& cache = *cache_;
  cache.height = HeightSource();
  if (OnGetTileLayers) {
    cache.layers = OnGetTileLayers;
  } else {
    cache.layers = [this](TObject* sender, TXHeightFieldLayers& layers, int32_t& count, float x, float y) {
      GetCellLayers(sender, layers, count, x, y);
    };
  }
}

void TXHeightField::SampleSector(const TXHeightFieldSector& sector, bool borderRule) {
  TXHeightFieldCacheInfo& cache = *cache_;
  // NX steps have NX + 1 points, and one more on each side serves the normals at the border: 16
  // steps make 19 cells. Index 1 is the sector's first point and NX + 1 its last.
  cache.lineLength = sector.NX + 3;
  cache.cells.resize(size_t(cache.lineLength) * size_t(sector.NY + 3));
  const float halfRows = terrainData_->Rows() / 2.0f, halfCols = terrainData_->Cols() / 2.0f;
  for (int32_t l = 0; l <= sector.NY + 2; ++l)
    for (int32_t c = 0; c <= sector.NX + 2; ++c) {
      TCacheCell& cell = cache.At(l, c);
      cell.x = sector.X0 + float(c - 1) * StepX;
      cell.y = sector.Y0 + float(l - 1) * StepY;
      cell.tex = {cell.x, cell.y};
      cell.color = {1, 1, 1, 1};
      float x = cell.x, y = cell.y;
      // Moves just the sampling point, not the stored position. With 128 rows the ring point at
      // -65 is sampled at -64, so the outer difference is 0 and the border normal averages it with
      // the inner slope. BuildCoarseList samples without this rule.
      if (borderRule) {
        // The ring outside the map repeats its inner neighbour.
        if (x < -halfRows) x += StepX;
        if (x > halfRows) x -= StepX;
        if (y < -halfCols) y += StepY;
        if (y > halfCols) y -= StepY;
      }
      // Height, colour and texture coordinates are preset, so an event that leaves one of them
      // alone still gives a defined value.
      cell.z = 0;
      cache.height(x, y, cell.z, cell.color, cell.tex);
    }
}

// Needs the samples of SampleSector, ring included, and fills the normals of the inner points; the
// ring cells keep theirs.
void TXHeightField::ComputeNormals(const TXHeightFieldSector& sector) {
  TXHeightFieldCacheInfo& cache = *cache_;
  const float up = NormalUp ? 1.0f : -1.0f;
  for (int32_t l = 1; l <= sector.NY + 1; ++l)
    for (int32_t c = 1; c <= sector.NX + 1; ++c) {
      TCacheCell& cell = cache.At(l, c);
      // Each difference runs along one edge of the grid; it is left out
      // where the cells on both sides of the edge show a cliff mesh.
      float gx = 0, gy = 0;
      int32_t nx = 0, ny = 0;
      // Side -1 takes the edge that ends at this point and side 0 the one that starts there, along
      // each axis in turn.
      for (int32_t side = -1; side <= 0; ++side) {
        const TCacheCell& a = cache.At(l, c + side);
        const TCacheCell& b = cache.At(l, c + side + 1);
        // Taken at the middle of the edge, so that the lookup falls inside a cell and not on the
        // boundary between two.
        const int32_t row = CellRowAt((a.x + b.x) / 2);
        if (!(HasBuiltCliff(row, CellColAt(a.y - StepY / 2)) && HasBuiltCliff(row, CellColAt(a.y + StepY / 2)))) {
          // First minus second, so the normal leans away from rising ground. Heights 0, 1 and 2
          // with step 1 sum to -2 over two edges, average -1, and give the direction -1, 0, 1
          // before normalising.
          gx += (a.z - b.z) / StepX;
          ++nx;
        }
        const TCacheCell& p = cache.At(l + side, c);
        const TCacheCell& q = cache.At(l + side + 1, c);
        const int32_t col = CellColAt((p.y + q.y) / 2);
        if (!(HasBuiltCliff(CellRowAt(p.x - StepX / 2), col) && HasBuiltCliff(CellRowAt(p.x + StepX / 2), col))) {
          gy += (p.z - q.z) / StepY;
          ++ny;
        }
      }
      // Cliffs have removed both edges of an axis, so there is no slope to average and the
      // division below would be by zero.
      if (nx == 0 || ny == 0) {
        cell.normal = {0, 0, 1};
        continue;
      }
      cell.normal = Vec3fNormalize({gx / float(nx), gy / float(ny), up});
    }
}

namespace {

// Colour, normal and texture coordinates come before glVertex3f, which takes whatever values are
// current. Without colours the list sets none, and the colour current at the call applies.
void EmitVertex(const TMeshVertex& v, const TTexPoint& set0, const TTexPoint& set1, bool colors, bool texture,
                bool twoSets) {
  if (v.nearCliff)
    glNormal3f(0, 0, 1);
  else
    glNormal3f(v.normal.x, v.normal.y, v.normal.z);
  if (colors) glColor4f(v.color.x, v.color.y, v.color.z, v.color.w);
  if (texture) {
    if (twoSets) {
      // Reads two floats starting at x, so the two members of TTexPoint must lie next to each
      // other. The caller has checked that the extension function exists.
      glMultiTexCoord2fvARB(GL_TEXTURE0_ARB, &set0.x);
      glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, &set1.x);
    } else {
      glTexCoord2f(set0.x, set0.y);
    }
  }
  glVertex3f(v.position.x, v.position.y, v.position.z);
}

// A new display list handle of the current context; nullptr without one.
std::unique_ptr<TKRTListHandle> NewList() {
  auto list = std::make_unique<TKRTListHandle>();
  list->Allocate();
  if (list->Name() == 0) return nullptr;
  return list;
}

}  // namespace

// Samples the sector, then compiles one list per material. A return at the first line leaves Dirty
// set, so a later call tries again. The work happens in the shared cache, so two builds must not
// overlap.
void TXHeightField::BuildSector(TXHeightFieldSector& sector, bool withCoarseList) {
  if (!sector.Dirty || !GLCaps.ARB_multitexture || !CanBuild()) return;
  PrepareBuild();
  TXHeightFieldCacheInfo& cache = *cache_;
  // 1. A clean start.
  sector.FaceGroups.clear();
  sector.CoarseList.reset();
  sector.TriangleCount = 0;
  sector.CoarseVertexCount = 0;
  // Rounded rather than cut off, so that a quotient just below a whole number does not lose a
  // cell.
  sector.NX = int32_t(std::lround((sector.X1 - sector.X0) / StepX));
  sector.NY = int32_t(std::lround((sector.Y1 - sector.Y0) / StepY));
  // 2.-3. Heights and normals.
  SampleSector(sector, true);
  ComputeNormals(sector);
  // 4. The faces between lines l-1 and l, cell by cell, one quad per layer
  // in the group of the layer's material.
  cache.vertices.clear();
  // Clearing keeps the capacity of the 256 vectors for the next sector.
  for (auto& group : cache.groups) group.clear();
  const bool withTexture = HasOption(THeightFieldOption::hfoTextureCoordinates);
  auto addVertex = [&](int32_t l, int32_t c) {
    const TCacheCell& cell = cache.At(l, c);
    // The four cells around the vertex.
    const int32_t row = CellRowAt(cell.x), col = CellColAt(cell.y);
    // A single proxy among the four cells is enough, whether or not its mesh is there.
    const bool nearCliff = HasCliffProxy(row, col) || HasCliffProxy(row - 1, col) || HasCliffProxy(row, col - 1) ||
                           HasCliffProxy(row - 1, col - 1);
    cache.vertices.push_back({{cell.x, cell.y, cell.z, 1}, cell.color, cell.normal, nearCliff});
  };
  TXHeightFieldLayers layers;
  // Each pass adds a fresh pair of lines, so inner lines are stored twice. The pair at cell 1 goes
  // first because the loop over the cells adds only the right-hand corners.
  for (int32_t l = 2; l <= sector.NY + 1; ++l) {
    const int32_t base = int32_t(cache.vertices.size());
    addVertex(l, 1);
    addVertex(l - 1, 1);
    for (int32_t c = 2; c <= sector.NX + 1; ++c) {
      int32_t count = 0;
      // The corner with the lower x and the higher y identifies the cell under CellRowAt and
      // CellColAt. On a 128 by 128 map with step 1, x = -64 and y = 64 give row 0 and column 0.
      cache.layers(this, layers, count, cache.At(l, c - 1).x, cache.At(l, c).y);
      addVertex(l, c);
      addVertex(l - 1, c);
      // Each cell position adds two vertices, line l at the even offset and line l - 1 after it.
      // For c = 2 the right pair is base + 2 and base + 3, the left pair base and base + 1.
      const int32_t right = base + 2 * (c - 1), left = right - 2;
      // The event sets the count, so it is held to the size of the layer array. A count of 0
      // leaves the cell without a face.
      for (int32_t n = 0; n < std::clamp(count, 0, MaxHeightFieldLayers); ++n) {
        const TXHeightFieldLayer& layer = layers[size_t(n)];
        // The mask keeps the index within the 256 groups; a material of 300 would land in group
        // 44.
        cache.groups[size_t(layer.Material & 255)].push_back(
            {{left, right, right + 1, left + 1}, layer.Set0, layer.Set1});
      }
    }
  }
  // 5. One display list per material, the last material first; each quad
  // is the two triangles of the strip through corners 1, 0, 2, 3.
  const bool colors = ColorMode != THeightFieldColorMode::hfcmNone;
  for (int32_t m = 255; m >= 0; --m) {
    const std::vector<TMeshQuad>& quads = cache.groups[size_t(m)];
    if (quads.empty()) continue;
    auto group = std::make_unique<TXHeightFieldFaceGroup>(&sector, m);
    group->QuadCount = int32_t(quads.size());
    // A material number beyond the library gives null and one texture set; the detailed pass does
    // not draw such a group.
    const TKRTLibMaterial* material =
        m < materialLibrary_->Materials().Count() ? materialLibrary_->Materials().GetItems(m) : nullptr;
    const bool twoSets = material && !material->Texture2Name().empty() && glMultiTexCoord2fvARB;
    group->List = NewList();
    // Without a list name the group is kept with a null List, which DrawDetailed recognises as
    // lost and has built again.
    if (group->List) {
      glNewList(group->List->Name(), GL_COMPILE);
      glBegin(GL_TRIANGLES);
      // Both triangles share the diagonal from corner 0 to corner 2 and run counter-clockwise seen
      // from above, which OpenGL treats as the front by default.
      for (const TMeshQuad& quad : quads)
        for (int k : {1, 0, 2, 2, 0, 3})
          EmitVertex(cache.vertices[size_t(quad.vertex[size_t(k)])], quad.set0[size_t(k)], quad.set1[size_t(k)], colors,
                     withTexture, twoSets);
      glEnd();
      glEndList();
    }
    // Counts every layer: a cell with three layers adds six triangles.
    sector.TriangleCount += 2 * int32_t(quads.size());
    sector.FaceGroups.push_back(std::move(group));
  }
  // 6. The coarse list; 7. done.
  if (withCoarseList) CompileCoarseList(sector);
  // Cleared at the end, once the lists match the current data; later calls return at once until an
  // invalidation sets it again.
  sector.Dirty = false;
  ++SectorsBuilt;
}

// Makes the coarse list alone, for a sector whose face groups are already built, and leaves those
// and the Dirty flag as they are. NX and NY must be set before SampleSector, which sizes its lines
// by them.
void TXHeightField::BuildCoarseList(TXHeightFieldSector& sector) {
  if (!GLCaps.ARB_multitexture || !CanBuild()) return;
  PrepareBuild();
  sector.CoarseList.reset();
  sector.CoarseVertexCount = 0;
  sector.NX = int32_t(std::lround((sector.X1 - sector.X0) / StepX));
  sector.NY = int32_t(std::lround((sector.Y1 - sector.Y0) / StepY));
  SampleSector(sector, false);
  ComputeNormals(sector);
  CompileCoarseList(sector);
}

void TXHeightField::CompileCoarseList(TXHeightFieldSector& sector) {
  // Every second line and cell, one strip through the sector: line pairs
  // (l, l+2), joined by a repeated vertex at the end of one pair and the
  // start of the next. One texture spans the whole map.
  TXHeightFieldCacheInfo& cache = *cache_;
  // The longer side scales both directions, so the texture is not stretched on an oblong map.
  const float f = float(std::max(terrainData_->Rows(), terrainData_->Cols()));
  auto emit = [&](int32_t l, int32_t c) {
    const TCacheCell& cell = cache.At(l, c);
    glNormal3f(cell.normal.x, cell.normal.y, cell.normal.z);
    // With a side of 128, -64 maps to 0, the centre to 0.5 and 64 to 1. A shorter side of 64 uses
    // just the middle, from 0.25 to 0.75.
    glTexCoord2f((f / 2 + cell.x) / f, (f / 2 + cell.y) / f);
    glVertex3f(cell.x, cell.y, cell.z);
  };
  sector.CoarseList = NewList();
  if (sector.CoarseList) glNewList(sector.CoarseList->Name(), GL_COMPILE);
  if (sector.CoarseList) glBegin(GL_TRIANGLE_STRIP);
  for (int32_t l = 1; l + 2 <= sector.NY + 1; l += 2) {
    if (sector.CoarseList) {
      if (l > 1) emit(l + 2, 1);  // joins the rows
      for (int32_t c = 1; c <= sector.NX + 1; c += 2) {
        emit(l + 2, c);
        emit(l, c);
      }
      // Only when another pair follows. The repeated vertices give triangles without area, which
      // draw nothing. A pair has an even number of vertices, and the two repeats keep the total
      // even, so the next pair starts with the same winding.
      if (l + 4 <= sector.NY + 1) {
        // Finds the last cell the loop above reached: 17 for NX = 16, since the cells go in steps
        // of two from 1.
        int32_t last = 1;
        while (last + 2 <= sector.NX + 1) last += 2;
        emit(l, last);
      }
    }
    sector.CoarseVertexCount += 2 * (sector.NX + 1);
  }
  // The strip has to be closed before the list that records it.
  if (sector.CoarseList) {
    glEnd();
    glEndList();
  }
}

}  // namespace engine
