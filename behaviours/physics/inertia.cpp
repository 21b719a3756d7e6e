/*
 * Moves a scene object by a translation speed and three angular speeds, worn down by damping that
 * depends on the speed itself. On each frame the inertia first damps its stored speeds, when
 * damping is enabled, and then adds speed times frame time to the owner's position and angles.
 * Accelerations, forces, torques and bounces alter only the stored speeds, so their effect on the
 * position shows at the next frame step. The two damping objects and the speed vector belong to
 * the behaviour and are copied, streamed and written to tree nodes with it.
 */
#include "behaviours/physics/inertia.h"

#include <cmath>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "scene/tree/propertynodes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTDamping

double TKRTDamping::Damp(double speed, double deltaTime) const {
  // Integrates the loss in slices of at most 0.01, because the loss depends on the speed that the
  // previous slice left. A deltaTime of 0.025 runs as 0.01, 0.01 and 0.005; zero or a negative
  // time returns the speed unchanged. The result may drop below zero, so callers clamp it.
  double remaining = deltaTime;
  while (remaining > 0) {
    double step;
    if (remaining > 0.01) {
      step = 0.01;
      remaining -= 0.01;
    } else {
      step = remaining;
      remaining = 0;
    }
    // The loss rate is Quadratic * speed² + Linear * speed + Constant. With speed 2, Linear 0.5,
    // Constant 1 and no Quadratic it is 2, so a full slice leaves 1.98.
    speed -= (speed * (speed * double(Quadratic) + double(Linear)) + double(Constant)) * step;
  }
  return speed;
}

void TKRTDamping::SetValues(float constant, float linear, float quadratic) {
  Constant = constant;
  Linear = linear;
  Quadratic = quadratic;
  NotifyChange(this);
}

void TKRTDamping::Assign(const TPersistent* source) {
  // The copy goes through SetValues, so it also notifies; a source of another type is left to the
  // base class.
  if (auto* other = dynamic_cast<const TKRTDamping*>(source)) {
    SetValues(other->Constant, other->Linear, other->Quadratic);
    return;
  }
  TKRTUpdateAbleObject::Assign(source);
}

void TKRTDamping::WriteData(TVirtualWriter& writer) const {
  writer.WriteIntValue(0);
  // The flag tells the reader whether three coefficients follow. ReadData must branch on it in the
  // same way, or everything after it in the stream is read out of place.
  writer.WriteBoolValue(!IsZero());
  if (IsZero()) return;
  writer.WriteFloatValue(Constant);
  writer.WriteFloatValue(Linear);
  writer.WriteFloatValue(Quadratic);
}

void TKRTDamping::ReadData(TVirtualReader& reader) {
  reader.ReadIntValue();  // the data version; every version reads alike
  if (!reader.ReadBoolValue()) {
    Constant = Linear = Quadratic = 0;
    return;
  }
  // The fields are set directly here, so unlike SetValues a load sends no change notification.
  Constant = float(reader.ReadFloatValue());
  Linear = float(reader.ReadFloatValue());
  Quadratic = float(reader.ReadFloatValue());
}

// ---------------------------------------------------------------------------
// TKRTBInertia

TKRTBInertia::TKRTBInertia(TKRTCollection* collection)
    : TKRTBehaviour(collection),
      translationSpeed_(
          std::make_unique<TKRTCoordinates>(this, TVector4f{0, 0, 0, 0}, TKRTCoordinatesKind::ckDirection)),
      translationDamping_(std::make_unique<TKRTDamping>(this)),
      rotationDamping_(std::make_unique<TKRTDamping>(this)) {}

TKRTBInertia::~TKRTBInertia() = default;

void TKRTBInertia::Assign(const TPersistent* source) {
  // Only an inertia of exactly this class hands over its settings.
  if (auto* other = dynamic_cast<const TKRTBInertia*>(source); other && other->ItemClass() == ItemClass()) {
    Mass = other->Mass;
    translationSpeed_->Assign(other->translationSpeed_.get());
    TurnSpeed = other->TurnSpeed;
    RollSpeed = other->RollSpeed;
    PitchSpeed = other->PitchSpeed;
    DampingEnabled = other->DampingEnabled;
    translationDamping_->Assign(other->translationDamping_.get());
    rotationDamping_->Assign(other->rotationDamping_.get());
  }
  TKRTBehaviour::Assign(source);
}

void TKRTBInertia::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  // This version number follows the base class data. The order of the writes below is the format:
  // LoadItemData has to read the same values in the same sequence.
  writer.WriteIntValue(0);
  writer.WriteFloatValue(Mass);
  translationSpeed_->WriteData(writer);
  writer.WriteFloatValue(TurnSpeed);
  writer.WriteFloatValue(RollSpeed);
  writer.WriteFloatValue(PitchSpeed);
  writer.WriteBoolValue(DampingEnabled);
  translationDamping_->WriteData(writer);
  rotationDamping_->WriteData(writer);
}

void TKRTBInertia::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  Mass = float(reader.ReadFloatValue());
  translationSpeed_->ReadData(reader);
  TurnSpeed = float(reader.ReadFloatValue());
  RollSpeed = float(reader.ReadFloatValue());
  PitchSpeed = float(reader.ReadFloatValue());
  DampingEnabled = reader.ReadBoolValue();
  translationDamping_->ReadData(reader);
  rotationDamping_->ReadData(reader);
}

namespace {

// The settings of a tree node before the speed, in their order there.
constexpr std::string_view kInertiaKeys[] = {"DampingEnabled",
                                             "Mass",
                                             "TurnSpeed",
                                             "RollSpeed",
                                             "PitchSpeed",
                                             "TranslationDampingConstant",
                                             "TranslationDampingLinear",
                                             "TranslationDampingQuadratic",
                                             "RotationDampingConstant",
                                             "RotationDampingLinear",
                                             "RotationDampingQuadratic"};

}  // namespace

bool TKRTBInertia::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  // The scalar settings go through the property table by key; the speed is a vector and is read
  // separately below.
  LoadPropertiesFromNode(Properties(), *this, *node, kInertiaKeys);
  TVector4f speed;
  node->ReadVector("TranslationSpeed", translationSpeed_->AsVector(), speed, 4);
  translationSpeed_->SetXYZWSilently(speed.x, speed.y, speed.z, speed.w);
  return true;
}

bool TKRTBInertia::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  SavePropertiesToNode(Properties(), *this, *node, kInertiaKeys);
  node->WriteVector("TranslationSpeed", translationSpeed_->AsVector(), 4);
  return true;
}

const TPropertyTable& TKRTBInertia::Properties() {
  using B = TKRTBInertia;
  using P = TPropertyRows<B>;
// PART is the accessor that returns a damping object and F the coefficient in it. The setter
// writes the field itself, without SetValues and its notification.
#define DAMPING(NAME, PART, F) \
  P::Float(                    \
      NAME, [](const B& b) { return b.PART().F; }, [](B& b, float v) { b.PART().F = v; })
  // Built once, on the first call, on top of the base class's table, and shared by all instances.
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          ENGINE_PROPERTY_FIELD(B, DampingEnabled),
          ENGINE_PROPERTY_FIELD(B, Mass),
          ENGINE_PROPERTY_FIELD(B, TurnSpeed),
          ENGINE_PROPERTY_FIELD(B, RollSpeed),
          ENGINE_PROPERTY_FIELD(B, PitchSpeed),
          DAMPING("TranslationDampingConstant", TranslationDamping, Constant),
          DAMPING("TranslationDampingLinear", TranslationDamping, Linear),
          DAMPING("TranslationDampingQuadratic", TranslationDamping, Quadratic),
          DAMPING("RotationDampingConstant", RotationDamping, Constant),
          DAMPING("RotationDampingLinear", RotationDamping, Linear),
          DAMPING("RotationDampingQuadratic", RotationDamping, Quadratic),
          P::Color(
              "TranslationSpeed", [](const B& b) { return b.TranslationSpeed().AsVector(); },
              [](B& b, TVector4f v) { b.TranslationSpeed().SetXYZW(v.x, v.y, v.z, v.w); }),
      });
#undef DAMPING
  return table;
}

// Damp works on magnitudes, so a negative speed is negated before and after. Both branches stop at
// zero, so that damping cannot reverse a rotation: with Constant 2 and a time of 0.01, -1 becomes
// -0.98, while -0.01 would overshoot to 0.01 and becomes 0.
float TKRTBInertia::DampRotation(float speed, double deltaTime) const {
  if (speed > 0) {
    const double damped = rotationDamping_->Damp(speed, deltaTime);
    return damped <= 0 ? 0.0f : float(damped);
  }
  const double damped = -rotationDamping_->Damp(-double(speed), deltaTime);
  return damped >= 0 ? 0.0f : float(damped);
}

void TKRTBInertia::SpeedChanged() {
  // The speed's owner is this behaviour, which has nothing to update: the
  // change reaches only the speed's own event (the notification's owner
  // lookups would cost more than the damping itself).
  if (translationSpeed_->OnNotifyChange) translationSpeed_->NotifyChange(translationSpeed_.get());
}

void TKRTBInertia::ProgressFrame(const TKRTProgressTimes& times) {
  const double dt = times.DeltaTime;
  TVector4f v{0, 0, 0, 0};
  if (DampingEnabled) {
    const TVector4f& speed = translationSpeed_->AsVector();
    const double s = std::sqrt(double(speed.x) * speed.x + double(speed.y) * speed.y + double(speed.z) * speed.z);
    // Guards the division by s below; an object at rest keeps v at zero.
    if (s > 0) {
      const double s2 = translationDamping_->Damp(s, dt);
      // One ratio scales all components, which keeps the direction: a speed of (3, 4, 0) has
      // length 5, and damped to 4 it becomes (2.4, 3.2, 0). A damped length at or below zero stops
      // the movement.
      const float f = s2 > 0 ? float(s2 / s) : 0.0f;
      translationSpeed_->SetXYZWSilently(speed.x * f, speed.y * f, speed.z * f, speed.w * f);
      SpeedChanged();
      v = translationSpeed_->AsVector();
    }
    TurnSpeed = DampRotation(TurnSpeed, dt);
    RollSpeed = DampRotation(RollSpeed, dt);
    PitchSpeed = DampRotation(PitchSpeed, dt);
  } else {
    v = translationSpeed_->AsVector();
  }
  // An item never changes its collection, nor a collection its owner: the
  // owner is looked up once.
  if (!originKnown_) origin_ = GetOrigin(), originKnown_ = true;
  TKRTBaseSceneObject* owner = origin_;
  // Without an owner nothing moves, but the damping above has already been applied to the speeds.
  if (!owner) return;
  // The movement uses the speeds as damped in this frame, not those from its start.
  owner->Position().AddScaledVector(v, float(dt));
  owner->SetTurnAngle(owner->TurnAngle() + TurnSpeed * float(dt));
  owner->SetRollAngle(owner->RollAngle() + RollSpeed * float(dt));
  owner->SetPitchAngle(owner->PitchAngle() + PitchSpeed * float(dt));
}

void TKRTBInertia::ApplyTranslationAcceleration(const TVector4f& acceleration, double deltaTime) {
  const TVector4f& speed = translationSpeed_->AsVector();
  const float f = float(deltaTime);
  translationSpeed_->SetAsVector4({speed.x + acceleration.x * f, speed.y + acceleration.y * f,
                                   speed.z + acceleration.z * f, speed.w + acceleration.w * f});
}

// Divides the time instead of the force by the mass, which gives the same product: force 10, mass
// 2 and time 0.1 add 10 * 0.05 = 0.5 to the speed. With a Mass of 0 forces have no effect, which
// also avoids the division by zero.
void TKRTBInertia::ApplyForce(const TVector4f& force, double deltaTime) {
  if (Mass == 0) return;
  ApplyTranslationAcceleration(force, deltaTime / double(Mass));
}

// The same Mass serves as resistance to turning about all three axes, and 0 again means no effect.
void TKRTBInertia::ApplyTorque(double deltaTime, float turnTorque, float rollTorque, float pitchTorque) {
  if (Mass == 0) return;
  const float f = float(deltaTime / double(Mass));
  TurnSpeed += turnTorque * f;
  RollSpeed += rollTorque * f;
  PitchSpeed += pitchTorque * f;
}

void TKRTBInertia::MirrorTranslation() { translationSpeed_->Invert(); }

void TKRTBInertia::SurfaceBounce(const TVector4f& n, float restitution) {
  const TVector4f& speed = translationSpeed_->AsVector();
  const float d = speed.x * n.x + speed.y * n.y + speed.z * n.z + speed.w * n.w;
  // Only a speed pointing against the normal bounces. One that already leads away from or along
  // the surface stays as it is, so a second call in the same contact does not turn it back.
  if (d >= 0) return;
  const float length2 = n.x * n.x + n.y * n.y + n.z * n.z;
  if (!(length2 > 0)) return;  // a normal of no length gives no direction to bounce in
  // Dividing by the squared length lets the normal have any length. With speed (1, -2, 0), normal
  // (0, 1, 0) and restitution 0.5, d is -2 and f is 3, giving (1, 1, 0); the normal (0, 2, 0)
  // gives the same result. Restitution 0 removes the speed into the surface, 1 mirrors it.
  const float f = -d / length2 * (restitution + 1);
  translationSpeed_->SetXYZW(speed.x + n.x * f, speed.y + n.y * f, speed.z + n.z * f, speed.w + n.w * f);
}

// ---------------------------------------------------------------------------
// Lookups

TKRTBInertia* GetOrCreateInertia(TKRTBehaviours& behaviours) {
  // The cast relies on GetOrAdd returning an item of the class it is asked for.
  return static_cast<TKRTBInertia*>(behaviours.GetOrAdd(TKRTBInertia::StaticItemClass()));
}

TKRTBInertia* GetOrCreateInertia(TKRTBaseSceneObject& object) { return GetOrCreateInertia(object.GetBehaviours()); }

}  // namespace engine
