// The sample GUI script's group displays, the game started as the program
// starts it and drawn off screen: a HUD panel (pennant, name, strength bar)
// over each group of the sample map, standing at its group's projected
// anchor; blinking rings under the groups a selection picks; the red band
// round the Men's camp, the restricting rectangle of Aldric's stretch
// orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "content/materialinterface.h"
#include "environment/rendertree.h"
#include "gui/hud/grouphud.h"
#include "gui/overlays/groupdataviewer.h"
#include "gui/overlays/zonebands.h"
#include "gui/root/basecontrol.h"
#include "movement/groups/group.h"
#include "project/camera/cameralist.h"
#include "project/roles/gamelinks.h"
#include "render/images/bitmap32.h"
#include "scene/gui/guicontrols.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "script/scripthost.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

constexpr int kWidth = 800, kHeight = 600;

// Captured frames are rows of blue, green, red and alpha, top row first.

int Diff(const uint8_t* a, const uint8_t* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// Distance of (x, y) from the segment a-b.
float SegmentDistance(float x, float y, const TVec3f& a, const TVec3f& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
  float t = length2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

class SampleGroupDisplays : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::SampleObjects::SetUp();
    if (HasFatalFailure()) return;
    guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
    archers = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Archers"));
    viewer = dynamic_cast<TXGroupDataViewer*>(project->RenderTree().GroupDataViewer());
    ASSERT_TRUE(guard && archers && viewer);
    // The camera looks down at 45 degrees at the Guard's middle member
    // from 28 units, where the panels are fully shown, and the ground
    // cover stays off so that the rings show.
    auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    list->Camera()->EnableProgress = false;
    project->Viewer().SetWidth(kWidth);
    project->Viewer().SetHeight(kHeight);
    const TVec3f p = guard->GetGameObject(1)->AbsolutePosition().xyz();
    list->Position().SetPoint(p.x, p.y, p.z);
    list->Camera()->Position().SetAsAffine({0, 20, 20});
    auto* terrain = dynamic_cast<TXTerrain*>(project->Terrain());
    ASSERT_TRUE(terrain && terrain->HeightField());
    terrain->HeightField()->CoverEnabled = false;
    project->Viewer().Render();
    ScriptConsoleText().clear();
    project->SetMode(TXProjectMode::pmRun);
    root = dynamic_cast<TXBaseControl*>(project->GuiBaseControl());
    ASSERT_NE(root, nullptr);
    // The main menu the game opens with gives way, as a new game makes it.
    root->RunState("MainMenuStart");
    hud = dynamic_cast<TXGroupHUDCollection*>(root->TopLayer()->FindByPath("groups"));
    ASSERT_NE(hud, nullptr) << ScriptConsoleText();
  }
  TBitmapPixels Draw() {
    project->Viewer().Render();
    return project->Viewer().Buffer()->CaptureBitmap();
  }
  TXGroupHUDItem* Item(TXGroup* group) const { return hud->ItemByGroup(group); }
  int32_t StrengthWidth(TXGroup* group) const {
    TXGroupHUDItem* item = Item(group);
    auto* bar = item ? dynamic_cast<TKRTBaseGuiControl*>(item->FindChildByName("strength")) : nullptr;
    return bar ? bar->Width : -1;
  }

  TXFormationGroup *guard = nullptr, *archers = nullptr;
  TXGroupDataViewer* viewer = nullptr;
  TXBaseControl* root = nullptr;
  TXGroupHUDCollection* hud = nullptr;
};

TEST_F(SampleGroupDisplays, EachGroupHasAPanelWithItsNameAndAStrengthBarFromItsMembersHealth) {
  std::vector<TXGroup*> groups;
  for (int32_t p = 0; p < project->Players().GetPlayerCount(); ++p) {
    const TXGroups& list = project->Players().GetPlayerAt(p)->Groups();
    for (int32_t i = 0; i < list.GetCount(); ++i)
      if (list.GetGroup(i)->GetCountGameObjects() > 0) groups.push_back(list.GetGroup(i));
  }
  ASSERT_GE(groups.size(), 3u) << "the Guard, the Archers and the Grove at least";
  const int count = int(groups.size());
  EXPECT_NE(ScriptConsoleText().find("GUI group panels: " + std::to_string(count)), std::string::npos)
      << ScriptConsoleText();
  EXPECT_EQ(hud->GetChildCount(), count);
  for (TXGroup* group : groups) {
    TXGroupHUDItem* item = Item(group);
    ASSERT_NE(item, nullptr) << group->Name;
    auto* name = dynamic_cast<TKRTBaseGuiTextControl*>(item->FindChildByName("name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Caption(), group->Name);
    EXPECT_EQ(item->TerrainOffset, 2.5f);
  }
  // The bar: 80 units at a mean Health of 100, never below 0 or past 80.
  const struct {
    int health[3];
    int32_t width;
  } cases[] = {
      {{100, 100, 100}, 80}, {{100, 50, 0}, 40}, {{100, 100, 40}, 64}, {{-30, -30, -30}, 0}, {{250, 250, 250}, 80}};
  ASSERT_EQ(guard->GetCountGameObjects(), 3);
  for (const auto& c : cases) {
    std::string text;
    for (int k = 0; k < 3; ++k)
      text += "SetGameObjectIntValueByHandle(" + H(guard->GetGameObject(k)) + ", 'Health', " +
              std::to_string(c.health[k]) + ");";
    Lines(text);
    root->RunState("GroupStrength");
    EXPECT_EQ(StrengthWidth(guard), c.width) << c.health[0] << " " << c.health[1] << " " << c.health[2];
  }
  // The GUI's progress state keeps them up to date every half second.
  Lines("SetGameObjectIntValueByHandle(" + H(guard->GetGameObject(0)) + ", 'Health', 10);");
  EXPECT_EQ(root->StateProgressGUI, "GroupStrength");
  EXPECT_TRUE(root->ProgressEnabled);
  EXPECT_EQ(root->ProgressInterval, 500);
  // Built again (F5), the GUI has one panel per group still.
  root->RunState("CreateGUI");
  hud = dynamic_cast<TXGroupHUDCollection*>(root->TopLayer()->FindByPath("groups"));
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->GetChildCount(), count);
}

TEST_F(SampleGroupDisplays, ThePanelsStandAtTheirGroupsAnchorsInTheFrame) {
  for (int k = 0; k < 3; ++k) Lines("SetGameObjectIntValueByHandle(" + H(guard->GetGameObject(k)) + ", 'Health', 50);");
  root->RunState("GroupStrength");
  ASSERT_EQ(StrengthWidth(guard), 40);
  Draw();  // the first frame loads what the later ones draw
  const TBitmapPixels shown = Draw();
  TKRTSceneBuffer* buffer = project->Viewer().Buffer();
  ASSERT_EQ(shown.Width, kWidth);
  // The Guard's panel stands on its anchor's pixel, in the middle of the
  // view; every panel shown lies whole on the screen.
  TXGroupHUDItem* item = Item(guard);
  ASSERT_EQ(item->ScreenState, 1);
  ASSERT_TRUE(item->Visible());
  const TVec3f at = buffer->WorldToScreen(item->AnchorPoint());
  EXPECT_NEAR(item->PositionX, at.x, 1.0);
  EXPECT_NEAR(item->PositionY, kHeight - at.y, 1.0);
  struct Box {
    int x0, y0, x1, y1;
  };
  std::vector<Box> boxes;
  for (int i = 0; i < hud->GetChildCount(); ++i) {
    auto* shown = dynamic_cast<TXGroupHUDItem*>(hud->GetChild(i));
    ASSERT_NE(shown, nullptr);
    if (shown->ScreenState == 0) continue;
    const Box box{shown->PositionX - 44, shown->PositionY - 72, shown->PositionX + 44, shown->PositionY};
    EXPECT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 <= kWidth && box.y1 <= kHeight) << shown->Group()->Name;
    boxes.push_back(box);
  }

  hud->SetVisible(false);
  const TBitmapPixels hidden = Draw();
  int outside = 0, inPanel = 0, goldInBar = 0, goldPastBar = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* a = &shown.Pixels[size_t((y * kWidth + x) * 4)];
      const uint8_t* b = &hidden.Pixels[size_t((y * kWidth + x) * 4)];
      if (Diff(a, b) < 24) continue;
      const bool inBox = std::any_of(boxes.begin(), boxes.end(),
                                     [&](const Box& k) { return x >= k.x0 && x <= k.x1 && y >= k.y0 && y <= k.y1; });
      if (!inBox) ++outside;
      const int dx = x - item->PositionX, dy = y - item->PositionY;
      if (dx >= -44 && dx <= 44 && dy >= -72 && dy <= 0) ++inPanel;
      // The bar: 40 of its 80 units, 6 high, 18 above the anchor.
      const bool gold = a[2] > 130 && a[1] > 90 && a[0] < 90;
      if (gold && dy >= -17 && dy <= -13 && dx >= -39 && dx <= -2) ++goldInBar;
      if (gold && dy >= -17 && dy <= -13 && dx >= 2 && dx <= 39) ++goldPastBar;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inPanel, 88 * 30 / 2) << "the dark panel and the pennant";
  EXPECT_GT(goldInBar, 38 * 5 / 2) << "the strength bar, half full";
  EXPECT_EQ(goldPastBar, 0);
}

// From further away the groups' panels would cover each other: the refresh
// after a frame lifts each shown panel (its pennant at the top) by a
// panel's height and a gap until it is clear of the shown panels before it,
// the gap kept; a panel made since the frame is left where it stands.
TEST_F(SampleGroupDisplays, PanelsThatWouldCoverEachOtherStandOneAboveTheOther) {
  auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
  list->Camera()->Position().SetAsAffine({0, 30, 30});
  struct Panel {
    TXGroupHUDItem* item;
    int x, y, lift;
  };
  auto shownPanels = [&] {
    std::vector<Panel> panels;
    for (int i = 0; i < hud->GetChildCount(); ++i) {
      auto* item = dynamic_cast<TXGroupHUDItem*>(hud->GetChild(i));
      if (!item || !item->Visible()) continue;
      auto* flag = dynamic_cast<TKRTBaseGuiControl*>(item->FindChildByName("flag"));
      panels.push_back({item, item->PositionX, item->PositionY, flag ? -72 - flag->PositionY : -1});
    }
    return panels;
  };
  // Pairs of panels closer than a panel's size and the gap.
  auto covering = [](const std::vector<Panel>& panels, bool lifted, int gap = 0) {
    int pairs = 0;
    for (size_t a = 0; a < panels.size(); ++a)
      for (size_t b = a + 1; b < panels.size(); ++b) {
        const int dy = (panels[a].y - (lifted ? panels[a].lift : 0)) - (panels[b].y - (lifted ? panels[b].lift : 0));
        if (std::abs(panels[a].x - panels[b].x) < 88 + gap && std::abs(dy) < 76 + gap) ++pairs;
      }
    return pairs;
  };
  Draw();
  const std::vector<Panel> placed = shownPanels();
  ASSERT_GE(placed.size(), 3u);
  for (const Panel& p : placed) EXPECT_EQ(p.lift, 0) << p.item->Group()->Name << ": nothing was shown before";
  ASSERT_GT(covering(placed, false), 0) << "the view shows panels that cover each other";

  root->RunState("GroupStrength");
  Draw();
  const std::vector<Panel> apart = shownPanels();
  ASSERT_EQ(apart.size(), placed.size());
  EXPECT_EQ(covering(apart, true), 0);
  int lifted = 0;
  for (const Panel& p : apart) {
    EXPECT_EQ(p.lift % 80, 0);
    lifted += p.lift > 0;
  }
  EXPECT_GT(lifted, 0);

  // Close to the Guard again, the panels are clear of each other after the
  // next refresh and come down.
  list->Camera()->Position().SetAsAffine({0, 20, 20});
  Draw();
  root->RunState("GroupStrength");
  Draw();
  const std::vector<Panel> near = shownPanels();
  if (covering(near, false, 4) == 0) {
    for (const Panel& p : near) EXPECT_EQ(p.lift, 0) << p.item->Group()->Name;
  }
}

TEST_F(SampleGroupDisplays, PickedGroupsBlinkRingsAndTheMensZoneIsOutlinedInTheFrame) {
  // The Men's zone: the rectangle of Aldric's stretch orders, outlined.
  TXPlayerZonesCollection& zones = viewer->PlayerZonesCollection();
  ASSERT_EQ(zones.Count(), 1);
  TXPlayerZoneItem* zone = zones.FindByPlayer(aldric);
  ASSERT_NE(zone, nullptr);
  ASSERT_EQ(zone->Points.Count(), 5);
  const TVec3f corners[5] = {{-13, 0, 2}, {-1, 0, 2}, {-1, 0, 13}, {-13, 0, 13}, {-13, 0, 2}};
  for (int k = 0; k < 5; ++k) {
    const TVec3f p = zone->Points.ItemAt(k);
    EXPECT_TRUE(p.x == corners[k].x && p.z == corners[k].z) << k;
  }
  // No group is picked yet; a selection that picks the Guard marks it.
  // The world is drawn without the GUI over it.
  EXPECT_NE(ScriptConsoleText().find("GUI marks: 0 groups picked"), std::string::npos) << ScriptConsoleText();
  EXPECT_EQ(viewer->GroupDataViewerCollection().Count(), 0);
  root->SetVisible(false);
  Draw();
  viewer->SetVisible(false);
  const TBitmapPixels plain = Draw();
  viewer->SetVisible(true);
  const TBitmapPixels zoned = Draw();
  guard->SetPicked(true);
  root->Notify(TXGameGuiNotice::gnClickOrBox, 1);
  ASSERT_EQ(viewer->GroupDataViewerCollection().Count(), 1);
  TXGroupDataViewerItem* mark = viewer->GroupDataViewerCollection().GetItem(0);
  EXPECT_EQ(mark->Group(), guard);
  EXPECT_EQ(mark->LibMaterialIndex, viewer->MaterialLibrary()->IndexOfMaterial("ring"));
  EXPECT_TRUE(mark->Blinked);
  EXPECT_EQ(mark->BlinkingCount, 3);
  EXPECT_EQ(mark->Size, 1.5f);
  const TBitmapPixels marked = Draw();

  // The band: red pixels along the outline and nowhere else.
  TKRTSceneBuffer* buffer = project->Viewer().Buffer();
  TVec3f screen[5];
  for (int k = 0; k < 5; ++k) {
    TVec3f p = corners[k];
    p.y = viewer->GroundHeight(p.x, p.z);
    screen[k] = buffer->WorldToScreen(p);
  }
  std::vector<TVec3f> members;
  for (int32_t i = 0; i < guard->CountGameObjects(); ++i)
    members.push_back(buffer->WorldToScreen(guard->GetGameObject(i)->AbsolutePosition().xyz()));
  int redOnBand = 0, bandFar = 0, ringFar = 0;
  std::vector<int> greenNear(members.size(), 0);
  for (int row = 0; row < kHeight; ++row)
    for (int x = 0; x < kWidth; ++x) {
      const size_t at = size_t((row * kWidth + x) * 4);
      const float y = float(kHeight - 1 - row);
      const uint8_t *a = &plain.Pixels[at], *b = &zoned.Pixels[at], *c = &marked.Pixels[at];
      if (Diff(a, b) >= 24) {
        float d = 1e9f;
        for (int k = 0; k < 4; ++k) d = std::min(d, SegmentDistance(float(x), y, screen[k], screen[k + 1]));
        if (d > 30)
          ++bandFar;
        else if (b[2] > a[2] + 20 && b[2] > b[1] && b[2] > b[0])
          ++redOnBand;
      }
      if (Diff(b, c) >= 24) {
        bool near = false;
        for (size_t m = 0; m < members.size(); ++m) {
          if (std::hypot(float(x) - members[m].x, y - members[m].y) > 60) continue;
          near = true;
          if (c[1] > b[1] + 20 && c[1] > c[0] && c[1] > c[2]) ++greenNear[m];
        }
        if (!near) ++ringFar;
      }
    }
  EXPECT_GT(redOnBand, 200);
  EXPECT_EQ(bandFar, 0);
  EXPECT_EQ(ringFar, 0);
  for (size_t m = 0; m < members.size(); ++m) EXPECT_GT(greenNear[m], 20) << "member " << m;

  // Another selection: the Archers picked instead; the Guard's request
  // goes (its ring finishes its blinks), and the GUI built again keeps
  // one zone.
  guard->SetPicked(false);
  archers->SetPicked(true);
  root->Notify(TXGameGuiNotice::gnClickOrBox, 0);
  ASSERT_EQ(viewer->GroupDataViewerCollection().Count(), 1);
  EXPECT_EQ(viewer->GroupDataViewerCollection().GetItem(0)->Group(), archers);
  root->RunState("CreateGUI");
  EXPECT_EQ(zones.Count(), 1);
  EXPECT_EQ(viewer->GroupDataViewerCollection().Count(), 1);
}

}  // namespace
