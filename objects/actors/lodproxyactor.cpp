// The LOD proxy actor: push and pull around each use of the shared actor,
// the per-frame steps, animation switching with blends and the queue,
// and the variant, material and geometry answers of one game object.
//
// Sections:
//   construction, the shared actor, frame setters
//   push and pull
//   per-frame steps
//   animation switching, blends, the queue
//   variant, material, geometry
//   ray tests
//   scene-object slots
#include "objects/actors/lodproxyactor.h"

#include <cmath>
#include <limits>

#include "base/maths/vectorgeometry.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

namespace engine {

namespace {

// v kept within lo..hi, hi winning when the two cross (the blend rules
// rely on it when the current frame lies past the range).
int32_t ClampRange(int32_t v, int32_t lo, int32_t hi) {
  // The order of the two tests is what lets hi win: with v 7, lo 10 and hi 5 the first raises v to
  // 10 and the second brings it down to 5.
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// Rounds to the nearest integer, halves to even.
int32_t RoundEven(double v) {
  // The comparisons are negated so that a NaN, which fails every comparison, is caught here and
  // becomes the smallest integer. Values out of range saturate before the cast, whose result would
  // otherwise be undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (!(v > double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (!(v < double(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
  return int32_t(std::nearbyint(v));
}

// With w 1 a matrix applies its translation; with w 0, as in AsDirection, it only turns and
// scales.
TVector4f AsPoint(const TVector4f& v) { return {v.x, v.y, v.z, 1}; }
TVector4f AsDirection(const TVector4f& v) { return {v.x, v.y, v.z, 0}; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction, the shared actor, frame setters

TXLODProxyActor::TXLODProxyActor(TComponent* owner) : TKRTBaseSceneObject(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

TXLODProxyActor::~TXLODProxyActor() {
  // The actor can outlive this proxy, so it must not keep a pointer to it. An actor in use by
  // another proxy is left alone.
  if (IsOwner()) actor_->ProxyOwner = nullptr;
}

void TXLODProxyActor::SetLODActor(TXLODActor* actor) {
  if (LinkActor(actor)) ExtentsChanged();
}

// Answers whether the link changed, and leaves it to the caller to announce new extents:
// SetLODActor and ChangeActor do so, Assign does not. The free notification moves along with the
// pointer, so that Notification can clear actor_ when the actor is destroyed.
bool TXLODProxyActor::LinkActor(TXLODActor* actor) {
  if (actor == actor_) return false;
  if (actor_) RemoveFreeNotification(actor_);
  actor_ = actor;
  if (actor_) FreeNotification(actor_);
  return true;
}

void TXLODProxyActor::ExtentsChanged() {
  if (TKRTBaseSceneObject* parent = Parent()) parent->MarkStructureChanged();
}

// PushState makes this true and PullState makes it false again. In between, the actor's fields are
// the live state and this proxy's own fields are copies, which is why many methods below write to
// both or read from the actor first.
bool TXLODProxyActor::IsOwner() const { return actor_ && actor_->ProxyOwner == this; }

// The proxy's own value is set in either case. Outside a push that is enough, because the next
// PushState hands it to the actor; during one the actor must learn of it now, or PullState and the
// drawing would go by the old state.
void TXLODProxyActor::SetStartFrame(int32_t value) {
  startFrame_ = value;
  if (IsOwner()) actor_->SetDirectStartFrame(value);
}

void TXLODProxyActor::SetEndFrame(int32_t value) {
  endFrame_ = value;
  if (IsOwner()) actor_->SetDirectEndFrame(value);
}

void TXLODProxyActor::SetCurrentFrame(int32_t value) {
  currentFrame_ = value;
  if (IsOwner()) actor_->SetDirectCurrentFrame(value);
}

// ---------------------------------------------------------------------------
// Push and pull

void TXLODProxyActor::PushState() {
  if (!actor_) return;
  // The animation being left is held back from its end while the queued
  // one waits for the blend.
  if (HasPendingAnimation() && IsBlending() && endFrame_ < currentFrame_ + BlendFrames) --currentFrame_;
  TXLODActor& a = *actor_;
  // From here to PullState the shared actor stands for this proxy, and IsOwner answers true.
  a.ProxyOwner = this;
  a.SetActorIndex(ActorIndex);
  a.SetLODIndex(LODIndex);
  a.SetDirectStartFrame(startFrame_);
  a.SetDirectEndFrame(endFrame_);
  // A frame outside the range starts the range again: with 10..20 and frame 25 the actor gets
  // frame 10. The correction is kept in the proxy as well.
  if (currentFrame_ < startFrame_ || currentFrame_ > endFrame_) currentFrame_ = startFrame_;
  a.SetDirectCurrentFrame(currentFrame_);
  a.CurrentFrameDelta = CurrentFrameDelta;
  a.AnimationMode = AnimationMode;
  a.CurrentFrameBlend = currentFrameBlend_;
  a.StartFrameBlend = startFrameBlend_;
  a.EndFrameBlend = endFrameBlend_;
  // The handlers are only lent to the actor. PullState takes them away, so that they do not fire
  // while the actor plays for another proxy.
  a.OnFrameChanged = OnFrameChanged;
  a.OnEndFrameReached = OnEndFrameReached;
  a.OnStartFrameReached = OnStartFrameReached;
  // A speed or interval factor of 0 stands the animation still (interval 0).
  if (SpeedFactor > std::numeric_limits<float>::denorm_min() && IntervalFactor > 0)
    a.Interval = RoundEven(double(a.OrignInterval) * double(IntervalFactor) / double(SpeedFactor));
  else
    a.Interval = 0;
}

void TXLODProxyActor::PullState() {
  if (!actor_) return;
  TXLODActor& a = *actor_;
  // Cleared before anything else, so that StartBlend and ClampBlend further down work on the
  // proxy's fields alone. With IsOwner still true they would read from and write to the shared
  // actor.
  a.ProxyOwner = nullptr;
  ActorIndex = a.ActorIndex();
  LODIndex = a.LODIndex();
  currentFrame_ = a.CurrentFrame();
  CurrentFrameDelta = a.CurrentFrameDelta;
  currentFrameBlend_ = a.CurrentFrameBlend;
  // The actor's mode is taken back only when it stopped: a play-once range
  // ended (or nothing plays). It then shows a queued animation's last frame.
  if (a.AnimationMode == TActorAnimationMode::aamNone) {
    // -1 is the value that stands for no blend throughout this code.
    currentFrameBlend_ = -1;
    if (HasPendingAnimation()) {
      startFrame_ = PendingStartFrame;
      endFrame_ = PendingEndFrame;
      currentFrame_ = PendingEndFrame;
      // With the queue emptied here, the block at the end of the method does not start the same
      // animation a second time.
      ClearPending();
    }
    AnimationMode = TActorAnimationMode::aamNone;
  }
  a.OnFrameChanged = nullptr;
  a.OnEndFrameReached = nullptr;
  a.OnStartFrameReached = nullptr;
  // Undoes the scaling done by PushState, which always starts from OrignInterval so that the
  // factors of successive pushes do not pile up. An original interval of 100 with IntervalFactor 1
  // and SpeedFactor 2 plays at 50 during the push and is 100 again from here.
  a.Interval = a.OrignInterval;
  // The blend is over: the queued animation starts now.
  if (HasPendingAnimation() && !IsBlending()) {
    // When the queued range is the one already playing and the frame lies inside it, the animation
    // simply runs on and only the queue is emptied. With 10..20 at frame 15, a queued 10..20 does
    // not jump back to 10.
    if (PendingStartFrame != startFrame_ || PendingEndFrame != endFrame_ || currentFrame_ < startFrame_ ||
        currentFrame_ > endFrame_) {
      // StartBlend reads the range and frame of the animation being left, so it must run before
      // they are overwritten. ClampBlend needs the new range, so it comes last.
      StartBlend();
      currentFrame_ = PendingFrame;
      startFrame_ = PendingStartFrame;
      endFrame_ = PendingEndFrame;
      ClampBlend();
    }
    ClearPending();
  }
}

// Ends the blend at once and puts the queued animation, if there is one, in place without blending
// into it.
void TXLODProxyActor::ApplyPendingAnimation() {
  const bool pending = HasPendingAnimation();
  currentFrameBlend_ = -1;
  if (pending) {
    // A stopped proxy shows the queued animation's last frame, as PullState does; a playing one
    // enters it at PendingFrame.
    currentFrame_ = AnimationMode != TActorAnimationMode::aamNone ? PendingFrame : PendingEndFrame;
    startFrame_ = PendingStartFrame;
    endFrame_ = PendingEndFrame;
    ClearPending();
  }
  // In the middle of a push the actor holds its own copy of the blend and frames. The blend is cut
  // there even with nothing queued; the frames are sent only when they changed.
  if (!IsOwner()) return;
  actor_->CurrentFrameBlend = -1;
  if (!pending) return;
  actor_->SetDirectStartFrame(startFrame_);
  actor_->SetDirectEndFrame(endFrame_);
  actor_->SetDirectCurrentFrame(currentFrame_);
}

// Hands the frame and mode to the actor during a push. Outside one there is nothing to do, because
// PushState sends both.
void TXLODProxyActor::SyncFrameAndMode() {
  if (!IsOwner()) return;
  actor_->SetDirectCurrentFrame(currentFrame_);
  actor_->AnimationMode = AnimationMode;
}

void TXLODProxyActor::SyncFrame() {
  if (IsOwner()) actor_->SetDirectCurrentFrame(currentFrame_);
}

// ---------------------------------------------------------------------------
// Per-frame steps

void TXLODProxyActor::ProgressFrame(const TKRTProgressTimes& times) { progressTimes_ = times; }

// Moves the animation on without drawing. The step is measured from the last advance and not taken
// from the caller's delta: after an advance at 10.0, a call with NewTime 10.5 plays 0.5.
void TXLODProxyActor::AdvanceNow(const TKRTProgressTimes& times) {
  if (!actor_ || !(times.NewTime > lastAdvanceTime_)) return;
  PushState();
  actor_->ProgressAnimation({times.NewTime - lastAdvanceTime_, times.NewTime});
  // Remembering the time keeps RenderAtDistance from playing the same stretch again.
  lastAdvanceTime_ = times.NewTime;
  PullState();
}

void TXLODProxyActor::RenderContent(TRenderContextInfo& ctx, bool, bool) {
  RenderAtDistance(ctx, SqrDistanceToPoint(ctx.CameraPosition));
}

void TXLODProxyActor::RenderAtDistance(TRenderContextInfo& ctx, float d2) {
  if (!actor_) return;
  actor_->SqrDistanceToCamera = d2;
  // The level must be chosen before PushState, which passes LODIndex on. With levels starting at
  // 0, 50 and 100 and d2 3600, the squares 0 and 2500 are reached and 10000 is not, so level 1 is
  // drawn. A variant without levels gives -1.
  if (TXLODActorCollection* variant = actor_->GetVariant(ActorIndex)) LODIndex = variant->LevelForDistance(d2);
  PushState();
  // The time stored since the last draw is spent now.
  if (progressTimes_.NewTime > lastAdvanceTime_) {
    // Drawing the object again with the same stored time skips this step, so several passes in one
    // frame show the same pose.
    actor_->ProgressAnimation(progressTimes_);
    lastAdvanceTime_ = progressTimes_.NewTime;
  }
  // The actor has to be drawn between push and pull, since only then does it carry this proxy's
  // variant, level and frames.
  actor_->RenderForProxy(ctx);
  PullState();
}

// ---------------------------------------------------------------------------
// Animation switching, blends, the queue

void TXLODProxyActor::ChangeActor(TXLODActor* actor, bool takeOwner) {
  TXLODActor* previous = actor_;
  // Read before the link changes, because IsOwner looks at actor_, which is about to point to the
  // new actor.
  const bool owner = IsOwner();
  // A switch made during a push goes on with the new actor as the pushed one. This needs a present
  // actor, which both callers in this file have checked.
  if (takeOwner) actor->ProxyOwner = previous->ProxyOwner;
  if (owner) previous->ProxyOwner = nullptr;
  currentFrameBlend_ = -1;
  // An actor from a library may not be loaded yet. It has to be before its variants are counted
  // below and its animations are read by SwitchToAnimation.
  if (TXLODActorLibItem* entry = actor->LibItemOwner; entry && !entry->GetLODActorLoaded())
    entry->SetLODActorLoaded(true);
  LinkActor(actor);
  if (IsOwner()) {
    // Only the mode and the ended blend are handed over here. The frame range is left to the
    // callers, which know whether it changes.
    actor->AnimationMode = AnimationMode;
    actor->CurrentFrameBlend = currentFrameBlend_;
  }
  // The new actor may have fewer variants: index 3 on an actor with two falls back to variant 0.
  if (ActorIndex > actor->ActorCount() - 1) ActorIndex = 0;
  // Called after the link has changed, so the handler finds the new actor in place and gets the
  // old one as its argument.
  if (OnActorChanged) OnActorChanged(*this, previous);
  ExtentsChanged();
}

void TXLODProxyActor::SwitchToAnimation(int32_t index, bool smooth) {
  if (!actor_) return;
  const TXAnimations* animations = actor_->Animations();
  if (!animations || index < 0 || index >= animations->Count()) return;
  // An animation of another group is played by that group's actor.
  const int32_t group = animations->Items(index)->AAGroup;
  // A negative AAGroup on the actor turns group switching off. An empty slot in the group table
  // leaves the present actor to play the animation itself.
  if (actor_->AAGroup >= 0 && group != actor_->AAGroup && group >= 0 && group < int32_t(actor_->AAGroups.size()) &&
      actor_->AAGroups[size_t(group)]) {
    ChangeActor(actor_->AAGroups[size_t(group)], true);
    // The range and frame still belong to the actor just left, so a blend out of them would use
    // frames meant for another actor.
    smooth = false;
    animations = actor_->Animations();
    // The group's actor names its animations like the first.
    if (!animations || index >= animations->Count()) return;
  }
  const TXAnimation& a = *animations->Items(index);
  // A running blend is not interrupted: the animation waits in the Pending fields until PullState
  // finds the blend finished. There is room for one, so a further switch replaces the one waiting.
  if (QueueAnimations && IsBlending()) {
    PendingStartFrame = a.StartFrame;
    PendingEndFrame = a.EndFrame;
    PendingFrame = a.StartFrame;
  } else {
    // The blend is taken from the outgoing frames, so it is set up before the new range is stored.
    if (smooth) StartBlend();
    startFrame_ = a.StartFrame;
    endFrame_ = a.EndFrame;
    currentFrame_ = a.StartFrame;
    ClampBlend();
  }
  if (IsOwner()) {
    actor_->SetDirectCurrentFrame(currentFrame_);
    actor_->SetDirectStartFrame(startFrame_);
    actor_->SetDirectEndFrame(endFrame_);
  }
  // Set for a queued animation too, so GetCurrentAnimationName already names the one that is
  // waiting.
  AnimationIndex = index;
}

// An index that comes back negative or past the end is dropped by the range check in
// SwitchToAnimation.
void TXLODProxyActor::SwitchToAnimationByName(const std::string& name, bool smooth) {
  if (actor_ && actor_->Animations()) SwitchToAnimation(actor_->Animations()->IndexOfAnimation(name), smooth);
}

// Changes the actor but keeps the frame range, unlike SwitchToAnimation. False means that nothing
// changed: the group is the present one, lies outside the table or has no actor.
bool TXLODProxyActor::SwitchToGroupActor(int32_t group) {
  if (!actor_ || actor_->AAGroup < 0 || group == actor_->AAGroup || group < 0 ||
      group >= int32_t(actor_->AAGroups.size()) || !actor_->AAGroups[size_t(group)])
    return false;
  ChangeActor(actor_->AAGroups[size_t(group)], true);
  // ChangeActor passes on just the mode and blend frame, so during a push the new actor still
  // needs the rest of the playing state before it is drawn or advanced.
  if (IsOwner()) {
    TXLODActor& a = *actor_;
    a.SetDirectStartFrame(startFrame_);
    a.SetDirectEndFrame(endFrame_);
    a.SetDirectCurrentFrame(currentFrame_);
    a.CurrentFrameBlend = currentFrameBlend_;
    a.StartFrameBlend = startFrameBlend_;
    a.EndFrameBlend = endFrameBlend_;
    a.CurrentFrameDelta = CurrentFrameDelta;
    a.AnimationMode = AnimationMode;
  }
  return true;
}

std::string TXLODProxyActor::GetCurrentAnimationName() const {
  const TXAnimations* animations = actor_ ? actor_->Animations() : nullptr;
  if (!animations || AnimationIndex < 0 || AnimationIndex >= animations->Count()) return {};
  return animations->Items(AnimationIndex)->Name;
}

void TXLODProxyActor::SetAnimationPosition(float x) {
  // With an animation waiting, x sets the frame at which that one will enter; the animation being
  // played is not moved.
  if (HasPendingAnimation()) {
    PendingFrame = PendingStartFrame + RoundEven(double(x) * double(PendingEndFrame - PendingStartFrame));
    return;
  }
  // In the range 10..30 an x of 0.25 gives 10 + 5 = frame 15. x is not limited here: a frame
  // outside the range is put back to the start by the next PushState.
  SetCurrentFrame(startFrame_ + RoundEven(double(x) * double(endFrame_ - startFrame_)));
  // The jump may leave fewer frames to play than the blend lasts.
  ClampBlend();
}

void TXLODProxyActor::SetRandomFramePosition(float x) {
  // Taken in 64 bits, because the difference of two 32-bit frames can exceed 32 bits.
  const int64_t length = int64_t(endFrame_) - startFrame_;
  CurrentFrameDelta = 0;
  // An empty range would make the remainder below divide by zero.
  if (length == 0) {
    SetCurrentFrame(startFrame_);
    return;
  }
  // trunc(length * x - 1) mod length, the remainder taking the sign of the
  // dividend: StartFrame .. EndFrame - 1 for x in [0, 1).
  const double scaled = std::clamp(double(length) * double(x) - 1, -4e18, 4e18);
  // With the range 0..10, x 0.55 gives 4.5, cut to 4, and so frame 5. x 0 gives -1 and so frame 0,
  // and an x just under 1 gives frame 9.
  const int64_t frame = int64_t(std::trunc(scaled)) % length + startFrame_ + 1;
  SetCurrentFrame(
      int32_t(std::clamp<int64_t>(frame, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
}

float TXLODProxyActor::AnimationProgress() const {
  const int64_t length = int64_t(endFrame_) - startFrame_;
  // A range of a single frame counts as not begun, which also avoids dividing by zero. Otherwise
  // this reverses SetAnimationPosition: frame 15 in 10..30 gives 0.25.
  if (length == 0) return 0;
  return float(double(int64_t(currentFrame_) - startFrame_) / double(length));
}

// Copies the playing state with its blend and queue, but not the actor, variant or handlers, which
// Assign adds. The shared actor is not told; it gets the new state with the next PushState.
void TXLODProxyActor::CopyAnimationStateFrom(const TXLODProxyActor& other) {
  startFrame_ = other.startFrame_;
  endFrame_ = other.endFrame_;
  currentFrame_ = other.currentFrame_;
  CurrentFrameDelta = other.CurrentFrameDelta;
  AnimationMode = other.AnimationMode;
  currentFrameBlend_ = other.currentFrameBlend_;
  startFrameBlend_ = other.startFrameBlend_;
  endFrameBlend_ = other.endFrameBlend_;
  SpeedFactor = other.SpeedFactor;
  IntervalFactor = other.IntervalFactor;
  BlendFramesMax = other.BlendFramesMax;
  BlendFrames = other.BlendFrames;
  QueueAnimations = other.QueueAnimations;
  PendingFrame = other.PendingFrame;
  PendingStartFrame = other.PendingStartFrame;
  PendingEndFrame = other.PendingEndFrame;
}

void TXLODProxyActor::GetBlendState(int32_t& current, int32_t& start, int32_t& end) const {
  // During a push the actor moves the blend on, so its values are newer than the proxy's.
  if (IsOwner()) {
    current = actor_->CurrentFrameBlend;
    start = actor_->StartFrameBlend;
    end = actor_->EndFrameBlend;
  } else {
    current = currentFrameBlend_;
    start = startFrameBlend_;
    end = endFrameBlend_;
  }
}

void TXLODProxyActor::SetBlendState(int32_t current, int32_t start, int32_t end) {
  currentFrameBlend_ = current;
  startFrameBlend_ = start;
  endFrameBlend_ = end;
  if (!IsOwner()) return;
  actor_->CurrentFrameBlend = current;
  actor_->StartFrameBlend = start;
  actor_->EndFrameBlend = end;
}

// Records which frames of the animation being left are to be blended out. It must be called while
// startFrame_, endFrame_ and currentFrame_ still describe that animation; the caller stores the
// new range afterwards.
void TXLODProxyActor::StartBlend() {
  // While pushed, the actor has moved the frames on.
  if (IsOwner()) {
    currentFrameBlend_ = actor_->CurrentFrameBlend;
    currentFrame_ = actor_->CurrentFrame();
  }
  // A running blend is not started over, and a range of a single frame has no motion to blend out
  // of.
  if (IsBlending() || startFrame_ == endFrame_) return;
  if (BlendFramesMax > 0) {
    // n is the longest blend allowed, bounded by the range. c is the length wanted: a negative
    // BlendFrames, or one above n, means n.
    const int32_t n = std::min(endFrame_ - startFrame_, BlendFramesMax);
    int32_t c = BlendFrames;
    if (n < c || c < 0) c = n;
    // Where the blend would end if it started now, but no later than the range. A current frame
    // already past the end gives endFrame_, because the upper bound wins in ClampRange, and the
    // difference below turns negative.
    const int32_t e = ClampRange(currentFrame_ + n, currentFrame_, endFrame_);
    endFrameBlend_ = e;
    // Take the range 0..100, BlendFramesMax 20 and BlendFrames 10. At frame 40 e is 60 and the
    // blend runs 40..60. At 93 only 7 frames are left, so it runs 90..100. At 95 the 5 left are no
    // more than half of 10, so it runs 0..10, or 90..100 when animations are queued.
    if (e - currentFrame_ < c) {
      // Too few frames left: the blend keeps its length and starts earlier
      // (or, without a queue, at the range's start when most are missing).
      if (!QueueAnimations && double(c) / 2 >= double(e - currentFrame_))
        currentFrameBlend_ = startFrame_;
      else
        currentFrameBlend_ = e - c;
      startFrameBlend_ = currentFrameBlend_;
      endFrameBlend_ = currentFrameBlend_ + c;
    } else {
      currentFrameBlend_ = currentFrame_;
      startFrameBlend_ = currentFrame_;
    }
  } else {
    // Without a maximum the whole remainder of the range is blended out.
    currentFrameBlend_ = startFrameBlend_ = currentFrame_;
    endFrameBlend_ = endFrame_;
  }
  if (IsOwner()) {
    actor_->CurrentFrameBlend = currentFrameBlend_;
    actor_->StartFrameBlend = startFrameBlend_;
    actor_->EndFrameBlend = endFrameBlend_;
  }
}

void TXLODProxyActor::StartBlendIfPlaying() {
  // The end of the range is tested against the actor's frame during a push, since the proxy's copy
  // lags behind. At or past the last frame no blend is started.
  if (IsOwner()) currentFrame_ = actor_->CurrentFrame();
  if (currentFrame_ >= endFrame_) return;
  StartBlend();
}

void TXLODProxyActor::ClampBlend() {
  if (!IsBlending()) return;
  // The outgoing and the new animation stand on the same frame, so blending would mix it with
  // itself. The blend ends here.
  if (currentFrameBlend_ == currentFrame_) {
    currentFrameBlend_ = -1;
    if (IsOwner()) actor_->CurrentFrameBlend = -1;
    return;
  }
  const int32_t remaining = endFrame_ - currentFrame_;
  // The blend must not outlast the new animation. With 5 frames left and a blend at 40 running to
  // 60, the end is drawn in to 45. With no frames left the blend keeps its length.
  if (remaining > 0 && remaining < endFrameBlend_ - currentFrameBlend_) {
    endFrameBlend_ = ClampRange(currentFrameBlend_ + remaining, currentFrameBlend_, endFrameBlend_);
    if (IsOwner()) actor_->EndFrameBlend = endFrameBlend_;
  }
}

// ---------------------------------------------------------------------------
// Variant, material, geometry

std::string TXLODProxyActor::GetActorName() const {
  TXLODActorCollection* variant = actor_ ? actor_->GetVariant(ActorIndex) : nullptr;
  return variant ? variant->ActorName : std::string();
}

void TXLODProxyActor::SetActorName(const std::string& name) {
  TXLODActorCollection* variant = actor_ ? actor_->FindVariant(name) : nullptr;
  // An unknown name leaves the present variant in place.
  if (!variant) return;
  ActorIndex = variant->CollectionIndex();
  // Levels belong to a variant, so the old index means nothing in the new one. Level 0 stands in
  // until the next draw chooses by distance.
  LODIndex = 0;
  ExtentsChanged();
}

void TXLODProxyActor::SetActorIndex(int32_t index) {
  // An index the actor does not have is ignored. An accepted one reaches the actor with the next
  // PushState.
  if (!actor_ || !actor_->IsValidVariant(index)) return;
  ActorIndex = index;
  LODIndex = 0;
  ExtentsChanged();
}

TKRTMaterialLibrary* TXLODProxyActor::GetMaterialLibrary() const {
  return actor_ ? actor_->Material().MaterialLibrary() : nullptr;
}

int32_t TXLODProxyActor::MaterialCount() const {
  TKRTMaterialLibrary* library = GetMaterialLibrary();
  return library ? library->Materials().Count() : 0;
}

std::string TXLODProxyActor::GetMaterialName() const {
  TKRTMaterialLibrary* library = GetMaterialLibrary();
  if (!library || MaterialIndex < 0 || MaterialIndex >= library->Materials().Count()) return {};
  return library->Materials().GetItems(MaterialIndex)->Name();
}

void TXLODProxyActor::SetMaterialName(const std::string& name) {
  TKRTMaterialLibrary* library = GetMaterialLibrary();
  // Without a library the index becomes -1, which GetMaterialName answers with an empty name and
  // HasBlending with false.
  MaterialIndex = library ? library->Materials().IndexOfName(name) : -1;
}

void TXLODProxyActor::GetBounds(TVec3f& min, TVec3f& max) const {
  if (TXLODActorCollection* variant = actor_ ? actor_->GetVariant(ActorIndex) : nullptr) {
    variant->GetBounds(min, max);
    return;
  }
  // A unit cube around the origin stands in when there is no actor or variant, the same bounds a
  // variant without levels reports.
  min = {-0.5f, -0.5f, -0.5f};
  max = {0.5f, 0.5f, 0.5f};
}

TVec3f TXLODProxyActor::GetLevelMaxCorner() const {
  // Goes by LODIndex, the level chosen at the last draw, so the answer can change with the camera
  // distance, unlike GetBounds.
  TXLODActorItem* level = actor_ ? actor_->GetLevelOf(ActorIndex, LODIndex) : nullptr;
  return level ? level->GetMaxCorner() : TVec3f{0.5f, 0.5f, 0.5f};
}

// ---------------------------------------------------------------------------
// Ray tests

// The ray goes from absolute space into the object's frame (the parent's,
// or toObject), then out through the actor's own placement, as the actor's
// casts expect; hits come back the same way.
template <class Cast>
bool TXLODProxyActor::CastRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                              TVector4f* normal, const TMat4f* toObject, const TMat4f* toWorld, Cast cast) {
  // This check comes before cast is called, which lets the callers' lambdas use actor_ without
  // testing it.
  if (!actor_) return false;
  TKRTBaseSceneObject* parent = Parent();
  auto intoActor = [&](const TVector4f& v) {
    TVector4f local = v;
    // Given matrices take the place of the parent's placement on the way in and out. For hits to
    // land back in the caller's space, toWorld has to be the inverse of toObject.
    if (toObject)
      local = Vec4fTransform(v, *toObject);
    else if (parent)
      parent->AbsoluteToLocal(v, local);
    TVector4f out;
    // The casts expect absolute points, so the local point is sent out through the actor's own
    // placement. outOfActor takes the same placement off again, and where the shared actor happens
    // to stand has no effect on the hit.
    actor_->LocalToAbsolute(local, out);
    return out;
  };
  auto outOfActor = [&](const TVector4f& v) {
    TVector4f local, out = v;
    actor_->AbsoluteToLocal(v, local);
    out = local;
    if (toWorld)
      out = Vec4fTransform(local, *toWorld);
    else if (parent)
      parent->LocalToAbsolute(local, out);
    return out;
  };
  const TVector4f start = intoActor(AsPoint(rayStart));
  // Normalized after the transform, because a scale in the placement changes the length. The
  // second point handed to the cast thus lies one unit from the start in the actor's space.
  const TVector4f direction = Vec4fNormalizeXYZ(intoActor(AsDirection(rayVector)));
  const TVector4f end{start.x + direction.x, start.y + direction.y, start.z + direction.z, 1};
  TVector4f hitPoint, hitNormal;
  if (!cast(start, end, &hitPoint, &hitNormal)) return false;
  // Either output may be null. Both are written only on a hit, so on a miss the caller's values
  // stay as they were.
  if (point) *point = outOfActor(AsPoint(hitPoint));
  if (normal) *normal = Vec4fNormalizeXYZ(outOfActor(AsDirection(hitNormal)));
  return true;
}

bool TXLODProxyActor::IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                   TVector4f* normal) {
  return CastRay(rayStart, rayVector, point, normal, nullptr, nullptr,
                 [this](const TVector4f& s, const TVector4f& e, TVector4f* p, TVector4f* n) {
                   return actor_->RayCastMesh(ActorIndex, s, e, p, n);
                 });
}

bool TXLODProxyActor::OctreeRayCastTriangle(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                            TVector4f* normal, TVec3f* triangle) {
  // The corners are gathered locally, so triangle may be null and is left untouched on a miss.
  TVec3f corners[3];
  const bool hit = CastRay(rayStart, rayVector, point, normal, nullptr, nullptr,
                           [&](const TVector4f& s, const TVector4f& e, TVector4f* p, TVector4f* n) {
                             return actor_->OctreeRayCastTriangle(ActorIndex, s, e, p, n, corners);
                           });
  if (hit && triangle)
    for (int i = 0; i < 3; ++i) {
      TVector4f local, out;
      // CastRay converts only the point and normal. The corners still lie in the actor's absolute
      // space and take the same way back here: off the actor's placement, then through the
      // parent's.
      actor_->AbsoluteToLocal({corners[i].x, corners[i].y, corners[i].z, 1}, local);
      out = local;
      if (TKRTBaseSceneObject* parent = Parent()) parent->LocalToAbsolute(local, out);
      triangle[i] = out.xyz();
    }
  return hit;
}

bool TXLODProxyActor::OctreeRayCast(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                    TVector4f* normal) {
  return CastRay(rayStart, rayVector, point, normal, nullptr, nullptr,
                 [this](const TVector4f& s, const TVector4f& e, TVector4f* p, TVector4f* n) {
                   return actor_->OctreeRayCast(ActorIndex, s, e, p, n);
                 });
}

// For an object whose placement is given by the caller and not by the parent, for example one
// moved by a matrix of its own.
bool TXLODProxyActor::OctreeRayCastMatrix(const TMat4f& toObject, const TMat4f& toWorld, const TVector4f& rayStart,
                                          const TVector4f& rayVector, TVector4f* point, TVector4f* normal) {
  return CastRay(rayStart, rayVector, point, normal, &toObject, &toWorld,
                 [this](const TVector4f& s, const TVector4f& e, TVector4f* p, TVector4f* n) {
                   return actor_->OctreeRayCast(ActorIndex, s, e, p, n);
                 });
}

bool TXLODProxyActor::OctreeRayCastRangeMatrix(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                               TVector4f* normal, float minDistance, float maxDistance,
                                               const TMat4f& toObject, const TMat4f& toWorld) {
  // The two distances are passed on unchanged, so they count from the transformed start in the
  // actor's space; a scale in toObject is not applied to them.
  return CastRay(rayStart, rayVector, point, normal, &toObject, &toWorld,
                 [&](const TVector4f& s, const TVector4f& e, TVector4f* p, TVector4f* n) {
                   return actor_->OctreeRayCastRange(ActorIndex, s, e, p, n, minDistance, maxDistance);
                 });
}

// ---------------------------------------------------------------------------
// Scene-object slots

void TXLODProxyActor::Assign(const TPersistent* source) {
  if (const auto* src = dynamic_cast<const TXLODProxyActor*>(source); src && src != this) {
    // Quietly: whoever assigns the parent places it again afterwards.
    LinkActor(src->actor_);
    // Written directly and not through SetActorIndex, which would check the index and mark the
    // parent's structure as changed.
    ActorIndex = src->ActorIndex;
    LODIndex = src->LODIndex;
    CopyAnimationStateFrom(*src);
    OnFrameChanged = src->OnFrameChanged;
    OnEndFrameReached = src->OnEndFrameReached;
    OnStartFrameReached = src->OnStartFrameReached;
    AnimationIndex = src->AnimationIndex;
    MaterialIndex = src->MaterialIndex;
    // With the times copied too, the copy goes on from the same moment and does not play time that
    // the source has already spent.
    progressTimes_ = src->progressTimes_;
    lastAdvanceTime_ = src->lastAdvanceTime_;
  }
  TKRTBaseSceneObject::Assign(source);
}

void TXLODProxyActor::Notification(TComponent* component, TOperation operation) {
  // The actor is being destroyed. With actor_ null the drawing, advancing and ray methods do
  // nothing, and the bounds fall back to the unit cube.
  if (operation == TOperation::opRemove && component == actor_) actor_ = nullptr;
  TKRTBaseSceneObject::Notification(component, operation);
}

void TXLODProxyActor::GetDescription(std::string& text) const {
  std::string parent;
  if (Parent()) Parent()->GetDescription(parent);
  text = "TXLODProxyActor - " + parent;
}

bool TXLODProxyActor::HasBlending() const {
  TKRTMaterialLibrary* library = GetMaterialLibrary();
  // An index outside the library counts as a material without blending.
  if (!library || MaterialIndex < 0 || MaterialIndex >= library->Materials().Count()) return false;
  const TBlendingMode mode = library->Materials().GetItems(MaterialIndex)->Material().BlendingMode();
  return mode == bmTransparency || mode == bmAdditive || mode == bmModulate;
}

void TXLODProxyActor::GetHalfExtentsUnscaled(TVector4f& out) const {
  TXLODActorCollection* variant = actor_ ? actor_->GetVariant(ActorIndex) : nullptr;
  if (!variant) return TKRTBaseSceneObject::GetHalfExtentsUnscaled(out);
  const TVec3f h = variant->GetHalfExtents();
  // w is 0 because the extents are a size and not a position.
  out = {h.x, h.y, h.z, 0};
}

}  // namespace engine
