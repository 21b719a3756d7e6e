/*
 * Keeps the climates that choose the ground's terrain set for each season, and moves them in and
 * out of files. The library parses a text document into season sets, resolving terrain set names
 * to pointers through the terrain set library, so that library should be given before loading. A
 * single set also saves its name and current season as a fixed-size record. Lookups that fail fall
 * back to a shared null set, which exists once a terrain set library has been given.
 */
#include "content/tiles/seasons.h"

#include <algorithm>
#include <cstring>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXSeasonType

std::string SeasonTypeToName(TXSeasonType season) { return std::string(EnumToName(season)); }

TXSeasonType SeasonTypeFromName(const std::string& name) { return EnumFromName(name, TXSeasonType::stSummer); }

namespace {
// The enum is a byte and can hold values up to 255, so this guards the indexing of terrainSets_.
bool IsSeason(TXSeasonType season) { return unsigned(season) < unsigned(SeasonTypeCount); }
}  // namespace

// ---------------------------------------------------------------------------
// TXSeasonSet

TXSeasonSet::TXSeasonSet() { UpdateTextureMatrix(); }

IXTerrainSet* TXSeasonSet::GetTerrainSet(TXSeasonType season) const {
  return IsSeason(season) ? terrainSets_[size_t(season)] : nullptr;
}

void TXSeasonSet::SetTerrainSet(TXSeasonType season, IXTerrainSet* set) {
  if (IsSeason(season)) terrainSets_[size_t(season)] = set;
}

void TXSeasonSet::ClearTerrainSets() { terrainSets_.fill(nullptr); }

void TXSeasonSet::SetDefaultIndex(TXSeasonType season) {
  if (season == defaultIndex_ || !IsSeason(season)) return;
  // Without a library there are no blocks to free, and the season still changes.
  if (terrainSetLibrary_) terrainSetLibrary_->ClearBuiltBlocks();
  defaultIndex_ = season;
}

// Call this after changing TextureScale or TextureOffset, as the matrix does not follow them by
// itself. Scale 2 with offset 0.5 takes 1 to 2.5.
void TXSeasonSet::UpdateTextureMatrix() {
  identity_ = TextureOffset.x == 0 && TextureOffset.y == 0 && TextureOffset.z == 0 && TextureScale.x == 1 &&
              TextureScale.y == 1 && TextureScale.z == 1;
  matrix_ = identity_ ? IdentityMat4f : Mat4fMakeScaleTranslation(TextureScale.xyz(), TextureOffset.xyz());
}

void TXSeasonSet::WriteToStream(TStream* stream) const {
  if (!stream) return;
  uint8_t record[SeasonSetRecordSize] = {};
  // The length has to fit one byte: a name of 300 characters keeps its first 255, filling bytes 1
  // to 255 just short of the season at 256.
  size_t length = std::min<size_t>(SetName.size(), 255);
  record[0] = uint8_t(length);
  std::memcpy(record + 1, SetName.data(), length);
  record[256] = uint8_t(defaultIndex_);
  stream->WriteBuffer(record, SeasonSetRecordSize);
}

void TXSeasonSet::ReadFromStream(TStream* stream) {
  if (!stream || !terrainSetLibrary_) return;
  uint8_t record[SeasonSetRecordSize];
  stream->ReadBuffer(record, SeasonSetRecordSize);
  // The season byte picks one of the four terrain sets.
  if (record[256] >= SeasonTypeCount) throw EReadError("Season set record: season byte out of range");
  // Terrain sets are not part of the record, so all four seasons are empty until they are set
  // again.
  ClearTerrainSets();
  SetName.assign(reinterpret_cast<const char*>(record + 1), record[0]);
  SetDefaultIndex(TXSeasonType(record[256]));
}

// ---------------------------------------------------------------------------
// TXSeasonSetLibrary

TXSeasonSetLibrary::~TXSeasonSetLibrary() { Clear(); }

// Only the list is emptied; owned_ still holds the sets, so pointers to them stay valid.
void TXSeasonSetLibrary::Clear() { sets_.clear(); }

void TXSeasonSetLibrary::SetTerrainSetLibrary(IXTerrainSetLibrary* library) {
  terrainSetLibrary_ = library;
  if (nullSet_) return;
  nullSet_ = std::make_unique<TXSeasonSet>();
  nullSet_->SetTerrainSetLibrary(library);
  nullSet_->SeasonSetLibrary = this;
}

bool TXSeasonSetLibrary::SetDefaultIndex(int32_t index) {
  bool valid = index >= 0 && index < Count();
  // A stored -1 makes GetCurrentSeasonSet return the null set.
  defaultIndex_ = valid ? index : -1;
  return valid;
}

TXSeasonSet* TXSeasonSetLibrary::GetSet(int32_t index) const {
  return index >= 0 && index < Count() ? sets_[size_t(index)] : nullSet_.get();
}

int32_t TXSeasonSetLibrary::IndexOfSet(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (sets_[size_t(i)]->SetName == name) return i;
  return -1;
}

TXSeasonSet* TXSeasonSetLibrary::FindSet(const std::string& name) const {
  for (size_t i = sets_.size(); i-- > 0;)
    if (sets_[i]->SetName == name) return sets_[i];
  return nullSet_.get();
}

void TXSeasonSetLibrary::LoadFromFile(const std::string& fileName) {
  // A missing file gives no stream, which the opener logs.
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream.get());
}

void TXSeasonSetLibrary::LoadFromStream(TStream* stream) {
  if (!stream) return;
  // The old sets go before parsing, so a document that fails to parse leaves the list empty.
  Clear();
  TKRTParserEx document;
  if (!document.LoadFromStream(stream)) return;
  for (const TKRTParserStruct* section : document.Sections()) {
    if (!section->FindPath("Name")) continue;
    std::string name = section->ReadString("Name", "");
    // The first section of a name wins; later ones are skipped.
    if (IndexOfSet(name) >= 0) continue;
    owned_.push_back(std::make_unique<TXSeasonSet>());
    TXSeasonSet* set = owned_.back().get();
    set->SetName = name;
    // Set before the season is read, because SetDefaultIndex frees built blocks through this
    // pointer.
    set->SetTerrainSetLibrary(terrainSetLibrary_);
    set->SeasonSetLibrary = this;
    sets_.push_back(set);
    if (const TKRTParserStruct* node = section->FindPath("Default"))
      set->SetDefaultIndex(SeasonTypeFromName(node->HasValue() ? node->Value : std::string()));
    section->ReadVector("TextureOffset", {0, 0, 0, 0}, set->TextureOffset, 4);
    section->ReadVector("TextureScale", {1, 1, 1, 0}, set->TextureScale, 4);
    set->UpdateTextureMatrix();
    set->CoverDisabled = section->ReadBoolean("CoverDisabled", false);
    const TKRTParserStruct* seasons = section->FindPath("seasons");
    if (!seasons || !terrainSetLibrary_) continue;
    for (const TKRTParserStruct* child : seasons->Children()) {
      std::string value = child->HasValue() ? child->Value : std::string();
      // "NULL" leaves the season without a terrain set, while an unknown name gets the default
      // one. A child whose name is no season counts as summer.
      if (SameText(value, "NULL")) continue;
      IXTerrainSet* terrainSet = terrainSetLibrary_->FindTerrainSetByName(value);
      set->SetTerrainSet(SeasonTypeFromName(child->Name),
                         terrainSet ? terrainSet : terrainSetLibrary_->DefaultTerrainSet());
    }
  }
}

}  // namespace engine
