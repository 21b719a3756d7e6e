// Tile seasons: for each ground tile, the tile block that stands for it in
// summer, autumn, winter and spring. A map stored under one season and
// loaded under another translates its tile indices through these entries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "content/tiles/seasons.h"

namespace engine {

class TKRTParserStruct;

class TXTileSeason : public TObject {
 public:
  ENGINE_CLASS(TXTileSeason)
  std::string TexName;  // the key: a tile block name
  std::string Summer, Autumn, Winter, Spring;

  // The keys "TexName", "Summer", "Autumn", "Winter", "Spring" (each ''
  // when absent); nothing for nullptr.
  void LoadFromNode(const TKRTParserStruct* node);
  // The block name for the season; '' for a value outside the seasons.
  std::string GetSeasonTexName(TXSeasonType season) const;
};

class TXTileSeasonLibrary : public TObject {
 public:
  ENGINE_CLASS(TXTileSeasonLibrary)
  int32_t Count() const { return int32_t(items_.size()); }
  const std::string& FileName() const { return fileName_; }

  // A new empty entry, appended.
  TXTileSeason* Add();
  // nullptr outside 0..Count-1.
  TXTileSeason* GetItem(int32_t index) const;
  // Ignored outside 0..Count-1.
  void Delete(int32_t index);
  void Clear();
  // The last entry whose TexName equals name ignoring case; nullptr.
  TXTileSeason* FindTileSeason(const std::string& name) const;
  // Appends the file's entries and remembers its name; a missing file
  // changes nothing.
  void LoadFromFile(const std::string& fileName);
  // Appends one entry per section; nothing for nullptr.
  void LoadFromStream(TStream* stream);

 private:
  std::vector<std::unique_ptr<TXTileSeason>> items_;
  std::string fileName_;
};

// Stored tile indices (a byte each) of a ground kept under one season's
// terrain set, as indices of another season's set: the native set's block at
// the index, the library's entry for its name, the entry's name for the
// season and that name's slot in the current set; the index itself where a
// step finds nothing or the slot is above 255. Each index is worked out once,
// on first sight, and answered from a table after that, so translating a
// whole map costs a table lookup a cell. The sets and the library are not to
// change while a translation is kept.
class TXTileSeasonTranslation {
 public:
  // The name of the block the native set keeps at index (its fallback block
  // outside its slots); nullptr when it has none.
  using NativeBlockName = std::function<const std::string*(uint8_t index)>;
  // The current set's slot of the block named name; negative when none.
  using CurrentSlot = std::function<int32_t(const std::string& name)>;

  TXTileSeasonTranslation(const TXTileSeasonLibrary& library, TXSeasonType season, NativeBlockName nativeName,
                          CurrentSlot currentSlot);

  uint8_t Translate(uint8_t index) {
    if (!known_[index]) Learn(index);
    return table_[index];
  }

 private:
  void Learn(uint8_t index);

  const TXTileSeasonLibrary& library_;
  TXSeasonType season_;
  NativeBlockName nativeName_;
  CurrentSlot currentSlot_;
  std::array<uint8_t, 256> table_{};
  std::array<bool, 256> known_{};
};

}  // namespace engine
