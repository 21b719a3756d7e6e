// The sample game's start map for script API tests: the sample project
// loaded as the engine program loads it (Aldric's Men: archer, standard,
// farm, the arrow and the stamped ring's two standards; Sylva's Elves:
// ranger and oak), scripts compiled by the project's own host and run as
// text or as states of the map's objects, the frame clock driven by the
// project's cadencer on the times a test gives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console_lines.h"

#include "../app/app_fixture.h"
#include "app/startup.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "scene/tree/cadencer.h"
#include "scene/viewers/engineviewer.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine::test {

class SampleObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    samplegame::RegisterEngineClasses();
    project = TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, ViewerMode(), samplegame::kProjectFile);
    ASSERT_TRUE(project->LoadGameMapFile(samplegame::kSampleMapFile, "", false));
    // The frame clock runs on the times the test gives.
    TKRTCadencer& clock = project->Cadencer();
    clock.SetMode(TKRTCadencerMode::cmManual);
    clock.TimeReference = TKRTCadencerTimeReference::cmExternal;
    clock.CurrentTime = 0;
    clock.RestartClock();
    aldric = project->Players().FindPlayerByName("Aldric");
    sylva = project->Players().FindPlayerByName("Sylva");
    ASSERT_TRUE(aldric && sylva);
    archer = Find(aldric, "Archer");
    farm = Find(aldric, "Farm");
    ranger = Find(sylva, "Ranger");
    ASSERT_TRUE(archer && farm && ranger);
  }
  void TearDown() override {
    project.reset();
    FreeDMScriptInstance();
  }
  // Without a viewer; tests that draw ask for one in memory.
  virtual TXViewerMode ViewerMode() const { return TXViewerMode::vmNone; }
  static TXGameObject* Find(TXPlayer* player, const std::string& baseName) {
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i)
      if (player->GetGameObjectAt(i)->GetBaseName() == baseName) return player->GetGameObjectAt(i);
    return nullptr;
  }
  static std::string H(TXGameObject* o) { return std::to_string(o->ScriptId.Handle()); }
  static std::string H(TXPlayer* p) { return std::to_string(p->ScriptId.Handle()); }

  // Compiles and runs text with the project's host; the lines it wrote.
  std::vector<std::string> Lines(const std::string& text) {
    ScriptConsoleText().clear();
    TXDMScript& host = DMScriptInstance();
    std::unique_ptr<TDSProgram> program = host.CompileText(text);
    std::string messages;
    for (const std::string& m : host.Messages) messages += m + "\n";
    EXPECT_TRUE(program && messages.empty()) << text << "\n" << messages;
    if (program) program->Run();
    return SplitConsoleLines(ScriptConsoleText());
  }
  std::string Line(const std::string& expression) {
    std::vector<std::string> lines = Lines("ConsoleWriteln(" + expression + ");");
    return lines.empty() ? "<nothing>" : lines[0];
  }
  // Adds (or replaces) a state of the object's machine and compiles it.
  static void AddState(TXGameObject* o, const std::string& name, const std::string& code) {
    TXStateMachine* machine = o->GetStateMachine();
    ASSERT_NE(machine, nullptr);
    if (TXBaseState* old = machine->StateByName(name)) machine->RemoveState(old);
    machine->AddScriptState(name, code);
    machine->CompileAllStates();
  }
  void Frame(double seconds) {
    now += seconds;
    project->Cadencer().CurrentTime = now;
    project->Cadencer().Progress();
  }

  InFolder in{kSamples};
  std::unique_ptr<TXProject> project;
  TXPlayer *aldric = nullptr, *sylva = nullptr;
  TXGameObject *archer = nullptr, *farm = nullptr, *ranger = nullptr;
  double now = 0;
};

}  // namespace engine::test
