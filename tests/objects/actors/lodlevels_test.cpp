// LOD levels and variants: the level for a camera distance, mesh data
// shared by file name, how a level's mesh is drawn, bounds, ray casts and
// octree casts against the sample crate, and the variant's imposter builder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../base/base_fixture.h"
#include "base/files/log.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/meshobjects.h"
#include "mesh/modelformats.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "objects/imposters/imposter.h"
#include "render/context/handles.h"
#include "render/images/color.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

// The tests build an actor with its own mesh library, give it variants whose levels start at
// chosen distances, and load sample models into those levels. A level gets its mesh through the
// library, which hands out one counted block per file, so levels and even actors can point at the
// same data. The crate tests place one loaded crate in several ways and run a single table of rays
// through both the plain mesh cast and the octree cast, which must give the same answers.
// Distances passed to the level choice are squared.
const std::string kLodModels = std::string(ENGINE_SOURCE_DIR) + "/samples/data/models/";

// An actor whose levels share blocks through its own library.
struct Actor {
  // Both steps have to come before a level loads: the formats to read the model files, the library
  // pointer to share their blocks.
  Actor() {
    RegisterModelFileFormats();
    actor.MeshObjectsLibrary = &library;
  }
  // A variant with one level per DistanceMin.
  TXLODActorCollection* Variant(std::vector<float> distanceMins) {
    // Levels keep the order of the list, and DistanceMax stays at its default unless a test sets
    // it.
    TXLODActorCollection* variant = actor.AddVariant();
    for (float d : distanceMins) variant->AddLevel()->SetDistanceMin(d);
    return variant;
  }
  // Members are destroyed in reverse order, so declaring the library first makes the actor go
  // before it.
  TXMeshObjectsLibrary library;  // outlives the actor's levels
  TXLODActor actor;
};

// Compares x, y and z only; w is left unchecked.
void ExpectVec(const TVector4f& v, TVec3f expected, const char* what) {
  EXPECT_NEAR(v.x, expected.x, 1e-5) << what;
  EXPECT_NEAR(v.y, expected.y, 1e-5) << what;
  EXPECT_NEAR(v.z, expected.z, 1e-5) << what;
}

TEST(LODLevels, TheLevelForADistanceIsTheLastThatStartsBeforeIt) {
  Actor a;
  TXLODActorCollection* variant = a.Variant({0, 20, 60});
  variant->GetLevel(0)->SetDistanceMax(20);
  variant->GetLevel(1)->SetDistanceMax(60);
  struct Case {
    // A squared distance: 400 is 20 * 20 and 3600 is 60 * 60. A camera exactly on a border already
    // gets the farther level, while 399 still gets level 0.
    float d2;
    int32_t level;
  } cases[] = {{0, 0}, {399, 0}, {400, 1}, {3599, 1}, {3600, 2}, {10000, 2}};
  for (const Case& c : cases) EXPECT_EQ(variant->LevelForDistance(c.d2), c.level) << c.d2;

  // A first level that starts further away: nearer cameras get the last.
  TXLODActorCollection* late = a.Variant({5, 20, 60});
  // A squared distance of 1 is below 25, the first level's start, so no level qualifies and the
  // last index, 2, is returned.
  EXPECT_EQ(late->LevelForDistance(1), 2);
  // A variant without levels answers -1, so callers cannot use the result as an index unchecked.
  EXPECT_EQ(a.actor.AddVariant()->LevelForDistance(1), -1);

  // Mesh pools start at 30: only the levels beyond it, else the last.
  a.actor.SetMeshPoolMinDist(30);
  // 900 is 30 * 30, within level 1's range of 20 to 60.
  EXPECT_EQ(variant->PoolLevelForDistance(900), 1);
  // At a distance of 20 the plain choice would be level 1, but that lies nearer than the pools'
  // 30, so the last level is returned.
  EXPECT_EQ(variant->PoolLevelForDistance(400), 2);

  // The next coarser level when its range starts where the current ends.
  EXPECT_EQ(variant->NextLevelChain(0, 1), 1);
  EXPECT_EQ(variant->NextLevelChain(0, 2), 2);
  EXPECT_EQ(variant->NextLevelChain(2, 1), 2);
  variant->GetLevel(1)->SetDistanceMin(15);  // overlaps level 0
  // Level 1 now starts at 15 while level 0 still ends at 20. The borders no longer meet, so the
  // chain stops at level 0.
  EXPECT_EQ(variant->NextLevelChain(0, 1), 0);

  // The far end is passed first, then the near one, and both must match: level 1 was 20 to 60 but
  // is now 15 to 60, so the second lookup finds nothing.
  EXPECT_EQ(variant->FindLevel(60, 15), variant->GetLevel(1));
  EXPECT_EQ(variant->FindLevel(60, 20), nullptr);
  EXPECT_EQ(variant->GetLevel(3), nullptr);
  EXPECT_EQ(variant->GetLevel(-1), nullptr);
  EXPECT_FLOAT_EQ(variant->GetLevel(1)->DistanceMin2(), 225);
  // Level 2 never had its far end set; the default is 1000, squared here.
  EXPECT_FLOAT_EQ(variant->GetLevel(2)->DistanceMax2(), 1000000);
}

TEST(LODLevels, LevelsNamingOneFileShareOneBlockLoadedByTheFirst) {
  Actor a;
  TXLODActorCollection* first = a.Variant({0, 20});
  TXLODActorCollection* second = a.Variant({0});
  TXLODActorItem* near = first->GetLevel(0);
  TXLODActorItem* far = first->GetLevel(1);
  ASSERT_TRUE(near->LoadMeshObjects(kLodModels + "crate.3ds"));
  // The same file in other letter case: the library takes it as the block already loaded, so this
  // level becomes a user of the block, not its loader.
  ASSERT_TRUE(far->LoadMeshObjects(kLodModels + "CRATE.3DS"));
  ASSERT_TRUE(second->GetLevel(0)->LoadMeshObjects(kLodModels + "flag.md2"));

  EXPECT_EQ(near->MeshObjectsData(), far->MeshObjectsData());
  EXPECT_NE(near->MeshObjectsData(), second->GetLevel(0)->MeshObjectsData());
  EXPECT_TRUE(near->IsLoader());
  EXPECT_FALSE(far->IsLoader());
  // One reference for each level that uses the block.
  EXPECT_EQ(near->MeshObjectsData()->RefCount(), 2);
  // Three levels, two files: the crate block and the flag block.
  EXPECT_EQ(a.library.DataCount(), 2);
  EXPECT_GT(near->MeshObjects().Count(), 0);
  // A level keeps the file name as it was given, even when the block was loaded under another
  // spelling.
  EXPECT_EQ(far->FileName(), kLodModels + "CRATE.3DS");

  // The actor's mesh objects are its current level's.
  a.actor.SetActorIndex(0);
  a.actor.SetLODIndex(1);
  // LOD index 1 is the far level, yet the mesh objects are those of the near one because both use
  // one block.
  EXPECT_EQ(&a.actor.GetMeshObjects(), &near->MeshObjects());
  EXPECT_EQ(a.actor.GetHandleList(), &near->MeshObjectsData()->HandleList());
  // There are only two variants, so index 5 leaves no current level. GetMeshObjects still returns
  // a reference, just not to the crate's objects.
  a.actor.SetActorIndex(5);
  EXPECT_EQ(a.actor.GetCurrentLODActorItem(), nullptr);
  EXPECT_NE(&a.actor.GetMeshObjects(), &near->MeshObjects());

  // Only the loader drops the block's compiled frames.
  TPersistentObjectList& handles = near->MeshObjectsData()->HandleList();
  handles.Add(new TKRTListHandle());
  far->ReleaseDisplayLists();
  EXPECT_EQ(handles.Count(), 1);
  near->ReleaseDisplayLists();
  EXPECT_EQ(handles.Count(), 0);

  // Another actor of the library takes the block as it is.
  TXLODActor other;
  other.MeshObjectsLibrary = &a.library;
  TXLODActorItem* shared = other.AddVariant()->AddLevel();
  shared->LoadMeshObjects(kLodModels + "crate.3ds");
  EXPECT_EQ(shared->MeshObjectsData(), near->MeshObjectsData());
  EXPECT_FALSE(shared->IsLoader());
  EXPECT_EQ(near->MeshObjectsData()->RefCount(), 3);

  // A missing file loads nothing; the level keeps the empty data.
  TXLODActorItem* missing = second->AddLevel();
  EXPECT_FALSE(missing->LoadMeshObjects(kLodModels + "missing.3ds"));
  // After a failed load the data is the shared empty object and not null.
  EXPECT_EQ(missing->MeshObjectsData(), TXMeshObjectsData::EmptyMeshObjectsData());
}

TEST(LODLevels, ALevelChoosesHowItsMeshIsDrawn) {
  struct Case {
    const char* what;
    bool pooled;
    float poolMin, distanceMin;
    TActorFrameInterpolation interpolation;
    // The expected SkinningMode: 2 for the skinned interpolations whether pooled or not, 1 for an
    // unskinned level of a pooled actor that starts beyond the pool distance (20 against 10), and
    // 0 otherwise (20 against 30).
    int32_t drawMode;
  } cases[] = {
      {"not pooled", false, 0, 0, TActorFrameInterpolation::afpLinear, 0},
      {"inside the pools' range", true, 10, 20, TActorFrameInterpolation::afpNone, 1},
      {"before the pools' range", true, 30, 20, TActorFrameInterpolation::afpNone, 0},
      {"skinned inside the pools' range", true, 0, 20, TActorFrameInterpolation::afpLSkin, 2},
      {"skinned, not pooled", false, 0, 0, TActorFrameInterpolation::afpSkin, 2},
  };
  for (const Case& c : cases) {
    // A new actor and library for each case. The mode is stored in the mesh objects, and those
    // would be shared between cases that load the same file.
    Actor a;
    a.actor.MeshPooled = c.pooled;
    a.actor.SetMeshPoolMinDist(c.poolMin);
    TXLODActorItem* level = a.Variant({c.distanceMin})->GetLevel(0);
    // Interpolation and pool settings are in place before the load, and the mode is read from the
    // mesh afterwards.
    level->FrameInterpolation = c.interpolation;
    ASSERT_TRUE(level->LoadMeshObjects(kLodModels + "flag.md2")) << c.what;
    EXPECT_EQ(level->MeshObjects().SkinningMode, c.drawMode) << c.what;
  }
}

TEST(LODLevels, BoundsComeFromLevelZeroOrStandIn) {
  Actor a;
  TXLODActorCollection* none = a.actor.AddVariant();
  TVec3f min, max;
  // Without levels a cube of side 1 around the origin stands in, so callers get a usable size.
  none->GetBounds(min, max);
  EXPECT_TRUE(Vec3fEquals(min, {-0.5f, -0.5f, -0.5f}));
  EXPECT_TRUE(Vec3fEquals(max, {0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(Vec3fEquals(none->GetHalfExtents(), {0.5f, 0.5f, 0.5f}));
  EXPECT_FALSE(none->RayCastMesh({0, 0, -5, 1}, {0, 0, 5, 1}, nullptr, nullptr));

  TXLODActorItem* empty = none->AddLevel();  // a level without mesh objects
  empty->GetBounds(min, max);
  EXPECT_TRUE(Vec3fEquals(min, {-0.5f, -0.5f, -0.5f}));
  EXPECT_TRUE(Vec3fEquals(max, {0.5f, 0.5f, 0.5f}));
  empty->GetFrameBounds(3, min, max);
  EXPECT_TRUE(Vec3fEquals(max, {0.5f, 0.5f, 0.5f}));

  TXLODActorItem* crate = a.Variant({0})->GetLevel(0);
  ASSERT_TRUE(crate->LoadMeshObjects(kLodModels + "crate.3ds"));
  crate->GetBounds(min, max);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(min[i], (TVec3f{-0.4f, 0, -0.4f})[i], 1e-6);
    EXPECT_NEAR(max[i], (TVec3f{0.4f, 0.8f, 0.4f})[i], 1e-6);
  }
  const TVec3f half = crate->GetHalfExtents();
  // Half extents are the largest distance from the origin on each axis, not half the size. The
  // crate spans 0 to 0.8 in y, which gives 0.8 and not 0.4.
  EXPECT_NEAR(half.y, 0.8f, 1e-6);
  EXPECT_NEAR(half.x, 0.4f, 1e-6);
  EXPECT_NEAR(crate->GetMaxCorner().y, 0.8f, 1e-6);
  EXPECT_NEAR(crate->GetBarycenter().x, 0, 1e-6);

  // Custom extents replace the mesh's, once the caches are reset.
  a.actor.CustomExtents = true;
  a.actor.CustomExtentsMin = {-2, 0, -1};
  a.actor.CustomExtentsMax = {2, 3, 1};
  crate->GetBounds(min, max);
  // The bounds read earlier are cached, so the new extents do not show until ResetCaches.
  EXPECT_NEAR(max.y, 0.8f, 1e-6);
  crate->ResetCaches();
  crate->GetBounds(min, max);
  EXPECT_TRUE(Vec3fEquals(max, {2, 3, 1}));
  EXPECT_TRUE(Vec3fEquals(crate->GetHalfExtents(), {2, 3, 1}));

  // A morph level's frame bounds are those of its stored frame.
  TXLODActorItem* flag = a.Variant({0})->GetLevel(0);
  ASSERT_TRUE(flag->LoadMeshObjects(kLodModels + "flag.md2"));
  TMorphableMeshObject* morph = flag->FirstMorphableMeshObject();
  ASSERT_NE(morph, nullptr);
  ASSERT_EQ(morph->MorphTargets.Count(), 2);
  // Each stored frame now covers two animation frames, so frame 3 falls on stored frame 1 (3 / 2
  // rounded down), the last of the two targets.
  flag->ScaleFrames = 2;
  TVec3f expectedMin, expectedMax;
  morph->MorphTargets.GetItems(1)->ComputeExtents(expectedMin, expectedMax);
  // The actor's custom extents are still switched on but do not replace the bounds of a frame.
  flag->GetFrameBounds(3, min, max);
  EXPECT_TRUE(Vec3fEquals(min, expectedMin));
  EXPECT_TRUE(Vec3fEquals(max, expectedMax));
}

// The crate (x and z -0.4..0.4, y 0..0.8) placed at (10, 1, 5).
struct CrateCase {
  const char* what;
  TVector4f scale;
  float turn;  // degrees about Y
  // The end only gives the direction. In the first case it lies at z 1, yet the ray goes on to hit
  // the crate at z 4.6.
  TVector4f start, end;
  bool hit;
  // Both are in absolute space and count only when a hit is expected.
  TVec3f point, normal;
};
// The front face lies at 5 - 0.4 = 4.6. A z scale of 0.5 brings it to 5 - 0.2 = 4.8. With the
// quarter turn the x side, 0.4 * 2 = 0.8, faces the ray, giving 4.2, and the crate is then only
// 0.2 wide to each side, so that ray starts at x 10.1. The top is at 1 + 0.8 = 1.8. The miss at x
// 12 passes the side at 10.4.
const CrateCase kCrateCases[] = {
    {"front face", {1, 1, 1, 0}, 0, {10, 1.5f, 0, 1}, {10, 1.5f, 1, 1}, true, {10, 1.5f, 4.6f}, {0, 0, -1}},
    {"scaled 2, 1, 0.5",
     {2, 1, 0.5f, 0},
     0,
     {10.5f, 1.5f, 0, 1},
     {10.5f, 1.5f, 1, 1},
     true,
     {10.5f, 1.5f, 4.8f},
     {0, 0, -1}},
    {"scaled and turned a quarter",
     {2, 1, 0.5f, 0},
     90,
     {10.1f, 1.5f, 0, 1},
     {10.1f, 1.5f, 1, 1},
     true,
     {10.1f, 1.5f, 4.2f},
     {0, 0, -1}},
    {"from above", {1, 1, 1, 0}, 0, {10, 10, 5.1f, 1}, {10, 9, 5.1f, 1}, true, {10, 1.8f, 5.1f}, {0, 1, 0}},
    {"beside it", {1, 1, 1, 0}, 0, {12, 1.5f, 0, 1}, {12, 1.5f, 1, 1}, false, {}, {}},
    {"behind the start", {1, 1, 1, 0}, 0, {10, 1.5f, 10, 1}, {10, 1.5f, 11, 1}, false, {}, {}},
};

struct Crate : Actor {
  Crate() {
    variant = Variant({0});
    EXPECT_TRUE(variant->GetLevel(0)->LoadMeshObjects(kLodModels + "crate.3ds"));
    actor.SetPosition({10, 1, 5, 1});
  }
  // Sets scale and turn together, so nothing of the previous case remains when one crate runs
  // through the whole table.
  void Place(const CrateCase& c) {
    actor.SetScale(c.scale);
    actor.SetTurnAngle(c.turn);
  }
  TXLODActorCollection* variant;
};

TEST(LODLevels, RayCastsHitTheMeshInAbsoluteSpace) {
  Crate crate;
  for (const CrateCase& c : kCrateCases) {
    SCOPED_TRACE(c.what);
    crate.Place(c);
    TVector4f point, normal;
    ASSERT_EQ(crate.variant->RayCastMesh(c.start, c.end, &point, &normal), c.hit);
    if (!c.hit) continue;
    ExpectVec(point, c.point, "point");
    ExpectVec(normal, c.normal, "normal");
  }
  // Inverted normals point the other way.
  crate.Place(kCrateCases[0]);
  crate.actor.SetNormalsOrientation(TMeshNormalsOrientation::mnoInvert);
  TVector4f normal;
  // The point and the normal are each optional; here only the normal is asked for.
  ASSERT_TRUE(crate.variant->RayCastMesh(kCrateCases[0].start, kCrateCases[0].end, nullptr, &normal));
  ExpectVec(normal, {0, 0, 1}, "inverted normal");
}

TEST(LODLevels, OctreeCastsNeedTheOctreeAndMatchTheMeshCast) {
  Crate crate;
  test::ScriptedMessages messages;
  ResetAssertionDialog();
  const CrateCase& front = kCrateCases[0];
  crate.Place(front);
  // Without an octree a cast reports an assertion through the message hook and returns false, once
  // for each call.
  EXPECT_FALSE(crate.variant->OctreeRayCast(front.start, front.end, nullptr, nullptr));
  ASSERT_EQ(messages.asked.size(), 1u);
  EXPECT_NE(messages.asked[0].Text.find("Octree must have been prepared and setup before use."), std::string::npos);
  EXPECT_FALSE(crate.variant->OctreeRayCastRange(front.start, front.end, nullptr, nullptr, 0, 100));
  EXPECT_EQ(messages.asked.size(), 2u);

  // Built once at unit scale and used for all placements below, so moving, scaling or turning the
  // actor needs no rebuild.
  crate.variant->BuildOctree(3);
  ASSERT_NE(crate.variant->Octree(), nullptr);
  for (const CrateCase& c : kCrateCases) {
    SCOPED_TRACE(c.what);
    crate.Place(c);
    TVector4f point, normal;
    TVec3f triangle[3];
    ASSERT_EQ(crate.variant->OctreeRayCastTriangle(c.start, c.end, &point, &normal, triangle), c.hit);
    if (!c.hit) continue;
    ExpectVec(point, c.point, "point");
    ExpectVec(normal, c.normal, "normal");
    // The hit triangle lies in the face that was hit.
    const int axis = c.normal.y != 0 ? 1 : 2;
    // All three corners share the hit point's coordinate on that axis, which also shows that the
    // triangle is returned in absolute space.
    for (const TVec3f& corner : triangle) EXPECT_NEAR(corner[axis], c.point[axis], 1e-5);
  }
  // Still the two messages from before the build: casts with an octree raise none.
  EXPECT_EQ(messages.asked.size(), 2u);

  // Through the crate along +z: its front face 4.6 from the start, its
  // back face 5.4; a range past the front finds the back.
  crate.Place(front);
  TVector4f point, normal;
  // The range is measured from the start of the ray. The front face at 4.6 is too near, and the
  // back face counts although its normal points along the ray.
  ASSERT_TRUE(crate.variant->OctreeRayCastRange(front.start, front.end, &point, &normal, 5, 100));
  ExpectVec(point, {10, 1.5f, 5.4f}, "back face");
  ExpectVec(normal, {0, 0, 1}, "back normal");
  ASSERT_TRUE(crate.variant->OctreeRayCastRange(front.start, front.end, &point, nullptr, 0, 5));
  ExpectVec(point, {10, 1.5f, 4.6f}, "front face");
  // The range from 4.7 to 5.3 lies inside the crate, between its two faces, so there is nothing to
  // hit.
  EXPECT_FALSE(crate.variant->OctreeRayCastRange(front.start, front.end, nullptr, nullptr, 4.7f, 5.3f));
  ResetAssertionDialog();
}

// Hears of a component's end.
class Watcher : public TComponent {
 public:
  // The pointer is only kept for comparison, because the component is on its way out when this is
  // called.
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove) gone.push_back(component);
    TComponent::Notification(component, operation);
  }
  std::vector<TComponent*> gone;
};

TEST(LODLevels, AnImpostoredVariantOwnsOneBuilder) {
  Actor a;
  TXLODActorCollection* variant = a.Variant({0});
  EXPECT_FALSE(variant->Impostored());
  EXPECT_EQ(variant->ImposterBuilder(), nullptr);
  // Set to something other than 0 so that the reset made by switching the imposter on can be seen.
  variant->ImposterFrame = 3;
  variant->SetImpostored(true);
  TKRTStaticImposterBuilder* builder = variant->ImposterBuilder();
  ASSERT_NE(builder, nullptr);
  EXPECT_TRUE(variant->Impostored());
  EXPECT_EQ(variant->ImposterFrame, 0);
  // The pixel buffer belongs to the actor's mesh library, so the builder only borrows it.
  EXPECT_EQ(builder->PixelBuffer(), &a.library.PixelBuffer());
  EXPECT_EQ(builder->SampleSize(), 64);
  EXPECT_FLOAT_EQ(builder->SamplingRatioBias(), 1.5f);
  // One ring of 8 views at elevation 0.
  ASSERT_EQ(builder->Coronas().Count(), 1);
  EXPECT_EQ(builder->Coronas().Items(0)->Samples(), 8);
  EXPECT_EQ(builder->Coronas().Items(0)->Elevation(), 0);
  EXPECT_EQ(builder->Lighting(), TSIBLigthing::siblLocalLighting);
  EXPECT_FLOAT_EQ(builder->SamplesAlphaScale(), 1);
  EXPECT_TRUE(Vec4fEquals(builder->BackColor().Color(), {0, 0, 0, 0}));
  EXPECT_TRUE(Vec4fEquals(builder->BuildOffset().AsVector(), {0, 0, 0, 1}));
  EXPECT_EQ(builder->ImposterOptions, ImposterOptionBit(impoAlphaTest) | ImposterOptionBit(impoRotated));
  EXPECT_EQ(builder->ImposterReference(), TImposterReference::irCenter);
  EXPECT_FLOAT_EQ(builder->AlphaTreshold, 0.3f);
  EXPECT_EQ(builder->Compression, tcNone);
  EXPECT_EQ(builder->MagFilter, maLinear);
  EXPECT_EQ(builder->MinFilter, miLinear);
  EXPECT_EQ(builder->MinDistance(), 0);

  // An imposter is registered first, so that a builder replaced or emptied by the repeated call
  // would be noticed.
  TImposter* imposter = builder->RequestImposter(variant, nullptr);
  variant->SetImpostored(true);  // no change: the same builder and imposter
  EXPECT_EQ(variant->ImposterBuilder(), builder);
  EXPECT_EQ(builder->ImposterCount(), 1);
  EXPECT_EQ(builder->Imposter(0), imposter);

  Watcher watcher;
  // Has to be registered before the switch off, or the watcher would not hear of the builder.
  watcher.FreeNotification(builder);
  variant->SetImpostored(false);
  EXPECT_FALSE(variant->Impostored());
  EXPECT_EQ(variant->ImposterBuilder(), nullptr);
  // Exactly one removal is heard: switching off destroys the builder rather than just letting go
  // of it.
  EXPECT_EQ(watcher.gone, std::vector<TComponent*>{builder});
}

}  // namespace
}  // namespace engine
