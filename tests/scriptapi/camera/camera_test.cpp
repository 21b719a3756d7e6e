// The camera family without a project (as scripts run in tests and in the
// resource's load script): every row answers its default and leaves its
// var parameters alone; the lens conversions, which need no camera.
#include <cmath>
#include <string>
#include <vector>

#include "../api_fixture.h"
#include "base/generalhelpers.h"
#include "script/symbols/symbols.h"
#include "scriptapi/camera/camera.h"
#include "scriptapi/scriptapi.h"

namespace engine {
namespace camera_defaults {

using test::ScriptApiTest;

// The name a declaration declares.
std::string Declared(const std::string& declaration) {
  size_t at = declaration.find_first_not_of(' ');
  at = declaration.find_first_not_of(' ', declaration.find(' ', at));
  size_t end = at;
  while (end < declaration.size() && (std::isalnum(uint8_t(declaration[end])) || declaration[end] == '_')) ++end;
  return declaration.substr(at, end - at);
}

std::string Sentinel(const std::string& type) {
  if (type == "float") return "7.5";
  if (type == "boolean") return "True";
  if (type == "string") return "'keep'";
  return "77";
}

// Every row called with zero arguments: the two lens conversions give 0
// for them too (a field of view of 0 has no finite focal length).
TEST_F(ScriptApiTest, WithoutAProjectEveryCameraRowAnswersItsDefaultAndLeavesItsVariables) {
  Host().SetProject(nullptr);
  const scriptapi::TApiFamily& family = scriptapi::ScriptApiFamilies()[0];
  ASSERT_STREQ(family.Procedure, "RegisterCameraFunctions");
  const std::vector<const scriptapi::TApiRow*> rows = scriptapi::FamilyRows(family);
  ASSERT_EQ(rows.size(), 146u) << "the whole family";

  std::string text = "var r: String;\n";
  std::string vars;
  for (const scriptapi::TApiRow* row : rows) {
    const std::string name = Declared(row->Declaration);
    auto* function = static_cast<TDSFunction*>(Host().FindLocalFunction(name));
    ASSERT_NE(function, nullptr) << row->Declaration;
    std::string args, checks;
    for (int i = 0; i < function->ParameterCount(); ++i) {
      TDSVariable* p = function->GetParameter(i);
      const std::string type = LowerCase(p->DataType->Name);
      if (!args.empty()) args += ", ";
      if (p->Flags & dsfByRef) {
        const std::string v = "v" + std::to_string(row->Order) + "_" + std::to_string(i);
        vars += "var " + v + ": " + p->DataType->Name + ";\n";
        text += v + " := " + Sentinel(type) + ";\n";
        checks += "if " + v + " <> " + Sentinel(type) + " then ConsoleWriteln('" + name + " var " + std::to_string(i) +
                  "');\n";
        args += v;
      } else {
        args += type == "float" ? "0.0" : type == "boolean" ? "False" : type == "string" ? "''" : "0";
      }
    }
    const std::string call = name + "(" + args + ")";
    const std::string result = function->ResultType ? LowerCase(function->ResultType->Name) : "";
    const std::string stated = std::to_string(row->Failure.IntegerResult);
    if (result.empty())
      text += call + ";\n";
    else if (result == "string")
      text += "r := 'old'; r := " + call + "; if r <> '' then ConsoleWriteln('" + name + " gave ' + r);\n";
    else if (result == "boolean")
      text += "if " + call + " then ConsoleWriteln('" + name + " gave True');\n";
    else if (result == "float")
      text += "if " + call + " <> " + stated + ".0 then ConsoleWriteln('" + name + " gave a Float');\n";
    else
      text += "if " + call + " <> " + stated + " then ConsoleWriteln('" + name + " gave an Integer');\n";
    text += checks;
  }
  const std::string logBefore = LogText();
  EXPECT_EQ(Run(vars + text + "ConsoleWriteln('end');"), "end\r\n");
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
