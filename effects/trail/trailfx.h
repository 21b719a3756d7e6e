// The trail family: a ribbon (effects/trail/trail.h) behind any scene
// object. Unlike the other families every setting lives in the effect's
// own ribbon; the manager only lends its effects a material library, and
// the renderer draws each ribbon in world space under the ribbon's own
// matrix.
//
// Sections: TKRTTrailFXRenderer | TKRTTrailFXManager | TKRTBTrailFX
#pragma once

#include <memory>
#include <string>

#include "effects/core/fxfamily.h"
#include "effects/trail/trail.h"

namespace engine {

class TKRTMaterialLibrary;

// ---------------------------------------------------------------------------
// TKRTTrailFXRenderer

class TKRTTrailFXRenderer : public TXPFXRenderer {
 public:
  ENGINE_SCENE_OBJECT(TKRTTrailFXRenderer)
  using TXPFXRenderer::TXPFXRenderer;
  TXPFXType FamilyType() const override { return TXPFXType::pfxTrail; }
};

// ---------------------------------------------------------------------------
// TKRTTrailFXManager

class TKRTTrailFXManager : public TXPFXManager {
 public:
  ENGINE_CLASS(TKRTTrailFXManager)
  using TXPFXManager::TXPFXManager;
  TXPFXType PFXType() const override { return TXPFXType::pfxTrail; }

  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  // Stores it; every effect's ribbon material then resolves its library
  // material name again in it.
  void SetMaterialLibrary(TKRTMaterialLibrary* value);

  // From another trail manager: cadencer, renderer, name and material
  // library; any other source changes nothing.
  void Assign(const TPersistent* source) override;
  // Each effect ages its own ribbon: nothing to do per frame.
  void ProgressFrame(const TKRTProgressTimes& times) override { (void)times; }

 protected:
  // The newcomer's ribbon material takes the library.
  void EffectAdded(TXPFXEffect* effect) override;

 private:
  TKRTMaterialLibrary* materialLibrary_ = nullptr;  // not owned
};

// ---------------------------------------------------------------------------
// TKRTBTrailFX

class TKRTBTrailFX : public TXPFXEffect {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBTrailFX, TXPFXEffect)
  // A ribbon following the owner.
  explicit TKRTBTrailFX(TKRTCollection* collection);
  ~TKRTBTrailFX() override;
  static std::string ItemTypeCaption() { return "TrailFX"; }
  static std::string ItemTypeHint() { return "Trail FX"; }
  TXPFXType FamilyType() const override { return TXPFXType::pfxTrail; }
  TKRTTrailFXManager* Manager() const { return static_cast<TKRTTrailFXManager*>(TXPFXEffect::Manager()); }

  // The ribbon (owned).
  TKRTTrail& Trail() const { return *trail_; }

  // Ages the ribbon and takes the owner's new edge pair.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // With the ribbon and its owner visible: the ribbon scaled by the owner
  // alpha (within 0 .. 1). The caller has loaded the view matrix times the
  // ribbon's own matrix.
  void RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  // Without a renderer: drawn right after the owner, under the view matrix
  // and the ribbon's matrix (the ribbon's points are in world space, so
  // the owner's frame must not apply).
  void RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  // The ribbon's own local matrix.
  void GetRenderMatrix(TMat4f& out) override;

  // The source's manager and ribbon settings, then the base data.
  void Assign(const TPersistent* source) override;

  // The ribbon's settings by name (ASCII case ignored); "Diffuse" is a
  // colour, "Position", "Direction" and "Up" the ribbon's frame.
  ENGINE_PROPERTY_TABLE

  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

 protected:
  bool DrawsAfterOwner() const override { return false; }

 private:
  std::unique_ptr<TKRTTrail> trail_;  // owned
};

}  // namespace engine
