// Sections:
//   Transition strips   the band between a side patch and the map's edge
//   Lists               the display lists of the patches and strips
//   Drawing             RenderContent and PrepareAll
#include <algorithm>
#include <cmath>

#include "base/maths/geometry.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/shaders/lightshader.h"
#include "scene/shapes/heightfield.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/shadows/shadowmap.h"

namespace engine {

// ---------------------------------------------------------------------------
// Transition strips
//
// A side patch's sampled grid starts one Step away from the map; the strip
// fills that band with triangles between the map's full-resolution edge
// (the fine line, 0.2 inside the map so that it tucks under the map's own
// edge) and the patch's first sampled line (the coarse line). Along the
// edge, map vertex i gets one triangle (coarse c0, fine i, fine i + 1), and
// every Step-th vertex a second (coarse c0, coarse c1, fine c1). The fine
// line ends 0.2 beyond the map's corners, under the corner patches.

void TXTerrainBorders::BuildTransitionStrip(int32_t p, std::vector<TXStripVertex>& triangles) const {
  triangles.clear();
  if (!Terrain || !(p == bpMT || p == bpMB || p == bpLM || p == bpRM)) return;
  const TXTerrainDataLite& patch = Patch(p);
  const int32_t rows = patch.Rows(), cols = patch.Cols();
  const TXTerrainData* map = Terrain->TerrainData();
  if (rows == 0 || cols == 0 || !map) return;
  const int32_t s = std::max(1, FloatRound(step_));
  const float S = step_;
  constexpr float e = 0.2f;
  const int32_t hw = Terrain->Width() / 2, hh = Terrain->Height() / 2;
  const bool alongX = p == bpMT || p == bpMB;
  const int32_t n = alongX ? Terrain->Width() : Terrain->Height();
  const int32_t dw = map->Rows(), dh = map->Cols();
  auto T = [map](int32_t x, int32_t y) { return map->GetVertexHeight(x, y); };
  auto h = [&patch](int32_t r, int32_t c) { return patch.GetVertexHeight(r, c); };
  auto texCoord = [&](int32_t r, int32_t c) { return TTexPoint{1 - float(r) / float(rows), float(c) / float(cols)}; };

  // A coarse vertex: grid index c (positioned at pos) along the edge.
  auto coarse = [&](int32_t c, float pos) {
    int32_t r = 0, col = 0;
    TXStripVertex v;
    switch (p) {
      case bpMB:
        r = FloatRound(S), col = c, v.Position = {pos - float(hw), 0, float(hh) + S};
        break;
      case bpMT:
        r = FloatRound(float(rows) - S), col = c, v.Position = {pos - float(hw), 0, -float(hh) - S};
        break;
      case bpLM:
        r = c, col = FloatRound(float(cols) - S), v.Position = {-float(hw) - S, 0, pos - float(hh)};
        break;
      default:
        r = c, col = FloatRound(S), v.Position = {float(hw) + S, 0, pos - float(hh)};
        break;
    }
    v.Position.y = h(r, col);
    v.TexCoord = texCoord(r, col);
    // Column differences go to x, row differences to z, over one Step.
    TVec3f normal{0, 1, 0};
    if (const int32_t cm = FloatRound(float(col) - S); cm > 0) normal.x += (h(r, cm) - h(r, col)) / S;
    if (const int32_t cp = FloatRound(float(col) + S); cp < cols) normal.x += (h(r, col) - h(r, cp)) / S;
    if (const int32_t rm = FloatRound(float(r) - S); rm > 0) normal.z += (h(rm, col) - h(r, col)) / S;
    if (const int32_t rp = FloatRound(float(r) + S); rp < rows) normal.z += (h(r, col) - h(rp, col)) / S;
    v.Normal = Vec3fNormalize(normal);
    return v;
  };
  // A fine vertex: map vertex k along the edge, moved by shift along it.
  auto fine = [&](int32_t k, float shift) {
    k = std::min(k, n);  // the fine line ends at the map's corner
    const float pos = float(k) + shift;
    int32_t r = 0, col = 0;
    TXStripVertex v;
    TVec3f normal{0, 1, 0};
    switch (p) {
      case bpMB:
      case bpMT: {
        const int32_t y = p == bpMB ? 0 : dh;
        r = p == bpMB ? 0 : rows, col = k;
        v.Position = {pos - float(hw), 0, p == bpMB ? float(hh) - e : -float(hh) + e};
        if (k > 0) normal.x += T(k - 1, y) - T(k, y);
        if (k < dw) normal.x += T(k, y) - T(k + 1, y);
        normal.z = p == bpMB ? T(k, 1) - T(k, 0) : T(k, dh) - T(k, dh - 1);
        break;
      }
      default: {
        const int32_t x = p == bpLM ? 0 : dw;
        r = k, col = p == bpLM ? cols : 0;
        v.Position = {p == bpLM ? -float(hw) + e : float(hw) - e, 0, pos - float(hh)};
        if (k > 0) normal.z += T(x, dh - k + 1) - T(x, dh - k);
        if (k < dh) normal.z += T(x, dh - k) - T(x, dh - k - 1);
        normal.x = p == bpLM ? T(0, dh - k) - T(1, dh - k) : T(dw - 1, dh - k) - T(dw, dh - k);
        break;
      }
    }
    v.Position.y = h(r, col);
    v.TexCoord = texCoord(r, col);
    v.Normal = Vec3fNormalize(normal);
    return v;
  };
  // Every triangle faces up (counter-clockwise seen from above).
  auto add = [&triangles](const TXStripVertex& a, TXStripVertex b, TXStripVertex c) {
    const TVec3f u = Vec3fSub(b.Position, a.Position), w = Vec3fSub(c.Position, a.Position);
    if (u.z * w.x - u.x * w.z < 0) std::swap(b, c);
    triangles.push_back(a);
    triangles.push_back(b);
    triangles.push_back(c);
  };

  triangles.reserve(size_t(n + n / s + 1) * 3);
  for (int32_t i = 0; i < n; ++i) {
    const float c0pos = std::trunc(float(i) / S) * S, c1pos = std::trunc(float(i) / S + 1) * S;
    const int32_t c0 = FloatRound(c0pos), c1 = FloatRound(c1pos);
    add(coarse(c0, c0pos), fine(i, i == 0 ? -e : 0), fine(i + 1, i == n - 1 ? e : 0));
    if (i % s == 0) add(coarse(c0, c0pos), coarse(c1, c1pos), fine(c1, float(i) + S >= float(n - 1) ? e : 0));
  }
}

void TXTerrainBorders::EmitStrip(int32_t p) {
  std::vector<TXStripVertex> triangles;
  BuildTransitionStrip(p, triangles);
  glBegin(GL_TRIANGLES);
  for (const TXStripVertex& v : triangles) {
    glNormal3f(v.Normal.x, v.Normal.y, v.Normal.z);
    glTexCoord2f(v.TexCoord.x, v.TexCoord.y);
    glVertex3f(v.Position.x, v.Position.y, v.Position.z);
  }
  glEnd();
  ++StripsEmitted;
}

// ---------------------------------------------------------------------------
// Lists

namespace {

constexpr int32_t kPatchList[BorderPatchCount] = {blLT, blMTPatch, blRT, blLMPatch, blRMPatch, blLB, blMBPatch, blRB};

TKRTListHandle& MadeList(std::unique_ptr<TKRTListHandle>& slot) {
  if (!slot) slot = std::make_unique<TKRTListHandle>();
  return *slot;
}

void ReleaseList(const std::unique_ptr<TKRTListHandle>& slot) {
  if (slot && slot->Name() != 0) slot->Release();
}

}  // namespace

void TXTerrainBorders::DrawSingleList(TRenderContextInfo& ctx, int32_t p) {
  TKRTHeightField& field = PatchHF(p);
  uint8_t& state = PatchState[size_t(p)];
  std::unique_ptr<TKRTListHandle>& slot = lists_[size_t(kPatchList[p])];
  if (!DLEnabled) {
    if (state & psGeometry) {
      ReleaseList(slot);
      state &= uint8_t(~psGeometry);
    }
    field.DrawGeometry(ctx);
    return;
  }
  TKRTListHandle& list = MadeList(slot);
  if ((state & psGeometry) || list.Name() == 0) {
    list.Allocate();
    if (list.Name() == 0) {  // no list without a context: draw directly
      field.DrawGeometry(ctx);
      return;
    }
    glNewList(list.Name(), GL_COMPILE);
    field.DrawGeometry(ctx);
    glEndList();
    state &= uint8_t(~psGeometry);
  }
  glCallList(list.Name());
}

bool TXTerrainBorders::DrawPatchList(TRenderContextInfo& ctx, int32_t p) {
  TKRTHeightField& field = PatchHF(p);
  uint8_t& state = PatchState[size_t(p)];
  std::unique_ptr<TKRTListHandle>& patchSlot = lists_[size_t(kPatchList[p])];
  std::unique_ptr<TKRTListHandle>& stripSlot = lists_[size_t(kPatchList[p] + 1)];
  if (!DLEnabled) {
    if (state & psGeometry) {
      ReleaseList(patchSlot);
      ReleaseList(stripSlot);
      state &= uint8_t(~psGeometry);
    }
    field.DrawGeometry(ctx);
    return false;
  }
  TKRTListHandle& patchList = MadeList(patchSlot);
  TKRTListHandle& stripList = MadeList(stripSlot);
  if (!(state & psGeometry) && patchList.Name() != 0 && stripList.Name() != 0) {
    glCallList(patchList.Name());
    return false;
  }
  patchList.Allocate();
  stripList.Allocate();
  if (patchList.Name() == 0 || stripList.Name() == 0) {
    field.DrawGeometry(ctx);
    return false;
  }
  glNewList(patchList.Name(), GL_COMPILE);
  field.DrawGeometry(ctx);
  glEndList();
  state &= uint8_t(~psGeometry);
  glCallList(patchList.Name());
  return true;
}

// ---------------------------------------------------------------------------
// Drawing

void TXTerrainBorders::RenderContent(TRenderContextInfo& ctx, bool, bool) { Draw(ctx, true); }

void TXTerrainBorders::PrepareAll(TRenderContextInfo& ctx) { Draw(ctx, false); }

void TXTerrainBorders::Draw(TRenderContextInfo& ctx, bool cull) {
  PatchesDrawn = StripsEmitted = 0;
  glPolygonOffset(PolygonOffsetX, PolygonOffsetY);
  glEnable(GL_POLYGON_OFFSET_FILL);
  if (!SeamsValid) StitchSeams();
  // Stale textures; one without a GL name keeps its mark and is rendered
  // again next time.
  for (int32_t p = 0; p < BorderPatchCount; ++p) {
    uint8_t& state = PatchState[size_t(p)];
    if (!(state & psTexture)) continue;
    if (PatchMaterial(p).Texture().HasHandle()) state &= uint8_t(~psTexture);
    RenderPatchTexture(ctx, p);
  }

  // The light shader of the shadow map above, without shadows of its own.
  TXLightShader* shader = nullptr;
  if (cull && ctx.StateCache)
    for (TKRTBaseSceneObject* up = Parent(); up; up = up->Parent())
      if (auto* shadowMap = dynamic_cast<TXShadowMap*>(up)) {
        TXLightShader& light = shadowMap->LightShader();
        if (light.Enabled() && light.GLSLSupport()) shader = &light;
        break;
      }
  if (shader) {
    shader->SetShaderTarget(TXShaderTarget::stNon);
    ctx.StateCache->PushShader(shader, ctx, this);
  }

  // The frustum of the current projection (the horizon's during its pass)
  // from the camera's view.
  TRenderContextClippingInfo clipping{};
  if (cull) {
    TMat4f modelView, projection;
    if (ctx.ModelViewMatrix)
      modelView = *ctx.ModelViewMatrix;
    else
      glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    clipping.Origin = ctx.CameraPosition;
    clipping.Direction = ctx.CameraDirection;
    float far = 0;
    if (ctx.Scene && ctx.Scene->CurrentCamera) far = ctx.Scene->CurrentCamera->DepthOfView();
    if (auto* horizon = dynamic_cast<TXHorizonRender*>(Parent())) far += horizon->GetHorizonDistance();
    clipping.FarClippingDistance = far;
    clipping.Frustum = FrustumFromMatrix(Mat4fMultiply(modelView, projection));
  }
  auto visible = [&](int32_t p) {
    if (!cull) return true;
    const TXTerrainDataLite& patch = Patch(p);
    const float radius =
        std::sqrt(float(patch.Rows()) * float(patch.Rows()) / 4 + float(patch.Cols()) * float(patch.Cols()) / 4);
    return SphereIntersectsFrustum(PatchHF(p).AbsolutePosition(), clipping, radius) != 0;
  };
  // The height fields lie in this object's space.
  auto pushField = [this](int32_t p) {
    glPushMatrix();
    glMultMatrixf(PatchHF(p).LocalMatrixRef().data());
  };

  for (int32_t p : {bpLT, bpRT, bpLB, bpRB}) {
    if (!visible(p)) continue;
    TKRTMaterial& material = PatchMaterial(p);
    material.BindForRender(ctx);
    pushField(p);
    DrawSingleList(ctx, p);
    glPopMatrix();
    material.UnbindAfterRender(ctx);
    ++PatchesDrawn;
  }
  for (int32_t p : {bpMB, bpMT, bpRM, bpLM}) {
    if (!visible(p)) continue;
    TKRTMaterial& material = PatchMaterial(p);
    material.BindForRender(ctx);
    pushField(p);
    const bool compiled = DrawPatchList(ctx, p);
    glPopMatrix();
    TKRTListHandle* strip = lists_[size_t(kPatchList[p] + 1)].get();
    const bool opened = DLEnabled && compiled;
    if (opened) glNewList(strip->Name(), GL_COMPILE);
    if (!DLEnabled || compiled) EmitStrip(p);
    if (opened) glEndList();
    if (DLEnabled && strip && strip->Name() != 0) glCallList(strip->Name());
    material.UnbindAfterRender(ctx);
    ++PatchesDrawn;
  }

  if (shader) ctx.StateCache->PopShader(shader, ctx);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace engine
