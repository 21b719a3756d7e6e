// The animated-sprite family: an animated sprite (a sprite-sheet animation
// with a time line) on any scene object. The manager lends every bound
// effect's sprite its material library and handles the sprite's events,
// through which the effect runs states of its owner game object, hides or
// stops the sprite, frees itself or has its owner destroyed. Settings are
// reached by name, single animations and frames by indexed names
// ("AnimationsInterval[2]", "AnimationsFramesWidth[2,5]").
//
// Sections: TKRTAnimatedSpriteFXRenderer | TKRTAnimatedSpriteFXManager |
// TKRTBAnimatedSpriteFX
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effects/animated/animatedsprite.h"
#include "effects/spritefx/spritefxcommon.h"

namespace engine {

class TKRTMaterialLibrary;

// The order in which the renderer draws a manager's effects.
enum class TAnimatedSpriteFXSorting : uint8_t { assBackward, assForward };
ENGINE_ENUM_NAMES(TAnimatedSpriteFXSorting, 2, "assBackward", "assForward")

class TKRTAnimatedSpriteFXRenderer : public TXPFXRenderer {
 public:
  ENGINE_SCENE_OBJECT(TKRTAnimatedSpriteFXRenderer)
  using TXPFXRenderer::TXPFXRenderer;
  TXPFXType FamilyType() const override { return TXPFXType::pfxAnimatedSprite; }
};

// The library goes to the sprite of every registered effect, whose
// animations look their sheets up again.
class TKRTAnimatedSpriteFXManager : public TKRTSpriteFXManagerCommon {
 public:
  ENGINE_CLASS(TKRTAnimatedSpriteFXManager)
  using TKRTSpriteFXManagerCommon::TKRTSpriteFXManagerCommon;
  TXPFXType PFXType() const override { return TXPFXType::pfxAnimatedSprite; }

  // Copied by Assign; the family itself never calls them (the effects'
  // own reactions run the states).
  TNotifyEvent OnEndTimeReached, OnFrameChanged, OnEndFrameReached, OnStartFrameReached;
  TAnimatedSpriteFXSorting Sorting = TAnimatedSpriteFXSorting::assBackward;
  bool DrawsForward() const override { return Sorting == TAnimatedSpriteFXSorting::assForward; }

  // From a manager of this class: cadencer, renderer, name, library, the
  // four events and the sorting.
  void Assign(const TPersistent* source) override;
  // "Sorting" by value name; a missing or unknown text keeps the value.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // The handlers a bound effect's sprite gets (Sender = the sprite); each
  // does nothing unless the sprite's object link is an animated-sprite
  // effect.
  static void SpriteEndTimeReached(TObject* sender);
  static void SpriteFrameChanged(TObject* sender);
  static void SpriteEndFrameReached(TObject* sender);
  static void SpriteStartFrameReached(TObject* sender);

 protected:
  void LendLibrary(TXPFXEffect& effect, TKRTMaterialLibrary* library) override;
  // The sprite takes the library and the four handlers.
  void EffectAdded(TXPFXEffect* effect) override;
};

class TKRTBAnimatedSpriteFX : public TKRTSpriteFXCommon {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBAnimatedSpriteFX, TXPFXEffect)
  // Unbound; the sprite with its defaults, linked to the effect.
  explicit TKRTBAnimatedSpriteFX(TKRTCollection* collection);
  // Unbinds, then frees the sprite.
  ~TKRTBAnimatedSpriteFX() override;
  static std::string ItemTypeCaption() { return "AnimatedSpriteFX"; }
  static std::string ItemTypeHint() { return "AnimatedSprite FX"; }
  TXPFXType FamilyType() const override { return TXPFXType::pfxAnimatedSprite; }

  // Owned; made without owner, never in the scene tree.
  TKRTAnimatedSprite& Sprite() const { return *sprite_; }

  // Reactions to the sprite's last frame, and the states of the frame
  // events (see the family comment).
  bool OnEndFrameFree = false, OnEndFrameHide = false, OnEndFrameDisable = false, OnEndFrameFreeOwner = false;
  std::string OnFrameState, OnEndFrameState, OnStartFrameState;

  // The sprite's settings, the eight reactions, the four states and the
  // placement and animation filter settings (the template library copies).
  void CopySettings(const TKRTBAnimatedSpriteFX& source);
  // From another animated-sprite effect: its manager, then CopySettings.
  void Assign(const TPersistent* source) override;

  // The UseAnim filter, then the sprite's step (frames, turn, fade, time
  // line); an effect freed by the sprite's event goes after that step.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The sprite, when it and the owner are visible, its alpha scaled by the
  // owner's (clamped to 0 .. 1) for this drawing only.
  void RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;

  // Plain names through the table, after the common ones.
  ENGINE_PROPERTY_TABLE

  // Records and tree keys; reading rebuilds the animations and moves the
  // sprite's age onto the owner scene's clock.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

 protected:
  TKRTBaseSceneObject& SpriteObject() const override { return *sprite_; }
  // The indexed names of an animation or a frame (names compared without
  // regard to case). An index outside its list makes a setter do nothing
  // and a getter answer nothing.
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override;
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;

 private:
  std::unique_ptr<TKRTAnimatedSprite> sprite_;
};

}  // namespace engine
