// Scripts place, turn, scale, show and destroy game objects: the moves and
// turns against the scene object's own operations, points through the
// matrices and transformation frames, the identity shortcuts of object
// trees, uniforms, and destruction now and at the end of the frame step;
// on the sample game's start map (sample_objects.h).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "mesh/skeleton.h"
#include "objects/actors/lodactor.h"
#include "objects/gameobject.h"
#include "objects/world/gamelinks.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/roles/projectobjects.h"
#include "render/shaders/customshader.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"
#include "terrain/space/spacepartition.h"

using namespace engine;
using engine::test::SampleObjects;

namespace {

void ExpectNearVec(const TVec3f& a, const TVec3f& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The three var parameters a script wrote, as "x y z" read back.
TVec3f ReadXYZ(const std::vector<std::string>& lines) {
  if (lines.size() < 3) return {-999, -999, -999};
  return {std::stof(lines[0]), std::stof(lines[1]), std::stof(lines[2])};
}
// A script that calls `call` with x, y, z := 0 and writes them back.
std::string WithXYZ(const std::string& call) {
  return "var x, y, z: Float;\nx := 0.0; y := 0.0; z := 0.0;\n" + call +
         ";\nConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y)); ConsoleWriteln(FloatToStr(z));";
}

// ---------------------------------------------------------------------------
// Moves and turns

// Each case runs one script call on an object and the scene object's own
// operation on an equal one; both must end in the same place and facing.
TEST_F(SampleObjects, MovesAndTurnsFromScriptsMatchTheSceneObjectsOwnOperations) {
  struct Case {
    const char* call;  // '#' stands for the handle
    std::function<void(TXGameObject&)> same;
  };
  const TVec3f point{4, 1, -3};
  const Case cases[] = {
      {"GameObjectMoveByHandle(#, 2.5)", [](TXGameObject& o) { o.Move(2.5f); }},
      {"GameObjectSlideByHandle(#, -1.5)", [](TXGameObject& o) { o.Slide(-1.5f); }},
      {"GameObjectLiftByHandle(#, 0.75)", [](TXGameObject& o) { o.Lift(0.75f); }},
      {"GameObjectTranslateByHandle(#, 1.0, -2.0, 0.5)", [](TXGameObject& o) { o.Translate(1, -2, 0.5f); }},
      {"GameObjectPitchByHandle(#, 20.0)", [](TXGameObject& o) { o.PitchBy(20); }},
      {"GameObjectRollByHandle(#, -35.0)", [](TXGameObject& o) { o.RollBy(-35); }},
      {"GameObjectTurnByHandle(#, 15.0)", [](TXGameObject& o) { o.TurnBy(15); }},
      {"GameObjectResetRotationsByHandle(#)", [](TXGameObject& o) { o.ResetRotations(); }},
      {"GameObjectResetAndPitchTurnRollByHandle(#, 10.0, 20.0, 30.0)",
       [](TXGameObject& o) { o.ResetAndPitchTurnRoll(10, 20, 30); }},
      {"GameObjectRotateAbsoluteByHandle(#, 0.0, 0.0, 0.0)", [](TXGameObject&) {}},
      {"GameObjectRotateAbsoluteByHandle(#, 0.0, 30.0, 0.0)", [](TXGameObject& o) { o.RotateAbsolute(0, 30, 0); }},
      {"GameObjectPointToByHandle(#, 5.0, 0.0, 5.0, 0.0, 1.0, 0.0)",
       [](TXGameObject& o) {
         o.PointTo(TVector4f{5, 0, 5, 1}, TVector4f{0, 1, 0, 0});
       }},
      {"SetGameObjectPitchAngleByHandle(#, 12.0)", [](TXGameObject& o) { o.SetPitchAngle(12); }},
      {"SetGameObjectTurnAngleByHandle(#, 40.0)", [](TXGameObject& o) { o.SetTurnAngle(40); }},
      {"SetGameObjectRollAngleByHandle(#, -8.0)", [](TXGameObject& o) { o.SetRollAngle(-8); }},
      {"GameObjectVirtualMoveByHandle(#, 2.0)",
       [](TXGameObject& o) {
         const TVec3f p = Vec3fAdd(o.Position().GetAsAffine(), Vec3fScale(o.GetTransformedVirtualDirection(), 2));
         o.Position().SetPoint(p.x, p.y, p.z);
       }},
      {"GameObjectVirtualTurnByHandle(#, 25.0)", [](TXGameObject& o) { o.RollBy(25); }},
      {"GameObjectMoveAroundByHandle(#, 10.0, 30.0, 4.0, 1.0, -3.0)",
       [&](TXGameObject& o) { o.MoveAround(point, 30, 10); }},
      {"SetGameObjectScaleByHandle(#, 2.0, 3.0, 4.0)", [](TXGameObject& o) { o.Scale().SetVector(2, 3, 4); }},
      {"SetGameObjectPositionByHandle(#, -1.0, 2.0, 7.0)", [](TXGameObject& o) { o.Position().SetPoint(-1, 2, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    TXGameObject byScript, inCpp;
    for (TXGameObject* o : {&byScript, &inCpp}) {
      o->Position().SetPoint(1, 2, 3);
      o->TurnBy(30);
      o->PitchBy(-10);
      o->SetVirtualDirection({0, 0, 1});
    }
    std::string call = c.call;
    call.replace(call.find('#'), 1, H(&byScript));
    Lines(call + ";");
    c.same(inCpp);
    ExpectNearVec(byScript.Position().GetAsAffine(), inCpp.Position().GetAsAffine(), 1e-5f, "position");
    ExpectNearVec(byScript.Direction().GetAsAffine(), inCpp.Direction().GetAsAffine(), 1e-5f, "direction");
    ExpectNearVec(byScript.Up().GetAsAffine(), inCpp.Up().GetAsAffine(), 1e-5f, "up");
    ExpectNearVec(byScript.Scale().GetAsAffine(), inCpp.Scale().GetAsAffine(), 1e-6f, "scale");
    // The angle getters read what the setters and turns left.
    EXPECT_NEAR(std::stof(Line("FloatToStr(GetGameObjectTurnAngleByHandle(" + H(&byScript) + "))")), inCpp.TurnAngle(),
                1e-4);
    EXPECT_NEAR(std::stof(Line("FloatToStr(GetGameObjectPitchAngleByHandle(" + H(&byScript) + "))")),
                inCpp.PitchAngle(), 1e-4);
  }

  // The orbit keeps its distance to the point.
  TXGameObject orbiting;
  orbiting.Position().SetPoint(10, 2, 0);
  const float before = Vec3fLength(Vec3fSub(orbiting.Position().GetAsAffine(), point));
  Lines("GameObjectMoveAroundByHandle(" + H(&orbiting) + ", 15.0, 70.0, 4.0, 1.0, -3.0);");
  EXPECT_NEAR(Vec3fLength(Vec3fSub(orbiting.Position().GetAsAffine(), point)), before, 1e-4);
  EXPECT_GT(Vec3fLength(Vec3fSub(orbiting.Position().GetAsAffine(), {10, 2, 0})), 1.0f);
}

TEST_F(SampleObjects, ScaleVirtualAxesAndOffsetFromScripts) {
  // Without an object the scale reads 1.0, the rest 0.0.
  EXPECT_EQ(Line("FloatToStr(GetGameObjectMyScaleY())"), "1");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectScaleXByHandle(0))"), "1");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectMyPositionX())"), "0");

  const std::string h = H(ranger);
  Lines("SetGameObjectVirtualUpByHandle(" + h + ", 0.0, 0.0, 1.0);\nSetGameObjectVirtualDirectionByHandle(" + h +
        ", 0.0, 1.0, 0.0);");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectVirtualUpZByHandle(" + h + "))"), "1");
  EXPECT_FLOAT_EQ(ranger->VirtualDirection.y, 1);
  EXPECT_TRUE(ranger->VirtualAxesChanged);

  // The offset is stored while its property is off; the getter still reads
  // 0.0 then.
  TXOffsetProperty* offset = ranger->Properties()->OffsetProperty();
  ASSERT_NE(offset, nullptr);
  offset->Enabled = false;
  Lines("SetGameObjectOffsetYByHandle(" + h + ", 2.5);");
  EXPECT_FLOAT_EQ(offset->Offset.y, 2.5f);
  EXPECT_EQ(Line("FloatToStr(GetGameObjectOffsetYByHandle(" + h + "))"), "0");
}

// A position set on a child is relative to its parent; on a world object
// the ground rules place it and its partition entry moves with it.
TEST_F(SampleObjects, SettingThePositionPlacesChildrenAndWorldObjects) {
  TXGameObject parent;
  parent.Position().SetPoint(10, 0, 0);
  auto* child = parent.CreateChild<TXGameObject>();
  child->SetUseIdentityMatrix(false);
  Lines("SetGameObjectPositionByHandle(" + H(child) + ", 1.0, 2.0, 3.0);");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectPositionXByHandle(" + H(child) + "))"), "1");
  ExpectNearVec(child->AbsolutePosition().xyz(), {11, 2, 3}, 1e-6f, "absolute");

  // The knights stand by their offset on the ground.
  TXGameObject* knight = Find(aldric, "Knight");
  ASSERT_NE(knight, nullptr);
  ASSERT_TRUE(knight->UsesAutoOffset());
  TXSpaceChild* entry = TXSpaceChild::Of(knight);
  ASSERT_NE(entry, nullptr);
  const TXSectorRect before = entry->IndexRect();
  const TVec3f from = knight->Position().GetAsAffine();
  const float x = from.x + 6, z = from.z - 5;
  knight->PlacedThisFrame = false;  // the map's load placed it in this frame
  Lines("SetGameObjectPositionByHandle(" + H(knight) + ", " + std::to_string(x) + ", 50.0, " + std::to_string(z) +
        ");");
  const TVec3f at = knight->Position().GetAsAffine();
  EXPECT_FLOAT_EQ(at.x, x);
  EXPECT_FLOAT_EQ(at.z, z);
  EXPECT_NEAR(at.y, knight->GetGround()->GetGroundHeight(x, -z) + knight->GetOffsetY(), 1e-4);
  const TXSectorRect after = entry->IndexRect();
  EXPECT_TRUE(after.MinX != before.MinX || after.MinY != before.MinY) << "the entry moved to another sector";
  TVector4f absolute;
  knight->GetAbsolutePosition(absolute);
  EXPECT_FLOAT_EQ(absolute.x, x) << "the matrix was rebuilt";
}

// ---------------------------------------------------------------------------
// Points through matrices and transformation frames

// An actor animated by transformation frames whose frame 0 stands at
// (1, 2, 3).
struct FramedActor {
  FramedActor() {
    TSkeletonFrame& frames = actor.TransformationFrameList();
    for (int i = 0; i < 4; ++i) {
      frames.Positions.AppendXYZ(1 + float(i), 2, 3);
      frames.Quaternions.AppendXYZW(0, 0, 0, 1);
    }
    actor.Reference = TActorAnimationReference::aarTransform;
  }
  TXLODActor actor;
};

TEST_F(SampleObjects, PointsComeThroughTheMatricesAndTransformationFrames) {
  FramedActor framed;
  TXGameObject parent;
  parent.Position().SetPoint(10, 0, 0);
  auto* child = parent.CreateChild<TXGameObject>();
  child->SetUseIdentityMatrix(false);  // children start on their parent's matrix
  child->Position().SetPoint(1, 2, 3);
  child->Scale().SetVector(2, 2, 2);
  const std::string h = H(child);

  // Not animated by frames: the world form is the absolute position, the
  // others the position.
  ExpectNearVec(ReadXYZ(Lines(WithXYZ("GetGameObjectTLFTransformedPositionZByHandle(" + h + ", x, y, z)"))), {11, 2, 3},
                1e-5f, "world, no frames");
  ExpectNearVec(ReadXYZ(Lines(WithXYZ("GetGameObjectTLFTransformedPositionLocalByHandle(" + h + ", x, y, z)"))),
                {1, 2, 3}, 1e-5f, "local, no frames");
  ExpectNearVec(ReadXYZ(Lines(WithXYZ("GetGameObjectTLFPositionByHandle(" + h + ", x, y, z)"))), {1, 2, 3}, 1e-5f,
                "stored, no frames");

  // Animated: the frame position scaled (by 2) but never moved by the
  // translations of the object and its parent.
  child->SetLODActor(&framed.actor);
  ExpectNearVec(ReadXYZ(Lines(WithXYZ("GetGameObjectTLFTransformedPositionZByHandle(" + h + ", x, y, z)"))), {2, 4, 6},
                1e-5f, "world");
  ExpectNearVec(ReadXYZ(Lines(WithXYZ("GetGameObjectTLFTransformedPositionLocalByHandle(" + h + ", x, y, z)"))),
                {2, 4, 6}, 1e-5f, "local");
  ExpectNearVec(ReadXYZ(Lines(WithXYZ("GetGameObjectTLFPositionByHandle(" + h + ", x, y, z)"))), {1, 2, 3}, 1e-5f,
                "stored");
  // A bad handle zeroes them.
  const std::string zeroed =
      "var x, y, z: Float;\nx := 5.0; y := 5.0; z := 5.0;\n"
      "GetGameObjectTLFPositionByHandle(0, x, y, z);\n"
      "ConsoleWriteln(FloatToStr(x + y + z));";
  EXPECT_EQ(Lines(zeroed), std::vector<std::string>{"0"});

  // The point (0, 0, 0) of the object's space is its position; a bad handle
  // leaves the point.
  ExpectNearVec(ReadXYZ(Lines(WithXYZ("GetGameObjectVectorTransformByHandle(" + h + ", x, y, z)"))), {1, 2, 3}, 1e-6f,
                "local matrix");
  ExpectNearVec(ReadXYZ(Lines(WithXYZ("GetGameObjectAbsoluteVectorTransformByHandle(" + h + ", x, y, z)"))), {11, 2, 3},
                1e-6f, "absolute matrix");
  const std::string left =
      "var x, y, z: Float;\nx := 5.0; y := 6.0; z := 7.0;\n"
      "GetGameObjectVectorTransformByHandle(0, x, y, z);\n"
      "GameObjectLocalToAbsoluteByHandle(0, x, y, z);\n"
      "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));";
  EXPECT_EQ(Lines(left), std::vector<std::string>{"5 6 7"});

  // There and back through a turned, scaled child.
  child->TurnBy(33);
  child->PitchBy(-12);
  const std::string round = "var x, y, z: Float;\nx := 0.3; y := -4.5; z := 2.25;\nGameObjectLocalToAbsoluteByHandle(" +
                            h + ", x, y, z);\nConsoleWriteln(FloatToStr(x));\nGameObjectAbsoluteToLocalByHandle(" + h +
                            ", x, y, z);\nConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y)); "
                            "ConsoleWriteln(FloatToStr(z));";
  std::vector<std::string> lines = Lines(round);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_GT(std::abs(std::stof(lines[0]) - 0.3f), 1.0f) << "the point went into world space";
  ExpectNearVec({std::stof(lines[1]), std::stof(lines[2]), std::stof(lines[3])}, {0.3f, -4.5f, 2.25f}, 1e-5f,
                "round trip");

  // Absolute position and scale, and an absolute position set.
  lines = Lines("var x, y, z: Float;\nGetGameObjectAbsoluteScaleByHandle(" + h +
                ", x, y, z);\nConsoleWriteln(FloatToStr(x));\nSetGameObjectAbsolutePositionByHandle(" + h +
                ", 12.0, 1.0, 1.0);\nGetGameObjectAbsolutePositionByHandle(" + h +
                ", x, y, z);\nConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));");
  EXPECT_EQ(lines, (std::vector<std::string>{"2", "12 1 1"}));
  ExpectNearVec(child->Position().GetAsAffine(), {2, 1, 1}, 1e-6f, "relative to the parent");
}

// ---------------------------------------------------------------------------
// Orientation and the identity shortcuts

TEST_F(SampleObjects, OrientationAndTheIdentityShortcutsOfObjectTrees) {
  // A bad handle: up (0, 1, 0), direction (1, 0, 0).
  const std::string read =
      "var ux, uy, uz, dx, dy, dz: Float;\nGetGameObjectOrientationByHandle(#, ux, uy, uz, dx, dy, dz);\n"
      "ConsoleWriteln(FloatToStr(ux) + ' ' + FloatToStr(uy) + ' ' + FloatToStr(uz) + ' ' + FloatToStr(dx) + ' ' + "
      "FloatToStr(dy) + ' ' + FloatToStr(dz));";
  auto orientation = [&](const std::string& handle) {
    std::string text = read;
    text.replace(text.find('#'), 1, handle);
    std::vector<std::string> lines = Lines(text);
    return lines.empty() ? std::string() : lines[0];
  };
  EXPECT_EQ(orientation("0"), "0 1 0 1 0 0");

  TXGameObject world;
  world.SetIsWorldObject(true);
  Lines("SetGameObjectOrientationByHandle(" + H(&world) + ", 0.0, 1.0, 0.0, 1.0, 0.0, 0.0);");
  EXPECT_EQ(orientation(H(&world)), "0 1 0 1 0 0");

  // The identity matrix: exactly the defaults with scale 1; a step off
  // clears it.
  auto* identity = world.CreateChild<TXGameObject>();
  identity->SetUseIdentityMatrix(false);
  Lines("SetGameObjectMatrixByHandle(" + H(identity) + ", 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0);");
  EXPECT_TRUE(identity->GetUseIdentityMatrix());
  EXPECT_TRUE(world.GetUseNoChildrenRecTransformationChanged()) << "the root's shortcut was tried";
  Lines("SetGameObjectMatrixByHandle(" + H(identity) + ", 0.0, 0.0, 0.0001, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0);");
  EXPECT_FALSE(identity->GetUseIdentityMatrix());
  EXPECT_FLOAT_EQ(identity->Position().Z(), 0.0001f);
  Lines("SetGameObjectMatrixByHandle(" + H(identity) + ", 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0);");

  // World object > identity child > moved child > identity grandchild: one
  // object keeps a transformation of its own; only the objects with
  // nothing counting below them skip marking their children.
  auto* moved = identity->CreateChild<TXGameObject>();
  moved->SetUseIdentityMatrix(false);
  moved->Position().SetPoint(1, 0, 0);
  auto* grandchild = moved->CreateChild<TXGameObject>();
  grandchild->SetUseIdentityMatrix(true);
  EXPECT_EQ(Line("IntToStr(GameObjectSetupIdentityRecTransformationByHandle(" + H(&world) + "))"), "1");
  EXPECT_EQ(Line("IntToStr(GameObjectRootSetupIdentityRecTransformationByHandle(" + H(grandchild) + "))"), "1");
  const struct {
    TXGameObject* object;
    bool identityMatrix, noChildren;
  } expected[] = {{&world, false, false}, {identity, true, false}, {moved, false, true}, {grandchild, true, true}};
  for (const auto& e : expected) {
    EXPECT_EQ(e.object->GetUseNoChildrenRecTransformationChanged(), e.noChildren);
    EXPECT_EQ(Line("BoolToStr(GetGameObjectUseNoChildrenRecTransformationChanged(" + H(e.object) + "))"),
              Line(e.noChildren ? "BoolToStr(True)" : "BoolToStr(False)"));
    if (e.object != &world) {
      EXPECT_EQ(e.object->GetUseIdentityMatrix(), e.identityMatrix);
    }
  }
  // The root's flag: something below counts.
  Lines("GameObjectTryRootUseNoChildrenRecTransformationByHandle(" + H(grandchild) + ");");
  EXPECT_FALSE(world.GetUseNoChildrenRecTransformationChanged());
}

// ---------------------------------------------------------------------------
// Visibility, uniforms, destruction

TEST_F(SampleObjects, VisibilityAndUniformsOfObjectsAndTheirChildren) {
  TXGameObject world;
  world.SetIsWorldObject(true);
  auto* child = world.CreateChild<TXGameObject>();
  Lines("SetGameObjectVisibleByHandle(" + H(&world) + ", False);");
  EXPECT_FALSE(world.Visible());
  EXPECT_FALSE(child->GetEffectiveVisibility()) << "a hidden world object hides its children";
  EXPECT_EQ(Line("BoolToStr(GetGameObjectIsVolumeClippedByHandle(" + H(child) + "))"), Line("BoolToStr(False)"));

  // Uniforms: copies of the actor's two.
  TXLODActor actor;
  actor.DynamicUniforms().Add();
  actor.DynamicUniforms().Add();
  TXGameObject shaded;
  shaded.SetLODActor(&actor);
  shaded.CreateDynamicUniforms();
  auto* shadedChild = shaded.CreateChild<TXGameObject>();
  shadedChild->SetLODActor(&actor);
  shadedChild->CreateDynamicUniforms();
  ASSERT_TRUE(shaded.DynamicUniforms() && shadedChild->DynamicUniforms());
  auto value = [](TXGameObject* o, int i) { return o->DynamicUniforms()->GetItem(i)->UValue[0]; };
  const std::string h = H(&shaded);
  Lines("SetGameObjectUniform1f(" + h + ", 2, 9.0, True);");
  EXPECT_FLOAT_EQ(value(&shaded, 0).x + value(&shaded, 1).x + value(shadedChild, 1).x, 0) << "index = count";
  Lines("SetGameObjectUniform1f(" + h + ", 1, 2.5, False);");
  EXPECT_FLOAT_EQ(value(&shaded, 1).x, 2.5f);
  EXPECT_FLOAT_EQ(value(shadedChild, 1).x, 0);
  Lines("SetGameObjectUniform4f(" + h + ", 0, 1.0, 2.0, 3.0, 4.0, True);");
  for (TXGameObject* o : {&shaded, shadedChild}) {
    const TVector4f v = value(o, 0);
    EXPECT_TRUE(v.x == 1 && v.y == 2 && v.z == 3 && v.w == 4);
  }
  EXPECT_FLOAT_EQ(value(&shaded, 1).x, 2.5f) << "the other uniform stays";
}

TEST_F(SampleObjects, ObjectsAreDestroyedNowOrAtTheEndOfTheFrameStep) {
  project->SetMode(TXProjectMode::pmRun);
  IXRecordManager* records = project->RecordManager();
  const int32_t archerHandle = archer->ScriptId.Handle(), count = aldric->GetGameObjectCount();
  const std::string h = std::to_string(archerHandle);
  Lines("GameObjectRequestToDestroyByHandle(" + h + ");\nGameObjectRequestToDestroyByHandle(" + h + ");");
  EXPECT_EQ(records->DestroyRequestCount(), 1);
  EXPECT_EQ(CheckScriptHandle<TXGameObject>(archerHandle), archer) << "not before the frame step ends";
  Frame(0.05);
  EXPECT_EQ(records->DestroyRequestCount(), 0);
  EXPECT_EQ(CheckScriptHandle<TXGameObject>(archerHandle), nullptr);
  EXPECT_EQ(aldric->GetGameObjectCount(), count - 1);
  EXPECT_EQ(Line("FloatToStr(GetGameObjectPositionXByHandle(" + h + "))"), "0");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectScaleXByHandle(" + h + "))"), "1");

  // At once: her ranger leaves her list (the oak and the rangers the
  // Elves' start adds stay).
  const int32_t rangerHandle = ranger->ScriptId.Handle(), sylvaCount = sylva->GetGameObjectCount();
  Lines("GameObjectDestroyByHandle(" + H(ranger) + ");");
  EXPECT_EQ(CheckScriptHandle<TXGameObject>(rangerHandle), nullptr);
  EXPECT_EQ(sylva->GetGameObjectCount(), sylvaCount - 1);
  EXPECT_NE(Find(sylva, "Oak"), nullptr);
  ranger = nullptr;
}

// The object whose state runs destroys itself: it leaves the map at once
// and is freed after the run, which goes on, though its My forms act on
// nothing any more.
TEST_F(SampleObjects, AnObjectThatDestroysItselfFromItsStateIsFreedAfterTheRun) {
  project->SetMode(TXProjectMode::pmRun);
  const int32_t handle = farm->ScriptId.Handle();
  AddState(farm, "Fall",
           "GameObjectDestroyByHandle(GetGameObjectMyHandle());\n"
           "SetGameObjectMyPosition(1.0, 2.0, 3.0);\n"
           "SetGameObjectMyBoolValue('Fallen', True);");
  farm->ExecuteStateNow("Fall");
  EXPECT_EQ(aldric->IndexOfGameObject(farm), -1) << "off the map at once";
  EXPECT_EQ(farm->Parent(), nullptr);
  EXPECT_EQ(TXSpaceChild::Of(farm), nullptr);
  EXPECT_EQ(farm->GetStateMachine()->GetValueByName("Fallen"), "") << "the run went on, acting on nothing";
  Frame(0.05);
  EXPECT_EQ(CheckScriptHandle<TXGameObject>(handle), nullptr);
  farm = nullptr;
}

// ---------------------------------------------------------------------------
// End to end: Sylva's oak walks by its own state on the frame clock. (Not
// a standard: its waving flag is a transformation-frame animation, which
// turns the standard's own matrix every frame.)

TEST_F(SampleObjects, AnObjectsStateTurnsAndMovesItOnTheFrameClock) {
  project->SetMode(TXProjectMode::pmRun);
  TXGameObject* standard = Find(sylva, "Oak");
  ASSERT_NE(standard, nullptr);
  TXSpaceChild* entry = TXSpaceChild::Of(standard);
  TXSpacePartition* space = project->SpacePartition();
  ASSERT_TRUE(entry && space && space->WidthSectorArray() > 2);
  // Eight steps of 15 degrees and 0.5 units, done in C++ on an equal
  // object.
  TXGameObject twin;
  auto copy = [&] {
    twin.Position().SetAsVector4(standard->Position().AsVector());
    twin.Direction().SetAsVector4(standard->Direction().AsVector());
    twin.Up().SetAsVector4(standard->Up().AsVector());
  };
  auto walk = [&](int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) {
      twin.TurnBy(15);
      twin.Move(0.5f);
    }
  };
  // Facing so that the walk goes mostly along x, it starts half its way
  // before a border between two columns of sectors.
  copy();
  walk(8);
  TVec3f way = Vec3fSub(twin.Position().GetAsAffine(), standard->Position().GetAsAffine());
  if (std::abs(way.x) < std::abs(way.z)) {
    standard->TurnBy(90);
    copy();
    walk(8);
    way = Vec3fSub(twin.Position().GetAsAffine(), standard->Position().GetAsAffine());
  }
  const int32_t column = space->SectorIndexX(standard->Position().X());
  const float border = (space->SectorCenterX(column) + space->SectorCenterX(column + 1)) / 2;
  standard->Position().SetX(border - way.x / 2);
  copy();
  const TXSectorRect startRect = entry->IndexRect();

  AddState(standard, "Walk",
           "GameObjectMyTurn(15.0);\nGameObjectMyMove(0.5);\n"
           "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Steps', "
           "GetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Steps') + 1);");
  standard->GetStateMachine()->SetValueByName("Steps", "0");
  standard->SetStateMachineInterval(250);
  standard->SwitchToState("Walk");
  Frame(0.01);
  for (int i = 0; i < 40; ++i) Frame(0.05);  // 2 s
  const int32_t steps = standard->GetStateMachine()->GetIntValueByName("Steps");
  EXPECT_GE(steps, 7);
  EXPECT_LE(steps, 9);
  walk(steps);
  const TVec3f p = standard->Position().GetAsAffine(), q = twin.Position().GetAsAffine();
  EXPECT_NEAR(p.x, q.x, 1e-4);
  EXPECT_NEAR(p.z, q.z, 1e-4);
  ExpectNearVec(standard->Direction().GetAsAffine(), twin.Direction().GetAsAffine(), 1e-5f, "heading");
  const TXSectorRect rect = entry->IndexRect();
  EXPECT_TRUE(rect.MinX != startRect.MinX || rect.MinY != startRect.MinY || rect.MaxX != startRect.MaxX ||
              rect.MaxY != startRect.MaxY)
      << "the entry changed sector";
}

}  // namespace
