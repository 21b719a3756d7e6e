// The minimap's drawing: the shown window of its image as one screen
// quad, then over it the markers and the outline of the main camera's
// view, in the image's own rectangle.
#include <cmath>

#include "gui/minimap/minimap.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "scene/shapes/lines.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// Scale against 96 DPI: 144 gives 1.5, and a DPI of zero or less counts as 96 and gives 1.
float DpiScale(const TRenderContextInfo& ctx) { return float(ctx.RenderDPI > 0 ? ctx.RenderDPI : 96) / 96; }

// The context's own buffer goes first, then the scene's current one. The result can be null, so
// callers test it or pass it where null is handled.
const TKRTSceneBuffer* BufferOf(const TRenderContextInfo& ctx, const TKRTBaseSceneObject& object) {
  if (ctx.Buffer) return ctx.Buffer;
  return object.Scene() ? object.Scene()->CurrentBuffer : nullptr;
}

// The model-view matrix from the buffer's base projection, the projection
// identity; both pushed.
void PushScreenMatrices(const TKRTSceneBuffer* buffer) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(buffer ? buffer->BaseProjectionMatrix.data() : IdentityMat4f.data());
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Model-view mode is left current, so the caller's scale and translate land on that matrix.
  glMatrixMode(GL_MODELVIEW);
}

// Must match one PushScreenMatrices. Each mode has its own stack, so both are popped, and
// model-view mode is current again afterwards.
void PopScreenMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace

void TXMiniMap::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (ctx.IgnoreMaterials) return;
  TKRTMaterial& material = UseCustomMaterial ? *customMaterial_ : Material();
  // No image yet: nothing at all, markers and children included.
  if (!UseCustomMaterial && !material.Texture().HasHandle()) return;
  const TKRTSceneBuffer* buffer = BufferOf(ctx, *this);
  if (renderSelf) {
    const float s = DpiScale(ctx);
    const float vw = float(ctx.ViewportWidth), vh = float(ctx.ViewportHeight);
    const TVector4f camera = buffer ? buffer->CameraAbsolutePosition : TVector4f{0, 0, 0, 1};
    // Runs before CentralX and CentralY are read below; without a buffer the camera counts as
    // standing at the origin.
    UpdateWindowCentre(camera.x, camera.z);
    // Half the shown window in texture units: Zoom 1 gives 0.5, the whole image when centred at
    // 0.5; Zoom 4 gives 0.125, a quarter of its width.
    const float u = CentralX, v = CentralY, r = 0.5f / Zoom;
    const float a = Width() * s / 2, b = Height() * s / 2;
    const float x = float(AlignX(ctx.ViewportWidth)) * s, y = float(AlignY(ctx.ViewportHeight)) * s;
    // The enable bit covers the depth test but not the depth write mask, which is why the mask is
    // turned back on by hand at the end.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    material.BindForRender(ctx);
    // A material may ask for several passes, so the quad is drawn until UnbindAfterRender returns
    // false, with the matrices pushed and popped anew in each.
    do {
      if (AlphaChannel != 1 && ctx.StateCache) ctx.StateCache->SetMaterialDiffuseAlpha(GL_FRONT, AlphaChannel);
      PushScreenMatrices(buffer);
      glScalef(2 / vw, 2 / vh, 1);
      // Turns pixels from the top left, y down, into offsets from the viewport's centre, y up. In
      // an 800 by 600 viewport a centre at (100, 50) becomes (-300, 250), which the scale above
      // makes (-0.75, 0.83).
      glTranslatef(x - vw / 2, vh / 2 - y, Position().Z());
      // Applied last, hence first to the vertices: the quad turns about its own centre, not the
      // screen's.
      if (Rotation != 0) glRotatef(Rotation, 0, 0, 1);
      glBegin(GL_QUADS);
      glNormal3f(0, 1, 0);
      glTexCoord2f(u - r, v - r);
      glVertex2f(-a, -b);
      glTexCoord2f(u + r, v - r);
      glVertex2f(a, -b);
      glTexCoord2f(u + r, v + r);
      glVertex2f(a, b);
      glTexCoord2f(u - r, v + r);
      glVertex2f(-a, b);
      glEnd();
      PopScreenMatrices();
    } while (material.UnbindAfterRender(ctx));
    RenderOverlay(ctx);
    glDepthMask(GL_TRUE);
    glPopAttrib();
  }
  // Drawn after the attributes are popped, so children don't inherit the disabled depth test. The
  // range includes its last index.
  if (renderChildren && GetChildCount() > 0) RenderChildRange(0, GetChildCount() - 1, ctx);
}

// The markers and the view outline in the image's rectangle, in pixels
// from its centre (y up). The rectangle is where the image is drawn,
// whatever its anchors and the DPI.
void TXMiniMap::RenderOverlay(TRenderContextInfo& ctx) {
  if (ctx.IgnoreMaterials) return;
  const TKRTSceneBuffer* buffer = BufferOf(ctx, *this);
  const float s = DpiScale(ctx);
  const float w = Width(), h = Height();
  const float left = float(AlignX(ctx.ViewportWidth)) * s - w * s / 2;
  // The GL viewport counts from the bottom, so y is flipped: height 600, centre 50 from the top
  // and an image 100 high at scale 1 give 500.
  const float bottom = float(ctx.ViewportHeight) - float(AlignY(ctx.ViewportHeight)) * s - h * s / 2;
  GLint viewport[4] = {0, 0, ctx.ViewportWidth, ctx.ViewportHeight};
  glGetIntegerv(GL_VIEWPORT, viewport);
  PushScreenMatrices(buffer);
  // Units are now unscaled image pixels: an edge at w / 2 comes to 1. The DPI scale enters through
  // the viewport alone.
  glScalef(2 / w, 2 / h, 1);
  glViewport(int32_t(std::lround(left)), int32_t(std::lround(bottom)), int32_t(std::lround(w * s)),
             int32_t(std::lround(h * s)));

  if (!markers_.empty()) {
    TKRTMaterial& material = primitives_->Material();
    material.BindForRender(ctx);
    do {
      glBegin(GL_QUADS);
      glNormal3f(0, 1, 0);
      // Walked backwards, so the first marker in the list is drawn last and lies on top; the
      // caller has turned the depth test off.
      for (auto it = markers_.rbegin(); it != markers_.rend(); ++it) {
        const TXPrimitive& marker = **it;
        if (!marker.IsShown()) continue;
        const TXMMPrimitiveItem* item = primitives_->GetItem(marker.TemplateIndex);
        if (!item) continue;
        const TTexPoint centre = MapToImage(marker.PositionX, marker.PositionY);
        const TXMarkerQuad q = MarkerQuad(*item, marker, centre.x, centre.y, Zoom);
        for (size_t i = 0; i < 4; ++i) {
          glTexCoord2f(q.TexCoords[i].x, q.TexCoords[i].y);
          glVertex2f(q.Corners[i].x, q.Corners[i].y);
        }
      }
      glEnd();
    } while (material.UnbindAfterRender(ctx));
  }

  if (FrustumVisible) {
    frustumLineStyle_->SetupLineState(ctx);
    glBegin(GL_LINES);
    glNormal3f(0, 1, 0);
    for (size_t i = 0; i < 4; ++i) {
      const TVec3f& from = FrustumQuad[i];
      // The modulo closes the outline, joining corner 3 back to corner 0.
      const TVec3f& to = FrustumQuad[(i + 1) % 4];
      const TTexPoint a = MapToImage(from.x, from.z), b = MapToImage(to.x, to.z);
      glVertex2f(a.x, a.y);
      glVertex2f(b.x, b.y);
    }
    glEnd();
    frustumLineStyle_->RestoreLineState();
  }

  PopScreenMatrices();
  // Neither the matrix stacks nor the caller's pushed enable bits hold the viewport, so it is put
  // back explicitly.
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace engine
