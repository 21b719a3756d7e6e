#include "behaviours/turning/rotation.h"

#include <algorithm>

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "base/maths/detmath.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/core/behaviourlinks.h"
#include "objects/gameobject.h"
#include "scene/tree/sceneobject.h"

namespace engine {

namespace {

// A game object as the records of this behaviour name it.
struct TObjectReference {
  int32_t UniqueId = 0;
  std::string PlayerName, CustomName;
};

TObjectReference ReferenceOf(const TXGameObject* object) {
  if (!object) return {};
  return {object->UniqueId, object->GetPlayerName(), object->GetCustomName()};
}

void WriteReference(TVirtualWriter& writer, const TXGameObject* object) {
  const TObjectReference r = ReferenceOf(object);
  writer.WriteIntValue(r.UniqueId);
  writer.WriteStrValue(r.PlayerName);
  writer.WriteStrValue(r.CustomName);
}

TObjectReference ReadReference(TVirtualReader& reader) {
  TObjectReference r;
  r.UniqueId = reader.ReadIntValue();
  r.PlayerName = reader.ReadStrValue();
  r.CustomName = reader.ReadStrValue();
  return r;
}

// The tree keys of a reference: the id key, the player key, the custom key.
struct TReferenceKeys {
  const char* Id;
  const char* Player;
  const char* Custom;
};
constexpr TReferenceKeys kTargetKeys{"TargetObjUID", "TargetObjPlayerName", "TargetObjCustomName"};
constexpr TReferenceKeys kReachedKeys{"ReachedObjectUID", "ReachedObjectPlayerName", "ReachedObjectCustomName"};

void WriteReferenceKeys(TKRTParserStruct& node, const TReferenceKeys& keys, const TXGameObject* object) {
  const TObjectReference r = ReferenceOf(object);
  node.WriteInteger(keys.Id, r.UniqueId);
  node.WriteString(keys.Player, r.PlayerName);
  node.WriteString(keys.Custom, r.CustomName);
}

// The reference the node names, read over the current one; a node without
// any of the three keys keeps it.
void ReadReferenceKeys(const TKRTParserStruct& node, const TReferenceKeys& keys, const TXGameObject* owner,
                       TXCheckedRef<TXGameObject>& reference) {
  if (!node.HasPath(keys.Id) && !node.HasPath(keys.Player) && !node.HasPath(keys.Custom)) return;
  const TObjectReference current = ReferenceOf(reference.Get());
  reference.Set(FindRecordedGameObject(owner, node.ReadInteger(keys.Id, current.UniqueId),
                                       node.ReadString(keys.Player, current.PlayerName),
                                       node.ReadString(keys.Custom, current.CustomName)));
}

// The angle between a and b in [0, pi]; 0 when either is zero.
float AngleBetween(const TVec3f& a, const TVec3f& b) {
  if (Vec3fIsZero(a) || Vec3fIsZero(b)) return 0;
  return float(DetArcCos(std::clamp(double(Vec3fAngleCosine(a, b)), -1.0, 1.0)));
}

// The owner's Up, then its Direction, turned about axis by angle radians
// (clockwise seen from the axis for a positive angle, as
// Vec3fRotateAround turns). Both are turned before either is stored, so
// that the orthogonalisation after the first store has nothing to repair.
void TurnOwner(TKRTBaseSceneObject& owner, const TVec3f& axis, float angle) {
  TVec3f up = owner.Up().GetAsAffine(), direction = owner.Direction().GetAsAffine();
  Vec3fRotateAroundInPlace(up, axis, angle);
  Vec3fRotateAroundInPlace(direction, axis, angle);
  owner.Up().SetAsAffine(up);
  owner.Direction().SetAsAffine(direction);
}

}  // namespace

TXGameObject* TXRotationBehaviour::TargetObj() const { return targetObj_.Get(); }
void TXRotationBehaviour::SetTargetObj(TXGameObject* object) { targetObj_.Set(object); }
TXGameObject* TXRotationBehaviour::ReachedObj() const { return reachedObj_.Get(); }
void TXRotationBehaviour::SetReachedObj(TXGameObject* object) { reachedObj_.Set(object); }

void TXRotationBehaviour::SetModeName(std::string_view name) {
  Mode = EnumFromName(name, TXRotationBehaviourMode::rbmNone);
}

void TXRotationBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXRotationBehaviour*>(source)) {
    Speed = other->Speed;
    UpVector = other->UpVector;
    DirVector = other->DirVector;
    LeftAngle = other->LeftAngle;
    RightAngle = other->RightAngle;
    Mode = other->Mode;
    TargetDir = other->TargetDir;
    TargetPos = other->TargetPos;
  }
  TKRTBehaviour::Assign(source);
}

// ---------------------------------------------------------------------------
// Records

void TXRotationBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  writer.WriteIntValue(0);
  writer.WriteFloatValue(Speed);
  WriteRawVector(writer, UpVector);
  WriteRawVector(writer, DirVector);
  writer.WriteFloatValue(LeftAngle);
  writer.WriteFloatValue(RightAngle);
  WriteRawVector(writer, TargetDir);
  WriteRawVector(writer, TargetPos);
  const uint8_t mode = uint8_t(Mode);
  writer.WriteRaw(&mode, 1);
  WriteReference(writer, TargetObj());
  writer.WriteStrValue(ReachedEvent);
  WriteReference(writer, ReachedObj());
  writer.WriteFloatValue(ReachedEpsilon);
}

void TXRotationBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  Speed = float(reader.ReadFloatValue());
  UpVector = ReadRawVector(reader);
  DirVector = ReadRawVector(reader);
  LeftAngle = float(reader.ReadFloatValue());
  RightAngle = float(reader.ReadFloatValue());
  TargetDir = ReadRawVector(reader);
  TargetPos = ReadRawVector(reader);
  uint8_t mode = 0;
  reader.ReadRaw(&mode, 1);
  // An ordinal beyond the modes turns nothing.
  Mode = mode < EnumNameTable<TXRotationBehaviourMode>.size() ? TXRotationBehaviourMode(mode)
                                                              : TXRotationBehaviourMode::rbmNone;
  const TObjectReference target = ReadReference(reader);
  ReachedEvent = reader.ReadStrValue();
  const TObjectReference reached = ReadReference(reader);
  ReachedEpsilon = float(reader.ReadFloatValue());
  const TXGameObject* owner = OwnerGameObject(*this);
  targetObj_.Set(FindRecordedGameObject(owner, target.UniqueId, target.PlayerName, target.CustomName));
  reachedObj_.Set(FindRecordedGameObject(owner, reached.UniqueId, reached.PlayerName, reached.CustomName));
}

bool TXRotationBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  Speed = node->ReadSingle("Speed", Speed);
  node->ReadAffineVector("UpVector", UpVector, UpVector);
  node->ReadAffineVector("DirVector", DirVector, DirVector);
  LeftAngle = DegreesToRadians(node->ReadSingle("LeftAngle", RadiansToDegrees(LeftAngle)));
  RightAngle = DegreesToRadians(node->ReadSingle("RightAngle", RadiansToDegrees(RightAngle)));
  node->ReadAffineVector("TargetDir", TargetDir, TargetDir);
  node->ReadAffineVector("TargetPos", TargetPos, TargetPos);
  if (node->HasPath("Mode")) SetModeName(node->ReadString("Mode", ""));
  const TXGameObject* owner = OwnerGameObject(*this);
  ReadReferenceKeys(*node, kTargetKeys, owner, targetObj_);
  ReachedEvent = node->ReadString("ReachedEvent", ReachedEvent);
  ReadReferenceKeys(*node, kReachedKeys, owner, reachedObj_);
  ReachedEpsilon = node->ReadSingle("ReachedEpsilon", 0);
  return true;
}

bool TXRotationBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteSingle("Speed", Speed);
  node->WriteAffineVector("UpVector", UpVector);
  node->WriteAffineVector("DirVector", DirVector);
  node->WriteSingle("LeftAngle", RadiansToDegrees(LeftAngle));
  node->WriteSingle("RightAngle", RadiansToDegrees(RightAngle));
  node->WriteAffineVector("TargetDir", TargetDir);
  node->WriteAffineVector("TargetPos", TargetPos);
  node->WriteString("Mode", EnumToName(Mode));
  WriteReferenceKeys(*node, kTargetKeys, TargetObj());
  node->WriteString("ReachedEvent", ReachedEvent);
  WriteReferenceKeys(*node, kReachedKeys, ReachedObj());
  node->WriteSingle("ReachedEpsilon", ReachedEpsilon);
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

const TPropertyTable& TXRotationBehaviour::Properties() {
  using B = TXRotationBehaviour;
  using P = TPropertyRows<B>;
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          P::Int(
              "TargetObj", [](const B& b) { return ScriptHandleOf(b.TargetObj()); },
              [](B& b, int32_t v) { b.SetTargetObj(CheckScriptHandle<TXGameObject>(v)); }),
          P::Int(
              "ReachedObj", [](const B& b) { return ScriptHandleOf(b.ReachedObj()); },
              [](B& b, int32_t v) { b.SetReachedObj(CheckScriptHandle<TXGameObject>(v)); }),
          ENGINE_PROPERTY_FIELD(B, ReachedEpsilon),
          P::String(
              "Mode", [](const B& b) { return std::string(EnumToName(b.Mode)); },
              [](B& b, std::string v) { b.SetModeName(v); }),
          ENGINE_PROPERTY_FIELD(B, ReachedEvent),
      });
  return table;
}

// ---------------------------------------------------------------------------
// Frame

void TXRotationBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!owner || Mode == TXRotationBehaviourMode::rbmNone || Vec3fIsZero(UpVector)) return;
  float step = Speed * float(times.DeltaTime);
  if (Mode == TXRotationBehaviourMode::rbmLoop) {
    TurnOwner(*owner, UpVector, step);
    return;
  }

  // The target's direction in the owner's own frame.
  TVec3f target = TargetDir;
  if (Mode != TXRotationBehaviourMode::rbmToDirection) {
    TVec3f q;
    if (Mode == TXRotationBehaviourMode::rbmToPosition) {
      q = owner->AbsoluteToLocalAffine(TargetPos);
    } else {
      TXGameObject* object = TargetObj();
      if (!object) return;
      q = owner->AbsoluteToLocalAffine(object->AbsolutePosition().xyz());
    }
    if (Vec3fIsZero(q)) return;  // the target stands on the owner's origin
    // From the origin towards the target, flattened onto the plane of the
    // turn and scaled by the reciprocal of its squared length there.
    target = Vec3fNormalize(q);
    target = Vec3fSub(target, Vec3fScale(UpVector, Vec3fDot(target, UpVector) / Vec3fDot(UpVector, UpVector)));
    const float length2 = Vec3fDot(target, target);
    if (length2 < 0.0001f) return;  // the target lies on the axis
    target = Vec3fScale(target, 1 / length2);
  }
  float remaining = AngleBetween(DirVector, target);

  // Where the forward axis points now, in the parent's frame.
  const TVec3f up = Vec3fNormalize(owner->Up().GetAsAffine());
  const TVec3f direction = Vec3fNormalize(owner->Direction().GetAsAffine());
  const TVec3f right = Vec3fNormalize(Vec3fCross(up, direction));
  const TVec3f current = Vec3fAdd(Vec3fAdd(Vec3fScale(right, DirVector.x), Vec3fScale(up, DirVector.y)),
                                  Vec3fScale(direction, DirVector.z));

  // Which side the target lies on, and which side the owner has turned to.
  const float targetSide = Vec3fDot(UpVector, Vec3fCross(DirVector, target));
  const float turnedSide = Vec3fDot(UpVector, Vec3fCross(DirVector, current));
  float sign = 0;
  if (targetSide > 0.002f) {
    if (turnedSide > 0.000001f) remaining = std::min(remaining, LeftAngle - AngleBetween(DirVector, current));
    sign = -1;
  } else if (targetSide < -0.002f) {
    if (turnedSide < -0.000001f) remaining = std::min(remaining, RightAngle - AngleBetween(DirVector, current));
    sign = 1;
  } else {
    remaining = 0;
  }

  // Past a limit the remaining angle is negative, and the step turns the
  // owner back.
  const bool reached = DegreesToRadians(ReachedEpsilon) > remaining;
  if (step > remaining) step = remaining;
  TurnOwner(*owner, UpVector, sign * step);

  // The state runs last: it may free the owner, and with it this behaviour.
  if (!reached || ReachedEvent.empty()) return;
  if (TXGameObject* object = ReachedObj()) {
    const std::string state = ReachedEvent;  // outlives this behaviour
    object->ExecuteState(state);
  }
}

}  // namespace engine
