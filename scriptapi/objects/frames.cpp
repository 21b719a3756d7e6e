// A game object's own frame and blend state from scripts: the frame range,
// the fraction towards the next frame, the interval factor, the blend range
// and blend window, the animation queued behind a running blend, frame
// counts of animations and cycles, the children's synchronisation option,
// and an animation step on demand.
//
// The state lives in the object's proxy actor. Setters of frames and blend
// frames also write the shared library actor while that actor holds this
// proxy's state (the proxy's own setters do so); the interval as loaded
// (OrignInterval) belongs to the library actor and so to every object that
// shows it. The blend window is the proxy's BlendFrames (the least) and
// BlendFramesMax (the most); the queued animation is its pending frames,
// and whether switches queue behind a blend its QueueAnimations.
//
// Sections: frames | blends | the queue | counts | children | rows
#include <cstdlib>

#include "content/animations/animation.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "project/project.h"
#include "scene/tree/cadencer.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_frames {
namespace {

TXLODProxyActor& Proxy(TXGameObject& o) { return *o.ProxyActor(); }

// ---------------------------------------------------------------------------
// Frames

int32_t StartFrame(TXGameObject& o) { return o.GetStartFrame(); }
void SetStartFrame(TXGameObject& o, int32_t frame) { o.SetStartFrame(frame); }
int32_t EndFrame(TXGameObject& o) { return o.GetEndFrame(); }
void SetEndFrame(TXGameObject& o, int32_t frame) { o.SetEndFrame(frame); }
void SetFrameDelta(TXGameObject& o, float delta) {
  TXLODProxyActor& proxy = Proxy(o);
  proxy.CurrentFrameDelta = delta;
  if (proxy.IsOwner()) proxy.LODActor()->CurrentFrameDelta = delta;
}
float IntervalFactor(TXGameObject& o) { return Proxy(o).IntervalFactor; }
void SetIntervalFactor(TXGameObject& o, float factor) { Proxy(o).IntervalFactor = factor; }
int32_t OrignInterval(TXGameObject& o) { return o.GetLODActor() ? o.GetLODActor()->OrignInterval : 0; }
void SetOrignInterval(TXGameObject& o, int32_t interval) {
  if (TXLODActor* actor = o.GetLODActor()) actor->OrignInterval = interval;
}

// ---------------------------------------------------------------------------
// Blends: the actor's blend frames while it holds this proxy's state.

struct TBlend {
  int32_t Current, Start, End;
};
TBlend BlendOf(TXGameObject& o) {
  TBlend b{};
  Proxy(o).GetBlendState(b.Current, b.Start, b.End);
  return b;
}
void SetBlend(TXGameObject& o, const TBlend& b) { Proxy(o).SetBlendState(b.Current, b.Start, b.End); }

int32_t CurrentBlend(TXGameObject& o) { return BlendOf(o).Current; }
void SetCurrentBlend(TXGameObject& o, int32_t frame) {
  TBlend b = BlendOf(o);
  b.Current = frame;
  SetBlend(o, b);
}
int32_t StartBlend(TXGameObject& o) { return BlendOf(o).Start; }
void SetStartBlend(TXGameObject& o, int32_t frame) {
  TBlend b = BlendOf(o);
  b.Start = frame;
  SetBlend(o, b);
}
int32_t EndBlend(TXGameObject& o) { return BlendOf(o).End; }
void SetEndBlend(TXGameObject& o, int32_t frame) {
  TBlend b = BlendOf(o);
  b.End = frame;
  SetBlend(o, b);
}
int32_t MaxBlend(TXGameObject& o) { return Proxy(o).BlendFramesMax; }
void SetMaxBlend(TXGameObject& o, int32_t frames) { Proxy(o).BlendFramesMax = frames; }
int32_t MinBlend(TXGameObject& o) { return Proxy(o).BlendFrames; }
void SetMinBlend(TXGameObject& o, int32_t frames) { Proxy(o).BlendFrames = frames; }
// Ends the blends of the object and of all its descendants; an animation
// queued behind one starts.
void ResetBlend(TXGameObject& o) { o.StopBlendRecursive(); }

// ---------------------------------------------------------------------------
// The queue

bool Queues(TXGameObject& o) { return Proxy(o).QueueAnimations; }
void SetQueues(TXGameObject& o, int32_t queue) { Proxy(o).QueueAnimations = ArgBool(queue); }

// -1, -1, -1 when nothing is queued, and without an object.
void QueuedFrames(int32_t handle, int32_t* current, int32_t* start, int32_t* end) noexcept {
  for (int32_t* v : {current, start, end})
    if (v) *v = -1;
  Act<void>(CheckGameObjectHandle(handle), [&](TXGameObject& o) {
    const TXLODProxyActor& proxy = Proxy(o);
    if (current) *current = proxy.PendingFrame;
    if (start) *start = proxy.PendingStartFrame;
    if (end) *end = proxy.PendingEndFrame;
  });
}
// A range queued in part would later become the proxy's range: a negative
// value in any of the three clears the queue.
void SetQueuedFrames(TXGameObject& o, int32_t current, int32_t start, int32_t end) {
  TXLODProxyActor& proxy = Proxy(o);
  const bool clear = current < 0 || start < 0 || end < 0;
  proxy.PendingFrame = clear ? -1 : current;
  proxy.PendingStartFrame = clear ? -1 : start;
  proxy.PendingEndFrame = clear ? -1 : end;
}

// ---------------------------------------------------------------------------
// Counts

const TXAnimation* AnimationNamed(TXGameObject& o, std::string_view name) {
  const TXLODActor* actor = o.GetLODActor();
  return actor && actor->Animations() ? actor->Animations()->FindAnimation(name) : nullptr;
}
int32_t Length(const TXAnimation& a) { return std::abs(a.EndFrame - a.StartFrame); }
// How often a step plays (0 and 1 both play once).
int32_t Plays(const TXAnimationCycleItem& step) { return std::max(step.GetNumberCycle(), 1); }

bool AnimationData(TXGameObject& o, TScriptStringRef name, int32_t* start, int32_t* end) {
  const TXAnimation* a = AnimationNamed(o, name.view());
  if (start) *start = a ? a->StartFrame : 0;
  if (end) *end = a ? a->EndFrame : 0;
  return a != nullptr;
}

// The frames of the steps from..last of cycles whose animation the actor
// has, each as often as it plays.
int32_t StepFrames(TXGameObject& o, const TXAnimationCycles& cycles, int32_t from) {
  int32_t frames = 0;
  for (int32_t i = std::max(from, 0); i < cycles.Count(); ++i) {
    const TXAnimationCycleItem& step = *cycles.GetItem(i);
    if (const TXAnimation* a = AnimationNamed(o, step.GetAnimationName())) frames += Plays(step) * Length(*a);
  }
  return frames;
}
int32_t CyclesFrames(TXGameObject& o, TScriptStringRef name) {
  const TXAnimationCyclesList* list = o.AnimationController().AnimationCyclesList;
  const TXAnimationCycles* cycles = list ? list->FindCycles(name.view()) : nullptr;
  return cycles ? StepFrames(o, *cycles, 0) : 0;
}
// What is left of the step playing now (its remaining repetitions, less
// the frames already played of this one), then the later steps.
int32_t FramesLeft(TXGameObject& o) {
  const TXAnimationController& controller = o.AnimationController();
  const TXAnimationCycles* cycles = controller.GetActiveCycles();
  const int32_t index = controller.GetActiveItemIndex();
  const TXAnimationCycleItem* step = cycles ? cycles->GetItem(index) : nullptr;
  if (!step) return 0;
  const int32_t range = std::abs(o.GetEndFrame() - o.GetStartFrame());
  const int32_t played = std::abs(o.GetCurrentFrame() - o.GetStartFrame());
  return range * (Plays(*step) - controller.GetActiveItemCounter() + 1) - played + StepFrames(o, *cycles, index + 1);
}

// ---------------------------------------------------------------------------
// Children

TXFrameAnimationProperty* FrameAnimation(TXGameObject& o) {
  TXFrameAnimationProperty* fa = o.Properties() ? o.Properties()->FrameAnimationProperty() : nullptr;
  return fa && fa->Enabled ? fa : nullptr;
}
int32_t SyncOption(TXGameObject& o) {
  const TXFrameAnimationProperty* fa = FrameAnimation(o);
  return fa ? int32_t(fa->FrameAnimationSynchronizeOption) : 0;
}
// 0 fasoInherited .. 3 fasoNone; other values change nothing.
void SetSyncOption(TXGameObject& o, int32_t option) {
  TXFrameAnimationProperty* fa = FrameAnimation(o);
  if (fa && option >= 0 && option <= int32_t(TXFrameAnimationSynchronizeOption::fasoNone))
    fa->FrameAnimationSynchronizeOption = TXFrameAnimationSynchronizeOption(option);
}
// The time since each proxy's last step, up to the cadencer's time, spent
// now by the object and its direct children.
void ProgressChildren(TXGameObject& o) {
  TXProject* project = BoundProject();
  if (!project) return;
  const TKRTProgressTimes times = project->Cadencer().GetCurrentProgressTimes();
  Proxy(o).AdvanceNow(times);
  for (int32_t i = 0, n = o.GetChildObjectCount(); i < n; ++i) Proxy(*o.GetChildObject(i)).AdvanceNow(times);
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;

const auto kRows = Places<go_order::Frames + 1>({
    Row<&Pair<&SyncOption>::ByHandle>(
        "function GetGameObjectFrameAnimationSynchronizeOptionByHandle(GOHandle: Integer) : Integer", kObject),
    Row<&Pair<&SetSyncOption>::ByHandle>(
        "procedure SetGameObjectFrameAnimationSynchronizeOptionByHandle(GOHandle: Integer; Option : Integer)", kObject),
    Row<&Pair<&ProgressChildren>::ByHandle>(
        "procedure GameObjectDoFastFrmAnimProgressChildrenByHandle(GOHandle: Integer)", kObject),
});

const auto kExRows = Places<go_order::FramesEx + 1>({
    // Own frames
    Row<&Pair<&StartFrame>::ByHandle>("function GetGameObjectStartFrameByHandle(const GOHandle : Integer) : Integer",
                                      kObject),
    Row<&Pair<&SetStartFrame>::ByHandle>(
        "procedure SetGameObjectStartFrameByHandle(const GOHandle, startFrame : Integer)", kObject),
    Row<&Pair<&EndFrame>::ByHandle>("function GetGameObjectEndFrameByHandle(const GOHandle : Integer) : Integer",
                                    kObject),
    Row<&Pair<&SetEndFrame>::ByHandle>("procedure SetGameObjectEndFrameByHandle(const GOHandle, endFrame : Integer)",
                                       kObject),
    Row<&Pair<&SetFrameDelta>::ByHandle>(
        "procedure SetGameObjectCurrentFrameDeltaByHandle(const GOHandle : Integer; const delta : Float)", kObject),
    Row<&Twins<GameObjectOwner, &IntervalFactor, 1>::ByHandle>(
        "function GetGameObjectIntervalFactorByHandle(const GOHandle : Integer) : Float",
        HandleArg(THandleKind::GameObject, 1, TVarsOnFailure::Left)),
    Row<&Pair<&SetIntervalFactor>::ByHandle>(
        "procedure SetGameObjectIntervalFactorByHandle(const GOHandle : Integer; const intervalFactor : Float)",
        kObject),
    Row<&Pair<&OrignInterval>::ByHandle>(
        "function GetGameObjectOrignIntervalByHandle(const GOHandle : Integer) : Integer", kObject),
    Row<&Pair<&SetOrignInterval>::ByHandle>(
        "procedure SetGameObjectOrignIntervalByHandle(const GOHandle, orignInterval : Integer)", kObject),
    // Frame blending
    Row<&Pair<&CurrentBlend>::ByHandle>(
        "function GetGameObjectCurrentFrameBlendByHandle(const GOHandle : Integer) : Integer", kObject),
    Row<&Pair<&SetCurrentBlend>::ByHandle>(
        "procedure SetGameObjectCurrentFrameBlendByHandle(const GOHandle, currentFrameBlend : Integer)", kObject),
    Row<&Pair<&MaxBlend>::ByHandle>("function GetGameObjectMaxFrameBlendByHandle(const GOHandle : Integer) : Integer",
                                    kObject),
    Row<&Pair<&SetMaxBlend>::ByHandle>(
        "procedure SetGameObjectMaxFrameBlendByHandle(const GOHandle, maxFrameBlend : Integer)", kObject),
    Row<&Pair<&MinBlend>::ByHandle>("function GetGameObjectMinFrameBlendByHandle(const GOHandle : Integer) : Integer",
                                    kObject),
    Row<&Pair<&SetMinBlend>::ByHandle>(
        "procedure SetGameObjectMinFrameBlendByHandle(const GOHandle, minFrameBlend : Integer)", kObject),
    Row<&Pair<&StartBlend>::ByHandle>(
        "function GetGameObjectStartFrameBlendByHandle(const GOHandle : Integer) : Integer", kObject),
    Row<&Pair<&SetStartBlend>::ByHandle>(
        "procedure SetGameObjectStartFrameBlendByHandle(const GOHandle, startFrameBlend : Integer)", kObject),
    Row<&Pair<&EndBlend>::ByHandle>("function GetGameObjectEndFrameBlendByHandle(const GOHandle : Integer) : Integer",
                                    kObject),
    Row<&Pair<&SetEndBlend>::ByHandle>(
        "procedure SetGameObjectEndFrameBlendByHandle(const GOHandle, endFrameBlend : Integer)", kObject),
    Row<&Pair<&ResetBlend>::ByHandle>("procedure GameObjectResetFrameAnimationBlend(GOHandle: Integer)", kObject),
    // The queue
    Row<&Pair<&Queues>::ByHandle>(
        "function GetGameObjectDeferredFrameBlendByHandle(const GOHandle : Integer) : Boolean", kObject),
    Row<&Pair<&SetQueues>::ByHandle>(
        "procedure SetGameObjectDeferredFrameBlendByHandle(const GOHandle : Integer; const def : Boolean)", kObject),
    Row<&QueuedFrames>("procedure GetGameObjectDeferredFramesByHandle(const GOHandle : Integer; var defCurrentFrame : "
                       "Integer; var defStartFrame : Integer; var defEndFrame : Integer)",
                       HandleArg(THandleKind::GameObject, 0, TVarsOnFailure::Stated)),
    Row<&Pair<&SetQueuedFrames>::ByHandle>("procedure SetGameObjectDeferredFramesByHandle(const GOHandle : Integer; "
                                           "const defCurrentFrame, defStartFrame, defEndFrame : Integer)",
                                           kObject),
    // Counts
    Row<&Twins<GameObjectOwner, &AnimationData, 0, TVarsOnFailure::Zeroed>::ByHandle>(
        "function GetGameObjectFrameAnimationDataByHandle(const GOHandle : Integer; const name : String; var "
        "startFrame : Integer; var endFrame : Integer) : Boolean",
        HandleArg(THandleKind::GameObject, 0, TVarsOnFailure::Zeroed)),
    Row<&Pair<&CyclesFrames>::ByHandle>("function GetGameObjectAnimationCycleCountFrameByHandle(const GOHandle : "
                                        "Integer; const name : String) : Integer",
                                        kObject),
    Row<&Pair<&FramesLeft>::ByHandle>(
        "function GetGameObjectAnimationCycleLeftFrameByHandle(const GOHandle : Integer) : Integer", kObject),
});
static_assert(std::size(kRows) + std::size(kExRows) == 30,
              "the frames topic has 3 members and 27 registered with the Ex rows");

}  // namespace
}  // namespace objects_frames

TApiTable GameObjectFrameRows() { return objects_frames::kRows; }
TApiTable GameObjectFrameExRows() { return objects_frames::kExRows; }

}  // namespace engine::scriptapi
