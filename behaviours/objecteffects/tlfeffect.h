// The transformation-frame effect: the child objects of a game object
// whose shared actor carries one transform per frame follow that
// animation. Each time the owner is about to be drawn, every child's local
// matrix becomes the owner's local matrix times the frame's transform
// (blended while the owner blends between frames) times the child's own
// placement; its coordinates stay as they were, so a second draw in one
// frame gives the same matrices.
#pragma once

#include "base/maths/vectortypes.h"
#include "behaviours/objecteffects/effecttable.h"
#include "scene/tree/behaviours.h"

namespace engine {

class TXGameObject;

class TXTLFAnimationEffect : public TKRTObjectPrePostEffect {
 public:
  ENGINE_COLLECTION_ITEM(TXTLFAnimationEffect, TKRTObjectPrePostEffect)
  ENGINE_OBJECT_EFFECT_ROW(TXTLFAnimationEffect)
  explicit TXTLFAnimationEffect(TKRTCollection* collection) : TKRTObjectPrePostEffect(collection) {}

  bool FullHierarchy = true;  // the children's children too, at any depth

  void Assign(const TPersistent* source) override;
  // Only the inherited record; the setting lives in tree nodes.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;
  // Every Boolean name sets and reads FullHierarchy.
  ENGINE_PROPERTY_TABLE

  void RenderPre(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;

  // The transform of the owner's current frame (blended while a blend
  // runs); False when the owner's actor has no frame transforms.
  static bool FrameMatrix(TXGameObject& owner, TMat4f& m);

 protected:
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override;
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;
};

}  // namespace engine
