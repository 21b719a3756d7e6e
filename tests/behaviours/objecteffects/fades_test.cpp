// The alpha fade along an owner's animation on a real GL context and in a
// project (its phase events), and the fade of the objects around a focus
// object in a real project.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../render/gl_fixture.h"
#include "behaviours/behaviourclasses.h"
#include "behaviours/objecteffects/alphafade.h"
#include "behaviours/objecteffects/fadearound.h"
#include "behaviours/objecteffects/lifecolor.h"
#include "content/properties/objectproperties.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// Checks two effects that fade objects: one follows its owner's animation through an in and an out
// phase, the other puts life colour effects on the objects near a focus object. The animation fade
// is tested on a GL context, where the hooks are called by hand and the state is read back, and in
// a project, where progressing it fires script states. The fade around a focus works in two steps:
// RenderPre picks the objects and sets their goals, then progressing those objects' own effects
// moves their alpha.
class AlphaFadeGLTest : public GLTest {
 protected:
  void SetUp() override {
    MakeContext(16, 16);
    RegisterBehaviourTableClasses();
    ctx.StateCache = &cache;
    owner = std::make_unique<TXGameObject>();
    // With frames 0 to 20 a frame number divided by 20 is the position in the animation, so frame
    // 5 stands at 0.25.
    owner->ProxyActor()->SetEndFrame(20);
    effect = dynamic_cast<TXAlphaFadeAnimationEffect*>(CreateEffectByName(*owner, "TXAlphaFadeAnimationEffect"));
    ASSERT_NE(effect, nullptr);
  }
  void At(int32_t frame) { owner->ProxyActor()->SetCurrentFrame(frame); }
  std::array<float, 4> CurrentColor() const {
    std::array<float, 4> c{};
    glGetFloatv(GL_CURRENT_COLOR, c.data());
    return c;
  }
  bool Mask() const {
    GLboolean mask = 0;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask;
  }
  TKRTStateCache cache;
  TRenderContextInfo ctx;
  std::unique_ptr<TXGameObject> owner;
  TXAlphaFadeAnimationEffect* effect = nullptr;
};

TEST_F(AlphaFadeGLTest, TheInPhaseColoursTheOwnerAndDepthWritesStayOffWhileItDraws) {
  glColor4f(0.2f, 0.3f, 0.4f, 1);
  glDepthMask(GL_TRUE);
  struct Case {
    int32_t frame;
    float alpha;  // -1: none applies
  };
  // Frame 5 is at 0.25, half-way through an in phase that ends at 0.5; frame 12 is at 0.6, between
  // the phases; frame 18 is at 0.9, half-way through the out phase.
  for (const Case& c : {Case{5, 0.5f}, Case{12, -1}, Case{18, 0.5f}}) {
    SCOPED_TRACE(c.frame);
    At(c.frame);
    // Neither 0.5 nor 1, so a hook that forgot to publish its alpha would be noticed.
    owner->GetEffects().OwnerAlpha = 0.3f;
    EXPECT_FLOAT_EQ(effect->Alpha(), c.alpha);
    effect->RenderPre(nullptr, ctx);
    // Depth writes go off even at frame 12, where no alpha applies.
    EXPECT_FALSE(Mask());
    if (c.alpha >= 0) {
      const std::array<float, 4> color = CurrentColor();
      // The owner is drawn in white, whatever colour was current; only the alpha comes from the
      // phase.
      EXPECT_EQ((std::array<float, 3>{color[0], color[1], color[2]}), (std::array<float, 3>{1, 1, 1}));
      EXPECT_NEAR(color[3], c.alpha, 1e-6);
      EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
      EXPECT_NEAR(owner->GetEffects().OwnerAlpha, c.alpha, 1e-6);
    } else {
      EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL)) << "nothing applies";
      EXPECT_EQ(owner->GetEffects().OwnerAlpha, 1.0f);
    }
    // A second pre (the object's and the batch's) keeps what the first found.
    effect->RenderBatchPre(ctx);
    // One post undoes both pre calls. Had the second pre saved the state again, white and the
    // switched-off depth mask would come back here as the old state.
    effect->RenderPost(nullptr, ctx);
    EXPECT_TRUE(Mask());
    EXPECT_EQ(CurrentColor(), (std::array<float, 4>{0.2f, 0.3f, 0.4f, 1}));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  }
  // Blending, alpha and culling, all restored; nothing in the no-colour pass.
  effect->UseBlend = effect->UseAlpha = effect->UseCull = true;
  At(5);
  // Both faces start at 0.9, so the way to 0.5 and back can be told from no change at all.
  cache.SetMaterialDiffuse(GL_FRONT, {1, 1, 1, 0.9f});
  cache.SetMaterialDiffuse(GL_BACK, {1, 1, 1, 0.9f});
  effect->RenderPre(nullptr, ctx);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FLOAT_EQ(cache.GetMaterialDiffuseAlpha(GL_BACK), 0.5f);
  effect->RenderPost(nullptr, ctx);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FLOAT_EQ(cache.GetMaterialDiffuseAlpha(GL_FRONT), 0.9f);
  ctx.NoColor = true;
  // The three options are still on, so this shows the pass itself holds them back.
  effect->RenderPre(nullptr, ctx);
  EXPECT_TRUE(Mask());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // The post hook is called although its pre changed nothing, and must not undo anything either.
  effect->RenderPost(nullptr, ctx);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(AlphaFadeGLTest, PhasesOfNoLengthAndStillAnimationsDoNothing) {
  At(5);
  effect->In.EndTime = effect->In.StartTime;  // the in phase is off
  EXPECT_FLOAT_EQ(effect->Alpha(), -1);
  At(18);
  EXPECT_FLOAT_EQ(effect->Alpha(), 0.5f) << "the out phase decides";
  owner->ProxyActor()->SetStartFrame(20);  // start = end: never fades
  EXPECT_FALSE(effect->IsActive());
  EXPECT_FLOAT_EQ(effect->Alpha(), -1);
  // The gate's animation filters.
  owner->ProxyActor()->SetStartFrame(0);
  // The animation starts at frame 0, so a filter on 19 does not match.
  effect->AnimStartFrame = 19;
  EXPECT_FALSE(effect->IsActive());
  // Lifts the frame filter, so the next refusal can only come from the name.
  effect->AnimStartFrame = -1;
  effect->AnimNameOnly = "walk";
  EXPECT_FALSE(effect->IsActive());
}

// The phase events in a project: states on the owner, the in phase
// handing over to the out phase, records.
std::vector<std::string> g_fadeStates;
// The bound procedures only note that they ran, so the list shows which states fired and in what
// order.
extern "C" void ENGINE_SCRIPT_CALL FadeInEnd() { g_fadeStates.push_back("in end"); }
extern "C" void ENGINE_SCRIPT_CALL FadeOutStart() { g_fadeStates.push_back("out start"); }

class AlphaFadeEvents : public BehaviourProjectTest {
 protected:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    // The list is global and outlives a test, so each one has to start by emptying it.
    g_fadeStates.clear();
    // The state scripts call these procedures by name, so they are bound before any state is
    // added.
    BindNative(DMScriptInstance(), "procedure FadeInEnd", &FadeInEnd);
    BindNative(DMScriptInstance(), "procedure FadeOutStart", &FadeOutStart);
  }
};

TEST_F(AlphaFadeEvents, TheInEndDisablesTheInPhaseAndTheOutPhaseTakesOver) {
  TXGameObject* owner = Knight(1, 1, "Fader");
  TXStateMachineProperty* sm = owner->Properties()->StateMachineProperty();
  sm->Enabled = sm->Active = true;
  sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
  sm->GetStateMachine()->AddScriptState("InEnd", "FadeInEnd;");
  sm->GetStateMachine()->AddScriptState("OutStart", "FadeOutStart;");
  auto* effect = dynamic_cast<TXAlphaFadeAnimationEffect*>(CreateEffectByName(*owner, "TXAlphaFadeAnimationEffect"));
  ASSERT_NE(effect, nullptr);
  effect->SetStringProperty("OnInEndReachedState", "InEnd");
  effect->SetStringProperty("OnOutStartReachedState", "OutStart");
  // Without this the in phase would stay on after its end and go on holding back the out events.
  effect->SetBoolProperty("OnInEndReachedDisable", true);
  TXLODProxyActor& proxy = *owner->ProxyActor();
  proxy.SetStartFrame(0);
  proxy.SetEndFrame(20);
  // Sets the frame before progressing, since the effect compares the animation's current position
  // with its phases.
  auto at = [&](int32_t frame) {
    proxy.SetCurrentFrame(frame);
    effect->ProgressFrame({0.1, now += 0.1});
  };
  at(16);  // 0.8: the in phase is on, so no out event
  EXPECT_TRUE(g_fadeStates.empty());
  at(10);  // 0.5 exactly: the in end
  EXPECT_FALSE(effect->In.Enabled);
  at(16);
  // The same frame 16 that fired nothing at first now gives the out start, because the in phase
  // has switched itself off in between.
  EXPECT_EQ(g_fadeStates, (std::vector<std::string>{"in end", "out start"}));

  // A version-0 record keeps UseOwnerAlpha.
  effect->SetUseOwnerAlpha(false);
  std::string record = ItemRecord(*effect);
  TMemoryStream base;
  TBinaryWriter writer(base);
  // Writes the base class's part alone, since its length tells where this class's own version byte
  // stands in the full record.
  effect->TKRTObjectPrePostEffect::SaveItemData(writer);
  const size_t at1 = size_t(base.Size()) + 1;
  // Makes sure the byte found is the version, 1, before it is overwritten.
  ASSERT_EQ(record[at1], 1);
  record[at1] = 0;
  // Version 0 lacks the last byte, which holds UseOwnerAlpha, so the shortened record must not
  // have it either.
  record.pop_back();
  TXGameObject* other = Knight(2, 2, "Other");
  auto* copy = dynamic_cast<TXAlphaFadeAnimationEffect*>(CreateEffectByName(*other, "TXAlphaFadeAnimationEffect"));
  TMemoryStream stream;
  stream.WriteBuffer(record.data(), int64_t(record.size()));
  // Writing leaves the position at the end, so the reader would otherwise find nothing.
  stream.SetPosition(0);
  TBinaryReader reader(stream);
  copy->LoadItemData(reader);
  // The source had it off; true is the copy's own default, kept because the old record says
  // nothing about it.
  EXPECT_TRUE(copy->UseOwnerAlpha());
  EXPECT_EQ(copy->In.EndReachedState, "InEnd");
  // The switch-off made by the in end event is saved with the settings, so a loaded copy starts
  // with its in phase off.
  EXPECT_FALSE(copy->In.Enabled);
}

// The fade around a focus knight.
class FadeAroundTest : public BehaviourProjectTest {
 protected:
  TXAlphaFadeAroundEffect* On(TXGameObject& owner) {
    auto* effect = dynamic_cast<TXAlphaFadeAroundEffect*>(CreateEffectByName(owner, "TXAlphaFadeAroundEffect"));
    EXPECT_NE(effect, nullptr);
    return effect;
  }
  // The effect's update, then dt seconds of the faded objects' effects.
  void Update(TXAlphaFadeAroundEffect& effect, TXGameObject* owner, const std::vector<TXGameObject*>& others,
              double dt) {
    TRenderContextInfo ctx;
    // This lists and releases objects but moves no alpha; that happens in ProgressEffects below.
    // With dt 0 a test can therefore look at a release before its fade has run.
    effect.RenderPre(nullptr, ctx);
    now += dt;
    for (TXGameObject* object : others)
      if (object->HasEffects()) object->GetEffects().ProgressEffects({dt, now});
    (void)owner;
  }
};

TEST_F(FadeAroundTest, NearObjectsFadeByTheirDistanceAndLeaveWhenTheyGo) {
  TXGameObject* focus = Knight(0, 0, "Focus");
  TXGameObject* near = Knight(1.5f, 0, "Near");
  TXGameObject* far = Knight(3, 0, "Far");
  TXAlphaFadeAroundEffect* effect = On(*focus);
  const float r = near->GetBoundingRadius();
  // Half the object's bounding radius is taken off the distance, which never falls below 0.
  const float d = std::max(1.5f - r * 0.5f, 0.0f);
  EXPECT_FLOAT_EQ(effect->Distance(near), d);
  // Alpha rises from 0.3 at no distance to 1 at a distance of 2 and stays there. A distance of 1.5
  // gives 0.3 + 0.7 * 0.75 = 0.825.
  const float want = 0.3f + 0.7f * std::min(d, 2.0f) / 2.0f;
  EXPECT_FLOAT_EQ(effect->TargetAlpha(near), want);
  effect->DistBoundingObj = false;  // plain distances from here on
  Update(*effect, focus, {near, far}, 0.05);
  Update(*effect, focus, {near, far}, 0.05);
  // 0.15 s in all, longer than the 0.1 s the fade takes, so the goal has been reached.
  Update(*effect, focus, {near, far}, 0.05);
  ASSERT_EQ(effect->GetIntProperty("GetCount"), 1);
  EXPECT_EQ(effect->FadedObject(0), near);
  TXLifeColorEffect* fade = effect->EffectOf(near);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->Name(), "alphaFadeAround");
  EXPECT_EQ(fade->FadeOwner, focus);
  EXPECT_NEAR(fade->CurrentAlpha(), 0.3f + 0.7f * 0.75f, 1e-5) << "within 0.1 s";
  EXPECT_EQ(effect->EffectOf(far), nullptr);

  // At MaxDist exactly: faded to MaxAlpha; moved beyond: released and
  // fading back to StartAlpha by itself.
  near->SetPosition({2, near->Position().AsVector().y, 0, 1});
  Update(*effect, focus, {near, far}, 0.2);
  // The limit itself still counts as near; an object at exactly 2 stays listed.
  EXPECT_EQ(effect->GetIntProperty("GetCount"), 1);
  EXPECT_FLOAT_EQ(fade->CurrentAlpha(), 1.0f);
  near->SetPosition({2.5f, near->Position().AsVector().y, 0, 1});
  // No time passes, so the released fade cannot finish and free itself while the test still uses
  // its pointer.
  Update(*effect, focus, {near, far}, 0.0);
  EXPECT_EQ(effect->GetIntProperty("GetCount"), 0);
  EXPECT_TRUE(fade->OnEndReachedFreeEffect);
  EXPECT_EQ(fade->FadeOwner, nullptr);

  // MaxDist equal to MinDist: the near alpha, no division.
  effect->MinDist = effect->MaxDist = 2;
  EXPECT_FLOAT_EQ(effect->TargetAlpha(near), effect->MinAlpha);
}

TEST_F(FadeAroundTest, FiltersListsAndReleases) {
  TXGameObject* focus = Knight(0, 0, "Focus");
  TXGameObject* a = Knight(1, 0, "A");
  TXGameObject* b = Knight(0, 1, "B");
  TXAlphaFadeAroundEffect* effect = On(*focus);
  // cfInclude with an empty race list: no game object passes, another
  // scene object does.
  effect->SetStringProperty("ConditRaceTag", "cfInclude");
  EXPECT_FALSE(effect->Accepts(a));
  TKRTBaseSceneObject plain;
  // A plain scene object has no race to test, so the race condition does not hold it back.
  EXPECT_TRUE(effect->Accepts(&plain));
  EXPECT_FALSE(effect->Accepts(focus)) << "never the owner";
  // Excluding an empty list excludes nobody, which leaves the name filter below as the only thing
  // that can refuse.
  effect->SetStringProperty("ConditRaceTag", "cfExclude");
  effect->SetStringProperty("FilterBasNameAdd", "knight");
  EXPECT_FALSE(effect->Accepts(a)) << "class names without regard to case";
  effect->SetIntProperty("FilterBasNameDelete", 0);
  EXPECT_TRUE(effect->Accepts(a));

  Update(*effect, focus, {a, b}, 0.05);
  ASSERT_EQ(effect->GetIntProperty("GetCount"), 2);
  // Deleting a faded object's life colour unlists it at once.
  TKRTObjectEffects& effects = b->GetEffects();
  // The life colour is removed through the object's own collection, behind the fade effect's back,
  // so the list has to learn of it from the deletion.
  effects.Delete(effects.IndexOfNameAndClass("alphaFadeAround", TXLifeColorEffect::StaticItemClass()));
  EXPECT_EQ(effect->GetIntProperty("GetCount"), 1);
  // An object another fade effect holds lower stays with it.
  TXGameObject* other = Knight(-1, 0, "OtherFocus");
  TXAlphaFadeAroundEffect* second = On(*other);
  // A is 2 away from this focus but only 1 from the first, so the second effect asks for a higher
  // alpha and does not get hold of it.
  Update(*second, other, {a}, 0.2);
  TXLifeColorEffect* fade = effect->EffectOf(a);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->FadeOwner, focus) << "the first holds it at its lower alpha";
  // Releasing everything must touch only what the second effect holds, so A stays with the first.
  second->ReleaseAll();
  EXPECT_EQ(fade->FadeOwner, focus);
  EXPECT_FALSE(fade->OnEndReachedFreeEffect);

  // ClearObjects: none listed, every object fades back and loses its effect.
  EXPECT_EQ(effect->GetIntProperty("ClearObjects"), 0);
  EXPECT_EQ(effect->GetIntProperty("GetCount"), 0);
  // Five steps of 0.1 s give the fade back time to end, at which point the life colour removes
  // itself.
  for (int frame = 0; frame < 5; ++frame) {
    now += 0.1;
    a->GetEffects().ProgressEffects({0.1, now});
    Frame(0.01);
  }
  EXPECT_EQ(effect->EffectOf(a), nullptr);
}

}  // namespace
}  // namespace engine::test
