// The animated mesh actor: state, lifecycle, range and frame setters,
// material choice and stepping. Drawing is in actordrawing.cpp.
//
// Sections:
//   frame statistics
//   construction and state
//   range and frame setters
//   options and material
//   stepping
//   copies and loading
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/files/fileio.h"
#include "mesh/skeleton.h"
#include "objects/actors/animations.h"
#include "objects/actors/baseactor.h"
#include "render/context/handles.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "script/gameclock.h"

namespace engine {

// ---------------------------------------------------------------------------
// Frame statistics

TXActorFrameStatistics& ActorFrameStatistics() {
  // Constructed on the first call and then shared by the whole program, so each caller changes the
  // same counters through the reference. Nothing here locks them against concurrent updates.
  static TXActorFrameStatistics statistics;
  return statistics;
}

// ---------------------------------------------------------------------------
// Construction and state

TXBaseActor::TXBaseActor(TComponent* owner)
    : TKRTBaseMesh(owner),
      ownHandleList_(std::make_unique<TPersistentObjectList>()),
      transformationFrameList_(std::make_shared<TSkeletonFrame>()) {
  // Must precede any use of the handle list; until SetHandleList names another, the actor works on
  // its own.
  handleList_ = ownHandleList_.get();
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  SetVisible(false);
  ResetAnimationState();
}

TXBaseActor::~TXBaseActor() {
  // The handles live in the list in use, so they are freed before the own list goes. During
  // destruction this call runs this class's version, not an override in a derived class.
  ReleaseGLResources();
  ownHandleList_.reset();
}

void TXBaseActor::SetHandleList(TPersistentObjectList* list) { handleList_ = list ? list : ownHandleList_.get(); }

// Writes the fields directly instead of through the setters, so no frame event fires and no
// structure change is marked by those assignments.
void TXBaseActor::ResetAnimationState() {
  startFrame_ = endFrame_ = currentFrame_ = 0;
  Reference = TActorAnimationReference::aarNone;
  CurrentFrameDelta = 0;
  FrameInterpolation = TActorFrameInterpolation::afpNone;
  Interval = OrignInterval = 100;
  AnimationMode = TActorAnimationMode::aamNone;
  OnFrameChanged = nullptr;
  OnEndFrameReached = nullptr;
  OnStartFrameReached = nullptr;
  CurrentFrameBlend = StartFrameBlend = EndFrameBlend = -1;
  options_ = 0;
  materialIndex_ = -1;
  OnMaterialChanged = nullptr;
  renderOptimizeOptions_ = 0;
  SetUseMeshMaterials(false);
  // After Assign the list is shared, so this sets the rotation kind for each actor linked to it.
  transformationFrameList_->RotationKind = rkQuaternion;
  GotColors = false;
  ScaleFrames = 1;
  identityFrame_ = -1;
}

int32_t TXBaseActor::FrameCount() {
  switch (Reference) {
    case TActorAnimationReference::aarMorph: {
      // Multiplied in 64 bits and capped, so a large ScaleFrames cannot overflow. With 12 stored
      // frames and ScaleFrames 3 the answer is 36; a ScaleFrames of 0 or less counts as 1.
      const int64_t n = int64_t(GetMeshObjects().TargetFrameCount()) * std::max(ScaleFrames, 1);
      return int32_t(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
    }
    case TActorAnimationReference::aarTransform:
      return transformationFrameList_->TransformCount();
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Range and frame setters

void TXBaseActor::SetStartFrame(int32_t value) {
  // A frame count of 0 rejects every value, so Reference and the frames must be in place before a
  // range is set.
  if (value < 0 || value >= FrameCount()) return;
  startFrame_ = value;
  // The end is raised before the current frame moves, because SetCurrentFrame compares with it.
  // From range 0 to 9 with current frame 4, a start of 12 gives end 12 and current frame 12, and a
  // play-once animation stops there.
  if (endFrame_ < startFrame_) endFrame_ = startFrame_;
  if (currentFrame_ < startFrame_) SetCurrentFrame(startFrame_);
}

void TXBaseActor::SetEndFrame(int32_t value) {
  if (value < 0 || value >= FrameCount()) return;
  endFrame_ = value;
  // Goes through the setter so that the delta restarts, the mode turns and the event fires as for
  // any other frame change.
  if (currentFrame_ > endFrame_) SetCurrentFrame(endFrame_);
}

void TXBaseActor::SetCurrentFrame(int32_t value) {
  if (value == currentFrame_) return;
  const int32_t count = FrameCount();
  // With 10 frames, 14 becomes 9 and -3 becomes 0. Without frames only negative values are
  // changed.
  if (count > 0 && value > count - 1)
    value = count - 1;
  else if (value < 0)
    value = 0;
  currentFrame_ = value;
  CurrentFrameDelta = 0;
  using enum TActorAnimationMode;
  // One chain, so a single call turns the mode at most once: a bounce that reaches the end becomes
  // backward and is not turned again by the start test. The event comes last and its handler sees
  // the new frame, delta and mode.
  if (AnimationMode == aamPlayOnce && value == endFrame_)
    AnimationMode = aamNone;
  else if (AnimationMode == aamBounceForward && value == endFrame_)
    AnimationMode = aamBounceBackward;
  else if (AnimationMode == aamBounceBackward && value == startFrame_)
    AnimationMode = aamBounceForward;
  if (OnFrameChanged) OnFrameChanged(this);
}

void TXBaseActor::SetAnimations(TXAnimations* value) {
  // The old blend frames belong to the previous ranges, so -1 stops them from being mixed in.
  animations_ = value;
  CurrentFrameBlend = -1;
}

// ---------------------------------------------------------------------------
// Options and material

void TXBaseActor::SetOptions(TXActorOptions value) {
  if (value == options_) return;
  options_ = value;
  MarkStructureChanged();
}

void TXBaseActor::SetRenderOptimizeOptions(TXBaseActorRenderOptimizeOptions value) {
  if (value == renderOptimizeOptions_) return;
  renderOptimizeOptions_ = value;
  ReleaseGLResources();
  MarkStructureChanged();
}

void TXBaseActor::SetMaterialIndex(int32_t index) {
  // Compared before clamping, so -1 while nothing is chosen changes nothing.
  if (index == materialIndex_) return;
  TKRTMaterialLibrary* library = Material().MaterialLibrary();
  if (!library) return;
  const int32_t count = library->Materials().Count();
  // An empty library has no material to show: the choice stays.
  if (count == 0) return;
  // With 5 materials, 9 selects index 4.
  index = std::clamp(index, 0, count - 1);
  materialIndex_ = index;
  Material().SetLibMaterialName(library->Materials().GetItems(index)->Name());
  if (OnMaterialChanged) OnMaterialChanged(this);
}

std::string TXBaseActor::GetMaterialName() const { return Material().LibMaterialName(); }

void TXBaseActor::SetMaterialName(const std::string& name) {
  if (TKRTMaterialLibrary* library = Material().MaterialLibrary())
    SetMaterialIndex(library->Materials().IndexOfName(name));
}

int32_t TXBaseActor::MaterialCount() const {
  TKRTMaterialLibrary* library = Material().MaterialLibrary();
  return library ? library->Materials().Count() : 0;
}

void TXBaseActor::MaterialChanged() {
  // With -1 stored, choosing the previous index again is no longer skipped as unchanged.
  materialIndex_ = -1;
  if (OnMaterialChanged) OnMaterialChanged(this);
}

// ---------------------------------------------------------------------------
// Stepping

int32_t TXBaseActor::NextFrame() const {
  const int32_t f = currentFrame_;
  switch (AnimationMode) {
    using enum TActorAnimationMode;
    case aamNone:
    case aamPlayOnce:
      // Holds at the end frame once it is reached.
      return std::min(f + 1, endFrame_);
    case aamLoop:
    case aamBounceForward:
      // From the end frame this wraps to the start frame.
      return f + 1 <= endFrame_ ? f + 1 : std::min(endFrame_, f + startFrame_ - endFrame_);
    case aamBounceBackward:
    case aamLoopBackward:
      // Mirrors the forward wrap. In the range 10 to 19, frame 10 steps to 19, and a stray frame 8
      // steps to max(10, 17), which is 17.
      return f - 1 >= startFrame_ ? f - 1 : std::max(startFrame_, endFrame_ + f - startFrame_);
    case aamExternal:
      return f;
  }
  return f;
}

int32_t TXBaseActor::NextBlendFrame() const {
  // The test relies on the declaration order of the modes: those after aamBounceForward run the
  // blend down, the others up. The result stops at the blend range's edge.
  if (AnimationMode > TActorAnimationMode::aamBounceForward) return std::max(CurrentFrameBlend - 1, StartFrameBlend);
  return std::min(CurrentFrameBlend + 1, EndFrameBlend);
}

void TXBaseActor::ProgressAnimation(const TKRTProgressTimes& times) {
  // An actor whose range is a single frame, or which has fewer than two frames, has nothing to
  // step. Interval is the step's divisor, so values below 1 are kept out.
  if (AnimationMode == TActorAnimationMode::aamNone || Interval < 1 || startFrame_ == endFrame_ || FrameCount() < 2)
    return;
  // The game clock's interval factor makes animations follow the game speed.
  CurrentFrameDelta =
      float(double(CurrentFrameDelta) + ClockIntervalStep(CurrentDateTimeManager(), times.DeltaTime, double(Interval)));
  // A delta of exactly 1 waits for the next call. The negated test also returns for NaN, which
  // must not reach the integer conversion.
  if (!(CurrentFrameDelta > 1.0f)) return;
  // A delta of 2.3 gives two steps and leaves 0.3. The limit as a float rounds up to 2 to the
  // power 31, so anything reaching it is replaced before the cast could overflow.
  const float whole = std::floor(CurrentFrameDelta);
  const float fraction = CurrentFrameDelta - whole;
  // The frame setter restarts the delta; the fraction is what remains.
  AdvanceFrames(whole >= float(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                    : int32_t(whole));
  CurrentFrameDelta = fraction;
}

void TXBaseActor::AdvanceFrames(int32_t n) {
  // The blend frame moves by all n at once, in 64 bits. Leaving its range ends the blend: at 7 of
  // an end of 9, three steps give 10, so -1 is stored.
  if (CurrentFrameBlend >= 0) {
    if (AnimationMode > TActorAnimationMode::aamBounceForward) {
      const int64_t blend = int64_t(CurrentFrameBlend) - n;
      CurrentFrameBlend = blend < StartFrameBlend ? -1 : int32_t(blend);
    } else {
      const int64_t blend = int64_t(CurrentFrameBlend) + n;
      CurrentFrameBlend = blend > EndFrameBlend ? -1 : int32_t(blend);
    }
  }
  // Steps singly, because a jump would pass over the frames where bouncing turns and where the
  // events are due.
  for (int32_t i = 0; i < n; ++i) {
    SetCurrentFrame(NextFrame());
    if (OnEndFrameReached && currentFrame_ == endFrame_)
      OnEndFrameReached(this);
    else if (OnStartFrameReached && currentFrame_ == startFrame_)
      OnStartFrameReached(this);
  }
}

// ---------------------------------------------------------------------------
// Copies and loading

void TXBaseActor::CopyAnimationState(const TXBaseActor& source) {
  // The reference first: the frames are checked against this actor's frames
  // of the source's kind.
  Reference = source.Reference;
  // Frames outside this actor's count keep their old values: with 20 frames a source start of 5 is
  // taken and an end of 25 is not. The fields are written directly, so no event fires.
  const int32_t count = FrameCount();
  if (source.startFrame_ < count) startFrame_ = source.startFrame_;
  if (source.endFrame_ < count) endFrame_ = source.endFrame_;
  if (source.currentFrame_ < count) currentFrame_ = source.currentFrame_;
  CurrentFrameDelta = source.CurrentFrameDelta;
  AnimationMode = source.AnimationMode;
  FrameInterpolation = source.FrameInterpolation;
  CurrentFrameBlend = source.CurrentFrameBlend;
  StartFrameBlend = source.StartFrameBlend;
  EndFrameBlend = source.EndFrameBlend;
}

void TXBaseActor::Assign(const TPersistent* source) {
  TKRTBaseMesh::Assign(source);
  const auto* src = dynamic_cast<const TXBaseActor*>(source);
  // Any other kind of source has had only its base part copied by this point.
  if (!src || src == this) return;
  animations_ = src->animations_;
  AnimationMode = src->AnimationMode;
  options_ = src->options_;
  OnFrameChanged = src->OnFrameChanged;
  OnEndFrameReached = src->OnEndFrameReached;
  OnStartFrameReached = src->OnStartFrameReached;
  Material().SetMaterialLibrary(src->Material().MaterialLibrary());
  SetMaterialLibrary(src->MaterialLibrary());
  OnMaterialChanged = src->OnMaterialChanged;
  renderOptimizeOptions_ = src->renderOptimizeOptions_;
  // Shared, and freed with the last actor that holds it.
  transformationFrameList_ = src->transformationFrameList_;
  GotColors = src->GotColors;
  ScaleFrames = src->ScaleFrames;
  // An index into the frame list shared above, so the two are copied together.
  identityFrame_ = src->identityFrame_;
  // Last, because its frame checks depend on ScaleFrames and the transform list assigned above.
  CopyAnimationState(*src);
}

void TXBaseActor::MeshDataLoaded() {
  startFrame_ = 0;
  // Without frames, for example while Reference is aarNone, the end becomes -1; ProgressAnimation
  // then returns on its frame count test.
  endFrame_ = FrameCount() - 1;
  currentFrame_ = 0;
  CurrentFrameBlend = -1;
  // Raised even if frame 0 was already current, since the mesh behind it is new.
  if (OnFrameChanged) OnFrameChanged(this);
  MaterialChanged();
  TKRTBaseMesh::MeshDataLoaded();
}

void TXBaseActor::LoadFromStream(const std::string& fileName, TStream& stream) {
  // Tested before the ranges are emptied, so a missing file leaves ranges and mesh as they were.
  if (!FileStreamExists(fileName)) return;
  if (animations_) animations_->Clear();
  TKRTBaseMesh::LoadFromStream(fileName, stream);
}

}  // namespace engine
