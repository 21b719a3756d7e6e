// The fire family: flames and explosion clouds of many small soft hexagons
// with a bright centre and a transparent rim, blended additively. The
// manager keeps its particles in one fixed buffer of plain records; each
// draw of a fire effect ages and moves them by the last frame time and
// emits new ones at the effect's owner, so two effects on one manager step
// its particles twice a frame and emit at both owners.
//
// Sections: TXFireParticle | TKRTFireFXManager | TKRTBFireFX |
// TKRTFireFXRenderer
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "effects/core/fxfamily.h"

namespace engine {

class TKRTFireFXManager;

// One particle; live particles are packed at the start of the buffer in no
// particular order.
struct TXFireParticle {
  TVector4f Position{};
  TVector4f Speed{};
  float AlphaFactor = 0;
  float RemainingLife = 0;  // seconds
  float TotalLife = 0;      // seconds
};

// ---------------------------------------------------------------------------
// TKRTFireFXRenderer

class TKRTFireFXRenderer : public TXPFXRenderer {
 public:
  ENGINE_SCENE_OBJECT(TKRTFireFXRenderer)
  using TXPFXRenderer::TXPFXRenderer;
  TXPFXType FamilyType() const override { return TXPFXType::pfxFire; }
};

// ---------------------------------------------------------------------------
// TKRTFireFXManager

class TKRTFireFXManager : public TXPFXManager {
 public:
  ENGINE_CLASS(TKRTFireFXManager)
  // A buffer of 256 records, none live.
  explicit TKRTFireFXManager(TComponent* owner = nullptr);
  TXPFXType PFXType() const override { return TXPFXType::pfxFire; }

  // Only keeps the frame's times; the particles move when effects draw.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // No live particles, the emission timer at 0, the buffer MaxParticles long.
  void ResetParticles();

  int32_t MaxParticles() const { return maxParticles_; }
  // A negative value stores 0; one above kMaxFireParticles is refused with
  // a log line. The live count is cut to the new maximum.
  void SetMaxParticles(int32_t value);
  const TVector4f& InnerColor() const { return innerColor_; }
  const TVector4f& OuterColor() const { return outerColor_; }
  // Copy the colour and empty the fire.
  void SetInnerColor(const TVector4f& value);
  void SetOuterColor(const TVector4f& value);

  // Ages and moves the live particles by dt, then (unless Disabled) emits
  // at the origin's absolute position: one particle per interval with
  // UseInterval, else the buffer filled up.
  void FireStep(TKRTBaseSceneObject* origin, float dt, float interval, float lifeLength, float alphaFactor);
  // count particles (a negative count: until the buffer is full) flying
  // from the origin in random directions at minimum .. maximum speed.
  void IsotropicExplosion(TKRTBaseSceneObject* origin, int32_t count, float minimum, float maximum, float lifeBoost);
  // The same in the plane of the two ring vectors.
  void RingExplosion(TKRTBaseSceneObject* origin, const TVector4f& ringX, const TVector4f& ringY, int32_t count,
                     float minimum, float maximum, float lifeBoost);

  std::span<const TXFireParticle> LiveParticles() const { return {particles_.data(), size_t(count_)}; }
  int32_t ParticleCount() const { return count_; }
  double DeltaTime() const { return deltaTime_; }
  double NewTime() const { return newTime_; }

  // Every setting, the colours through their setters (so the fire is
  // emptied), the cadencer, renderer and name too.
  void Assign(const TPersistent* source) override;
  // The keys of a manager section; a missing key takes the reader's own
  // default (UseInterval False, FireRadius 0 ...), not the current value.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  TVector4f FireDir{0, 0.5f, 0, 0};  // added to every particle's speed, per second
  TVector4f InitialDir{0, 1, 0, 0};  // speed of a new particle
  float ParticleSize = 1.0f;         // size of a particle's hexagon
  float FireDensity = 1.0f;          // opacity factor
  float FireEvaporation = 0.86f;     // hexagon height relative to its width
  float FireCrown = 0;               // radius of the ring particles are born on
  int32_t ParticleLife = 3;          // base lifetime, seconds
  float FireBurst = 0;               // runs (1 + |FireBurst|) times faster than real time
  float FireRadius = 1.0f;           // random start offset per axis
  bool Disabled = false;             // no new particles
  bool Paused = false;               // no step (particles still drawn)
  float ParticleInterval = 0.1f;     // seconds per new particle; <= 0: no step
  bool UseInterval = true;           // one particle per interval, else fill the buffer
  bool NoZWrite = true;              // no depth writes while drawing

 private:
  friend class TKRTBFireFX;  // draws the buffer in place, sorted by depth
  // A new particle at position with speed and the life given, when there is
  // room.
  bool Emit(const TVector4f& position, const TVector4f& speed, float life, float alphaFactor);
  static TVector4f OriginOf(TKRTBaseSceneObject* origin);

  std::vector<TXFireParticle> particles_;  // MaxParticles records
  int32_t maxParticles_ = 256;
  int32_t count_ = 0;
  float timer_ = 0;
  double deltaTime_ = 0, newTime_ = 0;
  TVector4f innerColor_{1, 1, 0, 1};
  TVector4f outerColor_{1, 0.5f, 0, 1};
};

// More fire particles than this in one manager come from a damaged file or
// a wrong script, not from a fire.
inline constexpr int32_t kMaxFireParticles = 65536;

// ---------------------------------------------------------------------------
// TKRTBFireFX

class TKRTBFireFX : public TXPFXEffect {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBFireFX, TXPFXEffect)
  explicit TKRTBFireFX(TKRTCollection* collection) : TXPFXEffect(collection) {}
  static std::string ItemTypeCaption() { return "FireFX"; }
  static std::string ItemTypeHint() { return "Fire FX"; }
  TXPFXType FamilyType() const override { return TXPFXType::pfxFire; }

  TKRTFireFXManager* Manager() const { return static_cast<TKRTFireFXManager*>(TXPFXEffect::Manager()); }

  // Steps the manager's particles (unless Paused or without interval) and
  // draws them in world space, sorted far to near, additively.
  void RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  // The owner's absolute matrix without the parts the flags ask to leave
  // out (the picture does not change: fire loads the view matrix itself).
  void GetRenderMatrix(TMat4f& out) override;

  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  bool Unscale = true;
  bool Unrotate = false;
  bool Unposition = false;
};

}  // namespace engine
