/*
 * Places an object on the ground from four wheel points grouped into two axes. Each frame the
 * points are taken from owner space to world space, their heights are replaced by RayCastFunction,
 * and each pair gives an axis direction. The cross product of the two directions is the normal of
 * the ground plane, from which the owner's new Direction and Up are derived, while the mean of the
 * points becomes its position. The owner is written only after every check has passed, so a frame
 * is applied whole or not at all.
 */
#include "behaviours/ground/raycast.h"

#include <cmath>

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "scene/tree/sceneobject.h"

namespace engine {

namespace {

// Node names, indexed in step with the arrays of member pointers in the parser methods: entry 0
// here must belong to entry 0 there.
constexpr std::string_view kAxes[] = {"Axis1", "Axis2"};
constexpr std::string_view kWheels[] = {"WheelLeft", "WheelRight"};

TVec3f Add(const TVec3f& a, const TVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVec3f Sub(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A vector that can be made of unit length: finite and not zero.
bool Usable(const TVec3f& v) {
  // A NaN component or a square that overflows fails isfinite, and a vector so short that its
  // square underflows to 0 counts as zero.
  const float s = Vec3fSqrLength(v);
  return std::isfinite(s) && s > 0;
}

// GroundPoint is left out because each step works it out again. ReadWheel must take the four
// values in this same order.
void WriteWheel(TVirtualWriter& writer, const TXRayCastBehaviourWheel& wheel) {
  WriteRawVector(writer, wheel.Position);
  writer.WriteFloatValue(wheel.Min);
  writer.WriteFloatValue(wheel.Max);
  writer.WriteFloatValue(wheel.Stiffness);
}

void ReadWheel(TVirtualReader& reader, TXRayCastBehaviourWheel& wheel) {
  wheel.Position = ReadRawVector(reader);
  wheel.Min = float(reader.ReadFloatValue());
  wheel.Max = float(reader.ReadFloatValue());
  wheel.Stiffness = float(reader.ReadFloatValue());
}

}  // namespace

void TXRayCastBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXRayCastBehaviour*>(source)) {
    const TXRayCastBehaviourAxis* from[] = {&other->Axis1, &other->Axis2};
    TXRayCastBehaviourAxis* to[] = {&Axis1, &Axis2};
    for (size_t a = 0; a < 2; ++a) {
      // Neither GroundPoint nor RayCastFunction is copied, so a copy stands still until it is
      // given a height query of its own.
      to[a]->Dir = from[a]->Dir;
      for (auto [f, t] :
           {std::pair{&from[a]->WheelLeft, &to[a]->WheelLeft}, std::pair{&from[a]->WheelRight, &to[a]->WheelRight}}) {
        t->Position = f->Position;
        t->Min = f->Min, t->Max = f->Max, t->Stiffness = f->Stiffness;
      }
    }
  }
  TKRTBehaviour::Assign(source);
}

void TXRayCastBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  // The data version, which LoadItemData reads past. The axis directions are not in the record:
  // after a load, Dir keeps the value it had until a step measures it.
  writer.WriteIntValue(0);
  for (const TXRayCastBehaviourAxis* axis : {&Axis1, &Axis2}) {
    WriteWheel(writer, axis->WheelLeft);
    WriteWheel(writer, axis->WheelRight);
  }
}

void TXRayCastBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  for (TXRayCastBehaviourAxis* axis : {&Axis1, &Axis2}) {
    ReadWheel(reader, axis->WheelLeft);
    ReadWheel(reader, axis->WheelRight);
  }
}

bool TXRayCastBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  TXRayCastBehaviourAxis* axes[] = {&Axis1, &Axis2};
  for (size_t a = 0; a < 2; ++a) {
    // A missing axis or wheel node is skipped and its settings stay as they are, so a tree may
    // hold just the parts it changes.
    const TKRTParserStruct* axisNode = node->FindPath(kAxes[a]);
    if (!axisNode) continue;
    TXRayCastBehaviourWheel* wheels[] = {&axes[a]->WheelLeft, &axes[a]->WheelRight};
    for (size_t w = 0; w < 2; ++w) {
      const TKRTParserStruct* wheelNode = axisNode->FindPath(kWheels[w]);
      if (!wheelNode) continue;
      TXRayCastBehaviourWheel& wheel = *wheels[w];
      wheelNode->ReadAffineVector("Position", wheel.Position, wheel.Position);
      wheel.Min = wheelNode->ReadSingle("Min", wheel.Min);
      wheel.Max = wheelNode->ReadSingle("Max", wheel.Max);
      wheel.Stiffness = wheelNode->ReadSingle("Stiffness", wheel.Stiffness);
    }
  }
  return true;
}

bool TXRayCastBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  const TXRayCastBehaviourAxis* axes[] = {&Axis1, &Axis2};
  for (size_t a = 0; a < 2; ++a) {
    // Builds the nesting that LoadFromParserStruct looks up, for example Axis1, then WheelLeft,
    // then Min.
    TKRTParserStruct* axisNode = node->ForcePath(kAxes[a]);
    const TXRayCastBehaviourWheel* wheels[] = {&axes[a]->WheelLeft, &axes[a]->WheelRight};
    for (size_t w = 0; w < 2; ++w) {
      TKRTParserStruct* wheelNode = axisNode->ForcePath(kWheels[w]);
      wheelNode->WriteAffineVector("Position", wheels[w]->Position);
      wheelNode->WriteSingle("Min", wheels[w]->Min);
      wheelNode->WriteSingle("Max", wheels[w]->Max);
      wheelNode->WriteSingle("Stiffness", wheels[w]->Stiffness);
    }
  }
  return true;
}

const TPropertyTable& TXRayCastBehaviour::Properties() {
  using B = TXRayCastBehaviour;
  using P = TPropertyRows<B>;
// WHEEL(Axis1, WheelLeft, Min) makes the row Axis1WheelLeftMin. Inside the body, WHEEL is the
// parameter and not the macro itself.
#define WHEEL(AXIS, WHEEL, F) \
  P::Float(                   \
      #AXIS #WHEEL #F, [](const B& b) { return b.AXIS.WHEEL.F; }, [](B& b, float v) { b.AXIS.WHEEL.F = v; })
// Nine rows per axis: three floats for each of two wheels, then the direction and the two wheel
// positions as vectors.
#define WHEELS(AXIS)                                                                                   \
  WHEEL(AXIS, WheelLeft, Min), WHEEL(AXIS, WheelLeft, Max), WHEEL(AXIS, WheelLeft, Stiffness),         \
      WHEEL(AXIS, WheelRight, Min), WHEEL(AXIS, WheelRight, Max), WHEEL(AXIS, WheelRight, Stiffness),  \
      P::Vector(                                                                                       \
          #AXIS "Dir", [](const B& b) { return b.AXIS.Dir; }, [](B& b, TVec3f v) { b.AXIS.Dir = v; }), \
      P::Vector(                                                                                       \
          #AXIS "WheelLeftPosition", [](const B& b) { return b.AXIS.WheelLeft.Position; },             \
          [](B& b, TVec3f v) { b.AXIS.WheelLeft.Position = v; }),                                      \
      P::Vector(                                                                                       \
          #AXIS "WheelRightPosition", [](const B& b) { return b.AXIS.WheelRight.Position; },           \
          [](B& b, TVec3f v) { b.AXIS.WheelRight.Position = v; })
  static const TPropertyTableOf<B> table(TKRTBehaviour::Properties(), {WHEELS(Axis1), WHEELS(Axis2), P::ItemName()});
#undef WHEEL
#undef WHEELS
  return table;
}

// Refreshes both ground points and then the axis direction. On false the points are already new,
// but Dir still holds its last good value.
bool TXRayCastBehaviour::UpdateAxis(TKRTBaseSceneObject& owner, TXRayCastBehaviourAxis& axis) {
  for (TXRayCastBehaviourWheel* wheel : {&axis.WheelLeft, &axis.WheelRight}) {
    wheel->GroundPoint = owner.LocalToAbsoluteAffine(wheel->Position);
    // The query takes x, then z, and writes the height straight into y, replacing the height that
    // came from the owner's transform.
    RayCastFunction(wheel->GroundPoint.x, wheel->GroundPoint.z, wheel->GroundPoint.y);
  }
  const TVec3f d = Sub(axis.WheelLeft.GroundPoint, axis.WheelRight.GroundPoint);
  // Both wheels on one point, or a height that is not finite, give no direction to normalize.
  if (!Usable(d)) return false;
  axis.Dir = Vec3fNormalize(d);
  return true;
}

void TXRayCastBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  (void)times;
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!RayCastFunction || !owner) return;
  // Both axes are measured before either result is used; an axis without
  // length keeps last frame's direction and the owner stays.
  const bool first = UpdateAxis(*owner, Axis1);
  // Kept apart from the first call rather than joined with &&, which would skip the second axis
  // whenever the first one failed.
  const bool second = UpdateAxis(*owner, Axis2);
  if (!first || !second) return;
  // Read before anything is written, since the side vector must come from the owner's old
  // orientation.
  const TVec3f direction = owner->Direction().GetAsAffine(), up = owner->Up().GetAsAffine();
  const TVec3f sideRaw = Vec3fCross(direction, up);
  // The plane's normal; the order of the operands sets its sign. Axis1.Dir (1, 0, 0) and Axis2.Dir
  // (0, 0, 1) give (0, 1, 0), and swapping them would turn the owner over.
  const TVec3f n = Vec3fCross(Axis2.Dir, Axis1.Dir);
  // Parallel axes span no plane; an owner whose direction and up coincide
  // has no side: either leaves the owner as it is.
  if (!Usable(n) || !Usable(sideRaw)) return;
  // Perpendicular to n, so the new Up lies in the ground plane. With a side of (1, 0, 0) and n of
  // (0, 1, 0) it is (0, 0, 1).
  const TVec3f u = Vec3fCross(Vec3fNormalize(sideRaw), n);
  if (!Usable(u)) return;
  const TVec3f sum = Add(Add(Axis1.WheelLeft.GroundPoint, Axis1.WheelRight.GroundPoint),
                         Add(Axis2.WheelLeft.GroundPoint, Axis2.WheelRight.GroundPoint));
  // The mean of four points: heights 1, 1, 3 and 3 seat the owner at 2.
  const TVec3f c{sum.x * 0.25f, sum.y * 0.25f, sum.z * 0.25f};
  // Checked apart from the axes, because four finite points can still overflow when they are
  // summed.
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return;
  // The normal goes into Direction and the in-plane vector into Up, so the owner's Direction is
  // what stands upright on the ground.
  owner->Position().SetAsAffine(c);
  owner->Up().SetAsAffine(u);
  owner->Direction().SetAsAffine(n);
  // Only game objects get the flag, and only in a frame that really moved them; the early returns
  // above leave it alone.
  if (auto* object = dynamic_cast<TXGameObject*>(owner)) object->VirtualAxesChanged = true;
}

}  // namespace engine
