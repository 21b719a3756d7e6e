/*
 * Lays out and draws a panel as up to nine quads, one per material slot. A render pass walks the
 * slots in enum order: TextureSize reads the pixel size, PartLayout combines it with the control's
 * size and offsets into a rectangle and repeat lengths, and DrawPart issues the quad. Size, colour
 * and precaching look through to a linked library material, while binding goes through the slot's
 * own material. The offsets are kept by stream, text node and Assign, the material names by the
 * last two.
 */
#include "gui/controls/background.h"

#include "base/files/tree.h"
#include "base/maths/seededrandom.h"
#include "render/context/contextstate.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"

namespace engine {

namespace {

using TPart = TXGuiBackground::TPart;

// The text keys in their order, with the part each names.
constexpr std::pair<const char*, TPart> kMaterialKeys[] = {
    {"MatSideLeft", TPart::fpLeft},     {"MatSideRight", TPart::fpRight},   {"MatSideTop", TPart::fpTop},
    {"MatSideBottom", TPart::fpBottom}, {"MatCornerLT", TPart::fpCornerLT}, {"MatCornerRT", TPart::fpCornerRT},
    {"MatCornerLB", TPart::fpCornerLB}, {"MatCornerRB", TPart::fpCornerRB}, {"MatTile", TPart::fpTile}};

// The material whose texture and colour a part draws with: the library
// material's when one is linked.
TKRTMaterial& Effective(TKRTMaterial& material) {
  return material.LibMaterial() ? material.LibMaterial()->Material() : material;
}

// The texture's size, 0 x 0 when the material has no usable texture.
void TextureSize(TKRTMaterial& material, int32_t& tw, int32_t& th) {
  // Zeroed first, so the early return below reports 0 x 0, which PartLayout takes as untextured.
  tw = th = 0;
  TKRTMaterial& m = Effective(material);
  if (!m.HasTexture() || m.Texture().Disabled()) return;
  TKRTTexture& texture = m.Texture();
  // A positive TexWidth or TexHeight wins over the image's size, each on its own: a 256 wide image
  // with TexWidth 64 repeats every 64 units.
  tw = texture.TexWidth > 0 ? texture.TexWidth : texture.Image()->GetWidth();
  th = texture.TexHeight > 0 ? texture.TexHeight : texture.Image()->GetHeight();
}

}  // namespace

TXGuiBackground::TXGuiBackground(TComponent* owner) : TKRTBaseGuiControl(owner) {
  // Each slot is filled here and later code only changes the materials' settings, which lets
  // PartMaterial dereference without a check.
  for (auto& material : materials_) {
    material = std::make_unique<TKRTMaterial>();
    material->RegUserEnabled = false;
    material->NotifyTexEnabled = false;
  }
  // Equal panels side by side should not show the same texture phase.
  for (float* offset : {&TextureOffsetLeft, &TextureOffsetRight, &TextureOffsetTop, &TextureOffsetBottom,
                        &TextureOffsetTileX, &TextureOffsetTileY})
    *offset = float(CosmeticRandom());
}

// Defined here because the header only forward-declares TKRTMaterial, and deleting the materials
// needs the full type.
TXGuiBackground::~TXGuiBackground() = default;

// Side numbers cannot be cast to TPart: side 2 is the top, whereas TPart 2 is fpRight. Positive
// numbers run clockwise from the left side, negative ones clockwise from the top-left corner.
TKRTMaterial* TXGuiBackground::MaterialBySide(int32_t side) const {
  switch (side) {
    case 0:
      return &MatTile();
    case 1:
      return &MatSideLeft();
    case 2:
      return &MatSideTop();
    case 3:
      return &MatSideRight();
    case 4:
      return &MatSideBottom();
    case -1:
      return &MatCornerLT();
    case -2:
      return &MatCornerRT();
    case -3:
      return &MatCornerRB();
    case -4:
      return &MatCornerLB();
    default:
      return nullptr;
  }
}

void TXGuiBackground::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  for (auto& material : materials_) material->SetMaterialLibrary(library);
}

// Strips and corners keep their texture's thickness and are pushed outwards by the offset. With
// Width 100, SideOffset 4 and a 16 wide texture, the left strip covers x from -4 to 12 and the
// right one from 88 to 104. The out parameter is written only when the result is true.
bool TXGuiBackground::PartLayout(TPart part, int32_t tw, int32_t th, TXFramePart& out) const {
  const float W = float(Width), H = float(Height), S = float(SideOffset), C = float(CornerOffset);
  const bool textured = tw > 0 && th > 0;
  // Untextured strips are one unit thick; untextured corners are not drawn.
  if (!textured) {
    // Relies on the enum order: the corners must stay behind the tile and the strips in TPart.
    if (part >= fpCornerLT) return false;
    tw = th = 1;
  }
  const float w = float(tw), h = float(th);
  TXFramePart p;
  switch (part) {
    case fpTile:
      p = {0, 0, W, H, TextureOffsetTileX, TextureOffsetTileY};
      break;
    case fpLeft:
      p = {-S, 0, w - S, H, 0, TextureOffsetLeft};
      break;
    case fpRight:
      p = {W + S - w, 0, W + S, H, 0, TextureOffsetRight};
      break;
    case fpTop:
      p = {0, -S, W, h - S, TextureOffsetTop, 0};
      break;
    case fpBottom:
      p = {0, H + S - h, W, H + S, TextureOffsetBottom, 0};
      break;
    case fpCornerLT:
      // Corners leave S and T at 0 and are as large as their texture, so each one spans exactly
      // one repeat.
      p = {-C, -C, w - C, h - C};
      break;
    case fpCornerRT:
      p = {W + C - w, -C, W + C, h - C};
      break;
    case fpCornerRB:
      p = {W + C - w, H + C - h, W + C, H + C};
      break;
    case fpCornerLB:
      p = {-C, H + C - h, w - C, H + C};
      break;
    default:
      return false;
  }
  if (p.X2 == p.X1 || p.Y2 == p.Y1) return false;
  // One texel per unit; an untextured part spans its texture once.
  p.StepWidth = textured ? w : p.X2 - p.X1;
  p.StepHeight = textured ? h : p.Y2 - p.Y1;
  // DrawPart divides by both steps, so they must stay above 0; a negative Width, for instance,
  // would give the untextured tile a negative step.
  if (p.StepWidth < 1) p.StepWidth = 1;
  if (p.StepHeight < 1) p.StepHeight = 1;
  out = p;
  return true;
}

void TXGuiBackground::RenderContent2D(TRenderContextInfo& ctx) {
  if (Width == 0 || Height == 0) return;
  // The index is both slot and TPart, so the centre is issued first and the corners last, after
  // the strips whose ends they can overlap.
  for (int i = 0; i < fpCount; ++i) {
    TKRTMaterial& material = *materials_[size_t(i)];
    int32_t tw = 0, th = 0;
    TextureSize(material, tw, th);
    TXFramePart part;
    if (PartLayout(TPart(i), tw, th, part)) DrawPart(ctx, material, part);
  }
}

void TXGuiBackground::DrawPart(TRenderContextInfo& ctx, TKRTMaterial& material, const TXFramePart& p) {
  material.BindForRender(ctx);
  if (EffectiveBlend() < 1) {
    SetContextState(ctx, TKRTGLState::AlphaTest, true);
    SetContextState(ctx, TKRTGLState::Blend, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With ColorMaterial on, the glColor4f below feeds the ambient and diffuse terms, so the faded
    // colour also counts under lighting.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    SetContextState(ctx, TKRTGLState::ColorMaterial, true);
    TVector4f colour = UseUserColor ? UserColor : Effective(material).FrontProperties().Diffuse.Color();
    // Opacity scales the alpha already there: 0.8 at a blend of 0.5 gives 0.4.
    colour.w *= EffectiveBlend();
    glColor4f(colour.x, colour.y, colour.z, colour.w);
  }
  // Repeats are counted from the part's phase: a strip 100 units long with a 64 texel texture
  // spans 100 / 64 = 1.5625 of them. The t coordinate falls as the layout's y grows, because y
  // runs down there and the vertices below negate it.
  const float s2 = p.S + (p.X2 - p.X1) / p.StepWidth, t2 = p.T - (p.Y2 - p.Y1) / p.StepHeight;
  glBegin(GL_QUADS);
  glTexCoord2f(p.S, p.T);
  glVertex2f(p.X1, -p.Y1);
  glTexCoord2f(p.S, t2);
  glVertex2f(p.X1, -p.Y2);
  glTexCoord2f(s2, t2);
  glVertex2f(p.X2, -p.Y2);
  glTexCoord2f(s2, p.T);
  glVertex2f(p.X2, -p.Y1);
  glEnd();
  material.UnbindAfterRender(ctx);
}

void TXGuiBackground::PrecacheTextures() {
  for (auto& material : materials_) {
    TKRTMaterial& m = Effective(*material);
    if (m.HasTexture() && !m.Texture().Disabled()) m.PrepareTexture();
  }
  TKRTBaseGuiControl::PrecacheTextures();
}

void TXGuiBackground::LoadFromStream(TStream* stream) {
  if (!stream) return;
  HoldChanges();
  TKRTBaseGuiControl::LoadFromStream(stream);
  // The record has no keys, so these reads must keep the order and the 32 bit widths of
  // SaveToStream.
  SideOffset = stream->ReadValue<int32_t>();
  CornerOffset = stream->ReadValue<int32_t>();
  ReleaseChanges();
}

void TXGuiBackground::SaveToStream(TStream* stream) const {
  if (!stream) return;
  TKRTBaseGuiControl::SaveToStream(stream);
  stream->WriteValue<int32_t>(SideOffset);
  stream->WriteValue<int32_t>(CornerOffset);
}

void TXGuiBackground::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  if (!node) return;
  HoldChanges();
  // The cleared values become the fallbacks of the reads below: an absent key then means 0 or an
  // empty name, while without a reset the present value is passed instead.
  if (reset) {
    SideOffset = CornerOffset = 0;
    for (auto& material : materials_) material->SetLibMaterialName("");
  }
  TKRTBaseGuiControl::LoadFromParser(node, reset);
  SideOffset = node->ReadInteger("SideOffset", SideOffset);
  CornerOffset = node->ReadInteger("CornerOffset", CornerOffset);
  for (const auto& [key, part] : kMaterialKeys) {
    TKRTMaterial& material = PartMaterial(part);
    material.SetLibMaterialName(node->ReadString(key, material.LibMaterialName()));
  }
  ReleaseChanges();
}

void TXGuiBackground::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  TKRTBaseGuiControl::SaveToParser(node);
  node->WriteInteger("SideOffset", SideOffset);
  node->WriteInteger("CornerOffset", CornerOffset);
  for (const auto& [key, part] : kMaterialKeys) node->WriteString(key, PartMaterial(part).LibMaterialName());
}

void TXGuiBackground::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TXGuiBackground*>(source);
  // Another kind of source, or the panel itself, is left to the base class alone.
  if (!src || src == this) {
    TKRTBaseGuiControl::Assign(source);
    return;
  }
  HoldChanges();
  for (int i = 0; i < fpCount; ++i)
    materials_[size_t(i)]->SetLibMaterialName(src->materials_[size_t(i)]->LibMaterialName());
  SideOffset = src->SideOffset;
  CornerOffset = src->CornerOffset;
  TKRTBaseGuiControl::Assign(source);
  ReleaseChanges();
}

}  // namespace engine
