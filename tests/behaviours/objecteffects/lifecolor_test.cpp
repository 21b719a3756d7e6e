// The life colour effect on game objects of a real project: its table row,
// how its stages step in a loop, once or back and forth, the states it
// runs on its owner or on another object, its end reactions through the
// partition's destroy list, its keys, records and tree nodes, and what it
// undoes when it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "behaviours/behaviourclasses.h"
#include "behaviours/objecteffects/effecttable.h"
#include "behaviours/objecteffects/lifecolor.h"
#include "content/properties/objectproperties.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// Collects, in call order, a word for each script native that runs, so a test can compare both who
// ran a state and how often. The natives take no arguments and return nothing, so the log has to
// be global. SetUp binds them by name, GiveStates writes states that call them, and an effect that
// reaches a stage starts those states during Step. SetUp empties the log for each test, and a test
// with several phases clears it again between them.
std::vector<std::string> g_lifeColorStates;

extern "C" void ENGINE_SCRIPT_CALL LifeColorOwnerState() { g_lifeColorStates.push_back("owner"); }
extern "C" void ENGINE_SCRIPT_CALL LifeColorOtherState() { g_lifeColorStates.push_back("other"); }

class LifeColorTest : public BehaviourProjectTest {
 protected:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    g_lifeColorStates.clear();
    TXDMScript& host = DMScriptInstance();
    // The names bound here must match the ones tests pass to GiveStates, because that text becomes
    // the body of the script states.
    BindNative(host, "procedure LifeColorOwnerState", &LifeColorOwnerState);
    BindNative(host, "procedure LifeColorOtherState", &LifeColorOtherState);
  }
  // Builds the effect through the class-name factory, as the table tests do, then adds the stages.
  // The effect is a singleton, so a second call on an owner that still has one gets null. A null
  // fails the expectation but does not stop the test; the loop merely skips adding stages.
  TXLifeColorEffect* On(TXGameObject& owner, int stages = 0) {
    auto* effect = dynamic_cast<TXLifeColorEffect*>(CreateEffectByName(owner, "TXLifeColorEffect"));
    EXPECT_NE(effect, nullptr);
    for (int i = 0; effect && i < stages; ++i) effect->AddStage();
    return effect;
  }
  // Advances the owner's effects without stepping the partition, so anything queued for
  // destruction stays alive until Frame is called. Braced initialisation evaluates left to right,
  // and the fixture's clock moves on by dt before its new value is passed.
  void Step(TXGameObject& owner, double dt) { owner.GetEffects().ProgressEffects({dt, now += dt}); }
  // States "Change", "Start" and "End" whose code records who ran them.
  static void GiveStates(TXGameObject& object, const char* native) {
    TXStateMachineProperty* sm = object.Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    // One native serves all three states, so the log tells which object ran a state but not which
    // state it was.
    for (const char* state : {"Change", "Start", "End"})
      sm->GetStateMachine()->AddScriptState(state, std::string(native) + ";");
  }
};

TEST(ObjectEffectTable, SevenRowsAndTheLifeColourRegistersInItsRow) {
  const char* names[] = {"TXAlphaFadeAnimationEffect", "TXZBufferEffect",        "TXLifeColorEffect",
                         "TXSecMaterialEffect",        "TXRenderDeferredEffect", "TXTLFAnimationEffect",
                         "TXAlphaFadeAroundEffect"};
  for (size_t i = 0; i < ObjectEffectRows.size(); ++i) {
    EXPECT_EQ(ObjectEffectRows[i].ClassName, names[i]);
    EXPECT_TRUE(ObjectEffectRows[i].Singleton) << names[i];
  }
  EXPECT_EQ(ObjectEffectRows[0].Hint, "alpha fade animation using frame as lerp factor");
  EXPECT_EQ(ObjectEffectRows[2].Caption, "LifeColorEffect");
  EXPECT_EQ(ObjectEffectRows[2].Hint, "Life Color");

  RegisterBehaviourTableClasses();
  // Starting at -1 admits row 0 and rejects any negative index before it is cast to size_t below.
  // The strict comparison also rejects two classes on one row, while gaps are allowed, so a table
  // row without a registered class does not fail here.
  int previous = -1;
  for (const TKRTCollectionItemClass* itemClass : ObjectEffectClassesInOrder()) {
    const int row = ObjectEffectRowIndex(itemClass->ClassName());
    ASSERT_GT(row, previous) << itemClass->ClassName();
    previous = row;
    EXPECT_EQ(itemClass->ItemTypeCaption(), ObjectEffectRows[size_t(row)].Caption);
    EXPECT_EQ(itemClass->ItemTypeHint(), ObjectEffectRows[size_t(row)].Hint);
    EXPECT_TRUE(itemClass->InheritsFrom(TKRTObjectPrePostEffect::StaticItemClass()));
    EXPECT_EQ(FindCollectionItemClass(itemClass->ClassName()), itemClass);
  }
  TKRTBaseSceneObject owner;
  // The lower-case spelling shows that the factory ignores case when it looks up a class name.
  TKRTObjectEffect* effect = CreateEffectByName(owner, "txlifecoloreffect");
  ASSERT_NE(dynamic_cast<TXLifeColorEffect*>(effect), nullptr);
  EXPECT_EQ(effect->Name(), "LifeColorEffect");
  EXPECT_TRUE(effect->IsPreRenderer() && effect->IsPostRenderer());
  EXPECT_FALSE(effect->WantsEndOfSceneRender() || effect->SupportsInstanceRender());
  EXPECT_EQ(CreateEffectByName(owner, "TXLifeColorEffect"), nullptr) << "a second one on one owner";
  EXPECT_FALSE(owner.GetEffects().CanAdd(TXLifeColorEffect::StaticItemClass()));
  // The effect and behaviour factories are separate: a name valid for one is refused by the other.
  EXPECT_EQ(CreateBehaviourByName(owner, "TXLifeColorEffect"), nullptr) << "no behaviour";
}

TEST_F(LifeColorTest, StagesStepInLoopsOnceAndBackAndForth) {
  struct Case {
    const char* name;
    int stages;
    bool loop, loopBackward, bounceBackward;
    std::vector<int32_t> indices;  // after each frame
  };
  // With three stages, a forward loop shows 0 and 1 at frame ends while stage 2 serves as the
  // target after 1, and the index then returns to 0. Looping backward mirrors this with 2 and 1.
  // Without a loop the index stays at the end it reaches: 2 going forward, 0 going backward.
  const Case cases[] = {
      {"loop forward", 3, true, false, false, {0, 1, 0, 1, 0}},
      {"once", 3, false, false, false, {0, 1, 2, 2, 2}},
      {"loop backward each step", 3, true, true, false, {2, 1, 2, 1, 2}},
      {"loop bouncing backward", 3, true, false, true, {2, 1, 2, 1, 2}},
      {"once backward", 3, false, false, true, {0, 0, 0, 0, 0}},
      {"one stage", 1, true, false, false, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh owner, because the effect is a singleton and its stepping must begin
    // from index -1.
    TXGameObject* owner = Knight(1, 1);
    TXLifeColorEffect* effect = On(*owner, c.stages);
    effect->Loop = c.loop;
    effect->LoopBackward = c.loopBackward;
    effect->BounceBackward = c.bounceBackward;
    // -1 means that no stage has been entered yet; the first frame moves to the starting stage.
    EXPECT_EQ(effect->CurrIndex, -1);
    std::vector<int32_t> seen;
    // Time and Sleep 0: one stage a frame.
    for (size_t frame = 0; frame < c.indices.size(); ++frame) {
      Step(*owner, 0.1);
      seen.push_back(effect->CurrIndex);
    }
    EXPECT_EQ(seen, c.indices);
    delete owner;
  }
}

TEST_F(LifeColorTest, TransitionsAndPausesTakeTheirStagesTimes) {
  TXGameObject* owner = Knight(1, 1);
  TXLifeColorEffect* effect = On(*owner, 2);
  effect->Loop = false;
  // A key without an index addresses stage 0 here, since nothing has been entered yet.
  effect->SetFloatProperty("Time", 1);  // stage 0
  effect->SetFloatProperty("Sleep[0]", 0.5f);
  Step(*owner, 0.25);  // leaves -1 at once: stage 0 was current and next
  ASSERT_EQ(effect->CurrIndex, 0);
  // DeltaTime is the finished fraction of the transition. With Time 1, each 0.25 second frame adds
  // 0.25; the frame that left -1 added nothing to it.
  for (float expected : {0.25f, 0.5f, 0.75f}) {
    Step(*owner, 0.25);
    EXPECT_FLOAT_EQ(effect->DeltaTime, expected);
  }
  Step(*owner, 0.25);  // the transition is done and the pause begins
  EXPECT_FLOAT_EQ(effect->DeltaTime, 1);
  // DeltaSleep is a fraction too: 0.25 / 0.5 = 0.5. The frame that completes the transition also
  // counts in full towards the pause, so stage 0 lasts five frames, 1.25 seconds, rather than 1.5.
  EXPECT_FLOAT_EQ(effect->DeltaSleep, 0.5f);
  EXPECT_EQ(effect->CurrIndex, 0);
  Step(*owner, 0.25);
  // The second half of the pause fills DeltaSleep to 1, which moves the index on and resets both
  // fractions.
  EXPECT_EQ(effect->CurrIndex, 1);
  EXPECT_EQ(effect->DeltaTime, 0);
  EXPECT_EQ(effect->DeltaSleep, 0);

  // The current alpha is not clamped and follows DeltaTime.
  effect->CurrIndex = 0;
  // Alphas of 0 and 1 make the blend equal to DeltaTime itself: 0 + (1 - 0) * 0.25 = 0.25. At 1.5
  // it runs past the second stage's alpha instead of stopping at 1.
  effect->SetFloatProperty("AlphaChannel[0]", 0);
  effect->SetFloatProperty("AlphaChannel[1]", 1);
  effect->DeltaTime = 0.25f;
  EXPECT_FLOAT_EQ(effect->CurrentAlpha(), 0.25f);
  effect->DeltaTime = 1.5f;
  EXPECT_FLOAT_EQ(effect->CurrentAlpha(), 1.5f);
  // Switched off, nothing moves.
  effect->Enable = false;
  // Ten seconds would be far more than enough to finish the transition if the effect were still
  // running.
  Step(*owner, 10);
  EXPECT_FLOAT_EQ(effect->DeltaTime, 1.5f);
}

TEST_F(LifeColorTest, TextureScrollKeepsTheFractionWithItsSign) {
  TXGameObject* owner = Knight(1, 1);
  TXLifeColorEffect* effect = On(*owner);  // no stages: the scroll runs alone
  effect->SetVectorProperty("TexScrollOffset", 0.3f, -0.3f, 0);
  // The offset is added whole on each frame, whatever dt is, while no period is set. The fourth
  // sum, 1.2, keeps 0.2, and -1.2 keeps -0.2: the whole part is cut towards zero, where rounding
  // down would have given 0.8.
  for (float expected : {0.3f, 0.6f, 0.9f, 0.2f}) {
    Step(*owner, 0.01);
    float x, y, z;
    effect->GetVectorProperty("TexScrollCurrent", x, y, z);
    EXPECT_NEAR(x, expected, 1e-5);
    EXPECT_NEAR(y, -expected, 1e-5);
    EXPECT_EQ(z, 0);
  }
  // A period: the delta grows with the frame's time.
  effect->TexScrollTime = 2;
  Step(*owner, 0.5);
  // The delta is the share of the period that has passed: 0.5 / 2 = 0.25.
  EXPECT_FLOAT_EQ(effect->TexScrollDelta, 0.25f);
}

TEST_F(LifeColorTest, StatesRunOnTheOwnerOrOnTheReachedObjectWhileItLives) {
  TXGameObject* owner = Knight(1, 1, "Owner");
  TXGameObject* other = Knight(2, 2, "Other");
  GiveStates(*owner, "LifeColorOwnerState");
  GiveStates(*other, "LifeColorOtherState");
  TXLifeColorEffect* effect = On(*owner, 3);
  effect->Loop = false;
  effect->SetStringProperty("OnChangeReachedState", "Change");
  effect->SetStringProperty("OnStartReachedState", "Start");
  effect->SetStringProperty("OnEndReachedState", "End");
  // The four frames give 2 + 1 + 2 + 0 state runs, hence the five entries expected.
  for (int frame = 0; frame < 4; ++frame) Step(*owner, 0.1);
  // 0: change and start; 1: change; 2: change and end; then nothing.
  EXPECT_EQ(g_lifeColorStates, (std::vector<std::string>{"owner", "owner", "owner", "owner", "owner"}));

  g_lifeColorStates.clear();
  effect->SetIntProperty("OnReachedObject", ScriptHandleOf(other));
  EXPECT_EQ(effect->GetIntProperty("OnReachedObject"), ScriptHandleOf(other));
  // Moving the index back by hand lets the stepping go on after it had stopped at the last stage.
  // The next step reaches 1, which is neither start nor end, so a single change state runs.
  effect->CurrIndex = 0;
  Step(*owner, 0.1);  // 1: change
  EXPECT_EQ(g_lifeColorStates, (std::vector<std::string>{"other"}));

  // A freed reached object reads as none: the owner's states run.
  g_lifeColorStates.clear();
  // The effect does not own the reached object and holds a reference that turns null when the
  // object is freed, so the handle below reads 0.
  delete other;
  EXPECT_EQ(effect->GetIntProperty("OnReachedObject"), 0);
  Step(*owner, 0.1);  // 2: change and end
  EXPECT_EQ(g_lifeColorStates, (std::vector<std::string>{"owner", "owner"}));
  // A handle of no game object sets none.
  effect->SetIntProperty("OnReachedObject", 12345);
  EXPECT_EQ(effect->OnReachedObject.Get(), nullptr);
}

TEST_F(LifeColorTest, EndReactionsRunOnceWhenTheLastStageIsReached) {
  TXGameObject* owner = Knight(1, 1, "Owner");
  TXLifeColorEffect* effect = On(*owner, 3);
  effect->Loop = false;
  effect->SetBoolProperty("OnEndReachedInvisible", true);
  Step(*owner, 0.1);
  Step(*owner, 0.1);
  EXPECT_TRUE(owner->Visible());
  Step(*owner, 0.1);  // 2 reached
  EXPECT_FALSE(owner->Visible());
  // Showing the owner again by hand makes a repeated reaction visible: if the end ran again while
  // the index rests on 2, the owner would be hidden once more.
  owner->SetVisible(true);
  for (int frame = 0; frame < 3; ++frame) Step(*owner, 0.1);
  EXPECT_TRUE(owner->Visible()) << "the end reactions ran again";

  // Disable and FreeEffect: the effect stops and the partition frees it at
  // the end of its next step.
  effect->CurrIndex = 1;
  // Index 1 puts the effect one step before the end again, and hiding is switched off so that the
  // new reactions are tested by themselves.
  effect->OnEndReachedInvisible = false;
  effect->SetBoolProperty("OnEndReachedDisable", true);
  effect->SetBoolProperty("OnEndReachedFreeEffect", true);
  Step(*owner, 0.1);
  // The effect is queued but not yet freed, so it may still be read here. After the Frame below,
  // the pointer must not be used.
  EXPECT_FALSE(effect->Enable);
  EXPECT_EQ(space->ItemDestroyCount(), 1);
  Frame(0.01);
  EXPECT_EQ(owner->GetEffects().Count(), 0);
  EXPECT_EQ(space->ItemDestroyCount(), 0);

  // FreeOwner queues the owner itself.
  TXLifeColorEffect* second = On(*owner, 1);
  second->OnEndReachedFreeOwner = true;
  // With one stage, the first frame enters stage 0, which is also the last, so the end reactions
  // run at once.
  Step(*owner, 0.1);
  EXPECT_GE(space->DestroyList().IndexOf(owner), 0);
  // The checked reference is taken before the partition step because the raw owner pointer dangles
  // afterwards; the reference can still be asked and answers null.
  const TXCheckedRef<TXGameObject> ref(owner);
  Frame(0.01);
  EXPECT_EQ(ref.Get(), nullptr);

  // An effect queued on an owner that is freed first is forgotten.
  TXGameObject* doomed = Knight(3, 3);
  TXLifeColorEffect* third = On(*doomed, 1);
  third->OnEndReachedFreeEffect = true;
  Step(*doomed, 0.1);
  EXPECT_EQ(space->ItemDestroyCount(), 1);
  // Deleting the owner takes its effect along, so the effect's entry must leave the destroy list
  // too. If it stayed, the next partition step would work on freed memory.
  delete doomed;
  EXPECT_EQ(space->ItemDestroyCount(), 0);
  Frame(0.01);
}

TEST_F(LifeColorTest, KeysAddressStagesByIndex) {
  TXGameObject* owner = Knight(1, 1);
  TXLifeColorEffect* effect = On(*owner, 3);
  effect->SetIntProperty("Shininess", 7);
  effect->SetIntProperty("Shininess[2]", 9);
  // A write to a stage that does not exist is ignored and adds none; reading the same key gives 0.
  effect->SetIntProperty("Shininess[5]", 11);  // no such stage
  EXPECT_EQ(effect->GetStage(0)->Look.Shininess, 7);
  EXPECT_EQ(effect->GetIntProperty("Shininess[2]"), 9);
  EXPECT_EQ(effect->GetIntProperty("Shininess[5]"), 0);
  effect->SetColorProperty("Diffuse[1]", 1, 0, 0, 0.5f);
  float r, g, b, a;
  // Keys ignore case, also when they carry an index.
  effect->GetColorProperty("diffuse[1]", r, g, b, a);
  EXPECT_EQ((std::vector<float>{r, g, b, a}), (std::vector<float>{1, 0, 0, 0.5f}));
  effect->SetColorProperty("NextColor", 0, 1, 0, 1);  // CurrIndex -1: the next is stage 0
  EXPECT_EQ(effect->GetStage(0)->Look.Color.y, 1);
  effect->SetVectorProperty("TexScale[2]", 2, 3, 4);
  EXPECT_EQ(effect->GetStage(2)->Look.TexScale.z, 4);
  EXPECT_EQ(effect->GetIntProperty("NextIndex"), 0);
  EXPECT_EQ(effect->GetIntProperty("Count"), 3);

  // Commands through the getters and setters.
  std::string text = "x";
  // Reading the key is what runs the command: it adds a stage and empties the string passed in, so
  // even a getter can change the effect.
  effect->GetStringProperty("Add", text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(effect->Count(), 4);
  effect->GetStringProperty("Delete[0]", text);
  EXPECT_EQ(effect->Count(), 3);
  // The 9 was set on stage 2 and is found on stage 1 once stage 0 is gone, so an indexed key may
  // mean another stage after a deletion.
  EXPECT_EQ(effect->GetStage(1)->Look.Shininess, 9) << "the stages moved down";
  effect->SetIntProperty("Delete", 7);  // outside: nothing
  effect->SetStringProperty("Clear", "");
  EXPECT_EQ(effect->Count(), 0);
  // With no stages there is no next one, and the key gives -1 rather than 0.
  EXPECT_EQ(effect->GetIntProperty("NextIndex"), -1);

  // Options, modes and deferral.
  EXPECT_TRUE(effect->GetBoolProperty("UseDiffuse"));
  effect->SetBoolProperty("usecolor", true);
  // Compares the entire option word, so a changed default or a moved bit shows up here even if
  // each named key still works.
  EXPECT_EQ(effect->Options.Word(), 0x3006);
  effect->SetBoolProperty("UseBackFace", false);
  EXPECT_EQ(effect->Options.Byte(), 1);
  effect->SetIntProperty("BlendingMode", 9);  // no such mode
  EXPECT_EQ(effect->BlendingMode, bmTransparency);
  effect->SetBoolProperty("RenderDeferred", true);
  // Both keys reach the same flag, and setting it also registers the effect in its owner's count
  // of deferred effects.
  EXPECT_TRUE(effect->GetBoolProperty("Deferred"));
  EXPECT_EQ(owner->GetEffects().DeferredCount(), 1);

  // Turning UseOwnerAlpha off gives the owner alpha 1.
  owner->GetEffects().OwnerAlpha = 0.4f;
  // The owner's alpha is shared state on the effect list; giving it up resets the value to 1 so
  // that 0.4 does not linger.
  effect->SetBoolProperty("UseOwnerAlpha", false);
  EXPECT_EQ(owner->GetEffects().OwnerAlpha, 1.0f);
}

// Removal listeners are told last first, once, when the effect leaves.
std::vector<int> g_lifeColorRemovals;
void LifeColorRemoved(void* data, TXLifeColorEffect*) { g_lifeColorRemovals.push_back(*static_cast<int*>(data)); }

TEST_F(LifeColorTest, LeavingRestoresTheOwnerAlphaAndTellsListenersLastFirst) {
  TXGameObject* owner = Knight(1, 1);
  TXLifeColorEffect* effect = On(*owner, 1);
  int one = 1, two = 2, three = 3;
  g_lifeColorRemovals.clear();
  effect->AddRemovalListener(&LifeColorRemoved, &one);
  effect->AddRemovalListener(&LifeColorRemoved, &two);
  effect->AddRemovalListener(&LifeColorRemoved, &three);
  // All three registrations share one function, so the data pointer is what tells them apart; this
  // removes the middle one and leaves 3 and 1 to be told.
  effect->RemoveRemovalListener(&LifeColorRemoved, &two);
  owner->GetEffects().OwnerAlpha = 0.3f;
  effect->SetDeferred(true);
  // Frees the effect, which sets the alpha back to 1 and leaves the deferred count at 0. The
  // listeners read the local integers during this call, so those must still be alive.
  owner->GetEffects().Delete(0);
  EXPECT_EQ(g_lifeColorRemovals, (std::vector<int>{3, 1}));
  EXPECT_EQ(owner->GetEffects().OwnerAlpha, 1.0f);
  EXPECT_EQ(owner->GetEffects().DeferredCount(), 0);
}

TEST_F(LifeColorTest, RecordsOfBothVersionsAndTheReachedObject) {
  TXGameObject* owner = Knight(1, 1, "Owner");
  TXGameObject* other = Knight(2, 2, "Other");
  TXLifeColorEffect* effect = On(*owner, 2);
  effect->SetColorProperty("Emission[1]", 0.1f, 0.2f, 0.3f, 0.4f);
  effect->SetVectorProperty("TexOffset[1]", 0.5f, 0, 0);
  effect->SetFloatProperty("Time[1]", 4);
  effect->SetBoolProperty("UseCullFace", true);
  effect->SetBoolProperty("UseFrontFace", false);
  effect->FaceCulling = fcNoCull;
  effect->SetStringProperty("OnEndReachedState", "End");
  effect->SetIntProperty("OnReachedObject", ScriptHandleOf(other));
  effect->SetUseOwnerAlpha(false);
  effect->SetDeferred(true);
  const std::string record = ItemRecord(*effect);

  auto load = [&](const std::string& bytes, TXGameObject& into) {
    // The copy starts without stages, so those found after loading come from the record.
    TXLifeColorEffect* copy = On(into);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position at the end of the stream, so it must go back to the start before
    // reading.
    stream.SetPosition(0);
    TBinaryReader reader(stream);
    copy->LoadItemData(reader);
    return copy;
  };
  TXLifeColorEffect* copy = load(record, *Knight(3, 3, "Copy"));
  // Saving the copy and comparing bytes covers all that the record holds, including fields not
  // checked one by one below.
  EXPECT_EQ(ItemRecord(*copy), record);
  EXPECT_EQ(copy->OnReachedObject.Get(), other);
  EXPECT_FALSE(copy->UseOwnerAlpha());
  EXPECT_EQ(copy->GetStage(1)->Time, 4);

  // Version 0 has no trailing UseOwnerAlpha: the reader keeps its own.
  TMemoryStream base;
  TBinaryWriter writer(base);
  // The qualified call writes just the base class's part, and its length tells where this class's
  // own part begins in the full record.
  effect->TKRTObjectPrePostEffect::SaveItemData(writer);
  const size_t at = size_t(base.Size()) + 1;  // the version's byte after its tag
  ASSERT_EQ(record[at], 1);
  // UseOwnerAlpha is the last value and takes one byte, so cutting that byte and setting the
  // version to 0 makes an old record from the new one.
  std::string old = record.substr(0, record.size() - 1);
  old[at] = 0;
  TXLifeColorEffect* older = load(old, *Knight(4, 4, "Older"));
  // The saved effect had this switched off, so true can only be the new effect's own default, kept
  // because version 0 does not carry the value.
  EXPECT_TRUE(older->UseOwnerAlpha());
  EXPECT_EQ(older->GetStage(1)->Look.TexOffset.x, 0.5f);

  // A stage count the bytes left cannot hold is refused before anything
  // is made.
  std::string damaged = record;
  // Skips the version byte and two Singles of 11 bytes each, reaching the count's tag at at + 23;
  // the count itself is the byte after it. A new field written before the count would shift this
  // offset.
  const size_t countAt = at + 1 + 2 * 11;  // after the two Singles
  ASSERT_EQ(damaged[countAt + 1], 2);
  // 120 still fits in a signed byte, so the value stays well formed under its tag and just the
  // count is wrong: far more stages than the remaining bytes can hold.
  damaged[countAt + 1] = 120;
  TXGameObject* holder = Knight(5, 5, "Damaged");
  EXPECT_THROW(load(damaged, *holder), EReadError);
}

TEST_F(LifeColorTest, TreeNodesRoundTripAndKeepStagesWithoutALifeColorsNode) {
  TXGameObject* owner = Knight(1, 1, "Owner");
  TXGameObject* other = Knight(2, 2, "Other");
  TXLifeColorEffect* effect = On(*owner, 2);
  effect->SetColorProperty("Diffuse[1]", 0.5f, 0.25f, 0, 1);
  effect->SetIntProperty("Shininess[1]", 12);
  effect->BlendingMode = bmAdditive;
  effect->SetBoolProperty("UseBlendMode", true);
  effect->SetIntProperty("OnReachedObject", ScriptHandleOf(other));
  const std::string text = TreeText(*effect);

  TTreeDoc doc(text);
  TXLifeColorEffect* copy = On(*Knight(3, 3, "Copy"));
  ASSERT_TRUE(copy->LoadFromParserStruct(doc.Root()));
  // Comparing the text written again checks the whole tree form, while the reached object is
  // checked separately to be the same instance.
  EXPECT_EQ(TreeText(*copy), text);
  EXPECT_EQ(copy->OnReachedObject.Get(), other);
  EXPECT_EQ(copy->BlendingMode, bmAdditive);

  // Without "LifeColors" the stages stay; "RenderDeferred" wins over
  // "Deferred".
  TTreeDoc partial(
      "section.begin\n   RenderDeferred = True\n   Deferred = False\n   DeltaTime = 0.5\n   FaceCulling = "
      "FCNOCULL\nsection.end\n");
  // This loads into the copy that already has two stages, so a load that cleared them first would
  // fail the count below. The upper-case enum name shows that its case does not matter.
  ASSERT_TRUE(copy->LoadFromParserStruct(partial.Root()));
  EXPECT_EQ(copy->Count(), 2);
  EXPECT_EQ(copy->GetIntProperty("Shininess[1]"), 12);
  EXPECT_TRUE(copy->Deferred());
  EXPECT_EQ(copy->FaceCulling, fcNoCull);
  EXPECT_FLOAT_EQ(copy->DeltaTime, 0.5f);
  TTreeDoc plain("section.begin\n   Deferred = False\nsection.end\n");
  copy->LoadFromParserStruct(plain.Root());
  // Deferred was true from the previous load, so false shows that the key counts when it stands
  // alone.
  EXPECT_FALSE(copy->Deferred());
}

}  // namespace
}  // namespace engine::test
