// The accounts of the lobby server that the lobby requests' fuzz target
// reads into, shared with the seed writer that logs the client in to a
// server of the same accounts: an active account, another, a banned one.
#pragma once

#include <vector>

#include "tools/lobbyserver/lobbyserver.h"

namespace engine::fuzz {

inline std::vector<lobby::TLobbyAccount> LobbyAccounts() {
  return {{"ann@lobby.test", "pw-ann-1", "Ann", "North", "ann info", 50, 4, 2, 45000.5},
          {"bob@lobby.test", "pw-bob-2", "Bob", "South", "", 70, 8, 1, 0},
          {"cid@lobby.test", "pw-cid-3", "Cid", "East", "", 10, 1, 0, 0, true}};
}

}  // namespace engine::fuzz
