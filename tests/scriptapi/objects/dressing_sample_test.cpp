// What game objects wear, from scripts on the sample's start map: the
// season lists of the farm's material entry, the keep's walkways seen from
// its wall pieces and from a unit's track, and decals made by the map's
// decal manager handed between objects, detached and freed, and the decal a
// class names made for each of its objects.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../sample_objects.h"
#include "base/classes/classes.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "movement/track/trackpoint.h"
#include "project/map/map.h"
#include "scriptapi/frame/owners.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"

namespace engine {
namespace {

using test::SampleObjects;

// ---------------------------------------------------------------------------
// Season materials

class SampleSeasons : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    ASSERT_GE(farm->GetMaterialIndex(), 0);
    current = farm->GetMaterialName();
    ASSERT_FALSE(current.empty());
    TXMaterialProperty* materials = farm->Properties()->MaterialProperty();
    materials->Enabled = true;
    materials->SetMeshMaterialsCount(farm->GetActorIndex() + 1);
    entry = materials->GetMeshMaterial(farm->GetActorIndex());
    entry->Enabled = true;
  }
  static void Fill(TStringList& list, const std::vector<std::string>& names) {
    list.Clear();
    for (const std::string& name : names) list.Add(name);
  }
  std::string Answers() {
    const std::string f = H(farm);
    std::string text = "IntToStr(GameObjectGetUseableSeasonMaterialCount(" + f + ", -1))";
    for (int season = 0; season <= 4; ++season)
      text += " + IntToStr(GameObjectGetUseableSeasonMaterialCount(" + f + ", " + std::to_string(season) + "))";
    text += " + ' '";
    for (int season = 0; season <= 4; ++season)
      text += " + BoolToStr(GameObjectIsSeasonMaterialCompatible(" + f + ", " + std::to_string(season) + "))";
    return Line(text + " + ' ' + BoolToStr(GameObjectIsSeasonMaterialSame(" + f + "))");
  }
  std::string current;
  TXMeshMaterialProperty* entry = nullptr;
};

TEST_F(SampleSeasons, ListsAreCountedLookedUpAndComparedByTheirFirstNames) {
  Fill(entry->UseableSummerMaterials.Edit(), {current, "straw"});
  Fill(entry->UseableAutumnMaterials.Edit(), {"straw", current, "moss"});
  Fill(entry->UseableWinterMaterials.Edit(), {});
  Fill(entry->UseableSpringMaterials.Edit(), {current});
  EXPECT_EQ(Answers(), "023010 TrueTrueFalseTrueFalse False") << "seasons -1 to 4; an empty winter list";

  Fill(entry->UseableAutumnMaterials.Edit(), {current, "straw"});
  Fill(entry->UseableWinterMaterials.Edit(), {"snow"});
  EXPECT_EQ(Answers(), "022110 TrueTrueFalseTrueFalse False") << "winter's first name is another";

  std::string upper = current;
  for (char& c : upper) c = char(std::toupper(uint8_t(c)));
  Fill(entry->UseableWinterMaterials.Edit(), {upper, "snow"});
  EXPECT_EQ(Line("BoolToStr(GameObjectIsSeasonMaterialSame(" + H(farm) + "))"), "True") << "in any case";

  // Without an enabled entry for the object's variant, or without a
  // material shown, every answer is 0 or False.
  entry->Enabled = false;
  EXPECT_EQ(Answers(), "000000 FalseFalseFalseFalseFalse False");
  entry->Enabled = true;
  farm->Properties()->MaterialProperty()->Enabled = false;
  EXPECT_EQ(Answers(), "000000 FalseFalseFalseFalseFalse False");
}

// ---------------------------------------------------------------------------
// Castle walls

class SampleWalls : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    walls = dynamic_cast<TXWallConstructor*>(&project->WallConstructor());
    ASSERT_NE(walls, nullptr);
    // A wall piece of the keep on a walkway of two rows or more, and the
    // object that shows it.
    for (int32_t c = 0; c < walls->Castles.Count() && !piece; ++c)
      for (int32_t b = 0; b < walls->Castles.GetCastle(c)->MainWallBlocks().Count() && !piece; ++b) {
        TXMainWallBlockItem* block = walls->Castles.GetCastle(c)->GetBlock(b);
        if (block->BlockType != TXBlockType::btWall || !walls->GetBlockGameObject(block)) continue;
        TXCastleWall* run = walls->GetCastleWall(block);
        if (run && run->GetRowCount() >= 2) piece = block, wall = run;
      }
    ASSERT_NE(piece, nullptr);
    pieceObject = walls->GetBlockGameObject(piece);
  }
  TXWallConstructor* walls = nullptr;
  TXMainWallBlockItem* piece = nullptr;
  TXGameObject* pieceObject = nullptr;
  TXCastleWall* wall = nullptr;
};

TEST_F(SampleWalls, AWallPieceAnswersItsWalkwayAndAUnitItsCells) {
  // Units stand on cells as their track points put them there: both sides
  // know, so a unit freed first leaves its cell.
  for (auto [unit, cell] : {std::pair{archer, wall->GetCell(0, 0)}, std::pair{ranger, wall->GetCell(1, 1)}}) {
    auto* standing = dynamic_cast<TXMovingTrackPoint*>(unit->TrackPoint());
    ASSERT_NE(standing, nullptr);
    standing->ActiveWallCell = cell;
    cell->SetGameObject(unit);
  }
  const std::string p = H(pieceObject), a = H(archer);
  EXPECT_EQ(Line("IntToStr(GetWallCollidedCount(" + p + ")) + ' ' + IntToStr(GetWallMaxCollidedCount(" + p +
                 ")) + ' ' + IntToStr(GetGameObjectWallHandleByHandle(" + p + "))"),
            "2 " + std::to_string(wall->GetRowCount() * wall->GetColumnCount()) + " " +
                std::to_string(wall->ScriptId.Handle()));
  EXPECT_EQ(Line("IntToStr(GetWallCollidedCount(" + a + ")) + IntToStr(GetWallMaxCollidedCount(" + a +
                 ")) + IntToStr(GetGameObjectWallHandleByHandle(" + a + "))"),
            "000")
      << "the archer's custom name names no block";

  auto* track = dynamic_cast<TXMovingTrackPoint*>(archer->TrackPoint());
  ASSERT_NE(track, nullptr);
  track->ActiveWallCell = wall->GetCell(0, 0);
  track->WantWallCell = wall->GetCell(1, 0);
  const std::string cells = "IntToStr(GetGameObjectWantWallCellHandleByHandle(" + a +
                            ")) + ' ' + IntToStr(GetGameObjectWantWallHandleByHandle(" + a +
                            ")) + ' ' + IntToStr(GetGameObjectActiveWallCellHandleByHandle(" + a + "))";
  EXPECT_EQ(Line(cells), std::to_string(wall->GetCell(1, 0)->ScriptId.Handle()) + " " +
                             std::to_string(wall->ScriptId.Handle()) + " " +
                             std::to_string(wall->GetCell(0, 0)->ScriptId.Handle()));
  Lines("GameObjectDeleteWantWallCellByHandle(" + a + ");");
  EXPECT_EQ(Line(cells), "0 0 " + std::to_string(wall->GetCell(0, 0)->ScriptId.Handle())) << "the occupied cell stays";
  EXPECT_EQ(wall->GetCell(0, 0)->GameObject(), archer);
  EXPECT_EQ(scriptapi::ByHandle<TXCastleWallCell>(wall->GetCell(1, 0)->ScriptId.Handle()), wall->GetCell(1, 0));
}

// ---------------------------------------------------------------------------
// Decals

class SampleDecals : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    manager = &project->Map().DecalManager();
    rune = manager->AddDecalFromTemplate("Rune");
    yard = manager->AddDecalFromTemplate("farmyard");
    ASSERT_TRUE(rune && yard);
    runeHandle = rune->ScriptId.Handle();
    yardHandle = yard->ScriptId.Handle();
  }
  int32_t DecalOf(TXGameObject* o) {
    return std::stoi(Line("IntToStr(GetGameObjectDecalHandleByHandle(" + H(o) + "))"));
  }
  bool Alive(int32_t handle) { return scriptapi::CheckDecalHandle(handle) != nullptr; }

  TXDecalManager* manager = nullptr;
  TXDecal *rune = nullptr, *yard = nullptr;
  int32_t runeHandle = 0, yardHandle = 0;
};

TEST_F(SampleDecals, ADecalHasOneObjectAndGoesThroughItsManager) {
  for (TXGameObject* o : {archer, ranger}) {
    o->ReleaseDecal();
    ASSERT_EQ(DecalOf(o), 0);
  }
  const int32_t count = manager->Count();
  const std::string a = H(archer), r = H(ranger);

  Lines("SetGameObjectDecalHandleByHandle(" + a + ", " + std::to_string(runeHandle) + ");");
  EXPECT_EQ(DecalOf(archer), runeHandle);
  EXPECT_EQ(rune->Tag, archer);
  const TVector4f at = archer->AbsolutePosition();
  EXPECT_EQ(rune->Position().X(), at.x);
  EXPECT_EQ(rune->Position().Z(), at.z) << "placed under the archer";

  // Handed on: the archer lets it go, nothing is freed.
  Lines("SetGameObjectDecalHandleByHandle(" + r + ", " + std::to_string(runeHandle) +
        ");"
        "SetGameObjectDecalHandleByHandle(" +
        r + ", " + std::to_string(runeHandle) + ");");
  EXPECT_EQ(DecalOf(archer), 0);
  EXPECT_EQ(DecalOf(ranger), runeHandle);
  EXPECT_EQ(manager->Count(), count);
  EXPECT_TRUE(Alive(runeHandle));

  // Another decal replaces it: the rune is freed through the manager.
  Lines("SetGameObjectDecalHandleByHandle(" + r + ", " + std::to_string(yardHandle) + ");");
  EXPECT_FALSE(Alive(runeHandle));
  EXPECT_EQ(manager->Count(), count - 1);
  EXPECT_EQ(DecalOf(ranger), yardHandle);

  // Detached: still listed and in the world, nobody's.
  Lines("GameObjectDeattachDecalByHandle(" + r + ");");
  EXPECT_EQ(DecalOf(ranger), 0);
  EXPECT_TRUE(Alive(yardHandle));
  EXPECT_EQ(yard->Tag, nullptr);
  EXPECT_EQ(manager->IndexOfDecal(yard) >= 0, true);
  EXPECT_NE(yard->Parent(), nullptr);

  // Decal 0, or a handle of no decal, frees the current one and leaves none.
  Lines("SetGameObjectDecalHandleByHandle(" + a + ", " + std::to_string(yardHandle) +
        ");"
        "SetGameObjectDecalHandleByHandle(" +
        a + ", 0);");
  EXPECT_EQ(DecalOf(archer), 0);
  EXPECT_FALSE(Alive(yardHandle));
  EXPECT_EQ(manager->Count(), count - 2);

  TXDecal* third = manager->AddDecalFromTemplate("Rune");
  const int32_t thirdHandle = third->ScriptId.Handle();
  Lines("SetGameObjectDecalHandleByHandle(" + a + ", " + std::to_string(thirdHandle) +
        ");"
        "SetGameObjectDecalHandleByHandle(" +
        a + ", " + r + ");");
  EXPECT_FALSE(Alive(thirdHandle));
  EXPECT_EQ(DecalOf(archer), 0);

  // Destroyed through the manager.
  TXDecal* fourth = manager->AddDecalFromTemplate("Rune");
  const int32_t fourthHandle = fourth->ScriptId.Handle();
  Lines("SetGameObjectDecalHandleByHandle(" + a + ", " + std::to_string(fourthHandle) +
        "); GameObjectDestroyDecalByHandle(" + a + ");");
  EXPECT_FALSE(Alive(fourthHandle));
  EXPECT_EQ(DecalOf(archer), 0);
  EXPECT_EQ(manager->Count(), count - 2);
}

// The manager may go first (a map closed): the objects keep no link to the
// decals it frees.
TEST_F(SampleDecals, DecalsTheManagerFreesLeaveTheirObjects) {
  Lines("SetGameObjectDecalHandleByHandle(" + H(archer) + ", " + std::to_string(runeHandle) + ");");
  ASSERT_EQ(archer->Decal(), static_cast<IXGameObjectDecal*>(rune));
  manager->ClearDecals();
  EXPECT_EQ(archer->Decal(), nullptr);
  EXPECT_EQ(DecalOf(archer), 0);
}

// The farm's class names the "farmyard" decal: the map's decal manager made
// it under the farm when the sample map was built. The farm's record keeps
// it (the map's decal section leaves it out), it follows the farm and goes
// with it, through the manager.
TEST_F(SampleDecals, AClassDecalLiesUnderItsObjectFollowsItAndGoesWithIt) {
  auto under = [](const TXDecal& decal, TXGameObject& object) {
    const TVector4f at = object.AbsolutePosition();
    EXPECT_FLOAT_EQ(decal.Position().X(), at.x);
    EXPECT_FLOAT_EQ(decal.Position().Z(), at.z);
  };
  auto check = [&](TXGameObject* object) -> TXDecal* {
    auto* decal = dynamic_cast<TXDecal*>(object->Decal());
    EXPECT_NE(decal, nullptr);
    if (!decal) return nullptr;
    EXPECT_GE(manager->IndexOfDecal(decal), 0) << "the manager lists it";
    EXPECT_EQ(decal->Tag, object);
    EXPECT_EQ(decal->AttachedObject(), object);
    EXPECT_FLOAT_EQ(decal->Width(), 2.4f) << "the template's";
    EXPECT_EQ(decal->Material().LibMaterialName(), "Dirt");
    EXPECT_EQ(DecalOf(object), decal->ScriptId.Handle());
    under(*decal, *object);
    return decal;
  };
  EXPECT_EQ(archer->Decal(), nullptr) << "the archer's class names none";
  TXDecal* yardOfFarm = check(farm);
  ASSERT_NE(yardOfFarm, nullptr);
  const TVec3f p = farm->Position().GetAsAffine();
  farm->SetPosition({p.x + 3, p.y, p.z - 2, 1});
  under(*yardOfFarm, *farm);

  // Saved and read back: the farm's record brings its decal again, and only
  // that one.
  const int32_t count = manager->Count();
  TMemoryStream map;
  project->SaveGameMapToStream(&map);
  map.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&map, "", false));
  aldric = project->Players().FindPlayerByName("Aldric");
  ASSERT_NE(aldric, nullptr);
  farm = Find(aldric, "Farm");
  ASSERT_NE(farm, nullptr);
  EXPECT_EQ(manager->Count(), count);
  yardOfFarm = check(farm);
  ASSERT_NE(yardOfFarm, nullptr);
  EXPECT_NEAR(yardOfFarm->Position().X(), p.x + 3, 1e-4f) << "where the farm was moved to";

  const int32_t handle = yardOfFarm->ScriptId.Handle();
  delete farm;
  farm = nullptr;
  EXPECT_FALSE(Alive(handle));
  EXPECT_EQ(manager->Count(), count - 1);
}

}  // namespace
}  // namespace engine
