// Freed objects on the sample game's start map: a state of the Archer frees
// an object of each kind that scripts hold handles to, and the handle stops
// resolving at once, inside that very run (where the memory itself waits for
// the run's end), after it, and after the next frame has freed the memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../sample_objects.h"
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

// The My and Current forms ask for the running machine's own object: once
// its state has freed that object, they give the failure values for the
// rest of the run, as the handle forms do. Each answer is read before the
// free too, where it must differ.
TEST_F(SampleFreedHandles, TheMyFormsOfAnObjectFreedInItsOwnRunGiveTheirFailureValues) {
  project->SetMode(TXProjectMode::pmRun);
  TXGroup* guard = aldric->Groups().FindByName("Guard");
  ASSERT_NE(guard, nullptr);
  struct Ask {
    std::string expression, failure;
  };
  const struct {
    const char* kind;
    TXStateMachine* machine;
    std::function<void()> run;
    std::string free;
    std::vector<Ask> asks;
  } cases[] = {
      {"game object",
       archer->GetStateMachine(),
       [&] { archer->ExecuteStateNow("Free"); },
       "GameObjectDestroyByHandle(GetGameObjectMyHandle())",
       {{"IntToStr(GetGameObjectMyHandle())", "0"},
        {"GetGameObjectMyBaseName()", ""},
        {"GetGameObjectMyPlayerName()", ""},
        {"FloatToStr(GetGameObjectMyPositionX())", "0"},
        {"BoolToStr(GetGameObjectMyVisible())", "False"}}},
      {"group",
       guard->GetStateMachine(),
       [&] { guard->ExecuteState("Free"); },
       "RemoveGroupByHandle(GetGroupCurrentGRHandle())",
       {{"IntToStr(GetGroupCurrentGRHandle())", "0"},
        {"GetGroupCurrentGroupName()", ""},
        {"GetGroupCurrentPlayerName()", ""}}},
      {"player",
       &sylva->GlobalStateMachine(),
       [&] {
         sylva->GlobalStateMachine().OwnerObject = sylva;
         sylva->GlobalStateMachine().ExecuteStateByName("Free");
       },
       "DeletePlayerByHandle(GetPlayerCurrentPlHandle())",
       {{"IntToStr(GetPlayerCurrentPlHandle())", "0"}, {"GetCurrentPlayerName()", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_NE(c.machine, nullptr);
    std::string writes;
    for (const Ask& ask : c.asks) writes += "ConsoleWriteln(" + ask.expression + ");\n";
    if (TXBaseState* old = c.machine->StateByName("Free")) c.machine->RemoveState(old);
    c.machine->AddScriptState("Free", writes + c.free + ";\n" + writes);
    c.machine->CompileAllStates();
    ScriptConsoleText().clear();
    c.run();
    const std::vector<std::string> lines = test::SplitConsoleLines(ScriptConsoleText());
    ASSERT_EQ(lines.size(), 2 * c.asks.size()) << ScriptConsoleText();
    for (size_t i = 0; i < c.asks.size(); ++i) {
      EXPECT_NE(lines[i], c.asks[i].failure) << c.asks[i].expression << " before the free";
      EXPECT_EQ(lines[c.asks.size() + i], c.asks[i].failure) << c.asks[i].expression << " after the free";
    }
    Frame(0.05);  // the held objects go
  }
}

// What a state frees while it runs waits in the script host for the next
// frame. When the project ends, or a map is loaded, before that frame, the
// waiting objects go first: they still leave the cells, decals and lists of
// the world they stood in, which must not be gone already.
TEST_F(SampleFreedHandles, ObjectsFreedInARunGoBeforeTheirWorldWhenNoFrameComesBetween) {
  const struct {
    const char* what;
    std::function<void()> next;
  } cases[] = {
      {"the map is loaded again",
       [&] { ASSERT_TRUE(project->LoadGameMapFile(samplegame::kSampleMapFile, "", false)); }},
      {"the project ends", [&] { project.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(project, nullptr);
    project->SetMode(TXProjectMode::pmRun);
    aldric = project->Players().FindPlayerByName("Aldric");
    ASSERT_NE(aldric, nullptr);
    TXGameObject* runner = Find(aldric, "Archer");
    ASSERT_NE(runner, nullptr);
    // The archer stands in the world's cells, which its end clears.
    ASSERT_TRUE(runner->HasOwnCollisionInterface() && runner->CollisionInterface()->IsStanding);
    AddState(runner, "Free", "GameObjectDestroyByHandle(GetGameObjectMyHandle());\n");
    runner->ExecuteStateNow("Free");
    ASSERT_GT(DMScriptInstance().HeldCount(), 0u) << "it waits for the run's end";
    c.next();
    EXPECT_EQ(DMScriptInstance().HeldCount(), 0u) << "held past its world";
    if (project) Frame(0.05);
  }
}

}  // namespace
}  // namespace engine
