// Tile blocks: the named ground textures the terrain is painted with. A
// tile block names its material in the tile material file; the material's
// second texture ("Texture2Name") is the block's alpha texture for the
// transitions between neighbouring tiles. Terrain sets and the world grid
// refer to blocks by index or name; an unknown one gives NULLTileBlock.
//
// Sections:
//   TXTileScheme, TXTileType          stored by value name
//   TXMaterialLibraryContainer        the tile materials with their image files
//   TXTileBlock                       one block: material indices, scheme, insets
//   TXTileBlockLibrary                the blocks in file order, and the null block
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"

namespace engine {

class TKRTLibMaterial;
class TKRTMaterialLibrary;

// ---------------------------------------------------------------------------
// TXTileScheme, TXTileType

// How a block's texture is laid out: tsSingle one atlas of tiles, tsDouble
// tiles with a separate alpha texture; the other schemes are not drawn.
enum class TXTileScheme : uint8_t { tsSingle, tsDouble, tsTriple, tsTetris, tsQuinque };
enum class TXTileType : uint8_t { ttUsual, ttExtended };
ENGINE_ENUM_NAMES(TXTileScheme, 5, "tsSingle", "tsDouble", "tsTriple", "tsTetris", "tsQuinque")
ENGINE_ENUM_NAMES(TXTileType, 2, "ttUsual", "ttExtended")

// ---------------------------------------------------------------------------
// TXMaterialLibraryContainer

class TXMaterialLibraryContainer : public TObject {
 public:
  ENGINE_CLASS(TXMaterialLibraryContainer)
  TXMaterialLibraryContainer();
  ~TXMaterialLibraryContainer() override;

  TKRTMaterialLibrary* MaterialLibrary() const { return library_.get(); }
  // One entry per material, in material order: the image it was made from.
  const TStringList& ImageFileNames() const { return imageFileNames_; }

  // A copy of source's materials and image names.
  void Assign(const TXMaterialLibraryContainer& source);
  // Materials and image names.
  void Clear();
  // The first material of that name ignoring case, else -1.
  int32_t IndexOfMaterial(const std::string& name) const;
  // The material of that exact name when there is one; else a texture
  // material of imageFile, or nullptr when that file does not exist.
  TKRTLibMaterial* AddMaterial(const std::string& name, const std::string& imageFile);
  // The material of that name (ignoring case), which reloads its image when
  // imageFile exists and differs from the one it was made from; else
  // AddMaterial.
  TKRTLibMaterial* GetOrAddMaterial(const std::string& name, const std::string& imageFile);
  // The tile material file; a section whose image file does not exist
  // makes no material. Replaces every material.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream* stream);

 private:
  friend class TXTileBlockLibrary;
  // A material without image or image file (the library's placeholder).
  void AddPlaceholder(const std::string& name);
  std::unique_ptr<TKRTMaterialLibrary> library_;
  TStringList imageFileNames_;
};

// ---------------------------------------------------------------------------
// TXTileBlock

class TXTileBlock : public TObject {
 public:
  ENGINE_CLASS(TXTileBlock)
  TXTileBlock() { Reset(); }

  // No library, tsDouble, ttExtended, both indices -1, empty path and
  // name; the insets stay.
  void Reset();
  // Every setting of source but the library (name, path, scheme, type,
  // insets, material indices).
  void AssignSettings(const TXTileBlock& source);

  int32_t AlphaLibMatIndex = -1;  // the alpha material in the tile material library; -1 none
  int32_t LibMatIndex = -1;       // the block's own material; -1 none
  TXTileScheme TileScheme = TXTileScheme::tsDouble;
  TXTileType TileType = TXTileType::ttExtended;
  TKRTMaterialLibrary* MaterialLibrary = nullptr;  // the tile material library; not owned
  std::string Path;                                // "TileBlockPath"
  std::string TileBlockName;
  float XOffset = 0, YOffset = 0;  // texture-coordinate insets
  // Texture size in pixels: tsSingle 256 x 256 (512 x 256 for ttExtended),
  // tsDouble 512 x 512; 0 for the schemes that are not drawn.
  int32_t TileWidth() const;
  int32_t TileHeight() const;
};

// ---------------------------------------------------------------------------
// TXTileBlockLibrary

class TXTileBlockLibrary : public TObject {
 public:
  ENGINE_CLASS(TXTileBlockLibrary)
  // The container starts with one material "NULL", which lasts until the
  // first material load.
  TXTileBlockLibrary();
  ~TXTileBlockLibrary() override;

  int32_t Count() const { return int32_t(blocks_.size()); }
  TXTileBlock* NULLTileBlock() const { return nullBlock_.get(); }
  TXMaterialLibraryContainer& MaterialLibContainer() { return container_; }
  std::string TileBlocksLibMatFileName;

  void Clear();
  // Takes block (and answers its index) when it is not null and its name is
  // not used yet, ignoring case; else -1 and block stays the caller's.
  int32_t AddBlock(std::unique_ptr<TXTileBlock>& block);
  // Ignoring case; -1 when none.
  int32_t IndexOfBlock(const std::string& name) const;
  // The block at index; NULLTileBlock outside 0..Count-1.
  TXTileBlock* GetTileBlock(int32_t index) const;
  // The first block of that name ignoring case, else NULLTileBlock.
  TXTileBlock* FindTileBlock(const std::string& name) const;

  // The block file (a missing one leaves the library empty), then
  // LoadMaterials.
  void LoadFromFile(const std::string& fileName);
  // Replaces every block.
  void LoadFromStream(TStream* stream);
  // The material file TileBlocksLibMatFileName, then LinkMaterials.
  void LoadMaterials();
  // Each block finds its material by its exact name: its index, and from
  // the material's second texture the alpha index and the scheme.
  void LinkMaterials();
  // Frees the GL texture of every tile material (context current).
  void UnloadTextures();
  // A copy of source: materials, material file name and every block's
  // settings, the blocks pointing to this library's materials.
  void Assign(const TXTileBlockLibrary& source);

 private:
  std::vector<std::unique_ptr<TXTileBlock>> blocks_;
  std::unique_ptr<TXTileBlock> nullBlock_;
  TXMaterialLibraryContainer container_;
};

}  // namespace engine
