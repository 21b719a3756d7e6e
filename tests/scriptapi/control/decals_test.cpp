// Scripts place the map's decals from its decal library, find them, change
// their shape and texture placement, tie them to game objects and set how
// far decals are drawn; on the sample game's start map (sample_objects.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sample_objects.h"
#include "project/map/map.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"

using namespace engine;

namespace {

// Fixture for the decal functions of scripts. Scripts know a decal by an integer handle, while the
// tests resolve the same handle to the object, so each change can be checked from both sides.
class DecalScripts : public test::SampleObjects {
 protected:
  TXDecalManager& Manager() const { return project->Map().DecalManager(); }
  // The script prints the integer and std::stoi reads it back, so a call that prints no number
  // throws and fails the test.
  int32_t Int(const std::string& expression) { return std::stoi(Line("IntToStr(" + expression + ")")); }
  float Number(const std::string& expression) { return std::stof(Line("FloatToStr(" + expression + ")")); }
  // Gives null for a handle whose decal has been freed, which is how the tests see that a decal is
  // gone.
  TXDecal* Decal(int32_t handle) const { return CheckScriptHandle<TXDecal>(handle); }
};

TEST_F(DecalScripts, NewDecalsAreNamedByTheCounterAndFoundByNameIndexAndMaterial) {
  ASSERT_NE(Manager().Parent(), nullptr);
  // The count and the name counter are taken first and all later numbers are relative to them, so
  // the test does not depend on the decals the map already has.
  const int32_t before = Manager().Count();
  const int32_t counter = Manager().UniqID();
  const int32_t a = Int("PutDecalByName(3, -4, 'Rune')");
  // The library name is found whatever its case.
  const int32_t b = Int("PutDecalByName(5, 6, 'rune')");
  ASSERT_TRUE(a > 0 && b > 0);
  // An unknown library name gives handle 0 and adds nothing, as the count of before + 2 confirms.
  EXPECT_EQ(Int("PutDecalByName(0, 0, 'no such decal')"), 0);
  EXPECT_EQ(Line("GetDecalNameByHandle(" + std::to_string(a) + ")"), std::to_string(counter));
  EXPECT_EQ(Line("GetDecalNameByHandle(" + std::to_string(b) + ")"), std::to_string(counter + 1));
  EXPECT_EQ(Int("DecalManagerGetDecalCount"), before + 2);
  // New decals go to the end of the list: the first has index before, the second before + 1.
  EXPECT_EQ(Int("DecalManagerGetDecalIndexByHandle(" + std::to_string(b) + ")"), before + 1);
  EXPECT_EQ(Int("DecalManagerGetDecalHandleByIndex(" + std::to_string(before) + ")"), a);
  EXPECT_EQ(Int("DecalManagerGetDecalHandleByIndex(-1)"), 0);
  // The index before + 2 equals the count, one past the last decal, and gives 0 just as -1 does.
  EXPECT_EQ(Int("DecalManagerGetDecalHandleByIndex(" + std::to_string(before + 2) + ")"), 0);
  EXPECT_EQ(Int("DecalManagerGetDecalHandleByName('" + std::to_string(counter + 1) + "')"), b);
  EXPECT_EQ(Int("DecalManagerGetDecalHandleByNameExt('', '')"), Int("DecalManagerGetDecalHandleByIndex(0)"));
  // Name and material must both match. The material is compared without regard to case, and the
  // right name with another material finds nothing.
  EXPECT_EQ(Int("DecalManagerGetDecalHandleByNameExt('" + std::to_string(counter) + "', 'RUNE')"), a);
  EXPECT_EQ(Int("DecalManagerGetDecalHandleByNameExt('" + std::to_string(counter) + "', 'Dirt')"), 0);

  const float x = Decal(a)->Position().X(), z = Decal(a)->Position().Z();
  EXPECT_EQ((std::vector<float>{x, z}), (std::vector<float>{3, -4})) << "(x, 0, y) on the map";

  // The first argument is the handle of the object to tie the decal to, 0 for none. The fourth is
  // the roll angle, read back below as 45, and the last is a name that takes the place of the
  // counter's.
  const int32_t named = Int("AddNewDecalByLibName(0, 1, 2, 45, '', 'Mark')");
  ASSERT_GT(named, 0);
  EXPECT_EQ(Decal(named)->Name, "Mark");
  EXPECT_FLOAT_EQ(Number("GetDecalTexRollAngleByHandle(" + std::to_string(named) + ")"), 45.0f);

  Lines("DestroyDecalByHandle(" + std::to_string(a) + ");");
  EXPECT_EQ(Decal(a), nullptr) << "a freed decal's handle stops resolving";
  // A failed search for an index gives -1, since 0 is a valid index; searches for a handle give 0
  // instead.
  EXPECT_EQ(Int("DecalManagerGetDecalIndexByHandle(" + std::to_string(a) + ")"), -1);
  Lines("DecalManagerClear;");
  EXPECT_EQ(Int("DecalManagerGetDecalCount"), 0);
  // The second decal was never destroyed singly, so the clearing itself must have freed it.
  EXPECT_EQ(Decal(b), nullptr);
}

TEST_F(DecalScripts, DataComesBackAsItWasSetAndBadHandlesLeaveVars) {
  const int32_t d = Int("PutDecalByName(0, 0, 'Rune')");
  ASSERT_GT(d, 0);
  TXDecal& decal = *Decal(d);
  // Scripts pass only two components for each of these vectors. Setting the third ones here lets
  // the test see that they survive the call.
  decal.TexOffset.z = 7;
  decal.TexScale.z = 0;
  decal.SetDecalScale({1, 1, 9});
  const std::string h = std::to_string(d);
  Lines("SetDecalDataByHandle(" + h +
        ", 3, 4, 10, -20, 0.25, 0.5, 2, 3, 1.5, 2.5, 30, 0.5, True, False, True, False, 'Dirt', 'Road');");
  // Three of the variables get values before the call, so a call that writes nothing can be
  // recognised. The mark %H is replaced by the handle under test.
  const std::string get =
      "var w, h, x, z, o0, o1, s0, s1, t0, t1, a, e : Float;\nvar r, s, o, q : Boolean;\nvar m, n : String;\n"
      "w := -1; r := True; m := 'kept'; GetDecalDataByHandle(%H, w, h, x, z, o0, o1, s0, s1, t0, t1, a, e, r, "
      "s, o, q, m, n);"
      "ConsoleWriteln(FloatToStr(w) + ' ' + FloatToStr(h) + ' ' + FloatToStr(x) + ' ' + FloatToStr(z) + ' ' + "
      "FloatToStr(o0) + ' ' + FloatToStr(o1) + ' ' + FloatToStr(s0) + ' ' + FloatToStr(s1) + ' ' + FloatToStr(t0) + "
      "' ' + FloatToStr(t1) + ' ' + FloatToStr(a) + ' ' + FloatToStr(e) + ' ' + BoolToStr(r) + ' ' + BoolToStr(s) + "
      "' ' + BoolToStr(o) + ' ' + BoolToStr(q) + ' ' + m + ' ' + n);";
  auto run = [&](const std::string& handle) {
    std::string text = get;
    text.replace(text.find("%H"), 2, handle);
    std::vector<std::string> lines = Lines(text);
    // A script that prints nothing gives an empty text, which fails the comparison instead of
    // reading past the end of the list.
    return lines.empty() ? std::string() : lines[0];
  };
  EXPECT_EQ(run(h), "3 4 10 -20 0.25 0.5 2 3 1.5 2.5 30 0.5 True False True False Dirt Road");
  EXPECT_FLOAT_EQ(decal.TexOffset.z, 7) << "third components kept";
  EXPECT_FLOAT_EQ(decal.DecalScale().z, 9);
  // Handle 0 resolves to no decal, so w keeps the -1 it was given.
  EXPECT_EQ(run("0").substr(0, 2), "-1");
  EXPECT_NE(run("0").find("True"), std::string::npos) << "the var parameters are left as they were";
  EXPECT_NE(run("0").find("kept"), std::string::npos);
}

TEST_F(DecalScripts, TiedDecalsFollowTheirObjectAndAreLetGoBeforeTheyAreFreed) {
  const std::string a = H(archer);
  // The archer's handle ties the decal on creation. The coordinates given are 0, 0, yet the decal
  // must end up where the archer stands.
  const int32_t d = Int("AddNewDecalByLibName(" + a + ", 0, 0, 0, 'Rune', '')");
  ASSERT_GT(d, 0);
  const std::string h = std::to_string(d);
  EXPECT_EQ(Line("IntToStr(GetDecalParentHndByHandle(" + h + "))"), a);
  // The tie has two sides: the decal knows its object and the object holds the decal. Both must
  // change together, so both are checked.
  ASSERT_NE(archer->Decal(), nullptr) << "the object holds it as its own";
  EXPECT_EQ(archer->Decal()->GetName(), Decal(d)->Name);
  EXPECT_FLOAT_EQ(Decal(d)->Position().X(), archer->AbsolutePosition().x) << "brought under the object";
  EXPECT_FLOAT_EQ(Decal(d)->Position().Z(), archer->AbsolutePosition().z);

  // X and Z move by different amounts in opposite directions, so a mixed-up axis would show.
  archer->Position().SetX(archer->Position().X() + 3);
  archer->Position().SetZ(archer->Position().Z() - 2);
  Frame(0.05);
  EXPECT_FLOAT_EQ(Decal(d)->Position().X(), archer->AbsolutePosition().x) << "it follows every move";
  EXPECT_FLOAT_EQ(Decal(d)->Position().Z(), archer->AbsolutePosition().z);

  Lines("SetDecalParentHndByHandle(" + h + ", " + H(farm) + ");");
  EXPECT_EQ(Decal(d)->Tag, farm);
  // If the old holder kept the decal, two objects would claim to move it.
  EXPECT_EQ(archer->Decal(), nullptr) << "the old holder lets it go";
  ASSERT_NE(farm->Decal(), nullptr);
  // Handle 0 unties: the decal stays on the map, and both sides of the tie are emptied.
  Lines("SetDecalParentHndByHandle(" + h + ", 0);");
  EXPECT_EQ(Decal(d)->Tag, nullptr);
  EXPECT_EQ(farm->Decal(), nullptr);
  EXPECT_EQ(Line("IntToStr(GetDecalParentHndByHandle(" + h + "))"), "0");

  // Freeing a held decal, one by one and all at once: the holder lets it
  // go first and is moved afterwards without touching it.
  const int32_t e = Int("AddNewDecalByLibName(" + a + ", 0, 0, 0, 'Rune', 'held')");
  Lines("DestroyDecalByHandle(" + std::to_string(e) + ");");
  EXPECT_EQ(Decal(e), nullptr);
  EXPECT_EQ(archer->Decal(), nullptr);
  Int("AddNewDecalByLibName(" + H(ranger) + ", 0, 0, 0, 'Rune', '')");
  ASSERT_NE(ranger->Decal(), nullptr);
  Lines("DecalManagerClear;");
  EXPECT_EQ(ranger->Decal(), nullptr);
  // The ranger's decal has just been freed. Moving him and stepping a frame would reach it through
  // a stale pointer, so getting through these lines is itself the check.
  ranger->Position().SetX(ranger->Position().X() + 1);
  Frame(0.05);
}

TEST_F(DecalScripts, DistancesAndDrawDistance) {
  const int32_t d = Int("PutDecalByName(2, 3, 'Rune')");
  ASSERT_GT(d, 0);
  const std::string h = std::to_string(d);
  EXPECT_FLOAT_EQ(Number("GetPointDecalDistance(" + h + ", 2, 3)"), 0.0f) << "its own centre";
  // An unresolved handle also gives 0, so a result of 0 does not tell a missing decal from a point
  // at its centre.
  EXPECT_FLOAT_EQ(Number("GetPointDecalDistance(0, 2, 3)"), 0.0f);
  // The point lies 38 from the centre along x; the test asks only for more than 30.
  EXPECT_GT(Number("GetPointDecalDistance(" + h + ", 40, 3)"), 30.0f);

  // This distance belongs to the manager and holds for its decals together, so no handle is
  // passed.
  Lines("DecalManagerSetDecalMaxDist(50);");
  EXPECT_FLOAT_EQ(Number("DecalManagerGetDecalMaxDist"), 50.0f);
  Lines("SetDecalVisibleByHandle(" + h + ", False);");
  EXPECT_EQ(Line("BoolToStr(GetDecalVisibleByHandle(" + h + "))"), "False");
  // The two change notices follow the move, and the position read back must still be 7, 8.
  Lines("SetDecalPositionByHandle(" + h + ", 7, 8); DoDecalPositionChangedByHandle(" + h +
        "); DoDecalSeasonChangedByHandle(" + h + ");");
  EXPECT_EQ(Lines("var x, z : Float;\nGetDecalPositionByHandle(" + h +
                  ", x, z); ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(z));"),
            std::vector<std::string>{"7 8"});
  EXPECT_EQ(Line("GetDecalMaterialNameByHandle(" + h + ")"), Decal(d)->SummerLibMaterialName);
}

}  // namespace
