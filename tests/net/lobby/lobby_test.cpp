// The lobby: LAN objects in lobby mode against the test lobby server
// (tools/lobbyserver) on loopback, and the lobby model fed with reply
// bytes directly where a case needs bytes that server never sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../net_fixture.h"
#include "base/files/tree.h"
#include "net/lan/lan.h"
#include "net/lobby/publicserver.h"
#include "tools/lobbyserver/lobbyserver.h"

namespace engine {
namespace {

using test::Pump;
using test::PumpAWhile;
using test::RawPeer;

// A LAN object that also notes, at each event, the model's client count
// and whether the event's sender is still known.
class LobbyLan : public test::NotingLan<TXLan> {
 public:
  LobbyLan() : NotingLan(1, 31523) {}
  std::vector<std::string> known;  // "code:known" for each lobby event
  bool Saw(int code) const {
    return std::find(events.begin(), events.end(), "event " + std::to_string(code)) != events.end();
  }

 protected:
  void OnLanEvent(int32_t code) override {
    NotingLan::OnLanEvent(code);
    if (PublicServer())
      known.push_back(std::to_string(code) + ":" + (PublicServer()->FindClient(EventFromId()) ? "known" : "unknown"));
  }
};

// Expected wire bytes, written independently of the package writers.
struct Golden {
  std::vector<uint8_t> bytes;
  Golden(uint16_t code, int32_t sender, int32_t target) {
    I(0);
    bytes.push_back(uint8_t(code));
    bytes.push_back(uint8_t(code >> 8));
    I(sender);
    I(target);
  }
  Golden& I(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return Fix();
  }
  Golden& B(uint8_t v) {
    bytes.push_back(v);
    return Fix();
  }
  Golden& S(const std::string& s) {
    bytes.push_back(uint8_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return Fix();
  }
  Golden& Raw(const std::vector<uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return Fix();
  }
  Golden& Fix() {
    if (bytes.size() >= 14) {
      const uint32_t body = uint32_t(bytes.size() - 14);
      for (int i = 0; i < 4; ++i) bytes[size_t(i)] = uint8_t(body >> (8 * i));
    }
    return *this;
  }
};

std::vector<lobby::TLobbyAccount> Accounts() {
  return {{"ann@lobby.test", "pw-ann-1", "Ann", "North", "ann info", 50, 4, 2, 45000.5},
          {"bob@lobby.test", "pw-bob-2", "Bob", "South", "", 70, 8, 1, 0},
          {"cid@lobby.test", "pw-cid-3", "Cid", "East", "", 10, 1, 0, 0, true}};
}

struct Lobby : ::testing::Test {
  test::LogCapture log;
  lobby::TLobbyServer server{Accounts()};
  // What the server logged, for the tests that listen: a member, since the
  // server still logs while the tear-down disconnects the clients.
  std::string serverLog;
  std::vector<std::unique_ptr<LobbyLan>> lans;

  void SetUp() override {
    server.BuildVersion = "b7";
    server.KeepReceived = true;
    ASSERT_TRUE(server.Open(platform::kIPv4Loopback, 0));
  }
  void TearDown() override {
    lans.clear();
    PumpAWhile(20);
  }
  // A LAN object connected to the lobby (not logged in).
  LobbyLan& Connect() {
    lans.push_back(std::make_unique<LobbyLan>());
    LobbyLan& lan = *lans.back();
    lan.SetBuildVersion("b7");
    lan.EnterPublicServer("127.0.0.1", server.Port());
    EXPECT_TRUE(Pump([&] { return lan.Saw(leShellGetAuth); }));
    return lan;
  }
  LobbyLan& LogIn(const std::string& email, const std::string& password) {
    LobbyLan& lan = Connect();
    lan.PublicServerLogin(email, password);
    EXPECT_TRUE(Pump([&] { return lan.LoggedIn(); }));
    return lan;
  }
  // The last package of code the server received.
  std::vector<uint8_t> Last(uint16_t code) {
    Pump([&] {
      return std::any_of(server.Received.begin(), server.Received.end(), [&](auto& r) { return r.code == code; });
    });
    for (auto it = server.Received.rbegin(); it != server.Received.rend(); ++it)
      if (it->code == code) return it->bytes;
    return {};
  }
  bool Count(uint16_t code) {
    return std::count_if(server.Received.begin(), server.Received.end(), [&](auto& r) { return r.code == code; });
  }
};

// A package of code with sender and target, for feeding the handler.
std::unique_ptr<TXPackage> Reply(uint16_t code, int32_t sender, int32_t target = 0) {
  auto p = std::make_unique<TXPackage>();
  p->Clear(code);
  p->SetSenderId(sender);
  p->SetTargetId(target);
  return p;
}
void Feed(LobbyLan& lan, TXPackage& p) {
  p.Seek(0);
  lan.Dispatch(nullptr, p);
}

// ---------------------------------------------------------------------------
// Requests on the wire

TEST_F(Lobby, RequestsCarryTheirFieldsInOrder) {
  LobbyLan& ann = Connect();
  ann.PublicServerLogin("ann@lobby.test", "pw-ann-1");
  EXPECT_EQ(Last(kLobbyLogin), Golden(410, 0, 0).S("1.0.0.7").S("b7").S("ann@lobby.test").S("pw-ann-1").bytes);
  ASSERT_TRUE(Pump([&] { return ann.LoggedIn(); }));
  const int32_t a = ann.OwnId();
  EXPECT_EQ(a, 1001);

  LobbyLan& fresh = Connect();
  fresh.PublicServerRegister("new@lobby.test", "pw-new", "Newt", "West", "hi");
  EXPECT_EQ(Last(kLobbyRegister),
            Golden(408, 0, 0).S("1.0.0.7").S("b7").S("new@lobby.test").S("pw-new").S("Newt").S("West").S("hi").bytes);
  ASSERT_TRUE(Pump([&] { return fresh.LoggedIn(); }));
  const int32_t b = fresh.OwnId();
  // Logged in, the same call updates the profile.
  fresh.PublicServerRegister("ignored", "pw-new2", "Newton", "West", "");
  EXPECT_EQ(Last(kLobbyUpdateProfile), Golden(435, b, 0).S("pw-new2").S("Newton").S("West").S("").bytes);

  // Closing a session is asked only while hosting.
  ann.PublicServerCloseSession();
  PumpAWhile(30);
  EXPECT_EQ(Count(kLobbyCloseSession), 0);

  ann.ServerInfo().MaxPlayers = 4;
  ann.ServerInfo().Name = "Game";
  ann.ServerInfo().MapFile = "maps\\a.map";
  ann.ServerInfo().Money = 300;
  ASSERT_TRUE(ann.CreateGame("sesame"));
  EXPECT_EQ(Last(kLobbyCreateSession),
            Golden(412, a, 0).I(4).S("sesame").S("Game").S("maps\\a.map").I(300).B(0).B(0).bytes);
  ASSERT_TRUE(Pump([&] { return fresh.PublicServer()->SessionIndexOfClient(a) >= 0; }));

  fresh.JoinGame("sesame", std::to_string(a), false);
  EXPECT_EQ(Last(kLobbyJoinSession), Golden(414, b, 0).I(a).bytes);
  // The join itself follows: password and the own record.
  const std::vector<uint8_t> join = Last(kLanJoin);
  ASSERT_GE(join.size(), 14u + 2 + 6);
  EXPECT_EQ(std::vector<uint8_t>(join.begin() + 4, join.begin() + 6), (std::vector<uint8_t>{101, 0}));
  EXPECT_EQ(std::vector<uint8_t>(join.begin() + 14, join.begin() + 22),
            (std::vector<uint8_t>{6, 0, 's', 'e', 's', 'a', 'm', 'e'}));
  ASSERT_TRUE(Pump([&] { return ann.MemberCount() == 2 && fresh.MemberCount() == 2; }));

  ann.SetFogOfWar(true);
  EXPECT_EQ(Last(kLobbySessionSettings), Golden(426, a, 0).S("Game").S("maps\\a.map").I(300).B(1).B(0).bytes);
  fresh.SetOwnTeam(2);
  EXPECT_EQ(Last(kLobbyOwnTeam), Golden(427, b, 0).B(2).bytes);
  ASSERT_TRUE(Pump([&] { return ann.FindClientInfo(b) && ann.FindClientInfo(b)->Team == 2; }));
  ann.SetClientScore(b, 77);
  EXPECT_EQ(Last(kLobbyClientScore), Golden(439, a, 0).I(b).I(77).bytes);
  ann.LockServer();
  EXPECT_EQ(Last(kLobbyLockSession), Golden(418, a, 0).I(2).I(a).B(0).I(b).B(2).bytes);

  TKRTParserStruct tree;
  tree.WriteInteger("x", 5);
  TMemoryStream stream;
  tree.WriteBinary(stream);
  std::vector<uint8_t> treeBytes((const uint8_t*)stream.Memory(), (const uint8_t*)stream.Memory() + stream.Size());
  ann.PublicServerSendSessionParser(9, tree, b);
  EXPECT_EQ(Last(kLobbySessionParserRequest), Golden(443, a, b).I(9).Raw(treeBytes).bytes);

  ann.PublicServerCloseSession();
  EXPECT_EQ(Last(kLobbyCloseSession), Golden(431, a, 0).bytes);
  ann.KillClient(b);
  EXPECT_EQ(Last(kLobbyKick), Golden(437, a, 0).I(b).bytes);
  ann.Terminate(0);
  EXPECT_EQ(Last(kLobbyLeaveSession), Golden(416, a, 0).bytes);

  // No line of the log holds a password.
  for (const char* secret : {"pw-ann-1", "pw-new", "sesame"}) EXPECT_EQ(log.All().find(secret), std::string::npos);
}

// ---------------------------------------------------------------------------
// Login and registration replies

TEST_F(Lobby, LoginAndRegistrationFailuresByStatus) {
  struct Case {
    uint16_t code;
    int32_t sender;
    int status;
    int event;
  };
  const Case cases[] = {
      {411, 0, 0, leShellAuthClientFailed},  {411, 0, 2, leShellAuthBannedFailed},
      {411, 0, 4, leShellCoreVersionFailed}, {411, 0, 5, leShellDataVersionFailed},
      {411, 7, 1, leShellAuthClientFailed},  {411, 0, 6, leShellAuthClientFailed},
      {409, 0, 6, leShellRegDataFailed},     {409, 0, 4, leShellCoreVersionFailed},
      {409, 0, 5, leShellDataVersionFailed}, {409, 0, 2, leShellRegClientFailed},
      {409, 0, 0, leShellRegClientFailed},   {411, 0, -1, leShellAuthClientFailed},
  };
  LobbyLan& lan = Connect();
  for (const Case& c : cases) {
    lan.events.clear();
    auto p = Reply(c.code, c.sender);
    if (c.status >= 0) p->WriteByte(uint8_t(c.status));
    Feed(lan, *p);
    EXPECT_EQ(lan.events, std::vector<std::string>{"event " + std::to_string(c.event)})
        << c.code << " status " << c.status;
    // The id is taken from the reply all the same; nothing else changed.
    EXPECT_EQ(lan.OwnId(), c.sender);
    EXPECT_EQ(lan.PublicServer()->ClientCount(), 0);
  }
  // The real server's refusals: a wrong password, a banned account, an
  // old build, a registration of a known e-mail.
  struct Real {
    const char* email;
    const char* password;
    const char* build;
    bool registration;
    int event;
  };
  for (const Real& r : {Real{"ann@lobby.test", "wrong", "b7", false, leShellAuthClientFailed},
                        Real{"cid@lobby.test", "pw-cid-3", "b7", false, leShellAuthBannedFailed},
                        Real{"ann@lobby.test", "pw-ann-1", "b6", false, leShellDataVersionFailed},
                        Real{"bob@lobby.test", "x", "b7", true, leShellRegDataFailed}}) {
    lan.events.clear();
    lan.SetBuildVersion(r.build);
    if (r.registration)
      lan.PublicServerRegister(r.email, r.password, "n", "c", "i");
    else
      lan.PublicServerLogin(r.email, r.password);
    EXPECT_TRUE(Pump([&] { return lan.Saw(r.event); })) << r.email;
    EXPECT_FALSE(lan.LoggedIn());
  }
}

TEST_F(Lobby, ASuccessfulLoginFillsTheProfileClientsAndSessions) {
  LobbyLan& bob = LogIn("bob@lobby.test", "pw-bob-2");
  bob.ServerInfo().Name = "Bob's";
  bob.ServerInfo().MaxPlayers = 3;
  ASSERT_TRUE(bob.CreateGame(""));
  LobbyLan& newt = Connect();
  newt.PublicServerRegister("newt@lobby.test", "pw", "Newt", "West", "");
  ASSERT_TRUE(Pump([&] { return newt.LoggedIn(); }));
  newt.JoinGame("", std::to_string(bob.OwnId()), false);
  ASSERT_TRUE(Pump([&] { return bob.MemberCount() == 2; }));

  LobbyLan& ann = LogIn("ann@lobby.test", "pw-ann-1");
  EXPECT_TRUE(ann.Saw(leShellLogged));
  EXPECT_EQ(ann.OwnId(), 1003);
  // The own profile, the nick through SetNick.
  EXPECT_EQ(ann.OwnInfo().Name, "Ann");
  EXPECT_EQ(ann.LobbyProfile().Nick, "Ann");
  EXPECT_EQ(ann.LobbyProfile().Country, "North");
  EXPECT_EQ(ann.LobbyProfile().Score, 50);
  EXPECT_EQ(ann.LobbyProfile().GamesPlayed, 4);
  EXPECT_EQ(ann.LobbyProfile().GamesWin, 2);
  EXPECT_EQ(ann.LobbyProfile().LastGame, 45000.5);
  EXPECT_EQ(ann.LobbyProfile().Info, "ann info");
  // Everybody logged in, and Bob's session with Newt in it.
  const TXLanPublicServer& m = *ann.PublicServer();
  ASSERT_EQ(m.ClientCount(), 3);
  EXPECT_EQ(m.GetClient(0)->Nick, "Bob");
  EXPECT_EQ(m.GetClient(1)->Nick, "Newt");
  EXPECT_EQ(m.GetClient(2)->Nick, "Ann");
  ASSERT_EQ(m.SessionCount(), 1);
  const TXLanPublicServerSession& s = *m.GetSession(0);
  EXPECT_EQ(s.GameName, "Bob's");
  EXPECT_EQ(s.MaxPlayers, 3);
  ASSERT_EQ(s.ClientCount(), 2);
  EXPECT_EQ(s.GetMaster()->Nick, "Bob");
  EXPECT_EQ(s.Clients()[1]->Nick, "Newt");
  EXPECT_EQ(m.GetClient(1)->Session, &s);
  EXPECT_EQ(m.GetClient(2)->Session, nullptr);
  // The others heard of Ann.
  EXPECT_TRUE(Pump([&] { return bob.PublicServer()->IndexOfNick("ann") >= 0; }));
  EXPECT_TRUE(bob.Saw(leShellClientConnected));
}

TEST_F(Lobby, AClientListEndsAtIdZeroAndTheSessionsFollowAtOnce) {
  LobbyLan& lan = Connect();
  auto p = Reply(411, 5);
  p->WriteByte(0);
  p->WriteShortString("Me");
  p->WriteShortString("");
  for (int i = 0; i < 3; ++i) p->WriteInteger(i);
  WriteDateTime(*p, 0);
  p->WriteShortString("");
  for (int32_t id : {5, 6}) {
    p->WriteInteger(id);
    p->WriteByte(1);
    p->WriteShortString(id == 5 ? "Me" : "Six");
    p->WriteShortString("");
    p->WriteShortString("");
  }
  p->WriteInteger(0);
  // A session of 6 with 5 and an unknown 9 (added).
  p->WriteInteger(6);
  p->WriteInteger(2);
  p->WriteShortString("G");
  p->WriteShortString("M");
  p->WriteInteger(0);
  p->WriteBoolean(false);
  p->WriteByte(0);
  p->WriteInteger(2);
  p->WriteInteger(5);
  p->WriteInteger(9);
  p->WriteInteger(0);
  Feed(lan, *p);
  const TXLanPublicServer& m = *lan.PublicServer();
  ASSERT_EQ(m.ClientCount(), 3);
  EXPECT_EQ(m.IndexOfClient(9), 2);
  ASSERT_EQ(m.SessionCount(), 1);
  EXPECT_EQ(m.GetSession(0)->GetMaster()->ID, 6);
  EXPECT_EQ(m.GetSession(0)->ClientCount(), 3);
  EXPECT_EQ(m.SessionIndexOfClient(5), 0);
  EXPECT_EQ(lan.OwnId(), 5);
  EXPECT_TRUE(lan.Saw(leShellLogged));
}

// ---------------------------------------------------------------------------
// Model rules

TEST(LobbyModel, SessionsNicksAndTrees) {
  test::LogCapture log;
  TXLanPublicServer m;
  TXLanPublicServerClient* a = m.FindOrAddClient(1);
  TXLanPublicServerClient* b = m.FindOrAddClient(2);
  TXLanPublicServerClient* c = m.FindOrAddClient(3);
  EXPECT_EQ(m.FindOrAddClient(2), b);
  a->Nick = "Anna";
  EXPECT_EQ(m.IndexOfNick("anna"), 0);
  EXPECT_EQ(m.IndexOfNick("ANNA"), 0);
  EXPECT_EQ(m.IndexOfNick("ann"), -1);
  EXPECT_EQ(m.GetClient(3), nullptr);
  EXPECT_EQ(m.GetSession(-1), nullptr);

  TXLanPublicServerSession* s = m.NewSession(a);
  s->AddClient(b);
  s->AddClient(c);
  s->AddClient(c);
  EXPECT_EQ(s->ClientCount(), 3);
  // A member leaving keeps the session; the master leaving ends it.
  m.LeaveSession(c);
  EXPECT_EQ(m.SessionCount(), 1);
  EXPECT_EQ(c->Session, nullptr);
  m.LeaveSession(a);
  EXPECT_EQ(m.SessionCount(), 0);
  EXPECT_EQ(b->Session, nullptr);
  // A client opening a session leaves its old one (which goes with it as
  // master); joining another session moves it.
  TXLanPublicServerSession* s1 = m.NewSession(a);
  TXLanPublicServerSession* s2 = m.NewSession(b);
  s1->AddClient(c);
  s2->AddClient(c);
  EXPECT_EQ(s1->ClientCount(), 1);
  EXPECT_EQ(c->Session, s2);
  m.RemoveClient(b);
  EXPECT_EQ(m.SessionCount(), 1);
  EXPECT_EQ(c->Session, nullptr);
  EXPECT_EQ(m.FindClient(2), nullptr);
  EXPECT_EQ(m.ClientCount(), 2);

  // Trees.
  TKRTParserStruct node;
  s1->WriteToParser(node);
  EXPECT_EQ(node.ReadInteger("Master", 0), 1);
  EXPECT_EQ(node.ReadInteger("Clients", 0), 1);
  EXPECT_EQ(node.ReadString("GameName", ""), "<noname>");
  a->States = 1 << scsOnline | 1 << scsMaster;
  a->LastGame = 2.75;
  TKRTParserStruct client;
  a->WriteToParser(client);
  EXPECT_TRUE(client.ReadBoolean("States.scsOnline", false));
  EXPECT_FALSE(client.ReadBoolean("States.scsSession", true));
  EXPECT_TRUE(client.ReadBoolean("States.scsMaster", false));
  EXPECT_EQ(client.ReadString("LastGame", ""), "18:00:00");
  // A session without members writes nothing.
  TXLanPublicServerSession empty;
  TKRTParserStruct none;
  empty.WriteToParser(none);
  EXPECT_EQ(none.ChildCount(), 0);
  const auto texts = log.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Master = nil"), texts.end());
}

TEST_F(Lobby, NoticesChangeTheModel) {
  LobbyLan& lan = Connect();
  TXLanPublicServer& m = *lan.PublicServer();
  auto login = Reply(411, 5);
  login->WriteByte(0);
  Feed(lan, *login);  // logged, with a short profile: the rest dropped
  ASSERT_EQ(lan.OwnId(), 5);
  auto send = [&](uint16_t code, int32_t sender, auto&& fill) {
    auto p = Reply(code, sender);
    fill(*p);
    lan.events.clear();
    Feed(lan, *p);
  };
  auto connected = [&](int32_t id, const char* nick) {
    send(422, id, [&](TXPackage& p) {
      p.WriteShortString(nick);
      p.WriteShortString("C");
      p.WriteShortString("I");
      p.WriteByte(1);
    });
  };
  auto created = [&](int32_t id) {
    send(413, id, [](TXPackage& p) {
      p.WriteByte(5);
      p.WriteInteger(4);
      p.WriteShortString("G");
      p.WriteShortString("M");
      p.WriteInteger(0);
      p.WriteBoolean(true);
      p.WriteByte(1);
    });
  };
  auto joined = [&](int32_t id, int32_t master) {
    send(415, id, [&](TXPackage& p) {
      p.WriteInteger(master);
      p.WriteByte(3);
    });
  };
  auto left = [&](int32_t id, bool closed) {
    send(417, id, [&](TXPackage& p) {
      p.WriteBoolean(closed);
      p.WriteInteger(0);
    });
  };
  for (int32_t id : {5, 6, 7, 8}) connected(id, id == 5 ? "Me" : "Other");
  EXPECT_EQ(lan.events, std::vector<std::string>{"event 33"});
  created(6);
  EXPECT_EQ(lan.events, std::vector<std::string>{"event 25"});
  EXPECT_TRUE(m.GetSession(0)->FogOfWar);
  joined(7, 6);
  joined(8, 6);
  EXPECT_EQ(m.GetSession(0)->ClientCount(), 3);
  // Another member leaving keeps the session.
  left(8, false);
  EXPECT_EQ(lan.events, std::vector<std::string>{"event 29"});
  EXPECT_EQ(lan.EventToId(), 6);
  EXPECT_EQ(m.GetSession(0)->ClientCount(), 2);
  // The master leaving removes it whole.
  left(6, false);
  EXPECT_EQ(m.SessionCount(), 0);
  EXPECT_EQ(m.FindClient(7)->Session, nullptr);
  // A join naming an unknown master only takes the client out.
  created(6);
  joined(7, 6);
  joined(7, 99);
  EXPECT_EQ(m.FindClient(7)->Session, nullptr);
  EXPECT_EQ(m.GetSession(0)->ClientCount(), 1);
  EXPECT_EQ(lan.events, std::vector<std::string>{"event 26"});
  // Notices about unknown clients are ignored.
  joined(42, 6);
  left(42, false);
  EXPECT_TRUE(lan.events.empty());
  EXPECT_EQ(m.FindClient(42), nullptr);
  // 403 about the own id updates the own profile.
  send(403, 0, [](TXPackage& p) {
    p.WriteInteger(5);
    p.WriteByte(1);
    p.WriteShortString("Me2");
    p.WriteShortString("Land");
    p.WriteInteger(11);
    p.WriteInteger(12);
    p.WriteInteger(13);
    WriteDateTime(p, 1.5);
    p.WriteShortString("about me");
  });
  EXPECT_EQ(lan.events, std::vector<std::string>{"event 32"});
  EXPECT_EQ(lan.LobbyProfile().Nick, "Me2");
  EXPECT_EQ(lan.LobbyProfile().Score, 11);
  EXPECT_EQ(lan.LobbyProfile().GamesWin, 13);
  EXPECT_EQ(lan.LobbyProfile().Info, "about me");
  // 423: the event first, while the client is still known; then it goes.
  lan.known.clear();
  send(423, 6, [](TXPackage&) {});
  EXPECT_EQ(lan.known, std::vector<std::string>{"34:known"});
  EXPECT_EQ(m.FindClient(6), nullptr);
  EXPECT_EQ(m.SessionCount(), 0);
  // Messages: the event unless it is the own echo.
  send(407, 7, [](TXPackage& p) { p.WriteShortString("hello"); });
  EXPECT_EQ(lan.events, std::vector<std::string>{"event 23"});
  EXPECT_EQ(lan.EventMessage(), "hello");
  send(405, 5, [](TXPackage& p) { p.WriteShortString("mine"); });
  EXPECT_TRUE(lan.events.empty());
  // User exists.
  send(425, 0, [](TXPackage& p) {
    p.WriteShortString("x@y");
    p.WriteBoolean(false);
  });
  EXPECT_EQ(lan.events, std::vector<std::string>{"event 13"});
}

// ---------------------------------------------------------------------------
// Lobby sessions

TEST_F(Lobby, TwoClientsPlayASessionThroughTheLobby) {
  LobbyLan& ann = LogIn("ann@lobby.test", "pw-ann-1");
  LobbyLan& bob = LogIn("bob@lobby.test", "pw-bob-2");
  ASSERT_TRUE(ann.CreateGame("key"));
  EXPECT_EQ(ann.LanMode(), 2);
  EXPECT_EQ(ann.OwnInfo().ID, ann.OwnId());
  ASSERT_TRUE(Pump([&] { return bob.Saw(leShellSessionCreate); }));
  // A wrong password: the joiner is refused (reason 1).
  bob.JoinGame("nokey", std::to_string(ann.OwnId()), false);
  ASSERT_TRUE(Pump([&] { return bob.LanMode() == 0; }));
  EXPECT_NE(std::find(bob.events.begin(), bob.events.end(), "terminated 1"), bob.events.end());
  EXPECT_EQ(ann.MemberCount(), 1);

  bob.JoinGame("key", std::to_string(ann.OwnId()), false);
  ASSERT_TRUE(Pump([&] { return ann.MemberCount() == 2 && bob.MemberCount() == 2; }));
  EXPECT_EQ(bob.ServerInfo().ID, ann.OwnId());
  EXPECT_EQ(ann.Member(1)->ID, bob.OwnId());
  EXPECT_EQ(bob.Member(1)->ID, ann.OwnId());
  // Game packets both ways over the lobby connection.
  TXPackage game;
  game.Clear(1200);
  game.WriteInteger(42);
  bob.SendToSession(game, bob.FindClientInfo(ann.OwnId()), false);
  ann.SendToSession(game, nullptr, false);
  ASSERT_TRUE(Pump([&] { return !ann.packages.empty() && !bob.packages.empty(); }));
  EXPECT_EQ(ann.packages[0], (test::Seen{1200, test::Ip(bob.OwnId()), test::Ip(ann.OwnId()), 4}));
  EXPECT_EQ(bob.packages[0].sender, test::Ip(ann.OwnId()));
  // The team reaches the master through 428.
  bob.SetOwnTeam(3);
  ASSERT_TRUE(Pump([&] { return ann.FindClientInfo(bob.OwnId())->Team == 3; }));

  // Messages and parsers: the local echo first, then the other side.
  ann.events.clear();
  bob.events.clear();
  ann.PublicServerSendMessage(bob.OwnId(), "hi bob");
  EXPECT_EQ(ann.events, std::vector<std::string>{"event 23"});
  EXPECT_EQ(ann.EventFromId(), ann.OwnId());
  ASSERT_TRUE(Pump([&] { return bob.Saw(leShellMessage); }));
  EXPECT_EQ(bob.EventMessage(), "hi bob");
  EXPECT_EQ(bob.EventFromId(), ann.OwnId());
  ann.ReceivedParser().WriteString("left.over", "x");
  TKRTParserStruct tree;
  tree.WriteInteger("Turn", 7);
  ann.PublicServerSendSessionParser(3, tree, bob.OwnId());
  EXPECT_TRUE(ann.Saw(leSessionParser));
  EXPECT_EQ(ann.ReceivedParser().ChildCount(), 0);
  ASSERT_TRUE(Pump([&] { return bob.Saw(leSessionParser); }));
  EXPECT_EQ(bob.ParserId(), 3);
  EXPECT_EQ(bob.ReceivedParser().ReadInteger("Turn", 0), 7);

  // The top list.
  ann.PublicServerUpdateTopUsers(2);
  ASSERT_TRUE(Pump([&] { return ann.Saw(leShellUpdateTopList); }));
  ASSERT_EQ(ann.ReceivedParser().ChildCount(), 2);
  EXPECT_EQ(ann.ReceivedParser().GetChild(0)->ReadString("nick", ""), "Bob");
  EXPECT_EQ(ann.ReceivedParser().GetChild(1)->ReadInteger("score", 0), 50);
  EXPECT_EQ(ann.ReceivedParser().GetChild(0)->ReadString("lasttime", ""), "00:00:00");

  // A kick: the master drops the member; the kicked one's session ends.
  const int32_t bobId = bob.OwnId();
  ann.KillClient(bobId);
  ASSERT_TRUE(Pump([&] { return ann.MemberCount() == 1 && bob.LanMode() == 0; }));
  EXPECT_EQ(ann.FindClientInfo(bobId), nullptr);
}

TEST_F(Lobby, TheMasterLeavingEndsTheMembersSession) {
  LobbyLan& ann = LogIn("ann@lobby.test", "pw-ann-1");
  LobbyLan& bob = LogIn("bob@lobby.test", "pw-bob-2");
  ASSERT_TRUE(ann.CreateGame(""));
  ASSERT_TRUE(Pump([&] { return bob.PublicServer()->SessionCount() == 1; }));
  bob.JoinGame("", std::to_string(ann.OwnId()), false);
  ASSERT_TRUE(Pump([&] { return bob.MemberCount() == 2; }));
  bob.events.clear();
  ann.Terminate(0);
  ASSERT_TRUE(Pump([&] { return bob.LanMode() == 0; }));
  EXPECT_NE(std::find(bob.events.begin(), bob.events.end(), "terminated 0"), bob.events.end());
  EXPECT_TRUE(bob.Saw(leShellSessionLeave));
  EXPECT_EQ(bob.PublicServer()->SessionCount(), 0);
  EXPECT_EQ(ann.PublicServer()->SessionCount(), 0);
  // Both stay in the lobby.
  EXPECT_TRUE(ann.LoggedIn());
  EXPECT_TRUE(bob.LoggedIn());
}

// ---------------------------------------------------------------------------
// Leaving

TEST_F(Lobby, EnteringAgainLeavesFirstAndALostLobbyEndsTheSession) {
  LobbyLan& ann = LogIn("ann@lobby.test", "pw-ann-1");
  const uint16_t port = server.Port();
  EXPECT_EQ(ann.Port(), port);
  ann.events.clear();
  ann.EnterPublicServer("127.0.0.1", port);
  EXPECT_EQ(ann.events.front(), "event 10");
  EXPECT_EQ(ann.OwnId(), 0);
  ASSERT_TRUE(Pump([&] { return ann.Saw(leShellGetAuth); }));
  ann.PublicServerLogin("ann@lobby.test", "pw-ann-1");
  ASSERT_TRUE(Pump([&] { return ann.LoggedIn(); }));
  ASSERT_TRUE(ann.CreateGame(""));
  // The lobby goes away.
  ann.events.clear();
  server.Close();
  ASSERT_TRUE(Pump([&] { return !ann.IsPublicServerMode(); }));
  EXPECT_EQ(ann.LanMode(), 0);
  EXPECT_NE(std::find(ann.events.begin(), ann.events.end(), "terminated 0"), ann.events.end());
  EXPECT_TRUE(ann.Saw(leShutdown));
  EXPECT_EQ(ann.OwnId(), 0);
  EXPECT_EQ(ann.PublicServer(), nullptr);
  // The port stays the lobby's.
  EXPECT_EQ(ann.Port(), port);
  // Leaving when not in the lobby does nothing.
  ann.events.clear();
  EXPECT_FALSE(ann.LeavePublicServer());
  EXPECT_TRUE(ann.events.empty());
}

// ---------------------------------------------------------------------------
// Replies from a lobby that is not to be trusted

TEST_F(Lobby, BadRepliesAreCappedAndDroppedWithALogLine) {
  LobbyLan& lan = Connect();
  auto login = Reply(411, 5);
  login->WriteByte(0);
  Feed(lan, *login);
  struct Case {
    const char* name;
    uint16_t code;
    std::function<void(TXPackage&)> fill;
  };
  auto profile = [](TXPackage& p) {
    p.WriteByte(0);
    p.WriteShortString("Me");
    p.WriteShortString("");
    for (int i = 0; i < 3; ++i) p.WriteInteger(0);
    WriteDateTime(p, 0);
    p.WriteShortString("");
  };
  const Case cases[] = {
      {"a client list without its end", 411,
       [&](TXPackage& p) {
         profile(p);
         p.WriteInteger(6);
         p.WriteByte(1);
       }},
      {"a session announcing more members than bytes", 411,
       [&](TXPackage& p) {
         profile(p);
         p.WriteInteger(0);
         p.WriteInteger(6);
         p.WriteInteger(2);
         p.WriteShortString("");
         p.WriteShortString("");
         p.WriteInteger(0);
         p.WriteBoolean(false);
         p.WriteByte(0);
         p.WriteInteger(1000000);
       }},
      {"a leave with a huge count", 417,
       [](TXPackage& p) {
         p.WriteBoolean(false);
         p.WriteInteger(0x7FFFFFFF);
       }},
      {"a session info with a negative count", 421,
       [](TXPackage& p) {
         p.WriteInteger(2);
         p.WriteShortString("");
         p.WriteShortString("");
         p.WriteInteger(0);
         p.WriteBoolean(false);
         p.WriteByte(0);
         p.WriteInteger(-1);
       }},
      {"a close with a count past its bytes", 432,
       [](TXPackage& p) {
         WriteDateTime(p, 0);
         p.WriteInteger(3);
         p.WriteInteger(5);
       }},
      {"a top list past its cap", 434,
       [](TXPackage& p) {
         for (int i = 0; i < TXLan::kMaxTopListEntries + 5; ++i) {
           p.WriteByte(1);
           p.WriteShortString("n");
           p.WriteShortString("c");
           for (int k = 0; k < 3; ++k) p.WriteInteger(k);
           WriteDateTime(p, 0);
         }
       }},
      {"a tree deeper than its cap", 444,
       [](TXPackage& p) {
         p.WriteInteger(1);
         TKRTParserStruct root;
         TKRTParserStruct* n = &root;
         for (int i = 0; i < TXLan::kMaxParserDepth + 4; ++i) n = n->ForcePath("d");
         n->Value = "x";
         TMemoryStream s;
         root.WriteBinary(s);
         p.WriteData(s.Memory(), int32_t(s.Size()));
       }},
  };
  // Sessions and clients for the notices to act on.
  for (int32_t id : {6, 7}) lan.PublicServer()->FindOrAddClient(id);
  lan.PublicServer()->NewSession(lan.PublicServer()->FindClient(6));
  for (const Case& c : cases) {
    const size_t before = log.Texts().size();
    auto p = Reply(c.code, 6);
    c.fill(*p);
    Feed(lan, *p);
    const auto texts = log.Texts();
    ASSERT_GT(texts.size(), before) << c.name;
    EXPECT_NE(texts.back().find("the rest is dropped"), std::string::npos) << c.name << ": " << texts.back();
    EXPECT_LE(lan.PublicServer()->ClientCount(), 3) << c.name;
    EXPECT_LE(lan.ReceivedParser().ChildCount(), TXLan::kMaxTopListEntries) << c.name;
  }
  EXPECT_TRUE(lan.IsPublicServerMode());
}

// ---------------------------------------------------------------------------
// Intruders, rogue members and strangers against the lobby server

// A login from a raw socket, as the client writes it.
TXPackage RawLogin(const std::string& email, const std::string& password) {
  TXPackage p;
  p.Clear(kLobbyLogin);
  p.WriteShortString(std::string(kLobbyProtocolVersion));
  p.WriteShortString("b7");
  p.WriteShortString(email);
  p.WriteShortString(password);
  return p;
}

TEST_F(Lobby, OnlyThePasswordJoinsAndOnlyTheMasterSpeaksForTheSession) {
  server.OnLog = [&](const std::string& line) { serverLog += line + "\n"; };
  LobbyLan& ann = LogIn("ann@lobby.test", "pw-ann-1");
  LobbyLan& bob = LogIn("bob@lobby.test", "pw-bob-2");
  LobbyLan& dan = Connect();
  dan.PublicServerRegister("dan@lobby.test", "pw-dan-4", "Dan", "", "");
  ASSERT_TRUE(Pump([&] { return dan.LoggedIn(); }));
  ann.ServerInfo().Name = "Ann's game";
  ASSERT_TRUE(ann.CreateGame("key"));
  ASSERT_TRUE(Pump([&] { return bob.Saw(leShellSessionCreate) && dan.Saw(leShellSessionCreate); }));

  // Without the password nobody hears of the intruder, and it is in no
  // session the lobby forwards for.
  dan.events.clear();
  bob.JoinGame("nokey", std::to_string(ann.OwnId()), false);
  ASSERT_TRUE(Pump([&] { return bob.LanMode() == 0; }));
  PumpAWhile();
  EXPECT_FALSE(dan.Saw(leShellSessionJoin));
  EXPECT_EQ(ann.MemberCount(), 1);
  EXPECT_EQ(dan.PublicServer()->GetSession(0)->ClientCount(), 1);

  // Dan joins; Bob, outside, tries to end Dan's session and rename it.
  dan.JoinGame("key", std::to_string(ann.OwnId()), false);
  ASSERT_TRUE(Pump([&] { return ann.MemberCount() == 2 && dan.MemberCount() == 2; }));
  ASSERT_EQ(dan.ServerInfo().Name, "Ann's game");
  TXLanClientInfoBase danRecord;
  danRecord.ID = dan.OwnId();
  TXPackage forged;
  forged.Clear(kLanServerInfo);
  TXLanServerInfoBase renamed;
  renamed.Name = "Bob's now";
  renamed.WriteTo(forged);
  TXPackage closed;
  closed.Clear(kLanClosed);
  bob.SendPackage(forged, nullptr, false, &danRecord);
  bob.SendPackage(closed, nullptr, false, &danRecord);
  // Bob joins too, and as a member tries the same, and a fake member.
  bob.JoinGame("key", std::to_string(ann.OwnId()), false);
  ASSERT_TRUE(Pump([&] { return ann.MemberCount() == 3 && dan.MemberCount() == 3; }));
  TXPackage fake;
  fake.Clear(kLanNewMember);
  TXLanClientInfoBase ghost;
  ghost.Name = "ghost";
  ghost.WriteTo(fake);
  for (TXPackage* p : {&forged, &closed, &fake}) {
    bob.SendPackage(*p, nullptr, false, &danRecord);
    bob.SendPackage(*p, nullptr, false, nullptr);
  }
  PumpAWhile(200);
  EXPECT_EQ(dan.LanMode(), 1);
  EXPECT_EQ(dan.ServerInfo().Name, "Ann's game");
  EXPECT_EQ(dan.MemberCount(), 3);
  EXPECT_EQ(ann.MemberCount(), 3);
  EXPECT_NE(serverLog.find("only the master sends"), std::string::npos);
  EXPECT_NE(serverLog.find("wrong session password"), std::string::npos);
  // The master's own record still reaches the members.
  ann.ServerInfo().Name = "Renamed by Ann";
  ann.BroadcastServerInfo();
  ASSERT_TRUE(Pump([&] { return dan.ServerInfo().Name == "Renamed by Ann"; }));
}

TEST_F(Lobby, RegistrationsAreCappedPerAddress) {
  std::vector<bool> logged;
  for (int i = 0; i < server.RegistrationsPerAddress + 2; ++i) {
    LobbyLan& lan = Connect();
    lan.PublicServerRegister("new" + std::to_string(i) + "@lobby.test", "pw", "N", "", "");
    EXPECT_TRUE(Pump([&] { return lan.LoggedIn() || lan.Saw(leShellRegClientFailed); }));
    logged.push_back(lan.LoggedIn());
  }
  EXPECT_EQ(std::count(logged.begin(), logged.end(), true), server.RegistrationsPerAddress);
  EXPECT_EQ(server.Accounts().size(), Accounts().size() + size_t(server.RegistrationsPerAddress));
}

TEST_F(Lobby, AClientThatDoesNotReadIsDisconnected) {
  LobbyLan& ann = LogIn("ann@lobby.test", "pw-ann-1");
  // Its requests come faster than any rate a client is let: here only what
  // waits for it counts.
  server.PackagesPerSecond = server.PackageBurst = 1 << 30;
  RawPeer raw;
  raw.Open(server.Port(), 9);
  ASSERT_TRUE(raw.Send(RawLogin("bob@lobby.test", "pw-bob-2"), 0));
  ASSERT_TRUE(Pump([&] { return raw.Has(kLobbyLoginReply); }));
  const int32_t rawId = server.ClientIds().back();
  raw.reading = false;
  // Requests whose answers it never reads, until the lobby gives it up.
  TXPackage ask;
  ask.Clear(kLobbyClientInfoRequest);
  ask.WriteInteger(ann.OwnId());
  std::vector<uint8_t> batch;
  uint8_t header[kPackageHeaderSize];
  ask.HeaderFor(rawId, 0, header);
  for (int i = 0; i < 5000; ++i) {
    batch.insert(batch.end(), header, header + sizeof header);
    batch.insert(batch.end(), ask.Body(), ask.Body() + ask.BodyLength());
  }
  auto gone = [&] {
    const auto ids = server.ClientIds();
    return std::find(ids.begin(), ids.end(), rawId) == ids.end();
  };
  for (int i = 0; i < 400 && !gone(); ++i) {
    raw.SendRaw(batch);
    PumpAWhile(5);
  }
  EXPECT_TRUE(gone());
  // The others are served on.
  ann.PublicServerUpdateClientInfo(ann.OwnId());
  ASSERT_TRUE(Pump([&] { return ann.Saw(leShellClientInfo); }));
}

// A client that floods the lobby with tiny requests is disconnected past
// its rate and burst; the others are served on, and the log keeps a few
// lines about it, whatever the number of packages.
TEST_F(Lobby, AClientThatFloodsIsDisconnected) {
  server.OnLog = [&](const std::string& line) { serverLog += line + "\n"; };
  LobbyLan& ann = LogIn("ann@lobby.test", "pw-ann-1");
  RawPeer raw;
  raw.Open(server.Port(), 9);
  ASSERT_TRUE(raw.Send(RawLogin("bob@lobby.test", "pw-bob-2"), 0));
  ASSERT_TRUE(Pump([&] { return raw.Has(kLobbyLoginReply); }));
  const int32_t rawId = server.ClientIds().back();
  // Requests that name nobody: nothing is answered, the lobby only reads.
  TXPackage ask;
  ask.Clear(kLobbyClientInfoRequest);
  uint8_t header[kPackageHeaderSize];
  ask.HeaderFor(rawId, 0, header);
  std::vector<uint8_t> flood;
  for (int i = 0; i < 2 * server.PackageBurst; ++i) flood.insert(flood.end(), header, header + sizeof header);
  ASSERT_TRUE(raw.SendRaw(flood));
  ASSERT_TRUE(Pump([&] { return raw.closed; }));
  const auto ids = server.ClientIds();
  EXPECT_EQ(std::find(ids.begin(), ids.end(), rawId), ids.end());
  EXPECT_NE(serverLog.find("sends packages faster than"), std::string::npos) << serverLog;
  EXPECT_LE(std::count(serverLog.begin(), serverLog.end(), '\n'), 10) << serverLog;
  ann.PublicServerUpdateClientInfo(ann.OwnId());
  ASSERT_TRUE(Pump([&] { return ann.Saw(leShellClientInfo); }));
}

TEST_F(Lobby, LoginsAreServedWhileStrangersHoldConnections) {
  // Idle strangers past the waiting room, and slow ones that send half a
  // header: players still log in, and the lobby keeps a bounded number.
  const int idle = 600, slow = 100;
  std::vector<std::unique_ptr<platform::TTcpClient>> strangers;
  for (int i = 0; i < idle + slow; ++i) {
    strangers.push_back(std::make_unique<platform::TTcpClient>());
    strangers.back()->Open("127.0.0.1", server.Port(), test::Loopback(uint8_t(10 + i % 200)));
  }
  ASSERT_TRUE(Pump(
      [&] {
        return std::all_of(strangers.begin(), strangers.end(),
                           [](auto& c) { return c->Connection() && c->Connection()->Connected(); });
      },
      20000));
  const uint8_t half[5] = {40, 0, 0, 0, 0x9A};
  for (int i = idle; i < idle + slow; ++i) ASSERT_TRUE(strangers[size_t(i)]->Connection()->SendBuf(half, sizeof half));
  LobbyLan& ann = LogIn("ann@lobby.test", "pw-ann-1");
  EXPECT_TRUE(ann.LoggedIn());
  EXPECT_LE(server.ConnectionCount(), size_t(server.MaxWaitingLogins) + 1);
  // Past the login timeout the next connection closes every waiting one.
  server.LoginTimeout = std::chrono::milliseconds(100);
  PumpAWhile(150);
  LobbyLan& bob = LogIn("bob@lobby.test", "pw-bob-2");
  EXPECT_TRUE(bob.LoggedIn());
  EXPECT_TRUE(Pump([&] { return server.ConnectionCount() <= 3; }));
  // A stranger may send nothing but a login before it logs in.
  RawPeer raw;
  raw.Open(server.Port(), 9);
  TXPackage game;
  game.Clear(1200);
  game.WriteInteger(1);
  ASSERT_TRUE(raw.Send(game, 0));
  EXPECT_TRUE(Pump([&] { return raw.closed; }));
}

// Bytes handed to the server stand for a connection's reads (the fuzz
// target's way in): a package may come in parts, the caps before the login
// hold, and a disconnect ends the client as a closed connection does.
TEST(LobbyBytes, BytesReachTheServerAsAConnectionsReadsDo) {
  lobby::TLobbyServer server{Accounts()};
  server.KeepReceived = true;
  const auto wire = [](const TXPackage& p) {
    uint8_t header[kPackageHeaderSize];
    p.HeaderFor(0, 0, header);
    std::vector<uint8_t> bytes(header, header + kPackageHeaderSize);
    bytes.insert(bytes.end(), p.Body(), p.Body() + p.BodyLength());
    return bytes;
  };
  TXPackage login;
  login.Clear(kLobbyLogin);
  for (std::string_view field : {kLobbyProtocolVersion, std::string_view("b7"), std::string_view("ann@lobby.test"),
                                 std::string_view("pw-ann-1")})
    login.WriteShortString(std::string(field));
  const std::vector<uint8_t> bytes = wire(login);
  // In three parts: within the header, within the body, the rest.
  server.ReceiveBytes(0, bytes.data(), 5);
  server.ReceiveBytes(0, bytes.data() + 5, 20);
  EXPECT_TRUE(server.ClientIds().empty());
  server.ReceiveBytes(0, bytes.data() + 25, bytes.size() - 25);
  EXPECT_EQ(server.ClientIds(), std::vector<int32_t>{1001});
  ASSERT_EQ(server.Received.size(), 1u);
  EXPECT_EQ(server.Received[0].bytes, bytes);
  EXPECT_NE(server.Received[0].connection, 0u);

  // Before its login a client may send nothing but a login: another code
  // closes it at the header.
  TXPackage game;
  game.Clear(1200);
  game.WriteInteger(1);
  const std::vector<uint8_t> stranger = wire(game);
  server.ReceiveBytes(1, stranger.data(), stranger.size());
  EXPECT_EQ(server.ConnectionCount(), 1u);
  EXPECT_EQ(server.Received.size(), 1u);

  server.DisconnectBytes(0);
  EXPECT_TRUE(server.ClientIds().empty());
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

}  // namespace
}  // namespace engine
