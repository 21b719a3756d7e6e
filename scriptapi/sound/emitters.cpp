// Sounds on scene objects, the listener and the sound manager from
// scripts: an object's emitters by tag with their source's values (each
// setter keeps its limits), the listener switched between the camera and
// the render tree's listener object and that object placed, the volume
// groups paused and muted by name, the 3-D factors, and the samples of the
// sound libraries loaded, requested or let go ahead of need.
#include "environment/rendertree.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/camera.h"
#include "scene/tree/dummycube.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/sound/fields_internal.h"
#include "scriptapi/sound/sound.h"
#include "sound/core/soundlibrary.h"
#include "sound/core/soundmanager.h"
#include "sound/map/ambientthreads.h"
#include "sound/settings/soundsettings.h"

namespace engine::scriptapi {

namespace sound_emitters {
namespace {

using Emitter = TKRTBSoundEmitter;
using Source = TKRTBaseSoundSource;

// Null stands for both no bound collection and no library of that name. The result is the library
// inside the collection's item, so it is borrowed and must not be kept beyond the item.
TXSoundLibrary* LibraryNamed(std::string_view name) {
  TXSoundLibraryCollection* libraries = BoundSoundLibraries();
  TXSoundLibraryItem* item = libraries ? libraries->FindByName(name) : nullptr;
  return item ? &item->SoundLibrary() : nullptr;
}

// Gives null when either the library or the sample is missing, so callers need one test for both.
TKRTSoundSample* SampleNamed(std::string_view library, std::string_view sample) {
  TXSoundLibrary* found = LibraryNamed(library);
  return found ? found->Samples().FindSample(sample) : nullptr;
}

// The source takes the defaults of its sample when its library has it.
void TakeSampleDefaults(TKRTSoundSource& source) {
  // Assign writes over values the source already has. A script that wants its own volume or radius
  // must therefore set it after the call that leads here, not before.
  if (TKRTSoundSample* sample = source.GetSample()) source.Assign(sample);
}

// ---------------------------------------------------------------------------
// Emitters on objects

int32_t GetOrCreate(int32_t tag, TScriptStringRef libraryName, int32_t owner) {
  // Owner and library are both resolved before the emitter is touched, so a wrong library name
  // gives 0 and leaves no half-made emitter on the object.
  auto* object = ByHandle<TKRTBaseSceneObject>(owner);
  TXSoundLibrary* library = BoundProject() ? LibraryNamed(libraryName.view()) : nullptr;
  if (!object || !library) return 0;
  return Act<int32_t>(object, [&](TKRTBaseSceneObject& o) {
    // An emitter that already has this tag is used again, but it does not come back unchanged: the
    // library is set anew and the sample's defaults are taken again.
    Emitter* emitter = GetOrCreateSoundEmitterByTag(tag, o);
    // The library has to be set before the defaults are taken, because the source's sample is
    // looked for in it.
    emitter->Source().SetSoundLibrary(library);
    TakeSampleDefaults(emitter->Source());
    return emitter->ScriptId.Handle();
  });
}

// The owner's emitter with that tag (the last one first) is freed, which
// stops it. An emitter an ambient thread plays on belongs to the thread and
// stays.
int32_t Remove(int32_t tag, int32_t owner) {
  auto* object = ByHandle<TKRTBaseSceneObject>(owner);
  Act<void>(object, [&](TKRTBaseSceneObject& o) {
    TKRTBehaviours& behaviours = o.GetBehaviours();
    // Going from the end picks the last of several emitters with one tag. The loop returns after
    // the first match, so one call removes at most one emitter and the deletion can't disturb the
    // indexes still to come.
    for (int i = behaviours.Count() - 1; i >= 0; --i) {
      auto* emitter = dynamic_cast<Emitter*>(behaviours.GetItem(i));
      // The list holds behaviours of other kinds too; the cast passes over them before the tag is
      // compared.
      if (!emitter || emitter->Tag != tag) continue;
      TXAmbientThreadCollection* threads = BoundAmbientThreads();
      // Without a collection no ambient thread can hold the emitter, so it may go. A held emitter
      // is kept and still ends the search: an earlier one with the same tag is not tried.
      if (!threads || !threads->PlaysOn(emitter)) behaviours.Delete(i);
      return;
    }
  });
  // The result is 0 in every case, also when nothing was removed. A script that assigns it to its
  // handle variable ends up with no handle.
  return 0;
}

void SetSourceName(TScriptStringRef name, int32_t sound) {
  On<Emitter>(sound, [&](Emitter& e) {
    // The name goes in first, so that the sample found next is the new one. The defaults are then
    // taken from it, which replaces values set for the former sound.
    e.Source().SetSoundName(std::string(name.view()));
    TakeSampleDefaults(e.Source());
  });
}

// A text result is not returned but written through the first parameter, which the script
// declaration does not list.
void SourceName(TScriptString* result, int32_t sound) {
  ActText(result, ByHandle<Emitter>(sound), [](Emitter& e) { return e.Source().SoundName(); });
}

// Despite its name, fadeIn is the playing state: True starts with a fade and False stops with one.
// The fade is asked for whatever the time is, whereas SetPlayingFade of the ambient threads drops
// it at 0 or below.
void SetFadePlaying(int32_t fadeIn, float fadeTime, int32_t sound) {
  On<Emitter>(sound, [&](Emitter& e) { e.SetPlaying(ArgBool(fadeIn), true, fadeTime); });
}

// Starts or stops without asking for a fade; SetFadePlaying is the form with one.
void SetPlaying(int32_t value, int32_t sound) {
  On<Emitter>(sound, [&](Emitter& e) { e.SetPlaying(ArgBool(value)); });
}

void SetLoop(int32_t value, int32_t sound) {
  // The script's Boolean is kept as a loop count: True stores 2 and False stores 1. Loop below
  // must use the same border.
  On<Source>(sound, [&](Source& s) { s.SetNbLoops(ArgBool(value) ? 2 : 1); });
}

bool Loop(int32_t sound) {
  // A count above 1 reads as looping, so the 2 from SetLoop gives True and the 1 gives False.
  return On<Source, bool>(sound, [](Source& s) { return s.NbLoops() > 1; });
}

void SetGroup(int32_t value, int32_t sound) {
  // The number goes straight into the field without a range check here, and Group reads the same
  // field.
  On<Source>(sound, [&](Source& s) { s.SoundGroup = value; });
}

int32_t Group(int32_t sound) {
  return On<Source, int32_t>(sound, [](Source& s) { return s.SoundGroup; });
}

// Uses the same two setters as the single rows for the radius and the maximum radius, so the
// limits they keep hold here as well. The inner radius is set before the outer one.
void SetRadiuses(float maxVolumeRadius, float radius, int32_t sound) {
  On<Source>(sound, [&](Source& s) {
    s.SetMaxVolumeRadius(maxVolumeRadius);
    s.SetVolumeRadius(radius);
  });
}

void SetKillOutOfRadius(int32_t value, int32_t sound) {
  // A plain field and not a setter: the new value is just stored for the source to find later.
  On<Source>(sound, [&](Source& s) { s.KillSndOutOfRad = ArgBool(value); });
}

bool KillOutOfRadius(int32_t sound) {
  return On<Source, bool>(sound, [](Source& s) { return s.KillSndOutOfRad; });
}

// ---------------------------------------------------------------------------
// The listener: the project's camera or the render tree's listener object

TXSoundManager* Settings() { return BoundSoundManager(); }
// Null without a project. Functions below rely on this: a listener object in hand means that the
// project is there too.
TKRTBaseSceneObject* ListenerObject() {
  TXProject* project = BoundProject();
  return project ? project->RenderTree().Listener() : nullptr;
}
// The test of object is needed. Without it a missing camera and a manager without a listener would
// compare equal as two null pointers, and the answer would be True.
bool ListenerIs(TKRTBaseSceneObject* object) {
  TXSoundManager* settings = Settings();
  return settings && object && settings->Listener() == object;
}
void ListenTo(TKRTBaseSceneObject* object) {
  if (TXSoundManager* settings = Settings()) settings->SetListener(object);
}
// Null without a project, and otherwise whatever camera the project has, which the callers test
// where they need one.
TKRTBaseSceneObject* Camera() {
  TXProject* project = BoundProject();
  return project ? project->Camera() : nullptr;
}

// The two questions are separate pointer comparisons, so both can be False, for instance when no
// sound manager is bound.
bool ListenerIsCamera() { return ListenerIs(Camera()); }
bool ListenerIsObject() { return ListenerIs(ListenerObject()); }
// False does not switch the listener off; it selects the other object. SetListenerCamera(False)
// does the same as SetListenerObject(True), and the reverse holds as well.
void SetListenerCamera(int32_t value) { ListenTo(ArgBool(value) ? Camera() : ListenerObject()); }
void SetListenerObject(int32_t value) { ListenTo(ArgBool(value) ? ListenerObject() : Camera()); }

// Reads the render tree's listener object even while the camera is the listener. The numbers are
// relative to the object's parent, so their meaning depends on SetListenerAbsolute.
void ListenerPosition(float* x, float* y, float* z) {
  Act<void>(ListenerObject(), [&](TKRTBaseSceneObject& o) {
    const TVector4f p = o.Position().AsVector();
    *x = p.x;
    *y = p.y;
    *z = p.z;
  });
}

void SetListenerPosition(float x, float y, float z) {
  // The fourth component is 1 because this is a point and not a direction. As in ListenerPosition,
  // the coordinates are those of the present parent.
  Act<void>(ListenerObject(), [&](TKRTBaseSceneObject& o) { o.SetPosition({x, y, z, 1}); });
}

// The project is used without a test of its own: a listener that is not null can only have come
// from a project.
bool ListenerAbsolute() {
  TXProject* project = BoundProject();
  TKRTBaseSceneObject* listener = ListenerObject();
  return listener && listener->Parent() == &project->RenderTree();
}

// Under the render tree (its position is then in world coordinates) or
// under the camera (relative to it).
void SetListenerAbsolute(int32_t value) {
  TXProject* project = BoundProject();
  TKRTBaseSceneObject* listener = ListenerObject();
  // The listener is tested first, so the project is not touched without one. The result may still
  // be null when there is no camera, and then the listener stays where it is.
  TKRTBaseSceneObject* parent = !listener ? nullptr : ArgBool(value) ? &project->RenderTree() : Camera();
  // Nothing is done when the parent is already the wanted one, so a script may repeat the call
  // freely.
  if (parent && listener->Parent() != parent) Act<void>(listener, [&](TKRTBaseSceneObject& o) { o.Reparent(parent); });
}

// An active manager is required besides the bound settings, although the listener is read from the
// settings. Without either one the result is 0.
int32_t ListenerHandle() {
  TXSoundManager* settings = Settings();
  return settings && ActiveSoundManager() ? SceneObjectHandle(settings->Listener()) : 0;
}

// ---------------------------------------------------------------------------
// Volume groups and factors

// The group named so ignoring case; False for another name.
bool GroupNamed(std::string_view name, TKRTSoundVolumeGroup& group) {
  // The position in the name table is used as the enum value, so the table must list the names in
  // the order of the enum, starting at 0 without gaps. The output is written on a match alone.
  const auto names = EnumNameTable<TKRTSoundVolumeGroup>;
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) {
      group = TKRTSoundVolumeGroup(i);
      return true;
    }
  return false;
}

// The mode is a template argument: the pause row and the mute row share this body, and the call
// names just that one mode.
template <TKRTSoundPlayingMode Mode>
void SetGroupMode(TScriptStringRef name, int32_t on) {
  TKRTSoundVolumeGroup group{};
  TXProject* project = BoundProject();
  // The order of the tests keeps the initial value of group from being used: the state is set only
  // after GroupNamed has filled it. An unknown name changes nothing.
  if (project && GroupNamed(name.view(), group)) project->SoundManager().SetGroupState(group, Mode, ArgBool(on));
}

// False has three meanings here: no project, an unknown group name, or a group that is not in this
// mode.
template <TKRTSoundPlayingMode Mode>
bool GroupMode(TScriptStringRef name) {
  TKRTSoundVolumeGroup group{};
  TXProject* project = BoundProject();
  return project && GroupNamed(name.view(), group) && project->SoundManager().HasGroupState(group, Mode);
}

// The factors read 1.0 while no manager is active.
void SetHeightFactor(float value) {
  // The value is written to the project's settings, while HeightFactor reads the active manager.
  // Setting 2.0 with no active manager therefore still reads back as 1.0.
  if (TXSoundManager* settings = Settings()) settings->SetHeightFactor(value);
}
float HeightFactor() {
  TKRTSoundManager* manager = ActiveSoundManager();
  return manager ? manager->HeightFactor : 1.0f;
}
// Split in the same way as the height factor: written to the settings, read from the active
// manager.
void SetScaleFactor(float value) {
  if (TXSoundManager* settings = Settings()) settings->SetScaleFactor(value);
}
float ScaleFactor() {
  TKRTSoundManager* manager = ActiveSoundManager();
  return manager ? manager->ScaleFactor : 1.0f;
}

// ---------------------------------------------------------------------------
// Samples of the libraries

bool IsLoaded(TKRTSoundManager& manager, TKRTSoundSample& sample) {
  // The manager is asked about the data behind the sample, not about the sample object. Preload of
  // the ambient threads makes the same test.
  return manager.IsSampleLoaded(sample.DataSample());
}

// Loaded on the active manager when it is not yet; requested.
bool PreloadSource(TScriptStringRef library, TScriptStringRef name) {
  TKRTSoundSample* sample = SampleNamed(library.view(), name.view());
  TKRTSoundManager* manager = ActiveSoundManager();
  // Sample and manager are both needed. When one is missing the sample is not marked as requested
  // either.
  if (!sample || !manager) return false;
  if (!IsLoaded(*manager, *sample)) manager->LoadSampleData(sample);
  // Set whether or not the load worked, and also for a sample that was loaded before.
  sample->Requested = true;
  // The state is asked again after the load, so a load that failed gives False to the script.
  return IsLoaded(*manager, *sample);
}

void UnloadSource(TScriptStringRef library, TScriptStringRef name) {
  // Works without an active manager, and an unknown library or sample is passed over in silence.
  if (TKRTSoundSample* sample = SampleNamed(library.view(), name.view())) sample->SetLoaded(false);
}

// True means only that the call is over: it is also the answer for an unknown library, for no
// active manager and for samples that failed to load. PreloadSource is the one that reports
// success.
bool PreloadLibrary(TScriptStringRef name) {
  TXSoundLibrary* library = LibraryNamed(name.view());
  TKRTSoundManager* manager = ActiveSoundManager();
  if (!library || !manager) return true;
  for (int i = library->SampleCount() - 1; i >= 0; --i) {
    TKRTSoundSample* sample = library->GetSample(i);
    // A sample that is already loaded is skipped whole, so its Requested mark stays as it was.
    // PreloadSource sets the mark in that case too.
    if (IsLoaded(*manager, *sample)) continue;
    manager->LoadSampleData(sample);
    sample->Requested = true;
  }
  return true;
}

// Goes through the whole library, including samples that are not loaded, and leaves their
// Requested marks alone.
void UnloadLibrary(TScriptStringRef name) {
  if (TXSoundLibrary* library = LibraryNamed(name.view()))
    for (int i = library->SampleCount() - 1; i >= 0; --i) library->GetSample(i)->SetLoaded(false);
}

// The next map load loads it.
bool RequestSource(TScriptStringRef library, TScriptStringRef name) {
  if (TKRTSoundSample* sample = SampleNamed(library.view(), name.view())) sample->Requested = true;
  // False is the result even when the sample was found and marked, so a script can't learn from it
  // whether the name was right. The ambient request rows return True instead.
  return false;
}

// ---------------------------------------------------------------------------
// Rows

constexpr TApiFailure kSound = HandleArg(THandleKind::SoundEmitter),
                      kSoundLast = HandleArg(THandleKind::SoundEmitter, 1),
                      kSoundThird = HandleArg(THandleKind::SoundEmitter, 2);

// The 60 rows fill places 34 to 93, between the two ambient tables. kSound, kSoundLast and
// kSoundThird place the emitter's handle at argument 0, 1 or 2, and each must fit its declaration:
// SetSndSoundRadiuses has two floats before the handle and so takes kSoundThird.
const auto kRows = Places<34>({
    Row<&GetOrCreate>(" function SndGetOrCreateSound(EmitterTag: Integer; const LibraryName: String; Owner: Integer): "
                      "Integer",
                      HandleArg(THandleKind::SceneObject, 2)),
    Row<&Remove>(" function SndRemoveSound(EmitterTag: Integer; Owner: Integer): Integer",
                 HandleArg(THandleKind::SceneObject, 1)),
    Row<&Set<&TKRTBaseSoundSource::SetVolume>>("procedure SetSndSoundVolume(Value: Float; Sound: Integer)", kSoundLast),
    Row<&Get<&TKRTBaseSoundSource::Volume>>(" function GetSndSoundVolume(Sound: Integer): Float", kSound),
    Row<&Set<&TKRTBaseSoundSource::SetFrequency>>("procedure SetSndSoundFrequency(Value: Integer; Sound: Integer)",
                                                  kSoundLast),
    Row<&Get<&TKRTBaseSoundSource::Frequency>>(" function GetSndSoundFrequency(Sound: Integer): Integer", kSound),
    Row<&SetSourceName>("procedure SetSndSoundSourceName(const Value: String; Sound: Integer)", kSoundLast),
    Row<&SourceName>(" function GetSndSoundSourceName(Sound: Integer): String", kSound),
    Row<&SetFadePlaying>("procedure SetSndSoundFadePlaying(FadeIn: Boolean; FadeTime: Float; Sound: Integer)",
                         kSoundThird),
    Row<&SetPlaying>("procedure SetSndSoundPlaying(Value: Boolean; Sound: Integer)", kSoundLast),
    Row<&Get<&Emitter::Playing>>(" function GetSndSoundPlaying(Sound: Integer): Boolean", kSound),
    Row<&Get<&Emitter::Mute>>(" function GetSndSoundMute(Sound: Integer): Boolean", kSound),
    Row<&Set<&Emitter::SetPause>>("procedure SetSndSoundPause(Value: Boolean; Sound: Integer)", kSoundLast),
    Row<&Get<&Emitter::Pause>>(" function GetSndSoundPause(Sound: Integer): Boolean", kSound),
    Row<&SetLoop>("procedure SetSndSoundLoop(Value: Boolean; Sound: Integer)", kSoundLast),
    Row<&Loop>(" function GetSndSoundLoop(Sound: Integer): Boolean", kSound),
    Row<&Set<&TKRTBaseSoundSource::SetPriority>>("procedure SetSndSoundPriority(Value: Integer; Sound: Integer)",
                                                 kSoundLast),
    Row<&Get<&TKRTBaseSoundSource::Priority>>(" function GetSndSoundPriority(Sound: Integer): Integer", kSound),
    Row<&SetGroup>("procedure SetSndSoundGroup(Value: Integer; Sound: Integer)", kSoundLast),
    Row<&Group>(" function GetSndSoundGroup(Sound: Integer): Integer", kSound),
    Row<&Set<&TKRTBaseSoundSource::SetVolumeRadius>>("procedure SetSndSoundRadius(Value: Float; Sound: Integer)",
                                                     kSoundLast),
    Row<&Set<&TKRTBaseSoundSource::SetMaxVolumeRadius>>(
        "procedure SetSndSoundMaxRadius(MaxRadius: Float; Sound: Integer)", kSoundLast),
    Row<&SetRadiuses>("procedure SetSndSoundRadiuses(RMaxVolume: Float; Radius: Float; Sound: Integer)", kSoundThird),
    Row<&Get<&TKRTBaseSoundSource::VolumeRadius>>(" function GetSndSoundRadius(Sound: Integer): Float", kSound),
    Row<&Get<&TKRTBaseSoundSource::MaxVolumeRadius>>(" function GetSndSoundMaxRadius(Sound: Integer): Float", kSound),
    Row<&Set<&TKRTBaseSoundSource::SetMinDistance>>("procedure SetSndSoundMinDist(Value: Float; Sound: Integer)",
                                                    kSoundLast),
    Row<&Get<&TKRTBaseSoundSource::MinDistance>>(" function GetSndSoundMinDist(Sound: Integer): Float", kSound),
    Row<&Set<&TKRTBaseSoundSource::SetMaxDistance>>("procedure SetSndSoundMaxDist(Value: Float; Sound: Integer)",
                                                    kSoundLast),
    Row<&Get<&TKRTBaseSoundSource::MaxDistance>>(" function GetSndSoundMaxDist(Sound: Integer): Float", kSound),
    Row<&Set<&TKRTBaseSoundSource::SetInsideConeAngle>>(
        "procedure SetSndSoundInsideConeAngle(Value: Float; Sound: Integer)", kSoundLast),
    Row<&Get<&TKRTBaseSoundSource::InsideConeAngle>>(" function GetSndSoundInsideConeAngle(Sound: Integer): Float",
                                                     kSound),
    Row<&Set<&TKRTBaseSoundSource::SetOutsideConeAngle>>(
        "procedure SetSndSoundOutsideConeAngle(Value: Float; Sound: Integer)", kSoundLast),
    Row<&Get<&TKRTBaseSoundSource::OutsideConeAngle>>(" function GetSndSoundOutsideConeAngle(Sound: Integer): Float",
                                                      kSound),
    Row<&Set<&TKRTBaseSoundSource::SetConeOutsideVolume>>(
        "procedure SetSndSoundConeOutsideVolume(Value: Float; Sound: Integer)", kSoundLast),
    Row<&Get<&TKRTBaseSoundSource::ConeOutsideVolume>>(" function GetSndSoundConeOutsideVolume(Sound: Integer): Float",
                                                       kSound),
    Row<&SetKillOutOfRadius>("procedure SetSndSoundKillSndOutRad(Value: Boolean; Sound: Integer)", kSoundLast),
    Row<&KillOutOfRadius>(" function GetSndSoundKillSndOutRad(Sound: Integer): Boolean", kSound),
    Row<&Set<&TKRTBaseSoundSource::SetRandomOffset>>(
        "procedure SetSndSoundRandomOffset(Value: Integer; Sound: Integer)", kSoundLast),
    Row<&Get<&TKRTBaseSoundSource::RandomOffset>>(" function GetSndSoundRandomOffset(Sound: Integer): Integer", kSound),
    Row<&ListenerIsCamera>(" function GetUseSoundManagerListenerAsCamera : Boolean"),
    Row<&SetListenerCamera>("procedure SetUseSoundManagerListenerAsCamera(const val : Boolean)"),
    Row<&ListenerIsObject>(" function GetUseSoundManagerListenerAsObject : Boolean"),
    Row<&SetListenerObject>("procedure SetUseSoundManagerListenerAsObject(const val : Boolean)"),
    Row<&ListenerPosition>("procedure GetPosSoundManagerListenerAsObject(var x : Float; var y : Float; var z : Float)"),
    Row<&SetListenerPosition>("procedure SetPosSoundManagerListenerAsObject(const x, y, z : Float)"),
    Row<&ListenerAbsolute>(" function GetAbsSoundManagerListenerAsObject : Boolean"),
    Row<&SetListenerAbsolute>("procedure SetAbsSoundManagerListenerAsObject(const val : Boolean)"),
    Row<&ListenerHandle>(" function GetSoundManagerListenerHandle : Integer"),
    Row<&SetGroupMode<TKRTSoundPlayingMode::spmPause>>(
        "procedure SetSoundManagerPauseMode(const sVolumeGroup: String; aPause: Boolean)"),
    Row<&GroupMode<TKRTSoundPlayingMode::spmPause>>(
        " function GetSoundManagerPauseMode(const sVolumeGroup: String): Boolean"),
    Row<&SetGroupMode<TKRTSoundPlayingMode::spmMute>>(
        "procedure SetSoundManagerMuteMode(const sVolumeGroup: String; aMute: Boolean)"),
    Row<&GroupMode<TKRTSoundPlayingMode::spmMute>>(
        " function GetSoundManagerMuteMode(const sVolumeGroup: String): Boolean"),
    Row<&SetHeightFactor>("procedure SetSoundManagerHeightFactor(aFactor: Float)"),
    Row<&HeightFactor>(" function GetSoundManagerHeightFactor: Float"),
    Row<&SetScaleFactor>("procedure SetSoundManagerScaleFactor(aFactor: Float)"),
    Row<&ScaleFactor>(" function GetSoundManagerScaleFactor: Float"),
    Row<&PreloadSource>(" function SoundManagerPreloadSource(const sLibrary, sSoundName: String): Boolean"),
    Row<&UnloadSource>("procedure SoundManagerUnloadSource(const sLibrary, sSoundName: String)"),
    Row<&PreloadLibrary>(" function SoundManagerPreloadLibrary(const sLibrary: String): Boolean"),
    Row<&UnloadLibrary>("procedure SoundManagerUnloadLibrary(const sLibrary: String)"),
});

// Place 101 stands in a table of its own because places 94 to 100 belong to the ambient manager
// rows.
const auto kRequestRows = Places<101>({
    Row<&RequestSource>(" function SoundManagerRequestSource(const sLibrary, sSoundName: String): Boolean"),
});
// 60 rows and 1 row make the 61; with the 40 of the ambient threads the sound family reaches its
// 101 places.
static_assert(std::size(kRows) + std::size(kRequestRows) == 61, "the emitters and the sound manager have 61 members");

}  // namespace
}  // namespace sound_emitters

// The rows live in a constant of this namespace, so the returned table stays usable for as long as
// the program runs.
TApiTable SoundEmitterRows() { return sound_emitters::kRows; }
TApiTable SoundRequestRows() { return sound_emitters::kRequestRows; }

}  // namespace engine::scriptapi
