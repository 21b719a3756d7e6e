// The life colour effect: a list of stages, each a complete look (material
// colours, alpha, shininess, texture offset and scale, colour) with the
// time of the transition to the next stage and a pause after it. The effect
// walks the stages once, in a loop or back and forth, blending the current
// stage into the next; while its owner is drawn it overrides the parts of
// the look its options name (behaviours/objecteffects/renderoverride.h).
// It can run states at the start, at every change and at the end, and
// switch itself off, hide its owner or free either at the end. On its own
// it scrolls the texture.
//
// Sections: TXLifeColor | TXLifeColorEffect
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "behaviours/objecteffects/effecttable.h"
#include "behaviours/objecteffects/renderoverride.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/checkedref.h"

namespace engine {

class TXGameObject;

// ---------------------------------------------------------------------------
// TXLifeColor: one stage.

struct TXLifeColor {
  TXMaterialLook Look;  // "Ambient" ... "Color" (the alpha is "AlphaChannel")
  float Time = 0;       // transition to the next stage in game seconds; 0 at once
  float Power = 1;      // kept and exchanged; nothing reads it
  float Sleep = 0;      // pause after the transition; 0 none

  // Four colours as 16 raw bytes each, AlphaChannel, Shininess, offset and
  // scale as 12 raw bytes each, the colour as 16, Time, Power, Sleep.
  void Write(TVirtualWriter& writer) const;
  void Read(TVirtualReader& reader);
  void WriteTo(TKRTParserStruct& node) const;
  // A missing key keeps its value; a missing component reads 0.
  void ReadFrom(const TKRTParserStruct& node);
};

// ---------------------------------------------------------------------------
// TXLifeColorEffect

class TXLifeColorEffect : public TKRTObjectPrePostEffect {
 public:
  ENGINE_COLLECTION_ITEM(TXLifeColorEffect, TKRTObjectPrePostEffect)
  ENGINE_OBJECT_EFFECT_ROW(TXLifeColorEffect)
  explicit TXLifeColorEffect(TKRTCollection* collection) : TKRTObjectPrePostEffect(collection) {}
  // The stages go first, then RestoreOwnerState.
  ~TXLifeColorEffect() override;

  // Told when the effect leaves its collection or is freed (last added,
  // first told), with the data it was added with.
  using TRemovalListener = void (*)(void* data, TXLifeColorEffect* effect);

  float DeltaTime = 0;   // 0..1 of the transition to the next stage
  float DeltaSleep = 0;  // 0..1 of the pause after it
  TXOverrideOptions Options;
  int32_t ShaderID = -2;
  TBlendingMode BlendingMode = bmTransparency;
  TFaceCulling FaceCulling = fcCull;
  int32_t CurrIndex = -1;
  bool Enable = true;
  bool Loop = true;
  bool LoopBackward = false;    // turn round at every step while looping
  bool BounceBackward = false;  // the direction: backward when set
  bool ZWrite = true;
  bool ZTest = true;
  TVec3f TexScrollOffset{0, 0, 0};
  TVec3f TexScrollCurrent{0, 0, 0};
  float TexScrollTime = 0;
  float TexScrollDelta = 0;
  std::string OnStartReachedState, OnEndReachedState, OnChangeReachedState;
  bool OnEndReachedDisable = false;
  bool OnEndReachedFreeEffect = false;
  bool OnEndReachedFreeOwner = false;
  bool OnEndReachedInvisible = false;
  // Whose states run (none: the owner, when it is a game object). Checked:
  // an object freed elsewhere reads as none.
  TXCheckedRef<TXGameObject> OnReachedObject;
  // Set and read by the effect that fades the objects around a focus; not
  // stored.
  TKRTBaseSceneObject* FadeOwner = nullptr;

  bool UseOwnerAlpha() const { return useOwnerAlpha_; }
  // Turning it off gives the owner alpha 1.
  void SetUseOwnerAlpha(bool value);

  // --- Stages (a stage's address holds until the list next changes)
  int32_t Count() const { return int32_t(stages_.size()); }
  // nullptr outside the list.
  TXLifeColor* GetStage(int32_t index) const;
  TXLifeColor* AddStage();
  void DeleteStage(int32_t index);
  void ClearStages() { stages_.clear(); }
  // The stage at CurrIndex clamped into the list; nullptr for an empty list.
  TXLifeColor* CurrentStage() const;
  // 0 for one stage, -1 for none, else one on in the direction, clamped.
  int32_t NextIndex() const;
  TXLifeColor* NextStage() const { return GetStage(NextIndex()); }
  // The current stage's alpha blended toward the next one's by DeltaTime.
  float CurrentAlpha() const;

  void AddRemovalListener(TRemovalListener callback, void* data);
  void RemoveRemovalListener(TRemovalListener callback, void* data);
  int32_t RemovalListenerCount() const { return int32_t(listeners_.size()); }

  // --- Item shape
  void Assign(const TPersistent* source) override;
  // Version 1, the times, the stages, the options, the modes, the flags,
  // the scroll, the states, the reached object and UseOwnerAlpha. Reading
  // checks the stage count against the bytes left (EReadError) and reads
  // UseOwnerAlpha only from version 1 on.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // Settings by name. Keys of one stage take an index in brackets
  // ("Diffuse[2]"; bare: 0) and are computed names; an index outside the
  // list is ignored. Integer values naming an object are script handles.
  // "Add", "Clear" and "Delete[i]" act as commands when read too.
  ENGINE_PROPERTY_TABLE

  // --- Frame and drawing
  // Game time: the transition, the pause and the step to the next stage;
  // then the texture scroll.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  void RenderPre(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  void RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  // Owner alpha 1 (with UseOwnerAlpha), then the removal listeners.
  void RestoreOwnerState() override;

 protected:
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override;
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;

 private:
  void Advance();
  void RunState(TXGameObject* target, const std::string& state);
  // The look blended between the current and the next stage.
  TXMaterialLook BlendedLook() const;

  std::vector<TXLifeColor> stages_;
  std::vector<std::pair<TRemovalListener, void*>> listeners_;
  bool useOwnerAlpha_ = true;
  TXMaterialOverride render_;  // the bookkeeping of one draw
  // False once the destructor ran: a state run by the effect may free it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine
