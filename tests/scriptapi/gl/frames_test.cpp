// Frames that scripts ask for: the sample map drawn into an offscreen
// viewer by script, the viewer's frame figures, and ApplicationInvalidate,
// which steps the frame clock only while the measured rate is below the
// one asked for.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../sample_objects.h"
#include "project/project.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

namespace {

class ScriptedFrames : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
};

TEST_F(ScriptedFrames, TheViewerCountsScriptedFramesAndInvalidateStepsOnlyBelowTheRate) {
  project->Viewer().SetWidth(64);
  project->Viewer().SetHeight(48);
  ASSERT_NE(project->Viewer().Buffer(), nullptr);
  EXPECT_EQ(Lines("ResetPerformanceMonitor; ViewerBufferRender; ViewerBufferRender; ViewerBufferRender;"
                  "ConsoleWriteln(IntToStr(FrameCount));"
                  "ConsoleWriteln(IntToStr(GetViewerWidth()) + 'x' + IntToStr(GetViewerHeight()));"
                  "SetFogEnable(True); ConsoleWriteln(BoolToStr(GetFogEnable));"
                  "SetFogEnable(False); ConsoleWriteln(BoolToStr(GetFogEnable));"),
            (std::vector<std::string>{"3", "64x48", "True", "False"}));
  const float rate = project->Viewer().FramesPerSecond();
  ASSERT_GT(rate, 0.0f);
  EXPECT_TRUE(std::regex_match(Line("FramesPerSecondText(1)"), std::regex(R"(\d+\.\d)")));
  EXPECT_GT(std::stof(Line("FloatToStr(LastFrameTime)")), 0.0f);

  // At or above the rate asked for: no step, no frame counted.
  project->Cadencer().CurrentTime = 0.5;
  const double before = project->NewTime;
  EXPECT_EQ(Line("BoolToStr(ApplicationInvalidate(" + std::to_string(rate / 2) + "))"), "False");
  EXPECT_DOUBLE_EQ(project->NewTime, before);
  EXPECT_EQ(project->Viewer().FrameCount(), 3);
  // Below it: one whole frame step.
  EXPECT_EQ(Line("BoolToStr(ApplicationInvalidate(" + std::to_string(rate * 1000) + "))"), "True");
  EXPECT_DOUBLE_EQ(project->NewTime, 0.5);

  Lines("ResetPerformanceMonitor;");
  EXPECT_EQ(Line("IntToStr(FrameCount)"), "0");
}

}  // namespace
