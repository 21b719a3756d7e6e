// The readers of the project and game state, run in one project per
// process made as the engine program makes it (the sample game folder is
// the current folder, its project file and resource configuration loaded):
// the project file, the resource configuration and the resource section,
// user profiles, camera presets, properties and records (with the camera
// tracks), the map file and the map section (with its water fields and the
// water record), players (section and file), armies, AI regions (section
// and file), scenarios and quests, and recorded actions (a package's, as
// replays and LAN members run them, and the map file's record section
// replayed for a few frames). Inputs to the map file reader replace the
// running map, as a load does; the others read into the project's own
// objects (recorded actions act on the sample map's).
#include <algorithm>
#include <span>

#include "app/startup.h"
#include "base/files/platformhelpers.h"
#include "fuzz_support.h"
#include "net/package/package.h"
#include "net/record/recordmanager.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/managers/questqueries.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/players/armies.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/userprofile.h"
#include "readers.h"
#include "samplegame/samplemap.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/water/water.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

// The process's project, with the sample map loaded once.
TXProject& Project() {
  static TXProject* project = [] {
    EnterGameFolder();
    samplegame::RegisterEngineClasses();
    TXProject* made =
        TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile)
            .release();
    made->LoadGameMapFile("data\\maps\\sample.map", "", false);
    return made;
  }();
  return *project;
}

std::string Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

void ProjectFile(const uint8_t* data, size_t size) {
  TXProject& project = Project();
  project.LoadFromStreamProject(StreamOf(data, size).get());
  // The next input starts from the sample project again.
  project.LoadProjectFile(samplegame::kProjectFile);
}

// Read as the project file reads it: after the project's reset, which
// frees the map's objects before the libraries they use go.
void ResourceConfiguration(const uint8_t* data, size_t size) {
  TXProject& project = Project();
  project.ResetProject();
  project.Resource().LoadFromStream(StreamOf(data, size).get());
  project.LoadProjectFile(samplegame::kProjectFile);
}

void ResourceSection(const uint8_t* data, size_t size) { Project().Resource().ReadMapSection(*StreamOf(data, size)); }

// The input as the profile file of a profile, which is then selected.
void Profile(const uint8_t* data, size_t size) {
  TXUserProfile& profiles = Project().UserProfile();
  WriteFileAt(profiles.ProfilesFolder() + "fuzz/profile.cfg", Text(data, size));
  profiles.SelectProfile("fuzz");
}

TXCameraList& Cameras() { return *dynamic_cast<TXCameraList*>(Project().CameraList()); }

void CameraPresets(const uint8_t* data, size_t size) {
  std::unique_ptr<TKRTParserEx> document = DocumentOf(data, size);
  if (document) Cameras().LoadFromNode(document->GetSection(0), true);
}

void CameraPresetRecords(const uint8_t* data, size_t size) { Cameras().LoadFromStream(*StreamOf(data, size), true); }

void CameraProperties(const uint8_t* data, size_t size) {
  Cameras().Camera()->LoadPropertiesFromFile(WriteTempFile("camera.cfg", Text(data, size)));
}

// The record, then a frame of the camera's own step: its ground queries
// run at whatever place the record gave.
void CameraRecord(const uint8_t* data, size_t size) {
  TXCamera& camera = *Cameras().Camera();
  camera.LoadFromStream(*StreamOf(data, size));
  camera.ProgressFrame({0.05, 1});
  camera.CurrentTrnHeight();
}

void CameraTracks(const uint8_t* data, size_t size) {
  Project().Map().CameraTrackList().LoadFromStream(*StreamOf(data, size));
}

void MapFile(const uint8_t* data, size_t size) {
  Project().LoadGameMapFromStream(StreamOf(data, size).get(), "", size > 0 && data[0] % 2);
}

// The first byte asks for a merge.
void MapSection(const uint8_t* data, size_t size) {
  if (size < 1) return;
  Project().Map().ReadFromStream(*StreamOf(data + 1, size - 1), data[0] % 2);
}

TXPlayer& FirstPlayer() {
  TXPlayers& players = Project().Players();
  return players.GetPlayerCount() > 0 ? *players.GetPlayerAt(0) : *players.AddPlayer();
}

void Players(const uint8_t* data, size_t size) { Project().Players().ReadFromStream(*StreamOf(data, size)); }

void PlayerFile(const uint8_t* data, size_t size) {
  FirstPlayer().LoadFromFile(WriteTempFile("player.ply", Text(data, size)));
}

// The armies of the first player, whose groups they name.
void Armies(const uint8_t* data, size_t size) { FirstPlayer().Armies().ReadFromStream(*StreamOf(data, size)); }

void AIRegions(const uint8_t* data, size_t size) {
  Project().Map().AIRegionManager().ReadFromStream(*StreamOf(data, size));
}

void AIRegionFile(const uint8_t* data, size_t size) {
  Project().Map().AIRegionManager().LoadFromFile(WriteTempFile("regions.txt", Text(data, size)));
}

// The first byte asks to keep the scenarios there are.
void Scenarios(const uint8_t* data, size_t size) {
  if (size < 1) return;
  Project().Players().ScenarioList().ReadFromStream(*StreamOf(data + 1, size - 1), data[0] % 2);
}

void Quests(const uint8_t* data, size_t size) {
  static TXQueryMachine machine(&Project());
  machine.LoadFromParserFile(WriteTempFile("quests.txt", Text(data, size)));
}

void WaterFields(const uint8_t* data, size_t size) {
  Project().Map().WaterFields().ReadFromStream(*StreamOf(data, size));
}

void WaterRecord(const uint8_t* data, size_t size) {
  Project().Map().WaterManager().ReadFromStream(StreamOf(data, size).get());
}

TXRecordManager& Records() { return *dynamic_cast<TXRecordManager*>(Project().RecordManager()); }

// The input as the body of a package of recorded actions.
void RecordActions(const uint8_t* data, size_t size) {
  TXPackage package;
  if (size > 0) package.WriteData(data, int32_t(std::min<size_t>(size, kMaxNetworkBodyLength)));
  Records().ExecuteActions(package);
}

// A replay's record section, played for a few frames, then forgotten.
void RecordSection(const uint8_t* data, size_t size) {
  TXRecordManager& records = Records();
  records.ReadRecordSection(*StreamOf(data, size), true);
  double time = 0;
  for (int i = 0; i < 4; ++i) {
    time += 0.25;
    records.AdvanceClock({0.25, time});
    records.ProcessFrame({0.25, time});
  }
  records.ResetRecording();
}

constexpr Reader kReaders[] = {
    {"projectfile", ProjectFile},
    // The configuration file, the map's resource section.
    {"resourceconfiguration", Parts<ResourceConfiguration, ResourceSection>},
    {"profile", Profile},
    // Presets as text, as records.
    {"camerapresets", Parts<CameraPresets, CameraPresetRecords>},
    {"cameraproperties", CameraProperties},
    // The camera's record, the map's camera tracks.
    {"camerarecord", Parts<CameraRecord, CameraTracks>},
    {"mapfile", MapFile},
    // The map section, its water fields, the water manager's record.
    {"mapsection", Parts<MapSection, WaterFields, WaterRecord>},
    // The players section, a player's file.
    {"players", Parts<Players, PlayerFile>},
    {"armies", Armies},
    // The regions' section, their file.
    {"airegions", Parts<AIRegions, AIRegionFile>},
    {"scenarios", Scenarios},
    {"quests", Quests},
    // A package's actions, a replayed record section.
    {"recordings", Parts<RecordActions, RecordSection>},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
