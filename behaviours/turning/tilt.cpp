/*
 * Rebuilds a game object's vertical axis from world up each frame, leaning it by the current turn
 * rate, then steps the object's local height. ProgressFrame carries PreviousDirection from one
 * frame to the next as its only running state, so the bank is never accumulated. The same twelve
 * settings travel three ways: by direct copy, as a binary record whose order is fixed, and as tree
 * node entries that go through the property table by name. A new setting therefore has to be added
 * to each of these.
 */
#include "behaviours/turning/tilt.h"

#include <cmath>

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "objects/world/gamelinks.h"
#include "scene/tree/propertynodes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

namespace {

// The settings of a tree node, in their order there.
constexpr std::string_view kTiltKeys[] = {
    "DeltaTime", "ProgressTime",     "MaxAngle",   "TiltKoef",    "PreviousDirection", "ReachHeight",
    "Height",    "ReachHeightSpeed", "LeftBorder", "RightBorder", "CalculatedBorders", "SpeedDir"};

}  // namespace

void TXTiltBehaviour::Assign(const TPersistent* source) {
  // A null source or one of another class gives a null cast: the settings stay, and the base still
  // receives the call. The owner_ link is left out of the copy.
  if (auto* other = dynamic_cast<const TXTiltBehaviour*>(source)) {
    DeltaTime = other->DeltaTime;
    ProgressTime = other->ProgressTime;
    MaxAngle = other->MaxAngle;
    TiltKoef = other->TiltKoef;
    PreviousDirection = other->PreviousDirection;
    ReachHeight = other->ReachHeight;
    Height = other->Height;
    ReachHeightSpeed = other->ReachHeightSpeed;
    LeftBorder = other->LeftBorder;
    RightBorder = other->RightBorder;
    CalculatedBorders = other->CalculatedBorders;
    SpeedDir = other->SpeedDir;
  }
  TKRTBehaviour::Assign(source);
}

// ---------------------------------------------------------------------------
// Records

void TXTiltBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  // The version number, which LoadItemData reads and drops. The values carry no names, so both
  // methods must keep exactly this order and these types.
  writer.WriteIntValue(0);
  writer.WriteFloatValue(DeltaTime);
  writer.WriteFloatValue(ProgressTime);
  writer.WriteFloatValue(MaxAngle);
  writer.WriteFloatValue(TiltKoef);
  WriteRawVector(writer, PreviousDirection);
  writer.WriteBoolValue(ReachHeight);
  writer.WriteFloatValue(Height);
  writer.WriteFloatValue(ReachHeightSpeed);
  WriteRawVector(writer, LeftBorder);
  WriteRawVector(writer, RightBorder);
  writer.WriteBoolValue(CalculatedBorders);
  writer.WriteIntValue(SpeedDir);
}

void TXTiltBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  DeltaTime = float(reader.ReadFloatValue());
  ProgressTime = float(reader.ReadFloatValue());
  MaxAngle = float(reader.ReadFloatValue());
  TiltKoef = float(reader.ReadFloatValue());
  PreviousDirection = ReadRawVector(reader);
  ReachHeight = reader.ReadBoolValue();
  Height = float(reader.ReadFloatValue());
  ReachHeightSpeed = float(reader.ReadFloatValue());
  LeftBorder = ReadRawVector(reader);
  RightBorder = ReadRawVector(reader);
  CalculatedBorders = reader.ReadBoolValue();
  SpeedDir = reader.ReadIntValue();
}

bool TXTiltBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  // The base goes first; if it refuses the node, the settings here keep their values.
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  LoadPropertiesFromNode(Properties(), *this, *node, kTiltKeys);
  return true;
}

bool TXTiltBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  SavePropertiesToNode(Properties(), *this, *node, kTiltKeys);
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

const TPropertyTable& TXTiltBehaviour::Properties() {
  using B = TXTiltBehaviour;
  using P = TPropertyRows<B>;
#define FIELD(N) ENGINE_PROPERTY_FIELD(B, N)
  // Built once, at the first call, on top of the base class's table. The row order differs from
  // kTiltKeys, which picks its rows by name.
  static const TPropertyTableOf<B> table(TKRTBehaviour::Properties(), {
                                                                          FIELD(ReachHeight),
                                                                          FIELD(CalculatedBorders),
                                                                          FIELD(SpeedDir),
                                                                          FIELD(DeltaTime),
                                                                          FIELD(ProgressTime),
                                                                          FIELD(MaxAngle),
                                                                          FIELD(TiltKoef),
                                                                          FIELD(Height),
                                                                          FIELD(ReachHeightSpeed),
                                                                          P::ItemName(),
                                                                          FIELD(PreviousDirection),
                                                                          FIELD(LeftBorder),
                                                                          FIELD(RightBorder),
                                                                      });
#undef FIELD
  return table;
}

bool TXTiltBehaviour::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  // A vector value counts as answered without being written; the base is asked only about other
  // types.
  return std::holds_alternative<TVec3f>(value) || TKRTBehaviour::GetComputedProperty(name, value);
}

// ---------------------------------------------------------------------------
// Frame

void TXTiltBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!owner) return;
  const float dt = float(times.DeltaTime);

  // The bank divides by the frame's time: a frame of no time banks nothing
  // and leaves the owner as it stands.
  const TXGameObject* object = owner_.Get(*this);
  // With no game object or no track the index stays -1, so the test below skips the bank but not
  // the height step.
  const TXTrackPoint* track = object ? object->TrackPoint() : nullptr;
  const int32_t index = track ? track->CurrentPointIndex : -1;
  if (dt > 0 && index >= 0 && index < track->GetPointCount()) {
    TVec3f vertical{0, 1, 0};
    TVector4f heading4;
    owner->GetAbsoluteUp(heading4);
    const TVec3f heading = heading4.xyz();
    const TVec3f fromPoint = Vec3fSub(owner->AbsolutePosition().xyz(), track->GetPoint(index));
    // An owner standing on its track point has no side to bank to.
    if (!Vec3fIsZero(fromPoint)) {
      const TVec3f toOwner = Vec3fNormalize(fromPoint);
      if (!Vec3fNearlyEquals(heading, toOwner) && !Vec3fNearlyEquals(PreviousDirection, heading)) {
        const TVec3f side = Vec3fCross(heading, toOwner);
        // The cross product's length is the sine of the angle between the two directions, and its
        // Y sign tells the side. Heading (0,0,1) with toOwner (-0.6,0,-0.8) gives side (0,-0.6,0)
        // and a lean of 0.6.
        const float lean = -Vec3fLength(side) * float(FloatSign(side.y));
        const float turn = Vec3fLength(Vec3fCross(PreviousDirection, heading));
        // MaxAngle scales the angle and does not cap it. With MaxAngle 30, TiltKoef 0.4, lean 0.6,
        // turn 0.02 and dt 0.02 the bank is 7.2 degrees. While PreviousDirection is still zero,
        // turn is 0 and nothing leans.
        Vec3fRotateAroundInPlace(vertical, heading, DegreesToRadians(MaxAngle) * TiltKoef * lean * turn / dt);
      }
    }
    // Also runs when no bank was computed, which sets the owner upright again on a straight
    // course.
    owner->SetAbsoluteDirection(Vec4fFromVec3f(vertical, 0));
    // Read again after the new Direction is set, so the next frame compares with the Up the owner
    // really has.
    owner->GetAbsoluteUp(heading4);
    PreviousDirection = heading4.xyz();
  }

  if (!ReachHeight) return;
  const TVec3f position = owner->Position().GetAsAffine();
  const float step = ReachHeightSpeed * dt;
  // Stops within one step of Height without snapping to it, which avoids swinging around the
  // target: from 0 towards 1 in steps of 0.3 the owner rests at 0.9.
  if (!(std::abs(position.y - Height) > step)) return;
  owner->Position().SetPoint(position.x, position.y < Height ? position.y + step : position.y - step, position.z);
}

}  // namespace engine
