// The sample game's GUI root for script tests (sample_objects.h): the save
// folder in a temporary folder, the log switched on, the game mode, the
// root emptied with its timed and delayed states, the sample's own GUI
// states out of the way, and helpers that add states to the GUI machine
// and read what they wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "../support/temp_folder.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "gui/root/basecontrol.h"
#include "own_documents.h"
#include "project/project.h"
#include "sample_objects.h"
#include "scene/gui/guicontrols.h"
#include "script/statemachine.h"
#include "scriptapi/gui/gui.h"

namespace engine::test {

class GuiScripts : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    CloseLogFile();
    LogSettings().LogFileEnabled = true;
    LogSettings().LogFileRoot = false;
    project->SetMode(TXProjectMode::pmRun);
    root = dynamic_cast<TXBaseControl*>(project->GuiBaseControl());
    ASSERT_NE(root, nullptr);
    root->ClearAll();
    root->ClearDelayedStates(false);
    root->ClearStateQueue();
    // The sample's own GUI states stay out of the way.
    root->StateDestroyGUI = root->StateCreateGUI = root->StateUpdateGUI = "";
    root->StateOnClickGUI = root->StateOnChange = root->StateOnProcessSelection = root->StateProgressGUI =
        root->StateResizeGUI = "";
    // The log state: a line per run, read back by Ran().
    AddGuiState("Log", "ConsoleWriteln('ran Log');");
  }
  void TearDown() override {
    root = nullptr;
    SampleObjects::TearDown();
    CloseLogFile();
    LogSettings() = TLogSettings{};
  }
  std::string LogText() const { return LogFilePath().empty() ? std::string() : test::ReadWholeFile(LogFilePath()); }

  // A state of the GUI machine (replacing one of that name).
  void AddGuiState(const std::string& name, const std::string& code) {
    TXStateMachine& machine = root->StateMachine();
    if (TXBaseState* old = machine.StateByName(name)) machine.RemoveState(old);
    machine.AddScriptState(name, code);
    machine.CompileAllStates();
  }
  // States that write "ran <name>" when they run.
  void AddLoggingStates(std::initializer_list<const char*> names) {
    for (const char* name : names) AddGuiState(name, std::string("ConsoleWriteln('ran ") + name + "');");
  }
  // What states wrote since the last call.
  std::string Ran() {
    std::string text = ScriptConsoleText();
    ScriptConsoleText().clear();
    std::string out;
    for (size_t at = 0; (at = text.find("ran ", at)) != std::string::npos;) {
      const size_t end = text.find("\r\n", at);
      if (!out.empty()) out += ",";
      out += text.substr(at + 4, end - at - 4);
      at = end;
    }
    return out;
  }
  int32_t Int(const std::string& expression) { return std::stoi(Line("IntToStr(" + expression + ")")); }
  std::string Str(const std::string& expression) { return Line(expression); }
  static std::string S(int32_t v) { return std::to_string(v); }
  TKRTBaseGuiControl* Element(int32_t handle) const { return scriptapi::ResolveLiveGuiHandle(handle); }

  test::OwnDocuments documents;
  TXBaseControl* root = nullptr;
};

}  // namespace engine::test
