// The minimap marker behaviour over the minimap of a real GUI root: its
// marker follows the owner at the behaviour's interval.
#include <gtest/gtest.h>

#include <vector>

#include "behaviours/timed/minimapmarker.h"
#include "gui/minimap/markers.h"
#include "gui/minimap/minimap.h"
#include "gui/root/basecontrol.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// Checks that a behaviour puts a marker on the GUI's minimap, moves it with its owner and takes it
// away again. SetUp finds the map and gives it two templates; the tests then create behaviours on
// knights, drive them through property keys or direct ProgressFrame calls, and compare the map's
// list of primitives. A marker is known by its Owner and its place in that list, so removing an
// earlier one shifts the later ones, and the expected indexes depend on the order of creation.
class MiniMapMarkerTest : public BehaviourProjectTest {
 protected:
  void AddSceneClasses() override {
    classes.Add("TXBaseControl", &TXBaseControl::NewObject);
    classes.Add("TXMiniMap", &TXMiniMap::NewObject);
  }
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    map = TXMiniMapPrimitiveBehaviour::MiniMap();
    ASSERT_NE(map, nullptr);
    // The order matters: Elf becomes template 1, the number the tests compare with.
    for (const char* name : {"Men", "Elf"}) map->PrimitivesCollection().AddItem().Name = name;
  }
  TXMiniMapPrimitiveBehaviour* Marked(TXGameObject& owner, const std::string& templateName) {
    auto* b = dynamic_cast<TXMiniMapPrimitiveBehaviour*>(CreateBehaviourByName(owner, "TXMiniMapPrimitiveBehaviour"));
    EXPECT_NE(b, nullptr);
    b->SetStringProperty("Name", templateName);
    b->SetStringProperty("GetOrCreate", "");
    return b;
  }
  static std::vector<float> Place(const TXPrimitive& m) { return {m.PositionX, m.PositionY}; }
  static std::vector<float> Turn(const TXPrimitive& m) { return {m.DirectionX, m.DirectionY}; }

  TXMiniMap* map = nullptr;
};

TEST_F(MiniMapMarkerTest, TheNameKeyPicksTheTemplateAndTheMarkerFollowsAtTheInterval) {
  TXGameObject* knight = Knight(3, -2, "K");
  auto* b = dynamic_cast<TXMiniMapPrimitiveBehaviour*>(CreateBehaviourByName(*knight, "TXMiniMapPrimitiveBehaviour"));
  EXPECT_FALSE(b->Enabled);
  // Lower case still finds Elf at index 1. The key sets the template only: Name() keeps the class
  // name, and the unknown name below leaves the index at 1.
  b->SetStringProperty("Name", "elf");
  EXPECT_EQ(b->Name(), "TXMiniMapPrimitiveBehaviour");
  EXPECT_EQ(b->TemplateIndex(), 1);
  b->SetStringProperty("Name", "NoSuchTemplate");
  EXPECT_EQ(b->TemplateIndex(), 1);
  b->SetStringProperty("GetOrCreatePrimitive", "");
  EXPECT_TRUE(b->Enabled);
  ASSERT_EQ(map->GetPrimitiveCount(), 1);
  TXPrimitive* marker = map->GetPrimitive(0);
  EXPECT_EQ(marker->Owner, knight);
  EXPECT_EQ(marker->TemplateIndex, 1);
  std::string text;
  b->GetStringProperty("MMPrimitiveItemName", text);
  EXPECT_EQ(text, "Elf");

  // 250 ms in frames of 0.1 s: 0.4, 0.8, 1.2.
  double now = 0;
  // Each frame adds 0.1 / 0.25 = 0.4 to the accumulator, so two frames reach 0.8 and the marker
  // stays at its starting place.
  b->ProgressFrame({0.1, now += 0.1});
  b->ProgressFrame({0.1, now += 0.1});
  EXPECT_EQ(Place(*marker), std::vector<float>({0, 0}));
  b->ProgressFrame({0.1, now += 0.1});
  // The third frame passes 1 and places the marker; world z becomes the map's y, and 1.2 - 1 = 0.2
  // carries over.
  EXPECT_EQ(Place(*marker), std::vector<float>({knight->Position().X(), knight->Position().Z()}));
  EXPECT_NEAR(b->Timer.Accumulator, 0.2f, 1e-6);
  const TVec3f d = knight->GetTransformedVirtualDirection();
  EXPECT_EQ(Turn(*marker), std::vector<float>({d.x, d.z}));

  // A fixed direction when not following the owner.
  b->SetBoolProperty("UpdateDirection", false);
  b->SetBoolProperty("UseCustomDir", true);
  // The marker takes x and z, so the 5 in y must not show. With the accumulator set to 0.95, one
  // more frame is enough: 0.95 + 0.4 = 1.35.
  b->SetVectorProperty("CustomDir", 0, 5, 1);
  b->Timer.Accumulator = 0.95f;
  b->ProgressFrame({0.1, now += 0.1});
  EXPECT_EQ(Turn(*marker), std::vector<float>({0, 1}));

  // The marker goes with the behaviour.
  delete b;
  EXPECT_EQ(map->GetPrimitiveCount(), 0);
}

TEST_F(MiniMapMarkerTest, AMarkerShiftedByAnothersRemovalIsFoundAgain) {
  TXMiniMapPrimitiveBehaviour* first = Marked(*Knight(1, 1, "A"), "Men");
  TXGameObject* b = Knight(2, 2, "B");
  TXMiniMapPrimitiveBehaviour* second = Marked(*b, "Elf");
  EXPECT_EQ(second->PrimitiveIndex(), 1);
  // Removing list entry 0 moves the second marker from 1 to 0, and FindMarker must still return it
  // although its behaviour first took index 1.
  first->SetStringProperty("Release", "");
  EXPECT_EQ(first->PrimitiveIndex(), -1);
  ASSERT_EQ(map->GetPrimitiveCount(), 1);
  EXPECT_EQ(second->FindMarker(), map->GetPrimitive(0));
  EXPECT_EQ(second->GetIntProperty("PrimitiveIndex"), 0);

  // Index -1 answers none without searching, though the list holds a
  // marker for the owner.
  second->SetIntProperty("PrimitiveIndex", 5);  // releases, then none
  EXPECT_EQ(map->GetPrimitiveCount(), 0);
  TXPrimitive* loose = map->AddPrimitive("Men");
  // The owner is set by hand so that a search by owner would match; the null below shows that none
  // was made.
  loose->Owner = b;
  EXPECT_EQ(second->FindMarker(), nullptr);
  // Taken by index, the marker takes the behaviour's template.
  second->SetIntProperty("PrimitiveIndex", 0);
  EXPECT_EQ(second->FindMarker(), loose);
  EXPECT_EQ(loose->TemplateIndex, 1);
  EXPECT_TRUE(second->Enabled);
}

// An object being freed no longer answers as its behaviours' origin: its
// marker still goes with it, and a loose marker without an owner stays.
TEST_F(MiniMapMarkerTest, AFreedObjectTakesItsMarkerAndLeavesTheOthers) {
  TXGameObject* a = Knight(1, 1, "A");
  Marked(*a, "Men");
  TXGameObject* b = Knight(2, 2, "B");
  Marked(*b, "Elf");
  TXPrimitive* loose = map->AddPrimitive("Men");
  // The list goes from A, B, loose to B, loose.
  delete a;
  ASSERT_EQ(map->GetPrimitiveCount(), 2);
  EXPECT_EQ(map->GetPrimitive(0)->Owner, b);
  EXPECT_EQ(map->GetPrimitive(1), loose);
}

TEST_F(MiniMapMarkerTest, RecordsAndCopiesMakeTheirOwnMarkers) {
  TXGameObject* a = Knight(1, 1, "A");
  StoreBehaviours(*a);
  TXMiniMapPrimitiveBehaviour* b = Marked(*a, "Elf");
  b->SetIntProperty("Interval", 100);
  b->SetVectorProperty("CustomDir", 0, 0, 1);
  TMemoryStream record;
  a->WriteToStream(&record);
  TXGameObject* c = Knight(2, 2, "C");
  StoreBehaviours(*c);
  record.SetPosition(0);
  ASSERT_TRUE(c->ReadFromStream(&record));
  ASSERT_EQ(map->GetPrimitiveCount(), 2);
  EXPECT_EQ(map->GetPrimitive(1)->Owner, c);
  EXPECT_EQ(map->GetPrimitive(1)->TemplateIndex, 1);

  TXGameObject* d = Knight(3, 3, "D");
  auto* copy = dynamic_cast<TXMiniMapPrimitiveBehaviour*>(CreateBehaviourByName(*d, "TXMiniMapPrimitiveBehaviour"));
  // Assign makes a marker for the copy's own owner D. The tree texts match although the markers
  // sit at 0 and 2, so the text does not depend on that index.
  copy->Assign(b);
  EXPECT_EQ(copy->Interval, 100);
  ASSERT_EQ(map->GetPrimitiveCount(), 3);
  EXPECT_EQ(map->GetPrimitive(2)->Owner, d);
  EXPECT_EQ(TreeText(*copy), TreeText(*b));
}

}  // namespace
}  // namespace engine::test
