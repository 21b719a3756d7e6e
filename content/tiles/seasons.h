// Season sets: named climates. For each of the four seasons a season set
// names the terrain set the ground uses then; it carries the current
// season, a texture offset and scale for the ground textures and a switch
// that turns terrain cover off. The map holds one season set and writes it
// into the map file as a 257-byte record.
//
// Terrain sets and their library belong to the terrain layer, above this
// one: season sets see them through IXTerrainSet and IXTerrainSetLibrary,
// which the terrain layer's classes implement.
//
// Sections:
//   TXSeasonType          the seasons, stored by name
//   IXTerrainSet, IXTerrainSetLibrary   what season sets need of the terrain layer
//   TXSeasonSet           one climate and its map record
//   TXSeasonSetLibrary    the season set file; the null set
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXSeasonType

enum class TXSeasonType : uint8_t { stSummer, stAutumn, stWinter, stSpring };
inline constexpr int SeasonTypeCount = 4;
ENGINE_ENUM_NAMES(TXSeasonType, 4, "Summer", "Autumn", "Winter", "Spring")

std::string SeasonTypeToName(TXSeasonType season);
// Ignoring case; stSummer for any other text.
TXSeasonType SeasonTypeFromName(const std::string& name);

// ---------------------------------------------------------------------------
// IXTerrainSet, IXTerrainSetLibrary

// A terrain set (the tile blocks, cliffs and materials of the ground).
class IXTerrainSet {
 public:
  virtual const std::string& TerrainSetName() const = 0;

 protected:
  ~IXTerrainSet() = default;
};

// The terrain set library as season sets use it.
class IXTerrainSetLibrary {
 public:
  // The set whose name equals name exactly (case counts); nullptr when none.
  virtual IXTerrainSet* FindTerrainSetByName(const std::string& name) = 0;
  // The library's default set.
  virtual IXTerrainSet* DefaultTerrainSet() = 0;
  // Frees the cliff block instances built for every set (its cliff block
  // set library's ClearBuiltBlocks).
  virtual void ClearBuiltBlocks() = 0;

 protected:
  ~IXTerrainSetLibrary() = default;
};

// ---------------------------------------------------------------------------
// TXSeasonSet

class TXSeasonSetLibrary;

// The byte size of the map record: the name as a short string in 256
// bytes, then the season byte.
inline constexpr int SeasonSetRecordSize = 257;

class TXSeasonSet : public TObject {
 public:
  ENGINE_CLASS(TXSeasonSet)
  TXSeasonSet();

  std::string SetName;
  TXSeasonSetLibrary* SeasonSetLibrary = nullptr;  // the owning library; not owned
  bool CoverDisabled = false;

  // nullptr for no set or a value outside the seasons.
  IXTerrainSet* GetTerrainSet(TXSeasonType season) const;
  void SetTerrainSet(TXSeasonType season, IXTerrainSet* set);
  // The set of the current season.
  IXTerrainSet* GetCurrentTerrainSet() const { return GetTerrainSet(defaultIndex_); }
  IXTerrainSet* DefaultSeason() const { return GetCurrentTerrainSet(); }
  void ClearTerrainSets();

  TXSeasonType DefaultIndex() const { return defaultIndex_; }
  // Nothing when equal (or outside the seasons); else the terrain set
  // library frees its built cliff blocks and the season changes.
  void SetDefaultIndex(TXSeasonType season);
  IXTerrainSetLibrary* TerrainSetLibrary() const { return terrainSetLibrary_; }
  void SetTerrainSetLibrary(IXTerrainSetLibrary* library) { terrainSetLibrary_ = library; }

  // Ground texture offset and scale; UpdateTextureMatrix makes the matrix.
  TVector4f TextureScale{1, 1, 1, 0};
  TVector4f TextureOffset{0, 0, 0, 0};
  // Identity when offset x, y, z are 0 and scale x, y, z are 1 (w does not
  // count); else the scale on the diagonal and the offset as translation.
  void UpdateTextureMatrix();
  bool TextureMatrixIsIdentity() const { return identity_; }
  const TMat4f& TextureMatrix() const { return matrix_; }

  // The map record: SetName as a length byte (at most 255) and its
  // characters, zero padding to 256 bytes, then the season byte. Reading
  // does nothing without a terrain set library; it reads the whole record
  // before anything changes, and a short record or a season byte above 3
  // raises EReadError. Reading drops the terrain sets. Nothing for nullptr.
  void WriteToStream(TStream* stream) const;
  void ReadFromStream(TStream* stream);

 private:
  std::array<IXTerrainSet*, SeasonTypeCount> terrainSets_{};  // not owned: the terrain layer's
  TXSeasonType defaultIndex_ = TXSeasonType::stSummer;
  IXTerrainSetLibrary* terrainSetLibrary_ = nullptr;  // not owned
  TMat4f matrix_{};
  bool identity_ = true;
};

// ---------------------------------------------------------------------------
// TXSeasonSetLibrary

class TXSeasonSetLibrary : public TObject {
 public:
  ENGINE_CLASS(TXSeasonSetLibrary)
  TXSeasonSetLibrary() = default;
  ~TXSeasonSetLibrary() override;

  int32_t Count() const { return int32_t(sets_.size()); }
  // Empties the list. The sets it held stay alive until the library is
  // freed: a map may still hold one.
  void Clear();

  IXTerrainSetLibrary* TerrainSetLibrary() const { return terrainSetLibrary_; }
  // Stores library; the first call also makes the NULLSet.
  void SetTerrainSetLibrary(IXTerrainSetLibrary* library);
  // A season set without terrain sets; nullptr until a terrain set library
  // is given.
  TXSeasonSet* NULLSet() const { return nullSet_.get(); }

  int32_t DefaultIndex() const { return defaultIndex_; }
  // Stores index, or -1 when it is outside 0..Count-1; answers whether it
  // was inside.
  bool SetDefaultIndex(int32_t index);
  // The set at index; NULLSet outside 0..Count-1.
  TXSeasonSet* GetSet(int32_t index) const;
  TXSeasonSet* GetCurrentSeasonSet() const { return GetSet(defaultIndex_); }
  TXSeasonSet* DefaultSet() const { return GetCurrentSeasonSet(); }
  // The first set of exactly that name; -1.
  int32_t IndexOfSet(const std::string& name) const;
  // The last set of exactly that name; NULLSet when none.
  TXSeasonSet* FindSet(const std::string& name) const;

  // The season set file; a missing file changes nothing.
  void LoadFromFile(const std::string& fileName);
  // Replaces the sets (nothing for nullptr). DefaultIndex stays.
  void LoadFromStream(TStream* stream);

 private:
  std::vector<TXSeasonSet*> sets_;                   // the listed sets; owned through owned_
  std::vector<std::unique_ptr<TXSeasonSet>> owned_;  // every set ever made, listed or not
  std::unique_ptr<TXSeasonSet> nullSet_;
  IXTerrainSetLibrary* terrainSetLibrary_ = nullptr;  // not owned
  int32_t defaultIndex_ = 0;
};

}  // namespace engine
