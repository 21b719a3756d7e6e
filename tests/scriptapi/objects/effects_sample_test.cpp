// Effects scripts put on the sample's game objects, on the project's own
// effect collection and templates: the farm's chimney smoke lit by its
// compiled Init state emits particles frame by frame until a script
// deletes it, and the first standard's flutter keeps a bolt aimed at the
// third standard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sample_objects.h"
#include "effects/collection/pfxcollection.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/particles.h"
#include "effects/particles/source.h"
#include "project/resource.h"

namespace engine {
namespace {

class SampleEffects : public test::SampleObjects {
 protected:
  TXPFXCollection& Collection() { return dynamic_cast<TXPFXCollection&>(project->Resource().PFXCollection()); }
  // What a compiled state of the farm writes.
  std::string FarmSays(const std::string& code) {
    AddState(farm, "Ask", "ConsoleWriteln(" + code + ");");
    ScriptConsoleText().clear();
    farm->ExecuteStateNow("Ask");
    const std::string text = ScriptConsoleText();
    return text.substr(0, text.find("\r\n"));
  }
  // The player's standards in list order.
  std::vector<TXGameObject*> Standards() {
    std::vector<TXGameObject*> found;
    for (int32_t i = 0; i < aldric->GetGameObjectCount(); ++i)
      if (aldric->GetGameObjectAt(i)->GetBaseName() == "Standard") found.push_back(aldric->GetGameObjectAt(i));
    return found;
  }
};

TEST_F(SampleEffects, TheFarmsChimneySmokesUntilAScriptDeletesIt) {
  ASSERT_TRUE(Collection().Enabled());
  // The farm's Init state, compiled from the sample's unit script.
  farm->ExecuteStateNow("Init");
  EXPECT_EQ(FarmSays("BoolToStr(MyGameObjectPFXIsCreated('smoke', 'CHIMNEY'))"), "True");
  auto* source = FindFXOn<TKRTSourcePFXEffect>(*farm, "chimney");
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->Enabled);
  EXPECT_EQ(source->EffectScale, 1.5f);
  EXPECT_EQ(source->DispersionMode, TKRTSourcePFXDispersionMode::sdmIsotropic) << "from the template";
  auto* manager = dynamic_cast<TKRTParticleFXManager*>(Collection().FindByName("Smoke")->Manager());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(source->Manager(), manager);

  const int32_t before = manager->ParticleCount();
  // The game runs: its players' progress sections step the farm (its
  // machine always runs) and with it its effects.
  project->SetMode(TXProjectMode::pmRun);
  for (int i = 0; i < 20; ++i) Frame(0.05);
  EXPECT_GT(manager->ParticleCount(), before) << "a second of frames emits";

  Lines("GameObjectPFXDeleteByHandle(" + H(farm) + ", 'Smoke', 'chimney');");
  EXPECT_EQ(FindFXOn<TKRTSourcePFXEffect>(*farm, "chimney"), nullptr);
  EXPECT_EQ(FarmSays("BoolToStr(MyGameObjectPFXIsCreated('Smoke', 'chimney'))"), "False");
}

TEST_F(SampleEffects, TheFirstStandardAimsAPaleBoltAtTheThird) {
  const std::vector<TXGameObject*> standards = Standards();
  ASSERT_GE(standards.size(), 3u);
  for (TXGameObject* standard : standards) standard->ExecuteStateNow("Flutter");
  auto* bolt = FindFXOn<TKRTBThorFX>(*standards[0], "spark");
  ASSERT_NE(bolt, nullptr);
  EXPECT_EQ(FindFXOn<TKRTBThorFX>(*standards[1], "spark"), nullptr) << "only the first";
  EXPECT_EQ(bolt->InnerColor.z, 1.0f);
  EXPECT_EQ(bolt->InnerColor.x, 0.6f);
  TVector4f expected = standards[2]->AbsolutePosition();
  expected.y += 1.5f;
  TVector4f local;
  standards[0]->AbsoluteToLocal(expected, local);
  EXPECT_NEAR(bolt->Target.x, local.x, 1e-4);
  EXPECT_NEAR(bolt->Target.y, local.y, 1e-4);
  EXPECT_NEAR(bolt->Target.z, local.z, 1e-4);
  EXPECT_EQ(bolt->Manager(), Collection().FindByName("Bolt")->Manager());
}

}  // namespace
}  // namespace engine
