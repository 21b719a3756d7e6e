// Pattern frequencies, castle schemes and scheme marks: their tree forms.
//
// Sections:
//   TXPatternFreq / TXBridgePatternFreq and their lists
//   TXCastleScheme / TXCastleSchemeList / TXCastleSchemesItem / collection
//   TXSchemeTowerList / TXSchemeDonjonList
#include "content/mapgendata.h"

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/properties/propertyio.h"

namespace engine {

using propertyio::ReadOrDefault;
using propertyio::ReadPresent;
using propertyio::WriteKey;

// ---------------------------------------------------------------------------
// TXPatternFreq / TXBridgePatternFreq and their lists

void TXPatternFreq::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  ReadPresent(*node, "Pattern", Pattern);
  ReadPresent(*node, "Frequency", Frequency);
}

void TXPatternFreq::SaveToNode(TKRTParserStruct* node) const {
  if (!node) return;
  WriteKey(*node, "Pattern", Pattern);
  WriteKey(*node, "Frequency", Frequency);
}

void TXBridgePatternFreq::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  // The base class reads the keys both kinds share; an absent Size keeps its value just as they
  // do.
  TXPatternFreq::LoadFromNode(node);
  ReadPresent(*node, "Size", Size);
}

void TXBridgePatternFreq::SaveToNode(TKRTParserStruct* node) const {
  if (!node) return;
  TXPatternFreq::SaveToNode(node);
  WriteKey(*node, "Size", Size);
}

TXPatternFreq* TXPatternFreqs::Add() {
  // NewItem is virtual, so a TXBridgePatternFreqs gets bridge candidates here, which the
  // static_cast in its own Add relies on. The release hands the object to the list, which frees it
  // in Clear.
  TXPatternFreq* item = NewItem().release();
  TPersistentObjectList::Add(item);
  return item;
}

void TXPatternFreqs::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  Clear();
  // LoadFromNode is virtual too, so this loop also reads Size for the candidates of a bridge list.
  for (const TKRTParserStruct* child : node->Children()) Add()->LoadFromNode(child);
}

// ---------------------------------------------------------------------------
// Castle schemes

void TXCastleScheme::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  ReadOrDefault(*node, "FileName", FileName, std::string());
  // The key "Pattern" fills PatternName. The Pattern pointer is not touched and stays null in a
  // scheme fresh from Add until its user resolves it.
  ReadOrDefault(*node, "Pattern", PatternName, std::string());
  ReadOrDefault(*node, "Green", Green, 0);
  ReadOrDefault(*node, "PlateauHeight", PlateauHeight, 0.0f);
}

TXCastleScheme* TXCastleSchemeList::Add() {
  auto* scheme = new TXCastleScheme;
  TPersistentObjectList::Add(scheme);
  return scheme;
}

void TXCastleSchemeList::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  // Frees the old schemes, so pointers to them end here; a node without children leaves the list
  // empty.
  Clear();
  for (const TKRTParserStruct* child : node->Children()) Add()->LoadFromNode(child);
}

// The list is made together with the item, so CastleSchemeList always has an object to refer to.
TXCastleSchemesItem::TXCastleSchemesItem(TCollection* collection)
    : TCollectionItem(collection), schemes_(std::make_unique<TXCastleSchemeList>()) {}

void TXCastleSchemesItem::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  ReadPresent(*node, "Name", Name);
  schemes_->LoadFromNode(node->FindPath("Schemes"));
}

// The casts in Add and GetItem hold because this factory makes nothing but TXCastleSchemesItem
// objects.
TXCastleSchemesCollection::TXCastleSchemesCollection()
    : TCollection([](TCollection* c) -> TCollectionItem* { return new TXCastleSchemesItem(c); }) {}

TXCastleSchemesItem* TXCastleSchemesCollection::Add() { return static_cast<TXCastleSchemesItem*>(TCollection::Add()); }

TXCastleSchemesItem* TXCastleSchemesCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? static_cast<TXCastleSchemesItem*>(Items(index)) : nullptr;
}

TXCastleSchemesItem* TXCastleSchemesCollection::FindItem(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->Name == name) return GetItem(i);
  return nullptr;
}

void TXCastleSchemesCollection::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream.get());
}

void TXCastleSchemesCollection::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx doc;
  // The checks stand before Clear, so an unreadable document, one without sections or one lacking
  // the node keeps the current items. A node that is present but has no children does empty the
  // collection.
  if (!doc.LoadFromStream(stream) || doc.SectionCount() == 0) return;
  const TKRTParserStruct* lists = doc.GetSection(0)->FindPath("CastleSchemeLists");
  if (!lists) return;
  // No return may come between BeginUpdate and EndUpdate, or the collection would be left in its
  // updating state.
  BeginUpdate();
  Clear();
  for (const TKRTParserStruct* child : lists->Children()) Add()->LoadFromNode(child);
  EndUpdate();
}

// ---------------------------------------------------------------------------
// TXSchemeTowerList / TXSchemeDonjonList

TXSchemeTower* TXSchemeTowerList::Add() {
  auto* tower = new TXSchemeTower;
  // The list owns the tower from here on; the returned pointer ends when the list is cleared or
  // destroyed.
  TPersistentObjectList::Add(tower);
  return tower;
}

TXSchemeDonjon* TXSchemeDonjonList::Add() {
  auto* donjon = new TXSchemeDonjon;
  TPersistentObjectList::Add(donjon);
  return donjon;
}

}  // namespace engine
