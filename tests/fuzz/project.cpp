// The readers of the project and game state, run in one project per
// process made as the engine program makes it (the sample game folder is
// the current folder, its project file and resource configuration loaded):
// the project file, the resource configuration and the resource section,
// user profiles, camera presets, properties and records (with the camera
// tracks), the map file and the map section (with its water fields and the
// water record), players (section and file), armies, AI regions (section
// and file), scenarios and quests, and recorded actions (a package's, as
// replays and LAN members run them, and the map file's record section
// replayed for a few frames), and what LAN peers and a lobby send the
// record manager (the packages of a session, a host's or a member's,
// discovery datagrams, lobby replies). Inputs to the map file reader
// replace the running map, as a load does; the others read into the
// project's own objects (recorded actions act on the sample map's).
#include <algorithm>
#include <span>

#include "app/startup.h"
#include "base/files/platformhelpers.h"
#include "fuzz_support.h"
#include "net/lan/lan.h"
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

// The session's packages and datagrams reach the record manager as its
// socket readers hand them on, after the framing.
struct LanAccess : TXRecordManager {
  static void Deliver(TXLan& lan, TXPackage& package) {
    (lan.*&LanAccess::Dispatch)(lan.FindClientInfo(package.SenderId()), package);
  }
  static void DeliverDatagram(TXLan& lan, const platform::TDatagram& datagram) {
    (lan.*&LanAccess::OnUDPRead)(datagram);
  }
};

// Every package the bytes hold, framed as a connection delivers them, one
// after the other; the rest of a package cut short is dropped.
template <class Handle>
void EachPackage(const uint8_t* data, size_t size, Handle&& handle) {
  const std::unique_ptr<TMemoryStream> stream = StreamOf(data, size);
  TXPackage package;
  while (package.ReadFromStream(*stream) && package.IsComplete()) {
    package.Seek(0);
    handle(package);
  }
}

// The record manager's sessions stay on loopback: it hosts on a port the
// system chooses, joins a port where nobody listens (the connection is
// never serviced), and its discovery goes to loopback's broadcast address
// on a port this process keeps.
constexpr platform::TIPv4Address kLanOwnAddress = 0x0100007F;        // 127.0.0.1
constexpr platform::TIPv4Address kLanBroadcastAddress = 0xFFFFFF7F;  // 127.255.255.255
constexpr uint32_t kLanPeerAddress = 0x0200007F;                     // 127.0.0.2

TXRecordManager& LanRecords() {
  static TXRecordManager& records = []() -> TXRecordManager& {
    static platform::TUdpSocket holder;
    holder.Bind(kLanBroadcastAddress, 0, true);
    TXRecordManager& lan = Records();
    lan.SetOwnAddress(kLanOwnAddress);
    lan.SetBroadcastAddress(kLanBroadcastAddress);
    lan.SetUDPPort(holder.Port());
    return lan;
  }();
  return records;
}

// A few frames of the game, which run the actions received, then the
// session's end.
void EndLanInput(TXRecordManager& lan) {
  double time = 0;
  for (int i = 0; i < 4; ++i) {
    time += 0.25;
    lan.AdvanceClock({0.25, time});
    lan.ProcessFrame({0.25, time});
  }
  lan.Terminate(0);
  if (lan.IsPublicServerMode()) lan.LeavePublicServer();
  lan.ResetRecording();
}

// The packages a host receives from its members.
void LanHost(const uint8_t* data, size_t size) {
  TXRecordManager& lan = LanRecords();
  lan.SetPort(0);
  if (!lan.CreateGame("")) return;
  EachPackage(data, size, [&](TXPackage& p) { LanAccess::Deliver(lan, p); });
  EndLanInput(lan);
}

// The packages a member receives from its host and through it.
void LanMember(const uint8_t* data, size_t size) {
  TXRecordManager& lan = LanRecords();
  lan.SetPort(1);
  lan.JoinGame("", "127.0.0.1", false);
  EachPackage(data, size, [&](TXPackage& p) { LanAccess::Deliver(lan, p); });
  EndLanInput(lan);
}

// Discovery datagrams, each package one, to a host and to a copy looking
// for sessions.
void LanDatagrams(const uint8_t* data, size_t size) {
  TXRecordManager& lan = LanRecords();
  for (bool hosting : {true, false}) {
    lan.SetPort(0);
    if (hosting && !lan.CreateGame("")) return;
    if (!hosting) lan.EnableDiscovery();
    EachPackage(data, size, [&](TXPackage& p) {
      platform::TDatagram datagram{{p.Data(), p.Data() + p.Length()}, kLanPeerAddress, 31524};
      LanAccess::DeliverDatagram(lan, datagram);
    });
    lan.Terminate(0);
  }
}

// Lobby replies and the session traffic the lobby passes on: to a copy
// that only entered the lobby, one that hosts a session there, and one
// that joined session 1001.
template <int role>
void LobbyReplies(const uint8_t* data, size_t size) {
  TXRecordManager& lan = LanRecords();
  lan.EnterPublicServer("127.0.0.1", 1);
  if (role == 1) lan.CreateGame("");
  if (role == 2) lan.JoinGame("", "1001", false);
  EachPackage(data, size, [&](TXPackage& p) {
    if (lan.IsPublicServerMode()) LanAccess::Deliver(lan, p);
  });
  EndLanInput(lan);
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
    // A host's packages, a member's, discovery datagrams.
    {"lanpackages", Parts<LanHost, LanMember, LanDatagrams>},
    // Lobby replies to a copy in the lobby, to one hosting there, to one
    // that joined.
    {"lobbyreplies", Parts<LobbyReplies<0>, LobbyReplies<1>, LobbyReplies<2>>},
};

}  // namespace

// Every reader here works on the project and its sample map: they load
// before the first input, so that no input's time holds the load (a
// sanitised load takes seconds, tens of them on a busy machine).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Project();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
