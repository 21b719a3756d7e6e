// Helpers of the behaviour tests: tree documents from text and back, the
// record of a collection, and a project of the sample game (its races and
// decal templates) over a flat 16 x 16 map, with a player whose game
// objects carry the behaviours, and a frame clock the test turns by hand.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "behaviours/behaviourclasses.h"
#include "content/materialinterface.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "objects/gameobject.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/behaviours.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "tests/project/project_fixture.h"

namespace engine::test {

// A tree document whose first section is parsed from text.
struct TTreeDoc {
  TKRTParserEx doc;
  explicit TTreeDoc(const std::string& text = "section.begin\nsection.end\n") {
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), int64_t(text.size()));
    stream.SetPosition(0);
    EXPECT_TRUE(doc.LoadFromStream(&stream)) << text;
  }
  TKRTParserStruct* Root() const { return doc.GetSection(0); }
};

// The text form of what a behaviour saves to a tree node.
inline std::string TreeText(const TKRTBaseBehaviour& behaviour) {
  TKRTParserEx doc;
  TKRTParserStruct* root = doc.AddSection();
  EXPECT_TRUE(behaviour.SaveToParserStruct(root));
  TMemoryStream stream;
  doc.SaveToStream(&stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// The behaviour's item record as the collection stores it.
inline std::string ItemRecord(const TKRTBaseBehaviour& behaviour) {
  TMemoryStream stream;
  TBinaryWriter writer(stream);
  behaviour.SaveItemData(writer);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// A project of the sample game folder's data over a flat map of 16 x 16
// cells, with the sample races and decal templates and one player.
class BehaviourProjectTest : public ProjectTest {
 public:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((std::string(ENGINE_SOURCE_DIR) + "/samples").c_str()), 0);
    ProjectTest::SetUp();
    RegisterBehaviourTableClasses();
    classes.Add("TXTerrain", &TXTerrain::NewObject);
    classes.Add("TXSpacePartition", &TXSpacePartition::NewObject);
    AddSceneClasses();
    project = Make();
    auto* terrain = dynamic_cast<TXTerrain*>(project->Terrain());
    ASSERT_NE(terrain, nullptr);
    terrain->SetSize(16, 16);
    space = project->SpacePartition();
    ASSERT_NE(space, nullptr);
    space->SetGeometry(64, 64, 2, 2);
    project->Map().NewMap(16, 16, 0);
    project->Resource().Races().LoadFromFile("data\\races\\races.txt");
    ASSERT_NE(project->Resource().Races().FindRace("Men"), nullptr);
    TXDecalCollection& templates = project->Resource().DecalCollection();
    templates.MaterialLibraryInterface().LoadFromFile("data\\decals\\decalmaterials.txt");
    templates.LoadFromFile("data\\decals\\decals.txt");
    ASSERT_NE(templates.FindTemplateDecal("Rune"), nullptr);
    player = project->Players().AddPlayer();
    player->PlayerName = "Men";
  }
  void TearDown() override {
    project.reset();
    ProjectTest::TearDown();
    EXPECT_EQ(chdir(cwd_), 0);
  }

  // Further classes the render tree should make (before the project is).
  virtual void AddSceneClasses() {}

  // A knight of the player at (x, z), named.
  TXGameObject* Knight(float x, float z, const std::string& name = "") {
    TXGameObject* object = player->CreateGameObject("Men", "Knight", {x, 0, z});
    EXPECT_NE(object, nullptr);
    if (object && !name.empty()) object->SetCustomName(name);
    return object;
  }
  // The object's record carries its behaviours.
  static void StoreBehaviours(TXGameObject& object) {
    TXPFXProperty* pfx = object.Properties()->PFXProperty();
    pfx->Enabled = true;
    pfx->BehavioursStored = true;
  }
  TXDecalManager& Decals() const { return project->Map().DecalManager(); }
  // One frame of the project's clock, dt seconds after the last.
  void Frame(double dt) { Tick(*project, now += dt); }

  SceneClasses classes;
  std::unique_ptr<TXProject> project;
  TXSpacePartition* space = nullptr;
  TXPlayer* player = nullptr;
  double now = 0;

 private:
  char cwd_[PATH_MAX] = {};
};

}  // namespace engine::test
