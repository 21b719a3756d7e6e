// The game's sound settings: what the project owns for sound (registered as
// "TXSoundManager"). It creates the OpenAL output and activates it, reads
// the sound settings file, forwards the per-frame progress, and offers the
// output's settings: each reads the active manager (a fallback when none is
// active) and writes the own output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "project/roles/projectobjects.h"
#include "sound/core/soundtypes.h"

namespace engine {

class TKRTSMOpenAL;
class TKRTSoundManager;

class TXSoundManager : public IXSoundManager {
 public:
  ENGINE_CLASS(TXSoundManager)
  // A new output with MasterVolume 1 and 32 channels, activated at once.
  TXSoundManager();
  // Deactivates the active manager, then frees the output.
  ~TXSoundManager() override;

  TKRTSMOpenAL& Output() const { return *output_; }
  // smiMOD while the own output is the active manager, else smiNone;
  // writing any value activates the output.
  TXSoundManagerInterface SoundManagerInterface() const;
  void SetSoundManagerInterface(TXSoundManagerInterface value);
  TKRTSoundManager* ActiveManager() const;
  // Writing with no active manager does nothing.
  bool Active() const;
  void SetActive(bool value);
  int32_t MaxChannels() const;
  void SetMaxChannels(int32_t value);
  TKRTSoundEnvironment Environment() const;
  void SetEnvironment(TKRTSoundEnvironment value);
  int32_t OutputFrequency() const;
  void SetOutputFrequency(int32_t value);
  float UpdateFrequency() const;
  void SetUpdateFrequency(float value);
  float DistanceFactor() const;
  void SetDistanceFactor(float value);
  float RollOffFactor() const;
  void SetRollOffFactor(float value);
  float DopplerFactor() const;
  void SetDopplerFactor(float value);
  float HeightFactor() const;
  void SetHeightFactor(float value);
  float ScaleFactor() const;
  void SetScaleFactor(float value);
  TKRTBaseSceneObject* Listener() const;
  // The active manager's master volume; 0.0 when none is active.
  float ActiveMasterVolume() const;
  void SetSoundGroup(int32_t index, bool enabled, float power);

  // The role.
  void SetListener(TKRTBaseSceneObject* listener) override;
  void ProgressSound(const TKRTProgressTimes& times) override;
  bool HasGroupState(TKRTSoundVolumeGroup group, TKRTSoundPlayingMode mode) const override;
  void SetGroupState(TKRTSoundVolumeGroup group, TKRTSoundPlayingMode mode, bool on) override;
  // The settings file: the first section's keys through the setters, then
  // its "groups" children as sound groups. A missing or unreadable file
  // changes nothing.
  void LoadFromFile(const std::string& fileName) override;
  // The engine options' volumes: the active manager's, or, when none is
  // active, the values the own output keeps (so that options written
  // without a sound device keep the player's volumes). Written to the own
  // output.
  float Volume(TKRTSoundVolumeGroup group) const override;
  void SetVolume(TKRTSoundVolumeGroup group, float value) override;
  float MasterVolume() const override;
  void SetMasterVolume(float value) override;

 private:
  std::unique_ptr<TKRTSMOpenAL> output_;  // owned
};

}  // namespace engine
