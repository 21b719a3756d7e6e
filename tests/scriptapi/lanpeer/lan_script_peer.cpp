// One copy of the engine on the sample game whose LAN session is driven by
// script text alone, for the LAN script test: the host's script opens the
// session "Test" on the sample map; the member's script looks for "Test"
// among the discovered servers and joins it. The GUI root's LAN state
// writes each event it runs for, and the members it counts when the game
// starts; the host sends a tree the member selects; both start the game by
// script and load the map.
//
//   lan_script_peer GAMEFOLDER UDPPORT host OWNADDRESS
//   lan_script_peer GAMEFOLDER UDPPORT join OWNADDRESS PORT
//
// The host prints "port=N=" (its listener's port) once it hosts; every step prints
// what its script wrote. Every wait ends after 60 s with exit code 2.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/startup.h"
#include "gui/root/basecontrol.h"
#include "net/record/recordmanager.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/sockets.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "samplegame/samplereplay.h"
#include "scene/viewers/engineviewer.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace {

using namespace engine;

std::unique_ptr<TXProject> project;
bool loaded = false;

// Gives the GUI root a LAN state that writes the code it runs for. The
// members are counted at the start itself (leReady): the member leaves as
// soon as it has seen the start, and its leaving may be served in the same
// pass that started the host's game, so a count taken after the pass may
// miss it. A map load makes a new GUI root: it gets the state again. Once
// the game runs, a member runs only states marked to run locally. The
// state has a name of its own: the sample's GUI has a LanChange state, and
// a machine runs the first state of a name.
bool ListenToLanEvents() {
  auto* root = dynamic_cast<TXBaseControl*>(project->GuiBaseControl());
  if (!root) return false;
  TXScriptState* state = root->StateMachine().AddScriptState(
      "PeerLanEvents",
      "ConsoleWriteln('lan event ' + IntToStr(gLanEvent)); if gLanEvent = leClientInfo then BoolRegister1 := True;"
      "if gLanEvent = leReady then ConsoleWriteln('ready with ' + IntToStr(LanGetClientsCount) + ' members');");
  state->Flags |= sfLanClientExecute;
  root->StateMachine().CompileAllStates();
  root->StateOnLanChange = "PeerLanEvents";
  return true;
}

// Serves the sockets and runs the project's frames until done() holds.
bool Pump(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    platform::WaitForSockets(2);
    platform::EventLoop().ProcessMessages();
    // A map the handshake ordered loads here, as the frame step would.
    if (project->NeededMap) {
      const std::string map = project->NeededMapFileName;
      project->NeededMap = false;
      loaded = project->LoadGameMapFile(map, "", false) && ListenToLanEvents();
      std::printf("%s %s\n", loaded ? "loaded" : "failed to load", map.c_str());
      std::fflush(stdout);
    }
  }
  return true;
}

// Runs script text with the project's host; what it wrote to the console.
std::string Script(const std::string& text) {
  ScriptConsoleText().clear();
  TXDMScript& host = DMScriptInstance();
  std::unique_ptr<TDSProgram> program = host.CompileText(text);
  // A failed compile still gives a program, one that does nothing.
  if (!program || host.ErrorFlag) {
    for (const std::string& m : host.Messages) std::printf("compile: %s\n", m.c_str());
    return "";
  }
  program->Run();
  std::string out = ScriptConsoleText();
  std::printf("%s", out.c_str());
  std::fflush(stdout);
  return out;
}
bool ScriptSays(const std::string& expression) {
  return Script("if " + expression + " then ConsoleWriteln('yes');").find("yes") != std::string::npos;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "lan_script_peer: %s\n", why.c_str());
  return 2;
}

int Play(int argc, char** argv) {
  if (argc < 5) return Fail("wrong arguments");
  const std::string folder = argv[1];
  const auto udpPort = uint16_t(std::atoi(argv[2]));
  const bool hosting = std::string(argv[3]) == "host";
  const platform::TIPv4Address own = platform::StringToIPv4(argv[4]);
  if (!hosting && argc < 6) return Fail("the host's port is missing");
  if (::chdir(folder.c_str()) != 0) return Fail("no game folder " + folder);
  platform::SetProgramFolder(std::filesystem::current_path().string());

  samplegame::RegisterEngineClasses();
  project = TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  auto* lan = dynamic_cast<TXRecordManager*>(project->RecordManager());
  if (!lan) return Fail("the project has no LAN object");
  project->SetMode(TXProjectMode::pmRun);
  samplegame::UseFixedFrames(*project);
  lan->SetOwnAddress(own);
  lan->SetBroadcastAddress(0xFFFFFF7F);
  lan->SetUDPPort(udpPort);
  lan->SetPort(hosting ? 0 : uint16_t(std::atoi(argv[5])));

  if (!ListenToLanEvents()) return Fail("the project has no GUI root");

  if (hosting) {
    Script(
        "LanSetMyNick('Host'); LanCreateGame('', 'Test', 'data\\maps\\sample.map', 2);"
        "LanSetClientPlayerNameByIndex(LanGetClientIndexByID(LanMyInfoID), 'Aldric');");
    if (!ScriptSays("GetLanMode = 2")) return Fail("no session");
    std::printf("port=%d=\n", int(lan->ListenPort()));
    std::fflush(stdout);
    // The member's record arrives: the LAN state runs for leClientInfo.
    if (!Pump([] { return ScriptSays("LanGetClientsCount = 2"); })) return Fail("nobody joined");
    if (!Pump([] { return ScriptSays("BoolRegister1"); })) return Fail("the LAN state saw no leClientInfo");
    Script(
        "var h, s: Integer; h := ParserCreate('Greeting'); s := ParserSelectByHandle(h);"
        "ParserSetValueByKey('Text', 'hello member');"
        "LanSendParser(0, h);");
    // Ready once the member is.
    Script("LanDoStart;");
  } else {
    // Looks for "Test" among the discovered servers, then joins it by its
    // address.
    Script("LanSetMyNick('Member'); LanRefreshServersList;");
    const std::string find =
        "var h, i, id: Integer; h := ParserCreate('Servers'); LanGetServersListToParser(h); id := 0;"
        "for i := 0 to ParserGetCountByHandle(h) - 1 do begin"
        "  if ParserSelectByHandleByIndex(h, i) <> 0 then"
        "  if ParserGetValueByKey('Name') = 'Test' then id := ParserGetIntValueByKey('ID');"
        "end;"
        "ParserFreeByHandle(h);"
        "if id <> 0 then begin ConsoleWriteln('found ' + LanIpToString(id)); LanJoinGame('', LanIpToString(id), "
        "False); end;";
    if (!Pump([&] { return Script(find).find("found") != std::string::npos; })) return Fail("Test was not found");
    if (!Pump([] { return ScriptSays("LanGetClientsCount = 2"); })) return Fail("not joined");
    // The member plays Sylva: its record goes to the session.
    Script("LanSetClientPlayerNameByIndex(LanGetClientIndexByID(LanMyInfoID), 'Sylva'); LanClSetMyTeam(1);");
    // The host's tree.
    if (!Pump([] {
          return Script(
                     "var h: Integer; h := LanSelectParser;"
                     "if ParserGetValueByKey('Text') = 'hello member' then ConsoleWriteln('tree arrived');")
                     .find("tree arrived") != std::string::npos;
        }))
      return Fail("the host's tree did not arrive");
    Script("LanDoStart;");
  }
  // Everybody ready: the map is ordered and loaded, then the game starts.
  if (!Pump([] { return ScriptSays("GetLanGameState = 2"); }) && !ScriptSays("GetLanGameState = 3"))
    return Fail("the game was not ordered");
  if (!Pump([] { return !project->NeededMap && loaded; })) return Fail("no map");
  Script("LanDoReady;");
  if (!Pump([] { return ScriptSays("IsLanReady"); })) return Fail("the game did not start");
  if (hosting) {
    // The member leaves once it has seen the start.
    Pump([] { return ScriptSays("LanGetClientsCount < 2"); });
    Script("LanTerminateGame;");
  } else {
    Script("LanTerminateGame;");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Play(argc, argv);
  // The project goes before the program's statics, whatever the outcome.
  project.reset();
  return code;
}
