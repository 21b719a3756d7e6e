/*
 * Holds a list of named effect managers, one to an item, and makes or finds effects on scene
 * objects by manager name and key. The cadencer, renderers, material library and ray cast belong
 * to the collection: its setters pass a new link on to the items present, and an item wires a
 * newly made manager from them, so links and items may come in either order. Names are looked up
 * through an index that is marked stale on each change and rebuilt at the next search. Events of
 * sprites, bolts and fountains come back through hooks that run a state of the owning game object
 * or ask the ray cast for the ground.
 */
#include "effects/collection/pfxcollection.h"

#include <algorithm>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/materialinterface.h"
#include "effects/atmosphere/atmospherefx.h"
#include "effects/fire/fire.h"
#include "effects/fountain/fountain.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/perlin.h"
#include "effects/particles/source.h"
#include "effects/spritefx/animatedspritefx.h"
#include "effects/spritefx/spritefx.h"
#include "effects/trail/trailfx.h"
#include "objects/gameobject.h"
#include "objects/world/gamelinks.h"
#include "scene/tree/cadencer.h"
#include "script/symbols/handles.h"

namespace engine {

namespace {

// Every collection alive: the hooks left on effects check it before they
// reach one.
std::vector<const TXPFXCollection*>& LiveCollections() {
  // A static inside the function exists from its first use on, whatever the order in which other
  // statics are set up. The pointers own nothing: the constructor adds a collection and the
  // destructor takes it out.
  static std::vector<const TXPFXCollection*> list;
  return list;
}

// Returns a reference to the pointer itself, so the constructor and destructor assign through the
// call.
TXPFXCollection*& CurrentCollection() {
  static TXPFXCollection* current = nullptr;
  return current;
}

bool IsLive(const TXPFXCollection* collection) {
  // Only addresses are compared and the pointer is not followed, so the question can be asked
  // about a collection that is already gone.
  const auto& live = LiveCollections();
  return std::find(live.begin(), live.end(), collection) != live.end();
}

// A new manager of the family's class; nullptr for pfxNone.
std::unique_ptr<TXPFXManager> NewManager(TXPFXType type) {
  // With no default case a compiler can warn when a family is added to the enum but not here.
  // GetOrCreateEffect casts by this pairing of family and class, so the two must agree.
  switch (type) {
    case TXPFXType::pfxPerlin:
      return std::make_unique<TKRTPerlinPFXManager>();
    case TXPFXType::pfxFire:
      return std::make_unique<TKRTFireFXManager>();
    case TXPFXType::pfxTracer:
      return std::make_unique<TXTracerFXManager>();
    case TXPFXType::pfxThor:
      return std::make_unique<TKRTThorFXManager>();
    case TXPFXType::pfxFountain:
      return std::make_unique<TKRTFountainFXManager>();
    case TXPFXType::pfxTrail:
      return std::make_unique<TKRTTrailFXManager>();
    case TXPFXType::pfxAtmosphere:
      return std::make_unique<TKRTAtmosphereFXManager>();
    case TXPFXType::pfxSprite:
      return std::make_unique<TKRTSpriteFXManager>();
    case TXPFXType::pfxAnimatedSprite:
      return std::make_unique<TKRTAnimatedSpriteFXManager>();
    case TXPFXType::pfxNone:
      break;
  }
  return nullptr;
}

// The family's effect under key on the object (made when missing), bound to
// the manager.
template <class E>
E* BoundEffect(TKRTBaseSceneObject& object, std::string_view key, TXPFXManager* manager) {
  // An effect that already exists under the key is bound again too, so asking with another manager
  // name of the same family moves it to that manager.
  E* effect = GetOrCreateFXOn<E>(object, key);
  if (effect) effect->SetManager(manager);
  return effect;
}

// The owner of the effect when it is a game object that runs states now.
TXGameObject* StateOwner(const TKRTObjectEffect& effect) {
  // The cast of a null origin gives null, so an effect without an object simply has no state
  // owner.
  auto* object = dynamic_cast<TXGameObject*>(effect.GetOrigin());
  return object && object->IsStateMachineEnabled() ? object : nullptr;
}

void RunState(const TKRTObjectEffect* effect, const std::string& state) {
  // An empty state name means that the event is not wanted.
  if (!effect || state.empty()) return;
  if (TXGameObject* owner = StateOwner(*effect)) owner->ExecuteStateNow(state);
}

}  // namespace

// The collection made last, or null once that one is destroyed; an older one still alive does not
// move up.
TXPFXCollection* CurrentPFXCollection() { return CurrentCollection(); }

// ---------------------------------------------------------------------------
// TXPFXItem

TXPFXItem::TXPFXItem(TXPFXCollection& collection) : collection_(collection) {}

TXPFXItem::~TXPFXItem() { manager_.reset(); }

void TXPFXItem::SetName(const std::string& value) {
  name_ = value;
  // The index still holds the item under its old name. Marking it is enough, since FindByName
  // rebuilds it, and many renames in a row cost one rebuild.
  collection_.byNameStale_ = true;
  if (manager_) manager_->ManagerName = value;
}

TXPFXType TXPFXItem::PFXType() const { return manager_ ? manager_->PFXType() : TXPFXType::pfxNone; }

void TXPFXItem::SetPFXType(TXPFXType value) {
  // The same family keeps its manager with all settings. Any other value destroys the manager and
  // starts a new one with defaults, and pfxNone leaves the item without one.
  if (value == PFXType()) return;
  manager_.reset();
  manager_ = NewManager(value);
  if (!manager_) return;
  // A Perlin manager is born with one stage; the file gives every stage.
  if (auto* perlin = dynamic_cast<TKRTPerlinPFXManager*>(manager_.get())) perlin->LifeColors().Clear();
  // The new manager knows none of the links and not the item's name, so both are given before
  // anyone can look it up.
  Wire();
  manager_->ManagerName = name_;
}

// Pulls every shared link from the collection into the manager. It has to run after each step that
// replaces the manager or overwrites its links, as SetPFXType and Assign do.
void TXPFXItem::Wire() {
  TXPFXManager* m = manager_.get();
  if (!m) return;
  const TXPFXType type = m->PFXType();
  m->SetCadencer(collection_.Cadencer());
  m->SetRenderer(collection_.Renderer(type));
  SetMaterialLibrary(collection_.MaterialLibrary());
  if (type == TXPFXType::pfxTracer) SetRayCastFunction(collection_.RayCastFunction());
  // The sprite hooks use nothing of a collection: they find the effect from the sprite that is
  // passed to them. So they need no check that a collection is alive.
  if (auto* sprites = dynamic_cast<TKRTSpriteFXManager*>(m))
    sprites->OnEndTimeReached = &TXPFXCollection::EndTimeStateHook;
  if (auto* animated = dynamic_cast<TKRTAnimatedSpriteFXManager*>(m)) {
    animated->OnEndTimeReached = &TXPFXCollection::AnimEndTimeStateHook;
    animated->OnFrameChanged = &TXPFXCollection::AnimFrameStateHook;
    animated->OnEndFrameReached = &TXPFXCollection::AnimEndFrameStateHook;
    animated->OnStartFrameReached = &TXPFXCollection::AnimStartFrameStateHook;
  }
}

void TXPFXItem::SetCadencer(TKRTCadencer* cadencer) {
  if (manager_) manager_->SetCadencer(cadencer);
}

void TXPFXItem::SetRenderer(TXPFXRenderer* renderer) {
  // A null renderer or one of another family is ignored here, so only a fitting one takes the
  // manager's place for it.
  if (manager_ && renderer && renderer->FamilyType() == PFXType()) manager_->SetRenderer(renderer);
}

// Each family has its own way to take the library, hence the chain of casts. The last cast goes to
// the common sprite base. A manager that fits no branch, or a missing one, is passed over.
void TXPFXItem::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  TXPFXManager* m = manager_.get();
  if (auto* tracers = dynamic_cast<TXTracerFXManager*>(m))
    tracers->SetMaterialLibrary(library);
  else if (auto* perlin = dynamic_cast<TKRTPerlinPFXManager*>(m))
    perlin->SetShareMaterialLibrary(library);
  else if (auto* fountains = dynamic_cast<TKRTFountainFXManager*>(m))
    fountains->SetMaterialLibrary(library);
  else if (auto* trails = dynamic_cast<TKRTTrailFXManager*>(m))
    trails->SetMaterialLibrary(library);
  else if (auto* sprites = dynamic_cast<TKRTSpriteFXManagerCommon*>(m))
    sprites->SetMaterialLibrary(library);
}

void TXPFXItem::SetRayCastFunction(const TXRayCastFunction& function) {
  // Only tracers take the function; for other families the cast gives null and nothing happens.
  if (auto* tracers = dynamic_cast<TXTracerFXManager*>(manager_.get())) tracers->RayCastFunction = function;
}

void TXPFXItem::Assign(const TPersistent* source) {
  const auto* item = dynamic_cast<const TXPFXItem*>(source);
  if (!item) {
    TPersistent::Assign(source);
    return;
  }
  // The name is set before the type, because SetPFXType names the new manager after the item.
  name_ = item->name_;
  collection_.byNameStale_ = true;
  // Gives this item a manager of the source's family first, so the Assign below meets its own
  // class and copies the settings of that family.
  SetPFXType(item->PFXType());
  if (manager_ && item->manager_) {
    manager_->Assign(item->manager_.get());
    // The source's links were copied with its settings: this item's
    // collection's hold.
    Wire();
  }
  // The item's name has the last word over whatever the manager's Assign copied.
  if (manager_) manager_->ManagerName = name_;
}

bool TXPFXItem::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!node) return false;
  // An unknown family is refused before anything is touched, so the item keeps its name and
  // manager. Past this test a manager exists, which is why it is used below without a check.
  const TXPFXType type = TextToPFXType(node->ReadString("PFXType", ""));
  if (type == TXPFXType::pfxNone) return false;
  SetPFXType(type);
  // A section without a name keeps the item's present one, for example the PFXManager3 that Add
  // gave it.
  SetName(node->ReadString("Name", name_));
  const bool result = manager_->LoadFromParserStruct(node);
  // Set once more so that the manager's own loading cannot leave it with a name other than the one
  // FindByName knows.
  manager_->ManagerName = name_;
  return result;
}

bool TXPFXItem::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!node) return false;
  node->WriteString("Name", name_);
  node->WriteString("PFXType", PFXTypeToText(PFXType()));
  // An item without a manager still writes its name and family and counts as saved.
  return manager_ ? manager_->SaveToParserStruct(node) : true;
}

// ---------------------------------------------------------------------------
// TXPFXCollection: items

TXPFXCollection::TXPFXCollection() {
  // Listing comes with construction, so IsLive is true for the collection's whole life. The newest
  // collection also becomes the current one and the directory in which managers are sought by
  // name.
  LiveCollections().push_back(this);
  CurrentCollection() = this;
  SetCurrentPFXManagerDirectory(this);
}

TXPFXCollection::~TXPFXCollection() {
  // The items go first, while the shared links still stand. The setters below then find no items
  // and only end the free notifications.
  items_.clear();
  SetCadencer(nullptr);
  // The call for pfxNone returns at once, so the loop may run over every slot.
  for (size_t i = 0; i < renderers_.size(); ++i) SetRenderer(TXPFXType(i), nullptr);
  SetMaterialInterface(nullptr);
  auto& live = LiveCollections();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // A newer collection may have become current since, and it must stay so; the same holds for the
  // directory.
  if (CurrentCollection() == this) CurrentCollection() = nullptr;
  if (CurrentPFXManagerDirectory() == this) SetCurrentPFXManagerDirectory(nullptr);
}

TXPFXItem* TXPFXCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

int32_t TXPFXCollection::IndexOf(const TXPFXItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return int32_t(i);
  return -1;
}

TXPFXItem* TXPFXCollection::Add() {
  items_.push_back(std::make_unique<TXPFXItem>(*this));
  TXPFXItem* item = items_.back().get();
  // The number is the count after adding, so the first item is PFXManager1. SetName also marks the
  // index stale, which is why Add does not do it itself.
  item->SetName("PFXManager" + std::to_string(items_.size()));
  return item;
}

void TXPFXCollection::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  // The index keeps bare pointers to items. Without this mark the next search could return the
  // item just destroyed.
  byNameStale_ = true;
}

void TXPFXCollection::Clear() {
  items_.clear();
  byNameStale_ = true;
}

TXPFXItem* TXPFXCollection::FindByName(std::string_view name) const {
  // Built only when asked for, and keyed in upper case, so case does not matter: with items
  // "Smoke" and "SMOKE" both searches give the earlier item in the list.
  if (byNameStale_) {
    byName_.clear();
    for (const auto& item : items_) byName_.emplace(UpperCase(item->Name()), item.get());  // the first stays
    byNameStale_ = false;
  }
  const auto it = byName_.find(UpperCase(name));
  return it == byName_.end() ? nullptr : it->second;
}

bool TXPFXCollection::HasManagerOfType(std::string_view name, TXPFXType type) const {
  const TXPFXItem* item = FindByName(name);
  return item && item->PFXType() == type;
}

bool TXPFXCollection::FindPFXManager(std::string_view name, TXPFXManager*& manager, TXPFXType& type) const {
  const TXPFXItem* item = FindByName(name);
  // On false both out values stay as the caller had them. On true the manager can still be null,
  // when the item's family is pfxNone.
  if (!item) return false;
  manager = item->Manager();
  type = item->PFXType();
  return true;
}

// ---------------------------------------------------------------------------
// TXPFXCollection: shared links

void TXPFXCollection::SetCadencer(TKRTCadencer* cadencer) {
  // The old cadencer's notification ends before the pointer changes and the new one's begins after
  // it, so Notification hears of the freeing of exactly the object held here.
  if (cadencer == cadencer_) return;
  if (cadencer_) RemoveFreeNotification(cadencer_);
  cadencer_ = cadencer;
  if (cadencer_) FreeNotification(cadencer_);
  for (const auto& item : items_) item->SetCadencer(cadencer);
}

void TXPFXCollection::SetRenderer(TXPFXType family, TXPFXRenderer* renderer) {
  // Guards the array: pfxNone has no renderer, and a number beyond the slots would reach past the
  // end.
  if (family == TXPFXType::pfxNone || size_t(family) >= renderers_.size()) return;
  TXPFXRenderer*& slot = renderers_[size_t(family)];
  // A renderer must draw the family of its slot; one of another family is refused and the slot
  // stays as it was. Null is allowed and empties the slot.
  if (renderer == slot || (renderer && renderer->FamilyType() != family)) return;
  // One renderer may fill no other slot, so its free notice is only ours
  // through this one.
  if (slot) RemoveFreeNotification(slot);
  slot = renderer;
  if (slot) FreeNotification(slot);
  for (const auto& item : items_)
    if (item->PFXType() == family) item->SetRenderer(renderer);
}

void TXPFXCollection::SetRenderers(const TRenderers& renderers) {
  // The given array has no element for pfxNone, so element i belongs to family i + 1: element 0
  // fills family 1. An element that is no renderer of effects becomes null in the cast and empties
  // its slot.
  for (size_t i = 0; i < renderers.size(); ++i)
    SetRenderer(TXPFXType(i + 1), dynamic_cast<TXPFXRenderer*>(renderers[i]));
}

void TXPFXCollection::SetMaterialInterface(TXMaterialLibraryInterface* holder) {
  if (holder == materialInterface_) return;
  if (materialInterface_) RemoveFreeNotification(materialInterface_);
  materialInterface_ = holder;
  if (materialInterface_) FreeNotification(materialInterface_);
  // Fetched after the holder has changed, so the items get the new holder's library, or null when
  // there is none.
  TKRTMaterialLibrary* library = MaterialLibrary();
  for (const auto& item : items_) item->SetMaterialLibrary(library);
}

TKRTMaterialLibrary* TXPFXCollection::MaterialLibrary() const {
  // Asked of the holder at each call and not kept, so a caller gets the library the holder has at
  // that time.
  return materialInterface_ ? materialInterface_->MaterialLibrary() : nullptr;
}

void TXPFXCollection::SetRayCastFunction(const TXRayCastFunction& function) {
  // Two functions cannot be compared, so only setting empty over empty is skipped; any other call
  // goes on to every item.
  if (!function && !rayCast_) return;
  rayCast_ = function;
  for (const auto& item : items_) item->SetRayCastFunction(function);
}

void TXPFXCollection::SetRayCastHeight(TXGroundHeightEvent height) {
  // An empty height event must become an empty ray cast. Wrapped in the lambda it would look set,
  // and the test in CalcFloorHook would let it through.
  if (!height) {
    SetRayCastFunction(nullptr);
    return;
  }
  // Turns a function that returns the height into one that writes it to y. The lambda owns the
  // event it moved in, so the caller's copy need not last.
  SetRayCastFunction([height = std::move(height)](float x, float z, float& y) { y = height(x, z); });
}

void TXPFXCollection::Notification(TComponent* component, TOperation operation) {
  // A shared object that is being freed is taken out through its setter, so the collection keeps
  // no pointer to it. The renderer loop starts at 1, as in Assign, because the first slot belongs
  // to no family.
  if (operation == TOperation::opRemove && component) {
    if (component == cadencer_) SetCadencer(nullptr);
    for (size_t i = 1; i < renderers_.size(); ++i)
      if (component == renderers_[i]) SetRenderer(TXPFXType(i), nullptr);
    if (component == materialInterface_) SetMaterialInterface(nullptr);
  }
  IXPFXCollection::Notification(component, operation);
}

// ---------------------------------------------------------------------------
// TXPFXCollection: effects by manager name and key

TXPFXEffect* TXPFXCollection::GetOrCreateEffect(TKRTBaseSceneObject* object, std::string_view managerName,
                                                std::string_view key) {
  // A disabled collection makes no effects and binds none, but FindEffect and DeleteEffect do not
  // look at this flag.
  if (!enabled_ || !object) return nullptr;
  TXPFXItem* item = FindByName(managerName);
  if (!item) return nullptr;
  TXPFXManager* manager = item->Manager();
  switch (item->PFXType()) {
    case TXPFXType::pfxPerlin:
      return BoundEffect<TKRTSourcePFXEffect>(*object, key, manager);
    case TXPFXType::pfxFire:
      return BoundEffect<TKRTBFireFX>(*object, key, manager);
    case TXPFXType::pfxTrail:
      return BoundEffect<TKRTBTrailFX>(*object, key, manager);
    case TXPFXType::pfxAtmosphere:
      return BoundEffect<TKRTBAtmosphereFX>(*object, key, manager);
    case TXPFXType::pfxSprite:
      return BoundEffect<TKRTBSpriteFX>(*object, key, manager);
    case TXPFXType::pfxAnimatedSprite:
      return BoundEffect<TKRTBAnimatedSpriteFX>(*object, key, manager);
    case TXPFXType::pfxTracer: {
      TXTracerFX* tracer = GetOrCreateFXOn<TXTracerFX>(*object, key);
      // A tracer that already has a manager keeps it, unlike the other families, which are bound
      // again at each call. The static cast holds because NewManager makes this class for
      // pfxTracer.
      if (tracer && !tracer->Manager()) static_cast<TXTracerFXManager*>(manager)->AttachEffect(tracer);
      return tracer;
    }
    case TXPFXType::pfxThor: {
      TKRTBThorFX* bolt = BoundEffect<TKRTBThorFX>(*object, key, manager);
      // Set at each call, so a bolt found under the key gets the hook just as a new one does.
      if (bolt) bolt->OnCalcPoint = CalcPointEvent();
      return bolt;
    }
    case TXPFXType::pfxFountain: {
      TKRTBFountainFX* fountain = BoundEffect<TKRTBFountainFX>(*object, key, manager);
      // The hook remembers this collection, so the fountain asks the ray cast of the collection
      // that handed it out last.
      if (fountain) fountain->OnCalcFloor = CalcFloorEvent();
      return fountain;
    }
    case TXPFXType::pfxNone:
      break;
  }
  return nullptr;
}

TXPFXEffect* FindPFXEffect(TKRTBaseSceneObject& object, TXPFXType type, std::string_view key) {
  // Finds only and never makes. The effect class for each family has to match the one in
  // GetOrCreateEffect, or an effect made there would not be found here.
  switch (type) {
    case TXPFXType::pfxPerlin:
      return FindFXOn<TKRTSourcePFXEffect>(object, key);
    case TXPFXType::pfxFire:
      return FindFXOn<TKRTBFireFX>(object, key);
    case TXPFXType::pfxTracer:
      return FindFXOn<TXTracerFX>(object, key);
    case TXPFXType::pfxThor:
      return FindFXOn<TKRTBThorFX>(object, key);
    case TXPFXType::pfxFountain:
      return FindFXOn<TKRTBFountainFX>(object, key);
    case TXPFXType::pfxTrail:
      return FindFXOn<TKRTBTrailFX>(object, key);
    case TXPFXType::pfxAtmosphere:
      return FindFXOn<TKRTBAtmosphereFX>(object, key);
    case TXPFXType::pfxSprite:
      return FindFXOn<TKRTBSpriteFX>(object, key);
    case TXPFXType::pfxAnimatedSprite:
      return FindFXOn<TKRTBAnimatedSpriteFX>(object, key);
    case TXPFXType::pfxNone:
      break;
  }
  return nullptr;
}

TXPFXEffect* TXPFXCollection::FindEffect(TKRTBaseSceneObject* object, std::string_view managerName,
                                         std::string_view key) const {
  // A null object skips the search, and the item is then null as well, so the object is not
  // followed below.
  const TXPFXItem* item = object ? FindByName(managerName) : nullptr;
  return item ? FindPFXEffect(*object, item->PFXType(), key) : nullptr;
}

void TXPFXCollection::DeleteEffect(TKRTBaseSceneObject* object, std::string_view managerName, std::string_view key) {
  // Deleting null does nothing, so an unknown name, key or object needs no test.
  delete FindEffect(object, managerName, key);
}

void TXPFXCollection::ClearTracers() {
  // Only the particles go; the tracer managers and their items stay in the list.
  for (size_t i = items_.size(); i-- > 0;)
    if (auto* tracers = dynamic_cast<TXTracerFXManager*>(items_[i]->Manager())) tracers->FreeAllParticles();
}

// ---------------------------------------------------------------------------
// TXPFXCollection: files

void TXPFXCollection::LoadFromFile(const std::string& fileName) {
  // A missing file returns before anything is cleared, so the present items survive it.
  if (fileName.empty() || !FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName);
  if (stream) LoadFromStream(stream.get());
}

void TXPFXCollection::LoadFromStream(TStream* stream) {
  TKRTParserEx document;
  // The document is read in full before the old items go. A null stream leaves it empty, and the
  // call then only clears the list.
  if (stream) document.LoadFromStream(stream);
  Clear();
  // The list was just cleared and each section adds one item, so item i belongs to section i. A
  // section that is refused still leaves its item, without a manager and under the name Add gave
  // it.
  for (const TKRTParserStruct* section : document.Sections()) Add()->LoadFromParserStruct(section);
}

void TXPFXCollection::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TXPFXCollection*>(source);
  if (!other) {
    IXPFXCollection::Assign(source);
    return;
  }
  // Assigning to itself would clear the items before they could be copied.
  if (other == this) return;
  // The copy ends disabled: GetOrCreateEffect gives null until the collection is enabled.
  enabled_ = false;
  // The links come before the items, because each item wires its manager from this collection
  // while it is assigned.
  SetCadencer(other->cadencer_);
  for (size_t i = 1; i < renderers_.size(); ++i) SetRenderer(TXPFXType(i), other->renderers_[i]);
  SetMaterialInterface(other->materialInterface_);
  SetRayCastFunction(other->rayCast_);
  Clear();
  // Each item gets a manager of its own, so later changes to the other collection's list do not
  // reach this one.
  for (const auto& item : other->items_) Add()->Assign(item.get());
}

// ---------------------------------------------------------------------------
// TXPFXCollection: hooks

void TXPFXCollection::EndTimeStateHook(TObject* sender) {
  // The sender is the sprite and not the effect, so the effect is looked up from it. A sprite
  // without such an effect gives null, and nothing runs.
  if (auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBSpriteFX>(sender)) RunState(fx, fx->OnEndTimeState);
}

// Animated sprites need hooks of their own, as their effect is another class and the lookup is
// made by class.
void TXPFXCollection::AnimEndTimeStateHook(TObject* sender) {
  if (auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender)) RunState(fx, fx->OnEndTimeState);
}

void TXPFXCollection::AnimFrameStateHook(TObject* sender) {
  if (auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender)) RunState(fx, fx->OnFrameState);
}

void TXPFXCollection::AnimEndFrameStateHook(TObject* sender) {
  if (auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender)) RunState(fx, fx->OnEndFrameState);
}

void TXPFXCollection::AnimStartFrameStateHook(TObject* sender) {
  if (auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender)) RunState(fx, fx->OnStartFrameState);
}

void TXPFXCollection::CalcPointStateHook(TKRTBThorFX& effect, int32_t pointNo, float& x, float& y, float& z) {
  // Without a state, or without an owner that runs states, the point stays where the caller put
  // it.
  if (effect.OnCalcPointState.empty()) return;
  TXGameObject* owner = StateOwner(effect);
  if (!owner) return;
  int32_t* ints = ScriptIntRegisters();
  float* floats = ScriptFloatRegisters();
  // The registers are shared with other scripts, and one may be in the middle of its work when a
  // bolt asks for a point. The six that are used here are kept and put back.
  const int32_t savedInts[3] = {ints[0], ints[1], ints[2]};
  const float savedFloats[3] = {floats[0], floats[1], floats[2]};
  // The state gets the effect's handle, the number of the point and the manager's point limit in
  // the first three integers, and answers with x, y and z in the first three floats.
  ints[0] = effect.ScriptId.Handle();
  ints[1] = pointNo;
  ints[2] = effect.Manager() ? effect.Manager()->MaxPoints() : 0;
  owner->ExecuteStateNow(effect.OnCalcPointState);
  // The answer has to be taken before the next line puts the old values back over it.
  x = floats[0], y = floats[1], z = floats[2];
  for (int i = 0; i < 3; ++i) ints[i] = savedInts[i], floats[i] = savedFloats[i];
}

void TXPFXCollection::CalcFloorHook(TKRTBFountainFX& effect, const TXFountainParticle& particle, float& y) const {
  // Without a ray cast y keeps the caller's value.
  if (!rayCast_) return;
  TKRTBaseSceneObject* owner = effect.GetOrigin();
  // A relative fountain keeps its particles in the owner's frame; the
  // others keep them in world space already.
  const bool local = effect.Relative && owner;
  const TVec3f world = local ? owner->LocalToAbsoluteAffine(particle.Position) : particle.Position;
  float height = 0;
  // The ground is sought under the world position. With an unturned, unscaled owner at height 10,
  // a relative particle at y 2 is at world height 12; ground at 4 comes back as 4 - 10 = -6 in the
  // owner's frame. A fountain that is not relative gets 4.
  rayCast_(world.x, world.z, height);
  // The floor is compared with the particle's own height: for a relative
  // fountain that is the ground point seen from the owner's frame.
  y = local ? owner->AbsoluteToLocalAffine({world.x, height, world.z}).y : height;
}

// A plain function that uses no collection, so it stays valid on a bolt after the collection is
// gone.
TXPFXCollection::TCalcPointEvent TXPFXCollection::CalcPointEvent() { return &TXPFXCollection::CalcPointStateHook; }

TXPFXCollection::TCalcFloorEvent TXPFXCollection::CalcFloorEvent() const {
  // The fountain keeps this function and can outlive the collection, so the bare pointer is
  // checked against the live list before it is used. Once the collection is gone, y stays as the
  // caller set it.
  return [self = this](TKRTBFountainFX& effect, const TXFountainParticle& particle, float& y) {
    if (IsLive(self)) self->CalcFloorHook(effect, particle, y);
  };
}

}  // namespace engine
