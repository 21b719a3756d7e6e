/*
 * Turns a scene object by the distance it travelled since the last frame, so that the visible roll
 * matches the motion. The constructor tries to take the start position, and the frame step tries
 * again until owner and parent both exist. Each frame then measures the move between two absolute
 * positions, divides its part along a chosen direction by Radius, and writes a new local matrix.
 * With transformation frames that matrix is rebuilt from the frame, so the roll must be
 * accumulated in Angle; without them the matrix itself carries the earlier rolls. The remaining
 * methods copy, store and expose the settings.
 */
#include "behaviours/turning/roll.h"

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/skeleton.h"
#include "objects/actors/lodactor.h"
#include "objects/gameobject.h"
#include "scene/tree/sceneobject.h"

namespace engine {

namespace {

// The turn about axis by angle radians; none about a zero axis.
TMat4f RollMatrix(const TVec3f& axis, float angle) {
  return Vec3fIsZero(axis) ? IdentityMat4f : Mat4fMakeRotation(axis, angle);
}

TVec3f NormalizedOrZero(float x, float y, float z) {
  // A zero vector is handed back as it is, since it has no length to divide by; (0, 3, 4) becomes
  // (0, 0.6, 0.8).
  const TVec3f v{x, y, z};
  return Vec3fIsZero(v) ? v : Vec3fNormalize(v);
}

}  // namespace

TXRollBehaviour::TXRollBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) { Attach(); }

bool TXRollBehaviour::Attach() {
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!owner || !owner->Parent()) return false;
  owner->Parent()->SetUseNoChildrenRecTransformationChanged(false);
  // Off first: until then the owner's absolute matrix is its parent's.
  owner->SetUseIdentityMatrix(false);
  // Starting from the present position makes the first measured move zero instead of a jump from
  // the world origin.
  LastPosition = owner->AbsolutePosition().xyz();
  attached_ = true;
  return true;
}

void TXRollBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXRollBehaviour*>(source)) {
    Radius = other->Radius;
    MoveDir = other->MoveDir;
    RollDir = other->RollDir;
    // attached_ is not copied, as it tells about this behaviour's own owner; if this one is still
    // waiting, its later Attach overwrites the position copied here.
    LastPosition = other->LastPosition;
    OverrideTLFAnimation = other->OverrideTLFAnimation;
    Angle = other->Angle;
  }
  TKRTBehaviour::Assign(source);
}

// ---------------------------------------------------------------------------
// Records

void TXRollBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  // The data version. The fields after it carry no names, so LoadItemData must read them in
  // exactly this order.
  writer.WriteIntValue(0);
  writer.WriteFloatValue(Radius);
  WriteRawVector(writer, MoveDir);
  WriteRawVector(writer, RollDir);
  writer.WriteBoolValue(OverrideTLFAnimation);
  writer.WriteFloatValue(Angle);
}

void TXRollBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  Radius = float(reader.ReadFloatValue());
  MoveDir = ReadRawVector(reader);
  RollDir = ReadRawVector(reader);
  OverrideTLFAnimation = reader.ReadBoolValue();
  Angle = float(reader.ReadFloatValue());
}

bool TXRollBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  Radius = node->ReadSingle("Radius", Radius);
  // The current value doubles as the default, so an absent key changes nothing. Unlike the setters
  // by name, this path does not normalise the vector.
  node->ReadAffineVector("MoveDir", MoveDir, MoveDir);
  node->ReadAffineVector("RollDir", RollDir, RollDir);
  OverrideTLFAnimation = node->ReadBoolean("OverrideTLFAnimation", OverrideTLFAnimation);
  Angle = node->ReadSingle("Angle", Angle);
  return true;
}

bool TXRollBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteSingle("Radius", Radius);
  node->WriteAffineVector("MoveDir", MoveDir);
  node->WriteAffineVector("RollDir", RollDir);
  node->WriteBoolean("OverrideTLFAnimation", OverrideTLFAnimation);
  node->WriteSingle("Angle", Angle);
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

const TPropertyTable& TXRollBehaviour::Properties() {
  using B = TXRollBehaviour;
  using P = TPropertyRows<B>;
  // The two directions are stored normalized (zero when too short).
  static const TPropertyTableOf<B> table(TKRTBehaviour::Properties(),
                                         {
                                             ENGINE_PROPERTY_FIELD(B, OverrideTLFAnimation),
                                             ENGINE_PROPERTY_FIELD(B, Radius),
                                             ENGINE_PROPERTY_FIELD(B, Angle),
                                             P::ItemName(),
                                             P::Vector(
                                                 "MoveDir", [](const B& b) { return b.MoveDir; },
                                                 [](B& b, TVec3f v) { b.MoveDir = NormalizedOrZero(v.x, v.y, v.z); }),
                                             P::Vector(
                                                 "RollDir", [](const B& b) { return b.RollDir; },
                                                 [](B& b, TVec3f v) { b.RollDir = NormalizedOrZero(v.x, v.y, v.z); }),
                                         });
  return table;
}

// ---------------------------------------------------------------------------
// Frame

void TXRollBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  (void)times;  // the roll follows the distance, not the time
  if (!attached_ && !Attach()) return;
  TKRTBaseSceneObject* owner = GetOrigin();
  TKRTBaseSceneObject* parent = owner ? owner->Parent() : nullptr;
  // attached_ stays true once set, so the parent is tested every frame. Returning here leaves
  // LastPosition alone, and a move made meanwhile counts in the next full frame.
  if (!parent) return;
  const TVec3f position = owner->AbsolutePosition().xyz();
  const TVec3f moved = Vec3fSub(position, LastPosition);
  // Stored before either branch replaces the local matrix, so a shift caused there belongs to the
  // next frame's move.
  LastPosition = position;

  // On transformation frames: the frame's rotation turned by the whole
  // roll so far, at the frame's position. The frame is the one the parent
  // game object plays (the owner's own when the parent is none).
  auto* object = dynamic_cast<TXGameObject*>(owner);
  TXLODActor* actor = object ? object->GetLODActor() : nullptr;
  if (OverrideTLFAnimation && actor && actor->TransformationFrameList().TransformCount() > 0) {
    const auto* player = dynamic_cast<TXGameObject*>(parent);
    const int32_t frame = (player ? player : object)->GetCurrentFrame();
    TVector4f axis;
    parent->GetAbsoluteUp(axis);
    const float step = Radius != 0 ? Vec3fDot(moved, axis.xyz()) / Radius : 0;
    // With Radius 0.25 and 0.5 moved along the parent's up axis, step is 2; an Angle of 2 becomes
    // 4 and wraps to about -2.28, the same orientation.
    Angle = WrapAngleRad(step + Angle);
    TMat4f m = Mat4fMultiply(RollMatrix(RollDir, Angle), actor->GetTransformationFrameRotation(frame));
    const TVector4f framePosition = actor->GetTransformationFramePosition(frame);
    m[3].x += framePosition.x;
    m[3].y += framePosition.y;
    m[3].z += framePosition.z;
    owner->SetLocalMatrix(m);
    return;
  }

  // Otherwise this frame's roll along the way to MoveDir, on top of the
  // current local matrix.
  const TVec3f towards = Vec3fSub(parent->LocalToAbsoluteAffine(MoveDir), position);
  // Only the part of the move along the way to the point counts: 0.1 towards it with Radius 0.5
  // gives 0.2 radians, 0.1 away gives -0.2, and a sideways move gives 0. The zero test covers an
  // owner standing on the point, where there is no direction to normalise.
  Angle = Radius != 0 && !Vec3fIsZero(towards) ? Vec3fDot(moved, Vec3fNormalize(towards)) / Radius : 0;
  TMat4f local;
  owner->CopyLocalMatrix(local);
  owner->SetLocalMatrix(Mat4fMultiply(RollMatrix(RollDir, Angle), local));
}

}  // namespace engine
