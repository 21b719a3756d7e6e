// Scripts ask where things are as a unit sees them: quarters of other
// units and points (the front and back cones as wide as the field of view,
// at most 90 degrees), sides and angles, distances and the nearest unit of
// a player, the plane through the unit along its side axis, and the
// directions the unit faces: its transformed virtual axes, its own
// direction and its direction from its group.
#include <cmath>
#include <string>
#include <vector>

#include "../fight_fixture.h"
#include "base/maths/detmath.h"

namespace engine {
namespace {

using test::ScriptFightTest;
using RelativeTest = ScriptFightTest;

// The quarter by its definition, in double precision with the cosines of
// base/maths/detmath.h: seen from a unit at the origin facing f, a target at t.
int32_t ExpectedQuarter(TVec3f f, TVec3f t, double fov) {
  const double kDeg = 3.14159265358979323846 / 180;
  fov = std::min(fov, 90.0);
  const double vx = -t.x, vz = -t.z, length = std::hypot(vx, vz);
  if (length < 1e-5) return 2;
  const double fl = std::hypot(f.x, f.z);
  const double c = (f.x * vx + f.z * vz) / (fl * length);
  if (c > DetCos(fov / 2 * kDeg)) return 0;
  if (c < DetCos((180 - fov / 2) * kDeg)) return 2;
  return (f.z * vx - f.x * vz) / (fl * length) >= 0 ? 3 : 1;
}

TEST_F(RelativeTest, QuartersOfUnitsAndPointsByFieldOfView) {
  struct QuarterCase {
    const char* what;
    TVec3f facing, target;
    float fov;
    int32_t expected;
  };
  const TVec3f east{1, 0, 0}, north{0, 0, 1};
  const QuarterCase cases[] = {
      {"the same place", east, {0, 0, 0}, 90, 2},
      {"straight ahead", east, {3, 0, 0}, 90, 2},
      {"straight behind, fov 35", east, {-3, 0, 0}, 35, 0},
      {"straight behind, fov 170 (cut to 90)", east, {-3, 0, 0}, 170, 0},
      {"ahead and wide, fov 170 is 90", east, {3, 0, 3.3f}, 170, 3},
      {"+z", east, {0, 0, 3}, 90, 3},
      {"-z", east, {0, 0, -3}, 90, 1},
      {"inside the front cone", east, {3, 0, 2.9f}, 90, 2},
      {"just outside it", east, {3, 0, 3.1f}, 90, 3},
      {"fov 60: inside", east, {3, 0, 1.5f}, 60, 2},
      {"fov 60: outside", east, {3, 0, 2}, 60, 3},
      {"fov 60 behind: inside", east, {-3, 0, -1.5f}, 60, 0},
      {"fov 60 behind: outside", east, {-3, 0, -2}, 60, 1},
      {"fov 0: straight ahead", east, {3, 0, 0}, 0, 3},
      {"fov 0: straight behind", east, {-3, 0, 0}, 0, 3},
      {"fov 0: nearly ahead, -z", east, {3, 0, -0.01f}, 0, 1},
      {"fov 0: nearly behind, +z", east, {-3, 0, 0.01f}, 0, 3},
      {"facing north, ahead", north, {0.5f, 0, 4}, 90, 2},
      {"facing north, +x", north, {4, 0, 0}, 90, 1},
      {"facing north-east, behind", {0.6f, 0, 0.8f}, {-3, 0, -4}, 20, 0},
  };
  for (const QuarterCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ExpectedQuarter(c.facing, c.target, c.fov), c.expected) << "the table against the definition";
    TXGameObject* self = Unit(red, "Self", 0, 0, c.facing);
    TXGameObject* target = Unit(blue, "Target", c.target.x, c.target.z);
    const std::string s = H(self), t = H(target), fov = std::to_string(c.fov);
    const std::string name = RelativeQuarterToName(TXRelativeQuarter(c.expected));
    const std::string n = std::to_string(c.expected);
    ExpectTexts({
        {"GetGameObjectRelativeQuarterExtByHandle(" + s + ", " + t + ", " + fov + ")", name},
        {I("GetGameObjectRelativeQuarterIntExtByHandle(" + s + ", " + t + ", " + fov + ")"), n},
        {I("GetGameObjectRelativeQuarterIntByHandleToPoint(" + s + ", " + std::to_string(c.target.x) + ", 5.0, " +
           std::to_string(c.target.z) + ", " + fov + ")"),
         n},
    });
    if (c.fov == 90) {
      EXPECT_EQ(Line("GetGameObjectRelativeQuarterByHandle(" + s + ", " + t + ")"), name);
      EXPECT_EQ(Line(I("GetGameObjectRelativeQuarterIntByHandle(" + s + ", " + t + ")")), n);
    }
    self->GetStateMachine()->AddScriptState(
        "Ask", "ConsoleWriteln(GetGameObjectMyRelativeQuarterExtByHandle(" + t + ", " + fov + ") + ' ' + IntToStr(" +
                   "GetGameObjectMyRelativeQuarterIntExtByHandle(" + t + ", " + fov + ")) + ' ' + " +
                   "GetGameObjectMyRelativeQuarterByHandle(" + t + ") + ' ' + IntToStr(" +
                   "GetGameObjectMyRelativeQuarterIntByHandle(" + t + ")));");
    const int32_t q90 = ExpectedQuarter(c.facing, c.target, 90);
    EXPECT_EQ(Lines("GameObjectExecuteStateByHandle(" + s + ", 'Ask');"),
              std::vector<std::string>{name + " " + n + " " + RelativeQuarterToName(TXRelativeQuarter(q90)) + " " +
                                       std::to_string(q90)});
    Clear();
  }
}

TEST_F(RelativeTest, SidesAnglesAndTheTracksQuarter) {
  TXGameObject* self = Unit(red, "Self", 0, 0);
  TXGameObject* plusZ = Unit(blue, "PlusZ", 0, 3, {0, 0, 1});
  TXGameObject* minusZ = Unit(blue, "MinusZ", 0, -3, {-1, 0, 0});
  const std::string s = H(self), player = std::to_string(blue->ScriptId.Handle());
  ExpectTexts({
      // The side: the sign of (forward x (other - self)).y, rpRight above 0.
      {"GetGameObjectRelativePositionByHandle(" + s + ", " + H(plusZ) + ")", "rpLeft"},
      {"GetGameObjectRelativePositionByHandle(" + s + ", " + H(minusZ) + ")", "rpRight"},
      {"GetGameObjectRelativePositionByHandle(" + s + ", " + player + ")", ""},
      {Milli("GetGameObjectRelativeAngleByHandle(" + s + ", " + H(plusZ) + ")"), "90000"},
      {Milli("GetGameObjectRelativeAngleByHandle(" + s + ", " + H(minusZ) + ")"), "180000"},
      {Milli("GetGameObjectRelativeAngleByHandle(" + s + ", " + player + ")"), "0"},
      {I("GetGameObjectMoveRelativeQuarterByHandle(" + s + ")"), "2"},  // no track yet
  });
  HeadFor(self, -10, 0.5f);
  EXPECT_EQ(Line(I("GetGameObjectMoveRelativeQuarterByHandle(" + s + ")")), "0");
  HeadFor(self, 1, -10);
  self->GetStateMachine()->AddScriptState(
      "Ask",
      "ConsoleWriteln(IntToStr(GetGameObjectMyMoveRelativeQuarter) + ' ' + GetGameObjectMyRelativePositionByHandle(" +
          H(minusZ) + ") + ' ' + IntToStr(Round(GetGameObjectMyRelativeAngleByHandle(" + H(plusZ) + "))));");
  EXPECT_EQ(Lines("GameObjectExecuteStateByHandle(" + s + ", 'Ask');"), std::vector<std::string>{"1 rpRight 90"});
}

TEST_F(RelativeTest, DistancesTheNearestUnitOfAPlayerAndTheRadiusTest) {
  TXGameObject* self = Unit(red, "Self", 1, 2);
  TXGameObject* first = Unit(blue, "First", 4, 6);     // 5 away
  TXGameObject* second = Unit(blue, "Second", -2, 6);  // 5 away, later in the list
  Unit(blue, "Far", 9, 9);
  Unit(green, "Twin", 1, 2);  // on Self's place
  const std::string s = H(self), b = std::to_string(blue->ScriptId.Handle()),
                    g = std::to_string(green->ScriptId.Handle()), e = std::to_string(grey->ScriptId.Handle());
  ExpectTexts({
      {Milli("GetGameObjectSqrDistanceToByHandle(" + s + ", " + H(first) + ")"), "25000"},
      {Milli("GetGameObjectSqrDistanceToByHandle(" + s + ", " + b + ")"), "0"},
      {I("GetGameObjectNearestToPlayerByHandle(" + s + ", " + b + ")"), H(first)},
      {I("GetGameObjectNearestToPlayerByHandle(" + s + ", " + e + ")"), "0"},  // grey has none
      {I("GetGameObjectNearestToPlayerByHandle(" + s + ", " + s + ")"), "0"},
      {B("GetGameObjectExistPlayerInRadiusByHandle(" + s + ", " + b + ", 5.0)"), "False"},  // below, not at
      {B("GetGameObjectExistPlayerInRadiusByHandle(" + s + ", " + b + ", 5.01)"), "True"},
      {B("GetGameObjectExistPlayerInRadiusByHandle(" + s + ", " + g + ", 0.0)"), "False"},
      {B("GetGameObjectExistPlayerInRadiusByHandle(" + s + ", " + g + ", 0.01)"), "True"},
  });
  MoveTo(first, 4.5f, 6);
  EXPECT_EQ(Line(I("GetGameObjectNearestToPlayerByHandle(" + s + ", " + b + ")")), H(second));
  self->GetStateMachine()->AddScriptState(
      "Ask", "ConsoleWriteln(IntToStr(Round(GetGameObjectMySqrDistanceToByHandle(" + H(second) +
                 "))) + ' ' + IntToStr(Round(GetGameObjectMySqrDistanceTo('BLUE', 'far'))) + ' ' + " +
                 "IntToStr(Round(GetGameObjectMySqrDistanceTo('Blue', 'Nobody'))));");
  EXPECT_EQ(Lines("GameObjectExecuteStateByHandle(" + s + ", 'Ask');"), std::vector<std::string>{"25 113 0"});
}

// The plane through the unit perpendicular to its side axis (the first row
// of its absolute matrix: the facing, for these units): points are signed
// by the side of the plane the axis points to, whatever the unit's scale.
TEST_F(RelativeTest, TheQuarterDistanceIsSignedByTheSideAxis) {
  struct PlaneCase {
    TVec3f facing;
    float scale;
    TVec3f point;
    int32_t expected;  // thousandths
  };
  const PlaneCase cases[] = {
      {{1, 0, 0}, 1, {4, 7, -5}, 3000},  {{1, 0, 0}, 3, {4, 7, -5}, 3000},      {{-1, 0, 0}, 1, {4, 7, -5}, -3000},
      {{0, 0, 1}, 1, {4, 7, -5}, -7000}, {{0.6f, 0, 0.8f}, 1, {1, 0, 4}, 1600},
  };
  for (const PlaneCase& c : cases) {
    TXGameObject* unit = Unit(red, "Unit", 1, 2, c.facing);
    unit->Scale().SetVector(c.scale, c.scale, c.scale);
    EXPECT_EQ(Line(Milli("GetGameObjectQuarterDistanceByHandleToPoint(" + H(unit) + ", " + std::to_string(c.point.x) +
                         ", " + std::to_string(c.point.y) + ", " + std::to_string(c.point.z) + ")")),
              std::to_string(c.expected));
    Clear();
  }
}

TEST_F(RelativeTest, DirectionsTheVirtualAxesTheOwnDirectionAndTheDirectionFromTheGroup) {
  TXGameObject* unit = Unit(red, "Unit", 3, 4);
  const std::string u = H(unit);
  auto vector = [&](const std::string& stem) {
    return Milli("GetGameObject" + stem + "XByHandle(" + u + ")") + " + ' ' + " +
           Milli("GetGameObject" + stem + "YByHandle(" + u + ")") + " + ' ' + " +
           Milli("GetGameObject" + stem + "ZByHandle(" + u + ")");
  };
  ExpectTexts({
      {vector("TransformedVirtualDirection"), "1000 0 0"},
      {vector("TransformedVirtualUp"), "0 0 -1000"},
      {vector("FromGroupDirection"), "1000 0 0"},  // no group: the virtual direction
  });
  EXPECT_EQ(
      Run("var x, y, z: Float; x := 7.5; y := 7.5; z := 7.5; GetGameObjectDirectionByHandle(" + u +
          ", x, y, z); ConsoleWriteln(IntToStr(Round(x)) + ' ' + IntToStr(Round(y)) + ' ' + IntToStr(Round(z)));"),
      "0 1 0\r\n");
  // Turned: the virtual direction (0, 0, 1) points along the object's own
  // direction.
  unit->SetVirtualDirection({0, 0, 1});
  EXPECT_EQ(Line(vector("TransformedVirtualDirection")), "0 1000 0");
  unit->SetVirtualDirection({1, 0, 0});

  // In a group: the unit vector from the group's centre to the unit; on
  // the centre itself, the virtual direction again.
  TXGroup* group = red->AddGroup();
  unit->Group = group;
  group->CentralPosition = {0, 0, 0};
  EXPECT_EQ(Line(vector("FromGroupDirection")), "600 0 800");
  unit->GetStateMachine()->AddScriptState(
      "Ask",
      "ConsoleWriteln(IntToStr(Round(1000 * GetGameObjectMyFromGroupDirectionX())) + ' ' + "
      "IntToStr(Round(1000 * GetGameObjectMyFromGroupDirectionY())) + ' ' + "
      "IntToStr(Round(1000 * GetGameObjectMyFromGroupDirectionZ())));");
  EXPECT_EQ(Lines("GameObjectExecuteStateByHandle(" + u + ", 'Ask');"), std::vector<std::string>{"600 0 800"});
  group->CentralPosition = {3, 0, 4};
  EXPECT_EQ(Line(vector("FromGroupDirection")), "1000 0 0");
  unit->Group = nullptr;
}

}  // namespace
}  // namespace engine
