// The lobby server's reading of what its clients send (tools/lobbyserver):
// logins and registrations, lobby requests, session control and the
// session traffic it passes between a session's members. Each input plays
// on a new server with a few accounts, through the server's own package
// reader as a connection's reads reach it (the caps before the login, the
// rate, the handling), with no socket: the server's replies go nowhere.
//
// The input is a run of steps from up to four clients. A step is one byte
// naming its client (its low two bits) and what the client does: with the
// high bit set the client disconnects; otherwise a 16-bit little-endian
// count follows and that many bytes (fewer at the input's end) arrive from
// the client, whole packages or parts of them (a package cut short waits
// for its client's next bytes).
#include <algorithm>

#include "lobbyaccounts.h"
#include "readers.h"
#include "tools/lobbyserver/lobbyserver.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

void LobbyRequests(const uint8_t* data, size_t size) {
  lobby::TLobbyServer server(LobbyAccounts());
  size_t at = 0;
  while (at < size) {
    const uint8_t step = data[at++];
    const uint32_t client = step & 3;
    if (step & 0x80) {
      server.DisconnectBytes(client);
      continue;
    }
    if (size - at < 2) break;
    const size_t count = std::min<size_t>(size - at - 2, size_t(data[at]) | size_t(data[at + 1]) << 8);
    at += 2;
    server.ReceiveBytes(client, data + at, count);
    at += count;
  }
}

constexpr Reader kReaders[] = {{"lobbyrequests", LobbyRequests}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
