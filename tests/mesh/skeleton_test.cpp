// Skeleton frames, bones and the skeleton: local matrices from both
// rotation kinds, the text form, storage versions, the current frame and
// the bone hierarchy's global matrices.
#include "mesh/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/vectorfile.h"

namespace engine {
namespace {

TEST(SkeletonFrame, MatricesFromEitherRotationKind) {
  TSkeletonFrame f;
  f.Positions.AppendXYZ(1, 2, 3);
  f.Rotations.AppendXYZ(0, 0, 0);
  const TMat4f& m = f.GetLocalMatrices()[0];
  EXPECT_EQ(m[0].x, 1.0f);
  EXPECT_EQ(m[1].y, 1.0f);
  EXPECT_EQ(m[3].x, 1.0f);
  EXPECT_EQ(m[3].z, 3.0f);
  EXPECT_EQ(m[3].w, 1.0f);

  // A quarter turn about z takes x to y, in either form.
  f.Rotations.StoreAt(0, {0, 0, float(M_PI / 2)});
  f.DropMatrixCache();
  const TVec3f viaEuler = Vec3fTransformPoint({1, 0, 0}, f.GetLocalMatrices()[0]);
  EXPECT_NEAR(viaEuler.x, 1, 1e-6);
  EXPECT_NEAR(viaEuler.y, 3, 1e-6);

  // Three quaternions and five rotations: the quaternions count.
  f.RotationKind = rkQuaternion;
  f.Rotations.SetCount(5);
  for (int i = 0; i < 3; ++i) f.Quaternions.AppendXYZW(0, 0, 0, 2);  // normalised before use
  f.DropMatrixCache();
  EXPECT_EQ(f.TransformCount(), 3);
  ASSERT_EQ(f.GetLocalMatrices().size(), 3u);
  EXPECT_NEAR(f.GetLocalMatrices()[2][0].x, 1, 1e-6);
  EXPECT_EQ(f.GetLocalMatrices()[2][3].x, 0.0f);  // no position for transform 2
}

TEST(SkeletonFrame, ReadsTheTextForm) {
  TStringList lines;
  lines.SetText("1 2 3\n0 0 0.7071 0.7071\nnoblank\n0.5 0.5 0.5 0.5\n4 5 6\n");
  TSkeletonFrame f;
  f.LoadFromStrings(lines);
  EXPECT_EQ(f.RotationKind, rkQuaternion);
  ASSERT_EQ(f.Positions.Count(), 2);
  EXPECT_EQ(f.Positions[0].z, 3.0f);
  EXPECT_FLOAT_EQ(f.Quaternions[0].z, -0.7071f);
  EXPECT_FLOAT_EQ(f.Quaternions[0].w, 0.7071f);
  EXPECT_EQ(f.Positions[1].x, 0.0f);  // a line without a blank
  EXPECT_FLOAT_EQ(f.Quaternions[1].x, -0.5f);
}

// Root (ID 0) with child (ID 1); frames of two transforms.
void BuildSkeleton(TSkeleton& s) {
  auto* root = new TSkeletonBone(&s.RootBones, 0, "root");
  auto* child = new TSkeletonBone(root, 1, "child");
  child->DebugColor = 0x11223344;
  auto* frame = new TSkeletonFrame(&s.Frames);
  frame->Positions.AppendXYZ(10, 0, 0);
  frame->Positions.AppendXYZ(0, 1, 0);
  frame->Rotations.AppendXYZ(0, 0, float(M_PI / 2));
  frame->Rotations.AppendXYZ(0, 0, 0);
}

TEST(Skeleton, GlobalMatricesChainThroughParents) {
  TSkeleton s;
  BuildSkeleton(s);
  s.RootBones.PrepareGlobalMatrices();
  TSkeletonBone* child = s.RootBones.BoneByName("child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(s.BoneByIDCached(1), child);
  EXPECT_EQ(s.RootBones.BoneByID(1), child);
  EXPECT_EQ(s.BoneByIDCached(7), nullptr);
  // The child's (0, 1, 0) turned by the root's quarter turn, then moved.
  EXPECT_NEAR(child->GlobalMatrix[3].x, 9, 1e-6);
  EXPECT_NEAR(child->GlobalMatrix[3].y, 0, 1e-6);
  s.Validate();
  new TSkeletonBone(child, 2, "past the frames");
  EXPECT_THROW(s.Validate(), EInvalidVectorFile);
}

TEST(Skeleton, CurrentFrameIsACopy) {
  TSkeleton s;
  EXPECT_EQ(s.GetCurrentFrame(), nullptr);
  BuildSkeleton(s);
  TSkeletonFrame* current = s.GetCurrentFrame();
  ASSERT_NE(current, nullptr);
  s.Frames.GetItems(0)->Positions.StoreAt(0, {99, 0, 0});
  EXPECT_EQ(current->Positions[0].x, 10.0f);
}

TEST(Skeleton, StoresCollidersOnlyWhenThereAreAny) {
  TSkeleton s;
  BuildSkeleton(s);
  const std::string plain = s.SaveToText();
  EXPECT_EQ(plain[1], 0);  // version 0
  TSkeleton back;
  back.LoadFromText(plain);
  EXPECT_EQ(back.SaveToText(), plain);
  TSkeletonBone* child = back.RootBones.BoneByID(1);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->DebugColor, 0x11223344);
  EXPECT_EQ(child->Parent, back.RootBones.GetItems(0));
  EXPECT_EQ(back.Colliders.Count(), 0);

  auto* collider = new TSkeletonCollider;
  collider->BoneID = 1;
  s.Colliders.Add(collider);
  const std::string withColliders = s.SaveToText();
  EXPECT_EQ(withColliders[1], 1);
  back.LoadFromText(withColliders);
  ASSERT_EQ(back.Colliders.Count(), 1);
  EXPECT_EQ(static_cast<TSkeletonCollider*>(back.Colliders[0])->Bone, back.RootBones.BoneByID(1));

  // Deep copies through Assign.
  TSkeleton copy;
  copy.Assign(&s);
  EXPECT_EQ(copy.SaveToText(), withColliders);
  std::string bad = plain;
  bad[1] = 2;
  EXPECT_THROW(back.LoadFromText(bad), EFilerException);
}

TEST(SkeletonFrameList, LerpsLocalMatrices) {
  TSkeletonFrameList list;
  auto* f = new TSkeletonFrame(&list);
  f->Positions.AppendXYZ(0, 0, 0);
  f->Positions.AppendXYZ(4, 0, 0);
  f->Rotations.SetCount(2);
  TMat4f m;
  list.LerpMatrix(m, 0, 0, 1, 0.25f);
  EXPECT_EQ(m[3].x, 1.0f);
  list.LerpMatrix(m, 0, 0, 5, 0.25f);  // outside the frame: identity
  EXPECT_EQ(m[3].x, 0.0f);
  delete f;
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace engine
