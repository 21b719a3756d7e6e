// Sound output and decoding for the engine, over OpenAL Soft, libsndfile and
// mpg123. Nothing outside platform/ includes their headers.
//
// Sections:
//   Decoding        memory images of WAV (PCM and ADPCM), Ogg Vorbis and MP3
//                   into 16-bit PCM; probing a WAV or Ogg image's format
//   TAudioDevice    one output device with its context: a named (or the
//                   default) device, or a loopback device that renders
//                   frames on request; a pool of sources, buffers, the
//                   listener and EFX reverb
//   System player   plays one WAV image once, unpositioned
//
// Every device keeps its own context and makes it current before it calls
// OpenAL, so several devices (a game output and a test's loopback device)
// live side by side. Sources and buffers are small integer handles; 0 is
// none. Positions are in the engine's right-handed frame, which is
// OpenAL's: nothing is negated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::platform {

// ---------------------------------------------------------------------------
// Decoding

enum class TAudioImageKind { aikSndFile, aikMP3 };

struct TAudioInfo {
  int32_t Frequency = 0;
  int32_t Channels = 0;
  int64_t Frames = 0;
};

// Interleaved 16-bit PCM.
struct TAudioPCM {
  int32_t Frequency = 0;
  int32_t Channels = 0;
  std::vector<int16_t> Samples;
  int64_t Frames() const { return Channels > 0 ? int64_t(Samples.size()) / Channels : 0; }
};

// The format of a WAV or Ogg Vorbis image read by libsndfile (without
// decoding the samples); false when it does not read the image.
bool ProbeAudioImage(const void* data, size_t size, TAudioInfo& info);
// Decodes the whole image; false (and an empty out) when the decoder refuses
// it. Images are never read past size.
bool DecodeAudioImage(const void* data, size_t size, TAudioImageKind kind, TAudioPCM& out);
// Averages the channels of every frame into one.
void DownmixToMono(TAudioPCM& pcm);

// ---------------------------------------------------------------------------
// TAudioDevice

// The listener-side values of an EAX reverb preset that a test or caller
// reads back from the effect.
struct TReverbReadback {
  float Density = 0, Diffusion = 0, Gain = 0, GainHF = 0, DecayTime = 0, ReflectionsGain = 0, LateReverbGain = 0;
};

// The 26 reverb presets, GENERIC to PSYCHOTIC, in this order.
constexpr int32_t ReverbPresetCount = 26;
// The preset's own values (index outside the table: GENERIC's).
TReverbReadback ReverbPresetValues(int32_t index);

class TAudioDevice {
 public:
  // A device by name ('' for the default) with a context at frequency and a
  // pool of sources; nullptr when the device or its context cannot be made.
  static std::unique_ptr<TAudioDevice> Open(const std::string& name, int32_t frequency, int32_t sources);
  // OpenAL Soft's loopback device (stereo, 16 bit): it renders only when
  // asked by Render. nullptr without ALC_SOFT_loopback.
  static std::unique_ptr<TAudioDevice> OpenLoopback(int32_t frequency, int32_t sources);
  ~TAudioDevice();
  TAudioDevice(const TAudioDevice&) = delete;
  TAudioDevice& operator=(const TAudioDevice&) = delete;

  bool IsLoopback() const { return loopback_; }
  int32_t Frequency() const { return frequency_; }
  int32_t SourceCount() const { return int32_t(sources_.size()); }
  // ALC_EXT_EFX is there and a reverb slot could be made.
  bool HasReverb() const { return effectSlot_ != 0; }
  // Loopback devices only: the next frames, interleaved stereo (left,
  // right); nothing on other devices.
  std::vector<int16_t> Render(int32_t frames);
  // Loopback devices only: mixes the next frames and drops them, so that
  // the sources advance as on a device, into storage the device keeps (a
  // silent output calls it every frame).
  void Advance(int32_t frames);

  // --- Buffers
  // A buffer of the PCM (mono or stereo); 0 when OpenAL refuses it.
  uint32_t CreateBuffer(const TAudioPCM& pcm);
  void DeleteBuffer(uint32_t buffer);
  int32_t BufferFrames(uint32_t buffer);
  int32_t BufferFrequency(uint32_t buffer);

  // --- Sources: a free source of the pool with the buffer attached,
  // rewound and silent (gain 0); 0 when every source is in use.
  // Positional sources stand in the world; the others play at the listener.
  int32_t AcquireSource(uint32_t buffer, bool positional);
  // Stops the source, detaches its buffer and gives it back to the pool.
  void ReleaseSource(int32_t source);
  // Starts a rewound source, resumes a paused one; a source whose sound
  // ended stays stopped.
  void Play(int32_t source);
  void Pause(int32_t source);
  // Playing or paused: its sound has not ended.
  bool IsPlaying(int32_t source);
  void SetLooping(int32_t source, bool looping);
  void SetPitch(int32_t source, float pitch);
  void SetGain(int32_t source, float gain);
  void SetPosition(int32_t source, float x, float y, float z);
  // Play position in frames of its buffer.
  int32_t GetOffset(int32_t source);
  void SetOffset(int32_t source, int32_t frames);

  // --- Listener
  void SetListenerGain(float gain);
  float ListenerGain();
  void SetListener(const float position[3], const float forward[3], const float up[3]);

  // --- Reverb (every source sends to it)
  // The preset of that index (0..25), or off for -1. False without EFX.
  bool SetReverbPreset(int32_t index);
  TReverbReadback ReadReverb();

 private:
  TAudioDevice() = default;
  bool Init(void* device, bool loopback, int32_t frequency, int32_t sources);
  void MakeCurrent();
  uint32_t SourceName(int32_t source) const;

  void* device_ = nullptr;   // ALCdevice, owned
  void* context_ = nullptr;  // ALCcontext, owned
  bool loopback_ = false;
  int32_t frequency_ = 0;
  std::vector<uint32_t> sources_;  // owned source names
  std::vector<bool> used_;
  std::vector<int16_t> dropped_;          // what Advance mixed last
  uint32_t effect_ = 0, effectSlot_ = 0;  // owned EFX objects
};

// ---------------------------------------------------------------------------
// System player

// Plays a WAV image once, unpositioned, at full volume, and returns at once;
// a new image replaces the one playing. False when the image does not decode
// or no device can be opened.
bool PlayAudioImage(const void* data, size_t size);
// The device the system player uses (not owned; nullptr: the default device,
// opened on first use). Gives the previous one. The player's sound on the old
// device is stopped.
TAudioDevice* SetSystemAudioDevice(TAudioDevice* device);

}  // namespace engine::platform
