// Tile and angle collision tags: lookups and the tag files.
#include "content/properties/collisiontags.h"

#include <memory>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "content/properties/propertyio.h"

namespace engine {

using propertyio::ReadPresent;
using propertyio::WriteKey;

namespace {

// The sections of a tag file, or nullptr when the stream holds no document.
std::unique_ptr<TKRTParserEx> ReadTagDocument(TStream* stream) {
  // The caller owns the document and must keep it alive while it walks the sections, which belong
  // to it.
  if (!stream) return nullptr;
  auto doc = std::make_unique<TKRTParserEx>();
  if (!doc->LoadFromStream(stream)) return nullptr;
  return doc;
}

// A missing file gives nullptr instead of an open error, which lets both LoadFromFile methods
// treat a tag file as optional. The share mode lets others keep the file open meanwhile.
std::unique_ptr<TStream> OpenTagFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return nullptr;
  return CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

void TXTileCollisionTag::Assign(const TPersistent* source) {
  // The cast gives nullptr for a null source or another class, and the item then stays as it is.
  if (const auto* other = dynamic_cast<const TXTileCollisionTag*>(source)) {
    TileBlock = other->TileBlock;
    Tag = other->Tag;
  }
}

void TXAngleCollisionTag::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TXAngleCollisionTag*>(source)) {
    StartAngle = other->StartAngle;
    EndAngle = other->EndAngle;
    Tag = other->Tag;
  }
}

// ---------------------------------------------------------------------------
// TXTileCollisionTagCollection

TXTileCollisionTagCollection::TXTileCollisionTagCollection()
    : TCollection([](TCollection* c) -> TCollectionItem* { return new TXTileCollisionTag(c); }) {}

// The cast relies on the factory passed to the constructor, which creates TXTileCollisionTag
// items.
TXTileCollisionTag* TXTileCollisionTagCollection::Add() { return static_cast<TXTileCollisionTag*>(TCollection::Add()); }

// The first matching item wins, so order matters when a name occurs twice. The result 0 stands
// both for no match and for an item whose Tag is 0.
int32_t TXTileCollisionTagCollection::GetTileTag(std::string_view tileBlockName) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const auto* item = static_cast<const TXTileCollisionTag*>(Items(i));
    if (SameText(item->TileBlock, tileBlockName)) return item->Tag;
  }
  return 0;
}

void TXTileCollisionTagCollection::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = OpenTagFile(fileName);
  if (!stream) return;
  LoadFromStream(stream.get());
  // Reached only when the file could be opened; a missing file keeps the former name and items.
  FileName = fileName;
}

void TXTileCollisionTagCollection::LoadFromStream(TStream* stream) {
  std::unique_ptr<TKRTParserEx> doc = ReadTagDocument(stream);
  if (!doc) return;
  // Sections are appended after the items already present, which therefore take precedence in
  // GetTileTag. A section without either key still adds an item.
  for (const TKRTParserStruct* section : doc->Sections()) {
    TXTileCollisionTag* item = Add();
    ReadPresent(*section, "TileBlock", item->TileBlock);
    ReadPresent(*section, "Tag", item->Tag);
  }
}

// ---------------------------------------------------------------------------
// TXAngleCollisionTagCollection

TXAngleCollisionTagCollection::TXAngleCollisionTagCollection()
    : TCollection([](TCollection* c) -> TCollectionItem* { return new TXAngleCollisionTag(c); }) {}

TXAngleCollisionTag* TXAngleCollisionTagCollection::Add() {
  return static_cast<TXAngleCollisionTag*>(TCollection::Add());
}

void TXAngleCollisionTagCollection::DeleteTag(int32_t index) {
  if (index >= 0 && index < Count()) Delete(index);
}

// Checks the index itself, so callers may pass any value but must expect nullptr. The loops in
// this class stay within the count and use the result directly.
TXAngleCollisionTag* TXAngleCollisionTagCollection::GetAngleTagItem(int32_t index) const {
  return index >= 0 && index < Count() ? static_cast<TXAngleCollisionTag*>(Items(index)) : nullptr;
}

bool TXAngleCollisionTagCollection::HasTag(int32_t tag) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetAngleTagItem(i)->Tag == tag) return true;
  return false;
}

// Both ends belong to the range and the first match wins: with 0 to 45 tagged 1 and 45 to 90
// tagged 2, the angle 45 gives 1. The angle is compared as given, without wrapping, so StartAngle
// must not exceed EndAngle; a range from 350 to 10 matches nothing.
int32_t TXAngleCollisionTagCollection::GetAngleTag(float angle) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TXAngleCollisionTag* item = GetAngleTagItem(i);
    if (item->StartAngle <= angle && angle <= item->EndAngle) return item->Tag;
  }
  return 0;
}

void TXAngleCollisionTagCollection::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = OpenTagFile(fileName);
  if (!stream) return;
  LoadFromStream(stream.get());
  FileName = fileName;
}

void TXAngleCollisionTagCollection::LoadFromStream(TStream* stream) {
  std::unique_ptr<TKRTParserEx> doc = ReadTagDocument(stream);
  if (!doc) return;
  // One item per section, in file order, which is also the order GetAngleTag searches.
  for (const TKRTParserStruct* section : doc->Sections()) {
    TXAngleCollisionTag* item = Add();
    ReadPresent(*section, "StartAngle", item->StartAngle);
    ReadPresent(*section, "EndAngle", item->EndAngle);
    ReadPresent(*section, "Tag", item->Tag);
  }
}

bool TXAngleCollisionTagCollection::SaveToFile(const std::string& fileName) const {
  // fmCreate empties an existing file on opening, so its former contents are gone even when the
  // write then fails.
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
  return stream && SaveToStream(stream.get());
}

// Builds the whole document in memory first, one section per item with the keys LoadFromStream
// reads, and touches the stream only at the end.
bool TXAngleCollisionTagCollection::SaveToStream(TStream* stream) const {
  if (!stream) return false;
  TKRTParserEx doc;
  for (int32_t i = 0; i < Count(); ++i) {
    const TXAngleCollisionTag* item = GetAngleTagItem(i);
    TKRTParserStruct* section = doc.AddSection();
    WriteKey(*section, "StartAngle", item->StartAngle);
    WriteKey(*section, "EndAngle", item->EndAngle);
    WriteKey(*section, "Tag", item->Tag);
  }
  // A stream error is logged and turned into false, so callers must check the result; bytes
  // written before the error stay in the stream.
  try {
    return doc.SaveToStream(stream);
  } catch (const EStreamError& e) {
    LogError("Angle collision tags not written : " + e.Message());
    return false;
  }
}

}  // namespace engine
