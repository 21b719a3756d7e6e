// Scripts ask what lies under a point or on a ray, where a screen point
// meets the ground, what the game manager's ray test meets, and drive the
// managers' picked sets, the selection mode and the stretch brush. On the
// sample game's start map (sample_objects.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "movement/groups/group.h"
#include "movement/stretch/stretchgroups.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "project/map/map.h"
#include "scene/tree/camera.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

// Each test works from both sides: it runs script text through the inherited Line and Lines, then
// compares the printed text with the C++ objects of the same project. State such as the ray-cast
// list, the picked sets and the selection mode carries over from one script run to the next within
// a test, so the order of the calls matters.
class PickingScripts : public test::SampleObjects {
 protected:
  TXGameManager& Game() const { return project->GameManager(); }
  // The expression stands once in the script text, so a call with an effect, such as a ray cast,
  // isn't repeated. std::stoi throws on text that doesn't start with a number, which ends the test
  // as a failure.
  int32_t Int(const std::string& expression) { return std::stoi(Line("IntToStr(" + expression + ")")); }
  // std::to_string writes six decimals, so 5 becomes "5.000000" and a whole number still reads as
  // a float literal in the script.
  static std::string F(float v) { return std::to_string(v); }
  // Every vertex of the terrain at height(row, column).
  template <class H>
  void Shape(H&& height) {
    TXTerrain* terrain = project->Map().GetTerrain();
    // A failed ASSERT returns from Shape alone; the calling test is marked as failed but runs on
    // with the terrain as it was.
    ASSERT_TRUE(terrain && terrain->TerrainData());
    // Both bounds are inclusive because vertices are visited, not cells: a Width of 4 gives rows 0
    // to 4, five of them.
    for (int32_t r = 0; r <= terrain->Width(); ++r)
      for (int32_t c = 0; c <= terrain->Height(); ++c) terrain->TerrainData()->SetVertexHeight(r, c, height(r, c));
  }
};

// ---------------------------------------------------------------------------
// The ray-cast list

TEST_F(PickingScripts, RayCastsFillTheListWhichReadsZeroOutsideAndForFreedObjects) {
  // The cast takes a ground point, so only x and z go into the script; y is the height.
  const TVec3f at = archer->Position().GetAsAffine();
  const std::string point = F(at.x) + ", " + F(at.z);
  EXPECT_GT(Int("GameObjectRayCast(" + point + ")"), 0);
  const int32_t count = Int("GetGameObjectRayCastCount");
  bool archerListed = false;
  // The list hasn't been sorted here, so the archer may stand at any index and every entry is
  // compared by handle.
  for (int32_t i = 0; i < count; ++i)
    archerListed |= Int("GetGameObjectRayCastByIndex(" + std::to_string(i) + ")") == archer->ScriptId.Handle();
  EXPECT_TRUE(archerListed);
  // The two indices just outside the list, -1 and the count itself, must both read 0 rather than
  // fail.
  EXPECT_EQ(Line("IntToStr(GetGameObjectRayCastByIndex(-1)) + ' ' + IntToStr(GetGameObjectRayCastByIndex(" +
                 std::to_string(count) + "))"),
            "0 0");
  // Empty ground: nothing, and the list left by the cast before is gone.
  EXPECT_EQ(Line("IntToStr(GameObjectRayCast(-15.5, 15.5)) + ' ' + IntToStr(GetGameObjectRayCastCount)"), "0 0");

  // Listed, then freed: the entry reads 0, and the sort keeps it behind the
  // live ones.
  const int32_t n = Int("GameObjectRayCastByRadius(" + point + ", 40.0)");
  // More than two entries are needed for the check below to mean something: in a list of one, the
  // freed farm would be last without any sorting.
  ASSERT_GT(n, 2);
  // The handle is copied before the delete, since the object can't be asked for it afterwards.
  const int32_t farmHandle = farm->ScriptId.Handle();
  delete farm;
  // The pointer is an inherited member that outlives the object, so it must not go on pointing at
  // freed memory.
  farm = nullptr;
  std::string text = "GameObjectSortRayCastList;";
  // The loop uses n from before the delete: the freed entry still takes up a slot, so n lines are
  // expected, not n - 1.
  for (int32_t i = 0; i < n; ++i)
    text += "ConsoleWriteln(IntToStr(GetGameObjectRayCastByIndex(" + std::to_string(i) + ")));";
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(int32_t(lines.size()), n);
  EXPECT_EQ(lines.back(), "0") << "the freed farm, last";
  // The old handle must not turn up at any index, which rules out a stale value left in another
  // slot.
  for (const std::string& line : lines) EXPECT_NE(line, std::to_string(farmHandle));
  EXPECT_EQ(Int("GetGameObjectRayCastCount"), n);
}

TEST_F(PickingScripts, TheSortPutsTheNearestToTheCameraFirst) {
  TKRTCamera* camera = project->Camera();
  ASSERT_NE(camera, nullptr);
  // The eye stands at two opposite corners in turn, so an order that ignored the camera would have
  // to fit both views to pass.
  for (const TVec3f eye : {TVec3f{-15, 10, -15}, TVec3f{15, 10, 15}}) {
    camera->SetAbsolutePosition({eye.x, eye.y, eye.z, 1});
    // The cast is repeated for each eye, so each sort starts from a freshly filled list.
    const int32_t n = Int("GameObjectRayCastByRadius(0.0, 0.0, 40.0)");
    ASSERT_GT(n, 3);
    std::string text = "GameObjectSortRayCastList;";
    for (int32_t i = 0; i < n; ++i)
      text += "ConsoleWriteln(IntToStr(GetGameObjectRayCastByIndex(" + std::to_string(i) + ")));";
    // The start value lies below any possible distance, so the first entry passes; it is reset for
    // each eye.
    float last = -1;
    for (const std::string& line : Lines(text)) {
      // The script prints handles, which are turned back into objects here. A 0 or a handle of
      // some other kind of object gives null and stops the test.
      auto* object = dynamic_cast<TKRTBaseSceneObject*>(FindScriptObject(std::stoi(line)));
      ASSERT_NE(object, nullptr);
      const TVec3f p = object->AbsolutePosition().xyz();
      const float d = std::hypot(p.x - eye.x, p.y - eye.y, p.z - eye.z);
      // Equal distances are allowed, so the test doesn't fix the order of objects that are equally
      // far away.
      EXPECT_GE(d, last);
      last = d;
    }
  }
}

// ---------------------------------------------------------------------------
// Ground points and the game manager's ray test

// The terrain rises towards -z (its height the vertex column); the camera
// looks down towards the ground point under the screen point (without a
// drawing buffer, the point under the camera's origin). The answer lies on
// that ray, and on the ground there.
TEST_F(PickingScripts, AScreenPointMeetsTheSlopedGroundOnTheCamerasRay) {
  // The row is ignored and each column adds half a unit: column 4 lies at height 2, column 10 at
  // 5.
  Shape([](int32_t, int32_t c) { return float(c) * 0.5f; });
  TKRTCamera* camera = project->Camera();
  ASSERT_NE(camera, nullptr);
  const TVec3f eye{3, 30, 12};
  camera->SetAbsolutePosition({eye.x, eye.y, eye.z, 1});
  TVec3f q;
  // The same screen point, 10 and 10, goes to the script below, so both sides start from one ray.
  project->ScreenToGround(10, 10, q);
  const TVec3f target{q.x, q.y, -q.z};  // as scene positions are
  const std::vector<std::string> lines = Lines(
      "var x, y, z: Float;\n"
      "ScreenToWorldRayCast(10, 10, x, y, z);\n"
      "ConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y)); ConsoleWriteln(FloatToStr(z));");
  ASSERT_EQ(lines.size(), 3u);
  const TVec3f p{std::stof(lines[0]), std::stof(lines[1]), std::stof(lines[2])};
  float ground = 0;
  // The height is asked for at the answer's own x and z, so this check holds wherever on the slope
  // the ray lands.
  project->TerrainHeightAt(ground, p.x, p.z);
  EXPECT_NEAR(p.y, ground, 0.15f) << "on the ground";
  EXPECT_LT(p.z, 16) << "on the map";
  // On the ray from the eye towards the target.
  const TVec3f d{target.x - eye.x, target.y - eye.y, target.z - eye.z}, e{p.x - eye.x, p.y - eye.y, p.z - eye.z};
  // The length of the cross product divided by the length of d is the distance of p from the line.
  // With d = (0, -30, 0) and e = (0.03, -10, 0) the product is 0.9 long, and 0.9 / 30 = 0.03
  // passes the limit of 0.05.
  const TVec3f cross{d.y * e.z - d.z * e.y, d.z * e.x - d.x * e.z, d.x * e.y - d.y * e.x};
  EXPECT_LT(std::hypot(cross.x, cross.y, cross.z) / std::hypot(d.x, d.y, d.z), 0.05f);
  // The distance test would also accept a point behind the eye; the positive dot product demands
  // one ahead of it.
  EXPECT_GT(d.x * e.x + d.y * e.y + d.z * e.z, 0);
  // The pick position is the project's stored ground point in scene terms.
  project->MouseRayX = 1.5f, project->MouseRayY = 2.5f, project->MouseRayZ = 3.5f;
  EXPECT_EQ(Lines("var x, y, z: Float; GetPickPosition(x, y, z);"
                  "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));"),
            (std::vector<std::string>{"1.5 2.5 -3.5"}));
}

// The game manager's ray test along a segment: its candidates become the
// ray-cast list; it meets the archer's own mesh once the archer lets rays
// meet it; beside it, or while rays pass it, the answer is 0 and the
// segment's end.
TEST_F(PickingScripts, TheGameManagersRayTestMeetsTheArchersMeshAndNothingBesideIt) {
  // The defaults of -1 can't be mistaken for the script's own "nothing", which is 0.
  struct Answer {
    int32_t object = -1;
    TVec3f point{};
    int32_t listed = -1;
  };
  auto segment = [&](const TVec3f& s, const TVec3f& e) {
    // The script sets x to 7.5 before the call, so a call that left its outputs alone would fail
    // the first segment's check, which expects -14.
    const std::vector<std::string> lines =
        Lines("var n: Integer;\nvar x, y, z: Float;\nx := 7.5;\nn := GetRayCastIntersectGameObject(" + F(s.x) + ", " +
              F(s.y) + ", " + F(s.z) + ", " + F(e.x) + ", " + F(e.y) + ", " + F(e.z) +
              ", x, y, z);\nConsoleWriteln(IntToStr(n)); ConsoleWriteln(FloatToStr(x)); "
              "ConsoleWriteln(FloatToStr(y)); ConsoleWriteln(FloatToStr(z)); "
              "ConsoleWriteln(IntToStr(GetGameObjectRayCastCount));");
    Answer answer;
    EXPECT_EQ(lines.size(), 5u);
    // An ASSERT can't be used in a lambda that returns a value, so the count is checked again to
    // avoid reading lines that aren't there.
    if (lines.size() != 5) return answer;
    answer.object = std::stoi(lines[0]);
    answer.point = {std::stof(lines[1]), std::stof(lines[2]), std::stof(lines[3])};
    answer.listed = std::stoi(lines[4]);
    return answer;
  };
  auto isEnd = [](const Answer& a, const TVec3f& end) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.point[i], end[i], 1e-3f) << "the end point";
  };
  // This short segment runs at height 20 in a corner of the map, so not even a candidate is
  // expected.
  const Answer nothing = segment({-15, 20, -15}, {-14, 20, -14});
  EXPECT_EQ(nothing.object, 0);
  isEnd(nothing, {-14, 20, -14});
  EXPECT_EQ(nothing.listed, 0);
  EXPECT_EQ(Line("IntToStr(GetRayCastIntersectGameObjectFromMouseRay)"), "0");

  // Straight down onto the archer, and beside it, from 10 above its feet.
  const TVec3f at = archer->AbsolutePosition().xyz();
  const std::string h = H(archer);
  struct Case {
    const char* what;
    float dx;
    bool raysMeetIt;
    bool hit;
  };
  // The second case misses by geometry with rays enabled; the third repeats the first one's
  // segment with rays disabled, so only the switch can explain its different answer.
  const Case cases[] = {
      {"through the archer", 0, true, true},
      {"beside the archer", 1.5f, true, false},
      {"through the archer, rays passing it", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The switch stays with the archer between script runs, so each case sets it explicitly.
    Lines(std::string("SetGameObjectRayCastIntersectEnabledByHandle(") + h + ", " + (c.raysMeetIt ? "True" : "False") +
          ");");
    // The segment is vertical, so a hit must keep its x and z, and only y tells where the mesh was
    // met.
    const TVec3f from{at.x + c.dx, at.y + 10, at.z}, to{at.x + c.dx, at.y - 1, at.z};
    const Answer a = segment(from, to);
    if (c.hit) {
      EXPECT_EQ(a.object, archer->ScriptId.Handle());
      // On the archer's head: on the ray, well above its feet.
      EXPECT_NEAR(a.point.x, from.x, 1e-3f);
      EXPECT_NEAR(a.point.z, from.z, 1e-3f);
      // The lower limit rules out a hit on the ground at the feet; the upper one below rules out
      // the segment's start, 10 above them.
      EXPECT_GT(a.point.y, at.y + 0.8f);
      EXPECT_LT(a.point.y, at.y + 2);
    } else {
      EXPECT_EQ(a.object, 0);
      isEnd(a, to);
    }
    // This covers the third case too: disabling rays takes away the answer, not the candidates.
    // For the shifted segment the count is left open, as a candidate needn't be hit.
    if (c.dx == 0) {
      EXPECT_GT(a.listed, 0) << "the candidates along the segment are listed";
    }
  }
}

// ---------------------------------------------------------------------------
// Picked sets

TEST_F(PickingScripts, PickedGroupsKeepTheirLayoutAroundTheTargetAndOutliveADestroy) {
  project->SetMode(TXProjectMode::pmRun);
  Game().SetPlayer(aldric);
  // The cast gives null both for a missing name and for a group of another type, and the ASSERT
  // below catches either.
  auto* guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
  auto* archers = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Archers"));
  ASSERT_TRUE(guard && archers);
  // The Guard's members stand 10 east of the Archers'.
  for (int32_t i = 0; i < guard->GetCountGameObjects(); ++i) {
    // The index wraps when the Guard has more members: with 3 archers, guard 4 takes the place of
    // archer 1. The Archers must not be empty, or the remainder would divide by zero.
    const TVec3f p = archers->GetGameObject(i % archers->GetCountGameObjects())->Position().GetAsAffine();
    guard->GetGameObject(i)->SetPosition({p.x + 10, p.y, p.z, 1});
  }
  TXPickedObjects& picked = Game().PickedObjects();
  picked.Clear();
  picked.Add(guard);
  picked.Add(archers);
  ASSERT_EQ(picked.GetCount(), 2);
  Lines("SetPickedObjectsTargetPosition(5.0, 0.0, -3.0);");
  // CentralPosition is a stored value and the members were moved by hand, so it is recalculated
  // before it is read.
  guard->CalcCentralPosition();
  archers->CalcCentralPosition();
  const float apart = guard->CentralPosition.x - archers->CentralPosition.x;
  EXPECT_NEAR(guard->StateTargetPosition.x - archers->StateTargetPosition.x, apart, 1e-3f);
  EXPECT_NEAR(guard->StateTargetPosition.z - archers->StateTargetPosition.z,
              guard->CentralPosition.z - archers->CentralPosition.z, 1e-3f);
  // The target is the midpoint of the two groups' own targets. With centres 10 apart in x, a
  // target of 5 gives 10 for the Guard and 0 for the Archers.
  EXPECT_NEAR((guard->StateTargetPosition.x + archers->StateTargetPosition.x) / 2, 5.0f, 1e-3f);
  EXPECT_NEAR((guard->StateTargetPosition.z + archers->StateTargetPosition.z) / 2, -3.0f, 1e-3f);

  // The edit manager's set: the archer freed, the group kept.
  TXPickedObjects& edited = project->EditManager().PickedObjects();
  edited.Clear();
  edited.Add(ranger);
  edited.Add(guard);
  // The handle is kept because the script call below frees the ranger, and the lookup afterwards
  // needs it.
  const int32_t rangerHandle = ranger->ScriptId.Handle();
  Lines("DestroyEditManagerPickedObjects();");
  ranger = nullptr;
  EXPECT_EQ(FindScriptObject(rangerHandle), nullptr);
  EXPECT_EQ(edited.GetCount(), 1);
  EXPECT_TRUE(edited.Contains(guard));
  // The guard is in both managers' sets at this point. Clearing the edit manager's set must not
  // take it out of the game manager's.
  Lines("ClearEditManagerPickedObjects(); DestroyGameManagerPickedObjects();");
  EXPECT_EQ(edited.GetCount(), 0);
  EXPECT_TRUE(picked.Contains(guard) && picked.Contains(archers)) << "groups stay";
  Lines("ClearGameManagerPickedObjects();");
  EXPECT_EQ(picked.GetCount(), 0);
  // The group's own flag is checked only now, when neither set holds the guard any more.
  EXPECT_FALSE(guard->Picked());
}

// ---------------------------------------------------------------------------
// Modes

TEST_F(PickingScripts, SelectionModesStartByNameAndNoneOnlyEndsTheBrushes) {
  project->SetMode(TXProjectMode::pmRun);
  Game().SetPlayer(aldric);
  // This fragment is appended to the scripts below and prints three flags in a fixed order:
  // selection, brush, stretch brush.
  const std::string state =
      "ConsoleWriteln(BoolToStr(GameManagerIsSelectionMode) + ' ' + BoolToStr(GameManagerIsBrushMode) + ' ' + "
      "BoolToStr(GameManagerIsStretchBrushMode));";
  EXPECT_EQ(Lines("GameManagerStartSelection('spmNone');" + state), (std::vector<std::string>{"False False False"}));
  EXPECT_EQ(Game().PickingMode(), TXSelectionPickingMode::spmNone);
  // An unknown name still starts a selection, with spmClear as its mode; only the name spmNone,
  // above, leaves it off.
  EXPECT_EQ(Lines("GameManagerStartSelection('Sideways');" + state), (std::vector<std::string>{"True False False"}));
  EXPECT_EQ(Game().PickingMode(), TXSelectionPickingMode::spmClear) << "an unknown name";
  // A start is ignored while a selection is on, so changing the mode takes a cancel first, as the
  // SPMNOT start below has.
  Lines("GameManagerStartSelection('spmXor');");
  EXPECT_EQ(Game().PickingMode(), TXSelectionPickingMode::spmClear) << "already on: nothing";
  EXPECT_EQ(Lines("GameManagerCancelSelection;" + state), (std::vector<std::string>{"False False False"}));
  Lines("GameManagerStartSelection('SPMNOT');");
  EXPECT_EQ(Game().PickingMode(), TXSelectionPickingMode::spmNot) << "names in any case";
  // The calls come out of order on purpose: ending twice with nothing begun, and cancelling a
  // brush that wasn't started. Afterwards no selection may be left on.
  Lines(
      "GameManagerCancelSelection; GameManagerEndSelection; GameManagerEndSelection; GameManagerBeginSelection;"
      "GameManagerEndSelection; GameManagerCancelBrush;");
  EXPECT_FALSE(Game().IsSelectionMode());
  Lines("SetGameManagerStretchTargetMode(True);");
  EXPECT_TRUE(Game().UseTargetBrush());
  Lines("GameManagerStartBrush;");
  EXPECT_FALSE(Game().UseTargetBrush()) << "the brush starts without the target mode";
}

// ---------------------------------------------------------------------------
// The stretch brush and the user's stretch groups

TEST_F(PickingScripts, StretchSettingsAndTheUsersStretchGroups) {
  project->SetMode(TXProjectMode::pmRun);
  Game().SetPlayer(aldric);
  // The numbers differ within and between start and end, so a swapped component or point would
  // show in the checks. All are exact in binary, so plain equality will do.
  Lines(
      "SetStretchBrushLocked(True); SetStretchBrushLockedStart(1.0, 2.0, 3.0);"
      "SetStretchBrushLockedEnd(4.0, 5.0, 6.0); SetStretchBrushLockedOffset(2.5);"
      "SetStretchBrushLockedOffsetDir(0.0, 0.0, 1.0);");
  EXPECT_TRUE(Game().StretchBrushLocked);
  EXPECT_EQ(Game().StretchBrushLockedStart.z, 3.0f);
  EXPECT_EQ(Game().StretchBrushLockedEnd.x, 4.0f);
  EXPECT_EQ(Game().StretchBrushLockedOffset, 2.5f);
  EXPECT_EQ(Game().StretchBrushLockedDirection.z, 1.0f);
  EXPECT_EQ(Line("BoolToStr(GetStretchBrushLocked) + ' ' + IntToStr(GetStretchGameObject)"), "True 0");

  auto* groups = dynamic_cast<TXStretchGroupCollection*>(&Game().UserStretchGroups());
  ASSERT_NE(groups, nullptr);
  TXGroup* guard = aldric->Groups().FindByName("Guard");
  TXGroup* archers = aldric->Groups().FindByName("Archers");
  groups->Clear();
  groups->AddGroup(guard);
  groups->AddGroup(archers);
  ASSERT_EQ(groups->GetCount(), 2);
  // Only entry 1 gets an intersection, so entry 0 shows what the script reads without one: the
  // handle 0.
  groups->Items[1].IntersectObject = archer;
  // Unlike GetPickPosition, the script hands this point back with its z unchanged, -3.5.
  groups->Items[1].IntersectPoint = {1.5f, 2.5f, -3.5f};
  const std::string a = std::to_string(GroupHandleEncode(archers));
  // The variables are preset to 7.5 before indices 2 and -1 are asked for, to show that an index
  // outside the list leaves them untouched. Deleting by handle 0 matches no group and must remove
  // nothing.
  const std::vector<std::string> lines = Lines(
      "var x, y, z: Float;\n"
      "ConsoleWriteln(IntToStr(GetUserStretchGroupsCount) + ' ' + IntToStr(GetUserStretchGroupByIndex(1)) + ' ' +\n"
      "  IntToStr(GetUserStretchIntGameObjectHandleByIndex(1)) + ' ' + "
      "IntToStr(GetUserStretchIntGameObjectHandleByIndex(0)) +\n"
      "  ' ' + IntToStr(GetUserStretchGroupByIndex(2)));\n"
      "GetUserStretchIntCoordByIndex(1, x, y, z); ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + "
      "FloatToStr(z));\n"
      "x := 7.5; y := 7.5; z := 7.5; GetUserStretchIntCoordByIndex(2, x, y, z); GetUserStretchIntCoordByIndex(-1, x, "
      "y, z);\n"
      "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));\n"
      "DeleteUserStretchGroupByGroupHandle(" +
      a +
      "); DeleteUserStretchGroupByGroupHandle(0);\n"
      "ConsoleWriteln(IntToStr(GetUserStretchGroupsCount) + ' ' + IntToStr(GetUserStretchGroupByIndex(0)));");
  // The first line holds the count 2, the Archers' group, the archer met by entry 1, 0 for entry 0
  // and 0 for index 2. After the delete the Guard remains alone, at index 0.
  EXPECT_EQ(lines, (std::vector<std::string>{"2 " + a + " " + H(archer) + " 0 0", "1.5 2.5 -3.5", "7.5 7.5 7.5",
                                             "1 " + std::to_string(GroupHandleEncode(guard))}));
}

}  // namespace
