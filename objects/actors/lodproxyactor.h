// The LOD proxy actor: one game object's view of a shared LOD actor.
//
// Many game objects show the same library actor, each playing its own
// animation. The proxy keeps one object's whole animation state (variant,
// level, range, frame and fraction, blend range, mode, animation, material,
// speed) while meshes, ranges and compiled frames live once in the shared
// TXLODActor. Around every use of the shared actor the proxy copies its
// state in (PushState), lets the actor step or draw, and copies the changed
// state back (PullState); in between the proxy is the actor's ProxyOwner,
// and the proxy's frame and blend setters write through to the actor so
// that changes made from frame events take effect at once.
//
// Switching animations: a smooth switch turns the animation being left into
// a blend range that plays out while its weight falls; a switch asked for
// while a blend runs is queued and taken when the blend has ended. An
// animation of another animation group changes the proxy to that group's
// library actor (OnActorChanged).
//
// Animation time is spent only when the object is drawn (RenderAtDistance
// applies the stored frame time) or advanced explicitly (AdvanceNow).
//
// Sections:
//   push and pull, per-frame steps
//   animation switching, blends, the queue
//   variant, material, geometry and ray tests
//
// Ownership: the shared actor is only pointed to (a free notification
// forgets it); its library entry owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/files/gametypes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTMaterialLibrary;
class TXLODActor;
class TXLODProxyActor;

// The proxy, and the actor it showed before it changed actor.
using TXProxyActorChangedEvent = std::function<void(TXLODProxyActor& proxy, TXLODActor* previous)>;

class TXLODProxyActor : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXLODProxyActor)
  // Drawn directly and never culled; no actor.
  explicit TXLODProxyActor(TComponent* owner = nullptr);
  ~TXLODProxyActor() override;

  TXLODActor* LODActor() const { return actor_; }
  // The shared actor drawn from now on (nullptr: none).
  void SetLODActor(TXLODActor* actor);
  // This proxy has pushed its state into the actor and not pulled it yet.
  bool IsOwner() const;

  // --- Animation state
  int32_t ActorIndex = 0, LODIndex = 0;  // variant and level in the shared actor
  int32_t StartFrame() const { return startFrame_; }
  int32_t EndFrame() const { return endFrame_; }
  int32_t CurrentFrame() const { return currentFrame_; }
  // Also in the actor while this proxy owns it.
  void SetStartFrame(int32_t value);
  void SetEndFrame(int32_t value);
  void SetCurrentFrame(int32_t value);
  float CurrentFrameDelta = 0;
  // The blend range (-1 in CurrentFrameBlend: no blend running).
  int32_t CurrentFrameBlend() const { return currentFrameBlend_; }
  int32_t StartFrameBlend() const { return startFrameBlend_; }
  int32_t EndFrameBlend() const { return endFrameBlend_; }
  int32_t BlendFramesMax = 8;  // the longest blend
  int32_t BlendFrames = 6;     // the wanted blend length
  TActorAnimationMode AnimationMode = TActorAnimationMode::aamNone;
  // Handed to the shared actor while this proxy owns it.
  TNotifyEvent OnFrameChanged, OnEndFrameReached, OnStartFrameReached;
  int32_t AnimationIndex = 0;  // in the shared actor's Animations
  int32_t MaterialIndex = -1;  // in the shared actor's material library
  float SpeedFactor = 1;       // 2 plays twice as fast; 0 stands still
  float IntervalFactor = 1;    // multiplies the frame interval: 2 plays at half speed; 0 stands still
  TXProxyActorChangedEvent OnActorChanged;
  // A switch during a running blend is queued (and the blend start keeps
  // its length when few frames remain).
  bool QueueAnimations = true;
  // The queued animation's start position and range (-1: nothing queued).
  int32_t PendingFrame = -1, PendingStartFrame = -1, PendingEndFrame = -1;
  bool HasPendingAnimation() const { return PendingFrame != -1; }
  bool IsBlending() const { return currentFrameBlend_ >= 0; }

  // --- Push and pull
  // Writes the proxy's state into the shared actor and makes the proxy its
  // owner; the actor's Interval follows SpeedFactor and IntervalFactor.
  void PushState();
  // Takes the state back; a play-once range that ended takes a queued
  // animation at its last frame; a queued animation is started once no
  // blend runs.
  void PullState();
  // Takes a queued animation now, ending any blend.
  void ApplyPendingAnimation();
  // While owner: the frame (and mode) into the actor.
  void SyncFrameAndMode();
  void SyncFrame();

  // --- Per-frame steps
  // Only stores the times: the animation advances when drawn.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  TKRTProgressTimes ProgressTimes() const { return progressTimes_; }
  double LastAdvanceTime() const { return lastAdvanceTime_; }
  // All the time since the last advance, at once.
  void AdvanceNow(const TKRTProgressTimes& times);
  // The camera distance from the context, then RenderAtDistance.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The level for d2, the push, the stored frame time, the actor's draw,
  // the pull.
  void RenderAtDistance(TRenderContextInfo& ctx, float d2);

  // --- Animation switching
  // To animation index of the shared actor (another group's actor when the
  // animation belongs to one); queued while a blend runs; smooth blends
  // the animation being left out.
  void SwitchToAnimation(int32_t index, bool smooth);
  void SwitchToAnimationByName(const std::string& name, bool smooth);
  void SetAnimationByName(const std::string& name) { SwitchToAnimationByName(name, false); }
  void SetAnimationByIndex(int32_t index) { SwitchToAnimation(index, false); }
  // True when the proxy changed to the actor of animation group g.
  bool SwitchToGroupActor(int32_t group);
  std::string GetCurrentAnimationName() const;
  // x in [0, 1] of the range (of the queued one when one waits).
  void SetAnimationPosition(float x);
  // A frame from StartFrame to EndFrame - 1 for x in [0, 1); a range of
  // one frame keeps StartFrame.
  void SetRandomFramePosition(float x);
  // How far the current frame is through the range; 0 for a range of one
  // frame.
  float AnimationProgress() const;
  void CopyAnimationStateFrom(const TXLODProxyActor& other);
  // The actor's blend fields while owner, else the proxy's.
  void GetBlendState(int32_t& current, int32_t& start, int32_t& end) const;
  void SetBlendState(int32_t current, int32_t start, int32_t end);
  // The current animation becomes the blend range (nothing while one runs).
  void StartBlend();
  // The same, unless the current frame is at the end of the range.
  void StartBlendIfPlaying();
  // Ends a blend that reached the current frame; a blend never lasts
  // longer than what remains of the range.
  void ClampBlend();

  // --- Variant, material, geometry
  std::string GetActorName() const;
  // The variant of that name (level 0); nothing when none.
  void SetActorName(const std::string& name);
  // A valid variant (level 0); nothing otherwise.
  void SetActorIndex(int32_t index);
  TKRTMaterialLibrary* GetMaterialLibrary() const;
  int32_t MaterialCount() const;
  std::string GetMaterialName() const;
  // -1 when the library has no such material.
  void SetMaterialName(const std::string& name);
  // Of variant ActorIndex; +-0.5 without an actor.
  void GetBounds(TVec3f& min, TVec3f& max) const;
  TVec3f GetLevelMaxCorner() const;

  // --- Ray tests on variant ActorIndex: absolute rays through the parent
  // object's frame and the actor's own; False without an actor.
  bool IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                    TVector4f* normal) override;
  bool OctreeRayCastTriangle(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point, TVector4f* normal,
                             TVec3f* triangle);
  bool OctreeRayCast(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point, TVector4f* normal);
  // The same with the given world-to-object and object-to-world matrices
  // in place of the parent's; the second within a distance range.
  bool OctreeRayCastMatrix(const TMat4f& toObject, const TMat4f& toWorld, const TVector4f& rayStart,
                           const TVector4f& rayVector, TVector4f* point, TVector4f* normal);
  bool OctreeRayCastRangeMatrix(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                TVector4f* normal, float minDistance, float maxDistance,
                                const TMat4f& toObject = IdentityMat4f, const TMat4f& toWorld = IdentityMat4f);

  // --- Scene-object slots
  // From another proxy: actor, state, events (not OnActorChanged), times
  // and the queue; then the base.
  void Assign(const TPersistent* source) override;
  // A freed shared actor is forgotten.
  void Notification(TComponent* component, TOperation operation) override;
  // "TXLODProxyActor - " and the parent's description.
  void GetDescription(std::string& text) const override;
  // The material at MaterialIndex blends.
  bool HasBlending() const override;
  void GetHalfExtentsUnscaled(TVector4f& out) const override;

 private:
  // Changes to actor, as an animation of its group asks (not smooth).
  void ChangeActor(TXLODActor* actor, bool takeOwner);
  // The extents (the actor or variant shown) changed: they are the box of
  // the parent (a game object's), which hears of it as a change of its
  // structure, so that its space partition entry is filed again.
  void ExtentsChanged();
  // Sets the actor with its free notification; false when it was set.
  bool LinkActor(TXLODActor* actor);
  template <class Cast>
  bool CastRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point, TVector4f* normal,
               const TMat4f* toObject, const TMat4f* toWorld, Cast cast);
  void ClearPending() { PendingFrame = PendingStartFrame = PendingEndFrame = -1; }

  TXLODActor* actor_ = nullptr;  // not owned
  int32_t startFrame_ = 0, endFrame_ = 0, currentFrame_ = 0;
  int32_t currentFrameBlend_ = -1, startFrameBlend_ = -1, endFrameBlend_ = -1;
  TKRTProgressTimes progressTimes_{};
  double lastAdvanceTime_ = 0;
};

}  // namespace engine
