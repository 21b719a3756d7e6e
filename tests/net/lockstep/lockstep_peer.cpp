// One copy of the engine in a LAN game on the sample map, headless, for the
// lockstep test: it hosts or joins a session on loopback, starts the game
// once every member is there, plays fixed frames of 1/60 s and prints each
// frame's digest ("frame N DIGEST"). The host then saves the game as a
// replay.
//
//   lockstep_peer GAMEFOLDER UDPPORT FRAMES host OWNADDRESS MEMBERS REPLAYFILE
//   lockstep_peer GAMEFOLDER UDPPORT FRAMES join OWNADDRESS HOSTADDRESS:PORT PLAYER
//
// The host prints "port N" (its listener's port) first. Frames stay in
// step through two game packets of the test's own: after each frame the
// host queues "frame done" behind the frame's action package, and a member
// plays a frame only once the host's is done; the member answers, and the
// host plays the next frame only once every member has answered. So every
// member executes each of the host's packages in the frame that recorded
// it. Every wait ends after 60 s with exit code 2.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/startup.h"
#include "base/files/fileio.h"
#include "content/animations/animation.h"
#include "net/record/recordmanager.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/sockets.h"
#include "project/project.h"
#include "project/roles/projectobjects.h"
#include "samplegame/samplelan.h"
#include "samplegame/samplemap.h"
#include "samplegame/samplereplay.h"
#include "scene/viewers/engineviewer.h"

namespace {

using namespace engine;

// Game packets of the test's own, body an int32 frame number.
constexpr uint16_t kFrameDone = 1300;  // host to session
constexpr uint16_t kFrameSeen = 1301;  // member to host

class LockstepPeer : public TXRecordManager {
 public:
  int32_t hostFrame = 0;
  std::map<int32_t, int32_t> answers;  // frame -> members that played it

  void Tell(uint16_t code, int32_t frame) {
    auto package = std::make_shared<TXPackage>();
    package->Clear(code);
    package->WriteInteger(frame);
    if (Hosting())
      QueueToSession(package, nullptr, false);
    else
      QueueToServer(package);
  }

 protected:
  void OnPackage(TXLanClientInfoBase* member, TXPackage& package) override {
    TXRecordManager::OnPackage(member, package);
    if (package.Code() != kFrameDone && package.Code() != kFrameSeen) return;
    package.Seek(0);
    int32_t frame = 0;
    if (!package.TryReadInteger(frame)) return;
    if (package.Code() == kFrameDone)
      hostFrame = frame;
    else
      ++answers[frame];
  }
};

bool Pump(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    platform::WaitForSockets(2);
    platform::EventLoop().ProcessMessages();
  }
  return true;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "lockstep_peer: %s\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The locale the environment names (the test runs a member in a
  // decimal-comma one).
  std::setlocale(LC_ALL, "");
  if (argc != 8) return Fail("wrong arguments");
  const std::string folder = argv[1];
  const auto udpPort = uint16_t(std::atoi(argv[2]));
  const int32_t frames = std::atoi(argv[3]);
  const bool host = std::string(argv[4]) == "host";
  const platform::TIPv4Address own = platform::StringToIPv4(argv[5]);
  if (::chdir(folder.c_str()) != 0) return Fail("no game folder " + folder);
  platform::SetProgramFolder(std::filesystem::current_path().string());

  app::RegisterEngineClasses();
  RegisterProjectObject("TXRecordManager",
                        []() -> std::unique_ptr<TComponent> { return std::make_unique<LockstepPeer>(); });
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, app::kProjectFile);
  auto* peer = dynamic_cast<LockstepPeer*>(project->RecordManager());
  if (!peer) return Fail("the project made no lockstep record manager");
  project->SetMode(TXProjectMode::pmRun);
  // Frames run only under the peer's hand. The project's clock would
  // otherwise run frames whenever the event loop serves the sockets: its
  // frame step would load the ordered map before the peer sees the order,
  // and every copy would play a different number of frames before the game.
  app::UseFixedFrames(*project);
  peer->SetOwnAddress(own);
  peer->SetBroadcastAddress(0xFFFFFF7F);
  peer->SetUDPPort(udpPort);

  // What a failure reports of the session.
  auto session = [&] {
    std::string text = " (game state " + std::to_string(peer->GameState()) + ", members";
    for (int i = 0; i < peer->MemberCount(); ++i) {
      const auto* member = static_cast<const TXLanClientInfo*>(peer->Member(i));
      text += " " + member->PlayerName + ":" + std::to_string(member->HandshakeState);
    }
    return text + ")";
  };
  int32_t members = 0;
  std::string player;
  if (host) {
    members = std::atoi(argv[6]);
    peer->SetPort(0);
    if (!peer->CreateGame("")) return Fail("no session");
    peer->OwnInfo().PlayerName = "Aldric";
    peer->SetMapFile(app::kSampleLanMap);
    std::printf("port %d\n", int(peer->ListenPort()));
    std::fflush(stdout);
  } else {
    const std::string address = argv[6];
    const size_t colon = address.find(':');
    if (colon == std::string::npos) return Fail("HOSTADDRESS:PORT expected");
    player = argv[7];
    peer->SetPort(uint16_t(std::atoi(address.c_str() + colon + 1)));
    peer->JoinGame("", address.substr(0, colon), false);
  }

  // Every member in, with its player's name; then ready, the host's map,
  // loaded and the start.
  if (!host) {
    if (!Pump([&] { return peer->GameState() == 1 && peer->MemberCount() >= 2; }))
      return Fail("not joined" + session());
    peer->OwnInfo().PlayerName = player;
    peer->BroadcastClientInfo();
  }
  if (!Pump([&] { return peer->GameState() == 1 && (!host || peer->MemberCount() == members); }))
    return Fail("the members did not come" + session());
  if (host && !Pump([&] {
        for (int i = 0; i < peer->MemberCount(); ++i)
          if (peer->Member(i)->PlayerName.empty()) return false;
        return true;
      }))
    return Fail("a member has no player" + session());
  // A member declares itself ready only once the host did: by then the host
  // holds every member's record, and a record arriving after a member's
  // ready would take its ready back.
  if (!host && !Pump([&] {
        for (int i = 0; i < peer->MemberCount(); ++i) {
          const auto* member = static_cast<const TXLanClientInfo*>(peer->Member(i));
          if (member->IsHost == 1 && member->HandshakeState == 1) return true;
        }
        return false;
      }))
    return Fail("the host was not ready" + session());
  peer->DoStart();
  if (!Pump([&] { return peer->GameState() == 2 && project->NeededMap; })) return Fail("no map to load" + session());
  // Every copy loads with the same game seed.
  SetAnimationRandomKey(0);
  const std::string map = project->NeededMapFileName;
  project->NeededMap = false;
  if (!project->LoadGameMapFile(map, "", false)) return Fail("the map does not load");
  app::SeatSampleLanPlayers(*project);
  peer->DoReady();
  if (!Pump([&] { return peer->GameState() == 3; })) return Fail("the game did not start");

  app::UseFixedFrames(*project);
  for (int32_t frame = 1; frame <= frames; ++frame) {
    if (host) {
      if (frame > 1 && !Pump([&] { return peer->answers[frame - 1] == members - 1; }))
        return Fail("a member did not play frame " + std::to_string(frame - 1));
    } else if (!Pump([&] { return peer->hostFrame >= frame; })) {
      return Fail("the host did not play frame " + std::to_string(frame));
    }
    app::StepFixedFrame(*project);
    std::printf("frame %d %s\n", int(frame), app::FrameDigest(*project).c_str());
    peer->Tell(host ? kFrameDone : kFrameSeen, frame);
  }
  std::fflush(stdout);
  if (!host) {
    // The last answer leaves through the send thread: the member stays
    // until the host ends the session.
    if (!Pump([&] { return peer->LanMode() == 0; })) return Fail("the host did not end the session");
    return 0;
  }
  if (!Pump([&] { return peer->answers[frames] == members - 1; })) return Fail("a member did not end");
  TMemoryStream replay;
  if (!project->SaveReplayToStream(&replay, map)) return Fail("the replay is not saved");
  replay.SaveToFile(argv[7]);
  peer->Terminate(0);
  return 0;
}
