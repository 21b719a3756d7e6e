// Scripts steer the sample game's main camera, keep named views and build
// camera tracks, on the sample game's start map (sample_objects.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "../sample_objects.h"
#include "base/maths/vectorgeometry.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/managers/gamemanager.h"
#include "project/project.h"
#include "script/symbols/handles.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

// Tests that run camera scripts and check the outcome on the camera, the camera list and the track
// list of the project. SetUp fetches the list and its camera once, and the tests change them
// directly or through script text. The helpers turn printed lines into numbers, text or truth
// values. Two positions matter throughout: the list's position is the target, and the camera's
// position is the eye as an offset from that target, so the eye in the world is their sum.
class CameraScripts : public test::SampleObjects {
 protected:
  void SetUp() override {
    test::SampleObjects::SetUp();
    // The project hands out a more general type, so the cast is checked. A fatal failure in SetUp
    // keeps the test body from running, which lets the tests use both pointers without asking
    // again.
    list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    camera = list->Camera();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(project->Camera(), camera) << "the list's camera is the project's main camera";
  }
  // The numbers the text wrote, one a line.
  std::vector<float> Numbers(const std::string& text) {
    // std::stof throws on a line that does not start with a number, so the text may print numbers
    // only.
    std::vector<float> numbers;
    for (const std::string& line : Lines(text)) numbers.push_back(std::stof(line));
    return numbers;
  }
  float Number(const std::string& expression) { return std::stof(Line("FloatToStr(" + expression + ")")); }
  std::string Text(const std::string& expression) { return Line(expression); }
  // What expression gives after the statements ran.
  std::string Say(const std::string& statements, const std::string& expression) {
    // The statements are put in front as they stand and must bring their own semicolons. Only the
    // last printed line is returned, so output from the statements does not get in the way.
    const std::vector<std::string> lines = Lines(statements + " ConsoleWriteln(" + expression + ");");
    return lines.empty() ? "<nothing>" : lines.back();
  }
  bool Truth(const std::string& expression, const std::string& statements = "") {
    // True is printed by the script for comparison, so its spelling is not fixed here.
    return Say(statements, "BoolToStr(" + expression + ")") == Line("BoolToStr(True)");
  }
  // The offset from the target, not a place in the world: with the target at (2, 1, -3) and an
  // offset of (0, 6, 8) the eye stands at (2, 7, 5).
  static TVec3f Eye(TXCamera* c) { return c->Position().GetAsAffine(); }
  TVec3f Target() const { return list->Position().GetAsAffine(); }

  TXCameraList* list = nullptr;
  TXCamera* camera = nullptr;
};

void ExpectVec(const TVec3f& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-4f) << what;
  EXPECT_NEAR(v.y, y, 1e-4f) << what;
  EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// ---------------------------------------------------------------------------
// Control

TEST_F(CameraScripts, RestrictionRecordIsReplacedInPartsAndPullsTheDistanceAndHeightInside) {
  // The second call replaces only the four sides and takes them as left, forward, right, backward,
  // unlike the first, which takes left, right, forward, backward. So (-10, 20, 10, -20) reads back
  // as -10, 10, 20, -20 in the order of the first, and the other five numbers keep their values.
  const std::vector<float> record = Numbers(
      "var l, r, f, b, h, sh, shm, sl, slm: Float;"
      "SetCameraRestrictInfo(-1, 1, -2, 2, 0.5, 30, 3, 100, 6);"
      "SetCameraElasticRestrict(-10, 20, 10, -20);"
      "GetCameraRestrictInfo(l, r, f, b, h, sh, shm, sl, slm);"
      "ConsoleWriteln(FloatToStr(l)); ConsoleWriteln(FloatToStr(r)); ConsoleWriteln(FloatToStr(f));"
      "ConsoleWriteln(FloatToStr(b)); ConsoleWriteln(FloatToStr(h)); ConsoleWriteln(FloatToStr(sh));"
      "ConsoleWriteln(FloatToStr(shm)); ConsoleWriteln(FloatToStr(sl)); ConsoleWriteln(FloatToStr(slm));"
      "GetCameraElasticRestrict(l, f, r, b);"
      "ConsoleWriteln(FloatToStr(l)); ConsoleWriteln(FloatToStr(f)); ConsoleWriteln(FloatToStr(r));"
      "ConsoleWriteln(FloatToStr(b));");
  const std::vector<float> expected = {-10, 10, 20, -20, 0.5f, 30, 3, 100, 6, -10, 20, 10, -20};
  // Fatal, because the loop below indexes both lists by the expected size.
  ASSERT_EQ(record.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(record[i], expected[i]) << i;

  // The wanted distance is brought inside [SphereLengthMin, SphereLength],
  // the target height raised to HeightTargetMin.
  struct Case {
    float distance, sphereLengthMin, sphereLength, expected;
  };
  // One distance above the range, one below it and one inside: 80 comes down to 50, 3 goes up to 6
  // and 20 stays.
  for (const Case& c : {Case{80, 6, 50, 50}, Case{3, 6, 50, 6}, Case{20, 6, 50, 20}}) {
    camera->ElasticCameraDist = c.distance;
    // Below the minimum of 2 passed in the call that follows, so the height has to be raised in
    // each case.
    camera->HeightTarget = 0.1f;
    // Distance and height are set on the camera beforehand, because writing the record is what
    // pulls them inside.
    Lines("SetCameraRestrictInfo(-10, 10, -10, 10, 2, 30, 3, " + std::to_string(c.sphereLength) + ", " +
          std::to_string(c.sphereLengthMin) + ");");
    EXPECT_FLOAT_EQ(Number("GetCameraElasticDistance()"), c.expected) << c.distance;
    EXPECT_FLOAT_EQ(Number("GetCameraHeightTarget"), 2);
  }
}

TEST_F(CameraScripts, RightAndBackwardAreTheNegatedLeftAndForward) {
  camera->Position().SetAsAffine({4, 9, 7});
  // A change of direction makes the camera work out its view basis again,
  // toward its target.
  camera->SetDirection({1, 0, 0, 0});
  camera->SetDirection({0, 0, -1, 0});
  const std::vector<float> v = Numbers(
      "var x, y, z: Float;"
      "GetCameraAbsoluteLeftDirection(x, y, z); ConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y));"
      "ConsoleWriteln(FloatToStr(z));"
      "GetCameraAbsoluteRightDirection(x, y, z); ConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y));"
      "ConsoleWriteln(FloatToStr(z));"
      "GetCameraAbsoluteForwardDirection(x, y, z); ConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y));"
      "ConsoleWriteln(FloatToStr(z));"
      "GetCameraAbsoluteBackwardDirection(x, y, z); ConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y));"
      "ConsoleWriteln(FloatToStr(z));");
  // Four directions of three numbers: left from index 0, right from 3, forward from 6 and backward
  // from 9.
  ASSERT_EQ(v.size(), 12u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(v[3 + i], -v[i]) << "right " << i;
    EXPECT_FLOAT_EQ(v[9 + i], -v[6 + i]) << "backward " << i;
  }
  // Both lie on the ground, one unit long and square to each other; the
  // forward direction points from the eye toward the target.
  const TVec3f left{v[0], v[1], v[2]}, forward{v[6], v[7], v[8]};
  EXPECT_NEAR(left.y, 0, 1e-5f);
  EXPECT_NEAR(forward.y, 0, 1e-5f);
  EXPECT_NEAR(Vec3fLength(left), 1, 1e-4f);
  EXPECT_NEAR(Vec3fDot(left, forward), 0, 1e-4f);
  // The eye's offset on the ground is (4, 7), so a unit vector toward the target is about (-0.50,
  // -0.87) and the product about -8.1. A forward direction with the wrong sign would give +8.1.
  EXPECT_LT(forward.x * 4 + forward.z * 7, 0) << "away from the eye's offset";
}

TEST_F(CameraScripts, PositionsAreTheEyeTheTargetAndTheirSum) {
  // The numbers are chosen so that target, eye offset and sum differ on every axis, and the offset
  // (0, 6, 8) has the whole length 10.
  list->Position().SetAsAffine({2, 1, -3});
  camera->Position().SetAsAffine({0, 6, 8});
  const std::vector<float> v = Numbers(
      "var x, y, z: Float;"
      "GetCameraPosition(x, y, z); ConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y));"
      "ConsoleWriteln(FloatToStr(z));"
      "GetCameraTargetPosition(x, y, z); ConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y));"
      "ConsoleWriteln(FloatToStr(z));"
      "GetCameraAbsolutePosition(x, y, z); ConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y));"
      "ConsoleWriteln(FloatToStr(z));"
      "ConsoleWriteln(FloatToStr(GetCameraDistanceToTargetObject()));");
  const std::vector<float> expected = {0, 6, 8, 2, 1, -3, 2, 7, 5, 10};
  ASSERT_EQ(v.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(v[i], expected[i], 1e-4f) << i;
}

TEST_F(CameraScripts, AWheelStepAsksTheNextFrameStepForADistanceOneSpeedNearerOrFarther) {
  // The wide range of 1 to 100 keeps the limits out of play: all distances expected below lie
  // inside it.
  Lines(
      "SetCameraRestrictInfo(-100, 100, -100, 100, 0.2, 30, 3, 100, 1);"
      "SetCameraElasticDistance(40); SetCameraMouseDistanceSpeed(5);");
  ASSERT_FLOAT_EQ(camera->ElasticCameraDist, 40);
  EXPECT_FLOAT_EQ(Number("GetCameraMouseDistanceSpeed"), 5);
  struct Case {
    const char* call;
    float expected;
  };
  // With a speed of 5, a delta above zero brings 40 down to 35. Zero counts as a step away, like a
  // negative delta, and gives 45. The distance event names the new distance itself, so the speed
  // plays no part in it.
  const Case cases[] = {{"SetCameraEventWheelDelta(120)", 35},
                        {"SetCameraEventWheelDelta(0)", 45},
                        {"SetCameraEventWheelDelta(-120)", 45},
                        {"SetCameraEventDistance(20)", 20}};
  for (const Case& c : cases) {
    // Set back for each case, so that one step does not build on the last.
    camera->ElasticCameraDist = 40;
    Lines(std::string(c.call) + ";");
    EXPECT_FLOAT_EQ(camera->ElasticCameraDist, 40) << c.call << ": not before the frame step";
    // The script call only leaves a request; this step carries it out.
    project->GameManager().FrameStep();
    EXPECT_FLOAT_EQ(camera->ElasticCameraDist, c.expected) << c.call;
  }
}

TEST_F(CameraScripts, ControlModeAndMarkQuarterTakeWholeValueNamesOnly) {
  struct Case {
    const char* set;
    const char* read;
    const char* expected;
  };
  // The cases run in order on one camera. A name that is not a whole value name does not leave the
  // old value standing but sets the fallback, ccmNone or rqBack, which is why a valid name comes
  // before each wrong one.
  const Case cases[] = {
      {"SetCameraControlMode('CCMRTS')", "GetCameraControlMode()", "ccmRTS"},
      {"SetCameraControlMode('RTS')", "GetCameraControlMode()", "ccmNone"},
      {"SetCameraControlMode('ccmrts')", "GetCameraControlMode()", "ccmRTS"},
      {"SetCameraControlMode('')", "GetCameraControlMode()", "ccmNone"},
      {"SetCameraRelativeMarkQuarter('RQFRONT')", "GetCameraRelativeMarkQuarter()", "rqFront"},
      {"SetCameraRelativeMarkQuarter('Front')", "GetCameraRelativeMarkQuarter()", "rqBack"},
  };
  for (const Case& c : cases) EXPECT_EQ(Say(std::string(c.set) + ";", c.read), c.expected) << c.set;
}

// The terrain is asked at (X, -Z): on a sloped plane that rises unevenly
// in x and z, swapped or unnegated arguments give other heights.
TEST_F(CameraScripts, HeightsAreTheTerrainsAtXAndMinusZPlusTheElasticHeight) {
  // The heights are written through the concrete terrain class, so the cast has to succeed first.
  auto* terrain = dynamic_cast<TXTerrain*>(project->Terrain());
  ASSERT_NE(terrain, nullptr);
  TXTerrainData& data = *terrain->TerrainData();
  // The bounds are inclusive because a grid has one more line of vertices than cells each way. The
  // slopes differ, 0.4 a row and 0.15 a column, so that mixing up the axes changes the height.
  for (int32_t r = 0; r <= data.Rows(); ++r)
    for (int32_t c = 0; c <= data.Cols(); ++c) data.SetVertexHeight(r, c, 0.4f * float(r) + 0.15f * float(c));
  // Sets SphereHeight to 30 and SphereLength to 40, the two numbers the elastic heights below are
  // worked out from.
  Lines("SetCameraRestrictInfo(-100, 100, -100, 100, 0.2, 30, 3, 40, 1);");

  // The signs of x and z are mixed over the points, so a lost minus sign shows for either axis.
  for (auto [x, z] : {std::pair{7.25f, -3.5f}, std::pair{-5.5f, 9.75f}, std::pair{3.0f, 4.0f}}) {
    const float expected = terrain->GetHeightAt(x, -z);
    // Guards the test itself: if another order of arguments gave nearly the same height, the
    // comparisons below could pass by accident.
    for (float other : {terrain->GetHeightAt(x, z), terrain->GetHeightAt(z, -x), terrain->GetHeightAt(-z, x),
                        terrain->GetHeightAt(z, x)})
      ASSERT_GT(std::fabs(other - expected), 0.5f) << "the fixture tells the argument orders apart";
    const std::string at = "(" + std::to_string(x) + ", " + std::to_string(z) + ")";
    EXPECT_NEAR(Number("GetCameraAbsoluteHeightByXZ" + at), expected, 1e-4f) << at;
    EXPECT_NEAR(Number("GetCameraElasticAbsoluteHeightByXZ" + at), expected + camera->ElasticHeight(x, z), 1e-4f) << at;
  }
  // The elastic height: 0 at the target, SphereHeight at SphereLength.
  const std::vector<float> v = Numbers(
      "ConsoleWriteln(FloatToStr(GetCameraElasticAbsoluteHeightByXZ(0, 0) - GetCameraAbsoluteHeightByXZ(0, 0)));"
      "ConsoleWriteln(FloatToStr(GetCameraElasticAbsoluteHeightByXZ(40, 0) - GetCameraAbsoluteHeightByXZ(40, 0)));"
      "ConsoleWriteln(FloatToStr(GetCameraElasticAbsoluteHeightByXZ(0, -40) - GetCameraAbsoluteHeightByXZ(0, -40)));"
      "ConsoleWriteln(FloatToStr(GetCameraElasticAbsoluteHeightByXZ(12, 16) - GetCameraAbsoluteHeightByXZ(12, 16)));");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NEAR(v[0], 0, 1e-4f);
  EXPECT_NEAR(v[1], 30, 1e-3f);
  EXPECT_NEAR(v[2], 30, 1e-3f);
  // The point (12, 16) is 20 away, half of 40, so the sine is taken at -45 degrees: 30 * (1 -
  // 0.707) is about 8.8. The height rises slowly at first; a straight line would give 15.
  EXPECT_NEAR(v[3], 30 * (1 + std::sin(20 * float(M_PI) / 2 / 40 - float(M_PI) / 2)), 1e-3f) << "half way";
}

TEST_F(CameraScripts, MarkAndFollowedObjectAreGameObjectsAndABadHandleLetsThemGo) {
  const std::string a = H(archer);
  struct Case {
    const char* set;
    const char* read;
  };
  for (const Case& c : {Case{"SetCameraMarkObjectByHandle", "GetCameraMarkObjectHandle()"},
                        Case{"SetCameraElasticTargetObject", "GetCameraElasticTargetObject()"}}) {
    EXPECT_EQ(Say(std::string(c.set) + "(" + a + ");", std::string("IntToStr(") + c.read + ")"), a) << c.set;
    // No object, an unknown handle, and a handle that names a player instead of a game object.
    for (const std::string& bad : {std::string("0"), std::string("12345"), H(aldric)}) {
      // The good object is set again before each bad handle, so a 0 read afterwards must come from
      // the bad handle and not from the round before.
      Lines(std::string(c.set) + "(" + a + ");");
      EXPECT_EQ(Say(std::string(c.set) + "(" + bad + ");", std::string("IntToStr(") + c.read + ")"), "0")
          << c.set << " " << bad;
    }
  }
  // The last handle given to each setter was a bad one, so the camera itself must hold neither
  // object.
  EXPECT_EQ(camera->GetMarkObject(), nullptr);
  EXPECT_EQ(camera->ElasticTargetObject(), nullptr);
}

TEST_F(CameraScripts, CameraAndTargetHandlesNameThemUntilTheyAreFreed) {
  const int32_t cameraHandle = std::stoi(Line("IntToStr(GetCameraHandle)"));
  const int32_t targetHandle = std::stoi(Line("IntToStr(GetCameraTargetHandle)"));
  // The lookup also names the expected class, so this checks that the handle leads to the right
  // kind of object and to the very same one.
  EXPECT_EQ(CheckScriptHandle<TKRTCamera>(cameraHandle), camera);
  EXPECT_EQ(CheckScriptHandle<TKRTBaseSceneObject>(targetHandle), list);
  EXPECT_EQ(std::stoi(Line("IntToStr(GetCameraHandle)")), cameraHandle) << "the same handle again";
  // Frees the project with its camera and list. The handles are plain numbers, so they can still
  // be looked up afterwards and must find nothing; camera and list must not be used any more.
  project.reset();
  EXPECT_EQ(FindScriptObject(cameraHandle), nullptr);
  EXPECT_EQ(FindScriptObject(targetHandle), nullptr);
}

// A script names the camera's properties file: read from the game folder;
// a name that leaves it is taken as no name and loads nothing.
TEST_F(CameraScripts, ThePropertiesFileIsReadFromTheGameFolderOnly) {
  EXPECT_EQ(Text("GetCameraPropertieFileName"), "data\\camera\\elastic.cfg");
  test::TempFolder outside;
  const std::string stranger = outside.Path() + "stranger.cfg";
  // The content is a well-formed properties file with a SphereLength of its own, so only its place
  // outside the game folder can keep it from being loaded.
  test::WriteWholeFile(
      stranger, "section.begin\n   RestrictInfo : struct.begin\n      SphereLength = 7\n   struct.end\nsection.end\n");
  // Neither the 7 of the outside file nor the 40 of the sample's file, so reading either of them
  // would show.
  camera->SphereLength = 99;
  Lines("SetCameraPropertiesFromFile('" + stranger + "');");
  EXPECT_FLOAT_EQ(camera->SphereLength, 99) << "not read";
  EXPECT_EQ(Text("GetCameraPropertieFileName"), "");
  Lines("SetCameraPropertiesFromFile('data\\camera\\elastic.cfg');");
  EXPECT_FLOAT_EQ(camera->SphereLength, 40) << "the sample's own file";
  EXPECT_EQ(Text("GetCameraPropertieFileName"), "data\\camera\\elastic.cfg");
}

// ---------------------------------------------------------------------------
// Views

TEST_F(CameraScripts, ViewsAreKeptByNameOnceAndFoundInAnyLetterCase) {
  // The map may bring views of its own, so counts are measured from here. The first view added
  // gets this number as its index.
  const int32_t before = list->Count();
  // The second name differs only in case and must not add a view, so the count grows by 1, not 2.
  EXPECT_EQ(Say("AddCameraInfo('North'); AddCameraInfo('NORTH');", "IntToStr(GetCameraInfoCount)"),
            std::to_string(before + 1));
  EXPECT_TRUE(Truth("GetCameraExist('north')"));
  EXPECT_FALSE(Truth("GetCameraExist('South')"));
  EXPECT_EQ(Text("GetCameraInfoNameByIndex(" + std::to_string(before) + ")"), "North");
  EXPECT_EQ(Text("GetCameraInfoNameByIndex(-1)"), "");
  // Only one view was added, so this is the first index past the end.
  EXPECT_EQ(Text("GetCameraInfoNameByIndex(" + std::to_string(before + 1) + ")"), "");

  // Target and eye in, target and eye out.
  EXPECT_TRUE(Truth("CameraInfoSaveWithProperties('North', 0, 0, 0, 3, 4, 0)"));
  // The variables start at 9, a value no saved view uses here, so that a read that leaves them
  // alone can be told from one that writes zeros.
  const std::string read =
      "var tx, ty, tz, cx, cy, cz: Float; tx := 9; ty := 9; tz := 9; cx := 9; cy := 9; cz := 9;"
      "ConsoleWriteln(BoolToStr(CameraInfoReadProperties(NAME, tx, ty, tz, cx, cy, cz)));"
      "ConsoleWriteln(FloatToStr(tx)); ConsoleWriteln(FloatToStr(ty)); ConsoleWriteln(FloatToStr(tz));"
      "ConsoleWriteln(FloatToStr(cx)); ConsoleWriteln(FloatToStr(cy)); ConsoleWriteln(FloatToStr(cz));";
  auto readView = [&](const std::string& name) {
    std::string text = read;
    // Replaces the four letters of the placeholder; the caller passes the name with its script
    // quotes.
    text.replace(text.find("NAME"), 4, name);
    std::vector<std::string> lines = Lines(text);
    return lines;
  };
  const std::string yes = Line("BoolToStr(True)"), no = Line("BoolToStr(False)");
  EXPECT_EQ(readView("'NORTH'"), (std::vector<std::string>{yes, "0", "0", "0", "3", "4", "0"}));
  EXPECT_EQ(readView("'South'"), (std::vector<std::string>{no, "9", "9", "9", "9", "9", "9"}))
      << "a missing view leaves the variables";

  // A copy keeps its own name; depth of view by view.
  Lines(
      "AddCameraInfo('South'); CameraInfoSaveWithProperties('South', 1, 2, 3, 4, 6, 8);"
      "CameraInfoWriteDepthOfView('South', 77); CameraInfoAssignFromCamera('North', 'south');");
  // North takes over target, eye and depth from South, although South was named in lower case in
  // the call.
  EXPECT_EQ(readView("'North'"), (std::vector<std::string>{yes, "1", "2", "3", "4", "6", "8"}));
  EXPECT_FLOAT_EQ(Number("CameraInfoReadDepthOfView('NORTH')"), 77);
  EXPECT_EQ(Text("GetCameraInfoNameByIndex(" + std::to_string(before) + ")"), "North");
  // Deleting South must not disturb North; the count goes back to the one view added at the start.
  Lines("DeleteCameraInfo('SOUTH');");
  EXPECT_FALSE(Truth("GetCameraExist('South')"));
  EXPECT_EQ(list->Count(), before + 1);
}

TEST_F(CameraScripts, AViewThatDoesNotExistChangesNothing) {
  Lines("AddCameraInfo('North'); CameraInfoSaveWithProperties('North', 1, 2, 3, 4, 6, 8);");
  // Without smoothing a load jumps at once, so a view applied by mistake would show in the
  // positions compared below; a glide would not have moved yet.
  list->SmoothingChange = false;
  // A copy by value, so later changes to the stored view do not reach it.
  const TXCameraInfo north = *list->CameraInfoAt(list->IndexOfName("North"));
  const TVec3f eye = Eye(camera), target = Target();
  const int32_t count = list->Count();
  // Each call that takes a view name gets a missing one, and the copy is tried with the missing
  // view on either side. Only the last two statements print, so two lines are expected.
  EXPECT_EQ(Lines("CameraInfoSaveFromCurrentView('Gone'); CameraInfoNormalizeToElastic('Gone');"
                  "CameraInfoNormalizeToFreeRotation('Gone'); CameraInfoLoadToCurrentView('Gone');"
                  "CameraInfoAssignFromCamera('Gone', 'North'); CameraInfoAssignFromCamera('North', 'Gone');"
                  "DeleteCameraInfo('Gone'); CameraInfoWriteDepthOfView('Gone', 5);"
                  "ConsoleWriteln(BoolToStr(CameraInfoSaveWithProperties('Gone', 0, 0, 0, 1, 1, 1)));"
                  "ConsoleWriteln(FloatToStr(CameraInfoReadDepthOfView('Gone')));"),
            (std::vector<std::string>{Line("BoolToStr(False)"), "0"}));
  EXPECT_EQ(list->Count(), count);
  // Looked up again by name, since the deletes and writes in between could have touched the list.
  const TXCameraInfo& after = *list->CameraInfoAt(list->IndexOfName("North"));
  EXPECT_EQ(after.TargetX, north.TargetX);
  EXPECT_EQ(after.PosZ, north.PosZ);
  EXPECT_EQ(after.DepthOfView, north.DepthOfView);
  ExpectVec(Eye(camera), eye.x, eye.y, eye.z, "eye");
  ExpectVec(Target(), target.x, target.y, target.z, "target");
}

TEST_F(CameraScripts, LookingFromAPointJumpsOrGlidesAndABusyCameraKeepsItsView) {
  // Without smoothing: at once.
  EXPECT_TRUE(Truth("CameraInfoLoadWithProperties(1, 2, 3, 4, 8, 15)", "SetCameraInfoSmoothingChange(False);"));
  ExpectVec(Target(), 1, 2, 3, "target");
  // The script gives the eye as a place in the world, and the camera keeps it as an offset: (4, 8,
  // 15) minus the target (1, 2, 3) is (3, 6, 12).
  ExpectVec(Eye(camera), 3, 6, 12, "eye offset");
  EXPECT_FALSE(camera->MoveToPosition());
  // With smoothing: a glide starts.
  EXPECT_TRUE(Truth("CameraInfoLoadWithProperties(5, 2, 3, 4, 8, 15)", "SetCameraInfoSmoothingChange(True);"));
  EXPECT_TRUE(Truth("IsCameraMoveToPosition()"));
  // During a glide the goal is kept in the MoveEnd fields, so these are checked instead of the
  // current position.
  ExpectVec(camera->MoveEndTarget, 5, 2, 3, "glide's target");
  // Again eye minus target: (4, 8, 15) minus (5, 2, 3).
  ExpectVec(camera->MoveEndEye, -1, 6, 12, "glide's eye offset");
  // Ends the glide by hand, so that the camera is idle when the busy states are tried one at a
  // time.
  camera->SetMoveToPosition(false);

  // Busy: tracking, moving to the mark or turning to it.
  Lines(
      "AddCameraInfo('North'); SetCameraInfoSmoothingChange(False);"
      "CameraInfoSaveWithProperties('North', 7, 1, 7, 7, 9, 17);");
  const TXCameraInfo north = *list->CameraInfoAt(list->IndexOfName("North"));
  // Plain functions, not member-function pointers: GCC 12 with the vptr
  // sanitizer reads an unset spill slot for `this` on the non-virtual branch
  // of a member-function-pointer call.
  struct Case {
    const char* what;
    void (*set)(TXCamera&, bool);
  };
  for (const Case& c : {Case{"tracking", [](TXCamera&k, bool on) { k.SetTracking(on); }},
                        Case{"moving to the mark", [](TXCamera&k, bool on) { k.SetMoveToMarkObject(on); }},
                        Case{"turning to the mark", [](TXCamera&k, bool on) { k.SetTurnToMarkObject(on); }}}) {
    // Done while the camera is still free, so each case starts from the same known view.
    Lines("CameraInfoLoadWithProperties(1, 2, 3, 4, 8, 15);");
    c.set(*camera, true);
    EXPECT_FALSE(Truth("CameraInfoLoadWithProperties(0, 0, 0, 9, 9, 9)")) << c.what;
    // Load and save are both tried while busy. A load would move the target to (7, 1, 7), and a
    // save would write the camera's 1 over the view's TargetX of 7.
    Lines("CameraInfoLoadToCurrentView('North'); CameraInfoSaveFromCurrentView('North');");
    ExpectVec(Target(), 1, 2, 3, c.what);
    ExpectVec(Eye(camera), 3, 6, 12, c.what);
    const TXCameraInfo& kept = *list->CameraInfoAt(list->IndexOfName("North"));
    EXPECT_EQ(kept.TargetX, north.TargetX) << c.what;
    EXPECT_EQ(kept.PosY, north.PosY) << c.what;
    // Cleared before the next case, whose first load needs a free camera.
    c.set(*camera, false);
  }
  // Not busy: the view is applied, and saved again from the camera.
  Lines("CameraInfoLoadToCurrentView('North');");
  ExpectVec(Target(), 7, 1, 7, "applied");
  // The view was saved with the eye at (7, 9, 17) and the target at (7, 1, 7), which leaves (0, 8,
  // 10) as the offset.
  ExpectVec(Eye(camera), 0, 8, 10, "applied");
  camera->Position().SetAsAffine({1, 5, 1});
  Lines("CameraInfoSaveFromCurrentView('North');");
  // PosY holds the eye's offset, not its height in the world: with the target at height 1 a world
  // height would be 6.
  EXPECT_FLOAT_EQ(list->CameraInfoAt(list->IndexOfName("North"))->PosY, 5);
}

TEST_F(CameraScripts, SmoothingTimeIsMillisecondsAndOnlyATimeAboveZeroCounts) {
  Lines("SetCameraInfoSmoothingTime(1500);");
  // Tried after a valid time, so that 1500 reading back shows the call was ignored and not
  // replaced by a default.
  for (const char* ignored : {"0", "-5"}) {
    Lines(std::string("SetCameraInfoSmoothingTime(") + ignored + ");");
    EXPECT_FLOAT_EQ(Number("GetCameraInfoSmoothingTime()"), 1500) << ignored;
  }
  EXPECT_FLOAT_EQ(list->SmoothingTime, 1500);
}

// ---------------------------------------------------------------------------
// Tracks

TEST_F(CameraScripts, TracksAreMadeNamedFoundAndFilledByScripts) {
  TXCameraTrackList* tracks = project->CameraTrackList();
  ASSERT_NE(tracks, nullptr);
  // The list is emptied first, so the new track is sure to get index 0.
  EXPECT_EQ(Say("CameraTrackListClear;", "IntToStr(AddCameraTrack())"), "0");
  EXPECT_EQ(Text("GetCameraTrackNameByIndex(0)"), "defname");
  EXPECT_EQ(Text("GetCameraTrackNameByIndex(-1)"), "");
  EXPECT_EQ(Text("GetCameraTrackNameByIndex(1)"), "");
  EXPECT_EQ(Line("IntToStr(GetCameraTrackIndexByName('DEFNAME'))"), "0");
  EXPECT_EQ(Line("IntToStr(GetCameraTrackIndexByName('other'))"), "-1");
  // A second track under the same default name, to show below that a search by name stops at the
  // first.
  EXPECT_EQ(Line("IntToStr(AddCameraTrack())"), "1");
  EXPECT_EQ(Line("IntToStr(GetCameraTrackIndexByName('defname'))"), "0") << "the first of equal names";
  // Only index 1 exists; 5 and -1 lie outside the list and must leave the first track alone.
  Lines("DeleteCameraTrack(1); DeleteCameraTrack(5); DeleteCameraTrack(-1);");
  EXPECT_EQ(Line("IntToStr(GetCameraTrackListCount())"), "1");
  // Index 4 is outside a list of one track, so the current index stays at 0.
  EXPECT_EQ(
      Say("SetCameraCurrentTrackIndex(0); SetCameraCurrentTrackIndex(4);", "IntToStr(GetCameraCurrentTrackIndex())"),
      "0");

  // The scripts below address the track by name, and this pointer shows what they did to it.
  TXCameraTrack* track = tracks->TrackAt(0);
  ASSERT_NE(track, nullptr);
  // After the track's name come the target and then the eye, three numbers each. The last call
  // writes the name in another case and must still reach the same track.
  Lines(
      "AddCameraTrackPoint('defname', 0, 0, 0, 0, 10, 10);"
      "AddCameraTrackPoint('defname', 10, 0, 0, 0, 12, 10);"
      "AddCameraTrackPoint('DefName', 10, 0, 10, 0, 14, 8);");
  ASSERT_EQ(track->PointCount(), 3);
  ExpectVec(track->PointAt(2)->Target, 10, 0, 10, "target");
  ExpectVec(track->PointAt(2)->Eye, 0, 14, 8, "eye");
  // Before an existing point only.
  Lines(
      "InsertCameraTrackPoint('defname', 3, 1, 1, 1, 1, 1, 1); InsertCameraTrackPoint('defname', -1, 1, 1, 1, 1, 1, "
      "1);");
  EXPECT_EQ(track->PointCount(), 3);
  Lines("InsertCameraTrackPoint('defname', 2, 10, 0, 5, 0, 13, 9);");
  ASSERT_EQ(track->PointCount(), 4);
  ExpectVec(track->PointAt(2)->Target, 10, 0, 5, "inserted");
  ExpectVec(track->PointAt(3)->Target, 10, 0, 10, "moved on");
  // There are four points now, so index 4 is past the end and only the inserted point at index 2
  // goes.
  Lines("DeleteCameraTrackPointByIndex('defname', 4); DeleteCameraTrackPointByIndex('defname', 2);");
  EXPECT_EQ(track->PointCount(), 3);
  // The index of the last of the three points, which has to keep up with the adds, inserts and
  // deletes above.
  EXPECT_EQ(track->SmoothLast, 2) << "a script's track plays over all its points";

  // Travel times read back; the step follows from them.
  const std::vector<float> times = Numbers(
      "SetCameraTrackSmoothMoveTime('defname', 2.5); SetCameraTrackSmoothLocalMoveTime('defname', 4);"
      "ConsoleWriteln(FloatToStr(GetCameraTrackSmoothMoveTime('defname')));"
      "ConsoleWriteln(FloatToStr(GetCameraTrackSmoothLocalMoveTime('DEFNAME')));"
      "SetCameraTrackSmoothMoveTime('defname', 0); SetCameraTrackSmoothMoveTime('defname', -1);"
      "ConsoleWriteln(FloatToStr(GetCameraTrackSmoothMoveTime('defname')));"
      "SetCameraTrackAccelerationFactor('defname', 0.5); SetCameraTrackSmoothMoveStepInterval('defname', 50);"
      "SetCameraTrackSmoothMoveStep('defname', 1);"
      "ConsoleWriteln(FloatToStr(GetCameraTrackSmoothMoveTime('defname')));");
  ASSERT_EQ(times.size(), 4u);
  EXPECT_NEAR(times[0], 2.5f, 1e-3f);
  EXPECT_NEAR(times[1], 4, 1e-3f);
  EXPECT_NEAR(times[2], 2.5f, 1e-3f) << "times not above 0 are ignored";
  // With a factor of 0.5 and a step of 1 every 50 milliseconds the speed is 20 a second, so the
  // time is 2 * L / 20, a tenth of the track's length.
  EXPECT_NEAR(times[3], 2 * track->TargetLength / (1 / 0.05f), 1e-3f) << "(2A + 1) L / (step / interval)";

  // Movement modes by whole value names; smooth on by default.
  struct Case {
    const char* mode;
    const char* expected;
  };
  // As with the control mode, case does not matter but the whole name does: Loop alone sets mmNone
  // rather than keeping the mode before it.
  for (const Case& c : {Case{"MMDOTRACKLISTLOOP", "mmDoTrackListLoop"}, Case{"Loop", "mmNone"},
                        Case{"mmDoTrackOnce", "mmDoTrackOnce"}, Case{"", "mmNone"}})
    EXPECT_EQ(Say("SetCameraTrackMovementMode('defname', '" + std::string(c.mode) + "');",
                  "GetCameraTrackMovementMode('defname')"),
              c.expected)
        << c.mode;
  EXPECT_TRUE(Truth("GetCameraTrackSmooth('defname')"));
  EXPECT_FALSE(Truth("GetCameraTrackSmooth('defname')", "SetCameraTrackSmooth('defname', False);"));
  // Removes the points only; the track stays in the list, so the pointer can still be used.
  Lines("CameraTrackClear('DEFNAME');");
  EXPECT_EQ(track->PointCount(), 0);
  EXPECT_FLOAT_EQ(Number("GetCameraTrackSmoothMoveTime('defname')"), 0) << "no points";
}

TEST_F(CameraScripts, ATrackThatDoesNotExistChangesNothingAndAnswersDefaults) {
  // A real track with two points stands by, so that a call for a missing name that fell back on
  // some existing track would be noticed.
  Lines(
      "CameraTrackListClear; AddCameraTrack(); AddCameraTrackPoint('defname', 0, 0, 0, 0, 1, 1);"
      "AddCameraTrackPoint('defname', 4, 0, 0, 0, 1, 1);");
  TXCameraTrack* track = project->CameraTrackList()->TrackAt(0);
  ASSERT_NE(track, nullptr);
  // Setting a move time changes the step, so an unchanged step shows that the time meant for the
  // missing track did not land here.
  const float step = track->SmoothMoveStep;
  // The setters run first and the four getters print afterwards. The brackets around the mode make
  // an empty answer visible as a line of its own.
  EXPECT_EQ(Lines("SetCameraTrackSmooth('none', False); SetCameraTrackSmoothMoveTime('none', 3);"
                  "SetCameraTrackMovementMode('none', 'mmDoTrackOnce'); AddCameraTrackPoint('none', 1, 1, 1, 1, 1, 1);"
                  "CameraTrackClear('none'); DeleteCameraTrackPointByIndex('none', 0);"
                  "ConsoleWriteln(BoolToStr(GetCameraTrackSmooth('none')));"
                  "ConsoleWriteln(FloatToStr(GetCameraTrackSmoothMoveTime('none')));"
                  "ConsoleWriteln(FloatToStr(GetCameraTrackSmoothLocalMoveTime('none')));"
                  "ConsoleWriteln('[' + GetCameraTrackMovementMode('none') + ']');"),
            (std::vector<std::string>{Line("BoolToStr(False)"), "0", "0", "[]"}));
  // Tracks are smooth by default, so a stray call with False would show here.
  EXPECT_TRUE(track->Smooth());
  EXPECT_EQ(track->PointCount(), 2);
  EXPECT_EQ(track->SmoothMoveStep, step);
  EXPECT_EQ(track->MovementMode(), TXMovementMode::mmNone);
}

// ---------------------------------------------------------------------------
// The sample's camera

// As the game starts, the map's Init state makes the named views of
// data/camera/views.txt and flies the fly-over of data/camera/flyover.txt
// once.
TEST_F(CameraScripts, TheSampleStartMakesTheViewsAndFliesTheFlyOverOnce) {
  // The switch to run mode is what starts the map's Init state; the checks below need no frame to
  // pass before the views and the track are there.
  project->SetMode(TXProjectMode::pmRun);
  for (const char* view : {"Hill", "Keep", "Grove"})
    EXPECT_TRUE(Truth(std::string("GetCameraExist('") + view + "')")) << view;
  // Prints three of the six numbers on one line; Say returns just that line, so the answer of the
  // read itself is left out.
  EXPECT_EQ(Say("var tx, ty, tz, cx, cy, cz: Float; CameraInfoReadProperties('Keep', tx, ty, tz, cx, cy, cz);",
                "FloatToStr(tz) + ' ' + FloatToStr(cy) + ' ' + FloatToStr(cz)"),
            "-12 11.5 2");
  EXPECT_FLOAT_EQ(Number("CameraInfoReadDepthOfView('Hill')"), 120);
  EXPECT_FLOAT_EQ(Number("GetCameraInfoSmoothingTime()"), 2500);

  TXCameraTrackList* tracks = project->CameraTrackList();
  // The start chooses the track, so it is looked up by the current index rather than by a fixed
  // one.
  TXCameraTrack* flight = tracks->TrackAt(tracks->CurrentTrackIndex());
  ASSERT_NE(flight, nullptr);
  EXPECT_EQ(flight->PointCount(), 5);
  EXPECT_EQ(flight->MovementMode(), TXMovementMode::mmDoTrackOnce);
  // The number of frames stepped below rests on this time, so it is checked first.
  EXPECT_NEAR(flight->GetSmoothMoveTime(), 14, 1e-3f);
  // At 20 frames a second, 14 seconds take 280 frames; the two extra ones give the flight time to
  // notice its end and reset its mode.
  for (int i = 0; i < 14 * 20 + 2; ++i) Frame(0.05);
  EXPECT_EQ(flight->MovementMode(), TXMovementMode::mmNone) << "once";
  // Point 4 is the last of the five. The camera moves in steps, so it only has to arrive close to
  // the point.
  EXPECT_LT(Vec3fDistance(Target(), flight->PointAt(4)->Target), 0.25f) << "the flight ends over the pond";
}

}  // namespace
