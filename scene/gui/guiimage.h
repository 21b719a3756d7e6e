// The image control: a textured quad from a library material under the
// control's text, with tiling and offsets, a user colour, and a timed fade
// through the phases in, freeze and out. Layers, buttons, list boxes and the
// GUI root are image controls.
//
// The quad runs from the control's corner (moved by MatOffsetX, MatOffsetY
// control pixels) Width to the right and Height down; its texture
// coordinates start at (TileOffsetX, TileOffsetY) and span TileScaleX to the
// right and TileScaleY down.
//
// Under an Instanced control the quads of a subtree are collected per
// library material and drawn as one batch each (BeginBatch, EmitBatchQuad,
// EndBatch; all quads of a batch use the first control's material).
//
// Ownership: the control owns its Material; the library material and the
// library are only pointed to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/files/gametypes.h"
#include "scene/gui/guicontrols.h"

namespace engine {

class TKRTLibMaterial;
class TKRTMaterial;
class TKRTMaterialLibrary;

// The fade options (bit = value).
enum class TKRTFadeOption : uint8_t { foIn, foOut, foFreeze };
ENGINE_ENUM_NAMES(TKRTFadeOption, 3, "foIn", "foOut", "foFreeze")
using TKRTFadeOptions = uint8_t;
constexpr TKRTFadeOptions FadeOptionBit(TKRTFadeOption o) { return TKRTFadeOptions(1u << unsigned(o)); }

// The phase a fade is in.
enum class TKRTFadePhase : uint8_t { fpIn, fpOut, fpFreeze };

class TKRTImageGuiControl : public TKRTBaseGuiTextControl {
 public:
  ENGINE_SCENE_OBJECT(TKRTImageGuiControl)
  explicit TKRTImageGuiControl(TComponent* owner = nullptr);
  ~TKRTImageGuiControl() override;

  TKRTMaterial& Material() const { return *material_; }

  // --- Fades
  TKRTFadeOptions FadeOptions = 0;
  bool HasFadeOption(TKRTFadeOption o) const { return FadeOptions & FadeOptionBit(o); }
  float FadeTime = 0;            // seconds of an in or out phase
  bool FadeAutoDestroy = false;  // the control frees itself once no fade runs
  float FadeFreezeTime = 0;      // seconds of the freeze phase
  int32_t FadeCount = 1;         // in/out cycles to run; 0 or negative: endless
  // False for a control that an owner holds by pointer for its whole life
  // (the GUI root for itself and its layers): FadeAutoDestroy then never
  // frees it.
  bool MayFreeItself = true;
  TNotifyEvent OnFadeInEnd, OnFadeOutEnd, OnFadeFreezeEnd;
  TKRTFadePhase FadePhase() const { return fadePhase_; }
  // The opacity factor during in and out; the seconds spent in freeze.
  float FadeValue() const { return fadeValue_; }
  bool FadeActive() const { return fadeActive_; }
  // Starts with the first phase the options allow (in, else freeze, else
  // out; none: no fade), or stops.
  void SetFadeActive(bool value);
  virtual void DoFadeInEnd();
  virtual void DoFadeOutEnd();
  virtual void DoFadeFreezeEnd();
  // The blink timer, then the fade; with FadeAutoDestroy and no fade
  // running (any more) the control frees itself at the end of the step,
  // unless it may not.
  void ProgressFrame(const TKRTProgressTimes& times) override;

  // --- The quad
  int32_t TileOffsetX = 0, TileOffsetY = 0;
  float TileScaleX = 1, TileScaleY = 1;
  int32_t MatOffsetX = 0, MatOffsetY = 0;

  // --- Material
  virtual void SetLibMaterial(TKRTLibMaterial* libMaterial);
  virtual void SetLibMaterialName(const std::string& name);
  virtual void SetMaterialLibrary(TKRTMaterialLibrary* library);
  TKRTMaterialLibrary* GetMaterialLibrary() const;
  std::string GetMaterialName() const;
  TKRTLibMaterial* LibMaterial() const;

  // --- Drawing
  // Joins the instance pool while it collects, else draws the quad; then
  // the text, unclipped.
  void RenderContent2D(TRenderContextInfo& ctx) override;
  // The quad with the material bound, coloured and blended as the fade,
  // the blend and the user colour say.
  virtual void RenderImage(TRenderContextInfo& ctx);
  void BeginBatch(TRenderContextInfo& ctx) override;
  void EmitBatchQuad(TRenderContextInfo& ctx) override;
  void EndBatch(TRenderContextInfo& ctx) override;
  // One quad of libMaterial at (x, y) of the local space, width to the
  // right and height down, coloured as RenderImage colours.
  void DrawLibMaterialQuad(TRenderContextInfo& ctx, TKRTLibMaterial* libMaterial, float height, float width, float y,
                           float x);
  // The library texture is made resident, then the children's.
  void PrecacheTextures() override;
  // The codes the bitmap font's position queries take.
  int32_t GetTextHAlignCode() const;
  int32_t GetTextVAlignCode() const { return 0; }

  // --- Records: 34 bytes after the text block; the material name is not
  // in the stream.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) const override;
  void LoadFromParser(const TKRTParserStruct* node, bool reset) override;
  void SaveToParser(TKRTParserStruct* node) const override;
  // Tiles, offsets and the material name, then the text control's fields
  // (not the fade settings).
  void Assign(const TPersistent* source) override;

 private:
  // The phase ended: events, then the next phase or the end.
  void EndPhase();
  // The running fade's step over dt seconds.
  void ProgressFade(float dt);
  void StopFade();
  // Blend and colour for a quad; true when blending is on. With fading the
  // stored EffectiveBlend takes the fade factor.
  bool SetupColour(TRenderContextInfo& ctx, TKRTLibMaterial* colourSource, TVector4f& colour, bool& useColour);

  std::unique_ptr<TKRTMaterial> material_;
  TKRTFadePhase fadePhase_ = TKRTFadePhase::fpIn;
  float fadeValue_ = 0;
  bool fadeActive_ = false;
};

}  // namespace engine
