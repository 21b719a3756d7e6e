// Content tests that run real script states: a temporary game folder as
// the working folder (file names in data are relative to it, as at
// start-up), and the script host with the variable functions of the
// running machine that the game's scripts call, plus hooks that let a
// state reload or clear a state-machine library while it runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "../base/base_fixture.h"
#include "content/properties/statemachinelibrary.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine::test {

// The library the hook natives act on; set by a test.
inline TXStateMachineLibrary* g_scriptLibrary = nullptr;

inline TXStateMachine* RunningMachine() { return DMScriptInstance().CurrentStateMachine; }

extern "C" inline int32_t ENGINE_SCRIPT_CALL ContentGetIntValueByName(TScriptStringRef name) {
  return RunningMachine() ? RunningMachine()->GetIntValueByName(name.str()) : 0;
}
extern "C" inline void ENGINE_SCRIPT_CALL ContentSetIntValueByName(TScriptStringRef name, int32_t value) {
  if (RunningMachine()) RunningMachine()->SetIntValueByName(name.str(), value);
}
extern "C" inline void ENGINE_SCRIPT_CALL ContentSwitchTo(TScriptStringRef state) {
  if (RunningMachine()) RunningMachine()->SelectStateByName(state.str());
}
extern "C" inline void ENGINE_SCRIPT_CALL ContentReloadLibrary(TScriptStringRef fileName) {
  if (g_scriptLibrary) g_scriptLibrary->ReloadByFileName(fileName.str());
}
extern "C" inline void ENGINE_SCRIPT_CALL ContentClearLibrary() {
  if (g_scriptLibrary) g_scriptLibrary->Clear();
}

// The declarations are those of the game's state-machine functions, so the
// sample scripts compile unchanged; a host that has the script API's
// state-machine family keeps the family's own.
inline void RegisterContentTestNatives(TXDMScript& host) {
  if (!host.FindLocal("GetIntValueByName"))
    BindNative(host, "function GetIntValueByName(const Name: String): Integer", &ContentGetIntValueByName);
  if (!host.FindLocal("SetIntValueByName"))
    BindNative(host, "procedure SetIntValueByName(const Name: String; Value: Integer)", &ContentSetIntValueByName);
  if (!host.FindLocal("SwitchTo")) BindNative(host, "procedure SwitchTo(const state: String)", &ContentSwitchTo);
  BindNative(host, "procedure ReloadLibrary(const fileName: String)", &ContentReloadLibrary);
  BindNative(host, "procedure ClearLibrary", &ContentClearLibrary);
}

// What states wrote through "procedure Note(const Text: String)", in order;
// a test clears it before its states run.
inline std::vector<std::string> g_scriptNotes;
extern "C" inline void ENGINE_SCRIPT_CALL ContentNote(TScriptStringRef text) { g_scriptNotes.push_back(text.str()); }
inline int ScriptNoteCount(const std::string& note) {
  return int(std::count(g_scriptNotes.begin(), g_scriptNotes.end(), note));
}

// The natives above and Note.
inline void RegisterNoteTestNatives(TXDMScript& host) {
  RegisterContentTestNatives(host);
  BindNative(host, "procedure Note(const Text: String)", &ContentNote);
}

class ScriptFolderTest : public EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterContentTestNatives);
  }
  // Tests free their machines and libraries before this runs: compiled
  // programs go before the host that made them.
  void TearDown() override {
    g_scriptLibrary = nullptr;
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, nullptr);
    EXPECT_EQ(chdir(cwd_), 0);
    EngineFolderTest::TearDown();
  }
  // Writes a file of the game folder; name with '/'.
  void WriteDataFile(const std::string& name, const std::string& text) { WriteWholeFile(folder / name, text); }

  char cwd_[PATH_MAX] = {};
};

// A state-machine file: one section per state, each line of code protected
// by ';' as the files store it.
struct TStateText {
  std::string name;
  std::string code;
};
inline std::string MachineFile(std::initializer_list<TStateText> states) {
  std::string text;
  for (const TStateText& s : states)
    text += "section.begin\n   Name = " + s.name + "\n   Code[*] = ;" + s.code + "\nsection.end\n";
  return text;
}

}  // namespace engine::test
