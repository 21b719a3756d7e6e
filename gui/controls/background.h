// A framed panel of any size drawn from nine library materials: a tiled
// centre, four tiled side strips and four corners, each texture at its own
// pixel size so that the border stays crisp. Strips and corners may reach
// outwards beyond the control by SideOffset and CornerOffset.
//
// Ownership: the background owns its nine materials; the library materials
// they name are only pointed to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "scene/gui/guicontrols.h"

namespace engine {

class TKRTMaterial;
class TKRTMaterialLibrary;

// One drawn part: its rectangle in the control's local units (y down), its
// texture offset and the units one texture repeat spans.
struct TXFramePart {
  float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  float S = 0, T = 0;
  float StepWidth = 1, StepHeight = 1;
};

class TXGuiBackground : public TKRTBaseGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TXGuiBackground)
  // Offsets 0, nine materials naming nothing, random texture phases.
  explicit TXGuiBackground(TComponent* owner = nullptr);
  ~TXGuiBackground() override;

  // The parts in drawing order.
  enum TPart { fpTile, fpLeft, fpRight, fpTop, fpBottom, fpCornerLT, fpCornerRT, fpCornerRB, fpCornerLB, fpCount };
  TKRTMaterial& PartMaterial(TPart part) const { return *materials_[part]; }
  TKRTMaterial& MatTile() const { return PartMaterial(fpTile); }
  TKRTMaterial& MatSideLeft() const { return PartMaterial(fpLeft); }
  TKRTMaterial& MatSideRight() const { return PartMaterial(fpRight); }
  TKRTMaterial& MatSideTop() const { return PartMaterial(fpTop); }
  TKRTMaterial& MatSideBottom() const { return PartMaterial(fpBottom); }
  TKRTMaterial& MatCornerLT() const { return PartMaterial(fpCornerLT); }
  TKRTMaterial& MatCornerRT() const { return PartMaterial(fpCornerRT); }
  TKRTMaterial& MatCornerRB() const { return PartMaterial(fpCornerRB); }
  TKRTMaterial& MatCornerLB() const { return PartMaterial(fpCornerLB); }
  // The material a script's side number chooses: 0 centre, 1 left, 2 top,
  // 3 right, 4 bottom, -1 top-left, -2 top-right, -3 bottom-right, -4
  // bottom-left; nil for other numbers.
  TKRTMaterial* MaterialBySide(int32_t side) const;

  int32_t SideOffset = 0, CornerOffset = 0;
  float TextureOffsetLeft = 0, TextureOffsetRight = 0, TextureOffsetTop = 0, TextureOffsetBottom = 0;
  float TextureOffsetTileX = 0, TextureOffsetTileY = 0;

  // The rectangle and texture steps of a part for a texture of tw x th
  // (both 0 for an untextured part); false when the part is not drawn.
  bool PartLayout(TPart part, int32_t tw, int32_t th, TXFramePart& out) const;

  // Every material takes the library.
  virtual void SetMaterialLibrary(TKRTMaterialLibrary* library);

  void RenderContent2D(TRenderContextInfo& ctx) override;
  void PrecacheTextures() override;
  // Records: SideOffset and CornerOffset after the control's block; the
  // text node adds the nine material names.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) const override;
  void LoadFromParser(const TKRTParserStruct* node, bool reset) override;
  void SaveToParser(TKRTParserStruct* node) const override;
  // The material names and both offsets (not the texture phases), then the
  // control's fields.
  void Assign(const TPersistent* source) override;

 private:
  void DrawPart(TRenderContextInfo& ctx, TKRTMaterial& material, const TXFramePart& part);

  std::array<std::unique_ptr<TKRTMaterial>, fpCount> materials_;
};

}  // namespace engine
