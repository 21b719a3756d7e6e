// A sound in the world: the emitter behaviour a scene object carries, and
// the source that says what it plays. The emitter plays at its object's
// position through the active sound manager, which decides when it holds an
// output channel (sound/core/soundmanager.h).
//
// Sections:
//   TKRTBaseSoundSource, TKRTSoundSource
//   TKRTBSoundEmitter (state, fades, the radius test and the volume law)
//   lookups of emitters on an object
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/maths/vectortypes.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/handles.h"
#include "sound/core/soundtypes.h"

namespace engine {

class TKRTSoundManager;
class TKRTSoundLibrary;
class TKRTSoundSample;
class TKRTBaseSceneObject;

// ---------------------------------------------------------------------------
// TKRTBaseSoundSource

class TKRTBaseSoundSource : public TCollectionItem {
 public:
  ENGINE_CLASS(TKRTBaseSoundSource)
  TKRTBaseSoundSource() : TCollectionItem(nullptr) {}

  bool KillSndOutOfRad = false;
  int32_t SoundGroup = 0;

  int32_t Priority() const { return priority_; }
  float Volume() const { return volume_; }
  float MinDistance() const { return minDistance_; }
  float MaxDistance() const { return maxDistance_; }
  float InsideConeAngle() const { return insideConeAngle_; }
  float OutsideConeAngle() const { return outsideConeAngle_; }
  float ConeOutsideVolume() const { return coneOutsideVolume_; }
  const std::string& SoundLibraryName() const { return soundLibraryName_; }
  const std::string& SoundName() const { return soundName_; }
  int32_t NbLoops() const { return nbLoops_; }
  int32_t Frequency() const { return frequency_; }
  float VolumeRadius() const { return volumeRadius_; }
  float MaxVolumeRadius() const { return maxVolumeRadius_; }
  int32_t RandomOffset() const { return randomOffset_; }
  TKRTSoundSourceChanges Changes;

  // Setters: the limits and change marks of each field.
  void SetPriority(int32_t value);
  void SetVolume(float value);
  void SetMinDistance(float value);
  void SetMaxDistance(float value);
  void SetInsideConeAngle(float value);
  void SetOutsideConeAngle(float value);
  void SetConeOutsideVolume(float value);
  // The library's Name becomes SoundLibraryName ('' for nullptr).
  void SetSoundLibrary(TKRTSoundLibrary* library);
  // Unchanged when equal ignoring ASCII case.
  void SetSoundName(const std::string& name);
  void SetNbLoops(int32_t value);
  void SetFrequency(int32_t value);
  void SetVolumeRadius(float value);
  void SetMaxVolumeRadius(float value);
  void SetRandomOffset(int32_t value);

  // The library set, or, when none is set, the first library of the
  // process-wide list named SoundLibraryName (remembered).
  TKRTSoundLibrary* GetSoundLibrary();
  // The library's sample named SoundName (ignoring case; remembered);
  // nullptr without library or for an unknown name.
  TKRTSoundSample* GetSample();

  // From another source: every field (no setter rules), the sample
  // forgotten, Changes := all. From a sample: its defaults.
  void Assign(const TPersistent* source) override;
  std::string GetDisplayName() const override { return soundName_; }

  // The record of the tagged binary filer (version 0): priority, volume,
  // distances, cone values, library name, sound name, loops, kill flag.
  // SoundGroup, Frequency, the radii and RandomOffset are not stored.
  void WriteToFiler(TVirtualWriter& writer) const;
  void ReadFromFiler(TVirtualReader& reader);

 private:
  // Forgets remembered libraries and samples that were freed since.
  void CheckEpoch();
  int32_t priority_ = 0;
  float volume_ = 1.0f;
  float minDistance_ = 1.0f;
  float maxDistance_ = 100.0f;
  float insideConeAngle_ = 360.0f;
  float outsideConeAngle_ = 360.0f;
  float coneOutsideVolume_ = 0.0f;
  std::string soundLibraryName_;
  TKRTSoundLibrary* soundLibrary_ = nullptr;  // not owned
  std::string soundName_;
  TKRTSoundSample* sample_ = nullptr;  // the cached sample; not owned
  uint64_t epoch_ = 0;                 // the library epoch the two pointers are valid for
  int32_t nbLoops_ = 1;
  int32_t frequency_ = -1;
  float volumeRadius_ = 1.0f;
  float maxVolumeRadius_ = 0.1f;
  int32_t randomOffset_ = 0;
};

class TKRTSoundSource : public TKRTBaseSoundSource {
 public:
  ENGINE_CLASS(TKRTSoundSource)
};

// ---------------------------------------------------------------------------
// TKRTBSoundEmitter

class TKRTBSoundEmitter : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBSoundEmitter, TKRTBehaviour)
  explicit TKRTBSoundEmitter(TKRTCollection* collection);
  // Stopped on its manager first.
  ~TKRTBSoundEmitter() override;
  static std::string ItemTypeCaption() { return "Sound Emitter"; }
  static std::string ItemTypeHint() { return "A simple sound emitter behaviour"; }

  int32_t Tag = 0;
  // Scripts name the emitter by it (withdrawn when the emitter is freed).
  TScriptObjectId ScriptId{this};
  TNotifyEvent OnStartPlaying;
  TNotifyEvent OnStopPlaying;
  uint8_t ScaleVolume = 255;

  TKRTSoundManager* Manager() const { return manager_; }
  bool Playing() const { return playing_; }
  int32_t Channel() const { return channel_; }
  TKRTSoundPlayingModes EmitterStates() const { return states_; }
  bool Mute() const { return mute_; }
  bool Pause() const { return pause_; }
  float FadeTime() const { return fadeTime_; }
  float FadeVolume() const { return fadeVolume_; }
  uint8_t FadeMode() const { return fadeMode_; }
  float PriorVolumeFactor() const { return priorVolumeFactor_; }
  int32_t SamplePosition() const { return samplePosition_; }
  double LastPositionTime() const { return lastPositionTime_; }
  TKRTSoundSource& Source() { return *source_; }
  const TKRTSoundSource& Source() const { return *source_; }
  // Copies into the own source.
  void SetSource(const TKRTBaseSoundSource& source) { source_->Assign(&source); }
  // The object whose behaviours hold the emitter.
  TKRTBaseSceneObject* Origin() const { return GetOrigin(); }

  // Starts (on the active manager; with a fade-in over |fadeTime| seconds)
  // or stops (with a fade-out) the emitter. Starting without an active
  // manager shows a message and changes nothing.
  void SetPlaying(bool playing, bool fade = false, float fadeTime = 0);
  // The own mute and pause wishes, passed to the manager.
  void SetMute(bool value);
  void SetPause(bool value);
  // One step of the running fade (the manager calls it before each update).
  void UpdateFade(float elapsed);
  // The listener at point is inside VolumeRadius (vertical distances scaled
  // by the manager's HeightFactor while the emitter is started).
  bool IsInVolumeRadius(const TVec4f& listener) const;
  // The engine's distance law: full volume inside MaxVolumeRadius, an
  // inverted parabola to 0 at VolumeRadius, times the source volume, fade,
  // ScaleVolume, ducking factor and group volume; 0..255 with ScaleVolume
  // 255. False (volume 0) outside the radius or without origin.
  bool ComputeChannelVolume(const TVec4f& listener, int32_t& volume) const;

  // Behaviour overrides.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  // A stored playing emitter starts again.
  void AfterItemsLoaded() override;

 private:
  friend class TKRTSoundManager;
  TKRTSoundManager* manager_ = nullptr;  // the manager that scheduled it; not owned
  bool playing_ = false;
  std::unique_ptr<TKRTSoundSource> source_;  // owned
  int32_t channel_ = 0;
  int32_t samplePosition_ = 0;
  double lastPositionTime_ = 0;
  TKRTSoundPlayingModes states_;
  bool mute_ = false;
  bool pause_ = false;
  float fadeTime_ = 0;
  float fadeVolume_ = 1.0f;
  uint8_t fadeMode_ = 0;  // 0 none, 1 fading in, 2 fading out
  float priorVolumeFactor_ = 1.0f;
  bool storedPlaying_ = false;  // the Playing value of the last record read
};

// ---------------------------------------------------------------------------
// Lookups

// The first sound emitter of the behaviours, created when there is none.
TKRTBSoundEmitter* GetOrCreateSoundEmitter(TKRTBehaviours& behaviours);
// The object's sound emitter with that Tag, searched from the last
// behaviour to the first among sound emitters only; else a new one.
TKRTBSoundEmitter* GetOrCreateSoundEmitterByTag(int32_t tag, TKRTBaseSceneObject& object);
// Always a new emitter.
TKRTBSoundEmitter* AddSoundEmitter(TKRTBehaviours& behaviours);
TKRTBSoundEmitter* AddSoundEmitter(TKRTBaseSceneObject& object);

// A game object's class sound: the object's emitter with Tag -1 takes the
// library and sound (and the sample's defaults when the sample exists), the
// volume radius and volume, and starts at once without fade.
TKRTBSoundEmitter* PlayObjectSound(TKRTBaseSceneObject& object, TKRTSoundLibrary& library, const std::string& sound,
                                   float radius, float volume);

// The text shown when an emitter starts without an active manager.
inline constexpr const char* NoActiveSoundManagerText =
    "No Active Sound Manager.\r\nMake sure manager is created before emitter";

}  // namespace engine
