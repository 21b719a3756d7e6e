// Object collections: TXObjectItem and TXObjectCollection.
#include "content/objectcollection.h"

#include <algorithm>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/races.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXObjectItem

namespace {

// A copy of a class definition's content, slot by slot. (Assigning a
// definition rebuilds it from the source's template, which a class
// definition does not have: that would leave every slot at its defaults.)
void CopyDefinition(TXProperties& to, const TXProperties& from) {
  // Both definitions are indexed by the same slot number, so each property is assigned from its
  // counterpart. The target object itself stays in place, which keeps pointers handed out by
  // GetProperties usable.
  for (int i = 0; i < PropertySlotCount; ++i)
    to.GetProperty(TXPropertySlot(i))->Assign(from.GetProperty(TXPropertySlot(i)));
}

}  // namespace

TXObjectItem::TXObjectItem(TXObjectCollection* collection)
    : TCollectionItem(collection), properties_(std::make_unique<TXProperties>()) {
  // Without a collection, or with one that has no race, the definition gets no state-machine
  // library. The race is read once here, so a collection must know its race before it creates
  // items.
  TXRace* race = collection ? collection->GetRace() : nullptr;
  properties_->SetStateMachineLibrary(race ? race->GetStateMachineLibrary() : nullptr);
  if (collection) SetRaceName(collection->GetRaceName());
}

// Defined here because the header only forward-declares TXProperties, and destroying the owned
// definition needs the complete type.
TXObjectItem::~TXObjectItem() = default;

void TXObjectItem::Assign(const TPersistent* source) {
  const auto* item = dynamic_cast<const TXObjectItem*>(source);
  if (!item) {
    // A source of another class is left to the base class, and nothing in this item changes.
    TCollectionItem::Assign(source);
    return;
  }
  CopyDefinition(*properties_, *item->properties_);
  PropertiesFileName = item->PropertiesFileName;
  // The entry belongs to the library of the source's collection. It fits here when both
  // collections use the same library, which TXObjectCollection::Assign arranges by copying the
  // library first.
  libItem_ = item->libItem_;
}

std::string TXObjectItem::GetDisplayName() const {
  // An item at index 2 with priority 5 and base name Barracks shows as "2 - 5 - Barracks".
  return Format("%d - %d - %s", Index(), GetPriority(), GetBaseName());
}

// The unchecked cast holds because the constructor accepts only a TXObjectCollection as owner.
TXObjectCollection* TXObjectItem::GetObjectCollection() const { return static_cast<TXObjectCollection*>(Collection()); }

TXRace* TXObjectItem::GetRace() const { return GetObjectCollection() ? GetObjectCollection()->GetRace() : nullptr; }

ILODActorLibrary* TXObjectItem::GetLODActorLibrary() const {
  return GetObjectCollection() ? GetObjectCollection()->GetLODActorLibrary() : nullptr;
}

void TXObjectItem::SetProperties(const TXProperties* value) {
  // Only the definition is replaced; PropertiesFileName and the library entry already found stay
  // as they are.
  if (value && value != properties_.get()) CopyDefinition(*properties_, *value);
}

int32_t TXObjectItem::GetPriority() const { return properties_->MainProperty()->Priority; }
void TXObjectItem::SetPriority(int32_t value) { properties_->MainProperty()->Priority = value; }
std::string TXObjectItem::GetBaseName() const { return properties_->MainProperty()->BaseName; }
void TXObjectItem::SetBaseName(const std::string& value) { properties_->MainProperty()->BaseName = value; }
std::string TXObjectItem::GetRaceName() const { return properties_->MainProperty()->RaceName; }
void TXObjectItem::SetRaceName(const std::string& value) { properties_->MainProperty()->RaceName = value; }
std::string TXObjectItem::GetCategorieName() const { return properties_->StringProperty()->CategorieName; }
void TXObjectItem::SetCategorieName(const std::string& value) { properties_->StringProperty()->CategorieName = value; }
std::string TXObjectItem::GetLODActorName() const { return properties_->ActorProperty()->LODActorName; }

ILODActorLibItem* TXObjectItem::GetLODActorLibItem() {
  // Only a found entry is kept. Once kept, it is returned without looking at the actor name again,
  // until ClearLODActorLibItem drops it.
  if (!libItem_)
    if (ILODActorLibrary* library = GetLODActorLibrary()) libItem_ = library->FindLibItem(GetLODActorName());
  return libItem_;
}

TXLODActor* TXObjectItem::GetLODActorRequest() {
  ILODActorLibItem* entry = GetLODActorLibItem();
  if (!entry) return nullptr;
  entry->Request();
  return entry->GetLODActor();
}

TXLODActor* TXObjectItem::GetLODActor() {
  ILODActorLibItem* entry = GetLODActorLibItem();
  if (!entry) return nullptr;
  // Loading comes before the actor is fetched, unlike GetLODActorRequest, which only marks the
  // entry and may hand out an actor that is not loaded yet.
  entry->SetLODActorLoaded(true);
  return entry->GetLODActor();
}

std::string TXObjectItem::GetLODActorFileName() {
  ILODActorLibItem* entry = GetLODActorLibItem();
  return entry ? entry->GetLODActorFileName() : std::string();
}

bool TXObjectItem::GetLODActorLoaded() {
  ILODActorLibItem* entry = GetLODActorLibItem();
  return entry && entry->GetLODActorLoaded();
}

void TXObjectItem::SetLODActorLoaded(bool loaded) {
  if (ILODActorLibItem* entry = GetLODActorLibItem()) entry->SetLODActorLoaded(loaded);
}

// ---------------------------------------------------------------------------
// TXObjectCollection

TXObjectCollection::TXObjectCollection(ILODActorLibrary* library, TXRace* race)
    : TCollection([](TCollection* c) { return new TXObjectItem(static_cast<TXObjectCollection*>(c)); }),
      library_(library),
      race_(race) {}

TXObjectCollection::~TXObjectCollection() = default;

void TXObjectCollection::SetRace(TXRace* race) {
  race_ = race;
  // Without a race the name is empty, so passing nullptr blanks the race name in every definition.
  std::string name = GetRaceName();
  for (int i = 0; i < Count(); ++i) GetItem(i)->SetRaceName(name);
}

std::string TXObjectCollection::GetRaceName() const { return race_ ? race_->Name : std::string(); }

void TXObjectCollection::SetLODActorLibrary(ILODActorLibrary* library) {
  library_ = library;
  // The entries found so far belong to the previous library, so each item must look its actor up
  // again in the new one.
  for (int i = 0; i < Count(); ++i) GetItem(i)->ClearLODActorLibItem();
}

void TXObjectCollection::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TXObjectCollection*>(source)) {
    // Library and race are set before the base class copies the items, because the item
    // constructor asks its collection for the race.
    library_ = other->library_;
    race_ = other->race_;
    indexDirty_ = true;
  }
  TCollection::Assign(source);
}

TXObjectItem* TXObjectCollection::AddItem() { return static_cast<TXObjectItem*>(Add()); }

TXObjectItem* TXObjectCollection::GetItem(int index) const {
  // The cast relies on the factory given to the base constructor, which makes only TXObjectItem
  // objects. The range check also turns the -1 of IndexOfBaseName into nullptr for
  // FindItemByBaseName.
  return index >= 0 && index < Count() ? static_cast<TXObjectItem*>(Items(index)) : nullptr;
}

void TXObjectCollection::Update(TCollectionItem* item) {
  // A null item stands for a change to the collection as a whole; a notice about one item leaves
  // the index alone.
  if (!item) indexDirty_ = true;
}

int TXObjectCollection::IndexOfBaseName(std::string_view name) {
  if (name.empty()) return -1;
  if (indexDirty_) {
    nameIndex_.clear();
    nameIndex_.reserve(size_t(Count()));
    for (int i = 0; i < Count(); ++i) nameIndex_.emplace_back(LowerCase(GetItem(i)->GetBaseName()), i);
    // Pairs sort by name, then by index. Items Tank, Jeep, tank become (jeep,1), (tank,0),
    // (tank,2), so a search for TANK lands on index 0, the lowest of the equal names.
    std::sort(nameIndex_.begin(), nameIndex_.end());
    indexDirty_ = false;
  }
  std::string key = LowerCase(name);
  auto it =
      std::lower_bound(nameIndex_.begin(), nameIndex_.end(), key,
                       [](const std::pair<std::string, int>& entry, const std::string& k) { return entry.first < k; });
  // lower_bound gives the first name not less than the key, which may be a different name, so
  // equality is tested before the index is used.
  return it != nameIndex_.end() && it->first == key ? it->second : -1;
}

TXObjectItem* TXObjectCollection::FindItemByBaseName(std::string_view name) { return GetItem(IndexOfBaseName(name)); }

void TXObjectCollection::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  // Set before loading, since LoadFromStream puts FileName into the text it passes along with each
  // class-definition path.
  FileName = fileName;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite, true);
  LoadFromStream(stream.get());
}

void TXObjectCollection::LoadFromStream(TStream* stream) {
  if (!stream) return;
  indexDirty_ = true;
  // The old items go before the document is examined, so a document without "ObjectItems" leaves
  // the collection empty.
  Clear();
  TKRTParserEx document;
  document.LoadFromStream(stream);
  const TKRTParserStruct* section = document.GetSection(0);
  const TKRTParserStruct* items = section ? section->FindPath("ObjectItems") : nullptr;
  if (!items) return;
  for (const TKRTParserStruct* child : items->Children()) {
    const TKRTParserStruct* file = child->FindPath("PropertiesFileName");
    // A child without the key makes no item, so later items move up: if the second of three
    // children lacks it, the third becomes index 1.
    if (!file) continue;
    TXObjectItem* item = AddItem();
    // A key without a value still makes an item, with an empty file name.
    item->PropertiesFileName = file->HasValue() ? file->Value : std::string();
    // Kept as written; a name that would leave the game folder loads nothing.
    item->GetProperties()->LoadFromFile(
        DataTreeFileName(item->PropertiesFileName, "The object collection " + FileName));
  }
}

void TXObjectCollection::UnloadAllActors() {
  // This goes through the library entry, so an actor named by several items, or by another
  // collection on the same library, is unloaded for all of them.
  for (int i = 0; i < Count(); ++i) GetItem(i)->SetLODActorLoaded(false);
}

}  // namespace engine
