/*
 * Turns audio file images in memory into 16-bit PCM, plays that PCM through OpenAL, and keeps one
 * process-wide player for simple one-shot sounds. A decoded sound goes into a buffer, the buffer
 * onto a source drawn from a fixed pool, and the source is then addressed by a small number until
 * it is released. Each device has its own context, which has to be current before AL calls reach
 * it. A loopback device mixes only when asked. Reverb is one effect in one slot that the sources
 * feed when EFX is present. The one-shot player shares its state with device destruction under a
 * lock.
 */
#include "platform/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>
#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace engine::platform {

// ---------------------------------------------------------------------------
// Decoding

namespace {

// A read-only memory file for libsndfile's virtual I/O: reads never pass
// the image's end.
struct TMemoryFile {
  const uint8_t* data;
  sf_count_t size;
  // Stays within 0 and size: MemSeek refuses targets outside that range and MemRead advances only
  // by what it copied.
  sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) { return static_cast<TMemoryFile*>(user)->size; }

// Every whence other than SEEK_SET and SEEK_CUR counts from the end: with 100 bytes, offset -10
// from the end gives 90. Seeking exactly to the end is allowed, and a refused seek returns -1 with
// the position unchanged.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<TMemoryFile*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
  sf_count_t to = base + offset;
  if (to < 0 || to > f->size) return -1;
  f->pos = to;
  return f->pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<TMemoryFile*>(user);
  // The bytes left limit the copy: at 90 of 100, a request for 64 yields 10. A negative count is
  // raised to 0 first, because std::clamp needs its upper bound not to be below its lower one.
  sf_count_t n = std::clamp<sf_count_t>(f->size - f->pos, 0, std::max<sf_count_t>(count, 0));
  if (n > 0) std::memcpy(ptr, f->data + f->pos, size_t(n));
  f->pos += n;
  return n;
}

// The image is only read, so writing reports 0 bytes taken.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<TMemoryFile*>(user)->pos; }

SF_VIRTUAL_IO MemoryIO() { return SF_VIRTUAL_IO{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell}; }

// Decoded images larger than this are refused (about 25 minutes of 44.1 kHz
// stereo), so a hostile header cannot ask for gigabytes.
constexpr int64_t MaxDecodedSamples = int64_t(1) << 27;

// A floating-point sample (full scale at 1.0) as a 16-bit one: rounded,
// clipped, and NaN as silence.
int16_t FloatToSample(float v) {
  const float scaled = v * 32767.0f;
  // NaN is the one value unequal to itself. It has to be caught here, since clamping would let it
  // through to the integer conversion.
  if (!(scaled == scaled)) return 0;
  // Clamping comes before the conversion so that the result fits: 1.5 scales to 49150.5 and
  // becomes 32767, while -1.0 becomes -32767.
  return int16_t(std::lrint(std::clamp(scaled, -32768.0f, 32767.0f)));
}

// Accepts mono and stereo only and appends to out, so the caller passes it in empty. A failure can
// leave partial samples behind, which DecodeAudioImage clears.
bool DecodeSndFile(const void* data, size_t size, TAudioPCM& out) {
  // libsndfile calls back with this object's address, so it must live until sf_close.
  TMemoryFile file{static_cast<const uint8_t*>(data), sf_count_t(size)};
  SF_VIRTUAL_IO io = MemoryIO();
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) return false;
  bool ok = info.channels >= 1 && info.channels <= 2 && info.samplerate > 0;
  if (ok) {
    out.Frequency = info.samplerate;
    out.Channels = info.channels;
    // Floating-point samples (full scale at 1.0) are read as floats and
    // scaled here: libsndfile hands them to a 16-bit reader unscaled, which
    // would round every sample below 1.0 to silence.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // Both float widths go through sf_readf_float, which converts doubles, so one path handles
    // them.
    const bool floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    // The stated frame count may be a guess (Ogg); read in blocks until the
    // decoder ends.
    std::vector<int16_t> block(size_t(4096) * size_t(info.channels));
    std::vector<float> floats(floating ? block.size() : 0);
    for (;;) {
      // The readf calls count frames, not single values: 4096 stereo frames fill 8192 entries.
      // Hence got is multiplied by the channel count wherever samples are indexed or copied.
      sf_count_t got = floating ? sf_readf_float(sf, floats.data(), 4096) : sf_readf_short(sf, block.data(), 4096);
      if (got <= 0) break;
      if (floating)
        for (size_t i = 0; i < size_t(got * info.channels); ++i) block[i] = FloatToSample(floats[i]);
      out.Samples.insert(out.Samples.end(), block.begin(), block.begin() + got * info.channels);
      // Counts samples of all channels together and is checked per block, so an oversized stream
      // stops within one block of the limit, whatever its header said.
      if (int64_t(out.Samples.size()) > MaxDecodedSamples) {
        ok = false;
        break;
      }
    }
  }
  sf_close(sf);
  return ok && !out.Samples.empty();
}

// Makes the library's global initialisation happen once, even when two threads decode their first
// MP3 together.
std::once_flag mpg123Once;

// Feeds the whole image at once and reads until the decoder wants more. Relies on out being empty,
// because a Frequency of 0 marks that no format has been seen yet.
bool DecodeMP3(const void* data, size_t size, TAudioPCM& out) {
  std::call_once(mpg123Once, [] { mpg123_init(); });
  int error = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  if (!mh) return false;
  mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0);
  // Clears the accepted output formats, then allows each supported rate in mono or stereo as
  // signed 16-bit only. The copy below depends on this, as it takes two bytes per sample.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  bool ok = mpg123_open_feed(mh) == MPG123_OK;
  if (ok) ok = mpg123_feed(mh, static_cast<const unsigned char*>(data), size) == MPG123_OK;
  std::vector<unsigned char> block(16384);
  while (ok) {
    size_t done = 0;
    int r = mpg123_read(mh, block.data(), block.size(), &done);
    // The decoder announces the format before the first samples and again at a change. A repeat of
    // the same format goes on; a different one ends the loop with the samples so far kept, since
    // one TAudioPCM holds a single rate and channel count.
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(mh, &rate, &channels, &encoding);
      if (out.Frequency && (out.Frequency != rate || out.Channels != channels)) break;  // keep the first format
      out.Frequency = int32_t(rate);
      out.Channels = channels;
      continue;
    }
    if (done > 0) {
      size_t at = out.Samples.size();
      // done is in bytes: a full block of 16384 adds 8192 samples.
      out.Samples.resize(at + done / 2);
      std::memcpy(out.Samples.data() + at, block.data(), (done / 2) * 2);
      if (int64_t(out.Samples.size()) > MaxDecodedSamples) ok = false;
    }
    // Leaving here does not clear ok, so a stream that breaks off in the middle still yields what
    // was decoded before the break.
    if (r != MPG123_OK) break;  // MPG123_NEED_MORE: the image is used up; anything else: an error
  }
  mpg123_delete(mh);
  // Drops an incomplete last frame: 1001 stereo samples become 1000.
  if (out.Channels > 0) out.Samples.resize(out.Samples.size() - out.Samples.size() % size_t(out.Channels));
  return ok && out.Frequency > 0 && out.Channels >= 1 && out.Channels <= 2 && !out.Samples.empty();
}

}  // namespace

// Opens the image just far enough to read its properties and decodes no samples for the caller.
// Frames is the stated count, which may be a guess, and the channel count is passed on unchecked,
// so DecodeAudioImage may still refuse an image that probes well. On failure info is untouched.
bool ProbeAudioImage(const void* data, size_t size, TAudioInfo& info) {
  TMemoryFile file{static_cast<const uint8_t*>(data), sf_count_t(size)};
  SF_VIRTUAL_IO io = MemoryIO();
  SF_INFO sfinfo{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &sfinfo, &file);
  if (!sf) return false;
  info.Frequency = sfinfo.samplerate;
  info.Channels = sfinfo.channels;
  info.Frames = sfinfo.frames;
  sf_close(sf);
  return true;
}

bool DecodeAudioImage(const void* data, size_t size, TAudioImageKind kind, TAudioPCM& out) {
  // Cleared both before decoding and after a failure, so old samples never mix with new ones and a
  // caller never sees half a result.
  out = TAudioPCM{};
  bool ok = data && size > 0 &&
            (kind == TAudioImageKind::aikMP3 ? DecodeMP3(data, size, out) : DecodeSndFile(data, size, out));
  if (!ok) out = TAudioPCM{};
  return ok;
}

// Averages each frame in place. The write index f never passes the read index f * Channels, so no
// sample is overwritten before it has been read.
void DownmixToMono(TAudioPCM& pcm) {
  if (pcm.Channels <= 1) return;
  int64_t frames = pcm.Frames();
  for (int64_t f = 0; f < frames; ++f) {
    // Wider than a sample, so two values of 30000 add up to 60000 without overflow. The division
    // truncates toward zero: 100 and 201 give 150.
    int32_t sum = 0;
    for (int32_t c = 0; c < pcm.Channels; ++c) sum += pcm.Samples[size_t(f * pcm.Channels + c)];
    pcm.Samples[size_t(f)] = int16_t(sum / pcm.Channels);
  }
  pcm.Samples.resize(size_t(frames));
  pcm.Channels = 1;
}

// ---------------------------------------------------------------------------
// Reverb presets

namespace {

// The position in this table is the preset index callers pass, so reordering entries changes what
// existing indices sound like. Index 0 is the generic preset and 8 the cave.
const EFXEAXREVERBPROPERTIES ReverbPresets[ReverbPresetCount] = {
    EFX_REVERB_PRESET_GENERIC,    EFX_REVERB_PRESET_PADDEDCELL,    EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,   EFX_REVERB_PRESET_LIVINGROOM,    EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,   EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,      EFX_REVERB_PRESET_HANGAR,        EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,    EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,     EFX_REVERB_PRESET_CITY,          EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,     EFX_REVERB_PRESET_PLAIN,         EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,  EFX_REVERB_PRESET_UNDERWATER,    EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,      EFX_REVERB_PRESET_PSYCHOTIC,
};

// The EFX entry points, the same for every context of OpenAL Soft.
struct TEfx {
  LPALGENEFFECTS GenEffects = nullptr;
  LPALDELETEEFFECTS DeleteEffects = nullptr;
  LPALEFFECTI Effecti = nullptr;
  LPALEFFECTF Effectf = nullptr;
  LPALEFFECTFV Effectfv = nullptr;
  LPALGETEFFECTF GetEffectf = nullptr;
  LPALGENAUXILIARYEFFECTSLOTS GenSlots = nullptr;
  LPALDELETEAUXILIARYEFFECTSLOTS DeleteSlots = nullptr;
  LPALAUXILIARYEFFECTSLOTI Sloti = nullptr;
  // Looks up every entry point and succeeds only when all are found. Init calls it with a context
  // current, and the effect and slot ids stay 0 without it, so other methods test those ids
  // instead of the pointers.
  bool Load() {
    GenEffects = reinterpret_cast<LPALGENEFFECTS>(alGetProcAddress("alGenEffects"));
    DeleteEffects = reinterpret_cast<LPALDELETEEFFECTS>(alGetProcAddress("alDeleteEffects"));
    Effecti = reinterpret_cast<LPALEFFECTI>(alGetProcAddress("alEffecti"));
    Effectf = reinterpret_cast<LPALEFFECTF>(alGetProcAddress("alEffectf"));
    Effectfv = reinterpret_cast<LPALEFFECTFV>(alGetProcAddress("alEffectfv"));
    GetEffectf = reinterpret_cast<LPALGETEFFECTF>(alGetProcAddress("alGetEffectf"));
    GenSlots = reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(alGetProcAddress("alGenAuxiliaryEffectSlots"));
    DeleteSlots = reinterpret_cast<LPALDELETEAUXILIARYEFFECTSLOTS>(alGetProcAddress("alDeleteAuxiliaryEffectSlots"));
    Sloti = reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(alGetProcAddress("alAuxiliaryEffectSloti"));
    return GenEffects && DeleteEffects && Effecti && Effectf && Effectfv && GetEffectf && GenSlots && DeleteSlots &&
           Sloti;
  }
};

TEfx& Efx() {
  static TEfx efx;
  return efx;
}

// Writes the preset into the effect object only; nothing is heard until the effect is attached to
// the slot again. The effect must already be of the EAX reverb type, which Init sets, because
// these parameters belong to that type.
void ApplyEaxPreset(TEfx& efx, ALuint effect, const EFXEAXREVERBPROPERTIES& p) {
  efx.Effectf(effect, AL_EAXREVERB_DENSITY, p.flDensity);
  efx.Effectf(effect, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
  efx.Effectf(effect, AL_EAXREVERB_GAIN, p.flGain);
  efx.Effectf(effect, AL_EAXREVERB_GAINHF, p.flGainHF);
  efx.Effectf(effect, AL_EAXREVERB_GAINLF, p.flGainLF);
  efx.Effectf(effect, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
  efx.Effectf(effect, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
  efx.Effectf(effect, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
  efx.Effectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
  efx.Effectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
  efx.Effectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
  efx.Effectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
  efx.Effectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
  efx.Effectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
  efx.Effectf(effect, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
  efx.Effectf(effect, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
  efx.Effectf(effect, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
  efx.Effectf(effect, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
  efx.Effectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
  efx.Effectf(effect, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
  efx.Effectf(effect, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
  efx.Effectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
  efx.Effecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
}

// The values are matched by position to the fields of TReverbReadback, so this order and that
// struct's must change together.
TReverbReadback Readback(const EFXEAXREVERBPROPERTIES& p) {
  return {p.flDensity, p.flDiffusion, p.flGain, p.flGainHF, p.flDecayTime, p.flReflectionsGain, p.flLateReverbGain};
}

}  // namespace

TReverbReadback ReverbPresetValues(int32_t index) {
  // An index outside the table falls back to the generic preset here, whereas SetReverbPreset
  // takes it as a request for no reverb.
  if (index < 0 || index >= ReverbPresetCount) index = 0;
  return Readback(ReverbPresets[index]);
}

// ---------------------------------------------------------------------------
// TAudioDevice

namespace {

// The system player's state (see PlayAudioImage).
struct TSystemPlayer {
  // Not recursive, and a device's destructor takes it, so a device must not be destroyed while it
  // is held.
  std::mutex lock;
  TAudioDevice* installed = nullptr;  // not owned
  std::unique_ptr<TAudioDevice> own;  // the default device, opened on first use
  TAudioDevice* playingOn = nullptr;  // the device of the sound below; not owned
  int32_t source = 0;
  uint32_t buffer = 0;

  // The inner block ends the lock before the own device goes, because that device's destructor
  // locks the same mutex.
  ~TSystemPlayer() {
    {
      std::lock_guard<std::mutex> guard(lock);
      StopPlaying();
      installed = nullptr;
    }
    own.reset();  // its destructor takes the lock itself
  }

  // Stops and frees the sound playing (called with the lock held).
  void StopPlaying() {
    if (playingOn) {
      // The source goes first: OpenAL refuses to delete a buffer that is still attached to one.
      if (source) playingOn->ReleaseSource(source);
      if (buffer) playingOn->DeleteBuffer(buffer);
    }
    playingOn = nullptr;
    source = 0;
    buffer = 0;
  }
};

TSystemPlayer& SystemPlayer() {
  static TSystemPlayer player;
  return player;
}

}  // namespace

std::unique_ptr<TAudioDevice> TAudioDevice::Open(const std::string& name, int32_t frequency, int32_t sources) {
  // An empty name selects the system's default output.
  ALCdevice* device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
  if (!device) return nullptr;
  std::unique_ptr<TAudioDevice> result(new TAudioDevice);
  // Init stores the device before anything can fail, so dropping result closes it.
  if (!result->Init(device, false, frequency, sources)) return nullptr;
  return result;
}

// Opens a device without sound output that mixes only when Render or Advance asks for frames. The
// extension functions are looked up with no device, since none exists yet.
std::unique_ptr<TAudioDevice> TAudioDevice::OpenLoopback(int32_t frequency, int32_t sources) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  if (!open) return nullptr;
  ALCdevice* device = open(nullptr);
  if (!device) return nullptr;
  std::unique_ptr<TAudioDevice> result(new TAudioDevice);
  if (!result->Init(device, true, frequency, sources)) return nullptr;
  return result;
}

// Takes over the device, also on failure, and sets up the context, the source pool and, where
// possible, the reverb.
bool TAudioDevice::Init(void* device, bool loopback, int32_t frequency, int32_t sources) {
  auto* dev = static_cast<ALCdevice*>(device);
  device_ = dev;
  loopback_ = loopback;
  frequency_ = frequency;
  sources = std::clamp(sources, 1, 256);
  // Name and value pairs, closed by the single 0 pushed just before the context is created;
  // anything added has to go in before that.
  std::vector<ALCint> attrs = {ALC_FREQUENCY, frequency, ALC_MONO_SOURCES, sources, ALC_STEREO_SOURCES, sources};
  if (loopback) {
    // A loopback context needs its output format stated. Stereo shorts match the two int16_t per
    // frame that Render and Advance allocate.
    attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT});
  }
  // Plain stereo panning, no head-related filters: the engine's law decides
  // the level, and a loopback render is then the same on every machine.
  if (alcIsExtensionPresent(dev, "ALC_SOFT_HRTF")) attrs.insert(attrs.end(), {ALC_HRTF_SOFT, ALC_FALSE});
  if (alcIsExtensionPresent(dev, "ALC_EXT_EFX")) attrs.insert(attrs.end(), {ALC_MAX_AUXILIARY_SENDS, 1});
  attrs.push_back(0);
  context_ = alcCreateContext(dev, attrs.data());
  if (!context_) return false;  // the destructor closes the device
  MakeCurrent();
  // OpenAL then applies no distance attenuation: a position only steers panning, and loudness
  // comes from SetGain.
  alDistanceModel(AL_NONE);
  sources_.resize(size_t(sources));
  // The AL error flag is sticky, so it is cleared to make the next check speak for alGenSources
  // alone.
  alGetError();
  alGenSources(ALsizei(sources), sources_.data());
  if (alGetError() != AL_NO_ERROR) {
    // No names were generated, so the list is emptied to keep the destructor from deleting them.
    sources_.clear();
    return false;
  }
  used_.assign(sources_.size(), false);
  // Reverb is optional. Without the extension or one of its entry points the device still opens,
  // both ids stay 0 and SetReverbPreset returns false.
  if (alcIsExtensionPresent(dev, "ALC_EXT_EFX") && Efx().Load()) {
    TEfx& efx = Efx();
    alGetError();
    efx.GenEffects(1, &effect_);
    efx.GenSlots(1, &effectSlot_);
    if (alGetError() == AL_NO_ERROR) {
      efx.Effecti(effect_, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
      // Connects every source's send 0 to the slot once, so a preset change later needs to touch
      // only the slot.
      for (ALuint s : sources_) alSource3i(s, AL_AUXILIARY_SEND_FILTER, ALint(effectSlot_), 0, AL_FILTER_NULL);
    }
    if (alGetError() != AL_NO_ERROR) {
      if (effectSlot_) efx.DeleteSlots(1, &effectSlot_);
      if (effect_) efx.DeleteEffects(1, &effect_);
      effectSlot_ = effect_ = 0;
    }
  }
  return true;
}

// The system player lets go first, while the context still works, and its lock is released before
// the teardown. Sources then drop their buffer and send, so that neither is still in use when the
// slot is deleted.
TAudioDevice::~TAudioDevice() {
  {
    TSystemPlayer& player = SystemPlayer();
    std::lock_guard<std::mutex> guard(player.lock);
    if (player.playingOn == this) player.StopPlaying();
    if (player.installed == this) player.installed = nullptr;
  }
  if (context_) {
    MakeCurrent();
    for (ALuint s : sources_) {
      alSourceStop(s);
      alSourcei(s, AL_BUFFER, 0);
      alSource3i(s, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    }
    if (!sources_.empty()) alDeleteSources(ALsizei(sources_.size()), sources_.data());
    if (effectSlot_) Efx().DeleteSlots(1, &effectSlot_);
    if (effect_) Efx().DeleteEffects(1, &effect_);
    // A context must not be current when it is destroyed, and the device can close only after its
    // context is gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
  }
  if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

// AL calls act on whichever context is current, so with several devices open each method has to
// switch to its own before touching AL.
void TAudioDevice::MakeCurrent() {
  if (alcGetCurrentContext() != context_) alcMakeContextCurrent(static_cast<ALCcontext*>(context_));
}

// Maps a 1-based source number to its AL name: 3 means sources_[2], provided it is in use. Gives 0
// for anything out of range or released, which the other methods treat as nothing to do. Numbers
// are reused, so a holder must forget one after ReleaseSource.
uint32_t TAudioDevice::SourceName(int32_t source) const {
  return source >= 1 && size_t(source) <= sources_.size() && used_[size_t(source - 1)] ? sources_[size_t(source - 1)]
                                                                                       : 0;
}

namespace {
LPALCRENDERSAMPLESSOFT LoopbackRender() {
  static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  return render;
}
}  // namespace

// Mixes the next frames and returns them interleaved: 441 frames give 882 values. This also moves
// playback on by that much. Empty for a device that is not a loopback or a count below 1.
std::vector<int16_t> TAudioDevice::Render(int32_t frames) {
  std::vector<int16_t> out;
  if (!loopback_ || frames <= 0 || !LoopbackRender()) return out;
  out.resize(size_t(frames) * 2);
  LoopbackRender()(static_cast<ALCdevice*>(device_), out.data(), frames);
  return out;
}

// Moves a loopback device's playback on like Render but discards the sound into a reused buffer.
void TAudioDevice::Advance(int32_t frames) {
  if (!loopback_ || frames <= 0 || !LoopbackRender()) return;
  // Room for a second at once from the start: callers pass at most that,
  // and the storage then never grows again.
  const size_t wanted = size_t(frames) * 2;
  // At 44100 Hz, a first call for 735 frames needs 1470 values and reserves 88200.
  if (dropped_.size() < wanted) dropped_.resize(std::max(wanted, size_t(std::max(frequency_, 0)) * 2));
  LoopbackRender()(static_cast<ALCdevice*>(device_), dropped_.data(), frames);
}

// Returns 0 on failure. OpenAL copies the samples, so pcm may be freed afterwards. The device
// keeps no list of buffers; the caller deletes each one with DeleteBuffer after releasing the
// sources that use it.
uint32_t TAudioDevice::CreateBuffer(const TAudioPCM& pcm) {
  if (pcm.Channels < 1 || pcm.Channels > 2 || pcm.Frequency <= 0 || pcm.Samples.empty()) return 0;
  // OpenAL takes the size in bytes as a signed integer, so the doubled sample count must fit one.
  if (pcm.Samples.size() * 2 > size_t(std::numeric_limits<ALsizei>::max())) return 0;
  MakeCurrent();
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(buffer, pcm.Channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.Samples.data(),
               ALsizei(pcm.Samples.size() * 2), pcm.Frequency);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}

void TAudioDevice::DeleteBuffer(uint32_t buffer) {
  if (!buffer) return;
  MakeCurrent();
  alDeleteBuffers(1, &buffer);
}

int32_t TAudioDevice::BufferFrames(uint32_t buffer) {
  if (!buffer) return 0;
  MakeCurrent();
  ALint size = 0, channels = 1, bits = 16;
  alGetBufferi(buffer, AL_SIZE, &size);
  alGetBufferi(buffer, AL_CHANNELS, &channels);
  alGetBufferi(buffer, AL_BITS, &bits);
  // 8000 bytes of 16-bit stereo at 2 * 16 / 8 = 4 bytes per frame are 2000 frames. The minimum of
  // 1 keeps the division valid.
  int32_t frameBytes = std::max(1, channels * bits / 8);
  return size / frameBytes;
}

int32_t TAudioDevice::BufferFrequency(uint32_t buffer) {
  if (!buffer) return 0;
  MakeCurrent();
  ALint frequency = 0;
  alGetBufferi(buffer, AL_FREQUENCY, &frequency);
  return frequency;
}

// Takes the first free source and returns its number, or 0 when none is free; a sound in use is
// never displaced. The source starts silent at gain 0, so the caller sets a gain before Play.
int32_t TAudioDevice::AcquireSource(uint32_t buffer, bool positional) {
  auto free = std::find(used_.begin(), used_.end(), false);
  if (free == used_.end() || !buffer) return 0;
  MakeCurrent();
  ALuint s = sources_[size_t(free - used_.begin())];
  alGetError();
  // Rewinding brings the source back to its initial state, which Play requires, and lets a new
  // buffer be attached.
  alSourceRewind(s);
  alSourcei(s, AL_BUFFER, ALint(buffer));
  // The source is marked used only at the end, so returning here leaves it free.
  if (alGetError() != AL_NO_ERROR) return 0;
  alSourcef(s, AL_GAIN, 0);
  alSourcef(s, AL_PITCH, 1);
  alSourcei(s, AL_LOOPING, AL_FALSE);
  // A non-positional source is placed relative to the listener at the origin, so listener movement
  // does not affect it.
  alSourcei(s, AL_SOURCE_RELATIVE, positional ? AL_FALSE : AL_TRUE);
  alSource3f(s, AL_POSITION, 0, 0, 0);
  *free = true;
  return int32_t(free - used_.begin()) + 1;
}

void TAudioDevice::ReleaseSource(int32_t source) {
  ALuint s = SourceName(source);
  if (!s) return;
  MakeCurrent();
  alSourceStop(s);
  // Detaching the buffer is what allows DeleteBuffer to succeed afterwards.
  alSourcei(s, AL_BUFFER, 0);
  used_[size_t(source - 1)] = false;
}

void TAudioDevice::Play(int32_t source) {
  ALuint s = SourceName(source);
  if (!s) return;
  MakeCurrent();
  ALint state = AL_STOPPED;
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  // A playing source is left alone, since alSourcePlay would restart it from the beginning. One
  // that has run out is not started again either; it has to be acquired anew.
  if (state == AL_INITIAL || state == AL_PAUSED) alSourcePlay(s);
}

void TAudioDevice::Pause(int32_t source) {
  ALuint s = SourceName(source);
  if (!s) return;
  MakeCurrent();
  alSourcePause(s);
}

bool TAudioDevice::IsPlaying(int32_t source) {
  ALuint s = SourceName(source);
  if (!s) return false;
  MakeCurrent();
  ALint state = AL_STOPPED;
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  // Paused counts as playing, so false means that the sound has ended, was not started yet or has
  // no valid source.
  return state == AL_PLAYING || state == AL_PAUSED;
}

void TAudioDevice::SetLooping(int32_t source, bool looping) {
  if (ALuint s = SourceName(source)) {
    MakeCurrent();
    alSourcei(s, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  }
}

void TAudioDevice::SetPitch(int32_t source, float pitch) {
  if (ALuint s = SourceName(source)) {
    MakeCurrent();
    alSourcef(s, AL_PITCH, std::max(pitch, 0.0f));
  }
}

void TAudioDevice::SetGain(int32_t source, float gain) {
  if (ALuint s = SourceName(source)) {
    MakeCurrent();
    alSourcef(s, AL_GAIN, std::max(gain, 0.0f));
  }
}

void TAudioDevice::SetPosition(int32_t source, float x, float y, float z) {
  if (ALuint s = SourceName(source)) {
    MakeCurrent();
    ALint relative = AL_FALSE;
    alGetSourcei(s, AL_SOURCE_RELATIVE, &relative);
    // Non-positional sources ignore positions; moving one would shift it away from the listener.
    if (!relative) alSource3f(s, AL_POSITION, x, y, z);
  }
}

int32_t TAudioDevice::GetOffset(int32_t source) {
  ALuint s = SourceName(source);
  if (!s) return 0;
  MakeCurrent();
  ALint offset = 0;
  alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
  return offset;
}

void TAudioDevice::SetOffset(int32_t source, int32_t frames) {
  ALuint s = SourceName(source);
  if (!s) return;
  MakeCurrent();
  ALint buffer = 0;
  alGetSourcei(s, AL_BUFFER, &buffer);
  int32_t length = BufferFrames(uint32_t(buffer));
  if (length <= 0) return;
  alGetError();
  // OpenAL rejects an offset at or past the end, so the last frame is the limit: with 2000 frames,
  // 5000 becomes 1999.
  alSourcei(s, AL_SAMPLE_OFFSET, std::clamp(frames, 0, length - 1));
  // Drops any error, so that a later check does not take it for its own.
  alGetError();
}

void TAudioDevice::SetListenerGain(float gain) {
  MakeCurrent();
  alListenerf(AL_GAIN, std::max(gain, 0.0f));
}

float TAudioDevice::ListenerGain() {
  MakeCurrent();
  ALfloat gain = 0;
  alGetListenerf(AL_GAIN, &gain);
  return gain;
}

void TAudioDevice::SetListener(const float position[3], const float forward[3], const float up[3]) {
  MakeCurrent();
  alListener3f(AL_POSITION, position[0], position[1], position[2]);
  alListener3f(AL_VELOCITY, 0, 0, 0);
  // OpenAL expects the forward vector first, then up, in one array of six.
  const ALfloat orientation[6] = {forward[0], forward[1], forward[2], up[0], up[1], up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
}

bool TAudioDevice::SetReverbPreset(int32_t index) {
  if (!effectSlot_) return false;
  MakeCurrent();
  TEfx& efx = Efx();
  if (index < 0 || index >= ReverbPresetCount) {
    // An index outside the table turns reverb off by emptying the slot. The effect object keeps
    // its last preset, so ReadReverb still reports those values.
    efx.Sloti(effectSlot_, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    return true;
  }
  ApplyEaxPreset(efx, effect_, ReverbPresets[index]);
  // The slot copies the effect's values when the effect is attached.
  efx.Sloti(effectSlot_, AL_EFFECTSLOT_EFFECT, ALint(effect_));
  return alGetError() == AL_NO_ERROR;
}

TReverbReadback TAudioDevice::ReadReverb() {
  TReverbReadback r;
  if (!effect_) return r;
  MakeCurrent();
  TEfx& efx = Efx();
  efx.GetEffectf(effect_, AL_EAXREVERB_DENSITY, &r.Density);
  efx.GetEffectf(effect_, AL_EAXREVERB_DIFFUSION, &r.Diffusion);
  efx.GetEffectf(effect_, AL_EAXREVERB_GAIN, &r.Gain);
  efx.GetEffectf(effect_, AL_EAXREVERB_GAINHF, &r.GainHF);
  efx.GetEffectf(effect_, AL_EAXREVERB_DECAY_TIME, &r.DecayTime);
  efx.GetEffectf(effect_, AL_EAXREVERB_REFLECTIONS_GAIN, &r.ReflectionsGain);
  efx.GetEffectf(effect_, AL_EAXREVERB_LATE_REVERB_GAIN, &r.LateReverbGain);
  return r;
}

// ---------------------------------------------------------------------------
// System player

bool PlayAudioImage(const void* data, size_t size) {
  TAudioPCM pcm;
  // Decoding runs before the lock is taken, and an image that fails to decode leaves the current
  // sound playing.
  if (!DecodeAudioImage(data, size, TAudioImageKind::aikSndFile, pcm)) return false;
  TSystemPlayer& player = SystemPlayer();
  std::lock_guard<std::mutex> guard(player.lock);
  // Each call replaces the previous sound, which has already stopped if a later step fails.
  player.StopPlaying();
  TAudioDevice* device = player.installed;
  if (!device) {
    // Opened only when no device is installed, then kept for later calls.
    if (!player.own) player.own = TAudioDevice::Open("", 44100, 4);
    device = player.own.get();
  }
  if (!device) return false;
  uint32_t buffer = device->CreateBuffer(pcm);
  int32_t source = buffer ? device->AcquireSource(buffer, false) : 0;
  if (!source) {
    // The buffer may be 0 here, which DeleteBuffer ignores.
    device->DeleteBuffer(buffer);
    return false;
  }
  device->SetGain(source, 1.0f);
  device->Play(source);
  // Recorded so that the next call, a device switch or the device's destruction can free the
  // source and buffer; the sound itself plays on after the return.
  player.playingOn = device;
  player.source = source;
  player.buffer = buffer;
  return true;
}

// Passing nullptr goes back to the player's own device. The caller keeps ownership and gets the
// previous device to restore later. Installing the same device again does not interrupt its sound.
TAudioDevice* SetSystemAudioDevice(TAudioDevice* device) {
  TSystemPlayer& player = SystemPlayer();
  std::lock_guard<std::mutex> guard(player.lock);
  TAudioDevice* previous = player.installed;
  if (previous != device) player.StopPlaying();
  player.installed = device;
  return previous;
}

}  // namespace engine::platform
