// Helpers of the space partition tests: stand-ins for game objects, players
// and decals (the real ones answer through the same roles), a journal of
// the collision handlers, and a checker of the grid's invariants.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "objects/world/worldobject.h"
#include "terrain/space/spacepartition.h"

namespace engine::test {

struct TestPlayer : IXPlayerLink {
  std::set<const IXPlayerLink*> enemies, friends;
  bool IsEnemy(const IXPlayerLink* other) const override { return enemies.count(other) > 0; }
  bool IsFriend(const IXPlayerLink* other) const override { return friends.count(other) > 0; }
};

struct TestGroup : TObject {};

// Collision handler calls as "collide A B" / "separate A B" (A's handler
// told of B), with whether B was still a child of the partition.
inline std::vector<std::string> journal;

struct TestInertia : IXCollisionInertia {
  std::vector<TKRTBaseSceneObject*> contacts;
  bool pending = false;
  int finished = 0;
  void HandleContact(TKRTBaseSceneObject* other) override { contacts.push_back(other); }
  bool HasPendingResponse() const override { return pending; }
  void FinishPendingResponse() override {
    pending = false;
    ++finished;
  }
};

class TestGameObject : public TKRTBaseSceneObject, public IXWorldObject {
 public:
  ENGINE_SCENE_OBJECT(TestGameObject)
  explicit TestGameObject(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {}
  ~TestGameObject() override { ++freed; }

  bool world = true;
  IXPlayerLink* player = nullptr;
  TObject* group = nullptr;
  bool hasRace = false;
  int32_t raceTag = 0;
  std::string baseName;
  bool playable = true;
  TXCollisionBoundingMode pickMode = TXCollisionBoundingMode::cbmAABB;
  static inline int freed = 0;

  bool IsWorldObject() const override { return world; }
  void OnCollide(TKRTBaseSceneObject* other) override { Record("collide", other); }
  void OnSeparate(TKRTBaseSceneObject* other) override { Record("separate", other); }
  IXPlayerLink* GetPlayer() const override { return player; }
  TObject* GetGroup() const override { return group; }
  bool GetRaceTag(int32_t& tag) const override {
    tag = raceTag;
    return hasRace;
  }
  std::string GetBaseName() const override { return baseName; }
  bool IsPlayableObject() const override { return playable; }
  TXCollisionBoundingMode PickBoundingMode() const override { return pickMode; }
  // The game-object pools' draw: counted, then drawn as any scene object.
  int drawnWithDistance = 0;
  float lastDistSqr = -1;
  bool DrawWithDistance(TRenderContextInfo& ctx, float distSqr) override {
    ++drawnWithDistance;
    lastDistSqr = distSqr;
    CullAndRender(ctx);
    return true;
  }

 private:
  void Record(const char* what, TKRTBaseSceneObject* other) {
    journal.push_back(std::string(what) + " " + Name + " " + other->Name +
                      (other->Parent() && Parent() == other->Parent() ? "" : " (gone)"));
  }
};

class TestDecal : public TKRTBaseSceneObject, public IXDecalObject {
 public:
  ENGINE_SCENE_OBJECT(TestDecal)
  explicit TestDecal(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {}
  std::string material;
  std::string SeasonMaterialName() const override { return material; }
};

// A partition with a map of size x size and the given step.
class SpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    TestGameObject::freed = 0;
    space = std::make_unique<TXSpacePartition>();
  }

  // A child at ground point (x, z) whose box reaches hx and hz from it; its
  // height equals its depth, so that the query footprint (which takes the
  // box's height as its depth) and the sector box agree.
  template <class T = TestGameObject>
  T* Add(const std::string& name, float x, float z, float hx = 0.5f, float hz = 0.5f) {
    auto* object = new T(nullptr);
    object->Name = name;
    object->SetScale({2 * hx, 2 * hz, 2 * hz, 0});
    object->SetPosition({x, 0, z, 1});
    space->AppendChild(object);
    return object;
  }
  static TXSpaceChild& W(TKRTBaseSceneObject* object) { return *TXSpaceChild::Of(object); }
  static void MoveTo(TKRTBaseSceneObject* object, float x, float z) { object->SetPosition({x, 0, z, 1}); }

  // The names of a query result, in order.
  static std::vector<std::string> Names(const TPersistentObjectList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Count(); ++i) {
      auto* object = dynamic_cast<TKRTBaseSceneObject*>(list[i]);
      out.push_back(object ? object->Name : "?");
    }
    return out;
  }

  // Every invariant of the grid: a wrapper's rectangle is exactly its
  // sectors, each link exists on both sides, each sector counts its
  // detecting wrappers, contacts are symmetric, wrappers follow the
  // children.
  void ExpectConsistent() {
    ASSERT_EQ(space->SpaceChildCount(), space->GetChildCount());
    for (int32_t i = 0; i < space->SpaceChildCount(); ++i) {
      TXSpaceChild& w = *space->SpaceChild(i);
      ASSERT_EQ(w.Child(), space->GetChild(i));
      ASSERT_EQ(TXSpaceChild::Of(w.Child()), &w);
      const TXSectorRect r = w.IndexRect();
      const int32_t expected = r == EmptySectorRect ? 0 : (r.MaxX - r.MinX + 1) * (r.MaxY - r.MinY + 1);
      ASSERT_EQ(w.SectorCount(), expected) << w.Child()->Name;
      for (int32_t s = 0; s < w.SectorCount(); ++s) {
        TXSpaceSector* sector = w.Sector(s);
        EXPECT_TRUE(r.Contains(sector->IndexXSectorArray(), sector->IndexYSectorArray()));
        EXPECT_GE(sector->IndexOf(&w), 0);
      }
      for (int32_t c = 0; c < w.GetCollidedCount(); ++c) EXPECT_GE(w.GetCollided(c)->GetCollidedCount(), 1);
      for (int32_t c = 0; c < w.GetCollidedCount(); ++c) {
        bool back = false;
        for (int32_t k = 0; k < w.GetCollided(c)->GetCollidedCount(); ++k)
          back |= w.GetCollided(c)->GetCollided(k) == &w;
        EXPECT_TRUE(back) << "contact of " << w.Child()->Name << " is one-sided";
      }
    }
    for (int32_t row = 0; row < space->HeightSectorArray(); ++row)
      for (int32_t column = 0; column < space->WidthSectorArray(); ++column) {
        TXSpaceSector& sector = *space->GetSector(column, row);
        for (int32_t i = 0; i < sector.Count(); ++i) {
          TXSpaceChild* w = sector.Child(i);
          bool linked = false;
          for (int32_t s = 0; s < w->SectorCount(); ++s) linked |= w->Sector(s) == &sector;
          EXPECT_TRUE(linked) << "sector " << column << ", " << row;
        }
      }
  }

  std::unique_ptr<TXSpacePartition> space;
};

}  // namespace engine::test
