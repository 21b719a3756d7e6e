/*
 * Draws a GUI control as a textured quad with optional text over it, and runs a timed fade on its
 * opacity. ProgressFrame advances the fade, and the drawing methods read the resulting phase and
 * value to scale the colour's alpha. An image is drawn either at once by RenderImage or later as
 * part of a batch, when the GUI state's instance pool is collecting. A batch needs BeginBatch,
 * then EmitBatchQuad per quad, then EndBatch, because a single glBegin/glEnd pair spans those
 * calls. The stream and parser methods save and restore the tiling, offset and fade settings.
 */
#include "scene/gui/guiimage.h"

#include <cmath>

#include "base/files/tree.h"
#include "render/context/contextstate.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"

namespace engine {

namespace {

// Blending by the source's alpha, colour material over ambient and diffuse.
void EnableBlendedColour(TRenderContextInfo& ctx) {
  SetContextState(ctx, TKRTGLState::Blend, true);
  SetContextState(ctx, TKRTGLState::AlphaTest, true);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}

}  // namespace

TKRTImageGuiControl::TKRTImageGuiControl(TComponent* owner)
    : TKRTBaseGuiTextControl(owner), material_(std::make_unique<TKRTMaterial>(this)) {
  material_->RegUserEnabled = false;
  material_->NotifyTexEnabled = false;
}

// Defaulted here rather than in the class body because unique_ptr needs the complete TKRTMaterial
// type to destroy material_.
TKRTImageGuiControl::~TKRTImageGuiControl() = default;

// --- Material

void TKRTImageGuiControl::SetLibMaterial(TKRTLibMaterial* libMaterial) {
  // A null material, or one that belongs to no collection, clears the name but leaves the current
  // library in place.
  if (libMaterial && libMaterial->Collection()) {
    material_->SetMaterialLibrary(libMaterial->Collection()->Owner());
    material_->SetLibMaterialName(libMaterial->Name());
  } else {
    material_->SetLibMaterialName("");
  }
}

// This class keeps no copy of the library or the name; these accessors forward to material_, which
// holds both.
void TKRTImageGuiControl::SetLibMaterialName(const std::string& name) { material_->SetLibMaterialName(name); }
void TKRTImageGuiControl::SetMaterialLibrary(TKRTMaterialLibrary* library) { material_->SetMaterialLibrary(library); }
TKRTMaterialLibrary* TKRTImageGuiControl::GetMaterialLibrary() const { return material_->MaterialLibrary(); }
std::string TKRTImageGuiControl::GetMaterialName() const { return material_->LibMaterialName(); }
TKRTLibMaterial* TKRTImageGuiControl::LibMaterial() const { return material_->LibMaterial(); }

// Passes alignment codes 1 and 2 through and maps everything else to 0, so a value of 3 comes back
// as 0.
int32_t TKRTImageGuiControl::GetTextHAlignCode() const {
  const int32_t h = int32_t(TextHAlign);
  return h == 1 || h == 2 ? h : 0;
}

// --- Fades

void TKRTImageGuiControl::SetFadeActive(bool value) {
  // Setting true during a running fade does not restart it.
  if (fadeActive_ == value) return;
  fadeActive_ = value;
  if (!value) return;
  // The first enabled option in the order in, freeze, out picks the starting phase. A fade-out
  // starts from 1 because it counts down; the other two count up from 0.
  if (HasFadeOption(TKRTFadeOption::foIn)) {
    fadePhase_ = TKRTFadePhase::fpIn, fadeValue_ = 0;
  } else if (HasFadeOption(TKRTFadeOption::foFreeze)) {
    fadePhase_ = TKRTFadePhase::fpFreeze, fadeValue_ = 0;
  } else if (HasFadeOption(TKRTFadeOption::foOut)) {
    fadePhase_ = TKRTFadePhase::fpOut, fadeValue_ = 1;
  } else {
    // With no fade option set there is no phase to run, so the request is dropped.
    fadeActive_ = false;
  }
}

void TKRTImageGuiControl::DoFadeInEnd() {
  if (OnFadeInEnd) OnFadeInEnd(this);
}
void TKRTImageGuiControl::DoFadeOutEnd() {
  if (OnFadeOutEnd) OnFadeOutEnd(this);
}
void TKRTImageGuiControl::DoFadeFreezeEnd() {
  if (OnFadeFreezeEnd) OnFadeFreezeEnd(this);
}

// Ends the fade without calling a handler and sets the count back to 1, so the next activation
// runs one cycle unless the caller changes FadeCount.
void TKRTImageGuiControl::StopFade() {
  fadeActive_ = false;
  FadeCount = 1;
}

// Calls the handler of the phase that just finished, then picks the next enabled phase in the
// cycle in, freeze, out. fadeActive_ is tested again after each handler because the handler may
// have switched the fade off, and choosing a phase then would be pointless.
void TKRTImageGuiControl::EndPhase() {
  switch (fadePhase_) {
    case TKRTFadePhase::fpIn:
      DoFadeInEnd();
      if (!fadeActive_) return;  // a handler stopped it
      if (HasFadeOption(TKRTFadeOption::foFreeze))
        fadePhase_ = TKRTFadePhase::fpFreeze, fadeValue_ = 0;
      else if (HasFadeOption(TKRTFadeOption::foOut))
        fadePhase_ = TKRTFadePhase::fpOut, fadeValue_ = 1;
      else
        StopFade();
      return;
    case TKRTFadePhase::fpFreeze:
      DoFadeFreezeEnd();
      if (!fadeActive_) return;
      if (HasFadeOption(TKRTFadeOption::foOut))
        fadePhase_ = TKRTFadePhase::fpOut, fadeValue_ = 1;
      else
        StopFade();
      return;
    case TKRTFadePhase::fpOut:
      DoFadeOutEnd();
      if (!fadeActive_) return;
      // Cycles are counted at the end of a fade-out. A count of 2 drops to 1 and goes round again,
      // then reaches 0 and stops. A count of 0 or less is never decremented, so the cycle repeats
      // until something else stops it.
      if (FadeCount > 0 && --FadeCount == 0) {
        StopFade();
        return;
      }
      // A repeat needs a fade-in or a freeze to return to. With fade-out alone the fade stops
      // here, whatever count is left.
      if (HasFadeOption(TKRTFadeOption::foIn))
        fadePhase_ = TKRTFadePhase::fpIn, fadeValue_ = 0;
      else if (HasFadeOption(TKRTFadeOption::foFreeze))
        fadePhase_ = TKRTFadePhase::fpFreeze, fadeValue_ = 0;
      else
        StopFade();
      return;
  }
}

void TKRTImageGuiControl::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseGuiTextControl::ProgressFrame(times);
  if (fadeActive_) ProgressFade(float(times.DeltaTime));
  // After every step, not only the one whose fade ended: an element told
  // to go once no fade runs goes at its next step. The parent visits its
  // children from the last to the first, so a child may go at the end of
  // its own step.
  if (!fadeActive_ && FadeAutoDestroy && MayFreeItself) delete this;
}

// Moves the current phase on by dt. During a fade-in or fade-out fadeValue_ is an opacity factor,
// but during a freeze it is the elapsed time, so it must not be used as opacity then. With
// FadeTime 2 and dt 0.5, each step changes the factor by 0.25 and the phase ends on the fourth
// step.
void TKRTImageGuiControl::ProgressFade(float dt) {
  bool ended = false;
  switch (fadePhase_) {
    case TKRTFadePhase::fpIn:
      // A duration of zero or less ends the phase on this step and also keeps the division below
      // from dividing by zero.
      if (FadeTime <= 0) {
        ended = true;
      } else {
        fadeValue_ += dt / FadeTime;
        ended = fadeValue_ >= 1;
      }
      break;
    case TKRTFadePhase::fpOut:
      if (FadeTime <= 0) {
        ended = true;
      } else {
        fadeValue_ -= dt / FadeTime;
        ended = fadeValue_ <= 0;
      }
      break;
    case TKRTFadePhase::fpFreeze:
      if (FadeFreezeTime <= 0) {
        ended = true;
      } else {
        fadeValue_ += dt;
        ended = fadeValue_ >= FadeFreezeTime;
      }
      break;
  }
  // At most one phase ends per step. Time left over is not carried on, since the next phase starts
  // from its own initial value.
  if (ended) EndPhase();
}

// --- Drawing

bool TKRTImageGuiControl::SetupColour(TRenderContextInfo& ctx, TKRTLibMaterial* colourSource, TVector4f& colour,
                                      bool& useColour) {
  // A freeze draws at the control's normal blend, because fadeValue_ holds time in that phase.
  const bool fading = fadeActive_ && fadePhase_ != TKRTFadePhase::fpFreeze;
  useColour = false;
  if (fading || EffectiveBlend() < 1) {
    EnableBlendedColour(ctx);
    // UserColor takes precedence, then the diffuse colour of the given source, then that of the
    // control's own material.
    if (UseUserColor)
      colour = UserColor;
    else if (colourSource)
      colour = colourSource->Material().FrontProperties().Diffuse.Color();
    else
      colour = material_->FrontProperties().Diffuse.Color();
    // The product is stored back, so later readers of the effective blend see the faded value. A
    // blend of 0.8 at fade value 0.5 becomes 0.4, and a colour alpha of 1 then also becomes 0.4.
    if (fading) SetEffectiveBlend(EffectiveBlend() * fadeValue_);
    colour.w *= EffectiveBlend();
    useColour = true;
    return true;
  }
  // Without blending, colour is written only for a user colour. Otherwise it stays unset, so
  // callers must check useColour before reading it.
  if (UseUserColor) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    colour = UserColor;
    useColour = true;
  }
  return false;
}

void TKRTImageGuiControl::RenderImage(TRenderContextInfo& ctx) {
  material_->BindForRender(ctx);
  TVector4f colour;
  bool useColour = false;
  // Runs after the bind so that the blend settings made here are the ones in force when the quad
  // is drawn.
  SetupColour(ctx, LibMaterial(), colour, useColour);
  if (useColour) {
    SetContextState(ctx, TKRTGLState::ColorMaterial, true);
    glColor4f(colour.x, colour.y, colour.z, colour.w);
  }
  // Coordinates are local to the control, with y running negative downwards. MatOffsetY 2 and
  // Height 20 give a quad from -2 to -22. The offsets move the quad without resizing it, and
  // TileScaleX 2 spans two texture widths across it.
  const float tx = float(TileOffsetX), ty = float(TileOffsetY);
  const float x0 = float(MatOffsetX), y0 = -float(MatOffsetY);
  const float x1 = float(MatOffsetX + Width), y1 = -float(Height + MatOffsetY);
  glBegin(GL_QUADS);
  glTexCoord2f(tx, ty);
  glVertex2f(x0, y0);
  glTexCoord2f(tx, ty - TileScaleY);
  glVertex2f(x0, y1);
  glTexCoord2f(tx + TileScaleX, ty - TileScaleY);
  glVertex2f(x1, y1);
  glTexCoord2f(tx + TileScaleX, ty);
  glVertex2f(x1, y0);
  glEnd();
  material_->UnbindAfterRender(ctx);
}

void TKRTImageGuiControl::RenderContent2D(TRenderContextInfo& ctx) {
  TKRTGuiState* state = GuiState();
  // While the pool is collecting, the image is handed over instead of drawn, but the text below is
  // still drawn straight away.
  if (state && state->InstancePool.Collecting)
    state->InstancePool.Add(LibMaterial(), this);
  else
    RenderImage(ctx);
  if ((!BitmapFont() && !SpaceText()) || (Caption().empty() && WideText().empty())) return;
  DrawSelectedText(ctx, CurrentTextColor());
}

// Sets up a projection in viewport pixels with the origin at the bottom left, binds this control's
// material and opens the quad list. Material and blend state must be in place before glBegin,
// since OpenGL does not allow such changes until glEnd.
void TKRTImageGuiControl::BeginBatch(TRenderContextInfo& ctx) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, ctx.ViewportWidth, 0, ctx.ViewportHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  material_->BindForRender(ctx);
  SetContextState(ctx, TKRTGLState::ColorMaterial, true);
  EnableBlendedColour(ctx);
  glBegin(GL_QUADS);
}

// Adds this control's quad to the open list, so it may issue nothing but per-vertex calls. The
// texture is whichever one BeginBatch bound.
void TKRTImageGuiControl::EmitBatchQuad(TRenderContextInfo& ctx) {
  TVector4f colour{1, 1, 1, 1};
  // The states are on for the whole batch; only the colour is per quad.
  const bool fading = fadeActive_ && fadePhase_ != TKRTFadePhase::fpFreeze;
  if (UseUserColor)
    colour = UserColor;
  else if (TKRTLibMaterial* lib = LibMaterial())
    colour = lib->Material().FrontProperties().Diffuse.Color();
  else
    colour = material_->FrontProperties().Diffuse.Color();
  if (fading) SetEffectiveBlend(EffectiveBlend() * fadeValue_);
  colour.w *= EffectiveBlend();
  // No per-control transform can be applied inside glBegin, so position and scale are worked into
  // the vertices here. The y axis is flipped: with viewport height 600, position y 100, height 50,
  // scale 1 and no offset, the quad runs from 500 down to 450.
  const float sx = EffectiveScaleX(), sy = EffectiveScaleY();
  const float x0 = Position().X() + float(MatOffsetX) * sx;
  const float y0 = float(ctx.ViewportHeight) - Position().Y() - float(MatOffsetY) * sy;
  const float x1 = x0 + float(Width) * sx, y1 = y0 - float(Height) * sy;
  const float tx = float(TileOffsetX), ty = float(TileOffsetY);
  const float corners[4][4] = {{tx, ty, x0, y0},
                               {tx, ty - TileScaleY, x0, y1},
                               {tx + TileScaleX, ty - TileScaleY, x1, y1},
                               {tx + TileScaleX, ty, x1, y0}};
  for (const auto& c : corners) {
    glColor4f(colour.x, colour.y, colour.z, colour.w);
    glTexCoord2f(c[0], c[1]);
    glVertex2f(c[2], c[3]);
  }
}

void TKRTImageGuiControl::EndBatch(TRenderContextInfo& ctx) {
  // The list must be closed first, because the unbind and the state changes below are not valid
  // inside it.
  glEnd();
  material_->UnbindAfterRender(ctx);
  SetContextState(ctx, TKRTGLState::ColorMaterial, false);
  SetContextState(ctx, TKRTGLState::Blend, false);
  SetContextState(ctx, TKRTGLState::AlphaTest, false);
  // With colour material on, glColor overwrites OpenGL's ambient and diffuse values, so the cached
  // ones can no longer be relied on.
  if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
}

// Draws one whole texture with its top left corner at x, y, ignoring the tiling and offset fields.
// Mind the parameter order: height comes before width, and y before x.
void TKRTImageGuiControl::DrawLibMaterialQuad(TRenderContextInfo& ctx, TKRTLibMaterial* libMaterial, float height,
                                              float width, float y, float x) {
  if (!libMaterial) return;
  libMaterial->BindForRender(ctx);
  TVector4f colour;
  bool useColour = false;
  SetupColour(ctx, libMaterial, colour, useColour);
  if (useColour) {
    SetContextState(ctx, TKRTGLState::ColorMaterial, true);
    glColor4f(colour.x, colour.y, colour.z, colour.w);
  }
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x, y);
  glTexCoord2f(0, -1);
  glVertex2f(x, y - height);
  glTexCoord2f(1, -1);
  glVertex2f(x + width, y - height);
  glTexCoord2f(1, 0);
  glVertex2f(x + width, y);
  glEnd();
  libMaterial->UnbindAfterRender(ctx);
}

void TKRTImageGuiControl::PrecacheTextures() {
  if (TKRTLibMaterial* lib = LibMaterial()) lib->PrepareMaterial();
  TKRTBaseGuiTextControl::PrecacheTextures();
}

// --- Records

void TKRTImageGuiControl::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTBaseGuiTextControl::LoadFromStream(stream);
  TStream& s = *stream;
  // The order and width of these reads must match SaveToStream. The mask keeps the three fade
  // option bits, so a stored 13 loads as 5.
  FadeOptions = s.ReadValue<uint8_t>() & 7;
  FadeAutoDestroy = s.ReadValue<uint8_t>() != 0;
  FadeTime = s.ReadValue<float>();
  FadeFreezeTime = s.ReadValue<float>();
  TileScaleX = s.ReadValue<float>();
  TileScaleY = s.ReadValue<float>();
  TileOffsetX = s.ReadValue<int32_t>();
  TileOffsetY = s.ReadValue<int32_t>();
  MatOffsetX = s.ReadValue<int32_t>();
  MatOffsetY = s.ReadValue<int32_t>();
}

void TKRTImageGuiControl::SaveToStream(TStream* stream) const {
  if (!stream) return;
  TKRTBaseGuiTextControl::SaveToStream(stream);
  TStream& s = *stream;
  s.WriteValue<uint8_t>(FadeOptions);
  s.WriteValue<uint8_t>(FadeAutoDestroy);
  s.WriteValue<float>(FadeTime);
  s.WriteValue<float>(FadeFreezeTime);
  s.WriteValue<float>(TileScaleX);
  s.WriteValue<float>(TileScaleY);
  s.WriteValue<int32_t>(TileOffsetX);
  s.WriteValue<int32_t>(TileOffsetY);
  s.WriteValue<int32_t>(MatOffsetX);
  s.WriteValue<int32_t>(MatOffsetY);
}

void TKRTImageGuiControl::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  if (!node) return;
  // Pairs with ReleaseChanges at the end, so do not add a return between the two.
  HoldChanges();
  TKRTBaseGuiTextControl::LoadFromParser(node, reset);
  // The defaults go in before the reads below, which pass the current value as the fallback. With
  // reset, a missing entry therefore yields the default; without it, the control keeps what it
  // had.
  if (reset) {
    FadeOptions = 0;
    FadeAutoDestroy = false;
    FadeTime = FadeFreezeTime = 0;
    TileScaleX = TileScaleY = 1;
    TileOffsetX = TileOffsetY = MatOffsetX = MatOffsetY = 0;
    SetLibMaterialName("");
  }
  if (const TKRTParserStruct* options = node->FindPath("FadeOptions"))
    for (size_t i = 0; i < std::size(TKRTFadeOptionNames); ++i)
      if (const TKRTParserStruct* flag = options->FindPath(TKRTFadeOptionNames[i])) {
        // The position in the name table gives the bit, so the name at index 1 controls bit 2. A
        // flag missing from the node leaves its bit alone.
        const TKRTFadeOptions bit = TKRTFadeOptions(1u << i);
        FadeOptions = flag->GetValueAsBoolean() ? FadeOptions | bit : FadeOptions & ~bit;
      }
  FadeAutoDestroy = node->ReadBoolean("FadeAutoDestroy", FadeAutoDestroy);
  FadeTime = node->ReadSingle("FadeTime", FadeTime);
  FadeFreezeTime = node->ReadSingle("FadeFreezeTime", FadeFreezeTime);
  TileScaleX = node->ReadSingle("TileScaleX", TileScaleX);
  TileScaleY = node->ReadSingle("TileScaleY", TileScaleY);
  TileOffsetX = node->ReadInteger("TileOffsetX", TileOffsetX);
  TileOffsetY = node->ReadInteger("TileOffsetY", TileOffsetY);
  MatOffsetX = node->ReadInteger("MatOffsetX", MatOffsetX);
  MatOffsetY = node->ReadInteger("MatOffsetY", MatOffsetY);
  SetLibMaterialName(node->ReadString("MaterialName", GetMaterialName()));
  ReleaseChanges();
}

void TKRTImageGuiControl::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  TKRTBaseGuiTextControl::SaveToParser(node);
  // Flags that are off are written too, so that loading without reset can clear a bit.
  for (size_t i = 0; i < std::size(TKRTFadeOptionNames); ++i)
    node->WriteBoolean("FadeOptions." + std::string(TKRTFadeOptionNames[i]), (FadeOptions >> i) & 1);
  node->WriteBoolean("FadeAutoDestroy", FadeAutoDestroy);
  node->WriteSingle("FadeTime", FadeTime);
  node->WriteSingle("FadeFreezeTime", FadeFreezeTime);
  node->WriteSingle("TileScaleX", TileScaleX);
  node->WriteSingle("TileScaleY", TileScaleY);
  node->WriteInteger("TileOffsetX", TileOffsetX);
  node->WriteInteger("TileOffsetY", TileOffsetY);
  node->WriteInteger("MatOffsetX", MatOffsetX);
  node->WriteInteger("MatOffsetY", MatOffsetY);
  node->WriteString("MaterialName", GetMaterialName());
}

void TKRTImageGuiControl::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TKRTImageGuiControl*>(source);
  if (src && src != this) {
    TileScaleX = src->TileScaleX;
    TileScaleY = src->TileScaleY;
    TileOffsetX = src->TileOffsetX;
    TileOffsetY = src->TileOffsetY;
    MatOffsetX = src->MatOffsetX;
    MatOffsetY = src->MatOffsetY;
    // A source without a library leaves this control's own library in place, while the material
    // name is copied either way.
    if (src->GetMaterialLibrary()) SetMaterialLibrary(src->GetMaterialLibrary());
    SetLibMaterialName(src->GetMaterialName());
  }
  // The base class receives every source, including null, this control itself and other types that
  // the block above skips.
  TKRTBaseGuiTextControl::Assign(source);
}

}  // namespace engine
