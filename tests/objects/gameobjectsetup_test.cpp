// Setup from a class definition: which slots SetProperties applies, the
// custom name, the draws of the setup generator (the same key gives the
// same object; Option 2 children still draw; random meshes and turn
// angles), child objects with their overrides, and classes whose children
// name each other.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gameobject_fixture.h"
#include "objects/actors/lodproxyactor.h"

namespace engine {
namespace {

using namespace engine::test;
using enum TXChildPropertyMode;

// Two players instead of one, so that tests can tell the players' indices apart and move an object
// from one to the other.
class GameObjectSetup : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    site = std::make_unique<FixtureSite>();
    // The order matters: Red has index 1, which appears in the custom name and as the player id
    // below.
    site->players = {&blue, &red};
  }
  void TearDown() override {
    site.reset();
    ScriptFolderTest::TearDown();
  }
  // Everything a setup chose, as text.
  static std::string Choices(const TXGameObject& object) {
    // Numbers are printed with six decimals, so two setups count as equal to that accuracy. Of the
    // children only class and material are included, in the order they were made.
    std::string text = std::to_string(object.GetActorIndex()) + "/" + object.GetMaterialName() + "/" +
                       std::to_string(object.Scale().X()) + "/" + std::to_string(object.TurnAngle()) + "/" +
                       std::to_string(object.Up().X()) + ":";
    for (int32_t i = 0; i < object.GetChildObjectCount(); ++i)
      text += object.GetChildObject(i)->GetBaseName() + "," + object.GetChildObject(i)->GetMaterialName() + ";";
    return text;
  }

  FixturePlayer blue{"Blue"}, red{"Red"};
  std::unique_ptr<FixtureSite> site;
};

// SetProperties alone does only part of a setup. The slots that draw random numbers or make decals
// and children wait for the rest, so each of them is enabled here with a value that would be
// visible had it been applied.
TEST_F(GameObjectSetup, SetPropertiesLeavesTheSevenSetupSlotsAndNamesTheObject) {
  TXProperties& knight = site->AddClass("Men", "Knight");
  FixtureSite::UseTower(knight);
  knight.ActorProperty()->RandomMeshName = true;
  knight.ScaleProperty()->Enabled = true;
  knight.ScaleProperty()->DefaultScaleFactor = 3;
  knight.DirectionUpProperty()->Enabled = true;
  knight.DirectionUpProperty()->RandomTurnAngle = true;
  knight.DispersitionProperty()->Enabled = true;
  knight.DispersitionProperty()->MaxDispersition = 20;
  knight.DecalProperty()->Enabled = true;
  knight.DecalProperty()->DefaultDecalName = "Rune";
  FixtureSite::AddChild(knight, "Men", "Knight", achildAdditional);
  knight.DebugProperty()->Enabled = true;
  knight.DebugProperty()->DebugShowAxes = true;
  knight.MoveProperty()->Enabled = true;
  knight.MoveProperty()->MoveStep = 0.25f;
  site->partition = true;
  site->uniqIdCounter = 41;

  // Made directly and not through MakeObject, so that nothing but SetProperties has run when the
  // checks begin.
  TXGameObject object;
  object.SetPlayer(&red);
  object.SetIsWorldObject(true);
  // The generator's key changes with each draw, so finding the same key afterwards proves that
  // none was made.
  SetupRandomGenerator().SetKey(1234);
  object.SetProperties(&knight);
  EXPECT_EQ(SetupRandomGenerator().GetKey(), 1234u) << "nothing drew a random number";
  EXPECT_EQ(object.GetLODActor(), nullptr);
  EXPECT_EQ(object.Scale().X(), 1);
  EXPECT_EQ(object.TurnAngle(), 0);
  EXPECT_EQ(object.GetChildObjectCount(), 0);
  EXPECT_EQ(object.Decal(), nullptr);
  // The fifteen others were applied.
  EXPECT_TRUE(object.ShowAxes());
  ASSERT_TRUE(object.HasOwnTrackPoint());
  EXPECT_EQ(object.TrackPoint()->MoveStep, 0.25f);
  // Red is player 1; the partition's counter stands at 41.
  EXPECT_EQ(object.GetCustomName(), "Knight1.41");
  EXPECT_EQ(object.Properties()->MainProperty()->PlayerName, "Red");
  EXPECT_EQ(object.Properties()->MainProperty()->PlayerID, 1);
  EXPECT_EQ(knight.MainProperty()->CustomName, "") << "the class keeps its own";
}

// The player must be set before the setup. Without one the call returns with the object unchanged:
// it has no properties and has not moved to the given position.
TEST_F(GameObjectSetup, WithoutAPlayerNothingHappens) {
  TXProperties& knight = site->AddClass("Men", "Knight");
  FixtureSite::UseTower(knight);
  TXGameObject object;
  object.SetupFromProperties(&knight, {1, 2, 3});
  EXPECT_EQ(object.Properties(), nullptr);
  EXPECT_EQ(object.Position().X(), 0);
}

// Every random choice that a class offers here is turned on, because one draw that did not come
// from the setup generator would make the two objects differ.
TEST_F(GameObjectSetup, TheSameKeyGivesTheSameObject) {
  TXProperties& tree = site->AddClass("Men", "Tree");
  FixtureSite::UseTower(tree);
  tree.ActorProperty()->RandomMeshName = true;
  for (int i = 0; i < 3; ++i) tree.ActorProperty()->SetUseableMesh(i, true);
  tree.MaterialProperty()->Enabled = true;
  tree.MaterialProperty()->SetMeshMaterialsCount(3);
  for (int i = 0; i < 3; ++i) {
    TXMeshMaterialProperty* m = tree.MaterialProperty()->GetMeshMaterial(i);
    m->RandomMaterialName = true;
    for (const char* name : {"Stone", "Wood", "Snow"}) m->UseableMaterials.Edit().Add(name);
  }
  tree.ScaleProperty()->Enabled = true;
  tree.ScaleProperty()->RandomScale = true;
  tree.ScaleProperty()->MinScaleFactor = 0.5f;
  tree.ScaleProperty()->MaxScaleFactor = 2;
  tree.DirectionUpProperty()->Enabled = true;
  tree.DirectionUpProperty()->RandomTurnAngle = true;
  tree.DispersitionProperty()->Enabled = true;
  tree.DispersitionProperty()->RandomDispersition = true;
  tree.DispersitionProperty()->MaxDispersition = 30;
  TXProperties& leaf = site->AddClass("Men", "Leaf");
  FixtureSite::UseTower(leaf);
  leaf.MaterialProperty()->Enabled = true;
  leaf.MaterialProperty()->SetMeshMaterialsCount(3);
  // Additional children are themselves left to chance, so the number of children varies with the
  // key as well as their materials.
  for (int i = 0; i < 4; ++i) {
    TXChildProperty& child = FixtureSite::AddChild(tree, "Men", "Leaf", achildAdditional);
    child.RandomMaterialName = true;
    child.DefaultMeshName = "m1";
    for (const char* name : {"Stone", "Wood", "Snow"}) child.Materials.Add(name);
  }

  std::set<std::string> seen;
  // The last key is above the signed 32-bit range, so a key squeezed through a signed number would
  // be noticed if it changed the outcome.
  for (uint32_t key : {1u, 2u, 99u, 12345u, 4000000000u}) {
    SetupRandomGenerator().SetKey(key);
    auto first = MakeObject(*site, red, "Men", "Tree");
    // The first setup has moved the generator on, so the key must be set again before the second.
    SetupRandomGenerator().SetKey(key);
    auto second = MakeObject(*site, red, "Men", "Tree");
    EXPECT_EQ(Choices(*first), Choices(*second)) << key;
    seen.insert(Choices(*first));
  }
  // Without this check a setup that ignored the key and always chose the same would pass as well.
  EXPECT_GT(seen.size(), 1u) << "different keys choose differently";
}

TEST_F(GameObjectSetup, AnOptionTwoChildDrawsLikeAnOptionOneChild) {
  // (first, middle, last) options; the last child's presence must depend
  // only on the key, not on whether the middle one may be made.
  TXProperties& withTwo = site->AddClass("Men", "WithTwo");
  TXProperties& withOne = site->AddClass("Men", "WithOne");
  site->AddClass("Men", "A");
  site->AddClass("Men", "B");
  site->AddClass("Men", "C");
  // The two classes differ only in the middle child's option. Since both are set up with the same
  // key, any difference in the last child comes from there.
  for (auto [definition, middle] : {std::pair{&withTwo, achildDisabled}, std::pair{&withOne, achildAdditional}}) {
    FixtureSite::AddChild(*definition, "Men", "A", achildAdditional);
    FixtureSite::AddChild(*definition, "Men", "B", middle);
    FixtureSite::AddChild(*definition, "Men", "C", achildAdditional);
  }
  int lastMade = 0;
  for (uint32_t key = 1; key <= 40; ++key) {
    auto names = [&](const char* base) {
      SetupRandomGenerator().SetKey(key);
      auto object = MakeObject(*site, red, "Men", base);
      std::string text;
      for (int32_t i = 0; i < object->GetChildObjectCount(); ++i) text += object->GetChildObject(i)->GetBaseName();
      return text;
    };
    const std::string two = names("WithTwo"), one = names("WithOne");
    EXPECT_EQ(two.find('B'), std::string::npos) << key;
    // If the disabled child drew nothing, C would receive the number that B receives in the other
    // class, and for some key it would be present in one object and absent in the other.
    EXPECT_EQ(two.find('C') != std::string::npos, one.find('C') != std::string::npos) << key;
    lastMade += one.find('C') != std::string::npos;
  }
  // C must be made for some keys and left out for others. If it were present always or never, the
  // comparison above would prove nothing.
  EXPECT_GT(lastMade, 5);
  EXPECT_LT(lastMade, 35);
}

TEST_F(GameObjectSetup, RandomMeshesAndTurnAnglesKeepToTheirChoices) {
  TXProperties& hut = site->AddClass("Men", "Hut");
  FixtureSite::UseTower(hut);
  hut.ActorProperty()->RandomMeshName = true;
  hut.ActorProperty()->SetUseableMesh(0, false);
  hut.ActorProperty()->SetUseableMesh(1, true);
  hut.ActorProperty()->SetUseableMesh(2, true);
  hut.DirectionUpProperty()->Enabled = true;
  hut.DirectionUpProperty()->RandomTurnAngle = true;
  // Random angles are limited to multiples of this step, so 90 leaves four directions.
  hut.DirectionUpProperty()->DeltaTurnAngle = 90;
  std::set<int32_t> meshes, turns;
  for (uint32_t key = 1; key <= 60; ++key) {
    SetupRandomGenerator().SetKey(key * 7919u);
    auto object = MakeObject(*site, red, "Men", "Hut");
    meshes.insert(object->GetActorIndex());
    int32_t turn = int32_t(std::lround(object->TurnAngle()));
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // remainder: -90 becomes 270, and 360 becomes 0.
    turns.insert(((turn % 360) + 360) % 360);
  }
  // Equality of the sets demands two things: the excluded mesh 0 never appears, and each permitted
  // mesh comes up at least once in the sixty setups.
  EXPECT_EQ(meshes, (std::set<int32_t>{1, 2}));
  EXPECT_EQ(turns, (std::set<int32_t>{0, 90, 180, 270}));
}

TEST_F(GameObjectSetup, ChildrenTakeTheirMeshMaterialAndStartState) {
  TXProperties& wall = site->AddClass("Men", "Wall");
  FixtureSite::UseTower(wall);
  TXProperties& flag = site->AddClass("Men", "Flag");
  FixtureSite::UseTower(flag);
  flag.MaterialProperty()->Enabled = true;
  flag.MaterialProperty()->SetMeshMaterialsCount(3);
  // The class has a material of its own for mesh 2, so Snow on the child shows that the parent's
  // entry overrides it.
  flag.MaterialProperty()->GetMeshMaterial(2)->DefaultMaterialName = "Stone";
  TXChildProperty& child = FixtureSite::AddChild(wall, "Men", "Flag", achildRequered);
  child.DefaultMeshName = "m2";
  child.DefaultMaterialName = "Snow";
  FixtureSite::AddChild(wall, "Men", "Nobody", achildRequered);  // an unknown class: skipped
  FixtureSite::AddChild(wall, "Elves", "Flag", achildRequered);  // an unknown race: skipped

  auto object = MakeObject(*site, red, "Men", "Wall", {4, 0, 5});
  // Of the three entries only the Flag of Men can be made. The other two are passed over without
  // stopping the setup.
  ASSERT_EQ(object->GetChildObjectCount(), 1);
  TXGameObject* made = object->GetChildObject(0);
  EXPECT_FALSE(made->IsWorldObject());
  EXPECT_EQ(made->GetGamePlayer(), &red);
  EXPECT_EQ(made->GetActorIndex(), 2);
  EXPECT_EQ(made->GetMaterialName(), "Snow");
  EXPECT_EQ(flag.MaterialProperty()->GetMeshMaterial(2)->DefaultMaterialName, "Stone") << "the class is not touched";
  EXPECT_EQ(object->Position().X(), 4);
  // A child's position is relative to its parent, so it stays at zero although the parent was
  // placed at 4, 0, 5.
  EXPECT_EQ(made->Position().X(), 0);

  // Another setup replaces the children.
  object->SetupFromProperties(object->Properties(), {4, 0, 5});
  EXPECT_EQ(object->GetChildObjectCount(), 1);
  EXPECT_NE(object->CreateChildObject("Flag", "Men"), nullptr);
  // An unknown race or class gives null and adds nothing, so the count below grows only by the one
  // Flag that was made.
  EXPECT_EQ(object->CreateChildObject("Flag", "Orcs"), nullptr);
  EXPECT_EQ(object->AddNewChild("Ghost", "Men"), nullptr);
  EXPECT_EQ(object->GetChildObjectCount(), 2);
}

// Egg asks for a Hen and Hen for an Egg, which would never end without a limit. The top Egg is
// level 0 and odd levels are Hens, so level 16 is an Egg and the child refused after it is a Hen,
// the name expected in the log.
TEST_F(GameObjectSetup, ClassesWhoseChildrenNameEachOtherStopAtSixteenLevels) {
  TXProperties& egg = site->AddClass("Men", "Egg");
  TXProperties& hen = site->AddClass("Men", "Hen");
  FixtureSite::AddChild(egg, "Men", "Hen", achildRequered);
  FixtureSite::AddChild(hen, "Men", "Egg", achildRequered);
  auto object = MakeObject(*site, red, "Men", "Egg");
  int32_t depth = 0;
  for (TXGameObject* o = object.get(); o->GetChildObjectCount() > 0; o = o->GetChildObject(0)) ++depth;
  EXPECT_EQ(depth, MaxChildObjectDepth);
  EXPECT_NE(LogText().find("Hen"), std::string::npos) << LogText();
}

TEST_F(GameObjectSetup, MainFromAnotherPropertyMovesTheObjectToThatPlayer) {
  TXProperties& knight = site->AddClass("Men", "Knight");
  auto object = MakeObject(*site, red, "Men", "Knight");
  TXMainProperty other(nullptr);
  other.Enabled = true;
  other.BaseName = "Hero";
  other.CustomName = "Arthur";
  // Written in lower case on purpose: the player is called Blue, so the lookup has to ignore case.
  other.PlayerName = "blue";
  other.RaceName = "Men";
  other.StaticObject = true;
  object->ApplyProperty(&other);
  EXPECT_EQ(object->GetCustomName(), "Arthur");
  EXPECT_EQ(object->GetBaseName(), "Hero");
  EXPECT_EQ(object->GetGamePlayer(), &blue);
  // Not all of the other property is taken over: names and player are, but the object keeps its
  // own StaticObject.
  EXPECT_FALSE(object->Properties()->MainProperty()->StaticObject);
  EXPECT_EQ(knight.MainProperty()->BaseName, "Knight");
}

// Each object must behave as if it had its own copy of the class's trees. The saved bytes serve as
// the measure, since they also reveal changes that no single lookup would find.
TEST_F(GameObjectSetup, ObjectsOfOneClassReadTheClassTreesAndChangeOnlyTheirOwn) {
  TXProperties& knight = site->AddClass("Men", "Knight");
  TXPFXProperty& classPfx = *knight.PFXProperty();
  classPfx.Enabled = true;
  classPfx.BehaviourClass = "TXNoSuchBehaviour";  // nothing made from it
  classPfx.EditBehaviourStruct().WriteString("Speed", "2");
  classPfx.ForceBehaviours().WriteString("Spin.Turn", "3");
  auto first = MakeObject(*site, red, "Men", "Knight");
  auto second = MakeObject(*site, red, "Men", "Knight");
  auto Pfx = [](const TXGameObject& object) -> TXPFXProperty& { return *object.Properties()->PFXProperty(); };
  auto Saved = [](const TXPFXProperty& pfx) {
    TMemoryStream stream;
    pfx.WriteToStream(&stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  };
  // Taken before any object changes something. It is the reference for the class, the second
  // object and a newly made one, up to the point where the class itself is changed.
  const std::string classBytes = Saved(classPfx);
  for (const TXGameObject* object : {first.get(), second.get()}) {
    ASSERT_TRUE(object->Properties()->OwnsProperty(TXPropertySlot::psPFX));
    EXPECT_EQ(Pfx(*object).BehaviourStruct().ReadString("Speed", ""), "2");
    EXPECT_EQ(Pfx(*object).Behaviours()->ReadString("Spin.Turn", ""), "3");
    EXPECT_EQ(Saved(Pfx(*object)), classBytes);
  }

  // One object's change stays its own; the class and the other object
  // read and save what they did.
  Pfx(*first).ForceBehaviours().WriteString("Spin.Turn", "9");
  Pfx(*first).EditBehaviourStruct().WriteString("Speed", "8");
  EXPECT_EQ(Pfx(*first).Behaviours()->ReadString("Spin.Turn", ""), "9");
  EXPECT_EQ(Pfx(*first).BehaviourStruct().ReadString("Speed", ""), "8");
  EXPECT_EQ(Saved(classPfx), classBytes);
  EXPECT_EQ(Saved(Pfx(*second)), classBytes);
  EXPECT_EQ(Saved(Pfx(*MakeObject(*site, red, "Men", "Knight"))), classBytes);

  // And a change of the class reaches only the objects made after it.
  classPfx.ForceBehaviours().WriteString("Spin.Turn", "4");
  EXPECT_EQ(Pfx(*second).Behaviours()->ReadString("Spin.Turn", ""), "3");
  EXPECT_EQ(Pfx(*MakeObject(*site, red, "Men", "Knight")).Behaviours()->ReadString("Spin.Turn", ""), "4");
}

}  // namespace
}  // namespace engine
