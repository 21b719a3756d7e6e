// A login reply's lists of 5,000 clients and 1,000 sessions (a master and
// four members each) read into the lobby model, against filling plain
// vectors from the same bytes with memcpy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/lobby/publicserver.h"
#include "net/package/package.h"

using namespace engine;

namespace {

// Compares two ways of reading the same login reply: through the lobby model and through a bare
// memcpy reader. WriteReply makes the bytes once per bench, outside the timed loop, and both
// readers depend on its field order. Each list ends with a zero integer where the next id would
// stand, so real ids start at 1.
constexpr int kClients = 5000, kSessions = 1000, kMembers = 4;

void WriteReply(TXPackage& p) {
  p.Clear(411);
  for (int i = 1; i <= kClients; ++i) {
    p.WriteInteger(i);
    p.WriteByte(1);
    p.WriteShortString("Player" + std::to_string(i));
    p.WriteShortString("Country");
    p.WriteShortString(i % 3 == 0 ? "some words about the player" : "");
  }
  p.WriteInteger(0);
  for (int s = 0; s < kSessions; ++s) {
    // Each session takes five ids in a row: s = 0 has master 1 and members 2 to 5, s = 999 has
    // master 4996 and members 4997 to 5000. Raising kSessions or kMembers alone would name clients
    // that are not in the list.
    const int master = 1 + s * (kMembers + 1);
    p.WriteInteger(master);
    p.WriteInteger(8);
    p.WriteShortString("Game " + std::to_string(s));
    p.WriteShortString("maps\\map" + std::to_string(s % 7) + ".map");
    p.WriteInteger(500);
    p.WriteBoolean(s % 2 == 0);
    p.WriteByte(uint8_t(s % 3));
    p.WriteInteger(kMembers);
    for (int m = 1; m <= kMembers; ++m) p.WriteInteger(master + m);
  }
  p.WriteInteger(0);
}

void BM_LobbyModel(benchmark::State& state) {
  TXPackage p;
  WriteReply(p);
  TXLanPublicServer model;
  for (auto _ : state) {
    model.Clear();
    // Reading moves through the package, so each iteration goes back to the start of the body.
    p.Seek(0);
    if (!model.ReadLoginLists(p)) state.SkipWithError("the reply did not read");
    benchmark::DoNotOptimize(model.SessionCount());
  }
  state.counters["clients"] = model.ClientCount();
  state.counters["sessions"] = model.SessionCount();
}
BENCHMARK(BM_LobbyModel)->Unit(benchmark::kMillisecond);

// The reference: the same fields into plain vectors.
struct PlainClient {
  int32_t id;
  uint8_t states;
  std::string nick, country, info;
};
// The fields are not in the order of the bytes; the reading loop follows WriteReply's order
// instead.
struct PlainSession {
  int32_t master, maxPlayers, money;
  std::string name, map;
  bool fog;
  uint8_t battleField;
  std::vector<int32_t> members;
};

// A cursor over the raw body that advances by exactly what it reads, so one field skipped or read
// at the wrong width shifts all that follow.
struct Reader {
  const uint8_t* at;
  template <class T>
  T Get() {
    T v;
    // Copied rather than cast, since the strings before a number can leave it at an unaligned
    // address.
    std::memcpy(&v, at, sizeof v);
    at += sizeof v;
    return v;
  }
  std::string Text() {
    // One length byte precedes the characters: "Player1" takes 8 bytes, and an empty text just the
    // zero byte.
    const uint8_t n = *at++;
    std::string s(reinterpret_cast<const char*>(at), n);
    at += n;
    return s;
  }
};

void BM_PlainVectors(benchmark::State& state) {
  TXPackage p;
  WriteReply(p);
  std::vector<PlainClient> clients;
  std::vector<PlainSession> sessions;
  for (auto _ : state) {
    // Clearing keeps the vectors' capacity, so later iterations mostly pay for the elements and
    // not for growing the outer arrays.
    clients.clear();
    sessions.clear();
    Reader r{p.Body()};
    while (int32_t id = r.Get<int32_t>()) {
      PlainClient c{id, r.Get<uint8_t>(), {}, {}, {}};
      c.nick = r.Text();
      c.country = r.Text();
      c.info = r.Text();
      clients.push_back(std::move(c));
    }
    while (int32_t master = r.Get<int32_t>()) {
      PlainSession s{};
      s.master = master;
      s.maxPlayers = r.Get<int32_t>();
      s.name = r.Text();
      s.map = r.Text();
      s.money = r.Get<int32_t>();
      s.fog = r.Get<uint8_t>() != 0;
      s.battleField = r.Get<uint8_t>();
      const int32_t n = r.Get<int32_t>();
      for (int32_t i = 0; i < n; ++i) s.members.push_back(r.Get<int32_t>());
      sessions.push_back(std::move(s));
    }
    benchmark::DoNotOptimize(sessions.size());
  }
  state.counters["clients"] = double(clients.size());
  state.counters["sessions"] = double(sessions.size());
}
BENCHMARK(BM_PlainVectors)->Unit(benchmark::kMillisecond);

}  // namespace
