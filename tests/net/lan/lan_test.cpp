// LAN sessions between real LAN objects in one process: a host on
// 127.0.0.1 and members on 127.0.0.2 and up, over loopback TCP on a port
// the host's listener takes.
#include "net/lan/lan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../net_fixture.h"
#include "base/files/tree.h"

namespace engine {
namespace {

using test::Ip;
using test::Loopback;
using test::Pump;
using test::PumpAWhile;
using test::RawPeer;
using test::Seen;
using test::TestLan;

std::vector<std::string> MemberIps(const TXLan& lan) {
  std::vector<std::string> ips;
  for (int i = 0; i < lan.MemberCount(); ++i) ips.push_back(Ip(lan.Member(i)->ID));
  return ips;
}

// A host on 127.0.0.1 with the password "secret", and members joining it.
struct Session : ::testing::Test {
  test::LogCapture log;
  TestLan host{1, 0};
  std::vector<std::unique_ptr<TestLan>> members;

  void SetUp() override {
    host.OwnInfo().Name = "Host";
    ASSERT_TRUE(host.CreateGame("secret"));
    ASSERT_NE(host.ListenPort(), 0);
  }
  // A member on 127.0.0.last; waits until the host counts it.
  TestLan& Join(uint8_t last, const std::string& password = "secret") {
    members.push_back(std::make_unique<TestLan>(last, host.ListenPort()));
    TestLan& m = *members.back();
    m.OwnInfo().Name = "M" + std::to_string(last);
    m.OwnInfo().PlayerName = "Player" + std::to_string(last);
    const int before = host.MemberCount();
    m.JoinGame(password, "127.0.0.1", false);
    if (password == "secret") {
      EXPECT_TRUE(Pump([&] { return host.MemberCount() == before + 1 && m.MemberCount() == before + 1; }));
      // Everybody else has heard of it too.
      for (auto& other : members) EXPECT_TRUE(Pump([&] { return other->MemberCount() == host.MemberCount(); }));
    }
    return m;
  }
  std::unique_ptr<TXPackage> Game(uint16_t code, int bodyBytes = 3) {
    auto p = std::make_unique<TXPackage>();
    p->Clear(code);
    for (int i = 0; i < bodyBytes; ++i) p->WriteByte(uint8_t(i));
    return p;
  }
};

TEST_F(Session, AJoinerGetsEveryMemberInListOrderAndEverybodyHearsOfIt) {
  TestLan& a = Join(2);
  TestLan& b = Join(3);
  a.events.clear();
  b.events.clear();
  host.events.clear();
  TestLan& c = Join(4);
  // Ids are the addresses in network order.
  EXPECT_EQ(c.OwnInfo().ID, 0x0400007F);
  EXPECT_EQ(c.ServerInfo().ID, 0x0100007F);
  // The welcome listed host, A and B (n = 3) after the own record.
  EXPECT_EQ(MemberIps(c), (std::vector<std::string>{"127.0.0.4", "127.0.0.1", "127.0.0.2", "127.0.0.3"}));
  EXPECT_EQ(c.events, (std::vector<std::string>{"connect 127.0.0.4", "connect 127.0.0.1", "connect 127.0.0.2",
                                                "connect 127.0.0.3"}));
  EXPECT_EQ(c.Member(1)->Name, "Host");
  EXPECT_EQ(c.Member(2)->PlayerName, "Player2");
  // The 102 about C reached A and B; C ignored its own.
  PumpAWhile();
  EXPECT_EQ(a.events, std::vector<std::string>{"connect 127.0.0.4"});
  EXPECT_EQ(b.events, std::vector<std::string>{"connect 127.0.0.4"});
  EXPECT_EQ(host.events, std::vector<std::string>{"connect 127.0.0.4"});
  EXPECT_EQ(c.MemberCount(), 4);
  EXPECT_EQ(MemberIps(host), (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}));
  EXPECT_EQ(host.FindClientInfo(0x0400007F)->Name, "M4");
  // Modes: 2 and then 3 on the host, 1 on members; LockServer only from 2.
  EXPECT_EQ(host.LanMode(), 2);
  EXPECT_EQ(c.LanMode(), 1);
  c.LockServer();
  EXPECT_EQ(c.LanMode(), 1);
  host.LockServer();
  EXPECT_EQ(host.LanMode(), 3);
  host.LockServer();
  EXPECT_EQ(host.LanMode(), 3);
  // A locked host still takes joins.
  Join(5);
  EXPECT_EQ(host.MemberCount(), 5);
  EXPECT_EQ(host.LanMode(), 3);
}

TEST_F(Session, AWrongPasswordEndsOnlyTheJoiner) {
  TestLan& a = Join(2);
  a.events.clear();
  const int64_t aReceived = a.BytesReceived();
  TestLan& wrong = Join(3, "Secret");
  ASSERT_TRUE(Pump([&] { return wrong.LanMode() == 0; }));
  EXPECT_EQ(wrong.events, std::vector<std::string>{"terminated 1"});
  PumpAWhile();
  EXPECT_TRUE(a.events.empty());
  EXPECT_EQ(a.BytesReceived(), aReceived);
  EXPECT_EQ(host.MemberCount(), 2);
  // The password crossed the wire but never reached the log.
  EXPECT_EQ(log.All().find("Secret"), std::string::npos);
  EXPECT_EQ(log.All().find("secret"), std::string::npos);
}

TEST_F(Session, GamePacketsAreRelayedOnlyToTheMemberTheyAreAddressedTo) {
  TestLan& a = Join(2);
  TestLan& b = Join(3);
  TestLan& c = Join(4);
  // To the host: handled there, not relayed.
  a.SendPackage(*Game(1201), nullptr, false, a.FindClientInfo(host.OwnId()));
  ASSERT_TRUE(Pump([&] { return host.packages.size() == 1; }));
  PumpAWhile();
  EXPECT_EQ(host.packages[0], (Seen{1201, "127.0.0.2", "127.0.0.1", 3}));
  EXPECT_TRUE(b.packages.empty());
  EXPECT_TRUE(c.packages.empty());
  // To B: passed on to B alone, sender and target kept (no other member
  // hears what was meant for B).
  a.SendPackage(*Game(1201), nullptr, false, a.FindClientInfo(b.OwnId()));
  ASSERT_TRUE(Pump([&] { return b.packages.size() == 1 && host.packages.size() == 2; }));
  PumpAWhile();
  const Seen relayed{1201, "127.0.0.2", "127.0.0.3", 3};
  EXPECT_EQ(b.packages[0], relayed);
  EXPECT_TRUE(c.packages.empty());
  EXPECT_TRUE(a.packages.empty());
  EXPECT_EQ(host.packages.back(), relayed);
  // Session codes are not game packets; unknown ones are ignored.
  a.SendPackage(*Game(999), nullptr, false, nullptr);
  PumpAWhile();
  EXPECT_EQ(host.packages.size(), 2u);
}

TEST_F(Session, AClosingMemberIsDroppedAndAGoingHostEndsEverySession) {
  TestLan& a = Join(2);
  TestLan& b = Join(3);
  TestLan& c = Join(4);
  b.events.clear();
  c.events.clear();
  a.Terminate(0);
  ASSERT_TRUE(Pump([&] { return host.MemberCount() == 3 && b.MemberCount() == 3 && c.MemberCount() == 3; }));
  EXPECT_EQ(MemberIps(b), (std::vector<std::string>{"127.0.0.3", "127.0.0.1", "127.0.0.4"}));
  EXPECT_EQ(b.events, std::vector<std::string>{"disconnect 127.0.0.2"});
  EXPECT_EQ(c.events, std::vector<std::string>{"disconnect 127.0.0.2"});
  // The host goes: each member ends with reason 0.
  host.Terminate(0);
  ASSERT_TRUE(Pump([&] { return b.LanMode() == 0 && c.LanMode() == 0; }));
  EXPECT_EQ(b.events.at(1), "terminated 0");
  EXPECT_EQ(c.events.at(1), "terminated 0");
}

TEST_F(Session, KillClientClosesThatMembersConnection) {
  TestLan& a = Join(2);
  TestLan& b = Join(3);
  host.KillClient(a.OwnId());
  ASSERT_TRUE(Pump([&] { return a.LanMode() == 0 && b.MemberCount() == 2; }));
  EXPECT_EQ(host.MemberCount(), 2);
  EXPECT_EQ(host.FindClientInfo(0x0200007F), nullptr);
}

TEST_F(Session, ParsersRecordsAndByteCounts) {
  TestLan& a = Join(2);
  TestLan& b = Join(3);
  // A tree from A reaches the host (not A itself) with its id.
  TKRTParserStruct tree;
  tree.Name = "root";
  tree.WriteInteger("Gold", 250);
  tree.WriteString("Army.Leader", "Arn");
  a.SendParser(77, &tree);
  ASSERT_TRUE(Pump([&] { return host.ParserId() == 77; }));
  EXPECT_EQ(host.ReceivedParser().ReadInteger("Gold", 0), 250);
  EXPECT_EQ(host.ReceivedParser().ReadString("Army.Leader", ""), "Arn");
  EXPECT_EQ(host.EventFromId(), 0x0200007F);
  // The host's tree reaches both members.
  host.SendParser(5, &tree);
  ASSERT_TRUE(Pump([&] { return a.ParserId() == 5 && b.ParserId() == 5; }));
  EXPECT_EQ(b.ReceivedParser().ReadString("Army.Leader", ""), "Arn");

  // A member's record travels to the host (and locally), the host's to all;
  // the player A joined with stays A's on the host.
  a.OwnInfo().PlayerName = "Blue";
  a.SetOwnTeam(2);
  ASSERT_TRUE(Pump([&] { return host.FindClientInfo(a.OwnId())->Team == 2; }));
  EXPECT_EQ(host.FindClientInfo(a.OwnId())->PlayerName, "Player2");
  host.OwnInfo().PlayerName = "Red";
  host.BroadcastClientInfo();
  ASSERT_TRUE(Pump([&] { return b.FindClientInfo(host.OwnId())->PlayerName == "Red"; }));

  // Bodies are counted, once per connection they go to.
  const int64_t sent = host.BytesSent(), aReceived = a.BytesReceived();
  host.SendToSession(*Game(1300, 10), nullptr, false);
  ASSERT_TRUE(Pump([&] { return a.BytesReceived() == aReceived + 10; }));
  EXPECT_EQ(host.BytesSent(), sent + 2 * 10);
}

TEST_F(Session, TheLogTellsTheSessionsStepsAndIdleTerminateSaysNothing) {
  TestLan idle(9, host.ListenPort());
  const size_t before = log.Texts().size();
  idle.Terminate(0);
  EXPECT_EQ(log.Texts().size(), before);
  TestLan& a = Join(2);
  a.Terminate(0);
  // A's three steps in order, among the host's lines.
  const std::vector<std::string> texts = log.Texts();
  auto from = texts.begin() + std::ptrdiff_t(before);
  for (const char* step : {"TXLan.OnSocketConnect", "Connecting", "TXLan.Terminate", "Terminated"}) {
    from = std::find(from, texts.end(), step);
    ASSERT_NE(from, texts.end()) << step << " in\n" << log.All();
  }
}

// ---------------------------------------------------------------------------
// Peers that break the rules: a raw socket speaking the wire format.

TEST_F(Session, TheWelcomeBytesListTheOtherMembers) {
  Join(2);
  RawPeer raw;
  raw.Open(host.ListenPort(), 7);
  ASSERT_TRUE(raw.Send(RawPeer::Join("secret", 0x0700007F), 0x0700007F));
  ASSERT_TRUE(Pump([&] { return raw.packages.size() >= 2; }));
  ASSERT_EQ(raw.packages[0].first, kLanWelcome);
  EXPECT_EQ(raw.targets[0], 0x0700007F);
  TXPackage w;
  w.Clear(kLanWelcome);
  w.WriteData(raw.packages[0].second.data(), int32_t(raw.packages[0].second.size()));
  EXPECT_EQ(w.ReadInteger(), 0x0100007F);
  TXLanServerInfoBase server;
  server.ReadFrom(w);
  EXPECT_TRUE(server.Secured);
  EXPECT_EQ(server.ProtocolVer, 200002);
  EXPECT_EQ(w.ReadInteger(), 2);
  std::vector<int32_t> ids;
  for (int i = 0; i < 2; ++i) {
    ids.push_back(w.ReadInteger());
    TXLanClientInfoBase record;
    record.ReadFrom(w);
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{0x0100007F, 0x0200007F}));
  EXPECT_EQ(w.ReadPosition(), w.BodyLength());
  // Then the news of the new member, to everybody.
  EXPECT_EQ(raw.packages[1].first, kLanNewMember);
}

// The host fixes each connection's id at its join: a join naming another
// address, and a later package naming another sender, are dropped and
// logged; a member id taken by another connection skips no password.
TEST_F(Session, SenderIdsAreBoundToTheirConnections) {
  TestLan& a = Join(2);
  RawPeer raw;
  raw.Open(host.ListenPort(), 7);
  // Claiming A's id: refused, whatever the password.
  ASSERT_TRUE(raw.Send(RawPeer::Join("", 0x0200007F), 0x0200007F));
  PumpAWhile();
  EXPECT_EQ(host.MemberCount(), 2);
  EXPECT_TRUE(raw.packages.empty());
  // Its own id with the right password: joined.
  ASSERT_TRUE(raw.Send(RawPeer::Join("secret", 0x0700007F), 0x0700007F));
  ASSERT_TRUE(Pump([&] { return host.MemberCount() == 3; }));
  // Speaking as A afterwards: dropped.
  const size_t before = host.packages.size();
  auto p = Game(1201);
  ASSERT_TRUE(raw.Send(*p, 0x0200007F, host.OwnId()));
  ASSERT_TRUE(raw.Send(*p, 0x0700007F, host.OwnId()));
  ASSERT_TRUE(Pump([&] { return host.packages.size() == before + 1; }));
  EXPECT_EQ(host.packages.back().sender, "127.0.0.7");
  // A record naming another id keeps the member's own.
  TXPackage record;
  record.Clear(kLanClientInfo);
  TXLanClientInfoBase forged;
  forged.ID = 0x0200007F;
  forged.Name = "forged";
  forged.WriteTo(record);
  ASSERT_TRUE(raw.Send(record, 0x0700007F));
  ASSERT_TRUE(
      Pump([&] { return host.FindClientInfo(0x0700007F) && host.FindClientInfo(0x0700007F)->Name == "forged"; }));
  EXPECT_EQ(host.FindClientInfo(0x0200007F), host.Member(1));
  EXPECT_EQ(host.Member(1)->Name, "M2");
  const std::string all = log.All();
  EXPECT_NE(all.find("ASSERT"), std::string::npos);
  EXPECT_NE(all.find("before its join"), std::string::npos);
  EXPECT_NE(all.find("names sender 127.0.0.2"), std::string::npos);
  (void)a;
}

TEST_F(Session, OversizedPackagesAndBadTreesFromPeers) {
  Join(2);
  RawPeer raw;
  raw.Open(host.ListenPort(), 7);
  ASSERT_TRUE(raw.Send(RawPeer::Join("secret", 0x0700007F), 0x0700007F));
  ASSERT_TRUE(Pump([&] { return host.MemberCount() == 3; }));
  // A tree nested deeper than the cap: no parser event, the old tree kept.
  TKRTParserStruct deep;
  TKRTParserStruct* node = &deep;
  for (int i = 0; i < TXLan::kMaxParserDepth + 2; ++i) node = node->ForcePath("n");
  TXPackage parser;
  parser.Clear(kLanParser);
  parser.WriteInteger(3);
  TMemoryStream stream;
  deep.WriteBinary(stream);
  parser.WriteData(stream.Memory(), int32_t(stream.Size()));
  ASSERT_TRUE(raw.Send(parser, 0x0700007F));
  PumpAWhile();
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "parser 127.0.0.7"), 0);
  // A header over 1 MiB closes the connection, which drops the member.
  uint8_t header[14] = {0x01, 0x00, 0x10, 0x00, 0xB1, 0x04};  // 1 MiB + 1, code 1201
  std::memcpy(header + 6, "\x7F\x00\x00\x07", 4);
  ASSERT_TRUE(raw.client.Connection()->SendBuf(header, 14));
  ASSERT_TRUE(Pump([&] { return raw.closed && host.MemberCount() == 2; }));
  EXPECT_NE(log.All().find("over the limit"), std::string::npos);
}

// A client of a raw host: a welcome for another id is ignored, a member
// count past the bytes is refused, two packages in one read both arrive.
TEST(LanClient, WelcomesAreCheckedAndEveryPackageOfAReadArrives) {
  test::LogCapture log;
  platform::TTcpListener listener;
  platform::TTcpConnection* server = nullptr;
  listener.Events.OnConnect = [&](platform::TTcpConnection& c) { server = &c; };
  ASSERT_TRUE(listener.Open(Loopback(1), 0));
  TestLan member(2, listener.Port());
  member.JoinGame("", "127.0.0.1", false);
  ASSERT_TRUE(Pump([&] { return server != nullptr; }));
  auto welcome = [](int32_t count, bool entries) {
    TXPackage w;
    w.Clear(kLanWelcome);
    w.WriteInteger(0x0100007F);
    TXLanServerInfoBase().WriteTo(w);
    w.WriteInteger(count);
    if (entries) {
      w.WriteInteger(0x0100007F);
      TXLanClientInfoBase().WriteTo(w);
    }
    return w;
  };
  ASSERT_TRUE(welcome(1, true).SendTo(0x0100007F, 0x0900007F, *server));
  PumpAWhile();
  EXPECT_EQ(member.MemberCount(), 0);
  // n larger than the bytes could hold.
  ASSERT_TRUE(welcome(1000, false).SendTo(0x0100007F, 0x0200007F, *server));
  ASSERT_TRUE(Pump([&] { return member.MemberCount() == 1; }));
  PumpAWhile();
  EXPECT_EQ(member.MemberCount(), 1);  // the own record only
  EXPECT_NE(log.All().find("bad member count"), std::string::npos);
  ASSERT_TRUE(welcome(1, true).SendTo(0x0100007F, 0x0200007F, *server));
  ASSERT_TRUE(Pump([&] { return member.MemberCount() == 2; }));
  // Two game packets in one send.
  TXPackage p;
  p.Clear(1201);
  p.WriteByte(1);
  std::vector<uint8_t> two;
  for (int i = 0; i < 2; ++i) {
    uint8_t h[14];
    p.HeaderFor(0x0100007F, 0, h);
    two.insert(two.end(), h, h + 14);
    two.push_back(uint8_t(i));
  }
  ASSERT_TRUE(server->SendBuf(two.data(), two.size()));
  ASSERT_TRUE(Pump([&] { return member.packages.size() == 2; }));
}

}  // namespace
}  // namespace engine
