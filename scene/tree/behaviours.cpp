/*
 * Steps a scene object's add-ons, calls its effects around the object's drawing, and saves and
 * restores them through binary streams and parser nodes. Access by name tries the property table
 * first and the computed-name hook second. Each effect's deferred flag is mirrored in a counter on
 * its collection, and that counter decides whether the owner's drawing is postponed, so every
 * change of the flag goes through SetDeferred. Creation by name checks the class against the
 * target collection before an item is made.
 */
#include "scene/tree/behaviours.h"

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "scene/tree/scene.h"
#include "scene/tree/sceneobject.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTBaseBehaviour

namespace {
TBehaviourFreedHook gFreedHook = nullptr;
}  // namespace

// A single hook is kept: a second call replaces the first, and nullptr switches it off.
void SetBehaviourFreedHook(TBehaviourFreedHook hook) { gFreedHook = hook; }

TKRTBaseBehaviour::~TKRTBaseBehaviour() {
  // Derived parts are already destroyed here, so a virtual call made by the hook reaches only this
  // class's versions. The pointer serves to identify the item.
  if (gFreedHook) gFreedHook(this);
}

void TKRTBaseBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTCollectionItem::SaveItemData(writer);
  // Written after the inherited data; LoadItemData must read in this same order.
  writer.WriteIntValue(0);
}

void TKRTBaseBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTCollectionItem::LoadItemData(reader);
  // The number has to be consumed even though it is unused, or the next read would start on it.
  reader.ReadIntValue();  // the data version; every version reads alike
}

const TPropertyTable& TKRTBaseBehaviour::Properties() {
  static const TPropertyTableOf<TKRTBaseBehaviour> table({});
  return table;
}

bool TKRTBaseBehaviour::SetComputedProperty(std::string_view, const TPropertyValue&) { return false; }
bool TKRTBaseBehaviour::GetComputedProperty(std::string_view, TPropertyValue&) const { return false; }

void TKRTBaseBehaviour::SetNamed(std::string_view name, const TPropertyValue& value) {
  // The hook is asked only when no table row took the value, so a row wins over a computed name.
  // The hook's answer is dropped, which makes an unknown name a silent no-op.
  if (!PropertyTable().Set(*this, name, value)) SetComputedProperty(name, value);
}

template <class V>
V TKRTBaseBehaviour::GetNamed(std::string_view name, const V& outputs) const {
  // The variant starts with the caller's values, which both selects the kind asked for and lets a
  // getter change only some components.
  TPropertyValue value{outputs};
  if (!PropertyTable().Get(*this, name, value) && !GetComputedProperty(name, value)) return V{};
  const V* answer = std::get_if<V>(&value);
  // If the getter stored another kind than the one asked for, get_if gives null and the answer is
  // that kind's zero value.
  return answer ? *answer : V{};
}

void TKRTBaseBehaviour::SetBoolProperty(std::string_view name, bool value) { SetNamed(name, value); }
void TKRTBaseBehaviour::SetIntProperty(std::string_view name, int32_t value) { SetNamed(name, value); }
void TKRTBaseBehaviour::SetFloatProperty(std::string_view name, float value) { SetNamed(name, value); }
void TKRTBaseBehaviour::SetStringProperty(std::string_view name, const std::string& value) { SetNamed(name, value); }
void TKRTBaseBehaviour::SetColorProperty(std::string_view name, float red, float green, float blue, float alpha) {
  SetNamed(name, TVector4f{red, green, blue, alpha});
}
void TKRTBaseBehaviour::SetVectorProperty(std::string_view name, float x, float y, float z) {
  SetNamed(name, TVec3f{x, y, z});
}
bool TKRTBaseBehaviour::GetBoolProperty(std::string_view name) const { return GetNamed<bool>(name); }
int32_t TKRTBaseBehaviour::GetIntProperty(std::string_view name) const { return GetNamed<int32_t>(name); }
float TKRTBaseBehaviour::GetFloatProperty(std::string_view name) const { return GetNamed<float>(name); }
void TKRTBaseBehaviour::GetStringProperty(std::string_view name, std::string& text) const {
  text = GetNamed<std::string>(name);
}
void TKRTBaseBehaviour::GetColorProperty(std::string_view name, float& red, float& green, float& blue,
                                         float& alpha) const {
  // The arguments are read before they are written: a hook that sets only alpha leaves the three
  // colours as passed in, while an unknown name sets all four to 0.
  const TVector4f c = GetNamed<TVector4f>(name, {red, green, blue, alpha});
  red = c.x, green = c.y, blue = c.z, alpha = c.w;
}
void TKRTBaseBehaviour::GetVectorProperty(std::string_view name, float& x, float& y, float& z) const {
  const TVec3f v = GetNamed<TVec3f>(name, {x, y, z});
  x = v.x, y = v.y, z = v.z;
}

bool TKRTBaseBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!node) return false;
  // The stored name, else the name it has (given again, as before): read
  // in place, as the class caption most behaviours keep is too long to be
  // copied without a block of its own.
  const TKRTParserStruct* name = node->FindPath("Name");
  SetName(name ? name->Value : Name());
  return true;
}

bool TKRTBaseBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!node) return false;
  // LoadFromParserStruct does not read this entry, since the class must be known before there is
  // an item to load.
  node->WriteString("ClassName", ClassName());
  node->WriteString("Name", Name());
  return true;
}

TKRTBaseSceneObject* TKRTBaseBehaviour::GetOrigin() const {
  // The cast gives nullptr when the collection's owner is something other than a scene object, so
  // callers must test the result.
  return Collection() ? dynamic_cast<TKRTBaseSceneObject*>(Collection()->GetOwner()) : nullptr;
}

bool TKRTBaseBehaviour::OwnerIsVisible() const {
  TKRTBaseSceneObject* origin = GetOrigin();
  return origin && origin->GetEffectiveVisibility();
}

// ---------------------------------------------------------------------------
// TKRTObjectEffect

TKRTObjectEffect::~TKRTObjectEffect() { SetDeferred(false); }

// Gives nullptr for an effect without collection or in a collection of another type; the methods
// below treat both cases alike.
TKRTObjectEffects* TKRTObjectEffect::Effects() const { return dynamic_cast<TKRTObjectEffects*>(Collection()); }

void TKRTObjectEffect::SetDeferred(bool value) {
  TKRTObjectEffects* effects = Effects();
  // Skipping equal values keeps the counter exact: with two deferred effects, setting one to True
  // again leaves it at 2. Without a collection the flag itself stays unchanged too, so flag and
  // counter cannot drift apart.
  if (value == deferred_ || !effects) return;
  effects->deferredCount_ += value ? 1 : -1;
  deferred_ = value;
}

float TKRTObjectEffect::GetOwnerAlpha() const {
  TKRTObjectEffects* effects = Effects();
  return effects ? effects->OwnerAlpha : 1.0f;
}

void TKRTObjectEffect::SetOwnerAlpha(float value) {
  // The value is shared by all effects of the collection, so the last one to write it decides what
  // the others read.
  if (TKRTObjectEffects* effects = Effects()) effects->OwnerAlpha = value;
}

void TKRTObjectEffect::Assign(const TPersistent* source) {
  // A source that is not an effect leaves the flag alone. Copying through SetDeferred adjusts the
  // count of this effect's collection, not the source's.
  if (auto* other = dynamic_cast<const TKRTObjectEffect*>(source)) SetDeferred(other->deferred_);
  TKRTBaseBehaviour::Assign(source);
}

void TKRTObjectEffect::SaveItemData(TVirtualWriter& writer) const {
  TKRTBaseBehaviour::SaveItemData(writer);
  // A version number of this class's own, separate from the one the base has just written.
  writer.WriteIntValue(0);
  writer.WriteBoolValue(deferred_);
}

void TKRTObjectEffect::LoadItemData(TVirtualReader& reader) {
  TKRTBaseBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  // The effect must already be in its collection here, as SetDeferred drops the value otherwise.
  SetDeferred(reader.ReadBoolValue());
}

const TPropertyTable& TKRTObjectEffect::Properties() {
  using P = TPropertyRows<TKRTObjectEffect>;
  // The parent's table is passed in to form the chain, and the function-local static ensures it is
  // built before this one. The setter uses SetDeferred so that writing by name also updates the
  // count.
  static const TPropertyTableOf<TKRTObjectEffect> table(
      TKRTBaseBehaviour::Properties(), {P::Bool(
                                           "Deferred", [](const TKRTObjectEffect& e) { return e.Deferred(); },
                                           [](TKRTObjectEffect& e, bool v) { e.SetDeferred(v); })});
  return table;
}

bool TKRTObjectEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBaseBehaviour::LoadFromParserStruct(node)) return false;
  // The current flag is the default, so a node without "Deferred" changes nothing.
  SetDeferred(node->ReadBoolean("Deferred", deferred_));
  return true;
}

bool TKRTObjectEffect::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBaseBehaviour::SaveToParserStruct(node)) return false;
  node->WriteBoolean("Deferred", deferred_);
  return true;
}

// ---------------------------------------------------------------------------
// Collections

namespace {

std::string CollectionPath(const TPersistent* owner, const char* suffix, const char* className) {
  auto* component = dynamic_cast<const TComponent*>(owner);
  // A component named Cube with suffix ".Effects" gives "Cube.Effects"; an unnamed owner, or one
  // that is no component, gives the class name alone.
  if (component && !component->Name.empty()) return component->Name + suffix;
  return className;
}

}  // namespace

bool TKRTBehaviours::CanAdd(const TKRTCollectionItemClass* itemClass) const {
  if (!itemClass || itemClass->InheritsFrom(TKRTObjectEffect::StaticItemClass())) return false;
  return TKRTCollection::CanAdd(itemClass);
}

std::string TKRTBehaviours::GetNamePath() const { return CollectionPath(GetOwner(), ".Behaviours", ClassName()); }

// Count is read again before each step because one step may remove several items. With 5 items, if
// item 4 removes itself and item 3, Count is 3, so i = 3 is skipped and item 2 comes next.
void TKRTBehaviours::ProgressBehaviours(const TKRTProgressTimes& times) {
  // Last to first: an item may remove itself or a later one.
  for (int i = Count() - 1; i >= 0; --i)
    if (i < Count()) static_cast<TKRTBaseBehaviour*>(GetItem(i))->ProgressFrame(times);
}

// Clearing must happen here and not be left to the base destructor: by then ItemRemoving would no
// longer reach this class's version, and the cast in Effects would fail.
TKRTObjectEffects::~TKRTObjectEffects() { Clear(); }

bool TKRTObjectEffects::CanAdd(const TKRTCollectionItemClass* itemClass) const {
  if (!itemClass || !itemClass->InheritsFrom(TKRTObjectEffect::StaticItemClass())) return false;
  return TKRTCollection::CanAdd(itemClass);
}

std::string TKRTObjectEffects::GetNamePath() const { return CollectionPath(GetOwner(), ".Effects", ClassName()); }

void TKRTObjectEffects::ItemRemoving(TKRTCollectionItem* item) {
  // The cast holds because CanAdd lets in nothing but effect classes.
  auto* effect = static_cast<TKRTObjectEffect*>(item);
  effect->RestoreOwnerState();
  // Lowers the count for the leaving effect; the SetDeferred(false) in its destructor then finds
  // nothing to change.
  effect->SetDeferred(false);
}

void TKRTObjectEffects::ProgressEffects(const TKRTProgressTimes& times) {
  for (int i = Count() - 1; i >= 0; --i)
    if (i < Count()) GetEffect(i)->ProgressFrame(times);
}

bool TKRTObjectEffects::CheckDeferral(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  // One deferred effect is enough to postpone the whole owner. In the deferred pass the answer is
  // True, so the owner is not queued again.
  if (deferredCount_ < 1 || ctx.DeferredPass) return true;
  auto* owner = dynamic_cast<TKRTBaseSceneObject*>(GetOwner());
  // The key is the squared distance plus 1: an owner at squared distance 9 is queued with 10.
  if (buffer && owner) buffer->AddDeferred(owner, true, owner->SqrDistanceFromCenter(ctx.CameraPosition) + 1);
  return false;
}

void TKRTObjectEffects::RenderPreAll(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  for (int i = 0; i < Count(); ++i)
    if (GetEffect(i)->IsPreRenderer()) GetEffect(i)->RenderPre(buffer, ctx);
}

bool TKRTObjectEffects::BeginRender(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  // On False no pre effect has run, and the caller must skip its own drawing as well; both follow
  // when BeginRender is called again with DeferredPass set.
  if (!CheckDeferral(buffer, ctx)) return false;
  RenderPreAll(buffer, ctx);
  return true;
}

void TKRTObjectEffects::RenderPostAll(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  for (int i = 0; i < Count(); ++i) {
    TKRTObjectEffect* effect = GetEffect(i);
    // A post renderer draws at once and is not queued, even if it also wants the end of the scene.
    // The queue holds plain pointers, so a queued effect must stay alive until the list has been
    // used.
    if (effect->IsPostRenderer())
      effect->RenderPost(buffer, ctx);
    else if (effect->WantsEndOfSceneRender() && buffer)
      buffer->EndOfSceneEffects.push_back(effect);
  }
}

void TKRTObjectEffects::RenderInstancePreAll(TRenderContextInfo& ctx) {
  for (int i = 0; i < Count(); ++i) {
    TKRTObjectEffect* effect = GetEffect(i);
    // An effect has to opt in to instance drawing besides being a pre renderer. Deferral is not
    // checked on this path.
    if (effect->SupportsInstanceRender() && effect->IsPreRenderer()) effect->RenderInstancePre(ctx);
  }
}

void TKRTObjectEffects::RenderInstancePostAll(TRenderContextInfo& ctx) {
  for (int i = 0; i < Count(); ++i) {
    TKRTObjectEffect* effect = GetEffect(i);
    if (effect->SupportsInstanceRender() && effect->IsPostRenderer()) effect->RenderInstancePost(ctx);
  }
}

// ---------------------------------------------------------------------------
// Creation by name

namespace {

TKRTBaseBehaviour* CreateInCollection(TKRTCollection& collection, std::string_view className,
                                      const TKRTParserStruct* node) {
  // All checks come before AddNew, so an unknown or refused class leaves the collection untouched.
  // The test against ItemBaseClass is also what makes the static casts in the two public functions
  // valid.
  const TKRTCollectionItemClass* itemClass = FindCollectionItemClass(className);
  if (!itemClass || !itemClass->InheritsFrom(collection.ItemBaseClass()) || !collection.CanAdd(itemClass))
    return nullptr;
  // The item belongs to the collection from here on, and the caller receives a plain pointer to
  // it.
  auto* item = static_cast<TKRTBaseBehaviour*>(collection.AddNew(itemClass));
  if (node) item->LoadFromParserStruct(node);
  // Runs last, with or without a node, so whatever an override sets here replaces values just
  // loaded.
  item->ResetToDefaults();
  return item;
}

}  // namespace

TKRTBehaviour* CreateBehaviourByName(TKRTBaseSceneObject& owner, std::string_view className,
                                     const TKRTParserStruct* node) {
  return static_cast<TKRTBehaviour*>(CreateInCollection(owner.GetBehaviours(), className, node));
}

TKRTObjectEffect* CreateEffectByName(TKRTBaseSceneObject& owner, std::string_view className,
                                     const TKRTParserStruct* node) {
  return static_cast<TKRTObjectEffect*>(CreateInCollection(owner.GetEffects(), className, node));
}

// Has to run before CreateEffectByName can find these classes by name.
void RegisterBehaviourClasses() {
  RegisterCollectionItemClass<TKRTObjectEffect>();
  RegisterCollectionItemClass<TKRTObjectPostEffect>();
  RegisterCollectionItemClass<TKRTObjectPrePostEffect>();
}

}  // namespace engine
