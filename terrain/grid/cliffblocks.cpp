// Cliff blocks, cliff block sets, their library and the cliff proxy.
//
// Sections:
//   Shape codes and block kinds
//   TXCliffBlock
//   TXCliffBlockSet
//   TXCliffBlockSetLibrary (and the cliff set file)
//   TXCliffProxy
#include "terrain/grid/cliffblocks.h"

#include <cmath>
#include <cstring>

#include "base/files/convert.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "content/materialinterface.h"
#include "content/tiles/seasons.h"
#include "mesh/basemesh.h"
#include "render/materials/material.h"
#include "render/renderstats.h"
#include "scene/tree/dummycube.h"

namespace engine {

// ---------------------------------------------------------------------------
// Shape codes and block kinds

namespace {

// A shape's position here fixes its kind index: shape s has the kinds 81 + 2s and 82 + 2s.
// Reordering the table renumbers the ramp kinds and pairs them with other entries of
// kDefaultVariants.
constexpr std::array<const char*, CliffRampShapeCount> kRampShapes = {"HLAA", "LHAA", "HLBA", "LHAB", "AAHL", "AALH",
                                                                      "BAHL", "ABLH", "HALA", "LAHA", "HBLA", "LAHB",
                                                                      "AHAL", "ALAH", "BHAL", "ALBH"};

// Variants per kind: the level kinds 0..80, then the ramp kinds 81..112.
// The level codes without an "A" are never met (levels are normalised) and
// have none.
constexpr std::array<uint8_t, CliffBlockKindCount> kDefaultVariants = {
    0, 2, 1, 2, 3, 1, 2, 1, 2, 2, 2, 1, 3, 2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 2, 1, 2, 2, 2, 1, 2, 2, 1, 1, 1, 1, 2, 2,
    1, 2, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 2, 1, 2, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 0, 0, 1, 0, 0, 2, 1, 2, 1,
    0, 0, 2, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

constexpr int32_t SumOfVariants() {
  int32_t sum = 0;
  for (uint8_t n : kDefaultVariants) sum += n;
  return sum;
}
static_assert(SumOfVariants() == 125, "default variant table out of step: 125 blocks in all");

// The tolerance applies to each component separately. FindBlock uses it to give an almost flat
// cell the base block instead of a fitted copy.
bool NearlyZero(const TVector4f& c) {
  return std::fabs(c.x) <= 0.001f && std::fabs(c.y) <= 0.001f && std::fabs(c.z) <= 0.001f && std::fabs(c.w) <= 0.001f;
}

bool NearlyEqual(const TVector4f& a, const TVector4f& b) {
  return std::fabs(a.x - b.x) <= 0.001f && std::fabs(a.y - b.y) <= 0.001f && std::fabs(a.z - b.z) <= 0.001f &&
         std::fabs(a.w - b.w) <= 0.001f;
}

// Exact, unlike NearlyZero: it tells a base block, whose corners were left at zero, from a fitted
// copy.
bool IsZero(const TVector4f& c) { return c.x == 0 && c.y == 0 && c.z == 0 && c.w == 0; }

}  // namespace

// The middle two levels swap places in the code: with normalised levels 0, 1, 2, 0 the result is
// "ACBA". The cell passed in stays unchanged because a copy is normalised. A level above 2 becomes
// 'X', which KindIndexOf rejects, so such a cell gets no block.
std::string CellLevelCode(const TXTerrainCliffCell& cell) {
  TXTerrainCliffCell normal = cell;
  normal.NormaliseLevels();
  std::string code;
  for (int q : {0, 2, 1, 3}) {
    const int32_t level = normal.Levels[size_t(q)];
    code += level <= 2 ? char('A' + level) : 'X';
  }
  return code;
}

bool IsRampCode(const std::string& code) { return code.find_first_of("HL") != std::string::npos; }

// Reads a level code as a base-3 number with A = 0, B = 1, C = 2, first letter highest: "ABCA" is
// 0 * 27 + 1 * 9 + 2 * 3 + 0 = 15. A fifth character on a level code must be from the allowed set
// but does not change the index. Ramp codes need their fifth character: "HLBA1" is shape 2, so 81
// + 4 + 1 = 86. Case does not matter, and -1 means no such kind.
int32_t KindIndexOf(const std::string& code) {
  if (code.size() != 4 && code.size() != 5) return -1;
  const std::string c = UpperCase(code);
  // strchr also finds the terminating zero of its string, so a zero character inside the code has
  // to be refused separately.
  for (char ch : c)
    if (ch == '\0' || !std::strchr("01ABCHL", ch)) return -1;
  if (IsRampCode(c)) {
    if (c.size() != 5 || (c[4] != '0' && c[4] != '1')) return -1;
    for (int32_t s = 0; s < CliffRampShapeCount; ++s)
      if (c.compare(0, 4, kRampShapes[size_t(s)]) == 0) return CliffLevelKindCount + 2 * s + (c[4] - '0');
    return -1;
  }
  int32_t k = 0;
  // Digits pass the character test above, so the first four characters are checked again for being
  // letters A to C.
  for (int i = 0; i < 4; ++i) {
    if (c[size_t(i)] < 'A' || c[size_t(i)] > 'C') return -1;
    k = 3 * k + (c[size_t(i)] - 'A');
  }
  return k;
}

// The inverse of KindIndexOf, for indices in range; others give an empty string. Level digits come
// out lowest first, so the code is filled from its end: 15 yields A, C, B, A from right to left,
// which reads "ABCA". Ramp 86 has r = 5, hence shape 2 and digit 1.
std::string KindCode(int32_t k) {
  if (k < 0 || k >= CliffBlockKindCount) return {};
  if (k >= CliffLevelKindCount) {
    const int32_t r = k - CliffLevelKindCount;
    return std::string(kRampShapes[size_t(r / 2)]) + char('0' + r % 2);
  }
  std::string code(4, 'A');
  for (int i = 3; i >= 0; --i, k /= 3) code[size_t(i)] = char('A' + k % 3);
  return code;
}

// Digit i of the base-3 index goes to Levels[i], so kind 15 gives 0, 1, 2, 0. Ramp kinds and
// indices out of range give a default cell.
TXTerrainCliffCell KindLevels(int32_t k) {
  TXTerrainCliffCell cell;
  if (k < 0 || k >= CliffLevelKindCount) return cell;
  for (int i = 3; i >= 0; --i, k /= 3) cell.Levels[size_t(i)] = int8_t(k % 3);
  return cell;
}

// Zero marks a kind that has no blocks at all, such as kind 0 ("AAAA", a level cell).
// SetVariantCount and LoadFromStream rely on this to leave such kinds empty.
int32_t DefaultVariantCount(int32_t k) { return k >= 0 && k < CliffBlockKindCount ? kDefaultVariants[size_t(k)] : 0; }

// ---------------------------------------------------------------------------
// TXCliffBlock

TXCliffBlock::TXCliffBlock(TComponent* owner) : TKRTBaseSceneObject(owner) {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  // This direction is also what a variant keeps when the cliff set file gives it no "direction".
  SetDirection({1, 0, 0, 0});
}

// The mesh is made on first need, by Load or CopyMeshFrom, so mesh_ is null until then and the
// setters must test it. The roll turns the model's axes: its x carries the height, its y and z
// span the cell, which FitToCorners and ApplyMargins count on. Mesh materials are off so that the
// library material chosen by the set applies.
TKRTBaseMesh* TXCliffBlock::MakeMesh() {
  mesh_ = CreateChild<TKRTBaseMesh>();
  mesh_->SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  mesh_->RollBy(90);
  mesh_->SetUseMeshMaterials(false);
  return mesh_;
}

// Without a mesh the name is only remembered; Load hands it over through SetMaterialLibrary.
void TXCliffBlock::SetLibMatName(const std::string& name) {
  libMatName_ = name;
  if (mesh_) mesh_->Material().SetLibMaterialName(name);
}

// The library is not owned. The material name is set again after the library, which also makes
// this the one call that brings a newly made mesh up to date with both stored values.
void TXCliffBlock::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  materialLibrary_ = library;
  if (!mesh_) return;
  mesh_->SetMaterialLibrary(library);
  mesh_->Material().SetMaterialLibrary(library);
  mesh_->Material().SetLibMaterialName(libMatName_);
}

// The result is above 0 in every case: no mesh, no vertices or a height that comes out zero or
// negative all give 1.
float TXCliffBlock::Height() {
  if (!mesh_) return 1;
  TVec3f lo, hi;
  mesh_->ComputeExtents(lo, hi);
  if (lo.z > hi.z) return 1;  // no vertices
  const TMat4f& m = LocalMatrixRef();
  const TVector4f a = Vec4fTransform({lo.x, lo.y, lo.z, 1}, m);
  const TVector4f b = Vec4fTransform({hi.x, hi.y, hi.z, 1}, m);
  const float height = (b.z - a.z) * Scale().Y() + offset_.z;
  return height > 0 ? height : 1;
}

// One zero component rejects the whole vector and the previous scale stays: {2, 0, 2, 0} changes
// nothing. The w component is not tested, so {1, 1, 1, 0} is accepted.
void TXCliffBlock::SetScale(const TVector4f& v) {
  if (v.x == 0 || v.y == 0 || v.z == 0) return;
  scale_ = v;
  if (mesh_) mesh_->SetScale(v);
}

void TXCliffBlock::SetOffset(const TVector4f& v) {
  offset_ = v;
  if (mesh_) mesh_->SetPosition(v);
}

// The vertices already carry the old corner heights, so only the difference is applied: a corner
// going from 1 to 3 moves them by 2. The mesh must be filled beforehand; without one the corners
// are stored but nothing is deformed.
void TXCliffBlock::SetCorners(const TVector4f& corners) {
  if (corners.x == corners_.x && corners.y == corners_.y && corners.z == corners_.z && corners.w == corners_.w) return;
  cornerDelta_ = {corners.x - corners_.x, corners.y - corners_.y, corners.z - corners_.z, corners.w - corners_.w};
  corners_ = corners;
  FitToCorners();
}

void TXCliffBlock::Load() {
  if (loaded_) return;
  // Set before the file is tried, so a missing or damaged model is not tried again on each call,
  // only after Unload.
  loaded_ = true;
  TKRTBaseMesh* mesh = mesh_ ? mesh_ : MakeMesh();
  mesh->SetUseMeshMaterials(false);
  // Passing the block its own library looks idle but pushes library and material name into a mesh
  // that may just have been made.
  SetMaterialLibrary(materialLibrary_);
  mesh->SetScale(scale_);
  mesh->SetPosition(offset_);
  const std::string file = Path.empty() ? Path : DataTreeFileName(Path, "Cliff block " + IDString);
  if (!file.empty() && FileStreamExists(file)) {
    try {
      mesh->LoadFromFile(file);
    } catch (const Exception& e) {
      // A damaged model shows no cliff, as a missing one.
      LogError("Cliff block " + IDString + ": " + e.what());
    }
  }
  // Margins stretch the vertices in place, so they are applied once per load, to the freshly read
  // model.
  ApplyMargins();
}

// Only the geometry goes. The mesh object, path, scale, offset and material stay, so Load can fill
// the block again.
void TXCliffBlock::Unload() {
  loaded_ = false;
  if (!mesh_) return;
  mesh_->GetMeshObjects().Clear();
  mesh_->MarkStructureChanged();
}

// Moves each vertex by cornerDelta_ interpolated over the cell, with corner 0 at y = z = 0, corner
// 1 at y = 1, corner 2 at z = 1 and corner 3 at y = z = 1. With a delta of 4 at corner 3 alone,
// the vertex y = 1, z = 0.5 is on the far triangle: -4 + 4 * 1 + 4 * 0.5 = 2. Both planes agree on
// the diagonal y + z = 1, so no crack opens there.
void TXCliffBlock::FitToCorners() {
  if (!mesh_) return;
  const float scaleY = mesh_->Scale().Y();
  if (scaleY == 0) return;
  const TVector4f& d = cornerDelta_;
  TMeshObjectList& objects = mesh_->GetMeshObjects();
  for (int32_t i = 0; i < objects.Count(); ++i)
    for (TVec3f& v : objects.GetItems(i)->Vertices) {
      // Plane through corners 0, 1, 2 on the near triangle of the square,
      // through corners 1, 2, 3 on the far one.
      const float h = v.y + v.z > 1 ? d.y + d.z - d.w + (d.w - d.z) * v.y + (d.w - d.y) * v.z
                                    : d.x + (d.y - d.x) * v.y + (d.z - d.x) * v.z;
      // Height grows towards negative model x, hence the subtraction. Dividing by the mesh's scale
      // cancels it: at scale 2 a rise of 2 moves the vertex by 1.
      v.x -= h / scaleY;
    }
  mesh_->MarkStructureChanged();
}

// Margins are percentages of the model's extent, added on both sides. With MarginX 10 a model
// spanning 0 to 1 in y ends up spanning -0.1 to 1.1.
void TXCliffBlock::ApplyMargins() {
  if (!mesh_ || (MarginX == 0 && MarginY == 0 && MarginZ == 0)) return;
  TVec3f lo, hi;
  mesh_->ComputeExtents(lo, hi);
  if (lo.x > hi.x) return;  // no vertices
  const TVec3f e{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  const float mx = MarginX / 100, my = MarginY / 100, mz = MarginZ / 100;
  TMeshObjectList& objects = mesh_->GetMeshObjects();
  for (int32_t i = 0; i < objects.Count(); ++i)
    for (TVec3f& v : objects.GetItems(i)->Vertices) {
      // Because of the mesh's roll, MarginZ works on model x, MarginX on y and MarginY on z. The x
      // term is added, not subtracted, as the model extends from 0 towards negative x: -1 to 0
      // becomes -1.1 to 0.1 at 10 percent.
      v.x = v.x * (1 + 2 * mz) + e.x * mz;
      v.y = v.y * (1 + 2 * mx) - e.y * mx;
      v.z = v.z * (1 + 2 * my) - e.z * my;
    }
  mesh_->MarkStructureChanged();
}

// The source's vertices already include its margins, so the copy must not have them applied again.
// Corners are not copied: the source should be an unfitted base block, or a later SetCorners would
// start from the wrong heights. A source without a mesh leaves this block unchanged.
void TXCliffBlock::CopyMeshFrom(TXCliffBlock& source) {
  if (!source.mesh_) return;
  TKRTBaseMesh* mesh = mesh_ ? mesh_ : MakeMesh();
  mesh->AssignMeshObjects(source.mesh_->GetMeshObjects());
  scale_ = source.scale_;
  offset_ = source.offset_;
  mesh->SetScale(source.mesh_->Scale().AsVector());
  mesh->SetPosition(source.mesh_->Position().AsVector());
  libMatName_ = source.libMatName_;
  SetMaterialLibrary(source.materialLibrary_);
}

// ---------------------------------------------------------------------------
// TXCliffBlockSet

TXCliffBlockSet::TXCliffBlockSet(TXCliffBlockSetLibrary* library) : library_(library) {
  if (library) {
    sceneOwner_ = library->SceneOwner();
  } else {
    // A set without a library needs a scene parent of its own for its blocks. It is hidden because
    // the blocks serve as masters for proxies and are not to be drawn themselves.
    ownSceneOwner_ = std::make_unique<TKRTDummyCube>();
    ownSceneOwner_->SetVisible(false);
    sceneOwner_ = ownSceneOwner_.get();
  }
  // The counts must be in place first, since CreateBlocks reads them.
  for (int32_t k = 0; k < CliffBlockKindCount; ++k) counts_[size_t(k)] = DefaultVariantCount(k);
  CreateBlocks();
}

// The blocks hang under a scene owner that may belong to the library and outlive this set, so they
// are deleted here explicitly.
TXCliffBlockSet::~TXCliffBlockSet() { FreeBlocks(); }

// Covers the fitted copies as well as the base blocks, so a change of material reaches cliffs that
// are already placed.
template <class Fn>
void TXCliffBlockSet::ForEachBlock(Fn&& fn) const {
  for (int32_t k = 0; k < CliffBlockKindCount; ++k) {
    for (TXCliffBlock* block : baseBlocks_[size_t(k)]) fn(block);
    for (const auto& list : instances_[size_t(k)])
      for (TXCliffBlock* block : list) fn(block);
  }
}

// Summer is the fallback when there is no library, no season library or no current season set.
std::string TXCliffBlockSet::CurrentLibMatName() const {
  TXSeasonType season = TXSeasonType::stSummer;
  if (library_ && library_->SeasonSetLibrary)
    if (TXSeasonSet* set = library_->SeasonSetLibrary->GetCurrentSeasonSet()) season = set->DefaultIndex();
  switch (season) {
    case TXSeasonType::stSummer:
      return SummerLibMatName;
    case TXSeasonType::stAutumn:
      return AutumnLibMatName;
    case TXSeasonType::stWinter:
      return WinterLibMatName;
    case TXSeasonType::stSpring:
      return SpringLibMatName;
  }
  return {};
}

// The name reaches the blocks only; the four season names stay, and the next Load puts the current
// season's name back on the base blocks.
void TXCliffBlockSet::SetCurrentLibMatName(const std::string& name) {
  ForEachBlock([&](TXCliffBlock* block) { block->SetLibMatName(name); });
}

// The library is also kept for blocks that CreateBlocks makes later.
void TXCliffBlockSet::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  materialLibrary_ = library;
  ForEachBlock([&](TXCliffBlock* block) { block->SetMaterialLibrary(library); });
}

// Negative values are ignored. A new margin does not reach existing blocks by itself;
// LoadFromStream copies the three margins to the base blocks before their models are loaded.
void TXCliffBlockSet::SetMarginX(float v) {
  if (v >= 0) marginX_ = v;
}
void TXCliffBlockSet::SetMarginY(float v) {
  if (v >= 0) marginY_ = v;
}
void TXCliffBlockSet::SetMarginZ(float v) {
  if (v >= 0) marginZ_ = v;
}

// Counts the blocks that exist, not the number requested in counts_. An unknown kind, including
// the -1 of KindIndexOf, gives 0, which GetBlock uses as its test.
int32_t TXCliffBlockSet::VariantCount(int32_t k) const {
  return k >= 0 && k < CliffBlockKindCount ? int32_t(baseBlocks_[size_t(k)].size()) : 0;
}

// Takes effect at the next CreateBlocks. Kinds with no default variants and counts outside 1 to
// 255 are refused without a change.
void TXCliffBlockSet::SetVariantCount(int32_t k, int32_t count) {
  if (DefaultVariantCount(k) == 0 || count < 1 || count > 255) return;
  counts_[size_t(k)] = count;
}

TXCliffBlock* TXCliffBlockSet::GetBaseBlock(int32_t k, int32_t v) const {
  if (v < 0 || v >= VariantCount(k)) return nullptr;
  return baseBlocks_[size_t(k)][size_t(v)];
}

int32_t TXCliffBlockSet::InstanceCount(int32_t k, int32_t v) const {
  if (v < 0 || v >= VariantCount(k)) return 0;
  return int32_t(instances_[size_t(k)][size_t(v)].size());
}

// Looks for a base block or a fitted copy with these corners and builds a copy when there is none.
// The result belongs to the set, and a copy is valid only until Unload or CreateBlocks. Null means
// that the kind has no blocks.
TXCliffBlock* TXCliffBlockSet::GetBlock(const std::string& code, int32_t variant, const TVector4f& corners) {
  const int32_t k = KindIndexOf(code);
  const int32_t count = VariantCount(k);
  if (count == 0) return nullptr;
  // The remainder of a negative number is negative in C++, so count is added before the second
  // remainder: variant -1 of 3 gives 2.
  const int32_t v = ((variant % count) + count) % count;
  TXCliffBlock* block = FindBlock(k, v, corners);
  if (!block) block = CreateInstance(code, k, v, corners);
  // Only fitted copies count their clients, once per request; base blocks exist whether used or
  // not.
  if (block && !IsZero(block->Corners())) ++block->CountOfClients;
  return block;
}

// Corners within 0.001 of an existing copy share it, which keeps rounding differences from
// multiplying copies. The first match in order of creation wins.
TXCliffBlock* TXCliffBlockSet::FindBlock(int32_t k, int32_t v, const TVector4f& corners) const {
  if (v < 0 || v >= VariantCount(k)) return nullptr;
  if (NearlyZero(corners)) return baseBlocks_[size_t(k)][size_t(v)];
  for (TXCliffBlock* block : instances_[size_t(k)][size_t(v)])
    if (NearlyEqual(block->Corners(), corners)) return block;
  return nullptr;
}

TXCliffBlock* TXCliffBlockSet::CreateInstance(const std::string& code, int32_t k, int32_t v, const TVector4f& corners) {
  if (IsZero(corners) || v < 0 || v >= VariantCount(k)) return nullptr;
  TXCliffBlock* base = baseBlocks_[size_t(k)][size_t(v)];
  auto* block = sceneOwner_->CreateChild<TXCliffBlock>();
  // A fitted copy stands where its base block would: same orientation.
  block->SetDirection(base->Direction().AsVector());
  block->SetUp(base->Up().AsVector());
  block->MarginX = base->MarginX;
  block->MarginY = base->MarginY;
  block->MarginZ = base->MarginZ;
  block->CopyMeshFrom(*base);
  // A copy of a loaded block counts as loaded, so that calling Load on it does not read the model
  // again over the fitted vertices.
  block->loaded_ = base->Loaded();
  block->Path = base->Path;
  block->IDString = code;
  // Has to follow CopyMeshFrom, because it moves the vertices that are there at that moment.
  block->SetCorners(corners);
  instances_[size_t(k)][size_t(v)].push_back(block);
  return block;
}

// Loads the base blocks only; fitted copies get their geometry from these in CreateInstance.
void TXCliffBlockSet::Load() {
  loaded_ = true;
  const std::string name = CurrentLibMatName();
  for (const auto& blocks : baseBlocks_)
    for (TXCliffBlock* block : blocks) {
      block->SetMaterialLibrary(materialLibrary_);
      block->SetLibMatName(name);
      block->Load();
    }
}

// Base blocks are emptied but kept, while fitted copies are deleted, so pointers to copies
// obtained from GetBlock end here. The copies are built anew on request.
void TXCliffBlockSet::Unload() {
  if (!loaded_) return;
  loaded_ = false;
  for (size_t k = 0; k < baseBlocks_.size(); ++k) {
    for (TXCliffBlock* block : baseBlocks_[k]) block->Unload();
    for (auto& list : instances_[k]) {
      for (TXCliffBlock* block : list) delete block;  // leaves the scene owner
      // Clears the list of one variant but keeps the list itself, as FindBlock indexes the lists
      // by variant.
      list.clear();
    }
  }
}

// Leaves each kind with no variants, so GetBlock returns null until CreateBlocks has run.
void TXCliffBlockSet::FreeBlocks() {
  for (size_t k = 0; k < baseBlocks_.size(); ++k) {
    for (auto& list : instances_[k])
      for (TXCliffBlock* block : list) delete block;
    instances_[k].clear();
    for (TXCliffBlock* block : baseBlocks_[k]) delete block;
    baseBlocks_[k].clear();
  }
}

// Rebuilds the base blocks from counts_ and drops everything built so far. It also clears the
// set's name and season materials, so these must be assigned afterwards.
void TXCliffBlockSet::CreateBlocks() {
  FreeBlocks();
  loaded_ = false;
  for (int32_t k = 0; k < CliffBlockKindCount; ++k) {
    const std::string code = KindCode(k);
    for (int32_t v = 0; v < counts_[size_t(k)]; ++v) {
      auto* block = sceneOwner_->CreateChild<TXCliffBlock>();
      block->IDString = code;
      block->SetMaterialLibrary(materialLibrary_);
      baseBlocks_[size_t(k)].push_back(block);
    }
    // One list of fitted copies per variant, kept the same length as the base blocks of the kind.
    instances_[size_t(k)].resize(size_t(counts_[size_t(k)]));
  }
  CliffBlockSetName.clear();
  SummerLibMatName.clear();
  AutumnLibMatName.clear();
  WinterLibMatName.clear();
  SpringLibMatName.clear();
}

// ---------------------------------------------------------------------------
// TXCliffBlockSetLibrary

TXCliffBlockSetLibrary::TXCliffBlockSetLibrary()
    : sceneOwner_(std::make_unique<TKRTDummyCube>()), materials_(std::make_unique<TXMaterialLibraryInterface>()) {
  sceneOwner_->SetVisible(false);
  // The null set uses the library's scene owner and materials, so both must exist by now. It is
  // kept apart from sets_, so Count and the searches do not include it.
  nullSet_ = std::make_unique<TXCliffBlockSet>(this);
  nullSet_->CliffBlockSetName = "NULL";
  nullSet_->SetMaterialLibrary(CliffMaterialLibrary());
}

TXCliffBlockSetLibrary::~TXCliffBlockSetLibrary() {
  // The sets go while the scene owner is still alive, since their destructors delete blocks that
  // are its children.
  Clear();
  nullSet_.reset();
}

TKRTMaterialLibrary* TXCliffBlockSetLibrary::CliffMaterialLibrary() const { return materials_->MaterialLibrary(); }

TKRTBaseSceneObject* TXCliffBlockSetLibrary::SceneOwner() const { return sceneOwner_.get(); }

TXCliffBlockSet* TXCliffBlockSetLibrary::GetSet(int32_t index) const {
  return index >= 0 && index < Count() ? sets_[size_t(index)].get() : nullptr;
}

// Takes ownership only on success, leaving the caller's pointer null; on false the caller still
// owns the set. Names are compared exactly, and an empty name counts as a name, so a second
// unnamed set is refused.
bool TXCliffBlockSetLibrary::Add(std::unique_ptr<TXCliffBlockSet>& set) {
  if (!set || IndexOf(set.get()) >= 0 || IndexOfName(set->CliffBlockSetName) >= 0) return false;
  set->SetMaterialLibrary(CliffMaterialLibrary());
  sets_.push_back(std::move(set));
  return true;
}

int32_t TXCliffBlockSetLibrary::IndexOfName(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (sets_[size_t(i)]->CliffBlockSetName == name) return i;
  return -1;
}

int32_t TXCliffBlockSetLibrary::IndexOf(const TXCliffBlockSet* set) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (sets_[size_t(i)].get() == set) return i;
  return -1;
}

TXCliffBlockSet* TXCliffBlockSetLibrary::FindSet(const std::string& name) const { return GetSet(IndexOfName(name)); }

void TXCliffBlockSetLibrary::Clear() {
  while (!sets_.empty()) sets_.pop_back();
}

// The sets stay in the library with their paths and materials and can be loaded again.
void TXCliffBlockSetLibrary::ClearBuiltBlocks() {
  for (auto& set : sets_) set->Unload();
  nullSet_->Unload();
}

void TXCliffBlockSetLibrary::ClearMaterials() { materials_->ClearMaterials(); }

void TXCliffBlockSetLibrary::LoadMaterials(const std::string& fileName) { materials_->LoadFromFile(fileName); }

void TXCliffBlockSetLibrary::LoadFromFile(const std::string& fileName) {
  // No existence test: the opener logs a missing file.
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream.get());
}

namespace {

// The variants a block-code node describes: children named 0..count-1.
void ReadVariants(TXCliffBlockSet& set, int32_t k, const TKRTParserStruct& node) {
  const std::string code = KindCode(k);
  for (const TKRTParserStruct* child : node.Children()) {
    int64_t v = 0;
    if (!ParseInteger(child->Name, 0, set.VariantCount(k) - 1, v)) continue;
    TXCliffBlock* block = set.GetBaseBlock(k, int32_t(v));
    block->IDString = code;
    // The material name is left empty here because the set's Load assigns the one for the current
    // season.
    block->SetLibMatName("");
    block->Path = child->ReadString("Path", block->Path);
    TVector4f value;
    child->ReadVector("Scale", block->BlockScale(), value, 4);
    // A scale with a zero component is ignored by SetScale, so the block keeps the unit scale it
    // was given before.
    block->SetScale(value);
    child->ReadVector("Offset", block->Offset(), value, 4);
    block->SetOffset(value);
    child->ReadVector("direction", block->Direction().AsVector(), value, 4);
    block->SetDirection(value);
    child->ReadVector("up", block->Up().AsVector(), value, 4);
    block->SetUp(value);
  }
}

}  // namespace

// The present sets are cleared only once the document has been parsed, so an unreadable stream
// leaves the library as it was.
void TXCliffBlockSetLibrary::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  if (!document.LoadFromStream(stream)) return;
  Clear();
  for (const TKRTParserStruct* section : document.Sections()) {
    // 1. The blocks of the counts the file gives, then the name; a set
    // whose name is taken is read all the same and dropped at the end.
    auto owned = std::make_unique<TXCliffBlockSet>(this);
    // The reference stays valid after Add, which moves the pointer but not the set.
    TXCliffBlockSet& set = *owned;
    const std::string name = section->ReadString("SetName", "");
    set.FreeBlocks();
    for (int32_t k = 0; k < CliffBlockKindCount; ++k) {
      if (DefaultVariantCount(k) == 0) continue;
      // The key is the kind's code with "Count" appended, such as "AAABCount" or "HLAA0Count".
      // Without the key the default count stands.
      const std::string key = KindCode(k) + "Count";
      if (section->FindPath(key)) set.SetVariantCount(k, section->ReadInteger(key, 0));
    }
    set.CreateBlocks();
    // The name comes after CreateBlocks, which clears it, and before Add, which tests it for
    // duplicates.
    set.CliffBlockSetName = name;
    Add(owned);  // a refused set stays in owned
    // 2. Scales, margins and the season materials.
    set.BScale = section->ReadSingle("BScale", set.BScale);
    set.CScale = section->ReadSingle("CScale", set.CScale);
    set.SetMarginX(section->ReadSingle("MarginX", set.MarginX()));
    set.SetMarginY(section->ReadSingle("MarginY", set.MarginY()));
    set.SetMarginZ(section->ReadSingle("MarginZ", set.MarginZ()));
    set.SummerLibMatName = section->ReadString("SummerLibMatName", set.SummerLibMatName);
    set.AutumnLibMatName = section->ReadString("AutumnLibMatName", set.AutumnLibMatName);
    set.WinterLibMatName = section->ReadString("WinterLibMatName", set.WinterLibMatName);
    set.SpringLibMatName = section->ReadString("SpringLibMatName", set.SpringLibMatName);
    // 3. The cliff materials; every base block starts unscaled at the
    // origin with the set's margins.
    set.SetMaterialLibrary(CliffMaterialLibrary());
    for (int32_t k = 0; k < CliffBlockKindCount; ++k)
      for (int32_t v = 0; v < set.VariantCount(k); ++v) {
        TXCliffBlock* block = set.GetBaseBlock(k, v);
        block->SetScale({1, 1, 1, 0});
        block->SetOffset({0, 0, 0, 0});
        block->MarginX = set.MarginX();
        block->MarginY = set.MarginY();
        block->MarginZ = set.MarginZ();
      }
    // 4. The variants of the block kinds named by child nodes.
    for (const TKRTParserStruct* child : section->Children()) {
      if (child->ChildCount() == 0) continue;
      const int32_t k = KindIndexOf(child->Name);
      if (k >= 0) ReadVariants(set, k, *child);
    }
  }
}

// ---------------------------------------------------------------------------
// TXCliffProxy

TXCliffProxy::TXCliffProxy(TComponent* owner) : TKRTProxyObject(owner) {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
}

void TXCliffProxy::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  TKRTProxyObject::RenderContent(ctx, renderSelf, renderChildren);
  auto* block = dynamic_cast<TXCliffBlock*>(MasterObject());
  // The cast gives null for a missing master or one that is not a cliff block; such a proxy, or
  // one whose block has no mesh, adds nothing to the statistics.
  if (!block || !block->Mesh()) return;
  TRenderStatistics& statistics = RenderStatistics();
  // Each proxy adds the full triangle count of its master's mesh, so a block shown by ten proxies
  // counts ten times.
  statistics.Triangles += block->Mesh()->GetMeshObjects().CountTriangles();
  ++statistics.DrawCalls;
}

}  // namespace engine
