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

namespace {

TXPFXItem* ItemNamed(TScriptStringRef name) {
  TXPFXCollection* collection = ScriptPFXCollection();
  return collection ? collection->FindByName(name.view()) : nullptr;
}

// The managers of one type: the rows of a family find theirs by name.
template <class M, TXPFXType Type>
struct Family {
  using Manager = M;
  static M* Find(TScriptStringRef name) {
    TXPFXItem* item = ItemNamed(name);
    return item && item->PFXType() == Type ? dynamic_cast<M*>(item->Manager()) : nullptr;
  }
};
using Perlin = Family<TKRTPerlinPFXManager, TXPFXType::pfxPerlin>;
using Fire = Family<TKRTFireFXManager, TXPFXType::pfxFire>;
using Thor = Family<TKRTThorFXManager, TXPFXType::pfxThor>;

// ---------------------------------------------------------------------------
// General rows

bool Existed(TScriptStringRef name) noexcept { return ItemNamed(name) != nullptr; }

int32_t GetOrCreate(TScriptStringRef name) noexcept {
  return Act<int32_t>(ScriptPFXCollection(), [&](TXPFXCollection& collection) {
    TXPFXItem* item = collection.FindByName(name.view());
    if (!item) {
      item = collection.Add();
      item->SetName(name.str());
    }
    return collection.IndexOf(item);
  });
}

void TypeName(TScriptString* result, TScriptStringRef name) noexcept {
  ActText(result, ItemNamed(name), [](TXPFXItem& item) { return PFXTypeToText(item.PFXType()); });
}
void SetTypeName(TScriptStringRef name, TScriptStringRef type) noexcept {
  Act<void>(ItemNamed(name), [&](TXPFXItem& item) { item.SetPFXType(TextToPFXType(type.view(), TXPFXType::pfxNone)); });
}
void DestroyManager(TScriptStringRef name) noexcept {
  Act<void>(ItemNamed(name), [](TXPFXItem& item) { item.Collection().Delete(item.Collection().IndexOf(&item)); });
}
void SaveManager(TScriptStringRef name, int32_t parser) noexcept {
  TKRTParserStruct* node = ByParserHandle(parser);
  Act<void>(node ? ItemNamed(name) : nullptr, [&](TXPFXItem& item) { item.SaveToParserStruct(node); });
}
void LoadManager(TScriptStringRef name, int32_t parser) noexcept {
  TKRTParserStruct* node = ByParserHandle(parser);
  Act<void>(node ? ItemNamed(name) : nullptr, [&](TXPFXItem& item) { item.LoadFromParserStruct(node); });
}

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
  using M = typename F::Manager;
  using V = std::remove_cvref_t<std::invoke_result_t<decltype(Member), M&>>;
  return Act<V>(
      F::Find(name), [](M& m) -> V { return std::invoke(Member, m); }, Fail);
}

// Stores into a field, or calls a setter, of the family's manager.
template <class F, auto Member, class V = typename MemberValue<decltype(Member)>::type>
void Set(TScriptStringRef name, ArgOf<V> value) noexcept {
  using M = typename F::Manager;
  Act<void>(F::Find(name), [&](M& m) {
    if constexpr (std::is_member_function_pointer_v<decltype(Member)>)
      (m.*Member)(FromArg<V>(value));
    else
      m.*Member = FromArg<V>(value);
  });
}

// Enumerated settings by value name; an unknown name keeps the value.
template <class F, auto Getter>
void GetName(TScriptString* result, TScriptStringRef name) noexcept {
  ActText(result, F::Find(name),
          [](typename F::Manager& m) { return std::string(EnumToName(std::invoke(Getter, m))); });
}
template <class F, auto Getter, auto Setter>
void SetName(TScriptStringRef name, TScriptStringRef value) noexcept {
  Act<void>(F::Find(name), [&](typename F::Manager& m) {
    const auto current = std::invoke(Getter, m);
    std::invoke(Setter, m, EnumFromName(value.view(), current));
  });
}
void SetBlendingMode(TKRTPerlinPFXManager& m, TBlendingMode mode) { m.BlendingMode = mode; }

void ShareLibMaterialName(TScriptString* result, TScriptStringRef name) noexcept {
  ActText(result, Perlin::Find(name), [](TKRTPerlinPFXManager& m) { return m.ShareLibMaterialName(); });
}
void SetShareLibMaterialName(TScriptStringRef name, TScriptStringRef value) noexcept {
  Act<void>(Perlin::Find(name), [&](TKRTPerlinPFXManager& m) { m.SetShareLibMaterialName(value.str()); });
}

void Acceleration(TScriptStringRef name, float* x, float* y, float* z) noexcept {
  Act<void>(Perlin::Find(name),
            [&](TKRTPerlinPFXManager& m) { *x = m.Acceleration.x, *y = m.Acceleration.y, *z = m.Acceleration.z; });
}
void SetAcceleration(TScriptStringRef name, float x, float y, float z) noexcept {
  Act<void>(Perlin::Find(name), [&](TKRTPerlinPFXManager& m) { m.Acceleration = {x, y, z}; });
}

// Sizes that allocate: cut to the managers' limits.
void SetMaxPoints(TScriptStringRef name, int32_t value) noexcept {
  Act<void>(Thor::Find(name), [&](TKRTThorFXManager& m) { m.SetMaxPoints(std::clamp(value, 0, kMaxThorPoints)); });
}
void SetMaxParticles(TScriptStringRef name, int32_t value) noexcept {
  Act<void>(Fire::Find(name),
            [&](TKRTFireFXManager& m) { m.SetMaxParticles(std::clamp(value, 0, kMaxFireParticles)); });
}

// Four components of a fire manager: directions (w made 0, a direction's
// kind) and colours; the getters zero them without the manager.
template <TVector4f TKRTFireFXManager::*Field>
void FireVector(TScriptStringRef name, float* x, float* y, float* z, float* w) noexcept {
  ZeroVars(x, y, z, w);
  Act<void>(Fire::Find(name), [&](TKRTFireFXManager& m) {
    const TVector4f& v = m.*Field;
    *x = v.x, *y = v.y, *z = v.z, *w = v.w;
  });
}
template <TVector4f TKRTFireFXManager::*Field>
void SetFireDirection(TScriptStringRef name, float x, float y, float z, float w) noexcept {
  (void)w;
  Act<void>(Fire::Find(name), [&](TKRTFireFXManager& m) { m.*Field = {x, y, z, 0}; });
}
template <const TVector4f& (TKRTFireFXManager::*Getter)() const>
void FireColor(TScriptStringRef name, float* r, float* g, float* b, float* a) noexcept {
  ZeroVars(r, g, b, a);
  Act<void>(Fire::Find(name), [&](TKRTFireFXManager& m) {
    const TVector4f& c = (m.*Getter)();
    *r = c.x, *g = c.y, *b = c.z, *a = c.w;
  });
}
template <void (TKRTFireFXManager::*Setter)(const TVector4f&)>
void SetFireColor(TScriptStringRef name, float r, float g, float b, float a) noexcept {
  Act<void>(Fire::Find(name), [&](TKRTFireFXManager& m) { (m.*Setter)({r, g, b, a}); });
}

// ---------------------------------------------------------------------------
// Effect triggers (counts are cut by the effects and managers themselves)

template <class F>
void OnSource(int32_t handle, F&& body) noexcept {
  Act<void>(ByHandle<TKRTSourcePFXEffect>(handle), std::forward<F>(body));
}
void SourceBurst(int32_t effect, float time, int32_t count) noexcept {
  OnSource(effect, [&](TKRTSourcePFXEffect& e) { e.Burst(count, time); });
}
void SourceIsotropic(int32_t effect, float time, float minimum, float maximum, int32_t count) noexcept {
  OnSource(effect, [&](TKRTSourcePFXEffect& e) { e.IsotropicExplosion(time, minimum, maximum, count); });
}
void SourceRing(int32_t effect, float time, float minimum, float maximum, int32_t count) noexcept {
  OnSource(effect, [&](TKRTSourcePFXEffect& e) { e.RingExplosion(time, minimum, maximum, count); });
}
void SourceRingXY(int32_t effect, float time, float minimum, float maximum, float xx, float xy, float xz, float yx,
                  float yy, float yz, int32_t count) noexcept {
  OnSource(effect, [&](TKRTSourcePFXEffect& e) {
    e.RingExplosionXY(time, minimum, maximum, {xx, xy, xz}, {yx, yy, yz}, count);
  });
}

// A fire effect's manager, and the object it burns on for explosions.
template <class F>
void OnFire(int32_t handle, bool needsOwner, F&& body) noexcept {
  TKRTBFireFX* effect = ByHandle<TKRTBFireFX>(handle);
  TKRTFireFXManager* manager = effect ? effect->Manager() : nullptr;
  TKRTBaseSceneObject* origin = manager ? effect->GetOrigin() : nullptr;
  Act<void>(needsOwner && !origin ? nullptr : manager, [&](TKRTFireFXManager& m) { body(m, origin); });
}
void FireInit(int32_t effect) noexcept {
  OnFire(effect, false, [](TKRTFireFXManager& m, TKRTBaseSceneObject*) { m.ResetParticles(); });
}
void FireIsotropic(int32_t effect, float minimum, float maximum, float lifeBoost, int32_t count) noexcept {
  OnFire(effect, true, [&](TKRTFireFXManager& m, TKRTBaseSceneObject* origin) {
    m.IsotropicExplosion(origin, count, minimum, maximum, lifeBoost);
  });
}
void FireRing(int32_t effect, float minimum, float maximum, float lifeBoost, float xx, float xy, float xz, float yx,
              float yy, float yz, int32_t count) noexcept {
  OnFire(effect, true, [&](TKRTFireFXManager& m, TKRTBaseSceneObject* origin) {
    m.RingExplosion(origin, {xx, xy, xz, 0}, {yx, yy, yz, 0}, count, minimum, maximum, lifeBoost);
  });
}

// ---------------------------------------------------------------------------
// Rows

using K = THandleKind;

// Failure contracts of rows without a handle: the result and what the var
// parameters get.
constexpr TApiFailure kOne{K::None, 0, 1, TVarsOnFailure::Left, ""};
constexpr TApiFailure kZeroed{K::None, 0, 0, TVarsOnFailure::Zeroed, ""};
const TApiFailure kEffect = HandleArg(K::Behaviour);

using P = TKRTPerlinPFXManager;
using Fm = TKRTFireFXManager;
using T = TXPFXType;

const auto kRows = Places<behaviour_order::Managers + 1>({
    Row<&Existed>("function GetPFXManagerExisted(const managerName: String) : Boolean"),
    Row<&GetOrCreate>("function GetOrCreatePFXManager(const managerName: String) : Integer"),
    Row<&TypeName>("function GetPFXManagerType(const managerName : String) : String"),
    Row<&SetTypeName>("procedure SetPFXManagerType(const managerName, pfxtype : String)"),
    Row<&DestroyManager>("procedure DestroyPFXManager(const managerName : String)"),
    Row<&SaveManager>("procedure SavePFXManagerToParser(const managerName: String; const parser : Integer)"),
    Row<&LoadManager>("procedure LoadPFXManagerFromParser(const managerName: String; const parser : Integer)"),

    Row<&ExistedAs<T::pfxPerlin>>("function GetPFXPerlinPFXManagerExisted(const managerName: String) : Boolean"),
    Row<&Get<Perlin, &P::ParticleCount>>(
        "function GetPFXPerlinPFXManagerParticleCount(const managerName: String) : Integer"),
    Row<&Get<Perlin, &P::ZSort>>("function GetPFXPerlinPFXManagerZSort(const managerName: String) : Boolean"),
    Row<&Set<Perlin, &P::ZSort>>(
        "procedure SetPFXPerlinPFXManagerZSort(const managerName: String; const val : Boolean)"),
    Row<&Get<Perlin, &P::ZTest>>("function GetPFXPerlinPFXManagerZTest(const managerName: String) : Boolean"),
    Row<&Set<Perlin, &P::ZTest>>(
        "procedure SetPFXPerlinPFXManagerZTest(const managerName: String; const val : Boolean)"),
    Row<&Acceleration>("procedure GetPFXPerlinPFXManagerAcceleration(const managerName: String; var x : Float; var y "
                       ": Float; var z : Float)"),
    Row<&SetAcceleration>(
        "procedure SetPFXPerlinPFXManagerAcceleration(const managerName: String; const x, y, z : Float)"),
    Row<&Get<Perlin, &P::Friction>>("function GetPFXPerlinPFXManagerFriction(const managerName: String) : Float"),
    Row<&Set<Perlin, &P::Friction>>(
        "procedure SetPFXPerlinPFXManagerFriction(const managerName: String; const val : Float)"),
    Row<&GetName<Perlin, &P::BlendingMode>>(
        "function GetPFXPerlinPFXManagerBlendingMode(const managerName: String) : String"),
    Row<&SetName<Perlin, &P::BlendingMode, &SetBlendingMode>>(
        "procedure SetPFXPerlinPFXManagerBlendingMode(const managerName: String; const val : String)"),
    Row<&Get<Perlin, &P::MixLSDiff0Factor>>(
        "function GetPFXPerlinPFXManagerMixLSDiff0Factor(const managerName: String) : Float"),
    Row<&Set<Perlin, &P::MixLSDiff0Factor>>(
        "procedure SetPFXPerlinPFXManagerMixLSDiff0Factor(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &P::MixLSDiff0>>("function GetPFXPerlinPFXManagerMixLSDiff0(const managerName: String) : Boolean"),
    Row<&Set<Perlin, &P::MixLSDiff0>>(
        "procedure SetPFXPerlinPFXManagerMixLSDiff0(const managerName: String; const val : Boolean)"),
    Row<&Get<Perlin, &P::ParticleSize, 1>>(
        "function GetPFXPerlinPFXManagerParticleSize(const managerName: String) : Float", kOne),
    Row<&Set<Perlin, &P::ParticleSize>>(
        "procedure SetPFXPerlinPFXManagerParticleSize(const managerName: String; const val : Float)"),
    Row<&ShareLibMaterialName>(
        "function GetPFXPerlinPFXManagerShareLibMaterialName(const managerName: String) : String"),
    Row<&SetShareLibMaterialName>(
        "procedure SetPFXPerlinPFXManagerShareLibMaterialName(const managerName: String; const val : String)"),
    Row<&Get<Perlin, &P::Rotation>>("function GetPFXPerlinPFXManagerRotation(const managerName: String) : Float"),
    Row<&Set<Perlin, &P::SetRotation>>(
        "procedure SetPFXPerlinPFXManagerRotation(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &P::AspectRatio>>("function GetPFXPerlinPFXManagerAspectRatio(const managerName: String) : Float"),
    Row<&Set<Perlin, &P::SetAspectRatio>>(
        "procedure SetPFXPerlinPFXManagerAspectRatio(const managerName: String; const val : Float)"),
    Row<&GetName<Perlin, &P::ColorMode>>(
        "function GetPFXPerlinPFXManagerColorMode(const managerName: String) : String"),
    Row<&SetName<Perlin, &P::ColorMode, &P::SetColorMode>>(
        "procedure SetPFXPerlinPFXManagerColorMode(const managerName: String; const val : String)"),
    Row<&Get<Perlin, &P::TexMapSize>>("function GetPFXPerlinPFXManagerTexMapSize(const managerName: String) : Integer"),
    Row<&Set<Perlin, &P::SetTexMapSize>>(
        "procedure SetPFXPerlinPFXManagerTexMapSize(const managerName: String; const val : Integer)"),
    Row<&Get<Perlin, &P::Smoothness>>("function GetPFXPerlinPFXManagerSmoothness(const managerName: String) : Float"),
    Row<&Set<Perlin, &P::SetSmoothness>>(
        "procedure SetPFXPerlinPFXManagerSmoothness(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &P::Brightness>>("function GetPFXPerlinPFXManagerBrightness(const managerName: String) : Float"),
    Row<&Set<Perlin, &P::SetBrightness>>(
        "procedure SetPFXPerlinPFXManagerBrightness(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &P::Gamma>>("function GetPFXPerlinPFXManagerGamma(const managerName: String) : Float"),
    Row<&Set<Perlin, &P::SetGamma>>(
        "procedure SetPFXPerlinPFXManagerGamma(const managerName: String; const val : Float)"),
    Row<&Get<Perlin, &P::NoiseSeed>>("function GetPFXPerlinPFXManagerNoiseSeed(const managerName: String) : Integer"),
    Row<&Set<Perlin, &P::SetNoiseSeed>>(
        "procedure SetPFXPerlinPFXManagerNoiseSeed(const managerName: String; const val : Integer)"),
    Row<&Get<Perlin, &P::NoiseScale>>("function GetPFXPerlinPFXManagerNoiseScale(const managerName: String) : Integer"),
    Row<&Set<Perlin, &P::SetNoiseScale>>(
        "procedure SetPFXPerlinPFXManagerNoiseScale(const managerName: String; const val : Integer)"),
    Row<&Get<Perlin, &P::NoiseAmplitude>>(
        "function GetPFXPerlinPFXManagerNoiseAmplitude(const managerName: String) : Integer"),
    Row<&Set<Perlin, &P::SetNoiseAmplitude>>(
        "procedure SetPFXPerlinPFXManagerNoiseAmplitude(const managerName: String; const val : Integer)"),
    Row<&GetName<Perlin, &P::SpritesPerTexture>>(
        "function GetPFXPerlinPFXManagerSpritesPerTexture(const managerName: String) : String"),
    Row<&SetName<Perlin, &P::SpritesPerTexture, &P::SetSpritesPerTexture>>(
        "procedure SetPFXPerlinPFXManagerSpritesPerTexture(const managerName: String; const val : String)"),

    Row<&ExistedAs<T::pfxTracer>>("function GetPFXTracerFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<T::pfxFountain>>("function GetPFXFountainFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<T::pfxTrail>>("function GetPFXTrailFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<T::pfxAtmosphere>>("function GetPFXAtmosphereFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<T::pfxSprite>>("function GetPFXSpriteFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<T::pfxAnimatedSprite>>(
        "function GetPFXAnimatedSpriteFXManagerExisted(const managerName: String) : Boolean"),
    Row<&ExistedAs<T::pfxThor>>("function GetPFXThorFXManagerExisted(const managerName: String) : Boolean"),
    Row<&Get<Thor, &TKRTThorFXManager::MaxPoints>>(
        "function GetPFXThorFXManagerMaxPoints(const managerName: String) : Integer"),
    Row<&SetMaxPoints>("procedure SetPFXThorFXManagerMaxPoints(const managerName: String; const val : Integer)"),
    Row<&ExistedAs<T::pfxFire>>("function GetPFXFireFXManagerExisted(const managerName: String) : Boolean"),

    Row<&Get<Fire, &Fm::ParticleCount>>(
        "function GetPFXFireFXManagerParticleCount(const managerName: String) : Integer"),
    Row<&FireVector<&Fm::FireDir>>("procedure GetPFXFireFXManagerFireDir(const managerName: String; var x : Float; var "
                                   "y : Float; var z : Float; var w : Float)",
                                   kZeroed),
    Row<&SetFireDirection<&Fm::FireDir>>(
        "procedure SetPFXFireFXManagerFireDir(const managerName: String; x, y, z, w : Float)"),
    Row<&FireVector<&Fm::InitialDir>>("procedure GetPFXFireFXManagerInitialDir(const managerName: String; var x : "
                                      "Float; var y : Float; var z : Float; var w : Float)",
                                      kZeroed),
    Row<&SetFireDirection<&Fm::InitialDir>>(
        "procedure SetPFXFireFXManagerInitialDir(const managerName: String; x, y, z, w : Float)"),
    Row<&Get<Fire, &Fm::MaxParticles>>("function GetPFXFireFXManagerMaxParticles(const managerName: String) : Integer"),
    Row<&SetMaxParticles>("procedure SetPFXFireFXManagerMaxParticles(const managerName: String; const val : Integer)"),
    Row<&Get<Fire, &Fm::ParticleSize>>("function GetPFXFireFXManagerParticleSize(const managerName: String) : Float"),
    Row<&Set<Fire, &Fm::ParticleSize>>(
        "procedure SetPFXFireFXManagerParticleSize(const managerName: String; const val : Float)"),
    Row<&FireColor<&Fm::InnerColor>>("procedure GetPFXFireFXManagerInnerColor(const managerName: String; var r : "
                                     "Float; var g : Float; var b : Float; var a : Float)",
                                     kZeroed),
    Row<&SetFireColor<&Fm::SetInnerColor>>(
        "procedure SetPFXFireFXManagerInnerColor(const managerName: String; r, g, b, a : Float)"),
    Row<&FireColor<&Fm::OuterColor>>("procedure GetPFXFireFXManagerOuterColor(const managerName: String; var r : "
                                     "Float; var g : Float; var b : Float; var a : Float)",
                                     kZeroed),
    Row<&SetFireColor<&Fm::SetOuterColor>>(
        "procedure SetPFXFireFXManagerOuterColor(const managerName: String; r, g, b, a : Float)"),
    Row<&Get<Fire, &Fm::FireDensity>>("function GetPFXFireFXManagerFireDensity(const managerName: String) : Float"),
    Row<&Set<Fire, &Fm::FireDensity>>(
        "procedure SetPFXFireFXManagerFireDensity(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &Fm::FireEvaporation>>(
        "function GetPFXFireFXManagerFireEvaporation(const managerName: String) : Float"),
    Row<&Set<Fire, &Fm::FireEvaporation>>(
        "procedure SetPFXFireFXManagerFireEvaporation(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &Fm::FireCrown>>("function GetPFXFireFXManagerFireCrown(const managerName: String) : Float"),
    Row<&Set<Fire, &Fm::FireCrown>>(
        "procedure SetPFXFireFXManagerFireCrown(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &Fm::ParticleLife>>("function GetPFXFireFXManagerParticleLife(const managerName: String) : Integer"),
    Row<&Set<Fire, &Fm::ParticleLife>>(
        "procedure SetPFXFireFXManagerParticleLife(const managerName: String; const val : Integer)"),
    Row<&Get<Fire, &Fm::FireBurst>>("function GetPFXFireFXManagerFireBurst(const managerName: String) : Float"),
    Row<&Set<Fire, &Fm::FireBurst>>(
        "procedure SetPFXFireFXManagerFireBurst(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &Fm::FireRadius>>("function GetPFXFireFXManagerFireRadius(const managerName: String) : Float"),
    Row<&Set<Fire, &Fm::FireRadius>>(
        "procedure SetPFXFireFXManagerFireRadius(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &Fm::Disabled>>("function GetPFXFireFXManagerDisabled(const managerName: String) : Boolean"),
    Row<&Set<Fire, &Fm::Disabled>>(
        "procedure SetPFXFireFXManagerDisabled(const managerName: String; const val : Boolean)"),
    Row<&Get<Fire, &Fm::Paused>>("function GetPFXFireFXManagerPaused(const managerName: String) : Boolean"),
    Row<&Set<Fire, &Fm::Paused>>("procedure SetPFXFireFXManagerPaused(const managerName: String; const val : Boolean)"),
    Row<&Get<Fire, &Fm::ParticleInterval>>(
        "function GetPFXFireFXManagerParticleInterval(const managerName: String) : Float"),
    Row<&Set<Fire, &Fm::ParticleInterval>>(
        "procedure SetPFXFireFXManagerParticleInterval(const managerName: String; const val : Float)"),
    Row<&Get<Fire, &Fm::UseInterval>>("function GetPFXFireFXManagerUseInterval(const managerName: String) : Boolean"),
    Row<&Set<Fire, &Fm::UseInterval>>(
        "procedure SetPFXFireFXManagerUseInterval(const managerName: String; const val : Boolean)"),
    Row<&Get<Fire, &Fm::NoZWrite>>("function GetPFXFireFXManagerNoZWrite(const managerName: String) : Boolean"),
    Row<&Set<Fire, &Fm::NoZWrite>>(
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
static_assert(std::size(kRows) == 101, "the particle-effect manager rows");

}  // namespace

TApiTable PFXManagerRows() { return kRows; }

}  // namespace engine::scriptapi
