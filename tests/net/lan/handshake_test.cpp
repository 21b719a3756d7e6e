// Starting a LAN game in step: LAN managers in one process, a host on
// 127.0.0.1 and members on .2 and .3, over loopback TCP. And the map a
// host's MapFile orders.
#include "net/lan/lanmanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../net_fixture.h"

namespace engine {
namespace {

using test::Loopback;
using test::Pump;
using test::PumpAWhile;

// A LAN manager that notes the game's start, the map it is told to load
// and the action packages it accepts.
class GamePeer : public test::NotingLan<TXLanManager> {
 public:
  using NotingLan::NotingLan;
  int started = 0;
  std::vector<TLanMapOrder> maps;
  std::vector<std::pair<int32_t, int32_t>> accepted;  // sender, body length
  std::vector<int> states;                            // GameState at each change seen

  TXLanClientInfo* Record(int32_t id) { return static_cast<TXLanClientInfo*>(FindClientInfo(id)); }
  void Note() {
    if (states.empty() || states.back() != GameState()) states.push_back(GameState());
  }

 protected:
  void OnGameStarted() override { ++started; }
  void FollowMapOrder(const TLanMapOrder& order) override { maps.push_back(order); }
  void AcceptGamePackage(std::unique_ptr<TXPackage> p) override {
    accepted.push_back({p->SenderId(), p->BodyLength()});
    TXLanManager::AcceptGamePackage(std::move(p));
  }
  void OnPackage(TXLanClientInfoBase* m, TXPackage& p) override {
    NotingLan::OnPackage(m, p);
    Note();
  }
};

std::shared_ptr<TXPackage> Actions(int bytes) {
  auto p = std::make_shared<TXPackage>();
  p->Clear(kLanActions);
  for (int i = 0; i < bytes; ++i) p->WriteByte(uint8_t(i));
  return p;
}

struct Handshake : ::testing::Test {
  test::LogCapture log;
  GamePeer host{1, 0};
  std::vector<std::unique_ptr<GamePeer>> members;

  void SetUp() override {
    ASSERT_TRUE(host.CreateGame(""));
    host.SetMapFile("data\\maps\\sample.map");
    host.Note();
  }
  GamePeer& Join(uint8_t last) {
    members.push_back(std::make_unique<GamePeer>(last, host.ListenPort()));
    GamePeer& m = *members.back();
    const int count = host.MemberCount() + 1;
    m.JoinGame("", "127.0.0.1", false);
    EXPECT_TRUE(Pump([&] { return host.MemberCount() == count && m.MemberCount() == count; }));
    m.Note();
    return m;
  }
  // Pumps until every peer's game state is state.
  bool AllAt(int state) {
    return Pump([&] {
      if (host.GameState() != state) return false;
      for (auto& m : members)
        if (m->GameState() != state) return false;
      return true;
    });
  }
};

TEST_F(Handshake, AHostAloneStartsAtOnce) {
  EXPECT_EQ(host.GameState(), 1);
  EXPECT_EQ(host.GetOwnClientInfo().IsHost, 1);
  host.DoStart();
  EXPECT_EQ(host.GameState(), 2);
  ASSERT_EQ(host.maps.size(), 1u);
  EXPECT_FALSE(host.maps[0].generate);
  EXPECT_EQ(host.maps[0].mapFile, "data\\maps\\sample.map");
  host.DoReady();
  EXPECT_EQ(host.GameState(), 3);
  EXPECT_EQ(host.started, 1);
  // Every handshake code also reached the inherited handler; the host's
  // answer is handled inside the handling of the code that completed it.
  std::vector<uint16_t> codes;
  for (const test::Seen& s : host.packages) codes.push_back(s.code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{kLanAllReady, kLanReady, kLanGo, kLanLoaded}));
  host.Terminate(0);
  EXPECT_EQ(host.GameState(), 0);
  EXPECT_EQ(host.GetOwnClientInfo().HandshakeState, 0);
}

TEST_F(Handshake, TheHostAnswersAfterTheLastReadyAndTheLastLoaded) {
  GamePeer& a = Join(2);
  GamePeer& b = Join(3);
  EXPECT_EQ(a.GetOwnClientInfo().IsHost, 0);
  host.DoStart();
  a.DoStart();
  ASSERT_TRUE(Pump([&] { return host.Record(a.OwnId()) && host.Record(a.OwnId())->HandshakeState == 1; }));
  PumpAWhile(50);
  EXPECT_EQ(host.GameState(), 1);  // B is not ready yet
  b.DoStart();
  ASSERT_TRUE(AllAt(2));
  for (GamePeer* p : {&host, &a, &b}) EXPECT_EQ(p->maps.size(), 1u);

  a.DoReady();
  host.DoReady();
  ASSERT_TRUE(Pump([&] { return host.Record(a.OwnId())->HandshakeState == 2; }));
  PumpAWhile(50);
  EXPECT_EQ(host.GameState(), 2);
  b.DoReady();
  ASSERT_TRUE(AllAt(3));
  for (GamePeer* p : {&host, &a, &b}) {
    EXPECT_EQ(p->started, 1);
    EXPECT_EQ(p->states, (std::vector<int>{1, 2, 3}));
  }
}

TEST_F(Handshake, CodesInTheWrongStateAreIgnoredAndALeaverHoldsNothingUp) {
  GamePeer& a = Join(2);
  GamePeer& b = Join(3);
  TXLanClientInfo* ra = host.Record(a.OwnId());
  ASSERT_NE(ra, nullptr);
  auto dispatchFrom = [&](uint16_t code, int32_t sender) {
    TXPackage p;
    p.Clear(code);
    p.SetSenderId(sender);
    host.Dispatch(host.FindClientInfo(sender), p);
  };
  // A 1110 from a member already at 2 changes nothing.
  ra->HandshakeState = 2;
  dispatchFrom(kLanReady, a.OwnId());
  EXPECT_EQ(ra->HandshakeState, 2);
  ra->HandshakeState = 0;
  // A 1120 before 1111 is ignored.
  a.DoStart();
  ASSERT_TRUE(Pump([&] { return ra->HandshakeState == 1; }));
  dispatchFrom(kLanLoaded, a.OwnId());
  EXPECT_EQ(ra->HandshakeState, 1);
  EXPECT_EQ(host.GameState(), 1);
  a.DoReady();  // not in game state 2: nothing
  EXPECT_EQ(a.GetOwnClientInfo().HandshakeState, 1);

  // B leaves while host and A are ready: the game goes on without it.
  host.DoStart();
  PumpAWhile(50);
  EXPECT_EQ(host.GameState(), 1);
  const int32_t bId = b.OwnId();
  members.pop_back();
  ASSERT_TRUE(Pump([&] { return host.GameState() == 2 && a.GameState() == 2; }));
  EXPECT_EQ(host.FindClientInfo(bId), nullptr);
  EXPECT_NE(log.All().find("DoLanClientDisconnect need restore player to cmPC"), std::string::npos);
}

TEST_F(Handshake, ActionPackagesAreCopiedToTheRecordManager) {
  GamePeer& a = Join(2);
  GamePeer& b = Join(3);
  // A member's package goes to the host only.
  a.SendFramePackage(Actions(5));
  a.SendFramePackage(Actions(0));  // an empty body is not sent
  ASSERT_TRUE(Pump([&] { return host.accepted.size() == 1; }));
  EXPECT_EQ(host.accepted[0], std::make_pair(a.OwnId(), 5));
  // The host's goes to every member, not to itself.
  host.SendFramePackage(Actions(3));
  ASSERT_TRUE(Pump([&] { return a.accepted.size() == 1 && b.accepted.size() == 1; }));
  EXPECT_EQ(a.accepted[0], std::make_pair(host.OwnId(), 3));
  PumpAWhile(50);
  EXPECT_EQ(host.accepted.size(), 1u);
  EXPECT_EQ(b.accepted.size(), 1u);
  // One under the own id, or with an empty body, is not taken.
  for (int bytes : {4, 0}) {
    TXPackage p;
    p.Clear(kLanActions);
    for (int i = 0; i < bytes; ++i) p.WriteByte(1);
    p.SetSenderId(bytes ? host.OwnId() : a.OwnId());
    host.Dispatch(host.FindClientInfo(p.SenderId()), p);
  }
  EXPECT_EQ(host.accepted.size(), 1u);
  // Every 1200 still reached the inherited handler.
  EXPECT_GE(host.packages.size(), 2u);
}

TEST_F(Handshake, ABadMapEndsTheMembersSessionInsteadOfLoading) {
  GamePeer& a = Join(2);
  host.SetMapFile("..\\..\\etc\\passwd");
  ASSERT_TRUE(Pump([&] { return a.ServerInfo().MapFile == "..\\..\\etc\\passwd"; }));
  a.DoStart();
  host.DoStart();
  ASSERT_TRUE(Pump([&] { return a.LanMode() == 0; }));
  EXPECT_TRUE(a.maps.empty());
  EXPECT_NE(log.All().find("the session's map is refused"), std::string::npos);
}

TEST(LanClientInfo, TheRecordIsTheBaseRecordThenIsHostThenHandshakeState) {
  TXLanClientInfo info;
  info.PlayerName = "Aldric";
  info.Name = "nick";
  info.ID = 0x0200007F;
  info.IsHost = 1;
  info.HandshakeState = 2;
  TXPackage full, base;
  full.Clear(100);
  base.Clear(100);
  info.WriteTo(full);
  info.TXLanClientInfoBase::WriteTo(base);
  ASSERT_EQ(full.BodyLength(), base.BodyLength() + 2);
  EXPECT_EQ(std::vector<uint8_t>(full.Body(), full.Body() + base.BodyLength()),
            std::vector<uint8_t>(base.Body(), base.Body() + base.BodyLength()));
  EXPECT_EQ(full.Body()[base.BodyLength()], 1);
  EXPECT_EQ(full.Body()[base.BodyLength() + 1], 2);
  TXLanClientInfo back;
  back.ReadFrom(full);
  EXPECT_EQ(back.PlayerName, "Aldric");
  EXPECT_EQ(back.IsHost, 1);
  EXPECT_EQ(back.HandshakeState, 2);
  back.Clear();
  EXPECT_EQ(back.PlayerName, "");
  EXPECT_EQ(back.IsHost, 0);
  EXPECT_EQ(back.HandshakeState, 0);
}

// A generation order of 20 fields: field i holds "f<i>" unless given.
std::string GenerationList(std::vector<std::pair<int, std::string>> set, int fields = 20) {
  std::vector<std::string> f;
  for (int i = 0; i < fields; ++i) f.push_back("f" + std::to_string(i));
  for (auto& [i, text] : set) f[size_t(i)] = text;
  std::string text;
  for (int i = 0; i < fields; ++i) text += (i ? "|" : "") + f[size_t(i)];
  return text;
}

TEST(LanMapOrder, MapFilesAndGenerationLists) {
  TLanMapOrder o = ParseLanMapFile("data\\maps\\sample.map");
  EXPECT_FALSE(o.generate);
  EXPECT_EQ(o.mapFile, "data\\maps\\sample.map");
  o = ParseLanMapFile("a|b");
  EXPECT_FALSE(o.generate);
  EXPECT_EQ(o.mapFile, "a|b");
  EXPECT_FALSE(ParseLanMapFile(GenerationList({}, 19)).generate);

  o = ParseLanMapFile(GenerationList({{4, "x"}, {5, "300"}, {6, "7"}, {7, "x"}, {8, "42"}, {9, "2"}, {10, "1"}}, 22));
  ASSERT_TRUE(o.generate);
  EXPECT_EQ(o.genMapFile, "f1");
  EXPECT_EQ(o.zone, "f2");
  EXPECT_EQ(o.preset, "f3");
  EXPECT_EQ(o.width, 256);  // not a number
  EXPECT_EQ(o.height, 300);
  EXPECT_EQ(o.numCells, 7);
  EXPECT_EQ(o.randKey, (int64_t(1) << 32) + 42);  // the high half 1 when not a number
  EXPECT_EQ(o.seasonInd, 2);
  EXPECT_EQ(o.waterInd, 1);
  EXPECT_EQ(std::vector<std::string>({o.mapInfoFile, o.trigFile, o.sndVolFile, o.ambSndFile, o.initMachineFile,
                                      o.initMachineState, o.guiFile, o.guiState, o.lightName}),
            std::vector<std::string>({"f11", "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19"}));
  o = ParseLanMapFile(GenerationList({{5, "y"}, {6, "z"}, {8, "w"}}));
  EXPECT_EQ(o.height, 256);
  EXPECT_EQ(o.numCells, 5);
  EXPECT_EQ(o.randKey, int64_t(1) << 32);  // "f7" and "w" are no numbers
}

TEST(LanMapOrder, OnlyNamesInsideTheGameFolderAndSizesTheGeneratorTakes) {
  struct Case {
    std::string mapFile;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"data\\maps\\sample.map", true},
      {"maps/other.map", true},
      {"", false},
      {"..\\secret.map", false},
      {"data\\..\\..\\secret.map", false},
      {"/etc/passwd", false},
      {"C:\\game.map", false},
      {GenerationList({{4, "512"}, {5, "512"}, {11, ""}, {12, "data\\t.txt"}}), true},
      {GenerationList({{4, "0"}}), false},
      {GenerationList({{4, "100000"}}), false},
      {GenerationList({{5, "-4"}}), false},
      {GenerationList({{6, "0"}}), false},
      {GenerationList({{6, "1000000"}}), false},
      {GenerationList({{11, "..\\a.txt"}}), false},
      {GenerationList({{15, "/abs.txt"}}), false},
      {GenerationList({{17, "data\\..\\..\\gui.txt"}}), false},
      {GenerationList({{16, "..\\state"}, {18, "/state"}}), true},  // states are no files
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(CheckLanMapOrder(ParseLanMapFile(c.mapFile), why), c.ok) << c.mapFile << ": " << why;
    EXPECT_EQ(why.empty(), c.ok) << c.mapFile;
  }
}

}  // namespace
}  // namespace engine
