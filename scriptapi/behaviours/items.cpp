// Behaviours and effects from scripts: item handles, creation by class name
// (reused, keyed or added as the class allows), lookups by class, key and
// place, the order and key of an item, tree nodes, properties by name, the
// throw's aim and the inertia's pushes.
//
// Sections: handles and targets | creation | lookups and clearing | one
// item | tree nodes | properties | throw and inertia | rows
//
// The rows come in pairs over a collection and a target: Behaviours or
// Effects, found on a game object (goHnd) or on any scene object (objHnd).
// One template of each routine makes all four.
#include <cstdlib>

#include "behaviours/ground/raycast.h"
#include "behaviours/physics/falls.h"
#include "behaviours/physics/inertia.h"
#include "effects/core/fxfamily.h"
#include "project/project.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/sceneobject.h"
#include "scriptapi/behaviours/behaviours.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/parser/parser.h"

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// Handles and targets

namespace behaviours_items {
namespace {

// The item's address is the key here, the same one BehaviourHandle registered it under. There is
// no test whether the item ever got a handle, so Unregister is also called for items the registry
// has not met.
void ItemFreed(TKRTBaseBehaviour* item) { ScriptHandles().Unregister(item); }

}  // namespace
}  // namespace behaviours_items

// The hook is one function pointer for the whole process, not one per host, so the host goes
// unused. A second call sets the same hook again, and the static local below keeps the exit
// routine from being registered twice.
void WatchBehaviourItems(TXDMScript& host) {
  (void)host;
  SetBehaviourFreedHook(&behaviours_items::ItemFreed);
  // Items that outlive the handle registry at program end must not reach
  // it: the watch ends before the registry does.
  static const bool unwatchAtExit = std::atexit([] { SetBehaviourFreedHook(nullptr); }) == 0;
  (void)unwatchAtExit;
}

// A null item gives 0, so lookups and creations can hand over their result without testing it
// first.
int32_t BehaviourHandle(TKRTBaseBehaviour* item) { return item ? ScriptHandles().Register(item) : 0; }

namespace behaviours_items {
namespace {

// A script sets several properties of one item in a row: the item of the
// last handle asked is kept, and is still the same live item as long as
// the handle registry has withdrawn no id since (every freed item that had
// a handle withdraws it).
TKRTBaseBehaviour* ItemOf(int32_t handle) {
  // These three values form a single cache entry shared by the routines that go through ItemOf.
  // They are plain statics without a lock, so calls must not overlap on several threads.
  static int32_t lastHandle = 0;
  static TKRTBaseBehaviour* lastItem = nullptr;
  static uint64_t lastWithdrawn = 0;
  // The count is read before the lookup. If an id were withdrawn in between, the stored count
  // would be too old, and the next call would look the handle up again instead of trusting a stale
  // pointer.
  const uint64_t withdrawn = ScriptHandles().WithdrawnCount();
  // Say handle 12 was stored at count 5: asking for 12 again at count 5 returns the kept item at
  // once. After some other item is freed the count is 6, so 12 is looked up again and stored with
  // 6. Handle 0 is kept out because lastHandle starts at 0 and an entry not yet filled would count
  // as a match.
  if (handle != 0 && handle == lastHandle && withdrawn == lastWithdrawn) return lastItem;
  TKRTBaseBehaviour* item = ByHandle<TKRTBaseBehaviour>(handle);
  // A failed lookup is not stored and leaves the previous entry in place. Giving out a handle
  // withdraws no id, so a stored null could go on being returned after that handle had become
  // valid.
  if (item) lastHandle = handle, lastItem = item, lastWithdrawn = withdrawn;
  return item;
}
// Both finders return the scene object base and have the same signature, which lets the templates
// below take either one as a parameter. They differ only in how the handle is checked.
TKRTBaseSceneObject* GameObjectOf(int32_t handle) { return CheckGameObjectHandle(handle); }
TKRTBaseSceneObject* SceneObjectOf(int32_t handle) { return ByHandle<TKRTBaseSceneObject>(handle); }

// The two collections every scene object owns (made on first use).
struct Behaviours {
  // Read at compile time by Prepare, so the step that is for behaviours alone is not even compiled
  // into the effect versions.
  static constexpr bool kBehaviours = true;
  // Has asks without making the collection, while Of may make it. Routines that just read or clear
  // ask Has first, so a query does not leave an empty collection behind on the object.
  static bool Has(const TKRTBaseSceneObject& o) { return o.HasBehaviours(); }
  static TKRTCollection& Of(TKRTBaseSceneObject& o) { return o.GetBehaviours(); }
};
// The member names must match those of Behaviours, because the templates reach both structs
// through the same parameter C.
struct Effects {
  static constexpr bool kBehaviours = false;
  static bool Has(const TKRTBaseSceneObject& o) { return o.HasEffects(); }
  static TKRTCollection& Of(TKRTBaseSceneObject& o) { return o.GetEffects(); }
};

// The registered class of that name when it is a behaviour or an effect.
const TKRTCollectionItemClass* ItemClassNamed(TScriptStringRef name) {
  // The name is looked up among the registered item classes of whatever kind, so the inheritance
  // test is what makes the later casts to TKRTBaseBehaviour valid. It does not tell behaviours
  // from effects: a class of either kind passes.
  const TKRTCollectionItemClass* c = FindCollectionItemClass(name.view());
  return c && c->InheritsFrom(TKRTBaseBehaviour::StaticItemClass()) ? c : nullptr;
}

// The result is null both when no script instance exists and when the instance has no current
// node. SaveTo tests for that, while the load routines pass the pointer on as it is.
TKRTParserStruct* Active() { return DMScriptInstanceExists() ? DMScriptInstance().CurrentParser : nullptr; }

// ---------------------------------------------------------------------------
// Creation

// A ray-cast behaviour made here seats its owner on the bound project's
// terrain.
void GiveGround(TKRTBaseBehaviour& item) {
  // The class reference answers before a cast would (most items are no ray
  // cast).
  if (!item.ItemClass()->InheritsFrom(TXRayCastBehaviour::StaticItemClass())) return;
  // The class test above has shown that the item is a ray cast or derived from it, so the static
  // cast needs no check of its own.
  auto* rayCast = static_cast<TXRayCastBehaviour*>(&item);
  // The parameter orders differ: the ray cast asks with x, z and receives y by reference, while
  // TerrainHeightAt takes y first. The lambda holds a plain pointer to the project bound now; it
  // does not own it and does not follow a later binding, so the project must outlive its use.
  // Without a project the function stays as it was.
  if (TXProject* project = BoundProject())
    rayCast->RayCastFunction = [project](float x, float z, float& y) { project->TerrainHeightAt(y, x, z); };
}

// The last steps of every creation: the ground (behaviours), the settings
// of the active node when asked, the run-time state at its start; the
// item's handle.
template <class C>
int32_t Prepare(TKRTCollectionItem* made, bool useParser) {
  // The cast relies on the item having been found or made through a class that ItemClassNamed let
  // through.
  auto* item = static_cast<TKRTBaseBehaviour*>(made);
  // Null arrives here when the collection refused a new item; the script then gets 0 as the
  // handle.
  if (!item) return 0;
  if constexpr (C::kBehaviours) GiveGround(*item);
  // The order counts: settings are loaded first and the reset comes last, so the load cannot
  // overwrite the starting state. A reused item takes the same path, so creating with uniq on an
  // existing item also reloads it when asked and starts it afresh.
  if (useParser) item->LoadFromParserStruct(Active());
  item->ResetToDefaults();
  return BehaviourHandle(item);
}

// A new item of the class when the collection accepts one more.
TKRTCollectionItem* AddIfAccepted(TKRTCollection& items, const TKRTCollectionItemClass* c) {
  // Refusal is a normal outcome, not an error: both creation routines pass the null on to Prepare.
  return items.CanAdd(c) ? items.AddNew(c) : nullptr;
}

// uniq: the first item of the class (or derived), else a new one; else a
// new one when the collection accepts it.
template <auto Find, class C>
int32_t Create(int32_t handle, TScriptStringRef className, int32_t uniq, int32_t useParser) noexcept {
  return Act<int32_t>(Find(handle), [&](TKRTBaseSceneObject& o) {
    const TKRTCollectionItemClass* c = ItemClassNamed(className);
    // Leaving before C::Of means that a misspelt class name does not make a collection on the
    // object.
    if (!c) return 0;
    TKRTCollection& items = C::Of(o);
    // With uniq set and one item of the class present, that item is used and the count stays at 1.
    // Without uniq the existing item is not considered: either the collection accepts a second
    // one, or the result is 0.
    TKRTCollectionItem* item = ArgBool(uniq) ? items.GetByClass(c) : nullptr;
    return Prepare<C>(item ? item : AddIfAccepted(items, c), ArgBool(useParser));
  });
}

// The first item of the class under key (ASCII case ignored), else a new
// one named key; without a key as uniq creation.
template <auto Find, class C>
int32_t CreateWithKey(int32_t handle, TScriptStringRef className, TScriptStringRef key, int32_t useParser) noexcept {
  return Act<int32_t>(Find(handle), [&](TKRTBaseSceneObject& o) {
    const TKRTCollectionItemClass* c = ItemClassNamed(className);
    if (!c) return 0;
    TKRTCollection& items = C::Of(o);
    TKRTCollectionItem* item = nullptr;
    // Three cases follow. An empty key reuses the first item of the class or adds one, and does
    // not name it. A key found together with the class reuses that item. Otherwise a new item is
    // added, so an item of the class under another key is not reused, and the result is 0 if the
    // collection accepts no further one.
    if (key.Length() == 0) {
      item = items.GetByClass(c);
      if (!item) item = AddIfAccepted(items, c);
    } else if (const int at = items.IndexOfNameAndClass(key.view(), c); at >= 0) {
      item = items.GetItem(at);
    } else if ((item = AddIfAccepted(items, c))) {
      // Only a newly added item needs the name; one found by the key already carries it. A second
      // call with the same class and key therefore finds this item instead of adding another.
      item->SetName(key.str());
    }
    return Prepare<C>(item, ArgBool(useParser));
  });
}

// ---------------------------------------------------------------------------
// Lookups and clearing (only on a collection the object already has)

template <class C, class F>
int32_t Lookup(TKRTBaseSceneObject* o, F&& find) noexcept {
  return Act<int32_t>(o, [&](TKRTBaseSceneObject& object) -> int32_t {
    // An object that has no collection of this kind has nothing to find, so the search ends before
    // C::Of would make one.
    if (!C::Has(object)) return 0;
    // A null from find stays null through the cast and becomes 0 in BehaviourHandle, so the
    // finders need no failure value of their own. An item that was not yet known to scripts gets
    // its handle here.
    return BehaviourHandle(static_cast<TKRTBaseBehaviour*>(find(C::Of(object))));
  });
}

template <auto Find, class C>
int32_t ByClassName(int32_t handle, TScriptStringRef className) noexcept {
  // The class is resolved before the object. For an unknown class Lookup is given a null object,
  // so GetByClass is not reached with a null class.
  const TKRTCollectionItemClass* c = ItemClassNamed(className);
  return Lookup<C>(c ? Find(handle) : nullptr, [&](TKRTCollection& items) { return items.GetByClass(c); });
}

// Unlike CreateWithKey this search ignores the class: an item is found by its key alone, whatever
// its class.
template <auto Find, class C>
int32_t ByKey(int32_t handle, TScriptStringRef key) noexcept {
  return Lookup<C>(Find(handle), [&](TKRTCollection& items) -> TKRTCollectionItem* {
    const int at = items.IndexOfName(key.view());
    return at >= 0 ? items.GetItem(at) : nullptr;
  });
}

template <auto Find, class C>
int32_t ByIndex(int32_t handle, int32_t index) noexcept {
  return Lookup<C>(Find(handle), [&](TKRTCollection& items) -> TKRTCollectionItem* {
    // The index comes straight from the script, so both ends are tested. With 3 items, 0 to 2 give
    // an item, while -1 and 3 give 0.
    return index >= 0 && index < items.Count() ? items.GetItem(index) : nullptr;
  });
}

template <auto Find, class C>
int32_t Count(int32_t handle) noexcept {
  // An object without the collection counts as 0, the same answer as for an empty one.
  return Act<int32_t>(Find(handle), [](TKRTBaseSceneObject& o) { return C::Has(o) ? C::Of(o).Count() : 0; });
}

template <auto Find, class C>
void Clear(int32_t handle) noexcept {
  Act<void>(Find(handle), [](TKRTBaseSceneObject& o) {
    // A script may clear the collection from within a state of one of its own items.
    // ReleaseAllItems takes the items out at once and leaves the freeing of a running one until
    // after the step.
    if (C::Has(o)) ReleaseAllItems(C::Of(o));
  });
}

// dst's items become copies of src's. The same object on both sides keeps
// its items (freeing dst's first would free the sources).
template <class C>
void Assign(int32_t srcHandle, int32_t dstHandle) noexcept {
  // The source is resolved first, and without it the target is passed on as null. A bad source
  // handle therefore leaves the target's items untouched.
  TKRTBaseSceneObject* src = SceneObjectOf(srcHandle);
  Act<void>(src ? SceneObjectOf(dstHandle) : nullptr, [&](TKRTBaseSceneObject& dst) {
    if (src == &dst) return;
    TKRTCollection& target = C::Of(dst);
    // The old items go before the source is asked for its collection, so a source without one
    // leaves the target empty. For example, a target with 2 items and a source that never had
    // effects ends with 0 effects.
    ReleaseAllItems(target);
    if (C::Has(*src)) target.Assign(&C::Of(*src));
  });
}

bool CanAdd(TKRTBaseSceneObject& o, TScriptStringRef className, bool behaviours) {
  // An unknown class answers false without touching the object. For a known class the collection
  // itself must be asked, so this query, unlike the lookups, may make an empty collection on the
  // object.
  const TKRTCollectionItemClass* c = ItemClassNamed(className);
  return c && (behaviours ? Behaviours::Of(o) : Effects::Of(o)).CanAdd(c);
}
bool BehavioursCanAdd(int32_t handle, TScriptStringRef className) noexcept {
  return Act<bool>(SceneObjectOf(handle), [&](TKRTBaseSceneObject& o) { return CanAdd(o, className, true); });
}
bool EffectsCanAdd(int32_t handle, TScriptStringRef className) noexcept {
  return Act<bool>(SceneObjectOf(handle), [&](TKRTBaseSceneObject& o) { return CanAdd(o, className, false); });
}
bool UniqueItem(TScriptStringRef className) noexcept {
  const TKRTCollectionItemClass* c = ItemClassNamed(className);
  // An unknown class also answers false, so false alone does not tell a script that the class
  // exists.
  return c && c->IsSingletonItem();
}

// ---------------------------------------------------------------------------
// One item

template <class R = void, class F>
R OnItem(int32_t handle, F&& body, int32_t stated = 0) noexcept {
  // Resolving through ItemOf lets a run of calls on one item share its cache entry. Routines that
  // need a more derived type use ByHandle with that type instead.
  return Act<R>(ItemOf(handle), std::forward<F>(body), stated);
}

void Destroy(int32_t handle) noexcept {
  // The place is read from the item at the moment of release, since earlier removals or SetIndex
  // may have moved it. The release must also withdraw the handle, because ItemOf notices a dead
  // item only by the changed count.
  OnItem(handle, [](TKRTBaseBehaviour& item) {
    // An item outside any collection belongs to the code that made it.
    if (TKRTCollection* items = item.Collection()) ReleaseItem(*items, item.GetIndex());
  });
}

int32_t Index(int32_t handle) noexcept {
  return OnItem<int32_t>(handle, [](TKRTBaseBehaviour& item) { return item.GetIndex(); });
}
void SetIndex(int32_t handle, int32_t index) noexcept {
  // The index is passed on as the script gave it; no range test is made here, unlike in ByIndex.
  OnItem(handle, [&](TKRTBaseBehaviour& item) { item.MoveToIndex(index); });
}
// A string result travels through the leading result pointer, which does not appear in the script
// declaration: the row lists the behaviour handle alone.
void ClassName(TScriptString* result, int32_t handle) noexcept {
  ActText(result, ItemOf(handle), [](TKRTBaseBehaviour& item) { return std::string(item.ClassName()); });
}
// The key a script sees is the item's name, the same text that ByKey and CreateWithKey search for.
void Key(TScriptString* result, int32_t handle) noexcept {
  ActText(result, ItemOf(handle), [](TKRTBaseBehaviour& item) { return item.Name(); });
}
void SetKey(int32_t handle, TScriptStringRef key) noexcept {
  // There is no test here whether another item already has this key. Where two share one, ByKey
  // gives the first of them. An item renamed this way is no longer found under its old key.
  OnItem(handle, [&](TKRTBaseBehaviour& item) { item.SetName(key.str()); });
}
int32_t BaseObject(int32_t handle) noexcept {
  // The result is a scene object handle, so it fits the routines that take objHnd.
  return OnItem<int32_t>(handle, [](TKRTBaseBehaviour& item) { return SceneObjectHandle(item.GetOrigin()); });
}
// The lookup names the exact kind and does not go through ItemOf, whose base type would accept
// behaviours and effects alike. A handle that does not resolve to that kind gives false.
bool IsEffect(int32_t handle) noexcept { return ByHandle<TKRTObjectEffect>(handle) != nullptr; }
bool IsBehaviour(int32_t handle) noexcept { return ByHandle<TKRTBehaviour>(handle) != nullptr; }

// ---------------------------------------------------------------------------
// Tree nodes

bool SaveTo(TKRTBaseBehaviour& item, TKRTParserStruct* node) {
  // The node is used directly on the next line, so a missing one must be caught here; the script
  // then reads false.
  if (!node) return false;
  // Clearing first keeps what the node held before from mixing with the saved settings.
  node->Clear();
  return item.SaveToParserStruct(node);
}
bool SaveToActive(int32_t handle) noexcept {
  return OnItem<bool>(handle, [](TKRTBaseBehaviour& item) { return SaveTo(item, Active()); });
}
bool LoadFromActive(int32_t handle) noexcept {
  // This path does not call ResetToDefaults after the load, as Prepare does. The script receives
  // the result of the load, which Prepare ignores.
  return OnItem<bool>(handle, [](TKRTBaseBehaviour& item) { return item.LoadFromParserStruct(Active()); });
}
bool SaveToNode(int32_t handle, int32_t parser) noexcept {
  // Two script names share this routine, one with Get and one with Save in it; LoadFromNode is
  // doubled in the same way. A change here shows under both names.
  return OnItem<bool>(handle, [&](TKRTBaseBehaviour& item) { return SaveTo(item, ByParserHandle(parser)); });
}
bool LoadFromNode(int32_t handle, int32_t parser) noexcept {
  return OnItem<bool>(handle,
                      [&](TKRTBaseBehaviour& item) { return item.LoadFromParserStruct(ByParserHandle(parser)); });
}

// ---------------------------------------------------------------------------
// Properties by name

void SetBool(int32_t handle, TScriptStringRef name, int32_t value) noexcept {
  // A script Boolean arrives as a 32-bit integer, and ArgBool turns it into a bool.
  OnItem(handle, [&](TKRTBaseBehaviour& item) { item.SetBoolProperty(name.view(), ArgBool(value)); });
}
void SetInt(int32_t handle, TScriptStringRef name, int32_t value) noexcept {
  // The setters are procedures on the script side, so nothing is passed back about whether the
  // item knows the property name.
  OnItem(handle, [&](TKRTBaseBehaviour& item) { item.SetIntProperty(name.view(), value); });
}
void SetFloat(int32_t handle, TScriptStringRef name, float value) noexcept {
  OnItem(handle, [&](TKRTBaseBehaviour& item) { item.SetFloatProperty(name.view(), value); });
}
void SetString(int32_t handle, TScriptStringRef name, TScriptStringRef value) noexcept {
  OnItem(handle, [&](TKRTBaseBehaviour& item) { item.SetStringProperty(name.view(), value.str()); });
}
void SetVector(int32_t handle, TScriptStringRef name, float x, float y, float z, float w) noexcept {
  // Four-component vectors and colours are one kind of property here, so this routine sets both.
  OnItem(handle, [&](TKRTBaseBehaviour& item) { item.SetColorProperty(name.view(), x, y, z, w); });
}
void SetAffineVector(int32_t handle, TScriptStringRef name, float x, float y, float z) noexcept {
  // Three components have a setter of their own, but reading them back goes through the
  // four-component getter with the last one dropped.
  OnItem(handle, [&](TKRTBaseBehaviour& item) { item.SetVectorProperty(name.view(), x, y, z); });
}
bool GetBool(int32_t handle, TScriptStringRef name) noexcept {
  return OnItem<bool>(handle, [&](TKRTBaseBehaviour& item) { return item.GetBoolProperty(name.view()); });
}
int32_t GetInt(int32_t handle, TScriptStringRef name) noexcept {
  return OnItem<int32_t>(handle, [&](TKRTBaseBehaviour& item) { return item.GetIntProperty(name.view()); });
}
float GetFloat(int32_t handle, TScriptStringRef name) noexcept {
  return OnItem<float>(handle, [&](TKRTBaseBehaviour& item) { return item.GetFloatProperty(name.view()); });
}
void GetString(TScriptString* result, int32_t handle, TScriptStringRef name) noexcept {
  ActText(result, ItemOf(handle), [&](TKRTBaseBehaviour& item) {
    // The text starts empty, so a property that writes nothing reads as an empty string.
    std::string text;
    item.GetStringProperty(name.view(), text);
    return text;
  });
}
// The four-component getter; components it does not write read 0.
void GetVector(int32_t handle, TScriptStringRef name, float* x, float* y, float* z, float* w) noexcept {
  // The variables are zeroed before the handle is resolved, so they read 0 even when there is no
  // item. This matches the Zeroed failure stated in the rows.
  ZeroVars(x, y, z, w);
  OnItem(handle, [&](TKRTBaseBehaviour& item) { item.GetColorProperty(name.view(), *x, *y, *z, *w); });
}
void GetAffineVector(int32_t handle, TScriptStringRef name, float* x, float* y, float* z) noexcept {
  // GetVector writes through four pointers, so the fourth needs a real variable even though its
  // value is thrown away.
  float w = 0;
  GetVector(handle, name, x, y, z, &w);
}

// ---------------------------------------------------------------------------
// Throw and inertia

void CalcThrowDirection(int32_t handle, float* x, float* y, float* z) noexcept {
  ZeroVars(x, y, z);
  // The handle is resolved as a throw behaviour, so a handle of another kind of item leaves the
  // three variables at 0.
  Act<void>(ByHandle<TXThrowBehaviour>(handle), [&](TXThrowBehaviour& thrown) {
    // The direction must be worked out before it is read, or the property would still give the
    // earlier one. It is read through the four-component getter, and w is dropped.
    thrown.CalcDirection();
    float w = 0;
    thrown.GetColorProperty("Direction", *x, *y, *z, w);
  });
}
void SetupThrowSpeed(int32_t handle) noexcept {
  Act<void>(ByHandle<TXThrowBehaviour>(handle), [](TXThrowBehaviour& thrown) { thrown.SetupSpeed(); });
}

int32_t GetOrCreateInertia(int32_t handle) noexcept {
  // The engine:: prefix picks the routine that takes an object, not this function of the same name
  // that takes a handle. The argument is a game object handle, while the result is a behaviour
  // handle for the inertia routines below.
  return Act<int32_t>(GameObjectOf(handle),
                      [](TKRTBaseSceneObject& o) { return BehaviourHandle(engine::GetOrCreateInertia(o)); });
}

// The last frame's elapsed time of the bound project's clock; 0 without a
// project, so that a push applies nothing.
double FrameDelta() {
  // The time is asked for at each push and not kept, so it belongs to the frame in which the
  // script makes the call.
  TXProject* project = BoundProject();
  return project ? project->Cadencer().GetCurrentProgressTimes().DeltaTime : 0;
}
template <class F>
void OnInertia(int32_t handle, F&& body) noexcept {
  // ByHandle with the inertia type replaces ItemOf here, because the body needs the derived class
  // and a handle of another behaviour must not reach it.
  Act<void>(ByHandle<TKRTBInertia>(handle), std::forward<F>(body));
}
void InertiaAccelerate(int32_t handle, float x, float y, float z, float w) noexcept {
  // One call covers the time of one frame, so a lasting push has to be repeated frame by frame.
  OnInertia(handle, [&](TKRTBInertia& i) { i.ApplyTranslationAcceleration({x, y, z, w}, FrameDelta()); });
}
void InertiaForce(int32_t handle, float x, float y, float z, float w) noexcept {
  OnInertia(handle, [&](TKRTBInertia& i) { i.ApplyForce({x, y, z, w}, FrameDelta()); });
}
void InertiaTorque(int32_t handle, float turn, float roll, float pitch) noexcept {
  // ApplyTorque takes the time first, unlike the two pushes above. The arguments are all numbers,
  // so a swapped order would still compile.
  OnInertia(handle, [&](TKRTBInertia& i) { i.ApplyTorque(FrameDelta(), turn, roll, pitch); });
}
void InertiaMirror(int32_t handle) noexcept {
  // Mirroring and bouncing take no frame time: they act once per call, however long the frame was.
  OnInertia(handle, [](TKRTBInertia& i) { i.MirrorTranslation(); });
}
void InertiaBounce(int32_t handle, float x, float y, float z, float w, float restitution) noexcept {
  OnInertia(handle, [&](TKRTBInertia& i) { i.SurfaceBounce({x, y, z, w}, restitution); });
}

// ---------------------------------------------------------------------------
// Rows

constexpr auto kGo = &GameObjectOf;
// The finders are kept as constexpr pointers because a template argument must be known at compile
// time.
constexpr auto kObj = &SceneObjectOf;
// The failure values must stand above kRows: objects of one source file are initialised in the
// order of their definition, and the rows take these as arguments.
const TApiFailure kItem = HandleArg(THandleKind::Behaviour);
// For the rows with var parameters, whose routines call ZeroVars first. A new routine with this
// failure value has to zero its variables too.
const TApiFailure kItemZeroed = HandleArg(THandleKind::Behaviour, 0, TVarsOnFailure::Zeroed);

// A row's position in this list decides its place, counted from Items + 1 = 1, so inserting or
// moving a row shifts the ones after it. Each declaration must agree with its routine's
// parameters: a var parameter is a pointer, a Boolean argument an int32_t, and a String result the
// leading pointer.
const auto kRows = Places<behaviour_order::Items + 1>({
    Row<&BehavioursCanAdd>("function GetBehavioursCanAdd(objHnd : Integer; const className : String) : Boolean",
                           HandleArg(THandleKind::SceneObject)),
    Row<&EffectsCanAdd>("function GetEffectsCanAdd(objHnd : Integer; const className : String) : Boolean",
                        HandleArg(THandleKind::SceneObject)),
    Row<&UniqueItem>("function GetBehaviourUniqueItem(const className : String) : Boolean"),
    Row<&Destroy>("procedure BehaviourDestroy(behaviour: Integer)", kItem),
    Row<&Create<kGo, Behaviours>>("function BehaviourCreate(goHnd: Integer; const className: String; uniq: Boolean; "
                                  "useCurrentParser: Boolean): Integer",
                                  HandleArg(THandleKind::GameObject)),
    Row<&CreateWithKey<kGo, Behaviours>>("function BehaviourCreateWithKey(goHnd : Integer; const className, key : "
                                         "String; useCurrentParser : Boolean) : Integer",
                                         HandleArg(THandleKind::GameObject)),
    Row<&Clear<kGo, Behaviours>>("procedure BehaviourClear(goHnd: Integer)", HandleArg(THandleKind::GameObject)),
    Row<&ByClassName<kGo, Behaviours>>(
        "function GetBehaviourByClassName(goHnd: Integer; const className: String): Integer",
        HandleArg(THandleKind::GameObject)),
    Row<&ByKey<kGo, Behaviours>>("function GetBehaviourByKey(goHnd : Integer; const key : String) : Integer",
                                 HandleArg(THandleKind::GameObject)),
    Row<&ByIndex<kGo, Behaviours>>("function GetBehaviourByIndex(goHnd: Integer; const index: Integer): Integer",
                                   HandleArg(THandleKind::GameObject)),
    Row<&Count<kGo, Behaviours>>("function GetBehaviourCount(goHnd: Integer): Integer",
                                 HandleArg(THandleKind::GameObject)),
    Row<&Create<kObj, Behaviours>>("function BaseObjectBehaviourCreate(const objHnd : Integer; const className : "
                                   "String; uniq : Boolean; useCurrentParser : Boolean) : Integer",
                                   HandleArg(THandleKind::SceneObject)),
    Row<&CreateWithKey<kObj, Behaviours>>("function BaseObjectBehaviourCreateWithKey(const objHnd : Integer; const "
                                          "className, key : String; useCurrentParser : Boolean) : Integer",
                                          HandleArg(THandleKind::SceneObject)),
    Row<&Clear<kObj, Behaviours>>("procedure BaseObjectBehaviourClear(const objHnd : Integer)",
                                  HandleArg(THandleKind::SceneObject)),
    Row<&Assign<Behaviours>>("procedure BaseObjectBehavioursAssign(const srcHnd, dstHnd : Integer)",
                             HandleArg(THandleKind::SceneObject)),
    Row<&Assign<Effects>>("procedure BaseObjectEffectsAssign(const srcHnd, dstHnd : Integer)",
                          HandleArg(THandleKind::SceneObject)),
    Row<&ByClassName<kObj, Behaviours>>(
        "function GetBaseObjectBehaviourByClassName(const objHnd : Integer; const className : String) : Integer",
        HandleArg(THandleKind::SceneObject)),
    Row<&ByKey<kObj, Behaviours>>(
        "function GetBaseObjectBehaviourByKey(const objHnd : Integer; const key : String) : Integer",
        HandleArg(THandleKind::SceneObject)),
    Row<&ByIndex<kObj, Behaviours>>(
        "function GetBaseObjectBehaviourByIndex(const objHnd : Integer; const index : Integer) : Integer",
        HandleArg(THandleKind::SceneObject)),
    Row<&Count<kObj, Behaviours>>("function GetBaseObjectBehaviourCount(const objHnd : Integer) : Integer",
                                  HandleArg(THandleKind::SceneObject)),
    Row<&Create<kGo, Effects>>("function EffectCreate(goHnd : Integer; const className : String; uniq : Boolean; "
                               "useCurrentParser : Boolean) : Integer",
                               HandleArg(THandleKind::GameObject)),
    Row<&CreateWithKey<kGo, Effects>>("function EffectCreateWithKey(goHnd : Integer; const className, key : String; "
                                      "useCurrentParser : Boolean) : Integer",
                                      HandleArg(THandleKind::GameObject)),
    Row<&Clear<kGo, Effects>>("procedure EffectClear(goHnd : Integer)", HandleArg(THandleKind::GameObject)),
    Row<&ByClassName<kGo, Effects>>(
        "function GetEffectByClassName(goHnd : Integer; const className : String) : Integer",
        HandleArg(THandleKind::GameObject)),
    Row<&ByKey<kGo, Effects>>("function GetEffectByKey(goHnd : Integer; const key : String) : Integer",
                              HandleArg(THandleKind::GameObject)),
    Row<&ByIndex<kGo, Effects>>("function GetEffectByIndex(goHnd : Integer; const index : Integer) : Integer",
                                HandleArg(THandleKind::GameObject)),
    Row<&Count<kGo, Effects>>("function GetEffectCount(goHnd : Integer) : Integer", HandleArg(THandleKind::GameObject)),
    Row<&Create<kObj, Effects>>("function BaseObjectEffectCreate(objHnd : Integer; const className : String; uniq : "
                                "Boolean; useCurrentParser : Boolean) : Integer",
                                HandleArg(THandleKind::SceneObject)),
    Row<&CreateWithKey<kObj, Effects>>("function BaseObjectEffectCreateWithKey(objHnd : Integer; const className, key "
                                       ": String; useCurrentParser : Boolean) : Integer",
                                       HandleArg(THandleKind::SceneObject)),
    Row<&Clear<kObj, Effects>>("procedure BaseObjectEffectClear(objHnd : Integer)",
                               HandleArg(THandleKind::SceneObject)),
    Row<&ByClassName<kObj, Effects>>(
        "function GetBaseObjectEffectByClassName(objHnd : Integer; const className : String) : Integer",
        HandleArg(THandleKind::SceneObject)),
    Row<&ByKey<kObj, Effects>>("function GetBaseObjectEffectByKey(objHnd : Integer; const key : String) : Integer",
                               HandleArg(THandleKind::SceneObject)),
    Row<&ByIndex<kObj, Effects>>(
        "function GetBaseObjectEffectByIndex(objHnd : Integer; const index : Integer) : Integer",
        HandleArg(THandleKind::SceneObject)),
    Row<&Count<kObj, Effects>>("function GetBaseObjectEffectCount(objHnd : Integer) : Integer",
                               HandleArg(THandleKind::SceneObject)),
    Row<&Index>("function GetBehaviourIndex(behaviour : Integer) : Integer", kItem),
    Row<&SetIndex>("procedure SetBehaviourIndex(behaviour, index : Integer)", kItem),
    Row<&ClassName>("function GetBehaviourClassName(behaviour : Integer) : String", kItem),
    Row<&Key>("function GetBehaviourKey(behaviour : Integer) : String", kItem),
    Row<&SetKey>("procedure SetBehaviourKey(behaviour : Integer; key : String)", kItem),
    Row<&BaseObject>("function GetBehaviourBaseObject(behaviour : Integer) : Integer", kItem),
    Row<&IsEffect>("function IsEffect(handle : Integer) : Boolean", kItem),
    Row<&IsBehaviour>("function IsBehaviour(handle : Integer) : Boolean", kItem),
    Row<&SaveToActive>("function GetBehaviourPropertiesToParser(behaviour: Integer): Boolean", kItem),
    Row<&LoadFromActive>("function SetBehaviourPropertiesFromParser(behaviour: Integer): Boolean", kItem),
    Row<&SaveToNode>("function GetBehaviourPropertiesToParserByHandle(behaviour, parser : Integer): Boolean", kItem),
    Row<&LoadFromNode>("function SetBehaviourPropertiesFromParserByHandle(behaviour, parser : Integer): Boolean",
                       kItem),
    Row<&SaveToNode>("function BehaviourPropertiesSaveToParserByHandle(behaviour, parser : Integer): Boolean", kItem),
    Row<&LoadFromNode>("function BehaviourPropertiesLoadFromParserByHandle(behaviour, parser : Integer): Boolean",
                       kItem),
    Row<&SetBool>("procedure SetBehaviourBoolProperty(behaviour: Integer; const name: String; value: Boolean)", kItem),
    Row<&SetInt>("procedure SetBehaviourIntProperty(behaviour: Integer; const name: String; value: Integer)", kItem),
    Row<&SetFloat>("procedure SetBehaviourFloatProperty(behaviour: Integer; const name: String; value: Float)", kItem),
    Row<&SetString>("procedure SetBehaviourStringProperty(behaviour: Integer; const name: String; value: String)",
                    kItem),
    Row<&SetVector>("procedure SetBehaviourVectorProperty(behaviour: Integer; const name: String; x, y, z, w: Float)",
                    kItem),
    Row<&SetAffineVector>(
        "procedure SetBehaviourAffineVectorProperty(behaviour: Integer; const name: String; x, y, z: Float)", kItem),
    Row<&GetBool>("function GetBehaviourBoolProperty(behaviour: Integer; const name: String): Boolean", kItem),
    Row<&GetInt>("function GetBehaviourIntProperty(behaviour: Integer; const name: String) : Integer", kItem),
    Row<&GetFloat>("function GetBehaviourFloatProperty(behaviour: Integer; const name: String) : Float", kItem),
    Row<&GetString>("function GetBehaviourStringProperty(behaviour: Integer; const name: String) : String", kItem),
    Row<&GetVector>(
        "procedure GetBehaviourVectorProperty(behaviour: Integer; const name: String; var x, y, z, w: Float)",
        kItemZeroed),
    Row<&GetAffineVector>(
        "procedure GetBehaviourAffineVectorProperty(behaviour: Integer; const name: String; var x, y, z: Float)",
        kItemZeroed),
    Row<&CalcThrowDirection>("procedure CalcThrowBehaviourDirection(behaviour: Integer; var x, y, z: Float)",
                             kItemZeroed),
    Row<&SetupThrowSpeed>("procedure SetupThrowBehaviourSpeed(behaviour: Integer)", kItem),
    Row<&GetOrCreateInertia>("function GetOrCreateBehaviourInertia(goHnd: Integer): Integer",
                             HandleArg(THandleKind::GameObject)),
    Row<&InertiaAccelerate>("procedure BehaviourInertiaApplyTranslationAcceleration(behaviour: Integer; accelx, "
                            "accely, accelz, accelw: Float)",
                            kItem),
    Row<&InertiaForce>(
        "procedure BehaviourInertiaApplyForce(behaviour: Integer; forcex, forcey, forcez, forcew: Float)", kItem),
    Row<&InertiaTorque>(
        "procedure BehaviourInertiaApplyTorque(behaviour: Integer; turnTorque, rollTorque, pitchTorque: Float)", kItem),
    Row<&InertiaMirror>("procedure BehaviourInertiaMirrorTranslation(behaviour: Integer)", kItem),
    Row<&InertiaBounce>("procedure BehaviourInertiaSurfaceBounce(behaviour: Integer; surfaceNormalX, surfaceNormalY, "
                        "surfaceNormalZ, surfaceNormalW, restitution: Float)",
                        kItem),
});
// The count must equal the distance from Items to Managers, 68 - 0 = 68. One row more would run
// into the first place of the managers' block, so adding a row means changing the base and this
// number together.
static_assert(std::size(kRows) == 68, "the behaviour and effect rows");

}  // namespace
}  // namespace behaviours_items

TApiTable BehaviourItemRows() { return behaviours_items::kRows; }

// The tables come in the order of their bases in behaviour_order, items at 0 and managers at 68.
std::vector<TApiTable> BehaviourTables() { return {BehaviourItemRows(), PFXManagerRows()}; }

}  // namespace engine::scriptapi
