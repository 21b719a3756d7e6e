// Two small object effects about the depth buffer and the drawing order:
// TXZBufferEffect sets the depth writes and test while its owner draws, in
// the colour pass, the no-colour pass or both; TXRenderDeferredEffect has
// no settings: being there sends its owner to the scene buffer's deferred
// pass.
//
// Sections: TXZBufferEffect | TXRenderDeferredEffect
#pragma once

#include "behaviours/objecteffects/effecttable.h"
#include "render/context/gltypes.h"
#include "scene/tree/behaviours.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXZBufferEffect

class TXZBufferEffect : public TKRTObjectPrePostEffect {
 public:
  ENGINE_COLLECTION_ITEM(TXZBufferEffect, TKRTObjectPrePostEffect)
  ENGINE_OBJECT_EFFECT_ROW(TXZBufferEffect)
  explicit TXZBufferEffect(TKRTCollection* collection) : TKRTObjectPrePostEffect(collection) {}

  bool ZWrite = true;          // depth writes while the owner draws
  bool ZTest = true;           // depth test while the owner draws
  bool ColorBuffer = true;     // act in the colour pass
  bool NoColorBuffer = false;  // act in the no-colour pass

  void Assign(const TPersistent* source) override;
  // Version 0 and the four flags.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;
  ENGINE_PROPERTY_TABLE

  void RenderPre(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  void RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;

 private:
  bool ActsIn(const TRenderContextInfo& ctx) const;
  // What RenderPre found (not stored, not copied).
  GLboolean savedMask_ = 1;
  bool savedTest_ = true;
  bool changedMask_ = false, changedTest_ = false;
};

// ---------------------------------------------------------------------------
// TXRenderDeferredEffect

class TXRenderDeferredEffect : public TKRTObjectPrePostEffect {
 public:
  ENGINE_COLLECTION_ITEM(TXRenderDeferredEffect, TKRTObjectPrePostEffect)
  ENGINE_OBJECT_EFFECT_ROW(TXRenderDeferredEffect)
  // Deferred from the start (counted by its collection).
  explicit TXRenderDeferredEffect(TKRTCollection* collection);
};

}  // namespace engine
