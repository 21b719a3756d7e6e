// One copy of the engine in a LAN game on the sample map, headless, for the
// lockstep tests: the program's own session code (the sample's LAN glue
// and the record manager's lockstep) on fixed frames of 1/60 s, run as
// fast as the lockstep lets them. It hosts or joins a session on loopback,
// readies once the session has its members, loads the host's map, plays
// FRAMES game frames in step and prints every digest the lockstep takes
// ("frame N DIGEST") and every notice ("notice: TEXT"). Every member
// orders its player's first group every three game seconds (a new column
// count: it asks the host, which runs it for all); the host orders its own
// first group between its frames every three game seconds as well (a new
// column count and a move to and fro). The host then saves the game as a
// replay and ends the session; a member ends when the session does.
//
//   lockstep_peer GAMEFOLDER UDPPORT FRAMES TIMEOUTMS host OWNADDRESS MEMBERS REPLAYFILE
//   lockstep_peer GAMEFOLDER UDPPORT FRAMES TIMEOUTMS join OWNADDRESS HOSTADDRESS:PORT PLAYER
//
//   lockstep_peer GAMEFOLDER replay FRAMES REPLAYFILE
//   lockstep_peer GAMEFOLDER record FRAMES REPLAYFILE
//
// With LOCKSTEP_PEER_ORDERS=battle the copies give the battle's orders
// instead: at set game seconds each sends its player's groups into the
// valley as the game's Move command does (Gorwen's warband holds there).
// Every copy prints its players' losses at its end ("losses NAME N ...").
//
// With LOCKSTEP_PEER_DUMP=FILE in its environment a copy writes the game
// state's dump (net/record/digest.h) after every game frame to FILE, each
// headed "frame N": two copies' files show where they part.
//
// The host prints "port N" (its listener's port) first. TIMEOUTMS is the
// lockstep's timeout for a silent peer. A member whose session ends before
// its frames are played exits with code 3; any copy whose wait passes
// 120 s with 2. The replay form loads the replay as the program does (in a
// frame), plays FRAMES frames and prints the digest of every 60th frame
// after the load's (taken at the frame's end, as the lockstep takes it),
// "mismatches N" for the recorded digests it met that differed, and the
// players' losses.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/startup.h"
#include "base/files/fileio.h"
#include "movement/groups/group.h"
#include "net/record/digest.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/sockets.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "samplegame/samplelan.h"
#include "samplegame/samplemap.h"
#include "samplegame/samplereplay.h"
#include "scene/tree/cadencer.h"
#include "scene/viewers/engineviewer.h"

namespace {

using namespace engine;

int Fail(const std::string& why) {
  std::fprintf(stderr, "lockstep_peer: %s\n", why.c_str());
  return 2;
}

// The player's first group gets another column count.
void OrderFirstGroup(TXProject& project, const std::string& playerName, int32_t second) {
  TXPlayer* player = project.Players().FindPlayerByName(playerName);
  if (!player || player->Groups().GetCount() == 0) return;
  auto* group = dynamic_cast<TXFormationGroup*>(player->Groups().GetGroup(0));
  if (!group) return;
  group->GameObjectsGrid().SetColumns(2 + second / 3 % 4);
  group->GameObjectsGrid().RebuildIfChanged();
}

// The host's own order: its first group gets another column count and
// moves 12 units along x, to and fro.
void MoveFirstGroup(TXProject& project, const std::string& playerName, int32_t second) {
  TXPlayer* player = project.Players().FindPlayerByName(playerName);
  if (!player || player->Groups().GetCount() == 0) return;
  auto* group = dynamic_cast<TXFormationGroup*>(player->Groups().GetGroup(0));
  if (!group) return;
  OrderFirstGroup(project, playerName, second + 3);
  // Where its members stand, measured here alone: the group's own centre
  // is the game's, which only its recorded orders change.
  TVec3f target{0, 0, 0};
  for (int32_t i = 0; i < group->CountGameObjects(); ++i) {
    const TVec3f at = group->GetGameObject(i)->Position().GetAsAffine();
    target.x += at.x / float(group->CountGameObjects());
    target.z += at.z / float(group->CountGameObjects());
  }
  target.x += second / 3 % 2 == 0 ? 12.0f : -12.0f;
  group->SetPosition(target);
}

// A Move order as the game's command gives it to a picked group: the
// stretch target at (x, z), facing north, applied, then the group's
// CmdMove state. On a member both travel to the host as requests; the
// host runs them at the end of its next frame, on every copy alike.
void OrderGroupTo(TXProject& project, const std::string& playerName, const std::string& groupName, float x, float z) {
  TXPlayer* player = project.Players().FindPlayerByName(playerName);
  auto* group = player ? dynamic_cast<TXFormationGroup*>(player->Groups().FindByName(groupName)) : nullptr;
  if (!group || group->CountGameObjects() == 0) return;
  group->ResetStretch();
  group->StretchPosition = {x, 0, z};
  group->ApplyStretch();
  group->ExecuteState("CmdMove");
}

// The battle's orders (LOCKSTEP_PEER_ORDERS=battle): at its game second,
// each copy sends its player's groups named here into the valley, where
// Gorwen's warband holds and the other player's groups come too.
struct BattleOrder {
  int32_t second;
  const char* player;
  const char* group;
  float x, z;
};
constexpr BattleOrder kBattleOrders[] = {
    {2, "Aldric", "Guard", 8, 8},   {2, "Aldric", "Archers", 4, 10}, {3, "Sylva", "Grove", 9, 5},
    {20, "Sylva", "Wardens", 8, 7}, {30, "Aldric", "Archers", 7, 9}, {40, "Sylva", "Grove", 10, 9},
};

// Each player's value Losses, "Aldric 2 Sylva 0 ...".
std::string LossesText(TXProject& project) {
  std::string text;
  for (int32_t i = 0; i < project.Players().GetPlayerCount(); ++i) {
    TXPlayer* player = project.Players().GetPlayerAt(i);
    if (player->PlayerName.empty() || player->PlayerName[0] == '@') continue;
    text += (text.empty() ? "" : " ") + player->PlayerName + " " +
            std::to_string(player->GlobalStateMachine().GetIntValueByName("Losses"));
  }
  return text;
}

// A project of the sample's on fixed frames that loads the file as the
// program loads a map (in a frame), and keeps the digest at every frame's
// end (where the lockstep takes it) in digest. Null, with the reason told,
// when the file does not load in the record mode wanted.
std::unique_ptr<TXProject> LoadInAFrame(const std::string& folder, const std::string& file, int32_t mode,
                                        std::string& digest) {
  if (::chdir(folder.c_str()) != 0) {
    Fail("no game folder " + folder);
    return nullptr;
  }
  platform::SetProgramFolder(std::filesystem::current_path().string());
  samplegame::RegisterEngineClasses();
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  project->SetMode(TXProjectMode::pmRun);
  samplegame::UseFixedFrames(*project);
  project->NeededMapFileName = file;
  project->NeededMap = true;
  samplegame::StepFixedFrame(*project);
  auto* records = dynamic_cast<TXRecordManager*>(project->RecordManager());
  if (!records || records->RecordMode() != mode) {
    Fail(file + " does not load in record mode " + std::to_string(mode));
    return nullptr;
  }
  TKRTCadencer& clock = project->Cadencer();
  TXProject* loaded = project.get();
  clock.OnProgressEnd = [&digest, loaded, end = clock.OnProgressEnd](TObject* sender, double dt, double nt) {
    end(sender, dt, nt);
    digest = samplegame::FrameDigest(*loaded);
  };
  return project;
}

// Writes the game state's dump of the frame when dump is open.
void DumpFrame(std::FILE* dump, TXProject& project, int32_t frame) {
  if (dump)
    std::fprintf(dump, "frame %d\n%s", int(frame), GameStateDump(&project.Players(), project.SpacePartition()).c_str());
}

std::FILE* OpenDump() {
  const char* dumpFile = std::getenv("LOCKSTEP_PEER_DUMP");
  return dumpFile ? std::fopen(dumpFile, "w") : nullptr;
}

// The sample map alone, loaded as the program loads it (in a frame), then
// played FRAMES frames at an uneven frame rate as the program's frame
// clock measures it: a clock fed by hand whose steps vary between 1/200 and
// 1/15 s. The battle's orders are given for both players at their game
// seconds (counted in sixtieths). Prints the digest at every 60th frame's
// end and saves the game as a replay.
int Record(const std::string& folder, int32_t frames, const std::string& file) {
  std::string digest;
  std::unique_ptr<TXProject> project = LoadInAFrame(folder, samplegame::kSampleLanMap, 2, digest);
  if (!project) return 2;
  // The clock the program's frame clock reads, fed here.
  TKRTCadencer& clock = project->Cadencer();
  clock.FPS = 0;
  clock.TimeReference = TKRTCadencerTimeReference::cmExternal;
  clock.TimeOrigin = 0;
  double now = clock.NewTime;
  uint32_t key = 20261217;
  std::FILE* dump = OpenDump();
  for (int32_t frame = 1; frame <= frames; ++frame) {
    key = key * 1664525u + 1013904223u;
    now += 1.0 / 200 + double(key >> 8) / double(1u << 24) * (1.0 / 15 - 1.0 / 200);
    clock.CurrentTime = now;
    for (const BattleOrder& order : kBattleOrders)
      if (order.second * samplegame::kFixedFramesPerSecond == frame)
        OrderGroupTo(*project, order.player, order.group, order.x, order.z);
    samplegame::StepFixedFrame(*project);
    DumpFrame(dump, *project, frame);
    if (frame % samplegame::kFixedFramesPerSecond == 0) std::printf("frame %d %s\n", int(frame), digest.c_str());
  }
  if (dump) std::fclose(dump);
  std::printf("losses %s\n", LossesText(*project).c_str());
  TMemoryStream replay;
  if (!project->SaveReplayToStream(&replay, samplegame::kSampleLanMap)) return Fail("the replay is not saved");
  replay.SaveToFile(file);
  return 0;
}

// Loads the replay as the program loads a map (in a frame), plays it.
int Replay(const std::string& folder, int32_t frames, const std::string& file) {
  std::string digest;
  std::unique_ptr<TXProject> project = LoadInAFrame(folder, file, 1, digest);
  if (!project) return 2;
  auto* records = dynamic_cast<TXRecordManager*>(project->RecordManager());
  std::FILE* dump = OpenDump();
  for (int32_t frame = 1; frame <= frames; ++frame) {
    samplegame::StepFixedFrame(*project);
    DumpFrame(dump, *project, frame);
    if (frame % samplegame::kFixedFramesPerSecond == 0) std::printf("frame %d %s\n", int(frame), digest.c_str());
  }
  if (dump) std::fclose(dump);
  std::printf("mismatches %d\nlosses %s\n", int(records->ReplayMismatches()), LossesText(*project).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The locale the environment names (the test runs a member in a
  // decimal-comma one).
  std::setlocale(LC_ALL, "");
  if (argc == 5 && std::string(argv[2]) == "replay") return Replay(argv[1], std::atoi(argv[3]), argv[4]);
  if (argc == 5 && std::string(argv[2]) == "record") return Record(argv[1], std::atoi(argv[3]), argv[4]);
  if (argc != 9) return Fail("wrong arguments");
  const std::string folder = argv[1];
  const auto udpPort = uint16_t(std::atoi(argv[2]));
  const int32_t frames = std::atoi(argv[3]);
  const int32_t timeoutMs = std::atoi(argv[4]);
  const bool host = std::string(argv[5]) == "host";
  if (::chdir(folder.c_str()) != 0) return Fail("no game folder " + folder);
  platform::SetProgramFolder(std::filesystem::current_path().string());

  samplegame::RegisterEngineClasses();
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  auto* lan = dynamic_cast<TXRecordManager*>(project->RecordManager());
  if (!lan) return Fail("the project made no record manager");
  project->SetMode(TXProjectMode::pmRun);
  // Frames run only under this loop's hand, one fixed frame each.
  samplegame::UseFixedFrames(*project);
  TXLockstep& lockstep = lan->Lockstep();
  lockstep.Settings.realTime = false;
  lockstep.Settings.timeout = std::chrono::milliseconds(timeoutMs);
  lan->SetUDPPort(udpPort);

  samplegame::SampleLanRequest request;
  request.host = host;
  request.ownAddress = argv[6];
  if (host) {
    request.members = std::atoi(argv[7]);
    lan->SetPort(0);
  } else {
    const std::string address = argv[7];
    const size_t colon = address.find(':');
    if (colon == std::string::npos) return Fail("HOSTADDRESS:PORT expected");
    request.hostAddress = address.substr(0, colon);
    request.player = argv[8];
    lan->SetPort(uint16_t(std::atoi(address.c_str() + colon + 1)));
  }
  std::string error;
  if (!samplegame::StartSampleLan(*project, request, error)) return Fail(error);
  if (host) {
    std::printf("port %d\n", int(lan->ListenPort()));
    std::fflush(stdout);
  }
  const std::string player = lan->OwnInfo().PlayerName;

  // The program's loop: messages and sockets, a frame when the lockstep
  // lets one run, the sample's LAN step after it.
  std::string notice;
  int32_t printed = 0, ordered = 0, dumped = 0;
  std::FILE* dump = OpenDump();
  bool played = false;
  const char* orders = std::getenv("LOCKSTEP_PEER_ORDERS");
  const bool battle = orders && std::string(orders) == "battle";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    if (std::chrono::steady_clock::now() > until)
      return Fail("out of time at frame " + std::to_string(lockstep.Frame()) + ", game state " +
                  std::to_string(lan->GameState()));
    platform::WaitForSockets(1);
    platform::EventLoop().ProcessMessages();
    // Frames run once the map is ordered: the copies come to the game alike,
    // whatever each did while the session filled.
    if (lan->GameState() >= 2 && lockstep.Frame() < frames) samplegame::StepFixedFrame(*project);
    samplegame::SampleLanStep(*project);
    if (dump && lockstep.Frame() > dumped) {
      dumped = lockstep.Frame();
      DumpFrame(dump, *project, dumped);
    }
    if (lockstep.Phase() == TLockstepPhase::lpRunning) {
      const int32_t second = lockstep.Frame() / samplegame::kFixedFramesPerSecond;
      // Members order (their requests run at the end of the host's next
      // frame on every copy), and the host between its frames (its orders
      // run at the end of its next frame, on every copy alike).
      if (battle) {
        for (const BattleOrder& order : kBattleOrders)
          if (order.second > ordered && order.second <= second && order.player == player)
            OrderGroupTo(*project, order.player, order.group, order.x, order.z);
        ordered = second;
      } else if (second >= ordered + 3 && lockstep.Frame() < frames) {
        ordered = second;
        if (host)
          MoveFirstGroup(*project, player, second);
        else
          OrderFirstGroup(*project, player, second);
      }
    }
    if (lockstep.LastDigestFrame() > printed) {
      printed = lockstep.LastDigestFrame();
      std::printf("frame %d %s\n", int(printed), DigestText(lockstep.LastDigest()).c_str());
      std::fflush(stdout);
    }
    if (lan->Notice() != notice) {
      notice = lan->Notice();
      if (!notice.empty()) std::printf("notice: %s\n", notice.c_str());
      std::fflush(stdout);
    }
    played = lockstep.Frame() >= frames;
    if (!host && lan->LanMode() == 0) break;
    if (host && played && lockstep.MembersFrame() >= frames) break;
  }
  if (dump) std::fclose(dump);
  std::printf("losses %s\n", LossesText(*project).c_str());
  if (!host) return played ? 0 : 3;
  TMemoryStream replay;
  if (!project->SaveReplayToStream(&replay, samplegame::kSampleLanMap)) return Fail("the replay is not saved");
  replay.SaveToFile(argv[8]);
  lan->Terminate(0);
  return 0;
}
