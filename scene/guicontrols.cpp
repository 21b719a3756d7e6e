/*
 * Draws GUI controls in viewport pixels. RenderContent runs for a control and, through its
 * children, for the subtree; ctx.GUINesting separates the outermost call, which saves the matrices
 * and switches GL state, from nested calls, which only count. Render2D then loads a projection and
 * origin for the one control and hands over to RenderContent2D, where the text control draws its
 * caption.
 */
#include "scene/guicontrols.h"

#include "render/opengl.h"
#include "render/rendercontext.h"
#include "render/state_cache.h"
#include "scene/bitmapfont.h"

namespace engine {

namespace {

// Goes through the state cache when the context has one, so the cache's record stays in step with
// GL.
void SetState(TRenderContextInfo& ctx, TKRTGLState state, bool on) {
  if (ctx.StateCache)
    ctx.StateCache->SetStateEnabled(state, on);
  else if (on)
    glEnable(GLStateEnum(state));
  else
    glDisable(GLStateEnum(state));
}

}  // namespace

// ---------------------------------------------------------------------------
// TKRTBaseGui

TKRTBaseGui::TKRTBaseGui(TComponent* owner) : TKRTBaseSceneObject(owner) {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

void TKRTBaseGui::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  const TVector4f place = Position().AsVector();
  if (place.x != float(PositionX) || place.y != float(PositionY))
    Position().SetPoint(float(PositionX), float(PositionY), 0);
  // Tested after the position update, so a control that draws nothing still has a current
  // Position. Its children are skipped too.
  if (ctx.NoColor || SuppressRender) return;

  // The outermost GUI control sets up the state for the whole subtree.
  const bool outermost = ctx.GUINesting == 0;
  if (outermost) {
    ctx.GUINesting = 1;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    SetState(ctx, TKRTGLState::DepthTest, false);
    SetState(ctx, TKRTGLState::Fog, false);
    glDepthMask(GL_FALSE);
  } else {
    ++ctx.GUINesting;
  }
  if (renderSelf) Render2D(ctx);
  if (renderChildren && GetChildCount() > 0) RenderChildRange(0, GetChildCount() - 1, ctx);
  if (outermost) {
    ctx.GUINesting = 0;
    glDepthMask(GL_TRUE);
    SetState(ctx, TKRTGLState::DepthTest, true);
    SetState(ctx, TKRTGLState::Fog, true);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
  } else {
    --ctx.GUINesting;
  }
}

void TKRTBaseGui::Render2D(TRenderContextInfo& ctx) {
  // Both matrices are replaced, not multiplied, so a child's PositionX and PositionY count from
  // the viewport's corner and not from its parent.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, ctx.ViewportWidth, 0, ctx.ViewportHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // GL counts Y from the bottom: in a viewport 600 high, PositionY 20 puts the origin at 580.
  glTranslatef(float(PositionX), float(ctx.ViewportHeight - PositionY), 0);
  RenderContent2D(ctx);
}

// ---------------------------------------------------------------------------
// TKRTBaseGuiTextControl

void TKRTBaseGuiTextControl::DrawText(TRenderContextInfo& ctx, const TVector4f& colour, float x, float y,
                                      std::string_view text, int32_t, int32_t) {
  // The two size arguments are ignored here, because the text is placed left-aligned from its
  // corner.
  if (!bitmapFont_) return;
  TKRTTextColors colours;
  colours.Base = colour;
  const TTexPoint offset{x + float(TextOffsetX), y + float(TextOffsetY)};
  bitmapFont_->RenderText(ctx, text, fhaLeft, 0, false, colours, &offset);
}

void TKRTBaseGuiTextControl::RenderContent2D(TRenderContextInfo& ctx) {
  if (bitmapFont_) DrawText(ctx, TextColor, 0, 0, caption_);
}

}  // namespace engine
