// Collision tags: the integer tags the world cell grid gives a cell from
// its ground. A tile collision tag names a tile block; an angle collision
// tag covers a range of slope angles (degrees between the ground normal and
// the vertical). The resource configuration owns one collection of each.
//
// Files are structured trees with one section per item: "TileBlock" and
// "Tag", or "StartAngle", "EndAngle" and "Tag". Loading appends; a missing
// key leaves the item's default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/classes/classes.h"

namespace engine {

class TXTileCollisionTag : public TCollectionItem {
 public:
  ENGINE_CLASS(TXTileCollisionTag)
  explicit TXTileCollisionTag(TCollection* collection) : TCollectionItem(collection) {}

  std::string TileBlock;
  int32_t Tag = 0;

  // From another tile tag: its fields; any other source is ignored.
  void Assign(const TPersistent* source) override;
};

class TXAngleCollisionTag : public TCollectionItem {
 public:
  ENGINE_CLASS(TXAngleCollisionTag)
  explicit TXAngleCollisionTag(TCollection* collection) : TCollectionItem(collection) {}

  float StartAngle = 0;
  float EndAngle = 0;
  int32_t Tag = 0;

  // From another angle tag: its fields; any other source is ignored.
  void Assign(const TPersistent* source) override;
};

class TXTileCollisionTagCollection : public TCollection {
 public:
  ENGINE_CLASS(TXTileCollisionTagCollection)
  TXTileCollisionTagCollection();

  std::string FileName;  // the file last loaded

  TXTileCollisionTag* Add();
  // The Tag of the first item whose TileBlock equals the name ignoring
  // ASCII case; 0 when none.
  int32_t GetTileTag(std::string_view tileBlockName) const;
  // Appends the file's items and remembers its name; nothing when the file
  // does not exist.
  void LoadFromFile(const std::string& fileName);
  // Appends one item per section.
  void LoadFromStream(TStream* stream);
};

class TXAngleCollisionTagCollection : public TCollection {
 public:
  ENGINE_CLASS(TXAngleCollisionTagCollection)
  TXAngleCollisionTagCollection();

  std::string FileName;  // the file last loaded

  TXAngleCollisionTag* Add();
  // Ignored outside 0..Count-1.
  void DeleteTag(int32_t index);
  // nullptr outside 0..Count-1.
  TXAngleCollisionTag* GetAngleTagItem(int32_t index) const;
  // Some item carries tag.
  bool HasTag(int32_t tag) const;
  // The Tag of the first item with StartAngle <= angle <= EndAngle; 0 when
  // none.
  int32_t GetAngleTag(float angle) const;

  // Appends the file's items and remembers its name; nothing when the file
  // does not exist.
  void LoadFromFile(const std::string& fileName);
  // Appends one item per section.
  void LoadFromStream(TStream* stream);
  // One section per item, in order, in the text form; FileName is not
  // changed. False when the file could not be written.
  bool SaveToFile(const std::string& fileName) const;
  bool SaveToStream(TStream* stream) const;
};

}  // namespace engine
