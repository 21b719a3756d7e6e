// The tracer family: fading trails behind moving scene objects. Every step
// a trail records its object's position as a new point of a polyline; each
// point runs through the manager's chain of life presets (colour, width,
// texture tiling, wave) and dies after the last one. Trails are drawn as
// line strips, camera-facing ribbons or one camera-facing quad per point,
// optionally wavy, optionally laid on the ground, with faded ends.
//
// Unlike the other families the trail (TXTracerParticle) belongs to the
// manager, not to the effect: binding an effect to a manager makes the
// manager start a trail for it, and when the effect leaves (or goes) its
// trail stays with the manager and fades out before it frees itself.
//
// Sections:
//   TTracerFXRenderMode, TXTracerFXLifePreset, TXTracerFXPoint
//   TXTracerParticle     one trail: points, phase, texture offset
//   TXTracerFXManager    settings, presets, trails, the point pool
//   TXTracerFX           the effect on the object
//   TXTracerFXRenderer   draws every registered manager's trails
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "effects/core/fxfamily.h"
#include "render/materials/material.h"

namespace engine {

class TKRTMaterialLibrary;
class TXTracerFX;
class TXTracerFXManager;
class TXTracerFXRenderer;

// x and z of a point in, the ground height there out through y.
using TXRayCastFunction = std::function<void(float x, float z, float& y)>;

enum class TTracerFXRenderMode : uint8_t { tfxLineMode, tfxBillboardMode, tfxQuadMode };
ENGINE_ENUM_NAMES(TTracerFXRenderMode, 3, "tfxLineMode", "tfxBillboardMode", "tfxQuadMode")

// More points than this per trail come from a damaged file.
inline constexpr int32_t kMaxTracerPoints = 4096;
// Points a manager makes for its pool up front, so that its trails take
// points without allocating once running.
inline constexpr int32_t kTracerPoolPoints = 256;

// ---------------------------------------------------------------------------
// TXTracerFXLifePreset

// One stage of a point's life; a point's values run from its preset to the
// next by its age.
struct TXTracerFXLifePreset {
  TVector4f Color{1, 1, 1, 1};
  float LifeTime = 1.0f;  // seconds
  float MatTileLength = 1.0f;
  float TraceSize = 0.5f;
  float WaveLength = 0;
  float Amplitude = 0;
  float ScaleRotation = 0;
  float Rotation = 0;  // radians

  // Colour (0, 0, 0, 0), every other value 0.
  void Reset();
  // Colour scaled by one draw, then life time, tile length, trace size,
  // wave length and amplitude by one draw each; the rotations stay.
  void Randomize();
  // False without node; missing keys take the defaults above.
  bool LoadFromParser(const TKRTParserStruct* node);
  void SaveToParser(TKRTParserStruct* node) const;
};

// ---------------------------------------------------------------------------
// TXTracerFXPoint

struct TXTracerFXPoint {
  TVec3f Position{0, 0, 0};
  float Age = 0;  // 0 .. 1 within the current preset
  int32_t PresetIndex = 0;
  float Rotation = 0;
  TVec3f Direction{1, 0, 0};  // unit vector toward the next point
  float Length = 0;           // distance to the next point
  TVec3f DrawnPosition{0, 0, 0};
  TVector4f DrawnColor{0, 0, 0, 0};
};

// ---------------------------------------------------------------------------
// TXTracerParticle

class TXTracerParticle {
 public:
  // Made by the manager only (CreateParticle); 20 points, step 1, offset 0.
  explicit TXTracerParticle(TXTracerFXManager& manager);
  virtual ~TXTracerParticle();
  TXTracerParticle(const TXTracerParticle&) = delete;
  TXTracerParticle& operator=(const TXTracerParticle&) = delete;

  TXTracerFXManager& Manager() const { return manager_; }
  TXTracerFX* Effect() const { return effect_; }
  // The effect lets go of this trail and the trail of its effect.
  void Detach();

  // A point from the manager's pool at position with that age, appended;
  // the previous head learns its direction and length to it.
  void AddPoint(const TVec3f& position, float age);
  // One step of the trail; False when it has ended (detached and fewer than
  // two points, or no presets) and the manager should free it.
  virtual bool ProgressParticle(const TKRTProgressTimes& times);
  // Camera distance := distance from the centre to the camera.
  void UpdateCameraDistance(const TRenderContextInfo& ctx);
  virtual void DrawParticle(TRenderContextInfo& ctx, TXTracerFXRenderer& renderer);

  // Oldest first; the points belong to the manager's pool.
  const std::vector<TXTracerFXPoint*>& Points() const { return points_; }
  int32_t MaxPoints = 20;
  float MinStep = 1.0f;
  TVec3f Offset{0, 0, 0};
  float Phase = 0;          // wave phase, cycles
  float TextureOffset = 0;  // along the trail
  float CameraDistance = 0;
  TVec3f Centre{0, 0, 0};  // mean of the points
  float Frequency = 0;
  float ScrollSpeed = 0;
  TXTracerFXLifePreset Dispersion;  // this trail's random additions to the presets

 private:
  friend class TXTracerFXManager;
  friend class TXTracerFX;
  void ReleasePointAt(size_t index);

  TXTracerFXManager& manager_;
  TXTracerFX* effect_ = nullptr;  // not owned; nullptr once detached
  std::vector<TXTracerFXPoint*> points_;
};

// ---------------------------------------------------------------------------
// TXTracerFXManager

class TXTracerFXManager : public TXPFXManager {
 public:
  ENGINE_CLASS(TXTracerFXManager)
  // The pool starts with kTracerPoolPoints points.
  explicit TXTracerFXManager(TComponent* owner = nullptr);
  // Frees every trail and preset.
  ~TXTracerFXManager() override;
  TXPFXType PFXType() const override { return TXPFXType::pfxTracer; }

  // The manager's own material; its library material is "MaterialName".
  TKRTMaterial& Material() const { return *material_; }
  void SetMaterialLibrary(TKRTMaterialLibrary* library);

  TTracerFXRenderMode FXRenderMode = TTracerFXRenderMode::tfxLineMode;
  float MatScrollSpeed = 0;
  float LineWidth = 1.0f;
  float Frequency = 0;
  float MinStep = 1.0f;
  TVec3f Offset{0, 0, 0};
  bool RayCast = false;
  bool Repeatable = false;
  bool UseSorting = false;
  bool InternSorting = false;
  bool WriteZ = false;
  bool AutoDivide = false;
  float SmoothAlphaStartLength = 0;
  float SmoothAlphaEndLength = 0;
  TVector4f SmoothEndColor{0, 0, 0, 0};
  TVector4f SmoothStartColor{0, 0, 0, 0};
  float DispersionMatScrollSpeed = 0;
  float DispersionFrequency = 0;
  float DispersionLineWidth = 0;
  TVec3f DispersionOffset{0, 0, 0};
  float DispersionPhaseOffset = 0;
  float DispersionMatOffset = 0;
  TXTracerFXLifePreset DispersionPresset;  // all zero after construction
  // Lays drawn vertices on the ground with "RayCast"; the effect collection
  // (or whoever owns the world) installs it.
  TXRayCastFunction RayCastFunction;

  int32_t MaxPoints() const { return maxPoints_; }
  // Negative values store 0; values above kMaxTracerPoints are refused
  // with a log line.
  void SetMaxPoints(int32_t value);
  const TVec3f& UpVector() const { return upVector_; }
  // (0, 1, 0) for a nearly zero vector, else the vector normalised.
  void SetUpVector(const TVec3f& value);
  float UpVectorCameraFactor() const { return upVectorCameraFactor_; }
  // Clamped to 0 .. 1.
  void SetUpVectorCameraFactor(float value);

  // Presets are read by index modulo their count.
  int32_t PresetCount() const { return int32_t(presets_.size()); }
  TXTracerFXLifePreset& Preset(int32_t index) { return *presets_[size_t(index)]; }
  const TXTracerFXLifePreset& PresetMod(int32_t index) const;
  // A default preset at index, or appended when index is outside.
  TXTracerFXLifePreset* AddPreset(int32_t index);
  // Frees the presets and resets the dispersion preset.
  void ClearPresets();

  // Binds the effect here and (re)starts its trail from the settings.
  void AttachEffect(TXTracerFX* effect);
  // nullptr without effect; else a new trail for it, set up by InitParticle.
  TXTracerParticle* CreateParticle(TXTracerFX* effect);
  void InitParticle(TXTracerParticle& particle);
  // A trail of this manager's made elsewhere (a kind of its own), kept
  // like the others; itself.
  TXTracerParticle* AdoptParticle(std::unique_ptr<TXTracerParticle> particle);
  const std::vector<std::unique_ptr<TXTracerParticle>>& Particles() const { return particles_; }
  // Ends every trail at once.
  void FreeAllParticles();

  // The point pool.
  TXTracerFXPoint* NewPoint();
  void ReleasePoint(TXTracerFXPoint* point);
  void ReleasePoints(std::vector<TXTracerFXPoint*>& points);
  int32_t PooledPoints() const { return int32_t(pool_.size()); }

  const TKRTProgressTimes& LastTimes() const { return lastTimes_; }
  // Every trail from the last to the first; ended ones are freed.
  void ProgressFrame(const TKRTProgressTimes& times) override;

  // Every setting, the dispersion preset and the presets.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;
  // From another tracer manager: links, presets and settings (not the
  // dispersion preset, which is reset); the trails here end.
  void Assign(const TPersistent* source) override;

  // The renderer's setup for drawing this manager's trails (depth mask,
  // line state or the material; depth follows "WriteZ") and its undoing.
  void BeginDraw(TRenderContextInfo& ctx, bool& depth);
  void EndDraw(TRenderContextInfo& ctx);

 protected:
  void EffectAdded(TXPFXEffect* effect) override;
  void EffectRemoving(TXPFXEffect* effect) override;

 private:
  int32_t maxPoints_ = 20;
  TVec3f upVector_{0, 1, 0};
  float upVectorCameraFactor_ = 0;
  std::unique_ptr<TKRTMaterial> material_;                      // owned
  std::vector<std::unique_ptr<TXTracerFXLifePreset>> presets_;  // owned
  std::vector<std::unique_ptr<TXTracerParticle>> particles_;    // owned
  std::vector<std::unique_ptr<TXTracerFXPoint>> points_;        // every point made, owned
  std::vector<TXTracerFXPoint*> pool_;                          // the free ones among them
  TKRTProgressTimes lastTimes_;
  bool materialBound_ = false;

 public:
  // The quad mode's sorting scratch list.
  std::vector<TXTracerFXPoint*> SortScratch;
};

// ---------------------------------------------------------------------------
// TXTracerFX

class TXTracerFX : public TXPFXEffect {
 public:
  ENGINE_COLLECTION_ITEM(TXTracerFX, TXPFXEffect)
  explicit TXTracerFX(TKRTCollection* collection) : TXPFXEffect(collection) {}
  // Lets go of the manager; the trail fades on without it.
  ~TXTracerFX() override;
  static std::string ItemTypeCaption() { return "TracerFX"; }
  static std::string ItemTypeHint() { return "Tracer FX"; }
  TXPFXType FamilyType() const override { return TXPFXType::pfxTracer; }
  TXTracerFXManager* Manager() const { return static_cast<TXTracerFXManager*>(TXPFXEffect::Manager()); }
  // The trail; nullptr while unattached.
  TXTracerParticle* Particle() const { return particle_; }

 protected:
  // "Offset" (colour): the trail's offset, first three components; reading
  // it leaves the fourth as it is.
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override;
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;
  // Only the renderer draws trails.
  bool DrawsAfterOwner() const override { return false; }

 private:
  friend class TXTracerFXManager;
  friend class TXTracerParticle;
  TXTracerParticle* particle_ = nullptr;  // owned by the manager
};

// ---------------------------------------------------------------------------
// TXTracerFXRenderer

class TXTracerFXRenderer : public TXPFXRenderer {
 public:
  ENGINE_SCENE_OBJECT(TXTracerFXRenderer)
  using TXPFXRenderer::TXPFXRenderer;
  TXPFXType FamilyType() const override { return TXPFXType::pfxTracer; }
  // Trails are in world space: the view matrix alone. Managers from the
  // last to the first; those with UseSorting join one list drawn nearest
  // first after the others.
  void DrawGeometry(TRenderContextInfo& ctx) override;

  // The camera's axes at the last draw.
  TVec3f Right{1, 0, 0}, Up{0, 1, 0}, ViewAxis{0, 0, 1};

 private:
  std::vector<TXTracerParticle*> sorted_;
};

}  // namespace engine
