// Group banners: placement by the camera's distance and view, restrict
// lines, drawing order, and the items' lives beside the groups and game
// objects they follow (real groups of the movement code).
#include "gui/hud/grouphud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../../movement/group_fixture.h"

namespace engine::test {

namespace {

// A camera at the origin looking down -z: 90 degrees of view, square
// viewport 800 x 800, near 0.1, far 1000.
TXHUDView LookDownMinusZ() {
  TXHUDView view;
  const float n = 0.1f, f = 1000, focal = 1;  // cot(45 degrees)
  TMat4f p{};
  p[0] = {focal, 0, 0, 0};
  p[1] = {0, focal, 0, 0};
  p[2] = {0, 0, (f + n) / (n - f), -1};
  p[3] = {0, 0, 2 * f * n / (n - f), 0};
  view.Projection = p;
  view.ViewportWidth = view.ViewportHeight = 800;
  view.Prepare();
  return view;
}

class GroupHudTest : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    hud = std::make_unique<TXGroupHUDCollection>();
    hud->SetLogicWidth(800);
    hud->SetLogicHeight(800);
  }
  void TearDown() override {
    hud.reset();
    GroupsTest::TearDown();
  }
  // A scene object whose anchor (TerrainOffset 1 above it) lies at (x, y + 1, z).
  TKRTBaseSceneObject* Thing(float x, float y, float z) {
    things.push_back(std::make_unique<TKRTBaseSceneObject>());
    things.back()->Position().SetPoint(x, y, z);
    return things.back().get();
  }
  int ItemCount() const { return hud->GetChildCount(); }

  std::vector<std::unique_ptr<TKRTBaseSceneObject>> things;
  std::unique_ptr<TXGroupHUDCollection> hud;
  TXHUDView view = LookDownMinusZ();
};

}  // namespace

TEST_F(GroupHudTest, DistanceHidesFadesAndScalesTheItem) {
  const struct {
    float distance;
    bool shown;
    float alpha;
  } fades[] = {{0.5f, false, 0}, {5.5f, true, 0.5f}, {50, true, 1}, {150, false, 0}};
  for (const auto& c : fades) {
    TXGroupHUDItem* item = hud->AddGameObject(Thing(0, -1, -c.distance));
    item->UpdatePlacement(view);
    EXPECT_NEAR(item->CameraDistance, c.distance, 1e-4f);
    EXPECT_EQ(item->Visible(), c.shown) << c.distance;
    EXPECT_EQ(item->ScreenState, c.shown ? 1 : 0) << c.distance;
    if (c.shown) {
      EXPECT_NEAR(item->UserBlend(), c.alpha, 1e-5f) << c.distance;
    }
  }

  hud->MinScale = 0.5f;
  hud->MaxScale = 2;
  const struct { float distance, scale; } scales[] = {{10, 2}, {20, 1.25f}, {40, 0.5f}};
  for (const auto& c : scales) {
    TXGroupHUDItem* item = hud->AddGameObject(Thing(0, -1, -c.distance));
    item->UpdatePlacement(view);
    EXPECT_NEAR(item->Scale().X(), c.scale, 1e-5f) << c.distance;
    EXPECT_NEAR(item->Scale().Y(), c.scale, 1e-5f) << c.distance;
  }
  // The collection's own zero scales leave its items at 1.
  hud->Reset();
  TXGroupHUDItem* plain = hud->AddGameObject(Thing(2, -1, -20));
  plain->UpdatePlacement(view);
  EXPECT_FLOAT_EQ(plain->Scale().X(), 1);

  // An anchor straight ahead projects to the centre of the viewport, y from
  // the top.
  TXGroupHUDItem* centre = hud->AddGameObject(Thing(0, -1, -30));
  centre->UpdatePlacement(view);
  EXPECT_EQ(centre->PositionX, 400);
  EXPECT_EQ(centre->PositionY, 400);
}

TEST_F(GroupHudTest, AGroupBehindTheCameraSitsOnAViewBorderOnlyWithAlwaysShow) {
  TXFormationGroup* group = NewGroup();
  Members(group, 1);
  // The stored central position counts, not the members'.
  group->CentralPosition = {0, 0, 10};
  TXGroupHUDItem* item = hud->AddGroup(group);
  item->UpdatePlacement(view);
  EXPECT_TRUE(item->Visible());
  EXPECT_GE(item->ScreenState, 2);
  EXPECT_LE(item->ScreenState, 5);
  EXPECT_GE(item->PositionX, -1);
  EXPECT_LE(item->PositionX, 801);
  EXPECT_GE(item->PositionY, -1);
  EXPECT_LE(item->PositionY, 801);

  item->AlwaysShow = false;
  item->UpdatePlacement(view);
  EXPECT_FALSE(item->Visible());
  EXPECT_EQ(item->ScreenState, 0);

  // With a flag bearer the anchor is the bearer.
  TXGameObject* bearer = group->GameObjects()[0];
  bearer->Position().SetPoint(0, -1, -20);
  ASSERT_TRUE(group->SetFlagman(bearer));
  item->UpdatePlacement(view);
  EXPECT_EQ(item->ScreenState, 1);
  EXPECT_NEAR(item->CameraDistance, 20, 1e-4f);
  // A disabled item stays hidden.
  item->Enabled = false;
  item->UpdatePlacement(view);
  EXPECT_FALSE(item->Visible());
}

TEST_F(GroupHudTest, RestrictLinesPushItemsOffAndTheCollectionKeepsThemIn) {
  hud->AddRestrictLineBottom(0, 200, 700);
  hud->AddRestrictLineLeft(0, 100, -5);  // reaches nobody: x is never below -5
  auto place = [&](int32_t x, int32_t y) {
    TXGroupHUDItem* item = hud->AddGameObject(Thing(float(x), 0, 0));
    item->SetLogicHeight(50);
    item->SetLogicWidth(40);
    item->PositionX = x;
    item->PositionY = y;
    return item;
  };
  struct Case {
    int32_t height, x, y;
    int32_t wantY;
  } cases[] = {
      {768, 100, 680, 650},  // the line moves it, the clamp keeps it
      {768, 300, 680, 680},  // beside the line: not moved
      {600, 100, 680, 550},  // the clamp takes it on
  };
  for (const Case& c : cases) {
    hud->SetLogicHeight(c.height);
    TXGroupHUDItem* item = place(c.x, c.y);
    hud->Restrict(*item);
    EXPECT_EQ(item->PositionY, c.wantY) << c.height << " " << c.x;
    EXPECT_EQ(item->PositionX, c.x);
  }
  // Left, top and right lines and the other edges of the collection.
  hud->ClearRestrictLines();
  hud->SetLogicHeight(768);
  hud->AddRestrictLineLeft(200, 0, 30);
  hud->AddRestrictLineTop(0, 800, 20);
  hud->AddRestrictLineRight(-100, 768, 700);
  TXGroupHUDItem* item = place(10, 100);
  hud->Restrict(*item);
  EXPECT_EQ(item->PositionX, 30);
  EXPECT_EQ(item->PositionY, 100);
  item->PositionX = 690;
  item->PositionY = -8;
  hud->Restrict(*item);
  EXPECT_EQ(item->PositionX, 660);
  EXPECT_EQ(item->PositionY, 20);
}

TEST_F(GroupHudTest, ItemsAreDrawnFarthestFirstAndAGroupHasOneItem) {
  TXGroupHUDItem* near = hud->AddGameObject(Thing(0, -1, -5));
  TXGroupHUDItem* far = hud->AddGameObject(Thing(0, -1, -60));
  TXGroupHUDItem* middle = hud->AddGameObject(Thing(0, -1, -20));
  hud->UpdateItems(view);
  ASSERT_EQ(ItemCount(), 3);
  EXPECT_EQ(hud->GetChild(0), far);
  EXPECT_EQ(hud->GetChild(1), middle);
  EXPECT_EQ(hud->GetChild(2), near);

  TXFormationGroup* group = NewGroup();
  Members(group, 1);
  TXGroupHUDItem* item = hud->AddGroup(group);
  EXPECT_EQ(hud->AddGroup(group), item);
  EXPECT_EQ(hud->ItemByGroup(group), item);
  EXPECT_EQ(hud->AddGroup(nullptr), nullptr);
  EXPECT_EQ(ItemCount(), 4);
  hud->DeleteGroup(group);
  EXPECT_EQ(hud->ItemByGroup(group), nullptr);
  EXPECT_EQ(ItemCount(), 3);
}

TEST_F(GroupHudTest, AnEmptiedGroupsItemGoesAtTheNextFrameWithAutoDestroy) {
  TXFormationGroup* kept = NewGroup();
  TXFormationGroup* emptied = NewGroup();
  TXFormationGroup* alsoEmptied = NewGroup();
  TXFormationGroup* stays = NewGroup();
  Members(kept, 1);
  TXGameObject* last = Members(emptied, 1)[0];
  TXGameObject* alsoLast = Members(alsoEmptied, 1)[0];
  TXGameObject* staysLast = Members(stays, 1)[0];
  hud->AddGroup(kept);
  hud->AddGroup(emptied);
  hud->AddGroup(alsoEmptied);
  hud->AddGroup(stays)->AutoDestroy = false;
  emptied->RemoveGameObject(last);
  alsoEmptied->RemoveGameObject(alsoLast);
  stays->RemoveGameObject(staysLast);
  EXPECT_EQ(ItemCount(), 4) << "nothing goes before the frame";
  // Two neighbours free themselves in one pass over the children.
  hud->ProgressFrame(TKRTProgressTimes{0.02, 1});
  EXPECT_EQ(ItemCount(), 2);
  EXPECT_NE(hud->ItemByGroup(kept), nullptr);
  EXPECT_NE(hud->ItemByGroup(stays), nullptr);
  EXPECT_EQ(hud->ItemByGroup(emptied), nullptr);
}

TEST_F(GroupHudTest, AnItemWhoseTargetIsFreedHidesAndGoesAtItsStepOnlyWithAutoDestroy) {
  TXFormationGroup* group = NewGroup();
  Members(group, 1);
  TXGroupHUDItem* groupItem = hud->AddGroup(group);
  groupItem->CreateChild<TKRTDummyGuiControl>();  // a banner's picture
  TKRTBaseSceneObject* thing = Thing(0, 0, -10);
  TXGroupHUDItem* thingItem = hud->AddGameObject(thing);
  thingItem->AutoDestroy = false;
  ASSERT_EQ(ItemCount(), 2);

  red->Groups().Delete(red->Groups().IndexOf(group));
  things.clear();
  ASSERT_EQ(ItemCount(), 2) << "nothing goes before the frame";
  EXPECT_EQ(groupItem->Group(), nullptr);
  EXPECT_EQ(thingItem->GameObject(), nullptr);
  EXPECT_FALSE(groupItem->Visible());
  EXPECT_FALSE(thingItem->Visible());
  // Nothing refers to the targets any more: a frame and a placement pass
  // run clean; the item with AutoDestroy goes, the other stays hidden.
  hud->ProgressFrame(TKRTProgressTimes{0.02, 1});
  hud->UpdateItems(view);
  ASSERT_EQ(ItemCount(), 1);
  EXPECT_EQ(hud->GetChild(0), thingItem);
  EXPECT_FALSE(thingItem->Visible());
  hud->Clear();

  // Deleting the player's items and clearing free the items (and stop their
  // watching).
  TXFormationGroup* redGroup = NewGroup(red);
  TXFormationGroup* blueGroup = NewGroup(blue);
  Members(redGroup, 1);
  Members(blueGroup, 1);
  hud->AddGroup(redGroup);
  hud->AddGroup(blueGroup);
  hud->DeletePlayer(red);
  EXPECT_EQ(hud->ItemByGroup(redGroup), nullptr);
  EXPECT_NE(hud->ItemByGroup(blueGroup), nullptr);
  hud->Clear();
  EXPECT_EQ(ItemCount(), 0);
}

}  // namespace engine::test
