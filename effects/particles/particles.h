// The particle family's base: particles in one flat list per manager, in
// world space; effects on scene objects feed them (the source effect), and
// one renderer gathers the particles of all its managers, drops them into
// depth buckets along the view, sorts the nearest buckets and asks each
// particle's manager to paint it, far to near.
//
// Sections:
//   TKRTParticle, TKRTParticleList      one particle; the owned list
//   TKRTParticleFXManager               the abstract manager (drawing hooks)
//   TKRTParticleFXEffect                the base effect (draws nothing)
//   TKRTParticleFXRenderer              the depth-sorted renderer
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "base/files/persistent.h"
#include "effects/core/fxfamily.h"
#include "render/materials/material.h"

namespace engine {

class TKRTParticleFXManager;
class TKRTParticleFXRenderer;

// ---------------------------------------------------------------------------
// TKRTParticle, TKRTParticleList

class TKRTParticle : public TPersistentObject {
 public:
  ENGINE_PERSISTENT_CLASS(TKRTParticle)
  // Version 0, ID, position and velocity (12 bytes each), spawn time.
  // Rotation and EffectScale are not stored.
  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

  int32_t ID = 0;                            // 0, 1, 2 ... per manager, never reused
  TKRTParticleFXManager* Manager = nullptr;  // whose list holds it; not owned
  TVec3f Position{};                         // world position
  TVec3f Velocity{};                         // world units per second
  float Rotation = 0;                        // degrees added to the life stage's angle
  double SpawnTime = 0;                      // clock seconds at birth
  float EffectScale = 1;                     // size factor

  // Back to a new particle's values (a particle taken from its manager's
  // spares).
  void Reset() {
    ID = 0;
    Manager = nullptr;
    Position = Velocity = TVec3f{};
    Rotation = 0;
    SpawnTime = 0;
    EffectScale = 1;
  }
};

// The particles of one manager in creation order; owns them.
class TKRTParticleList : public TPersistentObject {
 public:
  ENGINE_PERSISTENT_CLASS(TKRTParticleList)
  explicit TKRTParticleList(TKRTParticleFXManager* manager = nullptr);
  ~TKRTParticleList() override;

  TKRTParticleFXManager* Manager() const { return manager_; }
  int32_t Count() const { return list_.Count(); }
  TKRTParticle* Get(int32_t index) const { return list_.GetAs<TKRTParticle>(index); }
  // The particle's manager becomes the list's; appended (owned from now on).
  void AddParticle(TKRTParticle* particle);
  // Frees the particle at index (its manager keeps it as a spare) and
  // leaves a nil slot until Pack.
  void FreeAt(int32_t index);
  // Removes the nil slots, keeping the order.
  void Pack() { list_.Pack(); }
  // Frees every particle.
  void Clear();

  // Version 0, then the particles as an object list; every particle read
  // gets this list's manager.
  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 private:
  TKRTParticleFXManager* manager_;  // not owned
  TPersistentObjectList list_;      // owns its particles (freed here)
};

// ---------------------------------------------------------------------------
// TKRTParticleFXManager

using TPFXCreateParticleEvent = std::function<void(TKRTParticleFXManager* sender, TKRTParticle* particle)>;

class TKRTParticleFXManager : public TXPFXManager {
 public:
  ENGINE_CLASS(TKRTParticleFXManager)
  explicit TKRTParticleFXManager(TComponent* owner = nullptr);
  ~TKRTParticleFXManager() override;

  // The drawing hooks the renderer calls: the GL capability to enable while
  // this manager paints (0 for none), the batch around consecutive
  // particles of this manager, and the frame around the whole pass.
  virtual uint32_t TextureCapability() const = 0;
  virtual void BeginBatch(TRenderContextInfo& ctx) = 0;
  virtual void PaintParticle(TRenderContextInfo& ctx, TKRTParticle& particle) = 0;
  virtual void EndBatch(TRenderContextInfo& ctx) = 0;
  virtual void PrepareFrame(TRenderContextInfo& ctx) = 0;
  virtual void FinishFrame(TRenderContextInfo& ctx) = 0;
  // A new particle of the manager's particle class.
  virtual std::unique_ptr<TKRTParticle> NewParticle() const { return std::make_unique<TKRTParticle>(); }

  // A new particle (a spare when there is one): the next ID, the
  // cadencer's time as SpawnTime, appended, then OnCreateParticle.
  TKRTParticle* CreateParticle();
  // Keeps a particle that left the list for the next CreateParticle, so
  // that a steady stream of particles allocates nothing. Spares are made in
  // batches as well.
  void RecycleParticle(std::unique_ptr<TKRTParticle> particle);
  int32_t ParticleCount() const { return particles_->Count(); }
  TKRTParticleList& Particles() const { return *particles_; }
  // The list becomes a copy of source (new particles bound to this manager).
  void CopyParticles(const TKRTParticleList& source);
  int32_t NextID() const { return nextID_; }

  // The particle renderer this manager is registered with, or nullptr.
  TKRTParticleFXRenderer* ParticleRenderer() const;
  // Switch GL blending from the renderer's mode to the manager's for its
  // batch, and back.
  void ApplyBlending() const;
  void RestoreBlending() const;

  TPFXCreateParticleEvent OnCreateParticle;
  bool ZTest = true;   // False: no depth test while its particles are drawn
  bool ZSort = true;   // False: all its particles go into the nearest bucket
  bool NoFog = false;  // True: no fog while its particles are drawn
  TBlendingMode BlendingMode = bmAdditive;

 private:
  std::unique_ptr<TKRTParticleList> particles_;  // owned
  std::vector<std::unique_ptr<TKRTParticle>> spares_;
  const std::type_info* particleType_ = nullptr;  // what NewParticle makes
  int32_t nextID_ = 0;
};

// ---------------------------------------------------------------------------
// TKRTParticleFXEffect

class TKRTParticleFXEffect : public TXPFXEffect {
 public:
  ENGINE_COLLECTION_ITEM(TKRTParticleFXEffect, TXPFXEffect)
  explicit TKRTParticleFXEffect(TKRTCollection* collection) : TXPFXEffect(collection) {}
  TXPFXType FamilyType() const override { return TXPFXType::pfxPerlin; }
  // Any particle manager.
  bool AcceptsManager(const TXPFXManager& manager) const override;
  TKRTParticleFXManager* Manager() const { return static_cast<TKRTParticleFXManager*>(TXPFXEffect::Manager()); }

  // The object effect's data, version 2, EffectScale (no family head: the
  // concrete effects write it after this).
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;

  float EffectScale = 1;

 protected:
  // The renderer draws the particles; the effect draws nothing itself.
  bool DrawsAfterOwner() const override { return false; }
};

// ---------------------------------------------------------------------------
// TKRTParticleFXRenderer

enum class TPFXSortAccuracy : uint8_t { saLow, saOneTenth, saOneThird, saOneHalf, saHigh };
ENGINE_ENUM_NAMES(TPFXSortAccuracy, 5, "saLow", "saOneTenth", "saOneThird", "saOneHalf", "saHigh")
// The nearest buckets sorted exactly: 0, 12, 42, 64, 128.
int32_t SortedBucketCount(TPFXSortAccuracy accuracy);

class TKRTParticleFXRenderer : public TXPFXRenderer {
 public:
  ENGINE_SCENE_OBJECT(TKRTParticleFXRenderer)
  explicit TKRTParticleFXRenderer(TComponent* owner = nullptr) : TXPFXRenderer(owner) {}
  TXPFXType FamilyType() const override { return TXPFXType::pfxPerlin; }
  // Any particle manager.
  bool AcceptsManager(const TXPFXManager& manager) const override;

  // Buckets the particles of every manager by depth, sorts the nearest
  // buckets and paints far to near, switching managers by batches; the
  // managers are finished, the GL state restored and the buckets emptied
  // however the drawing ends.
  void DrawGeometry(TRenderContextInfo& ctx) override;

  static constexpr int kBuckets = 128;
  bool ZWrite = false;
  bool ZTest = true;
  bool ZCull = true;
  TPFXSortAccuracy ZSortAccuracy = TPFXSortAccuracy::saHigh;
  float ZMaxDistance = 0;
  TBlendingMode BlendingMode = bmAdditive;

  // Entries of a bucket as last gathered (for tests and benches: the order
  // the bucket is painted in is the reverse of Order).
  struct TEntry {
    TKRTParticle* Particle;
    float Depth;
  };
  struct TBucket {
    int32_t Count = 0;
    std::vector<TEntry> Entries;  // grows by 128, kept from frame to frame
    std::vector<TEntry*> Order;   // the drawing order (reversed)
  };
  // Gathering and sorting alone (steps of DrawGeometry without GL); the
  // buckets stay filled until EmptyBuckets.
  void GatherAndSort(const TRenderContextInfo& ctx);
  void EmptyBuckets();
  const TBucket& Bucket(int index) const { return buckets_[size_t(index)]; }

 private:
  void Paint(TRenderContextInfo& ctx);
  TBucket buckets_[kBuckets];
  std::vector<TXPFXManager*> drawnManagers_;  // the frame's copy, kept for its capacity
};

}  // namespace engine
