// The LAN family from scripts: the table with its variable and event
// constants, the answers of an idle LAN object, and the trees the list
// functions write, against real LAN objects on loopback addresses.
#include <algorithm>
#include <string>
#include <vector>

#include "../../net/net_fixture.h"
#include "../../support/test_paths.h"
#include "../api_fixture.h"
#include "base/files/tree.h"
#include "net/lan/hostaddress.h"
#include "net/record/recordmanager.h"
#include "script/statemachine.h"
#include "scriptapi/lan/lan.h"
#include "scriptapi/parser/parser.h"
#include "tools/lobbyserver/lobbyserver.h"

namespace engine {
namespace {

using test::ScriptApiTest;

// A record manager on a loopback address that notes the events it raises;
// its listener takes a free port, its discovery stays on loopback.
class ScriptedLan : public TXRecordManager {
 public:
  explicit ScriptedLan(uint8_t last) {
    SetOwnAddress(test::Loopback(last));
    SetPort(0);
    SetBroadcastAddress(test::kLoopbackBroadcast);
    SetUDPPort(test::TestUdpPort());
  }
  std::vector<int32_t> events;
  int clientInfos = 0;  // member records that arrived
  bool Saw(int32_t code) const { return std::find(events.begin(), events.end(), code) != events.end(); }

 protected:
  void OnClientInfo(TXLanClientInfoBase* member) override {
    ++clientInfos;
    TXRecordManager::OnClientInfo(member);
  }
  void OnLanEvent(int32_t code) override {
    events.push_back(code);
    TXRecordManager::OnLanEvent(code);
  }
};

// The project link with the LAN object the scripts act on.
struct LanLink : test::PlayersLink {
  TXRecordManager* lan = nullptr;
  IStateExecutionGate* RecordManager() const override { return lan; }
};

class LanScripts : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    lanLink.players = &players;
    lanLink.lan = &lan;
    Host().SetProject(&lanLink);
  }
  void TearDown() override {
    Host().SetProject(&link);
    ScriptApiTest::TearDown();
  }
  // A tree of the script's own holding one stale child.
  int32_t StaleTree(const std::string& name) {
    const int32_t handle = scriptapi::ParserCreate(name);
    scriptapi::ByParserHandle(handle)->WriteString("Stale", "yes");
    return handle;
  }
  static TKRTParserStruct& Tree(int32_t handle) { return *scriptapi::ByParserHandle(handle); }

  ScriptedLan lan{2};
  LanLink lanLink;
};

// ---------------------------------------------------------------------------
// The table

TEST_F(ScriptApiTest, LanFamilyRowsThenGLanEventThenTheEventConstants) {
  const scriptapi::TApiFamily* family = nullptr;
  for (const scriptapi::TApiFamily& f : scriptapi::ScriptApiFamilies())
    if (f.Family == TScriptBindingFamily::sbfLAN) family = &f;
  ASSERT_NE(family, nullptr);
  const std::vector<const scriptapi::TApiRow*> rows = scriptapi::FamilyRows(*family);
  ASSERT_EQ(rows.size(), 107u);
  EXPECT_STREQ(rows[0]->Declaration, " function IsLanGame(): Boolean");
  EXPECT_STREQ(rows[81]->Declaration, "procedure LanSetSendDataThreadDeltaPriority(const DeltaPriority : Integer)");
  EXPECT_STREQ(rows[82]->Declaration, " function GetRecordEnabled: Boolean");

  // Names and values as scripts know them, in the order they are declared.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"leNone", 0},
      {"leReady", 1},
      {"leTerminated", 2},
      {"leDisconnect", 3},
      {"leConnect", 4},
      {"leError", 5},
      {"leParser", 6},
      {"leClientInfo", 7},
      {"leServerInfo", 8},
      {"leLocalSrvList", 9},
      {"leShutdown", 10},
      {"leShellGetAuth", 11},
      {"leShellValidEmail", 12},
      {"leShellInvalidEmail", 13},
      {"leShellLogged", 14},
      {"leShellCoreVersionFailed", 15},
      {"leShellDataVersionFailed", 16},
      {"leShellAuthClientFailed", 17},
      {"leShellAuthBannedFailed", 18},
      {"leShellRegClientFailed", 20},
      {"leShellRegDataFailed", 22},
      {"leShellMessage", 23},
      {"leShellSessionMessage", 24},
      {"leShellSessionCreate", 25},
      {"leShellSessionJoin", 26},
      {"leShellSessionLeave", 29},
      {"leShellSessionLock", 27},
      {"leShellSessionClose", 28},
      {"leShellSessionKick", 31},
      {"leShellSessionInfo", 30},
      {"leShellClientInfo", 32},
      {"leShellClientConnected", 33},
      {"leShellClientDisconnected", 34},
      {"leShellClientUpdateInfo", 35},
      {"leShellUpdateTopList", 36},
      {"leSessionParser", 37},
  };
  const std::vector<scriptapi::TLanEventConstant>& declared = scriptapi::LanEventConstants();
  ASSERT_EQ(declared.size(), expected.size());
  std::vector<TextCase> cases;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(declared[i].Name, expected[i].first) << i;
    EXPECT_EQ(declared[i].Value, expected[i].second) << expected[i].first;
    cases.push_back({"IntToStr(" + expected[i].first + ")", std::to_string(expected[i].second)});
  }
  // The GUI root's LAN state reads the code it runs for.
  ScriptRegisters().LanEvent = leClientInfo;
  cases.push_back({"BoolToStr(gLanEvent = leClientInfo)", "True"});
  ExpectTexts(cases);
  Run("gLanEvent := leReady;");
  EXPECT_EQ(ScriptRegisters().LanEvent, leReady);
}

// ---------------------------------------------------------------------------
// Defaults

TEST_F(LanScripts, AnIdleLanObjectAndNoLanObjectAnswerTheirDefaults) {
  const std::string id127002 = std::to_string(int32_t(0x0200007F));
  const std::vector<TextCase> idle = {
      {"BoolToStr(IsLanGame)", "False"},
      {"BoolToStr(IsLanReady)", "False"},
      {"IntToStr(GetLanMode)", "0"},
      {"IntToStr(LanGetClientsCount)", "0"},
      {"IntToStr(LanGetClientIDByIndex(-1))", "0"},
      {"IntToStr(LanGetClientIndexByID(12345))", "-1"},
      {"LanGetClientNameByIndex(0)", ""},
      {"IntToStr(LanPublicServerGetClientsCount)", "0"},
      {"IntToStr(LanPublicServerGetClientIndexByClientNick('Ann'))", "-1"},
      {"IntToStr(LanPublicServerGetSessionIndexByClientID(5))", "-1"},
      {"BoolToStr(IsLanPublicServerMode)", "False"},
      {"BoolToStr(LanMyInfoSpec)", "False"},
      {"IntToStr(LanIpToInt('not an address'))", "-1"},
      {"IntToStr(LanIpToInt('1.2.3.256'))", "-1"},
      {"IntToStr(LanIpToInt('127.0.0.2'))", id127002},
      {"LanIpToString(LanIpToInt('127.0.0.2'))", "127.0.0.2"},
      {"LanIpToString(" + id127002 + ")", "127.0.0.2"},
      {"LanMyInfoHost", LocalHostName()},
      {"BoolToStr(LanGetServerInfoToParser(0, 12345))", "False"},
  };
  ExpectTexts(idle);
  // The own record exists while idle, yet no member is counted.
  EXPECT_EQ(lan.MemberCount(), 0);
  EXPECT_EQ(lan.OwnInfo().ID, lan.ServerInfo().ID);

  // Setters keep what they are given; the score is kept, nothing is sent.
  Run("LanSetMyNick('Ann'); LanClSetMyScore(12); LanSetMyCountry('North'); LanSetMyProfInfo('hi');"
      "LanSetClientPlayerNameByIndex(0, 'nobody');");
  ExpectTexts({{"LanMyInfoName", "Ann"}, {"LanPublicServerProfCountry", "North"}, {"LanPublicServerProfInfo", "hi"}});
  EXPECT_EQ(lan.OwnInfo().Score, 12);
  EXPECT_EQ(lan.BytesSent(), 0);

  // A divisor of 0 or less would stop or spin the send thread: refused.
  Run("LanSetSendDataThreadDeltaPriority(7); LanSetSendDataThreadDeltaPriority(0);"
      "LanSetSendDataThreadDeltaPriority(-3);");
  EXPECT_EQ(lan.SendThread().Divisor(), 7);

  // No LAN object at all: the same defaults, and no fault.
  Host().SetProject(&link);
  const std::string logBefore = LogText();
  ExpectTexts({{"IntToStr(LanGetClientsCount)", "0"},
               {"IntToStr(LanGetClientIndexByID(1))", "-1"},
               {"IntToStr(LanPublicServerGetClientIndexByClientID(1))", "-1"},
               {"IntToStr(LanSelectParser)", "0"},
               {"LanIpToString(LanIpToInt('10.1.2.3'))", "10.1.2.3"}});
  Run("LanCreateGame('', 'Test', '', 2); LanJoinGame('', '127.0.0.1', False); LanDoStart; LanShutdown;");
  EXPECT_EQ(LogText(), logBefore);
}

// ---------------------------------------------------------------------------
// Trees

TEST_F(LanScripts, ListFunctionsEmptyTheTreeAndWriteOneStarChildPerItem) {
  // Two sessions on other addresses, announced to the script's LAN object.
  ScriptedLan first(3), second(4);
  first.ServerInfo().Name = "First";
  second.ServerInfo().Name = "Second";
  ASSERT_TRUE(first.CreateGame(""));
  ASSERT_TRUE(second.CreateGame(""));
  Run("LanRefreshServersList;");
  ASSERT_TRUE(test::Pump([&] { return lan.ServerCount() == 2; }));

  const int32_t servers = StaleTree("servers");
  Run("LanGetServersListToParser(" + std::to_string(servers) + ");");
  TKRTParserStruct& list = Tree(servers);
  ASSERT_EQ(list.ChildCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list.GetChild(i)->Name, "*");
    EXPECT_EQ(list.GetChild(i)->ReadString("Name", ""), lan.Server(i)->Name) << i;
    EXPECT_EQ(list.GetChild(i)->ReadInteger("ID", 0), lan.Server(i)->ID) << i;
  }

  // A discovered server by its id, and the own record by the own id even
  // though the own session was never discovered.
  const int32_t info = StaleTree("info");
  lan.ServerInfo().Name = "Mine";
  ExpectTexts(
      {{"BoolToStr(LanGetServerInfoToParser(" + std::to_string(second.OwnId()) + ", " + std::to_string(info) + "))",
        "True"}});
  EXPECT_EQ(Tree(info).ReadString("Name", ""), "Second");
  EXPECT_EQ(Tree(info).FindPath("Stale"), nullptr);
  ExpectTexts({{"BoolToStr(LanGetServerInfoToParser(" + std::to_string(lan.ServerInfo().ID) + ", " +
                    std::to_string(info) + "))",
                "True"},
               {"BoolToStr(LanGetServerInfoToParser(12345, " + std::to_string(info) + "))", "False"}});
  EXPECT_EQ(Tree(info).ChildCount(), 0) << "emptied although nothing was found";

  // Outside lobby mode the lobby's lists leave the tree as it was.
  const int32_t lobby = StaleTree("lobby");
  Run("LanPublicServerClientsToParser(" + std::to_string(lobby) + "); LanPublicServerSessionsToParser(" +
      std::to_string(lobby) + ");");
  ExpectTexts(
      {{"BoolToStr(LanPublicServerGetClientInfoToParserByIndex(0, " + std::to_string(lobby) + "))", "False"},
       {"BoolToStr(LanPublicServerGetSessionInfoToParserByClientID(1, " + std::to_string(lobby) + "))", "False"}});
  EXPECT_EQ(Tree(lobby).ReadString("Stale", ""), "yes");

  // The received tree becomes the active parser.
  lan.ReceivedParser().WriteString("Sent", "by host");
  const std::vector<std::string> selected = Lines("var h: Integer; h := LanSelectParser; ConsoleWriteln(IntToStr(h));");
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0], std::to_string(scriptapi::ParserHandle(&lan.ReceivedParser())));
  EXPECT_EQ(scriptapi::ActiveParser(), &lan.ReceivedParser());
  second.Terminate(0);
  first.Terminate(0);
}

// ---------------------------------------------------------------------------
// The sample's LAN states (data/scripts/lan.txt)

TEST_F(LanScripts, TheSamplesHostGameAndJoinGameStates) {
  TXStateMachine machine;
  machine.LoadFromFile(enginetest::SourcePath("samples/data/scripts/lan.txt"));
  machine.CompileAllStates();
  ASSERT_NE(machine.StateByName("HostGame"), nullptr);
  ASSERT_NE(machine.StateByName("JoinGame"), nullptr);
  EXPECT_TRUE(Host().Messages.empty());

  // Nothing found yet: the joiner asks and stays idle.
  ScriptConsoleText().clear();
  machine.ExecuteStateByName("JoinGame");
  EXPECT_NE(ScriptConsoleText().find("No session Test found yet"), std::string::npos) << ScriptConsoleText();
  EXPECT_EQ(lan.LanMode(), 0);

  // A host elsewhere answers; the joiner finds it and connects.
  ScriptedLan other(5);
  other.ServerInfo().Name = "Test";
  ASSERT_TRUE(other.CreateGame(""));
  lan.SetPort(other.ListenPort());
  ASSERT_TRUE(test::Pump([&] { return lan.ServerCount() == 1; }));
  ScriptConsoleText().clear();
  machine.ExecuteStateByName("JoinGame");
  EXPECT_NE(ScriptConsoleText().find("Joining Test at 127.0.0.5"), std::string::npos) << ScriptConsoleText();
  ASSERT_TRUE(test::Pump([&] { return lan.MemberCount() == 2 && other.MemberCount() == 2; }));
  lan.Terminate(0);
  other.Terminate(0);

  // The host opens "Test" on the sample map and plays Aldric.
  lan.SetPort(0);
  machine.ExecuteStateByName("HostGame");
  EXPECT_EQ(lan.LanMode(), 2);
  EXPECT_EQ(lan.ServerInfo().Name, "Test");
  EXPECT_EQ(lan.ServerInfo().MapFile, "data\\maps\\sample.map");
  EXPECT_EQ(lan.ServerInfo().MaxPlayers, 2);
  EXPECT_EQ(lan.OwnInfo().PlayerName, "Aldric");
  lan.Terminate(0);
}

// Script input is checked before it reaches the network: joins take dotted
// addresses (leError otherwise), lobby ports lie in 1..65535, and maps the
// host names must be ones members may follow.
TEST_F(LanScripts, AddressesPortsAndMapsFromScriptsAreChecked) {
  struct Case {
    std::string code;
    int32_t mode;  // GetLanMode afterwards
    bool error;    // leError raised
  };
  const Case cases[] = {
      {"LanJoinGame('', 'example.org', False);", 0, true},
      {"LanJoinGame('', '127.0.0', False);", 0, true},
      {"LanJoinGame('', '0.0.0.0', False);", 0, true},
      {"LanCreateGame('pw', 'Bad', '..\\outside.map', 2);", 0, false},
      {"LanCreateGame('pw', 'Bad', '/etc/passwd', 2);", 0, false},
      {"LanCreateGame('secret-pw', 'Good', 'data\\maps\\sample.map', 2);", 2, false},
  };
  for (const Case& c : cases) {
    lan.events.clear();
    Run(c.code);
    EXPECT_EQ(lan.LanMode(), c.mode) << c.code;
    EXPECT_EQ(std::count(lan.events.begin(), lan.events.end(), leError), c.error ? 1 : 0) << c.code;
  }
  // The host's map may be changed only to one members may follow.
  Run("LanSrvSetMapFile('..\\..\\x.map'); LanSrvSetMapFile('C:\\x.map');");
  EXPECT_EQ(lan.ServerInfo().MapFile, "data\\maps\\sample.map");
  Run("LanSrvSetMapFile('data\\maps\\other.map');");
  EXPECT_EQ(lan.ServerInfo().MapFile, "data\\maps\\other.map");
  // Lobby ports outside 1..65535 connect nowhere.
  Run("LanPublicServerEnter('127.0.0.1', 0); LanPublicServerEnter('127.0.0.1', 70000);");
  EXPECT_FALSE(lan.IsPublicServerMode());
  EXPECT_EQ(LogText().find("secret-pw"), std::string::npos) << "a password reached the log";
  lan.Terminate(0);
}

// ---------------------------------------------------------------------------
// What goes out

TEST_F(LanScripts, SettersSendWhatTheyChangeToTheSession) {
  // An onlooker finds the session: the announce carries what LanCreateGame
  // set before the session opened.
  ScriptedLan member(6), onlooker(7);
  Run("LanCreateGame('', 'Test', 'data\\maps\\sample.map', 2);");
  ASSERT_EQ(lan.LanMode(), 2);
  onlooker.RefreshServersList();
  ASSERT_TRUE(test::Pump([&] { return onlooker.ServerCount() == 1; }));
  EXPECT_EQ(onlooker.Server(0)->Name, "Test");
  EXPECT_EQ(onlooker.Server(0)->MapFile, "data\\maps\\sample.map");
  EXPECT_EQ(onlooker.Server(0)->MaxPlayers, 2);

  member.SetPort(lan.ListenPort());
  member.JoinGame("", "127.0.0.2", false);
  ASSERT_TRUE(test::Pump([&] { return member.MemberCount() == 2 && lan.MemberCount() == 2; }));
  test::PumpAWhile(50);

  struct Case {
    std::string code;
    bool record, serverInfo;  // what reaches the member
  };
  const Case cases[] = {
      {"LanClSetMyScore(9);", false, false},         {"LanClSetMyTeam(3);", true, false},
      {"LanSrvSetMoney(500);", false, true},         {"LanSrvSetFogOfWarMode(True);", false, true},
      {"LanSrvSetBattleFieldMode(2);", false, true}, {"LanSrvSetMapFile('data\\maps\\other.map');", false, true},
  };
  for (const Case& c : cases) {
    const int records = member.clientInfos;
    member.events.clear();
    Run(c.code);
    if (c.record || c.serverInfo)
      EXPECT_TRUE(test::Pump([&] { return member.clientInfos > records || member.Saw(leServerInfo); })) << c.code;
    else
      test::PumpAWhile(100);
    EXPECT_EQ(member.clientInfos > records, c.record) << c.code;
    EXPECT_EQ(member.Saw(leServerInfo), c.serverInfo) << c.code;
  }
  EXPECT_EQ(member.FindClientInfo(lan.OwnId())->Team, 3);
  EXPECT_EQ(member.FindClientInfo(lan.OwnId())->Score, 9) << "the score travels with the next record";
  EXPECT_EQ(member.ServerInfo().Money, 500);
  EXPECT_TRUE(member.ServerInfo().FogOfWar);
  EXPECT_EQ(member.ServerInfo().BattleField, 2);
  EXPECT_EQ(member.ServerInfo().MapFile, "data\\maps\\other.map");
  member.Terminate(0);
  lan.Terminate(0);
}

TEST_F(LanScripts, LobbyRequestsFromScripts) {
  lobby::TLobbyServer server({{"ann@lobby.test", "pw-ann-1", "Ann", "North", "", 50, 4, 2, 0}});
  server.KeepReceived = true;
  ASSERT_TRUE(server.Open(platform::kIPv4Loopback, 0));
  auto count = [&](uint16_t code) {
    return std::count_if(server.Received.begin(), server.Received.end(), [&](auto& r) { return r.code == code; });
  };
  auto arrives = [&](uint16_t code) { return test::Pump([&] { return count(code) > 0; }); };

  Run("LanPublicServerEnter('127.0.0.1', " + std::to_string(server.Port()) + ");");
  ASSERT_TRUE(test::Pump([&] { return lan.Saw(leShellGetAuth); }));
  ExpectTexts({{"BoolToStr(IsLanPublicServerMode)", "True"}});

  // Not logged in: registering sends 408; closing a session that is not
  // hosted sends nothing.
  Run("LanSetMyEmail('new@lobby.test'); LanSetMyPassword('pw-new'); LanSetMyNick('Newt'); LanPublicServerRegister;"
      "LanPublicServerCloseSession;");
  EXPECT_TRUE(arrives(kLobbyRegister));
  EXPECT_EQ(count(kLobbyUpdateProfile), 0);

  // Logged in (a new connection): registering updates the profile (435).
  Run("LanPublicServerLeave;");
  EXPECT_FALSE(lan.IsPublicServerMode());
  lan.events.clear();
  Run("LanPublicServerEnter('127.0.0.1', " + std::to_string(server.Port()) + ");");
  ASSERT_TRUE(test::Pump([&] { return lan.Saw(leShellGetAuth); }));
  Run("LanSetMyEmail('ann@lobby.test'); LanSetMyPassword('pw-ann-1'); LanPublicServerLogin;");
  EXPECT_TRUE(arrives(kLobbyLogin));
  ASSERT_TRUE(test::Pump([&] { return lan.LoggedIn() && lan.Saw(leShellLogged); }));
  ExpectTexts({{"IntToStr(LanPublicServerGetClientIndexByClientNick('ANN'))", "0"},
               {"IntToStr(LanPublicServerProfScore)", "50"}});
  const auto registered = count(kLobbyRegister);
  Run("LanSetMyCountry('West'); LanPublicServerRegister;");
  EXPECT_TRUE(arrives(kLobbyUpdateProfile));
  EXPECT_EQ(count(kLobbyRegister), registered);

  // A message raises its local event before it leaves.
  lan.events.clear();
  Run("LanPublicServerSendMessage(0, 'hello');");
  ASSERT_FALSE(lan.events.empty());
  EXPECT_EQ(lan.events.front(), leShellMessage);
  ExpectTexts({{"LanPublicServerGetRegMessage", "hello"}});
  EXPECT_TRUE(arrives(kLobbyMessageRequest));

  // Hosting through the lobby, the session can be closed (431).
  EXPECT_EQ(count(kLobbyCloseSession), 0);
  Run("LanCreateGame('', 'Lobby game', '', 2); LanPublicServerCloseSession;");
  EXPECT_TRUE(arrives(kLobbyCloseSession));
  Run("LanShutdown;");
  EXPECT_FALSE(lan.IsPublicServerMode());
  EXPECT_EQ(LogText().find("pw-ann-1"), std::string::npos) << "a password reached the log";
  test::PumpAWhile(20);
}

}  // namespace
}  // namespace engine
