/*
 * Keeps a list of tile season entries read from parser files and uses it to turn tile indices of
 * one terrain set into those of another. LoadFromStream makes an entry from each section, and
 * FindTileSeason finds one by its block name. TXTileSeasonTranslation::Learn chains its two
 * callbacks around that search and stores the answer for one index in a table that Translate
 * reads.
 */
#include "content/tiles/tileseasons.h"

#include <utility>

#include "base/files/fileio.h"
#include "base/files/tree.h"

namespace engine {

void TXTileSeason::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  TexName = node->ReadString("TexName", "");
  Summer = node->ReadString("Summer", "");
  Autumn = node->ReadString("Autumn", "");
  Winter = node->ReadString("Winter", "");
  Spring = node->ReadString("Spring", "");
}

std::string TXTileSeason::GetSeasonTexName(TXSeasonType season) const {
  switch (season) {
    case TXSeasonType::stSummer:
      return Summer;
    case TXSeasonType::stAutumn:
      return Autumn;
    case TXSeasonType::stWinter:
      return Winter;
    case TXSeasonType::stSpring:
      return Spring;
  }
  return std::string();
}

TXTileSeason* TXTileSeasonLibrary::Add() {
  // The list owns the entry. The returned pointer survives later additions, since only the
  // unique_ptrs move, and ends with Delete or Clear.
  items_.push_back(std::make_unique<TXTileSeason>());
  return items_.back().get();
}

TXTileSeason* TXTileSeasonLibrary::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

void TXTileSeasonLibrary::Delete(int32_t index) {
  // Entries after the deleted one move down by one index.
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void TXTileSeasonLibrary::Clear() {
  while (!items_.empty()) items_.pop_back();
}

TXTileSeason* TXTileSeasonLibrary::FindTileSeason(const std::string& name) const {
  // Searching from the end lets later entries override earlier ones: when two loaded files both
  // describe "Grass", the second file's entry answers.
  for (size_t i = items_.size(); i-- > 0;)
    if (SameText(items_[i]->TexName, name)) return items_[i].get();
  return nullptr;
}

void TXTileSeasonLibrary::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream.get());
  // Set only after the stream was read, so an exception on the way keeps the earlier name. With
  // several files the last one is remembered.
  fileName_ = fileName;
}

void TXTileSeasonLibrary::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  document.LoadFromStream(stream);
  for (const TKRTParserStruct* section : document.Sections()) Add()->LoadFromNode(section);
}

// The library is kept by reference and must outlive the translation. Either callback may be empty;
// Learn then leaves the index as it is.
TXTileSeasonTranslation::TXTileSeasonTranslation(const TXTileSeasonLibrary& library, TXSeasonType season,
                                                 NativeBlockName nativeName, CurrentSlot currentSlot)
    : library_(library), season_(season), nativeName_(std::move(nativeName)), currentSlot_(std::move(currentSlot)) {}

void TXTileSeasonTranslation::Learn(uint8_t index) {
  // The index is its own answer until every step succeeds. For example, index 7 named "Grass",
  // with the winter name "Snow" in slot 12, gives 12; with no slot for "Snow" it stays 7.
  uint8_t answer = index;
  if (const std::string* name = nativeName_ ? nativeName_(index) : nullptr)
    if (const TXTileSeason* entry = library_.FindTileSeason(*name)) {
      const int32_t slot = currentSlot_ ? currentSlot_(entry->GetSeasonTexName(season_)) : -1;
      // A slot must fit the byte: 256 would wrap to 0 and name a wrong tile.
      if (slot >= 0 && slot < 256) answer = uint8_t(slot);
    }
  table_[index] = answer;
  // Set after a failed search too, so it is not repeated. The table alone cannot tell, since 0 is
  // also a valid answer.
  known_[index] = true;
}

}  // namespace engine
