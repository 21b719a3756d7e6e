// Effects that scripts put on game objects by manager name and key, from
// real script text over an effect collection of the test's own (a Perlin,
// a second Perlin, a lightning, a fire and an untyped manager): effects
// made by any setter and changed only by their own family's rows, the
// mode names, scaling, the existence test, clearing and deleting, and a
// bolt whose point state clears its own object's effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../api_fixture.h"
#include "behaviours/behaviourclasses.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "effects/collection/pfxcollection.h"
#include "effects/effectclasses.h"
#include "effects/fire/fire.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/source.h"
#include "objects/gameobject.h"

namespace engine {
namespace {

// Runs real script text against one game object and compares what the calls answer with the
// effects then found on that object. SetUp turns the collection on with five named managers, and
// each test sends statements through Run, Lines, Line or Int. The object's script handle, kept as
// text in go, is spliced into those statements, so script and test work on the same object.
// Afterwards Source, Bolt and FindFXOn look an effect up by class and key, and Count shows whether
// a call made or removed more than it should.
class EffectScripts : public test::ScriptApiTest {
 protected:
  void SetUp() override {
    test::ScriptApiTest::SetUp();
    RegisterBehaviourTableClasses();
    RegisterObjectEffectClasses();
    RegisterEffectClasses();
    // Smoke and Steam share the Perlin type on purpose: with two managers in one family, a test
    // can tell a lookup by family from a lookup by manager. Blank has a name but no type, so it is
    // found and still yields no effect.
    for (auto [name, type] : {std::pair{"Smoke", TXPFXType::pfxPerlin}, std::pair{"Steam", TXPFXType::pfxPerlin},
                              std::pair{"Bolt", TXPFXType::pfxThor}, std::pair{"Flame", TXPFXType::pfxFire},
                              std::pair{"Blank", TXPFXType::pfxNone}}) {
      TXPFXItem* item = collection.Add();
      item->SetName(name);
      item->SetPFXType(type);
    }
    collection.SetEnabled(true);
  }
  // Runs the text and gives its one line.
  std::string Line(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    // Any other number of lines gives a marker such as "<0 lines>" instead of a failure here, so a
    // string comparison then shows how many lines came out.
    return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " lines>";
  }
  int32_t Int(const std::string& expression) {
    // The marker from Line is no number, so std::stoi throws on it and the test fails instead of
    // going on with a made-up value.
    return std::stoi(Line("ConsoleWriteln(IntToStr(" + expression + "));"));
  }
  // HasEffects is asked first, so an object without effects counts 0 and GetEffects is not called
  // on it.
  int Count() { return object.HasEffects() ? object.GetEffects().Count() : 0; }
  // The class is part of the lookup: a source and a bolt may carry the same key, and each helper
  // returns only its own kind, or null.
  TKRTSourcePFXEffect* Source(std::string_view key) { return FindFXOn<TKRTSourcePFXEffect>(object, key); }
  TKRTBThorFX* Bolt(std::string_view key) { return FindFXOn<TKRTBThorFX>(object, key); }
  TXPFXManager* Manager(const char* name) { return collection.FindByName(name)->Manager(); }
  // Gives the object a running machine with that state.
  void AddState(const std::string& name, const std::string& code) {
    // Properties are made only when the object has none, so a second state joins the machine that
    // holds the first.
    if (!object.Properties()) object.SetOwnProperties(std::make_unique<TXProperties>());
    TXStateMachineProperty* sm = object.Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    // The My calls in a state act on the machine's owner, so the owner has to be set before a
    // state is executed.
    sm->GetStateMachine()->OwnerObject = &object;
    sm->GetStateMachine()->AddScriptState(name, code);
  }

  // Declared before the object because members are destroyed in reverse order: the object and its
  // effects go first, while the managers they are linked to still exist.
  TXPFXCollection collection;  // the current collection while it lives
  TXGameObject object;
  // Must stay below object, since its initializer reads the object's handle.
  std::string go = std::to_string(object.ScriptId.Handle());
};

// ---------------------------------------------------------------------------
// The pattern

TEST_F(EffectScripts, ASetterMakesTheEffectOfItsManagersFamilyAndChangesOnlyItsOwn) {
  // On a Perlin manager: made, then set.
  Run("GameObjectPFXEnabledByHandle(" + go + ", 'Smoke', 'chimney', False);");
  ASSERT_NE(Source("chimney"), nullptr);
  EXPECT_FALSE(Source("chimney")->Enabled);
  EXPECT_EQ(Source("chimney")->Manager(), Manager("Smoke"));

  // On a fire manager: the fire effect is made and nothing else happens.
  Run("GameObjectPFXVelocityDispersionByHandle(" + go + ", 'Flame', 'torch', 5);");
  auto* fire = FindFXOn<TKRTBFireFX>(object, "torch");
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->Manager(), Manager("Flame"));
  // The source under 'chimney' and the fire under 'torch': a velocity dispersion sent to a fire
  // manager did not add a particle source beside the fire.
  EXPECT_EQ(Count(), 2);

  // A lightning setter reached through a Perlin manager answers that
  // effect's handle and leaves it be; through its own manager it sets.
  const int32_t smoke = Int("GameObjectGetOrCreateEffectFXManagerByHandle(" + go + ", 'Smoke', 'chimney')");
  EXPECT_EQ(smoke, Source("chimney")->ScriptId.Handle());
  // Manager name and key are written in another case than at creation and still reach the same
  // source. The answer is that source's handle, so a caller can't take a nonzero result as proof
  // that the setting was applied.
  EXPECT_EQ(Int("GameObjectThorFXGlowSizeByHandle(" + go + ", 'smoke', 'CHIMNEY', 3)"), smoke);
  const int32_t bolt = Int("GameObjectThorFXGlowSizeByHandle(" + go + ", 'Bolt', 'arc', 3)");
  ASSERT_NE(Bolt("arc"), nullptr);
  EXPECT_EQ(bolt, Bolt("arc")->ScriptId.Handle());
  EXPECT_EQ(Bolt("arc")->GlowSize, 3);
  EXPECT_EQ(Count(), 3);

  // Nothing for an unknown manager, an untyped one, or while the
  // collection is off.
  EXPECT_EQ(Int("GameObjectThorFXVibrate(" + go + ", 'Nowhere', 'arc', 1)"), 0);
  EXPECT_EQ(Int("GameObjectGetOrCreateEffectFXManagerByHandle(" + go + ", 'Blank', 'x')"), 0);
  collection.SetEnabled(false);
  Run("GameObjectPFXCreateByHandle(" + go + ", 'Smoke', 'other');");
  // With the collection off, even the bolt that already exists is not reached: the answer is 0 and
  // Vibrate keeps its 0. The count of 3 below also shows that 'other' was not made.
  EXPECT_EQ(Int("GameObjectThorFXVibrate(" + go + ", 'Bolt', 'arc', 1)"), 0);
  EXPECT_EQ(Bolt("arc")->Vibrate, 0);
  EXPECT_EQ(Count(), 3);
}

TEST_F(EffectScripts, OneKeyNamesOneEffectPerFamilyWhichKeepsItsFirstManager) {
  Run("GameObjectPFXCreateByHandle(" + go + ", 'Smoke', 'k'); GameObjectPFXCreateByHandle(" + go +
      ", 'Bolt', 'k'); GameObjectPFXSleepTimeByHandle(" + go + ", 'Steam', 'k', 2);");
  EXPECT_EQ(Count(), 2) << "the two Perlin managers share the source";
  ASSERT_NE(Source("k"), nullptr);
  // Steam's call found the source by family and key, so its sleep time of 2 landed on Smoke's
  // source without moving it to Steam.
  EXPECT_EQ(Source("k")->Manager(), Manager("Smoke"));
  EXPECT_EQ(Source("k")->SleepTime, 2);
  ASSERT_NE(Bolt("k"), nullptr);
  EXPECT_EQ(Bolt("k")->Manager(), Manager("Bolt"));
}

// The My forms act on the owner of the running state, and on nothing
// outside one.
TEST_F(EffectScripts, TheMyFormsActOnTheStatesOwner) {
  AddState("Light", "MyGameObjectPFXCreate('Smoke', 'a'); MyGameObjectPFXExpNumbParticles('Smoke', 'a', 12);");
  Run("MyGameObjectPFXCreate('Smoke', 'outside');");
  // Also shows that adding the state did not run it; the effect appears only after
  // ExecuteStateNow.
  EXPECT_EQ(Count(), 0);
  object.ExecuteStateNow("Light");
  ASSERT_NE(Source("a"), nullptr);
  EXPECT_EQ(Source("a")->ExpNumbParticles, 12);
}

// ---------------------------------------------------------------------------
// Values

TEST_F(EffectScripts, ModeNamesAreMatchedWholeInAnyCase) {
  const std::string on = "(" + go + ", 'Smoke', 's', ";
  struct Case {
    std::string statement;
    TKRTSourcePFXVelocityMode velocity;
    TKRTSourcePFXDispersionMode dispersion;
    TKRTSourcePFXProgressMode progress;
  };
  using V = TKRTSourcePFXVelocityMode;
  using D = TKRTSourcePFXDispersionMode;
  using P = TKRTSourcePFXProgressMode;
  // The rows run in order on one source, and modes carry over from row to row, so their order
  // matters. Row one sets svmRelative; only because of that does 'relative' in row two, which
  // lacks the prefix, prove that an unknown name falls back to svmAbsolute instead of keeping the
  // old mode. Row three likewise sets the values that row four must see reset.
  const Case cases[] = {
      {"GameObjectPFXVelocityModeByHandle" + on + "'SVMRELATIVE');", V::svmRelative, D::sdmFast, P::spmBurst},
      {"GameObjectPFXVelocityModeByHandle" + on + "'relative');", V::svmAbsolute, D::sdmFast, P::spmBurst},
      {"GameObjectPFXDispersionModeByHandle" + on + "'sdmisotropic'); GameObjectPFXProgressModeByHandle" + on +
           "'spmIsoExp');",
       V::svmAbsolute, D::sdmIsotropic, P::spmIsoExp},
      {"GameObjectPFXDispersionModeByHandle" + on + "'isotropic'); GameObjectPFXProgressModeByHandle" + on + "'');",
       V::svmAbsolute, D::sdmFast, P::spmBurst},
  };
  for (const Case& c : cases) {
    Run(c.statement);
    ASSERT_NE(Source("s"), nullptr);
    EXPECT_EQ(Source("s")->VelocityMode, c.velocity) << c.statement;
    EXPECT_EQ(Source("s")->DispersionMode, c.dispersion) << c.statement;
    EXPECT_EQ(Source("s")->ProgressMode, c.progress) << c.statement;
  }

  // A blending-mode name that names none keeps the mode and still answers
  // the bolt.
  const std::string bolt = "(" + go + ", 'Bolt', 'b', ";
  const int32_t handle = Int("GameObjectThorFXCoreBlendingMode" + bolt + "'BMMODULATE')");
  ASSERT_NE(Bolt("b"), nullptr);
  EXPECT_EQ(Bolt("b")->CoreBlendingMode, bmModulate);
  EXPECT_EQ(Int("GameObjectThorFXCoreBlendingMode" + bolt + "'Modulate')"), handle);
  EXPECT_EQ(Int("GameObjectThorFXGlowBlendingMode" + bolt + "'bmNothing')"), handle);
  EXPECT_EQ(Bolt("b")->CoreBlendingMode, bmModulate);
  // No call gave the glow a valid name, so this is the mode the bolt started with.
  EXPECT_EQ(Bolt("b")->GlowBlendingMode, bmAdditive);
}

TEST_F(EffectScripts, TheSourceAndBoltSettingsLandInTheirFields) {
  const std::string s = "(" + go + ", 'Smoke', 's', ", b = "(" + go + ", 'Bolt', 'b', ";
  Run("GameObjectPFXInitialVelocityByHandle" + s + "1, 2, 3); GameObjectPFXInitialPositionByHandle" + s +
      "4, 5, 6); GameObjectPFXPositionDispersionRangeByHandle" + s + "7, 8, 9);" +
      "GameObjectPFXPositionDispersionByHandle" + s + "0.5); GameObjectPFXRotationDispersionByHandle" + s +
      "90); GameObjectPFXSetLifeTimeByHandle" + s + "4); GameObjectPFXMinExpInitSpeedByHandle" + s +
      "1.5); GameObjectPFXMaxExpInitSpeedByHandle" + s + "2.5); GameObjectPFXEffectScaleByHandle" + s +
      "3); GameObjectPFXDisabledIfOwnerInvisibleByHandle" + s + "True);" + "GameObjectThorFXTargetByHandle" + b +
      "1, 2, 3); GameObjectThorFXInnerColor" + b + "0.1, 0.2, 0.3, 0.4); GameObjectThorFXOuterColor" + b +
      "1, 0, 0, 1); GameObjectThorFXCoreColor" + b + "0, 1, 0, 1); GameObjectThorFXCore" + b +
      "False); GameObjectThorFXGlow" + b + "False); GameObjectThorFXWildness" + b + "0.25); GameObjectThorFXZWrite" +
      b + "True); GameObjectThorFXZTest" + b + "False); GameObjectThorFXOnCalcPointState" + b +
      "'Point'); GameObjectThorFXVibrate" + b + "2);");
  const TKRTSourcePFXEffect* source = Source("s");
  ASSERT_NE(source, nullptr);
  // Each component has its own number in the script, so a swapped axis or a value stored in the
  // wrong field shows up as a mismatch in the list.
  EXPECT_EQ((std::vector<float>{source->InitialVelocity.x, source->InitialVelocity.y, source->InitialVelocity.z,
                                source->InitialPosition.x, source->InitialPosition.z, source->PositionDispersionRange.y,
                                source->PositionDispersion, source->RotationDispersion, source->LifeTime,
                                source->MinExpInitSpeed, source->MaxExpInitSpeed, source->EffectScale}),
            (std::vector<float>{1, 2, 3, 4, 6, 8, 0.5f, 90, 4, 1.5f, 2.5f, 3}));
  EXPECT_TRUE(source->DisabledIfOwnerInvisible);
  const TKRTBThorFX* bolt = Bolt("b");
  ASSERT_NE(bolt, nullptr);
  // The script passes three numbers for the target; the fourth component is expected to be 0.
  EXPECT_EQ(
      (std::vector<float>{bolt->Target.x, bolt->Target.y, bolt->Target.z, bolt->Target.w, bolt->InnerColor.x,
                          bolt->InnerColor.w, bolt->OuterColor.x, bolt->CoreColor.y, bolt->Wildness, bolt->Vibrate}),
      (std::vector<float>{1, 2, 3, 0, 0.1f, 0.4f, 1, 1, 0.25f, 2}));
  EXPECT_EQ((std::vector<bool>{bolt->Core, bolt->Glow, bolt->ZWrite, bolt->ZTest}),
            (std::vector<bool>{false, false, true, false}));
  // The setter stores just the name: this object has no state called 'Point', and the call still
  // succeeds.
  EXPECT_EQ(bolt->OnCalcPointState, "Point");
}

TEST_F(EffectScripts, ANegativeIntervalStoresZeroAndCutsTheWaitForTheNextParticle) {
  Run("GameObjectPFXParticleIntervalByHandle(" + go + ", 'Smoke', 's', 1);");
  TKRTSourcePFXEffect* source = Source("s");
  ASSERT_NE(source, nullptr);
  source->ProgressFrame({0.75, 0.75});
  // The next step needs a wait longer than 0.5, otherwise the shorter interval would have nothing
  // to cut.
  ASSERT_GT(source->PendingTime(), 0.5);
  Run("GameObjectPFXParticleIntervalByHandle(" + go + ", 'Smoke', 's', 0.5);");
  EXPECT_EQ(source->ParticleInterval(), 0.5f);
  // The wait is cut down to the new interval, from above 0.5 to exactly 0.5; with the interval at
  // 0 below, it drops to 0.
  EXPECT_EQ(source->PendingTime(), 0.5);
  Run("GameObjectPFXParticleIntervalByHandle(" + go + ", 'Smoke', 's', -1);");
  EXPECT_EQ(source->ParticleInterval(), 0.0f);
  EXPECT_EQ(source->PendingTime(), 0.0);
}

TEST_F(EffectScripts, ScalingTwiceScalesTwice) {
  const std::string s = "(" + go + ", 'Smoke', 's', ";
  Run("GameObjectPFXInitialVelocityByHandle" + s + "1, 2, 3); GameObjectPFXInitialPositionByHandle" + s +
      "1, 1, 1); GameObjectPFXPositionDispersionRangeByHandle" + s + "2, 2, 2);" +
      "GameObjectPFXVelocityDispersionByHandle" + s + "0.5);" + "GameObjectPFXScaleByHandle" + s +
      "2, 3, 4); GameObjectPFXScaleByHandle" + s + "2, 3, 4);");
  const TKRTSourcePFXEffect* source = Source("s");
  ASSERT_NE(source, nullptr);
  // Factors 2, 3 and 4 apply per axis and multiply the stored values, so two calls give 4, 9 and
  // 16. Velocity 1, 2, 3 becomes 4, 18, 48, position 1, 1, 1 becomes 4, 9, 16, and the range of 2
  // becomes 8 on x and 32 on z.
  EXPECT_EQ((std::vector<float>{source->InitialVelocity.x, source->InitialVelocity.y, source->InitialVelocity.z,
                                source->InitialPosition.x, source->InitialPosition.y, source->InitialPosition.z,
                                source->PositionDispersionRange.x, source->PositionDispersionRange.z}),
            (std::vector<float>{4, 18, 48, 4, 9, 16, 8, 32}));
  EXPECT_EQ(source->VelocityDispersion, 4.5f) << "0.5 times the mean factor 3, twice";
}

// ---------------------------------------------------------------------------
// Existence and removal

TEST_F(EffectScripts, TheExistenceTestNeverMakesAnEffectAndIgnoresTheSwitch) {
  // Leaves two parentheses open, BoolToStr and the call, so each use below has to close both after
  // the key.
  const std::string is = "BoolToStr(GameObjectPFXIsCreatedHandle(" + go + ", ";
  EXPECT_EQ(Line("ConsoleWriteln(" + is + "'Smoke', 's')) + " + is + "'Smoke', '')));"), "FalseFalse");
  EXPECT_EQ(Count(), 0);
  Run("GameObjectPFXCreateByHandle(" + go + ", 'Smoke', 's'); GameObjectPFXCreateByHandle(" + go + ", 'Bolt', 'b');");
  collection.SetEnabled(false);
  // 'steam' with 'S' is True because the test goes by family and ignores case: Smoke's source
  // answers for Steam. 'Bolt' with 's' is False since the bolt is keyed 'b', and 'Nowhere' is
  // False although an effect with key 'b' exists.
  EXPECT_EQ(Line("ConsoleWriteln(" + is + "'steam', 'S')) + " + is + "'Smoke', '')) + " + is + "'Bolt', 's')) + " + is +
                 "'Flame', '')) + " + is + "'Blank', '')) + " + is + "'Nowhere', 'b')));"),
            "TrueTrueFalseFalseFalseFalse");
}

TEST_F(EffectScripts, EffectsAreFoundByKeyOfAnyClassClearedAllAndDeletedOne) {
  // Four effects are made: the life colour effect, sources 's' and 't', and a bolt also keyed 's'.
  // Key 'S' first finds the source; deleting through Steam removes it by family, 'missing' removes
  // nothing, and three remain. The same key then finds the bolt, and the deleted source's handle
  // gives 0. The clear takes the rest.
  const std::vector<std::string> lines = Lines(
      "var life, s, b: Integer;"
      "life := BaseObjectEffectCreate(" +
      go +
      ", 'TXLifeColorEffect', True, False);"
      "GameObjectPFXCreateByHandle(" +
      go + ", 'Smoke', 's'); GameObjectPFXCreateByHandle(" + go + ", 'Smoke', 't');" +
      "s := GameObjectGetOrCreateEffectFXManagerByHandle(" + go + ", 'Smoke', 's');" +
      "b := GameObjectGetOrCreateEffectFXManagerByHandle(" + go + ", 'Bolt', 's');" +
      "ConsoleWriteln(BoolToStr(GameObjectEffectBehaviourByHandle(" + go +
      ", 'lifecoloreffect') = life) + BoolToStr(GameObjectEffectBehaviourByHandle(" + go +
      ", 'S') = s) + IntToStr(GameObjectEffectBehaviourByHandle(" + go + ", 'none')));" +
      "GameObjectPFXDeleteByHandle(" + go + ", 'Steam', 'S'); GameObjectPFXDeleteByHandle(" + go +
      ", 'Smoke', 'missing');"
      "ConsoleWriteln(IntToStr(GetBaseObjectEffectCount(" +
      go + ")) + BoolToStr(GameObjectEffectBehaviourByHandle(" + go +
      ", 's') = b) + IntToStr(GetBehaviourBaseObject(s)));" + "GameObjectPFXClearByHandle(" + go + ");" +
      "ConsoleWriteln(IntToStr(GetBaseObjectEffectCount(" + go +
      ")) + IntToStr(GetBehaviourBaseObject(life)) + IntToStr(GetBehaviourBaseObject(b)));");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "TrueTrue0");
  EXPECT_EQ(lines[1], "3True0") << "only the keyed source of the Perlin family went";
  EXPECT_EQ(lines[2], "000") << "the render effect went too, and no handle resolves";
  EXPECT_EQ(Count(), 0);
}

// A bolt's point state that clears its own object's effects: the bolt is
// taken off the object at once and freed once the run is over, so the bolt
// being generated stays whole.
TEST_F(EffectScripts, ABoltWhosePointStateClearsItsObjectOutlivesTheRun) {
  // The delete names a bolt that the clear has already taken off, and the state goes on to write a
  // register after both, so the run continues past the removal.
  AddState("Point",
           "MyGameObjectPFXClear(); MyGameObjectPFXDelete('Bolt', 'b');"
           "FloatRegister1 := IntRegister1;");
  const int32_t handle = Int("GameObjectThorFXOnCalcPointState(" + go + ", 'Bolt', 'b', 'Point')");
  // The raw pointer is kept because neither key nor handle finds the bolt after the clear. It may
  // be used only until ReleaseHeld.
  TKRTBThorFX* bolt = Bolt("b");
  ASSERT_NE(bolt, nullptr);
  auto* manager = static_cast<TKRTThorFXManager*>(Manager("Bolt"));
  manager->SetMaxPoints(8);
  manager->GenerateBolt(*bolt);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(CheckScriptHandle<TKRTBThorFX>(handle), nullptr) << "its handle is withdrawn at once";
  // Held once, although both the clear and the delete named it.
  EXPECT_EQ(Host().HeldCount(), 1u);
  // This read has to come before ReleaseHeld, which frees the bolt.
  EXPECT_EQ(bolt->Manager(), nullptr);
  Host().ReleaseHeld();
  EXPECT_EQ(Host().HeldCount(), 0u);
}

}  // namespace
}  // namespace engine
