// Tile seasons: for each ground tile, the tile block that stands for it in
// summer, autumn, winter and spring. A map stored under one season and
// loaded under another translates its tile indices through these entries.
#pragma once

#include <cstdint>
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

}  // namespace engine
