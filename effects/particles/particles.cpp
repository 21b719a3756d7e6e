#include "effects/particles/particles.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "render/context/opengl.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTParticle, TKRTParticleList

void TKRTParticle::StoreToWriter(TVirtualWriter& writer) const {
  TPersistentObject::StoreToWriter(writer);
  writer.WriteIntValue(0);  // archive version
  writer.WriteIntValue(ID);
  writer.WriteRaw(&Position, 12);
  writer.WriteRaw(&Velocity, 12);
  writer.WriteFloatValue(SpawnTime);
}

void TKRTParticle::RestoreFromReader(TVirtualReader& reader) {
  TPersistentObject::RestoreFromReader(reader);
  if (const int32_t version = reader.ReadIntValue(); version != 0) RaiseUnknownArchiveVersion(version);
  ID = reader.ReadIntValue();
  reader.ReadRaw(&Position, 12);
  reader.ReadRaw(&Velocity, 12);
  SpawnTime = double(reader.ReadFloatValue());
  Rotation = 0;
  EffectScale = 1;
}

TKRTParticleList::TKRTParticleList(TKRTParticleFXManager* manager) : manager_(manager) { list_.GrowthDelta = 64; }

TKRTParticleList::~TKRTParticleList() { list_.FreeItems(); }

void TKRTParticleList::AddParticle(TKRTParticle* particle) {
  particle->Manager = manager_;
  list_.Add(particle);
}

void TKRTParticleList::FreeAt(int32_t index) {
  std::unique_ptr<TKRTParticle> particle(list_.GetAs<TKRTParticle>(index));
  list_.Put(index, nullptr);
  if (manager_ && particle) manager_->RecycleParticle(std::move(particle));
}

void TKRTParticleList::Clear() {
  list_.FreeItems();
  list_.Clear();
}

void TKRTParticleList::StoreToWriter(TVirtualWriter& writer) const {
  TPersistentObject::StoreToWriter(writer);
  writer.WriteIntValue(0);  // archive version
  list_.StoreToWriter(writer);
}

void TKRTParticleList::RestoreFromReader(TVirtualReader& reader) {
  TPersistentObject::RestoreFromReader(reader);
  if (const int32_t version = reader.ReadIntValue(); version != 0) RaiseUnknownArchiveVersion(version);
  // The stored list names the particle class; it must be known to be read.
  RegisterPersistentClass<TKRTParticle>();
  Clear();
  TPersistentObjectList read;
  try {
    read.RestoreFromReader(reader);
  } catch (...) {
    read.FreeItems();
    throw;
  }
  for (int32_t i = 0; i < read.Count(); ++i) {
    auto* particle = dynamic_cast<TKRTParticle*>(read.Get(i));
    if (particle)
      AddParticle(particle);
    else
      delete read.Get(i);  // a nil slot or an object of another class has no place here
  }
  read.Clear();
}

// ---------------------------------------------------------------------------
// TKRTParticleFXManager

TKRTParticleFXManager::TKRTParticleFXManager(TComponent* owner)
    : TXPFXManager(owner), particles_(std::make_unique<TKRTParticleList>(this)) {}

TKRTParticleFXManager::~TKRTParticleFXManager() {
  // The effects and the renderer let go first (the base does the same, but
  // by then the particles must already be gone from no list a renderer
  // still gathers).
  SetRenderer(nullptr);
  particles_.reset();
}

void TKRTParticleFXManager::RecycleParticle(std::unique_ptr<TKRTParticle> particle) {
  // Only particles of the class NewParticle makes come back as new ones.
  if (!particle || !particleType_) return;
  const TKRTParticle& back = *particle;
  if (typeid(back) == *particleType_) spares_.push_back(std::move(particle));
}

TKRTParticle* TKRTParticleFXManager::CreateParticle() {
  if (spares_.empty()) {
    // Spares come in batches of half the particles alive (16 at least), so
    // that a population that creeps up allocates rarely, not every frame.
    const int32_t batch = std::max(16, particles_->Count() / 2);
    spares_.reserve(size_t(particles_->Count() + batch));
    for (int32_t i = 0; i < batch; ++i) {
      spares_.push_back(NewParticle());
      const TKRTParticle& made = *spares_.back();
      particleType_ = &typeid(made);
    }
  }
  TKRTParticle* particle = spares_.back().release();
  spares_.pop_back();
  particle->Reset();
  particle->ID = nextID_++;
  if (Cadencer()) particle->SpawnTime = Cadencer()->CurrentTime;
  particles_->AddParticle(particle);
  if (OnCreateParticle) OnCreateParticle(this, particle);
  return particle;
}

void TKRTParticleFXManager::CopyParticles(const TKRTParticleList& source) {
  TMemoryStream stream;
  source.SaveToStream(stream);
  stream.SetPosition(0);
  particles_->LoadFromStream(stream);
}

TKRTParticleFXRenderer* TKRTParticleFXManager::ParticleRenderer() const {
  return dynamic_cast<TKRTParticleFXRenderer*>(Renderer());
}

namespace {

bool BlendsByFunction(TBlendingMode mode) { return mode == bmTransparency || mode == bmAdditive; }

void SetBlendFunction(TBlendingMode mode) {
  switch (mode) {
    case bmTransparency:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case bmAdditive:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case bmModulate:
      glBlendFunc(GL_DST_COLOR, GL_ZERO);
      break;
    default:
      break;
  }
}

bool Blends(TBlendingMode mode) { return BlendsByFunction(mode) || mode == bmModulate; }

// From the blending of mode `from` (in force) to that of mode `to`. A mode
// that blends switches blending off for one that does not, and back on the
// other way, so that a modulating batch under a renderer that does not
// blend leaves blending as it found it.
void SwitchBlending(TBlendingMode from, TBlendingMode to) {
  if (from == to) return;
  if (Blends(from)) {
    if (Blends(to))
      SetBlendFunction(to);
    else
      glDisable(GL_BLEND);
  } else if (Blends(to)) {
    SetBlendFunction(to);
    glEnable(GL_BLEND);
  }
}

}  // namespace

void TKRTParticleFXManager::ApplyBlending() const {
  TKRTParticleFXRenderer* renderer = ParticleRenderer();
  SwitchBlending(renderer ? renderer->BlendingMode : bmAdditive, BlendingMode);
}

void TKRTParticleFXManager::RestoreBlending() const {
  TKRTParticleFXRenderer* renderer = ParticleRenderer();
  SwitchBlending(BlendingMode, renderer ? renderer->BlendingMode : bmAdditive);
}

// ---------------------------------------------------------------------------
// TKRTParticleFXEffect

bool TKRTParticleFXEffect::AcceptsManager(const TXPFXManager& manager) const {
  return dynamic_cast<const TKRTParticleFXManager*>(&manager) != nullptr;
}

void TKRTParticleFXEffect::SaveItemData(TVirtualWriter& writer) const {
  TKRTObjectPostEffect::SaveItemData(writer);
  writer.WriteIntValue(2);  // version
  writer.WriteFloatValue(EffectScale);
}

void TKRTParticleFXEffect::LoadItemData(TVirtualReader& reader) {
  TKRTObjectPostEffect::LoadItemData(reader);
  reader.ReadIntValue();  // the version; every version reads alike
  EffectScale = float(reader.ReadFloatValue());
}

// ---------------------------------------------------------------------------
// TKRTParticleFXRenderer

int32_t SortedBucketCount(TPFXSortAccuracy accuracy) {
  switch (accuracy) {
    case TPFXSortAccuracy::saLow:
      return 0;
    case TPFXSortAccuracy::saOneTenth:
      return 12;
    case TPFXSortAccuracy::saOneThird:
      return 42;
    case TPFXSortAccuracy::saOneHalf:
      return 64;
    default:
      return 128;
  }
}

bool TKRTParticleFXRenderer::AcceptsManager(const TXPFXManager& manager) const {
  return dynamic_cast<const TKRTParticleFXManager*>(&manager) != nullptr;
}

void TKRTParticleFXRenderer::GatherAndSort(const TRenderContextInfo& ctx) {
  // The depth range the buckets cover, from one unit past the near plane.
  const float nearValue = ctx.NearValue;
  const float zNear = nearValue + 1;
  float zFar, scale;
  if (ZMaxDistance > 0) {
    zFar = ZMaxDistance + nearValue + 1;
    scale = 126 / ZMaxDistance;
  } else {
    zFar = ctx.Clipping.FarClippingDistance + 1;
    const float range = ctx.Clipping.FarClippingDistance - nearValue;
    scale = range > 0 ? 126 / range : 0;
  }
  const float offset = (scale > 0 ? 0.49999f / scale : 0) + nearValue + 1;
  const TVec3f eye = ctx.CameraPosition.xyz(), dir = ctx.CameraDirection.xyz();
  for (TXPFXManager* m : Managers()) {
    auto* manager = static_cast<TKRTParticleFXManager*>(m);
    const TKRTParticleList& list = manager->Particles();
    for (int32_t i = 0; i < list.Count(); ++i) {
      TKRTParticle* particle = list.Get(i);
      if (!particle) continue;
      const TVec3f p = particle->Position;
      float depth = (p.x - eye.x) * dir.x + (p.y - eye.y) * dir.y + (p.z - eye.z) * dir.z + 1;
      if (!ZCull && depth < zNear) depth = zNear;
      if (!manager->ZSort) depth = zNear;
      if (depth < zNear || depth > zFar) continue;
      const int index = std::clamp(int(std::trunc((depth - offset) * scale)), 0, kBuckets - 1);
      TBucket& bucket = buckets_[index];
      // The order list's room grows with the entries', so that a bucket
      // that fills past its fullest frame so far allocates only here, in
      // steps of 128, not at every doubling of its order list.
      if (bucket.Count == int32_t(bucket.Entries.size())) {
        bucket.Entries.resize(bucket.Entries.size() + 128);
        bucket.Order.reserve(bucket.Entries.size());
      }
      bucket.Entries[size_t(bucket.Count++)] = {particle, depth};
    }
  }
  const int sorted = BlendingMode == bmAdditive ? 0 : SortedBucketCount(ZSortAccuracy);
  for (int b = 0; b < kBuckets; ++b) {
    TBucket& bucket = buckets_[b];
    bucket.Order.clear();  // keeps its capacity
    for (int32_t i = 0; i < bucket.Count; ++i) bucket.Order.push_back(&bucket.Entries[size_t(i)]);
    if (bucket.Count > 1 && b < sorted)
      std::sort(bucket.Order.begin(), bucket.Order.end(),
                [](const TEntry* a, const TEntry* e) { return a->Depth < e->Depth; });
  }
}

void TKRTParticleFXRenderer::EmptyBuckets() {
  for (TBucket& bucket : buckets_) {
    bucket.Count = 0;
    bucket.Order.clear();
  }
}

void TKRTParticleFXRenderer::Paint(TRenderContextInfo& ctx) {
  TKRTParticleFXManager* current = nullptr;
  uint32_t capability = 0;
  for (int b = kBuckets - 1; b >= 0; --b) {
    const TBucket& bucket = buckets_[b];
    for (auto it = bucket.Order.rbegin(); it != bucket.Order.rend(); ++it) {
      TKRTParticle& particle = *(*it)->Particle;
      if (particle.Manager != current) {
        if (current) current->EndBatch(ctx);
        current = particle.Manager;
        const uint32_t wanted = current->TextureCapability();
        if (wanted != capability) {
          if (capability) glDisable(capability);
          if (wanted) glEnable(wanted);
          capability = wanted;
        }
        current->BeginBatch(ctx);
      }
      current->PaintParticle(ctx, particle);
    }
  }
  if (current) current->EndBatch(ctx);
}

void TKRTParticleFXRenderer::DrawGeometry(TRenderContextInfo& ctx) {
  if (ctx.NoColor) return;  // a pass without colour output
  GatherAndSort(ctx);

  const TMat4f view = Scene() && Scene()->CurrentBuffer ? Scene()->CurrentBuffer->ModelViewMatrix
                      : ctx.ModelViewMatrix             ? *ctx.ModelViewMatrix
                                                        : IdentityMat4f;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(view.data());
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  if (Blends(BlendingMode)) {
    SetBlendFunction(BlendingMode);
    glEnable(GL_BLEND);
  }
  glDepthFunc(GL_LEQUAL);
  GLboolean depthMask = GL_TRUE;
  if (!ZWrite) {
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glDepthMask(GL_FALSE);
  }
  if (!ZTest) glDisable(GL_DEPTH_TEST);

  // The managers are finished, the state restored and the buckets emptied
  // however the painting ends, so the next frame starts clean.
  drawnManagers_.assign(Managers().begin(), Managers().end());
  const std::vector<TXPFXManager*>& managers = drawnManagers_;
  auto finish = [&] {
    for (TXPFXManager* m : managers) static_cast<TKRTParticleFXManager*>(m)->FinishFrame(ctx);
  };
  auto restore = [&] {
    if (!ZWrite) glDepthMask(depthMask);
    glDepthFunc(GL_LESS);
    glPopAttrib();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    EmptyBuckets();
  };
  try {
    for (TXPFXManager* m : managers) static_cast<TKRTParticleFXManager*>(m)->PrepareFrame(ctx);
    Paint(ctx);
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // The first failure is the one reported.
    }
    restore();
    throw;
  }
  try {
    finish();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace engine
