/*
 * Simulates and draws fountains whose particles belong to each effect, while the manager supplies
 * the frame times and the material library. Each draw runs one Step, which emits, removes and then
 * moves particles, and afterwards draws them as quads facing the viewer. Motion is counted in
 * steps, not seconds. Relative decides the space of the positions, so EmitParticle and
 * GetRenderMatrix must agree on it. The material is looked up by name at draw time and cached
 * until the name or the library is set again. Settings travel through typed properties, a binary
 * stream or a parser tree.
 */
#include "effects/fountain/fountain.h"

#include <algorithm>
#include <cmath>

#include "base/files/log.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/maths/seededrandom.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"

namespace engine {

namespace {

// R: uniform in [0, 1).
// Random(n): uniform in 0 .. n - 1; 0 for an empty range, and for a range
// given with its maximum below its minimum.
int32_t RandomInt(int32_t n) { return n > 0 ? CosmeticRandomInt(n) : 0; }

// A t of 0 gives a and 1 gives b; t is not limited here, so callers must keep it in range.
TVector4f Lerp4(const TVector4f& a, const TVector4f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// How far a particle is through its life, shaped by an exponent.
float LifeCurve(float life, float power) { return std::pow(std::clamp(1 - life, 0.0f, 1.0f), power); }

}  // namespace

// Changes GL state and restores nothing, so the caller has to bracket it, as RenderEffect does
// with glPushAttrib. A mode outside the listed ones changes nothing.
void ApplyFountainBlending(TBlendingMode mode) {
  switch (mode) {
    case bmOpaque:
      glDisable(GL_BLEND);
      glDisable(GL_ALPHA_TEST);
      break;
    case bmTransparency:
      glEnable(GL_BLEND);
      // The alpha test is switched on without setting its function, so the comparison already
      // current in GL applies; the same holds for the additive and modulate modes.
      glEnable(GL_ALPHA_TEST);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case bmAdditive:
      glEnable(GL_BLEND);
      glEnable(GL_ALPHA_TEST);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case bmAlphaTest50:
    case bmAlphaTest100:
      glDisable(GL_BLEND);
      glEnable(GL_ALPHA_TEST);
      // At 50, pixels with alpha 0.5 or more are drawn in full; at 100, only those with alpha 1.
      // Blending is off, so there is nothing in between.
      glAlphaFunc(GL_GEQUAL, mode == bmAlphaTest50 ? 0.5f : 1.0f);
      break;
    case bmModulate:
      glEnable(GL_BLEND);
      glEnable(GL_ALPHA_TEST);
      // Multiplies the picture by the particle's colour: white leaves it as it is, black blackens
      // it.
      glBlendFunc(GL_DST_COLOR, GL_ZERO);
      break;
  }
}

// ---------------------------------------------------------------------------
// TKRTFountainFXManager

void TKRTFountainFXManager::ProgressFrame(const TKRTProgressTimes& times) {
  // Effects copy both times at their next draw; they do not drive the motion.
  deltaTime_ = times.DeltaTime;
  newTime_ = times.NewTime;
}

void TKRTFountainFXManager::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  if (library != materialLibrary_) {
    // The notifications must follow the pointer: the old library stops reporting to this manager
    // and the new one starts, so that Notification hears of its removal.
    if (materialLibrary_) RemoveFreeNotification(materialLibrary_);
    materialLibrary_ = library;
    if (materialLibrary_) FreeNotification(materialLibrary_);
  }
  // Setting a name again, even the same one, clears the effect's cached material. This also runs
  // when the library is unchanged, so no effect keeps a pointer from before the call.
  for (TXPFXEffect* effect : Effects())
    if (auto* fountain = dynamic_cast<TKRTBFountainFX*>(effect))
      fountain->SetLibMaterialName(fountain->LibMaterialName());
}

// A manager holds few settings of its own; those of the particles are in the effects and are not
// copied here.
void TKRTFountainFXManager::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTFountainFXManager*>(source)) {
    SetCadencer(other->Cadencer());
    SetRenderer(other->Renderer());
    ManagerName = other->ManagerName;
    SetMaterialLibrary(other->MaterialLibrary());
    return;
  }
  TXPFXManager::Assign(source);
}

void TKRTFountainFXManager::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component && component == materialLibrary_) {
    // Clearing the pointer first makes the call below see no change, so it does not touch the
    // library being removed and only makes the effects forget their cached materials.
    materialLibrary_ = nullptr;
    SetMaterialLibrary(nullptr);
  }
  TXPFXManager::Notification(component, operation);
}

// ---------------------------------------------------------------------------
// TKRTBFountainFX

TKRTBFountainFX::~TKRTBFountainFX() {
  // Runs before the base destructor, so the effect gives up its particles and its manager while it
  // is still a complete fountain.
  particles_.Clear();
  SetManager(nullptr);
}

// The event's height is added to Floor, not used in its place: Floor -1 and an answer of 3 give 2.
// An event that leaves y alone gives plain Floor. MoveParticles calls this for each particle while
// walking the list.
float TKRTBFountainFX::FloorAt(const TXFountainParticle& particle) {
  if (!OnCalcFloor) return Floor;
  float y = 0;
  OnCalcFloor(*this, particle, y);
  return y + Floor;
}

void TKRTBFountainFX::SetMaxParticles(int32_t value) {
  if (value > kMaxFountainParticles) {
    LogError("Fountain effect \"" + Name() + "\": MaxParticles " + std::to_string(value) + " is above " +
             std::to_string(kMaxFountainParticles) + ", kept at " + std::to_string(maxParticles_));
    return;
  }
  // Existing particles are not cut: after lowering the limit, emission just waits until enough
  // have died. A negative value is stored as it is and stops emission altogether.
  maxParticles_ = value;
}

// Only drops the cached pointer; the next draw looks the new name up in the manager's library.
void TKRTBFountainFX::SetLibMaterialName(const std::string& name) {
  libMaterialName_ = name;
  material_ = nullptr;
}

// Draws every property of the particle at random between its limits once, at birth; later steps
// only read them, apart from the speed, which bounces reduce.
void TKRTBFountainFX::EmitParticle() {
  if (!Actived || particles_.Count() >= maxParticles_) return;
  TXFountainParticle p;
  // Set before FloorAt is first called, so a floor event can tell particles apart by number.
  p.Number = emitted_;
  // Relative positions are in the owner's space and are turned into the world by GetRenderMatrix;
  // the others take the owner's world position now and do not follow it later.
  if (Relative) {
    p.Position = {Offset.x, 0, Offset.z};
    // x and z must be in place first, as the floor event may depend on them.
    p.Position.y = FloorAt(p) + Offset.y;
  } else {
    TKRTBaseSceneObject* owner = GetOrigin();
    const TVec3f base = owner ? owner->AbsolutePosition().xyz() : TVec3f{0, 0, 0};
    p.Position = {base.x + Offset.x, base.y + Offset.y, base.z + Offset.z};
  }
  // The random part runs from -1 to 1 after doubling, so a range of 1 with a dispersion of 0.5
  // shifts the start by up to 0.5 either way.
  p.Position.x += (CosmeticRandomFloat() - 0.5f) * PositionDispersionRange.x * PositionDispersion * 2;
  p.Position.y += (CosmeticRandomFloat() - 0.5f) * PositionDispersionRange.y * PositionDispersion * 2;
  p.Position.z += (CosmeticRandomFloat() - 0.5f) * PositionDispersionRange.z * PositionDispersion * 2;
  // Asked again because the dispersion has moved the particle, perhaps over a different floor.
  // Starting below it would count as a bounce in the first move.
  const float floor = FloorAt(p);
  if (p.Position.y < floor) p.Position.y = floor;
  // Whole degrees with the maximum left out: 0 and 360 give 0 to 359. Equal or reversed limits
  // give AngleStartMin.
  p.Angle = float(RandomInt(AngleStartMax - AngleStartMin) + AngleStartMin);
  // The settings are in tenths: limits 5 and 10 give speeds from 0.5 to 0.9.
  p.Speed = float(RandomInt(VelocityMax - VelocityMin) + VelocityMin) * 0.1f;
  const float spread = FountainSizeMin + CosmeticRandomFloat() * (FountainSizeMax - FountainSizeMin);
  const float radians = p.Angle * float(M_PI) / 180;
  // Angle 0 points along x and 90 along z. y stays 0 because MoveParticles works out the height
  // from Speed and Time, and the spread factor therefore widens the fountain without raising it.
  p.Velocity = {std::cos(radians) * p.Speed * spread, 0, std::sin(radians) * p.Speed * spread};
  p.Time = 0;
  p.Life = 1;
  // Without bouncing, the count starts at 1, so the removal test, which asks for at least one
  // bounce, depends on life alone.
  p.Bounces = Bounding ? 0 : 1;
  p.Size = float(RandomInt(ParticlesSizeMax - ParticlesSizeMin) + ParticlesSizeMin) * 0.1f;
  p.TimeStep = TimesFactorMin + CosmeticRandomFloat() * (TimesFactorMax - TimesFactorMin);
  p.LifeStep = LifeFactorMin + CosmeticRandomFloat() * (LifeFactorMax - LifeFactorMin);
  p.Color = p.StartColor = ColorStart;
  p.EndColor = ColorEnd;
  p.Mass = ParticleMassMin + CosmeticRandomFloat() * (ParticleMassMax - ParticleMassMin);
  p.BounceLoss = BoundingFactorMin + CosmeticRandomFloat() * (BoundingFactorMax - BoundingFactorMin);
  // The number advances only when the list has taken the particle, so the numbers, which also pick
  // the texture quarter, have no gaps.
  if (particles_.Add(p)) ++emitted_;
}

void TKRTBFountainFX::RemoveDeadParticles() {
  if (!Actived) return;
  // A bouncing particle is never removed before its first bounce.
  particles_.DeleteWhere([](const TXFountainParticle& p) { return p.Bounces >= 1 && p.Life <= 0; });
}

// Works on a copy of each particle and stores it back before going on. Each one takes one of three
// paths: bouncing below the floor, flying at or above it, or lying below it without bouncing.
void TKRTBFountainFX::MoveParticles() {
  if (!Actived) return;
  TXFountainParticle p;
  for (bool more = particles_.First(p); more; more = particles_.Next(p)) {
    const float floor = FloorAt(p);
    if (Bounding && p.Position.y < floor) {
      // A particle whose life is used up no longer bounces and stays where it is until it is
      // removed.
      if (p.Life > 0) {
        // The bounce: the clock restarts and the speed loses its share.
        p.Time = 0;
        // BounceLoss is a percentage of the speed: with speed 2 and 25 the loss is 0.5, leaving
        // 1.5. The loss also shortens this one sideways move, but Velocity itself keeps its value.
        const float loss = p.Speed * p.BounceLoss * 0.01f;
        p.Speed -= loss;
        p.Position.x += p.Velocity.x - loss;
        p.Position.z += p.Velocity.z - loss;
        p.Position.y = floor;
        ++p.Bounces;
      }
    } else if (p.Position.y >= floor) {
      // A bouncing particle ages only after its first bounce, however long the first flight takes,
      // in line with the rule in RemoveDeadParticles.
      if (!Bounding || p.Bounces > 0) p.Life -= p.LifeStep;
      const auto t = float(p.Time);
      p.Position.x += p.Velocity.x;
      // The height changes by t + Speed - t * t * (Gravity + Mass). With speed 1 and a sum of 0.1,
      // it rises by 1 at t 0 and by 2.6 at t 2, and falls by 1.4 at t 12.
      p.Position.y = p.Position.y + t + p.Speed - t * t * (Gravity + p.Mass);
      p.Position.z += p.Velocity.z;
    } else {
      // Below the floor without bouncing, a particle stops moving and only fades.
      p.Life -= p.LifeStep;
    }
    // Uses the life just reduced: at 0.75 with PowerColor 1 the colour is a quarter of the way to
    // the end colour. A life below 0 counts as 0.
    p.Color = Lerp4(p.StartColor, p.EndColor, LifeCurve(p.Life, PowerColor));
    // Advanced after the move, so the first flying step uses time 0 and rises by the full speed.
    p.Time += p.TimeStep;
    particles_.StoreCurrent(p);
  }
}

// New particles are moved in the same step, so none is drawn at its exact birthplace. One that
// dies in the move stays until the next step, invisible because its alpha is not above 0. With
// DelPerTime 0, dead particles stay and keep counting against MaxParticles.
void TKRTBFountainFX::Step() {
  for (int32_t i = 0; i < AddPerTime; ++i) EmitParticle();
  for (int32_t i = 0; i < DelPerTime; ++i) RemoveDeadParticles();
  MoveParticles();
}

void TKRTBFountainFX::CopySettings(const TKRTBFountainFX& s) {
  Actived = s.Actived;
  // Taken without the check in SetMaxParticles, as the source holds a value that its own setter or
  // default has admitted.
  maxParticles_ = s.maxParticles_;
  AddPerTime = s.AddPerTime, DelPerTime = s.DelPerTime;
  VelocityMax = s.VelocityMax, VelocityMin = s.VelocityMin;
  AngleStartMax = s.AngleStartMax, AngleStartMin = s.AngleStartMin;
  Floor = s.Floor, PositionDispersion = s.PositionDispersion, PositionDispersionRange = s.PositionDispersionRange;
  Offset = s.Offset, ScaleFactor = s.ScaleFactor, Direction = s.Direction, Up = s.Up;
  FountainSizeMin = s.FountainSizeMin, FountainSizeMax = s.FountainSizeMax;
  ParticlesSizeMax = s.ParticlesSizeMax, ParticlesSizeMin = s.ParticlesSizeMin;
  BoundingFactorMax = s.BoundingFactorMax, BoundingFactorMin = s.BoundingFactorMin;
  ParticleMassMin = s.ParticleMassMin, ParticleMassMax = s.ParticleMassMax;
  TimesFactorMin = s.TimesFactorMin, TimesFactorMax = s.TimesFactorMax;
  LifeFactorMin = s.LifeFactorMin, LifeFactorMax = s.LifeFactorMax;
  Bounding = s.Bounding, Relative = s.Relative;
  ColorStart = s.ColorStart, ColorEnd = s.ColorEnd;
  ZWrite = s.ZWrite, ZTest = s.ZTest;
  BlendingMode = s.BlendingMode, SpritesPerTexture = s.SpritesPerTexture;
  Gravity = s.Gravity, StartScale = s.StartScale, StopScale = s.StopScale;
  PowerScale = s.PowerScale, PowerColor = s.PowerColor;
  // Goes through the setter so that this effect drops its cached material and finds its own,
  // perhaps in another library.
  SetLibMaterialName(s.libMaterialName_);
  OnCalcFloor = s.OnCalcFloor;
}

// A source of another class skips the fountain settings and goes straight to the base.
void TKRTBFountainFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBFountainFX*>(source)) {
    SetManager(other->Manager());
    CopySettings(*other);
    emitted_ = other->emitted_;
    NewTime = other->NewTime;
    DeltaTime = other->DeltaTime;
    ResetParticles();
  }
  TXPFXEffect::Assign(source);
}

// Without Relative the positions are already in world space, so the owner's matrix would place
// them twice; identity also serves when there is no owner.
void TKRTBFountainFX::GetRenderMatrix(TMat4f& out) {
  TKRTBaseSceneObject* owner = GetOrigin();
  out = Relative && owner ? owner->GetAbsoluteMatrix() : IdentityMat4f;
}

void TKRTBFountainFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer, (void)ctx;
  TKRTFountainFXManager* manager = Manager();
  // Leaving here also skips the step, so an inactive or hidden fountain stands still and later
  // goes on from the same state.
  if (!manager || !Actived || !OwnerIsVisible()) return;
  NewTime = manager->NewTime();
  DeltaTime = manager->DeltaTime();
  // One step for each draw, whatever DeltaTime says: the time and life factors are amounts per
  // step, and drawing the effect twice in a frame moves it twice.
  Step();

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  GLboolean depthMask = GL_TRUE;
  // The caller's depth mask is read so that it can be put back after drawing, whatever it was.
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  if (!ZWrite) glDepthMask(GL_FALSE);
  const bool depthTest = glIsEnabled(GL_DEPTH_TEST);
  // Switched off only if it was on, and the end of the method switches it on again under the same
  // condition.
  if (!ZTest && depthTest) glDisable(GL_DEPTH_TEST);
  ApplyFountainBlending(BlendingMode);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  // A name that is not found leaves the pointer null, so the search is repeated at each draw and
  // succeeds once the library has the material.
  if (!material_ && !libMaterialName_.empty() && manager->MaterialLibrary())
    material_ = manager->MaterialLibrary()->FindLibMaterial(libMaterialName_);
  if (material_) {
    glBindTexture(GL_TEXTURE_2D, material_->Material().Texture().AcquireHandle());
    glEnable(GL_TEXTURE_2D);
  } else {
    // Without a material the quads are drawn in their plain colours; a texture left bound by
    // earlier drawing must not show on them.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
  // The drawing frame: rows Up x Direction, Up and Direction, scaled.
  const TVec3f side = Vec3fCross(Up.xyz(), Direction.xyz());
  // Up (0, 1, 0) and Direction (0, 0, 1) give side (1, 0, 0), so the frame is then a pure scale; a
  // ScaleFactor of (2, 1, 1) makes the fountain twice as wide in x.
  const TMat4f frame{
      TVector4f{side.x * ScaleFactor.x, side.y * ScaleFactor.x, side.z * ScaleFactor.x, 0},
      TVector4f{Up.x * ScaleFactor.y, Up.y * ScaleFactor.y, Up.z * ScaleFactor.y, 0},
      TVector4f{Direction.x * ScaleFactor.z, Direction.y * ScaleFactor.z, Direction.z * ScaleFactor.z, 0},
      TVector4f{0, 0, 0, 1}};
  // Must come before DrawParticles, which reads the finished matrix back to turn the quads to the
  // viewer.
  glMultMatrixf(frame.data());
  DrawParticles();
  if (!ZTest && depthTest) glEnable(GL_DEPTH_TEST);
  glDepthMask(depthMask);
  // The matrix goes first, while the modelview mode is still selected; glPopAttrib then brings
  // back the caller's matrix mode.
  glPopMatrix();
  glPopAttrib();
}

void TKRTBFountainFX::DrawParticles() {
  if (particles_.Count() == 0) return;
  const float alpha = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
  TMat4f m;
  // Read once, since all particles share one matrix. GL stores it by columns, so elements 0, 4, 8
  // and 1, 5, 9 are its first two rows: the viewer's right and up in the particles' space.
  glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
  const float* f = m.data();
  // Normalised because the matrix scales the corners anyway; otherwise its scale would count twice
  // in the size.
  const TVec3f right = Vec3fNormalize({f[0], f[4], f[8]});
  const TVec3f up = Vec3fNormalize({f[1], f[5], f[9]});
  // Texture corners: the whole picture, or one of its quarters by the
  // particle's number.
  static const float kWhole[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  static const float kQuarters[4][8] = {{0.5f, 0.5f, 1, 0.5f, 1, 1, 0.5f, 1},
                                        {0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1},
                                        {0.5f, 0, 1, 0, 1, 0.5f, 0.5f, 0.5f},
                                        {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f}};
  glBegin(GL_QUADS);
  TXFountainParticle p;
  for (bool more = particles_.First(p); more; more = particles_.Next(p)) {
    // The second remainder keeps the index in 0 .. 3 for a negative number as well: -1 gives 3.
    const float* uv = SpritesPerTexture == TSpritesPerTexture::sptFour ? kQuarters[((p.Number % 4) + 4) % 4] : kWhole;
    // Grows or shrinks with age: StartScale 1, StopScale 3 and PowerScale 1 give 2 at half life,
    // so a particle of size 2 is then drawn 4 units wide.
    const float k = StartScale + (StopScale - StartScale) * LifeCurve(p.Life, PowerScale);
    const TVec3f r = Vec3fScale(right, p.Size / 2 * k), u = Vec3fScale(up, p.Size / 2 * k);
    // Fades with life on top of the colour's own alpha: life 0.5, colour alpha 0.8 and an opaque
    // owner give 0.4.
    glColor4f(p.Color.x, p.Color.y, p.Color.z, p.Life * p.Color.w * alpha);
    // Counter-clockwise as the viewer sees it and matching the order of the texture corners; the
    // reverse order would be culled as a back face.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int c = 0; c < 4; ++c) {
      glTexCoord2f(uv[2 * c], uv[2 * c + 1]);
      glVertex3f(p.Position.x + r.x * signs[c][0] + u.x * signs[c][1],
                 p.Position.y + r.y * signs[c][0] + u.y * signs[c][1],
                 p.Position.z + r.z * signs[c][0] + u.z * signs[c][1]);
    }
  }
  glEnd();
}

// --- Typed properties

// The fountain publishes no name of the effect base ("Deferred"): the
// chain goes straight to the root's.
const TPropertyTable& TKRTBFountainFX::Properties() {
  using FX = TKRTBFountainFX;
  using P = TPropertyRows<FX>;
// Publishes a member under its own name and writes it directly, so it fits only settings that need
// no check. MaxParticles and LibMaterialName have rows of their own that go through their setters,
// and NbParticles has no setter.
#define FIELD(N) ENGINE_PROPERTY_FIELD(FX, N)
// For members held as Double: they are read and written as Single, so a value loses its extra
// digits on the way.
#define WIDE(N) \
  P::Float(     \
      #N, [](const FX& e) { return float(e.N); }, [](FX& e, float v) { e.N = v; })
  static const TPropertyTableOf<FX> table(TKRTBaseBehaviour::Properties(),
                                          {
                                              FIELD(Actived),
                                              FIELD(Bounding),
                                              FIELD(Relative),
                                              FIELD(ZWrite),
                                              FIELD(ZTest),
                                              // Only clearing the floor event has a meaning by name.
                                              P::Bool(
                                                  "OnCalcFloor", [](const FX& e) { return bool(e.OnCalcFloor); },
                                                  [](FX& e, bool v) {
                                                    // Writing True changes nothing, as a flag cannot
                                                    // supply an event handler; reading tells whether one
                                                    // is set.
                                                    if (!v) e.OnCalcFloor = nullptr;
                                                  }),
                                              FIELD(AddPerTime),
                                              FIELD(DelPerTime),
                                              FIELD(VelocityMax),
                                              FIELD(VelocityMin),
                                              FIELD(AngleStartMax),
                                              FIELD(AngleStartMin),
                                              FIELD(ParticlesSizeMax),
                                              FIELD(ParticlesSizeMin),
                                              P::Int(
                                                  "MaxParticles", [](const FX& e) { return e.maxParticles_; },
                                                  [](FX& e, int32_t v) { e.SetMaxParticles(v); }),
                                              P::Int(
                                                  "NbParticles", [](const FX& e) { return e.NbParticles(); }, nullptr),
                                              FIELD(Floor),
                                              FIELD(PositionDispersion),
                                              FIELD(FountainSizeMin),
                                              FIELD(FountainSizeMax),
                                              FIELD(BoundingFactorMax),
                                              FIELD(BoundingFactorMin),
                                              FIELD(ParticleMassMin),
                                              FIELD(ParticleMassMax),
                                              FIELD(LifeFactorMin),
                                              FIELD(LifeFactorMax),
                                              FIELD(Gravity),
                                              FIELD(StartScale),
                                              FIELD(StopScale),
                                              FIELD(PowerScale),
                                              FIELD(PowerColor),
                                              WIDE(TimesFactorMin),
                                              WIDE(TimesFactorMax),
                                              WIDE(NewTime),
                                              WIDE(DeltaTime),
                                              ENGINE_PROPERTY_ENUM(FX, BlendingMode),
                                              ENGINE_PROPERTY_ENUM(FX, SpritesPerTexture),
                                              P::String(
                                                  "LibMaterialName", [](const FX& e) { return e.libMaterialName_; },
                                                  [](FX& e, std::string v) { e.SetLibMaterialName(v); }),
                                              FIELD(ColorStart),
                                              FIELD(ColorEnd),
                                              FIELD(Direction),
                                              FIELD(Up),
                                              FIELD(PositionDispersionRange),
                                              FIELD(Offset),
                                              FIELD(ScaleFactor),
                                          });
#undef FIELD
#undef WIDE
  // The table is built at the first call and shared by all fountain effects, so its rows must not
  // hold anything of a single effect.
  return table;
}

// --- Storage

namespace {

// Copies the value's memory as it is, so T must be a plain record without pointers, and its layout
// is part of the stored format.
template <class T>
void WriteBytes(TVirtualWriter& writer, const T& value) {
  writer.WriteRaw(&value, int32_t(sizeof value));
}

// Reads exactly as many bytes as WriteBytes wrote for the same T; a different type here would
// shift everything that follows.
template <class T>
void ReadBytes(TVirtualReader& reader, T& value) {
  reader.ReadRaw(&value, int32_t(sizeof value));
}

}  // namespace

// The stream has neither names nor lengths for these settings: their order is the format, and a
// change here needs the same change in LoadItemData.
void TKRTBFountainFX::SaveItemData(TVirtualWriter& w) const {
  TXPFXEffect::SaveItemData(w);
  w.WriteBoolValue(Actived);
  // The order of the limits is not uniform: the maximum comes first for velocity, the minimum
  // first for the angle.
  for (int32_t v : {maxParticles_, AddPerTime, DelPerTime, VelocityMax, VelocityMin, AngleStartMin, AngleStartMax})
    w.WriteIntValue(v);
  w.WriteFloatValue(Floor);
  w.WriteFloatValue(PositionDispersion);
  WriteBytes(w, PositionDispersionRange);
  WriteBytes(w, Offset);
  WriteBytes(w, ScaleFactor);
  WriteBytes(w, Direction);
  WriteBytes(w, Up);
  w.WriteFloatValue(FountainSizeMin);
  w.WriteFloatValue(FountainSizeMax);
  w.WriteIntValue(ParticlesSizeMax);
  w.WriteIntValue(ParticlesSizeMin);
  // The two Doubles go as Singles, as every other fractional setting.
  for (float v : {BoundingFactorMin, BoundingFactorMax, ParticleMassMin, ParticleMassMax, float(TimesFactorMin),
                  float(TimesFactorMax), LifeFactorMin, LifeFactorMax})
    w.WriteFloatValue(v);
  w.WriteBoolValue(Bounding);
  w.WriteBoolValue(Relative);
  WriteBytes(w, ColorStart);
  WriteBytes(w, ColorEnd);
  w.WriteBoolValue(ZWrite);
  w.WriteBoolValue(ZTest);
  w.WriteIntValue(int32_t(BlendingMode));
  w.WriteIntValue(int32_t(SpritesPerTexture));
  // The material is stored by name, never as a pointer, and is looked up again after loading.
  w.WriteStrValue(libMaterialName_);
  for (float v : {Gravity, StartScale, StopScale, PowerScale, PowerColor}) w.WriteFloatValue(v);
}

void TKRTBFountainFX::LoadItemData(TVirtualReader& r) {
  TXPFXEffect::LoadItemData(r);
  Actived = r.ReadBoolValue();
  // Goes through the setter, so a count above the limit is refused and the present one stays,
  // while reading goes on at the right place.
  SetMaxParticles(r.ReadIntValue());
  for (int32_t* v : {&AddPerTime, &DelPerTime, &VelocityMax, &VelocityMin, &AngleStartMin, &AngleStartMax})
    *v = r.ReadIntValue();
  Floor = float(r.ReadFloatValue());
  PositionDispersion = float(r.ReadFloatValue());
  ReadBytes(r, PositionDispersionRange);
  ReadBytes(r, Offset);
  ReadBytes(r, ScaleFactor);
  ReadBytes(r, Direction);
  ReadBytes(r, Up);
  FountainSizeMin = float(r.ReadFloatValue());
  FountainSizeMax = float(r.ReadFloatValue());
  ParticlesSizeMax = r.ReadIntValue();
  ParticlesSizeMin = r.ReadIntValue();
  for (float* v : {&BoundingFactorMin, &BoundingFactorMax, &ParticleMassMin, &ParticleMassMax})
    *v = float(r.ReadFloatValue());
  // Read apart from the loop above because these two are Doubles and its pointers are to Singles;
  // their place in the stream is unchanged.
  TimesFactorMin = double(float(r.ReadFloatValue()));
  TimesFactorMax = double(float(r.ReadFloatValue()));
  LifeFactorMin = float(r.ReadFloatValue());
  LifeFactorMax = float(r.ReadFloatValue());
  Bounding = r.ReadBoolValue();
  Relative = r.ReadBoolValue();
  ReadBytes(r, ColorStart);
  ReadBytes(r, ColorEnd);
  ZWrite = r.ReadBoolValue();
  ZTest = r.ReadBoolValue();
  // The number is taken from the stream before it is judged, so an unknown one keeps the current
  // mode without upsetting the values after it.
  const int32_t blending = r.ReadIntValue();
  if (blending >= 0 && blending <= int32_t(bmModulate)) BlendingMode = TBlendingMode(blending);
  const int32_t sprites = r.ReadIntValue();
  if (sprites == 0 || sprites == 1) SpritesPerTexture = TSpritesPerTexture(sprites);
  SetLibMaterialName(r.ReadStrValue());
  for (float* v : {&Gravity, &StartScale, &StopScale, &PowerScale, &PowerColor}) *v = float(r.ReadFloatValue());
  ResetParticles();
}

namespace {

// Passes the current value as the default, so a missing key leaves the setting as it is; the added
// w only fills the four-part type and is dropped again.
TVec3f ReadVec3(const TKRTParserStruct& node, std::string_view key, const TVec3f& current) {
  TVector4f v;
  node.ReadVector(key, Vec4fFromVec3f(current, 0), v, 3);
  return v.xyz();
}

TVector4f ReadVec4(const TKRTParserStruct& node, std::string_view key, const TVector4f& current) {
  TVector4f v;
  node.ReadVector(key, current, v, 4);
  return v;
}

}  // namespace

// Each key falls back on the current value, so a section with a few keys changes only those. The
// base goes first, and if it refuses, none of the fountain's settings change.
bool TKRTBFountainFX::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPFXEffect::LoadFromParserStruct(node)) return false;
  const TKRTParserStruct& n = *node;
  Actived = n.ReadBoolean("Actived", Actived);
  SetMaxParticles(n.ReadInteger("MaxParticles", maxParticles_));
  AddPerTime = n.ReadInteger("AddPerTime", AddPerTime);
  DelPerTime = n.ReadInteger("DelPerTime", DelPerTime);
  VelocityMax = n.ReadInteger("VelocityMax", VelocityMax);
  VelocityMin = n.ReadInteger("VelocityMin", VelocityMin);
  AngleStartMin = n.ReadInteger("AngleStartMin", AngleStartMin);
  AngleStartMax = n.ReadInteger("AngleStartMax", AngleStartMax);
  Floor = n.ReadSingle("Floor", Floor);
  PositionDispersion = n.ReadSingle("PositionDispersion", PositionDispersion);
  PositionDispersionRange = ReadVec3(n, "PositionDispersionRange", PositionDispersionRange);
  Offset = ReadVec3(n, "Offset", Offset);
  ScaleFactor = ReadVec3(n, "ScaleFactor", ScaleFactor);
  Direction = ReadVec4(n, "Direction", Direction);
  Up = ReadVec4(n, "Up", Up);
  FountainSizeMin = n.ReadSingle("FountainSizeMin", FountainSizeMin);
  FountainSizeMax = n.ReadSingle("FountainSizeMax", FountainSizeMax);
  ParticlesSizeMax = n.ReadInteger("ParticlesSizeMax", ParticlesSizeMax);
  ParticlesSizeMin = n.ReadInteger("ParticlesSizeMin", ParticlesSizeMin);
  BoundingFactorMin = n.ReadSingle("BoundingFactorMin", BoundingFactorMin);
  BoundingFactorMax = n.ReadSingle("BoundingFactorMax", BoundingFactorMax);
  ParticleMassMin = n.ReadSingle("ParticleMassMin", ParticleMassMin);
  ParticleMassMax = n.ReadSingle("ParticleMassMax", ParticleMassMax);
  // The current value passes through Single as the default, so a Double may be rounded even when
  // the key is missing.
  TimesFactorMin = n.ReadSingle("TimesFactorMin", float(TimesFactorMin));
  TimesFactorMax = n.ReadSingle("TimesFactorMax", float(TimesFactorMax));
  LifeFactorMin = n.ReadSingle("LifeFactorMin", LifeFactorMin);
  LifeFactorMax = n.ReadSingle("LifeFactorMax", LifeFactorMax);
  Bounding = n.ReadBoolean("Bounding", Bounding);
  Relative = n.ReadBoolean("Relative", Relative);
  ColorStart = ReadVec4(n, "ColorStart", ColorStart);
  ColorEnd = ReadVec4(n, "ColorEnd", ColorEnd);
  ZWrite = n.ReadBoolean("ZWrite", ZWrite);
  ZTest = n.ReadBoolean("ZTest", ZTest);
  // Modes are stored by name here, unlike the numbers of the binary stream. The current value is
  // passed both as the name for a missing key and as the default for EnumFromName.
  BlendingMode = EnumFromName(n.ReadString("BlendingMode", std::string(EnumToName(BlendingMode))), BlendingMode);
  SpritesPerTexture =
      EnumFromName(n.ReadString("SpritesPerTexture", std::string(EnumToName(SpritesPerTexture))), SpritesPerTexture);
  SetLibMaterialName(n.ReadString("LibMaterialName", libMaterialName_));
  Gravity = n.ReadSingle("Gravity", Gravity);
  StartScale = n.ReadSingle("StartScale", StartScale);
  StopScale = n.ReadSingle("StopScale", StopScale);
  PowerScale = n.ReadSingle("PowerScale", PowerScale);
  PowerColor = n.ReadSingle("PowerColor", PowerColor);
  // Called last, when all settings are in place.
  ResetParticles();
  return true;
}

// Writes the same keys as loading reads. The floor event, the particles and the frame times are
// not part of the section, so a reader has to attach its own event.
bool TKRTBFountainFX::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TXPFXEffect::SaveToParserStruct(node)) return false;
  TKRTParserStruct& n = *node;
  n.WriteBoolean("Actived", Actived);
  n.WriteInteger("MaxParticles", maxParticles_);
  n.WriteInteger("AddPerTime", AddPerTime);
  n.WriteInteger("DelPerTime", DelPerTime);
  n.WriteInteger("VelocityMax", VelocityMax);
  n.WriteInteger("VelocityMin", VelocityMin);
  n.WriteInteger("AngleStartMin", AngleStartMin);
  n.WriteInteger("AngleStartMax", AngleStartMax);
  n.WriteSingle("Floor", Floor);
  n.WriteSingle("PositionDispersion", PositionDispersion);
  // Written with three parts to match ReadVec3, while Direction, Up and the colours have four to
  // match ReadVec4.
  n.WriteVector("PositionDispersionRange", Vec4fFromVec3f(PositionDispersionRange, 0), 3);
  n.WriteVector("Offset", Vec4fFromVec3f(Offset, 0), 3);
  n.WriteVector("ScaleFactor", Vec4fFromVec3f(ScaleFactor, 0), 3);
  n.WriteVector("Direction", Direction, 4);
  n.WriteVector("Up", Up, 4);
  n.WriteSingle("FountainSizeMin", FountainSizeMin);
  n.WriteSingle("FountainSizeMax", FountainSizeMax);
  n.WriteInteger("ParticlesSizeMax", ParticlesSizeMax);
  n.WriteInteger("ParticlesSizeMin", ParticlesSizeMin);
  n.WriteSingle("BoundingFactorMin", BoundingFactorMin);
  n.WriteSingle("BoundingFactorMax", BoundingFactorMax);
  n.WriteSingle("ParticleMassMin", ParticleMassMin);
  n.WriteSingle("ParticleMassMax", ParticleMassMax);
  n.WriteSingle("TimesFactorMin", float(TimesFactorMin));
  n.WriteSingle("TimesFactorMax", float(TimesFactorMax));
  n.WriteSingle("LifeFactorMin", LifeFactorMin);
  n.WriteSingle("LifeFactorMax", LifeFactorMax);
  n.WriteBoolean("Bounding", Bounding);
  n.WriteBoolean("Relative", Relative);
  n.WriteVector("ColorStart", ColorStart, 4);
  n.WriteVector("ColorEnd", ColorEnd, 4);
  n.WriteBoolean("ZWrite", ZWrite);
  n.WriteBoolean("ZTest", ZTest);
  n.WriteString("BlendingMode", EnumToName(BlendingMode));
  n.WriteString("SpritesPerTexture", EnumToName(SpritesPerTexture));
  n.WriteString("LibMaterialName", libMaterialName_);
  n.WriteSingle("Gravity", Gravity);
  n.WriteSingle("StartScale", StartScale);
  n.WriteSingle("StopScale", StopScale);
  n.WriteSingle("PowerScale", PowerScale);
  n.WriteSingle("PowerColor", PowerColor);
  return true;
}

}  // namespace engine
