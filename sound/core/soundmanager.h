// The sound manager: the engine's abstract sound output. It plays sound
// emitters as heard from one listener object and shares a bounded number of
// output channels among all started emitters. Exactly one manager is active
// in the process at a time; emitters always start on the active one.
//
// Scheduling: started emitters that hold a channel are playing, the others
// are waiting and keep a virtual play position, so that they resume at the
// right place when they get a channel back. A waiting emitter in range gets
// a free channel, or evicts a playing emitter of strictly lower priority.
// Passes run UpdateFrequency times a second from the per-frame ProgressSound.
// A concrete output fills in the channel operations (sound/output/).
//
// Sections:
//   TKRTSoundManager: settings, activation, the virtual channel
//   operations, emitter operations, the scheduling pass
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "base/classes/updateable.h"
#include "base/maths/vectortypes.h"
#include "sound/core/soundtypes.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTBSoundEmitter;
class TKRTDataSampleBase;
class TKRTSoundSample;

class TKRTSoundManager : public TObject {
 public:
  ENGINE_CLASS(TKRTSoundManager)
  TKRTSoundManager();
  // Deactivates the manager (a derived output deactivates it in its own
  // destructor, so that its CloseOutput runs).
  ~TKRTSoundManager() override;
  TKRTSoundManager(const TKRTSoundManager&) = delete;
  TKRTSoundManager& operator=(const TKRTSoundManager&) = delete;

  // --- Activation
  bool Active() const { return active_; }
  // On: the active manager (if another) is deactivated first, then the
  // output opens; only when it opens does this become the active manager.
  // Off: every emitter stops, the output closes; no manager is active.
  void SetActive(bool on);

  // --- Settings and their limits
  float MasterVolume() const { return masterVolume_; }
  void SetMasterVolume(float value);
  int32_t MaxChannels() const { return maxChannels_; }
  void SetMaxChannels(int32_t value);  // below 1: 1
  int32_t OutputFrequency() const { return outputFrequency_; }
  void SetOutputFrequency(int32_t value);  // below 11025: 11025
  float UpdateFrequency() const { return updateFrequency_; }
  void SetUpdateFrequency(float value);  // 1..60
  float DistanceFactor() const { return distanceFactor_; }
  void SetDistanceFactor(float value);  // 0 or less: 1
  float RollOffFactor() const { return rollOffFactor_; }
  void SetRollOffFactor(float value);  // 0 or less: 1
  float DopplerFactor() const { return dopplerFactor_; }
  void SetDopplerFactor(float value);  // 0..10
  TKRTSoundEnvironment Environment() const { return environment_; }
  void SetEnvironment(TKRTSoundEnvironment value);
  float ScaleFactor = 1.0f;
  float HeightFactor = 1.0f;
  TKRTBaseSceneObject* Listener() const { return listener_; }
  void SetListener(TKRTBaseSceneObject* listener) { listener_ = listener; }
  // Volumes of the five groups, 0..1 (they enter each channel's volume on
  // the next pass).
  float GroupVolume(TKRTSoundVolumeGroup group) const { return groups_[size_t(group)].Volume; }
  void SetGroupVolume(TKRTSoundVolumeGroup group, float value);
  float SFXVolume() const { return GroupVolume(TKRTSoundVolumeGroup::svgSFX); }
  float AmbientVolume() const { return GroupVolume(TKRTSoundVolumeGroup::svgAmbient); }
  float MusicVolume() const { return GroupVolume(TKRTSoundVolumeGroup::svgMusic); }
  float InterfaceVolume() const { return GroupVolume(TKRTSoundVolumeGroup::svgInterface); }
  float VoiceVolume() const { return GroupVolume(TKRTSoundVolumeGroup::svgVoice); }
  void SetSFXVolume(float v) { SetGroupVolume(TKRTSoundVolumeGroup::svgSFX, v); }
  void SetAmbientVolume(float v) { SetGroupVolume(TKRTSoundVolumeGroup::svgAmbient, v); }
  void SetMusicVolume(float v) { SetGroupVolume(TKRTSoundVolumeGroup::svgMusic, v); }
  void SetInterfaceVolume(float v) { SetGroupVolume(TKRTSoundVolumeGroup::svgInterface, v); }
  void SetVoiceVolume(float v) { SetGroupVolume(TKRTSoundVolumeGroup::svgVoice, v); }
  // Grows the table to index + 1 when needed.
  void SetSoundGroup(int32_t index, bool enabled, float power);
  const std::vector<TKRTSoundGroupSetting>& SoundGroups() const { return soundGroups_; }

  // --- Volume-group states (spmMute, spmPause)
  void SetGroupState(TKRTSoundVolumeGroup group, TKRTSoundPlayingMode mode, bool on);
  bool HasGroupState(TKRTSoundVolumeGroup group, TKRTSoundPlayingMode mode) const;
  TKRTSoundPlayingModes GroupModes(TKRTSoundVolumeGroup group) const { return groups_[size_t(group)].Modes; }

  // --- The clock and the lists
  // One pass when the countdown has run out (the countdown resets: a slow
  // frame never causes catch-up passes). Nothing while inactive.
  virtual void ProgressSound(const TKRTProgressTimes& times);
  float CurrentTime() const { return currentTime_; }
  float UpdateElapsed() const { return updateElapsed_; }
  const std::vector<TKRTBSoundEmitter*>& PlayingEmitters() const { return playing_; }
  const std::vector<TKRTBSoundEmitter*>& WaitingEmitters() const { return waiting_; }

  // --- Emitter operations (called by the emitters)
  bool StartEmitter(TKRTBSoundEmitter* emitter);
  void StopEmitter(TKRTBSoundEmitter* emitter);
  void MuteEmitter(TKRTBSoundEmitter* emitter, bool mute);
  void PauseEmitter(TKRTBSoundEmitter* emitter, bool pause);
  void StopAllEmitters();

  // The listener's position (w 1), velocity, forward and up; stored as the
  // last listener position too.
  void GetListenerFrame(TVec4f& position, TVec4f& velocity, TVec4f& forward, TVec4f& up);
  const TVec4f& LastListenerPosition() const { return lastListenerPosition_; }

  // --- Output operations; the base plays nothing.
  virtual bool OpenOutput() { return true; }
  virtual void CloseOutput() { StopAllEmitters(); }
  virtual void MuteGroup(TKRTSoundVolumeGroup group);
  virtual void UnmuteGroup(TKRTSoundVolumeGroup group);
  virtual void PauseGroup(TKRTSoundVolumeGroup group);
  virtual void UnpauseGroup(TKRTSoundVolumeGroup group);
  virtual void ApplyMasterVolume() {}
  virtual void Apply3DFactors() {}
  virtual void ApplyEnvironment() {}
  virtual void UpdateEmitterChannel(TKRTBSoundEmitter* emitter);
  virtual void StartChannel(TKRTBSoundEmitter* emitter) { (void)emitter; }
  virtual void AllocateChannel(TKRTBSoundEmitter* emitter) { SetEmitterChannel(emitter, 0); }
  virtual void ReleaseChannel(TKRTBSoundEmitter* emitter) { ClearEmitterChannel(emitter); }
  virtual void SetChannelPosition(TKRTBSoundEmitter* emitter, int32_t samples) { (void)emitter, (void)samples; }
  virtual int32_t GetChannelPosition(TKRTBSoundEmitter* emitter) { return (void)emitter, 0; }
  virtual int32_t GetSampleLength(TKRTBSoundEmitter* emitter) { return (void)emitter, 0; }
  virtual bool IsSampleLoaded(const TKRTDataSampleBase* data) const { return (void)data, false; }
  virtual void LoadSampleData(TKRTSoundSample* sample) { (void)sample; }
  // The scheduling pass.
  virtual void UpdateEmitters();
  virtual float GetCPUUsage() const { return -1.0f; }
  virtual bool SupportsReverb() const { return false; }

 protected:
  // A successful allocation: the channel stored, spmPlaying added.
  void SetEmitterChannel(TKRTBSoundEmitter* emitter, int32_t channel);
  void ClearEmitterChannel(TKRTBSoundEmitter* emitter);
  // The listener's absolute position, (0, 0, 0, 1) without listener.
  TVec4f ListenerPosition() const;

 private:
  struct TGroupState {
    float Volume = 1.0f;
    TKRTSoundPlayingModes Modes{TKRTSoundPlayingModes::Bit(TKRTSoundPlayingMode::spmPlaying)};
  };

  void UpdatePlayingEmitter(size_t index);
  void UpdateWaitingEmitter(size_t index, float elapsed);
  void AdvanceVirtualPosition(TKRTBSoundEmitter* emitter);
  void BeginPlaying(TKRTBSoundEmitter* emitter);
  void ApplyPriorVolume(TKRTBSoundEmitter* emitter);
  // Saves the position of a playing emitter, frees its channel and moves
  // it to the end of the waiting list.
  void MoveToWaiting(TKRTBSoundEmitter* emitter);
  void DetachEmitter(TKRTBSoundEmitter* emitter);
  // The group of the emitter's sample; false without sample.
  bool SampleGroup(TKRTBSoundEmitter* emitter, TKRTSoundVolumeGroup& group);
  float SquaredListenerDistance(TKRTBSoundEmitter* emitter) const;
  // Mute or pause of every emitter of the group.
  void ForGroup(TKRTSoundVolumeGroup group, bool waitingOnly, void (TKRTSoundManager::*op)(TKRTBSoundEmitter*, bool),
                bool value);

  bool active_ = false;
  float masterVolume_ = 1.0f;
  TKRTBaseSceneObject* listener_ = nullptr;  // not owned
  TVec4f lastListenerPosition_{0, 0, 0, 1};
  std::vector<TKRTBSoundEmitter*> playing_;  // the emitters are not owned
  std::vector<TKRTBSoundEmitter*> waiting_;  // the emitters are not owned
  int32_t maxChannels_ = 8;
  int32_t outputFrequency_ = 44100;
  float updateFrequency_ = 10.0f;
  float distanceFactor_ = 1.0f;
  float rollOffFactor_ = 1.0f;
  float dopplerFactor_ = 1.0f;
  TKRTSoundEnvironment environment_ = TKRTSoundEnvironment::seDefault;
  float currentTime_ = 0;
  float updateElapsed_ = 0;
  float updateCountdown_ = 0;
  std::array<TGroupState, 5> groups_;
  std::vector<TKRTSoundGroupSetting> soundGroups_{TKRTSoundGroupSetting{}};
  // Random start offsets: cosmetic, never the game seed that replays and
  // LAN members share.
  std::minstd_rand random_;
};

// The active manager, or nullptr.
TKRTSoundManager* ActiveSoundManager();
// True once for each stretch of time without an active manager (the first
// call after start-up or after a manager was last active), false after: a
// warning that an emitter start can raise every frame is shown once.
bool FirstUseWithoutSoundManager();

}  // namespace engine
