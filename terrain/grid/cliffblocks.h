// Cliff blocks: the meshes shown where the quarter levels of a terrain cell
// differ. A cliff block set holds, for every level pattern of a cell and
// every half of a two-cell ramp (a block kind), one or more prepared meshes
// (variants); a cell asks the set of its cliff set for the block of its
// pattern, variant byte and corner heights, and shows it through a cliff
// proxy. The sets come from one cliff set file into a library, which also
// holds the cliff materials and the scene object that owns every block.
//
// Sections:
//   Shape codes and block kinds   CellLevelCode, KindIndexOf, KindCode, ...
//   TXCliffBlock                  one mesh, fitted to corner heights
//   TXCliffBlockSet               the blocks of every kind and variant, and
//                                 the instances fitted to corners
//   TXCliffBlockSetLibrary        the cliff set file, the null set, materials
//   TXCliffProxy                  shows a block at a cell
//
// Block meshes are modelled over the unit square of their local y-z plane
// with local x as the height axis; the block's mesh is rolled by 90 degrees
// so that this axis stands up.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "scene/tree/scenekinds.h"
#include "scene/tree/sceneobject.h"
#include "terrain/grid/terraincell.h"
#include "terrain/space/childkeepers.h"

namespace engine {

class TKRTBaseMesh;
class TKRTDummyCube;
class TKRTMaterialLibrary;
class TXCliffBlockSetLibrary;
class TXMaterialLibraryInterface;
class TXSeasonSetLibrary;

// ---------------------------------------------------------------------------
// Shape codes and block kinds
//
// A level code is four letters "A" (0), "B" (1), "C" (2): the normalised
// levels of quarters 0, 2, 1, 3 in that order. A ramp code is four letters
// of "A", "B", "H", "L" (one of 16 shapes) and "0" or "1" for the first or
// second cell of a two-cell ramp. Kinds 0..80 are the level codes
// ("AAAA" 0 .. "CCCC" 80, base 3, first letter most significant); kinds
// 81..112 the ramp codes, 81 + 2 x shape + half.

inline constexpr int32_t CliffLevelKindCount = 81;
inline constexpr int32_t CliffRampShapeCount = 16;
inline constexpr int32_t CliffBlockKindCount = CliffLevelKindCount + 2 * CliffRampShapeCount;

// The level code of a cell: its levels less their minimum, as letters for
// quarters 0, 2, 1, 3. A level 3 or more above the minimum gives "X" (no
// block kind has it).
std::string CellLevelCode(const TXTerrainCliffCell& cell);
// The code holds "H" or "L".
bool IsRampCode(const std::string& code);
// The kind of a code (letters compared after upper-casing): -1 unless it
// has 4 or 5 characters, all among 0, 1, A, B, C, H, L. A ramp code needs
// exactly 5 characters, a last one of "0" or "1" and a known shape; a level
// code is read from its first four letters, which must be A, B or C.
int32_t KindIndexOf(const std::string& code);
// The code of kind k ("" outside 0..112).
std::string KindCode(int32_t k);
// For a level kind, its four base-3 digits (most significant first) as
// Levels[0..3] of a cell without water; the empty cell for other k.
TXTerrainCliffCell KindLevels(int32_t k);
// How many variants kind k has unless a set file says otherwise; 0 for the
// kinds that never show a cliff (and outside 0..112).
int32_t DefaultVariantCount(int32_t k);

// ---------------------------------------------------------------------------
// TXCliffBlock

class TXCliffBlock : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXCliffBlock)
  // Visibility culling off, direction (1, 0, 0).
  explicit TXCliffBlock(TComponent* owner = nullptr);

  // The mesh child (owned through the child list); nullptr until Load.
  TKRTBaseMesh* Mesh() const { return mesh_; }
  const std::string& LibMatName() const { return libMatName_; }
  // Also the mesh material's name.
  void SetLibMatName(const std::string& name);
  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  // Also the mesh's and its material's library.
  void SetMaterialLibrary(TKRTMaterialLibrary* library);
  std::string IDString;  // the code of its kind
  bool Loaded() const { return loaded_; }
  // The model file: a name inside the game's data tree. Anything else
  // loads nothing, as a missing file does.
  std::string Path;
  int32_t CountOfClients = 0;
  // Percent, copied from the set; applied when the mesh is loaded.
  float MarginX = 0, MarginY = 0, MarginZ = 0;

  // The mesh's extent along the block's up axis: the z extent of the mesh
  // box carried through the block's local matrix, times the block's own
  // scale Y, plus Offset z; 1 when that is not above 0 or there is no mesh.
  float Height();

  // Scale and offset of the mesh (the block's own scene-object scale stays
  // Scale()). A scale with a zero x, y or z is ignored.
  const TVector4f& BlockScale() const { return scale_; }
  void SetScale(const TVector4f& v);
  const TVector4f& Offset() const { return offset_; }
  void SetOffset(const TVector4f& v);
  // The four corner heights the mesh is fitted to: cell vertices
  // (row, Cols-col), (row+1, Cols-col), (row, Cols-col-1),
  // (row+1, Cols-col-1). Setting other corners bends the mesh by the
  // difference (FitToCorners).
  const TVector4f& Corners() const { return corners_; }
  const TVector4f& CornerDelta() const { return cornerDelta_; }
  void SetCorners(const TVector4f& corners);

  // Once: makes the mesh when missing (a child, culling off, rolled by 90
  // degrees, without its own materials), gives it the material, scale and
  // offset, reads Path when the file exists and applies the margins.
  void Load();
  // Empties the mesh.
  void Unload();
  // Lowers every vertex's height coordinate by the height of the plane
  // through the corner deltas at its (y, z): the plane through corners 0,
  // 1, 2 where y + z <= 1, through corners 1, 2, 3 beyond; divided by the
  // mesh's scale Y.
  void FitToCorners();
  // x' = x (1 + 2 MarginZ%) + ex MarginZ%, y' = y (1 + 2 MarginX%) - ey MarginX%,
  // z' = z (1 + 2 MarginY%) - ez MarginY%, with e the extent of the mesh box.
  void ApplyMargins();
  // Makes the mesh a copy of source's (data, scale, offset, material).
  void CopyMeshFrom(TXCliffBlock& source);

 private:
  friend class TXCliffBlockSet;  // a fitted instance takes its base block's Loaded
  TKRTBaseMesh* MakeMesh();

  TKRTBaseMesh* mesh_ = nullptr;  // owned through the child list
  std::string libMatName_;
  TKRTMaterialLibrary* materialLibrary_ = nullptr;  // not owned
  bool loaded_ = false;
  TVector4f scale_{1, 1, 1, 0};
  TVector4f offset_{0, 0, 0, 0};
  TVector4f corners_{0, 0, 0, 0};
  TVector4f cornerDelta_{0, 0, 0, 0};
};

// ---------------------------------------------------------------------------
// TXCliffBlockSet

class TXCliffBlockSet : public TObject {
 public:
  ENGINE_CLASS(TXCliffBlockSet)
  // The default variant counts and their base blocks, under the library's
  // scene owner (a scene owner of its own without a library).
  explicit TXCliffBlockSet(TXCliffBlockSetLibrary* library = nullptr);
  // FreeBlocks.
  ~TXCliffBlockSet() override;
  TXCliffBlockSet(const TXCliffBlockSet&) = delete;
  TXCliffBlockSet& operator=(const TXCliffBlockSet&) = delete;

  std::string CliffBlockSetName;
  std::string SummerLibMatName, AutumnLibMatName, WinterLibMatName, SpringLibMatName;
  // The material of the current season of the library's season set
  // library (summer without one). Setting it names that material on every
  // block and instance.
  std::string CurrentLibMatName() const;
  void SetCurrentLibMatName(const std::string& name);
  TXCliffBlockSetLibrary* CliffBlockSetLibrary() const { return library_; }
  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  // Also every block's and instance's.
  void SetMaterialLibrary(TKRTMaterialLibrary* library);
  bool Loaded() const { return loaded_; }
  float BScale = 1, CScale = 1;  // stored and copied only
  float MarginX() const { return marginX_; }
  float MarginY() const { return marginY_; }
  float MarginZ() const { return marginZ_; }
  // Negative values are ignored.
  void SetMarginX(float v);
  void SetMarginY(float v);
  void SetMarginZ(float v);
  // The scene object under which the blocks hang (not owned, unless the
  // set has no library).
  TKRTBaseSceneObject* SceneOwner() const { return sceneOwner_; }

  // Variants of kind k (0 outside).
  int32_t VariantCount(int32_t k) const;
  // A count of 1..255 for a kind whose default is not 0; takes effect at
  // the next CreateBlocks. Other values are ignored.
  void SetVariantCount(int32_t k, int32_t count);
  // nullptr outside the kinds and variants.
  TXCliffBlock* GetBaseBlock(int32_t k, int32_t v) const;
  int32_t InstanceCount(int32_t k, int32_t v) const;

  // The block to show for a cell of the code, the variant byte and the
  // corner heights: nullptr for an unknown code or a kind without
  // variants; else the block of variant (variant mod count) that fits the
  // corners (FindBlock), or a new fitted instance (CreateInstance). A
  // block with corners not all zero counts one more client.
  TXCliffBlock* GetBlock(const std::string& code, int32_t variant, const TVector4f& corners);
  // Corners all within 0.001 of zero: the base block; else the first
  // instance whose corners are all within 0.001 of them; else nullptr.
  TXCliffBlock* FindBlock(int32_t k, int32_t v, const TVector4f& corners) const;
  // A new block fitted to the corners, listed with the instances of
  // (k, v): a copy of the base block's mesh when it has one; nullptr for
  // corners all zero.
  TXCliffBlock* CreateInstance(const std::string& code, int32_t k, int32_t v, const TVector4f& corners);

  // Loads every base block with the set's material library and the
  // current season's material.
  void Load();
  // When loaded: the base blocks empty their meshes, the instances go.
  void Unload();
  // Frees every base block and instance.
  void FreeBlocks();
  // Frees the blocks, then makes the base blocks of the current counts
  // (each IDString the kind's code) with empty instance lists; clears the
  // name and the material names.
  void CreateBlocks();

 private:
  template <class Fn>
  void ForEachBlock(Fn&& fn) const;

  TXCliffBlockSetLibrary* library_ = nullptr;       // not owned: the owner
  std::unique_ptr<TKRTDummyCube> ownSceneOwner_;    // only without a library
  TKRTBaseSceneObject* sceneOwner_ = nullptr;       // the library's, or the own one
  TKRTMaterialLibrary* materialLibrary_ = nullptr;  // not owned
  bool loaded_ = false;
  float marginX_ = 0, marginY_ = 0, marginZ_ = 0;
  std::array<int32_t, CliffBlockKindCount> counts_{};
  // Per kind and variant: the base block and the fitted instances. The
  // blocks are children of sceneOwner_; this set frees them.
  std::array<std::vector<TXCliffBlock*>, CliffBlockKindCount> baseBlocks_;
  std::array<std::vector<std::vector<TXCliffBlock*>>, CliffBlockKindCount> instances_;
};

// ---------------------------------------------------------------------------
// TXCliffBlockSetLibrary

class TXCliffBlockSetLibrary : public TObject {
 public:
  ENGINE_CLASS(TXCliffBlockSetLibrary)
  // With the "NULL" set, an empty cliff material library and a hidden
  // scene owner for all blocks.
  TXCliffBlockSetLibrary();
  ~TXCliffBlockSetLibrary() override;
  TXCliffBlockSetLibrary(const TXCliffBlockSetLibrary&) = delete;
  TXCliffBlockSetLibrary& operator=(const TXCliffBlockSetLibrary&) = delete;

  // Tells the current season; not owned.
  TXSeasonSetLibrary* SeasonSetLibrary = nullptr;
  TXCliffBlockSet* NULLCliffBlockSet() const { return nullSet_.get(); }
  TXMaterialLibraryInterface& MaterialInterface() const { return *materials_; }
  // The cliff materials.
  TKRTMaterialLibrary* CliffMaterialLibrary() const;
  // Owns the scene nodes of every block (hidden: the blocks show through
  // proxies).
  TKRTBaseSceneObject* SceneOwner() const;

  int32_t Count() const { return int32_t(sets_.size()); }
  // nullptr outside 0..Count-1.
  TXCliffBlockSet* GetSet(int32_t index) const;
  // Takes set (and gives it the cliff material library) unless it is
  // listed already or its name is taken; a refused set stays the caller's.
  bool Add(std::unique_ptr<TXCliffBlockSet>& set);
  // Exact names; -1 / nullptr when none.
  int32_t IndexOfName(const std::string& name) const;
  int32_t IndexOf(const TXCliffBlockSet* set) const;
  TXCliffBlockSet* FindSet(const std::string& name) const;

  void Clear();
  // Unload of every set: the fitted instances go, the meshes empty.
  void ClearBuiltBlocks();
  void ClearMaterials();
  // The cliff material file.
  void LoadMaterials(const std::string& fileName);
  // The cliff set file (a missing one changes nothing).
  void LoadFromFile(const std::string& fileName);
  // Replaces the sets; nothing for nullptr or a stream that does not parse.
  void LoadFromStream(TStream* stream);

 private:
  std::unique_ptr<TKRTDummyCube> sceneOwner_;  // before the sets: freed after them
  std::unique_ptr<TXMaterialLibraryInterface> materials_;
  std::vector<std::unique_ptr<TXCliffBlockSet>> sets_;
  std::unique_ptr<TXCliffBlockSet> nullSet_;
};

// ---------------------------------------------------------------------------
// TXCliffProxy

// Shows its master block at a cell; the terrain creates and places it.
class TXCliffProxy : public TKRTProxyObject {
 public:
  ENGINE_SCENE_OBJECT(TXCliffProxy)
  // Visibility culling off.
  explicit TXCliffProxy(TComponent* owner = nullptr);
  // Tells the cell slot that holds it, whoever frees it.
  ~TXCliffProxy() override { Slot.Leave(this); }
  // The cell slot that holds it (set by the slot's keeper).
  TXCellProxySlot Slot;
  void ProgressFrame(const TKRTProgressTimes& times) override { (void)times; }
  bool HasBlending() const override { return false; }
  // The master through the proxy; the master mesh's triangles and one draw
  // call join the frame's statistics.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
};

}  // namespace engine
