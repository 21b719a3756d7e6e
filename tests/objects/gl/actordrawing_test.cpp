// The animated mesh actor drawn in real OpenGL (Mesa, offscreen): which
// stored frame shows, interpolation and its shadow form, scaled frames,
// compiled frames against direct drawing, whole-actor (TLF) placement,
// skinned blends and the material rules of shadows.
//
// The view is the drawing fixture's: 16 x 16 units, 2 pixels per unit. The
// moving square of actor_fixture.h lights the columns from 4k on in its
// stored frame k.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "../actor_fixture.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/modelformats.h"
#include "mesh/skeleton.h"
#include "mesh/skinning.h"
#include "objects/actors/animations.h"
#include "objects/actors/baseactor.h"
#include "render/context/handles.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

using enum TActorFrameInterpolation;
// Models are found from the source tree, so the tests that load files don't depend on the working
// directory.
const std::string kModels = std::string(ENGINE_SOURCE_DIR) + "/samples/data/models/";

// Draw renders into a cleared frame and returns its RGBA bytes; FirstColumn reduces them to the
// left edge of the lit area. Because the square moves 2 units, or 4 pixels, per stored frame, that
// edge tells which frame, or which point between two frames, was shown: column 6 means frame 1.5.
// FirstColumn goes through the plain render entry, so tests of the material rules call Draw
// themselves.
class ActorDrawing : public test::OrthoGLTest {
 protected:
  // The actor drawn alone through its render entry.
  std::vector<uint8_t> Draw(TXBaseActor& actor, bool withMaterialRules = false) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Green on black: whatever the actor covers differs from the cleared background even when no
    // material sets a colour.
    glColor4f(0, 1, 0, 1);
    if (withMaterialRules)
      actor.RenderWithMaterialRules(ctx);
    else
      actor.RenderActor(ctx);
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // The first lit column (kSize when nothing is lit).
  int FirstColumn(TXBaseActor& actor) {
    return Lit(Draw(actor), [](const uint8_t*) {}).x0;
  }
};

// Reads the mesh object's Vertices after drawing instead of pixels, since Draw leaves the frame it
// built there. With a delta of 0.5 each coordinate must be the mean of the two morph targets.
TEST_F(ActorDrawing, TheFlagInterpolatesHalfwayAndItsShadowShowsTheCurrentFrame) {
  RegisterModelFileFormats();
  TXBaseActor actor;
  actor.Reference = TActorAnimationReference::aarMorph;
  ASSERT_TRUE(actor.LoadFromFile(kModels + "flag.md2"));
  actor.FrameInterpolation = afpLinear;
  actor.AnimationMode = TActorAnimationMode::aamLoop;
  actor.CurrentFrameDelta = 0.5f;
  auto* flag = dynamic_cast<TMorphableMeshObject*>(actor.GetMeshObjects().GetItems(0));
  ASSERT_NE(flag, nullptr);
  ASSERT_EQ(flag->MorphTargets.Count(), 2);
  const TAffineVectorList &first = flag->MorphTargets.GetItems(0)->Vertices,
                          &second = flag->MorphTargets.GetItems(1)->Vertices;
  ASSERT_EQ(first.Count(), 6);
  Draw(actor);
  for (int32_t i = 0; i < first.Count(); ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(flag->Vertices[i][k], (first[i][k] + second[i][k]) / 2, 1e-6) << "vertex " << i;
  // The waving cloth is flat halfway (its two frames mirror each other).
  EXPECT_NEAR(flag->Vertices[2].z, 0, 0.002);
  // The stored frame itself is well off zero, so the flat vertex above comes from interpolation
  // and not from a flat model.
  EXPECT_GT(std::abs(first[2].z), 0.1);

  // The delta is still 0.5, yet drawing with materials ignored must rewrite Vertices with the
  // first frame unchanged.
  ctx.IgnoreMaterials = true;
  Draw(actor);
  for (int32_t i = 0; i < first.Count(); ++i) EXPECT_TRUE(Vec3fEquals(flag->Vertices[i], first[i])) << "vertex " << i;
}

// Each row's expected column is 4 times the stored frame shown. Halfway from 1 to 2 gives 1.5 x 4
// = 6; halfway from 6 back to 0 gives 3 x 4 = 12. With a scale of 2, frames 4 and 5 both show
// stored frame 2, at column 8, and 11 shows stored frame 5, at column 20. Frame 12 lies past the
// end frame 11 and stays at column 20, where a plain halving would give 24.
TEST_F(ActorDrawing, TheFrameShownFollowsTheStateAndScaling) {
  struct Case {
    const char* what;
    TActorFrameInterpolation interpolation;
    int32_t scale, start, end, frame;
    float delta;
    bool ignoreMaterials;
    int firstColumn;
  } cases[] = {
      {"frame 1", afpLinear, 1, 0, 6, 1, 0, false, 4},
      {"halfway to frame 2", afpLinear, 1, 0, 6, 1, 0.5f, false, 6},
      {"halfway, shadow", afpLinear, 1, 0, 6, 1, 0.5f, true, 4},
      {"halfway, not interpolated", afpNone, 1, 0, 6, 2, 0.5f, false, 8},
      {"halfway from the last frame back to the first", afpLinear, 1, 0, 6, 6, 0.5f, false, 12},
      {"S 2: frame 4", afpNone, 2, 4, 11, 4, 0, false, 8},
      {"S 2: frame 5", afpNone, 2, 4, 11, 5, 0, false, 8},
      {"S 2: frame 11", afpNone, 2, 4, 11, 11, 0, false, 20},
      {"S 2: frame 12, outside", afpNone, 2, 4, 11, 12, 0, false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto actor = test::MakeMovingSquareActor(7);
    actor->FrameInterpolation = c.interpolation;
    actor->ScaleFrames = c.scale;
    actor->SetDirectStartFrame(c.start);
    actor->SetDirectEndFrame(c.end);
    actor->SetDirectCurrentFrame(c.frame);
    actor->CurrentFrameDelta = c.delta;
    ctx.IgnoreMaterials = c.ignoreMaterials;
    const auto area = Lit(Draw(*actor), [](const uint8_t*) {});
    EXPECT_EQ(area.x0, c.firstColumn);
    // The square is 2 x 4 units, so 4 x 8 pixels. Interpolation moves it without changing its
    // size, so the count holds for in-between frames too.
    EXPECT_EQ(area.count, 4 * 8);
  }
}

// Draws a compiled actor and a direct one side by side and compares whole images. The direct actor
// has no render options set, so its frames keep their vertices and it stays a valid reference to
// the end.
TEST_F(ActorDrawing, CompiledFramesMatchDirectDrawingAndDropTheirVertices) {
  TXAnimations animations;
  animations.Add()->SetAsString("\"walk\",1,3");
  animations.Add()->SetAsString("\"stand\",5,5");
  auto direct = test::MakeMovingSquareActor(7);
  auto compiled = test::MakeMovingSquareActor(7);
  compiled->SetAnimations(&animations);
  compiled->SetOptions(1 << aoRenderOptimize);
  compiled->SetRenderOptimizeOptions(1 << baroCompileFrameOnRequest);

  compiled->SetCurrentFrame(2);
  direct->SetCurrentFrame(2);
  EXPECT_EQ(Draw(*compiled), Draw(*direct));
  // The first compile made every frame of the named ranges, and only those.
  TPersistentObjectList& handles = *compiled->GetHandleList();
  // The list has a slot for each of the 7 stored frames; an uncompiled one is recognised by a null
  // entry or a list name of 0.
  ASSERT_EQ(handles.Count(), 7);
  for (int32_t f = 0; f < 7; ++f) {
    const bool inRange = (f >= 1 && f <= 3) || f == 5;
    auto* handle = static_cast<TKRTListHandle*>(handles.Get(f));
    EXPECT_EQ(handle && handle->Name() != 0, inRange) << "frame " << f;
  }

  // Frames 0, 4 and 6 lie outside the named ranges, so they are compiled here, when first asked
  // for. The second draw of a frame must give the same image from its list.
  for (int32_t f = 0; f < 7; ++f) {
    SCOPED_TRACE(f);
    compiled->SetCurrentFrame(f);
    direct->SetCurrentFrame(f);
    EXPECT_EQ(Draw(*compiled), Draw(*direct));
    EXPECT_EQ(Draw(*compiled), Draw(*direct)) << "drawn again from the list";
  }
  // Compiled frames have given up their vertices, not their bounds.
  auto* m = dynamic_cast<TMorphableMeshObject*>(compiled->GetMeshObjects().GetItems(0));
  for (int32_t f = 0; f < 7; ++f) {
    SCOPED_TRACE(f);
    const TMeshMorphTarget* target = m->MorphTargets.GetItems(f);
    EXPECT_EQ(target->Vertices.Count(), 0);
    // Frame f spans x from 2f to 2f + 2 and y from 6 to 10; frame 3, for example, spans x 6 to 8.
    // These bounds must outlive the vertices they were taken from.
    EXPECT_TRUE(Vec3fEquals(target->ExtentsMin, TVec3f{2.0f * f, 6, 0}));
    EXPECT_TRUE(Vec3fEquals(target->ExtentsMax, TVec3f{2.0f * f + 2, 10, 0}));
  }

  // Other options free the lists.
  compiled->SetRenderOptimizeOptions(0);
  // The compiled actor isn't drawn after this: its vertices are gone and now its lists are too.
  for (int32_t f = 0; f < handles.Count(); ++f) EXPECT_EQ(handles.Get(f), nullptr);

  // Frames drawn from vertex arrays (pooled levels) keep their data.
  auto pooled = test::MakeMovingSquareActor(7);
  // Same options as the compiled actor; the skinning mode is what makes the difference, and the
  // square's 4 vertices must still be there after drawing.
  pooled->GetMeshObjects().SkinningMode = 1;
  pooled->SetOptions(1 << aoRenderOptimize);
  pooled->SetRenderOptimizeOptions(1 << baroCompileFrameOnRequest);
  pooled->SetCurrentFrame(3);
  direct->SetCurrentFrame(3);
  EXPECT_EQ(Draw(*pooled), Draw(*direct));
  auto* pm = dynamic_cast<TMorphableMeshObject*>(pooled->GetMeshObjects().GetItems(0));
  EXPECT_EQ(pm->MorphTargets.GetItems(3)->Vertices.Count(), 4);
}

// The mesh has a single stored shape, so all movement comes from the two transformation frames at
// x = 2 and x = 6. The expected columns are twice the x at which the actor is placed.
TEST_F(ActorDrawing, TLFActorsArePlacedByTheirTransforms) {
  auto actor = test::MakeMovingSquareActor(1);  // a square at x 0..2
  TSkeletonFrame& frames = actor->TransformationFrameList();
  for (float x : {2.0f, 6.0f}) {
    frames.Positions.AppendXYZ(x, 0, 0);
    frames.Quaternions.AppendXYZW(0, 0, 0, 1);
  }
  // The positions and rotations were appended straight to the frame lists, so matrices cached from
  // earlier contents must not be used.
  frames.DropMatrixCache();
  actor->Reference = TActorAnimationReference::aarTransform;
  actor->SetEndFrame(1);
  actor->AnimationMode = TActorAnimationMode::aamLoop;
  actor->CurrentFrameDelta = 0.5f;
  actor->FrameInterpolation = afpLinear;
  EXPECT_EQ(FirstColumn(*actor), 8);  // halfway: x = 4
  ctx.IgnoreMaterials = true;         // shadows take the frame itself
  EXPECT_EQ(FirstColumn(*actor), 4);
  ctx.IgnoreMaterials = false;
  actor->FrameInterpolation = afpNone;
  EXPECT_EQ(FirstColumn(*actor), 4);
  // Frame 1 blended into the old animation's frame 0 by (2 - 0.5) / 2:
  // x = 6 - 4 * 0.75.
  actor->SetCurrentFrame(1);
  // Set after SetCurrentFrame, so that the blend weight is worked out with 0.5 whatever that call
  // does to the delta.
  actor->CurrentFrameDelta = 0.5f;
  actor->StartFrameBlend = 0;
  actor->EndFrameBlend = 2;
  actor->CurrentFrameBlend = 0;
  // The counters add up over draws; clearing them here makes the figures below those of one draw:
  // one blend, one actor, and the square's two triangles.
  ActorFrameStatistics().Reset();
  EXPECT_EQ(FirstColumn(*actor), 6);
  EXPECT_EQ(ActorFrameStatistics().TLFBlends, 1);
  EXPECT_EQ(ActorFrameStatistics().DrawnActors, 1);
  EXPECT_EQ(ActorFrameStatistics().DrawnTriangles, 2);
  // Compiled: one list for the mesh, placed per frame.
  actor->SetRenderOptimizeOptions(1 << baroCompileFrameOnRequest);
  // A negative blend position turns blending off, so frame 1 is placed at its own x = 6, column
  // 12.
  actor->CurrentFrameBlend = -1;
  EXPECT_EQ(FirstColumn(*actor), 12);
  // A morphing actor needs a list per frame; here the shape is the same in both frames, so a
  // single list serves them.
  EXPECT_EQ(actor->GetHandleList()->Count(), 1);
}

// Compares the bone matrices left by the last draw with ones lerped here from the stored poses,
// entry by entry. Two lerps can be stacked: first between neighbouring frames by the delta, then
// between the current and the old animation by the blend weight.
TEST_F(ActorDrawing, SkinnedBlendsLerpThePosesMatrixByMatrix) {
  RegisterModelFileFormats();
  TXBaseActor actor;
  actor.Reference = TActorAnimationReference::aarMorph;
  ASSERT_TRUE(actor.LoadFromFile(kModels + "bar.krs"));
  ASSERT_EQ(actor.FrameCount(), 4);
  auto* bar = dynamic_cast<TSkinnedMeshObject*>(actor.GetMeshObjects().GetItems(0));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->BoneTracks.Count(), 2);
  auto pose = [&](int32_t bone, int32_t frame) { return bar->BoneTracks.GetItems(bone)->GetLocalMatrices()[frame]; };
  // Must be called after the Draw it checks. A failed ASSERT in here leaves just the lambda, and
  // the test goes on.
  auto expectPose = [&](auto expected) {
    ASSERT_EQ(bar->BoneMatrices().size(), 2u);
    for (int32_t bone = 0; bone < 2; ++bone) {
      const TMat4f want = expected(bone);
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(bar->BoneMatrices()[bone][r][k], want[r][k], 1e-6) << bone;
    }
  };
  actor.AnimationMode = TActorAnimationMode::aamLoop;
  actor.StartFrameBlend = 0;
  actor.EndFrameBlend = 3;
  actor.CurrentFrameBlend = 1;
  actor.CurrentFrameDelta = 0.25f;
  // The old animation's share falls as the blend proceeds: 1 frame and a delta of 0.25 out of 3
  // leave 1.75 / 3, about 0.58.
  const float w = (3 - 1.25f) / 3;
  ASSERT_NEAR(actor.BlendWeight(), w, 1e-6);
  // The pose of frame 3 blended into the old animation's frame 1.
  actor.FrameInterpolation = afpSkin;
  actor.SetDirectCurrentFrame(3);
  Draw(actor);
  // The old animation's frame is StartFrameBlend + CurrentFrameBlend = 0 + 1. afpSkin takes both
  // poses whole; the delta counts in the weight alone.
  expectPose([&](int32_t b) { return Mat4fLerp(pose(b, 3), pose(b, 1), w); });
  // Interpolated: frames 1 to 2 and, in the old animation, 1 to 2 as well.
  actor.FrameInterpolation = afpLSkin;
  actor.SetDirectCurrentFrame(1);
  actor.CurrentFrameBlend = 0;
  // Back at blend position 0 the weight is (3 - 0.25) / 3, about 0.92, so the old pose dominates.
  const float w2 = actor.BlendWeight();
  Draw(actor);
  expectPose([&](int32_t b) {
    const TMat4f current = Mat4fLerp(pose(b, 1), pose(b, 2), 0.25f);
    // With StartFrameBlend and CurrentFrameBlend both 0, the old animation is a quarter of the way
    // from frame 0 to frame 1.
    const TMat4f old = Mat4fLerp(pose(b, 0), pose(b, 1), 0.25f);
    return Mat4fLerp(current, old, w2);
  });
  // Not blending: frame 1 on its way to frame 2.
  actor.CurrentFrameBlend = -1;
  Draw(actor);
  expectPose([&](int32_t b) { return Mat4fLerp(pose(b, 1), pose(b, 2), 0.25f); });
}

// Goes through the entry that applies the material rules. Without a current material nothing is
// drawn. Tag 100 holds back the opaque shadow but not the colour pass, while a cut-out material
// still casts its shadow with tag 200.
TEST_F(ActorDrawing, MaterialRulesDecideShadowsAndColour) {
  TKRTMaterialLibrary library;
  TKRTLibMaterial* opaque = library.Materials().AddItem();
  TKRTLibMaterial* cutOut = library.Materials().AddItem();
  cutOut->Material().SetBlendingMode(bmAlphaTest50);
  struct Case {
    const char* what;
    TKRTLibMaterial* material;
    bool ignoreMaterials;
    int32_t tag;
    bool drawn;
  } cases[] = {
      {"no current material", nullptr, false, 0, false},        {"colour", opaque, false, 0, true},
      {"colour, no-shadow tag", opaque, false, 100, true},      {"shadow", opaque, true, 0, true},
      {"shadow, no-shadow tag", opaque, true, 100, false},      {"cut-out shadow", cutOut, true, 0, true},
      {"cut-out shadow, skinned tag", cutOut, true, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto actor = test::MakeMovingSquareActor(3);
    actor->Tag = c.tag;
    ctx.CurrentLibMaterial = c.material;
    ctx.IgnoreMaterials = c.ignoreMaterials;
    ActorFrameStatistics().Reset();
    const auto area = Lit(Draw(*actor, true), [](const uint8_t*) {});
    EXPECT_EQ(area.count > 0, c.drawn);
    // A skipped actor must not be counted as drawn either.
    EXPECT_EQ(ActorFrameStatistics().DrawnActors, c.drawn ? 1 : 0);
    EXPECT_EQ(ctx.IgnoreMaterials, c.ignoreMaterials) << "the context is as it was";
  }
  // Vertex colours draw through the colour material, which is off again after.
  auto coloured = test::MakeMovingSquareActor(3);
  coloured->GotColors = true;
  ctx.CurrentLibMaterial = opaque;
  ctx.IgnoreMaterials = false;
  coloured->SetOptions(1 << aoRenderOptimize);
  // Calls Draw with the material rules, which FirstColumn would bypass. The actor shows its frame
  // 0, whose square begins at column 0.
  EXPECT_EQ(Lit(Draw(*coloured, true), [](const uint8_t*) {}).x0, 0);
  // If colour material stayed enabled, later objects' materials would follow the current colour.
  EXPECT_FALSE(ctx.StateCache->StateEnabled(TKRTGLState::ColorMaterial));
}

}  // namespace
}  // namespace engine
