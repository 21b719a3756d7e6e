// A 1,000-node tree sent by script (LanSendParser) from a LAN host on
// 127.0.0.1 to two members on .2 and .3 until both hold it as their
// received tree, against the same package bytes written straight to two
// plain loopback TCP connections until both members have read them all.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "compilescript.h"
#include "net/lan/lan.h"
#include "net/package/package.h"
#include "net/record/recordmanager.h"
#include "platform/events.h"
#include "platform/sockets.h"
#include "script/scripthost.h"
#include "scriptapi/parser/parser.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace {

constexpr int kNodes = 1000;

void Pump() {
  platform::WaitForSockets(1);
  platform::EventLoop().ProcessMessages();
}

// A discovery port of the bench's own on loopback's broadcast address.
uint16_t DiscoveryPort() {
  static platform::TUdpSocket holder;
  static const bool bound = holder.Bind(0xFFFFFF7F, 0, true);
  return bound ? holder.Port() : 0;
}

// A member that counts the trees it received.
class Member : public TXLan {
 public:
  explicit Member(uint8_t last) {
    SetOwnAddress(0x7F | uint32_t(last) << 24);
    SetBroadcastAddress(0xFFFFFF7F);
    SetUDPPort(DiscoveryPort());
  }
  int trees = 0;

 protected:
  void OnParser(TXLanClientInfoBase*) override { ++trees; }
};

struct NoPlayers : IScriptProjectLink {
  TXRecordManager* lan = nullptr;
  int PlayerCount() const override { return 0; }
  TObject* Player(int) const override { return nullptr; }
  int GroupCount(TObject*) const override { return 0; }
  TObject* Group(TObject*, int) const override { return nullptr; }
  IStateExecutionGate* RecordManager() const override { return lan; }
};

// The tree: 1,000 children with a key each.
void FillTree(TKRTParserStruct& tree) {
  for (int i = 0; i < kNodes; ++i) tree.WriteString("Node" + std::to_string(i), "value of node " + std::to_string(i));
}

void BM_LanSendParserToTwoMembers(benchmark::State& state) {
  scriptapi::InstallScriptApi();
  TXRecordManager host;
  host.SetOwnAddress(0x0100007F);
  host.SetPort(0);
  host.SetBroadcastAddress(0xFFFFFF7F);
  host.SetUDPPort(DiscoveryPort());
  NoPlayers link;
  link.lan = &host;
  DMScriptInstance().SetProject(&link);
  if (!host.CreateGame("")) {
    state.SkipWithError("no session on 127.0.0.1");
    return;
  }
  Member a(2), b(3);
  for (Member* m : {&a, &b}) {
    m->SetPort(host.ListenPort());
    m->JoinGame("", "127.0.0.1", false);
  }
  while (host.MemberCount() < 3 || a.MemberCount() < 3 || b.MemberCount() < 3) Pump();

  const int32_t handle = scriptapi::ParserCreate("Bench");
  FillTree(*scriptapi::ByParserHandle(handle));
  std::unique_ptr<TDSProgram> send = bench::CompileOrSkip(state, "LanSendParser(0, " + std::to_string(handle) + ");");
  if (!send) return;
  for (auto _ : state) {
    const int before = a.trees;
    send->Run();
    while (a.trees == before || b.trees == before) Pump();
  }
  if (a.ReceivedParser().ChildCount() != kNodes) state.SkipWithError("the members' tree is not the host's");
  send.reset();
  host.Terminate(0);
  while (a.LanMode() != 0 || b.LanMode() != 0) Pump();
  DMScriptInstance().SetProject(nullptr);
  FreeDMScriptInstance();
}
BENCHMARK(BM_LanSendParserToTwoMembers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same package, header and body, written to two plain
// loopback connections whose other ends read until they have it all.
void BM_SameBytesOverPlainTcp(benchmark::State& state) {
  TKRTParserStruct tree;
  FillTree(tree);
  TMemoryStream stream;
  tree.WriteBinary(stream);
  TXPackage package;
  package.Clear(kLanParser);
  package.WriteInteger(0);
  package.WriteData(stream.Memory(), int32_t(stream.Size()));
  uint8_t header[kPackageHeaderSize];
  package.HeaderFor(0x0100007F, 0, header);
  const int64_t bytes = kPackageHeaderSize + package.BodyLength();

  platform::TTcpListener listener;
  platform::TTcpClient clients[2];
  std::vector<uint64_t> serverSide;
  int64_t received[2] = {0, 0};
  listener.Events.OnConnect = [&](platform::TTcpConnection& c) { serverSide.push_back(c.Id()); };
  listener.Open(0x0100007F, 0);
  for (int i = 0; i < 2; ++i) {
    clients[i].Events.OnRead = [&received, i](platform::TTcpConnection& c) {
      uint8_t buffer[65536];
      for (int32_t n; (n = c.ReceiveBuf(buffer, sizeof buffer)) > 0;) received[i] += n;
    };
    clients[i].Open("127.0.0.1", listener.Port(), 0x7F | uint32_t(2 + i) << 24);
  }
  while (serverSide.size() < 2) Pump();
  for (auto _ : state) {
    for (uint64_t id : serverSide)
      platform::SendToConnection(id, header, kPackageHeaderSize, package.Body(), size_t(package.BodyLength()));
    while (received[0] < bytes || received[1] < bytes) Pump();
    received[0] = received[1] = 0;
  }
  state.SetBytesProcessed(state.iterations() * bytes * 2);
}
BENCHMARK(BM_SameBytesOverPlainTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
