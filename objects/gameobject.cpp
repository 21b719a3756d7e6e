// The game object's data model, lifecycle and copy, and the program-wide
// default track point and collision interface.
#include "objects/gameobject.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/classes/typecast.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobjectsite.h"
#include "objects/inertiafactory.h"
#include "render/shaders/customshader.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine {

// ---------------------------------------------------------------------------
// Program-wide defaults

namespace {
// The default track point follows the factory in force: setting another
// factory makes the next DefaultTrackPoint() a new one of that class, so that
// objects on the default and records read aside are of the class the movement
// layer registered, whenever the first object was made. Defaults of a factory
// since replaced are kept until exit: a caller may still hold one.
struct TrackPointDefaults {
  std::mutex lock;
  TXTrackPointFactory factory = nullptr;            // guarded by lock
  std::atomic<TXTrackPoint*> current{nullptr};      // the last of made; none until asked for
  std::vector<std::unique_ptr<TXTrackPoint>> made;  // guarded by lock
};

TrackPointDefaults& TrackDefaults() {
  static TrackPointDefaults defaults;
  return defaults;
}
}  // namespace

void SetTrackPointFactory(TXTrackPointFactory factory) {
  TrackPointDefaults& d = TrackDefaults();
  std::lock_guard<std::mutex> hold(d.lock);
  if (factory == d.factory) return;
  d.factory = factory;
  d.current.store(nullptr, std::memory_order_release);
}

TXTrackPoint* DefaultTrackPoint() {
  TrackPointDefaults& d = TrackDefaults();
  if (TXTrackPoint* current = d.current.load(std::memory_order_acquire)) return current;
  std::lock_guard<std::mutex> hold(d.lock);
  if (TXTrackPoint* current = d.current.load(std::memory_order_relaxed)) return current;
  d.made.emplace_back(d.factory ? d.factory(nullptr) : new TXTrackPoint);
  d.current.store(d.made.back().get(), std::memory_order_release);
  return d.made.back().get();
}

namespace {
// Whether track is a default, the one in force or one set aside.
bool IsDefaultTrackPoint(const TXTrackPoint* track) {
  TrackPointDefaults& d = TrackDefaults();
  std::lock_guard<std::mutex> hold(d.lock);
  for (const std::unique_ptr<TXTrackPoint>& made : d.made)
    if (made.get() == track) return true;
  return false;
}

std::atomic<TXCollisionInertiaFactory> g_inertiaFactory{nullptr};
}  // namespace

void SetCollisionInertiaFactory(TXCollisionInertiaFactory factory) { g_inertiaFactory = factory; }

TXCollisionInertia* NewCollisionInertia(TXGameObject* owner) {
  const TXCollisionInertiaFactory factory = g_inertiaFactory;
  return factory ? factory(owner) : new TXCollisionInertia;
}

TXCollisionInterface* DefaultCollisionInterface() {
  static const std::unique_ptr<TXCollisionInterface> instance = std::make_unique<TXCollisionInterface>();
  return instance.get();
}

// ---------------------------------------------------------------------------
// Lifecycle

TXGameObject::TXGameObject(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      collisionInterface_(DefaultCollisionInterface()),
      controller_(std::make_unique<TXAnimationController>()) {
  SetObjectsSorting(TKRTObjectsSorting::osNone);
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  // Friend, enemy and neutral collide, then the same three separate.
  static constexpr int32_t responses[CollisionResponseGroupCount] = {5, 5, 4, 5, 5, 4};
  for (int i = 0; i < CollisionResponseGroupCount; ++i) {
    CollisionResponses[size_t(i)].Response = responses[i];
    CollisionResponses[size_t(i)].SkipIfMoving = i == crgFriendCollide || i == crgFriendSeparate;
  }
  CollisionResponses[crgFriendSeparate].Always = true;
  proxy_ = static_cast<TXLODProxyActor*>(CreateChild(&TXLODProxyActor::NewObject));
  HookProxyEvents();
  proxy_->OnActorChanged = [this](TXLODProxyActor&, TXLODActor* previous) {
    // The imposter of the actor left goes back to it while it is there.
    if (imposter_ && imposterActor_ == previous) {
      previous->ReleaseImposter(imposter_);
      imposter_ = nullptr;
      imposterActor_ = nullptr;
    }
    OnProxyActorChanged();
  };
  controller_->SetGameObject(this);
}

TXGameObject::~TXGameObject() {
  CancelPathJob();
  ReleaseDecal();
  FreeChildObjects();
  if (TXStateMachineProperty* sm = GetStateMachineProperty();
      sm && sm->Enabled && sm->Active && !sm->DestroyStateName.empty())
    ExecuteState(sm->DestroyStateName);
  // Behaviours and effects a script took out of the object while a state
  // ran go before the object they belong to.
  if (DMScriptInstanceExists()) DMScriptInstance().ReleaseHeld(this);
  if (TXCollisionMeshProperty* mask = properties_ ? properties_->CollisionMeshProperty() : nullptr) {
    mask->CollidedStateName.clear();
    mask->UncollidedStateName.clear();
  }
  if (SpaceLink) ReleaseSpaceChild();
  ReleaseRenderPools();
  if (isWorldObject_ && player_) player_->DetachGameObject(this);
  player_ = nullptr;
  SetOwnTrackPoint(nullptr);
  SetOwnCollisionInterface(nullptr);
  // The controller takes its handler off this object while the proxy is
  // still there.
  controller_.reset();
  properties_.reset();
  inertia_.reset();
  // The proxy's events point here; the base frees the proxy with the
  // children.
  uniforms_.reset();
  if (proxy_) {
    proxy_->OnActorChanged = nullptr;
    proxy_->OnFrameChanged = nullptr;
    proxy_->OnEndFrameReached = nullptr;
    proxy_->OnStartFrameReached = nullptr;
  }
}

void TXGameObject::HookProxyEvents() {
  proxy_->OnFrameChanged = [this](TObject*) { OnProxyFrameChanged(); };
  proxy_->OnEndFrameReached = [this](TObject*) { OnProxyEndFrameReached(); };
  proxy_->OnStartFrameReached = [this](TObject*) { OnProxyStartFrameReached(); };
}

void TXGameObject::SetOwnProperties(std::unique_ptr<TXProperties> properties) { properties_ = std::move(properties); }

void TXGameObject::SetOwnTrackPoint(TXTrackPoint* trackPoint) {
  if (trackPoint == ownTrackPoint_.get()) return;
  // A default is shared, never owned: handing one over puts the default back.
  if (trackPoint && IsDefaultTrackPoint(trackPoint)) trackPoint = nullptr;
  ownTrackPoint_.reset(trackPoint);
}

void TXGameObject::SetOwnCollisionInterface(TXCollisionInterface* collisionInterface) {
  if (collisionInterface == collisionInterface_) return;
  if (HasOwnCollisionInterface()) delete collisionInterface_;
  collisionInterface_ = collisionInterface ? collisionInterface : DefaultCollisionInterface();
  if (HasOwnCollisionInterface()) collisionInterface_->GameObject = this;
}

void TXGameObject::SetInertiaEnabled(bool value) {
  // Only world objects have a wrapper to link the inertia to.
  if (value == InertiaEnabled() || (value && !isWorldObject_)) return;
  IXSpaceSlot* slot = GetSpaceSlot();
  if (value) {
    inertia_.reset(NewCollisionInertia(this));
    if (slot) slot->SlotSetCollisionInertia(inertia_.get());
  } else {
    if (slot) slot->SlotSetCollisionInertia(nullptr);
    inertia_.reset();
  }
}

void TXGameObject::SetFrameChangedHook(TFrameChangedHook hook) {
  frameChangedHook_ = hook;
  switch (hook) {
    case TFrameChangedHook::RayCastNormalize:
      OnFrameChangedHandler = [this](TObject*) { RayCastNormalizeCurrentFrame(); };
      break;
    case TFrameChangedHook::StandingRelease:
      OnFrameChangedHandler = [this](TObject*) { ReleaseStandingObjects(); };
      break;
    case TFrameChangedHook::None:
      OnFrameChangedHandler = nullptr;
      break;
  }
}

void TXGameObject::FreeChildObjects() {
  for (int i = GetChildCount() - 1; i >= 0; --i) {
    TKRTBaseSceneObject* child = GetChild(i);
    if (child == proxy_) continue;
    delete child;  // its destructor takes it out of this list
  }
}

int32_t TXGameObject::GetChildObjectCount() const {
  int32_t n = 0;
  for (int i = 0; i < GetChildCount(); ++i)
    if (CachedCast<TXGameObject>(GetChild(i))) ++n;
  return n;
}

TXGameObject* TXGameObject::GetChildObject(int32_t index) const {
  for (int i = 0; i < GetChildCount(); ++i)
    if (auto* child = CachedCast<TXGameObject>(GetChild(i)); child && index-- == 0) return child;
  return nullptr;
}

TXGameObject* TXGameObject::GetParentObject() const { return CachedCast<TXGameObject>(Parent()); }

void TXGameObject::ReleaseSpaceChild() {
  if (!SpaceLink) return;
  if (TXCollisionMeshProperty* mesh = properties_ ? properties_->CollisionMeshProperty() : nullptr)
    mesh->CollidedStateName.clear();
  if (IXSpaceSlot* slot = GetSpaceSlot()) {
    slot->SlotSetCollisionInertia(nullptr);
    if (slot->SlotCollisionDetection()) slot->SlotSetCollisionDetection(false);
  }
  ReleaseRenderPools();
  if (Parent()) Parent()->DetachChild(this, false);
  SpaceLink = nullptr;
}

// ---------------------------------------------------------------------------
// Copy

namespace {
// World, mask and settings. The game object and its failure handler stay:
// the source's handler acts on the source.
void CopyCollisionInterface(TXCollisionInterface& to, const TXCollisionInterface& from) {
  to.Unregister();
  TXGameObject* object = to.GameObject;
  to.SetWorld(from.World);
  to.Mask = from.Mask;
  to.Priority = from.Priority;
  to.NullPriority = from.NullPriority;
  to.Rotate = from.Rotate;
  to.ScaleFactor = from.ScaleFactor;
  to.TransformMaskOptions = from.TransformMaskOptions;
  to.LayerOptions = from.LayerOptions;
  to.Options = from.Options;
  to.TestTypeOption = from.TestTypeOption;
  to.TestPriorityOption = from.TestPriorityOption;
  to.TestUnitOption = from.TestUnitOption;
  to.GameObject = object;
}
}  // namespace

void TXGameObject::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TXGameObject*>(source);
  if (!src || src == this) return;
  isWorldObject_ = src->isWorldObject_;
  SetPlayer(src->player_);
  // The definition: a fresh one from the same class definition (setup from
  // a class definition does the rest when it is there).
  if (src->properties_) {
    auto own = std::make_unique<TXProperties>();
    own->Assign(src->properties_.get());
    properties_ = std::move(own);
  } else {
    properties_.reset();
  }
  proxy_->Assign(src->proxy_);
  HookProxyEvents();
  stateTarget_ = src->stateTarget_;
  stateCollision_ = src->stateCollision_;
  AuxPoint = src->AuxPoint;
  StateTargetPosition = src->StateTargetPosition;
  STArrowAngle = src->STArrowAngle;
  if (!src->HasOwnTrackPoint()) {
    SetOwnTrackPoint(nullptr);
  } else {
    if (!HasOwnTrackPoint()) SetOwnTrackPoint(src->TrackPoint()->CreateLike(this));
    ownTrackPoint_->Assign(src->TrackPoint());
  }
  if (!src->HasOwnCollisionInterface()) {
    SetOwnCollisionInterface(nullptr);
  } else {
    if (!HasOwnCollisionInterface()) SetOwnCollisionInterface(NewCollisionInterface());
    CopyCollisionInterface(*collisionInterface_, *src->collisionInterface_);
  }
  controller_->Assign(src->controller_.get());
  controller_->SetGameObject(this);
  controller_->AnimationCyclesList = GetAnimationCyclesList();
  VirtualUp = src->VirtualUp;
  TransformedVirtualUp = src->TransformedVirtualUp;
  VirtualDirection = src->VirtualDirection;
  TransformedVirtualDirection = src->TransformedVirtualDirection;
  VirtualAxesChanged = src->VirtualAxesChanged;
  SetFrameChangedHook(TFrameChangedHook::None);
  OnEndFrameReachedHandler = nullptr;
  OnStartFrameReachedHandler = nullptr;
  OnFrameChangedState = src->OnFrameChangedState;
  OnEndFrameReachedState = src->OnEndFrameReachedState;
  OnStartFrameReachedState = src->OnStartFrameReachedState;
  StateMachineAccumulator = src->StateMachineAccumulator;
  LastProgressTime = src->LastProgressTime;
  Picked = src->Picked;
  RayCastStandCount = src->RayCastStandCount;
  BVRayCastCount = src->BVRayCastCount;
  SetPosition(src->Position().AsVector());
  SetUp(src->Up().AsVector());
  SetDirection(src->Direction().AsVector());
  SetScale(src->Scale().AsVector());
  CollidedStateIndex = src->CollidedStateIndex;
  UncollidedStateIndex = src->UncollidedStateIndex;
  CollisionResponses = src->CollisionResponses;
  CollidedTag = src->CollidedTag;
  ChildMeshPool = src->ChildMeshPool;
  ChildShaderLODPool = src->ChildShaderLODPool;
  if (uniforms_ && src->uniforms_) uniforms_->AssignFrom(src->uniforms_.get());
  SetInertiaEnabled(src->InertiaEnabled());
  if (inertia_ && src->inertia_) inertia_->Assign(src->inertia_.get());
}

// ---------------------------------------------------------------------------
// Roles

TXCollisionBoundingMode TXGameObject::PickBoundingMode() const {
  const TXCollisionMeshProperty* mesh = properties_ ? properties_->CollisionMeshProperty() : nullptr;
  return mesh ? mesh->BoundingMode : TXCollisionBoundingMode::cbmAABB;
}

TVec3f TXGameObject::GetTransformedVirtualDirection() {
  if (VirtualAxesChanged) {
    // The object's axes as rows: Up x Direction, Up, Direction, each of
    // unit length; own-axes vectors are row vectors times them.
    auto unit = [](TVec3f v) {
      const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      return len > 0 ? TVec3f{v.x / len, v.y / len, v.z / len} : v;
    };
    const TVec3f d = unit(Direction().GetAsAffine()), u = unit(Up().GetAsAffine());
    const TVec3f r = unit({u.y * d.z - u.z * d.y, u.z * d.x - u.x * d.z, u.x * d.y - u.y * d.x});
    auto toWorld = [&](const TVec3f& v) {
      return TVec3f{v.x * r.x + v.y * u.x + v.z * d.x, v.x * r.y + v.y * u.y + v.z * d.y,
                    v.x * r.z + v.y * u.z + v.z * d.z};
    };
    TransformedVirtualDirection = toWorld(VirtualDirection);
    TransformedVirtualUp = toWorld(VirtualUp);
    VirtualAxesChanged = false;
  }
  return TransformedVirtualDirection;
}

}  // namespace engine
