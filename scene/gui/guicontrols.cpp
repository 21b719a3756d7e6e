/*
 * Lays out and draws a tree of 2D screen controls, routes input to them, and loads, saves and
 * copies their settings. Controls of a scene share one TKRTGuiState: viewport size, scissor stack,
 * focus, hover, drag and the instancing pool. A drawing pass places a control from its parent's
 * finished scale and position, draws it, then goes on to its children. Mouse handlers ask children
 * from last to first, so the one drawn on top answers, and test against the ScreenRect the latest
 * layout or drawing left. Keys skip the tree and go to the focused control.
 */
#include "scene/gui/guicontrols.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/classes/classes.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"
#include "render/context/contextstate.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "scene/text/bitmapfont.h"
#include "scene/text/spacetext.h"
#include "scene/tree/scene.h"

namespace engine {

using platform::TMouseButton;
using platform::TShiftState;

namespace {

// Halves go to the even neighbour, as every rounding of the GUI layout.
int32_t RoundHalfEven(double v) { return int32_t(std::nearbyint(v)); }

// Null both for an object without a parent and for one whose parent is no GUI control. Callers
// then treat the control as a root, placed against the viewport with its own scale and blend.
const TKRTBaseGui* GuiParentOf(const TKRTBaseSceneObject* object) {
  return dynamic_cast<const TKRTBaseGui*>(object->Parent());
}

// Holds a scene object's change notifications for a scope.
class ChangesHeld {
 public:
  // The destructor releases the hold on an early return or an exception too, so a load that stops
  // halfway does not leave the object holding its notifications. The object must outlive the
  // guard.
  explicit ChangesHeld(TKRTBaseSceneObject& object) : object_(object) { object_.HoldChanges(); }
  ~ChangesHeld() { object_.ReleaseChanges(); }
  ChangesHeld(const ChangesHeld&) = delete;
  ChangesHeld& operator=(const ChangesHeld&) = delete;

 private:
  TKRTBaseSceneObject& object_;
};

// Empty rectangles get no special treatment: {10, 10, 20, 20} with {0, 0, 0, 0} gives {0, 0, 20,
// 20}.
TRect UniteRects(const TRect& a, const TRect& b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// Masks a shift state down to mouse buttons, so a held Shift or Ctrl key does not count as a
// captured mouse.
constexpr TShiftState kButtonsHeld = platform::ssLeft | platform::ssRight | platform::ssMiddle;

TShiftState ShiftOfButton(TMouseButton button) {
  switch (button) {
    case TMouseButton::mbLeft:
      return platform::ssLeft;
    case TMouseButton::mbRight:
      return platform::ssRight;
    case TMouseButton::mbMiddle:
      return platform::ssMiddle;
  }
  return 0;
}

// The buttons held besides the one the event is about.
TShiftState OtherButtonsHeld(TShiftState shift, TMouseButton button) {
  // With left and right held and an event about the right button, ssLeft remains. A button without
  // a shift flag removes nothing.
  return TShiftState(shift & kButtonsHeld & ~ShiftOfButton(button));
}

}  // namespace

// ---------------------------------------------------------------------------
// TKRTBaseGui

TKRTBaseGui::TKRTBaseGui(TComponent* owner) : TKRTBaseSceneObject(owner) {
  // Positions are window pixels under a projection of the control's own, so a test against the
  // camera's view volume would say nothing about whether it shows.
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  // Children draw in list order (later on top); no sorting pass, which
  // would also allocate every frame.
  SetObjectsSorting(TKRTObjectsSorting::osNone);
}

TKRTBaseGui::~TKRTBaseGui() {
  // FindGuiState is asked instead of GuiState(), which could register a free notification for an
  // object that is already being destroyed. The state has to hear of the end because it keeps
  // plain pointers to controls, such as focus and hover.
  if (TKRTScene* scene = Scene())
    if (TKRTGuiState* state = FindGuiState(*scene)) state->ControlFreed(this);
}

// The lookup is cached per scene and repeated only when the control is found in another scene. The
// free notification moves along with the cached pointer, so Notification can clear it when the
// state dies first. Outside a scene the result is null, and every caller has to cope with that.
TKRTGuiState* TKRTBaseGui::GuiState() const {
  TKRTScene* scene = Scene();
  if (!scene) return nullptr;
  if (scene != guiStateScene_) {
    TKRTGuiState* state = &GuiStateOf(*scene);
    if (guiState_ && guiState_ != state) const_cast<TKRTBaseGui*>(this)->RemoveFreeNotification(guiState_);
    if (guiState_ != state) const_cast<TKRTBaseGui*>(this)->FreeNotification(state);
    guiState_ = state;
    guiStateScene_ = scene;
  }
  return guiState_;
}

void TKRTBaseGui::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == guiState_) {
    // Both fields go together: with the scene left in place, GuiState() would take its cache as
    // current and go on returning null.
    guiState_ = nullptr;
    guiStateScene_ = nullptr;
  }
  TKRTBaseSceneObject::Notification(component, operation);
}

// A value that is not a number is fully transparent.
void TKRTBaseGui::SetUserBlend(float value) { userBlend_ = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

void TKRTBaseGui::UpdateBlendAndScale() {
  const float sx = Scale().X(), sy = Scale().Y();
  if (const TKRTBaseGui* parent = GuiParentOf(this)) {
    effectiveBlend_ = userBlend_ * parent->effectiveBlend_;
    effectiveScaleX_ = AbsScaled ? sx : sx * parent->effectiveScaleX_;
    effectiveScaleY_ = AbsScaled ? sy : sy * parent->effectiveScaleY_;
  } else {
    effectiveBlend_ = userBlend_;
    effectiveScaleX_ = sx;
    effectiveScaleY_ = sy;
  }
  if (effectiveBlend_ > 1) effectiveBlend_ = 1;
}

// --- Blinking

void TKRTBaseGui::SetBlinkMode(uint8_t mode) {
  // Values above 1 are ignored and the old mode stays. In mode 0 RenderContent leaves out the
  // whole control during the off phase.
  if (mode <= 1) blinkMode_ = mode;
}

void TKRTBaseGui::SetBlinkInterval(float seconds) {
  // Negative and not-a-number intervals both fail the comparison and become 0. If the change ends
  // the blinking, the off phase is cleared, so that a later blink starts from the visible one.
  blinkInterval_ = seconds > 0 ? seconds : 0;
  if (!IsBlinking()) BlinkOff = false;
}

void TKRTBaseGui::SetBlinkCount(int32_t count) {
  blinkCount_ = count;
  if (!IsBlinking()) BlinkOff = false;
}

// The count is in phase flips, not in full cycles: 4 gives off, on, off, on. A negative count is
// not decremented and so blinks without end, while 0 stops the timer here.
void TKRTBaseGui::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject::ProgressFrame(times);
  if (blinkCount_ == 0) return;
  BlinkTimeLeft -= float(times.DeltaTime);
  // However long the step was, the phase flips at most once, and the overshoot is dropped because
  // the timer restarts from the full interval.
  if (BlinkTimeLeft < 0) {
    BlinkOff = !BlinkOff;
    BlinkTimeLeft = blinkInterval_;
    if (blinkCount_ > 0) --blinkCount_;
  }
}

// --- Layout

int32_t TKRTBaseGui::AlignedCoordinate(bool vertical, int32_t viewportSide) const {
  // Codes 0 to 3 place the control against the viewport and 4 to 7 against its parent's anchors.
  // In an 800 pixel wide viewport, code 2 with offset 10, logic width 200 and scale 1 gives 400 +
  // 10 - 100 = 310; code 3 gives 800 + 10 - 200 = 610, so there a margin needs a negative offset.
  int32_t c = vertical ? int32_t(VAlign) : int32_t(HAlign);
  const TKRTBaseGui* parent = GuiParentOf(this);
  // Under a parent that is no control the parent codes mean the viewport.
  if (c > 3 && !parent) c -= 4;
  const int32_t offset = vertical ? PositionY : PositionX;
  const int32_t logic = vertical ? logicHeight_ : logicWidth_;
  const double s = vertical ? effectiveScaleY_ : effectiveScaleX_;
  // Against a parent the offset grows with the parent's scale, whereas the viewport codes take it
  // in plain pixels. For a parent at 100 with scale 2 and logic width 50, code 5 and offset 5 give
  // 200 + 10 = 210.
  auto anchored = [&] {
    const double ps = vertical ? parent->effectiveScaleY_ : parent->effectiveScaleX_;
    const int32_t a = vertical ? parent->AnchorY(c, AllowScroll) : parent->AnchorX(c, AllowScroll);
    return double(a) + double(offset) * ps;
  };
  double v = 0;
  switch (c) {
    case 0:
      v = offset;
      break;
    case 1:
      v = double(viewportSide) + offset;
      break;
    case 2:
      // Both halves are integer divisions made before scaling, so a logic size of 51 counts as 25.
      v = double(viewportSide / 2) + offset - s * double(logic / 2);
      break;
    case 3:
      v = double(viewportSide) + offset - s * double(logic);
      break;
    case 4:
    case 5:
      v = anchored();
      break;
    case 6:
      v = anchored() - s * double(logic / 2);
      break;
    case 7:
      v = anchored() - s * double(logic);
      break;
    default:
      break;
  }
  return RoundHalfEven(v);
}

// Outside a scene the viewport side counts as 0, so the far and centre codes measure from the
// origin.
int32_t TKRTBaseGui::AlignedX() const {
  const TKRTGuiState* state = GuiState();
  return AlignedCoordinate(false, state ? state->ViewportWidth : 0);
}

int32_t TKRTBaseGui::AlignedY() const {
  const TKRTGuiState* state = GuiState();
  return AlignedCoordinate(true, state ? state->ViewportHeight : 0);
}

// Gives a child the point on this control that it is anchored to, from the current Position and
// effective scale; this control must therefore be laid out before its children. At x 100, scale 2
// and logic width 50, code 4 gives 100, code 6 gives 150, and codes 5 and 7 give 200. Codes 1 to 3
// answer for the viewport. The scroll flag plays no part here.
int32_t TKRTBaseGui::AnchorX(int32_t code, bool) const {
  const TKRTGuiState* state = GuiState();
  const int32_t w = state ? state->ViewportWidth : 0;
  const double x = Position().X();
  switch (code & 127) {
    case 1:
    case 3:
      return w;
    case 2:
      return w / 2;
    case 4:
      return RoundHalfEven(x);
    case 5:
    case 7:
      return RoundHalfEven(x + double(effectiveScaleX_) * logicWidth_);
    case 6:
      return RoundHalfEven(x + double(effectiveScaleX_) * (logicWidth_ / 2));
    default:
      return 0;
  }
}

// The vertical twin of AnchorX. Y counts downwards from the top of the viewport, so codes 5 and 7
// mean the lower edge.
int32_t TKRTBaseGui::AnchorY(int32_t code, bool) const {
  const TKRTGuiState* state = GuiState();
  const int32_t h = state ? state->ViewportHeight : 0;
  const double y = Position().Y();
  switch (code & 127) {
    case 1:
    case 3:
      return h;
    case 2:
      return h / 2;
    case 4:
      return RoundHalfEven(y);
    case 5:
    case 7:
      return RoundHalfEven(y + double(effectiveScaleY_) * logicHeight_);
    case 6:
      return RoundHalfEven(y + double(effectiveScaleY_) * (logicHeight_ / 2));
    default:
      return 0;
  }
}

// ScreenRect is in window pixels with y downwards, and HitTest reads it. The empty rectangle of a
// suppressed control keeps the rectangle test from matching. Left 10 with logic width 25 and scale
// 1.5 ends at 47.5, which rounds to 48.
void TKRTBaseGui::ComputeScreenRect() {
  if (SuppressRender) {
    ScreenRect = EmptyGuiRect;
    return;
  }
  const int32_t left = RoundHalfEven(Position().X()), top = RoundHalfEven(Position().Y());
  ScreenRect = {left, top, RoundHalfEven(left + double(logicWidth_) * effectiveScaleX_),
                RoundHalfEven(top + double(logicHeight_) * effectiveScaleY_)};
}

// The order matters: alignment subtracts the scaled size, so the scale comes first, and the
// rectangle is built from the new position. The position is written only when it differs, so a
// control that has not moved is left untouched.
void TKRTBaseGui::LayoutSelf() {
  UpdateBlendAndScale();
  const float x = float(AlignedX()), y = float(AlignedY());
  const TVector4f place = Position().AsVector();
  if (place.x != x || place.y != y) Position().SetPoint(x, y, 0);
  ComputeScreenRect();
}

// Takes the size of the scene's first buffer. Without a scene or buffer the previous size stays,
// which lets a layout between frames use what the last drawing stored.
void TKRTBaseGui::RefreshViewport() const {
  TKRTScene* scene = Scene();
  if (!scene || scene->Buffers().empty()) return;
  TKRTGuiState& state = GuiStateOf(*scene);
  state.ViewportWidth = scene->Buffers().front()->GetViewportWidth();
  state.ViewportHeight = scene->Buffers().front()->GetViewportHeight();
}

namespace {

// Runs self on a control before its children, whose blend, scale and anchors derive from it. A
// child that is no TKRTBaseGui is skipped together with everything below it.
void LayoutTree(TKRTBaseGui& control, void (TKRTBaseGui::*self)()) {
  (control.*self)();
  for (int i = control.GetChildCount() - 1; i >= 0; --i)
    if (auto* child = dynamic_cast<TKRTBaseGui*>(control.GetChild(i))) LayoutTree(*child, self);
}

}  // namespace

void TKRTBaseGui::UpdateLayout() {
  RefreshViewport();
  LayoutTree(*this, &TKRTBaseGui::LayoutSelf);
}

// Brings one control up to date without laying out the entire tree. The ancestors are gathered
// from the nearest outwards and laid out in reverse, so each finds its parent finished. Siblings
// and children keep their old layout.
void TKRTBaseGui::UpdateLayoutFromRoot() {
  RefreshViewport();
  std::vector<TKRTBaseGui*> chain;
  for (TKRTBaseSceneObject* p = Parent(); p; p = p->Parent()) {
    auto* gui = dynamic_cast<TKRTBaseGui*>(p);
    if (!gui) break;
    chain.push_back(gui);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->LayoutSelf();
  LayoutSelf();
}

// Each control's aligned corner becomes its position before its children,
// which may be anchored to it, are measured.
void TKRTBaseGui::UnionBounds(TRect& out, bool logic) {
  const int32_t x = AlignedX(), y = AlignedY();
  const TVector4f place = Position().AsVector();
  if (place.x != float(x) || place.y != float(y)) Position().SetPoint(float(x), float(y), 0);
  // The extent is added unscaled, and the corner relies on the effective scale from the last
  // layout, which is not refreshed here.
  out = {x, y, x + (logic ? logicWidth_ : Width), y + (logic ? logicHeight_ : Height)};
  for (int i = 0; i < GetChildCount(); ++i) {
    auto* child = dynamic_cast<TKRTBaseGui*>(GetChild(i));
    // A hidden child drops out with its whole subtree, but the control the measuring starts from
    // counts whether it is visible or not.
    if (!child || !child->Visible()) continue;
    TRect r;
    child->UnionBounds(r, logic);
    out = UniteRects(out, r);
  }
}

void TKRTBaseGui::GetBoundsRect(TRect& out) { UnionBounds(out, false); }
void TKRTBaseGui::GetLogicBoundsRect(TRect& out) { UnionBounds(out, true); }

// A control is not its own descendant. The walk ends at the first ancestor that is no GUI control:
// that ancestor can still match, but nothing above it can.
bool TKRTBaseGui::IsDescendantOf(const TKRTBaseSceneObject* object) const {
  if (!object) return false;
  for (const TKRTBaseSceneObject* p = Parent(); p; p = p->Parent()) {
    if (p == object) return true;
    if (!dynamic_cast<const TKRTBaseGui*>(p)) break;
  }
  return false;
}

void TKRTBaseGui::PrecacheTextures() {
  for (int i = 0; i < GetChildCount(); ++i)
    if (auto* child = dynamic_cast<TKRTBaseGui*>(GetChild(i))) child->PrecacheTextures();
}

// --- Drawing

void TKRTBaseGui::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  // A control just being drawn may not find a scene through its owner chain, so the scene of the
  // drawing context is the second choice.
  TKRTGuiState* state = GuiState();
  if (!state && ctx.Scene) state = &GuiStateOf(*ctx.Scene);
  // A control outside any scene draws with a state of its own.
  std::unique_ptr<TKRTGuiState> local;
  if (!state) state = (local = std::make_unique<TKRTGuiState>()).get();
  // Must come before the alignment below, which reads these two fields. Nested controls leave them
  // alone, so the whole subtree is laid out against one size.
  if (ctx.GUINesting == 0) {
    state->ViewportWidth = ctx.ViewportWidth;
    state->ViewportHeight = ctx.ViewportHeight;
  }
  TKRTInstancePoolCollection& pool = state->InstancePool;

  // 1-2: collection, then the layout of this control.
  if (Instanced) pool.BeginCollect();
  UpdateBlendAndScale();
  {
    // The viewport side is passed explicitly because AlignedX() and AlignedY() ask GuiState(),
    // which is null for a control outside a scene; they would align to a side of 0 instead of the
    // size just stored in the local state.
    const float x = float(AlignedCoordinate(false, state->ViewportWidth));
    const float y = float(AlignedCoordinate(true, state->ViewportHeight));
    const TVector4f place = Position().AsVector();
    if (place.x != x || place.y != y) Position().SetPoint(x, y, 0);
  }
  // 3-5: nothing to draw without colour or when suppressed or blinked off;
  // a collection started here ends unflushed.
  if (ctx.NoColor || SuppressRender) {
    ScreenRect = EmptyGuiRect;
    if (Instanced) pool.EndCollect();
    return;
  }
  ComputeScreenRect();
  // What a clipping ancestor cuts away drops out of the rectangle hit test as well, not only out
  // of the picture.
  if (state->ClipDepth > 0) ScreenRect = IntersectGuiRect(ScreenRect, state->ClipRect);
  // ScreenRect is already set at this point, so a control in its off phase still takes the mouse.
  // Its children are not drawn either, since the return comes before them.
  if (blinkMode_ == 0 && IsBlinking() && BlinkOff) {
    if (Instanced) pool.EndCollect();
    return;
  }

  // 6: the outermost control of a GUI subtree sets the state for all of it
  // and puts back what it found.
  const bool outermost = ctx.GUINesting == 0;
  bool depthTestWas = false, fogWas = false;
  GLboolean depthMaskWas = GL_TRUE;
  if (outermost) {
    ctx.GUINesting = 1;
    // One push per subtree is enough, since Render2D loads both matrices afresh for each control
    // rather than building on its parent's.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    depthTestWas = ContextStateOn(ctx, TKRTGLState::DepthTest);
    fogWas = ContextStateOn(ctx, TKRTGLState::Fog);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMaskWas);
    SetContextState(ctx, TKRTGLState::DepthTest, false);
    SetContextState(ctx, TKRTGLState::Fog, false);
    glDepthMask(GL_FALSE);
  } else {
    ++ctx.GUINesting;
  }
  // 7-8: the control, then its children in list order (later on top).
  if (renderSelf) Render2D(ctx);
  // The count is read after the control has drawn itself. The check also avoids a range that ends
  // at -1.
  if (renderChildren && GetChildCount() > 0) RenderChildRange(0, GetChildCount() - 1, ctx);
  // 10: the batches of the subtree, one per library material, drawn while
  // the GUI state still holds.
  if (Instanced) {
    // Collecting has to end before the batches are drawn. In each batch the first control opens
    // it, every control adds its quad, and the last one closes it, all under the GUI state set
    // above. A cleared item stays in the pool and is skipped as long as it has no controls.
    pool.EndCollect();
    for (TKRTInstancePoolItem& item : pool.Items()) {
      if (item.Controls.empty()) continue;
      item.Controls.front()->BeginBatch(ctx);
      for (TKRTBaseGui* control : item.Controls) control->EmitBatchQuad(ctx);
      item.Controls.back()->EndBatch(ctx);
      item.Controls.clear();
    }
  }
  // 9: leaving.
  if (outermost) {
    ctx.GUINesting = 0;
    glDepthMask(depthMaskWas);
    SetContextState(ctx, TKRTGLState::DepthTest, depthTestWas);
    SetContextState(ctx, TKRTGLState::Fog, fogWas);
    // The pops mirror the pushes and end on the modelview stack, so that is the current matrix
    // mode afterwards, whatever it was on entry.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
  } else {
    --ctx.GUINesting;
  }
}

// Sets one unit per pixel with the origin at the lower left, as GL has it, then moves to the
// control's upper left corner: y 100 in a viewport 600 high becomes 500. RenderContent2D thus
// draws from (0, 0) in unscaled control units with y pointing up, so the body of the control lies
// at negative y.
void TKRTBaseGui::Render2D(TRenderContextInfo& ctx) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, ctx.ViewportWidth, 0, ctx.ViewportHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(Position().X(), float(ctx.ViewportHeight) - Position().Y(), 0);
  glScalef(effectiveScaleX_, effectiveScaleY_, 1);
  RenderContent2D(ctx);
}

// --- Scissor stack

void TKRTBaseGui::PushGuiClipRect(TRenderContextInfo& ctx, const TRect& rect, TRect& previous) {
  TKRTGuiState* state = GuiState();
  if (!state && ctx.Scene) state = &GuiStateOf(*ctx.Scene);
  // Without a state there is no scissor stack. Nothing is clipped, and the matching pop returns
  // early for the same reason.
  if (!state) {
    previous = {};
    return;
  }
  // Only the first level saves the caller's scissor box and flag; deeper levels merely swap
  // rectangles.
  if (state->ClipDepth == 0) {
    glGetIntegerv(GL_SCISSOR_BOX, state->SavedScissorBox);
    state->SavedScissorTest = ContextStateOn(ctx, TKRTGLState::ScissorTest);
    SetContextState(ctx, TKRTGLState::ScissorTest, true);
    state->ClipRect = {};
  }
  previous = state->ClipRect;
  // The rectangle is taken as given and not cut to the previous one. A caller nesting clips has to
  // intersect first, as PushLogicClipRect does.
  state->ClipRect = rect;
  // GL counts the scissor box from the bottom: top 100 and bottom 150 in a viewport 600 high give
  // y 450 and height 50. The sizes are held at 0 or more because glScissor rejects negative ones.
  glScissor(rect.Left, state->ViewportHeight - rect.Bottom, std::max(rect.Right - rect.Left, 0),
            std::max(rect.Bottom - rect.Top, 0));
  ++state->ClipDepth;
}

// Pops have to run in the reverse order of the pushes, each with the rectangle its own push
// returned. A pop at depth 0 does nothing, and the one that reaches depth 0 puts back the scissor
// box and flag found by the first push.
void TKRTBaseGui::PopGuiClipRect(TRenderContextInfo& ctx, const TRect& previous) {
  TKRTGuiState* state = GuiState();
  if (!state && ctx.Scene) state = &GuiStateOf(*ctx.Scene);
  if (!state || state->ClipDepth == 0) return;
  --state->ClipDepth;
  state->ClipRect = previous;
  if (state->ClipDepth == 0) {
    const int32_t* box = state->SavedScissorBox;
    glScissor(box[0], box[1], box[2], box[3]);
    SetContextState(ctx, TKRTGLState::ScissorTest, state->SavedScissorTest);
  } else {
    glScissor(previous.Left, state->ViewportHeight - previous.Bottom, std::max(previous.Right - previous.Left, 0),
              std::max(previous.Bottom - previous.Top, 0));
  }
}

// Only of use while GetGuiClipDepth() is above 0; at depth 0 an empty rectangle means no clipping,
// not that everything is hidden.
TRect TKRTBaseGui::GetGuiClipRect() const {
  const TKRTGuiState* state = GuiState();
  return state ? state->ClipRect : TRect{};
}

int32_t TKRTBaseGui::GetGuiClipDepth() const {
  const TKRTGuiState* state = GuiState();
  return state ? state->ClipDepth : 0;
}

// Three outcomes: a logic size below 1 returns true without a push, and the content is drawn
// unclipped; an empty intersection returns false, and nothing is to be drawn; otherwise the clip
// is pushed. The caller pops only if pushed is set. A control spanning 10 to 110 inside a clip of
// 50 to 80 gets 50 to 80.
bool TKRTBaseGui::PushLogicClipRect(TRenderContextInfo& ctx, TRect& previous, bool& pushed) {
  pushed = false;
  if (LogicWidth() < 1 || LogicHeight() < 1) return true;
  const int32_t left = RoundHalfEven(Position().X()), top = RoundHalfEven(Position().Y());
  TRect r{left, top, left + LogicWidth(), top + LogicHeight()};
  if (GetGuiClipDepth() > 0) r = IntersectGuiRect(r, GetGuiClipRect());
  if (r.IsEmpty()) return false;
  PushGuiClipRect(ctx, r, previous);
  pushed = true;
  return true;
}

// --- Events

void TKRTBaseGui::SetGuiRoot(TKRTBaseGuiControl* root) {
  if (TKRTGuiState* state = GuiState()) state->Root = root;
}

// One root per GUI state hears the events of all its controls. Without a scene or a root the event
// is dropped.
void TKRTBaseGui::NotifyGuiEvent(TKRTBaseGuiControl* control, TKRTGuiEventKind kind) {
  if (TKRTGuiState* state = GuiState())
    if (state->Root) state->Root->GuiEventHook(control, kind);
}

// --- Records

void TKRTBaseGui::LoadFromStream(TStream* stream) {
  if (!stream) return;
  ChangesHeld held(*this);
  TStream& s = *stream;
  // The record has no field names, so order and widths must mirror SaveToStream. A field added on
  // one side only would shift everything after it, including what derived classes append.
  Width = s.ReadValue<int32_t>();
  Height = s.ReadValue<int32_t>();
  Cursor = s.ReadValue<int32_t>();
  PositionX = s.ReadValue<int32_t>();
  PositionY = s.ReadValue<int32_t>();
  // Codes outside the tables anchor at 0 when laid out; they are kept.
  HAlign = TKRTHAlign(s.ReadValue<uint8_t>());
  VAlign = TKRTVAlign(s.ReadValue<uint8_t>());
  SetLogicWidth(s.ReadValue<int32_t>());
  SetLogicHeight(s.ReadValue<int32_t>());
  NoZWrite = s.ReadValue<uint8_t>() != 0;
  Rotation = s.ReadValue<float>();
  SetVisible(s.ReadValue<uint8_t>() != 0);
  AllowScroll = s.ReadValue<uint8_t>() != 0;
  // Goes through the setter, so a value from the file is clamped to 0..1 like any other.
  SetUserBlend(s.ReadValue<float>());
}

// StringTag, Instanced, AbsScaled and the blink settings are not part of this record. Derived
// classes write their own fields after these.
void TKRTBaseGui::SaveToStream(TStream* stream) const {
  if (!stream) return;
  TStream& s = *stream;
  s.WriteValue<int32_t>(Width);
  s.WriteValue<int32_t>(Height);
  s.WriteValue<int32_t>(Cursor);
  s.WriteValue<int32_t>(PositionX);
  s.WriteValue<int32_t>(PositionY);
  s.WriteValue<uint8_t>(uint8_t(HAlign));
  s.WriteValue<uint8_t>(uint8_t(VAlign));
  s.WriteValue<int32_t>(logicWidth_);
  s.WriteValue<int32_t>(logicHeight_);
  s.WriteValue<uint8_t>(NoZWrite);
  s.WriteValue<float>(Rotation);
  s.WriteValue<uint8_t>(Visible());
  s.WriteValue<uint8_t>(AllowScroll);
  s.WriteValue<float>(userBlend_);
}

void TKRTBaseGui::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  if (!node) return;
  ChangesHeld held(*this);
  if (reset) {
    Width = Height = Cursor = PositionX = PositionY = 0;
    SetLogicWidth(0);
    SetLogicHeight(0);
    Rotation = 0;
    NoZWrite = false;
    SetVisible(true);
    AllowScroll = true;
    SetUserBlend(1);
    StringTag.clear();
  }
  // Each read has the current value as its default, so a missing key changes nothing. Without
  // reset a node therefore works as an overlay on the existing settings; with reset the overlay
  // lies on the values set above.
  Width = node->ReadInteger("Width", Width);
  Height = node->ReadInteger("Height", Height);
  Cursor = node->ReadInteger("Cursor", Cursor);
  PositionX = node->ReadInteger("PositionX", PositionX);
  PositionY = node->ReadInteger("PositionY", PositionY);
  HAlign = EnumFromName(node->ReadString("HAlign", ""), HAlign);
  VAlign = EnumFromName(node->ReadString("VAlign", ""), VAlign);
  SetLogicWidth(node->ReadInteger("LogicWidth", logicWidth_));
  SetLogicHeight(node->ReadInteger("LogicHeight", logicHeight_));
  NoZWrite = node->ReadBoolean("NoZWrite", NoZWrite);
  Rotation = node->ReadSingle("Rotation", Rotation);
  SetVisible(node->ReadBoolean("Visible", Visible()));
  AllowScroll = node->ReadBoolean("AllowScroll", AllowScroll);
  SetUserBlend(node->ReadSingle("UserBlend", userBlend_));
  StringTag = node->ReadString("StringTag", StringTag);
}

void TKRTBaseGui::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  node->WriteSingle("Width", float(Width));
  node->WriteSingle("Height", float(Height));
  node->WriteInteger("Cursor", Cursor);
  node->WriteSingle("PositionX", float(PositionX));
  node->WriteSingle("PositionY", float(PositionY));
  // Alignments are stored by name here, unlike the stream record, which holds their numeric codes.
  node->WriteString("HAlign", EnumToName(HAlign));
  node->WriteString("VAlign", EnumToName(VAlign));
  node->WriteInteger("LogicWidth", logicWidth_);
  node->WriteInteger("LogicHeight", logicHeight_);
  node->WriteBoolean("NoZWrite", NoZWrite);
  node->WriteSingle("Rotation", Rotation);
  node->WriteBoolean("Visible", Visible());
  node->WriteBoolean("AllowScroll", AllowScroll);
  node->WriteSingle("UserBlend", userBlend_);
  node->WriteString("StringTag", StringTag);
}

// A source that is no GUI control is left to the base class, while for a GUI source the base
// Assign is not called at all.
void TKRTBaseGui::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TKRTBaseGui*>(source);
  if (!src) {
    TKRTBaseSceneObject::Assign(source);
    return;
  }
  if (src == this) return;
  // Only the layout settings: the scene object (name, visibility, scale,
  // children), NoZWrite, the blink settings and the user colour stay.
  ChangesHeld held(*this);
  Width = src->Width;
  Height = src->Height;
  Cursor = src->Cursor;
  HAlign = src->HAlign;
  VAlign = src->VAlign;
  PositionX = src->PositionX;
  PositionY = src->PositionY;
  SetLogicWidth(src->logicWidth_);
  SetLogicHeight(src->logicHeight_);
  Rotation = src->Rotation;
  AllowScroll = src->AllowScroll;
  userBlend_ = src->userBlend_;
  StringTag = src->StringTag;
  Instanced = src->Instanced;
  AbsScaled = src->AbsScaled;
}

// ---------------------------------------------------------------------------
// TKRTBaseGuiControl

void TKRTBaseGuiControl::DoMouseDown(TShiftState shift, TMouseButton button, int32_t x, int32_t y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TKRTBaseGuiControl::DoMouseUp(TShiftState shift, TMouseButton button, int32_t x, int32_t y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TKRTBaseGuiControl::DoMouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

// The old hover control hears its leave first, and since DoMouseLeave clears HoverControl, the new
// one is stored after that. When OnMouseEnter runs, the shared state already names this control.
void TKRTBaseGuiControl::DoMouseEnter(TShiftState shift, int32_t x, int32_t y) {
  if (TKRTGuiState* state = GuiState()) {
    if (state->HoverControl && state->HoverControl != this) state->HoverControl->DoMouseLeave(shift, x, y);
    state->HoverControl = this;
  }
  if (OnMouseEnter) OnMouseEnter(this);
}

void TKRTBaseGuiControl::DoMouseLeave(TShiftState, int32_t, int32_t) {
  // Clears the hover without checking who holds it, so this is to be called on the hover control
  // only. LeaveIfHover makes that check for callers that cannot know.
  if (TKRTGuiState* state = GuiState()) state->HoverControl = nullptr;
  if (OnMouseLeave) OnMouseLeave(this);
}

// The key is passed by reference through all the key methods, so a handler can change it for the
// caller.
void TKRTBaseGuiControl::DoKeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TKRTBaseGuiControl::DoKeyDown(uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TKRTBaseGuiControl::DoKeyRepeat(uint16_t& key, TShiftState shift) {
  if (OnKeyRepeat) OnKeyRepeat(this, key, shift);
}

void TKRTBaseGuiControl::DoKeyUp(uint16_t& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TKRTBaseGuiControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TKRTBaseGuiControl::DoExit() {
  if (OnExit) OnExit(this);
}

// Hiding a control also takes the focus from a descendant that holds it, hence the walk through
// the children. The exit handler runs while the control still counts as focused. With visible true
// the walk changes nothing.
void TKRTBaseGuiControl::CheckFocus(bool visible) {
  if (!visible && IsFocused()) {
    DoExit();
    if (TKRTGuiState* state = GuiState()) state->FocusedControl = nullptr;
  }
  for (int i = 0; i < GetChildCount(); ++i)
    if (auto* child = dynamic_cast<TKRTBaseGuiControl*>(GetChild(i))) child->CheckFocus(visible);
}

void TKRTBaseGuiControl::SetVisible(bool value) {
  // Runs before the flag changes, so exit handlers still find the control visible, and only on a
  // real change.
  if (value != Visible()) CheckFocus(value);
  TKRTBaseGui::SetVisible(value);
}

bool TKRTBaseGuiControl::IsFocused() const {
  const TKRTGuiState* state = GuiState();
  return state && state->FocusedControl == this;
}

// Takes the focus from whichever control holds it, not just from this one. DoExit comes before the
// pointer is cleared, so IsFocused() is still true inside the handler.
void TKRTBaseGuiControl::DropFocus() {
  TKRTGuiState* state = GuiState();
  if (!state || !state->FocusedControl) return;
  TKRTBaseGuiControl* focused = state->FocusedControl;
  focused->DoExit();
  state->FocusedControl = nullptr;
}

void TKRTBaseGuiControl::SetFocused(bool value) {
  TKRTGuiState* state = GuiState();
  if (!state) return;
  if (!IsFocused() && value) {
    // The old holder loses the focus even if this control is hidden and cannot take it, in which
    // case nobody has it afterwards. The pointer is set before DoEnter, so the enter handler finds
    // this control focused.
    DropFocus();
    if (Visible()) {
      state->FocusedControl = this;
      DoEnter();
    }
  } else if (IsFocused() && !value) {
    DoExit();
    state->FocusedControl = nullptr;
  }
}

void TKRTBaseGuiControl::LeaveIfHover(TShiftState shift, int32_t x, int32_t y) {
  const TKRTGuiState* state = GuiState();
  if (state && state->HoverControl == this) DoMouseLeave(shift, x, y);
}

// Mouse events ask for every child, so the result of the cast is kept per index, a null for a
// child that is no control included. The class is compared along with the address, because a new
// object of another class may take the address of a freed one. The index must be below
// GetChildCount().
TKRTBaseGuiControl* TKRTBaseGuiControl::GuiControlChild(int index) const {
  const TKRTBaseSceneObject* object = GetChild(index);
  if (childEntries_.size() < size_t(GetChildCount())) childEntries_.resize(size_t(GetChildCount()));
  ChildEntry& entry = childEntries_[size_t(index)];
  const TKRTSceneObjectClass objectClass = object->ObjectClass();
  if (entry.object != object || entry.objectClass != objectClass) {
    entry.object = object;
    entry.objectClass = objectClass;
    entry.control = dynamic_cast<TKRTBaseGuiControl*>(const_cast<TKRTBaseSceneObject*>(object));
  }
  return entry.control;
}

namespace {

// Asks the GUI-control children from the last to the first; a handler may
// change the list, so the index is checked on every turn.
template <typename Ask>
bool AskChildren(TKRTBaseGuiControl& parent, Ask ask) {
  for (int i = parent.GetChildCount() - 1; i >= 0; --i) {
    if (i >= parent.GetChildCount()) continue;
    if (TKRTBaseGuiControl* child = parent.GuiControlChild(i))
      if (ask(*child)) return true;
  }
  return false;
}

}  // namespace

bool TKRTBaseGuiControl::MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!Visible()) return false;
  TKRTGuiState* state = GuiState();
  if (!state) return false;
  // Another button is down already: the control that holds the mouse keeps
  // it, and the press is swallowed.
  if (state->HoverControl && OtherButtonsHeld(shift, button)) return true;
  // Children come before the control's own test, so a child can take a press even where it reaches
  // beyond its parent's rectangle.
  if (AskChildren(*this, [&](TKRTBaseGuiControl& c) { return c.MouseDown(sender, button, shift, x, y); })) return true;

  const bool left = button == TMouseButton::mbLeft;
  // A control with ceDrag but without ceMouse still takes the left button, as that starts a drag.
  // Any other button needs ceMouse, and AcceptedButtons must allow the button in both cases.
  const bool takes = (AcceptedButtons & MouseButtonBit(button)) &&
                     (HasEvent(TKRTControlEvent::ceMouse) || (left && HasEvent(TKRTControlEvent::ceDrag))) &&
                     HitTest(x, y);
  if (!takes) {
    state->Dragging = false;
    LeaveIfHover(shift, x, y);
    return false;
  }
  // A press on any control ends another one's focus, even if the pressed control cannot take the
  // focus itself.
  if (state->FocusedControl && state->FocusedControl != this) DropFocus();
  if (HasEvent(TKRTControlEvent::ceFocuseAble)) SetFocused(true);
  state->Dragging = left && HasEvent(TKRTControlEvent::ceDrag);
  if (state->Dragging) {
    // A drag takes the hover directly, so neither OnMouseEnter nor OnMouseDown is raised for this
    // press.
    if (state->HoverControl && state->HoverControl != this) state->HoverControl->DoMouseLeave(shift, x, y);
    state->HoverControl = this;
    // The grip point is kept relative to the offset, not to the screen corner. A press at x 130
    // with PositionX 100 stores 30, and a move to 150 then sets PositionX to 120.
    state->DragOffsetX = x - PositionX;
    state->DragOffsetY = y - PositionY;
  } else {
    if (state->HoverControl != this) DoMouseEnter(shift, x, y);
    DoMouseDown(shift, button, x, y);
  }
  return true;
}

bool TKRTBaseGuiControl::MouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y) {
  if (!Visible()) return false;
  TKRTGuiState* state = GuiState();
  if (!state) return false;
  // A held button: the hover control has captured the mouse.
  if (state->HoverControl && (shift & kButtonsHeld)) {
    // The captured control gets the move even when the pointer is outside it, and no other control
    // is asked. A drag changes only the layout offsets; the screen position follows with the next
    // layout or drawing.
    TKRTBaseGuiControl* hover = state->HoverControl;
    if (hover->HasEvent(TKRTControlEvent::ceDrag) && state->Dragging) {
      hover->PositionX = x - state->DragOffsetX;
      hover->PositionY = y - state->DragOffsetY;
    } else {
      hover->DoMouseMove(shift, x, y);
    }
    return true;
  }
  if (AskChildren(*this, [&](TKRTBaseGuiControl& c) { return c.MouseMove(sender, shift, x, y); })) return true;
  if (HasEvent(TKRTControlEvent::ceMouse) && HitTest(x, y)) {
    // The enter also sends the previous hover control its leave, so handlers see leave, enter,
    // move in that order.
    if (state->HoverControl != this) DoMouseEnter(shift, x, y);
    DoMouseMove(shift, x, y);
    return true;
  }
  // Every control that is asked and missed gives up the hover if it had it, which is how a leave
  // is raised when the pointer moves off onto nothing.
  LeaveIfHover(shift, x, y);
  return false;
}

bool TKRTBaseGuiControl::MouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!Visible()) return false;
  TKRTGuiState* state = GuiState();
  if (!state) return false;
  if (state->HoverControl) {
    // A drag ends without an up event; otherwise the control that holds the
    // mouse hears the last release wherever the pointer is.
    if (state->Dragging)
      state->Dragging = false;
    else if (!OtherButtonsHeld(shift, button))
      state->HoverControl->DoMouseUp(shift, button, x, y);
    // The release counts as handled even if no event was raised. Letting go of the right button
    // while the left is still down is swallowed here, and the later left release raises the event.
    return true;
  }
  if (AskChildren(*this, [&](TKRTBaseGuiControl& c) { return c.MouseUp(sender, button, shift, x, y); })) return true;
  // Reached only when no control holds the mouse. Entering first makes this the hover control
  // before it hears of the release.
  if (HasEvent(TKRTControlEvent::ceMouse) && HitTest(x, y)) {
    if (state->HoverControl != this) DoMouseEnter(shift, x, y);
    DoMouseUp(shift, button, x, y);
    return true;
  }
  return false;
}

// The control this is called on only lends its ceKeyPress flag as a gate; the key goes to the
// focused control, whose own flag is not looked at. The other three forwarders work the same way,
// all with this one flag.
void TKRTBaseGuiControl::ForwardKeyPress(TObject*, char& key) {
  const TKRTGuiState* state = GuiState();
  if (state && state->FocusedControl && HasEvent(TKRTControlEvent::ceKeyPress)) state->FocusedControl->DoKeyPress(key);
}

void TKRTBaseGuiControl::ForwardKeyRepeat(TObject*, uint16_t& key, TShiftState shift) {
  const TKRTGuiState* state = GuiState();
  if (state && state->FocusedControl && HasEvent(TKRTControlEvent::ceKeyPress))
    state->FocusedControl->DoKeyRepeat(key, shift);
}

void TKRTBaseGuiControl::ForwardKeyDown(TObject*, uint16_t& key, TShiftState shift) {
  const TKRTGuiState* state = GuiState();
  if (state && state->FocusedControl && HasEvent(TKRTControlEvent::ceKeyPress))
    state->FocusedControl->DoKeyDown(key, shift);
}

void TKRTBaseGuiControl::ForwardKeyUp(TObject*, uint16_t& key, TShiftState shift) {
  const TKRTGuiState* state = GuiState();
  if (state && state->FocusedControl && HasEvent(TKRTControlEvent::ceKeyPress))
    state->FocusedControl->DoKeyUp(key, shift);
}

// A mask replaces the rectangle and is asked in pixels from the corner of ScreenRect. The
// rectangle excludes its right and bottom edges: 10 to 20 covers 10 through 19, so two adjoining
// controls never both match.
bool TKRTBaseGuiControl::HitTest(int32_t x, int32_t y) const {
  if (HitMask) return HitMask->Test(x - ScreenRect.Left, y - ScreenRect.Top);
  return ScreenRect.Left <= x && x < ScreenRect.Right && ScreenRect.Top <= y && y < ScreenRect.Bottom;
}

// Finds the control in the same order as the mouse handlers, but without touching hover, focus or
// drag. A hidden control hides its whole subtree from the search.
TKRTBaseGuiControl* TKRTBaseGuiControl::ControlAt(int32_t x, int32_t y) {
  if (!Visible()) return nullptr;
  for (int i = GetChildCount() - 1; i >= 0; --i)
    if (TKRTBaseGuiControl* child = GuiControlChild(i))
      if (TKRTBaseGuiControl* found = child->ControlAt(x, y)) return found;
  return HasEvent(TKRTControlEvent::ceMouse) && HitTest(x, y) ? this : nullptr;
}

// Looks at direct children only, and the first match in list order wins if names repeat.
TKRTBaseGuiControl* TKRTBaseGuiControl::FindChildByName(std::string_view name) const {
  for (int i = 0; i < GetChildCount(); ++i)
    if (auto* child = dynamic_cast<TKRTBaseGuiControl*>(GetChild(i)))
      if (SameText(child->ElementName, name)) return child;
  return nullptr;
}

// Resolves one name per level: for "panel.ok" it finds panel among the children and then asks it
// for ok. Without a dot the whole path is the name, and a name not found on the way gives null.
TKRTBaseGuiControl* TKRTBaseGuiControl::FindByPath(std::string_view path) const {
  const size_t dot = path.find('.');
  TKRTBaseGuiControl* child = FindChildByName(path.substr(0, dot));
  if (dot == std::string_view::npos || !child) return child;
  return child->FindByPath(path.substr(dot + 1));
}

void TKRTBaseGuiControl::BringToFront() {
  // The last place in the list is drawn last, hence on top, and is asked first about the mouse.
  // With 5 siblings that is index 4.
  if (Parent()) MoveToIndex(Parent()->GetChildCount() - 1);
}

void TKRTBaseGuiControl::SendToBack() { MoveToIndex(0); }

void TKRTBaseGuiControl::SetHitMaskName(const std::string& name) {
  TKRTGuiState* state = GuiState();
  // The same name is worth another try only if the mask is still unread and there is a scene to
  // read it through. A name given before the control joins a scene is thus just remembered, and
  // setting it again later loads the mask.
  if (SameText(name, hitMaskName_) && (HitMask || !state)) return;
  // Until the file is read the rectangle serves.
  HitMask = nullptr;
  if (state) HitMask = state->GetHitMask(name);
  // The cached mask keeps the name it was first read under.
  hitMaskName_ = HitMask ? HitMask->FileName : name;
}

void TKRTBaseGuiControl::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTBaseGui::LoadFromStream(stream);
  // Only the low four bits are kept, so a record cannot switch on flags beyond them.
  Events = stream->ReadValue<uint8_t>() & 15;
}

void TKRTBaseGuiControl::SaveToStream(TStream* stream) const {
  if (!stream) return;
  TKRTBaseGui::SaveToStream(stream);
  stream->WriteValue<uint8_t>(Events);
}

void TKRTBaseGuiControl::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  if (!node) return;
  ChangesHeld held(*this);
  if (reset) {
    Events = 0;
    Inherited.clear();
    Hint.clear();
    HitMask = nullptr;
    hitMaskName_.clear();
  }
  TKRTBaseGui::LoadFromParser(node, reset);
  if (const TKRTParserStruct* events = node->FindPath("Events"))
    for (size_t i = 0; i < std::size(TKRTControlEventNames); ++i)
      if (const TKRTParserStruct* flag = events->FindPath(TKRTControlEventNames[i])) {
        // The position of a name in TKRTControlEventNames is its bit: the third name stands for 4.
        // The table must therefore follow the order of the flag bits. A flag missing from the node
        // keeps its present value.
        const TKRTControlEvents bit = TKRTControlEvents(1u << i);
        Events = flag->GetValueAsBoolean() ? Events | bit : Events & ~bit;
      }
  Inherited = node->ReadString("Inherited", Inherited);
  Hint = node->ReadText("Hint", Hint);
  // The text reader ends every line with CR LF; a trailing pair goes.
  if (Hint.size() > 1) {
    const std::string_view tail = std::string_view(Hint).substr(Hint.size() - 2);
    if (tail == "\r\n" || tail == "\n\r") Hint.resize(Hint.size() - 2);
  }
  // With the key missing the current name goes back in, which changes nothing unless its mask has
  // not been read yet.
  SetHitMaskName(node->ReadString("HitMask", GetHitMaskName()));
}

void TKRTBaseGuiControl::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  TKRTBaseGui::SaveToParser(node);
  // Uses the same name-to-bit rule as the loader, which looks each flag up by name, so the order
  // of writing does not matter.
  for (size_t i = std::size(TKRTControlEventNames); i-- > 0;)
    node->WriteBoolean("Events." + std::string(TKRTControlEventNames[i]), (Events >> i) & 1);
  node->WriteString("Inherited", Inherited);
  node->WriteText("Hint", Hint);
  node->WriteString("HitMask", GetHitMaskName());
}

void TKRTBaseGuiControl::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TKRTBaseGuiControl*>(source);
  if (!src) {
    TKRTBaseGui::Assign(source);
    return;
  }
  if (src == this) return;
  ChangesHeld held(*this);
  TKRTBaseGui::Assign(source);
  Events = src->Events;
  Hint = src->Hint;
  // The mask of this control's own scene: the source may be a template in
  // none, or in another scene whose cache holds its mask.
  SetHitMaskName(src->hitMaskName_);
  // The copy records the name of its source, not the source's own Inherited. Event handlers and
  // AcceptedButtons are not copied.
  Inherited = src->ElementName;
}

// ---------------------------------------------------------------------------
// TKRTBaseGuiTextControl

namespace {

// A 32-bit byte count, then the bytes without a terminator: "abc" takes 7 bytes, an empty text 4.
void WriteString(TStream& s, const std::string& text) {
  s.WriteValue<int32_t>(int32_t(text.size()));
  if (!text.empty()) s.WriteBuffer(text.data(), int64_t(text.size()));
}

std::string ReadString(TStream& s) {
  const int32_t n = s.ReadValue<int32_t>();
  // The length comes from the file: checked against what the stream holds.
  if (n < 0 || n > s.Remaining()) throw EReadError("GUI text longer than its stream");
  std::string text(size_t(n), '\0');
  if (n > 0) s.ReadBuffer(text.data(), n);
  return text;
}

void WriteColour(TStream& s, const TVector4f& c) {
  for (float v : {c.x, c.y, c.z, c.w}) s.WriteValue<float>(v);
}

TVector4f ReadColour(TStream& s) {
  TVector4f c;
  c.x = s.ReadValue<float>();
  c.y = s.ReadValue<float>();
  c.z = s.ReadValue<float>();
  c.w = s.ReadValue<float>();
  return c;
}

}  // namespace

// Whichever of the two setters ran last decides what DrawSelectedText draws; the other text stays
// stored but unused.
void TKRTBaseGuiTextControl::SetText(std::string_view text) {
  caption_ = text;
  wideSelected_ = false;
}

void TKRTBaseGuiTextControl::SetWideText(std::u16string_view text) {
  wideText_ = text;
  wideSelected_ = true;
}

TKRTTextColors TKRTBaseGuiTextControl::FormatColors(const TVector4f& base) const {
  TKRTTextColors colours;
  colours.Base = base;
  colours.Attention = FormatColAtt;
  colours.Info = FormatColInf;
  colours.ExtraInfo = FormatColExt;
  colours.Warning = FormatColWar;
  return colours;
}

// The space text has priority over the bitmap font, as in drawing. With neither set the size is 0
// by 0.
void TKRTBaseGuiTextControl::MeasureText(std::string_view text, int32_t& width, int32_t& height) {
  width = height = 0;
  if (spaceText_) {
    const std::string s(text);
    const TKRTTextExtent e = spaceText_->MeasureText(&s);
    width = RoundHalfEven(e.Width);
    height = RoundHalfEven(e.Height);
  } else if (bitmapFont_) {
    const TKRTTextSize size = bitmapFont_->MeasureText(text, Formatted);
    width = size.Width;
    height = size.Height;
  }
}

namespace {

// Where a text of the given box starts: the offset along the alignment.
float AlignedStart(int32_t code, float origin, int32_t offset, int32_t box, int32_t textSize, bool vertical) {
  // Code 0 is the near edge, 1 the far edge, anything else the centre. Horizontally the result is
  // only the alignment point, as the font aligns each text around it. Vertically the font draws
  // from the top, so the text height is worked in: origin 0, offset 0, box 100 and text 20 give
  // -80 for the far edge and -40 for the centre.
  if (code == 0) return origin + float(offset);
  if (code == 1)
    return vertical ? origin - float(offset) - float(box) + float(textSize) : origin - float(offset) + float(box);
  return vertical ? origin + float(offset) - float((box - textSize) / 2) : origin + float(offset) + float(box / 2);
}

}  // namespace

// Besides computing the point this sets the alignment and colour on the space text, which Assign
// may have made common to several controls; it therefore has to run before every draw. The caller
// makes sure that spaceText_ is set.
TTexPoint TKRTBaseGuiTextControl::SpaceTextPlace(const TVector4f& colour, float x, float y, int32_t width,
                                                 int32_t height) {
  const int32_t h = int32_t(TextHAlign), v = int32_t(TextVAlign);
  TKRTTextAdjust adjust;
  adjust.SetVert(v == 0 ? vaTop : v == 1 ? vaBottom : vaCenter);
  adjust.SetHorz(h == 0 ? haLeft : h == 1 ? haRight : haCenter);
  spaceText_->SetAdjust(adjust);
  spaceText_->TextColor = colour;
  // The space text aligns the text itself at the point.
  const float ty = v == 0   ? y + float(TextOffsetY)
                   : v == 1 ? y - float(TextOffsetY) - float(height)
                            : y + float(TextOffsetY) - float(height / 2);
  return {AlignedStart(h, x, TextOffsetX, width, 0, false), ty};
}

// A negative width or height stands for the logic size. The effective blend is multiplied into the
// alpha here, so callers pass the plain colour. Only the bitmap font reports glyphs through
// onGlyph.
void TKRTBaseGuiTextControl::DrawText(TRenderContextInfo& ctx, const TVector4f& colour, float x, float y,
                                      std::string_view text, int32_t width, int32_t height,
                                      const TKRTFontCharEvent& onGlyph) {
  if (!spaceText_ && !bitmapFont_) return;
  if (width < 0) width = LogicWidth();
  if (height < 0) height = LogicHeight();
  TVector4f c = colour;
  c.w *= EffectiveBlend();
  if (spaceText_) {
    spaceText_->DrawTextAt(ctx, text, SpaceTextPlace(c, x, y, width, height));
    return;
  }
  const TTexPoint at = BitmapTextOrigin(text, x, y, width, height);
  // The vertical alignment is already contained in the origin, hence fvaTop; the horizontal one is
  // still left to the font.
  bitmapFont_->RenderText(ctx, text, BitmapTextHAlign(), fvaTop, Formatted, FormatColors(c), &at, onGlyph);
}

TTexPoint TKRTBaseGuiTextControl::BitmapTextOrigin(std::string_view text, float x, float y, int32_t width,
                                                   int32_t height) {
  if (!bitmapFont_) return {x, y};
  if (width < 0) width = LogicWidth();
  if (height < 0) height = LogicHeight();
  const TKRTTextSize size = bitmapFont_->MeasureText(text, Formatted);
  return {AlignedStart(int32_t(TextHAlign), x, TextOffsetX, width, size.Width, false),
          AlignedStart(int32_t(TextVAlign), y, TextOffsetY, height, size.Height, true)};
}

int32_t TKRTBaseGuiTextControl::BitmapTextHAlign() const {
  const int32_t h = int32_t(TextHAlign);
  // Every code other than 0 and 1 centres, in step with the last case of AlignedStart.
  return h == 0 ? fhaLeft : h == 1 ? fhaRight : fhaCenter;
}

void TKRTBaseGuiTextControl::DrawWideText(TRenderContextInfo& ctx, const TVector4f& colour, float x, float y,
                                          std::u16string_view text, int32_t width, int32_t height,
                                          const TKRTFontCharEvent& onGlyph) {
  if (!spaceText_) {
    // A bitmap font has single-byte glyphs: the text is converted first.
    DrawText(ctx, colour, x, y, WideToAnsi(text), width, height, onGlyph);
    return;
  }
  if (width < 0) width = LogicWidth();
  if (height < 0) height = LogicHeight();
  TVector4f c = colour;
  c.w *= EffectiveBlend();
  spaceText_->DrawWideTextAt(ctx, text, SpaceTextPlace(c, x, y, width, height));
}

TVector4f TKRTBaseGuiTextControl::CurrentTextColor() const {
  // In text blink mode the control stays on screen and only the colour alternates, unlike mode 0,
  // where RenderContent skips it.
  return IsTextBlinkMode() && IsBlinking() && BlinkOff ? TextBlinkColor : TextColor;
}

void TKRTBaseGuiTextControl::DrawSelectedText(TRenderContextInfo& ctx, const TVector4f& colour) {
  if (wideSelected_)
    DrawWideText(ctx, colour, 0, 0, wideText_);
  else
    DrawText(ctx, colour, 0, 0, caption_);
}

void TKRTBaseGuiTextControl::RenderContent2D(TRenderContextInfo& ctx) {
  if (!bitmapFont_ && !spaceText_) return;
  TRect previous{};
  bool clipped = false;
  // False means that nothing was pushed, so returning without a pop keeps the scissor stack
  // balanced.
  if (!PushLogicClipRect(ctx, previous, clipped)) return;
  DrawSelectedText(ctx, CurrentTextColor());
  if (clipped) PopGuiClipRect(ctx, previous);
}

void TKRTBaseGuiTextControl::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTBaseGuiControl::LoadFromStream(stream);
  TStream& s = *stream;
  // Setting the caption also makes it the drawn text in place of a wide one. The reads follow the
  // order of SaveToStream, vertical alignment before horizontal; FontName is not in this record.
  SetText(ReadString(s));
  TextVAlign = TKRTVAlign(s.ReadValue<uint8_t>());
  TextHAlign = TKRTHAlign(s.ReadValue<uint8_t>());
  TextOffsetX = s.ReadValue<int32_t>();
  TextOffsetY = s.ReadValue<int32_t>();
  TextColor = ReadColour(s);
  TextBlinkColor = ReadColour(s);
  Formatted = s.ReadValue<uint8_t>() != 0;
  FormatColAtt = ReadColour(s);
  FormatColInf = ReadColour(s);
  FormatColExt = ReadColour(s);
  FormatColWar = ReadColour(s);
}

void TKRTBaseGuiTextControl::SaveToStream(TStream* stream) const {
  if (!stream) return;
  TKRTBaseGuiControl::SaveToStream(stream);
  TStream& s = *stream;
  WriteString(s, caption_);
  s.WriteValue<uint8_t>(uint8_t(TextVAlign));
  s.WriteValue<uint8_t>(uint8_t(TextHAlign));
  s.WriteValue<int32_t>(TextOffsetX);
  s.WriteValue<int32_t>(TextOffsetY);
  WriteColour(s, TextColor);
  WriteColour(s, TextBlinkColor);
  s.WriteValue<uint8_t>(Formatted);
  for (const TVector4f* c : {&FormatColAtt, &FormatColInf, &FormatColExt, &FormatColWar}) WriteColour(s, *c);
}

void TKRTBaseGuiTextControl::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  if (!node) return;
  ChangesHeld held(*this);
  TKRTBaseGuiControl::LoadFromParser(node, reset);
  if (reset) {
    TextVAlign = TKRTVAlign::valTop;
    TextHAlign = TKRTHAlign::halLeft;
    TextOffsetX = TextOffsetY = 0;
    SetText("");
    TextColor = {1, 1, 1, 1};
    TextBlinkColor = {0, 0, 0, 1};
  }
  TextHAlign = EnumFromName(node->ReadString("TextHAlign", ""), TextHAlign);
  TextVAlign = EnumFromName(node->ReadString("TextVAlign", ""), TextVAlign);
  TextOffsetX = node->ReadInteger("TextOffsetX", TextOffsetX);
  TextOffsetY = node->ReadInteger("TextOffsetY", TextOffsetY);
  // Called only if the key exists, because SetText would otherwise deselect a wide text that the
  // node says nothing about.
  if (node->FindPath("Caption")) SetText(node->ReadString("Caption", caption_));
  node->ReadColor("TextColor", TextColor, TextColor);
  node->ReadColor("TextBlinkColor", TextBlinkColor, TextBlinkColor);
  FontName = node->ReadString("FontName", FontName);
  Formatted = node->ReadBoolean("Formatted", Formatted);
  node->ReadColor("FormatColAtt", FormatColAtt, FormatColAtt);
  node->ReadColor("FormatColInf", FormatColInf, FormatColInf);
  node->ReadColor("FormatColExt", FormatColExt, FormatColExt);
  node->ReadColor("FormatColWar", FormatColWar, FormatColWar);
}

void TKRTBaseGuiTextControl::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  TKRTBaseGuiControl::SaveToParser(node);
  node->WriteString("TextHAlign", EnumToName(TextHAlign));
  node->WriteString("TextVAlign", EnumToName(TextVAlign));
  node->WriteInteger("TextOffsetX", TextOffsetX);
  node->WriteInteger("TextOffsetY", TextOffsetY);
  node->WriteString("Caption", caption_);
  node->WriteColor("TextColor", TextColor);
  node->WriteColor("TextBlinkColor", TextBlinkColor);
  node->WriteString("FontName", FontName);
  node->WriteBoolean("Formatted", Formatted);
  node->WriteColor("FormatColAtt", FormatColAtt);
  node->WriteColor("FormatColInf", FormatColInf);
  node->WriteColor("FormatColExt", FormatColExt);
  node->WriteColor("FormatColWar", FormatColWar);
}

void TKRTBaseGuiTextControl::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TKRTBaseGuiTextControl*>(source);
  if (src && src != this) {
    TextVAlign = src->TextVAlign;
    TextHAlign = src->TextHAlign;
    TextOffsetX = src->TextOffsetX;
    TextOffsetY = src->TextOffsetY;
    // Both controls draw with the same font objects afterwards; the fonts themselves are not
    // duplicated.
    bitmapFont_ = src->bitmapFont_;
    spaceText_ = src->spaceText_;
    TextColor = src->TextColor;
    TextBlinkColor = src->TextBlinkColor;
    FontName = src->FontName;
    caption_ = src->caption_;
    Formatted = src->Formatted;
    FormatColAtt = src->FormatColAtt;
    FormatColInf = src->FormatColInf;
    FormatColExt = src->FormatColExt;
    FormatColWar = src->FormatColWar;
  }
  // Runs for every source: one that is no text control still hands over what the base classes
  // understand, and assigning to itself ends there without effect.
  TKRTBaseGuiControl::Assign(source);
}

}  // namespace engine
