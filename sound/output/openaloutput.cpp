/*
 * Turns sound files into OpenAL buffers and plays a sound manager's emitters on the device's
 * sources. Each sample enters itself in its output's samples_ list, through which the output frees
 * the buffers before the device closes and cuts the link if it is destroyed first. An emitter
 * needs loaded sample data before AllocateChannel can give it a source; StartChannel then plays
 * it, UpdateEmitterChannel keeps its position and gain current, and ReleaseChannel hands the
 * source back. Channel 0 and buffer 0 both mean "none".
 */
#include "sound/output/openaloutput.h"

#include <algorithm>
#include <cmath>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/maths/vectorgeometry.h"
#include "platform/audio.h"
#include "scene/tree/sceneobject.h"
#include "sound/core/soundemitter.h"
#include "sound/files/soundfiles.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTOpenALSample

TKRTOpenALSample::TKRTOpenALSample(TKRTSMOpenAL* output) : output_(output) {
  // Registered from construction on, even before a buffer exists, so that DropBuffers and the
  // output's destructor reach this object.
  if (output_) output_->samples_.push_back(this);
}

TKRTOpenALSample::~TKRTOpenALSample() {
  FreeSample();
  // A null output_ means the output went first and has already emptied its list.
  if (output_) {
    auto& list = output_->samples_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TKRTOpenALSample::FreeSample() {
  // The handle belongs to the device, so it is deleted only while the device exists. Clearing it
  // afterwards makes a second call harmless and lets IsSampleLoaded report the data as unloaded.
  if (buffer_ && output_ && output_->device_) output_->device_->DeleteBuffer(buffer_);
  buffer_ = 0;
  frames_ = 0;
}

bool TKRTOpenALSample::LoadFromSoundFile(const std::string& path) {
  FreeSample();
  if (!output_ || !output_->device_) return false;
  std::string name = DataTreeFileName(path, "A sound sample");
  // An empty name leaves the class null, so a refused path and an unknown extension end at the
  // same test below.
  TKRTSoundFileClass fileClass = name.empty() ? nullptr : FindFormatByExtension(ExtractFileExt(name));
  if (!fileClass) return false;
  std::unique_ptr<TKRTSoundFile> file = fileClass(nullptr);
  if (!file->LoadFromFile(name) || file->GetFileImageSize() <= 0) return false;
  Sampling.Assign(&file->Sampling());
  // The decoder is chosen by the class that read the file: MP3 has its own kind, and every other
  // format goes to the general sound file decoder.
  auto kind = dynamic_cast<TKRTMP3File*>(file.get()) ? platform::TAudioImageKind::aikMP3
                                                     : platform::TAudioImageKind::aikSndFile;
  platform::TAudioPCM pcm;
  if (!platform::DecodeAudioImage(file->GetFileImage(), size_t(file->GetFileImageSize()), kind, pcm)) {
    LogError("The sound file " + name + " does not decode");
    return false;
  }
  // What the file reports decides: fewer than two channels play positioned.
  positional_ = Sampling.NbChannels < 2;
  // OpenAL positions only mono buffers. The decoded sound can hold two channels although the file
  // reports one, so it is mixed down before the buffer is made.
  if (positional_) platform::DownmixToMono(pcm);
  buffer_ = output_->device_->CreateBuffer(pcm);
  // Without a buffer the length is 0; a longer sound than int32_t can count is capped instead of
  // wrapping to a negative length.
  frames_ = buffer_ ? int32_t(std::min<int64_t>(pcm.Frames(), INT32_MAX)) : 0;
  decodedFrequency_ = pcm.Frequency;
  return buffer_ != 0;
}

// ---------------------------------------------------------------------------
// TKRTSMOpenAL

std::string& TKRTSMOpenAL::DefaultDeviceName() {
  // DeviceName copies this when an output is constructed, so a change affects only outputs made
  // later.
  static std::string name;
  return name;
}

TKRTSMOpenAL::TKRTSMOpenAL() { SetMaxChannels(32); }

TKRTSMOpenAL::~TKRTSMOpenAL() {
  // Deactivated here and not left to the base destructor, because virtual calls made from there
  // would no longer reach this class's overrides.
  SetActive(false);
  DropBuffers();
  // Samples can outlive the output. With output_ null their destructors touch neither this list
  // nor the device.
  for (TKRTOpenALSample* data : samples_) data->output_ = nullptr;
  samples_.clear();
}

void TKRTSMOpenAL::DropBuffers() {
  for (TKRTOpenALSample* data : samples_) data->FreeSample();
}

bool TKRTSMOpenAL::OpenOutput() {
  silent_ = false;
  device_ = DeviceName == LoopbackDeviceName
                ? platform::TAudioDevice::OpenLoopback(OutputFrequency(), MaxChannels())
                : platform::TAudioDevice::Open(DeviceName, OutputFrequency(), MaxChannels());
  if (!device_ && DeviceName != LoopbackDeviceName) {
    // A machine without a sound device runs silent: worth a line, not an
    // error. The output still runs, on OpenAL Soft's loopback device mixed
    // into nothing at the game's pace, so that emitters start, play out and
    // end as with a device and nothing asks for a manager.
    LogInfo("The sound output cannot open its device" + (DeviceName.empty() ? "" : " " + DeviceName) +
            ": the engine runs without sound");
    device_ = platform::TAudioDevice::OpenLoopback(OutputFrequency(), MaxChannels());
    silent_ = device_ != nullptr;
  }
  // Reached with no device only if the loopback device failed too, either as the named device or
  // as the fallback.
  if (!device_) return false;
  reverbSupported_ = device_->HasReverb();
  // Must come before the Apply calls, which do nothing while opened_ is false; ApplyEnvironment
  // also needs reverbSupported_ from the line above. Together they bring values set while closed
  // to the new device.
  opened_ = true;
  ApplyMasterVolume();
  Apply3DFactors();
  if (Environment() != TKRTSoundEnvironment::seDefault) ApplyEnvironment();
  return true;
}

void TKRTSMOpenAL::CloseOutput() {
  TKRTSoundManager::CloseOutput();
  // The buffers are deleted while device_ still exists; after the reset their handles would mean
  // nothing.
  DropBuffers();
  device_.reset();
  opened_ = false;
  silent_ = false;
  reverbSupported_ = false;
}

void TKRTSMOpenAL::ApplyMasterVolume() {
  // The gain moves in steps of 1/255: a master volume of 0.3 gives 76.5, rounded to the even 76,
  // and so a gain of about 0.298.
  if (opened_) device_->SetListenerGain(float(std::nearbyint(MasterVolume() * 255.0f)) / 255.0f);
}

void TKRTSMOpenAL::Apply3DFactors() {
  // Nothing reaches OpenAL: its distance model is off (the engine's law is
  // the only attenuation) and every velocity is zero, so the distance,
  // roll-off and Doppler factors have no counterpart there.
}

void TKRTSMOpenAL::ApplyEnvironment() {
  if (opened_ && SupportsReverb()) device_->SetReverbPreset(int32_t(Environment()));
}

TKRTOpenALSample* TKRTSMOpenAL::SampleData(TKRTBSoundEmitter* emitter) {
  TKRTSoundSample* sample = emitter->Source().GetSample();
  auto* data = sample ? dynamic_cast<TKRTOpenALSample*>(sample->DataSample()) : nullptr;
  // Data left without a buffer, or made by another output, counts as no data, so callers need only
  // one null test.
  return data && IsSampleLoaded(data) ? data : nullptr;
}

void TKRTSMOpenAL::UpdateEmitterChannel(TKRTBSoundEmitter* emitter) {
  const int32_t channel = emitter->Channel();
  if (!device_ || !device_->IsPlaying(channel)) {
    StopEmitter(emitter);  // the sound ended
    return;
  }
  const TVec4f listener = ListenerPosition();
  TVec4f position{0, 0, 0, 1};
  if (TKRTBaseSceneObject* origin = emitter->Origin()) {
    position = origin->AbsolutePosition();
    TVec4f d = Vec4fSub(position, listener);
    d.y *= HeightFactor;
    // Only the offset from the listener is scaled, height by both factors. With the listener at y
    // 10, the origin at y 14, HeightFactor 3 and ScaleFactor 0.5, the offset 4 becomes 12, then 6,
    // and the sound is placed at y 16. At zero distance the position stays as it is.
    if (Vec3fLengthXYZ(d) > 1e-40f)
      position = {listener.x + d.x * ScaleFactor, listener.y + d.y * ScaleFactor, listener.z + d.z * ScaleFactor, 1};
  }
  int32_t volume = 0;
  emitter->ComputeChannelVolume(listener, volume);
  device_->SetPosition(channel, position.x, position.y, position.z);
  device_->SetGain(channel, float(volume) / 255.0f);
}

void TKRTSMOpenAL::StartChannel(TKRTBSoundEmitter* emitter) {
  const int32_t channel = emitter->Channel();
  if (!device_ || !channel) return;
  const TKRTSoundSource& source = emitter->Source();
  device_->SetLooping(channel, source.NbLoops() >= 2);
  TKRTOpenALSample* data = SampleData(emitter);
  float pitch = 1.0f;
  // The pitch is the wanted rate over the decoded one: 22050 for a sound decoded at 44100 gives
  // 0.5, half speed and an octave lower. Without a set frequency or a known rate it stays 1.
  if (source.Frequency() > 0 && data && data->DecodedFrequency() > 0)
    pitch = float(source.Frequency()) / float(data->DecodedFrequency());
  device_->SetPitch(channel, pitch);
  device_->Play(channel);
}

void TKRTSMOpenAL::AllocateChannel(TKRTBSoundEmitter* emitter) {
  TKRTOpenALSample* data = SampleData(emitter);
  if (!data || !device_) return;
  // An old source goes back first, so an emitter never holds two. The test above comes earlier, so
  // an emitter without loaded data keeps the channel it has.
  ReleaseChannel(emitter);
  int32_t channel = device_->AcquireSource(data->SampleHandle(), data->Positional());
  if (!channel) return;
  // Silent until UpdateEmitterChannel sets the computed gain, so the sound cannot start at a wrong
  // volume.
  device_->SetGain(channel, 0);
  SetEmitterChannel(emitter, channel);
}

void TKRTSMOpenAL::ReleaseChannel(TKRTBSoundEmitter* emitter) {
  if (!emitter->Channel()) return;
  // The source is released before the emitter's channel is cleared, since its number is read from
  // the emitter.
  if (device_) device_->ReleaseSource(emitter->Channel());
  ClearEmitterChannel(emitter);
}

void TKRTSMOpenAL::SetChannelPosition(TKRTBSoundEmitter* emitter, int32_t samples) {
  if (device_) device_->SetOffset(emitter->Channel(), samples);
}

int32_t TKRTSMOpenAL::GetChannelPosition(TKRTBSoundEmitter* emitter) {
  return device_ ? device_->GetOffset(emitter->Channel()) : 0;
}

int32_t TKRTSMOpenAL::GetSampleLength(TKRTBSoundEmitter* emitter) {
  TKRTOpenALSample* data = SampleData(emitter);
  return data ? data->Frames() : 0;
}

bool TKRTSMOpenAL::IsSampleLoaded(const TKRTDataSampleBase* data) const {
  auto* own = dynamic_cast<const TKRTOpenALSample*>(data);
  // A buffer handle is valid only on the device that made it, hence the test for this output.
  return own && own->output_ == this && own->buffer_ != 0;
}

void TKRTSMOpenAL::LoadSampleData(TKRTSoundSample* sample) {
  if (!sample || IsSampleLoaded(sample->DataSample())) return;
  sample->SetDataSample(nullptr);
  auto data = std::make_unique<TKRTOpenALSample>(this);
  // On failure the unique_ptr destroys the new data, whose destructor takes it out of samples_
  // again, and the sample is left without data.
  if (data->LoadFromSoundFile(sample->Path)) sample->SetDataSample(std::move(data));
}

void TKRTSMOpenAL::UpdateEmitters() {
  TVec4f position, velocity, forward, up;
  GetListenerFrame(position, velocity, forward, up);
  if (device_) {
    const float p[3] = {position.x, position.y, position.z}, f[3] = {forward.x, forward.y, forward.z},
                u[3] = {up.x, up.y, up.z};
    device_->SetListener(p, f, u);
  }
  if (silent_) {
    // Mix the time passed since the last pass (at most a second of it) and
    // drop it: sources advance as they would on a device.
    const double frames = std::clamp(double(UpdateElapsed()), 0.0, 1.0) * device_->Frequency();
    // At 44100 Hz a pass of 0.02 seconds advances 882 frames, and a stall of 3 seconds only 44100.
    // A loopback device opened by name is not advanced here, because silent_ is set only for the
    // fallback.
    device_->Advance(int32_t(frames));
  }
  TKRTSoundManager::UpdateEmitters();
}

}  // namespace engine
