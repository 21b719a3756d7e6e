// The depth-buffer and deferred-render effects on a real GL context, and
// the transformation-frame effect moving a game object's children with its
// actor's frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../../render/gl_fixture.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/behaviourclasses.h"
#include "behaviours/objecteffects/depthbuffer.h"
#include "behaviours/objecteffects/tlfeffect.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/tree/sceneobject.h"

namespace engine::test {
namespace {

// Tests effects that switch depth state or a deferred count for their owner, and one that moves
// children by an actor's transformation frames. The depth tests call RenderPre and RenderPost by
// hand around no real drawing and read the outcome back from GL. The frame tests need no GL
// context: they load a small frame file into an actor, call RenderPre and compare the children's
// built matrices. Both fixtures register the behaviour classes first, because the effects are
// created by class name.
class DepthEffectTest : public GLTest {
 protected:
  void SetUp() override {
    MakeContext(16, 16);
    RegisterBehaviourTableClasses();
    ctx.StateCache = &cache;
  }
  // Asks GL rather than the cache, so the tests see what a draw would really meet.
  bool Mask() const {
    GLboolean mask = 0;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask;
  }
  TKRTStateCache cache;
  TRenderContextInfo ctx;
  TKRTBaseSceneObject owner;
};

TEST_F(DepthEffectTest, DepthWritesAndTestFollowTheirPasses) {
  auto* effect = dynamic_cast<TXZBufferEffect*>(CreateEffectByName(owner, "TXZBufferEffect"));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->Name(), "ZBufferEffect");
  // Defaults, writes off before: on while drawn, off after.
  glDepthMask(GL_FALSE);
  cache.EnableState(TKRTGLState::DepthTest);
  effect->RenderPre(nullptr, ctx);
  EXPECT_TRUE(Mask());
  effect->RenderPost(nullptr, ctx);
  EXPECT_FALSE(Mask());
  // Nothing in the no-colour pass with the defaults.
  ctx.NoColor = true;
  effect->RenderPre(nullptr, ctx);
  EXPECT_FALSE(Mask());
  effect->RenderPost(nullptr, ctx);

  // No test in the no-colour pass alone.
  effect->SetBoolProperty("ZTest", false);
  // The reverse of the defaults: the effect now works in the no-colour pass and leaves the colour
  // pass alone.
  effect->SetBoolProperty("ColorBuffer", false);
  effect->SetBoolProperty("NoColorBuffer", true);
  for (bool noColor : {false, true}) {
    SCOPED_TRACE(noColor);
    ctx.NoColor = noColor;
    effect->RenderPre(nullptr, ctx);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), noColor ? GL_FALSE : GL_TRUE);
    // A setting changed between the hooks does not change the undo.
    effect->ZTest = true;
    effect->RenderPost(nullptr, ctx);
    // Back to off for the next round; otherwise the no-colour round would find ZTest on and leave
    // the depth test enabled.
    effect->ZTest = false;
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(Mask());
  }
  // Picks up an invalid GL call made by any hook above.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DepthEffectTest, TheDeferredEffectCountsFromItsCreation) {
  TKRTObjectEffect* effect = CreateEffectByName(owner, "TXRenderDeferredEffect");
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(effect->GetBoolProperty("Deferred"));
  EXPECT_FALSE(effect->GetBoolProperty("RenderDeferred")) << "the inherited key only";
  EXPECT_EQ(owner.GetEffects().DeferredCount(), 1);
  // The effect leaves the collection here, so the count has to fall without any render hook having
  // run.
  owner.GetEffects().Delete(0);
  EXPECT_EQ(owner.GetEffects().DeferredCount(), 0);
}

// A gate whose actor has three transforms: 0 the identity, 1 moved by
// (1, 0, 0), 2 by (0, 2, 0).
class TLFEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBehaviourTableClasses();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // literal.
    char dir[] = "/tmp/tlfeffect-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    FILE* out = std::fopen((folder + "/gate.tlf").c_str(), "w");
    ASSERT_NE(out, nullptr);
    // Each frame takes two lines; the second is the same in all three, so the frames differ only
    // in their translation.
    std::fputs("0 0 0\n0 0 0 1\n1 0 0\n0 0 0 1\n0 2 0\n0 0 0 1\n", out);
    std::fclose(out);
    actor = std::make_unique<TXLODActor>();
    actor->LoadTransformationFrames(folder + "/gate.tlf");
    // Frames count only under this reference; the last test switches it to aarMorph and the
    // children stay put.
    actor->Reference = TActorAnimationReference::aarTransform;
    gate = std::make_unique<TXGameObject>();
    gate->SetLODActor(actor.get());
    gate->SetPosition({5, 0, 0, 1});
    child = gate->CreateChild<TKRTBaseSceneObject>();
    child->SetPosition({0, 0, 3, 1});
    grandchild = child->CreateChild<TKRTBaseSceneObject>();
    grandchild->CreateChild<TKRTBaseSceneObject>();  // index 0 of the child is left alone
    // Points grandchild at the second child, index 1, which is the one the tests look at.
    grandchild = child->CreateChild<TKRTBaseSceneObject>();
    grandchild->SetPosition({0, 1, 0, 1});
  }
  void TearDown() override {
    // The gate was given a plain pointer to the actor, so it goes first. The file must be gone
    // before rmdir, which removes only empty folders.
    gate.reset();
    std::remove((folder + "/gate.tlf").c_str());
    rmdir(folder.c_str());
  }
  TXTLFAnimationEffect* Effect() {
    auto* effect = dynamic_cast<TXTLFAnimationEffect*>(CreateEffectByName(*gate, "TXTLFAnimationEffect"));
    EXPECT_NE(effect, nullptr);
    return effect;
  }
  std::string folder;
  std::unique_ptr<TXLODActor> actor;
  std::unique_ptr<TXGameObject> gate;
  TKRTBaseSceneObject *child = nullptr, *grandchild = nullptr;
  TRenderContextInfo ctx;
};

TEST_F(TLFEffectTest, ChildrenTakeOwnerTimesFrameTimesTheirOwnPlacement) {
  TXTLFAnimationEffect* effect = Effect();
  gate->ProxyActor()->SetEndFrame(2);
  gate->ProxyActor()->SetCurrentFrame(1);
  effect->RenderPre(nullptr, ctx);
  TMat4f own;
  // The hook has already replaced the child's built matrix, so its own placement is worked out
  // again from the coordinates.
  child->BuildLocalMatrixEx(false, false, false, own);
  // With no rotations the translations add up: gate (5, 0, 0), frame 1 (1, 0, 0) and child (0, 0,
  // 3) give (6, 0, 3).
  const TMat4f want = Mat4fMultiply(Mat4fMultiply(gate->LocalMatrixRef(), actor->GetTransformationFrameMatrix(1)), own);
  // A bitwise comparison, so the product above must be formed in the same order as in the effect
  // to round alike.
  EXPECT_EQ(std::memcmp(&child->BuiltLocalMatrix(), &want, sizeof want), 0);
  EXPECT_EQ(child->Position().AsVector().z, 3) << "the coordinates stay";
  const TMat4f first = child->BuiltLocalMatrix(), firstGrand = grandchild->BuiltLocalMatrix();
  // A hook that multiplied onto its own last result would push the child further with every draw.
  effect->RenderPre(nullptr, ctx);
  EXPECT_EQ(std::memcmp(&child->BuiltLocalMatrix(), &first, sizeof first), 0) << "a second draw, the same";
  EXPECT_EQ(std::memcmp(&grandchild->BuiltLocalMatrix(), &firstGrand, sizeof first), 0);

  // Not the grandchildren when FullHierarchy is off (any key sets it).
  TMat4f plain;
  grandchild->BuildLocalMatrixEx(false, false, false, plain);
  // Puts the grandchild back on its plain matrix, so that any write by the next hook would show.
  grandchild->SetLocalMatrixRaw(plain);
  effect->SetBoolProperty("anything", false);
  EXPECT_FALSE(effect->GetBoolProperty("FullHierarchy"));
  gate->ProxyActor()->SetCurrentFrame(2);
  effect->RenderPre(nullptr, ctx);
  EXPECT_EQ(std::memcmp(&grandchild->BuiltLocalMatrix(), &plain, sizeof plain), 0);
  // Frame 2 puts the child at (5, 2, 3) instead of (6, 0, 3), which proves the hook did run while
  // the grandchild stayed.
  EXPECT_NE(std::memcmp(&child->BuiltLocalMatrix(), &first, sizeof first), 0);
}

TEST_F(TLFEffectTest, BlendsStartAtTheBlendFrameAndNoFramesLeaveTheChildren) {
  TMat4f m;
  gate->ProxyActor()->SetEndFrame(2);
  gate->ProxyActor()->SetCurrentFrame(1);
  // At the blend's start the blend frame's transform; a blend of no length
  // uses the current frame.
  gate->ProxyActor()->SetBlendState(2, 0, 4);
  gate->ProxyActor()->CurrentFrameDelta = 0;
  ASSERT_TRUE(TXTLFAnimationEffect::FrameMatrix(*gate, m));
  // t = (4 - 2) / 4: half-way from frame 1 to frame 2.
  EXPECT_FLOAT_EQ(m[3].x, 0.5f);
  // Frame 1 is (1, 0, 0) and frame 2 is (0, 2, 0), so half-way lies (0.5, 1, 0).
  EXPECT_FLOAT_EQ(m[3].y, 1.0f);
  // Now t = (6 - 2) / 4 = 1, so frame 2 comes through whole.
  gate->ProxyActor()->SetBlendState(2, 2, 6);
  ASSERT_TRUE(TXTLFAnimationEffect::FrameMatrix(*gate, m));
  EXPECT_FLOAT_EQ(m[3].x, 0.0f);
  EXPECT_FLOAT_EQ(m[3].y, 2.0f);
  // The length is 3 - 3 = 0, which leaves nothing to divide by; frame 1 with its x of 1 is the
  // answer.
  gate->ProxyActor()->SetBlendState(2, 3, 3);
  ASSERT_TRUE(TXTLFAnimationEffect::FrameMatrix(*gate, m));
  EXPECT_FLOAT_EQ(m[3].x, 1.0f);

  // Without transforms nothing moves.
  actor->Reference = TActorAnimationReference::aarMorph;
  TXTLFAnimationEffect* effect = Effect();
  // A copy, since a reference would follow whatever the hook wrote and the comparison could not
  // fail.
  const TMat4f before = child->LocalMatrixRef();
  effect->RenderPre(nullptr, ctx);
  EXPECT_EQ(std::memcmp(&child->BuiltLocalMatrix(), &before, sizeof before), 0);
}

}  // namespace
}  // namespace engine::test
