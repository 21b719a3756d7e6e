// Skinned mesh objects: CPU skinning against hand-computed positions, the
// zero-weight rule, the frame cache, the checks on weights and tracks, and
// the GPU path's pixels against the CPU path's (Mesa, offscreen).
#include "mesh/skinning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../support/ortho_fixture.h"
#include "mesh/basemesh.h"
#include "render/context/handles.h"
#include "render/context/shader.h"

namespace engine {
namespace {

// Bone tracks of two frames: frame 0 all identity; at frame 1, bone 1 is a
// quarter turn about z with a move of `move1`, bone 3 moves up z by 2 and
// bone 7 far along x.
void AddTracks(TSkinnedMeshObject& m, int bones, const TVec3f& move1) {
  for (int b = 0; b < bones; ++b) {
    auto* track = new TSkeletonFrame(&m.BoneTracks);
    track->Positions.AppendXYZ(0, 0, 0);
    track->Rotations.AppendXYZ(0, 0, 0);
    track->Positions.AppendVector(b == 1 ? move1 : b == 3 ? TVec3f{0, 0, 2} : b == 7 ? TVec3f{100, 0, 0} : TVec3f{});
    track->Rotations.AppendXYZ(0, 0, b == 1 ? float(M_PI / 2) : 0);
  }
  m.FrameCount = 2;
}

TEST(SkinnedMeshObject, SkinsOnTheCPUAsComputedByHand) {
  TSkinnedMeshObject m;
  AddTracks(m, 8, {4, 0, 0});
  struct Case {
    std::vector<TVertexBoneWeight> slots;
    TVec3f atFrame1;
  } cases[] = {
      {{{0, 1}}, {1, 0, 0}},
      {{{1, 1}}, {4, 1, 0}},
      {{{0, 0.5f}, {1, 0.5f}}, {2.5f, 0.5f, 0}},
      // Weights summing to zero: the first bone alone.
      {{{1, 0}, {0, 0}}, {4, 1, 0}},
      // Slots stop at the first zero weight: bone 7 is never used.
      {{{3, 0.75f}, {1, 0.25f}, {0, 0}, {7, 0.5f}}, {1.75f, 0.25f, 1.5f}},
  };
  m.SetBonesPerVertex(4);
  m.SetWeightCount(int32_t(std::size(cases)));
  for (int32_t v = 0; v < int32_t(std::size(cases)); ++v) {
    m.Vertices.AppendXYZ(1, 0, 0);
    m.Normals.AppendXYZ(1, 0, 0);
    for (int32_t s = 0; s < int32_t(cases[v].slots.size()); ++s)
      m.SetVertexWeight(v, s, cases[v].slots[size_t(s)].BoneID, cases[v].slots[size_t(s)].Weight);
  }
  m.Validate();
  ASSERT_TRUE(m.ComputeBoneMatrices(1));
  m.Skin(true);
  for (int32_t v = 0; v < int32_t(std::size(cases)); ++v) {
    SCOPED_TRACE(v);
    const TVec3f p = m.SkinnedPositions()[v];
    EXPECT_NEAR(p.x, cases[v].atFrame1.x, 1e-5);
    EXPECT_NEAR(p.y, cases[v].atFrame1.y, 1e-5);
    EXPECT_NEAR(p.z, cases[v].atFrame1.z, 1e-5);
  }
  EXPECT_NEAR(m.SkinnedNormals()[1].y, 1, 1e-6);  // turned, not moved
  EXPECT_FALSE(m.ComputeBoneMatrices(2));         // past the tracks
  // Halfway between the frames, matrices blend element by element.
  ASSERT_TRUE(m.ComputeBoneMatrices(0, 1, 0.5f));
  m.Skin(false);
  EXPECT_NEAR(m.SkinnedPositions()[1].x, 0.5f * 1 + 0.5f * 4, 1e-5);
  TVec3f min, max;
  m.ComputeFrameExtents(1, min, max);
  EXPECT_NEAR(max.x, 4, 1e-5);

  // Normalising a zero row gives its first slot weight 1.
  m.NormalizeWeights();
  EXPECT_EQ(m.VertexWeight(3, 0).Weight, 1.0f);
  EXPECT_FLOAT_EQ(m.VertexWeight(4, 0).Weight, 0.75f / 1.5f);
}

TEST(SkinnedMeshObject, ChecksWeightsAndTracksAndStoresNeither) {
  TMeshObjectList list;
  auto* m = new TSkinnedMeshObject(&list);
  AddTracks(*m, 2, {});
  m->Vertices.AppendXYZ(0, 0, 0);
  m->Vertices.AppendXYZ(1, 0, 0);
  m->SetBonesPerVertex(1);
  m->SetWeightCount(2);
  m->SetVertexWeight(0, 0, 1, 1);
  m->SetVertexWeight(1, 0, 0, 1);
  list.Validate();
  m->SetVertexWeight(1, 0, 2, 1);  // no bone 2
  EXPECT_THROW(list.Validate(), EInvalidVectorFile);
  m->SetVertexWeight(1, 0, 0, 1);
  m->FrameCount = 3;  // longer than the tracks
  EXPECT_THROW(list.Validate(), EInvalidVectorFile);
  m->FrameCount = 2;
  m->SetWeightCount(1);  // fewer rows than vertices
  EXPECT_THROW(list.Validate(), EInvalidVectorFile);
  EXPECT_THROW(m->SetVertexWeight(5, 0, 0, 1), EInvalidVectorFile);

  // Copies keep weights and tracks; the stream does not.
  m->SetWeightCount(2);
  TMeshObjectList copy;
  copy.Assign(&list);
  auto* c = dynamic_cast<TSkinnedMeshObject*>(copy.GetItems(0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->VertexWeight(0, 0).BoneID, 1);
  EXPECT_EQ(c->BoneTracks.Count(), 2);
  TMeshObjectList back;
  back.LoadFromText(list.SaveToText());
  auto* b = dynamic_cast<TSkinnedMeshObject*>(back.GetItems(0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->WeightCount(), 0);
  EXPECT_EQ(b->BoneTracks.Count(), 0);
  EXPECT_EQ(b->Vertices.Count(), 2);
  EXPECT_EQ(list.TotalBoneCount(), 2);
}

// The skinning shader: bone weights from texture unit 4, bone indices
// from unit 5, matrices from BoneMatrices.
class TSkinShader : public TKRTShader {
 public:
  void DoApply(TRenderContextInfo& rc, TObject*) override {
    if (!program_) {
      program_ = TKRTContextHandle::CreateAllocated<TKRTProgramHandle>(true);
      program_->AddShader<TKRTVertexShaderHandle>(
          "uniform mat4 BoneMatrices[2];\n"
          "void main() {\n"
          "  vec4 w = gl_MultiTexCoord4; vec4 b = gl_MultiTexCoord5;\n"
          "  vec4 p = vec4(gl_Vertex.xyz, 1.0);\n"
          "  vec4 r = (BoneMatrices[int(b.x)] * p) * w.x + (BoneMatrices[int(b.y)] * p) * w.y;\n"
          "  gl_Position = gl_ModelViewProjectionMatrix * vec4(r.xyz, 1.0);\n"
          "  gl_FrontColor = gl_Color;\n"
          "}\n");
      program_->AddShader<TKRTFragmentShaderHandle>("void main() { gl_FragColor = gl_Color; }\n");
      ASSERT_TRUE(program_->LinkProgram());
    }
    program_->UseProgram();
    rc.StateCache->IncludeShaderFeature(1);
  }
  bool DoUnApply(TRenderContextInfo& rc) override {
    program_->EndUseProgram();
    rc.StateCache->ExcludeShaderFeature(1);
    return false;
  }
  void SaveSelection() override {}
  void RestoreSelection() override {}
  int32_t GetAttribLocation(const std::string& name) override { return program_->GetAttribLocation(name); }
  int32_t GetUniformLocation(const std::string& name) override { return program_->GetUniformLocation(name); }
  ~TSkinShader() override { program_.reset(); }

 private:
  std::unique_ptr<TKRTProgramHandle> program_;
};

class SkinnedRender : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    mesh = scene.ObjectRoot().CreateChild<TKRTBaseMesh>();
    mesh->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    skinned = new TSkinnedMeshObject(&mesh->GetMeshObjects());
    // A bar of two quads, x 2..6 on bone 0 and x 6..10 on bone 1, y 4..8;
    // at frame 1 bone 1 turns a quarter about (6, 6).
    auto* group = new TFGVertexNormalTexIndexList(&skinned->FaceGroups);
    skinned->SetBonesPerVertex(1);
    for (int q = 0; q < 2; ++q) {
      const float x0 = 2.0f + 4.0f * q;
      const int32_t base = skinned->Vertices.Count();
      for (const TVec3f& p : {TVec3f{x0, 4, 0}, TVec3f{x0 + 4, 4, 0}, TVec3f{x0 + 4, 8, 0}, TVec3f{x0, 8, 0}}) {
        skinned->Vertices.AppendVector(p);
        skinned->Normals.AppendXYZ(0, 0, 1);
        skinned->TexCoords.AppendXYZ(0, 0, 0);
        skinned->SetWeightCount(skinned->Vertices.Count());
        skinned->SetVertexWeight(skinned->Vertices.Count() - 1, 0, q, 1);
      }
      for (int32_t i : {0, 1, 2, 0, 2, 3}) group->Add(base + i, base + i, base + i);
    }
    // Turning about (6, 6): the move is (6, 6) minus (6, 6) turned.
    AddTracks(*skinned, 2, {12, 0, 0});
    skinned->Mode = odmFaceGroups;
    mesh->GetMeshObjects().Validate();
  }
  int Lit(const std::vector<uint8_t>& px) {
    int lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i + 1] > 128;
    return lit;
  }

  TKRTBaseMesh* mesh = nullptr;
  TSkinnedMeshObject* skinned = nullptr;
};

TEST_F(SkinnedRender, TheGPUPathDrawsWhatTheCPUPathDraws) {
  skinned->DrawFrameA = 1;
  const int before = SkinningStatistics.SkinPasses;
  const std::vector<uint8_t> cpu = Frame();
  Frame();
  EXPECT_EQ(SkinningStatistics.SkinPasses, before + 1);  // the same frame skins once
  // The turned quad covers x 4..8, y 6..10 (pixels 8..15, 12..19).
  EXPECT_GT(Pixel(cpu, 10, 18)[1], 128);
  EXPECT_EQ(Pixel(cpu, 18, 10)[1], 0);         // where the unturned quad would be
  EXPECT_EQ(Lit(cpu), 8 * 8 + 8 * 8 - 4 * 4);  // two 4x4-unit quads overlapping by 2x2 units

  // With GPU skinning asked for but no shader, nothing is drawn.
  buffer.StateCache.IncludeShaderFeature(1);
  EXPECT_EQ(Lit(Frame()), 0);
  buffer.StateCache.ExcludeShaderFeature(1);

  TSkinShader shader;
  for (bool arrays : {true, false}) {
    SCOPED_TRACE(arrays);
    skinned->UseVertexArrays = arrays;
    skinned->SetSkinAttribUnit3(arrays ? 6 : 7);  // drops compiled lists
    ASSERT_TRUE(buffer.StateCache.PushShader(&shader, ctx, nullptr));
    const std::vector<uint8_t> gpu = Frame();
    const std::vector<uint8_t> again = Frame();  // from the display list
    buffer.StateCache.PopShader(&shader, ctx);
    int differing = 0;
    for (size_t i = 0; i < cpu.size(); i += 4) differing += (cpu[i + 1] > 128) != (gpu[i + 1] > 128);
    EXPECT_LE(differing, 4);
    EXPECT_EQ(gpu, again);
  }
}

}  // namespace
}  // namespace engine
