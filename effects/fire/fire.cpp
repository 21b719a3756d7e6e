/*
 * Simulates and draws fire as a pool of small glowing particles. Control starts at the effect's
 * draw: RenderEffect ages, moves and emits particles through the manager's FireStep, then sorts
 * the live ones by depth and draws each with one shared display list. The frame time comes from
 * the manager's ProgressFrame, which has to run before the draw for the particles to advance. The
 * two explosion methods add to the same buffer through Emit. All of this relies on the live
 * particles filling the first count_ records, with count_ at most maxParticles_.
 */
#include "effects/fire/fire.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/files/log.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/maths/rotations.h"
#include "base/maths/seededrandom.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// (2 Random - 1) x radius.
float Spread(float radius) { return (2 * CosmeticRandomFloat() - 1) * radius; }

// A zero vector comes back unchanged, which avoids a division by zero; in an explosion it gives a
// particle without speed.
TVec3f NormalizedOrZero(const TVec3f& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0 ? TVec3f{v.x / length, v.y / length, v.z / length} : v;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKRTFireFXManager

TKRTFireFXManager::TKRTFireFXManager(TComponent* owner) : TXPFXManager(owner) { ResetParticles(); }

// Until the first call the frame time is 0, so a draw ages nothing, though it can still fill the
// buffer when UseInterval is off.
void TKRTFireFXManager::ProgressFrame(const TKRTProgressTimes& times) {
  deltaTime_ = times.DeltaTime;
  newTime_ = times.NewTime;
}

void TKRTFireFXManager::ResetParticles() {
  count_ = 0;
  timer_ = 0;
  // Gives the buffer its full length as well as blank records; Emit indexes it without growing it.
  particles_.assign(size_t(maxParticles_), TXFireParticle{});
}

void TKRTFireFXManager::SetMaxParticles(int32_t value) {
  // The check comes before anything changes, so a refused value leaves both the buffer and the
  // live particles as they were.
  if (value > kMaxFireParticles) {
    LogError("Fire manager \"" + ManagerName + "\": MaxParticles " + std::to_string(value) + " is above " +
             std::to_string(kMaxFireParticles) + ", kept at " + std::to_string(maxParticles_));
    return;
  }
  value = std::max(value, 0);
  if (value == maxParticles_) return;
  maxParticles_ = value;
  particles_.resize(size_t(value));
  // Live particles are packed at the front, so shrinking drops those at the end: with 200 live and
  // a new maximum of 100, the first 100 go on burning.
  count_ = std::min(count_, value);
}

void TKRTFireFXManager::SetInnerColor(const TVector4f& value) {
  innerColor_ = value;
  ResetParticles();
}

void TKRTFireFXManager::SetOuterColor(const TVector4f& value) {
  outerColor_ = value;
  ResetParticles();
}

// Without an origin, particles start at the world's zero point; w is 1 because this is a position.
TVector4f TKRTFireFXManager::OriginOf(TKRTBaseSceneObject* origin) {
  return origin ? origin->AbsolutePosition() : TVector4f{0, 0, 0, 1};
}

// Appends at the end of the live range, which keeps it packed. Each field of the record is
// overwritten, so nothing of a dead particle that used it before shows through.
bool TKRTFireFXManager::Emit(const TVector4f& position, const TVector4f& speed, float life, float alphaFactor) {
  if (count_ >= maxParticles_) return false;
  TXFireParticle& p = particles_[size_t(count_++)];
  p.Position = position;
  p.Speed = speed;
  p.RemainingLife = p.TotalLife = life;
  p.AlphaFactor = alphaFactor;
  return true;
}

// Particles already alive are stepped even when Disabled, so a fire that is switched off burns out
// instead of vanishing. lifeLength and alphaFactor affect only particles born in this call.
void TKRTFireFXManager::FireStep(TKRTBaseSceneObject* origin, float dt, float interval, float lifeLength,
                                 float alphaFactor) {
  // Ageing and motion; a dead particle takes the last live one's place,
  // which is examined next.
  for (int32_t i = 0; i < count_;) {
    TXFireParticle& p = particles_[size_t(i)];
    p.RemainingLife -= dt;
    if (p.RemainingLife <= 0) {
      // When the dead particle is itself the last one, it is copied onto itself and the shorter
      // count ends the loop.
      p = particles_[size_t(--count_)];
      continue;
    }
    // The speed changes first and the move uses the new speed: with speed 1, FireDir 0.5 and dt
    // 0.1, the speed becomes 1.05 and the particle moves 0.105.
    Vec4fAddScaledInPlace(p.Speed, FireDir, dt);
    Vec4fAddScaledInPlace(p.Position, p.Speed, dt);
    ++i;
  }
  // Leaves before the timer is touched, so the timer stands still while Disabled; an interval of 0
  // must not reach the division below.
  if (Disabled || interval <= 0) return;
  const TVector4f base = OriginOf(origin);
  // The timer counts intervals, not seconds. With interval 0.1 and dt 0.04 it goes 0.4, 0.8, 1.2;
  // the third step emits and carries 0.2 over. A single step of 2.5 intervals emits one particle
  // and carries 0.5.
  timer_ += dt / interval;
  if (UseInterval && timer_ <= 1) return;
  const float next = timer_ - std::floor(timer_);
  while (count_ < maxParticles_) {
    TVec3f p;
    p.x = Spread(FireRadius);
    p.y = Spread(FireRadius);
    p.z = Spread(FireRadius) + FireCrown;
    // Turning the offset by a random angle about Y spreads the births over a ring. With FireRadius
    // 0 and FireCrown 2, each particle starts exactly 2 units from the owner in the XZ plane.
    Vec3fRotateYInPlace(p, 2 * std::numbers::pi_v<float> * CosmeticRandomFloat());
    // Between half and all of lifeLength, so particles born together do not die together: 3
    // seconds gives 1.5 to 3.
    const float life = (0.5f * CosmeticRandomFloat() + 0.5f) * lifeLength;
    Emit(Vec4fAdd(base, Vec4fFromVec3f(p, 0)), InitialDir, life, alphaFactor);
    if (UseInterval) break;
  }
  timer_ = next;
}

// Works at once and looks at neither Disabled nor Paused. It stops early when the buffer is full,
// so fewer than count particles may appear.
void TKRTFireFXManager::IsotropicExplosion(TKRTBaseSceneObject* origin, int32_t count, float minimum, float maximum,
                                           float lifeBoost) {
  const TVector4f base = OriginOf(origin);
  for (int32_t made = 0; count_ < maxParticles_ && (count < 0 || made < count); ++made) {
    TVec3f dir{CosmeticRandomFloat() - 0.5f, CosmeticRandomFloat() - 0.5f, CosmeticRandomFloat() - 0.5f};
    // Normalising first makes the speed depend on the limits alone: minimum 2, maximum 5 and a
    // random 0.5 give 3.5.
    dir = Vec3fScale(NormalizedOrZero(dir), minimum + CosmeticRandomFloat() * (maximum - minimum));
    TVector4f position = base;
    position.x += Spread(FireRadius);
    position.y += Spread(FireRadius);
    position.z += Spread(FireRadius);
    // lifeBoost also brightens the particle, because drawing divides the remaining life by
    // ParticleLife squared: with ParticleLife 3 and lifeBoost 2, a life of 6 starts at 6/9 of
    // FireDensity instead of 3/9.
    const float life = (0.5f * CosmeticRandomFloat() + 0.5f) * float(ParticleLife) * lifeBoost;
    // Only FireDensity sets the opacity here; the owner's alpha is mixed in only for particles
    // born in RenderEffect's step.
    Emit(position, Vec4fFromVec3f(dir, 0), life, FireDensity);
  }
}

// Directions are random mixes of the two ring vectors. Speeds stay within minimum .. maximum when
// those are perpendicular and of length 1; longer or slanted ones stretch the ring.
void TKRTFireFXManager::RingExplosion(TKRTBaseSceneObject* origin, const TVector4f& ringX, const TVector4f& ringY,
                                      int32_t count, float minimum, float maximum, float lifeBoost) {
  const TVector4f base = OriginOf(origin);
  for (int32_t made = 0; count_ < maxParticles_ && (count < 0 || made < count); ++made) {
    const float a = CosmeticRandomFloat() - 0.5f, b = CosmeticRandomFloat() - 0.5f;
    const float length = std::sqrt(a * a + b * b);
    // For a 0.3 and b 0.4 the length is 0.5 and f is 2, giving 0.6 ringX + 0.8 ringY. If both are
    // 0, f is 0 and the particle gets no speed.
    const float f = length > 0 ? 1 / length : 0;
    TVector4f dir = Vec4fAdd(Vec4fScale(ringX, a * f), Vec4fScale(ringY, b * f));
    dir = Vec4fScale(dir, minimum + CosmeticRandomFloat() * (maximum - minimum));
    // A ring vector's w must not get into the speed, or each step would change the w of the
    // position.
    dir.w = 0;
    TVector4f position = base;
    position.x += Spread(FireRadius);
    position.y += Spread(FireRadius);
    position.z += Spread(FireRadius);
    const float life = (0.5f * CosmeticRandomFloat() + 0.5f) * float(ParticleLife) * lifeBoost;
    Emit(position, dir, life, FireDensity);
  }
}

// Copies settings only: the live particles, the emission timer and the frame times of the source
// stay behind.
void TKRTFireFXManager::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TKRTFireFXManager*>(source);
  if (!other) {
    TXPFXManager::Assign(source);
    return;
  }
  FireDir = other->FireDir;
  InitialDir = other->InitialDir;
  SetCadencer(other->Cadencer());
  SetMaxParticles(other->maxParticles_);
  ParticleSize = other->ParticleSize;
  SetInnerColor(other->innerColor_);
  SetOuterColor(other->outerColor_);
  FireDensity = other->FireDensity;
  FireEvaporation = other->FireEvaporation;
  FireCrown = other->FireCrown;
  ParticleLife = other->ParticleLife;
  FireBurst = other->FireBurst;
  FireRadius = other->FireRadius;
  Disabled = other->Disabled;
  Paused = other->Paused;
  ParticleInterval = other->ParticleInterval;
  UseInterval = other->UseInterval;
  NoZWrite = other->NoZWrite;
  SetRenderer(other->Renderer());
  ManagerName = other->ManagerName;
}

bool TKRTFireFXManager::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!node) return false;
  // The defaults written here differ from those of a new manager: a section without FireDir gives
  // an upward pull of 1, where a fresh manager has 0.5.
  node->ReadVector("FireDir", {0, 1, 0, 0}, FireDir, 3);
  node->ReadVector("InitialDir", {0, 1, 0, 0}, InitialDir, 3);
  SetMaxParticles(node->ReadInteger("MaxParticles", 256));
  ParticleSize = node->ReadSingle("ParticleSize", 1.0f);
  // The colours are stored directly, not through their setters, so loading does not empty the
  // fire.
  node->ReadColor("InnerColor", {0, 0, 0, 0}, innerColor_);
  node->ReadColor("OuterColor", {0, 0, 0, 0}, outerColor_);
  FireDensity = node->ReadSingle("FireDensity", 1.0f);
  FireEvaporation = node->ReadSingle("FireEvaporation", 0.86f);
  FireCrown = node->ReadSingle("FireCrown", 0);
  ParticleLife = node->ReadInteger("ParticleLife", 3);
  FireBurst = node->ReadSingle("FireBurst", 0);
  FireRadius = node->ReadSingle("FireRadius", 0);
  Disabled = node->ReadBoolean("Disabled", false);
  Paused = node->ReadBoolean("Paused", false);
  ParticleInterval = node->ReadSingle("ParticleInterval", 0.1f);
  UseInterval = node->ReadBoolean("UseInterval", false);
  NoZWrite = node->ReadBoolean("NoZWrite", false);
  return true;
}

// Writes the same keys that loading reads, whatever their values, since a key left out would come
// back as the reader's default. The manager's name, cadencer and renderer are not written here.
bool TKRTFireFXManager::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!node) return false;
  node->WriteVector("FireDir", FireDir, 3);
  node->WriteVector("InitialDir", InitialDir, 3);
  node->WriteInteger("MaxParticles", maxParticles_);
  node->WriteSingle("ParticleSize", ParticleSize);
  node->WriteColor("InnerColor", innerColor_);
  node->WriteColor("OuterColor", outerColor_);
  node->WriteSingle("FireDensity", FireDensity);
  node->WriteSingle("FireEvaporation", FireEvaporation);
  node->WriteSingle("FireCrown", FireCrown);
  node->WriteInteger("ParticleLife", ParticleLife);
  node->WriteSingle("FireBurst", FireBurst);
  node->WriteSingle("FireRadius", FireRadius);
  node->WriteBoolean("Disabled", Disabled);
  node->WriteBoolean("Paused", Paused);
  node->WriteSingle("ParticleInterval", ParticleInterval);
  node->WriteBoolean("UseInterval", UseInterval);
  node->WriteBoolean("NoZWrite", NoZWrite);
  return true;
}

// ---------------------------------------------------------------------------
// TKRTBFireFX

namespace {

// The view matrix of the scene the owner is drawn in: particles are in
// world space.
TMat4f FireViewMatrix(TKRTBaseSceneObject& owner, TKRTSceneBuffer* buffer, const TRenderContextInfo& ctx) {
  // The scene's current buffer wins over the one passed in; the context's matrix serves only when
  // neither is there, and identity when that is missing too.
  if (owner.Scene() && owner.Scene()->CurrentBuffer) return owner.Scene()->CurrentBuffer->ModelViewMatrix;
  if (buffer) return buffer->ModelViewMatrix;
  return ctx.ModelViewMatrix ? *ctx.ModelViewMatrix : IdentityMat4f;
}

// Deletes the particle shape's display list however the drawing ends.
struct TFireShapeList {
  // Needs a current GL context both when made and when destroyed. It must not be copied, as each
  // copy would delete the same list.
  GLuint list = glGenLists(1);
  ~TFireShapeList() { glDeleteLists(list, 1); }
};

}  // namespace

// Simulation happens inside the draw, so a fire whose owner is hidden stands still until it is
// visible again.
void TKRTBFireFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  TKRTFireFXManager* manager = Manager();
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!manager || !owner || !owner->GetEffectiveVisibility()) return;
  if (!manager->Paused && manager->ParticleInterval > 0) {
    // The sign of FireBurst has no effect: 0.5 or -0.5 turns a frame of 0.02 seconds into a step
    // of 0.03.
    const float dt = float((1 + std::fabs(manager->FireBurst)) * manager->DeltaTime());
    manager->FireStep(owner, dt, manager->ParticleInterval, float(manager->ParticleLife),
                      std::clamp(GetOwnerAlpha(), 0.0f, 1.0f) * manager->FireDensity);
  }
  // Covers the state changed below but not the matrix stack, which is why the matrix has its own
  // push and pop.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const TMat4f view = FireViewMatrix(*owner, buffer, ctx);
  // Replaces the current matrix instead of multiplying it: the positions are in world space
  // already, and the owner's matrix would move them twice.
  glLoadMatrixf(view.data());
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_BLEND);
  glDepthFunc(GL_LEQUAL);
  if (manager->NoZWrite) glDepthMask(GL_FALSE);
  // One particle alone is not drawn; a life of 0 would make every alpha
  // 0 / 0, so such particles are not drawn either.
  const float life = float(manager->ParticleLife);
  if (manager->count_ > 1 && life > 0) {
    const TVector4f dir = ctx.CameraDirection;
    auto depth = [&dir](const TXFireParticle& p) {
      return dir.x * p.Position.x + dir.y * p.Position.y + dir.z * p.Position.z + dir.w * p.Position.w;
    };
    // Sorts nearest first along the camera direction, and the drawing loop runs backwards to start
    // with the farthest. Reordering the buffer itself is allowed, as nothing refers to a particle
    // by its index between draws.
    std::sort(manager->particles_.begin(), manager->particles_.begin() + manager->count_,
              [&](const TXFireParticle& a, const TXFireParticle& b) { return depth(a) < depth(b); });
    const float size = manager->ParticleSize, e = manager->FireEvaporation;
    // The first two rows of the view rotation are the camera's right and up in world space, so
    // each hexagon faces the viewer.
    const TVec3f right{view[0].x * size, view[1].x * size, view[2].x * size};
    const TVec3f up{view[0].y * size, view[1].y * size, view[2].y * size};
    auto vertex = [&](float r, float u) {
      glVertex3f(right.x * r + up.x * u, right.y * r + up.y * u, right.z * r + up.z * u);
    };
    TFireShapeList shape;
    glNewList(shape.list, GL_COMPILE);
    glBegin(GL_TRIANGLE_FAN);
    // The centre gets no colour inside the list, so it takes the one current at glCallList. The
    // list then leaves the rim colour current, and the loop must set the inner colour before each
    // call.
    glVertex3f(0, 0, 0);
    const TVector4f& outer = manager->OuterColor();
    glColor4f(outer.x, outer.y, outer.z, 0);
    vertex(-1, 0);
    // Corners lie at widths 1 and 0.5; a FireEvaporation of 0.86, about the sine of 60 degrees,
    // makes the hexagon nearly regular.
    vertex(-0.5f, e);
    vertex(0.5f, e);
    vertex(1, 0);
    vertex(0.5f, -e);
    vertex(-0.5f, -e);
    // Repeats the first corner to close the fan.
    vertex(-1, 0);
    glEnd();
    glEndList();
    glPushMatrix();
    const TVector4f& inner = manager->InnerColor();
    TVector4f last{0, 0, 0, 0};
    for (int32_t i = manager->count_ - 1; i >= 0; --i) {
      const TXFireParticle& p = manager->particles_[size_t(i)];
      // Moves by the difference from the previous particle, so a single matrix push serves the
      // whole loop: from x 1 to x 3 it shifts by 2.
      glTranslatef(p.Position.x - last.x, p.Position.y - last.y, p.Position.z - last.z);
      last = p.Position;
      // With ParticleLife 3 and factor 1, a particle with 3 seconds left has alpha 3/9, one with
      // 1.5 left 1.5/9, falling to 0 at its death.
      glColor4f(inner.x, inner.y, inner.z, p.AlphaFactor * p.RemainingLife / (life * life));
      glCallList(shape.list);
    }
    glPopMatrix();
  }
  if (manager->NoZWrite) glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glPopMatrix();
  glPopAttrib();
}

void TKRTBFireFX::GetRenderMatrix(TMat4f& out) { GetOwnerMatrixWithout(Unscale, Unrotate, Unposition, out); }

// Whatever the source is, the base class gets it too; only another fire effect also hands over its
// manager and the three flags.
void TKRTBFireFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBFireFX*>(source)) {
    SetManager(other->Manager());
    Unscale = other->Unscale;
    Unrotate = other->Unrotate;
    Unposition = other->Unposition;
  }
  TXPFXEffect::Assign(source);
}

// The stream holds no names, so the base data comes first and the flags follow in exactly the
// order LoadItemData reads them.
void TKRTBFireFX::SaveItemData(TVirtualWriter& writer) const {
  TXPFXEffect::SaveItemData(writer);
  writer.WriteBoolValue(Unscale);
  writer.WriteBoolValue(Unrotate);
  writer.WriteBoolValue(Unposition);
}

void TKRTBFireFX::LoadItemData(TVirtualReader& reader) {
  TXPFXEffect::LoadItemData(reader);
  Unscale = reader.ReadBoolValue();
  Unrotate = reader.ReadBoolValue();
  Unposition = reader.ReadBoolValue();
}

// Here a missing key keeps the current flag, unlike in the manager's section, and a refusal by the
// base leaves all three untouched.
bool TKRTBFireFX::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPFXEffect::LoadFromParserStruct(node)) return false;
  Unscale = node->ReadBoolean("Unscale", Unscale);
  Unrotate = node->ReadBoolean("Unrotate", Unrotate);
  Unposition = node->ReadBoolean("Unposition", Unposition);
  return true;
}

bool TKRTBFireFX::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TXPFXEffect::SaveToParserStruct(node)) return false;
  node->WriteBoolean("Unscale", Unscale);
  node->WriteBoolean("Unrotate", Unrotate);
  node->WriteBoolean("Unposition", Unposition);
  return true;
}

}  // namespace engine
