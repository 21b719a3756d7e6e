// Scripts build object trees: library actors by name, index and renaming,
// children found by index and names, new children and auto children,
// parents and roots; on the sample game's start map (sample_objects.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sample_objects.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "project/project.h"
#include "render/shaderlod.h"
#include "scene/tree/behaviours.h"
#include "script/statemachine.h"
#include "scriptapi/frame/arrays.h"
#include "scriptapi/frame/owners.h"

using namespace engine;
using engine::test::SampleObjects;

namespace {

class TreeRows : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    standard = Find(aldric, "Standard");
    ASSERT_NE(standard, nullptr);
  }
  std::string Int(const std::string& expression) { return Line("IntToStr(" + expression + ")"); }
  std::string Bool(const std::string& expression) { return Line("BoolToStr(" + expression + ")"); }
  void Run(const std::string& call) { Lines(call + ";"); }
  TXGameObject* Object(const std::string& handle) { return CheckScriptHandle<TXGameObject>(std::stoi(handle)); }

  TXGameObject* standard = nullptr;
};

TEST_F(TreeRows, LibraryActorsByNameIndexAndRenaming) {
  const std::string h = H(standard);
  EXPECT_EQ(Line("GetGameObjectLODActorNameByHandle(" + h + ")"), "men_flag");
  // The proxy's own state goes along to the new actor.
  TXLODProxyActor& proxy = *standard->ProxyActor();
  proxy.MaterialIndex = 1;
  proxy.SetCurrentFrame(1);
  proxy.CurrentFrameDelta = 0.5f;
  proxy.AnimationMode = TActorAnimationMode::aamBounceForward;
  proxy.SetBlendState(1, 0, 1);
  Run("SetGameObjectLODActorNameByHandle(" + h + ", 'MEN_BANNER')");
  EXPECT_EQ(standard->GetLODActor()->LibActorName, "men_banner");
  EXPECT_EQ(proxy.MaterialIndex, 1);
  EXPECT_EQ(proxy.CurrentFrame(), 1);
  EXPECT_FLOAT_EQ(proxy.CurrentFrameDelta, 0.5f);
  EXPECT_EQ(proxy.AnimationMode, TActorAnimationMode::aamBounceForward);
  EXPECT_EQ(proxy.CurrentFrameBlend(), -1) << "the blend ends";
  Run("SetGameObjectLODActorNameByHandle(" + h + ", 'men_dragon')");
  EXPECT_EQ(standard->GetLODActor()->LibActorName, "men_banner") << "unknown names change nothing";
  Run("SetGameObjectLODActorIndexByHandle(" + h + ", 0)");
  EXPECT_EQ(Line("GetGameObjectLODActorNameByHandle(" + h + ")"), "men_flag") << "the library's first entry";
  Run("SetGameObjectLODActorIndexByHandle(" + h + ", 999)");
  EXPECT_EQ(Line("GetGameObjectLODActorNameByHandle(" + h + ")"), "men_flag");

  const std::string no = Bool("False"), yes = Bool("True");
  EXPECT_EQ(Bool("GetGameObjectLODActorNameExistsByHandle(" + h + ", 'FLAG')"), yes);
  EXPECT_EQ(Bool("GetGameObjectLODActorNameExistsByHandle(" + h + ", '')"), no);
  EXPECT_EQ(Bool("GetGameObjectLODActorNameExistsByHandle(" + h + ", 'banner')"), no);

  // Renaming down the tree: a child of the standard shows the flag too.
  const std::string child = Int("GameObjectAddNewChild(" + h + ", 'Men', 'Flag')");
  ASSERT_NE(child, "0");
  ASSERT_EQ(Object(child)->GetLODActor()->LibActorName, "men_flag");
  Run("ReloadGameObjectLodActorByHandle(" + h + ", '', 'x')");
  Run("ReloadGameObjectLodActorByHandle(" + h + ", 'knight', 'banner')");
  EXPECT_EQ(standard->GetLODActor()->LibActorName, "men_flag");
  EXPECT_EQ(Object(child)->GetLODActor()->LibActorName, "men_flag");
  Run("ReloadGameObjectLodActorByHandle(" + h + ", '_FLAG', '_banner')");
  EXPECT_EQ(standard->GetLODActor()->LibActorName, "men_banner");
  EXPECT_EQ(Object(child)->GetLODActor()->LibActorName, "men_banner");
  // A parent whose name lacks the text: its children are not visited.
  Run("ReloadGameObjectLodActorByHandle(" + child + ", 'banner', 'flag')");
  EXPECT_EQ(Object(child)->GetLODActor()->LibActorName, "men_flag");
  Run("ReloadGameObjectLodActorByHandle(" + h + ", 'flag', 'banner')");
  EXPECT_EQ(Object(child)->GetLODActor()->LibActorName, "men_flag");
}

TEST_F(TreeRows, ChildrenByIndexAndNamesAndNewChildren) {
  const std::string s = H(standard), f = H(farm);
  EXPECT_EQ(Int("GetGameObjectCountChildByHandle(" + s + ")"), "0") << "only the proxy";
  EXPECT_EQ(Int("GetGameObjectGOHandleChildByHandle(" + s + ", 0)"), "0");

  ASSERT_GE(farm->GetChildObjectCount(), 1);
  TXGameObject* flag = farm->GetChildObject(0);
  const int32_t children = farm->GetChildObjectCount();
  EXPECT_EQ(Int("GetGameObjectCountChildByHandle(" + f + ")"), std::to_string(children));
  EXPECT_EQ(Int("GetGameObjectGOHandleChildByHandle(" + f + ", 0)"), H(flag));
  EXPECT_EQ(Int("GetGameObjectGOHandleChildByHandle(" + f + ", " + std::to_string(children) + ")"), "0");
  EXPECT_EQ(Int("GameObjectAddNewChild(" + f + ", 'Dwarves', 'Flag')"), "0");
  EXPECT_EQ(Int("GameObjectAddNewChild(" + f + ", 'Men', 'Dragon')"), "0");
  EXPECT_EQ(farm->GetChildObjectCount(), children) << "nothing made";

  // A barrel below the flag: found depth-first by base name in any race,
  // not by a race it is not of.
  const std::string barrel = Int("GameObjectAddNewChild(" + H(flag) + ", 'Men', 'Barrel')");
  ASSERT_NE(barrel, "0");
  EXPECT_EQ(Object(barrel)->Parent(), flag);
  EXPECT_EQ(Object(barrel)->GetGamePlayer(), farm->GetGamePlayer());
  EXPECT_EQ(Int("GetGameObjectGOHandleChildByBaseName(" + f + ", '', 'BARREL')"), barrel);
  EXPECT_EQ(Int("GetGameObjectGOHandleChildByBaseName(" + f + ", 'Elves', 'Barrel')"), "0");
  Object(barrel)->SetCustomName("Keg");
  EXPECT_EQ(Int("GetGameObjectGOHandleChildByCustomName(" + f + ", 'keg')"), barrel);
  EXPECT_EQ(Int("GetGameObjectRootHandleByHandle(" + barrel + ")"), f);
  EXPECT_EQ(Int("GetGameObjectRootHandleByHandle(" + f + ")"), f) << "a world object is its own root";
  EXPECT_EQ(Int("GetGameObjectParentHandle(" + barrel + ")"), H(flag));
  EXPECT_EQ(Bool("GetGameObjectIsParent(" + f + ")"), Bool("True"));
  EXPECT_EQ(Bool("GetGameObjectIsParent(" + barrel + ")"), Bool("False"));

  // The base-name part finds the last child that has it.
  const std::string second = Int("GameObjectAddNewChild(" + f + ", 'Men', 'Flag')");
  ASSERT_NE(second, "0");
  EXPECT_EQ(Int("GetGameObjectChildStrExistsBaseNameByHandle(" + f + ", 'LA')"), second);
  EXPECT_EQ(Int("GetGameObjectChildStrExistsBaseNameByHandle(" + f + ", 'Barrel')"), "0") << "direct children";

  // Visibility of the first child of a base name, from the farm's state.
  AddState(farm, "Hide", "SetGameObjectMyChildVisibleByBaseName('flag', False);");
  farm->ExecuteStateNow("Hide");
  EXPECT_FALSE(flag->Visible());
  EXPECT_TRUE(Object(second)->Visible());

  // Auto children are made anew only while their slot is enabled.
  TXAutoChildrenProperty* auto_ = farm->Properties()->AutoChildrenProperty();
  ASSERT_TRUE(auto_ && auto_->Enabled);
  const int32_t before = farm->GetChildObjectCount();
  auto_->Enabled = false;
  Run("GameObjectRestartAutoChildrenProperty(" + f + ")");
  EXPECT_EQ(farm->GetChildObjectCount(), before);
  auto_->Enabled = true;
  Run("GameObjectRestartAutoChildrenProperty(" + f + ")");
  // The class's one flag made anew; the second flag the farm's Init state
  // raised goes with the rest.
  ASSERT_EQ(children, 2);
  EXPECT_EQ(farm->GetChildObjectCount(), 1) << "the class's children made anew";
  EXPECT_EQ(farm->GetChildObject(0)->GetBaseName(), "Flag");
}

// Two world objects join keeping the child's place; a child is not taken.
TEST_F(TreeRows, TheAbsoluteJoinTakesWorldObjectsOnly) {
  ASSERT_TRUE(standard->IsWorldObject() && farm->IsWorldObject());
  TXGameObject* flag = farm->GetChildObject(0);
  Run("GameObjectParentToChildAbsolute(" + H(flag) + ", " + H(standard) + ")");
  EXPECT_EQ(flag->Parent(), farm);
  const TVector4f at = standard->AbsolutePosition();
  Run("GameObjectParentToChildAbsolute(" + H(standard) + ", " + H(farm) + ")");
  EXPECT_EQ(standard->Parent(), farm);
  EXPECT_FALSE(standard->IsWorldObject());
  const TVector4f now = standard->AbsolutePosition();
  EXPECT_NEAR(now.x, at.x, 1e-3);
  EXPECT_NEAR(now.y, at.y, 1e-3);
  EXPECT_NEAR(now.z, at.z, 1e-3);
}

// A world object becomes a child and back: it keeps its unique id, stands
// where its parent stood and runs its init state; moves that would close a
// cycle or nest too deep are refused.
TEST_F(TreeRows, WorldObjectsAndChildrenTradePlaces) {
  const std::string a = H(archer), f = H(farm);
  const std::string id = Int("GetGameObjectUniqueIdByHandle(" + a + ")");
  ASSERT_NE(id, "0");
  Run("GameObjectParentToChild(" + a + ", " + f + ")");
  EXPECT_EQ(archer->Parent(), farm);
  EXPECT_FALSE(archer->IsWorldObject());
  EXPECT_TRUE(archer->GetUseIdentityMatrix());
  EXPECT_EQ(Int("GetGameObjectHandleByUniqueId(" + id + ")"), a) << "the id stays with the child";
  EXPECT_EQ(Int("GetGameObjectParentHandle(" + a + ")"), f);

  // Refused: onto itself, into its own subtree, deeper than the limit.
  Run("GameObjectParentToChild(" + f + ", " + f + ")");
  Run("GameObjectParentToChild(" + f + ", " + a + ")");
  EXPECT_TRUE(farm->IsWorldObject());
  EXPECT_EQ(archer->Parent(), farm);
  const std::vector<std::string> made =
      Lines("var h, i: Integer; h := " + H(standard) +
            "; for i := 1 to 15 do h := GameObjectAddNewChild(h, 'Men', 'Flag'); ConsoleWriteln(IntToStr(h));");
  ASSERT_EQ(made.size(), 1u);
  const std::string deepest = made[0];
  ASSERT_NE(deepest, "0");
  ASSERT_EQ(Object(deepest)->ChildDepth(), 15);
  Run("GameObjectParentToChild(" + f + ", " + deepest + ")");
  EXPECT_TRUE(farm->IsWorldObject()) << "the farm's flag would nest 17 deep";

  // Back to the world, where the farm stands, its init state run and its
  // run state selected.
  project->SetMode(TXProjectMode::pmRun);
  archer->GetStateMachine()->SetValueByName("Inits", "0");
  AddState(archer, "Init",
           "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Inits', "
           "GetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Inits') + 1);");
  Run("GameObjectChildToParent(" + a + ")");
  EXPECT_TRUE(archer->IsWorldObject());
  EXPECT_EQ(archer->Parent(), project->SpacePartition());
  EXPECT_FALSE(archer->GetUseIdentityMatrix());
  const TVector4f p = archer->Position().AsVector(), q = farm->Position().AsVector();
  EXPECT_FLOAT_EQ(p.x, q.x);
  EXPECT_FLOAT_EQ(p.z, q.z);
  EXPECT_EQ(archer->GetStateMachine()->GetIntValueByName("Inits"), 1);
  EXPECT_EQ(archer->GetStateName(), "Idle");
  Run("GameObjectChildToParent(" + f + ")");
  EXPECT_EQ(farm->Parent(), project->SpacePartition()) << "a world object stays";
}

// The host's integer array takes the direct children of a custom name; it
// is emptied even when the handle is bad.
TEST_F(TreeRows, ChildrenOfACustomNameGoToTheHostsArray) {
  const std::string f = H(farm);
  const std::string one = Int("GameObjectAddNewChild(" + f + ", 'Men', 'Flag')");
  const std::string two = Int("GameObjectAddNewChild(" + f + ", 'Men', 'Barrel')");
  const std::string deep = Int("GameObjectAddNewChild(" + one + ", 'Men', 'Flag')");
  for (const std::string& h : {one, two, deep}) Object(h)->SetCustomName("Mast");
  std::vector<int32_t>& array = scriptapi::ScriptIntegerArray();
  array = {7, 8, 9};
  EXPECT_EQ(Int("GetGameObjectAllChildByCustomNameToArrayByHandle(" + f + ", 'MAST')"), "2");
  EXPECT_EQ(array, (std::vector<int32_t>{std::stoi(one), std::stoi(two)})) << "direct children, in order";
  EXPECT_EQ(Int("GetGameObjectAllChildByCustomNameToArrayByHandle(0, 'Mast')"), "0");
  EXPECT_TRUE(array.empty());
}

// A world object's parent is the partition's node, which a script can
// hold by handle.
TEST_F(TreeRows, AWorldObjectsParentIsThePartitionNode) {
  const std::string parent = Int("GetGameObjectParentHandle(" + H(farm) + ")");
  ASSERT_NE(parent, "0");
  EXPECT_EQ(CheckScriptHandle<TKRTBaseSceneObject>(std::stoi(parent)), farm->Parent());
}

// A child draws by its new parent's levels of detail, and leaves its group
// and the picked sets.
TEST_F(TreeRows, AnObjectMadeAChildTakesTheParentsShaderLevelsAndLeavesItsGroup) {
  farm->GetLODActor()->ShaderLODList().Enabled = true;
  archer->GetLODActor()->ShaderLODList().Enabled = true;
  farm->AcquireRenderPools();
  archer->AcquireRenderPools();
  ASSERT_NE(farm->GetShaderLODPool(), nullptr);
  ASSERT_NE(archer->GetShaderLODPool()->ShaderLODList(), farm->GetShaderLODPool()->ShaderLODList());
  Run("SetGameObjectPickedByHandle(" + H(archer) + ", True)");
  Run("GameObjectParentToChild(" + H(archer) + ", " + H(farm) + ")");
  ASSERT_EQ(archer->Parent(), farm);
  ASSERT_NE(archer->GetShaderLODPool(), nullptr);
  EXPECT_EQ(archer->GetShaderLODPool()->ShaderLODList(), &farm->GetLODActor()->ShaderLODList());
  EXPECT_EQ(archer->Group, nullptr);
  EXPECT_FALSE(project->GameManager().PickedObjects().Contains(archer));
  EXPECT_FALSE(project->EditManager().PickedObjects().Contains(archer));
}

// The look of another class: its actor and slots, while names, player,
// machine, direction and up stay; behaviours, effects and children go.
TEST_F(TreeRows, AnotherClassesLookKeepsTheObjectsLogic) {
  const std::string a = H(archer);
  TXStateMachine* machine = archer->GetStateMachine();
  const std::string custom = archer->GetCustomName();
  archer->Direction().SetAsVector4({0, 0, 1, 0});
  archer->Up().SetAsVector4({0, 1, 0, 0});
  auto exactly = [&](const TKRTCollectionItemClass* c) {
    int n = 0;
    for (int i = 0; archer->HasBehaviours() && i < archer->GetBehaviours().Count(); ++i)
      n += archer->GetBehaviours().GetItem(i)->ItemClass() == c;
    return n;
  };
  archer->GetBehaviours().AddNew<TKRTBehaviour>();
  ASSERT_EQ(exactly(TKRTBehaviour::StaticItemClass()), 1);
  Run("GameObjectAddNewChild(" + a + ", 'Men', 'Barrel')");
  Run("SetGameObjectVisualPropertiesByHandle(" + a + ", 'Men', 'Dragon')");
  Run("SetGameObjectVisualPropertiesByHandle(" + a + ", 'Dwarves', 'Farm')");
  EXPECT_EQ(archer->GetLODActor()->LibActorName, "men_archer") << "unknown race or class: nothing";
  EXPECT_EQ(archer->GetChildObjectCount(), 1);

  Run("SetGameObjectVisualPropertiesByHandle(" + a + ", '', 'Farm')");
  EXPECT_EQ(archer->GetLODActor()->LibActorName, "men_farm");
  EXPECT_EQ(archer->GetBaseName(), "Archer");
  EXPECT_EQ(archer->GetCustomName(), custom);
  EXPECT_EQ(archer->GetGamePlayer(), aldric);
  EXPECT_EQ(archer->GetStateMachine(), machine);
  EXPECT_EQ(exactly(TKRTBehaviour::StaticItemClass()), 0) << "its behaviours went";
  EXPECT_EQ(archer->GetChildObjectCount(), 0) << "its children went";
  const TVector4f d = archer->Direction().AsVector(), u = archer->Up().AsVector();
  EXPECT_FLOAT_EQ(d.z, 1.0f);
  EXPECT_FLOAT_EQ(u.y, 1.0f);
}

// A child whose own state frees it (through its parent's new look, or the
// parent's auto children made anew) is freed after its run; its handle
// stops resolving at the free, and its run goes on on its machine.
TEST_F(TreeRows, AChildFreedByItsOwnStateOutlivesTheRun) {
  struct Case {
    const char* what;
    std::string call;
  };
  const std::vector<Case> cases = {
      {"a new look",
       "SetGameObjectVisualPropertiesByHandle(GetGameObjectParentHandle(GetGameObjectMyHandle()), '', "
       "'Farm')"},
      {"auto children", "GameObjectRestartAutoChildrenProperty(GetGameObjectParentHandle(GetGameObjectMyHandle()))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXGameObject* unit = aldric->CreateGameObject("Men", "Archer", {0, 0, 0});
    ASSERT_NE(unit, nullptr);
    const std::string u = H(unit);
    Run("GameObjectParentToChild(" + u + ", " + H(farm) + ")");
    ASSERT_EQ(unit->Parent(), farm);
    AddState(unit, "Away", c.call + "; SetIntValueByName('After', 1);");
    unit->ExecuteStateNow("Away");
    EXPECT_EQ(unit->GetStateMachine()->GetIntValueByName("After"), 1) << "the run went on to its end";
    EXPECT_EQ(unit->Parent(), nullptr);
    EXPECT_GE(DMScriptInstance().HeldCount(), 1u);
    EXPECT_EQ(CheckScriptHandle<TXGameObject>(std::stoi(u)), nullptr) << "freed for scripts at once";
    project->Players().ProgressFrame({0.02, now += 0.02});
    EXPECT_EQ(CheckScriptHandle<TXGameObject>(std::stoi(u)), nullptr) << "freed at the players' next frame";
    EXPECT_EQ(farm->GetChildObject(0)->GetBaseName(), "Flag");
  }
}

}  // namespace
