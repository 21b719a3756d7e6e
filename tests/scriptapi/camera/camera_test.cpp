// The camera family without a project (as scripts run in tests and in the
// resource's load script): every row answers its default and leaves its
// var parameters alone; the lens conversions, which need no camera.
#include <cmath>
#include <string>
#include <vector>

#include "../api_fixture.h"
#include "../api_rows.h"
#include "base/generalhelpers.h"
#include "script/symbols/symbols.h"
#include "scriptapi/camera/camera.h"
#include "scriptapi/scriptapi.h"

namespace engine {
namespace camera_defaults {

using test::ScriptApiTest;

// Every row called with zero arguments: the two lens conversions give 0
// for them too (a field of view of 0 has no finite focal length).
TEST_F(ScriptApiTest, WithoutAProjectEveryCameraRowAnswersItsDefaultAndLeavesItsVariables) {
  Host().SetProject(nullptr);
  const scriptapi::TApiFamily& family = scriptapi::ScriptApiFamilies()[0];
  ASSERT_STREQ(family.Procedure, "RegisterCameraFunctions");
  const std::vector<const scriptapi::TApiRow*> rows = scriptapi::FamilyRows(family);
  ASSERT_EQ(rows.size(), 146u) << "the whole family";

  const std::string logBefore = LogText();
  EXPECT_EQ(Run(test::DefaultsSweepText(rows, Host())), "end\r\n");
  EXPECT_EQ(LogText(), logBefore);
  EXPECT_EQ(Run("ConsoleWriteln(IntToStr(AddCameraTrack()) + ' ' + IntToStr(GetCameraTrackIndexByName('defname')));"),
            "-1 -1\r\n")
      << "no track list";
}

TEST_F(ScriptApiTest, FieldOfViewAndFocalLengthConvertIntoEachOther) {
  struct Case {
    const char* expression;
    float expected;
  };
  const Case cases[] = {
      {"GetCameraFieldOfViewByFocalLength(0, 800)", 0},
      {"GetCameraFocalLengthByFieldOfView(90, 800)", 400},
      {"GetCameraFieldOfViewByFocalLength(400, 800)", 90},
      {"GetCameraFieldOfViewByFocalLength(GetCameraFocalLengthByFieldOfView(35, 640), 640)", 35},
      {"GetCameraFocalLengthByFieldOfView(GetCameraFieldOfViewByFocalLength(50, 600), 600)", 50},
      {"GetCameraFocalLengthByFieldOfView(GetCameraFieldOfViewByFocalLength(1.5, 1024), 1024)", 1.5f},
      // No finite focal length: 0, not an infinity.
      {"GetCameraFocalLengthByFieldOfView(0, 800)", 0},
      {"GetCameraFocalLengthByFieldOfView(360, 800)", 0},
      {"GetCameraFocalLengthByFieldOfView(-720, 800)", 0},
  };
  std::string text;
  for (const Case& c : cases) text += "ConsoleWriteln(FloatToStr(" + std::string(c.expression) + "));\n";
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    const float value = std::stof(lines[i]);
    EXPECT_TRUE(std::isfinite(value)) << cases[i].expression;
    EXPECT_NEAR(value, cases[i].expected, 1e-4f) << cases[i].expression;
  }
}

}  // namespace camera_defaults
}  // namespace engine
