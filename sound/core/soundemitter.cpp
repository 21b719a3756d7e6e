/*
 * Holds what a sound emitter plays and how loud it is at a listener's position. An emitter owns
 * one source. The source names a library and a sample, and finds both again when the library epoch
 * has moved on. Starting and stopping go through SetPlaying to the sound manager, which as a
 * friend class is the one that can write playing_. UpdateFade moves the fade level, which
 * ComputeChannelVolume multiplies with distance, source and group volume. Saved emitters store
 * their playing state, and it takes effect only in AfterItemsLoaded, once the item data has been
 * read.
 */
#include "sound/core/soundemitter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/files/persistent.h"
#include "base/maths/vectorgeometry.h"
#include "platform/messages.h"
#include "scene/tree/sceneobject.h"
#include "sound/core/soundlibrary.h"
#include "sound/core/soundmanager.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTBaseSoundSource

namespace {

// A setter that marks: when value differs from the field, the field takes
// it within its limits and the source is marked sscStatus.
void SetMarked(float& field, float value, float low, float high, TKRTSoundSourceChanges& changes) {
  // The test uses the value before clamping, so 400 given to a cone angle already at 360 leaves
  // 360 but still marks the source.
  if (value == field) return;
  field = std::clamp(value, low, high);
  changes.Include(TKRTSoundSourceChange::sscStatus);
}

void SetMarked(int32_t& field, int32_t value, TKRTSoundSourceChanges& changes) {
  if (value == field) return;
  field = value;
  changes.Include(TKRTSoundSourceChange::sscStatus);
}

// The largest finite float as upper limit, so in practice these fields are only kept from going
// below 0.
constexpr float Unbounded = std::numeric_limits<float>::max();

}  // namespace

void TKRTBaseSoundSource::SetPriority(int32_t value) { SetMarked(priority_, value, Changes); }
// Unlike its neighbours, leaves Changes alone: ComputeChannelVolume reads the volume afresh on
// each call.
void TKRTBaseSoundSource::SetVolume(float value) {
  if (value != volume_) volume_ = std::clamp(value, 0.0f, 1.0f);
}
void TKRTBaseSoundSource::SetMinDistance(float value) { SetMarked(minDistance_, value, 0, Unbounded, Changes); }
void TKRTBaseSoundSource::SetMaxDistance(float value) { SetMarked(maxDistance_, value, 0, Unbounded, Changes); }
void TKRTBaseSoundSource::SetInsideConeAngle(float value) { SetMarked(insideConeAngle_, value, 0, 360, Changes); }
void TKRTBaseSoundSource::SetOutsideConeAngle(float value) { SetMarked(outsideConeAngle_, value, 0, 360, Changes); }
void TKRTBaseSoundSource::SetConeOutsideVolume(float value) { SetMarked(coneOutsideVolume_, value, 0, 1, Changes); }
void TKRTBaseSoundSource::SetNbLoops(int32_t value) { SetMarked(nbLoops_, value, Changes); }
void TKRTBaseSoundSource::SetFrequency(int32_t value) { SetMarked(frequency_, value, Changes); }
void TKRTBaseSoundSource::SetVolumeRadius(float value) { SetMarked(volumeRadius_, value, 0, Unbounded, Changes); }
void TKRTBaseSoundSource::SetMaxVolumeRadius(float value) { SetMarked(maxVolumeRadius_, value, 0, Unbounded, Changes); }
void TKRTBaseSoundSource::SetRandomOffset(int32_t value) { randomOffset_ = std::clamp(value, 0, 100); }

// CheckEpoch comes first so that the comparison is never made against a library freed since, whose
// address a new one could have taken. The cached sample belongs to the old library and must go
// with it.
void TKRTBaseSoundSource::SetSoundLibrary(TKRTSoundLibrary* library) {
  CheckEpoch();
  if (library == soundLibrary_) return;
  soundLibrary_ = library;
  sample_ = nullptr;
  soundLibraryName_ = library ? library->Name : std::string();
  Changes.Include(TKRTSoundSourceChange::sscSample);
}

void TKRTBaseSoundSource::SetSoundName(const std::string& name) {
  if (SameText(name, soundName_)) return;
  soundName_ = name;
  sample_ = nullptr;
  Changes.Include(TKRTSoundSourceChange::sscSample);
}

// A moved epoch means the remembered pointers may be stale. The library is kept if it still
// exists, but the sample is dropped regardless, since it costs only one lookup by name in
// GetSample.
void TKRTBaseSoundSource::CheckEpoch() {
  if (epoch_ == SoundLibraryEpoch()) return;
  epoch_ = SoundLibraryEpoch();
  if (!SoundLibraryExists(soundLibrary_)) soundLibrary_ = nullptr;
  sample_ = nullptr;
}

// A library that vanished is looked up again by its remembered name, so one made later under the
// same name is picked up. While none is found, each call searches again.
TKRTSoundLibrary* TKRTBaseSoundSource::GetSoundLibrary() {
  CheckEpoch();
  if (!soundLibrary_ && !soundLibraryName_.empty()) soundLibrary_ = FindSoundLibrary(soundLibraryName_);
  return soundLibrary_;
}

// GetSoundLibrary must run before sample_ is tested, because its epoch check is what clears a
// stale sample pointer. An unknown name is not remembered, so the search repeats on the next call.
TKRTSoundSample* TKRTBaseSoundSource::GetSample() {
  TKRTSoundLibrary* library = GetSoundLibrary();
  if (!library) {
    sample_ = nullptr;
    return nullptr;
  }
  if (!sample_) sample_ = library->Samples().FindSample(soundName_);
  return sample_;
}

// From another source the library pointer travels with its epoch, so the next CheckEpoch judges it
// just as it would in the original. From a sample only the defaults are taken: library, sound
// name, both radii and Changes stay as they are. Anything else is left to the base class.
void TKRTBaseSoundSource::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTBaseSoundSource*>(source)) {
    SoundGroup = other->SoundGroup;
    priority_ = other->priority_;
    volume_ = other->volume_;
    minDistance_ = other->minDistance_;
    maxDistance_ = other->maxDistance_;
    insideConeAngle_ = other->insideConeAngle_;
    outsideConeAngle_ = other->outsideConeAngle_;
    coneOutsideVolume_ = other->coneOutsideVolume_;
    soundLibraryName_ = other->soundLibraryName_;
    soundLibrary_ = other->soundLibrary_;
    epoch_ = other->epoch_;
    soundName_ = other->soundName_;
    nbLoops_ = other->nbLoops_;
    frequency_ = other->frequency_;
    volumeRadius_ = other->volumeRadius_;
    maxVolumeRadius_ = other->maxVolumeRadius_;
    randomOffset_ = other->randomOffset_;
    KillSndOutOfRad = other->KillSndOutOfRad;
    sample_ = nullptr;
    Changes = AllSoundSourceChanges;
    return;
  }
  if (auto* sample = dynamic_cast<const TKRTSoundSample*>(source)) {
    SoundGroup = sample->DefSoundGroup;
    priority_ = sample->DefPriority;
    volume_ = sample->DefVolume;
    minDistance_ = sample->DefMinDistance;
    maxDistance_ = sample->DefMaxDistance;
    insideConeAngle_ = sample->DefInsideConeAngle;
    outsideConeAngle_ = sample->DefOutsideConeAngle;
    coneOutsideVolume_ = sample->DefConeOutsideVolume;
    nbLoops_ = sample->DefNbLoops;
    frequency_ = sample->DefFrequency;
    randomOffset_ = sample->DefRandomOffset();
    KillSndOutOfRad = sample->DefKillSndOutOfRad;
    return;
  }
  TCollectionItem::Assign(source);
}

// The order of values is the file format and must match ReadFromFiler exactly; the leading 0 is
// the version.
void TKRTBaseSoundSource::WriteToFiler(TVirtualWriter& writer) const {
  writer.WriteIntValue(0);
  writer.WriteIntValue(priority_);
  for (float v : {volume_, minDistance_, maxDistance_, insideConeAngle_, outsideConeAngle_, coneOutsideVolume_})
    writer.WriteFloatValue(v);
  // Existence is tested before the pointer is used, as this const method cannot call CheckEpoch. A
  // live library gives its current Name, which may differ from the remembered one; otherwise the
  // remembered name is written.
  const bool haveLibrary = soundLibrary_ && SoundLibraryExists(soundLibrary_);
  writer.WriteStrValue(haveLibrary ? soundLibrary_->Name : soundLibraryName_);
  writer.WriteStrValue(soundName_);
  writer.WriteIntValue(nbLoops_);
  writer.WriteBoolValue(KillSndOutOfRad);
}

// Values go straight into the fields without the setters' limits. Fields outside the record, such
// as the radii, keep what they had.
void TKRTBaseSoundSource::ReadFromFiler(TVirtualReader& reader) {
  int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(ClassName(), version);
  priority_ = reader.ReadIntValue();
  volume_ = float(reader.ReadFloatValue());
  minDistance_ = float(reader.ReadFloatValue());
  maxDistance_ = float(reader.ReadFloatValue());
  insideConeAngle_ = float(reader.ReadFloatValue());
  outsideConeAngle_ = float(reader.ReadFloatValue());
  coneOutsideVolume_ = float(reader.ReadFloatValue());
  soundLibraryName_ = reader.ReadStrValue();
  soundName_ = reader.ReadStrValue();
  nbLoops_ = reader.ReadIntValue();
  KillSndOutOfRad = reader.ReadBoolValue();
  // The library is found again by name on use.
  soundLibrary_ = nullptr;
  sample_ = nullptr;
  Changes = AllSoundSourceChanges;
}

// ---------------------------------------------------------------------------
// TKRTBSoundEmitter

TKRTBSoundEmitter::TKRTBSoundEmitter(TKRTCollection* collection)
    : TKRTBehaviour(collection), source_(std::make_unique<TKRTSoundSource>()) {}

// Runs while source_ still exists, since members are destroyed after this body.
TKRTBSoundEmitter::~TKRTBSoundEmitter() {
  if (manager_) manager_->StopEmitter(this);
}

// playing_ is not written here, so it stays true throughout a fade-out, until the manager is told
// to stop.
void TKRTBSoundEmitter::SetPlaying(bool playing, bool fade, float fadeTime) {
  if (playing == playing_) return;
  if (playing) {
    TKRTSoundManager* manager = ActiveSoundManager();
    if (!manager) {
      // Scripts and ambient threads start emitters again and again: the
      // warning comes once, later starts stay quiet.
      if (!FirstUseWithoutSoundManager()) return;
      platform::TMessageRequest request;
      request.Text = NoActiveSoundManagerText;
      request.Kind = platform::TMsgDlgType::mtWarning;
      platform::MessageService().ShowMessage(request);
      return;
    }
    // A fade-in climbs from silence; a negative time counts as its absolute value.
    if (fade) {
      fadeTime_ = std::fabs(fadeTime);
      fadeVolume_ = 0;
      fadeMode_ = 1;
    } else {
      fadeTime_ = 0;
      fadeVolume_ = 1;
      fadeMode_ = 0;
    }
    // A new start drops earlier mute and pause wishes, before the manager gets the emitter.
    mute_ = false;
    pause_ = false;
    manager->StartEmitter(this);
    return;
  }
  // Only arms the fade; UpdateFade makes the real stop when the level reaches 0. The level is not
  // reset, so a fade-out of 2 seconds begun at 0.4 ends after 0.8 seconds.
  if (fade) {
    fadeMode_ = 2;
    fadeTime_ = std::fabs(fadeTime);
  } else if (manager_) {
    manager_->StopEmitter(this);
  }
}

void TKRTBSoundEmitter::SetMute(bool value) {
  if (value == mute_) return;
  mute_ = value;
  if (manager_) manager_->MuteEmitter(this, value);
}

void TKRTBSoundEmitter::SetPause(bool value) {
  if (value == pause_) return;
  pause_ = value;
  if (manager_) manager_->PauseEmitter(this, value);
}

void TKRTBSoundEmitter::UpdateFade(float elapsed) {
  if (pause_ || !playing_) return;
  float step = fadeTime_ <= 0.01f ? 1.0f : elapsed / fadeTime_;
  switch (fadeMode_) {
    case 1:
      fadeVolume_ += step;
      if (fadeVolume_ >= 1) {
        fadeVolume_ = 1;
        fadeMode_ = 0;
      }
      break;
    case 2:
      fadeVolume_ -= step;
      if (fadeVolume_ <= 0) {
        fadeVolume_ = 0;
        fadeMode_ = 0;
        // Called without fade, so this takes the direct path to StopEmitter instead of arming
        // another fade-out.
        SetPlaying(false);
      }
      break;
    default:
      fadeVolume_ = 1;
      break;
  }
}

namespace {

// The listener-to-emitter vector's squared length, its vertical part scaled
// by the manager's HeightFactor.
bool SquaredDistance(const TKRTBSoundEmitter& emitter, const TVec4f& listener, float& result) {
  TKRTBaseSceneObject* origin = emitter.Origin();
  if (!origin) return false;
  TVec4f v = Vec4fSub(listener, origin->AbsolutePosition());
  // Scaled before squaring: with a factor of 2, a height difference of 3 adds 36 to the result,
  // not 9.
  if (emitter.Manager()) v.y *= emitter.Manager()->HeightFactor;
  result = Vec3fSqrLengthXYZ(v);
  return true;
}

}  // namespace

// Compares squares to spare the root; a listener exactly on the radius is inside.
bool TKRTBSoundEmitter::IsInVolumeRadius(const TVec4f& listener) const {
  float s = 0;
  if (!SquaredDistance(*this, listener, s)) return false;
  float r = source_->VolumeRadius();
  return s <= r * r;
}

// Worked case: radius 10, full-volume radius 2, distance 6. Then e is 8, beyond is 4 and gain is
// (64 - 16) / 64 = 0.75. With source volume, fade and ducking at 1, ScaleVolume 255 and no group
// factor, 191.25 rounds to 191.
bool TKRTBSoundEmitter::ComputeChannelVolume(const TVec4f& listener, int32_t& volume) const {
  volume = 0;
  float s = 0;
  if (!SquaredDistance(*this, listener, s)) return false;
  const float radius = source_->VolumeRadius(), full = source_->MaxVolumeRadius();
  // This test also keeps beyond from exceeding e below, rounding aside, so the parabola is not
  // followed past its zero.
  if (radius * radius < s) return false;
  double d = s > 1e-40f ? std::sqrt(double(s)) : double(s);
  double gain = 1;
  if (d > full) {
    double e = double(radius) - full;
    if (e < 0) e = radius;
    double beyond = d - full;
    gain = e > 0 ? (e * e - beyond * beyond) / (e * e) : 0;
  }
  double v = gain * source_->Volume() * fadeVolume_ * ScaleVolume * priorVolumeFactor_;
  // The group volume counts only when the emitter has a manager and its sample can be found;
  // otherwise the factor is left out.
  if (manager_) {
    if (TKRTSoundSample* sample = source_->GetSample()) v *= manager_->GroupVolume(sample->VolumeGroup);
  }
  volume = int32_t(std::nearbyint(v));
  return true;
}

// Copies the contents into the own source, so the two emitters never share one. The playing, mute,
// pause and fade states are not copied here.
void TKRTBSoundEmitter::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTBSoundEmitter*>(source)) source_->Assign(other->source_.get());
  TKRTBehaviour::Assign(source);
}

void TKRTBSoundEmitter::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  writer.WriteIntValue(0);
  source_->WriteToFiler(writer);
  writer.WriteBoolValue(playing_);
}

// Reads in the order SaveItemData writes. The playing flag is only put aside here, for
// AfterItemsLoaded to act on.
void TKRTBSoundEmitter::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(ClassName(), version);
  source_->ReadFromFiler(reader);
  storedPlaying_ = reader.ReadBoolValue();
}

// Starts without fade. A stored false also stops an emitter that was playing before the load.
void TKRTBSoundEmitter::AfterItemsLoaded() { SetPlaying(storedPlaying_); }

// ---------------------------------------------------------------------------
// Lookups

TKRTBSoundEmitter* GetOrCreateSoundEmitter(TKRTBehaviours& behaviours) {
  for (int i = 0; i < behaviours.Count(); ++i)
    if (auto* e = dynamic_cast<TKRTBSoundEmitter*>(behaviours.GetItem(i))) return e;
  return AddSoundEmitter(behaviours);
}

TKRTBSoundEmitter* GetOrCreateSoundEmitterByTag(int32_t tag, TKRTBaseSceneObject& object) {
  TKRTBehaviours& behaviours = object.GetBehaviours();
  for (int i = behaviours.Count() - 1; i >= 0; --i) {
    auto* e = dynamic_cast<TKRTBSoundEmitter*>(behaviours.GetItem(i));
    if (e && e->Tag == tag) return e;
  }
  TKRTBSoundEmitter* e = AddSoundEmitter(behaviours);
  e->Tag = tag;
  return e;
}

TKRTBSoundEmitter* AddSoundEmitter(TKRTBehaviours& behaviours) { return behaviours.AddNew<TKRTBSoundEmitter>(); }

TKRTBSoundEmitter* AddSoundEmitter(TKRTBaseSceneObject& object) { return AddSoundEmitter(object.GetBehaviours()); }

// Repeated calls reuse the one emitter tagged -1, so a new sound takes the place of the object's
// previous one. The emitter is returned even when no manager is active and it could not start.
TKRTBSoundEmitter* PlayObjectSound(TKRTBaseSceneObject& object, TKRTSoundLibrary& library, const std::string& sound,
                                   float radius, float volume) {
  TKRTBSoundEmitter* emitter = GetOrCreateSoundEmitterByTag(-1, object);
  TKRTSoundSource& source = emitter->Source();
  source.SetSoundLibrary(&library);
  source.SetSoundName(sound);
  // Must come before SetVolume, as the sample's defaults would overwrite the caller's volume.
  if (TKRTSoundSample* sample = source.GetSample()) source.Assign(sample);
  source.SetVolumeRadius(radius);
  source.SetVolume(volume);
  // Returns at once when the emitter is already playing; the new settings then stand in the
  // source, with its change marks.
  emitter->SetPlaying(true);
  return emitter;
}

}  // namespace engine
