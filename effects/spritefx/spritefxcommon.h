// What the sprite and the animated-sprite effect families share: the
// reactions to the end of the sprite's time line, the filter that shows the
// sprite only while the owner game object plays a chosen animation (fading
// in and out), the placement that can leave the owner's scale, rotation or
// position out and follow its actor's transformation frame, and freeing an
// effect from its own sprite's event once the sprite's step has ended.
//
// Each effect owns one sprite, made without owner and kept out of the scene
// tree; the sprite's object link (SpaceLink) points back to the effect, so
// that the handlers of its events find it.
#pragma once

#include <cstdint>
#include <string>

#include "effects/core/fxfamily.h"

namespace engine {

class TKRTMaterialLibrary;
class TXGameObject;

// What the managers of the two families share: the material library they
// lend the sprite of every bound effect (not owned; free-notified).
class TKRTSpriteFXManagerCommon : public TXPFXManager {
 public:
  using TXPFXManager::TXPFXManager;
  ~TKRTSpriteFXManagerCommon() override;

  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  // Stored (also when unchanged) and lent to every registered effect.
  void SetMaterialLibrary(TKRTMaterialLibrary* library);
  // A freed library is forgotten (and taken back from the sprites when the
  // family asks for it).
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  // Cadencer, renderer, name and library of another manager of the pair.
  void CopyManagerSettings(const TKRTSpriteFXManagerCommon& source);
  // The library given to one registered effect of the family.
  virtual void LendLibrary(TXPFXEffect& effect, TKRTMaterialLibrary* library) = 0;
  virtual bool TakesBackFreedLibrary() const { return false; }
  void EffectAdded(TXPFXEffect* effect) override;

 private:
  TKRTMaterialLibrary* materialLibrary_ = nullptr;
};

class TKRTSpriteFXCommon : public TXPFXEffect {
 public:
  explicit TKRTSpriteFXCommon(TKRTCollection* collection) : TXPFXEffect(collection) {}
  // The settings below by name; each family adds its sprite's.
  ENGINE_PROPERTY_TABLE

  // Reactions to the end of the sprite's time line.
  bool OnEndTimeFree = false, OnEndTimeHide = false, OnEndTimeDisable = false, OnEndTimeFreeOwner = false;
  std::string OnEndTimeState;
  // Placement: drawn without the owner's scale, rotation or position, or in
  // its actor's transformation frame.
  bool Unscale = false, Unrotate = false, Unposition = false, UseTLF = false;
  // Shown only while the owner's animation matches the filter below.
  bool UseAnim = false;
  bool AnimIgnoreBlend = true;                     // no match while the owner blends
  std::string AnimNameOnly;                        // empty: any (ASCII case ignored)
  int32_t AnimIndOnly = -1;                        // -1: any
  int32_t AnimStartFrame = -1, AnimEndFrame = -1;  // -1: open
  float AnimFadeTime = 0.5f;                       // 0 or less: shown and hidden at once

  // True only for a game-object owner whose StartFrame is below its
  // EndFrame and whose animation passes every filter setting.
  bool AnimationMatches() const;

  // The owner's matrix (without what Unscale, Unrotate, Unposition leave
  // out), its transformation frame with UseTLF, then the sprite's own.
  void GetRenderMatrix(TMat4f& out) override;

  // The effect goes when its step ends, or at the start of its next one
  // when asked outside a step: its sprite may be in the middle of its own.
  void FreeEffect() { freePending_ = true; }
  bool FreePending() const { return freePending_; }

  // The owner, when it is a game object.
  TXGameObject* OwnerGameObject() const;
  // Runs a state of the owner game object (nothing for an empty name or an
  // owner of another kind).
  void RunOwnerState(const std::string& state) const;
  // Queues the owner for destruction at the end of the running project's
  // next space-partition step; nothing without a project.
  void QueueOwnerDestroy() const;
  // The end-of-time reactions after the state or the manager's event: hide,
  // disable, then free the effect or else queue the owner.
  template <class S>
  void EndReactions(S& sprite, bool hide, bool disable, bool freeEffect, bool freeOwner);
  // The effect a sprite's object link points to, when it is of class E.
  template <class E>
  static E* EffectOfSprite(TObject* sprite) {
    auto* object = dynamic_cast<TKRTBaseSceneObject*>(sprite);
    return object ? dynamic_cast<E*>(static_cast<TObject*>(object->SpaceLink)) : nullptr;
  }

 protected:
  // The sprite as a scene object (its local matrix, its visibility).
  virtual TKRTBaseSceneObject& SpriteObject() const = 0;
  // One step: the UseAnim filter, then the sprite's step; a free asked for
  // meanwhile happens after it. Returns False when the effect is gone.
  template <class S>
  bool StepSprite(S& sprite, const TKRTProgressTimes& times);
  // The settings declared here, from another effect of the pair.
  void CopyCommonSettings(const TKRTSpriteFXCommon& source);
  // The placement and animation filter settings (Unscale .. AnimFadeTime),
  // which both families store alike in both forms.
  void ReadFilterKeys(const TKRTParserStruct& node);
  void WriteFilterKeys(TKRTParserStruct& node) const;
  void WriteFilterRecord(TVirtualWriter& writer) const;
  void ReadFilterRecord(TVirtualReader& reader);
  // A loaded sprite's time line: birth and current time as stored, moved
  // onto the owner scene's clock (keeping the age) when there is one.
  template <class S>
  void TakeStoredAge(S& sprite, float birth, float curr) const;
  // Both sprites' time lines start again at the owner scene's clock time.
  double OwnerClockTime(bool& known) const;

 private:
  int32_t stepping_ = 0;
  bool freePending_ = false;
};

// ---------------------------------------------------------------------------

template <class S>
bool TKRTSpriteFXCommon::StepSprite(S& sprite, const TKRTProgressTimes& times) {
  if (freePending_ && stepping_ == 0) {
    delete this;
    return false;
  }
  ++stepping_;
  if (UseAnim) {
    if (AnimationMatches()) {
      if (!sprite.Visible()) {
        sprite.SetVisible(true);
        bool known = false;
        const double now = OwnerClockTime(known);
        if (known) sprite.CurrTime = sprite.BirthTime = float(now);
        if (AnimFadeTime > 0) {
          sprite.AlphaStartFactor = 0, sprite.AlphaEndFactor = 1, sprite.AlphaTime = AnimFadeTime;
          sprite.AlphaDelta = 0, sprite.AlphaReset = true, sprite.AlphaInvisible = false;
        }
      }
    } else if (sprite.Visible()) {
      if (AnimFadeTime <= 0) {
        sprite.SetVisible(false);
      } else if (!(sprite.AlphaTime != 0 && sprite.AlphaInvisible && sprite.AlphaEndFactor == 0)) {
        sprite.AlphaStartFactor = 1, sprite.AlphaEndFactor = 0, sprite.AlphaTime = AnimFadeTime;
        sprite.AlphaDelta = 0, sprite.AlphaReset = true, sprite.AlphaInvisible = true;
      }
    }
  }
  sprite.ProgressFrame(times);
  --stepping_;
  if (freePending_ && stepping_ == 0) {
    delete this;
    return false;
  }
  return true;
}

template <class S>
void TKRTSpriteFXCommon::TakeStoredAge(S& sprite, float birth, float curr) const {
  sprite.BirthTime = birth, sprite.CurrTime = curr;
  if (bool known = false; GetOrigin()) {
    const double now = OwnerClockTime(known);
    if (known) {
      sprite.CurrTime = float(now);
      sprite.BirthTime = sprite.CurrTime - (curr - birth);
    }
  }
}

template <class S>
void TKRTSpriteFXCommon::EndReactions(S& sprite, bool hide, bool disable, bool freeEffect, bool freeOwner) {
  if (hide) sprite.SetVisible(false);
  if (disable) sprite.Enabled = false;
  if (freeEffect)
    FreeEffect();
  else if (freeOwner)
    QueueOwnerDestroy();
}

}  // namespace engine
