/*
 * Turns the owner's Up vector about its Direction a little each frame until a set angle is
 * reached, then switches itself off. ProgressFrame does the work and keeps its progress in
 * CurrentAngle, which SetEnabled zeroes, so switching on or off restarts the count. Both kinds of
 * load restore the flag and the progress together, so a half-done turn goes on after loading.
 */
#include "behaviours/physics/turnobject.h"

#include <cmath>
#include <numbers>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/maths/rotations.h"
#include "scene/tree/sceneobject.h"

namespace engine {

void TXTurnObjectBehaviour::SetEnabled(bool value) {
  enabled_ = value;
  CurrentAngle = 0;
}

void TXTurnObjectBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXTurnObjectBehaviour*>(source)) {
    TurnAngle = other->TurnAngle;
    CurrentAngle = other->CurrentAngle;
    TimeInterval = other->TimeInterval;
    SetEnabled(other->enabled_);
  }
  TKRTBehaviour::Assign(source);
}

void TXTurnObjectBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  writer.WriteIntValue(0);
  writer.WriteFloatValue(TurnAngle);
  writer.WriteFloatValue(CurrentAngle);
  writer.WriteFloatValue(TimeInterval);
  writer.WriteBoolValue(enabled_);
}

void TXTurnObjectBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  TurnAngle = float(reader.ReadFloatValue());
  CurrentAngle = float(reader.ReadFloatValue());
  TimeInterval = float(reader.ReadFloatValue());
  // Set directly rather than through SetEnabled, which would zero the CurrentAngle just read and
  // start the turn afresh.
  enabled_ = reader.ReadBoolValue();
}

bool TXTurnObjectBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  TurnAngle = node->ReadSingle("TurnAngle", TurnAngle);
  CurrentAngle = node->ReadSingle("CurrentAngle", CurrentAngle);
  TimeInterval = node->ReadSingle("TimeInterval", TimeInterval);
  enabled_ = node->ReadBoolean("Enabled", enabled_);
  return true;
}

bool TXTurnObjectBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteSingle("TurnAngle", TurnAngle);
  node->WriteSingle("CurrentAngle", CurrentAngle);
  node->WriteSingle("TimeInterval", TimeInterval);
  node->WriteBoolean("Enabled", enabled_);
  return true;
}

const TPropertyTable& TXTurnObjectBehaviour::Properties() {
  using B = TXTurnObjectBehaviour;
  using P = TPropertyRows<B>;
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          P::Bool(
              "Enabled", [](const B& b) { return b.enabled_; }, [](B& b, bool v) { b.SetEnabled(v); }),
          ENGINE_PROPERTY_FIELD(B, TurnAngle),
          ENGINE_PROPERTY_FIELD(B, TimeInterval),
          ENGINE_PROPERTY_FIELD(B, CurrentAngle),
          P::ItemName(),
      });
  return table;
}

void TXTurnObjectBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!enabled_ || !owner) return;
  // A turn of no time is made at once.
  float step = TimeInterval > 0 ? TurnAngle * float(times.DeltaTime) / TimeInterval : TurnAngle - CurrentAngle;
  // Magnitudes are compared so that a negative TurnAngle ends too. With 90 degrees in 1 s and
  // frames of 0.4 s, the first two steps are 36 each; the third would reach 108, so it is cut to
  // 90 - 72 = 18.
  if (TimeInterval <= 0 || std::abs(CurrentAngle + step) >= std::abs(TurnAngle)) {
    step = TurnAngle - CurrentAngle;
    // Must follow the line that works out the last step, because it zeroes CurrentAngle.
    SetEnabled(false);
  }
  CurrentAngle += step;
  TVec3f up = owner->Up().GetAsAffine();
  // The step is in degrees, the rotation takes radians.
  Vec3fRotateAroundInPlace(up, owner->Direction().GetAsAffine(), step * std::numbers::pi_v<float> / 180);
  owner->Up().SetAsAffine(up);
}

}  // namespace engine
