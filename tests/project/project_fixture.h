// Helpers of the project tests: a journal, stand-ins of later subsystems
// that write to it (registered by class name the way those subsystems will
// register theirs), GUI scene objects with the roles the project asks, a
// terrain whose ground the test decides, a project made the main window's
// way with a frame clock the test turns by hand, and a game folder of the
// test's own with the sample game's data.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/temp_folder.h"
#include "base/files/fileio.h"
#include "base/files/platformhelpers.h"
#include "objects/world/worldobject.h"
#include "platform/paths.h"
#include "project/project.h"
#include "project/roles/projectlinks.h"
#include "scene/sceneclasses.h"
#include "scene/tree/cadencer.h"
#include "scene/viewers/engineviewer.h"
#include "sound/map/ambientthreads.h"
#include "sound/map/soundvolumes.h"
#include "sound/output/openaloutput.h"
#include "terrain/space/worldviews.h"
#include "tests/support/test_paths.h"

namespace engine::test {

inline std::vector<std::string> journal;

// --- Stand-ins of later subsystems

struct LoggedRecordManager : IXRecordManager {
  static inline uint8_t lanState = 0;
  static inline int32_t recordMode = -1;
  // The LAN game's start phase and the local client's name.
  static inline int32_t lanPhase = 0;
  static inline std::string lanClientName;
  int32_t LanGameStartPhase() const override { return lanPhase; }
  std::string LanOwnClientName() const override { return lanClientName; }
  ~LoggedRecordManager() override {
    // Nothing reaches it through the project while it goes.
    journal.push_back(Project() && Project()->RecordManager() ? "record manager (still reachable)" : "record manager");
  }
  void AdvanceClock(const TKRTProgressTimes& t) override {
    journal.push_back("begin " + std::to_string(t.DeltaTime) + " " + std::to_string(t.NewTime));
  }
  void ProcessFrame(const TKRTProgressTimes&) override { journal.push_back("end"); }
  void SetRecordMode(int32_t mode) override { recordMode = mode; }
  uint8_t LanState() const override { return lanState; }
  void TerminateLan() override { journal.push_back("LAN ended"); }
};

// Keeps the volume groups' modes, as the real sound manager does.
struct LoggedSoundManager : IXSoundManager {
  std::set<std::pair<TKRTSoundVolumeGroup, TKRTSoundPlayingMode>> modes;
  int changes = 0;
  ~LoggedSoundManager() override { journal.push_back("sound manager"); }
  void ProgressSound(const TKRTProgressTimes&) override { journal.push_back("sound"); }
  bool HasGroupState(TKRTSoundVolumeGroup g, TKRTSoundPlayingMode m) const override { return modes.count({g, m}); }
  void SetGroupState(TKRTSoundVolumeGroup g, TKRTSoundPlayingMode m, bool on) override {
    ++changes;
    if (on)
      modes.insert({g, m});
    else
      modes.erase({g, m});
  }
};

template <const char* Name, class Role>
struct Logged : Role {
  ~Logged() override { journal.push_back(Name); }
};
inline constexpr char kWallConstructor[] = "wall constructor", kMapGenerator[] = "map generator",
                      kDecalSets[] = "decal-set manager", kGlobalMapGenerator[] = "global map generator";

// The stand-ins that load files the resource configuration names write
// what they are given to the journal.
struct LoggedWallConstructor : Logged<kWallConstructor, IXWallConstructor> {
  void ClearCastles() override { journal.push_back("castles cleared"); }
  void LoadCastleTypes(const std::string& f) override { journal.push_back("castle types " + f); }
  void LoadCastleVariations(const std::string& f) override { journal.push_back("castle variations " + f); }
};
struct LoggedMapGenerator : Logged<kMapGenerator, IXMapGenerator> {
  void LoadGlobalParams(const std::string& f) override { journal.push_back("global params " + f); }
  void LoadLocalParams(const std::string& f) override { journal.push_back("local params " + f); }
  void LoadMapCover(const std::string& f) override { journal.push_back("map cover " + f); }
};
struct LoggedDecalSets : Logged<kDecalSets, IXDecalSetManager> {
  void LoadDecalSetList(const std::string& f) override { journal.push_back("decal sets " + f); }
  void LoadRiverDecalSetList(const std::string& f) override { journal.push_back("river decals " + f); }
};
struct LoggedGlobalMapGenerator : Logged<kGlobalMapGenerator, IXGlobalMapGenerator> {
  void LoadSettings(const std::string& f) override { journal.push_back("global map " + f); }
};

// Registers the logging stand-ins for the test's life.
struct LoggedStandIns {
  LoggedStandIns() {
    RegisterProjectObject("TXRecordManager", [] { return std::unique_ptr<TComponent>(new LoggedRecordManager); });
    RegisterProjectObject("TXSoundManager", [] { return std::unique_ptr<TComponent>(new LoggedSoundManager); });
    RegisterProjectObject("TXWallConstructor", [] { return std::unique_ptr<TComponent>(new LoggedWallConstructor); });
    RegisterProjectObject("TXMapGenerator", [] { return std::unique_ptr<TComponent>(new LoggedMapGenerator); });
    RegisterProjectObject("TXDecalSetManager", [] { return std::unique_ptr<TComponent>(new LoggedDecalSets); });
    RegisterProjectObject("TXGlobalMapGenerator",
                          [] { return std::unique_ptr<TComponent>(new LoggedGlobalMapGenerator); });
    LoggedRecordManager::lanState = 0;
    LoggedRecordManager::recordMode = -1;
    LoggedRecordManager::lanPhase = 0;
    LoggedRecordManager::lanClientName.clear();
  }
  ~LoggedStandIns() {
    for (const char* name : {"TXRecordManager", "TXSoundManager", "TXWallConstructor", "TXMapGenerator",
                             "TXDecalSetManager", "TXGlobalMapGenerator"})
      UnregisterProjectObject(name);
  }
};

// --- GUI scene objects with the project's roles

class TestGuiRoot : public TKRTBaseSceneObject, public IXGuiRootLink {
 public:
  ENGINE_SCENE_OBJECT(TestGuiRoot)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  TXProject* project = nullptr;
  void SetProject(TXProject* p) override { project = p; }
  void RunCreateGUIState() override { journal.push_back("create GUI"); }
  void RunDestroyGUIState() override { journal.push_back("destroy GUI"); }
  void RunUpdateGUIState() override { journal.push_back("update GUI"); }
  void RunAfterFullLoadState() override { journal.push_back("after full load GUI"); }
  void ResizeLayers(int32_t, int32_t) override { journal.push_back("resize GUI"); }
  void LayoutAfterResize() override { journal.push_back("layout GUI"); }
};

class TestCursorLayer : public TKRTBaseSceneObject, public IXCursorLayerLink {
 public:
  ENGINE_SCENE_OBJECT(TestCursorLayer)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  TXViewer* viewer = nullptr;
  int moves = 0, x = -1, y = -1;
  bool shown = false;
  void SetViewer(TXViewer* v) override { viewer = v; }
  void SetCursorVisible(bool visible) override { shown = visible; }
  void SetCursorPosition(int32_t px, int32_t py) override {
    ++moves;
    x = px;
    y = py;
  }
};

// A terrain of width x height cells with borders; its ground is flat at
// `ground`. Its ray test meets that ground, or misses and leaves the point
// ten units along the ray or ten units straight below the ray's start.
// The project makes it by class name, so a test sets the shape in the
// statics below; every ProjectTest starts from the defaults.
class TestTerrain : public TKRTBaseSceneObject, public IXTerrainGround {
 public:
  ENGINE_SCENE_OBJECT(TestTerrain)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  enum Ray { meets, missesAlong, missesBelow };
  static inline int32_t width = 11, height = 7;
  static inline float bordersWidth = 1.25f, ground = 0;
  static inline Ray ray = meets;
  static void ResetShape() {
    width = 11, height = 7;
    bordersWidth = 1.25f, ground = 0;
    ray = meets;
  }
  float GetHeightAt(float, float) const override { return ground; }
  bool RayCastIntersect(const TVec3f& start, const TVec3f& d, TVec3f& point) const override {
    const float t = d.y != 0 ? (ground - start.y) / d.y : -1;
    if (ray == missesBelow || (ray == meets && t < 0)) {
      point = {start.x, start.y - 10, start.z};
      return false;
    }
    if (ray == missesAlong) {
      point = {start.x + 10 * d.x, start.y + 10 * d.y, start.z + 10 * d.z};
      return false;
    }
    point = {start.x + t * d.x, ground, start.z + t * d.z};
    return true;
  }
  int32_t Width() const override { return width; }
  int32_t Height() const override { return height; }
  float BordersWidth() const override { return bordersWidth; }
};

// Registers scene classes under the names the render tree makes.
struct SceneClasses {
  std::vector<std::string> names;
  void Add(const std::string& name, TKRTSceneObjectClass objectClass) {
    RegisterSceneObjectClass(name, objectClass);
    names.push_back(name);
  }
  ~SceneClasses() {
    for (const std::string& name : names) UnregisterSceneObjectClass(name);
  }
};

// What a map the whole engine wrote (the sample map) asks of a test that
// reads it: the classes of its sound volumes and ambient threads, and an
// active sound output (OpenAL Soft's null device) for those stored playing.
struct MapSoundClasses {
  explicit MapSoundClasses(SceneClasses& classes) {
    classes.Add("TXSoundVolumes", &TXSoundVolumes::NewObject);
    RegisterProjectObject<TXAmbientThreadCollection>();
    output.SetActive(true);
  }
  ~MapSoundClasses() { UnregisterProjectObject(TXAmbientThreadCollection::StaticClassName()); }
  TKRTSMOpenAL output;
};

// --- The project

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    TestTerrain::ResetShape();
  }

  // The main window's way, with the frame clock turned by the test on
  // times it sets; the project file holds projectText.
  std::unique_ptr<TXProject> Make(
      TXViewerMode mode = TXViewerMode::vmNone, platform::TPlatformWindow* window = nullptr,
      const std::string& projectText = "section.begin\n   ProjectName = Test\nsection.end\n") {
    WriteWholeFile(projectFile, projectText);
    auto project = TXProject::CreateWithProjectFile(nullptr, window, window, mode, projectFile);
    TKRTCadencer& clock = project->Cadencer();
    clock.SetMode(TKRTCadencerMode::cmManual);
    clock.TimeReference = TKRTCadencerTimeReference::cmExternal;
    clock.CurrentTime = 0;
    clock.RestartClock();
    return project;
  }
  // One tick at raw clock time seconds (steps above one second are cut,
  // and the time cut off is dropped from the clock).
  static void Tick(TXProject& project, double seconds) {
    project.Cadencer().CurrentTime = seconds;
    project.Cadencer().Progress();
  }

  LoggedStandIns standIns;
  TempFolder folder;
  const std::string projectFile = folder / "project.main.prj";
};

// A game folder of the test's own, the current folder for the test's life:
// data/ links to the sample game's data folders (libraries, scripts,
// environment), except resources/, which is a copy the test may change; the
// sample archive (with the locale table) is mounted as the engine mounts
// it; the save folder starts empty. A link beside data/ to the sample data
// makes the places data/'s links lead to the game's own (the file layer
// refuses links that lead out of the game folder and of the places its own
// links lead to).
class GameFolderTest : public ProjectTest {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    ProjectTest::SetUp();
    const fs::path samples = fs::path(ENGINE_SOURCE_DIR) / "samples" / "data";
    fs::create_directory(game / "data");
    fs::create_directory_symlink(samples, game / "sample-data");
    for (const fs::directory_entry& entry : fs::directory_iterator(samples)) {
      const fs::path to = fs::path(game / "data") / entry.path().filename();
      if (entry.path().filename() == "resources")
        fs::copy(entry.path(), to, fs::copy_options::recursive);
      else
        fs::create_directory_symlink(entry.path(), to);
    }
    fs::copy_file(fs::path(ENGINE_SOURCE_DIR) / "samples" / "sample.pak", game / "sample.pak");
    archives_.MountPakFolder(game.Path(), false);
    previous_ = fs::current_path();
    fs::current_path(game.Path());
    saveFolder = platform::SlashPath(GetSaveDirectory());
    // The test programs' documents folder is a temporary one
    // (tests/support/test_env.cpp): never empty a real save folder.
    ASSERT_EQ(saveFolder.rfind("/tmp/engine_documents_", 0), 0u) << saveFolder;
    EmptySaveFolder();
  }
  // The save folder is left empty too: the profiles and saves a test made
  // there would meet the next test of the program.
  void TearDown() override {
    std::filesystem::current_path(previous_);
    EmptySaveFolder();
  }

  TempFolder game;
  std::string saveFolder;  // GetSaveDirectory() with '/', ends with '/'

 private:
  void EmptySaveFolder() const {
    std::error_code error;
    if (!saveFolder.empty()) std::filesystem::remove_all(saveFolder, error);
  }
  std::filesystem::path previous_;
  TKRTApplicationFileIO archives_;
};

}  // namespace engine::test
