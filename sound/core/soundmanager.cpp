/*
 * Decides which started emitters hold one of a limited number of output channels and keeps time
 * for those that do not. StartEmitter puts an emitter in the waiting list, and BeginPlaying moves
 * it to the playing list once a channel is allocated; mute, pause, distance or a higher priority
 * can send it back with its position remembered. ProgressSound runs the scheduling pass at a
 * limited rate, and that pass sets the clock which position arithmetic relies on. The spmPlaying
 * state must agree with the list an emitter is in, because StopEmitter picks the list by it.
 */
#include "sound/core/soundmanager.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "base/maths/vectorgeometry.h"
#include "scene/tree/camera.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"

namespace engine {

namespace {

TKRTSoundManager* activeManager = nullptr;
bool usedWithoutManager = false;  // since a manager was last active

// Keeps the order of the rest, which matters because the scheduling loops and the choice of a
// victim walk the lists by index. An absent emitter is ignored.
void RemoveFrom(std::vector<TKRTBSoundEmitter*>& list, TKRTBSoundEmitter* emitter) {
  auto it = std::find(list.begin(), list.end(), emitter);
  if (it != list.end()) list.erase(it);
}

}  // namespace

TKRTSoundManager* ActiveSoundManager() { return activeManager; }

// True once per stretch without an active manager, so a caller can react to the first use alone.
// The exchange is skipped while a manager is active, and a successful activation re-arms it.
bool FirstUseWithoutSoundManager() { return !activeManager && !std::exchange(usedWithoutManager, true); }

TKRTSoundManager::TKRTSoundManager() : random_(std::random_device{}()) {}

TKRTSoundManager::~TKRTSoundManager() {
  // Does nothing if already inactive; otherwise it detaches the listed emitters, so their manager_
  // does not point at a destroyed object.
  SetActive(false);
  listener_ = nullptr;
}

// ---------------------------------------------------------------------------
// Activation and settings

void TKRTSoundManager::SetActive(bool on) {
  if (on == active_) return;
  if (on) {
    // With a countdown of 0, the first ProgressSound with a positive DeltaTime runs a pass instead
    // of waiting out an interval.
    updateCountdown_ = 0;
    // The previous manager gives up its output before this one opens. If OpenOutput then fails, no
    // manager is active, as the previous one is not restored.
    if (activeManager && activeManager != this) activeManager->SetActive(false);
    if (OpenOutput()) {
      active_ = true;
      activeManager = this;
      usedWithoutManager = false;
    }
    return;
  }
  // The destructor does the final reset, so the flags are cleared even if stopping or closing
  // throws. Until then the manager still counts as active, also for OnStopPlaying handlers run by
  // StopAllEmitters.
  struct TAfter {
    TKRTSoundManager* self;
    ~TAfter() {
      self->active_ = false;
      activeManager = nullptr;
    }
  } after{this};
  StopAllEmitters();
  CloseOutput();
}

void TKRTSoundManager::SetMasterVolume(float value) {
  masterVolume_ = std::clamp(value, 0.0f, 1.0f);
  ApplyMasterVolume();
}

// Lowering the limit stops nothing by itself; it is compared when a waiting emitter wants a
// channel.
void TKRTSoundManager::SetMaxChannels(int32_t value) { maxChannels_ = std::max(value, 1); }

void TKRTSoundManager::SetOutputFrequency(int32_t value) { outputFrequency_ = std::max(value, 11025); }

// The lower bound also keeps the division in ProgressSound away from zero; passes are at least
// 1/60 s and at most about 1 s apart, plus frame granularity.
void TKRTSoundManager::SetUpdateFrequency(float value) { updateFrequency_ = std::clamp(value, 1.0f, 60.0f); }

void TKRTSoundManager::SetDistanceFactor(float value) {
  // Zero and negative factors fall back to the neutral 1 and are not clamped to a small positive
  // value.
  distanceFactor_ = value <= 0 ? 1.0f : value;
  Apply3DFactors();
}

void TKRTSoundManager::SetRollOffFactor(float value) {
  rollOffFactor_ = value <= 0 ? 1.0f : value;
  Apply3DFactors();
}

void TKRTSoundManager::SetDopplerFactor(float value) {
  dopplerFactor_ = std::clamp(value, 0.0f, 10.0f);
  Apply3DFactors();
}

void TKRTSoundManager::SetEnvironment(TKRTSoundEnvironment value) {
  if (value == environment_) return;
  environment_ = value;
  ApplyEnvironment();
}

void TKRTSoundManager::SetGroupVolume(TKRTSoundVolumeGroup group, float value) {
  groups_[size_t(group)].Volume = std::clamp(value, 0.0f, 1.0f);
}

void TKRTSoundManager::SetSoundGroup(int32_t index, bool enabled, float power) {
  if (index < 0) return;
  // Groups are created on demand: index 4 on an empty vector makes groups 0 to 4, with 0 to 3 at
  // their default settings.
  if (size_t(index) >= soundGroups_.size()) soundGroups_.resize(size_t(index) + 1);
  soundGroups_[size_t(index)].Enabled = enabled;
  soundGroups_[size_t(index)].Power = power;
}

void TKRTSoundManager::SetGroupState(TKRTSoundVolumeGroup group, TKRTSoundPlayingMode mode, bool on) {
  TKRTSoundPlayingModes& modes = groups_[size_t(group)].Modes;
  if (modes.Has(mode) == on) return;
  // Must come before the group operation: MuteEmitter and PauseEmitter consult the group's modes
  // when lifting a state, and would keep it if the old mode were still set.
  modes.Set(mode, on);
  if (mode == TKRTSoundPlayingMode::spmMute)
    on ? MuteGroup(group) : UnmuteGroup(group);
  else if (mode == TKRTSoundPlayingMode::spmPause)
    on ? PauseGroup(group) : UnpauseGroup(group);
}

bool TKRTSoundManager::HasGroupState(TKRTSoundVolumeGroup group, TKRTSoundPlayingMode mode) const {
  return groups_[size_t(group)].Modes.Has(mode);
}

// ---------------------------------------------------------------------------
// Channels

void TKRTSoundManager::SetEmitterChannel(TKRTBSoundEmitter* emitter, int32_t channel) {
  emitter->channel_ = channel;
  // spmPlaying means "holds a channel", whereas the emitter's playing_ flag means "started" and is
  // also true while it waits.
  emitter->states_.Include(TKRTSoundPlayingMode::spmPlaying);
}

void TKRTSoundManager::ClearEmitterChannel(TKRTBSoundEmitter* emitter) {
  emitter->channel_ = 0;
  emitter->states_.Exclude(TKRTSoundPlayingMode::spmPlaying);
}

// Marks pending source changes as handled. UpdatePlayingEmitter has to look at sample and status
// changes before this runs.
void TKRTSoundManager::UpdateEmitterChannel(TKRTBSoundEmitter* emitter) { emitter->Source().Changes.Clear(); }

// ---------------------------------------------------------------------------
// Group operations

void TKRTSoundManager::ForGroup(TKRTSoundVolumeGroup group, bool waitingOnly,
                                void (TKRTSoundManager::*op)(TKRTBSoundEmitter*, bool), bool value) {
  auto run = [&](std::vector<TKRTBSoundEmitter*>& list) {
    // Goes backwards because op may remove the current entry; the bounds test covers an op that
    // shortens the list further.
    for (size_t i = list.size(); i-- > 0;) {
      if (i >= list.size()) continue;
      TKRTSoundVolumeGroup g;
      TKRTBSoundEmitter* e = list[i];
      if (SampleGroup(e, g) && g == group) (this->*op)(e, value);
    }
  };
  if (!waitingOnly) {
    // Every emitter may move to the waiting list: room for all of them.
    if (waiting_.capacity() < waiting_.size() + playing_.size() + 1)
      waiting_.reserve(waiting_.size() + playing_.size() + 1);
  }
  // Waiting comes first, so emitters that op moves over from the playing list are not visited
  // twice.
  run(waiting_);
  if (!waitingOnly) run(playing_);
}

void TKRTSoundManager::MuteGroup(TKRTSoundVolumeGroup group) {
  ForGroup(group, false, &TKRTSoundManager::MuteEmitter, true);
}
void TKRTSoundManager::UnmuteGroup(TKRTSoundVolumeGroup group) {
  // Waiting emitters suffice here, since muting or pausing one that holds a channel moves it to
  // the waiting list.
  ForGroup(group, true, &TKRTSoundManager::MuteEmitter, false);
}
void TKRTSoundManager::PauseGroup(TKRTSoundVolumeGroup group) {
  ForGroup(group, false, &TKRTSoundManager::PauseEmitter, true);
}
void TKRTSoundManager::UnpauseGroup(TKRTSoundVolumeGroup group) {
  ForGroup(group, true, &TKRTSoundManager::PauseEmitter, false);
}

bool TKRTSoundManager::SampleGroup(TKRTBSoundEmitter* emitter, TKRTSoundVolumeGroup& group) {
  TKRTSoundSample* sample = emitter->Source().GetSample();
  if (!sample) return false;
  group = sample->VolumeGroup;
  return true;
}

// ---------------------------------------------------------------------------
// Emitter operations

void TKRTSoundManager::MoveToWaiting(TKRTBSoundEmitter* emitter) {
  // The position has to be read before the channel is released. Together with the time stamp it
  // lets AdvanceVirtualPosition work out later where the sound would be.
  emitter->samplePosition_ = GetChannelPosition(emitter);
  emitter->lastPositionTime_ = currentTime_;
  ReleaseChannel(emitter);
  RemoveFrom(playing_, emitter);
  waiting_.push_back(emitter);
}

// Callers take the emitter off its list first. The fields are reset before the handler runs, so a
// handler can start the same emitter again, which StartEmitter would refuse while playing_ is set.
void TKRTSoundManager::DetachEmitter(TKRTBSoundEmitter* emitter) {
  emitter->manager_ = nullptr;
  emitter->playing_ = false;
  if (emitter->OnStopPlaying) emitter->OnStopPlaying(emitter);
}

bool TKRTSoundManager::StartEmitter(TKRTBSoundEmitter* emitter) {
  if (!emitter || emitter->playing_) return false;
  // A sound that starts out of range is refused only if its source asks to be killed there;
  // otherwise it starts silently and waits.
  if (!emitter->IsInVolumeRadius(ListenerPosition()) && emitter->Source().KillSndOutOfRad) return false;
  waiting_.push_back(emitter);
  emitter->manager_ = this;
  emitter->playing_ = true;
  emitter->lastPositionTime_ = currentTime_;
  emitter->states_.Clear();
  TKRTSoundVolumeGroup group;
  if (SampleGroup(emitter, group)) {
    // A started emitter inherits its group's mute and pause.
    emitter->states_ = groups_[size_t(group)].Modes;
    // The group's modes are copied whole, but this emitter has no channel yet.
    emitter->states_.Exclude(TKRTSoundPlayingMode::spmPlaying);
  }
  emitter->samplePosition_ = 0;
  if (emitter->OnStartPlaying) emitter->OnStartPlaying(emitter);
  // The handler may have stopped the emitter or changed the list, so its index is looked up
  // afresh.
  auto it = std::find(waiting_.begin(), waiting_.end(), emitter);
  // Tries for a channel at once instead of at the next pass; the elapsed time of 0 keeps a fade
  // from advancing. The result is true even if this step stops the emitter again.
  if (it != waiting_.end()) UpdateWaitingEmitter(size_t(it - waiting_.begin()), 0);
  return true;
}

void TKRTSoundManager::StopEmitter(TKRTBSoundEmitter* emitter) {
  if (!emitter) return;
  if (emitter->states_.Has(TKRTSoundPlayingMode::spmPlaying)) {
    ReleaseChannel(emitter);
    RemoveFrom(playing_, emitter);
  } else {
    RemoveFrom(waiting_, emitter);
  }
  DetachEmitter(emitter);
}

void TKRTSoundManager::MuteEmitter(TKRTBSoundEmitter* emitter, bool mute) {
  TKRTSoundPlayingModes& states = emitter->states_;
  if (mute) {
    if (states.Has(TKRTSoundPlayingMode::spmMute)) return;
    states.Include(TKRTSoundPlayingMode::spmMute);
    // A muted sound gives up its channel but its position keeps running, so others can use the
    // channel meanwhile.
    if (states.Has(TKRTSoundPlayingMode::spmPlaying))
      MoveToWaiting(emitter);
    else
      AdvanceVirtualPosition(emitter);
    return;
  }
  if (!states.Has(TKRTSoundPlayingMode::spmMute)) return;
  // The time spent muted counts as played.
  AdvanceVirtualPosition(emitter);
  TKRTSoundVolumeGroup group;
  bool groupMuted = SampleGroup(emitter, group) && HasGroupState(group, TKRTSoundPlayingMode::spmMute);
  // The emitter's own mute and its group's mute are separate reasons, and the state goes only when
  // neither holds. The emitter then stays in the waiting list until a pass gives it a channel.
  if (!emitter->mute_ && !groupMuted) states.Exclude(TKRTSoundPlayingMode::spmMute);
}

void TKRTSoundManager::PauseEmitter(TKRTBSoundEmitter* emitter, bool pause) {
  TKRTSoundPlayingModes& states = emitter->states_;
  if (pause) {
    if (states.Has(TKRTSoundPlayingMode::spmPause)) return;
    if (states.Has(TKRTSoundPlayingMode::spmPlaying))
      MoveToWaiting(emitter);
    else
      AdvanceVirtualPosition(emitter);
    // Set after the position was brought up to date, because AdvanceVirtualPosition adds no time
    // once spmPause is present.
    states.Include(TKRTSoundPlayingMode::spmPause);
    return;
  }
  if (!states.Has(TKRTSoundPlayingMode::spmPause)) return;
  TKRTSoundVolumeGroup group;
  bool groupPaused = SampleGroup(emitter, group) && HasGroupState(group, TKRTSoundPlayingMode::spmPause);
  if (!emitter->pause_ && !groupPaused) states.Exclude(TKRTSoundPlayingMode::spmPause);
  // A paused sound resumes where it stopped.
  emitter->lastPositionTime_ = currentTime_;
}

void TKRTSoundManager::StopAllEmitters() {
  // The lists are taken over before any handler runs, so a handler that starts or stops a sound
  // changes the emptied members and not the vectors being walked.
  std::vector<TKRTBSoundEmitter*> playing = std::move(playing_), waiting = std::move(waiting_);
  playing_.clear();
  waiting_.clear();
  for (size_t i = playing.size(); i-- > 0;) {
    ReleaseChannel(playing[i]);
    DetachEmitter(playing[i]);
  }
  for (size_t i = waiting.size(); i-- > 0;) DetachEmitter(waiting[i]);
}

// ---------------------------------------------------------------------------
// Listener

TVec4f TKRTSoundManager::ListenerPosition() const {
  // Without a listener the scene origin stands in, so radius and distance tests still work.
  return listener_ ? listener_->AbsolutePosition() : TVec4f{0, 0, 0, 1};
}

void TKRTSoundManager::GetListenerFrame(TVec4f& position, TVec4f& velocity, TVec4f& forward, TVec4f& up) {
  // Velocity is reported as zero in every case, whether or not the listener moves.
  velocity = {0, 0, 0, 0};
  if (!listener_) {
    position = {0, 0, 0, 1};
    forward = {0, 0, 1, 0};
    up = {0, 1, 0, 0};
    return;
  }
  position = listener_->AbsolutePosition();
  lastListenerPosition_ = position;
  auto* camera = dynamic_cast<TKRTCamera*>(listener_);
  // A camera with a target looks at it, so forward comes from the view direction and up is rebuilt
  // at right angles. Forward (0,0,1) with camera up (0,1,0) gives right (-1,0,0) and up (0,1,0)
  // again.
  if (camera && camera->TargetObject()) {
    camera->GetViewDirection(forward);
    TVec3f f = forward.xyz();
    TVec3f cameraUp = camera->Up().GetAsAffine();
    TVec3f right = Vec3fCross(f, cameraUp);
    // Looking along the up vector makes the cross product vanish. The Z axis replaces forward
    // then, and the X axis steps in when up itself lies along Z.
    if (Vec3fLength(right) < 1e-5f) right = Vec3fCross(TVec3f{0, 0, 1}, cameraUp);
    if (Vec3fLength(right) < 1e-5f) right = Vec3fCross(TVec3f{1, 0, 0}, cameraUp);
    up = Vec4fFromVec3f(Vec3fNormalize(Vec3fCross(right, f)), 0);
    return;
  }
  listener_->GetAbsoluteDirection(forward);
  listener_->GetAbsoluteUp(up);
}

// ---------------------------------------------------------------------------
// The scheduling pass

void TKRTSoundManager::ProgressSound(const TKRTProgressTimes& times) {
  if (!active_) return;
  updateCountdown_ -= float(times.DeltaTime);
  if (updateCountdown_ >= 0) return;
  // Restarts from the full interval, dropping any overshoot. At 10 passes per second and frames of
  // 0.03 s, the fourth frame runs the pass, with 0.12 s as the elapsed time if passes keep that
  // rhythm.
  updateCountdown_ = 1.0f / updateFrequency_;
  updateElapsed_ = float(times.NewTime - currentTime_);
  // Updated before the pass, since the emitters measure and stamp their positions against it.
  currentTime_ = float(times.NewTime);
  UpdateEmitters();
}

float TKRTSoundManager::SquaredListenerDistance(TKRTBSoundEmitter* emitter) const {
  TKRTBaseSceneObject* origin = emitter->Origin();
  // An emitter without an origin counts as being at the listener, so it can become the nearest of
  // its group.
  if (!origin) return 0;
  return Vec3fSqrLengthXYZ(Vec4fSub(origin->AbsolutePosition(), ListenerPosition()));
}

void TKRTSoundManager::UpdateEmitters() {
  // Playing emitters go first, so channels they give up can be claimed by waiting ones in the same
  // pass. The nearest emitters and the volumes follow once both lists have settled.
  for (size_t i = playing_.size(); i-- > 0;)
    if (i < playing_.size()) UpdatePlayingEmitter(i);
  for (size_t i = waiting_.size(); i-- > 0;)
    if (i < waiting_.size()) UpdateWaitingEmitter(i, updateElapsed_);
  for (size_t g = soundGroups_.size(); g-- > 0;) {
    TKRTSoundGroupSetting& setting = soundGroups_[g];
    setting.Nearest = nullptr;
    if (!setting.Enabled) continue;
    float nearest = 3.4e38f;
    for (size_t i = playing_.size(); i-- > 0;) {
      TKRTBSoundEmitter* e = playing_[i];
      if (e->Source().SoundGroup != int32_t(g)) continue;
      float d = SquaredListenerDistance(e);
      // Strictly less, so of equally near emitters the one latest in the playing list wins.
      if (d < nearest) {
        nearest = d;
        setting.Nearest = e;
      }
    }
  }
  for (size_t i = playing_.size(); i-- > 0;)
    if (i < playing_.size()) ApplyPriorVolume(playing_[i]);
}

void TKRTSoundManager::ApplyPriorVolume(TKRTBSoundEmitter* emitter) {
  float factor = 1.0f;
  int32_t g = emitter->Source().SoundGroup;
  if (g >= 0 && size_t(g) < soundGroups_.size()) {
    const TKRTSoundGroupSetting& setting = soundGroups_[size_t(g)];
    if (setting.Enabled && setting.Nearest) {
      float n = SquaredListenerDistance(setting.Nearest), d = SquaredListenerDistance(emitter);
      // Farther members of an enabled group are damped relative to the nearest one. With distances
      // 2 and 4 the squares are 4 and 16, so Power 1 gives 0.25 and Power 0.5 gives 0.5. The n < d
      // test leaves the nearest at 1 and rules out a zero divisor.
      if (n < d) factor = float(std::pow(double(n) / double(d), double(setting.Power)));
    }
  }
  emitter->priorVolumeFactor_ = factor;
  UpdateEmitterChannel(emitter);
}

void TKRTSoundManager::UpdatePlayingEmitter(size_t index) {
  TKRTBSoundEmitter* e = playing_[index];
  e->UpdateFade(updateElapsed_);
  if (!e->playing_) return;  // a fade-out ended and stopped it
  TKRTSoundSource& source = e->Source();
  if (e->IsInVolumeRadius(ListenerPosition())) {
    if (source.Changes.Has(TKRTSoundSourceChange::sscSample)) {
      // A new sample starts from the beginning, so MoveToWaiting is not used here: it would keep
      // the old sample's position. The waiting loop of the same pass can then begin the new sound.
      e->samplePosition_ = 0;
      e->lastPositionTime_ = currentTime_;
      ReleaseChannel(e);
      RemoveFrom(playing_, e);
      waiting_.push_back(e);
      source.Changes.Exclude(TKRTSoundSourceChange::sscSample);
    } else if (source.Changes.Has(TKRTSoundSourceChange::sscStatus)) {
      source.Changes.Exclude(TKRTSoundSourceChange::sscStatus);
      StartChannel(e);
    }
    return;
  }
  // Out of range the sound either goes on silently, to be heard further along when the listener
  // returns, or ends for good.
  if (!source.KillSndOutOfRad)
    MoveToWaiting(e);
  else
    StopEmitter(e);
}

void TKRTSoundManager::AdvanceVirtualPosition(TKRTBSoundEmitter* emitter) {
  if (emitter->states_.Has(TKRTSoundPlayingMode::spmPause)) {
    // Moving the stamp without the position makes the paused time vanish from later calculations.
    emitter->lastPositionTime_ = currentTime_;
    return;
  }
  TKRTSoundSample* sample = emitter->Source().GetSample();
  if (!sample || !IsSampleLoaded(sample->DataSample())) return;
  // A source frequency of 100 or more overrides the sample's own. The position counts in sample
  // steps: 0.5 s at 44100 adds 22050.
  int32_t frequency =
      emitter->Source().Frequency() >= 100 ? emitter->Source().Frequency() : sample->DataSample()->Sampling.Frequency;
  emitter->samplePosition_ = int32_t(
      std::nearbyint((double(currentTime_) - emitter->lastPositionTime_) * frequency + emitter->samplePosition_));
  emitter->lastPositionTime_ = currentTime_;
}

void TKRTSoundManager::UpdateWaitingEmitter(size_t index, float elapsed) {
  TKRTBSoundEmitter* e = waiting_[index];
  e->UpdateFade(elapsed);
  if (!e->playing_) return;
  TKRTSoundSample* sample = e->Source().GetSample();
  // A muted or paused emitter stays here untouched by scheduling, apart from its fade.
  if (!e->states_.Empty() || !sample) return;
  if (!IsSampleLoaded(sample->DataSample())) LoadSampleData(sample);
  if (!e->IsInVolumeRadius(ListenerPosition())) {
    if (e->Source().KillSndOutOfRad) StopEmitter(e);
    return;
  }
  int32_t length = GetSampleLength(e);
  AdvanceVirtualPosition(e);
  // The sound ran past its end while unheard. One without loops is over; a looping one wraps, so
  // position 2500 in a length of 1000 becomes 500. A zero length skips the modulo, which would
  // divide by zero.
  if (length < e->samplePosition_) {
    if (e->Source().NbLoops() <= 1) {
      StopEmitter(e);
      return;
    }
    if (length != 0) e->samplePosition_ %= length;
  }
  if (int32_t(playing_.size()) >= maxChannels_) {
    int32_t priority = e->Source().Priority();
    // Priority 0 never displaces another emitter; it waits for a free channel.
    if (priority == 0) return;
    TKRTBSoundEmitter* victim = nullptr;
    // Takes the first lower priority found from the end, not the lowest. With 1, 5, 2 playing, a
    // newcomer of 3 displaces the 2; equal priorities are left alone.
    for (size_t i = playing_.size(); i-- > 0;) {
      if (playing_[i]->Source().Priority() < priority) {
        victim = playing_[i];
        break;
      }
    }
    if (!victim) return;
    // The victim joins the end of the waiting list, which the backward walk has already passed, so
    // it competes again in a later pass.
    MoveToWaiting(victim);
  }
  BeginPlaying(e);
}

void TKRTSoundManager::BeginPlaying(TKRTBSoundEmitter* emitter) {
  TKRTSoundSample* sample = emitter->Source().GetSample();
  if (!sample) return;
  // The caller already tried to load the data, so its absence here means the sound cannot be
  // played and it is ended.
  if (!IsSampleLoaded(sample->DataSample())) {
    StopEmitter(emitter);
    return;
  }
  TKRTSoundVolumeGroup group = sample->VolumeGroup;
  if (HasGroupState(group, TKRTSoundPlayingMode::spmPause)) PauseEmitter(emitter, true);
  if (HasGroupState(group, TKRTSoundPlayingMode::spmMute)) MuteEmitter(emitter, true);
  if (emitter->states_.Has(TKRTSoundPlayingMode::spmMute) || emitter->states_.Has(TKRTSoundPlayingMode::spmPause))
    return;
  AllocateChannel(emitter);
  // The state doubles as the result of AllocateChannel: still unset means no channel, and
  // StopEmitter then looks in the waiting list, where the emitter still is.
  if (!emitter->states_.Has(TKRTSoundPlayingMode::spmPlaying)) {
    StopEmitter(emitter);
    return;
  }
  if (int32_t offset = emitter->Source().RandomOffset(); offset > 0) {
    // A uniform start in [0, n): n is the given share of the sound's length.
    auto n = int64_t(std::nearbyint(double(GetSampleLength(emitter)) * offset / 100.0));
    // With a length of 44100 and an offset of 50, n is 22050 and the start lies in 0 to 22049. The
    // n > 0 test protects the distribution, whose upper bound must not be below its lower one.
    emitter->samplePosition_ = n > 0 ? int32_t(std::uniform_int_distribution<int64_t>(0, n - 1)(random_)) : 0;
  }
  RemoveFrom(waiting_, emitter);
  playing_.push_back(emitter);
  SetChannelPosition(emitter, emitter->samplePosition_);
  // Drops changes made while waiting; a leftover sample change would send the emitter back to the
  // waiting list at the next pass and restart it.
  emitter->Source().Changes.Clear();
  StartChannel(emitter);
}

}  // namespace engine
