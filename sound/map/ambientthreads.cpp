/*
 * Plays background sounds through emitters on the camera. A thread holds a list of sounds and
 * drives at most one emitter through it: Progress counts down delays, passes changed settings on,
 * adjusts the volume to the camera's height and moves on when a sound has ended. A sound's setters
 * only mark Changes, which the thread picks up while it plays. The collection owns the threads,
 * progresses them and gives them library and camera; a deleted thread may first fade out in a
 * second list. Threads are stored as streams or trees, and both ways of reading end in AfterRead.
 */
#include "sound/map/ambientthreads.h"

#include <algorithm>
#include <cmath>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "project/camera/camera.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/sceneobject.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXSoundItem, TXSoundCollection

void TXSoundItem::SetSoundName(const std::string& name) {
  if (name == soundName_) return;
  soundName_ = name;
  Changes.Include(TKRTSoundSourceChange::sscSample);
}

void TXSoundItem::SetDelay(float value) {
  // Values come from map files and scripts: NaN and infinities count as 0.
  value = std::isfinite(value) ? std::max(value, 0.0f) : 0.0f;
  if (value == delay_) return;
  delay_ = value;
  // The delay counts as a status change because SetLoops uses it to decide whether the output
  // loops the sound, and Progress calls SetLoops after a change.
  Changes.Include(TKRTSoundSourceChange::sscStatus);
}

void TXSoundItem::SetVolume(float value) {
  if (!std::isfinite(value)) value = 0;
  if (value == volume_) return;
  volume_ = value;
  Changes.Include(TKRTSoundSourceChange::sscStatus);
}

void TXSoundItem::SetFrequency(int32_t value) {
  if (value == frequency_) return;
  frequency_ = value;
  Changes.Include(TKRTSoundSourceChange::sscStatus);
}

void TXSoundItem::Assign(const TXSoundItem& other) {
  SetSoundName(other.soundName_);
  SetDelay(other.delay_);
  SetVolume(other.volume_);
  SetFrequency(other.frequency_);
}

TXSoundItem* TXSoundCollection::GetItem(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

int TXSoundCollection::IndexOf(const TXSoundItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == item) return i;
  return -1;
}

TXSoundItem* TXSoundCollection::FindByName(std::string_view name) const {
  for (const auto& item : items_)
    if (SameText(item->SoundName(), name)) return item.get();
  return nullptr;
}

TXSoundItem* TXSoundCollection::AddSound(const std::string& name) {
  items_.push_back(std::make_unique<TXSoundItem>());
  TXSoundItem* item = items_.back().get();
  // Created with its name: no change is marked.
  item->SetSoundName(name);
  item->Changes.Clear();
  if (OnItemAdded) OnItemAdded(item);
  return item;
}

void TXSoundCollection::Delete(int index) {
  TXSoundItem* item = GetItem(index);
  if (!item) return;
  // The handler runs while the item is still in the list, because SoundRemoving needs its index to
  // find the sound that follows.
  if (OnItemRemoving) OnItemRemoving(item);
  items_.erase(items_.begin() + IndexOf(item));
}

void TXSoundCollection::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

// ---------------------------------------------------------------------------
// The height band

double AmbientBandTarget(float h, float low, float high) {
  // Written so that a NaN anywhere (a damaged map's band) gives 0 too.
  if (!(h > low && h < high) || !std::isfinite(low) || !std::isfinite(high)) return 0;
  // Three standard deviations to each side of the middle.
  double g = (2.0 * h - low - high) * 3.0 / (double(high) - low);
  // t is the bell's height at the band's edges; subtracting it and dividing by 1 - t makes the
  // result run from 0 at the edges to 1 in the middle. In a band from 100 to 200, height 150 gives
  // g = 0 and the result 1, height 175 gives g = 1.5 and about 0.32.
  double m = std::exp(-g * g / 2), t = std::exp(-4.5);
  return std::clamp((m - t) / (1 - t), 0.0, 1.0);
}

uint8_t StepBandVolume(uint8_t volume, double target, double seconds) {
  // Seconds serves as the fraction of the gap to close, and the decimals are dropped: from 0
  // towards 255 in steps of 0.05 s the volume goes 12, 24 and so on. A step of 2 s overshoots to
  // 510, which the clamp below brings back to 255.
  const double next = std::trunc(volume + (target * 255 - volume) * seconds);
  // A NaN step keeps the volume: no NaN reaches the byte.
  if (std::isnan(next)) return volume;
  return uint8_t(std::clamp(next, 0.0, 255.0));
}

// ---------------------------------------------------------------------------
// TXAmbientThreadItem

TXAmbientThreadItem::TXAmbientThreadItem(TXAmbientThreadCollection* collection) : collection_(collection) {
  sounds_.OnItemRemoving = [this](TXSoundItem* item) { SoundRemoving(item); };
  sounds_.OnItemAdded = [this](TXSoundItem* item) { SoundAdded(item); };
  if (collection_) collection_->threads_.push_back(this);
}

TXAmbientThreadItem::~TXAmbientThreadItem() {
  FreeEmitter();
  // Both handlers go before the list is emptied, otherwise SoundRemoving would keep choosing new
  // active sounds in a thread that is being destroyed.
  sounds_.OnItemRemoving = nullptr;
  sounds_.OnItemAdded = nullptr;
  activeSound_ = nullptr;
  sounds_.Clear();
  // While clearing_ is set the collection is walking its lists or has already taken the thread
  // out, so the lists must not be touched here.
  if (collection_ && !collection_->clearing_) {
    for (auto* list : {&collection_->threads_, &collection_->fading_})
      list->erase(std::remove(list->begin(), list->end(), this), list->end());
  }
}

void TXAmbientThreadItem::FreeEmitter() {
  if (!emitter_) return;
  TKRTBSoundEmitter* emitter = emitter_;
  // Cleared before the deletion, so that nothing running during it reaches the dying emitter
  // through this thread. An emitter that belongs to a collection is deleted through that
  // collection.
  emitter_ = nullptr;
  if (TKRTCollection* behaviours = emitter->Collection())
    behaviours->Delete(emitter->GetIndex());
  else
    delete emitter;
}

void TXAmbientThreadItem::SetMute(bool value) {
  mute_ = value;
  if (emitter_) emitter_->SetMute(value);
}

void TXAmbientThreadItem::SetPause(bool value) {
  pause_ = value;
  if (emitter_) emitter_->SetPause(value);
}

void TXAmbientThreadItem::SetPriority(int32_t value) {
  priority_ = value;
  if (emitter_) emitter_->Source().SetPriority(value);
}

void TXAmbientThreadItem::SetLoops(bool value) {
  loops_ = value;
  if (!emitter_) return;
  // A single sound without delay loops inside the output; everything else
  // plays each sound once.
  bool loopInOutput = sounds_.Count() < 2 && activeSound_ && loops_ && activeSound_->Delay() < 0.005f;
  emitter_->Source().SetNbLoops(loopInOutput ? 2 : 1);
}

void TXAmbientThreadItem::SetRangeUse(bool value) {
  if (value == rangeUse_) return;
  rangeUse_ = value;
  // With the band on, the thread starts silent and Progress raises it towards the target for the
  // height. With it off nothing steps the volume any more, so it has to be full.
  RangeVolume = value ? 0 : 255;
  if (emitter_) emitter_->ScaleVolume = RangeVolume;
}

int32_t TXAmbientThreadItem::GetActiveSoundIndex() const { return activeSound_ ? sounds_.IndexOf(activeSound_) : -1; }

std::string TXAmbientThreadItem::GetActiveSoundName() const {
  return activeSound_ ? activeSound_->SoundName() : std::string();
}

void TXAmbientThreadItem::SetActiveSound(TXSoundItem* sound) {
  if (sound == activeSound_) return;
  if (sound && sounds_.IndexOf(sound) < 0) return;
  activeSound_ = sound;
  ApplyActiveSound();
}

void TXAmbientThreadItem::SetActiveSoundIndex(int32_t index) { SetActiveSound(sounds_.GetItem(index)); }

void TXAmbientThreadItem::ResetCurrentDelay() {
  // Leaves a tiny positive rest instead of 0: the next Progress then still takes its delay branch
  // and starts this sound. With 0 it would find the emitter silent, take the sound as ended and
  // move on.
  if (activeSound_ && playing_ && delayLeft_ > 0) delayLeft_ = 0.0001;
}

void TXAmbientThreadItem::RecreateEmitter() {
  FreeEmitter();
  if (!collection_ || !collection_->camera_) return;
  emitter_ = AddSoundEmitter(*collection_->camera_);
  emitter_->Source().SetSoundLibrary(collection_->library_);
  ApplyActiveSound();
}

void TXAmbientThreadItem::ApplySoundLibrary() {
  if (emitter_ && collection_) emitter_->Source().SetSoundLibrary(collection_->library_);
}

void TXAmbientThreadItem::ApplyActiveSound() {
  // Does nothing unless the thread plays and no delay is pending, so callers can use it after a
  // change without testing the state themselves.
  if (!emitter_ || !activeSound_ || !playing_ || delayLeft_ > 0) return;
  emitter_->ScaleVolume = RangeVolume;
  TKRTSoundSource& source = emitter_->Source();
  source.SetSoundName(activeSound_->SoundName());
  source.SetFrequency(activeSound_->Frequency());
  source.SetPriority(priority_);
  source.SetVolume(activeSound_->Volume());
  emitter_->SetPlaying(true, pendingFade_, pendingFadeTime_);
  emitter_->SetMute(mute_);
  emitter_->SetPause(pause_);
  // The fade is used up by this start, so the sounds that follow begin without one.
  pendingFade_ = false;
  pendingFadeTime_ = 0;
  SetLoops(loops_);
  activeSound_->Changes.Clear();
}

void TXAmbientThreadItem::SetPlaying(bool playing, bool fade, float fadeTime) {
  if (playing == playing_) return;
  delayLeft_ = -1;
  pendingFade_ = false;
  pendingFadeTime_ = 0;
  playing_ = playing;
  if (fadeTime <= 0) {
    fade = false;
    fadeTime = 0;
  }
  if (playing) {
    if (!activeSound_) activeSound_ = sounds_.GetItem(0);
    if (activeSound_ && activeSound_->Delay() > 0) delayLeft_ = activeSound_->Delay();
    pendingFade_ = fade;
    pendingFadeTime_ = fadeTime;
  }
  // A stop reaches the emitter at once. A start with a pending delay leaves it alone: Progress
  // calls ApplyActiveSound when the delay has run out, and the fade waits in pendingFade_ until
  // then.
  if (emitter_ && (!playing || delayLeft_ <= 0)) emitter_->SetPlaying(playing, fade, fadeTime);
  if (!playing) {
    // A stopped thread starts with the next sound next time.
    SetActiveSoundIndex(GetActiveSoundIndex() + 1);
    // Behind the last sound the index finds nothing and the first one is next: of three sounds,
    // index 2 asks for 3 and ends at 0.
    if (!activeSound_) activeSound_ = sounds_.GetItem(0);
  }
  ApplyActiveSound();
}

void TXAmbientThreadItem::Progress(double seconds) {
  if (!playing_ || !activeSound_) return;
  // While a delay runs nothing else is done, so the band volume stands still too. Time beyond its
  // end is dropped: with 0.02 s left, a step of 0.05 s starts the sound from its beginning, not
  // 0.03 s into it.
  if (delayLeft_ > 0) {
    delayLeft_ -= seconds;
    if (delayLeft_ <= 0) {
      delayLeft_ = -1;
      ApplyActiveSound();
    }
    return;
  }
  // Without a source for the camera's height the volume stays where it is instead of following
  // height 0.
  if (rangeUse_ && collection_ && (collection_->Project() || collection_->CameraHeightSource))
    RangeVolume =
        StepBandVolume(RangeVolume, AmbientBandTarget(collection_->CameraHeight(), RangeLow, RangeHigh), seconds);
  if (!emitter_) return;
  if (emitter_->Playing()) {
    if (!activeSound_->Changes.Empty()) {
      if (activeSound_->Changes.Has(TKRTSoundSourceChange::sscSample)) {
        // A new name needs a restart: the emitter stops, takes the name, and ApplyActiveSound
        // starts it with the sound's settings. Volume and frequency alone are changed while it
        // goes on playing.
        emitter_->SetPlaying(false);
        emitter_->Source().SetSoundName(activeSound_->SoundName());
        ApplyActiveSound();
      } else {
        emitter_->Source().SetVolume(activeSound_->Volume());
        emitter_->Source().SetFrequency(activeSound_->Frequency());
      }
      activeSound_->Changes.Clear();
      SetLoops(loops_);
    }
    emitter_->ScaleVolume = RangeVolume;
    return;
  }
  // Its sound ended.
  if (!loops_) {
    // Without loops one start plays one sound; SetPlaying then makes the next one active for the
    // next start.
    SetPlaying(false);
    return;
  }
  // The next sound (the first after the last) waits out its delay: the
  // delay is pending before it becomes active, so that it does not start
  // at once and again when the delay has passed.
  int32_t next = GetActiveSoundIndex() + 1;
  if (next >= sounds_.Count()) next = 0;
  const TXSoundItem* nextSound = sounds_.GetItem(next);
  delayLeft_ = nextSound && nextSound->Delay() > 0 ? nextSound->Delay() : -1;
  // Cleared so that SetActiveSound sees a change even when next is the same sound. A single sound
  // with a delay of 3 s gets next = 0 and delayLeft_ = 3 when it ends, and starts again once those
  // 3 s have passed.
  activeSound_ = nullptr;
  SetActiveSoundIndex(next);
  ApplyActiveSound();
}

void TXAmbientThreadItem::SoundRemoving(TXSoundItem* sound) {
  if (collection_ && collection_->clearing_) return;
  if (sound == activeSound_) {
    if (emitter_) emitter_->SetPlaying(false);
    int32_t next = -1;
    // The removed sound is still counted, so more than one means that another remains. Removing
    // the active sound at index 2 of three selects 0 with loops and none without; removing index 1
    // selects 2, which moves down to 1 after the erase.
    if (sounds_.Count() > 1) {
      next = sounds_.IndexOf(sound) + 1;
      if (next >= sounds_.Count()) next = loops_ ? 0 : -1;
    }
    activeSound_ = nullptr;
    SetActiveSoundIndex(next);
  }
  // Two sounds here means one after the removal, and the output can loop that one itself. SetLoops
  // cannot decide this, as it would still count both.
  if (sounds_.Count() == 2 && emitter_ && loops_ && activeSound_ && activeSound_->Delay() < 0.005f)
    emitter_->Source().SetNbLoops(2);
}

void TXAmbientThreadItem::SoundAdded(TXSoundItem*) {
  // A second sound ends looping in the output: at a count of 2 SetLoops asks for a single play, so
  // that Progress gets to move on.
  SetLoops(loops_);
  if (sounds_.Count() == 1) SetActiveSoundIndex(0);
}

// --- Records

void TXAmbientThreadItem::WriteToStream(TStream& stream) const {
  // Order and width of these values are the record format. ReadFromStream reads them in the same
  // sequence, and the minimum sizes of 16 bytes per sound and 31 per thread are derived from them.
  stream.WriteValue<int32_t>(sounds_.Count());
  for (int i = 0; i < sounds_.Count(); ++i) {
    const TXSoundItem* s = sounds_.GetItem(i);
    StreamWriteString(&stream, s->SoundName());
    stream.WriteValue<float>(s->Delay());
    stream.WriteValue<float>(s->Volume());
    stream.WriteValue<int32_t>(s->Frequency());
  }
  stream.WriteValue<int32_t>(GetActiveSoundIndex());
  StreamWriteString(&stream, ThreadName);
  for (bool b : {mute_, pause_}) stream.WriteValue<uint8_t>(b);
  stream.WriteValue<int32_t>(priority_);
  for (bool b : {loops_, playing_, DeferredDestroying}) stream.WriteValue<uint8_t>(b);
  stream.WriteValue<float>(RangeLow);
  stream.WriteValue<float>(RangeHigh);
  stream.WriteValue<uint8_t>(rangeUse_);
  stream.WriteValue<uint8_t>(RangeVolume);
}

namespace {

// The smallest sound record: an empty name (4), delay, volume, frequency.
constexpr int64_t MinSoundRecordBytes = 16;

}  // namespace

void TXAmbientThreadItem::ReadFromStream(TStream& stream) {
  const int32_t count = stream.ReadValue<int32_t>();
  // Checked before the list is touched: 1000 sounds need at least 16000 bytes. When this throws,
  // the thread still has its old sounds.
  if (count < 0 || int64_t(count) * MinSoundRecordBytes > stream.Remaining())
    throw EReadError("An ambient thread announces " + std::to_string(count) + " sounds that its record cannot hold");
  activeSound_ = nullptr;
  // Unhooked while the old sounds go, so that SoundRemoving does not make one after another active
  // and start it.
  sounds_.OnItemRemoving = nullptr;
  sounds_.Clear();
  for (int32_t i = 0; i < count; ++i) {
    TXSoundItem* s = sounds_.AddSound(StreamReadString(&stream));
    s->SetDelay(stream.ReadValue<float>());
    s->SetVolume(stream.ReadValue<float>());
    s->SetFrequency(stream.ReadValue<int32_t>());
    s->Changes.Clear();
  }
  sounds_.OnItemRemoving = [this](TXSoundItem* item) { SoundRemoving(item); };
  if (collection_ && collection_->library_) {
    for (int i = sounds_.Count() - 1; i >= 0; --i)
      if (TKRTSoundSample* sample = collection_->library_->Samples().FindSample(sounds_.GetItem(i)->SoundName()))
        sample->Requested = true;
  }
  const int32_t active = stream.ReadValue<int32_t>();
  ThreadName = StreamReadString(&stream);
  mute_ = stream.ReadValue<uint8_t>() != 0;
  pause_ = stream.ReadValue<uint8_t>() != 0;
  priority_ = stream.ReadValue<int32_t>();
  loops_ = stream.ReadValue<uint8_t>() != 0;
  playing_ = stream.ReadValue<uint8_t>() != 0;
  DeferredDestroying = stream.ReadValue<uint8_t>() != 0;
  RangeLow = stream.ReadValue<float>();
  RangeHigh = stream.ReadValue<float>();
  rangeUse_ = stream.ReadValue<uint8_t>() != 0;
  RangeVolume = stream.ReadValue<uint8_t>();
  AfterRead(active);
}

void TXAmbientThreadItem::AfterRead(int32_t activeIndex) {
  pendingFade_ = true;
  pendingFadeTime_ = 2.0f;
  // For a stored playing thread with an active sound this starts the sound
  // at once with a 2-second fade-in.
  activeSound_ = nullptr;
  SetActiveSoundIndex(activeIndex);
  SetMute(mute_);
  SetPause(pause_);
  SetPriority(priority_);
  SetLoops(loops_);
  const bool stored = playing_;
  // SetPlaying returns at once when the state does not change, so playing_ is first turned to the
  // opposite to make it run.
  playing_ = !stored;
  SetPlaying(stored);
}

void TXAmbientThreadItem::WriteToTree(TKRTParserStruct& node) const {
  TKRTParserStruct* sounds = node.ForcePath("SoundCollection");
  for (int i = 0; i < sounds_.Count(); ++i) {
    const TXSoundItem* s = sounds_.GetItem(i);
    TKRTParserStruct* child = sounds->ForcePath(std::to_string(i));
    child->WriteString("SoundName", s->SoundName());
    child->WriteSingle("Delay", s->Delay());
    child->WriteSingle("Volume", s->Volume());
    child->WriteInteger("Frequency", s->Frequency());
  }
  node.WriteString("ThreadName", ThreadName);
  node.WriteBoolean("Mute", mute_);
  node.WriteBoolean("Pause", pause_);
  node.WriteInteger("Priority", priority_);
  node.WriteBoolean("Loops", loops_);
  node.WriteBoolean("Playing", playing_);
  node.WriteBoolean("DeferredDestroying", DeferredDestroying);
  node.WriteSingle("RangeLow", RangeLow);
  node.WriteSingle("RangeHigh", RangeHigh);
  node.WriteBoolean("RangeUse", rangeUse_);
  node.WriteInteger("RangeVolume", RangeVolume);
  node.WriteInteger("ActiveSoundIndex", GetActiveSoundIndex());
}

void TXAmbientThreadItem::ReadFromTree(const TKRTParserStruct& node) {
  activeSound_ = nullptr;
  sounds_.OnItemRemoving = nullptr;
  sounds_.Clear();
  if (const TKRTParserStruct* sounds = node.FindPath("SoundCollection")) {
    for (const TKRTParserStruct* child : sounds->Children()) {
      TXSoundItem* s = sounds_.AddSound(child->ReadString("SoundName", ""));
      s->SetDelay(child->ReadSingle("Delay", 0));
      s->SetVolume(child->ReadSingle("Volume", 0));
      s->SetFrequency(child->ReadInteger("Frequency", 0));
      s->Changes.Clear();
    }
  }
  sounds_.OnItemRemoving = [this](TXSoundItem* item) { SoundRemoving(item); };
  ThreadName = node.ReadString("ThreadName", "");
  mute_ = node.ReadBoolean("Mute", false);
  pause_ = node.ReadBoolean("Pause", false);
  priority_ = node.ReadInteger("Priority", 0);
  loops_ = node.ReadBoolean("Loops", false);
  playing_ = node.ReadBoolean("Playing", false);
  DeferredDestroying = node.ReadBoolean("DeferredDestroying", false);
  RangeLow = node.ReadSingle("RangeLow", 0);
  RangeHigh = node.ReadSingle("RangeHigh", 0);
  rangeUse_ = node.ReadBoolean("RangeUse", false);
  RangeVolume = node.ReadByte("RangeVolume", 0);
  AfterRead(node.ReadInteger("ActiveSoundIndex", -1));
}

// ---------------------------------------------------------------------------
// TXAmbientThreadCollection

TXAmbientThreadCollection::~TXAmbientThreadCollection() {
  // Keeps each thread's destructor from erasing entries in the lists that these loops are walking.
  clearing_ = true;
  for (TXAmbientThreadItem* thread : threads_) delete thread;
  for (TXAmbientThreadItem* thread : fading_) delete thread;
  threads_.clear();
  fading_.clear();
}

TXAmbientThreadItem* TXAmbientThreadCollection::AddThread(const std::string& name) {
  auto* thread = new TXAmbientThreadItem(this);
  thread->ThreadName = name.empty() ? "<noname>" : name;
  thread->RecreateEmitter();
  return thread;
}

TXAmbientThreadItem* TXAmbientThreadCollection::GetThread(int index) const {
  return index >= 0 && index < Count() ? threads_[size_t(index)] : nullptr;
}

TXAmbientThreadItem* TXAmbientThreadCollection::FindByName(std::string_view name) const {
  for (TXAmbientThreadItem* thread : threads_)
    if (SameText(thread->ThreadName, name)) return thread;
  return nullptr;
}

void TXAmbientThreadCollection::DeleteThread(int index) {
  TXAmbientThreadItem* thread = GetThread(index);
  if (!thread) return;
  threads_.erase(threads_.begin() + index);
  // A playing thread marked for deferred destruction is not deleted yet: it fades out over 5
  // seconds in fading_, where FindByName and GetThread do not look, and Progress deletes it once
  // its emitter has stopped.
  if (thread->DeferredDestroying && thread->playing_ && thread->emitter_) {
    thread->freeWhenStopped_ = true;
    thread->ThreadName = "@DDS";
    thread->SetPlaying(false, true, 5);
    if (TKRTSoundSample* sample = thread->emitter_->Source().GetSample()) sample->Requested = true;
    fading_.push_back(thread);
    return;
  }
  // The old value is put back afterwards, because Clear calls this method with the flag already
  // set.
  const bool clearing = clearing_;
  clearing_ = true;  // it has left the list already
  delete thread;
  clearing_ = clearing;
}

bool TXAmbientThreadCollection::PlaysOn(const TKRTBSoundEmitter* emitter) const {
  if (!emitter) return false;
  for (const auto* list : {&threads_, &fading_})
    for (const TXAmbientThreadItem* thread : *list)
      if (thread->emitter_ == emitter) return true;
  return false;
}

void TXAmbientThreadCollection::Clear() {
  clearing_ = true;
  // Goes backwards, so that each erase leaves the lower indices valid. Threads that fade out live
  // on in fading_ after this.
  for (int i = Count() - 1; i >= 0; --i) DeleteThread(i);
  clearing_ = false;
}

void TXAmbientThreadCollection::SetSoundLibrary(TKRTSoundLibrary* library) {
  if (library == library_) return;
  library_ = library;
  for (size_t i = threads_.size(); i-- > 0;) threads_[i]->ApplySoundLibrary();
}

void TXAmbientThreadCollection::ResolveLibrary() {
  // The pointer can outlast the library, so it is checked before use. The project's ambient
  // library then takes its place, as it does for a collection that has none yet.
  if (library_ && !SoundLibraryExists(library_)) library_ = nullptr;
  if (!library_ && Project())
    SetSoundLibrary(dynamic_cast<TKRTSoundLibrary*>(Project()->Resource().SoundLibraryAmbient()));
}

void TXAmbientThreadCollection::SetCamera(TKRTBaseSceneObject* camera) {
  if (camera == camera_) return;
  camera_ = camera;
  // The emitters sit on the camera, so the threads get new ones on the new camera, or none for
  // nullptr. Threads in fading_ keep theirs.
  for (size_t i = threads_.size(); i-- > 0;) threads_[i]->RecreateEmitter();
}

float TXAmbientThreadCollection::CameraHeight() const {
  if (CameraHeightSource) return CameraHeightSource();
  auto* camera = Project() ? dynamic_cast<TXCamera*>(Project()->Camera()) : nullptr;
  return camera ? camera->CurrentTrnHeight() : 0.0f;
}

void TXAmbientThreadCollection::Progress(double seconds) {
  ResolveLibrary();
  for (size_t i = threads_.size(); i-- > 0;)
    if (i < threads_.size()) threads_[i]->Progress(seconds);
  // Deleted threads fade out on their emitters, then go with them.
  for (size_t i = fading_.size(); i-- > 0;) {
    TXAmbientThreadItem* thread = fading_[i];
    // A fading thread that has lost its emitter has nothing left to fade and is deleted as well.
    if (!thread->emitter_ || !thread->emitter_->Playing()) {
      fading_.erase(fading_.begin() + i);
      const bool clearing = clearing_;
      clearing_ = true;
      delete thread;
      clearing_ = clearing;
    }
  }
}

void TXAmbientThreadCollection::WriteToStream(TStream& stream) {
  stream.WriteValue<int32_t>(Count());
  // Threads in fading_ are not written, as they already count as deleted.
  for (TXAmbientThreadItem* thread : threads_) thread->WriteToStream(stream);
}

void TXAmbientThreadCollection::ReadFromStream(TStream& stream) {
  Clear();
  // Done before the threads are read, since each one hands the library to its emitter and marks
  // its samples there.
  ResolveLibrary();
  const int32_t count = stream.ReadValue<int32_t>();
  // A thread record holds at least 4 + 4 + 4 + 2 + 4 + 3 + 8 + 2 bytes.
  if (count < 0 || int64_t(count) * 31 > stream.Remaining())
    throw EReadError("The ambient section announces " + std::to_string(count) + " threads that it cannot hold");
  // A record that throws leaves the threads read so far, itself included, in the collection.
  for (int32_t i = 0; i < count; ++i) AddThread("")->ReadFromStream(stream);
}

void TXAmbientThreadCollection::WriteToTree(TKRTParserStruct& node) const {
  for (int i = 0; i < Count(); ++i) threads_[size_t(i)]->WriteToTree(*node.ForcePath(std::to_string(i)));
}

void TXAmbientThreadCollection::ReadFromTree(const TKRTParserStruct& node) {
  Clear();
  ResolveLibrary();
  for (const TKRTParserStruct* child : node.Children()) AddThread("")->ReadFromTree(*child);
}

void TXAmbientThreadCollection::LoadFromFile(const std::string& fileName) {
  const std::string name = DataTreeFileName(fileName, "The ambient sound");
  if (name.empty() || !FileStreamExists(name)) return;
  TKRTParserEx document;
  // The old threads are cleared inside ReadFromTree, so a file that is missing, does not load or
  // has no section leaves them as they were. Sections after the first are ignored.
  if (document.LoadFromFile(name) && document.SectionCount() > 0) ReadFromTree(*document.GetSection(0));
}

}  // namespace engine
