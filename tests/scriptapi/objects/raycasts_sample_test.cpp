// On the sample map: a standard on the hill's slope keeps lined up with the
// ground through its frame hook, switched on by a compiled state of its
// own, as its wave runs; then it stands in the pond and reads its water.
#include <cmath>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "base/maths/vectorgeometry.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"

namespace engine {
namespace {

using RayCastsSampleTest = test::SampleObjects;

TEST_F(RayCastsSampleTest, AStandardOnTheSlopeFollowsItFrameByFrameThenStandsInThePond) {
  TXGameObject* standard = Find(aldric, "Standard");
  ASSERT_NE(standard, nullptr);
  auto* terrain = dynamic_cast<TXTerrain*>(standard->GetGround());
  ASSERT_NE(terrain, nullptr);
  auto slopeNormal = [&](float x, float z) {
    TVec3f n;
    terrain->GetNormalAt(n, x, -z);
    return Vec3fNormalize(n);
  };
  const double degrees = 180 / 3.14159265358979;
  auto tilt = [&](const TVec3f& n) { return std::acos(std::fmin(1.0, std::fabs(double(n.y)))) * degrees; };

  // The ground's normals within a unit of a point (its triangles there):
  // the ground lines an object up by the triangle under the middle of its
  // frame's box, which moves with the waving cloth.
  auto around = [&](float x, float z) {
    std::vector<TVec3f> normals;
    for (float dx = -1; dx <= 1; dx += 0.25f)
      for (float dz = -1; dz <= 1; dz += 0.25f) normals.push_back(slopeNormal(x + dx, z + dz));
    return normals;
  };
  auto angle = [&](const TVec3f& u, const TVec3f& v) {
    return std::acos(std::fmin(1.0, double(Vec3fDot(u, v)))) * degrees;
  };
  // Two places on the hill whose ground tilts by 8 to 40 degrees all round
  // them, and whose slopes share no normal.
  std::vector<TVec3f> slopes;
  const float half = float(terrain->Width() / 2) - 2;
  for (float x = -half + 0.5f; x < half; x += 1)
    for (float z = -half + 0.5f; z < half; z += 1) {
      bool steep = true;
      for (const TVec3f& n : around(x, z)) steep = steep && tilt(n) > 8 && tilt(n) < 40;
      if (steep) slopes.push_back({x, 0, z});
    }
  ASSERT_GE(slopes.size(), 2u);
  auto apart = [&](const TVec3f& p, const TVec3f& q) {
    double closest = 180;
    for (const TVec3f& m : around(p.x, p.z))
      for (const TVec3f& n : around(q.x, q.z)) closest = std::fmin(closest, angle(m, n));
    return closest;
  };
  const TVec3f a = slopes[0];
  TVec3f b = slopes[1];
  for (const TVec3f& s : slopes)
    if (apart(a, s) > apart(a, b)) b = s;
  ASSERT_GT(apart(a, b), 3);

  // The least angle between the standard's axis the ground lines up and
  // the ground's normals around it.
  auto offSlope = [&] {
    const TVec3f axis = Vec3fNormalize(standard->GetAbsoluteMatrix()[2].xyz());
    const TVec3f at = standard->Position().GetAsAffine();
    double least = 180;
    for (const TVec3f& n : around(at.x, at.z)) least = std::fmin(least, angle(axis, n));
    return least;
  };

  // No view draws here: each frame a state of the standard steps its
  // animation to the clock's time, as the view's progress would.
  project->SetMode(TXProjectMode::pmRun);
  AddState(standard, "Step", "GameObjectDoFastFrmAnimProgressChildrenByHandle(GetGameObjectMyHandle());");
  // Its machine runs that state from now on instead of the sample's
  // Flutter, which would switch the hook on by itself.
  standard->SwitchToState("Step");
  auto step = [&] {
    Frame(0.05);
    standard->ExecuteStateNow("Step");
  };

  // Without the hook its frames leave it as it stood.
  standard->SetPosition({a.x, 0, a.z, 1});
  for (int i = 0; i < 10; ++i) step();
  EXPECT_GT(offSlope(), 5);

  AddState(standard, "Tilt",
           "SetGameObjectMyAnimationMode('aamLoop'); SetGameObjectMyRayCastNormalizeFrameChanged(True); "
           "ConsoleWriteln(BoolToStr(GetGameObjectMyRayCastNormalizeFrameChanged));");
  ScriptConsoleText().clear();
  standard->ExecuteStateNow("Tilt");
  EXPECT_EQ(ScriptConsoleText(), "True\r\n");
  standard->SwitchToState("Step");
  int changes = 0;
  for (int i = 0; i < 60; ++i) {
    if (i == 30) standard->SetPosition({b.x, 0, b.z, 1});
    const int32_t frame = standard->GetCurrentFrame();
    step();
    if (standard->GetCurrentFrame() == frame) continue;
    ++changes;
    EXPECT_LT(offSlope(), 0.1) << "frame step " << i;
  }
  EXPECT_GE(changes, 4);

  // Into the pond: its cell (4, 3) gets water one level up, whose surface
  // (the level and the water type's offset) stands above the standard on
  // the ground.
  TXTerrainData& data = *terrain->TerrainData();
  const int32_t row = 4 + data.Rows() / 2, col = 3 + data.Cols() / 2;
  TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  cell.WaterType = 0;
  cell.WaterLevel = 1;
  data.SetCliffCell(row, col, cell);
  terrain->UpdateTerrain();
  const TXWaterProxy* pond = data.GetWaterProxy(row, col);
  ASSERT_NE(pond, nullptr);
  standard->SetPosition({4.5f, 0, 3.5f, 1});
  step();
  const float depth = pond->Position().Y() + pond->GetWaterOffset() - standard->Position().Y();
  ASSERT_GT(depth, 0);
  AddState(standard, "Wade",
           "ConsoleWriteln(BoolToStr(GetGameObjectMyPositionInWater()) + ' ' + "
           "IntToStr(Round(1000 * GetGameObjectMyDepthUnderWater())));");
  ScriptConsoleText().clear();
  standard->ExecuteStateNow("Wade");
  EXPECT_EQ(ScriptConsoleText(), "True " + std::to_string(int(std::lround(1000 * depth))) + "\r\n");
}

// A ray past the farm through two flags it carries: the nearer visible
// flag's hit with a normal of unit length; a hidden flag is never hit; no
// hit at all gives False and zeroes.
TEST_F(RayCastsSampleTest, ARayThroughTheFarmsFlagsGivesTheNearestVisibleOne) {
  TXGameObject* near = farm->AddNewChild("Flag", "Men");
  ASSERT_NE(near, nullptr);
  // Which way a ray crosses the flag's cloth: one of the axes, aimed at
  // the middle of its box.
  auto middle = [](TXGameObject* o) {
    TAxisBox box;
    o->GetBoundingBox(box);
    return Vec3fTransformPoint(Vec3fScale(Vec3fAdd(box.min, box.max), 0.5f), o->GetAbsoluteMatrix());
  };
  const TVec3f axes[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  TVec3f dir{0, 0, 0}, p, n;
  for (const TVec3f& d : axes)
    if (near->RayCastWithChildren(Vec3fSub(middle(near), Vec3fScale(d, 5)), d, n, p)) {
      dir = d;
      break;
    }
  ASSERT_NE(Vec3fLength(dir), 0) << "no ray meets the flag";
  // The flag stands aside of the farm across the ray (the farm's box
  // reaches 7 units from its centre), the far one 3 units behind it along
  // the ray; the farm keeps its frame upright, so its own axes serve. The
  // farm's children share its matrix; these two take places of their own.
  const TVec3f side = dir.y != 0 ? TVec3f{1, 0, 0} : TVec3f{-dir.z, 0, dir.x};
  TAxisBox box;
  farm->GetBoundingBox(box);
  const float reach = std::fmax(Vec3fLength(box.min), Vec3fLength(box.max)) + 1;
  const TVec3f place = Vec3fScale(side, reach);
  near->SetUseIdentityMatrix(false);
  near->SetPosition(Vec4fFromVec3f(place, 1));
  TXGameObject* far = farm->AddNewChild("Flag", "Men");
  ASSERT_NE(far, nullptr);
  far->SetUseIdentityMatrix(false);
  far->SetPosition(Vec4fFromVec3f(Vec3fAdd(place, Vec3fScale(dir, 3)), 1));
  const TVec3f start = Vec3fSub(middle(near), Vec3fScale(dir, 5));
  TVec3f nearHit, farHit;
  ASSERT_TRUE(near->RayCastWithChildren(start, dir, n, nearHit));
  ASSERT_TRUE(far->RayCastWithChildren(start, dir, n, farHit));

  auto milli = [](float v) { return std::to_string(int(std::lround(1000 * v))); };
  auto expected = [&](bool hit, const TVec3f& q) {
    return std::string(hit ? "True " : "False ") + milli(q.x) + " " + milli(q.y) + " " + milli(q.z) +
           (hit ? " 1000" : " 0");
  };
  const std::string ray =
      "var px, py, pz, nx, ny, nz: Float;\nvar hit: Boolean;\n"
      "px := 9.0; py := 9.0; pz := 9.0; nx := 9.0; ny := 9.0; nz := 9.0;\n"
      "hit := OctreeRayCastIntersectChildren(" +
      H(farm) + ", " + std::to_string(start.x) + ", " + std::to_string(start.y) + ", " + std::to_string(start.z) +
      ", " + std::to_string(dir.x) + ", " + std::to_string(dir.y) + ", " + std::to_string(dir.z) +
      ", px, py, pz, nx, ny, nz);\n"
      "ConsoleWriteln(BoolToStr(hit) + ' ' + IntToStr(Round(1000 * px)) + ' ' + "
      "IntToStr(Round(1000 * py)) + ' ' + IntToStr(Round(1000 * pz)) + ' ' + "
      "IntToStr(Round(1000 * (nx * nx + ny * ny + nz * nz))));";
  EXPECT_EQ(Lines(ray), (std::vector<std::string>{expected(true, nearHit)}));
  near->SetVisible(false);
  EXPECT_EQ(Lines(ray), (std::vector<std::string>{expected(true, farHit)}));
  far->SetVisible(false);
  EXPECT_EQ(Lines(ray), (std::vector<std::string>{expected(false, {0, 0, 0})}));
}

// The sample's own scripts: the oaks root themselves on their first run
// (an immovable, heavy inertia and a collision sphere of 1.5), and the
// standards' Flutter switches their frame hook on.
TEST_F(RayCastsSampleTest, TheOaksRootThemselvesAndTheStandardsLineUpWithTheGround) {
  TXGameObject* oak = Find(sylva, "Oak");
  TXGameObject* standard = Find(aldric, "Standard");
  ASSERT_TRUE(oak && standard);
  const std::string o = H(oak), s = H(standard);
  const std::string read = "ConsoleWriteln(BoolToStr(GetGameObjectCollisionInertiaByHandle(" + o +
                           ")) + ' ' + BoolToStr(GetGameObjectCIMovableByHandle(" + o +
                           ")) + ' ' + IntToStr(Round(GetGameObjectCIMassByHandle(" + o +
                           "))) + ' ' + IntToStr(GetGameObjectBoundingModeByHandle(" + o +
                           ")) + ' ' + IntToStr(Round(10 * GetGameObjectCustomBoundingSphereByHandle(" + o +
                           "))) + ' ' + BoolToStr(GetGameObjectRayCastNormalizeFrameChangedByHandle(" + s + ")));";
  EXPECT_EQ(Lines(read), (std::vector<std::string>{"False False 0 0 5 False"}));
  project->SetMode(TXProjectMode::pmRun);
  // Five seconds: the oak's first run, and the standard's first Flutter
  // (after its machine's interval).
  for (int i = 0; i < 50; ++i) Frame(0.1);
  EXPECT_EQ(Lines(read), (std::vector<std::string>{"True False 100 1 15 True"}));
}

}  // namespace
}  // namespace engine
