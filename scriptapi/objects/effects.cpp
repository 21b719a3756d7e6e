// Effects that scripts put on game objects by manager name and key: the
// particle sources' settings, the lightning bolts' settings, effects made
// from the resource's templates, the existence test, and clearing and
// deleting an object's effects.
//
// Sections: finding the effect | particle sources | lightning | whole
// object | rows
//
// Every setter gets the effect that the (manager, key) pair names on the
// object from the resource's effect collection, making it when it is
// missing (nothing while the collection is disabled or for an unknown
// manager), and sets the value only when the effect is of the family the
// row works on: a setter reached through a manager of another family
// leaves that family's effect made and unchanged. The lightning rows
// answer the effect's handle in both cases.
#include "base/files/gametypes.h"
#include "effects/collection/pfxcollection.h"
#include "effects/collection/pfxlibrary.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/source.h"
#include "project/project.h"
#include "project/resource.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_effects {
namespace {

// ---------------------------------------------------------------------------
// Finding the effect

// An effect the object already carries keeps the manager it was made with
// (the collection's own get-or-create binds it to the manager asked each
// time); a missing one is made and bound.
TXPFXEffect* EffectOf(TXGameObject& o, TScriptStringRef manager, TScriptStringRef key) {
  // The collection can be missing, and the same null result then covers a missing collection, a
  // disabled one and an effect that could not be made. Callers have to test the pointer before
  // using it: the particle setters skip their work on null, and the lightning rows answer 0.
  TXPFXCollection* collection = ScriptPFXCollection();
  if (!collection || !collection->Enabled()) return nullptr;
  // The lookup has to come first, because its early return keeps an existing effect away from the
  // get-or-create below, which would bind it again. Manager and key both take part, so the same
  // key under two managers is asked for as two separate pairs.
  if (TXPFXEffect* effect = collection->FindEffect(&o, manager.view(), key.view())) return effect;
  // Reached only when the lookup found nothing. The result goes back unchecked and can still be
  // null, for example for an unknown manager name.
  return collection->GetOrCreateEffect(&o, manager.view(), key.view());
}

// The resource's effect templates; none without a bound project.
TXPFXSourceLibrary* Templates() { return BoundPFXSourceLibrary(); }
// Here the first text names a template in the resource's library, not a manager. Unlike EffectOf,
// this function neither looks for an existing effect nor asks whether the collection is enabled;
// it leaves everything to CreateEffect.
TXPFXEffect* TemplateEffectOf(TXGameObject& o, TScriptStringRef source, TScriptStringRef key) {
  TXPFXSourceLibrary* templates = Templates();
  return templates ? templates->CreateEffect(&o, source.view(), key.view()) : nullptr;
}

// Turns a missing effect into 0, so the rows that answer a handle need no null test of their own.
// A script can take 0 to mean that there is no effect to work on.
int32_t HandleOf(TXPFXEffect* effect) { return effect ? effect->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// Particle sources

// Both forms of a particle-source setter from Apply(source, values...).
template <auto Apply, class Signature = decltype(Apply)>
struct Source;
// This specialization splits the type of Apply into the source parameter and the remaining values
// A. For SetTriple, A is float, float, float, so Body takes the object, two texts and three
// floats; for Create, A is empty. Apply has to return void and take the source by reference as its
// first parameter, since anything else falls to the undefined primary template and does not
// compile.
template <auto Apply, class... A>
struct Source<Apply, void (*)(TKRTSourcePFXEffect&, A...)> {
  // Body gives no result, so a script calling one of these procedures gets no answer telling it
  // whether the value was set. A null effect and an effect of another class both end here without
  // a call to Apply.
  static void Body(TXGameObject& o, TScriptStringRef manager, TScriptStringRef key, A... values) {
    // This call makes a missing effect before anything is known about its class, so the tests
    // below decide only whether Apply runs, not whether the effect exists.
    TXPFXEffect* effect = EffectOf(o, manager, key);
    // A Perlin manager's effects are particle sources; test the family
    // before the class (the cheap test answers most calls).
    if (effect && effect->FamilyType() == TXPFXType::pfxPerlin)
      if (auto* source = dynamic_cast<TKRTSourcePFXEffect*>(effect)) Apply(*source, values...);
  }
  using Forms = Twins<GameObjectOwner, &Body>;
};

// A plain field of the source (or of its particle-effect base).
template <auto Member>
void SetField(TKRTSourcePFXEffect& source, ArgOf<typename MemberValue<decltype(Member)>::type> value) {
  // ArgOf gives the type in which the row receives the value, and FromArg turns it into the
  // member's own type. That lets one template serve Float, Boolean and Integer rows, such as
  // EffectScale, Enabled and ExpNumbParticles. The value is written as given, with no range test
  // here.
  source.*Member = FromArg<typename MemberValue<decltype(Member)>::type>(value);
}
// Forms holds the ByHandle and My versions of one Body, so a new plain setter needs only the
// member pointer. It writes the member directly; a value that has to pass through a method of the
// source needs a function of its own, as SetInterval shows.
template <auto Member>
using Field = typename Source<&SetField<Member>>::Forms;

// Scripts pass a vector as three separate floats, in the order x, y, z, and all three are replaced
// on each call. There is no form that changes a single axis, so a script has to repeat the values
// it wants to keep.
template <auto Member>
void SetTriple(TKRTSourcePFXEffect& source, float x, float y, float z) {
  // The reference matters: with a copy, the three assignments would never reach the source.
  auto& v = source.*Member;
  v.x = x, v.y = y, v.z = z;
}
template <auto Member>
using Triple = typename Source<&SetTriple<Member>>::Forms;

// The three modes: the value named by the text (ASCII case ignored), the
// enumeration's first value for any other text.
template <auto Member>
void SetMode(TKRTSourcePFXEffect& source, TScriptStringRef text) {
  using Value = typename MemberValue<decltype(Member)>::type;
  // A misspelled name therefore overwrites the current mode instead of keeping it, which is the
  // opposite of what SetBlending does for the lightning bolts.
  source.*Member = EnumFromName<Value>(text.view(), Value{});
}
// The text travels through Source as its one extra value, and the name is looked up only after the
// effect has passed the family and class tests.
template <auto Member>
using Mode = typename Source<&SetMode<Member>>::Forms;

// The body is empty because Source has already called EffectOf by the time it runs, and that
// get-or-create is all the row needs. The parameter stays because Source recognises an Apply
// function by it.
void Create(TKRTSourcePFXEffect&) {}
// The interval goes through the source's own setter instead of a member pointer, which is why this
// row is not built with Field.
void SetInterval(TKRTSourcePFXEffect& source, float value) { source.SetParticleInterval(value); }

// X and Y of the three vectors scaled in place, Z as a new value; the
// velocity's spread by the mean factor. Twice scales twice.
void Scale(TKRTSourcePFXEffect& source, float x, float y, float z) {
  // The lambda takes its argument by reference, so the source's own vectors change. Scaling is
  // relative to the values held now: a factor of 1 keeps an axis, 2 followed by 2 gives four times
  // the first value, and 0 wipes the axis out so that no later factor can bring it back.
  auto scale = [&](auto& v) {
    v.x *= x;
    v.y *= y;
    v.z = v.z * z;
  };
  // Of the source's settings, only these three vectors and VelocityDispersion are written. The
  // single-number PositionDispersion, EffectScale and the MinExpInitSpeed and MaxExpInitSpeed pair
  // are not, so a script that wants them to follow has to set them itself.
  scale(source.InitialPosition);
  scale(source.PositionDispersionRange);
  scale(source.InitialVelocity);
  // VelocityDispersion is one number with no axes, so it takes the average of the three factors.
  // With a dispersion of 4 and factors 1, 2 and 3 it becomes 4 * 6 / 3 = 8, twice the old value.
  // Factors of opposite sign can cancel out: 1, -1 and 0 leave it at 0.
  source.VelocityDispersion = source.VelocityDispersion * (x + y + z) / 3;
}

using CreateForms = Source<&Create>::Forms;
using VelocityForms = Triple<&TKRTSourcePFXEffect::InitialVelocity>;
using VelocityDispersionForms = Field<&TKRTSourcePFXEffect::VelocityDispersion>;
using PositionForms = Triple<&TKRTSourcePFXEffect::InitialPosition>;
using PositionDispersionForms = Field<&TKRTSourcePFXEffect::PositionDispersion>;
using RangeForms = Triple<&TKRTSourcePFXEffect::PositionDispersionRange>;
using IntervalForms = Source<&SetInterval>::Forms;
using VelocityModeForms = Mode<&TKRTSourcePFXEffect::VelocityMode>;
using DispersionModeForms = Mode<&TKRTSourcePFXEffect::DispersionMode>;
using EnabledForms = Field<&TKRTSourcePFXEffect::Enabled>;
using InvisibleForms = Field<&TKRTSourcePFXEffect::DisabledIfOwnerInvisible>;
using EffectScaleForms = Field<&TKRTSourcePFXEffect::EffectScale>;
using RotationForms = Field<&TKRTSourcePFXEffect::RotationDispersion>;
using LifeTimeForms = Field<&TKRTSourcePFXEffect::LifeTime>;
using ProgressModeForms = Mode<&TKRTSourcePFXEffect::ProgressMode>;
using MinSpeedForms = Field<&TKRTSourcePFXEffect::MinExpInitSpeed>;
using MaxSpeedForms = Field<&TKRTSourcePFXEffect::MaxExpInitSpeed>;
using CountForms = Field<&TKRTSourcePFXEffect::ExpNumbParticles>;
using SleepForms = Field<&TKRTSourcePFXEffect::SleepTime>;
using ScaleForms = Source<&Scale>::Forms;

// ---------------------------------------------------------------------------
// Lightning

// A lightning row from Apply(bolt, values...): the effect's handle, set
// only when it is a bolt.
template <auto Apply, class Signature = decltype(Apply)>
struct Bolt;
// The lightning counterpart of Source, splitting Apply's type in the same way. It has a Run of its
// own instead of a Twins pair, because these rows answer a value and take the object by handle
// only.
template <auto Apply, class... A>
struct Bolt<Apply, void (*)(TKRTBThorFX&, A...)> {
  // The row calls this function directly, so the parameter order has to follow the script
  // declaration: handle, manager, key, then the values. It is noexcept, so an exception that got
  // out of Act would end the program.
  static int32_t Run(int32_t handle, TScriptStringRef manager, TScriptStringRef key, A... values) noexcept {
    // The handle is checked first and the lambda works on the object that comes out of it, so
    // nothing inside deals with the raw number again.
    return Act<int32_t>(CheckGameObjectHandle(handle), [&](TXGameObject& o) {
      TXPFXEffect* effect = EffectOf(o, manager, key);
      // The null test has to stand first, since FamilyType is called through the pointer. The
      // family and the class both have to match before Apply sees the bolt.
      if (effect && effect->FamilyType() == TXPFXType::pfxThor)
        if (auto* bolt = dynamic_cast<TKRTBThorFX*>(effect)) Apply(*bolt, values...);
      // This stands outside the test, so a handle other than 0 says only that the effect exists. A
      // script cannot read from it that the value was set: a color sent through a particle manager
      // also brings back that effect's handle.
      return HandleOf(effect);
    });
  }
};

// The same conversion as in SetField. It is a separate template because the type of the first
// parameter decides whether Source or Bolt accepts the function.
template <auto Member>
void SetBoltField(TKRTBThorFX& bolt, ArgOf<typename MemberValue<decltype(Member)>::type> value) {
  bolt.*Member = FromArg<typename MemberValue<decltype(Member)>::type>(value);
}
// This is already the address of Run, so the table writes Row<BoltField<...>> without an
// ampersand, while rows that name Bolt themselves need &Bolt<...>::Run.
template <auto Member>
constexpr auto BoltField = &Bolt<&SetBoltField<Member>>::Run;

template <auto Member>
void SetColor(TKRTBThorFX& bolt, float r, float g, float b, float a) {
  // The braces fill the color in the order r, g, b, a and replace all four parts, so alpha has to
  // be given each time. Nothing is clamped here.
  bolt.*Member = {r, g, b, a};
}
template <auto Member>
constexpr auto BoltColor = &Bolt<&SetColor<Member>>::Run;

void SetTarget(TKRTBThorFX& bolt, float x, float y, float z) {
  // The three coordinates are stored as the script gave them, with no conversion at this point.
  bolt.Target.x = x, bolt.Target.y = y, bolt.Target.z = z;
}
// The name is stored without asking whether such a state exists. It is taken with str() because
// the bolt keeps it after the call, while the lookups need the text only during the call and use
// view().
void SetPointState(TKRTBThorFX& bolt, TScriptStringRef state) { bolt.OnCalcPointState = state.str(); }

// One of the six blending-mode names (ASCII case ignored); any other text
// keeps the mode.
template <auto Member>
void SetBlending(TKRTBThorFX& bolt, TScriptStringRef text) {
  // The last argument is the answer for an unknown name. It has to be negative, because 0 is the
  // index of the first name in the table.
  const int index = EnumNameIndexOf(EnumNameTable<TBlendingMode>, text.view(), -1);
  // The position in the name table is cast straight to the enumeration, so the table has to list
  // the names in the order of the enumeration's values, starting at 0. A new mode put in only one
  // of the two places would shift the meaning of the names after it.
  if (index >= 0) bolt.*Member = TBlendingMode(index);
}
template <auto Member>
constexpr auto BoltBlending = &Bolt<&SetBlending<Member>>::Run;

// No family test is made here, so the handle can belong to an effect of any manager. The answer is
// 0 when EffectOf gives nothing, for example while the collection is disabled.
int32_t GetOrCreate(int32_t handle, TScriptStringRef manager, TScriptStringRef key) noexcept {
  return Act<int32_t>(CheckGameObjectHandle(handle),
                      [&](TXGameObject& o) { return HandleOf(EffectOf(o, manager, key)); });
}
// The same answer for an effect built from a template: 0 when there is no template library or when
// CreateEffect returns null.
int32_t GetOrCreateFromTemplate(int32_t handle, TScriptStringRef source, TScriptStringRef key) noexcept {
  return Act<int32_t>(CheckGameObjectHandle(handle),
                      [&](TXGameObject& o) { return HandleOf(TemplateEffectOf(o, source, key)); });
}

// ---------------------------------------------------------------------------
// Whole object

// Every effect of the object goes, whichever made it. One that runs the
// state this call comes from (a bolt's point state) is freed after the run.
void Clear(TXGameObject& o) {
  // This works on the object's own list and does not go through the script collection, so it
  // clears the effects even while that collection is disabled or missing. An object without
  // effects is left alone before its list is asked for.
  if (o.HasEffects()) ReleaseAllItems(o.GetEffects());
}
void Delete(TXGameObject& o, TScriptStringRef manager, TScriptStringRef key) {
  TXPFXCollection* collection = ScriptPFXCollection();
  // FindEffect is used here instead of EffectOf, which would make a missing effect only for it to
  // be deleted, and which would find nothing while the collection is disabled. Deleting an effect
  // that does not exist does nothing.
  TXPFXEffect* effect = collection ? collection->FindEffect(&o, manager.view(), key.view()) : nullptr;
  // The Collection asked here is the list that holds the effect, not the script collection used
  // for the search above. The index is a position in that same list, so the two have to be taken
  // from the effect together. An effect that is in no list is skipped, and the pointer must not be
  // used after the release.
  if (effect && effect->Collection()) ReleaseItem(*effect->Collection(), effect->GetIndex());
}
// The handle is dropped because these rows are procedures, so a failed creation gives the script
// no sign. A script that needs to know uses GameObjectGetOrCreateEffectFXSourceByHandle, which
// answers 0 in that case.
void FromTemplate(TXGameObject& o, TScriptStringRef source, TScriptStringRef key) { TemplateEffectOf(o, source, key); }
// Never makes one, and asks the managers even while the collection is off.
bool IsCreated(TXGameObject& o, TScriptStringRef manager, TScriptStringRef key) {
  TXPFXCollection* collection = ScriptPFXCollection();
  // False covers both a missing collection and a missing effect. Using EffectOf here would make
  // the answer true by creating the very effect being asked about.
  return collection && collection->FindEffect(&o, manager.view(), key.view());
}
// The first effect of that name, of any class.
int32_t EffectByKey(TXGameObject& o, TScriptStringRef key) {
  // An object without effects answers 0 before its list is asked for, the same number as for a key
  // that is not found.
  if (!o.HasEffects()) return 0;
  TKRTObjectEffects& effects = o.GetEffects();
  // Only the key is compared, not the manager. When two managers each have an effect with this key
  // on the object, the one with the lower index is found.
  const int index = effects.IndexOfName(key.view());
  // Index 0 is a valid hit, hence the test for 0 or more. The item can be of any effect class, so
  // its handle comes from the general handle register and not from ScriptId, which HandleOf reads
  // from a TXPFXEffect.
  return index >= 0 ? ScriptHandles().Register(effects.GetItem(index)) : 0;
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

// Each row joins a function to the declaration scripts compile against, so the declared parameters
// have to agree with the function's in number, order and type: VelocityForms takes two texts and
// three floats, and its text lists the same. Scripts depend on the names as spelled, including the
// uneven GameObjectPFXIsCreatedHandle. My rows have no handle argument and so carry no kObject.
// EffectByKey is offered by handle only.
const auto kRows = Places<go_order::Effects + 1>({
    // Particle sources.
    Row<&CreateForms::ByHandle>(
        "procedure GameObjectPFXCreateByHandle(GOHandle: Integer; const ManagerName: String; const key: String)",
        kObject),
    Row<&CreateForms::My>("procedure MyGameObjectPFXCreate(const ManagerName: String; const key: String)"),
    Row<&VelocityForms::ByHandle>("procedure GameObjectPFXInitialVelocityByHandle(GOHandle: Integer; const "
                                  "ManagerName: String; const key: String; "
                                  "InitialVelocityX: Float; InitialVelocityY: Float; InitialVelocityZ: Float)",
                                  kObject),
    Row<&VelocityForms::My>("procedure MyGameObjectPFXInitialVelocity(const ManagerName: String; const key: String; "
                            "InitialVelocityX: Float; InitialVelocityY: Float; InitialVelocityZ: Float)"),
    Row<&VelocityDispersionForms::ByHandle>(
        "procedure GameObjectPFXVelocityDispersionByHandle(GOHandle: Integer; const ManagerName: String; const key: "
        "String; VelocityDispersion: Float)",
        kObject),
    Row<&VelocityDispersionForms::My>("procedure MyGameObjectPFXVelocityDispersion(const ManagerName: String; const "
                                      "key: String; VelocityDispersion: Float)"),
    Row<&PositionForms::ByHandle>("procedure GameObjectPFXInitialPositionByHandle(GOHandle: Integer; const "
                                  "ManagerName: String; const key: String; "
                                  "InitialPositionX: Float; InitialPositionY: Float; InitialPositionZ: Float)",
                                  kObject),
    Row<&PositionForms::My>("procedure MyGameObjectPFXInitialPosition(const ManagerName: String; const key: String; "
                            "InitialPositionX: Float; InitialPositionY: Float; InitialPositionZ: Float)"),
    Row<&PositionDispersionForms::ByHandle>(
        "procedure GameObjectPFXPositionDispersionByHandle(GOHandle: Integer; const ManagerName: String; const key: "
        "String; PositionDispersion: Float)",
        kObject),
    Row<&PositionDispersionForms::My>("procedure MyGameObjectPFXPositionDispersion(const ManagerName: String; const "
                                      "key: String; PositionDispersion: Float)"),
    Row<&RangeForms::ByHandle>(
        "procedure GameObjectPFXPositionDispersionRangeByHandle(GOHandle: Integer; const ManagerName: String; const "
        "key: String; PositionDispersionRangeX: Float; PositionDispersionRangeY: Float; PositionDispersionRangeZ: "
        "Float)",
        kObject),
    Row<&RangeForms::My>("procedure MyGameObjectPFXPositionDispersionRange(const ManagerName: String; const key: "
                         "String; PositionDispersionRangeX: Float; PositionDispersionRangeY: Float; "
                         "PositionDispersionRangeZ: Float)"),
    Row<&IntervalForms::ByHandle>(
        "procedure GameObjectPFXParticleIntervalByHandle(GOHandle: Integer; const ManagerName: String; const key: "
        "String; ParticleInterval: Float)",
        kObject),
    Row<&IntervalForms::My>("procedure MyGameObjectPFXParticleInterval(const ManagerName: String; const key: String; "
                            "ParticleInterval: Float)"),
    Row<&VelocityModeForms::ByHandle>(
        "procedure GameObjectPFXVelocityModeByHandle(GOHandle: Integer; const ManagerName: String; const key: String; "
        "const VelocityMode: String)",
        kObject),
    Row<&VelocityModeForms::My>("procedure MyGameObjectPFXVelocityMode(const ManagerName: String; const key: String; "
                                "const VelocityMode: String)"),
    Row<&DispersionModeForms::ByHandle>("procedure GameObjectPFXDispersionModeByHandle(GOHandle: Integer; const "
                                        "ManagerName: String; const key: String; "
                                        "const DispersionMode: String)",
                                        kObject),
    Row<&DispersionModeForms::My>(
        "procedure MyGameObjectPFXDispersionMode(const ManagerName: String; const key: String; "
        "const DispersionMode: String)"),
    Row<&EnabledForms::ByHandle>("procedure GameObjectPFXEnabledByHandle(GOHandle: Integer; const ManagerName: String; "
                                 "const key: String; Enabled: Boolean)",
                                 kObject),
    Row<&EnabledForms::My>(
        "procedure MyGameObjectPFXEnabled(const ManagerName: String; const key: String; Enabled: Boolean)"),
    Row<&InvisibleForms::ByHandle>(
        "procedure GameObjectPFXDisabledIfOwnerInvisibleByHandle(GOHandle: Integer; const ManagerName: String; const "
        "key: String; DisabledIfOwnerInvisible: Boolean)",
        kObject),
    Row<&InvisibleForms::My>("procedure MyGameObjectPFXDisabledIfOwnerInvisible(const ManagerName: String; const key: "
                             "String; DisabledIfOwnerInvisible: Boolean)"),
    Row<&EffectScaleForms::ByHandle>("procedure GameObjectPFXEffectScaleByHandle(GOHandle: Integer; const ManagerName: "
                                     "String; const key: String; EffectScale: Float)",
                                     kObject),
    Row<&EffectScaleForms::My>(
        "procedure MyGameObjectPFXEffectScale(const ManagerName: String; const key: String; EffectScale: Float)"),
    Row<&RotationForms::ByHandle>(
        "procedure GameObjectPFXRotationDispersionByHandle(GOHandle: Integer; const ManagerName: String; const key: "
        "String; RotationDispersion: Float)",
        kObject),
    Row<&RotationForms::My>("procedure MyGameObjectPFXRotationDispersion(const ManagerName: String; const key: String; "
                            "RotationDispersion: Float)"),
    Row<&LifeTimeForms::ByHandle>("procedure GameObjectPFXSetLifeTimeByHandle(GOHandle: Integer; const ManagerName: "
                                  "String; const key: String; LifeTime: Float)",
                                  kObject),
    Row<&LifeTimeForms::My>(
        "procedure MyGameObjectPFXSetLifeTime(const ManagerName: String; const key: String; LifeTime: Float)"),
    Row<&ProgressModeForms::ByHandle>(
        "procedure GameObjectPFXProgressModeByHandle(GOHandle: Integer; const ManagerName: String; const key: String; "
        "const ProgressMode : String)",
        kObject),
    Row<&ProgressModeForms::My>("procedure MyGameObjectPFXProgressMode(const ManagerName: String; const key: String; "
                                "const ProgressMode : String)"),
    Row<&MinSpeedForms::ByHandle>(
        "procedure GameObjectPFXMinExpInitSpeedByHandle(GOHandle: Integer; const ManagerName: String; const key: "
        "String; const MinExpInitSpeed : Float)",
        kObject),
    Row<&MinSpeedForms::My>("procedure MyGameObjectPFXMinExpInitSpeed(const ManagerName: String; const key: String; "
                            "const MinExpInitSpeed : Float)"),
    Row<&MaxSpeedForms::ByHandle>(
        "procedure GameObjectPFXMaxExpInitSpeedByHandle(GOHandle: Integer; const ManagerName: String; const key: "
        "String; const MaxExpInitSpeed : Float)",
        kObject),
    Row<&MaxSpeedForms::My>("procedure MyGameObjectPFXMaxExpInitSpeed(const ManagerName: String; const key: String; "
                            "const MaxExpInitSpeed : Float)"),
    Row<&CountForms::ByHandle>(
        "procedure GameObjectPFXExpNumbParticlesByHandle(GOHandle: Integer; const ManagerName: String; const key: "
        "String; const ExpNumbParticles : Integer)",
        kObject),
    Row<&CountForms::My>("procedure MyGameObjectPFXExpNumbParticles(const ManagerName: String; const key: String; "
                         "const ExpNumbParticles : Integer)"),
    Row<&SleepForms::ByHandle>("procedure GameObjectPFXSleepTimeByHandle(GOHandle: Integer; const ManagerName: String; "
                               "const key: String; const SleepTime : Float)",
                               kObject),
    Row<&SleepForms::My>(
        "procedure MyGameObjectPFXSleepTime(const ManagerName: String; const key: String; const SleepTime : Float)"),
    Row<&ScaleForms::ByHandle>("procedure GameObjectPFXScaleByHandle(GOHandle: Integer; const ManagerName: String; "
                               "const key: String; x: Float; y: Float; z: Float)",
                               kObject),
    Row<&ScaleForms::My>(
        "procedure MyGameObjectPFXScale(const ManagerName: String; const key: String; x: Float; y: Float; z: Float)"),
    // The whole object.
    Row<&Twins<GameObjectOwner, &Clear>::ByHandle>("procedure GameObjectPFXClearByHandle(GOHandle: Integer)", kObject),
    Row<&Twins<GameObjectOwner, &Clear>::My>("procedure MyGameObjectPFXClear()"),
    Row<&Twins<GameObjectOwner, &Delete>::ByHandle>(
        "procedure GameObjectPFXDeleteByHandle(GOHandle: Integer; const ManagerName: String; const key: String)",
        kObject),
    Row<&Twins<GameObjectOwner, &Delete>::My>(
        "procedure MyGameObjectPFXDelete(const ManagerName: String; const key: String)"),
    Row<&Twins<GameObjectOwner, &FromTemplate>::ByHandle>(
        "procedure GameObjectPFXSrcLibCreateByHandle(GOHandle: Integer; const "
        "LibSourceName: String; const key: String)",
        kObject),
    Row<&Twins<GameObjectOwner, &FromTemplate>::My>(
        "procedure MyGameObjectPFXSrcLibCreate(const LibSourceName: String; const key: String)"),
    Row<&Twins<GameObjectOwner, &IsCreated>::ByHandle>(
        "function GameObjectPFXIsCreatedHandle(GOHandle: Integer; const ManagerName: "
        "String; const key: String): Boolean",
        kObject),
    Row<&Twins<GameObjectOwner, &IsCreated>::My>(
        "function MyGameObjectPFXIsCreated(const ManagerName: String; const key: String): Boolean"),
    Row<&Twins<GameObjectOwner, &EffectByKey>::ByHandle>(
        "function GameObjectEffectBehaviourByHandle(GOHandle: Integer; const key: String): Integer", kObject),
});

// Each row here takes the object's handle first and answers an Integer, so all carry kObject and
// none has a My form. In a declaration such as "managerName, key : String" the two names share one
// type but are still two arguments, matching manager and key in Run.
const auto kExRows = Places<go_order::EffectsEx + 1>({
    // Lightning, and effects answered by handle.
    Row<&GetOrCreate>("function GameObjectGetOrCreateEffectFXManagerByHandle(const goHnd : Integer; const managerName, "
                      "key : String) : Integer",
                      kObject),
    Row<&GetOrCreateFromTemplate>("function GameObjectGetOrCreateEffectFXSourceByHandle(const goHnd : Integer; const "
                                  "sourceName, key : String) : Integer",
                                  kObject),
    Row<&Bolt<&SetTarget>::Run>(
        "function GameObjectThorFXTargetByHandle(const goHnd : Integer; const managerName, key : "
        "String; const x, y, z : Float) : Integer",
        kObject),
    Row<BoltField<&TKRTBThorFX::GlowSize>>(
        "function GameObjectThorFXGlowSizeByHandle(const goHnd : Integer; const managerName, "
        "key : String; const glowSize : Float) : Integer",
        kObject),
    Row<BoltField<&TKRTBThorFX::Vibrate>>(
        "function GameObjectThorFXVibrate(const goHnd : Integer; const managerName, key : String; "
        "const vibrate : Float) : Integer",
        kObject),
    Row<BoltColor<&TKRTBThorFX::InnerColor>>(
        "function GameObjectThorFXInnerColor(const goHnd : Integer; const managerName, key : "
        "String; const r, g, b, a : Float) : Integer",
        kObject),
    Row<BoltColor<&TKRTBThorFX::OuterColor>>(
        "function GameObjectThorFXOuterColor(const goHnd : Integer; const managerName, key : "
        "String; const r, g, b, a : Float) : Integer",
        kObject),
    Row<BoltColor<&TKRTBThorFX::CoreColor>>(
        "function GameObjectThorFXCoreColor(const goHnd : Integer; const managerName, key : "
        "String; const r, g, b, a : Float) : Integer",
        kObject),
    Row<BoltField<&TKRTBThorFX::Core>>(
        "function GameObjectThorFXCore(const goHnd : Integer; const managerName, key : String; "
        "const core : Boolean) : Integer",
        kObject),
    Row<BoltField<&TKRTBThorFX::Glow>>(
        "function GameObjectThorFXGlow(const goHnd : Integer; const managerName, key : String; "
        "const glow : Boolean) : Integer",
        kObject),
    Row<BoltField<&TKRTBThorFX::Wildness>>(
        "function GameObjectThorFXWildness(const goHnd : Integer; const managerName, key : "
        "String; const wildness : Float) : Integer",
        kObject),
    Row<BoltField<&TKRTBThorFX::ZWrite>>(
        "function GameObjectThorFXZWrite(const goHnd : Integer; const managerName, key : String; "
        "const zwrite : Boolean) : Integer",
        kObject),
    Row<BoltField<&TKRTBThorFX::ZTest>>(
        "function GameObjectThorFXZTest(const goHnd : Integer; const managerName, key : String; "
        "const ztest : Boolean) : Integer",
        kObject),
    Row<&Bolt<&SetPointState>::Run>("function GameObjectThorFXOnCalcPointState(const goHnd : Integer; const "
                                    "managerName, key : String; const onCalcPointState : String) : Integer",
                                    kObject),
    Row<BoltBlending<&TKRTBThorFX::CoreBlendingMode>>(
        "function GameObjectThorFXCoreBlendingMode(const goHnd : Integer; const "
        "managerName, key : String; const coreBlendingMode : String) : Integer",
        kObject),
    Row<BoltBlending<&TKRTBThorFX::GlowBlendingMode>>(
        "function GameObjectThorFXGlowBlendingMode(const goHnd : Integer; const "
        "managerName, key : String; const glowBlendingMode : String) : Integer",
        kObject),
});
// The first table has 49 rows: 20 particle settings in two forms each, four whole-object actions
// in two forms each, and EffectByKey once. The second has 16, which makes 65. Adding or removing a
// row stops the build until this number is changed too, so a row lost by accident is noticed.
static_assert(std::size(kRows) + std::size(kExRows) == 65, "the effects topic has 65 members");

}  // namespace
}  // namespace objects_effects

// Everything above sits in an unnamed namespace, so this function and the next are the way to the
// rows from outside. The tables are handed out separately because each was given its own place,
// go_order::Effects and go_order::EffectsEx.
TApiTable GameObjectEffectRows() { return objects_effects::kRows; }
TApiTable GameObjectEffectExRows() { return objects_effects::kExRows; }

}  // namespace engine::scriptapi
