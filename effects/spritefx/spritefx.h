// The sprite family: a life-time sprite (TKRTSprite) on any scene object,
// the plain twin of the animated-sprite family. The manager lends every
// bound effect's sprite material its library and hears the end of the
// sprites' time lines (its own OnEndTimeReached first, then the effect's
// reactions). The same animation filter and placement settings apply;
// Unscale is off by default here.
//
// Sections: TKRTSpriteFXRenderer | TKRTSpriteFXManager | TKRTBSpriteFX
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effects/spritefx/spritefxcommon.h"
#include "scene/shapes/sprite.h"

namespace engine {

class TKRTMaterialLibrary;

enum class TSpriteFXSorting : uint8_t { ssBackward, ssForward };
ENGINE_ENUM_NAMES(TSpriteFXSorting, 2, "ssBackward", "ssForward")

class TKRTSpriteFXRenderer : public TXPFXRenderer {
 public:
  ENGINE_SCENE_OBJECT(TKRTSpriteFXRenderer)
  using TXPFXRenderer::TXPFXRenderer;
  TXPFXType FamilyType() const override { return TXPFXType::pfxSprite; }
};

// The library goes to the material of every registered effect's sprite,
// whose library material is looked up again; a freed one is taken back.
class TKRTSpriteFXManager : public TKRTSpriteFXManagerCommon {
 public:
  ENGINE_CLASS(TKRTSpriteFXManager)
  using TKRTSpriteFXManagerCommon::TKRTSpriteFXManagerCommon;
  TXPFXType PFXType() const override { return TXPFXType::pfxSprite; }

  // Called with the sprite (Sender) when a bound sprite's time line ends,
  // before the effect's own reactions.
  TNotifyEvent OnEndTimeReached;
  TSpriteFXSorting Sorting = TSpriteFXSorting::ssBackward;
  bool DrawsForward() const override { return Sorting == TSpriteFXSorting::ssForward; }

  // From a manager of this class: cadencer, renderer, name, library, the
  // event and the sorting.
  void Assign(const TPersistent* source) override;
  // "Sorting" by value name; a missing or unknown text keeps the value.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // The end-of-time handler a bound effect's sprite gets: nothing unless
  // the sprite's object link is a sprite effect; the effect's manager's
  // event (when it has one), then hide, disable, free the effect or queue
  // the owner.
  static void SpriteEndTimeReached(TObject* sender);

 protected:
  void LendLibrary(TXPFXEffect& effect, TKRTMaterialLibrary* library) override;
  bool TakesBackFreedLibrary() const override { return true; }
  void EffectAdded(TXPFXEffect* effect) override;
};

class TKRTBSpriteFX : public TKRTSpriteFXCommon {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBSpriteFX, TXPFXEffect)
  explicit TKRTBSpriteFX(TKRTCollection* collection);
  ~TKRTBSpriteFX() override;
  static std::string ItemTypeCaption() { return "SpriteFX"; }
  static std::string ItemTypeHint() { return "Sprite FX"; }
  TXPFXType FamilyType() const override { return TXPFXType::pfxSprite; }

  // Owned; without owner, outside the scene tree.
  TKRTSprite& Sprite() const { return *sprite_; }

  void CopySettings(const TKRTBSpriteFX& source);
  void Assign(const TPersistent* source) override;
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The sprite when it and the owner are visible; its AlphaBlend is the
  // owner's alpha (clamped to 0 .. 1) for this drawing, 1 after it.
  void RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;

  // The sprite's settings by name, after the common ones.
  ENGINE_PROPERTY_TABLE

  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

 protected:
  TKRTBaseSceneObject& SpriteObject() const override { return *sprite_; }

 private:
  std::unique_ptr<TKRTSprite> sprite_;
};

}  // namespace engine
