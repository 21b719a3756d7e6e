// The group data overlay without drawing: marker timing, requests and their
// active copies, the members' quads, the selection displays, and the zone
// bands' geometry as the overlay would draw it (real groups of the movement
// code).
#include "gui/overlays/groupdataviewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../../movement/group_fixture.h"
#include "content/properties/slotproperties.h"
#include "movement/stretch/stretchgroups.h"
#include "scene/tree/cadencer.h"

namespace engine::test {

namespace {

constexpr float kPi = 3.14159265358979f;

// The view planes of the box |x|, |y|, |z| < half, normals inward.
TFrustumPlanes ViewBox(float half, float halfX) {
  return {TVector4f{1, 0, 0, halfX}, TVector4f{0, -1, 0, half}, TVector4f{-1, 0, 0, halfX},
          TVector4f{0, 1, 0, half},  TVector4f{0, 0, 1, half},  TVector4f{0, 0, -1, half}};
}

class GroupOverlayTest : public GroupsTest {
 protected:
  void SetUp() override {
    // The players' stretch groups are the movement code's, with their
    // restricting rectangle.
    RegisterStretchGroups();
    GroupsTest::SetUp();
    viewer = std::make_unique<TXGroupDataViewer>();
    viewer->SetFrustumPlanes(ViewBox(100, 100));
  }
  void TearDown() override {
    viewer.reset();
    GroupsTest::TearDown();
    SetStretchGroupsFactory(nullptr);
  }
  void Step(double seconds) { viewer->ProgressFrame(TKRTProgressTimes{seconds, now += seconds}); }
  TXFormationGroup* GroupOf(int32_t members) {
    TXFormationGroup* group = NewGroup();
    Members(group, members);
    return group;
  }
  // A requested marker of a new one-member group.
  TXGroupDataViewerItem* Request(TXGroup* group) {
    TXGroupDataViewerItem* item = viewer->GroupDataViewerCollection().Add();
    item->SetGroup(group);
    return item;
  }
  TXGroupDataViewerItem* Active(const TXGroup* group) { return viewer->ActiveCollection().FindByGroup(group); }

  std::unique_ptr<TXGroupDataViewer> viewer;
  double now = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Markers

TEST_F(GroupOverlayTest, BlinksAndFadesFollowTheMarkersTime) {
  TXGroupDataViewerItem* blink = Request(GroupOf(1));
  blink->Blinked = true;
  blink->BlinkingCount = 3;
  blink->BlinkingFreq = 2;
  TXGroupDataViewerItem* both = Request(GroupOf(1));
  both->Blinked = both->Fade = true;
  both->BlinkingCount = 3;
  both->BlinkingFreq = 2;
  both->FadeCount = 3;
  both->FadeFreq = 1;
  viewer->UpdateActiveMarkers();
  TXGroupDataViewerItem* blinking = Active(blink->Group());
  TXGroupDataViewerItem* fading = Active(both->Group());
  ASSERT_TRUE(blinking && fading);
  // Frames of 0.125 s: shown 0.25 s, hidden 0.25 s, three times, then no
  // more; with a fade running the hidden halves still draw.
  const struct {
    float time;
    bool blinkShown;
  } frames[] = {{0, true},      {0.125f, true},  {0.25f, false},  {0.375f, false}, {0.5f, true},
                {0.625f, true}, {0.75f, false},  {0.875f, false}, {1, true},       {1.125f, true},
                {1.25f, false}, {1.375f, false}, {1.5f, false},   {1.625f, false}, {2.875f, false}};
  for (const auto& f : frames) {
    while (blinking->Time < f.time) Step(0.125);
    ASSERT_FLOAT_EQ(blinking->Time, f.time);
    EXPECT_EQ(blinking->Shown(), f.blinkShown) << f.time;
    EXPECT_TRUE(fading->Shown()) << f.time;
    // The requests keep their own time.
    EXPECT_EQ(blink->Time, 0);
  }
  Step(0.25);  // 3.125 s: the fade is over too
  EXPECT_FALSE(fading->Shown());

  // The fade's alpha rises to 1 at half a cycle and falls back.
  const struct {
    float time, alpha;
  } alphas[] = {{0, 0}, {0.125f, 0.25f}, {0.25f, 0.5f}, {0.5f, 1}, {0.75f, 0.5f}, {0.875f, 0.25f}, {1.25f, 0.5f}};
  TXGroupDataViewerItem item;
  item.Fade = true;
  for (const auto& a : alphas) {
    item.Time = a.time;
    EXPECT_FLOAT_EQ(item.FadeAlpha(), a.alpha) << a.time;
  }
  item.Fade = false;
  item.Time = 100;
  EXPECT_TRUE(item.Shown()) << "a marker that neither blinks nor fades always draws";
}

TEST_F(GroupOverlayTest, ActiveCopiesOutliveTheirRequestsOnlyToFinishAnAnimation) {
  TXFormationGroup* plainGroup = GroupOf(1);
  TXFormationGroup* fadeGroup = GroupOf(1);
  TXGroupDataViewerItem* plain = Request(plainGroup);
  TXGroupDataViewerItem* fade = Request(fadeGroup);
  fade->Fade = true;
  fade->FadeCount = 1;
  fade->FadeFreq = 1;
  viewer->UpdateActiveMarkers();
  ASSERT_EQ(viewer->ActiveCollection().Count(), 2);

  // Other changes of a request stay with it; a change of Fade or Blinked
  // copies the whole request over (its time too).
  plain->Size = 4;
  viewer->UpdateActiveMarkers();
  EXPECT_EQ(Active(plainGroup)->Size, 0) << "the current size it was made with";
  Step(0.5);
  plain->Blinked = true;
  viewer->UpdateActiveMarkers();
  EXPECT_EQ(Active(plainGroup)->Size, 4);
  EXPECT_TRUE(Active(plainGroup)->Blinked);
  EXPECT_EQ(Active(plainGroup)->Time, 0);
  EXPECT_EQ(Active(fadeGroup)->Time, 0.5f);
  plain->Blinked = false;
  viewer->UpdateActiveMarkers();

  // Deleting the requests: the plain copy goes at the next render, the
  // fading one once its fade is done.
  viewer->GroupDataViewerCollection().DeleteGroup(plainGroup);
  viewer->GroupDataViewerCollection().DeleteGroup(fadeGroup);
  viewer->UpdateActiveMarkers();
  EXPECT_EQ(Active(plainGroup), nullptr);
  ASSERT_NE(Active(fadeGroup), nullptr);
  Step(0.25);
  viewer->UpdateActiveMarkers();
  ASSERT_NE(Active(fadeGroup), nullptr) << "0.75 s of a 1 s fade";
  Step(0.5);
  viewer->UpdateActiveMarkers();
  EXPECT_EQ(Active(fadeGroup), nullptr);

  // Fixed markers time as they are; a group's end leaves its markers
  // without group, and the active copy goes.
  TXGroupDataViewerItem* fixed = viewer->GroupDataViewerCollectionRenderFix().Add();
  TXFormationGroup* doomed = GroupOf(1);
  fixed->SetGroup(doomed);
  TXGroupDataViewerItem* request = Request(doomed);
  viewer->UpdateActiveMarkers();
  Step(0.5);
  EXPECT_EQ(fixed->Time, 0.5f);
  EXPECT_EQ(request->Time, 0);
  red->Groups().Delete(red->Groups().IndexOf(doomed));
  EXPECT_EQ(fixed->Group(), nullptr);
  EXPECT_EQ(request->Group(), nullptr);
  viewer->UpdateActiveMarkers();
  EXPECT_EQ(viewer->ActiveCollection().Count(), 0);
}

TEST_F(GroupOverlayTest, NewMarkersTakeTheCurrentValues) {
  viewer->CurrentLibMaterialIndex = 2;
  viewer->CurrentBlinked = true;
  viewer->CurrentBlinkingCount = 5;
  viewer->CurrentBlinkingFreq = 4;
  viewer->CurrentFade = true;
  viewer->CurrentFadeCount = 6;
  viewer->CurrentFadeFreq = 3;
  viewer->CurrentSize = 7;
  TXGroupDataViewerItem* item = viewer->GroupDataViewerCollection().Add();
  EXPECT_EQ(item->LibMaterialIndex, 2);
  EXPECT_TRUE(item->Blinked && item->Fade);
  EXPECT_EQ(item->BlinkingCount, 5);
  EXPECT_EQ(item->BlinkingFreq, 4);
  EXPECT_EQ(item->FadeCount, 6);
  EXPECT_EQ(item->FadeFreq, 3);
  EXPECT_EQ(item->Size, 7);
  EXPECT_EQ(item->Time, 0);
  EXPECT_EQ(viewer->GroupDataViewerCollection().GetItem(1), nullptr);
  EXPECT_EQ(viewer->GroupDataViewerCollection().GetItem(-1), nullptr);
}

// ---------------------------------------------------------------------------
// Quads

TEST_F(GroupOverlayTest, QuadsLieUnderMembersInsideTheViewTurnedByTheirDirection) {
  TXFormationGroup* group = NewGroup();
  TXGameObject* east = Member(0, 0, 0, {1, 0, 0});
  TXGameObject* south = Member(4, 0, 0, {0, 0, 1});
  TXGameObject* far = Member(30, 0, 0, {1, 0, 0});
  for (TXGameObject* o : {east, south, far}) group->AddGameObject(o);
  viewer->SetFrustumPlanes(ViewBox(100, 10));
  std::vector<TXMarkerVertex> quads;
  viewer->CollectQuads(*group, 2, quads);
  ASSERT_EQ(quads.size(), 8u) << "the member at x 30 is outside the view";
  const struct {
    TVec3f point;
    float s, t;
  } expected[] = {// Facing +x: along x, across z.
                  {{-1, 0, -1}, 0, 0},
                  {{1, 0, -1}, 0, 1},
                  {{1, 0, 1}, 1, 1},
                  {{-1, 0, 1}, 1, 0},
                  // Facing +z at x 4.
                  {{5, 0, -1}, 0, 0},
                  {{5, 0, 1}, 0, 1},
                  {{3, 0, 1}, 1, 1},
                  {{3, 0, -1}, 1, 0}};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(quads[i].Point.x, expected[i].point.x, 1e-5f) << i;
    EXPECT_NEAR(quads[i].Point.y, expected[i].point.y, 1e-5f) << i;
    EXPECT_NEAR(quads[i].Point.z, expected[i].point.z, 1e-5f) << i;
    EXPECT_EQ(quads[i].S, expected[i].s) << i;
    EXPECT_EQ(quads[i].T, expected[i].t) << i;
  }

  // A member whose direction points straight up (a model standing on its
  // own z axis) gets its quad along x, lying on the ground.
  TXGameObject* upright = Member(0, 0);
  upright->Direction().SetVector(0, 1, 0);
  upright->Up().SetVector(0, 0, 1);
  upright->VirtualDirection = {0, 0, 1};
  upright->VirtualAxesChanged = true;
  ASSERT_NEAR(upright->GetTransformedVirtualDirection().y, 1, 1e-6f);
  TXFormationGroup* standing = NewGroup();
  standing->AddGameObject(upright);
  quads.clear();
  viewer->CollectQuads(*standing, 2, quads);
  ASSERT_EQ(quads.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(quads[i].Point.x, expected[i].point.x, 1e-5f) << i;
    EXPECT_NEAR(quads[i].Point.y, 0, 1e-5f) << i;
    EXPECT_NEAR(quads[i].Point.z, expected[i].point.z, 1e-5f) << i;
  }

  // The size: the marker's own above 0, else from the class's selection
  // marker when that is enabled.
  TXSelectionProperty* selection = east->Properties()->SelectionProperty();
  selection->SelectionSize = 0.75f;
  east->Scale().SetX(2);
  const struct {
    bool enabled;
    float size, edge;
  } sizes[] = {{true, 1.5f, 1.5f}, {true, 0, 3}, {true, -1, 3}, {false, 0, 0}, {false, 2, 2}};
  for (const auto& c : sizes) {
    selection->Enabled = c.enabled;
    EXPECT_FLOAT_EQ(TXGroupDataViewer::MemberQuadSize(*east, c.size), c.edge) << c.enabled << " " << c.size;
  }
}

// ---------------------------------------------------------------------------
// Selection displays

TEST_F(GroupOverlayTest, SelectionDisplaysFadeUnlistedGroupsWithTheCameraDistance) {
  viewer->CurrentMinDistance = 10;
  viewer->CurrentMidDistance = 20;
  viewer->CurrentMaxDistance = 50;
  TXGroupSelectionViewer* display = viewer->SelectionFor(red);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(viewer->CurrentSelectionViewer(), display);
  EXPECT_EQ(display->MidDistance, 20);
  const struct {
    bool listed;
    float distance;
    bool drawn;
    float factor;
  } cases[] = {{false, 15, true, 0.5f}, {false, 30, true, 1}, {false, 60, false, 0},
               {false, 5, false, 0},    {true, 60, true, 1},  {true, 1, true, 1}};
  for (const auto& c : cases) {
    float factor = -1;
    EXPECT_EQ(display->GroupAlpha(c.listed, c.distance, factor), c.drawn) << c.listed << " " << c.distance;
    if (c.drawn) {
      EXPECT_FLOAT_EQ(factor, c.factor) << c.listed << " " << c.distance;
    }
  }
  // Without fading only listed groups draw.
  display->MaxDistance = 20;
  float factor = 0;
  EXPECT_FALSE(display->GroupAlpha(false, 15, factor));

  // The player's groups from the camera at the origin, last group first.
  display->ApplyProperties();
  display->AutoDestroy = true;
  TXFormationGroup* listed = GroupOf(2);
  TXFormationGroup* near = GroupOf(1);
  TXFormationGroup* emptied = GroupOf(1);
  listed->CentralPosition = {0, 0, 80};
  near->CentralPosition = {0, 0, 15};
  display->AddGroup(listed);
  display->AddGroup(listed);
  display->AddGroup(emptied);
  display->AddGroup(NewGroup());  // no members: refused
  EXPECT_EQ(display->Groups().size(), 2u);
  emptied->RemoveGameObject(emptied->GetGameObject(0));
  const std::vector<TXSelectionDraw>& drawn = viewer->PrepareSelection(*display, {0, 0, 0});
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].Group, near);
  EXPECT_FLOAT_EQ(drawn[0].AlphaFactor, 0.5f);
  EXPECT_EQ(drawn[1].Group, listed);
  EXPECT_FLOAT_EQ(drawn[1].AlphaFactor, 1);
  EXPECT_EQ(display->IndexOfGroup(emptied), -1) << "AutoDestroy takes the empty group off the list";
  // A group's end takes it off too.
  red->Groups().Delete(red->Groups().IndexOf(listed));
  EXPECT_TRUE(display->Groups().empty());

  // The key's display is reused; nullptr clears the current one.
  TXGroupSelectionViewer* blues = viewer->SelectionFor(blue);
  EXPECT_EQ(blues, viewer->Selections().back().get());
  EXPECT_NE(blues, display);
  EXPECT_EQ(viewer->SelectionFor(red), display);
  EXPECT_EQ(viewer->Selections().size(), 2u);
  EXPECT_EQ(viewer->SelectionFor(nullptr), nullptr);
  EXPECT_EQ(viewer->CurrentSelectionViewer(), nullptr);
  viewer->SelectionFor(blue);
  viewer->ClearAll();
  EXPECT_TRUE(viewer->Selections().empty());
  EXPECT_EQ(viewer->CurrentSelectionViewer(), nullptr);
}

// ---------------------------------------------------------------------------
// Group zones

class GroupZonesTest : public GroupOverlayTest {
 protected:
  TXGroupZonesCollection& Zones() { return viewer->GroupZonesCollection(); }
  TXGroupZoneItem* Zone(float x, float z, float radius) {
    TXFormationGroup* group = GroupOf(1);
    group->CentralPosition = {x, 0, z};
    viewer->CurrentSize = radius;
    return Zones().ZoneForGroup(group);
  }
  std::vector<TXBandPrimitive> Geometry() {
    std::vector<TXBandPrimitive> out;
    Zones().BuildGeometry(out);
    return out;
  }
};

TEST_F(GroupZonesTest, OverlappingCirclesGiveOneOutlineWithoutTheLens) {
  Zone(0, 0, 2);
  Zone(3, 0, 2);
  Zones().RebuildOutline();
  const std::vector<TVec3f>& arcs = Zones().Arcs();
  ASSERT_EQ(arcs.size(), 4u);
  // Each circle gives the arc away from the other; its ends are the two
  // crossing points (1.5, +-1.32).
  for (size_t i = 0; i < 4; i += 2) {
    const TVec3f c = arcs[i];
    float a = arcs[i + 1].x, b = arcs[i + 1].y;
    if (a > b) a -= 2 * kPi;
    const float mid = (a + b) / 2;
    const TVec3f other = c.x == 0 ? TVec3f{3, 0, 2} : TVec3f{0, 0, 2};
    const float mx = c.x + c.z * std::cos(mid), mz = c.y + c.z * std::sin(mid);
    EXPECT_GT(std::hypot(mx - other.x, mz - other.y), 2) << "the middle of the arc lies outside the other circle";
    for (float t : {a, b}) {
      EXPECT_NEAR(c.x + 2 * std::cos(t), 1.5f, 1e-4f);
      EXPECT_NEAR(std::abs(c.y + 2 * std::sin(t)), std::sqrt(4 - 2.25f), 1e-4f);
    }
  }

  // A circle inside another adds nothing; a zone of radius 0 takes no part.
  Zones().Clear();
  Zone(0, 0, 5);
  Zone(1, 0, 1);
  Zone(8, 0, 0);
  Zones().RebuildOutline();
  ASSERT_EQ(Zones().Arcs().size(), 2u);
  EXPECT_EQ(Zones().Arcs()[0].z, 5);
  EXPECT_EQ(Zones().Arcs()[1].x, 0);
  EXPECT_FLOAT_EQ(Zones().Arcs()[1].y, 2 * kPi);
}

TEST_F(GroupZonesTest, ASingleCircleIsARingWithCapsAtAngleZero) {
  Zone(1, 2, 3);
  const std::vector<TXBandPrimitive> bands = Geometry();
  // Two strips (inside and outside the line), the end cap, the start cap.
  ASSERT_EQ(bands.size(), 4u);
  const int n = 25;  // 2 pi / (pi / 12) + 1
  for (int i : {0, 1}) {
    EXPECT_EQ(bands[size_t(i)].Kind, TXBandPrimitiveKind::bpkStrip);
    ASSERT_EQ(bands[size_t(i)].Vertices.size(), size_t(2 * (n + 1)));
    const TXBandVertex& line = bands[size_t(i)].Vertices[0];
    const TXBandVertex& edge = bands[size_t(i)].Vertices[1];
    EXPECT_NEAR(line.Point.x, 4, 1e-5f);
    EXPECT_NEAR(line.Point.z, 2, 1e-5f);
    EXPECT_EQ(line.Color.w, 1) << "the outline in the outside colour";
    EXPECT_NEAR(edge.Point.x, i == 0 ? 3.5f : 4.5f, 1e-5f);
    EXPECT_EQ(edge.Color.w, 0) << "the edges in the inside colour";
  }
  const int m = 13;  // pi / (pi / 12) + 1
  for (int i : {2, 3}) {
    EXPECT_EQ(bands[size_t(i)].Kind, TXBandPrimitiveKind::bpkFan);
    ASSERT_EQ(bands[size_t(i)].Vertices.size(), size_t(m + 2));
    EXPECT_NEAR(bands[size_t(i)].Vertices[0].Point.x, 4, 1e-5f);
    EXPECT_NEAR(bands[size_t(i)].Vertices[0].Point.z, 2, 1e-5f);
  }
  // The end cap is a half disc ahead, the start cap a whole one.
  EXPECT_NEAR(bands[2].Vertices.back().Point.z, 2, 1e-5f);
  EXPECT_NEAR(bands[2].Vertices.back().Point.x, 3.5f, 1e-5f);
  EXPECT_NEAR(bands[3].Vertices[1].Point.x, 3.5f, 1e-5f);
  EXPECT_NEAR(bands[3].Vertices.back().Point.x, 3.5f, 1e-5f);
}

TEST_F(GroupZonesTest, DashesAndHeights) {
  Zone(0, 0, 2);
  Zones().BorderTouchEnabled = true;
  std::vector<TXBandPrimitive> bands = Geometry();
  // 2 pi / 0.75 rounds to 8 dashes, an inner and an outer strip each.
  ASSERT_EQ(bands.size(), 16u);
  for (const TXBandPrimitive& band : bands) {
    EXPECT_EQ(band.Kind, TXBandPrimitiveKind::bpkStrip);
    EXPECT_EQ(band.Vertices.size(), 6u) << "0.5 rad in 2 steps of pi / 12";
  }
  // The second dash starts 0.75 rad after the first.
  EXPECT_NEAR(std::atan2(bands[2].Vertices[0].Point.z, bands[2].Vertices[0].Point.x), 0.75f, 1e-5f);

  // Heights: the ground's under the outline point plus the offset, or the
  // offset alone; both vertices of a pair take the same.
  viewer->RayCast = [](float& h, float x, float z) { h = 10 + x + 100 * z; };
  Zones().BorderOffset = 0.5f;
  for (bool ground : {true, false}) {
    Zones().BorderRayCastEnabled = ground;
    bands = Geometry();
    for (const TXBandPrimitive& band : bands)
      for (size_t i = 0; i + 1 < band.Vertices.size(); i += 2) {
        const TVec3f line = band.Vertices[i].Point;
        const float expected = ground ? 10.5f + line.x + 100 * line.z : 0.5f;
        ASSERT_NEAR(line.y, expected, 1e-3f);
        ASSERT_EQ(band.Vertices[i + 1].Point.y, line.y);
      }
  }
}

// ---------------------------------------------------------------------------
// Player zones

TEST_F(GroupOverlayTest, PlayerZonesFollowTheirPointsInsideTheView) {
  TXPlayerZonesCollection& zones = viewer->PlayerZonesCollection();
  auto geometry = [&] {
    std::vector<TXBandPrimitive> out;
    zones.BuildGeometry(out);
    return out;
  };
  TXPlayerZoneItem* single = zones.AddFreeZone();
  single->Points.AppendVector({1, 0, 1});
  EXPECT_TRUE(geometry().empty()) << "one point draws nothing";

  // A band 0.5 either side of (0, 0, 0) - (4, 0, 0) in steps of 1; the
  // equal points before it make no segment.
  TXPlayerZoneItem* zone = zones.AddFreeZone();
  for (TVec3f p : {TVec3f{0, 0, 0}, TVec3f{0, 0, 0}, TVec3f{4, 0, 0}, TVec3f{20, 0, 0}, TVec3f{30, 0, 0}})
    zone->Points.AppendVector(p);
  zone->ColorOut = {0, 1, 0, 1};
  zones.Offset = 0.25f;
  viewer->RayCast = [](float& h, float x, float) { h = x; };
  viewer->SetFrustumPlanes(ViewBox(100, 10));
  std::vector<TXBandPrimitive> bands = geometry();
  // (4, 0, 0) - (20, 0, 0) has a corner inside; (20, 0, 0) - (30, 0, 0)
  // none.
  ASSERT_EQ(bands.size(), 2u);
  ASSERT_EQ(bands[0].Vertices.size(), 10u);
  ASSERT_EQ(bands[1].Vertices.size(), 34u);
  const TXBandVertex& a = bands[0].Vertices[0];
  const TXBandVertex& b = bands[0].Vertices[1];
  EXPECT_EQ(a.Point.z, -0.5f);
  EXPECT_EQ(b.Point.z, 0.5f);
  EXPECT_EQ(a.Color.y, 1);
  EXPECT_EQ(b.Color.w, 0);
  EXPECT_FLOAT_EQ(bands[0].Vertices[2].Point.x, 1);
  EXPECT_FLOAT_EQ(bands[0].Vertices[2].Point.y, 1.25f) << "each vertex its own height";
  zones.RayCastEnabled = false;
  EXPECT_FLOAT_EQ(geometry()[0].Vertices[2].Point.y, 0.25f);

  // A player's zone takes its stretch groups' restricting rectangle.
  auto* stretch = dynamic_cast<TXStretchGroupCollection*>(&red->StretchGroups());
  ASSERT_NE(stretch, nullptr);
  stretch->RestrictLTPoint = {-3, 1, -4};
  stretch->RestrictRBPoint = {5, 2, 6};
  TXPlayerZoneItem* own = zones.ZoneForPlayer(red);
  EXPECT_EQ(zones.ZoneForPlayer(red), own);
  own->Points.AppendVector({9, 9, 9});
  zones.BuildRestrictZones();
  const TVec3f expected[] = {{-3, 1, -4}, {5, 0, -4}, {5, 2, 6}, {-3, 0, 6}, {-3, 1, -4}};
  ASSERT_EQ(own->Points.Count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(own->Points.ItemAt(i).x, expected[i].x) << i;
    EXPECT_EQ(own->Points.ItemAt(i).y, expected[i].y) << i;
    EXPECT_EQ(own->Points.ItemAt(i).z, expected[i].z) << i;
  }
  EXPECT_EQ(zone->Points.Count(), 5) << "free zones keep their points";
}

}  // namespace engine::test
