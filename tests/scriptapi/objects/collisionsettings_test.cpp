// Scripts tune how world objects collide: the collision inertia made and
// freed by its switch with its parameters in the movement class, the
// bounding volume of the space-partition entry (re-sectored by the shape
// setters), the bounding-volume settings of the collision-mesh property
// and the options of the object's own footprint on the world grid.
#include <memory>
#include <string>
#include <vector>

#include "../fight_fixture.h"
#include "content/properties/collisionmask.h"
#include "movement/collision/gridcollision.h"
#include "movement/track/collisioninertia.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using test::ScriptFightTest;
using enum TXCollisionTestPriorityOption;
using enum TXCollisionTestTypeOption;

class CollisionSettingsTest : public ScriptFightTest {
 protected:
  void SetUp() override {
    ScriptFightTest::SetUp();
    RegisterCollisionInertia();
  }
  // A game object under parent: no partition entry of its own.
  static TXGameObject* ChildOf(TXGameObject* parent) {
    auto* child = parent->CreateChild<TXGameObject>();
    child->SetOwnProperties(std::make_unique<TXProperties>());
    return child;
  }
  // Freed after the units (TearDown), which leave its cells first.
  TXWorld world{32, 32};
  TXCollisionMask dot{1, 1};
};

using CI = TXMovingCollisionInertia;

TEST_F(CollisionSettingsTest, InertiaExistsWhileSwitchedOnAndItsParametersReachTheMovementClass) {
  TXGameObject* unit = Unit(red, "Unit", 3, 3);
  const std::string h = H(unit);
  TXSpaceChild& entry = *TXSpaceChild::Of(unit);
  struct FloatCase {
    const char* name;
    float CI::*member;
    const char* off;  // thousandths while the inertia is off
    const char* on;   // the class's default
  };
  const FloatCase floats[] = {
      {"AvoidPointMaxAngle", &CI::AvoidPointMaxAngle, "45000", "45000"},
      {"Mass", &CI::Mass, "0", "1000"},
      {"IntersectRadius", &CI::IntersectRadius, "0", "80"},
      {"MaxDistKoef", &CI::MaxDistKoef, "0", "1500"},
      {"DeltaStep", &CI::DeltaStep, "0", "10"},
      {"RotationSpeed", &CI::RotationSpeed, "0", "5000"},
      {"StuckAngle", &CI::StuckAngle, "0", "500"},
      {"EpsilonAngle", &CI::EpsilonAngle, "0", "4000"},
      {"EpsilonShift", &CI::EpsilonShift, "0", "10"},
      {"EpsilonMove", &CI::EpsilonMove, "0", "20"},
      {"DistExtPointEpsilon", &CI::DistExtPointEpsilon, "0", "3"},
  };
  auto get = [&](const FloatCase& c) { return Milli("GetGameObjectCI" + std::string(c.name) + "ByHandle(" + h + ")"); };
  auto set = [&](const FloatCase& c, const char* v) {
    return "SetGameObjectCI" + std::string(c.name) + "ByHandle(" + h + ", " + v + ");\n";
  };
  const std::string others = "ConsoleWriteln(BoolToStr(GetGameObjectCIMovableByHandle(" + h +
                             ")) + ' ' + BoolToStr(GetGameObjectCIBuildExtPointsByHandle(" + h +
                             ")) + ' ' + IntToStr(GetGameObjectCIMaxCollideCounterByHandle(" + h + ")));";
  const std::string setOthers = "SetGameObjectCIMovableByHandle(" + h +
                                ", False); SetGameObjectCIBuildExtPointsByHandle(" + h +
                                ", False); SetGameObjectCIMaxCollideCounterByHandle(" + h + ", 9);\n";

  // Off: defaults, and setters change nothing.
  EXPECT_EQ(Line(B("GetGameObjectCollisionInertiaByHandle(" + h + ")")), "False");
  for (const FloatCase& c : floats) {
    Run(set(c, "2.5"));
    EXPECT_EQ(Line(get(c)), c.off) << c.name;
  }
  Run("SetGameObjectCIBuildExtPointsByHandle(" + h + ", True); SetGameObjectCIMovableByHandle(" + h +
      ", True); SetGameObjectCIMaxCollideCounterByHandle(" + h + ", 9);");
  EXPECT_EQ(Lines(others), (std::vector<std::string>{"False False 0"}));
  EXPECT_EQ(unit->CollisionInertia(), nullptr);

  // On: made and handed to the entry, with the class's defaults.
  Run("SetGameObjectCollisionInertiaByHandle(" + h + ", True);");
  CI* inertia = MovingInertiaOf(unit);
  ASSERT_NE(inertia, nullptr);
  EXPECT_EQ(entry.CollisionInertia, static_cast<IXCollisionInertia*>(inertia));
  EXPECT_EQ(Line(B("GetGameObjectCollisionInertiaByHandle(" + h + ")")), "True");
  EXPECT_EQ(Lines(others), (std::vector<std::string>{"True True 4"}));
  for (const FloatCase& c : floats) {
    EXPECT_EQ(Line(get(c)), c.on) << c.name;
    Run(set(c, "2.5"));
    EXPECT_EQ(inertia->*c.member, 2.5f) << c.name;
    EXPECT_EQ(Line(get(c)), "2500") << c.name;
  }
  Run(setOthers);
  EXPECT_FALSE(inertia->Movable);
  EXPECT_FALSE(inertia->BuildExtPoints);
  EXPECT_EQ(inertia->MaxCollideCounter, 9);
  // Switching on again keeps the inertia it has.
  Run("SetGameObjectCollisionInertiaByHandle(" + h + ", True);");
  EXPECT_EQ(MovingInertiaOf(unit), inertia);

  // Off: freed and taken from the entry.
  Run("SetGameObjectCollisionInertiaByHandle(" + h + ", False);");
  EXPECT_EQ(unit->CollisionInertia(), nullptr);
  EXPECT_EQ(entry.CollisionInertia, nullptr);
  EXPECT_EQ(Line(get(floats[0])), "45000");

  // A child object gets none.
  TXGameObject* child = ChildOf(unit);
  Run("SetGameObjectCollisionInertiaByHandle(" + H(child) + ", True);");
  EXPECT_EQ(child->CollisionInertia(), nullptr);
  EXPECT_EQ(Line(B("GetGameObjectCollisionInertiaByHandle(" + H(child) + ")")), "False");
}

TEST_F(CollisionSettingsTest, BoundingSettersStoreOnlyEnumeratedValuesAndReSectorTheEntry) {
  TXGameObject* unit = Unit(red, "Unit", 1, 1);  // a sphere of 0.6, custom data
  const std::string h = H(unit);
  TXSpaceChild& entry = *TXSpaceChild::Of(unit);

  // Mode, data and space take 0 and 1 only.
  for (const char* what : {"Mode", "Data", "Space"}) {
    std::string text;
    for (const char* v : {"0", "-1", "2", "1", "7", "-65536"})
      text += "SetGameObjectBounding" + std::string(what) + "ByHandle(" + h + ", " + v +
              "); ConsoleWriteln(IntToStr(GetGameObjectBounding" + what + "ByHandle(" + h + ")));\n";
    EXPECT_EQ(Lines(text), (std::vector<std::string>{"0", "0", "0", "1", "1", "1"})) << what;
  }
  Run("SetGameObjectBoundingSpaceByHandle(" + h + ", 0);");
  EXPECT_EQ(entry.CollisionBoundingMode(), TXCollisionBoundingMode::cbmSphere);
  EXPECT_EQ(entry.CollisionBoundingData(), TXCollisionBoundingData::cbdCustom);
  EXPECT_EQ(entry.CollisionBoundingSpace(), TXCollisionBoundingSpace::cbsProj);

  // A larger sphere occupies the sectors it reaches, and so meets a unit
  // four sectors away (sectors of 2 x 2 on a 32 x 32 map).
  TXGameObject* far = Unit(blue, "Far", 5.5f, 1);
  EXPECT_EQ(entry.SectorCount(), 1);
  EXPECT_EQ(Line(I("GetGameObjectCountCollidedObjectsByHandle(" + h + ")")), "0");
  Run("SetGameObjectCustomBoundingSphereByHandle(" + h + ", 5.0);");
  EXPECT_EQ(Line(Milli("GetGameObjectCustomBoundingSphereByHandle(" + h + ")")), "5000");
  EXPECT_EQ(entry.SectorCount(), 36);  // x and z from -4 to 6: six columns and rows
  EXPECT_EQ(Line(I("GetGameObjectCollidedGOHandleByHandle(" + h + ", 0)")), H(far));
  Run("SetGameObjectCustomBoundingSphereByHandle(" + h + ", 0.6);");
  EXPECT_EQ(entry.SectorCount(), 1);
  EXPECT_EQ(Line(I("GetGameObjectCountCollidedObjectsByHandle(" + h + ")")), "0");

  // The custom box, read back through the var parameters.
  Run("SetGameObjectCustomBoundingAABBByHandle(" + h + ", -1.0, -2.0, -3.0, 4.0, 5.0, 6.0);");
  const std::string box =
      "var a, b, c, d, e, f: Float;\n"
      "a := 9.0; b := 9.0; c := 9.0; d := 9.0; e := 9.0; f := 9.0;\n"
      "GetGameObjectCustomBoundingAABBByHandle(H, a, b, c, d, e, f);\n"
      "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(c) + ' ' + FloatToStr(d) + ' ' + "
      "FloatToStr(e) + ' ' + FloatToStr(f));";
  auto boxOf = [&](const std::string& handle) {
    std::string text = box;
    text.replace(text.find("(H,"), 3, "(" + handle + ",");
    return Lines(text);
  };
  EXPECT_EQ(boxOf(h), (std::vector<std::string>{"-1 -2 -3 4 5 6"}));
  EXPECT_EQ(entry.CustomBoundingBox().max.z, 6.0f);

  // The flags and the delta, which do not re-sector.
  Run("SetGameObjectUseCameraCollisionByHandle(" + h + ", True); SetGameObjectUseNoSPCullByHandle(" + h +
      ", True); SetGameObjectUncollideDeltaByHandle(" + h + ", 0.25); SetGameObjectUseCustAABBinSPByHandle(" + h +
      ", True);");
  EXPECT_TRUE(entry.CameraCollider());
  EXPECT_TRUE(entry.NoSPCull());
  EXPECT_TRUE(entry.CustAABBforSP());
  EXPECT_EQ(entry.CollisionUncollideDelta, 0.25f);
  EXPECT_EQ(Lines("ConsoleWriteln(BoolToStr(GetGameObjectUseCameraCollisionByHandle(" + h +
                  ")) + ' ' + BoolToStr(GetGameObjectUseNoSPCullByHandle(" + h +
                  ")) + ' ' + BoolToStr(GetGameObjectUseCustAABBinSPByHandle(" + h + ")) + ' ' + " +
                  Milli("GetGameObjectUncollideDeltaByHandle(" + h + ")") + ");"),
            (std::vector<std::string>{"True True True 250"}));
  // The sector box is the custom box now: x from 0 to 5 (sectors 8 to 10)
  // and z from -2 to 7 (sectors 7 to 11).
  EXPECT_EQ(entry.SectorCount(), 3 * 5);

  // Priority: the entry's; a child has none and reads 0.
  Run("SetGameObjectCollisionPriorityByHandle(" + h + ", 7);");
  EXPECT_EQ(entry.CollisionPriority, 7);
  EXPECT_EQ(Line(I("GetGameObjectCollisionPriorityByHandle(" + h + ")")), "7");
  TXGameObject* child = ChildOf(unit);
  const std::string c = H(child);
  Run("SetGameObjectCollisionPriorityByHandle(" + c + ", 3); SetGameObjectBoundingModeByHandle(" + c +
      ", 1); SetGameObjectCustomBoundingSphereByHandle(" + c + ", 3.0);");
  EXPECT_EQ(Lines("ConsoleWriteln(IntToStr(GetGameObjectCollisionPriorityByHandle(" + c +
                  ")) + ' ' + IntToStr(GetGameObjectBoundingModeByHandle(" + c + ")) + ' ' + " +
                  Milli("GetGameObjectCustomBoundingSphereByHandle(" + c + ")") + ");"),
            (std::vector<std::string>{"0 0 0"}));
  EXPECT_EQ(boxOf(c), (std::vector<std::string>{"0 0 0 0 0 0"}));
}

TEST_F(CollisionSettingsTest, BoundingVolumeSettingsOfTheCollisionMeshAndTheTrackNodeSwitch) {
  TXGameObject* unit = Unit(red, "Unit", 0, 0);
  const std::string h = H(unit);
  TXCollisionMeshProperty& mesh = *unit->Properties()->CollisionMeshProperty();
  const std::string read = "ConsoleWriteln(BoolToStr(GetGameObjectBVTestEnabledByHandle(" + h + ")) + ' ' + " +
                           Milli("GetGameObjectBVTestShpereRadiusByHandle(" + h + ")") +
                           " + ' ' + BoolToStr(GetGameObjectBVRayCastIntersectEnabledByHandle(" + h +
                           ")) + ' ' + BoolToStr(GetGameObjectBVUseTrackNodeByHandle(" + h + ")));";
  Run("SetGameObjectBVTestEnabledByHandle(" + h + ", True); SetGameObjectBVTestShpereRadiusByHandle(" + h +
      ", 0.75); SetGameObjectBVUseTrackNodeByHandle(" + h + ", True);");
  EXPECT_EQ(Lines(read), (std::vector<std::string>{"True 750 False False"}));
  EXPECT_FALSE(mesh.BVUseTrackNode) << "ignored while the bounding-volume ray test is off";

  Run("SetGameObjectBVRayCastIntersectEnabledByHandle(" + h + ", True); SetGameObjectBVUseTrackNodeByHandle(" + h +
      ", True);");
  EXPECT_EQ(Lines(read), (std::vector<std::string>{"True 750 True True"}));
  Run("SetGameObjectBVRayCastIntersectEnabledByHandle(" + h + ", False);");
  EXPECT_EQ(Lines(read), (std::vector<std::string>{"True 750 False False"}));
  EXPECT_TRUE(mesh.BVUseTrackNode);

  // A disabled property reads False and 0 and takes nothing.
  mesh.Enabled = false;
  Run("SetGameObjectBVTestShpereRadiusByHandle(" + h + ", 2.0); SetGameObjectBVRayCastIntersectEnabledByHandle(" + h +
      ", True);");
  EXPECT_EQ(Lines(read), (std::vector<std::string>{"False 0 False False"}));
  EXPECT_EQ(mesh.BVTestShpereRadius, 0.75f);
  EXPECT_FALSE(mesh.BVRayCastIntersect);
}

TEST_F(CollisionSettingsTest, InterfaceOptionsPlaceTheOwnFootprintAgainAtTheHeadingInWholeDegrees) {
  dot.SetCell(0, 0, 1);
  // Facing 120.5 degrees from +x, turned toward -z: heading 360 - 120.
  const float a = 120.5f * 3.14159265f / 180;
  TXGameObject* unit = Unit(red, "Unit", 2.5f, 3.5f, {std::cos(a), 0, -std::sin(a)});
  const std::string h = H(unit);
  auto* ci = new TXGridCollisionInterface;
  unit->SetOwnCollisionInterface(ci);
  ci->SetWorld(&world);
  ci->SetMask(&dot);
  ci->Priority = 50;
  ci->TestTypeOption = cttoPriority;
  ci->TestPriorityOption = ctpoGreater;
  int failures = 0;
  ci->OnFailed = [&](TObject* sender) { failures += sender == unit; };
  const TXCellIndex cell = world.PositionToCell(unit->Position().GetAsAffine());
  auto standing = [&] { return world.Cell(cell.Row, cell.Col).IndexOf(ci) >= 0; };

  // Both bits at once; the footprint goes in turned to the heading.
  Run("SetGameObjectColIntMaskOptionsByHandle(" + h + ", True, True);");
  EXPECT_TRUE(ci->Options.Contains(TXCollisionOption::coTest));
  EXPECT_TRUE(ci->Options.Contains(TXCollisionOption::coWrite));
  EXPECT_TRUE(standing());
  EXPECT_EQ(ci->Rotate, 240);
  // Test only: the footprint leaves the cells.
  Run("SetGameObjectColIntMaskOptionsByHandle(" + h + ", True, False);");
  EXPECT_FALSE(ci->Options.Contains(TXCollisionOption::coWrite));
  EXPECT_FALSE(standing());
  EXPECT_FALSE(ci->IsStanding);
  // A blocked place keeps it out and tells the failure handler.
  world.Cell(cell.Row, cell.Col).State = 60;
  Run("SetGameObjectColIntMaskOptionsByHandle(" + h + ", True, True);");
  EXPECT_FALSE(standing());
  EXPECT_EQ(failures, 1);
  // Options by name, any case; unknown names keep the option. ctpoLess
  // passes the cell (50 below 60): the footprint goes in.
  struct NameCase {
    const char* row;
    const char* name;
    TXCollisionTestTypeOption type;
    TXCollisionTestPriorityOption priority;
  };
  const NameCase names[] = {
      {"TestPriority", "CTPOLESS", cttoPriority, ctpoLess},
      {"TestPriority", "ctpoEquals", cttoPriority, ctpoLess},
      {"TestType", "cttobasenameunit", cttoBaseNameUnit, ctpoLess},
      {"TestType", "", cttoBaseNameUnit, ctpoLess},
      {"TestPriority", "ctpoNotEqual", cttoBaseNameUnit, ctpoNotEqual},
  };
  for (const NameCase& n : names) {
    Run("SetGameObjectColIntMask" + std::string(n.row) + "OptionByHandle(" + h + ", '" + n.name + "');");
    EXPECT_EQ(ci->TestTypeOption, n.type) << n.name;
    EXPECT_EQ(ci->TestPriorityOption, n.priority) << n.name;
  }
  EXPECT_TRUE(standing());
  EXPECT_EQ(failures, 1);

  // Objects without an interface of their own leave the shared one alone.
  TXGameObject* plain = Unit(red, "Plain", -5, -5);
  Run("SetGameObjectColIntMaskOptionsByHandle(" + H(plain) +
      ", True, True); SetGameObjectColIntMaskTestPriorityOptionByHandle(" + H(plain) + ", 'ctpoAlways');");
  EXPECT_FALSE(plain->HasOwnCollisionInterface());
  EXPECT_TRUE(DefaultCollisionInterface()->Options.Empty());
  EXPECT_EQ(DefaultCollisionInterface()->TestPriorityOption, ctpoNever);
}

}  // namespace
}  // namespace engine
