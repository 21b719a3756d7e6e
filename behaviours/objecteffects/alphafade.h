// The alpha fade animation effect: a game object fades in and out along
// its own animation. How far the current frame lies between the start and
// the end frame is the factor of an "in" phase and an "out" phase, each
// mapping a stretch of the animation to a stretch of alpha. The alpha is
// applied while the owner draws (as diffuse alpha and/or through colour
// material) and in pooled batches through the batch's vertex colours; the
// effect runs states and its end reactions when a phase starts or ends.
#pragma once

#include <string>

#include "base/maths/vectortypes.h"
#include "behaviours/objecteffects/effecttable.h"
#include "render/context/gltypes.h"
#include "scene/tree/behaviours.h"

namespace engine {

class TXGameObject;

class TXAlphaFadeAnimationEffect : public TKRTObjectPrePostEffect {
 public:
  ENGINE_COLLECTION_ITEM(TXAlphaFadeAnimationEffect, TKRTObjectPrePostEffect)
  ENGINE_OBJECT_EFFECT_ROW(TXAlphaFadeAnimationEffect)
  explicit TXAlphaFadeAnimationEffect(TKRTCollection* collection) : TKRTObjectPrePostEffect(collection) {}
  // RestoreOwnerState first.
  ~TXAlphaFadeAnimationEffect() override;

  // One phase: the progress stretch [StartTime, EndTime] maps to the alpha
  // stretch [StartAlpha, EndAlpha]; the state names run when the progress
  // equals either end, the options act at its end.
  struct TPhase {
    bool Enabled = true;
    float StartTime = 0, EndTime = 0, StartAlpha = 0, EndAlpha = 0;
    std::string StartReachedState, EndReachedState;
    bool EndDisable = false, EndFreeEffect = false, EndFreeOwner = false, EndInvisible = false;
    // A phase of no length (or a reversed one) is off.
    bool Active() const { return Enabled && EndTime > StartTime; }
  };
  static TPhase MakePhase(float startTime, float endTime, float startAlpha, float endAlpha) {
    TPhase phase;
    phase.StartTime = startTime, phase.EndTime = endTime, phase.StartAlpha = startAlpha, phase.EndAlpha = endAlpha;
    return phase;
  }
  TPhase In = MakePhase(0.0f, 0.5f, 0.0f, 1.0f);
  TPhase Out = MakePhase(0.8f, 1.0f, 1.0f, 0.0f);
  bool IgnoreFrameBlend = false;  // inactive while the owner blends frames
  std::string AnimNameOnly;       // active only in that animation (empty: any)
  int32_t AnimIndOnly = -1;       // active only in that animation index (-1: any)
  int32_t AnimStartFrame = -1;    // active only from that frame on (-1: any)
  int32_t AnimEndFrame = -1;      // active only up to that frame (-1: any)
  bool ZWrite = false;            // depth writes while the owner draws
  bool UseBlend = false;
  bool UseAlpha = false;  // the alpha as diffuse alpha
  bool UseColor = true;   // Color with the alpha through colour material
  bool UseCull = false;
  TVector4f Color{1, 1, 1, 1};

  bool UseOwnerAlpha() const { return useOwnerAlpha_; }
  // Turning it off gives the owner alpha 1.
  void SetUseOwnerAlpha(bool value);

  // The gate: the owner's animation (a game object's proxy) lets the
  // effect act.
  bool IsActive() const;
  // How far the owner's current frame is through its range.
  float Progress() const;
  // The phases' alpha at the current progress; -1 for none.
  float Alpha() const;

  void Assign(const TPersistent* source) override;
  // Version 1: the states, the ten flags, the eight times and alphas, the
  // gate, the draw options, the colour and UseOwnerAlpha (read from
  // version 1 on).
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  ENGINE_PROPERTY_TABLE

  // The phase events.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  bool SupportsInstanceRender() const override { return true; }
  void RenderPre(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  void RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  // The instance's vertex colours in the current pooled batch.
  void RenderInstancePost(TRenderContextInfo& ctx) override;
  void RenderBatchPre(TRenderContextInfo& ctx) override { Apply(ctx); }
  void RenderBatchPost(TRenderContextInfo& ctx) override { Restore(ctx); }
  void RestoreOwnerState() override;

 private:
  TXGameObject* Owner() const;
  void Apply(TRenderContextInfo& ctx);
  void Restore(TRenderContextInfo& ctx);
  // The in phase's events, else the out phase's; True when one looked.
  bool PhaseEvents(TPhase& phase, float progress);

  bool useOwnerAlpha_ = true;
  // What the hooks changed, one flag per group (not stored; Assign copies
  // the saved values, not the flags).
  bool changedDepth_ = false, changedCull_ = false, changedBlend_ = false, changedAlpha_ = false, changedColor_ = false;
  GLboolean savedDepthMask_ = 1;
  bool savedAlphaTest_ = false;
  GLint savedBlendSrc_ = 0, savedBlendDst_ = 0, savedAlphaFunc_ = 0;
  GLfloat savedAlphaRef_ = 0;
  float savedDiffuseAlpha_[2] = {1, 1};
  bool savedColorMaterial_ = false;
  GLint savedColorMaterialFace_ = 0, savedColorMaterialParameter_ = 0;
  GLfloat savedCurrentColor_[4] = {1, 1, 1, 1};
};

}  // namespace engine
