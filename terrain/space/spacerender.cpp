// The space partition's render passes: the culling walk over the sectors of
// the view, the dispatch of each visible object into its pool, the normal
// and depth pass, the horizon pass and the debug grid. The pools are drawn
// in spacepools.cpp.
//
// Sections:
//   frame statistics, helpers
//   dispatch
//   normal and depth pass (RenderContent)
//   horizon pass
//   sector grid
//
// Render stamps: every pass raises RenderCount by one and stamps each
// sector (StampSector) and wrapper it handles with it, so an object spanning several
// sectors is handled once. The count only grows: the water pool and the
// reflection pass raise it inside a pass too, and a count taken back would
// meet their stamps again in the next passes (the objects of the water's
// sectors would then be skipped). The horizon pass hands the objects
// outside the map that it drew to the next pass by stamping them, at its
// very end, with the count that pass will take.

#include <algorithm>
#include <cmath>

#include "base/maths/geometry.h"
#include "objects/world/worldobject.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/shaderlod.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/scene.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/spacepasses_internal.h"
#include "terrain/space/viewfrustum.h"

namespace engine {

// ---------------------------------------------------------------------------
// Frame statistics, helpers

TXSpaceFrameStatistics& SpaceFrameStatistics() {
  // Built on the first call and shared by every caller, so a count one pass stores here is what a
  // later reader such as RunHooks sees. Nothing in this function resets it.
  static TXSpaceFrameStatistics statistics;
  return statistics;
}

namespace {

// Any axis other than 0 or 1 yields z.
float Component(const TVec3f& v, uint8_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Ignores w and stays squared, because the pools' distance limits it is compared with are squared
// too; no root is needed per object.
float SqrDistance(const TVector4f& a, const TVector4f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The y component of a x b.
float CrossY(const TVec3f& a, const TVec3f& b) { return a.z * b.x - a.x * b.z; }

}  // namespace

// Takes the quad's bounding box, so a slanted quad yields sectors it never touches. The passes
// therefore test sectors again one by one. Both ends of the rectangle are inclusive.
TXSectorRect TXSpacePartition::QuadSectorRange(const TQuadCorners& quad) const {
  TVec3f lo, hi;
  QuadBounds(quad, lo, hi);
  return {SectorIndexX(Component(lo, AxisX())), SectorIndexY(Component(lo, AxisZ())),
          SectorIndexX(Component(hi, AxisX())), SectorIndexY(Component(hi, AxisZ()))};
}

// Null when there is no parent or the parent cannot receive shadows; callers have to allow for
// that.
IXShadowReceiving* TXSpacePartition::ParentShadowMap() const { return dynamic_cast<IXShadowReceiving*>(Parent()); }

bool TXSpacePartition::LightShaderActive() const {
  const IXShadowReceiving* shadowMap = ParentShadowMap();
  return shadowMap && shadowMap->LightShader().Enabled() && shadowMap->LightShader().GLSLSupport();
}

// The map can be dereferenced here without a check because LightShaderActive is true only for a
// non-null one.
TXLightShader* TXSpacePartition::GameLightShader() const {
  return LightShaderActive() ? &ParentShadowMap()->LightShader() : nullptr;
}

// Repeated calls do nothing, which protects the state in saved from being overwritten by a second
// suspend. The flush also happens only when this call really switched the shadow off.
void TXShadowPause::Suspend(TRenderContextInfo& ctx, bool flush) {
  if (!map || suspended) return;
  map->SuspendShadow(ctx, saved);
  suspended = true;
  if (flush) map->DriverFlush();
}

// Does nothing unless a Suspend is open, so a pass can end with Resume whichever path it took.
void TXShadowPause::Resume(TRenderContextInfo& ctx) {
  if (!map || !suspended) return;
  map->ResumeShadow(ctx, saved);
  suspended = false;
}

// ---------------------------------------------------------------------------
// Dispatch

void TXSpacePartition::DispatchWrapper(TXSpaceChild& w, Dispatch kind, const TVector4f& camera) {
  if (w.RenderCount == renderCount_) return;
  // Stamped before a pool is chosen: an object that no pool accepts is not tried again from its
  // other sectors.
  w.RenderCount = renderCount_;
  if (kind == Dispatch::Reflection) {
    // The reflection draws what it can cheaply: the imposter before the
    // mesh, without distance tests.
    w.D2ToCam = 65536.0f;
    // D2ToCam takes the lower limit of the pool that is chosen, so the stored distance agrees with
    // the detail drawn. The preset value remains only for a wrapper with none of the three pools.
    if (w.ImpPool) {
      w.D2ToCam = w.ImpPool->MinDistSqr();
      w.ImpPool->Objects.Add(&w);
    } else if (w.MeshPool) {
      w.D2ToCam = w.MeshPool->MinDistSqr();
      w.MeshPool->Objects.Add(&w);
    } else if (w.RSLODPool) {
      w.D2ToCam = w.RSLODPool->LastMinDistSqr();
      w.RSLODPool->AddToLastLOD(&w);
    }
    return;
  }
  // Printing counts every object as distance 0, which favours the pools for near objects, and
  // never reads the camera. That is why the horizon pass can hand over an empty one.
  const float d2 = kind == Dispatch::Printing ? 0.0f : SqrDistance(camera, w.Child()->AbsolutePosition());
  w.D2ToCam = d2;
  const bool depth = kind == Dispatch::Depth;
  // Tested before the mesh, so where the ranges overlap the imposter wins. With a limit of 10000,
  // an object at 10000 becomes an imposter and one at 9999 goes on to the mesh test.
  if (!depth && w.ImpPool && d2 >= w.ImpPool->MinDistSqr()) {
    w.ImpPool->Objects.Add(&w);
    return;
  }
  // The mesh range includes lo and excludes hi. With lo 400 and hi 2500, 399 falls through to the
  // shader LOD pool, 400 to just below 2500 is drawn as a mesh, and 2500 or more is dropped
  // without trying the LOD pool. The depth pass has its own pair of limits.
  if (TXRenderPoolItem* mesh = w.MeshPool) {
    const float lo = depth ? mesh->ShadowMinDistSqr() : mesh->MinDistSqr();
    const float hi = depth ? mesh->ShadowMaxDistSqr() : mesh->MaxDistSqr();
    if (d2 >= lo) {
      if (d2 < hi) mesh->Objects.Add(&w);
      return;
    }
  }
  if (w.RSLODPool) depth ? w.RSLODPool->AddObjectIM(&w, d2) : w.RSLODPool->AddObject(&w, d2);
}

// With nonGameOnly set, world objects are skipped and the rest are dispatched as Printing whatever
// kind the pass has, so distance plays no part for them.
void TXSpacePartition::DispatchSector(TXSpaceSector& sector, Dispatch kind, const TVector4f& camera, bool nonGameOnly) {
  for (int32_t i = sector.Count() - 1; i >= 0; --i) {
    TXSpaceChild& w = *ListChild(sector, i);
    if (!w.Child()->Visible()) continue;
    if (!nonGameOnly)
      DispatchWrapper(w, kind, camera);
    else if (!dynamic_cast<IXWorldObject*>(w.Child()))
      DispatchWrapper(w, Dispatch::Printing, camera);
  }
}

// ---------------------------------------------------------------------------
// Normal and depth pass

void TXSpacePartition::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool) {
  if (!HasSectors()) return;
  // While inProgress_ is set, neither this branch nor the one below lets a nested call through, so
  // the pools and lists of the running pass stay untouched.
  if (ctx.StateCache && ctx.StateCache->ReflectionPass != 0 && !inProgress_) {
    RenderReflectionPass(ctx);
    return;
  }
  if (inProgress_) return;
  TKRTSceneBuffer* buffer = ctx.Buffer;
  // Lends the partition's lists to the buffer for the length of this pass; FinishPass draws what
  // was collected and takes the pointers back.
  if (buffer) {
    buffer->DeferredObjList = &sortedObjects_;
    buffer->DeferredDistList = &sortedKeys_;
  }
  // Cleared before the pools are drawn, so that RunHooks cannot draw a hook left over from an
  // earlier pass.
  hook100_ = hook200_ = hook300_ = nullptr;
  hook300Shader_ = nullptr;
  const bool depth = ctx.DepthOnly;
  // A depth pass does not compute the rectangle; it walks the one left by the last pass that set
  // it.
  if (!depth) VisibleSectorRect = QuadSectorRange(viewQuad_);
  const TKRTVisibilityCulling savedCulling = ctx.VisibilityCulling;
  const TKRTObjectsSorting savedSorting = ctx.ObjectsSorting;
  ctx.VisibilityCulling = RenderMode != TXSpacePartitionRenderMode::sprmNoVisibilityCulling
                              ? TKRTVisibilityCulling::vcObjectBased
                              : TKRTVisibilityCulling::vcNone;
  ctx.ObjectsSorting = TKRTObjectsSorting::osNone;
  // Has to come before the walk: sectors and wrappers are compared with this value to tell whether
  // they were already handled.
  ++renderCount_;

  // The sector walk.
  const Dispatch kind = depth                                     ? Dispatch::Depth
                        : ctx.DrawState == TDrawState::dsPrinting ? Dispatch::Printing
                                                                  : Dispatch::Normal;
  const TVector4f camera = ctx.CameraPosition;
  const bool shown = Visible();
  const bool culling = RenderMode == TXSpacePartitionRenderMode::sprmVisibilityCulling;
  const TXSectorRect r = VisibleSectorRect;
  for (int32_t row = r.MinY; row <= r.MaxY; ++row)
    for (int32_t column = r.MinX; column <= r.MaxX; ++column) {
      TXSpaceSector* sector = GetSector(column, row);
      // Empty sectors drop out before the stamp; a sector culled below has already been stamped.
      if (!sector || sector->Count() == 0 || !StampSector(*sector)) continue;
      if (culling) {
        bool full = false;
        const TVector4f& b = sector->GetBounds();
        if (!SectorInQuad(viewQuad_, full, b.x, b.z, b.y, b.w)) {
          // The objects of a culled sector stay unstamped, so one that also stands in a visible
          // sector is still dispatched from there.
          sector->Visible = false;
          continue;
        }
        sector->VisibleFull = full;
      } else {
        // Without the quad test there is no measured answer: the sector counts as full only when
        // culling is off altogether.
        sector->VisibleFull = RenderMode == TXSpacePartitionRenderMode::sprmNoVisibilityCulling;
      }
      sector->Visible = true;
      DispatchSector(*sector, kind, camera, !shown);
    }
  // These objects belong to no sector test at all; only their own visibility counts, and a hidden
  // partition skips the whole list.
  if (shown)
    for (int32_t i = noSPCullList_.Count() - 1; i >= 0; --i) {
      auto& w = *static_cast<TXSpaceChild*>(noSPCullList_[i]);
      if (w.Child()->Visible()) DispatchWrapper(w, kind, camera);
    }

  // The pools.
  const bool light = LightShaderActive();
  TXShadowPause pause(ParentShadowMap());
  if (depth) {
    pause.Suspend(ctx, false);
    RenderShaderLODPools(ctx, light);
    RenderMeshPools(ctx, light);
    RenderChildShaderLODPools(ctx, light);
    RenderChildMeshPools(ctx, light);
    // No imposter and no hook in the shadow map: their lists go undrawn
    // (EmptyPools below).
  } else {
    // The shader LOD pools draw with the shadow active, the mesh and imposter pools with it
    // suspended, hence the alternation. RunHooks is entered suspended, which is why it is told
    // false for the water.
    RenderShaderLODPools(ctx, light);
    pause.Suspend(ctx, true);
    RenderMeshPools(ctx, light);
    pause.Resume(ctx);
    RenderChildShaderLODPools(ctx, light);
    pause.Suspend(ctx, true);
    RenderChildMeshPools(ctx, light);
    RenderImposterPools(ctx);
    RunHooks(ctx, pause, false);
  }
  pause.Resume(ctx);
  if (renderSelf && !depth) DrawGeometry(ctx);
  // Runs before the sorting and culling modes are restored, so the deferred objects and the
  // OnAfterRender callback still see this pass's settings.
  FinishPass(ctx);
  ctx.ObjectsSorting = savedSorting;
  ctx.VisibilityCulling = savedCulling;
}

// The hooks run in the order 100, 300, 200. The deferred shader pool needs the shadow back, and
// afterwards the shadow is left suspended whatever it was on entry, so callers must end with
// Resume. waterUnshadowed is for a caller that enters with the shadow still active.
void TXSpacePartition::RunHooks(TRenderContextInfo& ctx, TXShadowPause& pause, bool waterUnshadowed) {
  if (hook100_) DrawItem(ctx, hook100_);
  if (hook300_) {
    pause.Resume(ctx);
    RenderDeferredShaderPool(ctx, hook300_, hook300Shader_, true);
    pause.Suspend(ctx, true);
  }
  if (hook200_) DrawItem(ctx, hook200_);
  if (SpaceFrameStatistics().WaterCells > 0) {
    if (waterUnshadowed) pause.Suspend(ctx, true);
    UpdateWaterShader(ctx);
    if (waterUnshadowed) pause.Resume(ctx);
  }
}

void TXSpacePartition::FinishPass(TRenderContextInfo& ctx) {
  // The deferred objects must be drawn before their lists are cleared, and the pools are emptied
  // only after that. The callback comes last and finds the pools already empty.
  RenderSortedObjects(ctx);
  sortedObjects_.SetCount(0);
  sortedKeys_.Flush();
  if (ctx.Buffer) {
    ctx.Buffer->DeferredObjList = nullptr;
    ctx.Buffer->DeferredDistList = nullptr;
  }
  EmptyPools();
  if (OnAfterRender) OnAfterRender(this, ctx);
}

// ---------------------------------------------------------------------------
// Horizon pass

void TXSpacePartition::RenderHorizonPass(TRenderContextInfo& ctx) {
  if (!HasSectors() || inProgress_ || ctx.DepthOnly) return;
  hook100_ = hook200_ = hook300_ = nullptr;
  hook300Shader_ = nullptr;
  VisibleSectorRect = QuadSectorRange(viewQuad_);
  HorizonSectorRect = QuadSectorRange(horizonQuad_);
  const TKRTVisibilityCulling savedCulling = ctx.VisibilityCulling;
  const TKRTObjectsSorting savedSorting = ctx.ObjectsSorting;
  const TDrawState savedDrawState = ctx.DrawState;
  ctx.VisibilityCulling = RenderMode != TXSpacePartitionRenderMode::sprmNoVisibilityCulling
                              ? TKRTVisibilityCulling::vcObjectBased
                              : TKRTVisibilityCulling::vcNone;
  ctx.ObjectsSorting = TKRTObjectsSorting::osNone;
  ctx.DrawState = TDrawState::dsPrinting;
  ++renderCount_;

  const float step = std::max(stepX_, stepY_);
  // For sectors of 100 by 100 this is the root of 5000, about 70.7. Using the larger step makes it
  // an overestimate for oblong sectors, so the plane test below skips too few rather than too
  // many.
  const float a = std::sqrt(step * step / 2);  // half a sector's diagonal
  const TQuadCorners& v = viewQuad_;
  // Only the sign matters: it tells on which side of the line through corners 2 and 3 corner 1
  // lies, whichever way the quad is wound.
  const float n = CrossY(Vec3fSub(v[2], v[1]), Vec3fSub(v[3], v[1]));
  const TVector4f& far = ctx.Clipping.Frustum[5];
  const float farLength = std::sqrt(far.x * far.x + far.y * far.y + far.z * far.z);
  const bool shown = Visible();
  const float halfWidth = width_ / 2, halfHeight = height_ / 2;
  horizonOutside_.SetCount(0);

  // A sector's visible objects; those standing outside the map are kept
  // for the stamp that keeps the next pass from drawing them again.
  auto dispatch = [&](TXSpaceSector& sector, bool outer) {
    for (int32_t i = sector.Count() - 1; i >= 0; --i) {
      TXSpaceChild& w = *ListChild(sector, i);
      TKRTBaseSceneObject* object = w.Child();
      // The comparison is "at least", not "equal", because the previous horizon pass may have
      // stamped an object ahead of the count.
      if (!object->Visible() || w.RenderCount >= renderCount_) continue;
      if (!shown && dynamic_cast<IXWorldObject*>(object)) continue;
      DispatchWrapper(w, Dispatch::Printing, {});
      if (!outer) continue;
      const TVector4f p = object->AbsolutePosition();
      const TVec3f g{p.x, p.y, p.z};
      // The map is centred on the origin. With a width of 1000, an object at 500 still counts as
      // inside and one at 501 as outside.
      if (std::fabs(Component(g, AxisX())) > halfWidth || std::fabs(Component(g, AxisZ())) > halfHeight)
        horizonOutside_.Add(&w);
    }
  };

  const TXSectorRect h = HorizonSectorRect;
  for (int32_t row = h.MinY; row <= h.MaxY; ++row)
    for (int32_t column = h.MinX; column <= h.MaxX; ++column) {
      TXSpaceSector* sector = GetSector(column, row);
      if (!sector || sector->Count() == 0 || !StampSector(*sector)) continue;
      // Cleared first, so each test below that gives up leaves the sector hidden.
      sector->Visible = false;
      // Border sectors get the extended bounds and the looser quad test, since objects beyond the
      // map's edge are looked for there. A hidden partition treats them like inner sectors and
      // records nothing for the next pass.
      const bool outer = shown && (column == 0 || row == 0 || column == columns_ - 1 || row == rows_ - 1);
      if (outer) {
        bool full = false;
        const TVector4f& b = sector->GetExtendedBounds();
        if (!SectorInQuad(horizonQuad_, full, b.x, b.z, b.y, b.w)) continue;
      } else {
        if (VisibleSectorRect.Contains(column, row) && farLength > 0) {
          // Signed distance of the sector's centre from the plane at height 0, scaled by the
          // normal's length. With a at 70.7, a sector at 80 lies wholly on the positive side and
          // is skipped; one at 50 may be cut by the plane and stays.
          const float distance = (far.x * sector->PositionX() + far.z * sector->PositionY() + far.w) / farLength;
          if (distance > a) continue;
        }
        const TVec3f m{sector->MinX(), 0, sector->MinY()};
        // Keeps the sector only if its minimum corner lies on the same side of the line through
        // corners 2 and 3 as corner 1. With corners 1 to 3 at (0,0), (0,10), (10,10) in x and z, n
        // is 100: (5,5) gives 50 and stays, (5,12) gives -20 and goes. A point on the line gives 0
        // and goes too.
        if (!(CrossY(Vec3fSub(v[2], m), Vec3fSub(v[3], m)) * n > 0)) continue;
        if (!PointInQuad(horizonQuad_, sector->PositionX(), sector->PositionY())) continue;
      }
      sector->Visible = sector->VisibleFull = true;
      dispatch(*sector, outer);
    }

  // Nothing is suspended here; the pools draw with the shadow as they find it, and the Resume
  // after RunHooks closes a suspend left by the deferred shader hook.
  TXShadowPause pause(ParentShadowMap());
  RenderShaderLODPools(ctx, false);
  RenderMeshPools(ctx, false);
  RenderChildShaderLODPools(ctx, false);
  RenderChildMeshPools(ctx, false);
  RenderImposterPools(ctx);
  RunHooks(ctx, pause, true);
  pause.Resume(ctx);
  EmptyPools();
  // If the count stands at 41, these get 42; the next RenderContent raises the count to 42 and
  // DispatchWrapper returns at once for them. Stamping any earlier could miss a raise made while
  // the pools were drawn.
  for (int32_t i = 0; i < horizonOutside_.Count(); ++i)
    static_cast<TXSpaceChild*>(horizonOutside_[i])->RenderCount = renderCount_ + 1;
  horizonOutside_.SetCount(0);
  ctx.DrawState = savedDrawState;
  ctx.ObjectsSorting = savedSorting;
  ctx.VisibilityCulling = savedCulling;
}

// ---------------------------------------------------------------------------
// Sector grid

void TXSpacePartition::DrawGeometry(TRenderContextInfo& ctx) {
  if (VisibleDebug) DrawSectorGrid(ctx);
}

void TXSpacePartition::DrawSectorGrid(TRenderContextInfo& ctx) {
  if (!HasSectors()) return;
  const TXSectorRect r = QuadSectorRange(viewQuad_);
  const TXSpaceSector* first = GetSector(r.MinX, r.MinY);
  const TXSpaceSector* last = GetSector(r.MaxX, r.MaxY);
  if (!first || !last) return;
  // These groups cover all that is changed below: the enable switches, the colour material mode
  // and the current colour.
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  // Lets the grid show through whatever stands in front of it.
  glDisable(GL_DEPTH_TEST);
  if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_EMISSION);
  glColor3f(1, 1, 1);
  const uint8_t ax = AxisX(), az = AxisZ();
  // Puts the point at height 0: the axis that is neither ax nor az keeps its zero.
  auto vertex = [&](float x, float y) {
    float v[3] = {0, 0, 0};
    v[ax] = x;
    v[az] = y;
    glVertex3fv(v);
  };
  glBegin(GL_LINES);
  // One line per column along its lower edge, then a closing line at the far side: columns 2 to 4
  // give three lines plus one. The rows below work the same way.
  for (int32_t column = r.MinX; column <= r.MaxX; ++column) {
    const float x = GetSector(column, r.MinY)->MinX();
    vertex(x, first->MinY());
    vertex(x, last->MaxY());
  }
  vertex(last->MaxX(), first->MinY());
  vertex(last->MaxX(), last->MaxY());
  for (int32_t row = r.MinY; row <= r.MaxY; ++row) {
    const float y = GetSector(r.MinX, row)->MinY();
    vertex(first->MinX(), y);
    vertex(last->MaxX(), y);
  }
  vertex(first->MinX(), last->MaxY());
  vertex(last->MaxX(), last->MaxY());
  glEnd();
  glPopAttrib();
  // The attribute pop changed GL state behind the cache, so its material colours are reset once
  // more.
  if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
}

}  // namespace engine
