// Freed objects on the sample game's start map: a state of the Archer frees
// an object of each kind that scripts hold handles to, and the handle stops
// resolving at once, inside that very run (where the memory itself waits for
// the run's end), after it, and after the next frame has freed the memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_objects.h"
#include "script/symbols/handles.h"

namespace engine {
namespace {

class SampleFreedHandles : public test::SampleObjects {
 protected:
  // Replaces every "h" word of a check with the handle's value.
  static std::string WithHandle(const std::string& check, const std::string& handle) {
    std::string out;
    for (size_t i = 0; i < check.size(); ++i) {
      const bool word = check[i] == 'h' && (i == 0 || !std::isalnum(static_cast<unsigned char>(check[i - 1]))) &&
                        (i + 1 == check.size() || !std::isalnum(static_cast<unsigned char>(check[i + 1])));
      out += word ? handle : std::string(1, check[i]);
    }
    return out;
  }
};

// One kind a case: make gives the handle h inside the state, free frees
// it, check is a String expression of h that begins with True while h
// resolves; gone is what check gives once the handle names nothing.
TEST_F(SampleFreedHandles, AFreedObjectsHandleStopsResolvingInsideTheRunThatFreedIt) {
  TXGameObject* knight = Find(aldric, "Knight");
  ASSERT_NE(knight, nullptr);
  project->SetMode(TXProjectMode::pmRun);
  const std::string live = "BoolToStr(GetDetectClassInstance(h))";
  const struct {
    const char* kind;
    std::string make, free, check, gone;
  } cases[] = {
      {"player", "GetPlayerHandleByName('Sylva')", "DeletePlayerByHandle(h)",
       "BoolToStr(IsPlayerByHandle(h)) + " + live + " + '[' + GetPlayerNameByHandle(h) + ']'", "FalseFalse[]"},
      {"group", "CreateGroup('Aldric', 'Doomed')", "RemoveGroupByHandle(h)", "BoolToStr(IsGroupByHandle(h))", "False"},
      {"game object", H(knight), "GameObjectDestroyByHandle(h)",
       "BoolToStr(IsGameObjectByHandle(h)) + " + live + " + FloatToStr(GetGameObjectPositionXByHandle(h))",
       "FalseFalse0"},
      {"GUI element", "AddNewElementContainer('Doomed', -1)", "DestroyGUIElement(h)",
       "BoolToStr(IsElementByHandle(h)) + " + live + " + '[' + GetGUIElementNameByIndex(h) + ']'", "FalseFalse[]"},
      {"decal", "AddNewDecalByLibName(0, 1, 1, 0, '', 'Doomed')", "DestroyDecalByHandle(h)",
       live + " + '[' + GetDecalNameByHandle(h) + ']'", "False[]"},
      {"quest item", "QueryMachineCustomQueryCreate('welcome')", "QueryMachineCustomQueryDelete('welcome')", live,
       "False"},
      // Last: the Archer runs the state that frees it, and its machine goes
      // with it.
      {"the running object", "GetGameObjectMyHandle()", "GameObjectDestroyByHandle(h)",
       "BoolToStr(IsGameObjectByHandle(h)) + " + live + " + FloatToStr(GetGameObjectPositionXByHandle(h))",
       "FalseFalse0"},
      {"its machine", "GetCurrentStateMachineHandle()", "GameObjectDestroyByHandle(GetGameObjectMyHandle())",
       live + " + '[' + StateMachineCurrentState(h) + ']'", "False[]"},
  };
  // The sample's quest machine, whose templates the custom queries copy.
  Lines("QueryMachineLoadFromParserFile('data\\quests\\machine.txt');");
  TXGameObject* runner = archer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    if (!runner) runner = Find(aldric, "Standard");
    ASSERT_NE(runner, nullptr);
    AddState(runner, "Free",
             "var h: Integer;\n"
             "h := " +
                 c.make +
                 ";\n"
                 "ConsoleWriteln(IntToStr(h));\n"
                 "ConsoleWriteln(" +
                 c.check + ");\n" + c.free + ";\nConsoleWriteln(" + c.check + ");\n");
    ScriptConsoleText().clear();
    runner->ExecuteStateNow("Free");
    const std::string all = ScriptConsoleText();
    const std::vector<std::string> lines = test::SplitConsoleLines(all);
    ASSERT_EQ(lines.size(), 3u) << all;
    ASSERT_NE(lines[0], "0") << "made";
    EXPECT_EQ(lines[1].substr(0, 4), "True") << "resolves before the free: " << lines[1];
    EXPECT_EQ(lines[2], c.gone) << "inside the run that freed it";
    const std::string check = WithHandle(c.check, lines[0]);
    EXPECT_EQ(Line(check), c.gone) << "after the run";
    Frame(0.05);
    EXPECT_EQ(Line(check), c.gone) << "after the next frame";
    if (c.make == "GetGameObjectMyHandle()" || c.free.find("GetGameObjectMyHandle") != std::string::npos)
      runner = nullptr;
  }
}

}  // namespace
}  // namespace engine
