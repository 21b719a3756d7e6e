/*
 * Loads movement presets from a tree document and finds them again by name. The library makes one
 * preset per child node, each preset reads its keys and makes one band per child of "Items", and a
 * final sort numbers the bands. Stepping between bands relies on those numbers, so bands added or
 * changed by hand need another SortMoveInfos. Each level owns the one below it, so a reload
 * destroys the old objects and pointers to them must not be kept.
 */
#include "content/animations/trackpointpresets.h"

#include <utility>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "content/animations/animation.h"
#include "content/properties/propertyio.h"

namespace engine {

using propertyio::ReadPresent;

namespace {

// Joins the propertyio overloads, so the loaders below read animation keys like plain values. A
// key that is present without a value clears the name; an absent key leaves the name and its
// cached index alone.
void ReadPresent(const TKRTParserStruct& node, std::string_view key, TXPresetAnimation& animation) {
  if (const TKRTParserStruct* n = node.FindPath(key)) animation.SetName(n->HasValue() ? n->Value : std::string());
}

}  // namespace

// ---------------------------------------------------------------------------
// TXPresetAnimation

void TXPresetAnimation::SetName(std::string name) {
  name_ = std::move(name);
  // The old index belongs to the old name; left in place, GetIndex would go on returning it
  // without a lookup.
  index_ = -1;
}

int32_t TXPresetAnimation::GetIndex(const IXAnimatedObject* object) {
  if (index_ < 0 && !name_.empty() && object) index_ = object->IndexOfAnimation(name_);
  return index_;
}

// ---------------------------------------------------------------------------
// TXTrackPointMoveInfo

void TXTrackPointMoveInfo::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return;
  ReadPresent(*node, "MoveStep", MoveStep);
  ReadPresent(*node, "TurnRadius", TurnRadius);
  ReadPresent(*node, "IntervalMin", IntervalMin);
  ReadPresent(*node, "IntervalMax", IntervalMax);
  ReadPresent(*node, "AccelStart", AccelStart);
  ReadPresent(*node, "AccelStop", AccelStop);
  ReadPresent(*node, "MaxTurnAngle", MaxTurnAngle);
  ReadPresent(*node, "AnimCycle", AnimCycle);
  ReadPresent(*node, "AnimStart", AnimStart);
  ReadPresent(*node, "AnimStop", AnimStop);
  ReadPresent(*node, "AnimInc", AnimInc);
  ReadPresent(*node, "AnimDec", AnimDec);
  ReadPresent(*node, "AnimTLeft", AnimTLeft);
  ReadPresent(*node, "AnimTRight", AnimTRight);
}

TXTrackPointMoveInfo* TXTrackPointMoveInfo::NextMoveInfo() {
  if (!preset_) return this;
  // For the last band index_ + 1 equals the count, so GetMoveInfo gives nullptr and the band
  // returns itself.
  TXTrackPointMoveInfo* next = preset_->GetMoveInfo(index_ + 1);
  return next ? next : this;
}

TXTrackPointMoveInfo* TXTrackPointMoveInfo::PreviousMoveInfo() {
  // Index 0 is the first band and -1 one not sorted yet; neither has a band before it to step to.
  if (!preset_ || index_ < 1) return this;
  TXTrackPointMoveInfo* previous = preset_->GetMoveInfo(index_ - 1);
  return previous ? previous : this;
}

// ---------------------------------------------------------------------------
// TXTrackPointPreset

TXTrackPointPreset::TXTrackPointPreset() = default;
TXTrackPointPreset::~TXTrackPointPreset() = default;

void TXTrackPointPreset::LoadFromParser(const TKRTParserStruct* node) {
  ClearMoveInfos();
  if (!node) return;
  ReadPresent(*node, "Name", Name);
  ReadPresent(*node, "MaxTurnAngle", MaxTurnAngle);
  ReadPresent(*node, "MaxStrafeDist", MaxStrafeDist);
  ReadPresent(*node, "StrafeMoveStep", StrafeMoveStep);
  ReadPresent(*node, "MinMoveStep", MinMoveStep);
  ReadPresent(*node, "MaxMoveStep", MaxMoveStep);
  ReadPresent(*node, "ZeroStart", ZeroStart);
  ReadPresent(*node, "SlowSpeedDist", SlowSpeedDist);
  ReadPresent(*node, "AnimIdleTurnLeft", AnimIdleTurnLeft);
  ReadPresent(*node, "AnimIdleTurnRight", AnimIdleTurnRight);
  ReadPresent(*node, "AnimIdle", AnimIdle);
  ReadPresent(*node, "AnimIdleStop", AnimIdleStop);
  ReadPresent(*node, "AnimForward", AnimForward);
  ReadPresent(*node, "AnimBackward", AnimBackward);
  ReadPresent(*node, "AnimLeft", AnimLeft);
  ReadPresent(*node, "AnimRight", AnimRight);
  if (const TKRTParserStruct* items = node->FindPath("Items"))
    for (const TKRTParserStruct* child : items->Children()) AddMoveInfo()->LoadFromParser(child);
  // Must follow the loop: a band's MoveStep is read there, and until this call its index is -1.
  SortMoveInfos();
}

TXTrackPointMoveInfo* TXTrackPointPreset::AddMoveInfo() {
  // The vector holds pointers, so the returned band keeps its address when the vector grows or is
  // sorted.
  return moveInfos_.emplace_back(std::make_unique<TXTrackPointMoveInfo>(this)).get();
}

void TXTrackPointPreset::ClearMoveInfos() { moveInfos_.clear(); }

TXTrackPointMoveInfo* TXTrackPointPreset::GetMoveInfo(int index) const {
  return index >= 0 && index < MoveInfoCount() ? moveInfos_[size_t(index)].get() : nullptr;
}

int TXTrackPointPreset::IndexOfMoveInfo(const TXTrackPointMoveInfo* info) const {
  for (size_t i = 0; i < moveInfos_.size(); ++i)
    if (moveInfos_[i].get() == info) return int(i);
  return -1;
}

void TXTrackPointPreset::SortMoveInfos() {
  // Steps 3, 1, 2 become 2, 1, 3 in the first pass, as the last place takes the largest, and 1, 2,
  // 3 in the second. With fewer than two bands the test fails at once and the unsigned counter is
  // not used as an index.
  for (size_t a = moveInfos_.size(); a-- > 1;)
    for (size_t b = a; b-- > 0;)
      if (moveInfos_[a]->MoveStep < moveInfos_[b]->MoveStep) std::swap(moveInfos_[a], moveInfos_[b]);
  for (size_t i = 0; i < moveInfos_.size(); ++i) {
    moveInfos_[i]->index_ = int32_t(i);
    // Steps 1, 2, 3 give the bands 2, 3 and infinity. A later change to MoveStep does not reach
    // this copy without another sort.
    moveInfos_[i]->nextMoveStep_ =
        i + 1 < moveInfos_.size() ? moveInfos_[i + 1]->MoveStep : std::numeric_limits<float>::infinity();
  }
}

// ---------------------------------------------------------------------------
// TXTrackPointLibrary

TXTrackPointLibrary::TXTrackPointLibrary() = default;
TXTrackPointLibrary::~TXTrackPointLibrary() = default;

void TXTrackPointLibrary::LoadFromFile(const std::string& fileName) {
  FileName = fileName;
  TKRTParserEx document;
  document.LoadFromFile(fileName);
  // The document ends with this function; presets hold their own strings and numbers and no
  // pointers into its nodes.
  LoadFromParser(document.GetSection(0));
}

void TXTrackPointLibrary::LoadFromParser(const TKRTParserStruct* node) {
  ClearPresets();
  if (!node) return;
  for (const TKRTParserStruct* child : node->Children()) AddPreset()->LoadFromParser(child);
}

TXTrackPointPreset* TXTrackPointLibrary::FindPreset(std::string_view name) const {
  for (size_t i = presets_.size(); i-- > 0;)
    if (SameText(presets_[i]->Name, name)) return presets_[i].get();
  return nullptr;
}

TXTrackPointPreset* TXTrackPointLibrary::AddPreset() {
  return presets_.emplace_back(std::make_unique<TXTrackPointPreset>()).get();
}

void TXTrackPointLibrary::ClearPresets() { presets_.clear(); }

TXTrackPointPreset* TXTrackPointLibrary::GetPreset(int index) const {
  return index >= 0 && index < PresetCount() ? presets_[size_t(index)].get() : nullptr;
}

}  // namespace engine
