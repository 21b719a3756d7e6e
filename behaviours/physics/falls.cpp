/*
 * Moves game objects over terrain in a fall, a bouncing throw or a simple ballistic flight. Frame
 * time is collected as a count of steps; once more than one has gathered, the whole steps are
 * simulated together as a single interval and the fraction stays for later. TXThrowBehaviour
 * builds on TXPhysicalFallBehaviour and shares its collecting, tumbling and settings but has its
 * own motion, while TXThrowUpBehaviour stands apart with a velocity vector. For a throw,
 * CalcDirection or SetupSpeed splits Speed into the horizontal and vertical speeds that its
 * ProgressFrame flies with. Each motion may end by deleting its behaviour, so that has to be the
 * last thing done with it.
 */
#include "behaviours/physics/falls.h"

#include <cmath>
#include <numbers>

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "base/maths/rotations.h"
#include "behaviours/core/behaviourlinks.h"
#include "objects/gameobject.h"
#include "objects/scriptregisters.h"
#include "objects/world/gamelinks.h"
#include "scene/tree/propertynodes.h"
#include "script/symbols/checkedref.h"
#include "terrain/terrain.h"

namespace engine {

namespace {

// Settings of a fall's tree node, in their order there: the motion before
// ProgressDeltaTime, the forces between it and Enabled.
constexpr std::string_view kFallMotionKeys[] = {"Speed",         "Deceleration", "VSpeed", "VSpeedSign",
                                                "VDeceleration", "Height",       "HSign"};
constexpr std::string_view kFallForceKeys[] = {"Gravity", "EnergyLoss", "RotationSpeed", "Rotate"};

// A vector of length zero comes back unchanged instead of being divided by zero, so callers can
// test the result for zero, as Tumble does.
TVec3f Normalized(const TVec3f& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0 ? TVec3f{v.x / length, v.y / length, v.z / length} : v;
}

// The terrain's queries take the map frame: a world point (x, z) is
// (x, -z) there.
float GroundAt(const TXTerrain& terrain, const TVec3f& p) { return terrain.GetHeightAt(p.x, -p.z); }
TVec3f NormalAt(const TXTerrain& terrain, const TVec3f& p) {
  // Starts as straight up, the normal of level ground, which stands if the query writes nothing.
  TVec3f n{0, 1, 0};
  terrain.GetNormalAt(n, p.x, -p.z);
  return n;
}

// A Float key of a field table.
struct TFloatKey {
  std::string_view name;
  float TXPhysicalFallBehaviour::*field;
};

}  // namespace

// ---------------------------------------------------------------------------
// TXPhysicalFallBehaviour

void TXPhysicalFallBehaviour::SetProgressDeltaTime(float value) {
  // DeltaTime counts in units of this length, so a fraction collected under the old length would
  // stand for a different time under the new one.
  progressDeltaTime_ = value;
  DeltaTime = 0;
}

void TXPhysicalFallBehaviour::SetEnabled(bool value) {
  // Time collected before the switch must not count towards the next run. The fraction is dropped
  // even when the value doesn't change.
  enabled_ = value;
  DeltaTime = 0;
}

void TXPhysicalFallBehaviour::Assign(const TPersistent* source) {
  if (auto* o = dynamic_cast<const TXPhysicalFallBehaviour*>(source)) {
    Speed = o->Speed, Deceleration = o->Deceleration, VSpeed = o->VSpeed, VSpeedSign = o->VSpeedSign;
    VDeceleration = o->VDeceleration, Height = o->Height, HSign = o->HSign, Direction = o->Direction;
    // The fields are copied directly, not through the setters, which would set the DeltaTime just
    // copied back to 0.
    DeltaTime = o->DeltaTime, progressDeltaTime_ = o->progressDeltaTime_, Gravity = o->Gravity;
    EnergyLoss = o->EnergyLoss, RotationSpeed = o->RotationSpeed, Rotate = o->Rotate, enabled_ = o->enabled_;
    FreeWhenDone = o->FreeWhenDone, Radius = o->Radius;
  }
  TKRTBehaviour::Assign(source);
}

void TXPhysicalFallBehaviour::ResetToDefaults() {
  // The step length, the fraction collected so far and FreeWhenDone outlive a reset; the settings
  // of the motion itself don't.
  const float deltaTime = DeltaTime, step = progressDeltaTime_;
  const bool freeWhenDone = FreeWhenDone;
  Speed = 0.1f, Deceleration = 0.05f, VSpeed = 0, VSpeedSign = 1, VDeceleration = 0.01f, Height = 0, HSign = 1;
  Direction = {1, 0, 0}, Gravity = 20, EnergyLoss = 0.95f, RotationSpeed = 1, Rotate = true, Radius = 0;
  enabled_ = true;
  DeltaTime = deltaTime, progressDeltaTime_ = step, FreeWhenDone = freeWhenDone;
}

void TXPhysicalFallBehaviour::SaveItemData(TVirtualWriter& writer) const {
  // Fields follow each other without keys, so the order here and in LoadItemData must stay the
  // same, with the base class's part first.
  TKRTBehaviour::SaveItemData(writer);
  writer.WriteIntValue(0);
  writer.WriteFloatValue(Speed);
  writer.WriteFloatValue(Deceleration);
  writer.WriteFloatValue(VSpeed);
  writer.WriteIntValue(VSpeedSign);
  writer.WriteFloatValue(VDeceleration);
  writer.WriteFloatValue(Height);
  writer.WriteIntValue(HSign);
  writer.WriteFloatValue(DeltaTime);
  writer.WriteFloatValue(progressDeltaTime_);
  writer.WriteFloatValue(Gravity);
  writer.WriteFloatValue(EnergyLoss);
  writer.WriteFloatValue(RotationSpeed);
  writer.WriteBoolValue(Rotate);
  writer.WriteBoolValue(enabled_);
  writer.WriteBoolValue(FreeWhenDone);
}

void TXPhysicalFallBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  auto single = [&] { return float(reader.ReadFloatValue()); };
  Speed = single();
  Deceleration = single();
  VSpeed = single();
  VSpeedSign = reader.ReadIntValue();
  VDeceleration = single();
  Height = single();
  HSign = reader.ReadIntValue();
  DeltaTime = single();
  progressDeltaTime_ = single();
  Gravity = single();
  EnergyLoss = single();
  RotationSpeed = single();
  Rotate = reader.ReadBoolValue();
  enabled_ = reader.ReadBoolValue();
  FreeWhenDone = reader.ReadBoolValue();
}

bool TXPhysicalFallBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  // The two settings whose setters restart the step are read as they are.
  LoadPropertiesFromNode(Properties(), *this, *node, kFallMotionKeys);
  progressDeltaTime_ = node->ReadSingle("ProgressDeltaTime", progressDeltaTime_);
  LoadPropertiesFromNode(Properties(), *this, *node, kFallForceKeys);
  enabled_ = node->ReadBoolean("Enabled", enabled_);
  FreeWhenDone = node->ReadBoolean("FreeWhenDone", FreeWhenDone);
  DeltaTime = node->ReadSingle("DeltaTime", DeltaTime);
  return true;
}

bool TXPhysicalFallBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  SavePropertiesToNode(Properties(), *this, *node, kFallMotionKeys);
  node->WriteSingle("ProgressDeltaTime", progressDeltaTime_);
  SavePropertiesToNode(Properties(), *this, *node, kFallForceKeys);
  node->WriteBoolean("Enabled", enabled_);
  node->WriteBoolean("FreeWhenDone", FreeWhenDone);
  node->WriteSingle("DeltaTime", DeltaTime);
  return true;
}

const TPropertyTable& TXPhysicalFallBehaviour::Properties() {
  using B = TXPhysicalFallBehaviour;
  using P = TPropertyRows<B>;
#define FIELD(N) ENGINE_PROPERTY_FIELD(B, N)
  // "Enabled" and "ProgressDeltaTime" go through their setters, so a script that writes them also
  // restarts the step. A "Direction" of (0, 3, 4) is stored as (0, 0.6, 0.8).
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          FIELD(Rotate),
          P::Bool(
              "Enabled", [](const B& b) { return b.enabled_; }, [](B& b, bool v) { b.SetEnabled(v); }),
          FIELD(FreeWhenDone),
          FIELD(VSpeedSign),
          FIELD(HSign),
          P::Float(
              "ProgressDeltaTime", [](const B& b) { return b.progressDeltaTime_; },
              [](B& b, float v) { b.SetProgressDeltaTime(v); }),
          FIELD(Speed),
          FIELD(Deceleration),
          FIELD(VSpeed),
          FIELD(VDeceleration),
          FIELD(Height),
          FIELD(Gravity),
          FIELD(EnergyLoss),
          FIELD(RotationSpeed),
          FIELD(Radius),
          P::ItemName(),
          // Stored normalized.
          P::Vector(
              "Direction", [](const B& b) { return b.Direction; }, [](B& b, TVec3f v) { b.Direction = Normalized(v); }),
      });
#undef FIELD
  return table;
}

bool TXPhysicalFallBehaviour::Accumulate(const TKRTProgressTimes& times) {
  // Also keeps the division below from a zero divisor, and the negated test catches a NaN too.
  if (!(progressDeltaTime_ > 0)) return false;  // a step of no length never comes
  // With a step of 0.02 and 0.05 of game time DeltaTime rises from 0 to 2.5: the caller simulates
  // two steps and keeps 0.5. A count of exactly 1 still waits for the next frame.
  DeltaTime += float(GameDeltaTime(times.DeltaTime) / double(progressDeltaTime_));
  return DeltaTime > 1;
}

void TXPhysicalFallBehaviour::Tumble(TXGameObject& owner, const TVec3f& direction, float angle) {
  // The horizontal axis at right angles to the motion, so the object rolls forward: the direction
  // (1, 0, 0) gives the axis (0, 0, 1).
  const TVec3f axis = Normalized({-direction.z, 0, direction.x});  // direction x (0, 1, 0)
  if (axis.x == 0 && axis.z == 0) return;                          // straight up or down: no axis
  // Both vectors are read before either is written, so the second rotation starts from the old
  // pose whatever the first setter does. Turning both by the same angle keeps the angle between
  // them.
  TVec3f d = owner.Direction().GetAsAffine(), u = owner.Up().GetAsAffine();
  Vec3fRotateAroundInPlace(d, axis, angle);
  Vec3fRotateAroundInPlace(u, axis, angle);
  owner.Direction().SetAsAffine(d);
  owner.Up().SetAsAffine(u);
}

void TXPhysicalFallBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  if (!enabled_) return;
  TXGameObject* owner = ownerLink_.Get(*this);
  TXTerrain* terrain = TerrainOf(owner);
  // Leaves before any time is collected, so an object without terrain doesn't catch up later. The
  // code below uses owner untested and relies on this exit when there is none.
  if (!terrain) return;
  bool finished = true;
  if (!Accumulate(times)) return;
  // The whole steps as one interval: a count of 2.5 with a step of 0.02 gives t = 0.04.
  const float t = std::trunc(DeltaTime) * progressDeltaTime_;
  TVec3f p = owner->Position().GetAsAffine();
  // The y part has no lasting effect, since p.y is replaced by Height at the end and the ground
  // queries use x and z.
  p.x += Direction.x * Speed * t, p.y += Direction.y * Speed * t, p.z += Direction.z * Speed * t;
  const float g = GroundAt(*terrain, p) + Radius;
  // The move above used the speed from before the braking. The clamp stops the object at 0 instead
  // of letting it slide backwards.
  if (Speed > 0) Speed = std::max(0.0f, Speed - Deceleration * t);
  const float hE = Speed * Speed / 2, vE = VSpeed * VSpeed / 2;
  // An object that starts below the ground, or whose ground has risen under it, is lifted to the
  // surface before the energies are compared.
  if (Height < g) Height = g;
  // At rest means no horizontal energy, no vertical energy and no height above the ground. A
  // motionless object in the air fails the last test and begins to fall.
  if (!(hE <= 0 && vE <= 0 && Height <= g)) {
    finished = false;
    const float pE = Gravity * Height;
    // VSpeed is a magnitude here: VSpeedSign 1 means down and -1 up, while HSign says whether
    // gravity adds to it or eats it. From rest with Gravity 20 and t = 0.1 the height drops by 0.1
    // and VSpeed becomes 2.
    Height = Height - float(VSpeedSign) * VSpeed * t - t * t * Gravity / 2;
    VSpeed = VSpeed + float(HSign) * Gravity * t;
    const TVec3f n = Normalized(NormalAt(*terrain, p));
    // How squarely the motion meets the ground. On level ground cV is 1, so the vertical energy
    // takes the full EnergyLoss, while a horizontal Direction gives cH = 0 and loses nothing.
    const float cH = std::abs(Direction.x * n.x + Direction.y * n.y + Direction.z * n.z), cV = std::abs(n.y);
    if (Height < g) {
      Height = g;
      // The energy at the surface is what was there before the step, less the potential energy
      // still held at g. Dropped from rest at height 1 to ground 0 with Gravity 20 it is 20; an
      // EnergyLoss of 0.95 leaves 1, hence a VSpeed of about 1.41. The lower bound keeps the roots
      // below from a negative number.
      const float vE2 = std::max(0.0f, (vE + pE - Gravity * Height) * (1 - cV * EnergyLoss));
      const float hE2 = std::max(0.0f, hE * (1 - cH * EnergyLoss));
      VSpeed = std::sqrt(2 * vE2);
      Speed = std::sqrt(2 * hE2);
      // The two signs change together: the object now rises and gravity slows it.
      HSign = -HSign, VSpeedSign = -VSpeedSign;
    } else if (VSpeed < 0) {
      // A magnitude below zero means that the climb ran out within this step. The signs flip back
      // below, and the next step falls from the top.
      VSpeed = 0;
      // At the apex all the energy is potential; without gravity the height stays.
      if (Gravity != 0) Height = (vE + pE) / Gravity;
      HSign = -HSign, VSpeedSign = -VSpeedSign;
    }
  }
  p.y = Height;
  owner->Position().SetPoint(p.x, p.y, p.z);
  if (Rotate && Speed > 0) {
    finished = false;
    Tumble(*owner, Direction, RotationSpeed * t);
  }
  DeltaTime -= std::trunc(DeltaTime);
  // Stays the last statement, because no member may be touched after it.
  if (finished && FreeWhenDone) delete this;  // leaves the owner's collection
}

// ---------------------------------------------------------------------------
// TXThrowBehaviour

void TXThrowBehaviour::Assign(const TPersistent* source) {
  if (auto* o = dynamic_cast<const TXThrowBehaviour*>(source)) {
    HSpeed = o->HSpeed, HDeceleration = o->HDeceleration, IsThrown = o->IsThrown, Fallen = o->Fallen;
    TargetPosition = o->TargetPosition, OnTerrainCollideEvent = o->OnTerrainCollideEvent;
    OnStopEvent = o->OnStopEvent, OnceEnergyLoss = o->OnceEnergyLoss, DecFactor = o->DecFactor;
  }
  TXPhysicalFallBehaviour::Assign(source);
}

void TXThrowBehaviour::ResetToDefaults() {
  TXPhysicalFallBehaviour::ResetToDefaults();
  // IsThrown comes back true, so a reset throw is ready to fly. The event states, OnceEnergyLoss
  // and DecFactor keep their values.
  HSpeed = 0, HDeceleration = 0, IsThrown = true, Fallen = false, TargetPosition = {0, 0, 0};
}

void TXThrowBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TXPhysicalFallBehaviour::SaveItemData(writer);
  // This class writes a version number of its own behind the base record, so either part can
  // change its layout separately.
  writer.WriteIntValue(0);
  writer.WriteFloatValue(HSpeed);
  writer.WriteFloatValue(HDeceleration);
  writer.WriteBoolValue(IsThrown);
  writer.WriteBoolValue(Fallen);
  WriteRawVector(writer, TargetPosition);
  writer.WriteStrValue(OnTerrainCollideEvent);
  writer.WriteStrValue(OnStopEvent);
  writer.WriteFloatValue(OnceEnergyLoss);
  writer.WriteFloatValue(DecFactor);
}

void TXThrowBehaviour::LoadItemData(TVirtualReader& reader) {
  TXPhysicalFallBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  HSpeed = float(reader.ReadFloatValue());
  HDeceleration = float(reader.ReadFloatValue());
  IsThrown = reader.ReadBoolValue();
  Fallen = reader.ReadBoolValue();
  TargetPosition = ReadRawVector(reader);
  OnTerrainCollideEvent = reader.ReadStrValue();
  OnStopEvent = reader.ReadStrValue();
  OnceEnergyLoss = float(reader.ReadFloatValue());
  DecFactor = float(reader.ReadFloatValue());
}

// The tree key of HDeceleration ends with a blank in the files that use it.
constexpr std::string_view kHDecelerationKey = "HDeceleration ";
// The settings of a tree node after HSpeed and HDeceleration, in their
// order there.
constexpr std::string_view kThrowNodeKeys[] = {
    "IsThrown", "Fallen", "TargetPosition", "OnTerrainCollideEvent", "OnStopEvent", "OnceEnergyLoss", "DecFactor"};

bool TXThrowBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPhysicalFallBehaviour::LoadFromParserStruct(node)) return false;
  SetName(node->ReadString("Name", Name()));
  HSpeed = node->ReadSingle("HSpeed", HSpeed);
  // Reader and writer share the constant, which keeps the trailing blank the same on both sides.
  HDeceleration = node->ReadSingle(kHDecelerationKey, HDeceleration);
  LoadPropertiesFromNode(Properties(), *this, *node, kThrowNodeKeys);
  return true;
}

bool TXThrowBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TXPhysicalFallBehaviour::SaveToParserStruct(node)) return false;
  node->WriteString("ClassName", ClassName());
  node->WriteString("Name", Name());
  node->WriteSingle("HSpeed", HSpeed);
  node->WriteSingle(kHDecelerationKey, HDeceleration);
  SavePropertiesToNode(Properties(), *this, *node, kThrowNodeKeys);
  return true;
}

const TPropertyTable& TXThrowBehaviour::Properties() {
  using B = TXThrowBehaviour;
  using P = TPropertyRows<B>;
#define FIELD(N) ENGINE_PROPERTY_FIELD(B, N)
  // "HEnergy" and "VEnergy" have no setter and are worked out on each read: an HSpeed of 4 reads
  // as 8.
  static const TPropertyTableOf<B> table(
      TXPhysicalFallBehaviour::Properties(),
      {
          FIELD(Fallen),
          FIELD(IsThrown),
          P::Float(
              "HEnergy", [](const B& b) { return b.HSpeed * b.HSpeed / 2; }, nullptr),
          P::Float(
              "VEnergy", [](const B& b) { return b.VSpeed * b.VSpeed / 2; }, nullptr),
          FIELD(HSpeed),
          FIELD(HDeceleration),
          FIELD(OnceEnergyLoss),
          FIELD(DecFactor),
          FIELD(OnTerrainCollideEvent),
          FIELD(OnStopEvent),
          FIELD(TargetPosition),
          // As given: the aiming sets it whole (the fall normalizes it).
          P::Vector(
              "Direction", [](const B& b) { return b.Direction; }, [](B& b, TVec3f v) { b.Direction = v; }),
      });
#undef FIELD
  return table;
}

// "Direction" and "TargetPosition" read as colours too: x, y, z, the fourth
// as the caller had it.
bool TXThrowBehaviour::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  TVector4f* color = std::get_if<TVector4f>(&value);
  // Stays null unless the caller asks for a TVector4f under one of these two names; other requests
  // go on to the base class.
  const TVec3f* v = !color                             ? nullptr
                    : SameText(name, "Direction")      ? &Direction
                    : SameText(name, "TargetPosition") ? &TargetPosition
                                                       : nullptr;
  if (!v) return TXPhysicalFallBehaviour::GetComputedProperty(name, value);
  color->SetXYZ(*v);
  return true;
}

void TXThrowBehaviour::CalcDirection() {
  TXGameObject* owner = OwnerGameObject(*this);
  if (!owner || Speed == 0) return;  // no arc without a launch speed
  const TVec3f p = owner->Position().GetAsAffine();
  const float dx = TargetPosition.x - p.x, dz = TargetPosition.z - p.z;
  const float distance = std::sqrt(dx * dx + dz * dz), dy = TargetPosition.y - p.y;
  float r = 0;
  bool found = false;
  // Tries launch angles upwards in whole degrees and stops at the first whose arc passes above the
  // target, which is the lowest one that does. At Speed 20, Gravity 10 and a level target 10 away,
  // 7 degrees falls just short and 8 is taken.
  for (int degrees = -90; degrees <= 90 && !found; ++degrees) {
    const float a = float(degrees) * std::numbers::pi_v<float> / 180;
    const float c = std::cos(a);
    if (c == 0) continue;  // straight up or down never reaches a distance
    // The time the throw needs to cover the horizontal distance at this angle; y is its height
    // above the start at that moment.
    const float tf = distance / (c * Speed);
    const float y = std::sin(a) * Speed * tf - tf * tf * Gravity / 2;
    if (y > dy) {
      r = a;
      found = true;
    }
  }
  if (found) {
    HDeceleration = 0;
  } else {
    // No angle reaches the target: throw at 45 degrees, pi / 4, and let the horizontal part of
    // Deceleration act. A throw that does reach it gets none, since the arc was worked out without
    // braking.
    r = 0.7853982f;
    HDeceleration = std::cos(r) * Deceleration;
  }
  // Unit vector towards the target on the ground plane. It is zero when the target lies straight
  // above or below, which leaves Direction with just its vertical part.
  const TVec3f h = Normalized({dx, 0, dz});
  Direction = {std::cos(r) * h.x, std::sin(r), std::cos(r) * h.z};
  HSpeed = std::cos(r) * Speed;
  // In a throw VSpeed carries its own sign, positive for up, whereas the fall keeps a magnitude
  // and separate signs. Speed 10 at 30 degrees splits into an HSpeed of about 8.66 and a VSpeed of
  // 5.
  VSpeed = std::sin(r) * Speed;
  VDeceleration = std::abs(std::sin(r) * Deceleration);
  IsThrown = true;
}

void TXThrowBehaviour::SetupSpeed() {
  // The throw stores Direction as given, so y may lie outside -1 to 1, where acos would give NaN.
  const float cosine = std::clamp(Direction.y, -1.0f, 1.0f);
  // The elevation above the horizon, 90 degrees less the angle from straight up: a Direction.y of
  // 0.5 gives 30 degrees.
  const float e = std::numbers::pi_v<float> / 2 - std::acos(cosine);
  HSpeed = std::cos(e) * Speed;
  VSpeed = std::sin(e) * Speed;
  HDeceleration = std::cos(e) * Deceleration;
  // Kept positive for downward throws too, because ProgressFrame subtracts it from the vertical
  // speed.
  VDeceleration = std::abs(std::sin(e) * Deceleration);
}

void TXThrowBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  if (!enabled_) return;
  TXGameObject* owner = ownerLink_.Get(*this);
  TXTerrain* terrain = TerrainOf(owner);
  if (!terrain) return;
  if (!Accumulate(times)) return;
  // Cleared by a flight with energy left or by a tumble. With IsThrown off and nothing to tumble,
  // the first whole step already ends the behaviour.
  bool finished = true;
  // Without a flight no step is simulated.
  float t = 0, used = 0;
  if (IsThrown) {
    t = std::trunc(DeltaTime) * progressDeltaTime_;
    used = t;
    // A Direction straight up or down gives a zero vector here, and the object keeps its x and z.
    const TVec3f h = Normalized({Direction.x, 0, Direction.z});
    // The mean speed over the step: HSpeed 4 with HDeceleration 2 and t = 0.5 gives 3.5. The bound
    // keeps strong braking from moving the object backwards.
    const float a = std::max(0.0f, HSpeed - HDeceleration * t / 2);
    TVec3f p = owner->Position().GetAsAffine();
    p.x += h.x * a * t, p.z += h.z * a * t;
    const float g = GroundAt(*terrain, p) + Radius;
    // HSpeed itself is braked only after the first contact with the ground.
    if (Fallen && HSpeed > 0) HSpeed -= HDeceleration * t;
    if (HSpeed < 0.01f) HSpeed = 0;
    const float hE = HSpeed * HSpeed / 2, vE = VSpeed * VSpeed / 2;
    if (OnceEnergyLoss > 0) {
      // The cosine of the flight's slope: with HSpeed 3 and VSpeed 4 it is 0.6, so the horizontal
      // energy loses 0.6 of the given share while the vertical loses the whole of it.
      const float k = HSpeed > 0 ? std::cos(std::atan(std::abs(VSpeed / HSpeed))) : 0;
      float vE1 = vE * (1 - OnceEnergyLoss), hE1 = hE * (1 - k * OnceEnergyLoss);
      if (vE1 < 0.01f) vE1 = 0;
      if (hE1 < 0.01f) hE1 = 0;
      VSpeed = std::sqrt(2 * vE1);
      HSpeed = std::sqrt(2 * hE1);
      // A value that is not positive marks the loss as taken, so later steps skip this block until
      // someone sets it again.
      OnceEnergyLoss = -1;
    }
    if (!(hE <= 0.000001f && vE <= 0.000001f)) {
      finished = false;
      const float pE = Gravity * Height;
      // The vertical speed at the end of a step in free flight. VDeceleration joins gravity once
      // the object has touched the ground.
      float w = VSpeed - Gravity * t;
      if (Fallen) w -= VDeceleration * t;
      // The mean of the old and new vertical speeds. VSpeed 5 with Gravity 20 and t = 0.1 gives w
      // = 3 and m = 4, a climb of 0.4.
      float m = (w - VSpeed) / 2 + VSpeed;
      if (Height + m * t >= g) {
        if (VSpeed * w <= 0) {
          // The velocity turns within the step: the height changes by the
          // mean of the old velocity and the negated new one.
          w = -w;
          m = (w - VSpeed) / 2 + VSpeed;
        }
        Height += m * t;
        VSpeed -= Gravity * t;
        if (Fallen) VSpeed -= VDeceleration * t;
      } else {
        // The part of the step after the contact is simulated later; it
        // stays within the step even when the throw starts below the ground.
        used = m != 0 ? std::clamp((g - Height) / m, 0.0f, t) : t;
        // At Height 0.2 over ground 0 with m = -4 and t = 0.1, used is 0.05, so half of the step
        // is handed back below.
        Height = g;
        VSpeed -= (t - used) * Gravity;
        if (Fallen) VSpeed -= (t - used) * VDeceleration;
        if (!OnTerrainCollideEvent.empty()) {
          // The state finds this behaviour's script handle in integer register 0 and, in boolean
          // register 0, whether it had landed before. Fallen is set further down, so the first
          // contact reports false.
          ScriptIntRegisters()[0] = ScriptId.Handle();
          ScriptBoolRegisters()[0] = Fallen;
          const TXCheckedRef<TKRTBaseBehaviour> self(this);
          owner->ExecuteState(OnTerrainCollideEvent);
          if (!self.Get()) return;  // the state freed this behaviour
        }
        const float k = HSpeed > 0 ? std::cos(std::atan(std::abs(VSpeed / HSpeed))) : 0;
        // Negative and tiny results become 0 below, which keeps the roots valid and brings the
        // bouncing to an end instead of letting it shrink for ever.
        float vE2 = (vE + pE - Gravity * g) * (1 - EnergyLoss), hE2 = hE * (1 - k * EnergyLoss);
        if (vE2 < 0.01f) vE2 = 0;
        if (hE2 < 0.01f) hE2 = 0;
        VSpeed = std::sqrt(2 * vE2);
        HSpeed = std::sqrt(2 * hE2);
        // After the cut above vE2 is either 0 or at least 0.01, so this asks whether the object
        // bounces again and also ensures that VSpeed isn't 0 as a divisor. With HSpeed 4, VSpeed
        // 2, DecFactor 1, Gravity 20 and VDeceleration 0 the new HDeceleration is 20. Without a
        // bounce the object stops dead.
        if (vE2 > 0.001f)
          HDeceleration = (HSpeed / VSpeed) * DecFactor * (Gravity + VDeceleration) / 2;
        else
          HSpeed = 0;
        Fallen = true;
      }
    }
    // Height is the sole source of the owner's y during a flight, so it has to match the owner's
    // place when a throw begins or the object jumps.
    p.y = Height;
    owner->Position().SetPoint(p.x, p.y, p.z);
  }
  // Tumbling keeps the behaviour running while horizontal speed remains. Without a flight t is 0,
  // so the pose doesn't change.
  if (Rotate && HSpeed > 0) {
    finished = false;
    Tumble(*owner, Direction, RotationSpeed * t);
  }
  // Keeps the fraction and returns the time left after a contact: a count of 2.5 with step 0.02, t
  // = 0.04 and used = 0.03 leaves 0.5 + 0.5 = 1.
  DeltaTime = DeltaTime - std::trunc(DeltaTime) + (t - used) / progressDeltaTime_;
  if (!finished) return;
  // Switched off before the stop state runs, so that the state can enable the behaviour again for
  // another throw.
  SetEnabled(false);
  if (!OnStopEvent.empty()) {
    const TXCheckedRef<TKRTBaseBehaviour> self(this);
    owner->ExecuteState(OnStopEvent);
    if (!self.Get()) return;
  }
  // Asks enabled_ again because the state may have restarted the throw, in which case the
  // behaviour must live on.
  if (!enabled_ && FreeWhenDone) delete this;
}

// ---------------------------------------------------------------------------
// TXThrowUpBehaviour

void TXThrowUpBehaviour::Assign(const TPersistent* source) {
  if (auto* o = dynamic_cast<const TXThrowUpBehaviour*>(source)) {
    Velocity = o->Velocity, Gravity = o->Gravity, Time = o->Time, SpeedFactor = o->SpeedFactor;
  }
  TKRTBehaviour::Assign(source);
}

void TXThrowUpBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  writer.WriteIntValue(0);
  WriteRawVector(writer, Velocity);
  WriteRawVector(writer, Gravity);
  writer.WriteFloatValue(Time);
  writer.WriteFloatValue(SpeedFactor);
}

void TXThrowUpBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  Velocity = ReadRawVector(reader);
  Gravity = ReadRawVector(reader);
  Time = float(reader.ReadFloatValue());
  SpeedFactor = float(reader.ReadFloatValue());
}

bool TXThrowUpBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  // The current vector is passed as the default too, so a missing key changes nothing.
  node->ReadAffineVector("Velocity", Velocity, Velocity);
  node->ReadAffineVector("Gravity", Gravity, Gravity);
  Time = node->ReadSingle("Time", Time);
  SpeedFactor = node->ReadSingle("SpeedFactor", SpeedFactor);
  return true;
}

bool TXThrowUpBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteAffineVector("Velocity", Velocity);
  node->WriteAffineVector("Gravity", Gravity);
  node->WriteSingle("Time", Time);
  node->WriteSingle("SpeedFactor", SpeedFactor);
  return true;
}

const TPropertyTable& TXThrowUpBehaviour::Properties() {
  using B = TXThrowUpBehaviour;
  static const TPropertyTableOf<B> table(TKRTBehaviour::Properties(), {
                                                                          ENGINE_PROPERTY_FIELD(B, SpeedFactor),
                                                                          ENGINE_PROPERTY_FIELD(B, Time),
                                                                          TPropertyRows<B>::ItemName(),
                                                                          ENGINE_PROPERTY_FIELD(B, Velocity),
                                                                          ENGINE_PROPERTY_FIELD(B, Gravity),
                                                                      });
  return table;
}

void TXThrowUpBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  TXGameObject* owner = OwnerGameObject(*this);
  TXTerrain* terrain = TerrainOf(owner);
  // SpeedFactor is the number of steps per unit of game time and the divisor below, so it must be
  // above 0.
  if (!terrain || !(SpeedFactor > 0)) return;
  // Time counts steps, not seconds: with SpeedFactor 50 and 0.05 of game time it grows by 2.5, of
  // which two steps are simulated as t = 0.04 and 0.5 stays.
  Time += float(GameDeltaTime(times.DeltaTime)) * SpeedFactor;
  if (!(Time > 1)) return;
  const float t = std::trunc(Time) / SpeedFactor;
  Time -= std::trunc(Time);
  TVec3f p = owner->Position().GetAsAffine();
  // The place moves with the old velocity before gravity changes it. Gravity is a vector that is
  // added, so a downward pull has a negative y: Velocity.y 10 and Gravity.y -20 with t = 0.1 climb
  // by 1 and leave 8.
  p.x += Velocity.x * t, p.y += Velocity.y * t, p.z += Velocity.z * t;
  Velocity.x += Gravity.x * t, Velocity.y += Gravity.y * t, Velocity.z += Gravity.z * t;
  const float g = GroundAt(*terrain, p);
  if (p.y < g) {
    // The first contact ends the flight: the object is put on the surface and doesn't bounce. The
    // return after the delete is needed, since the code below is meant for an object still in the
    // air.
    p.y = g;
    owner->Position().SetPoint(p.x, p.y, p.z);
    delete this;  // leaves the owner's collection
    return;
  }
  owner->Position().AssignAffineSilently(p);
  owner->PlaceOnGround(true);
}

}  // namespace engine
