// A player's update partition and its interval sections.
#include "project/players/updatepartition.h"

#include <algorithm>
#include <cmath>

#include "base/classes/typecast.h"
#include "content/properties/objectproperties.h"
#include "objects/gameobject.h"
#include "project/players/players.h"

namespace engine {

int32_t ProgressSectionKey(const TXGameObject* object) {
  const TXStateMachineProperty* sm = object->GetStateMachineProperty();
  if (!sm || !sm->Enabled) return 0;
  using enum TXStateMachineProgressOption;
  const bool scheduled =
      sm->StateMachineProgressOption == smpoAlways || (sm->StateMachineProgressOption == smpoActive && sm->Active);
  return scheduled ? sm->StateMachineInterval : 0;
}

namespace {

// Asked for every object added or removed: the class test keeps its answer
// per class.
TXProgressSection* SectionOf(const TXGameObject* object) {
  return CachedCast<TXProgressSection>(object->ProgressSection);
}

// The interval accumulator's growth for one frame.
float IntervalStep(const TKRTProgressTimes& times, double factor, int32_t interval) {
  return float(times.DeltaTime * 1000.0 * factor / interval);
}

}  // namespace

// ---------------------------------------------------------------------------
// TXProgressSection

TXProgressSection::~TXProgressSection() {
  if (!objects_.empty()) partition_->mayListWithoutSection_ = true;
  for (TXGameObject* object : objects_)
    if (object->ProgressSection == this) object->ProgressSection = nullptr;
}

TXGameObject* TXProgressSection::GetObjectAt(int32_t index) const {
  return index >= 0 && index < GetCount() ? objects_[size_t(index)] : nullptr;
}

void TXProgressSection::Add(TXGameObject* object) {
  if (TXProgressSection* former = SectionOf(object); former && former != this) {
    // Into a section of the same partition: no moment without a section.
    const bool within = former->partition_ == partition_;
    const bool removing = former->partition_->removingObject_;
    former->partition_->removingObject_ = removing || within;
    former->Remove(object);
    former->partition_->removingObject_ = removing;
  }
  // A section lists exactly the objects whose reference names it.
  if (object->ProgressSection != this) objects_.push_back(object);
  object->ProgressSection = this;
}

void TXProgressSection::Remove(TXGameObject* object) {
  if (object->ProgressSection != this) return;
  // Objects mostly leave newest first: the search runs from the back.
  const auto it = std::find(objects_.rbegin(), objects_.rend(), object);
  if (it == objects_.rend()) return;
  RemoveAt(int32_t(objects_.rend() - it) - 1);
}

void TXProgressSection::RemoveAt(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  TXGameObject* object = objects_[size_t(index)];
  if (object->ProgressSection == this) object->ProgressSection = nullptr;
  objects_.erase(objects_.begin() + index);
  if (!partition_->removingObject_) partition_->mayListWithoutSection_ = true;
}

void TXProgressSection::Clear() {
  for (int32_t i = GetCount() - 1; i >= 0; --i) RemoveAt(i);
}

void TXProgressSection::ProgressObject(TXGameObject* object) { object->ProgressFromSection(times_); }

void TXProgressSection::ProgressFrame(const TKRTProgressTimes& times, double factor) {
  if (interval_ <= 0) return;
  accumulator_ += IntervalStep(times, factor, interval_);
  times_.NewTime = times.NewTime;
  times_.DeltaTime += times.DeltaTime;
  if (!(accumulator_ > 1.0f) && cursor_ <= 0) return;

  if (cursor_ == 0 || cursor_ > GetCount()) cursor_ = GetCount();
  int32_t low = std::max(0, cursor_ - SliceSize);
  const float fraction = accumulator_ - std::trunc(accumulator_);

  // A state run may free objects (and so shrink this list) or move them:
  // every index is checked again before it is used.
  if (partition_->UpdateSection) {
    // Only the first section to get here re-sorts.
    partition_->UpdateSection = false;
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
      if (i >= GetCount()) continue;
      TXGameObject* object = objects_[size_t(i)];
      if (const int32_t key = ProgressSectionKey(object); key != interval_)
        partition_->GetOrCreateSection(key)->Add(object);
      ProgressObject(object);
    }
    low = 0;
  } else {
    for (int32_t i = cursor_ - 1; i >= low; --i)
      if (i < GetCount()) ProgressObject(objects_[size_t(i)]);
  }

  times_.DeltaTime = 0;
  accumulator_ = fraction;
  cursor_ = std::min(low, GetCount());
}

// ---------------------------------------------------------------------------
// TXProgressPartition

TXProgressPartition::~TXProgressPartition() { Clear(); }

TXGameObject* TXProgressPartition::GetGameObjectAt(int32_t index) const {
  return index >= 0 && index < GetGameObjectCount() ? objects_[size_t(index)] : nullptr;
}

int32_t TXProgressPartition::IndexOfGameObject(const TXGameObject* object) const {
  if (!object) return -1;
  // Every object in one of our sections is listed; while no section let go
  // of a listed object, no other object is.
  if (!mayListWithoutSection_) {
    const TXProgressSection* section = SectionOf(object);
    if (!section || section->Partition() != this) return -1;
  }
  // Each object is listed once; objects mostly leave newest first.
  const auto it = std::find(objects_.rbegin(), objects_.rend(), object);
  return it == objects_.rend() ? -1 : int32_t(objects_.rend() - it) - 1;
}

TXGameObject* TXProgressPartition::FindGameObjectByCustomName(const std::string& name) const {
  for (TXGameObject* object : objects_)
    if (SameText(object->GetCustomName(), name)) return object;
  return nullptr;
}

void TXProgressPartition::ReserveObjects(int32_t count) {
  if (count > 0) objects_.reserve(size_t(count));
}

int32_t TXProgressPartition::AddGameObject(TXGameObject* object) {
  if (!object) return -1;
  if (auto* other = CachedCast<TXPlayer>(object->GetGamePlayer()); other && other != player_)
    other->Partition().RemoveGameObject(object);
  // Asked before it is filed: a new object is then in none of our sections.
  const int32_t index = IndexOfGameObject(object);
  GetOrCreateSection(ProgressSectionKey(object))->Add(object);
  if (index >= 0) return index;
  objects_.push_back(object);
  return GetGameObjectCount() - 1;
}

void TXProgressPartition::RemoveGameObjectAt(int32_t index) {
  if (index < 0 || index >= GetGameObjectCount()) return;
  TXGameObject* object = objects_[size_t(index)];
  if (TXProgressSection* section = SectionOf(object)) {
    // It leaves the list with its section: no object is left without one.
    TXProgressPartition& owner = *section->Partition();
    const bool removing = owner.removingObject_;
    owner.removingObject_ = &owner == this || removing;
    section->Remove(object);
    owner.removingObject_ = removing;
  }
  object->ProgressSection = nullptr;
  objects_.erase(objects_.begin() + index);
}

void TXProgressPartition::RemoveGameObject(TXGameObject* object) { RemoveGameObjectAt(IndexOfGameObject(object)); }

TXProgressSection* TXProgressPartition::GetSectionAt(int32_t index) const {
  return index >= 0 && index < GetSectionCount() ? sections_[size_t(index)].get() : nullptr;
}

TXProgressSection* TXProgressPartition::FindSection(int32_t key) const {
  for (const auto& section : sections_)
    if (section->Interval() == key) return section.get();
  return nullptr;
}

TXProgressSection* TXProgressPartition::CreateSection(int32_t key) {
  sections_.push_back(std::make_unique<TXProgressSection>(this, key));
  return sections_.back().get();
}

TXProgressSection* TXProgressPartition::GetOrCreateSection(int32_t key) {
  TXProgressSection* section = FindSection(key);
  return section ? section : CreateSection(key);
}

void TXProgressPartition::DeleteSection(int32_t index) {
  if (index < 0 || index >= GetSectionCount()) return;
  std::unique_ptr<TXProgressSection> section = std::move(sections_[size_t(index)]);
  sections_.erase(sections_.begin() + index);
}

void TXProgressPartition::RemoveEmptySections() {
  for (int32_t i = GetSectionCount() - 1; i >= 0; --i)
    if (sections_[size_t(i)]->GetCount() == 0) DeleteSection(i);
}

void TXProgressPartition::Clear() {
  for (int32_t i = GetSectionCount() - 1; i >= 0; --i) DeleteSection(i);
  for (TXGameObject* object : objects_) object->ProgressSection = nullptr;
  objects_.clear();
  mayListWithoutSection_ = false;
}

void TXProgressPartition::ProgressFrame(const TKRTProgressTimes& times, double factor) {
  if (AutoClearSection) {
    if (AutoClearInterval <= 0) return;
    AutoClearAccumulator += IntervalStep(times, factor, AutoClearInterval);
    if (AutoClearAccumulator > 1.0f) {
      RemoveEmptySections();
      AutoClearAccumulator = 0;
    }
  }
  // Sections made while re-sorting are appended and wait for the next frame.
  for (int32_t i = GetSectionCount() - 1; i >= 0; --i)
    if (i < GetSectionCount()) sections_[size_t(i)]->ProgressFrame(times, factor);
}

}  // namespace engine
