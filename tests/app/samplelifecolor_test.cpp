// The sample's life colours: the Elves' oaks of the sample scene turn from
// summer green to autumn gold on screen (drawn into an offscreen viewer
// aimed at one), the Men's standards on the sample map fade in over their
// first two seconds and then leave their effect switched off, and a
// knight's life colour shows in the program's own viewer of the map.
#include <gtest/gtest.h>

#include "../scriptapi/sample_objects.h"
#include "behaviours/objecteffects/fadearound.h"
#include "behaviours/objecteffects/lifecolor.h"
#include "behaviours/objecteffects/secmaterial.h"
#include "project/camera/cameralist.h"
#include "render/materials/materiallibrary.h"
#include "samplegame/samplescene.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/camera.h"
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

// Pixels that hold the first colour in one frame and the second in the
// other.
int TurnedPixels(const TKRTBitmap32& before, const TKRTBitmap32& after, bool (*first)(const uint8_t*),
                 bool (*second)(const uint8_t*)) {
  int turned = 0;
  for (size_t i = 0; i < size_t(before.Width()) * size_t(before.Height()); ++i)
    turned += first(before.Data() + i * 4) && second(after.Data() + i * 4);
  return turned;
}

bool Green(const uint8_t* p) { return p[1] > p[0] + 20 && p[1] > p[2] + 20; }
// Autumn gold: red at least as strong as green, both far above blue.
bool Gold(const uint8_t* p) { return p[0] >= p[1] && p[1] > p[2] + 60; }
bool Red(const uint8_t* p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; }
bool NotRed(const uint8_t* p) { return !Red(p); }

// The sample scene places two oaks beyond its solid, each with the class's
// life colour. Seen from beside the first (the scene's graphs hidden), its
// crown turns colour on screen: the oak is drawn by its actor's render
// pool, through the draw that runs its effects around it.
TEST(SampleSceneLifeColours, TheOaksTurnFromGreenToGoldOnScreen) {
  test::InFolder in(test::kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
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

  // The camera four units off and three up, aimed at the oak. A viewer's
  // frame steps no effect: each frame shows the stage the effect is held
  // on.
  TKRTCamera* camera = sample.Camera();
  const TVector4f at = oaks[0]->AbsolutePosition();
  camera->SetTargetObject(oaks[0]);
  camera->SetPosition({at.x + 4, at.y + 3, at.z + 4, 1});
  TKRTMemoryViewer viewer;
  viewer.SetWidth(320);
  viewer.SetHeight(240);
  viewer.SetCamera(camera);
  viewer.EnsureContext();
  viewer.Render();  // the first frame loads what the later ones draw
  auto hold = [&](int32_t stage) {
    for (TXGameObject* oak : oaks) {
      TXLifeColorEffect* held = SampleLifeColours::LifeColorOf(oak);
      held->CurrIndex = stage;
      held->DeltaTime = 0;
    }
    viewer.Render();
    return viewer.Buffer().CreateSnapshot();
  };
  const auto green = hold(0);
  const auto gold = hold(1);
  EXPECT_GT(TurnedPixels(*green, *gold, Green, Gold), 2000) << "pixels of the crown that turned from green to gold";
  // And back: the same crown green again.
  const auto again = hold(0);
  EXPECT_GT(TurnedPixels(*gold, *again, Gold, Green), 2000);
}

// The solid carries a fade-around effect: passing the Men's flags planted
// along its way round the tower it fades the nearest through life colours
// under its own key (flags only: not the standards beside its path), and
// they come back when it has gone.
TEST(SampleSceneLifeColours, TheSolidFadesTheFlagsItPasses) {
  test::InFolder in(test::kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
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

// On the sample map, in the program's own viewer: a knight given a life
// colour that turns it red (as a hit would) shows it. Units are drawn by
// their actors' render pools, through the draw that runs their effects.
class DrawnSampleLifeColours : public SampleLifeColours {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
};

TEST_F(DrawnSampleLifeColours, AKnightsLifeColourShowsOnTheMap) {
  TXGameObject* knight = Find(aldric, "Knight");
  ASSERT_NE(knight, nullptr);
  auto* hit = dynamic_cast<TXLifeColorEffect*>(CreateEffectByName(*knight, "TXLifeColorEffect"));
  ASSERT_NE(hit, nullptr);
  hit->Loop = false;
  hit->AddStage();  // the knight's own grey
  TXLifeColor* red = hit->AddStage();
  red->Look.Diffuse = {1, 0, 0, 1};
  red->Look.Color = {1, 0, 0, 1};
  // The project's camera looks down at the knight from four units off.
  auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
  ASSERT_NE(list, nullptr);
  list->Camera()->EnableProgress = false;
  project->Viewer().SetWidth(320);
  project->Viewer().SetHeight(240);
  const TVec3f p = knight->AbsolutePosition().xyz();
  list->Position().SetPoint(p.x, p.y, p.z);
  list->Camera()->Position().SetAsAffine({0, 3, 3});
  auto hold = [&](int32_t stage) {
    hit->CurrIndex = stage;
    hit->DeltaTime = 0;
    project->Viewer().Render();
    return project->Viewer().Buffer()->CreateSnapshot();
  };
  hold(0);  // the first frame loads what the later ones draw
  const auto plain = hold(0);
  const auto struck = hold(1);
  EXPECT_GT(TurnedPixels(*plain, *struck, NotRed, Red), 200) << "pixels of the knight that turned red";
}

}  // namespace
