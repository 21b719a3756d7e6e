// The engine's one concrete sound output: a sound manager whose channels
// are OpenAL sources (platform/audio.h). It opens an output device with a
// pool of MaxChannels sources, loads each sample of a library into an
// OpenAL buffer from its file image (read through the engine's file layer,
// so sounds may come from pack archives), plays emitters at their scaled
// positions with the engine's own volume law as the only attenuation, and
// applies the master volume and the reverb presets.
//
// The class keeps the name the rest of the engine knows it by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/core/soundlibrary.h"
#include "sound/core/soundmanager.h"

namespace engine {

namespace platform {
class TAudioDevice;
}

class TKRTSMOpenAL;

// One loaded sample: an OpenAL buffer on its output's device. Mono files
// (and every MP3, which reports one channel) load as positional sounds,
// the others play unpositioned.
class TKRTOpenALSample : public TKRTDataSampleBase {
 public:
  ENGINE_CLASS(TKRTOpenALSample)
  explicit TKRTOpenALSample(TKRTSMOpenAL* output);
  ~TKRTOpenALSample() override;

  // Reads the file (its extension selects the format), decodes its image
  // and makes the buffer. False (and no buffer) for an unknown extension, a
  // missing or empty file, a name outside the game folder, or an image the
  // decoder refuses.
  bool LoadFromSoundFile(const std::string& path);
  void FreeSample();

  uint32_t SampleHandle() const { return buffer_; }
  bool Positional() const { return positional_; }
  // Frames and rate of the decoded sound.
  int32_t Frames() const { return frames_; }
  int32_t DecodedFrequency() const { return decodedFrequency_; }
  TKRTSMOpenAL* Output() const { return output_; }

 private:
  friend class TKRTSMOpenAL;
  TKRTSMOpenAL* output_;  // not owned; nullptr once the output is gone
  uint32_t buffer_ = 0;
  bool positional_ = true;
  int32_t frames_ = 0;
  int32_t decodedFrequency_ = 0;
};

class TKRTSMOpenAL : public TKRTSoundManager {
 public:
  ENGINE_CLASS(TKRTSMOpenAL)
  // The device name new outputs open: '' the system's default device, or
  // LoopbackDeviceName for OpenAL Soft's loopback device (tests).
  static std::string& DefaultDeviceName();
  static constexpr const char* LoopbackDeviceName = "*loopback*";

  // MaxChannels 32.
  TKRTSMOpenAL();
  ~TKRTSMOpenAL() override;

  std::string DeviceName = DefaultDeviceName();
  bool Opened() const { return opened_; }
  // Whether the named device could not open and the output runs without
  // sound on a loopback device that nobody hears.
  bool Silent() const { return silent_; }
  // The open device (nullptr while closed).
  platform::TAudioDevice* Device() const { return device_.get(); }

  bool OpenOutput() override;
  void CloseOutput() override;
  void ApplyMasterVolume() override;
  void Apply3DFactors() override;
  void ApplyEnvironment() override;
  void UpdateEmitterChannel(TKRTBSoundEmitter* emitter) override;
  void StartChannel(TKRTBSoundEmitter* emitter) override;
  void AllocateChannel(TKRTBSoundEmitter* emitter) override;
  void ReleaseChannel(TKRTBSoundEmitter* emitter) override;
  void SetChannelPosition(TKRTBSoundEmitter* emitter, int32_t samples) override;
  int32_t GetChannelPosition(TKRTBSoundEmitter* emitter) override;
  int32_t GetSampleLength(TKRTBSoundEmitter* emitter) override;
  // Data of this output with its buffer.
  bool IsSampleLoaded(const TKRTDataSampleBase* data) const override;
  void LoadSampleData(TKRTSoundSample* sample) override;
  void UpdateEmitters() override;
  bool SupportsReverb() const override { return reverbSupported_; }

 private:
  friend class TKRTOpenALSample;
  TKRTOpenALSample* SampleData(TKRTBSoundEmitter* emitter);
  // Buffers live on the device: closing it unloads every sample's data.
  void DropBuffers();

  bool opened_ = false;
  bool reverbSupported_ = false;
  bool silent_ = false;
  std::unique_ptr<platform::TAudioDevice> device_;
  std::vector<TKRTOpenALSample*> samples_;  // the data this output made; not owned
};

}  // namespace engine
