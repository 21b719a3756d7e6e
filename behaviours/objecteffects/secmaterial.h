// The secondary material effect: a second material of the owner's material
// library, by name. In multitexture mode its texture lies on the second
// texture unit while the owner draws; otherwise the owner is drawn a
// second time after its own drawing with that material bound and the
// depth test relaxed to less-or-equal, laying the material over the first.
// Both modes can override material colours, alpha, shininess, blending,
// culling and fog with fixed values (behaviours/objecteffects/
// renderoverride.h); the owner alpha is left alone.
#pragma once

#include <string>

#include "behaviours/objecteffects/effecttable.h"
#include "behaviours/objecteffects/renderoverride.h"
#include "render/images/texcoord_mapping.h"
#include "scene/tree/behaviours.h"

namespace engine {

class TKRTLibMaterial;

class TXSecMaterialEffect : public TKRTObjectPrePostEffect {
 public:
  ENGINE_COLLECTION_ITEM(TXSecMaterialEffect, TKRTObjectPrePostEffect)
  ENGINE_OBJECT_EFFECT_ROW(TXSecMaterialEffect)
  explicit TXSecMaterialEffect(TKRTCollection* collection) : TKRTObjectPrePostEffect(collection) {}

  bool Multitexture = true;  // False: a second pass
  TMapTexCoordMode MapTexCoordMode = TMapTexCoordMode::mtcmDual;
  // The values of the colour steps (the offset and scale are not used).
  TXMaterialLook Look;
  TBlendingMode BlendingMode = bmTransparency;
  TFaceCulling FaceCulling = fcCull;
  // The fourteen options of the colour steps; the texture-matrix and
  // shader options are not used.
  TXOverrideOptions Options;

  const std::string& LibMaterialName() const { return libMaterialName_; }
  // Looks the name up in the owner's library (a game object's proxy's, a
  // custom scene object's material's), so it must be set once the effect
  // is in its owner's collection; none when either is missing.
  void SetLibMaterialName(const std::string& name);
  TKRTLibMaterial* LibMaterial() const { return libMaterial_; }

  void Assign(const TPersistent* source) override;
  // Version 0, the mode, the material name (resolved again), the values,
  // the modes and the fourteen options.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // Vectors set (x, y, z, 0) and read x, y, z of the five colours.
  ENGINE_PROPERTY_TABLE

  // Multitexture mode: the second texture and the colour steps.
  void RenderPre(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  // Multitexture mode: their undo. Second-pass mode (not in the no-colour
  // pass): the material and the colour steps, the owner's content once
  // more, the undo.
  void RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;

 private:
  void Apply(TRenderContextInfo& ctx);
  void Undo(TRenderContextInfo& ctx);

  std::string libMaterialName_;
  TKRTLibMaterial* libMaterial_ = nullptr;  // the owner library's; not owned
  TXMaterialOverride render_;
  bool changedState_ = false;
  bool secondPassBound_ = false, secondUnitApplied_ = false;
  GLint savedDepthFunc_ = 0;
};

}  // namespace engine
