// Hostile members and strangers against a real host on loopback: each
// attack is refused or its connection dropped, the session goes on for the
// honest members, and what the host keeps for the attacker stays bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../net_fixture.h"
#include "net/lan/lanmanager.h"

namespace engine {
namespace {

using test::Loopback;
using test::Pump;
using test::PumpAWhile;
using test::RawPeer;
using Manager = test::NotingLan<TXLanManager>;

// A host on 127.0.0.1 playing Aldric with the password "secret", and two
// honest members: A (127.0.0.2) plays Sylva, B (127.0.0.3) plays Brann.
struct Table {
  // Declared first, so it is destroyed last and still captures what the host, the members and the
  // raw peers log while they shut down.
  test::LogCapture log;
  Manager host{1, 0};
  std::unique_ptr<Manager> a, b;
  // Held by pointer so that the references Raw hands out stay valid when the vector grows.
  std::vector<std::unique_ptr<RawPeer>> raws;

  // Uses EXPECT because a constructor cannot hold ASSERT, which returns; the test checks for three
  // members before it runs an attack. The 300 ms join timeout is short so that the silent
  // strangers can outwait it with a 400 ms pause.
  Table() {
    host.SetJoinTimeout(std::chrono::milliseconds(300));
    EXPECT_TRUE(host.CreateGame("secret"));
    host.OwnInfo().PlayerName = "Aldric";
    a = Member(2, "Sylva");
    b = Member(3, "Brann");
  }
  // Waits until both sides have counted the join: for the first member the host goes from 1 to 2,
  // and the member's own list must also show 2.
  std::unique_ptr<Manager> Member(uint8_t last, const std::string& player) {
    auto m = std::make_unique<Manager>(last, host.ListenPort());
    const int before = host.MemberCount();
    m->JoinGame("secret", "127.0.0.1", false);
    m->OwnInfo().PlayerName = player;
    EXPECT_TRUE(Pump([&] { return host.MemberCount() == before + 1 && m->MemberCount() == before + 1; }));
    return m;
  }
  // Only connects and sends no join, so the host's member count does not change.
  RawPeer& Raw(uint8_t last) {
    raws.push_back(std::make_unique<RawPeer>());
    raws.back()->Open(host.ListenPort(), last);
    return *raws.back();
  }
  // A raw peer that joined with the password.
  RawPeer& RawMember(uint8_t last, const std::string& player = {}) {
    // The join names the connection's own id. Only the host's count is awaited, so the peer may
    // not have read its welcome yet when this returns.
    RawPeer& raw = Raw(last);
    const int before = host.MemberCount();
    EXPECT_TRUE(raw.Send(RawPeer::Join("secret", raw.Id(), player), raw.Id()));
    EXPECT_TRUE(Pump([&] { return host.MemberCount() == before + 1; }));
    return raw;
  }
  // Null when the id is not in the session. The cast gives access to the fields the attacks check,
  // such as Team and HandshakeState.
  const TXLanClientInfo* HostRecord(int32_t id) const {
    return static_cast<const TXLanClientInfo*>(host.FindClientInfo(id));
  }
  // Fills the body with 0, 1, 2 and so on, wrapping after 255. With bodyBytes 0 the package is a
  // header alone.
  static std::unique_ptr<TXPackage> Game(uint16_t code, int bodyBytes = 3) {
    auto p = std::make_unique<TXPackage>();
    p->Clear(code);
    for (int i = 0; i < bodyBytes; ++i) p->WriteByte(uint8_t(i));
    return p;
  }
  // Counts each occurrence of "ASSERT" in the log so far; searching on from at + 1 keeps the loop
  // moving past the last hit.
  int AssertLines() const {
    const std::string all = log.All();
    int n = 0;
    for (size_t at = all.find("ASSERT"); at != std::string::npos; at = all.find("ASSERT", at + 1)) ++n;
    return n;
  }
};

struct Attack {
  const char* name;
  // Returns void so that ASSERT can be used inside. A failed ASSERT leaves only the attack, and
  // the closing checks of the test still run.
  std::function<void(Table&)> run;  // the attack and what it must not achieve
};

const Attack kAttacks[] = {
    {"a member addresses game actions to another member",
     [](Table& t) {
       t.a->SendPackage(*Table::Game(kLanActions), nullptr, false, t.a->FindClientInfo(t.b->OwnId()));
       ASSERT_TRUE(Pump([&] { return !t.host.packages.empty(); }));
       // Something that must not arrive cannot be waited for, so this gives a wrongly relayed
       // package time to reach B.
       PumpAWhile();
       // The host took it as A's request; B never runs it as the host's.
       EXPECT_EQ(t.host.packages.back().sender, "127.0.0.2");
       EXPECT_TRUE(t.b->packages.empty());
     }},
    {"a member orders the map loaded and the start",
     [](Table& t) {
       // Each order goes out twice, once without a target and once addressed to B, so neither the
       // host nor B may act on it.
       for (uint16_t code : {kLanAllReady, kLanGo}) {
         t.a->SendPackage(*Table::Game(code, 0), nullptr, false, nullptr);
         t.a->SendPackage(*Table::Game(code, 0), nullptr, false, t.a->FindClientInfo(t.b->OwnId()));
       }
       PumpAWhile(200);
       EXPECT_EQ(t.host.GameState(), 1);
       EXPECT_EQ(t.b->GameState(), 1);
     }},
    {"a member renames its player to the host's",
     [](Table& t) {
       t.a->OwnInfo().PlayerName = "Aldric";
       // The team is the marker: it travels in the same record as the name, so once the host shows
       // team 4 it has also dealt with the rename.
       t.a->OwnInfo().Team = 4;
       t.a->BroadcastClientInfo();
       ASSERT_TRUE(Pump([&] { return t.HostRecord(t.a->OwnId())->Team == 4; }));
       EXPECT_EQ(t.HostRecord(t.a->OwnId())->PlayerName, "Sylva");
     }},
    {"a member joins claiming a player another plays",
     [](Table& t) {
       // Lower case on purpose: the host plays "Aldric", so the comparison has to ignore case. The
       // join itself succeeds, but with an empty player name.
       RawPeer& raw = t.RawMember(9, "aldric");
       EXPECT_EQ(t.HostRecord(raw.Id())->PlayerName, "");
       // A free one it may claim, once.
       TXPackage record;
       record.Clear(kLanClientInfo);
       TXLanClientInfo claim;
       claim.PlayerName = "Morwen";
       claim.Name = "raw";
       claim.WriteTo(record);
       ASSERT_TRUE(raw.Send(record, raw.Id()));
       ASSERT_TRUE(Pump([&] { return t.HostRecord(raw.Id())->PlayerName == "Morwen"; }));
       claim.PlayerName = "Sylva";
       // Starts the package afresh; otherwise the second claim would be written behind the first.
       record.Clear(kLanClientInfo);
       claim.WriteTo(record);
       ASSERT_TRUE(raw.Send(record, raw.Id()));
       PumpAWhile();
       EXPECT_EQ(t.HostRecord(raw.Id())->PlayerName, "Morwen");
     }},
    {"a member's record says it is ready and the host",
     [](Table& t) {
       RawPeer& raw = t.RawMember(9);
       TXPackage record;
       record.Clear(kLanClientInfo);
       TXLanClientInfo forged;
       forged.IsHost = 1;
       forged.HandshakeState = 2;
       // The harmless name is taken over and so shows when the record has been handled; only then
       // do the two forged fields tell anything.
       forged.Name = "forged";
       forged.WriteTo(record);
       ASSERT_TRUE(raw.Send(record, raw.Id()));
       ASSERT_TRUE(Pump([&] { return t.HostRecord(raw.Id())->Name == "forged"; }));
       EXPECT_EQ(t.HostRecord(raw.Id())->HandshakeState, 0);
       EXPECT_EQ(t.HostRecord(raw.Id())->IsHost, 0);
     }},
    {"a stranger without the password listens",
     [](Table& t) {
       RawPeer& raw = t.Raw(9);
       t.host.SendToSession(*Table::Game(1300), nullptr, false);
       t.host.SetMapFile("data\\maps\\sample.map");
       t.host.BroadcastClientInfo();
       // A's receipt of the new map file proves the broadcast went out, so the stranger's silence
       // is not just a matter of timing.
       ASSERT_TRUE(Pump([&] { return t.a->ServerInfo().MapFile == "data\\maps\\sample.map"; }));
       PumpAWhile();
       EXPECT_TRUE(raw.packages.empty());
       EXPECT_EQ(raw.received.Length(), 0);
     }},
    {"a stranger keeps guessing the password",
     [](Table& t) {
       RawPeer& raw = t.Raw(9);
       // The bound ends the loop even if the host never closes the connection. Each round waits
       // for one more answer, so guess 0 needs one package and guess 1 needs two.
       for (int i = 0; i < 2 * TXLan::kMaxPeerFaults && !raw.closed; ++i) {
         raw.Send(RawPeer::Join("guess" + std::to_string(i), raw.Id()), raw.Id());
         Pump([&] { return raw.packages.size() > size_t(i) || raw.closed; });
       }
       EXPECT_TRUE(raw.closed);
       EXPECT_TRUE(raw.Has(kLanRefused));
       EXPECT_LE(raw.packages.size(), size_t(TXLan::kMaxPeerFaults + 1));
     }},
    {"a stranger announces a join of a mebibyte",
     [](Table& t) {
       RawPeer& raw = t.Raw(9);
       TXPackage join = RawPeer::Join("secret", raw.Id());
       std::vector<uint8_t> header(join.Data(), join.Data() + kPackageHeaderSize);
       const int32_t length = kMaxNetworkBodyLength;
       // Overwrites the length, the first four bytes of the header. No body follows, so the host
       // has to close on the announcement alone.
       std::memcpy(header.data(), &length, 4);
       ASSERT_TRUE(raw.SendRaw(header));
       ASSERT_TRUE(Pump([&] { return raw.closed; }));
     }},
    {"a stranger sends game packets before its join",
     [](Table& t) {
       RawPeer& raw = t.Raw(9);
       // Send results are ignored because the host may close the connection partway through the
       // loop.
       for (int i = 0; i < 100; ++i) raw.Send(*Table::Game(kLanActions), raw.Id());
       ASSERT_TRUE(Pump([&] { return raw.closed; }));
       EXPECT_TRUE(t.host.packages.empty());
     }},
    {"strangers connect and say nothing",
     [](Table& t) {
       std::vector<RawPeer*> idle;
       for (uint8_t i = 0; i < 4; ++i) idle.push_back(&t.Raw(uint8_t(20 + i)));
       // Past the join timeout, the next connection closes them.
       PumpAWhile(400);
       auto late = t.Member(4, "Morwen");
       ASSERT_TRUE(Pump([&] { return std::all_of(idle.begin(), idle.end(), [](RawPeer* r) { return r->closed; }); }));
       // The host, A, B and the late Morwen; the idle connections never counted as members.
       EXPECT_EQ(t.host.MemberCount(), 4);
     }},
    {"strangers fill the waiting room",
     [](Table& t) {
       // A minute rules out the timeout, so only the limit on waiting connections can make room
       // for Morwen.
       t.host.SetJoinTimeout(std::chrono::seconds(60));
       // The last address byte reaches kMaxWaitingJoins + 27, which must still fit in a byte.
       for (int i = 0; i < TXLan::kMaxWaitingJoins + 8; ++i) t.Raw(uint8_t(20 + i));
       PumpAWhile();
       auto late = t.Member(4, "Morwen");
       EXPECT_EQ(t.host.MemberCount(), 4);
       // Room is made at the oldest end: the first stranger is closed while the newest stays
       // connected.
       EXPECT_TRUE(t.raws.front()->closed);
       EXPECT_FALSE(t.raws.back()->closed);
     }},
    {"a member floods tiny packages",
     [](Table& t) {
       RawPeer& raw = t.RawMember(9);
       std::vector<uint8_t> flood;
       const auto tiny = Table::Game(1300, 0);
       uint8_t header[kPackageHeaderSize];
       // With an empty body the header is a complete package, so the flood is just this header
       // repeated.
       tiny->HeaderFor(raw.Id(), 0, header);
       for (int i = 0; i < 2 * TXLan::kPackageBurst; ++i) flood.insert(flood.end(), header, header + sizeof header);
       ASSERT_TRUE(raw.SendRaw(flood));
       ASSERT_TRUE(Pump([&] { return raw.closed && t.host.MemberCount() == 3; }));
     }},
    {"a member speaks for another",
     [](Table& t) {
       RawPeer& raw = t.RawMember(9);
       // The packages carry A's id over the raw peer's own connection; the peer must be the one
       // dropped, and A must stay.
       for (int i = 0; i < 4 * TXLan::kMaxPeerFaults; ++i) raw.Send(*Table::Game(kLanActions), t.a->OwnId());
       ASSERT_TRUE(Pump([&] { return raw.closed && t.host.MemberCount() == 3; }));
       EXPECT_TRUE(t.host.packages.empty());
     }},
    {"a member never reads",
     [](Table& t) {
       RawPeer& raw = t.RawMember(9);
       raw.reading = false;
       // Game packets to everybody until the host gives the reader up.
       const auto large = Table::Game(1300, 60000);
       // At most 4000 packages of 60000 bytes, about 240 MB per member, and it stops as soon as
       // the host drops the reader. The short pump lets A and B keep draining their share.
       for (int i = 0; i < 4000 && t.host.MemberCount() == 4; ++i) {
         t.host.SendToSession(*large, nullptr, false);
         PumpAWhile(1);
       }
       ASSERT_TRUE(Pump([&] { return t.host.MemberCount() == 3; }));
       EXPECT_EQ(t.host.FindClientInfo(raw.Id()), nullptr);
     }},
};

TEST(Hostile, EachAttackIsRefusedAndTheSessionGoesOn) {
  for (const Attack& attack : kAttacks) {
    SCOPED_TRACE(attack.name);
    // A new session for each attack, so the cases can reuse addresses and do not depend on their
    // order.
    Table t;
    ASSERT_EQ(t.host.MemberCount(), 3);
    attack.run(t);
    // The honest members are still in, and the host's packets reach them.
    EXPECT_EQ(t.host.LanMode(), 2);
    ASSERT_EQ(t.a->LanMode(), 1);
    ASSERT_EQ(t.b->LanMode(), 1);
    EXPECT_NE(t.host.FindClientInfo(t.a->OwnId()), nullptr);
    EXPECT_NE(t.host.FindClientInfo(t.b->OwnId()), nullptr);
    t.host.SendToSession(*Table::Game(1400, 5), nullptr, false);
    // Code, sender, target and body length; a package sent without a target shows as 0.0.0.0.
    const test::Seen fromHost{1400, "127.0.0.1", "0.0.0.0", 5};
    auto got = [&](const Manager& m) {
      // Searches the whole list, since an attack may have left other packages there, such as the
      // 1300 ones.
      return std::find(m.packages.begin(), m.packages.end(), fromHost) != m.packages.end();
    };
    // The long bound leaves time for packages still queued from the attack, as after the member
    // that never reads.
    EXPECT_TRUE(Pump([&] { return got(*t.a) && got(*t.b); }, 10000));
    // Dropped packages make few log lines, whatever their number.
    EXPECT_LE(t.AssertLines(), 3 * TXLan::kDropLinesPerSecond);
  }
}

// A member takes the load, the start, the actions, the server record and
// the session's end from its host alone: a raw host passes them on as if
// another member had sent them.
TEST(Hostile, AMemberTakesTheHostsOrdersFromTheHostAlone) {
  test::LogCapture log;
  platform::TTcpListener listener;
  platform::TTcpConnection* server = nullptr;
  listener.Events.OnConnect = [&](platform::TTcpConnection& c) { server = &c; };
  ASSERT_TRUE(listener.Open(Loopback(1), 0));
  Manager member(2, listener.Port());
  member.JoinGame("", "127.0.0.1", false);
  ASSERT_TRUE(Pump([&] { return server != nullptr; }));
  const int32_t hostId = 0x0100007F, otherId = 0x0300007F;
  TXPackage w;
  w.Clear(kLanWelcome);
  w.WriteInteger(hostId);
  TXLanServerInfoBase serverInfo;
  serverInfo.MapFile = "data\\maps\\sample.map";
  serverInfo.WriteTo(w);
  // Two entries follow, the host and the other member; with its own record the member then counts
  // 3.
  w.WriteInteger(2);
  for (int32_t id : {hostId, otherId}) {
    w.WriteInteger(id);
    TXLanClientInfo().WriteTo(w);
  }
  ASSERT_TRUE(w.SendTo(hostId, 0x0200007F, *server));
  ASSERT_TRUE(Pump([&] { return member.MemberCount() == 3; }));
  // From the other member: each is dropped.
  TXPackage p;
  // All of these arrive over the host's connection, so only the sender id in the header tells them
  // from real orders.
  for (uint16_t code : {uint16_t(kLanAllReady), uint16_t(kLanGo), uint16_t(kLanActions), uint16_t(kLanServerInfo),
                        uint16_t(kLanClosed)}) {
    p.Clear(code);
    if (code == kLanActions) p.WriteByte(1);
    // A blank server record: if it were taken, the map file from the welcome would be lost.
    if (code == kLanServerInfo) TXLanServerInfoBase().WriteTo(p);
    ASSERT_TRUE(p.SendTo(otherId, 0, *server));
  }
  PumpAWhile(200);
  EXPECT_EQ(member.GameState(), 1);
  EXPECT_EQ(member.LanMode(), 1);
  EXPECT_EQ(member.ServerInfo().MapFile, "data\\maps\\sample.map");
  EXPECT_TRUE(member.packages.empty());
  EXPECT_NE(log.All().find("who is not the host"), std::string::npos);
  // From the host: taken.
  p.Clear(kLanActions);
  p.WriteByte(1);
  ASSERT_TRUE(p.SendTo(hostId, 0, *server));
  // Sent after the actions on the same connection, so once the member has left the session the
  // actions have been handled too.
  p.Clear(kLanClosed);
  ASSERT_TRUE(p.SendTo(hostId, 0, *server));
  ASSERT_TRUE(Pump([&] { return member.LanMode() == 0; }));
  // Exactly one: the host's actions were taken and the other member's were not.
  EXPECT_EQ(member.packages.size(), 1u);
}

}  // namespace
}  // namespace engine
