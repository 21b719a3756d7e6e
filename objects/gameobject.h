// The game object: the scene object that stands for every unit, building
// and prop of the world.
//
// It has a player, a per-object definition whose Owner is its class
// definition, its animation state in a LOD proxy actor (scene child 0) that
// draws a LOD actor shared by every object of the same library entry, an
// animation controller, and a track point and collision interface that are
// the shared program-wide defaults until the object needs its own. Top-level
// game objects (world objects) are held by the world's space partition;
// game objects may own further game objects as scene children.
//
// Sections (later sections extend the class in files of their own):
//   collision responses
//   TXGameObject
//     data model, lifecycle, copy                    (gameobject.cpp)
//     per-frame step, state execution, delays, tags  (gameobjectstates.cpp)
//     animation, mesh, material, identity            (gameobjectanimation.cpp)
//     setup from a class definition                  (gameobjectsetup.cpp)
//     binary record                                  (gameobjectrecord.cpp)
//     path request                                   (gameobjectpath.cpp)
//     drawing, render pools, uniforms, selection     (gameobjectrender.cpp)
//     children and player                            (gameobjecthierarchy.cpp)
//     placement and orientation                      (gameobjectplacement.cpp)
//     collision responses, collided-object queries   (gameobjectcollision.cpp)
//     roles: world object, animated object, camera mark (the ray-pick
//     target's test lives with the collision flags)
//
// Ownership: the object owns its proxy (as a scene child), its definition,
// its animation controller, its own track point and collision interface
// (never the shared defaults), its collision inertia and its child game
// objects. Player, group, progress section and the state target and
// collision objects are references; the last two are held by script id, so
// they read nullptr once their object is gone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "content/animations/animation.h"
#include "objects/cameramark.h"
#include "objects/world/gamelinks.h"
#include "objects/world/worldobject.h"
#include "scene/tree/sceneobject.h"
#include "script/symbols/handles.h"

namespace engine {

class IXGameObjectDecal;
class IXObjectSpace;
class IXSpaceSlot;
class TImposter;
class TStream;
class TXActorProperty;
class TXAutoChildrenProperty;
class TXBaseProperty;
class TXCollisionMaskProperty;
class TXCollisionMeshProperty;
class TXDecalProperty;
class TXDirectionUpProperty;
class TXDispersitionProperty;
class TXDynamicUniforms;
class TXLODActor;
class TXLODProxyActor;
class TXLightShader;
class TXMaterialProperty;
class TXRenderPoolItem;
class TXRenderShaderLODList;
class TXProperties;
class TXRace;
class TXScaleProperty;
struct TXPlannedPath;
class TXStateMachine;
class TXStateMachineProperty;
class TXFrameAnimationProperty;

// ---------------------------------------------------------------------------
// Collision responses

// What a collision or separation with one kind of object does.
struct TXCollisionResponse {
  int32_t Response = 0;
  float Angle = 35.0f;  // degrees
  bool SkipIfMoving = false;
  bool Always = false;
};

enum TXCollisionResponseGroup : uint8_t {
  crgFriendCollide,
  crgEnemyCollide,
  crgNeutralCollide,
  crgFriendSeparate,
  crgEnemySeparate,
  crgNeutralSeparate
};
inline constexpr int CollisionResponseGroupCount = 6;

// StatesTagFlags bits.
inline constexpr uint8_t StatesTagTargetChanged = 2;  // the state target changed
inline constexpr uint8_t StatesTagRunChanged = 4;     // run the tag-changed state
inline constexpr uint8_t StatesTagUnrecorded = 8;     // changed since the last recording pass

// The property objects a setup takes in place of the object's own slots;
// nullptr uses the slot.
struct TXSetupOverrides {
  TXActorProperty* Actor = nullptr;
  TXMaterialProperty* Material = nullptr;
  TXScaleProperty* Scale = nullptr;
  TXDirectionUpProperty* DirectionUp = nullptr;
  TXDispersitionProperty* Dispersition = nullptr;
  TXAutoChildrenProperty* AutoChildren = nullptr;
  TXDecalProperty* Decal = nullptr;
};

// The deepest nesting of child objects that setups and records make.
inline constexpr int32_t MaxChildObjectDepth = 16;

// PathStatus while a path job waits or runs.
inline constexpr int32_t PathStatusQueued = 100;

// ---------------------------------------------------------------------------
// TXGameObject

class TXGameObject : public TKRTBaseSceneObject,
                     public IXWorldObject,
                     public IXAnimatedObject,
                     public IXCameraMark,
                     public IXRayPickTarget {
 public:
  ENGINE_SCENE_OBJECT(TXGameObject)

  // ======== Data model and lifecycle (gameobject.cpp)

  // No sorting, no culling; the proxy as child 0 with its animation events
  // hooked; the controller with this object as its object.
  explicit TXGameObject(TComponent* owner = nullptr);
  // Frees the child objects, runs the destroy state,
  // releases the space child, detaches from the player, frees what it owns
  // (never the defaults).
  ~TXGameObject() override;

  // The script id of the object (weak references to it go through it).
  TScriptObjectId ScriptId{this};

  TXLODProxyActor* ProxyActor() const { return proxy_; }
  TXAnimationController& AnimationController() const { return *controller_; }

  // A top-level object; set by setup and by the moves between parents.
  bool IsWorldObject() const override { return isWorldObject_; }
  void SetIsWorldObject(bool value) { isWorldObject_ = value; }

  IXGamePlayer* GetGamePlayer() const { return player_; }
  TObject* Group = nullptr;  // set and cleared by the group; not owned

  // The target of the object's logic (a game object, group or player) and
  // the object of the last collision response; nullptr once freed. An
  // object without a script id cannot be held and reads nullptr.
  TObject* GetStateTargetObject() const { return FindScriptObject(stateTarget_); }
  TObject* GetStateCollisionObject() const { return FindScriptObject(stateCollision_); }
  void SetStateCollisionObject(TObject* object) { stateCollision_ = ScriptHandleOf(object); }

  TVec3f AuxPoint{0, 0, 0};
  // The point the object's state goes for (the selection's target) and the
  // direction an arrow order gives it (degrees).
  TVec3f StateTargetPosition{0, 0, 0};
  float STArrowAngle = 0;

  // The per-object definition; owned. Setting takes ownership.
  TXProperties* Properties() const { return properties_.get(); }
  void SetOwnProperties(std::unique_ptr<TXProperties> properties);

  // The shared default until the object has its own.
  TXTrackPoint* TrackPoint() const { return ownTrackPoint_ ? ownTrackPoint_.get() : DefaultTrackPoint(); }
  TXCollisionInterface* CollisionInterface() const { return collisionInterface_; }
  bool HasOwnTrackPoint() const { return ownTrackPoint_ != nullptr; }
  bool HasOwnCollisionInterface() const { return collisionInterface_ != DefaultCollisionInterface(); }
  // Takes ownership; nullptr puts the default back.
  void SetOwnTrackPoint(TXTrackPoint* trackPoint);
  void SetOwnCollisionInterface(TXCollisionInterface* collisionInterface);

  TVec3f VirtualUp{0, 1, 0};
  TVec3f TransformedVirtualUp{0, 1, 0};
  TVec3f VirtualDirection{1, 0, 0};
  TVec3f TransformedVirtualDirection{1, 0, 0};
  bool VirtualAxesChanged = true;

  // Called after the three animation-event states. The frame-changed one
  // is set through SetFrameChangedHook.
  TNotifyEvent OnFrameChangedHandler, OnEndFrameReachedHandler, OnStartFrameReachedHandler;
  // What runs on every change of the animation frame: nothing, lining the
  // object up with the ground again (RayCastNormalizeCurrentFrame), or
  // letting the objects standing on it be placed again
  // (ReleaseStandingObjects).
  enum class TFrameChangedHook : uint8_t { None, RayCastNormalize, StandingRelease };
  TFrameChangedHook FrameChangedHook() const { return frameChangedHook_; }
  void SetFrameChangedHook(TFrameChangedHook hook);
  std::string OnFrameChangedState, OnEndFrameReachedState, OnStartFrameReachedState;

  float StateMachineAccumulator = 0;  // fraction of the next state-machine run
  double LastProgressTime = 0;        // cadencer time of the last progress (s)
  bool Picked = false;
  int32_t RayCastStandCount = 0;
  int32_t BVRayCastCount = 0;
  bool PlacedThisFrame = false;
  int32_t CollidedStateIndex = -1, UncollidedStateIndex = -1;
  int32_t CollidedMySTOCountCache = -1, CollidedFrontFriendsCountCache = -1;
  std::array<TXCollisionResponse, CollisionResponseGroupCount> CollisionResponses;
  int32_t CollidedTag = 0;
  float DelayTime = -1;                   // remaining delay of a delayed state; <= 0: none
  int32_t DelayStateIndex = 0;            // index + 1 of the delayed state; 0: none
  TObject* ChildMeshPool = nullptr;       // not owned
  TObject* ChildShaderLODPool = nullptr;  // not owned
  int32_t StatesTag = 0, PrevStatesTag = 0;
  uint8_t StatesTagFlags = 0;
  TXCollisionInertia* CollisionInertia() const { return inertia_.get(); }
  bool InertiaEnabled() const { return inertia_ != nullptr; }
  // Makes (or frees) the object's own inertia.
  void SetInertiaEnabled(bool value);
  TObject* ProgressSection = nullptr;  // not owned
  int32_t PathStatus = 0;              // written by the path thread
  bool CustomChildren = false;

  // Player and Properties are both set.
  bool IsSetUp() const { return player_ && properties_; }

  // From another game object only: player, definition, proxy state, links,
  // own track point and collision interface copied or dropped for the
  // defaults, controller, axes, times, counters and responses.
  void Assign(const TPersistent* source) override;

  // Every scene child except the proxy, last to first, freed.
  void FreeChildObjects();
  // The object's game-object children (scene children 1 upward).
  int32_t GetChildObjectCount() const;
  TXGameObject* GetChildObject(int32_t index) const;
  // The parent when it is a game object.
  TXGameObject* GetParentObject() const;

  // The wrapper the space partition keeps for a world object goes: the
  // partition detaches the object, which frees the wrapper.
  void ReleaseSpaceChild();

  // ======== Per-frame step and state execution (gameobjectstates.cpp)

  // Slot 12: the state machine at its rate, the track point, behaviours
  // and effects; always the times to the proxy.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The player's progress sections: the accumulator grows whatever the
  // progress option, the proxy animates at once.
  void ProgressFromSection(const TKRTProgressTimes& times);
  // The children-progress behaviour: ProgressFrame without the
  // world-object test, with a full track-point step.
  void ProgressAsChild(const TKRTProgressTimes& times);
  void ProgressTrackPoint(const TKRTProgressTimes& times, bool full);
  void AnimateProxyAndChildren(const TKRTProgressTimes& times);

  TXStateMachineProperty* GetStateMachineProperty() const;
  TXStateMachine* GetStateMachine() const;
  bool IsStateMachineEnabled() const;
  void RunStateMachine();
  void RunStateMachineNow();
  void RunStateMachineIfProgressing();
  void SwitchToState(const std::string& name);
  void SelectStateIndex(int32_t index);
  void ExecuteState(const std::string& name) override;
  void ExecuteStateByIndex(int32_t index);
  void ExecuteStateNow(const std::string& name);
  void ExecuteStateIndexNow(int32_t index);
  void ExecuteTagStatesChangedState();
  std::string GetStateName() const;
  bool IsStateMachineActive() const;
  void SetStateMachineActive(bool value);
  int32_t GetStateMachineInterval() const;
  void SetStateMachineInterval(int32_t ms);
  void SetStateMachineIntervalAndUpdate(int32_t ms);

  void DelayExecuteStateByIndex(int32_t index, float seconds);
  void DelayExecuteState(const std::string& name, float seconds);
  void CancelDelayExecuteState();

  void SetStatesTag(int32_t value);
  void SetStateTargetObject(TObject* object);

  // The game clock of the player, else the program's current one.
  TXDateTimeManager* GetDateTimeManager() const;

  // ======== Animation, mesh, material, identity (gameobjectanimation.cpp)

  TXLODActor* GetLODActor() const;
  // The proxy draws actor; the object takes its no-depth-test style.
  void SetLODActor(TXLODActor* actor);
  std::string GetActorName() const;
  void SetActorName(const std::string& name);
  int32_t GetActorIndex() const;
  // A valid index only; the structure is marked changed in any case.
  void SetActorIndex(int32_t index);
  void SetLODIndex(int32_t index);

  int32_t GetStartFrame() const;
  void SetStartFrame(int32_t value);
  int32_t GetEndFrame() const;
  void SetEndFrame(int32_t value);
  int32_t GetCurrentFrame() const;
  void SetCurrentFrame(int32_t value);
  int32_t GetCurrentFrameBlend() const;
  void SetCurrentFrameBlend(int32_t value);
  void SetCurrentFrameDelta(float value);
  TActorAnimationMode GetAnimationMode() const;
  int32_t GetAnimationIndex() const;
  std::string GetAnimationName() const;

  void SetAnimationMode(TActorAnimationMode mode) override;
  void SwitchToAnimationByName(const std::string& name);
  void SwitchToAnimationByIndex(int32_t index, bool force);
  void SwitchToAnimationByNameEx(const std::string& name, bool applyRandomOffset, bool startBlend);
  void SwitchToAnimationIndex(int32_t index, bool applyRandomOffset, bool startBlend) override;
  void SetAnimationPosition(float x);
  void SetRandomFramePosition(float x);
  void SyncAnimationWithParent();
  void StopBlendRecursive();
  void StopTLFAnimation();
  TXAnimationCyclesList* GetAnimationCyclesList() const;
  TXAnimationControllerSwitchAnimation GetRandomOffsetFrameAnimation() const;

  std::string GetMaterialName() const;
  void SetMaterialName(const std::string& name);
  int32_t GetMaterialIndex() const;
  void SetMaterialIndex(int32_t index);
  // The current season's material in place of another season's.
  void ApplySeasonMaterial();

  std::string GetCustomName() const override;
  void SetCustomName(const std::string& name);
  std::string GetBaseName() const override;
  std::string GetRaceName() const;
  std::string GetPlayerName() const override;
  int32_t GetPriority() const;
  bool IsPlayableObject() const override;
  void SetPlayableObject(bool value);
  std::string GetGroupName() const;
  // The race of the MainProperty's RaceName among the site's races;
  // nullptr when none.
  TXRace* GetRace() const;
  // The player of that name (ASCII case ignored) among the players of the
  // object's own becomes its player, moving it between their lists;
  // nothing without a player or for an unknown name.
  void SetPlayerByName(const std::string& name);
  // The proxy's animation state back to none (frames 0, no mode, no
  // pending switch, no blend), and so for every child game object.
  void ResetAnimationStates();
  // BaseName ":" CustomName.
  void GetDescription(std::string& text) const override;

  // ======== Setup from a class definition (gameobjectsetup.cpp)

  // Nothing without a player. Else: the time, the world-object role, the
  // position (silently), SetProperties when definition is another one,
  // then Actor, Material, Scale, DirectionUp, Dispersition, AutoChildren
  // and Decal in that order (each override in place of its slot), the
  // frame animation and its cycles, the state machine's compile and first
  // states, and the position rules.
  void SetupFromProperties(TXProperties* definition, const TVec3f& position, const TXSetupOverrides& overrides = {});
  // The own definition takes definition as its Owner (made when missing;
  // nullptr frees it), then the fifteen slots Setup does not apply
  // itself: Main, Debug, Design, String, StateMachine, Move, Rotate,
  // CollisionMask, Sound, PFX, FrameAnimation, Offset, Selection, Cmds,
  // CollisionMesh.
  void SetProperties(TXProperties* definition);
  void SetPropertiesIfPlayer(TXProperties* definition);
  // Applies one property by its class; a disabled own slot does nothing.
  // Every class but Main is first assigned into the own slot.
  void ApplyProperty(TXBaseProperty* property);
  // The child objects of the AutoChildren slot, for the current mesh.
  void ApplyAutoChildren(TXAutoChildrenProperty* property);
  // A set-up child of the race's class, with the overrides; nullptr for an
  // unknown race or class.
  TXGameObject* CreateChildObject(const std::string& baseName, const std::string& raceName,
                                  const TXSetupOverrides& overrides = {});
  // The same without overrides and without the set-up test.
  TXGameObject* AddNewChild(const std::string& baseName, const std::string& raceName);
  // The LOD actor of that library entry (the races' library).
  void SetLODActorByName(const std::string& name);
  // Child objects nest at most MaxChildObjectDepth deep below their world
  // object (0 for a world object).
  int32_t ChildDepth() const;

  // The decal under a world object (owned by the map's decal manager);
  // nullptr when none.
  IXGameObjectDecal* Decal() const { return decal_; }
  // Frees the decal through its owner; the object has none afterwards.
  void ReleaseDecal();
  // Links a decal (nullptr for none) without freeing the current one; the
  // decal's side (its owner) is the caller's. A decal that goes while
  // linked drops the link with DropDecal(itself).
  void LinkDecal(IXGameObjectDecal* decal) { decal_ = decal; }
  void DropDecal(const IXGameObjectDecal* decal) {
    if (decal_ == decal) decal_ = nullptr;
  }

  // ======== Binary record (gameobjectrecord.cpp)

  // The object's run-time state and its non-static children; nothing for
  // nullptr. Before writing, an object in a group gets a unique id.
  void WriteToStream(TStream* stream);
  // Reads a record written by an object of the same class definition.
  // False when a child record could not be placed or read; nullptr reads
  // nothing and answers True. A record with a number that is not finite,
  // children nested too deep or counts the bytes left cannot hold raises
  // EReadError; so does a short stream.
  bool ReadFromStream(TStream* stream);

  // ======== Path request (gameobjectpath.cpp)

  // The object's track point from start to end: the two points when the
  // straight way is free, else a grid search from the start's cell to
  // the end's (each moved to the nearest free cell within maxWaveDepth
  // rings when that is above 0). useClear replaces the points and sets
  // the current and skip indices; otherwise the points are appended and
  // the indices kept. 1 track made, 0 no path, -1 end blocked, -2 start
  // blocked.
  int32_t FindPath(const TVec3f& start, const TVec3f& end, int32_t maxWaveDepth, int32_t skipCount, int32_t curInd,
                   bool useClear);
  // The same as a job of the world's path thread (IXPathJobs): PathStatus
  // is PathStatusQueued until the main thread's message processing after
  // the search, which writes the path (ApplyPlannedPath), sets PathStatus
  // to the result and runs stateName (when not empty) at once. An urgent
  // job goes first. False, with nothing queued, without a world or a path
  // thread serving it.
  bool RequestPath(const TVec3f& start, const TVec3f& end, int32_t maxWaveDepth, int32_t skipCount, int32_t curInd,
                   bool useClear, const std::string& stateName, bool urgent = false);
  // The object's queued jobs are dropped (their results never arrive).
  void CancelPathJob();
  // Writes a planned path into the track point as FindPath does: with
  // reset the old points go first and the current and skip indices are
  // set; a searched path drops the points a free line skips.
  void ApplyPlannedPath(const TXPlannedPath& path, int32_t pathValue, int32_t currentIndex, bool reset);

  // ======== Roles

  // IXWorldObject (collision responses in their section; races come with
  // their code).
  IXPlayerLink* GetPlayer() const override { return player_; }
  TObject* GetGroup() const override { return Group; }
  bool GetRaceTag(int32_t& tag) const override;
  TXCollisionBoundingMode PickBoundingMode() const override;
  // The box takes in the game-object children only; the proxy actor tells
  // this object when its extents change (a change of its structure).
  bool BoxFollowsChildren() const override { return GetChildObjectCount() > 0; }

  // IXAnimatedObject
  int32_t IndexOfAnimation(std::string_view name) const override;
  int32_t GetPlayingAnimationIndex() const override;
  void RestOnEndFrame() override;
  void PushProxyFramesToActor() override;
  void SetOnEndFrameReachedHandler(std::function<void(TObject* sender)> handler) override;
  void ClearTrackPointCycles() override { TrackPoint()->ClearCycles(); }
  void SetTrackPointSteps(float moveStep, float turnStep) override { TrackPoint()->SetSteps(moveStep, turnStep); }
  void SetTrackPointIdleCycles(const std::string& name) override { TrackPoint()->SetIdleCycles(name); }
  void SetTrackPointMovementMode(TXMovementMode mode) override { TrackPoint()->SetMovementMode(mode); }
  void ApplyTrackPointPreset(TXTrackPointPreset* preset) override { TrackPoint()->ApplyPreset(preset); }
  void RequestTrackPointPreset(TXTrackPointPreset* preset) override { TrackPoint()->SetPreset(preset); }

  // IXCameraMark: the own-axes forward in world axes, recomputed when the
  // axes changed (with the up).
  TVec3f GetTransformedVirtualDirection() override;

  // ======== Drawing, render pools, uniforms, selection (gameobjectrender.cpp)

  // The full draw: the imposter beyond its switch distance, else the mesh
  // pool inside its window, else the shader chosen by distance; then the
  // child objects.
  void RenderObject(TRenderContextInfo& ctx) override;
  // The space partition's draw of a world object: uniforms, the proxy at
  // the camera distance of the last pass, the child objects.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The shader-LOD pools' draw of one object.
  void RenderDirect(TRenderContextInfo& ctx);
  // A mesh pool's draw of one queued object at squared distance d2.
  void RenderInMeshPool(TRenderContextInfo& ctx, float d2);
  void RenderChildObjects(TRenderContextInfo& ctx);
  // -1 when the child was queued into its mesh pool, is not drawn or has
  // no pools; else the LOD its shader-LOD pool took it into.
  int32_t QueueChildIntoPool(TRenderContextInfo& ctx);
  bool IsChildVisible(TRenderContextInfo& ctx, bool& hasChildren);

  // The pools keyed by the shared actor and the current library material.
  void AcquireRenderPools();
  void ReleaseRenderPools();
  // After a material change: re-acquires the pools the object has.
  void UpdateRenderPools();
  void AcquireRenderPoolsRecursive();
  void ReleaseRenderPoolsRecursive();
  // Every object of the subtree drawing actor.
  void AcquireRenderPoolsForActor(TXLODActor* actor);
  void ReleaseRenderPoolsForActor(TXLODActor* actor);
  // The pools the object draws through; nullptr when none.
  TXRenderPoolItem* GetMeshPool() const;
  TXRenderPoolItem* GetImposterPool() const;
  TXRenderShaderLODList* GetShaderLODPool() const;
  // The proxy changed actor: pools again, children to the actor's group.
  void OnProxyActorChanged();
  // Draws by other's shader level list (other's levels of detail, this
  // object's material) when other draws through another list than this
  // one; nothing when other has none.
  void TakeShaderLODListOf(const TXGameObject& other);

  // Per-object uniforms, copies of the actor's; owned, nullptr when the
  // actor has none.
  TXDynamicUniforms* DynamicUniforms() const { return uniforms_.get(); }
  void CreateDynamicUniforms();
  void PropagateDynamicUniforms();

  // The partition holding the object (its root's for child objects) and
  // the object's slot in it; nullptr when none.
  IXObjectSpace* GetObjectSpace() const;
  IXSpaceSlot* GetSpaceSlot() const;
  // The light shader of the render tree above the partition, when it runs
  // GLSL programs.
  TXLightShader* GetLightShader() const;

  // Bounds and picking through the proxy and the child objects.
  bool HasBlending() const override;
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  void GetBoundingBox(TAxisBox& box) override;
  void GetBoundingBoxUnscaled(TAxisBox& box) override;
  bool IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                    TVector4f* normal) override;

  // The selection marker in the object's frame; the project's
  // DrawSelections switch is the caller's.
  void DrawSelection(TRenderContextInfo& ctx);
  // The selection ellipse's points in the object's frame for a squared
  // camera distance d2 and the camera's depth of view (2n + 1 points).
  void GetSelectionEllipse(float d2, float depthOfView, std::vector<TVec3f>& points);
  // Pooled draws since the program started (statistics).
  static int64_t PooledDrawCount();

  // ======== Children and player (gameobjecthierarchy.cpp)

  // A child takes the identity-matrix style first; a game-object child
  // then sits exactly on this object and, when set up, re-switches its
  // animation and takes this object's player.
  void AppendChild(TKRTBaseSceneObject* child) override;
  void InsertChild(int index, TKRTBaseSceneObject* child) override;
  // A child object is visible only while its parent is.
  bool GetEffectiveVisibility() const override;
  TXGameObject* FindChildByCustomName(const std::string& name, bool recursive) const;
  // An empty race name matches any race.
  TXGameObject* FindChildByRaceAndBaseName(const std::string& raceName, const std::string& baseName,
                                           bool recursive) const;
  TXGameObject* GetRootObject();
  // The owner, whose name and index the identity takes (unless static);
  // the players move the object between their lists. Child objects keep
  // theirs until appended again.
  void SetPlayer(IXGamePlayer* player);
  // Under parent (a world object only), keeping the place in the world.
  void AttachToParentKeepingPlace(TXGameObject* parent);
  // The root's no-children-transformation flag: every descendant has an
  // identity local matrix.
  bool TryRootUseNoChildrenRecTransformation();
  void SetupIdentityRecTransformation(int32_t& count);
  // A move that skips the ground rules.
  void SetPositionWithoutPlacement(const TVec3f& point);
  void AssignTrackPointFromParent();
  TXTrackPoint* MakeOwnTrackPoint();

  // ======== Placement and orientation (gameobjectplacement.cpp)

  // Position: the inertia hears of it, then the position rules; Direction
  // or Up: the virtual axes change. Then the base.
  void AdjustToCoordinateChange(TKRTCoordinates* sender) override;
  // A world object re-places its collision footprint first.
  void MarkTransformationChanged() override;
  void ApplyPositionRules();
  void PlaceOnGround(bool notify);
  void NormalizeToTerrain(int32_t frame, bool useFrameBox);
  void RayCastNormalizeCurrentFrame();
  void PlateauTerrainUnder(bool notify);
  void DirectToCenter();
  void UpdateCollisionPlacement();
  // The frame-changed handler of objects that others stand on.
  void ReleaseStandingObjects();
  // The ground the object stands on (its player's map); nullptr when none.
  IXGameGround* GetGround() const;
  // The world cell grid its footprint stands in and its paths are searched
  // on: the game object site's, else its player's map's; nullptr when none.
  TXWorld* GetWorld() const;

  bool UsesAutoOffset() const;
  float GetOffsetY() const;
  bool UsesAutoPlateau() const;
  float GetPlateauRadius() const;

  void SetVirtualUp(const TVec3f& v) { VirtualUp = v; }
  void SetVirtualDirection(const TVec3f& v);
  TVec3f GetTransformedVirtualUp();
  TVec3f GetAbsoluteVirtualDirection();
  // The unit vector from the group's reference point to the object; the
  // transformed virtual direction outside a group or on that very point.
  TVec3f GetFromGroupDirection();
  TVec3f GetTrackDirection();

  // 1 or 2 (the side of other), 0 for nullptr.
  int32_t GetRelativePosition(TXGameObject* other);
  // Degrees between the two forward vectors.
  float GetRelativeAngle(TXGameObject* other);
  // 0 behind, 1 and 3 the sides, 2 ahead; angle in degrees (at most 90).
  int32_t GetRelativeQuarter(TXGameObject* other);
  int32_t GetRelativeQuarterExt(TXGameObject* other, float angle);
  int32_t GetRelativeQuarterToPoint(const TVec3f& point, float angle);

  void VirtualMove(float distance);
  void VirtualTurn(float degrees);
  // Around point by turn and pitch degrees; the elevation stays within
  // [0.025, 3.1165926] radians.
  void MoveAround(const TVec3f& point, float turn, float pitch);

  // Whole-actor transformation frames.
  bool GetCurrentTLFMatrix(TMat4f& out);
  void GetTLFAbsoluteMatrix(TMat4f& out);
  void ApplyTLFToMatrix();

  // -1 when the cell has no water.
  float GetDepthUnderWater() const;
  bool IsInWater() const;

  float GetCollisionRadius();
  void SetCollisionRadius(float radius);
  int32_t GetCollisionPriority() const;
  void SetCollisionPriority(int32_t value);

  // Sweeps of the bounding sphere against the collided objects' meshes
  // (ground placement's bounding-volume path).
  struct TXSweepHit {
    bool Hit = false;
    TVec3f Centre{0, 0, 0}, Point{0, 0, 0}, Normal{0, 1, 0};
  };
  TXSweepHit SweepBoundingSphere(const TVec3f& from, const TVec3f& to);
  TXSweepHit SweepSphereAgainstCollided(const TVec3f& a, const TVec3f& b, float r);
  // Raises h to the top of a collided object under the object; the hit
  // triangle's corners when asked.
  bool StandOnCollided(float& h, const TVec3f& at, TVec3f* triangle = nullptr);
  // The ray test others stand on this object with: its proxy, or its mesh
  // placed by the current transformation frame; optionally the triangle.
  bool RayCastForStanding(const TVector4f& start, const TVector4f& vector, TVector4f* point, TVector4f* normal,
                          TVec3f* triangle);

  // ======== Collision responses, collided objects (gameobjectcollision.cpp)

  // The space partition's collision begin and end with another object.
  void OnCollide(TKRTBaseSceneObject* other) override;
  void OnSeparate(TKRTBaseSceneObject* other) override;
  // Responses stay off while false (a record being read).
  bool CollisionResponsesEnabled = true;

  int32_t GetCollidedObjectCount() const;
  // nullptr outside 0 .. count - 1.
  TXGameObject* GetCollidedObject(int32_t index) const;
  bool IsEnemyInCollisionList() const;
  // Cached until the next collision, separation, record read or radius
  // change.
  int32_t GetCollidedFrontFriendsCount();
  int32_t GetCollidedMySTOCount();

  std::string GetCollidedStateName() const;
  void SetCollidedStateName(const std::string& name);
  std::string GetUncollidedStateName() const;
  void SetUncollidedStateName(const std::string& name);
  int32_t GetCollidedStateIndex();
  int32_t GetUncollidedStateIndex();

  // Whether ray tests (the game manager's pick, the camera's look for
  // roofs) meet the object.
  bool IsRayCastIntersectEnabled() const override;
  bool IsBVRayCastIntersectEnabled() const;
  bool IsRayCastUsingTLF() const;
  std::string GetRayCastNotifyState() const;
  bool IsBVTestEnabled() const;
  void SetBVTestEnabled(bool value);
  float GetBVTestSphereRadius() const;
  void SetBVTestSphereRadius(float value);

  bool OctreeRayCastTriangle(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point, TVector4f* normal,
                             TVec3f* triangle);
  bool OctreeRayCast(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point, TVector4f* normal);
  // The object's proxy and its visible child objects' proxies; the nearest
  // hit wins, its normal of unit length.
  bool RayCastWithChildren(const TVec3f& start, const TVec3f& vector, TVec3f& normal, TVec3f& point);
  // The ray against the object's mesh where it is drawn: its proxy's, or
  // the one its transformation frame places when ray casts follow those
  // frames. Child objects answer for themselves.
  bool RayCastIntersect(const TVec3f& start, const TVec3f& direction, TVec3f& hit) override;

 private:
  // The proxy's mode, and the shared actor's while it holds the proxy.
  void SetProxyAnimationMode(TActorAnimationMode mode);
  void HookProxyEvents();
  void OnProxyFrameChanged();
  void OnProxyEndFrameReached();
  void OnProxyStartFrameReached();
  // The accumulator rule of one step; runs the machine at most once.
  void StepStateMachine(const TKRTProgressTimes& times);
  // FrameAnimation when the slot is enabled, else nullptr.
  TXFrameAnimationProperty* EnabledFrameAnimation() const;
  bool SwitchesChildren() const;

  bool isWorldObject_ = false;
  TFrameChangedHook frameChangedHook_ = TFrameChangedHook::None;
  TXLODProxyActor* proxy_ = nullptr;                         // scene child 0, owned through the child list
  IXGamePlayer* player_ = nullptr;                           // not owned
  ScriptObjectHandle stateTarget_ = 0, stateCollision_ = 0;  // weak: by script id
  std::unique_ptr<TXProperties> properties_;                 // owned
  std::unique_ptr<TXTrackPoint> ownTrackPoint_;              // owned; none while on DefaultTrackPoint()
  TXCollisionInterface* collisionInterface_;                 // owned unless DefaultCollisionInterface()
  std::unique_ptr<TXAnimationController> controller_;        // owned
  std::unique_ptr<TXCollisionInertia> inertia_;              // owned

  // ---- Setup, record and path request
  void ApplyCollisionMask(const TXCollisionMaskProperty& property);
  void ApplyCollisionMesh(const TXCollisionMeshProperty& property);
  void ApplyPFX();
  // A child of item baseName of race raceName with the object's player;
  // nullptr when either is unknown or the children nest too deep.
  TXGameObject* MakeChildOfClass(const std::string& baseName, const std::string& raceName, TXLODActor** actor,
                                 TXProperties** definition);
  IXGameObjectDecal* decal_ = nullptr;  // the decal manager's; freed through it

  // ---- Drawing (gameobjectrender.cpp)
  // Runs the proxy draw at d2 with matrix, uniforms, effects and styles.
  void DrawProxyDirect(TRenderContextInfo& ctx, float d2);
  void ApplyUniforms(TRenderContextInfo& ctx);
  // Behaviours and effects of a child object, then its parent's animation.
  void CatchUpChild(TRenderContextInfo& ctx);
  bool ChildrenInShaderLODRange(float d2) const;
  void AcquireImposterPool();
  void ReleaseHeldImposter();
  void AcquireMeshPool();
  void AcquireShaderLODPool();
  std::unique_ptr<TXDynamicUniforms> uniforms_;  // owned
  // The imposter a world object holds of its actor (one user of it).
  TImposter* imposter_ = nullptr;        // the actor's; not owned
  TXLODActor* imposterActor_ = nullptr;  // whose imposter it is; not owned

  // ---- Children (gameobjecthierarchy.cpp)
  // A game object just added as a child: on its parent exactly, with its
  // parent's player once set up.
  void AdoptChildObject(TXGameObject* child);

  // ---- Collision responses (gameobjectcollision.cpp)
  void RespondToContact(TXGameObject* other, bool collide);
};

}  // namespace engine
