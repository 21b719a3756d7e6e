// The editor family on the sample map: a player's objects and armies
// written to the save folder and read back, names that leave the game's
// folders refused; the program's section profiler timed from scripts; the
// menu, map and capture functions answering nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "app/scripttools/profiler.h"
#include "base/files/platformhelpers.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class EditorScripts : public test::SampleObjects {
 protected:
  // The program installs its section profiler beside the script API.
  static void SetUpTestSuite() { app::InstallScriptProfiler(); }
  void TearDown() override {
    fs::remove_all(GetSaveDirectory() + "tools");
    app::FreeProfilerManager();
    SampleObjects::TearDown();
  }
};

TEST_F(EditorScripts, APlayerAndItsArmiesGoToTheSaveFolderAndComeBack) {
  const std::string save = GetSaveDirectory();
  const int32_t count = aldric->GetGameObjectCount();
  ASSERT_GT(count, 2);
  // By handle: the imported archer may take the freed one's address.
  const ScriptObjectHandle oldArcher = ScriptHandleOf(archer);
  Lines(
      "EditorPlayerExportToFile('aldric', 'tools\\aldric.ply');"
      "EditorPlayerArmiesExportToFile('Aldric', 'tools\\aldric.arm');"
      "EditorPlayerExportToFile('Aldric', '..\\..\\aldric.ply');"
      "EditorPlayerExportToFile('Aldric', '/tmp/engine_aldric.ply');"
      "EditorPlayerExportToFile('Nobody', 'tools\\nobody.ply');");
  EXPECT_TRUE(fs::exists(save + "tools/aldric.ply"));
  EXPECT_TRUE(fs::exists(save + "tools/aldric.arm"));
  EXPECT_FALSE(fs::exists(fs::path(save).parent_path().parent_path() / "aldric.ply"));
  EXPECT_FALSE(fs::exists("/tmp/engine_aldric.ply"));
  EXPECT_FALSE(fs::exists(save + "tools/nobody.ply"));

  // A missing or refused file changes nothing; the written one brings the
  // objects back in place of the ones the player had.
  Lines(
      "EditorPlayerImportFromFile('Aldric', 'tools\\missing.ply');"
      "EditorPlayerImportFromFile('Aldric', '/etc/passwd');");
  EXPECT_EQ(aldric->GetGameObjectCount(), count);
  Lines(
      "EditorPlayerImportFromFile('ALDRIC', 'tools\\aldric.ply');"
      "EditorPlayerArmiesImportFromFile('Aldric', 'tools\\aldric.arm');");
  EXPECT_EQ(aldric->GetGameObjectCount(), count);
  EXPECT_NE(Find(aldric, "Standard"), nullptr);
  TXGameObject* imported = Find(aldric, "Archer");
  ASSERT_NE(imported, nullptr);
  EXPECT_NE(ScriptHandleOf(imported), oldArcher) << "new objects from the file";
}

TEST_F(EditorScripts, ScriptsTimeSectionsOfTheProgramsProfiler) {
  EXPECT_EQ(Lines("var h: Integer;"
                  "h := EditorProfManagerCreateProfiler('Path');"
                  "ConsoleWriteln(BoolToStr(h <> 0) + BoolToStr(EditorProfManagerGetProfilerHandleByName('PATH') = "
                  "h));"
                  "EditorProfManagerStart;"
                  "EditorProfilerBegin(h); EditorProfilerBegin(h); EditorProfilerEnd(h); EditorProfilerEnd(h);"
                  "EditorProfilerBegin(h); EditorProfilerEnd(h); EditorProfilerBegin(0); EditorProfilerEnd(12345);"
                  "EditorProfManagerStop;"),
            (std::vector<std::string>{"TrueTrue"}));
  const app::TProfilerItem* path = app::ProfilerManager().FindProfiler("Path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->Count, 2u) << "nested begins count once";
  Lines("EditorProfManagerDestroyProfiler('path');");
  EXPECT_EQ(app::ProfilerManager().FindProfiler("Path"), nullptr);
  EXPECT_EQ(Line("IntToStr(EditorProfManagerGetProfilerHandleByName('Path'))"), "0");
}

TEST_F(EditorScripts, MenusMapsAndCaptureDoNothing) {
  EXPECT_EQ(Lines("ConsoleWriteln(BoolToStr(EditorExecuteMenu('File')) + IntToStr(EditorGetCaptureMode));"
                  "EditorLoadMap('x'); EditorSaveMap; EditorSaveMapAs('y'); EditorRegisterMenu('a', 'b', 'c');"
                  "EditorUnRegisterMenu('a'); EditorStartCapture; EditorStopCapture;"),
            (std::vector<std::string>{"False0"}));
}

}  // namespace
}  // namespace engine
