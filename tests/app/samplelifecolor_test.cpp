// The sample's life colours: the Elves' oaks of the sample scene turn from
// summer green to autumn gold on screen (drawn into an offscreen viewer),
// and the Men's standards on the sample map fade in over their first two
// seconds and then leave their effect switched off.
#include <gtest/gtest.h>

#include "../scriptapi/sample_objects.h"
#include "behaviours/objecteffects/fadearound.h"
#include "behaviours/objecteffects/lifecolor.h"
#include "behaviours/objecteffects/secmaterial.h"
#include "render/materials/materiallibrary.h"
#include "samplegame/samplescene.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

class SampleLifeColours : public test::SampleObjects {
 public:
  static TXLifeColorEffect* LifeColorOf(TXGameObject* object) {
    if (!object || !object->HasEffects()) return nullptr;
    TKRTObjectEffects& effects = object->GetEffects();
    for (int i = 0; i < effects.Count(); ++i)
      if (auto* effect = dynamic_cast<TXLifeColorEffect*>(effects.GetEffect(i))) return effect;
    return nullptr;
  }
};

// The sample scene places two oaks beyond its solid, each with the class's
// life colour, and their crowns turn colour on screen.
TEST(SampleSceneLifeColours, TheOaksTurnFromGreenToGoldOnScreen) {
  test::InFolder in(test::kSamples);
  app::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(app::kSampleSceneFile, error)) << error;
  std::vector<TXGameObject*> oaks;
  for (int i = 0; i < sample.Space()->GetChildCount(); ++i)
    if (auto* object = dynamic_cast<TXGameObject*>(sample.Space()->GetChild(i));
        object && object->GetBaseName() == "Oak")
      oaks.push_back(object);
  ASSERT_EQ(oaks.size(), 2u);
  EXPECT_EQ(sample.GameObjects().size(), 3u) << "the oaks are not among the standards";
  TXLifeColorEffect* effect = SampleLifeColours::LifeColorOf(oaks[0]);
  ASSERT_NE(effect, nullptr) << "the class's PFX slot gives the oak its life colour";
  ASSERT_EQ(effect->Count(), 3);
  EXPECT_TRUE(effect->Loop);
  EXPECT_EQ(effect->GetStage(0)->Time, 4);

  // Drawn by the scene's camera, held on the first stage, then on the
  // second: pixels of the crowns turn from green to gold.
  // The timing graphs are shown, as the scene showed them from the start
  // when this was written: with the graphs hidden the crowns draw in their
  // own material in both frames (a state the graphs' drawing leaves behind
  // is what the look takes effect under).
  ASSERT_TRUE(sample.ToggleTimingGraphs());
  TKRTMemoryViewer viewer;
  viewer.SetWidth(320);
  viewer.SetHeight(240);
  viewer.SetCamera(sample.Camera());
  viewer.EnsureContext();
  viewer.Render();  // the first frame loads what the later ones draw
  for (TXGameObject* oak : oaks) {
    TXLifeColorEffect* held = SampleLifeColours::LifeColorOf(oak);
    held->Enable = false;
    held->CurrIndex = 0;
    held->DeltaTime = 0;
  }
  viewer.Render();
  const auto green = viewer.Buffer().CreateSnapshot();
  for (TXGameObject* oak : oaks) SampleLifeColours::LifeColorOf(oak)->CurrIndex = 1;
  viewer.Render();
  const auto gold = viewer.Buffer().CreateSnapshot();
  int turned = 0;
  for (size_t i = 0; i < size_t(green->Width()) * size_t(green->Height()); ++i) {
    const uint8_t* a = green->Data() + i * 4;
    const uint8_t* b = gold->Data() + i * 4;
    turned += a[1] > a[0] + 20 && b[0] > b[1] + 20;
  }
  EXPECT_GT(turned, 100) << "pixels of the crowns that turned from green to gold";
}

// The solid carries a fade-around effect: passing the Men's flags planted
// along its way round the tower it fades the nearest through life colours
// under its own key (flags only: not the standards beside its path), and
// they come back when it has gone.
TEST(SampleSceneLifeColours, TheSolidFadesTheFlagsItPasses) {
  test::InFolder in(test::kSamples);
  app::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(app::kSampleSceneFile, error)) << error;
  TKRTBaseSceneObject* solid = sample.Solid();
  ASSERT_TRUE(solid->HasEffects());
  auto* fade = dynamic_cast<TXAlphaFadeAroundEffect*>(solid->GetEffects().GetEffect(0));
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->KeyEff, "SolidPassing");
  std::vector<TXGameObject*> flags;
  for (int i = 0; i < sample.Space()->GetChildCount(); ++i)
    if (auto* object = dynamic_cast<TXGameObject*>(sample.Space()->GetChild(i));
        object && object->GetBaseName() == "Flag")
      flags.push_back(object);
  ASSERT_EQ(flags.size(), 3u);
  const TVector4f start = solid->Position().AsVector();
  fade->Update();
  EXPECT_EQ(fade->FadedCount(), 0) << "nothing stands near the solid's start";

  // Beside the second flag, on the side away from the others: it alone
  // fades, the nearer the more.
  const TVector4f at = flags[1]->AbsolutePosition();
  for (const float offset : {1.5f, 0.5f}) {
    solid->SetPosition({at.x - offset, start.y, at.z, 1});
    fade->Update();
    ASSERT_EQ(fade->FadedCount(), 1);
    EXPECT_EQ(fade->FadedObject(0), flags[1]);
    TXLifeColorEffect* life = fade->EffectOf(flags[1]);
    ASSERT_NE(life, nullptr);
    ASSERT_EQ(life->Count(), 2);
    EXPECT_NEAR(life->GetStage(1)->Look.Alpha, offset < 1 ? fade->MinAlpha : 0.2f + 0.8f * 0.7f / 1.7f, 1e-4);
  }

  // Back at the start the flag is released and fades back to full.
  solid->SetPosition(start);
  fade->Update();
  EXPECT_EQ(fade->FadedCount(), 0);
  TXLifeColorEffect* life = fade->EffectOf(flags[1]);
  ASSERT_NE(life, nullptr);
  EXPECT_TRUE(life->OnEndReachedFreeEffect);
  EXPECT_FLOAT_EQ(life->GetStage(life->Count() - 1)->Look.Alpha, 1.0f);
}

TEST_F(SampleLifeColours, TheStandardsFadeInOverTwoSecondsAndStop) {
  TXGameObject* standard = Find(aldric, "Standard");
  ASSERT_NE(standard, nullptr);
  TXLifeColorEffect* effect = LifeColorOf(standard);
  ASSERT_NE(effect, nullptr);
  // Every object of the map steps each frame, as the sample program has it.
  project->SpacePartition()->ProgressMode = TXSpacePartitionProgressMode::sppmFullList;
  EXPECT_TRUE(effect->Options.Has(TXOverrideOption::UseAlphaChannel));
  EXPECT_FALSE(effect->Options.Has(TXOverrideOption::UseDiffuse));
  EXPECT_FLOAT_EQ(effect->CurrentAlpha(), 0) << "invisible at load";
  // Frames of 0.1 s: the alpha rises while the transition runs (two game
  // seconds), then the effect stops on the last stage.
  Frame(0.1);
  ASSERT_EQ(effect->CurrIndex, 0);
  float last = effect->CurrentAlpha();
  int frames = 0;
  while (effect->CurrIndex == 0 && frames < 200) {
    Frame(0.1);
    ++frames;
    if (effect->CurrIndex == 0) {
      EXPECT_GT(effect->CurrentAlpha(), last);
      last = effect->CurrentAlpha();
    }
  }
  EXPECT_EQ(effect->CurrIndex, 1);
  EXPECT_GT(frames, 2);
  EXPECT_FALSE(effect->Enable) << "switched off at the end";
}

// The keep's four towers on the sample map carry their class's second
// material: the library's "Moss", drawn in a second pass over the stone.
TEST_F(SampleLifeColours, TheKeepsTowersCarryMossOverTheirStone) {
  TXPlayer* castle = project->Players().FindPlayerByName("castle");
  ASSERT_NE(castle, nullptr);
  int towers = 0;
  for (int32_t i = 0; i < castle->GetGameObjectCount(); ++i) {
    TXGameObject* tower = castle->GetGameObjectAt(i);
    if (tower->GetBaseName() != "KeepTower") continue;
    ++towers;
    ASSERT_TRUE(tower->HasEffects());
    TXSecMaterialEffect* moss = nullptr;
    for (int e = 0; e < tower->GetEffects().Count() && !moss; ++e)
      moss = dynamic_cast<TXSecMaterialEffect*>(tower->GetEffects().GetEffect(e));
    ASSERT_NE(moss, nullptr);
    EXPECT_FALSE(moss->Multitexture);
    ASSERT_NE(moss->LibMaterial(), nullptr) << "resolved in the tower's library";
    EXPECT_EQ(moss->LibMaterial()->Name(), "Moss");
  }
  EXPECT_EQ(towers, 4);
}

}  // namespace
