// The game object's drawing: the choice among its imposter, a mesh pool
// that draws many objects of one actor and material in one batch, and the
// direct draw under a shader chosen by distance; the drawing of child
// objects (pooled with the parent where they share its material); the
// render pools the object takes from the space partition's collections;
// per-object shader uniforms; bounds and picking; the selection marker.
//
// Every distance is the squared distance from the render context's camera
// to the object, compared with squared limits.
//
// Sections:
//   helpers, the pools' draw callbacks
//   RenderObject, RenderContent, RenderDirect, RenderInMeshPool
//   child objects
//   render pools
//   uniforms, bounds and picking
//   selection marker
#include <atomic>
#include <cmath>

#include "base/classes/typecast.h"
#include "base/maths/bounds.h"
#include "base/maths/detmath.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/actors/baseactor.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodlevels.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "objects/gameobject.h"
#include "objects/imposters/imposter.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/poolmaterial.h"
#include "render/renderpools.h"
#include "render/shaderlod.h"
#include "render/shaders/customshader.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// The light-shader program that draws fixed-function looks.
constexpr int32_t kNoneShader = -7;
// The id that selects no program (selected, it would switch the shader's
// level off for every later draw): an object's level with it draws under
// the None program.
constexpr int32_t kNoProgram = -2;

// A running total over the program's life: RenderInMeshPool adds one per call that reaches its
// end, and PooledDrawCount only reads it. For a per-frame figure, take the difference of two
// readings.
std::atomic<int64_t> g_pooledDraws{0};

// A pass that renders into an image (the shadow map's depth pass).
bool IsIMPass(const TRenderContextInfo& ctx) { return ctx.IMMode || ctx.DepthOnly; }

// The library material at index of the actor's material library; nullptr
// for a negative index or one beyond the library.
TKRTLibMaterial* LibMaterialAt(const TXLODProxyActor& proxy, int32_t index) {
  TKRTMaterialLibrary* library = proxy.GetMaterialLibrary();
  // With three materials, index 2 gives the last one, while 3 and -1 give nullptr. The callers
  // treat nullptr as "no material of its own".
  if (!library || index < 0 || index >= library->Materials().Count()) return nullptr;
  return library->Materials().GetItems(index);
}

// The program-wide material of objects without one of their own.
TKRTLibMaterial* DefaultLibMaterial() {
  // Built on the first call and kept until the program ends, so each call returns the same
  // pointer. The shader-LOD pools use the material as part of their key, so objects without a
  // material meet in one pool per list instead of being keyed by nullptr.
  static const std::unique_ptr<TKRTMaterialLibrary> library = [] {
    auto made = std::make_unique<TKRTMaterialLibrary>();
    made->Materials().AddItem();
    return made;
  }();
  return library->Materials().GetItems(0);
}

// A pool item's entry: the space partition queues world objects' wrappers,
// the child objects queue themselves.
TXGameObject* EntryObject(TObject* entry) {
  // The object itself is tried first, then the wrapper. An entry that is neither, or a wrapper
  // that holds no game object, gives nullptr, and the draw callbacks skip it.
  if (auto* object = dynamic_cast<TXGameObject*>(entry)) return object;
  auto* slot = dynamic_cast<IXSpaceSlot*>(entry);
  return slot ? dynamic_cast<TXGameObject*>(slot->SlotObject()) : nullptr;
}

// A wrapper already carries its squared camera distance, so that is reused; a child queued as
// itself has it computed here.
float EntryDistance(TObject* entry, TXGameObject& object, const TRenderContextInfo& ctx) {
  if (auto* slot = dynamic_cast<IXSpaceSlot*>(entry)) return slot->SlotCameraDistanceSqr();
  return object.SqrDistanceToPoint(ctx.CameraPosition);
}

// Selects and pushes a light-shader program; False when nothing was pushed.
bool PushProgram(TXLightShader* shader, int32_t id, TRenderContextInfo& ctx) {
  // The result must be handed to PopProgram. Without a shader or a state cache nothing is selected
  // and the draw goes on under whatever program is current.
  if (!shader || !ctx.StateCache) return false;
  shader->SelectShaderByID(id);
  return ctx.StateCache->PushShader(shader, ctx, nullptr);
}

// Popping without a matching push would unbalance the cache's shader stack. The flag also guards
// the StateCache pointer, which is known to be set only when PushProgram returned true.
void PopProgram(TXLightShader* shader, bool pushed, TRenderContextInfo& ctx) {
  if (pushed) ctx.StateCache->PopShader(shader, ctx);
}

// Mesh pools: the item's actor draws its queued objects as instances of
// one vertex array.
void DrawMeshPoolItem(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  auto* actor = dynamic_cast<TXLODActor*>(item->Key);
  if (!actor || item->Objects.Count() == 0) return;
  // Everything from the clearing to the flush runs inside the callback, so that the batch is drawn
  // while the pool's material is bound.
  DrawWithPoolMaterial(ctx, item->LibMaterial, IsIMPass(ctx), [&] {
    // The order matters: effects left from the last batch are cleared, the objects then add their
    // own as they are appended, and the collected effects are begun just before the flush and
    // ended after it.
    if (actor->MeshObjectsLibrary) actor->MeshObjectsLibrary->ClearBatchEffects();
    actor->BeginMeshPool(ctx, item->Objects.Count());
    for (int32_t i = item->Objects.Count() - 1; i >= 0; --i)
      if (TXGameObject* object = EntryObject(item->Objects[i]))
        object->RenderInMeshPool(ctx, EntryDistance(item->Objects[i], *object, ctx));
    if (actor->MeshObjectsLibrary) actor->MeshObjectsLibrary->BatchEffectsBegin(ctx);
    actor->FlushMeshPool(ctx);
    if (actor->MeshObjectsLibrary) actor->MeshObjectsLibrary->BatchEffectsEnd(ctx);
  });
}

// Imposter pools: one billboard per object, facing the camera.
void DrawImposterPoolItem(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  auto* imposter = dynamic_cast<TImposter*>(item->Key);
  if (!imposter) return;
  imposter->BeginRender(ctx);
  for (int32_t i = item->Objects.Count() - 1; i >= 0; --i) {
    TXGameObject* object = EntryObject(item->Objects[i]);
    if (!object) continue;
    const TVector4f p = object->AbsolutePosition();
    TVector4f scale;
    object->GetAbsoluteScale(scale);
    // Points from the object to the camera and is not normalised: camera (10, 0, 0) and object (4,
    // 0, 0) give (6, 0, 0). The zero w marks it as a direction. Only the x scale is used, so the
    // billboard is sized as if the scale were uniform.
    const TVector4f toCamera{ctx.CameraPosition.x - p.x, ctx.CameraPosition.y - p.y, ctx.CameraPosition.z - p.z, 0};
    imposter->Render(ctx, p, scale.x, toCamera);
  }
  imposter->EndRender(ctx);
}

// Whether the objects of a pool of this material may be drawn in any order:
// depth-tested and unblended.
bool PoolOrderIsFree(const TRenderContextInfo& ctx, TKRTLibMaterial* material) {
  // With depth testing off, whatever is drawn last stays on top, so the order would show in the
  // picture.
  if (ctx.StateCache && !ctx.StateCache->StateEnabled(TKRTGLState::DepthTest)) return false;
  // No material counts as unblended. The alpha-tested modes pass too, since a pixel is either kept
  // whole or dropped, and the depth test sorts out the rest.
  if (!material) return true;
  const TBlendingMode mode = material->Material().BlendingMode();
  return mode == bmOpaque || mode == bmAlphaTest50 || mode == bmAlphaTest100;
}

// Shader-LOD pools: each object drawn under the pool's program; where the
// order is free, the actors that can be are drawn together in one batch.
void DrawShaderLODItem(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  DrawWithPoolMaterial(ctx, item->LibMaterial, IsIMPass(ctx), [&] {
    static TXActorBatch batch;
    // OpenBatch is shared by all actors: while it is set, DrawProxyDirect sends plain objects to
    // the batch instead of drawing them. A batch already open is left alone, so batches do not
    // nest, and a single object is drawn directly because there is nothing to join it with.
    TXActorBatch* const saved = TXBaseActor::OpenBatch;
    const bool batched =
        TXBaseActor::BatchPoolDraws && !saved && item->Objects.Count() > 1 && PoolOrderIsFree(ctx, item->LibMaterial);
    if (batched) TXBaseActor::OpenBatch = &batch;
    for (int32_t i = item->Objects.Count() - 1; i >= 0; --i)
      if (TXGameObject* object = EntryObject(item->Objects[i])) object->RenderDirect(ctx);
    if (batched) {
      // Flushed inside the callback, while the pool's material still applies, and before OpenBatch
      // goes back to its former value, so objects of later pools cannot enter this batch.
      batch.Flush();
      TXBaseActor::OpenBatch = saved;
    }
  });
}

}  // namespace

int64_t TXGameObject::PooledDrawCount() { return g_pooledDraws.load(); }

// ---------------------------------------------------------------------------
// Where the object draws from

IXObjectSpace* TXGameObject::GetObjectSpace() const {
  // Only the topmost object hangs directly under the space, so the walk climbs to it first. A
  // child at any depth thus finds the same space as its root; an object whose root is in no space
  // gets nullptr.
  const TXGameObject* root = this;
  while (const TXGameObject* parent = root->GetParentObject()) root = parent;
  return CachedCast<IXObjectSpace>(root->Parent());
}

IXSpaceSlot* TXGameObject::GetSpaceSlot() const {
  // Looks at the direct parent only, unlike GetObjectSpace. A child object's parent is another
  // game object, so it has no slot, which is why children keep their pools in their own fields.
  auto* space = CachedCast<IXObjectSpace>(Parent());
  return space ? space->SlotOf(this) : nullptr;
}

TXLightShader* TXGameObject::GetLightShader() const {
  IXObjectSpace* space = GetObjectSpace();
  return space ? space->GameLightShader() : nullptr;
}

TXRenderPoolItem* TXGameObject::GetMeshPool() const {
  if (isWorldObject_) {
    IXSpaceSlot* slot = GetSpaceSlot();
    return slot ? slot->SlotMeshPool() : nullptr;
  }
  // ChildMeshPool is stored untyped. The cast relies on AcquireMeshPool being the one that fills
  // it; the same holds for ChildShaderLODPool below.
  return static_cast<TXRenderPoolItem*>(ChildMeshPool);
}

TXRenderPoolItem* TXGameObject::GetImposterPool() const {
  // Child objects have no imposter pool, so for them the imposter branch of RenderObject is never
  // taken.
  IXSpaceSlot* slot = isWorldObject_ ? GetSpaceSlot() : nullptr;
  return slot ? slot->SlotImposterPool() : nullptr;
}

TXRenderShaderLODList* TXGameObject::GetShaderLODPool() const {
  if (isWorldObject_) {
    IXSpaceSlot* slot = GetSpaceSlot();
    return slot ? slot->SlotShaderLODPool() : nullptr;
  }
  return static_cast<TXRenderShaderLODList*>(ChildShaderLODPool);
}

// ---------------------------------------------------------------------------
// RenderObject, RenderContent, RenderDirect, RenderInMeshPool

bool TXGameObject::ChildrenInShaderLODRange(float d2) const {
  // Without a shader-LOD pool there is no limit and the children are always in range. With one,
  // the squared distance must be below the list's child limit and child pooling must not be turned
  // off.
  const TXRenderShaderLODList* pool = GetShaderLODPool();
  if (!pool || !pool->ShaderLODList()) return true;
  const TXShaderLODList& list = *pool->ShaderLODList();
  return d2 < list.ChildPoolMax.Sqr && list.ChildPooled != TXPoolOption::poNone;
}

// Draws the object at once instead of queueing it, trying the imposter, then the mesh pool, then
// the shader-LOD level. The first two end the call when they apply; after the third the children
// are drawn by recursion.
void TXGameObject::RenderObject(TRenderContextInfo& ctx) {
  TXRenderPoolItem* imposterPool = GetImposterPool();
  TXRenderPoolItem* meshPool = GetMeshPool();
  TXRenderShaderLODList* lodPool = GetShaderLODPool();
  TXLightShader* shader = GetLightShader();
  const bool im = IsIMPass(ctx);
  const float d2 = SqrDistanceToPoint(ctx.CameraPosition);

  // An imposter replaces the object together with its children, hence the return before the child
  // loop. Image passes skip it and go on to the mesh or shader-LOD draw.
  if (imposterPool && !im && d2 >= imposterPool->MinDistSqr()) {
    const bool pushed = PushProgram(shader, kNoneShader, ctx);
    if (auto* imposter = dynamic_cast<TImposter*>(imposterPool->Key)) {
      const TVector4f p = AbsolutePosition();
      TVector4f scale;
      GetAbsoluteScale(scale);
      imposter->RenderSingle(ctx, p, scale.x,
                             {ctx.CameraPosition.x - p.x, ctx.CameraPosition.y - p.y, ctx.CameraPosition.z - p.z, 0});
    }
    PopProgram(shader, pushed, ctx);
    return;
  }

  if (meshPool) {
    const float lo = im ? meshPool->ShadowMinDistSqr() : meshPool->MinDistSqr();
    const float hi = im ? meshPool->ShadowMaxDistSqr() : meshPool->MaxDistSqr();
    // With limits of 100 and 2500, a squared distance of 50 falls through to the shader-LOD draw,
    // 100 takes the mesh pool, and 2500 draws nothing, children included.
    if (d2 >= hi) return;
    if (d2 >= lo) {
      auto* actor = dynamic_cast<TXLODActor*>(meshPool->Key);
      const bool pushed = PushProgram(shader, kNoneShader, ctx);
      if (actor)
        DrawWithPoolMaterial(ctx, meshPool->LibMaterial, IsIMPass(ctx), [&] {
          if (actor->MeshObjectsLibrary) actor->MeshObjectsLibrary->ClearBatchEffects();
          // A batch of one, with the same sequence of calls as DrawMeshPoolItem, so that the
          // object looks the same whether it is drawn alone or from its pool.
          actor->BeginMeshPool(ctx, 1);
          RenderInMeshPool(ctx, d2);
          if (actor->MeshObjectsLibrary) actor->MeshObjectsLibrary->BatchEffectsBegin(ctx);
          actor->FlushMeshPool(ctx);
          if (actor->MeshObjectsLibrary) actor->MeshObjectsLibrary->BatchEffectsEnd(ctx);
        });
      PopProgram(shader, pushed, ctx);
      // The batch drew the children that share its material and queued
      // the others.
      return;
    }
  }

  if (lodPool) {
    TXShaderLOD* lod = im ? lodPool->FindLODIM(d2) : lodPool->FindLOD(d2);
    // No level for this distance means the object itself is not drawn, but the children below
    // still get their turn.
    if (lod) {
      // In an image pass the level's separate IM program is used, or None where the level opts
      // out. An id of -2, or one the shader does not know, also ends as -7, so the selected
      // program is always a usable one.
      int32_t id = im ? (lod->NoRenderInIMMode ? kNoneShader : lod->ShaderIDIM) : lod->ShaderID;
      if (shader && (id == kNoProgram || !shader->IsValidShaderID(id))) id = kNoneShader;
      const bool pushed = PushProgram(shader, id, ctx);
      TKRTLibMaterial* material = lodPool->Material();
      DrawWithPoolMaterial(ctx, material, IsIMPass(ctx), [&] {
        // Must come before the draw, so that a child is shown in the animation and behaviour state
        // of the current frame.
        CatchUpChild(ctx);
        DrawProxyDirect(ctx, d2);
      });
      PopProgram(shader, pushed, ctx);
    }
  }

  // Each child measures its own distance and makes its own choice of draw; the parent's distance
  // only decides whether the children are drawn at all.
  if (GetChildObjectCount() > 0 && ChildrenInShaderLODRange(d2))
    for (int32_t i = 0; i < GetChildObjectCount(); ++i) GetChildObject(i)->RenderObject(ctx);
}

// Handles world objects only; children return at once because they are drawn through the pools
// that RenderChildObjects fills. Unlike DrawProxyDirect it sets no matrix, so the object's
// transform has to be current already.
void TXGameObject::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (!isWorldObject_ || !renderSelf) return;
  IXSpaceSlot* slot = GetSpaceSlot();
  const float d2 = slot ? slot->SlotCameraDistanceSqr() : SqrDistanceToPoint(ctx.CameraPosition);
  ApplyUniforms(ctx);
  proxy_->RenderAtDistance(ctx, d2);
  if (renderChildren && GetChildObjectCount() > 0 && ChildrenInShaderLODRange(d2)) RenderChildObjects(ctx);
}

// The entry used by DrawShaderLODItem: the material and program are already in place, so only the
// child's state and the draw remain.
void TXGameObject::RenderDirect(TRenderContextInfo& ctx) {
  CatchUpChild(ctx);
  DrawProxyDirect(ctx, SqrDistanceToPoint(ctx.CameraPosition));
}

void TXGameObject::CatchUpChild(TRenderContextInfo& ctx) {
  if (isWorldObject_) return;
  // The times of the frame: those the root's proxy was given last.
  const TKRTProgressTimes times = GetRootObject()->ProxyActor()->ProgressTimes();
  // Keeps behaviours to one step per frame time however often the child is drawn. If the frame's
  // time is 5.0 and the last step was at 4.9, the first pass steps and stores 5.0; a shadow or
  // second view pass at 5.0 then steps nothing.
  if (LastProgressTime < times.NewTime) {
    ProgressBehavioursAndEffects(times);
    LastProgressTime = times.NewTime;
  }
  // Done on each call, not just on a new frame time, since the parent's animation may have changed
  // between two draws.
  SyncAnimationWithParent();
  (void)ctx;
}

void TXGameObject::ApplyUniforms(TRenderContextInfo& ctx) {
  // Needs uniforms on the object and the shader feature bit in the state cache. The values go to
  // the program applied at this moment, so the call has to follow the push of the shader and come
  // before the draw.
  if (!uniforms_ || !ctx.StateCache || !(ctx.StateCache->ShaderFeatures & 8)) return;
  TXLightShader* shader = GetLightShader();
  if (shader && shader->DirectShaderApplied) shader->DirectShaderApplied->ApplyDynamicUniforms(*uniforms_);
}

void TXGameObject::DrawProxyDirect(TRenderContextInfo& ctx, float d2) {
  // The state cache is part of the condition, so the later uses of noDepth can call it without
  // another check.
  const bool noDepth = HasStyle(TKRTObjectStyle::osIgnoreDepthBuffer) && ctx.StateCache;
  if (TXActorBatch* batch = TXBaseActor::OpenBatch) {
    // In a batch: the actor is placed by the batch, or drawn at once under
    // the object's matrix. What sets state around the draw (effects, shader
    // uniforms, styles) leaves the batch for the object's draw.
    const bool plain =
        !HasEffects() && !uniforms_ && !noDepth && !HasStyle(TKRTObjectStyle::osDoesTemperWithColorsOrFaceWinding);
    if (plain) {
      // Set before the call, because the batch places the actor by this matrix; no GL matrix is
      // pushed on this path.
      batch->Matrix = GetAbsoluteMatrix();
      proxy_->RenderAtDistance(ctx, d2);
      return;
    }
    // With OpenBatch cleared, the nested call skips this branch and takes the direct path below,
    // so the recursion is one level deep. The batch is then put back for the objects that follow.
    TXBaseActor::OpenBatch = nullptr;
    DrawProxyDirect(ctx, d2);
    TXBaseActor::OpenBatch = batch;
    return;
  }
  glPushMatrix();
  glMultMatrixf(GetAbsoluteMatrix().data());
  ApplyUniforms(ctx);
  TKRTSceneBuffer* buffer = ctx.Buffer;
  const bool effects = HasEffects();
  if (effects) GetEffects().RenderPreAll(buffer, ctx);
  // Set after the pre-effects and undone before the post-effects, so only the actor's own draw
  // ignores the depth buffer.
  if (noDepth) ctx.StateCache->DisableState(TKRTGLState::DepthTest);
  proxy_->RenderAtDistance(ctx, d2);
  if (noDepth) ctx.StateCache->EnableState(TKRTGLState::DepthTest);
  // An object with this style changes GL state without the cache knowing. Dropping the cached
  // values keeps later draws from skipping state changes they need.
  if (HasStyle(TKRTObjectStyle::osDoesTemperWithColorsOrFaceWinding) && ctx.StateCache)
    ctx.StateCache->ResetCachedState();
  if (effects) GetEffects().RenderPostAll(buffer, ctx);
  glPopMatrix();
}

// Adds this object as one instance to its actor's open mesh batch; BeginMeshPool has to come
// before and FlushMeshPool after. For a world object it also takes care of the direct children.
void TXGameObject::RenderInMeshPool(TRenderContextInfo& ctx, float d2) {
  TXLODActor* actor = proxy_->LODActor();
  if (!actor) return;
  const bool im = IsIMPass(ctx);
  float poolDistance = d2;
  if (im) {
    // TagFloat is compared with a squared distance, so it must hold a squared limit. An object
    // beyond it is left out of the image pass along with its children, and is not counted.
    if (actor->Tag == 300 && d2 > actor->TagFloat) return;
    // In an image pass the level is picked for the pool's near limit and not for the real
    // distance. Objects at squared distances of 900 and 2500 therefore get the same level.
    poolDistance = actor->MeshPoolMinDist2();
  }
  // Without a variant for the proxy's index the level stays as it was.
  if (TXLODActorCollection* variant = actor->GetVariant(proxy_->ActorIndex))
    proxy_->LODIndex = variant->PoolLevelForDistance(poolDistance);
  if (!isWorldObject_) SyncAnimationWithParent();
  const TXFrameAnimationProperty* frames = EnabledFrameAnimation();
  // A child normally copies its parent's animation in the sync above, so advancing it as well
  // would move it on twice. Only a child with the fasoAnimation option runs its own frames.
  const bool advances = isWorldObject_ || (frames && frames->FrameAnimationSynchronizeOption ==
                                                         TXFrameAnimationSynchronizeOption::fasoAnimation);
  // The time check keeps a second pass in the same frame from advancing the animation again.
  if (advances && proxy_->ProgressTimes().NewTime > proxy_->LastAdvanceTime())
    proxy_->AdvanceNow(proxy_->ProgressTimes());
  // The actor is shared by many proxies, so this proxy's state is put on it for the append and
  // taken off again by PullState. Nothing between the two may return early.
  proxy_->PushState();
  actor->SqrDistanceToCamera = poolDistance;
  // Appends only if the actor really is in this proxy's hands after the push; otherwise the
  // instance would be drawn with another proxy's state.
  if (proxy_->LODActor() == actor && actor->ProxyOwner == proxy_) {
    const bool effects = HasEffects();
    if (effects) GetEffects().RenderInstancePreAll(ctx);
    actor->AppendToMeshPool(ctx, GetAbsoluteMatrix());
    if (effects) GetEffects().RenderInstancePostAll(ctx);
  }
  proxy_->PullState();

  // The world-object test stops the recursion after one level: a child drawn from here does not go
  // on to its own children.
  if (isWorldObject_ && d2 < actor->MeshChildPoolMaxDist2() && actor->MeshChildPooled != TXPoolOption::poNone) {
    for (int32_t i = 0; i < GetChildObjectCount(); ++i) {
      TXGameObject* child = GetChildObject(i);
      auto* pool = static_cast<TXRenderPoolItem*>(child->ChildMeshPool);
      if (!child->Visible() || !pool) continue;
      // Children are judged by the parent's distance, not their own. Image passes check only the
      // far limit.
      const bool inside = im ? d2 < pool->ShadowMaxDistSqr() : d2 >= pool->MinDistSqr() && d2 < pool->MaxDistSqr();
      if (!inside) continue;
      // A child of the batch's material can be appended straight away. One with another material
      // would need a material change in mid-batch, so it is queued in its own pool, and only under
      // full pooling.
      if (pool->LibMaterial == ctx.CurrentLibMaterial)
        child->RenderInMeshPool(ctx, d2);
      else if (actor->MeshChildPooled == TXPoolOption::poFull)
        pool->Objects.Add(child);
    }
  }
  // Counts objects, not batches: a parent with two children of its material adds three.
  ++g_pooledDraws;
}

// ---------------------------------------------------------------------------
// Child objects

void TXGameObject::RenderChildObjects(TRenderContextInfo& ctx) {
  const TKRTVisibilityCulling saved = ctx.VisibilityCulling;
  if (VisibilityCulling() != TKRTVisibilityCulling::vcInherited) ctx.VisibilityCulling = VisibilityCulling();
  TKRTSceneBuffer* buffer = ctx.Buffer;
  for (int32_t i = 0; i < GetChildObjectCount(); ++i) {
    TXGameObject* child = GetChildObject(i);
    if (!child->Visible()) continue;
    bool hasChildren = false;
    if (!child->IsChildVisible(ctx, hasChildren)) continue;
    if (child->HasEffects() && !child->GetEffects().CheckDeferral(buffer, ctx)) continue;
    // A result of -1 means the child went to a mesh pool, is out of range or has no pool, and the
    // walk does not go below it.
    if (child->QueueChildIntoPool(ctx) != -1 && hasChildren) child->RenderChildObjects(ctx);
  }
  ctx.VisibilityCulling = saved;
}

bool TXGameObject::IsChildVisible(TRenderContextInfo& ctx, bool& hasChildren) {
  // The name refers to culling: true means the object is never culled, so both tests below count
  // it as visible.
  const bool never = HasStyle(TKRTObjectStyle::osNoVisibilityCulling);
  hasChildren = GetChildCount() > 1;
  switch (ctx.VisibilityCulling) {
    case TKRTVisibilityCulling::vcObjectBased:
      return never || SphereFrustumTest(AbsolutePosition(), ctx.Clipping, GetBoundingRadius()) != 0;
    case TKRTVisibilityCulling::vcHierarchical: {
      bool visible = never;
      if (!visible) {
        // The box includes the children, and the sphere around it has half the box's diagonal as
        // radius. A box from (-1, -1, -1) to (1, 1, 1) gives about 1.73. If that sphere is outside
        // the frustum, so is the whole subtree, and hasChildren is cleared.
        TAxisBox box;
        GetBoundingBoxUnscaled(box);
        AxisBoxTransform(box, GetAbsoluteMatrix());
        const TVec3f center = Vec3fScale(Vec3fAdd(box.min, box.max), 0.5f);
        visible = SphereFrustumTest(center, ctx.Clipping, Vec3fDistance(box.min, box.max) * 0.5f) != 0;
      }
      hasChildren = visible && hasChildren;
      return visible;
    }
    default:
      return true;
  }
}

// Queues the child by its own distance: beyond the mesh pool's far limit it is dropped, within the
// limits it joins the mesh pool, and nearer than that it goes to the shader-LOD pool, whose result
// is passed on to RenderChildObjects.
int32_t TXGameObject::QueueChildIntoPool(TRenderContextInfo& ctx) {
  auto* meshPool = static_cast<TXRenderPoolItem*>(ChildMeshPool);
  auto* lodPool = static_cast<TXRenderShaderLODList*>(ChildShaderLODPool);
  if (!meshPool && !lodPool) return -1;
  const bool im = IsIMPass(ctx);
  const float d2 = SqrDistanceToPoint(ctx.CameraPosition);
  if (meshPool) {
    const float lo = im ? meshPool->ShadowMinDistSqr() : meshPool->MinDistSqr();
    const float hi = im ? meshPool->ShadowMaxDistSqr() : meshPool->MaxDistSqr();
    if (d2 >= hi) return -1;
    if (d2 >= lo) {
      meshPool->Objects.Add(this);
      return -1;
    }
  }
  if (!lodPool) return -1;
  return im ? lodPool->AddObjectIM(this, d2) : lodPool->AddObject(this, d2);
}

// ---------------------------------------------------------------------------
// Render pools

void TXGameObject::AcquireRenderPools() {
  if (isWorldObject_) AcquireImposterPool();
  AcquireMeshPool();
  AcquireShaderLODPool();
}

void TXGameObject::ReleaseHeldImposter() {
  // Handed back to the actor that gave it while the proxy still shows that
  // actor (a freed actor took its imposters with it).
  if (imposter_ && imposterActor_ && imposterActor_ == proxy_->LODActor()) imposterActor_->ReleaseImposter(imposter_);
  imposter_ = nullptr;
  imposterActor_ = nullptr;
}

void TXGameObject::ReleaseRenderPools() {
  // Only the imposter is given back. The pool items stay in the space's collections, where other
  // objects may share them; this object just forgets its pointers.
  ReleaseHeldImposter();
  if (IXSpaceSlot* slot = isWorldObject_ ? GetSpaceSlot() : nullptr) {
    slot->SlotImposterPool() = nullptr;
    slot->SlotMeshPool() = nullptr;
    slot->SlotShaderLODPool() = nullptr;
  }
  ChildMeshPool = nullptr;
  ChildShaderLODPool = nullptr;
}

// Takes again only the pools the object has now, so an object whose pools were released stays
// without them. Needed after a change to what the pools are keyed by, such as the material.
void TXGameObject::UpdateRenderPools() {
  if (GetImposterPool()) AcquireImposterPool();
  if (GetMeshPool()) AcquireMeshPool();
  if (GetShaderLODPool()) AcquireShaderLODPool();
}

void TXGameObject::AcquireRenderPoolsRecursive() {
  AcquireRenderPools();
  for (int32_t i = 0; i < GetChildObjectCount(); ++i) GetChildObject(i)->AcquireRenderPoolsRecursive();
}

void TXGameObject::ReleaseRenderPoolsRecursive() {
  ReleaseRenderPools();
  for (int32_t i = 0; i < GetChildObjectCount(); ++i) GetChildObject(i)->ReleaseRenderPoolsRecursive();
}

void TXGameObject::AcquireRenderPoolsForActor(TXLODActor* actor) {
  // The children are searched whether or not this object matches, since a child may show the actor
  // under a parent that does not.
  if (GetLODActor() == actor) AcquireRenderPools();
  for (int32_t i = 0; i < GetChildObjectCount(); ++i) GetChildObject(i)->AcquireRenderPoolsForActor(actor);
}

void TXGameObject::ReleaseRenderPoolsForActor(TXLODActor* actor) {
  if (GetLODActor() == actor) ReleaseRenderPools();
  for (int32_t i = 0; i < GetChildObjectCount(); ++i) GetChildObject(i)->ReleaseRenderPoolsForActor(actor);
}

void TXGameObject::AcquireImposterPool() {
  IXSpaceSlot* slot = GetSpaceSlot();
  IXObjectSpace* space = GetObjectSpace();
  // The held imposter is returned and the slot cleared before any early return, so a failed
  // request cannot leave the slot pointing to the pool of an imposter already given back.
  ReleaseHeldImposter();
  if (slot) slot->SlotImposterPool() = nullptr;
  TXLODActor* actor = GetLODActor();
  if (!actor || !slot || !space) return;
  TImposter* imposter = actor->RequestImposter(proxy_->ActorIndex, LibMaterialAt(*proxy_, proxy_->MaterialIndex));
  if (!imposter) return;
  // Both are kept so that ReleaseHeldImposter can return the imposter to the actor that gave it,
  // even after the proxy has changed actors.
  imposter_ = imposter;
  imposterActor_ = actor;
  // The imposter alone is the key, so objects that were given the same imposter share one item.
  TXRenderPoolItem* item = space->ImposterPools().FindOrAdd(imposter, nullptr, &DrawImposterPoolItem);
  if (TKRTImposterBuilder* builder = imposter->Builder()) item->SetMinDist(builder->MinDistance());
  slot->SlotImposterPool() = item;
}

void TXGameObject::AcquireMeshPool() {
  IXObjectSpace* space = GetObjectSpace();
  TXLODActor* actor = GetLODActor();
  TXRenderPoolItem* item = nullptr;
  if (space && actor && actor->MeshPooled) {
    TKRTLibMaterial* material = LibMaterialAt(*proxy_, proxy_->MaterialIndex);
    // World objects and children use separate collections, chosen by the flag. Within one, objects
    // with the same actor, material and distance limits share an item.
    item = space->MeshPools(!isWorldObject_)
               .FindOrAddRanged(actor, material, actor->MeshPoolMinDist(), actor->MeshPoolMaxDist(), &DrawMeshPoolItem);
    // The actor keeps these limits squared while the setters take plain distances: 900 becomes 30.
    // A negative value is raised to 0 first, as its square root would be NaN.
    item->SetShadowMinDist(std::sqrt(std::max(actor->MeshPoolMinDistIM2, 0.0f)));
    item->SetShadowMaxDist(std::sqrt(std::max(actor->MeshPoolMaxDistIM2, 0.0f)));
    item->RenderOrder = actor->SortID;
  }
  if (isWorldObject_) {
    // Stored even when item is nullptr, so an object whose new actor is not pooled loses its old
    // pool.
    if (IXSpaceSlot* slot = GetSpaceSlot()) slot->SlotMeshPool() = item;
  } else {
    ChildMeshPool = item;
  }
}

void TXGameObject::AcquireShaderLODPool() {
  IXObjectSpace* space = GetObjectSpace();
  TXLODActor* actor = GetLODActor();
  TXRenderShaderLODList* pool = nullptr;
  if (space && actor && actor->ShaderLODList().Enabled) {
    if (TXLightShader* shader = space->GameLightShader()) actor->CheckShaderBones(*shader);
    // The object gets its uniforms here, before its first draw from the pool, so that
    // ApplyUniforms finds them.
    CreateDynamicUniforms();
    TKRTLibMaterial* material = LibMaterialAt(*proxy_, proxy_->MaterialIndex);
    if (!material) material = DefaultLibMaterial();
    pool =
        space->ShaderLODPools(!isWorldObject_)
            .FindOrAddLODList(&actor->ShaderLODList(), material, actor->SortID, &DrawShaderLODItem, &DrawShaderLODItem);
  }
  if (isWorldObject_) {
    if (IXSpaceSlot* slot = GetSpaceSlot()) slot->SlotShaderLODPool() = pool;
  } else {
    ChildShaderLODPool = pool;
  }
}

// Puts this object into a pool that uses the other object's level list but its own material and
// sort order. It does nothing if that list is already in use. The change lasts until
// AcquireShaderLODPool next runs, which goes back to the actor's own list.
void TXGameObject::TakeShaderLODListOf(const TXGameObject& other) {
  const TXRenderShaderLODList* theirs = other.GetShaderLODPool();
  TXShaderLODList* list = theirs ? theirs->ShaderLODList() : nullptr;
  const TXRenderShaderLODList* mine = GetShaderLODPool();
  IXObjectSpace* space = GetObjectSpace();
  TXLODActor* actor = GetLODActor();
  if (!list || !space || !actor || (mine && mine->ShaderLODList() == list)) return;
  CreateDynamicUniforms();
  TKRTLibMaterial* material = LibMaterialAt(*proxy_, proxy_->MaterialIndex);
  if (!material) material = DefaultLibMaterial();
  TXRenderShaderLODList* pool =
      space->ShaderLODPools(!isWorldObject_)
          .FindOrAddLODList(list, material, actor->SortID, &DrawShaderLODItem, &DrawShaderLODItem);
  if (isWorldObject_) {
    if (IXSpaceSlot* slot = GetSpaceSlot()) slot->SlotShaderLODPool() = pool;
  } else {
    ChildShaderLODPool = pool;
  }
}

void TXGameObject::OnProxyActorChanged() {
  // Runs even when the new actor is nullptr: the acquire methods then clear the pools, and the
  // children are left as they are.
  AcquireRenderPools();
  TXLODActor* actor = GetLODActor();
  if (!actor) return;
  for (int32_t i = 0; i < GetChildObjectCount(); ++i) {
    TXLODProxyActor* childProxy = GetChildObject(i)->ProxyActor();
    // Only children whose actor belongs to a group, numbered from 0, follow the parent's group; a
    // negative group keeps the child's actor.
    if (childProxy && childProxy->LODActor() && childProxy->LODActor()->AAGroup >= 0)
      childProxy->SwitchToGroupActor(actor->AAGroup);
  }
}

// ---------------------------------------------------------------------------
// Uniforms, bounds and picking

void TXGameObject::CreateDynamicUniforms() {
  TXLODActor* actor = GetLODActor();
  if (!actor || actor->DynamicUniforms().Count() == 0) return;
  // Copied from the actor just once, so later calls keep the values set on this object.
  if (!uniforms_) {
    uniforms_ = std::make_unique<TXDynamicUniforms>();
    uniforms_->AssignFrom(&actor->DynamicUniforms());
  }
  // The lambda holds a raw pointer to this object. That is sound because the object owns
  // uniforms_, so the two end together.
  uniforms_->OwnerAbsoluteMatrix = [this] { return GetAbsoluteMatrix(); };
}

void TXGameObject::PropagateDynamicUniforms() {
  if (!uniforms_ || uniforms_->Count() == 0) return;
  for (int32_t i = 0; i < GetChildObjectCount(); ++i) {
    TXGameObject* child = GetChildObject(i);
    // Equal counts are taken to mean the same set of uniforms. A child that differs is skipped
    // together with everything below it.
    if (!child->uniforms_ || child->uniforms_->Count() != uniforms_->Count()) continue;
    child->uniforms_->AssignFrom(uniforms_.get());
    // Set after the assignment so that the child reports its own matrix, not its parent's.
    child->uniforms_->OwnerAbsoluteMatrix = [child] { return child->GetAbsoluteMatrix(); };
    child->PropagateDynamicUniforms();
  }
}

bool TXGameObject::HasBlending() const { return proxy_->HasBlending(); }

void TXGameObject::GetHalfExtentsUnscaled(TVector4f& out) const { proxy_->GetHalfExtentsUnscaled(out); }

void TXGameObject::GetBoundingBoxUnscaled(TAxisBox& box) {
  TVector4f half;
  proxy_->GetHalfExtentsUnscaled(half);
  box = AxisBoxFromHalfExtents(half.xyz());
  // The game-object children in their order, in one pass over the
  // children.
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    auto* child = CachedCast<TXGameObject>(GetChild(i));
    if (!child) continue;
    TAxisBox childBox;
    child->GetBoundingBoxUnscaled(childBox);
    // Brings the child's box into this object's space before joining it. With half extents of 1
    // here and a child of half extents 0.5 at x = 2, the joined box runs from -1 to 2.5 in x.
    AxisBoxTransform(childBox, child->LocalMatrixRef());
    AxisBoxInclude(box, childBox);
  }
}

void TXGameObject::GetBoundingBox(TAxisBox& box) {
  GetBoundingBoxUnscaled(box);
  // Turned and scaled by the local matrix, but not moved: the box stays
  // about the object, where the space partition adds its position.
  AxisBoxTransformDirections(box, LocalMatrixRef());
}

bool TXGameObject::IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                TVector4f* normal) {
  return proxy_->IntersectRay(rayStart, rayVector, point, normal);
}

// ---------------------------------------------------------------------------
// Selection marker

void TXGameObject::GetSelectionEllipse(float d2, float depthOfView, std::vector<TVec3f>& points) {
  points.clear();
  const TXSelectionProperty* selection = properties_ ? properties_->SelectionProperty() : nullptr;
  if (!selection) return;
  const TVec3f scale = Scale().GetAsAffine();
  const float r = selection->SelectionSize * (selection->SelectionAutoScale ? scale.x : 1.0f);
  const float near = 0.2f * depthOfView, middle = 0.65f * depthOfView;
  // More points the nearer the camera. At a depth of view of 100 the limits are 20 and 65, so
  // squared distances up to 400 give 8, up to 4225 give 4, and beyond that 2.
  const int32_t n = d2 <= near * near ? 8 : d2 <= middle * middle ? 4 : 2;
  const TVec3f up = Up().GetAsAffine();
  constexpr double pi = 3.14159265358979323846;
  double heading;
  // Near zero the division below would blow up, so the angle is taken from the sign of z alone. An
  // up vector along +z gives -pi/2 here and 0 after the quarter turn is added.
  if (std::fabs(up.x) <= 1e-6f)
    heading = -pi / 2 * (up.z > 0 ? 1 : up.z < 0 ? -1 : 0);
  else
    heading = ((up.x > 0 ? 1 : -1) + 1) * pi / 2 + DetArcTan(double(up.z) / up.x);
  heading += pi / 2;
  const double ch = DetCos(heading), sh = DetSin(heading);
  const TVec3f position = Position().GetAsAffine();
  // The ground heights at the four ends of the ellipse's axes, when the
  // marker follows the terrain.
  IXGameGround* ground = selection->SelectionTerrainCollide ? GetGround() : nullptr;
  float ends[4] = {position.y, position.y, position.y, position.y};
  const double worldR = r * scale.x;
  // End k lies at k quarter turns, with the same sign convention as the points below, so the
  // interpolation can look ends up by quarter. Without ground the loop does not run and the
  // heights stay at the object's.
  for (int k = 0; k < 4 && ground; ++k) {
    const double a = k * pi / 2;
    const double x = DetCos(a) * worldR, y = -DetSin(a) * worldR;
    const double wx = x * ch - y * sh, wz = x * sh + y * ch;
    ends[k] = ground->GetGroundHeight(float(position.x + wz), -float(position.z + wx));
  }
  // Runs from -pi to pi inclusive, giving 2n + 1 points: 17, 9 or 5. The first and last coincide,
  // which closes the line strip.
  for (int32_t i = -n; i <= n; ++i) {
    const double angle = i * pi / n;
    const double x = DetCos(angle) * r, y = -DetSin(angle) * r;
    const double tx = x * ch - y * sh, ty = x * sh + y * ch;
    float height = position.y;
    if (ground) {
      // Linear between the two axis ends of the angle's quarter.
      double a = angle < 0 ? angle + 2 * pi : angle;
      // An angle of -pi/4 becomes 7pi/4, which is quarter 3 with t = 0.5: halfway between ends 3
      // and 0. The remainder by 4 covers an angle that rounds up to a full turn.
      const int quarter = int(a / (pi / 2)) % 4;
      const double t = (a - quarter * pi / 2) / (pi / 2);
      height = float(ends[quarter] * (1 - t) + ends[(quarter + 1) % 4] * t);
    }
    // Turned back into the object's own scale; a zero y scale counts as 1 to avoid dividing by
    // zero.
    const float local = (height - position.y) / (scale.y != 0 ? scale.y : 1) + 0.5f;
    points.push_back({float(ty), float(tx), local + selection->SelectionOffsetY});
  }
}

void TXGameObject::DrawSelection(TRenderContextInfo& ctx) {
  TXSelectionProperty* selection = properties_ ? properties_->SelectionProperty() : nullptr;
  if (!selection || !selection->Enabled) return;
  switch (selection->SelectionOption) {
    case TXSelectionOption::stoCircle: {
      std::vector<TVec3f> points;
      TKRTCamera* camera = ctx.Buffer ? ctx.Buffer->Camera() : nullptr;
      GetSelectionEllipse(SqrDistanceToPoint(ctx.CameraPosition), camera ? camera->CameraDepthOfView() : 100, points);
      glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
      glDisable(GL_LIGHTING);
      glLineWidth(selection->SelectionWidth > 0 ? selection->SelectionWidth : 1);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      const TKRTColor& c = selection->SelectionColor();
      glColor4f(c.Red(), c.Green(), c.Blue(), c.Alpha());
      glBegin(GL_LINE_STRIP);
      for (const TVec3f& p : points) glVertex3f(p.x, p.y, p.z);
      glEnd();
      glColor4f(1, 1, 1, 1);
      glPopAttrib();
      // The GL calls above went past the state cache, so its record is dropped rather than
      // trusted.
      if (ctx.StateCache) ctx.StateCache->ResetCachedState();
      break;
    }
    case TXSelectionOption::stoTexture: {
      glPushMatrix();
      // Cancels the object's own matrix, which has to be current here, so the vertices can be
      // given from the object's position instead of in its local space.
      glMultMatrixf(GetInverseAbsoluteMatrix().data());
      const TVec3f scale = Scale().GetAsAffine();
      const TVec3f p = Position().GetAsAffine();
      const float hx = selection->SelectionSize * scale.x, hz = selection->SelectionSize * scale.z;
      const float baseY = selection->SelectionOffsetY * scale.y;
      IXGameGround* ground = selection->SelectionTerrainCollide ? GetGround() : nullptr;
      auto vertex = [&](float dx, float dz, float s, float t) {
        const float x = p.x + dx, z = p.z + dz;
        // The height is read separately for each vertex, so the marker bends with the terrain at
        // its centre, corners and edge midpoints. The ground takes z with its sign turned.
        const float y = baseY + (ground ? ground->GetGroundHeight(x, -z) : 0);
        glTexCoord2f(s, t);
        glVertex3f(x, y, z);
      };
      TKRTMaterial& material = selection->Material();
      material.BindForRender(ctx);
      // The material may need several passes; the whole fan is sent again for as long as
      // UnbindAfterRender returns true.
      do {
        glBegin(GL_TRIANGLE_FAN);
        vertex(0, 0, 0.5f, 0.5f);
        vertex(hx, hz, 1, 1);
        vertex(hx, 0, 1, 0.5f);
        vertex(hx, -hz, 1, 0);
        vertex(0, -hz, 0.5f, 0);
        vertex(-hx, -hz, 0, 0);
        vertex(-hx, 0, 0, 0.5f);
        vertex(-hx, hz, 0, 1);
        vertex(0, hz, 0.5f, 1);
        // Repeats the first rim vertex to close the fan around its centre.
        vertex(hx, hz, 1, 1);
        glEnd();
      } while (material.UnbindAfterRender(ctx));
      glPopMatrix();
      break;
    }
    default:
      break;
  }
}

}  // namespace engine
