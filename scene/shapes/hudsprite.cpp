/*
 * Draws a material-covered quad in viewport pixels, turned about its centre, and then the
 * children. RenderContent binds the material and repeats DrawQuad for each pass it asks for;
 * DrawQuad sets up the pixel transform and puts both matrix stacks back.
 */
#include "scene/shapes/hudsprite.h"

#include "render/context/opengl.h"
#include "render/context/state_cache.h"

namespace engine {

TKRTHUDSprite::TKRTHUDSprite(TComponent* owner) : TKRTSprite(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  SetWidth(16);
  SetHeight(16);
}

void TKRTHUDSprite::SetXTiles(int32_t value) {
  if (value != xTiles_) xTiles_ = value, MarkStructureChanged();
}

void TKRTHUDSprite::SetYTiles(int32_t value) {
  if (value != yTiles_) yTiles_ = value, MarkStructureChanged();
}

void TKRTHUDSprite::DrawQuad(TRenderContextInfo& rci, float scale) {
  if (AlphaChannel != 1 && rci.StateCache) rci.StateCache->SetMaterialDiffuseAlpha(GL_FRONT, AlphaChannel);
  const TKRTSceneBuffer* buffer = Scene() ? Scene()->CurrentBuffer : nullptr;
  const float vw = float(rci.ViewportWidth), vh = float(rci.ViewportHeight);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(buffer ? buffer->BaseProjectionMatrix.data() : IdentityMat4f.data());
  // Maps pixels to the -1..1 range, with y turned to run downwards. In an 800 x 600 viewport,
  // position (0, 0) is moved to (-400, 300) and scaled to (-1, 1), the top left corner.
  glScalef(2 / vw, 2 / vh, 1);
  glTranslatef(scale * Position().X() - vw / 2, vh / 2 - scale * Position().Y(), Position().Z());
  if (Rotation != 0) glRotatef(Rotation, 0, 0, 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // The modelview matrix already holds the whole transform, so the projection must add nothing.
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  const float w = scale * Width() * 0.5f, h = scale * Height() * 0.5f;
  const float u = float(xTiles_), v = float(yTiles_);
  glBegin(GL_QUADS);
  glNormal3f(0, 1, 0);
  glTexCoord2f(0, 0);
  glVertex2f(-w, -h);
  glTexCoord2f(u, 0);
  glVertex2f(w, -h);
  glTexCoord2f(u, v);
  glVertex2f(w, h);
  glTexCoord2f(0, v);
  glVertex2f(-w, h);
  glEnd();
  // The depth mask is not part of GL_ENABLE_BIT, so the pop below would not turn it on again.
  glDepthMask(GL_TRUE);
  glPopAttrib();
  // The projection stack is still selected here and must be popped before the mode changes.
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void TKRTHUDSprite::RenderContent(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
  if (rci.IgnoreMaterials) return;
  if (renderSelf) {
    // At 192 DPI the scale is 2, and a 16 pixel sprite covers 32.
    const float scale = float(rci.RenderDPI) / 96;
    Material().BindForRender(rci);
    do {
      DrawQuad(rci, scale);
    } while (Material().UnbindAfterRender(rci));
  }
  if (renderChildren && GetChildCount() > 0) RenderChildRange(0, GetChildCount() - 1, rci);
}

}  // namespace engine
