// Finding LAN hosts by UDP datagrams on loopback: every LAN object listens
// on 127.255.255.255 (shared) and on its own 127.0.0.x, on the test
// process's own port. And the host's own name and address.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../net_fixture.h"
#include "net/lan/hostaddress.h"
#include "net/lan/lan.h"

namespace engine {
namespace {

using test::Loopback;
using test::Pump;
using test::PumpAWhile;
using test::TestLan;

TEST(HostAddress, TheCacheAndTheConversions) {
  std::string name;
  EXPECT_EQ(LocalHostName(), platform::ReadHostName(name) && !name.empty() ? name : std::string("LocalHost"));
  // An interface's address, never loopback's (resolving the name may give
  // 127.0.1.1).
  EXPECT_EQ(uint32_t(LocalHostIP()), platform::FirstNetworkAddress());
  if (LocalHostIP() != 0) {
    EXPECT_NE(uint32_t(LocalHostIP()) & 0xFF, 127u);
  }
  // A LAN object takes its own address from the cache.
  EXPECT_EQ(TXLan().OwnAddress(), uint32_t(LocalHostIP()));

  struct Case {
    const char* text;
    int32_t id;
  };
  for (const Case& c : {Case{"127.0.0.1", 0x0100007F}, Case{"127.0.0.2", 0x0200007F}, Case{"10.1.2.3", 0x0302010A},
                        Case{"300.1.1.1", -1}, Case{"1.2.3", -1}, Case{"", -1}, Case{"a.b.c.d", -1}}) {
    EXPECT_EQ(TextToLanId(c.text), c.id) << c.text;
    if (c.id != -1) {
      EXPECT_EQ(LanIdToText(c.id), c.text);
    }
  }
}

std::vector<std::string> ServerIps(const TXLan& lan) {
  std::vector<std::string> ips;
  for (int i = 0; i < lan.ServerCount(); ++i) ips.push_back(test::Ip(lan.Server(i)->ID));
  return ips;
}

size_t CountOf(const std::vector<std::string>& events, const std::string& what) {
  return size_t(std::count(events.begin(), events.end(), what));
}

// A datagram of one package as a peer would send it.
platform::TDatagram DiscoveryDatagram(uint16_t code, int32_t sender, uint32_t peer, const TXLanServerInfoBase* record) {
  TXPackage p;
  p.Clear(code);
  if (record) record->WriteTo(p);
  p.SetSenderId(sender);
  platform::TDatagram d;
  d.Data.assign(p.Data(), p.Data() + p.Length());
  d.Peer = peer;
  return d;
}

// A host on 127.0.0.1 and two copies looking for sessions on .2 and .3.
struct Discovery : ::testing::Test {
  test::LogCapture log;
  TestLan host{1, 0};
  TestLan asker{2, 0};
  TestLan other{3, 0};
  void SetUp() override {
    ASSERT_TRUE(asker.EnableDiscovery());
    ASSERT_TRUE(other.EnableDiscovery());
    host.ServerInfo().Name = "Session of the host";
    ASSERT_TRUE(host.CreateGame(""));
    // The announce of the new session reaches both.
    ASSERT_TRUE(Pump([&] { return asker.ServerCount() == 1 && other.ServerCount() == 1; }));
  }
};

TEST_F(Discovery, QueriesAnnouncesUpdatesAndGoneDatagrams) {
  EXPECT_EQ(ServerIps(asker), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(asker.Server(0)->Name, "Session of the host");
  EXPECT_EQ(asker.FindServerInfo(0x0100007F), asker.Server(0));
  // The host's own announce came back to it and was ignored.
  PumpAWhile(50);
  EXPECT_EQ(host.ServerCount(), 0);
  EXPECT_EQ(CountOf(host.events, "serverlist"), 0u);

  // A refresh frees the list before its query; the host answers the asker
  // only (the other copy hears the query but gets no answer).
  const size_t otherLists = CountOf(other.events, "serverlist");
  asker.RefreshServersList();
  EXPECT_EQ(asker.ServerCount(), 0);
  ASSERT_TRUE(Pump([&] { return asker.ServerCount() == 1; }));
  PumpAWhile(50);
  EXPECT_EQ(CountOf(other.events, "serverlist"), otherLists);
  EXPECT_EQ(other.ServerCount(), 1);

  // An update from a known address changes its record, still one entry.
  host.SetMapFile("data\\maps\\sample.map");
  ASSERT_TRUE(Pump([&] { return asker.Server(0) && asker.Server(0)->MapFile == "data\\maps\\sample.map"; }));
  EXPECT_EQ(asker.ServerCount(), 1);

  // Gone from an address nobody knows: nothing changes, no list event.
  const size_t askerLists = CountOf(asker.events, "serverlist");
  asker.OnUDPRead(DiscoveryDatagram(kLanGone, 0x0900007F, Loopback(9), nullptr));
  EXPECT_EQ(asker.ServerCount(), 1);
  EXPECT_EQ(CountOf(asker.events, "serverlist"), askerLists);

  // A locked host says it is gone, answers no query and sends no update.
  host.LockServer();
  ASSERT_TRUE(Pump([&] { return asker.ServerCount() == 0 && other.ServerCount() == 0; }));
  asker.RefreshServersList();
  host.SetMapFile("data\\maps\\other.map");
  PumpAWhile(100);
  EXPECT_EQ(asker.ServerCount(), 0);

  // A host that ends says so too.
  TestLan second(4, 0);
  ASSERT_TRUE(second.CreateGame(""));
  ASSERT_TRUE(Pump([&] { return asker.ServerCount() == 1; }));
  EXPECT_EQ(ServerIps(asker), std::vector<std::string>{"127.0.0.4"});
  second.Terminate(0);
  ASSERT_TRUE(Pump([&] { return asker.ServerCount() == 0; }));
}

TEST_F(Discovery, BadDatagramsAreLoggedAndDroppedAndTheListIsCapped) {
  const std::vector<uint8_t> bytes = DiscoveryDatagram(kLanAnnounce, 0x0900007F, Loopback(9), &host.ServerInfo()).Data;
  for (size_t keep : {size_t(0), size_t(5), size_t(13), bytes.size() - 1}) {
    platform::TDatagram d;
    d.Data.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
    d.Peer = Loopback(9);
    asker.OnUDPRead(d);
  }
  EXPECT_EQ(asker.ServerCount(), 1);
  const std::vector<std::string> texts = log.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "UDP Internal error"), 4) << log.All();

  // Anyone may announce: the list keeps at most kMaxServers.
  TXLanServerInfoBase record;
  for (int i = 0; i < TXLan::kMaxServers + 10; ++i) {
    const uint32_t peer = 0x0000000A | uint32_t(i) << 16;  // 10.0.i.0
    asker.OnUDPRead(DiscoveryDatagram(kLanAnnounce, int32_t(peer), peer, &record));
  }
  EXPECT_EQ(asker.ServerCount(), TXLan::kMaxServers);
}

}  // namespace
}  // namespace engine
