// The fountain family: a jet of camera-facing particles thrown out around a
// vertical axis from a scene object, rising and falling, optionally
// bouncing on a floor, fading from a start to an end colour and growing or
// shrinking while their life runs down. The whole simulation runs in the
// draw: every drawing of an effect emits, removes, moves and then draws its
// particles, one step per drawn frame, so particles freeze while their
// owner is hidden.
//
// Sections: TXFountainParticle | TKRTFountainFXRenderer |
// TKRTFountainFXManager | TKRTBFountainFX | ApplyFountainBlending
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "effects/core/fxfamily.h"
#include "effects/fountain/listsptr.h"
#include "effects/particles/sprites.h"
#include "render/materials/material.h"

namespace engine {

class TKRTBFountainFX;
class TKRTLibMaterial;
class TKRTMaterialLibrary;

// One particle.
struct TXFountainParticle {
  int32_t Number = 0;      // the emission counter at birth
  TVec3f Position{};       // world, or the owner's frame with Relative
  TVec3f Velocity{};       // horizontal step per frame (y is 0)
  float Speed = 0;         // vertical launch term, lessened by bounces
  double Time = 0;         // the particle's clock
  float Life = 1;          // runs down to 0
  float Angle = 0;         // launch direction, degrees
  int32_t Bounces = 0;     // 1 without Bounding, else bounces so far
  float Size = 0;          // edge of the particle's quad
  TVector4f Color{};       // current
  TVector4f StartColor{};  // at birth
  TVector4f EndColor{};    // at death
  float Mass = 0;          // added to the gravity
  float BounceLoss = 0;    // percent of the speed lost per bounce
  double TimeStep = 0;     // added to Time each frame
  float LifeStep = 0;      // taken from Life each frame
};

// ---------------------------------------------------------------------------
// TKRTFountainFXRenderer

class TKRTFountainFXRenderer : public TXPFXRenderer {
 public:
  ENGINE_SCENE_OBJECT(TKRTFountainFXRenderer)
  using TXPFXRenderer::TXPFXRenderer;
  TXPFXType FamilyType() const override { return TXPFXType::pfxFountain; }
};

// ---------------------------------------------------------------------------
// TKRTFountainFXManager

class TKRTFountainFXManager : public TXPFXManager {
 public:
  ENGINE_CLASS(TKRTFountainFXManager)
  using TXPFXManager::TXPFXManager;
  TXPFXType PFXType() const override { return TXPFXType::pfxFountain; }

  // Keeps the frame's times for the effects' next drawings.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  double DeltaTime() const { return deltaTime_; }
  double NewTime() const { return newTime_; }

  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  // Every registered effect resolves its material anew from the library.
  void SetMaterialLibrary(TKRTMaterialLibrary* library);
  // From a fountain manager: cadencer, renderer, name and library.
  void Assign(const TPersistent* source) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TKRTMaterialLibrary* materialLibrary_ = nullptr;  // not owned
  double deltaTime_ = 0, newTime_ = 0;
};

// More particles than this in one fountain come from a damaged file or a
// wrong script.
inline constexpr int32_t kMaxFountainParticles = 100000;

// ---------------------------------------------------------------------------
// TKRTBFountainFX

class TKRTBFountainFX : public TXPFXEffect {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBFountainFX, TXPFXEffect)
  explicit TKRTBFountainFX(TKRTCollection* collection) : TXPFXEffect(collection) {}
  ~TKRTBFountainFX() override;
  static std::string ItemTypeCaption() { return "FountainFX"; }
  static std::string ItemTypeHint() { return "Fountain FX"; }
  TXPFXType FamilyType() const override { return TXPFXType::pfxFountain; }
  TKRTFountainFXManager* Manager() const { return static_cast<TKRTFountainFXManager*>(TXPFXEffect::Manager()); }

  // The floor under a particle: the answer (starting from 0) plus Floor.
  // The effect collection connects it to the ground.
  using TCalcFloorEvent = std::function<void(TKRTBFountainFX& sender, const TXFountainParticle& particle, float& y)>;
  TCalcFloorEvent OnCalcFloor;
  float FloorAt(const TXFountainParticle& particle);

  // The particles, newest first.
  TListSPTR<TXFountainParticle>& Particles() { return particles_; }
  int32_t NbParticles() const { return particles_.Count(); }
  int32_t EmissionCounter() const { return emitted_; }
  // Frees every particle; the emission counter keeps counting.
  void ResetParticles() { particles_.Clear(); }

  int32_t MaxParticles() const { return maxParticles_; }
  // Above kMaxFountainParticles refused with a log line.
  void SetMaxParticles(int32_t value);
  const std::string& LibMaterialName() const { return libMaterialName_; }
  // Stores the name; the material is resolved again at the next drawing.
  void SetLibMaterialName(const std::string& name);

  // One step: EmitParticle AddPerTime times, RemoveDeadParticles
  // DelPerTime times, then the particles move. RenderEffect runs it before
  // it draws.
  void EmitParticle();
  void RemoveDeadParticles();
  void MoveParticles();
  void Step();

  // Every setting but the live count and the frame times, the material name
  // and the floor event.
  void CopySettings(const TKRTBFountainFX& source);
  void Assign(const TPersistent* source) override;

  // Nothing without manager, when not Actived or when the owner is hidden;
  // else the frame times, one step and the particles drawn (the GL state
  // is put back after).
  void RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  // The owner's absolute matrix with Relative, else the identity (world).
  void GetRenderMatrix(TMat4f& out) override;

  // The settings by name (ASCII case ignored); "Direction" and "Up" are
  // colours, "OnCalcFloor" False clears the floor event.
  ENGINE_PROPERTY_TABLE

  // Both end with an empty particle list.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  bool Actived = true;
  int32_t AddPerTime = 1;
  int32_t DelPerTime = 1;
  int32_t VelocityMax = 15, VelocityMin = 14;      // tenths of a unit
  int32_t AngleStartMax = 360, AngleStartMin = 0;  // degrees
  float Floor = 0;
  float PositionDispersion = 0;
  TVec3f PositionDispersionRange{1, 1, 1};
  TVec3f Offset{0, 0, 0};
  TVec3f ScaleFactor{1, 1, 1};
  TVector4f Direction{0, 0, 1, 0};
  TVector4f Up{0, 1, 0, 0};
  float FountainSizeMin = 0.2f, FountainSizeMax = 0.2f;
  int32_t ParticlesSizeMax = 40, ParticlesSizeMin = 20;  // tenths of a unit
  float BoundingFactorMax = 55, BoundingFactorMin = 55;  // percent
  float ParticleMassMin = 5, ParticleMassMax = 5;
  double TimesFactorMin = 0.005, TimesFactorMax = 0.005;
  float LifeFactorMin = 0.005f, LifeFactorMax = 0.005f;
  bool Bounding = false;
  bool Relative = false;
  TVector4f ColorStart{1, 1, 1, 1};
  TVector4f ColorEnd{1, 1, 1, 1};
  bool ZWrite = false;
  bool ZTest = true;
  TBlendingMode BlendingMode = bmAdditive;
  TSpritesPerTexture SpritesPerTexture = TSpritesPerTexture::sptOne;
  float Gravity = 9.81f;
  float StartScale = 1, StopScale = 1;
  float PowerScale = 0.5f, PowerColor = 0.5f;
  double NewTime = 0, DeltaTime = 0;  // the manager's, copied at each drawing

 private:
  void DrawParticles();
  // The Float settings by name (Doubles apart).

  TListSPTR<TXFountainParticle> particles_;
  int32_t maxParticles_ = 150;
  int32_t emitted_ = 0;
  std::string libMaterialName_;
  TKRTLibMaterial* material_ = nullptr;  // resolved from the manager's library
};

// The GL state of a blending mode for effects that draw themselves:
// blending, alpha test and their functions.
void ApplyFountainBlending(TBlendingMode mode);

}  // namespace engine
