// Particle-effect managers from scripts: the resource's named managers made,
// typed, freed and kept in tree nodes; the settings of the Perlin, fire and
// lightning managers by manager name; bursts and explosions of particle
// sources and fire effects.
//
// Sections: the collection and the families | general rows | settings |
// effect triggers | rows
//
// A setting row finds the manager by name (ASCII case ignored) and acts
// only when the item has the row's family type; otherwise a setter does
// nothing and a getter answers its row's default. Sizes from scripts
// (MaxParticles, MaxPoints, TexMapSize, burst and explosion counts) are cut
// to what the managers take, never allocated as asked.
#include <algorithm>
#include <functional>
#include <type_traits>

#include "effects/collection/pfxcollection.h"
#include "effects/core/pfxtypes.h"
#include "effects/fire/fire.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/perlin.h"
#include "effects/particles/source.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/sceneobject.h"
#include "scriptapi/behaviours/behaviours.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/parser/parser.h"

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// The collection and the families

namespace behaviours_managers {
namespace {

// Turns a script's manager name into its collection item. A missing collection and an unknown name
// both come back as nullptr, so callers test one pointer and can't tell the two apart. The lookup
// runs afresh on each call and nothing here keeps the pointer, so items renamed, retyped or
// deleted between two script calls need no bookkeeping.
TXPFXItem* ItemNamed(TScriptStringRef name) {
  TXPFXCollection* collection = ScriptPFXCollection();
  return collection ? collection->FindByName(name.view()) : nullptr;
}

// The managers of one type: the rows of a family find theirs by name.
template <class M, TXPFXType Type>
struct Family {
  using Manager = M;
  // Goes from name to item to typed manager and gives nullptr as soon as one step fails. The
  // setting rows pass this result straight to Act or ActText, so it is the one place where a wrong
  // family is turned away.
  static M* Find(TScriptStringRef name) {
    TXPFXItem* item = ItemNamed(name);
    // The && chain guards the item pointer before its type is read. The type tag is compared
    // first, then dynamic_cast confirms the class of the manager object; the cast also turns a
    // null Manager() into nullptr, so an item with the right tag but no manager counts as not
    // found.
    return item && item->PFXType() == Type ? dynamic_cast<M*>(item->Manager()) : nullptr;
  }
};
using Perlin = Family<TKRTPerlinPFXManager, TXPFXType::pfxPerlin>;
using Fire = Family<TKRTFireFXManager, TXPFXType::pfxFire>;
using Thor = Family<TKRTThorFXManager, TXPFXType::pfxThor>;

// ---------------------------------------------------------------------------
// General rows

bool Existed(TScriptStringRef name) noexcept { return ItemNamed(name) != nullptr; }

// Answers the item's index in the collection, adding the item first when the name is not there.
// Calling it twice with one name gives the same item, not a duplicate. The other rows here take
// the name, not this index.
int32_t GetOrCreate(TScriptStringRef name) noexcept {
  return Act<int32_t>(ScriptPFXCollection(), [&](TXPFXCollection& collection) {
    TXPFXItem* item = collection.FindByName(name.view());
    // FindByName ignores ASCII case, so asking for "smoke" when "Smoke" exists returns the
    // existing item and leaves its spelling alone. Without this test, each call would add another
    // item under the same name.
    if (!item) {
      item = collection.Add();
      // The new item gets a name but no type here. A script sets the type with SetPFXManagerType
      // before it counts on the Perlin, fire or lightning rows, since those compare the item's
      // type.
      item->SetName(name.str());
    }
    // The index is worked out after the possible Add, so one line serves both the found and the
    // new item.
    return collection.IndexOf(item);
  });
}

// Works for an item of whichever type, because it reads only the tag and never touches the manager
// object.
void TypeName(TScriptString* result, TScriptStringRef name) noexcept {
  ActText(result, ItemNamed(name), [](TXPFXItem& item) { return PFXTypeToText(item.PFXType()); });
}
// Retyping an item decides which family's rows will find it from then on: once "a" goes from
// pfxPerlin to pfxFire, Perlin::Find("a") gives nullptr and Fire::Find("a") starts to look at its
// manager.
void SetTypeName(TScriptStringRef name, TScriptStringRef type) noexcept {
  // The second argument is pfxNone, not the item's present type, which differs from SetName below,
  // where the current value is passed along.
  Act<void>(ItemNamed(name), [&](TXPFXItem& item) { item.SetPFXType(TextToPFXType(type.view(), TXPFXType::pfxNone)); });
}
void DestroyManager(TScriptStringRef name) noexcept {
  // The item supplies both its collection and its own position in it. IndexOf is an argument, so
  // it is evaluated before Delete runs; after Delete the reference must not be used again, which
  // is why this is the whole body.
  Act<void>(ItemNamed(name), [](TXPFXItem& item) { item.Collection().Delete(item.Collection().IndexOf(&item)); });
}
// Needs both a valid parser handle and an existing item; if either is missing nothing is written
// to the tree.
void SaveManager(TScriptStringRef name, int32_t parser) noexcept {
  TKRTParserStruct* node = ByParserHandle(parser);
  // A null node is folded into the null item, so the single null test in Act covers both, and the
  // body may use node without checking it again. The name is not even looked up when the handle
  // fails.
  Act<void>(node ? ItemNamed(name) : nullptr, [&](TXPFXItem& item) { item.SaveToParserStruct(node); });
}
// Loads into an item that already exists and creates none: for a new name a script calls
// GetOrCreatePFXManager first. The handle and item checks are folded together as in SaveManager.
void LoadManager(TScriptStringRef name, int32_t parser) noexcept {
  TKRTParserStruct* node = ByParserHandle(parser);
  Act<void>(node ? ItemNamed(name) : nullptr, [&](TXPFXItem& item) { item.LoadFromParserStruct(node); });
}

// Compares only the type tag, without looking at the manager object, so it also serves types that
// have no Family here, such as tracer, fountain and trail. It is therefore a weaker test than
// Family::Find, which also requires the manager to exist and have the expected class.
template <TXPFXType Type>
bool ExistedAs(TScriptStringRef name) noexcept {
  TXPFXItem* item = ItemNamed(name);
  return item && item->PFXType() == Type;
}

// ---------------------------------------------------------------------------
// Settings

// A field or a const getter of the family's manager; Fail without it.
template <class F, auto Member, int32_t Fail = 0>
auto Get(TScriptStringRef name) noexcept {
  using ManagerType = typename F::Manager;
  using Value = std::remove_cvref_t<std::invoke_result_t<decltype(Member), ManagerType&>>;
  // std::invoke lets one template serve both kinds of Member: given a pointer to a field it reads
  // the field, given a pointer to a getter it calls it. Value has references and const stripped,
  // so the script receives a copy. Fail is an int32_t template argument, so a row's default is a
  // whole number, such as the 1 of the Perlin ParticleSize row.
  return Act<Value>(
      F::Find(name), [](ManagerType& m) -> Value { return std::invoke(Member, m); }, Fail);
}

// Stores into a field, or calls a setter, of the family's manager.
template <class F, auto Member, class V = typename MemberValue<decltype(Member)>::type>
void Set(TScriptStringRef name, ArgOf<V> value) noexcept {
  using ManagerType = typename F::Manager;
  // The value arrives in the form scripts pass it, and FromArg turns it into the member's own type
  // V. V is deduced from Member, so a row names only the field or the setter.
  Act<void>(F::Find(name), [&](ManagerType& m) {
    // The branch has to be if constexpr: assigning to a member function, or calling a field, would
    // not compile, so the unused half must be discarded. The Perlin Friction row names a field and
    // takes the store; the Rotation row names SetRotation and takes the call, so the manager
    // handles the change itself.
    if constexpr (std::is_member_function_pointer_v<decltype(Member)>)
      (m.*Member)(FromArg<V>(value));
    else
      m.*Member = FromArg<V>(value);
  });
}

// Enumerated settings by value name; an unknown name keeps the value.
template <class F, auto Getter>
void GetName(TScriptString* result, TScriptStringRef name) noexcept {
  // Getter may be a field or a getter, as in Get. The name is built into a std::string inside the
  // body, so the text passed on owns its characters.
  ActText(result, F::Find(name),
          [](typename F::Manager& m) { return std::string(EnumToName(std::invoke(Getter, m))); });
}
// Takes the getter and setter as a pair because the present value is needed before a new one can
// be chosen. Both must deal in the same enumeration, since the type of current decides which value
// names are accepted.
template <class F, auto Getter, auto Setter>
void SetName(TScriptStringRef name, TScriptStringRef value) noexcept {
  Act<void>(F::Find(name), [&](typename F::Manager& m) {
    // Read first, as the value to fall back on when the text matches no name.
    const auto current = std::invoke(Getter, m);
    // The setter runs even for an unknown name, and then receives the current value again. A
    // setter used here must therefore tolerate being given the value it already has.
    std::invoke(Setter, m, EnumFromName(value.view(), current));
  });
}
// BlendingMode is a plain field, and std::invoke on a field pointer cannot take a value to store.
// This free function gives SetName something it can call as (manager, value); ColorMode and
// SpritesPerTexture use the manager's own setters instead.
void SetBlendingMode(TKRTPerlinPFXManager& m, TBlendingMode mode) { m.BlendingMode = mode; }

// Get returns its value directly, while text goes out through the result parameter, so this
// property needs a function of its own built on ActText.
void ShareLibMaterialName(TScriptString* result, TScriptStringRef name) noexcept {
  ActText(result, Perlin::Find(name), [](TKRTPerlinPFXManager& m) { return m.ShareLibMaterialName(); });
}
// The text is passed to the manager's setter as given; this row does not check that a material of
// that name exists.
void SetShareLibMaterialName(TScriptStringRef name, TScriptStringRef value) noexcept {
  Act<void>(Perlin::Find(name), [&](TKRTPerlinPFXManager& m) { m.SetShareLibMaterialName(value.str()); });
}

// The three variables are written only inside the body, once the manager is found. Without a
// Perlin manager this function leaves them as they were, unlike FireVector and FireColor, which
// zero theirs first.
void Acceleration(TScriptStringRef name, float* x, float* y, float* z) noexcept {
  Act<void>(Perlin::Find(name),
            [&](TKRTPerlinPFXManager& m) { *x = m.Acceleration.x, *y = m.Acceleration.y, *z = m.Acceleration.z; });
}
// Replaces the whole vector at once, so a script that wants to change one component reads the
// other two with the getter and passes them back.
void SetAcceleration(TScriptStringRef name, float x, float y, float z) noexcept {
  Act<void>(Perlin::Find(name), [&](TKRTPerlinPFXManager& m) { m.Acceleration = {x, y, z}; });
}

// Sizes that allocate: cut to the managers' limits.
void SetMaxPoints(TScriptStringRef name, int32_t value) noexcept {
  // With the clamp, -5 becomes 0 and a count above kMaxThorPoints becomes kMaxThorPoints, before
  // the manager sees it. std::clamp takes one type for all three arguments, so the limit has to
  // stay an int32_t, and it must not be below 0. A generic Set row would skip this cut.
  Act<void>(Thor::Find(name), [&](TKRTThorFXManager& m) { m.SetMaxPoints(std::clamp(value, 0, kMaxThorPoints)); });
}
// Same rule as SetMaxPoints, with the fire limit: the value that reaches the manager lies between
// 0 and kMaxFireParticles. A script can read MaxParticles back to see what it got.
void SetMaxParticles(TScriptStringRef name, int32_t value) noexcept {
  Act<void>(Fire::Find(name),
            [&](TKRTFireFXManager& m) { m.SetMaxParticles(std::clamp(value, 0, kMaxFireParticles)); });
}

// Four components of a fire manager: directions (w made 0, a direction's
// kind) and colours; the getters zero them without the manager.
template <TVector4f TKRTFireFXManager::*Field>
void FireVector(TScriptStringRef name, float* x, float* y, float* z, float* w) noexcept {
  // Zeroing comes before the lookup, so an unknown name or an item of another type still leaves
  // defined values in all four variables. The rows also carry kZeroed, which states the same
  // result.
  ZeroVars(x, y, z, w);
  Act<void>(Fire::Find(name), [&](TKRTFireFXManager& m) {
    // Field is a template argument, so FireDir and InitialDir share this body, each with its own
    // instantiation.
    const TVector4f& v = m.*Field;
    *x = v.x, *y = v.y, *z = v.z, *w = v.w;
  });
}
// The script declaration has a w parameter, so the function must accept one, but the value is
// dropped. Setting (1, 2, 3, 5) stores (1, 2, 3, 0), and FireVector then reads w back as 0.
template <TVector4f TKRTFireFXManager::*Field>
void SetFireDirection(TScriptStringRef name, float x, float y, float z, float w) noexcept {
  (void)w;
  Act<void>(Fire::Find(name), [&](TKRTFireFXManager& m) { m.*Field = {x, y, z, 0}; });
}
// Colours are reached through the manager's getter and setter functions, not through fields, so
// they need a template apart from FireVector. The components map in order: r, g, b, a come from x,
// y, z, w.
template <const TVector4f& (TKRTFireFXManager::*Getter)() const>
void FireColor(TScriptStringRef name, float* r, float* g, float* b, float* a) noexcept {
  // As in FireVector, a failed lookup leaves 0 in all four, alpha included.
  ZeroVars(r, g, b, a);
  Act<void>(Fire::Find(name), [&](TKRTFireFXManager& m) {
    const TVector4f& c = (m.*Getter)();
    *r = c.x, *g = c.y, *b = c.z, *a = c.w;
  });
}
// Mirror of FireColor, with r, g, b, a going to x, y, z, w. Here the fourth component is kept,
// unlike the w of a direction, because it carries alpha. No component is limited to a range in
// this function.
template <void (TKRTFireFXManager::*Setter)(const TVector4f&)>
void SetFireColor(TScriptStringRef name, float r, float g, float b, float a) noexcept {
  Act<void>(Fire::Find(name), [&](TKRTFireFXManager& m) { (m.*Setter)({r, g, b, a}); });
}

// ---------------------------------------------------------------------------
// Effect triggers (counts are cut by the effects and managers themselves)

template <class F>
void OnSource(int32_t handle, F&& body) noexcept {
  // Resolves the handle to a particle source effect and runs the body on it; the four source
  // triggers differ only in the call they make. A handle that yields no such effect gives Act a
  // null pointer, and the trigger does nothing.
  Act<void>(ByHandle<TKRTSourcePFXEffect>(handle), std::forward<F>(body));
}
void SourceBurst(int32_t effect, float time, int32_t count) noexcept {
  // The script order is time then count, while Burst takes count then time. Integer and float
  // convert to each other silently, so a swap here could still compile; keep the order when
  // editing.
  OnSource(effect, [&](TKRTSourcePFXEffect& e) { e.Burst(count, time); });
}
void SourceIsotropic(int32_t effect, float time, float minimum, float maximum, int32_t count) noexcept {
  // Here the order matches the script's: time, the two speeds, then the count. The speeds are
  // neighbouring floats, so the compiler would not notice them being exchanged.
  OnSource(effect, [&](TKRTSourcePFXEffect& e) { e.IsotropicExplosion(time, minimum, maximum, count); });
}
void SourceRing(int32_t effect, float time, float minimum, float maximum, int32_t count) noexcept {
  OnSource(effect, [&](TKRTSourcePFXEffect& e) { e.RingExplosion(time, minimum, maximum, count); });
}
// Scripts pass the ring's two axis vectors as six separate floats, X vector first. They are
// regrouped into two three-component vectors for the effect and are not normalised here.
void SourceRingXY(int32_t effect, float time, float minimum, float maximum, float xx, float xy, float xz, float yx,
                  float yy, float yz, int32_t count) noexcept {
  OnSource(effect, [&](TKRTSourcePFXEffect& e) {
    e.RingExplosionXY(time, minimum, maximum, {xx, xy, xz}, {yx, yy, yz}, count);
  });
}

// A fire effect's manager, and the object it burns on for explosions.
template <class F>
void OnFire(int32_t handle, bool needsOwner, F&& body) noexcept {
  // The three pointers form a chain: no effect means no manager, and no manager means the origin
  // is not asked for. Each step tests the one before it, so no null pointer is followed.
  TKRTBFireFX* effect = ByHandle<TKRTBFireFX>(handle);
  TKRTFireFXManager* manager = effect ? effect->Manager() : nullptr;
  TKRTBaseSceneObject* origin = manager ? effect->GetOrigin() : nullptr;
  // With needsOwner set and no origin, the manager is replaced by null and the body is skipped.
  // With needsOwner false the body may run with a null origin, so such a body must not use it. The
  // work is done on the manager; the effect only leads to it and to the origin.
  Act<void>(needsOwner && !origin ? nullptr : manager, [&](TKRTFireFXManager& m) { body(m, origin); });
}
// Passes false because ResetParticles takes no object, so an effect without an origin can still be
// reset. The body leaves the origin parameter unnamed for the same reason.
void FireInit(int32_t effect) noexcept {
  OnFire(effect, false, [](TKRTFireFXManager& m, TKRTBaseSceneObject*) { m.ResetParticles(); });
}
void FireIsotropic(int32_t effect, float minimum, float maximum, float lifeBoost, int32_t count) noexcept {
  // Passing true guarantees a non-null origin in the body. The arguments are reordered on the way:
  // the script gives the count last, the manager takes it straight after the origin.
  OnFire(effect, true, [&](TKRTFireFXManager& m, TKRTBaseSceneObject* origin) {
    m.IsotropicExplosion(origin, count, minimum, maximum, lifeBoost);
  });
}
void FireRing(int32_t effect, float minimum, float maximum, float lifeBoost, float xx, float xy, float xz, float yx,
              float yy, float yz, int32_t count) noexcept {
  // Unlike the source effect's ring, this one takes four-component vectors, so each axis gets w =
  // 0, the mark of a direction. The count again moves from last place in the script to before the
  // speeds.
  OnFire(effect, true, [&](TKRTFireFXManager& m, TKRTBaseSceneObject* origin) {
    m.RingExplosion(origin, {xx, xy, xz, 0}, {yx, yy, yz, 0}, count, minimum, maximum, lifeBoost);
  });
}

// ---------------------------------------------------------------------------
// Rows

// Failure contracts of rows without a handle: the result and what the var
// parameters get.
constexpr TApiFailure kOne{THandleKind::None, 0, 1, TVarsOnFailure::Left, ""};
// Goes with functions that call ZeroVars themselves, so the declared failure and the function's
// own behaviour agree. The four fire getters with var parameters use it.
constexpr TApiFailure kZeroed{THandleKind::None, 0, 0, TVarsOnFailure::Zeroed, ""};
// Shared by the source and fire triggers, whose first argument is an effect handle. The handle
// kind is the same for both; the exact class is settled in ByHandle. It must stay above kRows,
// which uses it while being initialised, since objects in one file are initialised in order of
// definition.
const TApiFailure kEffect = HandleArg(THandleKind::Behaviour);

// Ties each function to the declaration scripts see. Parameters must agree in order and type with
// the C++ function; a String result becomes a leading TScriptString* parameter, as in TypeName.
// Where a default is not the usual one it appears twice and both must match: the Perlin
// ParticleSize row has 1 as Get's Fail argument and kOne as its failure contract.
const auto kRows = Places<behaviour_order::Managers + 1>({
    Row<&Existed>("function GetPFXManagerExisted(const managerName: String) : Boolean"),
    Row<&GetOrCreate>("function GetOrCreatePFXManager(const managerName: String) : Integer"),
    Row<&TypeName>("function GetPFXManagerType(const managerName : String) : String"),
    Row<&SetTypeName>("procedure SetPFXManagerType(const managerName, pfxtype : String)"),
    Row<&DestroyManager>("procedure DestroyPFXManager(const managerName : String)"),
    Row<&SaveManager>("procedure SavePFXManagerToParser(const managerName: String; const parser : Integer)"),
    Row<&LoadManager>("procedure LoadPFXManagerFromParser(const managerName: String; const parser : Integer)"),

    Row<&ExistedAs<TXPFXType::pfxPerlin>>(
        "function GetPFXPerlinPFXManagerExisted(const managerName: String) : Boolean"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::ParticleCount>>(
        "function GetPFXPerlinPFXManagerParticleCount(const managerName: String) : Integer"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::ZSort>>(
        "function GetPFXPerlinPFXManagerZSort(const managerName: String) : Boolean"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::ZSort>>(
        "procedure SetPFXPerlinPFXManagerZSort(const managerName: String; const val : Boolean)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::ZTest>>(
        "function GetPFXPerlinPFXManagerZTest(const managerName: String) : Boolean"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::ZTest>>(
        "procedure SetPFXPerlinPFXManagerZTest(const managerName: String; const val : Boolean)"),
    Row<&Acceleration>("procedure GetPFXPerlinPFXManagerAcceleration(const managerName: String; var x : Float; var y "
                       ": Float; var z : Float)"),
    Row<&SetAcceleration>(
        "procedure SetPFXPerlinPFXManagerAcceleration(const managerName: String; const x, y, z : Float)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::Friction>>(
        "function GetPFXPerlinPFXManagerFriction(const managerName: String) : Float"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::Friction>>(
        "procedure SetPFXPerlinPFXManagerFriction(const managerName: String; const val : Float)"),
    Row<&GetName<Perlin, &TKRTPerlinPFXManager::BlendingMode>>(
        "function GetPFXPerlinPFXManagerBlendingMode(const managerName: String) : String"),
    Row<&SetName<Perlin, &TKRTPerlinPFXManager::BlendingMode, &SetBlendingMode>>(
        "procedure SetPFXPerlinPFXManagerBlendingMode(const managerName: String; const val : String)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::MixLSDiff0Factor>>(
        "function GetPFXPerlinPFXManagerMixLSDiff0Factor(const managerName: String) : Float"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::MixLSDiff0Factor>>(
        "procedure SetPFXPerlinPFXManagerMixLSDiff0Factor(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::MixLSDiff0>>(
        "function GetPFXPerlinPFXManagerMixLSDiff0(const managerName: String) : Boolean"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::MixLSDiff0>>(
        "procedure SetPFXPerlinPFXManagerMixLSDiff0(const managerName: String; const val : Boolean)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::ParticleSize, 1>>(
        "function GetPFXPerlinPFXManagerParticleSize(const managerName: String) : Float", kOne),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::ParticleSize>>(
        "procedure SetPFXPerlinPFXManagerParticleSize(const managerName: String; const val : Float)"),
    Row<&ShareLibMaterialName>(
        "function GetPFXPerlinPFXManagerShareLibMaterialName(const managerName: String) : String"),
    Row<&SetShareLibMaterialName>(
        "procedure SetPFXPerlinPFXManagerShareLibMaterialName(const managerName: String; const val : String)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::Rotation>>(
        "function GetPFXPerlinPFXManagerRotation(const managerName: String) : Float"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::SetRotation>>(
        "procedure SetPFXPerlinPFXManagerRotation(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::AspectRatio>>(
        "function GetPFXPerlinPFXManagerAspectRatio(const managerName: String) : Float"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::SetAspectRatio>>(
        "procedure SetPFXPerlinPFXManagerAspectRatio(const managerName: String; const val : Float)"),
    Row<&GetName<Perlin, &TKRTPerlinPFXManager::ColorMode>>(
        "function GetPFXPerlinPFXManagerColorMode(const managerName: String) : String"),
    Row<&SetName<Perlin, &TKRTPerlinPFXManager::ColorMode, &TKRTPerlinPFXManager::SetColorMode>>(
        "procedure SetPFXPerlinPFXManagerColorMode(const managerName: String; const val : String)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::TexMapSize>>(
        "function GetPFXPerlinPFXManagerTexMapSize(const managerName: String) : Integer"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::SetTexMapSize>>(
        "procedure SetPFXPerlinPFXManagerTexMapSize(const managerName: String; const val : Integer)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::Smoothness>>(
        "function GetPFXPerlinPFXManagerSmoothness(const managerName: String) : Float"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::SetSmoothness>>(
        "procedure SetPFXPerlinPFXManagerSmoothness(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::Brightness>>(
        "function GetPFXPerlinPFXManagerBrightness(const managerName: String) : Float"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::SetBrightness>>(
        "procedure SetPFXPerlinPFXManagerBrightness(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::Gamma>>(
        "function GetPFXPerlinPFXManagerGamma(const managerName: String) : Float"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::SetGamma>>(
        "procedure SetPFXPerlinPFXManagerGamma(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::NoiseSeed>>(
        "function GetPFXPerlinPFXManagerNoiseSeed(const managerName: String) : Integer"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::SetNoiseSeed>>(
        "procedure SetPFXPerlinPFXManagerNoiseSeed(const managerName: String; const val : Integer)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::NoiseScale>>(
        "function GetPFXPerlinPFXManagerNoiseScale(const managerName: String) : Integer"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::SetNoiseScale>>(
        "procedure SetPFXPerlinPFXManagerNoiseScale(const managerName: String; const val : Integer)"),
    Row<&Get<Perlin, &TKRTPerlinPFXManager::NoiseAmplitude>>(
        "function GetPFXPerlinPFXManagerNoiseAmplitude(const managerName: String) : Integer"),
    Row<&Set<Perlin, &TKRTPerlinPFXManager::SetNoiseAmplitude>>(
        "procedure SetPFXPerlinPFXManagerNoiseAmplitude(const managerName: String; const val : Integer)"),
    Row<&GetName<Perlin, &TKRTPerlinPFXManager::SpritesPerTexture>>(
        "function GetPFXPerlinPFXManagerSpritesPerTexture(const managerName: String) : String"),
    Row<&SetName<Perlin, &TKRTPerlinPFXManager::SpritesPerTexture, &TKRTPerlinPFXManager::SetSpritesPerTexture>>(
        "procedure SetPFXPerlinPFXManagerSpritesPerTexture(const managerName: String; const val : String)"),

    Row<&ExistedAs<TXPFXType::pfxTracer>>("function GetPFXTracerFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<TXPFXType::pfxFountain>>(
        "function GetPFXFountainFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<TXPFXType::pfxTrail>>("function GetPFXTrailFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<TXPFXType::pfxAtmosphere>>(
        "function GetPFXAtmosphereFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<TXPFXType::pfxSprite>>("function GetPFXSpriteFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<TXPFXType::pfxAnimatedSprite>>(
        "function GetPFXAnimatedSpriteFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<TXPFXType::pfxThor>>("function GetPFXThorFXManagerExisted(const managerName: String) : Boolean"),
    Row<&Get<Thor, &TKRTThorFXManager::MaxPoints>>(
        "function GetPFXThorFXManagerMaxPoints(const managerName: String) : Integer"),
    Row<&SetMaxPoints>("procedure SetPFXThorFXManagerMaxPoints(const managerName: String; const val : Integer)"),
    Row<&ExistedAs<TXPFXType::pfxFire>>("function GetPFXFireFXManagerExisted(const managerName: String) : Boolean"),

    Row<&Get<Fire, &TKRTFireFXManager::ParticleCount>>(
        "function GetPFXFireFXManagerParticleCount(const managerName: String) : Integer"),
    Row<&FireVector<&TKRTFireFXManager::FireDir>>(
        "procedure GetPFXFireFXManagerFireDir(const managerName: String; var x : Float; var "
        "y : Float; var z : Float; var w : Float)",
        kZeroed),
    Row<&SetFireDirection<&TKRTFireFXManager::FireDir>>(
        "procedure SetPFXFireFXManagerFireDir(const managerName: String; x, y, z, w : Float)"),
    Row<&FireVector<&TKRTFireFXManager::InitialDir>>(
        "procedure GetPFXFireFXManagerInitialDir(const managerName: String; var x : "
        "Float; var y : Float; var z : Float; var w : Float)",
        kZeroed),
    Row<&SetFireDirection<&TKRTFireFXManager::InitialDir>>(
        "procedure SetPFXFireFXManagerInitialDir(const managerName: String; x, y, z, w : Float)"),
    Row<&Get<Fire, &TKRTFireFXManager::MaxParticles>>(
        "function GetPFXFireFXManagerMaxParticles(const managerName: String) : Integer"),
    Row<&SetMaxParticles>("procedure SetPFXFireFXManagerMaxParticles(const managerName: String; const val : Integer)"),
    Row<&Get<Fire, &TKRTFireFXManager::ParticleSize>>(
        "function GetPFXFireFXManagerParticleSize(const managerName: String) : Float"),
    Row<&Set<Fire, &TKRTFireFXManager::ParticleSize>>(
        "procedure SetPFXFireFXManagerParticleSize(const managerName: String; const val : Float)"),
    Row<&FireColor<&TKRTFireFXManager::InnerColor>>(
        "procedure GetPFXFireFXManagerInnerColor(const managerName: String; var r : "
        "Float; var g : Float; var b : Float; var a : Float)",
        kZeroed),
    Row<&SetFireColor<&TKRTFireFXManager::SetInnerColor>>(
        "procedure SetPFXFireFXManagerInnerColor(const managerName: String; r, g, b, a : Float)"),
    Row<&FireColor<&TKRTFireFXManager::OuterColor>>(
        "procedure GetPFXFireFXManagerOuterColor(const managerName: String; var r : "
        "Float; var g : Float; var b : Float; var a : Float)",
        kZeroed),
    Row<&SetFireColor<&TKRTFireFXManager::SetOuterColor>>(
        "procedure SetPFXFireFXManagerOuterColor(const managerName: String; r, g, b, a : Float)"),
    Row<&Get<Fire, &TKRTFireFXManager::FireDensity>>(
        "function GetPFXFireFXManagerFireDensity(const managerName: String) : Float"),
    Row<&Set<Fire, &TKRTFireFXManager::FireDensity>>(
        "procedure SetPFXFireFXManagerFireDensity(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &TKRTFireFXManager::FireEvaporation>>(
        "function GetPFXFireFXManagerFireEvaporation(const managerName: String) : Float"),
    Row<&Set<Fire, &TKRTFireFXManager::FireEvaporation>>(
        "procedure SetPFXFireFXManagerFireEvaporation(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &TKRTFireFXManager::FireCrown>>(
        "function GetPFXFireFXManagerFireCrown(const managerName: String) : Float"),
    Row<&Set<Fire, &TKRTFireFXManager::FireCrown>>(
        "procedure SetPFXFireFXManagerFireCrown(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &TKRTFireFXManager::ParticleLife>>(
        "function GetPFXFireFXManagerParticleLife(const managerName: String) : Integer"),
    Row<&Set<Fire, &TKRTFireFXManager::ParticleLife>>(
        "procedure SetPFXFireFXManagerParticleLife(const managerName: String; const val : Integer)"),
    Row<&Get<Fire, &TKRTFireFXManager::FireBurst>>(
        "function GetPFXFireFXManagerFireBurst(const managerName: String) : Float"),
    Row<&Set<Fire, &TKRTFireFXManager::FireBurst>>(
        "procedure SetPFXFireFXManagerFireBurst(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &TKRTFireFXManager::FireRadius>>(
        "function GetPFXFireFXManagerFireRadius(const managerName: String) : Float"),
    Row<&Set<Fire, &TKRTFireFXManager::FireRadius>>(
        "procedure SetPFXFireFXManagerFireRadius(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &TKRTFireFXManager::Disabled>>(
        "function GetPFXFireFXManagerDisabled(const managerName: String) : Boolean"),
    Row<&Set<Fire, &TKRTFireFXManager::Disabled>>(
        "procedure SetPFXFireFXManagerDisabled(const managerName: String; const val : Boolean)"),
    Row<&Get<Fire, &TKRTFireFXManager::Paused>>(
        "function GetPFXFireFXManagerPaused(const managerName: String) : Boolean"),
    Row<&Set<Fire, &TKRTFireFXManager::Paused>>(
        "procedure SetPFXFireFXManagerPaused(const managerName: String; const val : Boolean)"),
    Row<&Get<Fire, &TKRTFireFXManager::ParticleInterval>>(
        "function GetPFXFireFXManagerParticleInterval(const managerName: String) : Float"),
    Row<&Set<Fire, &TKRTFireFXManager::ParticleInterval>>(
        "procedure SetPFXFireFXManagerParticleInterval(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &TKRTFireFXManager::UseInterval>>(
        "function GetPFXFireFXManagerUseInterval(const managerName: String) : Boolean"),
    Row<&Set<Fire, &TKRTFireFXManager::UseInterval>>(
        "procedure SetPFXFireFXManagerUseInterval(const managerName: String; const val : Boolean)"),
    Row<&Get<Fire, &TKRTFireFXManager::NoZWrite>>(
        "function GetPFXFireFXManagerNoZWrite(const managerName: String) : Boolean"),
    Row<&Set<Fire, &TKRTFireFXManager::NoZWrite>>(
        "procedure SetPFXFireFXManagerNoZWrite(const managerName: String; const val : Boolean)"),

    Row<&SourceBurst>("procedure EffectSourcePFXBurst(const effect : Integer; time : Float; nb : Integer)", kEffect),
    Row<&SourceIsotropic>("procedure EffectSourcePFXIsotropicExplosion(const effect : Integer; time : Float; "
                          "minInitialSpeed, maxInitialSpeed : Float; nbParticles : Integer)",
                          kEffect),
    Row<&SourceRing>("procedure EffectSourcePFXRingExplosion(const effect : Integer; time : Float; minInitialSpeed, "
                     "maxInitialSpeed : Float; nbParticles : Integer)",
                     kEffect),
    Row<&SourceRingXY>("procedure EffectSourcePFXRingExplosionXY(const effect : Integer; time : Float; "
                       "minInitialSpeed, maxInitialSpeed : Float; ringXVectorX, ringXVectorY, ringXVectorZ, "
                       "ringYVectorX, ringYVectorY, ringYVectorZ : Float; nbParticles : Integer)",
                       kEffect),
    Row<&FireInit>("procedure EffectFireFXInit(const effect : Integer)", kEffect),
    Row<&FireIsotropic>("procedure EffectFireFXIsotropicExplosion(const effect : Integer; minInitialSpeed, "
                        "maxInitialSpeed, lifeBoostFactor : Float; nbParticles : Integer)",
                        kEffect),
    Row<&FireRing>("procedure EffectFireFXRingExplosion(const effect : Integer; minInitialSpeed, maxInitialSpeed, "
                   "lifeBoostFactor : Float; ringXVectorX, ringXVectorY, ringXVectorZ, ringYVectorX, ringYVectorY, "
                   "ringYVectorZ : Float; nbParticles : Integer)",
                   kEffect),
});
// Stops the build when a row is added or dropped without this number being changed too, so the
// size of the table cannot drift unnoticed.
static_assert(std::size(kRows) == 101, "the particle-effect manager rows");

}  // namespace
}  // namespace behaviours_managers

// The rows live in an unnamed namespace, so this function is how other files reach them. Call it
// once static initialisation is over, because the order of initialisation between files is not
// fixed.
TApiTable PFXManagerRows() { return behaviours_managers::kRows; }

}  // namespace engine::scriptapi
