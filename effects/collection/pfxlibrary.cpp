/*
 * Keeps named effect templates and stamps them onto scene objects. Each library entry owns one
 * preset effect per family and refers to its manager by name only, so the manager is looked up
 * afresh in the library's collection at every use. CreateEffect finds an entry by name,
 * CreateEffectOn lets the type of the manager found choose the effect class to get or make on the
 * object, and ApplyTemplate binds that effect and copies the matching preset in. Without a
 * collection, or with a name that finds no manager, no effect comes out. Streams and Assign
 * rebuild the entries from scratch.
 */
#include "effects/collection/pfxlibrary.h"

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "effects/atmosphere/atmospherefx.h"
#include "effects/collection/pfxcollection.h"
#include "effects/fire/fire.h"
#include "effects/fountain/fountain.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/source.h"
#include "effects/spritefx/animatedspritefx.h"
#include "effects/spritefx/spritefx.h"
#include "effects/tracer/tracer.h"
#include "effects/trail/trail.h"
#include "effects/trail/trailfx.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXPFXLibSource

TXPFXLibSource::TXPFXLibSource(TXPFXSourceLibrary& library, int32_t count)
    : LibSourceID(count),
      library_(library),
      source_(std::make_unique<TKRTSourcePFXEffect>(nullptr)),
      fire_(std::make_unique<TKRTBFireFX>(nullptr)),
      tracer_(std::make_unique<TXTracerFX>(nullptr)),
      thor_(std::make_unique<TKRTBThorFX>(nullptr)),
      fountain_(std::make_unique<TKRTBFountainFX>(nullptr)),
      trail_(std::make_unique<TKRTBTrailFX>(nullptr)),
      atmosphere_(std::make_unique<TKRTBAtmosphereFX>(nullptr)),
      sprite_(std::make_unique<TKRTBSpriteFX>(nullptr)),
      animated_(std::make_unique<TKRTBAnimatedSpriteFX>(nullptr)) {
  // The hooks are installed only when the library already has its collection as the entry is made;
  // attaching a collection later does not come back to this step.
  if (TXPFXCollection* collection = library.PFXCollection()) {
    thor_->OnCalcPoint = TXPFXCollection::CalcPointEvent();
    fountain_->OnCalcFloor = collection->CalcFloorEvent();
  }
  // For the third entry count is 3, giving the name "LibSourceName3" and LibSourceID 3, until
  // loading or Assign replaces both.
  SetLibSourceName("LibSourceName" + std::to_string(count));
}

TXPFXLibSource::~TXPFXLibSource() = default;

// Renames the entry and its nine presets together, so use this rather than writing libSourceName_
// alone.
void TXPFXLibSource::SetLibSourceName(const std::string& value) {
  for (TKRTCollectionItem* preset : std::initializer_list<TKRTCollectionItem*>{
           source_.get(), fire_.get(), tracer_.get(), thor_.get(), fountain_.get(), trail_.get(), atmosphere_.get(),
           sprite_.get(), animated_.get()})
    preset->SetName(value);
  libSourceName_ = value;
}

TXPFXCollection* TXPFXLibSource::Collection() const { return library_.PFXCollection(); }

// The index is worked out from the name on each call, so it follows the item when others before it
// are deleted. Without a collection it is -1.
int32_t TXPFXLibSource::LibManagerIndex() const {
  TXPFXCollection* collection = Collection();
  return collection ? collection->IndexOf(collection->FindByName(LibManagerName)) : -1;
}

// Stores the name of the item at that index, not the index. An index outside the range, or no
// collection, empties the name.
void TXPFXLibSource::SetLibManagerIndex(int32_t index) {
  TXPFXCollection* collection = Collection();
  const TXPFXItem* item = collection ? collection->GetItem(index) : nullptr;
  LibManagerName = item ? item->Name() : std::string();
}

TXPFXItem* TXPFXLibSource::PFXItem() const {
  TXPFXCollection* collection = Collection();
  return collection ? collection->FindByName(LibManagerName) : nullptr;
}

void TXPFXLibSource::SetPFXItem(const TXPFXItem* item) { LibManagerName = item ? item->Name() : std::string(); }

// Copies settings into this entry's own presets and leaves library_ alone, so a copy made into
// another library looks its manager name up in that library's collection.
void TXPFXLibSource::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TXPFXLibSource*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  // The fire and tracer presets are not carried over: nothing applies them.
  source_->CopySettings(*other->source_);
  thor_->CopySettings(*other->thor_);
  fountain_->CopySettings(*other->fountain_);
  trail_->Trail().CopySettings(other->trail_->Trail());
  atmosphere_->CopySettings(*other->atmosphere_);
  sprite_->CopySettings(*other->sprite_);
  animated_->CopySettings(*other->animated_);
  LibManagerName = other->LibManagerName;
  // Takes the place of the number given at construction, so the ID need not match the entry's
  // position afterwards.
  LibSourceID = other->LibSourceID;
  SetLibSourceName(other->libSourceName_);
}

bool TXPFXLibSource::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!node) return false;
  // The Perlin preset reads its keys from a "source" child or, when there is none, straight from
  // the entry's own section.
  const TKRTParserStruct* source = node->FindPath("source");
  source_->LoadFromParserStruct(source ? source : node);
  const std::pair<const char*, TKRTBaseBehaviour*> children[] = {
      {"fire", fire_.get()},     {"tracer", tracer_.get()},
      {"thor", thor_.get()},     {"fountain", fountain_.get()},
      {"trail", trail_.get()},   {"atmosphere", atmosphere_.get()},
      {"sprite", sprite_.get()}, {"animatedsprite", animated_.get()}};
  // A family without a child section keeps the preset as it was.
  for (const auto& [name, preset] : children)
    if (const TKRTParserStruct* child = node->FindPath(name)) preset->LoadFromParserStruct(child);
  LibManagerName = node->ReadString("LibManagerName", "");
  LibSourceID = node->ReadInteger("LibSourceID", 0);
  // Comes after the presets have loaded, so they all end with the entry's name whatever their own
  // sections held. A missing key gives an empty name, not the numbered default.
  SetLibSourceName(node->ReadString("LibSourceName", ""));
  return false;
}

// Returns nullptr when the manager name finds no item, when the item is pfxNone, or when a tracer
// entry meets an object without a tracer under key.
TXPFXEffect* TXPFXLibSource::CreateEffectOn(TKRTBaseSceneObject& object, std::string_view key) {
  const TXPFXItem* item = PFXItem();
  if (!item) return nullptr;
  TXPFXEffect* effect = nullptr;
  switch (item->PFXType()) {
    case TXPFXType::pfxPerlin:
      effect = GetOrCreateFXOn<TKRTSourcePFXEffect>(object, key);
      break;
    case TXPFXType::pfxFire:
      effect = GetOrCreateFXOn<TKRTBFireFX>(object, key);
      break;
    case TXPFXType::pfxTracer:
      // A tracer template only reaches a tracer that is already there.
      effect = FindFXOn<TXTracerFX>(object, key);
      break;
    case TXPFXType::pfxThor:
      effect = GetOrCreateFXOn<TKRTBThorFX>(object, key);
      break;
    case TXPFXType::pfxFountain:
      effect = GetOrCreateFXOn<TKRTBFountainFX>(object, key);
      break;
    case TXPFXType::pfxTrail:
      effect = GetOrCreateFXOn<TKRTBTrailFX>(object, key);
      break;
    case TXPFXType::pfxAtmosphere:
      effect = GetOrCreateFXOn<TKRTBAtmosphereFX>(object, key);
      break;
    case TXPFXType::pfxSprite:
      effect = GetOrCreateFXOn<TKRTBSpriteFX>(object, key);
      break;
    case TXPFXType::pfxAnimatedSprite:
      effect = GetOrCreateFXOn<TKRTBAnimatedSpriteFX>(object, key);
      break;
    case TXPFXType::pfxNone:
      break;
  }
  // Runs for an effect that was already there too, so asking again for the same key puts the
  // template's settings back over later changes.
  if (effect) ApplyTemplate(effect);
  return effect;
}

namespace {

// Binds the effect when it is an E and copies the preset in with copy.
template <class E, class Copy>
void BindAndCopy(TXPFXEffect* effect, TXPFXManager* manager, Copy copy) {
  // An effect of another class is left untouched, neither bound nor changed.
  if (auto* e = dynamic_cast<E*>(effect)) {
    e->SetManager(manager);
    copy(*e);
  }
}

}  // namespace

// The item's type picks the case, not the effect's class; the cast in each case then checks that
// the two agree.
void TXPFXLibSource::ApplyTemplate(TXPFXEffect* effect) {
  const TXPFXItem* item = PFXItem();
  if (!item || !effect) return;
  TXPFXManager* manager = item->Manager();
  switch (item->PFXType()) {
    case TXPFXType::pfxPerlin:
      BindAndCopy<TKRTSourcePFXEffect>(effect, manager, [&](TKRTSourcePFXEffect& e) { e.CopySettings(*source_); });
      break;
    case TXPFXType::pfxFire:
      // Fire effects are only bound to the manager; no settings are copied.
      BindAndCopy<TKRTBFireFX>(effect, manager, [](TKRTBFireFX&) {});
      break;
    case TXPFXType::pfxTracer:
      // Tracers are bound through their manager's AttachEffect instead of SetManager. The static
      // cast relies on PFXType being taken from the manager's own class.
      if (auto* tracer = dynamic_cast<TXTracerFX*>(effect))
        static_cast<TXTracerFXManager*>(manager)->AttachEffect(tracer);
      break;
    case TXPFXType::pfxThor:
      BindAndCopy<TKRTBThorFX>(effect, manager, [&](TKRTBThorFX& e) { e.CopySettings(*thor_); });
      break;
    case TXPFXType::pfxFountain:
      BindAndCopy<TKRTBFountainFX>(effect, manager, [&](TKRTBFountainFX& e) { e.CopySettings(*fountain_); });
      break;
    case TXPFXType::pfxTrail:
      // The settings live in the inner trail object, so that is copied rather than the effect
      // around it.
      BindAndCopy<TKRTBTrailFX>(effect, manager, [&](TKRTBTrailFX& e) { e.Trail().CopySettings(trail_->Trail()); });
      break;
    case TXPFXType::pfxAtmosphere:
      BindAndCopy<TKRTBAtmosphereFX>(effect, manager, [&](TKRTBAtmosphereFX& e) { e.CopySettings(*atmosphere_); });
      break;
    case TXPFXType::pfxSprite:
      BindAndCopy<TKRTBSpriteFX>(effect, manager, [&](TKRTBSpriteFX& e) { e.CopySettings(*sprite_); });
      break;
    case TXPFXType::pfxAnimatedSprite:
      BindAndCopy<TKRTBAnimatedSpriteFX>(effect, manager,
                                         [&](TKRTBAnimatedSpriteFX& e) { e.CopySettings(*animated_); });
      break;
    case TXPFXType::pfxNone:
      break;
  }
}

// ---------------------------------------------------------------------------
// TXPFXSourceLibrary

TXPFXSourceLibrary::TXPFXSourceLibrary() = default;

// Entries go first, while the library they refer to is still whole; then the free notification is
// withdrawn from the collection.
TXPFXSourceLibrary::~TXPFXSourceLibrary() {
  items_.clear();
  SetPFXCollection(nullptr);
}

// The collection is not owned. An implementation of the interface other than TXPFXCollection
// counts as nullptr and detaches the current one.
void TXPFXSourceLibrary::SetPFXCollection(IXPFXCollection* collection) {
  auto* value = dynamic_cast<TXPFXCollection*>(collection);
  // Stops the same collection from being unregistered and registered again.
  if (value == collection_) return;
  if (collection_) RemoveFreeNotification(collection_);
  collection_ = value;
  if (collection_) FreeNotification(collection_);
}

TXPFXLibSource* TXPFXSourceLibrary::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXPFXLibSource* TXPFXSourceLibrary::Add() {
  // The count is taken before the entry is in the list, hence the + 1: the first entry gets 1.
  items_.push_back(std::make_unique<TXPFXLibSource>(*this, Count() + 1));
  return items_.back().get();
}

void TXPFXSourceLibrary::Clear() { items_.clear(); }

// Ignores case. Names need not be unique, and the earliest entry wins.
TXPFXLibSource* TXPFXSourceLibrary::FindBySourceName(std::string_view name) const {
  for (const auto& item : items_)
    if (SameText(item->LibSourceName(), name)) return item.get();
  return nullptr;
}

TXPFXEffect* TXPFXSourceLibrary::CreateEffect(TKRTBaseSceneObject* object, std::string_view sourceName,
                                              std::string_view key) {
  if (!object || !collection_ || !collection_->Enabled()) return nullptr;
  TXPFXLibSource* source = FindBySourceName(sourceName);
  return source ? source->CreateEffectOn(*object, key) : nullptr;
}

void TXPFXSourceLibrary::LoadFromFile(const std::string& fileName) {
  // A missing file leaves the present entries in place.
  if (fileName.empty() || !FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName);
  if (stream) LoadFromStream(stream.get());
}

void TXPFXSourceLibrary::LoadFromStream(TStream* stream) {
  TKRTParserEx document;
  // Parsing comes before Clear, so an exception thrown while reading leaves the old entries
  // standing. A null stream still clears.
  if (stream) document.LoadFromStream(stream);
  Clear();
  for (const TKRTParserStruct* section : document.Sections()) Add()->LoadFromParserStruct(section);
}

void TXPFXSourceLibrary::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TXPFXSourceLibrary*>(source);
  if (!other) {
    IXPFXSourceLibrary::Assign(source);
    return;
  }
  if (other == this) return;
  // The collection must be set before entries are added, because each new entry takes its
  // lightning and fountain hooks from it in the constructor.
  SetPFXCollection(other->collection_);
  Clear();
  for (const auto& item : other->items_) Add()->Assign(item.get());
}

void TXPFXSourceLibrary::Notification(TComponent* component, TOperation operation) {
  // Forgets the collection as it is freed. The entries stay with their manager names and can find
  // managers again once another collection is set.
  if (operation == TOperation::opRemove && component && component == collection_) SetPFXCollection(nullptr);
  IXPFXSourceLibrary::Notification(component, operation);
}

}  // namespace engine
