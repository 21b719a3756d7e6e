// The space partition's render pools: drawing the pool items after the
// culling walk (one material or shader bind per item), the priority
// buckets and hooks, the sorted objects, the pool callbacks the objects
// register, the water pool and the water reflection pass.
//
// Sections:
//   items and buckets
//   shader-LOD, mesh and imposter pools
//   hook 300, sorted objects
//   pool callbacks
//   water pool, water textures, reflection pass

#include <algorithm>

#include "base/maths/geometry.h"
#include "objects/world/worldobject.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/poolmaterial.h"
#include "render/shaderlod.h"
#include "render/shaders/lightshader.h"
#include "render/shaders/watershader.h"
#include "scene/tree/scene.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/spacepasses_internal.h"

namespace engine {

namespace {

// The light-shader id that selects no program: selecting it would switch
// the shader's level off, so items with it draw under what is applied.
constexpr int32_t kNoProgram = -2;
// The built-in program that draws plain fixed-function looks.
constexpr int32_t kNoneShader = -7;

// The cast is unchecked: a pool item's Objects must hold TXSpaceChild wrappers and nothing else,
// and the index must be within the list.
TXSpaceChild& WrapperAt(const TXRenderPoolItem* item, int32_t index) {
  return *static_cast<TXSpaceChild*>(item->Objects[index]);
}

// The light shader when it runs programs (else nullptr).
TXLightShader* ActiveLightShader(IXShadowReceiving* shadowMap, bool lightShader, const TRenderContextInfo& ctx) {
  // A non-null result also proves that ctx.StateCache is set, which is why the code below uses the
  // cache without testing it once it has a shader.
  return lightShader && shadowMap && ctx.StateCache ? &shadowMap->LightShader() : nullptr;
}

// Pops the light shader when it is applied on top and gives it back later
// with the same program.
struct TXAppliedShader {
  TXLightShader* shader = nullptr;
  // True only between a Pop that really took the shader off and its Restore, so Restore may be
  // called in any case.
  bool popped = false;
  int32_t id = 0;
  TXShaderTarget target{};
  void Pop(TXLightShader* s, TRenderContextInfo& ctx) {
    shader = s;
    // The null test must come first, since a null shader may also mean that there is no state
    // cache. A shader that lies deeper in the stack is left where it is.
    if (!s || ctx.StateCache->GetTopShader() != s || !s->Applied()) return;
    popped = true;
    // The id and target are noted before the pop because the passes in between select other
    // programs on this same shader object.
    id = s->ShaderID;
    target = s->ShaderTarget();
    ctx.StateCache->PopShader(s, ctx);
  }
  void Restore(TRenderContextInfo& ctx) {
    if (!popped) return;
    // Target and id are both put back before the push, so the shader goes on with the program it
    // had when it was popped.
    shader->SetShaderTarget(target);
    shader->SelectShaderByID(id);
    ctx.StateCache->PushShader(shader, ctx, nullptr);
    popped = false;
  }
};

// Selects and pushes a program of the light shader; False when nothing was
// pushed.
bool PushProgram(TXLightShader* shader, int32_t id, TRenderContextInfo& ctx) {
  // The caller must keep the result and pop only on true; a pop after false would take off a
  // shader that this call never pushed.
  if (!shader || id == kNoProgram) return false;
  shader->SelectShaderByID(id);
  return ctx.StateCache->PushShader(shader, ctx, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items and buckets

TXRenderPoolEvent TXSpacePartition::PoolCallback(TXPoolCallback callback) {
  // The returned event holds a bare pointer to this partition, so the partition must outlive the
  // pool items that carry the event.
  return [this, callback](TRenderContextInfo& ctx, TXRenderPoolItem* item) { (this->*callback)(ctx, item); };
}

// Draws one item through its event and then empties it, so a second call in the same pass finds
// nothing left to draw. The statistics are taken first, while the count is still there. An item
// without an event is emptied too.
void TXSpacePartition::DrawItem(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  TXSpaceFrameStatistics& statistics = SpaceFrameStatistics();
  ++statistics.PoolItems;
  statistics.PoolObjects += item->Objects.Count();
  if (item->RenderEvent) item->RenderEvent(ctx, item);
  item->Objects.SetCount(0);
}

// Draws or puts aside the items that a pool pass has collected by priority. The keys are sorted
// and the items move with them, then both lists are walked from the back. In a mesh pass, 40 is
// drawn here, 100 and 200 are kept for their hooks, and 150 or 300 is passed over; in a shader
// pass 300 is the one kept.
void TXSpacePartition::DrawBuckets(TRenderContextInfo& ctx, bool meshHooks, TXShaderPoolItem* shaderItem) {
  const int32_t n = bucketKeys_.Count();
  if (n == 0) return;
  QuickSortIntegerList(0, n - 1, bucketKeys_, bucketItems_);
  for (int32_t i = n - 1; i >= 0; --i) {
    auto* item = static_cast<TXRenderPoolItem*>(bucketItems_[i]);
    const int32_t priority = bucketKeys_[i];
    if (priority < 100) {
      DrawItem(ctx, item);
    } else if (meshHooks && priority == 100) {
      // The item is put aside undrawn, with its objects still in it. DrawItem would empty it and
      // leave the hook nothing to show.
      hook100_ = item;
    } else if (meshHooks && priority == 200) {
      hook200_ = item;
    } else if (!meshHooks && priority == 300) {
      hook300_ = item;
      // The pool's program is popped before the hook draws, so the shader item is kept with it to
      // let RenderDeferredShaderPool select that program again.
      hook300Shader_ = shaderItem;
    }
    // Any other priority is not drawn; EmptyPools drops its objects at the
    // end of the pass, so they do not pile up from frame to frame.
  }
  bucketKeys_.Flush();
  bucketItems_.SetCount(0);
}

// Drops whatever objects are still queued in the mesh, imposter and shader pools, including both
// the colour and the depth sets. The hook items live in these pools too, so hooks that are to be
// drawn must run before this.
void TXSpacePartition::EmptyPools() {
  for (TXRenderPoolCollection* pools : {&MeshPoolCollection, &ImpPoolCollection, &MeshPoolChildren})
    pools->ResetObjects();
  for (TXRenderShaderLODPoolCollection* lods : {&RSLPoolCollection, &RSLPoolChildren})
    for (TXShaderPoolCollection* set : {&lods->ShaderPools, &lods->ShaderPoolsIM})
      for (int32_t i = 0; i < set->Count(); ++i) set->Item(i)->RenderPools.ResetObjects();
}

// ---------------------------------------------------------------------------
// Shader-LOD, mesh and imposter pools

void TXSpacePartition::RenderShaderPoolSet(TRenderContextInfo& ctx, TXRenderShaderLODPoolCollection& pools,
                                           bool lightShader) {
  // The depth pass draws the second set, made for drawing without colour.
  TXShaderPoolCollection& set = ctx.DepthOnly ? pools.ShaderPoolsIM : pools.ShaderPools;
  TXLightShader* shader = ActiveLightShader(ParentShadowMap(), lightShader, ctx);
  TXAppliedShader applied;
  // The light shader comes off first, so each pool's program is pushed on a stack without the
  // caller's program on top; Restore puts that one back at the end.
  applied.Pop(shader, ctx);
  // In the depth pass the None program lies beneath the pools' own. A pool with id -2 pushes
  // nothing and so draws under None.
  const bool nonePushed = ctx.DepthOnly && PushProgram(shader, kNoneShader, ctx);
  for (int32_t s = 0; s < set.Count(); ++s) {
    TXShaderPoolItem* shaderItem = set.Item(s);
    TXRenderPoolCollection& items = shaderItem->RenderPools;
    bucketKeys_.Flush();
    bucketItems_.SetCount(0);
    bool first = true, pushed = false;
    for (int32_t i = items.Count() - 1; i >= 0; --i) {
      TXRenderPoolItem* item = items.Item(i);
      if (item->Objects.Count() == 0) continue;
      if (first) {
        // The push waits for the first item that has objects, so a pool with nothing queued costs
        // no shader change. One push serves the whole pool, since its items share the ShaderID.
        pushed = PushProgram(shader, shaderItem->ShaderID, ctx);
        first = false;
      }
      if (item->RenderOrder == 0) {
        DrawItem(ctx, item);
      } else {
        // Items with a priority wait until those of priority 0 are drawn. With priorities 0, 50, 0
        // both zeros are drawn in this loop and the 50 follows in DrawBuckets.
        bucketKeys_.AppendValue(item->RenderOrder);
        bucketItems_.Add(item);
      }
    }
    // This comes before the pop so that the priority items draw under the same program as the rest
    // of their pool.
    DrawBuckets(ctx, false, shaderItem);
    if (pushed) ctx.StateCache->PopShader(shader, ctx);
  }
  if (nonePushed) ctx.StateCache->PopShader(shader, ctx);
  applied.Restore(ctx);
}

void TXSpacePartition::RenderShaderLODPools(TRenderContextInfo& ctx, bool lightShader) {
  RenderShaderPoolSet(ctx, RSLPoolCollection, lightShader);
}

void TXSpacePartition::RenderChildShaderLODPools(TRenderContextInfo& ctx, bool lightShader) {
  RenderShaderPoolSet(ctx, RSLPoolChildren, lightShader);
}

void TXSpacePartition::RenderMeshPools(TRenderContextInfo& ctx, bool lightShader) {
  // Mesh pools draw with fixed-function looks: the None program.
  TXLightShader* shader = ActiveLightShader(ParentShadowMap(), lightShader, ctx);
  const bool pushed = PushProgram(shader, kNoneShader, ctx);
  bucketKeys_.Flush();
  bucketItems_.SetCount(0);
  for (int32_t i = 0; i < MeshPoolCollection.Count(); ++i) {
    TXRenderPoolItem* item = MeshPoolCollection.Item(i);
    if (item->Objects.Count() == 0) continue;
    if (item->RenderOrder == 0) {
      DrawItem(ctx, item);
    } else {
      bucketKeys_.AppendValue(item->RenderOrder);
      bucketItems_.Add(item);
    }
  }
  // The true flag makes 100 and 200 the hook priorities here; the null shader item fits, as mesh
  // pools have no program of their own.
  DrawBuckets(ctx, true, nullptr);
  if (pushed) ctx.StateCache->PopShader(shader, ctx);
}

// RenderOrder is not looked at here and no program is pushed: child meshes draw in pool order
// under whatever the caller has applied.
void TXSpacePartition::RenderChildMeshPools(TRenderContextInfo& ctx, bool) {
  for (int32_t i = 0; i < MeshPoolChildren.Count(); ++i) {
    TXRenderPoolItem* item = MeshPoolChildren.Item(i);
    if (item->Objects.Count() > 0) DrawItem(ctx, item);
  }
}

void TXSpacePartition::RenderImposterPools(TRenderContextInfo& ctx) {
  // Imposters queued in a depth pass stay in their items, undrawn, until EmptyPools drops them.
  if (ctx.DepthOnly) return;
  TXLightShader* shader = ActiveLightShader(ParentShadowMap(), LightShaderActive(), ctx);
  const bool pushed = PushProgram(shader, kNoneShader, ctx);
  bool drawn = false;
  for (int32_t i = 0; i < ImpPoolCollection.Count(); ++i) {
    TXRenderPoolItem* item = ImpPoolCollection.Item(i);
    if (item->Objects.Count() == 0) continue;
    DrawItem(ctx, item);
    drawn = true;
  }
  if (pushed) ctx.StateCache->PopShader(shader, ctx);
  if (!drawn) return;
  // Imposters leave the alpha test on.
  if (ctx.StateCache) ctx.StateCache->DisableState(TKRTGLState::AlphaTest);
  // Called directly as well as through the cache, so the test is off in GL even when there is no
  // state cache.
  glDisable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0);
}

void TXSpacePartition::RenderImposterPoolItem(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  auto* imposter = dynamic_cast<IXPoolImposter*>(item->Key);
  if (!imposter) return;
  // The rebuild has to be finished before BeginBillboards, because it draws with other programs
  // and changes the texture that the billboards show.
  if (!imposter->IsUpToDate(ctx, 4000, 0.2f)) {
    // The texture is drawn with programs of its own.
    TKRTShader* top = ctx.StateCache ? ctx.StateCache->GetTopShader() : nullptr;
    // Only the top shader is taken off, and the same one is pushed back after the rebuild. Without
    // a cache, or with an empty stack, top is null and both steps fall away.
    if (top) ctx.StateCache->PopShader(top, ctx);
    imposter->RebuildTexture(ctx);
    if (top) ctx.StateCache->PushShader(top, ctx, nullptr);
  }
  imposter->BeginBillboards(ctx);
  const bool rotated = imposter->Rotated();
  for (int32_t i = item->Objects.Count() - 1; i >= 0; --i) {
    TKRTBaseSceneObject* object = WrapperAt(item, i).Child();
    if (rotated) {
      // A rotated imposter takes the object's whole matrix, so it needs no separate position,
      // offset or scale.
      imposter->BillboardMatrix(ctx, object->GetAbsoluteMatrix());
      continue;
    }
    const TVector4f p = object->AbsolutePosition();
    const TVec3f position{p.x, p.y, p.z};
    const TVec3f offset{p.x - ctx.CameraPosition.x, p.y - ctx.CameraPosition.y, p.z - ctx.CameraPosition.z};
    TVector4f scale;
    object->GetAbsoluteScale(scale);
    // The offset runs from the camera to the object: object x 10 and camera x 4 give 6. Just the x
    // scale is passed on, so an object scaled 2, 3, 2 gets a billboard of scale 2.
    imposter->Billboard(ctx, position, offset, scale.x);
  }
  imposter->EndBillboards(ctx);
}

// ---------------------------------------------------------------------------
// Hook 300, sorted objects

void TXSpacePartition::RenderDeferredShaderPool(TRenderContextInfo& ctx, TXRenderPoolItem* item,
                                                TXShaderPoolItem* shaderItem, bool selectShader) {
  // Draws an item that DrawBuckets put aside; null means that no item was kept. Object sorting is
  // off during the draw and put back afterwards.
  if (!item) return;
  const TKRTObjectsSorting savedSorting = ctx.ObjectsSorting;
  ctx.ObjectsSorting = TKRTObjectsSorting::osNone;
  TXLightShader* shader = ActiveLightShader(ParentShadowMap(), LightShaderActive(), ctx);
  // With selectShader false, or without a shader item, the objects draw under the shader that is
  // already applied.
  const bool pushed = selectShader && shaderItem && PushProgram(shader, shaderItem->ShaderID, ctx);
  DrawItem(ctx, item);
  if (pushed) ctx.StateCache->PopShader(shader, ctx);
  ctx.ObjectsSorting = savedSorting;
}

void TXSpacePartition::RenderSortedObjects(TRenderContextInfo& ctx) { RenderSorted(ctx, sortedObjects_, sortedKeys_); }

void TXSpacePartition::RenderSorted(TRenderContextInfo& ctx, TPersistentObjectList& objects, TSingleList& keys) {
  // Keys and objects are parallel lists, and the shorter one sets the range: 5 keys with 4 objects
  // sort and draw 4.
  const int32_t n = std::min(keys.Count(), objects.Count());
  if (n == 0) return;
  QuickSortSingleList(0, n - 1, keys, objects);
  // The light shader must be off here, since these objects are drawn one by one outside their
  // pools; it returns with its old program after the loop.
  TXAppliedShader applied;
  applied.Pop(ActiveLightShader(ParentShadowMap(), LightShaderActive(), ctx), ctx);
  const bool sortedRender = ctx.SortedRender, deferredPass = ctx.DeferredPass;
  ctx.SortedRender = true;
  ctx.DeferredPass = true;  // drawn now, not queued again
  for (int32_t i = n - 1; i >= 0; --i) static_cast<TKRTBaseSceneObject*>(objects[i])->RenderObject(ctx);
  ctx.SortedRender = sortedRender;
  ctx.DeferredPass = deferredPass;
  applied.Restore(ctx);
  // Both lists are emptied together, so that they stay in step for the next pass that fills them.
  objects.SetCount(0);
  keys.Flush();
}

// ---------------------------------------------------------------------------
// Pool callbacks

namespace {

// Objects of wholly visible sectors are drawn without their own culling
// test; only those of partly visible sectors are culled one by one.
template <class Draw>
void EachWrapper(TRenderContextInfo& ctx, const TXRenderPoolItem* item, Draw draw) {
  const TKRTVisibilityCulling saved = ctx.VisibilityCulling;
  for (int32_t i = item->Objects.Count() - 1; i >= 0; --i) {
    TXSpaceChild& w = WrapperAt(item, i);
    // The first sector alone decides, and the count test guards that access. A wrapper in no
    // sector keeps the caller's culling.
    const bool full = w.SectorCount() > 0 && w.Sector(0)->VisibleFull;
    // Set anew for each wrapper, because the one before may have switched culling off.
    ctx.VisibilityCulling = full ? TKRTVisibilityCulling::vcNone : saved;
    draw(w);
  }
  ctx.VisibilityCulling = saved;
}

}  // namespace

// No pool material is bound and the context's culling stays as it is, so each object goes through
// its own normal drawing.
void TXSpacePartition::PoolRenderObjects(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  for (int32_t i = item->Objects.Count() - 1; i >= 0; --i) WrapperAt(item, i).Child()->CullAndRender(ctx);
}

void TXSpacePartition::PoolRenderMeshObjects(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  // The material is bound once around the whole walk, which is what the pool saves over drawing
  // the objects singly.
  DrawWithPoolMaterial(ctx, item->LibMaterial, ctx.DepthOnly,
                       [&] { EachWrapper(ctx, item, [&](TXSpaceChild& w) { w.Child()->CullAndRender(ctx); }); });
}

void TXSpacePartition::PoolRenderGameObjects(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  DrawWithPoolMaterial(ctx, item->LibMaterial, ctx.DepthOnly, [&] {
    EachWrapper(ctx, item, [&](TXSpaceChild& w) {
      auto* game = dynamic_cast<IXWorldObject*>(w.Child());
      // The object may draw itself from the distance stored in its wrapper. When it declines with
      // false, or is no world object, the normal path draws it, so it is never left out here.
      if (!game || !game->DrawWithDistance(ctx, w.D2ToCam)) w.Child()->CullAndRender(ctx);
    });
  });
}

void TXSpacePartition::PoolRenderLODActor(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  // The item's Key is the actor shared by the objects of this pool; a key of another type means
  // that nothing is drawn.
  auto* actor = dynamic_cast<IXPoolActor*>(item->Key);
  if (!actor) return;
  DrawWithPoolMaterial(ctx, item->LibMaterial, ctx.DepthOnly, [&] {
    actor->BeginInstances(ctx, item->Objects.Count());
    for (int32_t i = item->Objects.Count() - 1; i >= 0; --i) {
      TXSpaceChild& w = WrapperAt(item, i);
      actor->DrawInstance(ctx, w.Child(), w.D2ToCam);
    }
    actor->EndInstances(ctx);
  });
}

void TXSpacePartition::PoolRenderLODActorClipped(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  auto* actor = dynamic_cast<IXPoolActor*>(item->Key);
  if (!actor) return;
  DrawWithPoolMaterial(ctx, item->LibMaterial, ctx.DepthOnly, [&] {
    // The count given here is an upper limit, since the loop may skip objects outside the frustum.
    actor->BeginInstances(ctx, item->Objects.Count());
    for (int32_t i = item->Objects.Count() - 1; i >= 0; --i) {
      TXSpaceChild& w = WrapperAt(item, i);
      const bool full = w.SectorCount() > 0 && w.Sector(0)->VisibleFull;
      // Objects of a wholly visible sector skip the frustum test. For the others the object's
      // position is tested as a point, without regard to its size.
      if (full || PointInFrustumAlt(w.Child()->AbsolutePosition(), ctx.Clipping.Frustum))
        actor->DrawInstance(ctx, w.Child(), w.D2ToCam);
    }
    actor->EndInstances(ctx);
  });
}

void TXSpacePartition::PoolRenderDecals(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  // Decals are still tested against the depth buffer but do not write to it, so they cannot hide
  // what is drawn later. The mask is set back to GL_TRUE at the end, whatever it was before.
  glDepthMask(GL_FALSE);
  DrawWithPoolMaterial(ctx, item->LibMaterial, ctx.DepthOnly, [&] {
    // Decals lie on the ground: their textures must not wrap round.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    // Wrap modes belong to the texture bound at this moment, so they are set inside the callback,
    // once the material is applied, and they stay with that texture afterwards.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    for (int32_t i = item->Objects.Count() - 1; i >= 0; --i) WrapperAt(item, i).Child()->CullAndRender(ctx);
  });
  glDepthMask(GL_TRUE);
}

// ---------------------------------------------------------------------------
// Water pool, water textures, reflection pass

void TXSpacePartition::PoolRenderWater(TRenderContextInfo& ctx, TXRenderPoolItem* item) {
  IXSpaceWater* water = WaterManager;
  if (ctx.DepthOnly || !water) return;
  // At low quality the water is drawn even when the partition itself is not visible.
  if (!Visible() && !water->LowQuality()) return;
  const bool shaderActive = water->ShaderActive();
  if (water->ReflectionActive() && ctx.DrawState != TDrawState::dsPrinting && shaderActive) {
    // The sectors worth reflecting: those where something stands beside
    // the water object.
    ++renderCount_;
    // The list outlives this call: RenderReflectionPass reads it to find what to draw.
    reflectionSectors_.Clear();
    for (int32_t i = 0; i < item->Objects.Count(); ++i) {
      TXSpaceChild& w = WrapperAt(item, i);
      for (int32_t s = 0; s < w.SectorCount(); ++s) {
        TXSpaceSector* sector = w.Sector(s);
        // A count of 1 is the water object alone, so 2 is the least that gets listed. StampSector
        // goes by the count raised above, so a sector shared by two water objects is added once.
        if (sector->Count() <= 1 || !StampSector(*sector)) continue;
        reflectionSectors_.Add(sector);
      }
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (ctx.ModelViewMatrix) glLoadMatrixf(ctx.ModelViewMatrix->data());
  water->BeginWaterPass(*this, ctx);
  if (!shaderActive) glColor4f(1, 1, 1, 1);
  // One glBegin spans all the water objects, so their RenderContent may send vertices but must not
  // change matrices or other GL state. For the same reason the matrix and the water's own setup
  // come before it.
  glBegin(GL_TRIANGLES);
  for (int32_t i = item->Objects.Count() - 1; i >= 0; --i) WrapperAt(item, i).Child()->RenderContent(ctx, true, false);
  glEnd();
  water->EndWaterPass(*this, ctx);
  glPopMatrix();
}

void TXSpacePartition::UpdateWaterShader(TRenderContextInfo& ctx) {
  IXSpaceWater* water = WaterManager;
  if (!water || !water->ShaderActive()) return;
  water->UpdateReflection(ctx, SpaceFrameStatistics().Frame);
}

// Draws the sectors gathered by PoolRenderWater through the same pools, hooks and sorting code as
// the enclosing pass. That pass may be half done, so its deferred lists, hooks, culling and
// sorting are saved first and put back at the end. The steps are dispatch into the pools, pool
// drawing, sorted objects, then emptying the pools.
void TXSpacePartition::RenderReflectionPass(TRenderContextInfo& ctx) {
  IXSpaceWater* water = WaterManager;
  if (!water || !water->ReflectionActive() || ctx.DrawState == TDrawState::dsPrinting || ctx.DepthOnly ||
      !water->ShaderActive())
    return;
  // The reflection has deferred objects of its own; the enclosing pass's
  // wait for that pass.
  TKRTSceneBuffer* buffer = ctx.Buffer;
  TPersistentObjectList* const outerObjects = buffer ? buffer->DeferredObjList : nullptr;
  TSingleList* const outerKeys = buffer ? buffer->DeferredDistList : nullptr;
  if (buffer) {
    // The pointers are swapped, not the contents, so objects deferred from here on land in the
    // reflection's lists and the outer ones stay untouched.
    buffer->DeferredObjList = &reflectionSorted_;
    buffer->DeferredDistList = &reflectionKeys_;
  }
  TXRenderPoolItem *outer100 = hook100_, *outer200 = hook200_, *outer300 = hook300_;
  TXShaderPoolItem* outer300Shader = hook300Shader_;
  const TKRTVisibilityCulling savedCulling = ctx.VisibilityCulling;
  const TKRTObjectsSorting savedSorting = ctx.ObjectsSorting;
  ctx.VisibilityCulling = TKRTVisibilityCulling::vcObjectBased;
  ctx.ObjectsSorting = TKRTObjectsSorting::osNone;
  // The listed sectors already bear the stamp of an earlier count. Without a new one StampSector
  // would turn them down and nothing would be reflected.
  ++renderCount_;
  for (int32_t s = 0; s < reflectionSectors_.Count(); ++s) {
    TXSpaceSector& sector = *reflectionSectors_[s];
    if (sector.Count() <= 1 || !StampSector(sector)) continue;
    for (int32_t i = sector.Count() - 1; i >= 0; --i) {
      TXSpaceChild& w = *ListChild(sector, i);
      // Dispatching does not finish the drawing: it sorts the wrapper into the pools or lists that
      // the steps below draw. Hidden objects and those that are not world objects are left out.
      if (w.Child()->Visible() && dynamic_cast<IXWorldObject*>(w.Child())) DispatchWrapper(w, Dispatch::Reflection, {});
    }
  }

  const bool light = LightShaderActive();
  TXLightShader* shader = ActiveLightShader(ParentShadowMap(), light, ctx);
  bool none = PushProgram(shader, kNoneShader, ctx);
  TXShadowPause pause(ParentShadowMap());
  pause.Suspend(ctx, false);
  RenderShaderLODPools(ctx, light);
  if (water->ReflectsMeshes()) {
    // RenderMeshPools pushes the None program itself, so ours is popped before it and pushed again
    // for the child pools after it.
    if (none) ctx.StateCache->PopShader(shader, ctx);
    RenderMeshPools(ctx, light);
    none = PushProgram(shader, kNoneShader, ctx);
  } else {
    MeshPoolCollection.ResetObjects();  // the world's meshes do not show at this quality
  }
  RenderChildShaderLODPools(ctx, light);
  if (none) ctx.StateCache->PopShader(shader, ctx);
  MeshPoolChildren.ResetObjects();
  RenderImposterPools(ctx);
  // No hook runs in the reflection: EmptyPools drops their objects.
  pause.Resume(ctx);
  // These come after the pools and after shadow receiving is resumed, and they must be drawn
  // before the buffer gets its outer lists back.
  RenderSorted(ctx, reflectionSorted_, reflectionKeys_);
  EmptyPools();
  // DrawBuckets may have set the hooks to the reflection's items, which are now empty. Without
  // this the enclosing pass would draw those in place of its own.
  hook100_ = outer100, hook200_ = outer200, hook300_ = outer300;
  hook300Shader_ = outer300Shader;
  if (buffer) {
    buffer->DeferredObjList = outerObjects;
    buffer->DeferredDistList = outerKeys;
  }
  ctx.ObjectsSorting = savedSorting;
  ctx.VisibilityCulling = savedCulling;
}

}  // namespace engine
