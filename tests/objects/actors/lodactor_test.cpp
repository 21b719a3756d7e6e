// The LOD actor apart from drawing: variants by name, the state a load
// starts from, actors that share their variants through Assign (each frees
// only its own hold), and imposters requested per variant.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../lodactor_fixture.h"
#include "mesh/skeleton.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/imposters/imposter.h"
#include "render/shaders/customshader.h"

namespace engine {
namespace {

TEST(LODActor, VariantsAndLevelsAreChosenByIndexOrName) {
  test::LODActorRig rig;
  TXLODActor& a = rig.actor;
  rig.BarVariant({0, 20, 60, 100}, 2)->ActorName = "Red";
  rig.BarVariant({0, 30}, 2)->ActorName = "Blue";
  EXPECT_EQ(a.FindVariant("BLUE"), a.GetVariant(1));
  EXPECT_EQ(a.FindVariant("Green"), nullptr);
  a.SetActorName("blue");
  EXPECT_EQ(a.ActorIndex(), 1);
  EXPECT_EQ(a.GetActorName(), "Blue");
  EXPECT_EQ(a.LODCount(), 1);
  a.SetActorName("Green");  // unknown: unchanged
  EXPECT_EQ(a.ActorIndex(), 1);
  a.SetActorIndex(0);
  a.SetLODIndex(2);
  EXPECT_EQ(&a.GetMeshObjects(), &a.GetVariant(0)->GetLevel(2)->MeshObjects());
  EXPECT_EQ(&a.GetLevelMeshObjects(1, 0), &a.GetVariant(1)->GetLevel(0)->MeshObjects());
  EXPECT_EQ(a.CurrentMeshObjectsData(), a.GetVariant(0)->GetLevel(2)->MeshObjectsData());
  // Invalid indices: no level, the actor's own (empty) list.
  a.SetActorIndex(7);
  EXPECT_EQ(a.GetCurrentLODActorItem(), nullptr);
  EXPECT_EQ(a.GetActorName(), "");
  EXPECT_EQ(&a.GetLevelMeshObjects(0, 9), &a.GetMeshObjects());
  EXPECT_EQ(a.GetMeshObjects().Count(), 0);
  a.LibActorName = "men_flag";
  a.SetActorIndex(0);
  a.SetLODIndex(1);
  std::string description;
  a.GetDescription(description);
  EXPECT_EQ(description, "men_flag(1)");

  // A level's ScaleFrames becomes the actor's with the level.
  a.GetVariant(0)->GetLevel(0)->ScaleFrames = 4;
  a.SetLODIndex(0);
  a.GetCurrentLODActorItem();
  EXPECT_EQ(a.ScaleFrames, 4);
  // Shadows take the next level when its range continues the current one.
  a.SelectChainLevel(1);
  EXPECT_EQ(a.LODIndex(), 1);
  EXPECT_EQ(a.ScaleFrames, 1);
}

TEST(LODActor, ActorsSharingVariantsThroughAssignFreeOnlyTheirOwnHold) {
  test::LODActorRig rig;
  auto source = std::make_unique<TXLODActor>();
  source->MeshObjectsLibrary = &rig.library;
  TXLODActorCollection* variant = source->AddVariant();
  test::AddMovingBar(test::OwnLevelMesh(*variant->AddLevel(), "shared"), 3, 1);
  variant->SetImpostored(true);
  source->Animations()->Add()->Name = "wave";
  source->TransformationFrameList().Quaternions.AppendXYZW(0, 0, 0, 1);
  source->SetDistanceMax(80);
  source->AAGroup = 2;
  source->ShaderLODList().AddLOD()->SetMaxDist(40);
  source->DynamicUniforms().Add();

  TXLODActor copy;
  copy.Assign(source.get());
  ASSERT_EQ(copy.ActorCount(), 1);
  EXPECT_EQ(copy.GetVariant(0), variant);
  EXPECT_EQ(copy.Animations(), source->Animations());
  EXPECT_EQ(&copy.TransformationFrameList(), &source->TransformationFrameList());
  EXPECT_FLOAT_EQ(copy.DistanceMax2(), 6400);
  EXPECT_EQ(copy.AAGroup, 2);
  // The shader levels and uniforms are copies.
  EXPECT_EQ(copy.ShaderLODList().LODCount(), 1);
  EXPECT_NE(&copy.ShaderLODList(), &source->ShaderLODList());
  EXPECT_EQ(copy.DynamicUniforms().Count(), 1);

  // The source goes: the copy keeps the variant, its level and builder,
  // the ranges and the TLF frames.
  source.reset();
  EXPECT_EQ(variant->Actor(), &copy);
  EXPECT_EQ(copy.Animations()->Count(), 1);
  EXPECT_EQ(copy.TransformationFrameList().TransformCount(), 1);
  copy.SetActorIndex(0);
  copy.SetLODIndex(0);
  EXPECT_EQ(copy.GetMeshObjects().Count(), 1);
  EXPECT_NE(variant->ImposterBuilder(), nullptr);

  // Two actors holding one variant: clearing one leaves the other's.
  TXLODActor third;
  third.Assign(&copy);
  third.ClearVariants();
  EXPECT_EQ(copy.ActorCount(), 1);
  EXPECT_EQ(copy.GetVariant(0)->LevelCount(), 1);
}

TEST(LODActor, ImpostersAreRequestedPerVariantAndMaterialAndSizedByTheActor) {
  test::LODActorRig rig;
  rig.BarVariant({0, 20}, 2);
  TXLODActorCollection* impostored = rig.BarVariant({0, 20}, 2);
  impostored->SetImpostored(true);
  EXPECT_EQ(rig.actor.RequestImposter(0, nullptr), nullptr);  // not impostored
  EXPECT_EQ(rig.actor.RequestImposter(5, nullptr), nullptr);
  TImposter* imposter = rig.actor.RequestImposter(1, nullptr);
  ASSERT_NE(imposter, nullptr);
  EXPECT_EQ(rig.actor.RequestImposter(1, nullptr), imposter);
  EXPECT_EQ(imposter->ReferenceCount, 2);
  EXPECT_EQ(imposter->Subject, impostored);
  // The level's bar is 2 x 1 from the origin in frame 0 .. 4 x 1 in frame
  // 1: half extents (4, 1, 0), scaled by the actor.
  rig.actor.SetScale({2, 1, 1, 0});
  ASSERT_TRUE(imposter->OnGetSize);
  EXPECT_NEAR(imposter->OnGetSize(*imposter), std::sqrt(64.0f + 1.0f), 1e-5);
  rig.actor.ReleaseImposter(imposter);
  EXPECT_EQ(impostored->ImposterBuilder()->ImposterCount(), 1);
  rig.actor.ReleaseImposter(imposter);
  EXPECT_EQ(impostored->ImposterBuilder()->ImposterCount(), 0);
}

}  // namespace
}  // namespace engine
