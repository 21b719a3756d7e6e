// The atmosphere family: a glowing shell (TKRTAtmosphere) around any scene
// object, lit by a sun object. Each effect owns one atmosphere centred on
// its owner. The sun is the scene's first light when the effect is made on
// an object in a scene; loaded effects find a game object again by its
// unique id, or by its player and custom name.
//
// Sections: TKRTAtmosphereFXRenderer | TKRTAtmosphereFXManager |
// TKRTBAtmosphereFX
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effects/atmosphere/atmosphere.h"
#include "effects/core/fxfamily.h"

namespace engine {

class TKRTAtmosphereFXRenderer : public TXPFXRenderer {
 public:
  ENGINE_SCENE_OBJECT(TKRTAtmosphereFXRenderer)
  using TXPFXRenderer::TXPFXRenderer;
  TXPFXType FamilyType() const override { return TXPFXType::pfxAtmosphere; }
};

// Only the common cadencer, renderer and name; no keys of its own.
class TKRTAtmosphereFXManager : public TXPFXManager {
 public:
  ENGINE_CLASS(TKRTAtmosphereFXManager)
  using TXPFXManager::TXPFXManager;
  TXPFXType PFXType() const override { return TXPFXType::pfxAtmosphere; }
  // From an atmosphere manager: cadencer, renderer and name.
  void Assign(const TPersistent* source) override;
};

class TKRTBAtmosphereFX : public TXPFXEffect {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBAtmosphereFX, TXPFXEffect)
  // The atmosphere with its defaults; on an owner in a scene the sun is the
  // scene's first light, and the centre is the owner.
  explicit TKRTBAtmosphereFX(TKRTCollection* collection);
  ~TKRTBAtmosphereFX() override;
  static std::string ItemTypeCaption() { return "AtmosphereFX"; }
  static std::string ItemTypeHint() { return "Atmosphere FX"; }
  TXPFXType FamilyType() const override { return TXPFXType::pfxAtmosphere; }

  // Owned; without owner and outside the scene tree.
  TKRTAtmosphere& Atmosphere() const { return *atmosphere_; }

  // The atmosphere's settings (not its sun and centre) and the three flags.
  void CopySettings(const TKRTBAtmosphereFX& source);
  void Assign(const TPersistent* source) override;
  // Finds the sun of a loaded effect: the game object of that unique id in
  // the owner's space partition, else the one of that player and custom
  // name; none when the owner is no game object or nothing matches.
  void ResolveSun(int32_t uniqueId, const std::string& playerName, const std::string& customName);

  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The atmosphere drawn when it and its owner are visible, its alpha
  // scaled by the owner's (clamped to 0 .. 1).
  void RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  // The owner's matrix without the parts the flags leave out, then the
  // atmosphere's own.
  void GetRenderMatrix(TMat4f& out) override;

  // The settings by name (ASCII case ignored). "Sun" takes and answers a
  // script handle; "OptimalAtmosphere", "OptimalAtmosphere2" and
  // "ToggleBlendingMode" can only be set.
  ENGINE_PROPERTY_TABLE

  // The sun is stored only when it is a game object: by its unique id and
  // its player and custom names. "Sun" (a script handle) is read, never
  // written.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  bool Unscale = true;
  bool Unrotate = false;
  bool Unposition = false;

 private:
  // Slices from a script or a file: 0 or less is refused with a log line
  // instead of raising out of the call.
  void TakeSlices(int32_t value);
  std::unique_ptr<TKRTAtmosphere> atmosphere_;
};

}  // namespace engine
