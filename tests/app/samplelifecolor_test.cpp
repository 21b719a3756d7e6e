// The sample's life colours: the Elves' oaks of the sample scene carry the
// class's green-to-gold stages, and the Men's standards on the sample map
// fade in over their first two seconds and then leave their effect
// switched off.
#include <gtest/gtest.h>

#include "../scriptapi/sample_objects.h"
#include "app/samplescene.h"
#include "behaviours/objecteffects/lifecolor.h"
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

// The sample scene places two oaks beside its standards, each with the
// class's life colour.
TEST(SampleSceneLifeColours, TheOaksCarryTheClasssLifeColour) {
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

}  // namespace
