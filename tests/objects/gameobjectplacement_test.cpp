// Game objects in trees and on the ground: what a child takes from its
// parent, searches among children, moving under another object where it
// stands, the change of player; the position rules on a sloped ground
// fixture (placed once a frame, never while flying, heights asked as
// (X, -Z), tilting to the slope, the plateau brushes), the relative
// queries and moving around a point.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectorgeometry.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/gameobject.h"

namespace engine {
namespace {

// Ground whose height grows with X (height = Slope x X + SlopeZ x Z + 1,
// SlopeZ 0 unless a test sets it): a height asked with swapped arguments
// shows. The brushes and the height queries are recorded.
class SlopeGround : public IXGameGround {
 public:
  float Slope = 0.5f;
  float SlopeZ = 0;
  bool Degenerate = false;
  mutable std::vector<std::pair<float, float>> asked;
  std::vector<std::string> brushes;

  float Height(float x, float z = 0) const { return Slope * x + SlopeZ * z + 1; }
  float GetGroundHeight(float x, float negatedZ) const override {
    asked.emplace_back(x, negatedZ);
    return Height(x, -negatedZ);
  }
  void GetTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const override {
    const float x0 = std::floor(p.x), z0 = std::floor(p.z);
    t1 = {x0, Height(x0, z0), z0};
    t2 = Degenerate ? t1 : TVec3f{x0 + 1, Height(x0 + 1, z0), z0};
    t3 = Degenerate ? t1 : TVec3f{x0, Height(x0, z0 + 1), z0 + 1};
  }
  void PlateauTerrain(int32_t x, int32_t y, bool, int32_t radius, bool reproduce) override {
    brushes.push_back("plateau " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(radius) + " " +
                      (reproduce ? "level" : "pick"));
  }
  void SmoothTerrain(int32_t x, int32_t y, bool, int32_t radius) override {
    brushes.push_back("smooth " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(radius));
  }
};

// A player that records how objects move between its lists.
class ListPlayer : public IXGamePlayer {
 public:
  ListPlayer(std::string name, int32_t index) : name_(std::move(name)), index_(index) {}
  bool IsEnemy(const IXPlayerLink*) const override { return false; }
  bool IsFriend(const IXPlayerLink*) const override { return false; }
  std::string GetName() const override { return name_; }
  int32_t GetIndex() const override { return index_; }
  TXDateTimeManager* GetDateTimeManager() const override { return nullptr; }
  int32_t GetCurrentSeason() const override { return 0; }
  void DetachGameObject(TXGameObject*) override { journal.push_back(name_ + " detach"); }
  void AddDelayedState(TXGameObject*, int32_t, float) override {}
  void CancelDelayedState(TXGameObject*) override {}
  void FileInProgressPartition(TXGameObject*) override { journal.push_back(name_ + " file"); }
  void SetPartitionChanged(bool) override {}
  IXGameGround* GetGround() const override { return ground; }

  IXGameGround* ground = nullptr;
  std::vector<std::string> journal;

 private:
  std::string name_;
  int32_t index_;
};

class FlyingTrack : public TXTrackPoint {
 public:
  using TXTrackPoint::TXTrackPoint;
  bool IsFlying() const override { return true; }
};

void ExpectNear(const TVec3f& a, const TVec3f& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class GameObjectPlacement : public ::testing::Test {
 protected:
  // A world object of player with its own definition.
  std::unique_ptr<TXGameObject> MakeWorldObject(const std::string& base = "Unit", const std::string& race = "") {
    auto object = std::make_unique<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->Properties()->MainProperty()->Enabled = true;
    object->Properties()->MainProperty()->BaseName = base;
    object->Properties()->MainProperty()->RaceName = race;
    object->SetIsWorldObject(true);
    object->SetPlayer(&player);
    return object;
  }
  // The ground rules: AutoOffset (and optionally the terrain rules).
  void PlaceOnGround(TXGameObject& object, float offsetY = 0) {
    TXOffsetProperty* offset = object.Properties()->OffsetProperty();
    offset->Enabled = true;
    offset->AutoOffset = true;
    offset->Offset = {0, offsetY, 0};
  }

  SlopeGround ground;
  ListPlayer player{"Red", 0};
  void SetUp() override { player.ground = &ground; }
};

// ---------------------------------------------------------------------------
// Children and player

TEST_F(GameObjectPlacement, AnAppendedObjectSitsExactlyOnItsParent) {
  auto parent = MakeWorldObject();
  parent->SetPosition({5, 0, -3, 1});
  auto* child = new TXGameObject;
  child->SetPosition({10, 20, 30, 1});
  child->SetScale({2, 2, 2, 0});
  child->SetDirection({1, 0, 0, 0});
  parent->AppendChild(child);
  EXPECT_TRUE(Mat4fEquals(child->LocalMatrixRef(), IdentityMat4f));
  EXPECT_TRUE(child->GetUseIdentityMatrix());
  ExpectNear(child->AbsolutePosition().xyz(), {5, 0, -3});
  EXPECT_EQ(parent->GetChildObjectCount(), 1);
  EXPECT_EQ(child->GetRootObject(), parent.get());
}

TEST_F(GameObjectPlacement, ASetUpChildTakesItsParentsPlayerAndStopsBeingAWorldObject) {
  ListPlayer blue{"Blue", 3};
  auto parent = MakeWorldObject();
  auto child = MakeWorldObject();
  child->SetPlayer(&blue);
  parent->AppendChild(child.release());
  TXGameObject* added = parent->GetChildObject(0);
  EXPECT_EQ(added->GetGamePlayer(), &player);
  EXPECT_FALSE(added->IsWorldObject());
  EXPECT_EQ(added->Properties()->MainProperty()->PlayerName, "Red");
}

TEST_F(GameObjectPlacement, AChildOfAHiddenParentIsHidden) {
  auto parent = MakeWorldObject();
  auto* child = new TXGameObject;
  auto* grandChild = new TXGameObject;
  parent->AppendChild(child);
  child->AppendChild(grandChild);
  EXPECT_TRUE(grandChild->GetEffectiveVisibility());
  parent->SetVisible(false);
  EXPECT_TRUE(grandChild->Visible());
  EXPECT_FALSE(child->GetEffectiveVisibility());
  EXPECT_FALSE(grandChild->GetEffectiveVisibility());
  // A world object answers its own flag.
  EXPECT_FALSE(parent->GetEffectiveVisibility());
  parent->SetVisible(true);
  child->SetVisible(false);
  EXPECT_FALSE(grandChild->GetEffectiveVisibility());
}

TEST_F(GameObjectPlacement, ChildrenAreFoundByRaceAndBaseNameOrCustomName) {
  auto root = MakeWorldObject();
  auto* elfTower = MakeWorldObject("Tower", "Elves").release();
  auto* gate = MakeWorldObject("Gate", "Orcs").release();
  auto* orcTower = MakeWorldObject("Tower", "Orcs").release();
  elfTower->Properties()->MainProperty()->CustomName = "North";
  orcTower->Properties()->MainProperty()->CustomName = "Deep";
  root->AppendChild(elfTower);
  root->AppendChild(gate);
  gate->AppendChild(orcTower);
  struct Case {
    std::string race, base;
    bool recursive;
    TXGameObject* found;
  };
  const Case cases[] = {
      {"", "tower", false, elfTower}, {"orcs", "TOWER", false, nullptr}, {"orcs", "TOWER", true, orcTower},
      {"Orcs", "Gate", false, gate},  {"", "Wall", true, nullptr},       {"Elves", "Gate", true, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(root->FindChildByRaceAndBaseName(c.race, c.base, c.recursive), c.found) << c.race << "/" << c.base;
  EXPECT_EQ(root->FindChildByCustomName("deep", false), nullptr);
  EXPECT_EQ(root->FindChildByCustomName("deep", true), orcTower);
  EXPECT_EQ(root->FindChildByCustomName("NORTH", false), elfTower);
}

TEST_F(GameObjectPlacement, MovingUnderAParentKeepsThePlaceAndEvensTheScale) {
  struct Case {
    TVec3f scale;
    float parentTurn;
    TVec3f expected;
  };
  // A quarter turn of the parent only swaps the axes of an even scale.
  for (const Case& c : {Case{{2, 2, 2}, 90, {2, 2, 2}}, Case{{1, 2, 3}, 0, {2, 2, 2}}}) {
    auto parent = MakeWorldObject();
    parent->SetPosition({4, 1, -2, 1});
    if (c.parentTurn != 0) parent->TurnBy(c.parentTurn);
    auto object = MakeWorldObject();
    object->SetPosition({7, 3, 5, 1});
    object->SetScale({c.scale.x, c.scale.y, c.scale.z, 0});
    const TVec3f before = object->AbsolutePosition().xyz();
    TXGameObject* moved = object.release();
    moved->AttachToParentKeepingPlace(parent.get());
    EXPECT_EQ(moved->Parent(), parent.get());
    EXPECT_FALSE(moved->IsWorldObject());
    EXPECT_FALSE(moved->GetUseIdentityMatrix());
    ExpectNear(moved->Scale().GetAsAffine(), c.expected);
    ExpectNear(moved->AbsolutePosition().xyz(), before);
  }
}

TEST_F(GameObjectPlacement, MovingUnderAnotherObjectNeedsAWorldObject) {
  auto root = MakeWorldObject();
  auto* child = new TXGameObject;
  root->AppendChild(child);
  auto object = MakeWorldObject();
  object->AttachToParentKeepingPlace(child);
  EXPECT_EQ(object->Parent(), nullptr);
}

TEST_F(GameObjectPlacement, ANewPlayerGivesItsNameAndIndexAndLeavesItsListsToThePlayers) {
  ListPlayer blue{"Blue", 3};
  auto object = MakeWorldObject();
  player.journal.clear();
  object->CollidedFrontFriendsCountCache = 4;
  object->SetPlayer(&blue);
  EXPECT_EQ(object->GetGamePlayer(), &blue);
  EXPECT_EQ(object->Properties()->MainProperty()->PlayerName, "Blue");
  EXPECT_EQ(object->Properties()->MainProperty()->PlayerID, 3);
  EXPECT_EQ(object->CollidedFrontFriendsCountCache, -1);
  // The players detach and file their objects themselves.
  EXPECT_TRUE(player.journal.empty());
  EXPECT_TRUE(blue.journal.empty());
  // A static identity keeps its names.
  object->Properties()->MainProperty()->Static = true;
  object->SetPlayer(&player);
  EXPECT_EQ(object->Properties()->MainProperty()->PlayerName, "Blue");
  // Moving under a parent, the object leaves its player's lists.
  auto parent = MakeWorldObject();
  object->SetPlayer(&blue);
  TXGameObject* moved = object.release();
  moved->AttachToParentKeepingPlace(parent.get());
  EXPECT_EQ(blue.journal, (std::vector<std::string>{"Blue detach"}));
  EXPECT_EQ(moved->GetGamePlayer(), &player);
}

TEST_F(GameObjectPlacement, IdentityChildrenLetTheRootSkipTheirTransformations) {
  auto root = MakeWorldObject();
  auto* child = new TXGameObject;
  auto* grandChild = new TXGameObject;
  root->AppendChild(child);
  child->AppendChild(grandChild);
  EXPECT_TRUE(grandChild->TryRootUseNoChildrenRecTransformation());
  EXPECT_TRUE(root->GetUseNoChildrenRecTransformationChanged());
  grandChild->SetPosition({0, 1, 0, 1});
  EXPECT_FALSE(child->TryRootUseNoChildrenRecTransformation());
  int32_t count = 5;
  root->SetupIdentityRecTransformation(count);
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(grandChild->GetUseIdentityMatrix());
  EXPECT_TRUE(child->GetUseIdentityMatrix());
  EXPECT_FALSE(root->GetUseNoChildrenRecTransformationChanged());
  EXPECT_TRUE(grandChild->GetUseNoChildrenRecTransformationChanged());
}

// ---------------------------------------------------------------------------
// Position rules

TEST_F(GameObjectPlacement, TheGroundHeightIsAskedAtXAndMinusZ) {
  auto object = MakeWorldObject();
  PlaceOnGround(*object, 0.25f);
  ground.asked.clear();
  object->SetPosition({3, 50, 7, 1});
  ExpectNear(object->Position().GetAsAffine(), {3, ground.Height(3) + 0.25f, 7});
  ASSERT_FALSE(ground.asked.empty());
  EXPECT_EQ(ground.asked.back(), std::make_pair(3.0f, -7.0f));
  // The matrix follows the placed position.
  ExpectNear(object->AbsolutePosition().xyz(), {3, ground.Height(3) + 0.25f, 7});
}

TEST_F(GameObjectPlacement, AnObjectIsPlacedOnceAFrame) {
  auto object = MakeWorldObject();
  PlaceOnGround(*object);
  object->SetPosition({2, 0, 0, 1});
  EXPECT_FLOAT_EQ(object->Position().Y(), ground.Height(2));
  // A second move in the same frame keeps its height as given.
  object->SetPosition({4, 0, 0, 1});
  EXPECT_FLOAT_EQ(object->Position().Y(), 0);
  // Released (as standing objects are when what they stand on animates):
  // placed again at the next move.
  object->PlacedThisFrame = false;
  object->SetPosition({6, 0, 0, 1});
  EXPECT_FLOAT_EQ(object->Position().Y(), ground.Height(6));
  // The next frame's step releases it too.
  object->ProgressFrame({0.1, 1.0});
  object->SetPosition({8, 0, 0, 1});
  EXPECT_FLOAT_EQ(object->Position().Y(), ground.Height(8));
}

TEST_F(GameObjectPlacement, AFlyingObjectIsNeverPutOnTheGround) {
  auto object = MakeWorldObject();
  PlaceOnGround(*object);
  object->SetOwnTrackPoint(new FlyingTrack(object.get()));
  object->SetPosition({2, 9, 0, 1});
  EXPECT_FLOAT_EQ(object->Position().Y(), 9);
  EXPECT_FALSE(object->UsesAutoOffset());
  EXPECT_EQ(object->GetOffsetY(), 0);
  // Nor is a child object, nor one whose offset rules are off.
  auto other = MakeWorldObject();
  other->SetPosition({2, 9, 0, 1});
  EXPECT_FLOAT_EQ(other->Position().Y(), 9);
}

TEST_F(GameObjectPlacement, AWithoutPlacementMoveSkipsTheGround) {
  auto object = MakeWorldObject();
  PlaceOnGround(*object);
  object->SetPositionWithoutPlacement({5, 9, 1});
  EXPECT_FLOAT_EQ(object->Position().Y(), 9);
  EXPECT_FALSE(object->PlacedThisFrame);
  object->SetPosition({5, 9, 1, 1});
  EXPECT_FLOAT_EQ(object->Position().Y(), ground.Height(5));
}

TEST_F(GameObjectPlacement, TiltingToA45DegreeSlopeMakesTheThirdRowItsNormal) {
  ground.Slope = 1;
  auto object = MakeWorldObject();
  object->SetScale({1, 1, 2, 0});
  object->SetPosition({0.5f, 0, 0.5f, 1});
  object->NormalizeToTerrain(0, false);
  const TMat4f& m = object->LocalMatrixRef();
  const float s = std::sqrt(0.5f);
  ExpectNear(m[2].xyz(), {-s * 2, s * 2, 0});
  EXPECT_NEAR(Vec3fLength(m[0].xyz()), 1, 1e-5f);
  EXPECT_NEAR(Vec3fDot(m[0].xyz(), m[2].xyz()), 0, 1e-5f);
  EXPECT_NEAR(Vec3fDot(m[1].xyz(), m[2].xyz()), 0, 1e-5f);
  EXPECT_TRUE(object->PlacedThisFrame);
  // Through the rules: AutoNormalizeTerrain under AutoExt.
  auto ruled = MakeWorldObject();
  TXOffsetProperty* offset = ruled->Properties()->OffsetProperty();
  offset->Enabled = offset->AutoExt = offset->AutoNormalizeTerrain = true;
  ruled->SetPosition({0.5f, 0, 0.5f, 1});
  ExpectNear(ruled->LocalMatrixRef()[2].xyz(), {-s, s, 0});
}

// Every copy of a game and every replay must tilt an object to the same
// bits, whatever the build: the library's tilt (optimised) against its
// steps done here one by one (this source is compiled without
// optimisation), each product rounded to Singles where the steps say so.
// The first case is a unit of the sample battle walking up a ramp (its up
// vector as it was): the optimised build once kept a cross product in
// Doubles there, and its recording parted from the sanitizer build's.
TEST_F(GameObjectPlacement, TiltingGivesTheBitsOfItsStepsInSingles) {
  struct Case {
    float slopeX, slopeZ;
    TVec3f up, scale;
  };
  const Case cases[] = {
      {0, -0.5f, {-0x1.db473p-1f, 0, 0x1.7cd04cp-2f}, {0x1.fffff4p-1f, 0x1.fffff4p-1f, 1}},
      {0, -0.5f, {-0x1.db473p-1f, 0, 0x1.7cd04cp-2f}, {1, 1, 1}},
      {0.5f, 0.25f, {0.6f, 0, -0.8f}, {1, 1, 1}},
      {1, 0, {0, 0, -1}, {1, 1, 2}},
      {-0.3f, 0.7f, {0x1.6ef7e6p-1f, 0, -0x1.650a7ap-1f}, {1, 1, 1}},
      {0, 0, {0, 1, 0}, {1, 1, 1}},  // up along the normal: the direction gives the side
  };
  auto unit = [](const TVec3f& v) {
    const float length = Vec3fLength(v);
    return length > 0 ? Vec3fScale(v, 1 / length) : v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slope " << c.slopeX << " " << c.slopeZ << ", up " << c.up.x << " " << c.up.y
                                    << " " << c.up.z);
    ground.Slope = c.slopeX;
    ground.SlopeZ = c.slopeZ;
    auto object = MakeWorldObject();
    object->SetPosition({0.5f, 0, 0.5f, 1});
    object->SetDirection({0, 1, 0, 0});
    object->SetUp({c.up.x, c.up.y, c.up.z, 0});
    object->SetScale({c.scale.x, c.scale.y, c.scale.z, 0});
    TVec3f corners[3];
    ground.GetTriangleAt(object->AbsolutePosition().xyz(), corners[0], corners[1], corners[2]);
    const TVec3f z = unit(Vec3fCross(Vec3fSub(corners[2], corners[0]), Vec3fSub(corners[1], corners[0])));
    const TVec3f up = Vec3fTransformDirection(object->Up().GetAsAffine(), IdentityMat4f);
    TVec3f t = Vec3fCross(up, z);
    if (Vec3fSqrLength(t) < 1e-12f)
      t = Vec3fCross(Vec3fTransformDirection(object->Direction().GetAsAffine(), IdentityMat4f), z);
    const TVec3f y = unit(Vec3fCross(z, t));
    const TVec3f x = Vec3fCross(y, z);
    const TVec3f p = object->Position().GetAsAffine();
    TMat4f expected;
    expected[0] = Vec4fFromVec3f(Vec3fScale(unit(Vec3fTransformDirection(x, IdentityMat4f)), c.scale.x), 0);
    expected[1] = Vec4fFromVec3f(Vec3fScale(unit(Vec3fTransformDirection(y, IdentityMat4f)), c.scale.y), 0);
    expected[2] = Vec4fFromVec3f(Vec3fScale(unit(Vec3fTransformDirection(z, IdentityMat4f)), c.scale.z), 0);
    expected[3] = {p.x, p.y, p.z, 1};
    // The object keeps its axes and scale, and rebuilds its matrix from
    // them: a twin given the expected matrix rebuilds the same bits.
    auto twin = MakeWorldObject();
    twin->SetLocalMatrix(expected);
    object->NormalizeToTerrain(0, false);
    const TMat4f& got = object->LocalMatrixRef();
    const TMat4f& want = twin->LocalMatrixRef();
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col)
        EXPECT_EQ(got[row][col], want[row][col]) << "row " << row << ", column " << col << std::hexfloat << ": "
                                                 << got[row][col] << " against " << want[row][col];
  }
}

TEST_F(GameObjectPlacement, AnUprightObjectOnFlatGroundTiltsToFiniteAxes) {
  ground.Slope = 0;
  auto object = MakeWorldObject();
  object->SetPosition({0.5f, 0, 0.5f, 1});
  object->NormalizeToTerrain(0, false);
  const TMat4f& m = object->LocalMatrixRef();
  ExpectNear(m[2].xyz(), {0, 1, 0});
  for (int row = 0; row < 3; ++row) EXPECT_NEAR(Vec3fLength(m[row].xyz()), 1, 1e-5f) << row;
  EXPECT_NEAR(Vec3fDot(m[0].xyz(), m[1].xyz()), 0, 1e-5f);
  EXPECT_NEAR(Vec3fDot(m[1].xyz(), m[2].xyz()), 0, 1e-5f);
}

TEST_F(GameObjectPlacement, ATriangleWithoutAreaKeepsTheAxes) {
  ground.Degenerate = true;
  auto object = MakeWorldObject();
  object->SetPosition({0.5f, 0, 0.5f, 1});
  const TMat4f before = object->LocalMatrixRef();
  object->NormalizeToTerrain(0, false);
  const TMat4f& after = object->LocalMatrixRef();
  EXPECT_TRUE(Mat4fEquals(before, after));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_TRUE(std::isfinite(after[row][col]));
}

TEST_F(GameObjectPlacement, ThePlateauBrushesLevelAndSmoothUnderTheObject) {
  auto object = MakeWorldObject();
  TXOffsetProperty* offset = object->Properties()->OffsetProperty();
  offset->Enabled = offset->AutoExt = offset->AutoPlateauTerrain = true;
  offset->AutoPlateauTerrainRadius = 2.5f;  // rounds to the even 2
  object->SetPosition({3.4f, 0, 6.6f, 1});
  std::vector<std::string> expected = {"plateau 3 -7 2 pick", "plateau 3 -7 2 level"};
  for (int i = 0; i < 10; ++i) expected.push_back("smooth 3 -7 4");
  EXPECT_EQ(ground.brushes, expected);
  EXPECT_EQ(object->GetPlateauRadius(), 2.5f);
}

TEST_F(GameObjectPlacement, AZeroSphereOnTheBoundingVolumePathKeepsTheMoveAndTakesTheGround) {
  auto object = MakeWorldObject();
  PlaceOnGround(*object, 0.5f);
  TXCollisionMeshProperty* mesh = object->Properties()->CollisionMeshProperty();
  mesh->Enabled = mesh->BVTestEnabled = true;
  mesh->BVTestShpereRadius = 1e-7f;
  object->BVRayCastCount = 1;
  object->SetPositionWithoutPlacement({1, 0, 1});
  object->SetPosition({3, 8, 4, 1});
  ExpectNear(object->Position().GetAsAffine(), {3, ground.Height(3) + 0.5f, 4});
}

// ---------------------------------------------------------------------------
// Virtual axes, relative queries, moves

TEST_F(GameObjectPlacement, RelativeQuartersSeeAheadBehindAndTheSides) {
  auto self = MakeWorldObject();
  auto other = MakeWorldObject();
  // The default axes make the virtual direction +X.
  ExpectNear(self->GetTransformedVirtualDirection(), {1, 0, 0});
  struct Case {
    TVec3f at;
    float angle;
    int32_t quarter;
  };
  auto at = [](float degrees) {
    const float a = degrees * 3.14159265f / 180;
    return TVec3f{5 * std::cos(a), 0, 5 * std::sin(a)};
  };
  const Case cases[] = {
      {{5, 0, 0}, 90, 2},
      {{-5, 0, 0}, 90, 0},
      {{0, 0, 5}, 90, 3},
      {{0, 0, -5}, 90, 1},
      {{5, 3, 0}, 90, 2},
      {{0, 0, 0}, 90, 2},
      {at(40), 90, 2},
      {at(40), 60, 3},
      // 50 degrees off ahead: a side for 90, and for 120, which counts as
      // 90 (a cone of 120 would take it in).
      {at(50), 90, 3},
      {at(50), 120, 3},
      {at(50), 150, 3},
      {at(-50), 90, 1},
      {at(130), 90, 3},
      {at(140), 90, 0},
  };
  for (const Case& c : cases) {
    other->SetPosition({c.at.x, c.at.y, c.at.z, 1});
    EXPECT_EQ(self->GetRelativeQuarterExt(other.get(), c.angle), c.quarter)
        << c.at.x << "," << c.at.z << " " << c.angle;
    if (c.angle == 90) {
      EXPECT_EQ(self->GetRelativeQuarter(other.get()), c.quarter);
    }
  }
  EXPECT_EQ(self->GetRelativeQuarterExt(nullptr, 90), 0);
  other->SetPosition({0, 0, 5, 1});
  EXPECT_EQ(self->GetRelativePosition(other.get()), 1);
  other->SetPosition({0, 0, -5, 1});
  EXPECT_EQ(self->GetRelativePosition(other.get()), 2);
  EXPECT_EQ(self->GetRelativePosition(nullptr), 0);
}

TEST_F(GameObjectPlacement, TurningChangesTheVirtualDirection) {
  // Models stand along their direction axis: Direction up, Up ahead-ish,
  // so that the virtual direction is +X.
  auto standing = [this] {
    auto object = MakeWorldObject();
    object->SetUp({0, 0, -1, 0});
    object->SetDirection({0, 1, 0, 0});
    return object;
  };
  auto self = standing();
  auto other = standing();
  ExpectNear(self->GetTransformedVirtualDirection(), {1, 0, 0});
  self->VirtualTurn(90);
  const TVec3f turned = self->GetTransformedVirtualDirection();
  EXPECT_NEAR(turned.y, 0, 1e-5f);
  EXPECT_NEAR(std::fabs(turned.z), 1, 1e-5f);
  EXPECT_NEAR(self->GetRelativeAngle(other.get()), 90, 1e-3f);
  self->VirtualMove(2);
  ExpectNear(self->Position().GetAsAffine(), Vec3fScale(turned, 2));
  // Facing the map centre from (10, 0, 10).
  self->SetPosition({10, 0, 10, 1});
  self->DirectToCenter();
  const TVec3f facing = self->GetTransformedVirtualDirection();
  ExpectNear(facing, Vec3fNormalize({-1, 0, -1}), 1e-4f);
}

TEST_F(GameObjectPlacement, MovingAroundAPointKeepsTheElevationInItsRange) {
  struct Case {
    float turn, pitch, elevation;
  };
  const float quarter = 3.14159265f / 2;
  const Case cases[] = {
      {0, 0, quarter}, {0, -200, 0.025f}, {0, 200, 3.1165926f}, {90, 0, quarter}, {0, -45, quarter - 3.14159265f / 4}};
  for (const Case& c : cases) {
    auto object = MakeWorldObject();
    object->SetPosition({12, 2, 0, 1});
    object->MoveAround({2, 2, 0}, c.turn, c.pitch);
    const TVec3f offset = Vec3fSub(object->Position().GetAsAffine(), {2, 2, 0});
    EXPECT_NEAR(Vec3fLength(offset), 10, 1e-3f) << c.turn << " " << c.pitch;
    EXPECT_NEAR(std::acos(offset.y / 10), c.elevation, 1e-3f) << c.turn << " " << c.pitch;
  }
  // Neither turn nor pitch: the object stays; a quarter turn takes it about
  // the up axis.
  auto object = MakeWorldObject();
  object->SetPosition({12, 2, 0, 1});
  object->MoveAround({2, 2, 0}, 0, 0);
  ExpectNear(object->Position().GetAsAffine(), {12, 2, 0}, 1e-3f);
  object->MoveAround({2, 2, 0}, 90, 0);
  const TVec3f p = object->Position().GetAsAffine();
  EXPECT_NEAR(p.x, 2, 1e-3f);
  EXPECT_NEAR(std::fabs(p.z), 10, 1e-3f);
}

TEST_F(GameObjectPlacement, TheTrackDirectionFollowsTheSegmentBeingWalked) {
  auto object = MakeWorldObject();
  TXTrackPoint* track = object->MakeOwnTrackPoint();
  for (const TVec3f& p : {TVec3f{0, 0, 0}, TVec3f{0, 5, 4}, TVec3f{0.05f, 0, 4}}) track->AddPoint(p);
  track->CurrentPointIndex = 1;
  ExpectNear(object->GetTrackDirection(), {0, 0, 1});
  // A step shorter than 0.1 gives the virtual direction; so does a
  // finished track.
  track->CurrentPointIndex = 2;
  ExpectNear(object->GetTrackDirection(), {1, 0, 0});
  track->CurrentPointIndex = 1;
  track->SkipIndex = 2;
  ExpectNear(object->GetTrackDirection(), {1, 0, 0});
  track->SkipIndex = 0;
  track->CurrentPointIndex = 3;
  ExpectNear(object->GetTrackDirection(), {1, 0, 0});
}

// ---------------------------------------------------------------------------
// Selection marker

TEST_F(GameObjectPlacement, TheSelectionEllipseHasMorePointsNearTheCamera) {
  auto object = MakeWorldObject();
  TXSelectionProperty* selection = object->Properties()->SelectionProperty();
  selection->Enabled = true;
  selection->SelectionSize = 2;
  selection->SelectionOffsetY = 0.1f;
  struct Case {
    float distance;
    size_t points;
  };
  // Depth of view 100: up to 20 near, up to 65 between, beyond that far.
  for (const Case& c : {Case{5, 17}, Case{20, 17}, Case{40, 9}, Case{65, 9}, Case{66, 5}, Case{500, 5}}) {
    std::vector<TVec3f> points;
    object->GetSelectionEllipse(c.distance * c.distance, 100, points);
    ASSERT_EQ(points.size(), c.points) << c.distance;
    // A closed ring of radius 2 at the object's height (its frame's 0.5).
    for (const TVec3f& p : points) {
      EXPECT_NEAR(std::hypot(p.x, p.y), 2, 1e-4f);
      EXPECT_NEAR(p.z, 0.6f, 1e-5f);
    }
    ExpectNear(points.front(), points.back());
  }
  // Scaled with the object when asked.
  selection->SelectionAutoScale = true;
  object->SetScale({3, 3, 3, 0});
  std::vector<TVec3f> points;
  object->GetSelectionEllipse(1, 100, points);
  EXPECT_NEAR(std::hypot(points[3].x, points[3].y), 6, 1e-4f);
}

}  // namespace
}  // namespace engine
