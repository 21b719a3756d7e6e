// A state of the sample map's machine sets a weather target, blends the
// light to Dusk and adds a water field; the project's frames, drawn into an
// offscreen viewer, carry the blend to its end.
#include <gtest/gtest.h>

#include <string>

#include "../sample_objects.h"
#include "environment/environment.h"
#include "environment/lightpatterns.h"
#include "environment/sky/air.h"
#include "environment/sky/colortables.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/viewers/engineviewer.h"
#include "script/statemachine.h"

using namespace engine;

namespace {

class DrawnEnvironment : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
};

TEST_F(DrawnEnvironment, AMapStateBlendsToDuskOverDrawnFramesAndAddsAWaterField) {
  TXEnvironment* environment = project->Environment();
  ASSERT_NE(environment, nullptr);
  TXLightPatterns& patterns = project->Resource().LightPatternsLibrary();
  const TXLightPattern* dusk = patterns.FindByID("Dusk");
  ASSERT_NE(dusk, nullptr);
  const int32_t fields = project->Map().WaterFields().Count();
  TXStateMachine& machine = project->Map().StateMachine();
  machine.AddScriptState("Evening",
                         "SetBlendToLightPatternInterval(2000); SetAirWeatherTarget(80);"
                         "SetBlendToLightPattern('Dusk'); WaterFieldAdd('Lake', 10, 20, 4, 2, 0.5);");
  machine.CompileAllStates();
  project->Viewer().SetWidth(160);
  project->Viewer().SetHeight(120);
  project->Viewer().Render();
  const int32_t weatherBefore = environment->Air().Weather();
  ASSERT_GT(machine.ExecuteStateByName("Evening"), 0);
  EXPECT_EQ(environment->Air().WeatherTarget(), 80);
  ASSERT_EQ(project->Map().WaterFields().Count(), fields + 1);
  TXWaterField* lake = project->Map().WaterFields().GetFieldAt(fields);
  EXPECT_EQ(lake->Name, "Lake");
  EXPECT_EQ(lake->Parent(), project->Map().WaterFields().ParentSceneObject) << "a child of the partition";

  // 2 s of frames at 10 per second, each drawn.
  int framesBlending = 0;
  for (int frame = 0; frame < 30; ++frame) {
    if (Line("GetBlendToLightPattern") == "Dusk") ++framesBlending;
    Frame(0.1);
    project->Viewer().Render();
  }
  EXPECT_GE(framesBlending, 15) << "the blend runs over its interval";
  EXPECT_LE(framesBlending, 22);
  EXPECT_EQ(Line("GetBlendToLightPattern"), "");
  EXPECT_EQ(Line("IntToStr(GetCurrentColorTableIndex)"), std::to_string(dusk->ColorTableIndex));
  // Dusk's weather at the blend's end, then the air's own steps toward
  // Dusk's weather target.
  EXPECT_GT(environment->Air().Weather(), weatherBefore);
  EXPECT_GE(environment->Air().Weather(), dusk->AirWeather);
  EXPECT_LE(environment->Air().Weather(), dusk->AirWeatherTarget);
}

}  // namespace
