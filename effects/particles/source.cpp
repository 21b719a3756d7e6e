/*
 * Turns a source's settings into new particles in its manager. ProgressFrame gathers frame time
 * and, once enough has built up, hands a step count to Burst or to one of the explosions, which
 * share Explode; these place particles with InitialParticlePosition and spread them with
 * RandomDispersion. The parser loader calls the same emitters directly, with its own time stamp.
 * The rest of the code moves the settings between effects, property rows, binary records and
 * parser sections; the binary record is positional, so its writer and reader must change together.
 */
#include "effects/particles/source.h"

#include <algorithm>
#include <cmath>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/ground/coordinates.h"
#include "base/maths/seededrandom.h"
#include "base/maths/vectorgeometry.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// A zero vector comes back unchanged instead of being divided by zero, so an isotropic particle
// that draws one gets no explosion speed.
TVec3f Normalized(const TVec3f& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0 ? TVec3f{v.x / length, v.y / length, v.z / length} : v;
}

// The coordinates' own stream form of a value.
void WriteCoordinates(TVirtualWriter& writer, const TVector4f& value) {
  TKRTCoordinates(nullptr, value).WriteData(writer);
}

// The temporary starts from the current value and is then filled from the record; it has to
// consume what WriteCoordinates produced, or the values after it are misread.
TVector4f ReadCoordinates(TVirtualReader& reader, const TVector4f& current) {
  TKRTCoordinates c(nullptr, current);
  c.ReadData(reader);
  return c.AsVector();
}

// The enum type is deduced from the member, so the four mode settings share one helper.
template <class E>
void SetModeByName(E& mode, std::string_view text) {
  mode = EnumFromName(text, mode);
}

}  // namespace

// Draws each axis in -0.5..0.5 and multiplies it by twice the amount times the range. With amount
// 2 and range 3 the scale is 12, so a draw of 0.25 gives an offset of 3 and the limit is 6. An
// amount of 0 gives no offset but still consumes random numbers.
TVec3f RandomDispersion(TKRTSourcePFXDispersionMode mode, float amount, const TVec3f& range) {
  const TVec3f scale = Vec3fScale(range, 2 * amount);
  TVec3f d;
  if (mode == TKRTSourcePFXDispersionMode::sdmFast) {
    d.x = CosmeticRandomFloat() - 0.5f;
    d.y = CosmeticRandomFloat() - 0.5f;
    d.z = CosmeticRandomFloat() - 0.5f;
  } else {
    // Rejection sampling: points of the unit cube outside the sphere of radius 0.5 (0.25 is its
    // square) are drawn again. The sphere fills about 52 percent of the cube, so about two rounds
    // are needed on average. Scaling by the range afterwards stretches the sphere into an
    // ellipsoid.
    do {
      d.x = CosmeticRandomFloat() - 0.5f;
      d.y = CosmeticRandomFloat() - 0.5f;
      d.z = CosmeticRandomFloat() - 0.5f;
    } while (d.x * d.x + d.y * d.y + d.z * d.z > 0.25f);
  }
  return {d.x * scale.x, d.y * scale.y, d.z * scale.z};
}

// ---------------------------------------------------------------------------
// Emission

void TKRTSourcePFXEffect::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject* owner = GetOrigin();
  // An interval of 0 or less switches steady emission off and keeps the division below away from
  // zero. Frames spent disabled or hidden add nothing to pendingTime_, so no backlog bursts out on
  // return, and LifeTime stands still as well.
  if (!Enabled || !Manager() || particleInterval_ <= 0) return;
  if (DisabledIfOwnerInvisible && owner && !owner->Visible()) return;
  pendingTime_ += times.DeltaTime;
  if (SleepTime > 0) {
    // The delay uses the same accumulator as the emission. While it runs, this return also holds
    // back LifeTime; when it ends both values are cleared, so the sleep happens once and the frame
    // that ends it emits nothing.
    if (pendingTime_ <= SleepTime) return;
    pendingTime_ = 0;
    SleepTime = 0;
  }
  if (pendingTime_ > particleInterval_) {
    // One interval is always held back. With an interval of 0.1 and 0.35 pending, n is trunc(2.5)
    // = 2 and 0.15 stays pending; at 0.15 n is 0 and nothing is emitted.
    const int32_t n = int32_t(std::trunc((pendingTime_ - particleInterval_) / particleInterval_));
    switch (ProgressMode) {
      case TKRTSourcePFXProgressMode::spmBurst:
        Burst(n, times.NewTime);
        break;
      case TKRTSourcePFXProgressMode::spmRingExp:
        // The steps of one frame are merged into a single explosion: 2 steps with ExpNumbParticles
        // at 50 make one call for 100 particles.
        RingExplosion(times.NewTime, MinExpInitSpeed, MaxExpInitSpeed, n * ExpNumbParticles);
        break;
      case TKRTSourcePFXProgressMode::spmIsoExp:
        IsotropicExplosion(times.NewTime, MinExpInitSpeed, MaxExpInitSpeed, n * ExpNumbParticles);
        break;
    }
    pendingTime_ -= n * particleInterval_;
  }
  // A LifeTime of 0 or less, such as the default -1, means no expiry.
  if (LifeTime > 0) {
    LifeTime -= float(times.DeltaTime);
    // The collection steps its effects last first, so the effect may go now.
    if (LifeTime <= 0) delete this;
  }
}

// In spmRelative the offset goes through the owner's whole frame; otherwise it is added along the
// world axes. In that second case an owner at (10, 0, 0) with offset (0, 0, 1) gives (10, 0, 1)
// however the owner is turned. Without an owner the offset itself is the position.
TVec3f TKRTSourcePFXEffect::InitialParticlePosition() {
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!owner) return InitialPosition;
  if (PositionMode == TKRTSourcePFXPositionMode::spmRelative) return owner->LocalToAbsoluteAffine(InitialPosition);
  return Vec3fAdd(owner->AbsolutePosition().xyz(), InitialPosition);
}

void TKRTSourcePFXEffect::Burst(int32_t count, double time) {
  TKRTParticleFXManager* manager = Manager();
  if (!manager) return;
  count = std::min(count, kMaxSourceEmission);
  TKRTBaseSceneObject* owner = GetOrigin();
  // Vectors are transformed below as if they were points; subtracting the owner's transformed
  // origin cancels the translation and leaves its rotation and scale.
  const TVec3f origin = owner ? owner->LocalToAbsoluteAffine({0, 0, 0}) : TVec3f{0, 0, 0};
  const TVec3f start = InitialParticlePosition();
  // The owner test is part of the flag, so the loop can use owner unchecked. The flag turns the
  // position spread as well as the velocity; PositionMode affects start alone.
  const bool relative = VelocityMode == TKRTSourcePFXVelocityMode::svmRelative && owner;
  for (int32_t i = 0; i < count; ++i) {
    TKRTParticle* p = manager->CreateParticle();
    p->EffectScale = EffectScale;
    TVec3f d = RandomDispersion(DispersionMode, PositionDispersion, PositionDispersionRange);
    if (relative) d = Vec3fSub(owner->LocalToAbsoluteAffine(d), origin);
    // EffectScale widens the spread, and below the speed, but does not move start itself.
    p->Position = Vec3fAdd(start, Vec3fScale(d, EffectScale));
    TVec3f v = Vec3fAdd(InitialVelocity.xyz(), RandomDispersion(DispersionMode, VelocityDispersion));
    v = Vec3fScale(v, EffectScale);
    if (relative) v = Vec3fSub(owner->LocalToAbsoluteAffine(v), origin);
    p->Velocity = v;
    p->SpawnTime = time;
    // The spread is one-sided, from 0 up to RotationDispersion; at 0 no random number is drawn.
    p->Rotation = RotationDispersion != 0 ? CosmeticRandomFloat() * RotationDispersion : 0;
  }
}

// Shared body of the explosions: a null ringX selects the isotropic form, and ringY must be given
// whenever ringX is. Each particle gets a random direction and a speed between minimum and
// maximum, then the position and velocity dispersions.
void TKRTSourcePFXEffect::Explode(double time, float minimum, float maximum, int32_t count, const TVec3f* ringX,
                                  const TVec3f* ringY) {
  TKRTParticleFXManager* manager = Manager();
  if (!manager || count <= 0) return;
  count = std::min(count, kMaxSourceEmission);
  TKRTBaseSceneObject* owner = GetOrigin();
  const TVec3f origin = owner ? owner->LocalToAbsoluteAffine({0, 0, 0}) : TVec3f{0, 0, 0};
  const TVec3f start = InitialParticlePosition();
  const bool relative = VelocityMode == TKRTSourcePFXVelocityMode::svmRelative && owner;
  for (int32_t i = 0; i < count; ++i) {
    TVec3f dir;
    if (ringX) {
      // A random point of a square is pushed to the unit circle and then used to mix the two axes.
      // The axes count at the length given, so one of length 2 doubles the speed along it. A draw
      // of (0, 0) leaves f at 0, and the particle keeps just InitialVelocity and its dispersion.
      const float a = CosmeticRandomFloat() - 0.5f, b = CosmeticRandomFloat() - 0.5f;
      const float length = std::sqrt(a * a + b * b);
      const float f = length > 0 ? 1 / length : 0;
      dir = Vec3fAdd(Vec3fScale(*ringX, a * f), Vec3fScale(*ringY, b * f));
      // With minimum 2 and maximum 6, a draw of 0.25 gives the factor 3. InitialVelocity is added
      // after that factor, so it shifts the whole ring without being scaled by it.
      dir = Vec3fAdd(Vec3fScale(dir, minimum + CosmeticRandomFloat() * (maximum - minimum)), InitialVelocity.xyz());
    } else {
      const float x = CosmeticRandomFloat() - 0.5f, y = CosmeticRandomFloat() - 0.5f, z = CosmeticRandomFloat() - 0.5f;
      dir = Vec3fScale(Normalized({x, y, z}), minimum + CosmeticRandomFloat() * (maximum - minimum));
    }
    TKRTParticle* p = manager->CreateParticle();
    p->Position = Vec3fAdd(start, RandomDispersion(DispersionMode, PositionDispersion, PositionDispersionRange));
    TVec3f v = Vec3fAdd(dir, RandomDispersion(DispersionMode, VelocityDispersion));
    if (relative) v = Vec3fSub(owner->LocalToAbsoluteAffine(v), origin);
    p->Velocity = v;
    p->SpawnTime = time;
  }
}

void TKRTSourcePFXEffect::IsotropicExplosion(double time, float minimum, float maximum, int32_t count) {
  Explode(time, minimum, maximum, count, nullptr, nullptr);
}

void TKRTSourcePFXEffect::RingExplosion(double time, float minimum, float maximum, int32_t count) {
  TKRTBaseSceneObject* owner = GetOrigin();
  // Axes for a source without an owner: (0, 0, 1) crossed with (0, 1, 0) is (-1, 0, 0), so the
  // ring then lies in the xz plane.
  TVector4f direction{0, 0, 1, 0}, up{0, 1, 0, 0};
  if (owner) {
    owner->GetAbsoluteDirection(direction);
    owner->GetAbsoluteUp(up);
  }
  const TVec3f a = direction.xyz(), b = Vec3fCross(a, up.xyz());
  Explode(time, minimum, maximum, count, &a, &b);
}

// The axes are used as they come, neither normalized nor made perpendicular, so unequal lengths
// give an ellipse of velocities.
void TKRTSourcePFXEffect::RingExplosionXY(double time, float minimum, float maximum, const TVec3f& ringX,
                                          const TVec3f& ringY, int32_t count) {
  Explode(time, minimum, maximum, count, &ringX, &ringY);
}

// ---------------------------------------------------------------------------
// Settings

void TKRTSourcePFXEffect::SetParticleInterval(float value) {
  if (value == particleInterval_) return;
  particleInterval_ = value < 0 ? 0 : value;
  // Keeps a shorter interval from releasing a backlog: with 0.5 pending, a change to 0.1 would let
  // about 4 steps out at the next frame. Cut to 0.1, another full interval has to pass first.
  if (pendingTime_ > particleInterval_) pendingTime_ = particleInterval_;
}

// Leaves out pendingTime_, which is running state: the target keeps its own accumulated time, not
// cut to the copied interval. A new setting needs a line here besides its places in the property
// table, the record and the parser section.
void TKRTSourcePFXEffect::CopySettings(const TKRTSourcePFXEffect& s) {
  InitialVelocity = s.InitialVelocity;
  InitialPosition = s.InitialPosition;
  PositionDispersionRange = s.PositionDispersionRange;
  VelocityDispersion = s.VelocityDispersion;
  PositionDispersion = s.PositionDispersion;
  particleInterval_ = s.particleInterval_;
  VelocityMode = s.VelocityMode;
  PositionMode = s.PositionMode;
  DispersionMode = s.DispersionMode;
  ProgressMode = s.ProgressMode;
  RotationDispersion = s.RotationDispersion;
  Enabled = s.Enabled;
  DisabledIfOwnerInvisible = s.DisabledIfOwnerInvisible;
  EffectScale = s.EffectScale;
  LifeTime = s.LifeTime;
  MinExpInitSpeed = s.MinExpInitSpeed;
  MaxExpInitSpeed = s.MaxExpInitSpeed;
  ExpNumbParticles = s.ExpNumbParticles;
  SleepTime = s.SleepTime;
}

void TKRTSourcePFXEffect::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTSourcePFXEffect*>(source)) {
    // The manager is not among the copied settings, so it is handed over here. The base Assign
    // below runs whatever the type of the source.
    SetManager(other->Manager());
    CopySettings(*other);
  }
  TKRTObjectEffect::Assign(source);
}

// The source publishes no name of the effect base ("Deferred"): the chain
// goes straight to the root's.
const TPropertyTable& TKRTSourcePFXEffect::Properties() {
  using FX = TKRTSourcePFXEffect;
  using P = TPropertyRows<FX>;
#define FIELD(N) ENGINE_PROPERTY_FIELD(FX, N)
  static const TPropertyTableOf<FX> table(TKRTBaseBehaviour::Properties(),
                                          {
                                              FIELD(Enabled),
                                              FIELD(DisabledIfOwnerInvisible),
                                              FIELD(ExpNumbParticles),
                                              FIELD(VelocityDispersion),
                                              FIELD(PositionDispersion),
                                              FIELD(RotationDispersion),
                                              FIELD(EffectScale),
                                              FIELD(LifeTime),
                                              FIELD(MinExpInitSpeed),
                                              FIELD(MaxExpInitSpeed),
                                              FIELD(SleepTime),
                                              // Stored as it is, unlike SetParticleInterval.
                                              P::Float(
                                                  "ParticleInterval", [](const FX& e) { return e.particleInterval_; },
                                                  [](FX& e, float v) { e.particleInterval_ = v; }),
                                              ENGINE_PROPERTY_ENUM(FX, VelocityMode),
                                              ENGINE_PROPERTY_ENUM(FX, DispersionMode),
                                              ENGINE_PROPERTY_ENUM(FX, ProgressMode),
                                              ENGINE_PROPERTY_ENUM(FX, PositionMode),
                                              FIELD(InitialVelocity),
                                              FIELD(InitialPosition),
                                              FIELD(PositionDispersionRange),
                                          });
#undef FIELD
  return table;
}

// An Integer name the table does not know answers 1.
bool TKRTSourcePFXEffect::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  // The alternative held on entry tells which type the caller wants; types other than integer are
  // left to the base class.
  if (!std::holds_alternative<int32_t>(value)) return TKRTParticleFXEffect::GetComputedProperty(name, value);
  value = int32_t(1);
  return true;
}

// ---------------------------------------------------------------------------
// Records

void TKRTSourcePFXEffect::SaveItemData(TVirtualWriter& writer) const {
  // The values carry no names, so LoadItemData must read them in this order and with these types.
  TKRTParticleFXEffect::SaveItemData(writer);
  SaveFamilyHead(writer);
  WriteCoordinates(writer, InitialVelocity);
  // The coordinate form takes four components, so the three-component vectors are widened here and
  // cut back to xyz on load.
  WriteCoordinates(writer, Vec4fPointFromVec3f(InitialPosition));
  WriteCoordinates(writer, Vec4fPointFromVec3f(PositionDispersionRange));
  writer.WriteFloatValue(VelocityDispersion);
  writer.WriteFloatValue(PositionDispersion);
  writer.WriteFloatValue(particleInterval_);
  // Modes are stored by number, which makes the order of the enumerators part of the format:
  // inserting one in the middle would change what existing records mean.
  writer.WriteIntValue(int32_t(VelocityMode));
  writer.WriteIntValue(int32_t(DispersionMode));
  writer.WriteBoolValue(Enabled);
  writer.WriteFloatValue(RotationDispersion);
  writer.WriteBoolValue(DisabledIfOwnerInvisible);
  writer.WriteIntValue(int32_t(PositionMode));
  writer.WriteFloatValue(LifeTime);
  writer.WriteIntValue(int32_t(ProgressMode));
  writer.WriteFloatValue(MinExpInitSpeed);
  writer.WriteFloatValue(MaxExpInitSpeed);
  writer.WriteIntValue(ExpNumbParticles);
  writer.WriteFloatValue(SleepTime);
}

namespace {

// A stored mode: values outside the type keep the current one.
template <class E, int N>
E ModeFromInt(int32_t value, E current) {
  // N has to match the number of enumerators. For ProgressMode, with N = 3, a stored 2 gives
  // spmIsoExp, while 3 or -1 leaves the current mode.
  return value >= 0 && value < N ? E(value) : current;
}

}  // namespace

void TKRTSourcePFXEffect::LoadItemData(TVirtualReader& reader) {
  TKRTParticleFXEffect::LoadItemData(reader);
  LoadFamilyHead(reader);
  InitialVelocity = ReadCoordinates(reader, InitialVelocity);
  InitialPosition = ReadCoordinates(reader, Vec4fPointFromVec3f(InitialPosition)).xyz();
  PositionDispersionRange = ReadCoordinates(reader, Vec4fPointFromVec3f(PositionDispersionRange)).xyz();
  VelocityDispersion = float(reader.ReadFloatValue());
  PositionDispersion = float(reader.ReadFloatValue());
  // Goes past SetParticleInterval, so a negative value is kept; ProgressFrame then treats it as
  // switched off.
  particleInterval_ = float(reader.ReadFloatValue());
  // The integer is consumed before it is judged, so a rejected mode does not shift the values that
  // follow.
  VelocityMode = ModeFromInt<TKRTSourcePFXVelocityMode, 2>(reader.ReadIntValue(), VelocityMode);
  DispersionMode = ModeFromInt<TKRTSourcePFXDispersionMode, 2>(reader.ReadIntValue(), DispersionMode);
  Enabled = reader.ReadBoolValue();
  RotationDispersion = float(reader.ReadFloatValue());
  DisabledIfOwnerInvisible = reader.ReadBoolValue();
  PositionMode = ModeFromInt<TKRTSourcePFXPositionMode, 2>(reader.ReadIntValue(), PositionMode);
  LifeTime = float(reader.ReadFloatValue());
  ProgressMode = ModeFromInt<TKRTSourcePFXProgressMode, 3>(reader.ReadIntValue(), ProgressMode);
  MinExpInitSpeed = float(reader.ReadFloatValue());
  MaxExpInitSpeed = float(reader.ReadFloatValue());
  ExpNumbParticles = reader.ReadIntValue();
  SleepTime = float(reader.ReadFloatValue());
}

bool TKRTSourcePFXEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPFXEffect::LoadFromParserStruct(node)) return false;
  // The time of a file's burst or ring: its "Time", or the scene clock's.
  auto emitTime = [this](const TKRTParserStruct& child) {
    double time = child.ReadDouble("Time", 0);
    // A time of 0 counts as not given, and "Delta" is added in either case: with the clock at 12.5
    // and a delta of 0.5 the result is 13. With no cadencer to ask, the delta alone remains.
    if (time == 0) {
      TKRTBaseSceneObject* owner = GetOrigin();
      if (owner && owner->Scene() && owner->Scene()->Cadencer()) time = owner->Scene()->Cadencer()->CurrentTime;
    }
    return time + child.ReadDouble("Delta", 0);
  };
  // Without a manager at this point the burst is dropped, not put off, because Burst returns at
  // once.
  if (const TKRTParserStruct* burst = node->FindPath("Burst")) {
    const int32_t count = burst->ReadInteger("NumParticles", 0);
    if (count > 0) Burst(count, emitTime(*burst));
  }
  if (const TKRTParserStruct* ring = node->FindPath("Ring")) {
    const int32_t count = ring->ReadInteger("NumParticles", 0);
    if (count > 0) {
      const double time = emitTime(*ring);
      const float minimum = ring->ReadSingle("minInitialSpeed", 0), maximum = ring->ReadSingle("maxInitialSpeed", 0);
      // A custom plane needs both vectors; if one is missing the other is ignored and the ring
      // takes the owner's axes.
      if (ring->HasPath("ringVectorX") && ring->HasPath("ringVectorY")) {
        TVec3f x, y;
        ring->ReadAffineVector("ringVectorX", {1, 0, 0}, x);
        ring->ReadAffineVector("ringVectorY", {0, 1, 0}, y);
        RingExplosionXY(time, minimum, maximum, x, y, count);
      } else {
        RingExplosion(time, minimum, maximum, count);
      }
    }
  }
  // Each setting serves as its own default in these reads, so a section may list just the keys it
  // changes.
  node->ReadVector("InitialVelocity", InitialVelocity, InitialVelocity);
  VelocityDispersion = node->ReadSingle("VelocityDispersion", VelocityDispersion);
  node->ReadAffineVector("InitialPosition", InitialPosition, InitialPosition);
  PositionDispersion = node->ReadSingle("PositionDispersion", PositionDispersion);
  node->ReadAffineVector("PositionDispersionRange", PositionDispersionRange, PositionDispersionRange);
  particleInterval_ = node->ReadSingle("ParticleInterval", particleInterval_);
  SetModeByName(VelocityMode, node->ReadString("VelocityMode", ""));
  SetModeByName(PositionMode, node->ReadString("PositionMode", ""));
  SetModeByName(DispersionMode, node->ReadString("DispersionMode", ""));
  RotationDispersion = node->ReadSingle("RotationDispersion", RotationDispersion);
  Enabled = node->ReadBoolean("Enabled", Enabled);
  DisabledIfOwnerInvisible = node->ReadBoolean("DisabledIfOwnerInvisible", DisabledIfOwnerInvisible);
  EffectScale = node->ReadSingle("EffectScale", EffectScale);
  LifeTime = node->ReadSingle("LifeTime", LifeTime);
  SetModeByName(ProgressMode, node->ReadString("ProgressMode", ""));
  MinExpInitSpeed = node->ReadSingle("MinExpInitSpeed", MinExpInitSpeed);
  MaxExpInitSpeed = node->ReadSingle("MaxExpInitSpeed", MaxExpInitSpeed);
  ExpNumbParticles = node->ReadInteger("ExpNumbParticles", ExpNumbParticles);
  SleepTime = node->ReadSingle("SleepTime", SleepTime);
  return true;
}

bool TKRTSourcePFXEffect::SaveToParserStruct(TKRTParserStruct* node) const {
  // Uses the same keys as the loader and writes modes by name, so the text does not depend on
  // enumerator order. No "Burst" or "Ring" child is written here, since those are one-time
  // emissions and not settings.
  if (!TXPFXEffect::SaveToParserStruct(node)) return false;
  node->WriteVector("InitialVelocity", InitialVelocity);
  node->WriteSingle("VelocityDispersion", VelocityDispersion);
  node->WriteAffineVector("InitialPosition", InitialPosition);
  node->WriteSingle("PositionDispersion", PositionDispersion);
  node->WriteAffineVector("PositionDispersionRange", PositionDispersionRange);
  node->WriteSingle("ParticleInterval", particleInterval_);
  node->WriteString("VelocityMode", EnumToName(VelocityMode));
  node->WriteString("PositionMode", EnumToName(PositionMode));
  node->WriteString("DispersionMode", EnumToName(DispersionMode));
  node->WriteSingle("RotationDispersion", RotationDispersion);
  node->WriteBoolean("Enabled", Enabled);
  node->WriteBoolean("DisabledIfOwnerInvisible", DisabledIfOwnerInvisible);
  node->WriteSingle("EffectScale", EffectScale);
  node->WriteSingle("LifeTime", LifeTime);
  node->WriteString("ProgressMode", EnumToName(ProgressMode));
  node->WriteSingle("MinExpInitSpeed", MinExpInitSpeed);
  node->WriteSingle("MaxExpInitSpeed", MaxExpInitSpeed);
  node->WriteInteger("ExpNumbParticles", ExpNumbParticles);
  node->WriteSingle("SleepTime", SleepTime);
  return true;
}

}  // namespace engine
