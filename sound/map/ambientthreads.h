// Ambient sound threads: named sequences of sounds (music, wind, birds),
// each sound with its own delay, volume and frequency, played one after the
// other on one emitter attached to the camera, so that they always sound at
// the listener. A thread may loop through its sequence, fade in and out,
// and follow the camera's height above the terrain with a smooth volume
// band. The map owns the collection (registered as
// "TXAmbientThreadCollection") and stores it in its ambient section.
//
// Sections:
//   TXSoundItem, TXSoundCollection   one thread's sounds
//   TXAmbientThreadItem               one thread
//   TXAmbientThreadCollection         the map's threads
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/roles/projectlinks.h"
#include "project/roles/projectobjects.h"
#include "script/symbols/handles.h"
#include "sound/core/soundtypes.h"

namespace engine {

class TKRTBSoundEmitter;
class TKRTParserStruct;
class TKRTSoundLibrary;
class TXAmbientThreadCollection;

// ---------------------------------------------------------------------------
// TXSoundItem, TXSoundCollection

class TXSoundItem : public TObject {
 public:
  ENGINE_CLASS(TXSoundItem)
  const std::string& SoundName() const { return soundName_; }
  // A change (case-sensitive) marks sscSample.
  void SetSoundName(const std::string& name);
  float Delay() const { return delay_; }
  // Negative: 0; a change marks sscStatus.
  void SetDelay(float value);
  float Volume() const { return volume_; }
  void SetVolume(float value);
  int32_t Frequency() const { return frequency_; }
  void SetFrequency(int32_t value);
  TKRTSoundSourceChanges Changes;
  TScriptObjectId ScriptId{this};
  // Name, delay, volume and frequency.
  void Assign(const TXSoundItem& other);

 private:
  std::string soundName_;
  float delay_ = 0;
  float volume_ = 1.0f;
  int32_t frequency_ = -1;
};

// The sounds of a thread, in order; owns them. OnItemRemoving fires before
// a sound leaves, OnItemAdded after one joined.
class TXSoundCollection {
 public:
  std::function<void(TXSoundItem*)> OnItemRemoving, OnItemAdded;
  int Count() const { return int(items_.size()); }
  // nullptr out of range.
  TXSoundItem* GetItem(int index) const;
  int IndexOf(const TXSoundItem* item) const;
  // The first sound whose name equals name ignoring ASCII case.
  TXSoundItem* FindByName(std::string_view name) const;
  TXSoundItem* AddSound(const std::string& name);
  void Delete(int index);
  void Clear();

 private:
  std::vector<std::unique_ptr<TXSoundItem>> items_;
};

// The height band: the target share (0..1) of a camera at height h over
// the band from low to high (a bell: 1 in the middle, 0 at and beyond both
// ends), and one frame's step of the band volume toward target x 255.
double AmbientBandTarget(float h, float low, float high);
uint8_t StepBandVolume(uint8_t volume, double target, double seconds);

// ---------------------------------------------------------------------------
// TXAmbientThreadItem

class TXAmbientThreadItem : public TObject {
 public:
  ENGINE_CLASS(TXAmbientThreadItem)
  // Joins the collection's list.
  explicit TXAmbientThreadItem(TXAmbientThreadCollection* collection);
  // Frees its emitter (it leaves the camera's behaviours) and its sounds.
  ~TXAmbientThreadItem() override;

  std::string ThreadName = "<noname>";
  bool DeferredDestroying = false;
  TScriptObjectId ScriptId{this};
  float RangeLow = -100.0f;
  float RangeHigh = 100.0f;
  uint8_t RangeVolume = 255;

  TXSoundCollection& Sounds() { return sounds_; }
  TKRTBSoundEmitter* Emitter() const { return emitter_; }
  bool Playing() const { return playing_; }
  bool Mute() const { return mute_; }
  void SetMute(bool value);
  bool Pause() const { return pause_; }
  void SetPause(bool value);
  int32_t Priority() const { return priority_; }
  void SetPriority(int32_t value);
  bool Loops() const { return loops_; }
  void SetLoops(bool value);
  bool RangeUse() const { return rangeUse_; }
  // On a change: RangeVolume 0 when on, 255 when off, passed to the emitter.
  void SetRangeUse(bool value);
  double DelayLeft() const { return delayLeft_; }
  TXSoundItem* ActiveSound() const { return activeSound_; }
  int32_t GetActiveSoundIndex() const;
  std::string GetActiveSoundName() const;
  void SetActiveSound(TXSoundItem* sound);
  void SetActiveSoundIndex(int32_t index);
  // A pending delay of the active sound ends at the next progress.
  void ResetCurrentDelay();

  void SetPlaying(bool playing, bool fade = false, float fadeTime = 0);
  void Progress(double seconds);
  // A new emitter on the collection's camera (none without camera).
  void RecreateEmitter();
  void ApplySoundLibrary();

  // The binary record and the structured-tree form.
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);
  void WriteToTree(TKRTParserStruct& node) const;
  void ReadFromTree(const TKRTParserStruct& node);

 private:
  friend class TXAmbientThreadCollection;
  void ApplyActiveSound();
  void SoundRemoving(TXSoundItem* sound);
  void SoundAdded(TXSoundItem* sound);
  // After a record was read: the setters again, then the start or stop.
  void AfterRead(int32_t activeIndex);
  // The stored playing state applied once through SetPlaying.
  void FreeEmitter();

  TXAmbientThreadCollection* collection_;  // the owner; only pointed to from here
  TXSoundCollection sounds_;
  TKRTBSoundEmitter* emitter_ = nullptr;  // owned by the camera's behaviours, freed by this thread
  bool playing_ = false;
  bool mute_ = false;
  bool pause_ = false;
  bool loops_ = true;
  int32_t priority_ = 0;
  double delayLeft_ = -1;
  TXSoundItem* activeSound_ = nullptr;  // one of sounds_
  bool rangeUse_ = false;
  bool pendingFade_ = false;
  float pendingFadeTime_ = 0;
  bool freeWhenStopped_ = false;
};

// ---------------------------------------------------------------------------
// TXAmbientThreadCollection

class TXAmbientThreadCollection : public IXAmbientSound, public IXFileLoadLink {
 public:
  ENGINE_CLASS(TXAmbientThreadCollection)
  TXAmbientThreadCollection() = default;
  ~TXAmbientThreadCollection() override;

  // A new thread ('' names it "<noname>").
  TXAmbientThreadItem* AddThread(const std::string& name);
  int Count() const { return int(threads_.size()); }
  TXAmbientThreadItem* GetThread(int index) const;
  TXAmbientThreadItem* FindByName(std::string_view name) const;
  // A playing thread with DeferredDestroying fades out over 5 s apart from
  // the list (renamed "@DDS", its sample kept requested) and is freed once
  // its fade has ended; any other thread is freed at once.
  void DeleteThread(int index);
  // Threads fading out after their deletion.
  int FadingCount() const { return int(fading_.size()); }
  // True when a thread of the list or one fading out plays on emitter (its
  // thread frees it; nobody else may).
  bool PlaysOn(const TKRTBSoundEmitter* emitter) const;
  bool Clearing() const { return clearing_; }

  TKRTBaseSceneObject* Camera() const { return camera_; }
  TKRTSoundLibrary* SoundLibrary() const { return library_; }
  void SetSoundLibrary(TKRTSoundLibrary* library);
  // The project camera's height above the terrain; 0 without project.
  // Tests and tools may give another source of the height.
  float CameraHeight() const;
  std::function<float()> CameraHeightSource;

  // The collection's binary record and structured-tree form.
  void WriteToTree(TKRTParserStruct& node) const;
  void ReadFromTree(const TKRTParserStruct& node);
  // A structured-tree file (a name inside the game folder): its first
  // section's root is the collection. A missing file changes nothing.
  void LoadFromFile(const std::string& fileName) override;

  // The role.
  void SetCamera(TKRTBaseSceneObject* camera) override;
  void Advance(double deltaTime) override { Progress(deltaTime); }
  void Progress(double seconds);
  void Clear() override;
  void WriteToStream(TStream& stream) override;
  void ReadFromStream(TStream& stream) override;

 private:
  friend class TXAmbientThreadItem;
  std::vector<TXAmbientThreadItem*> threads_;  // owned
  // The project's ambient library when none was set (or it was freed).
  void ResolveLibrary();
  std::vector<TXAmbientThreadItem*> fading_;  // owned: deleted threads fading out
  TKRTBaseSceneObject* camera_ = nullptr;     // not owned
  TKRTSoundLibrary* library_ = nullptr;       // not owned
  bool clearing_ = false;
};

}  // namespace engine
