// The sample set-up in a lobby: ULMAR_LOBBY=HOST:PORT (a loopback address,
// where tools/lobbyserver listens) enters the lobby at start, logs in with
// the account that server wrote beside itself ("lobbyserver.account" in
// the program's folder, or the file ULMAR_LOBBY_ACCOUNT names: the e-mail
// on its first line, the password on its second) and writes the lobby's
// players and sessions to the log once it is logged in. The password is
// read from that file only to be sent; it is neither logged nor kept.
#pragma once

#include <cstdint>
#include <string>

namespace engine {
class TXLan;
}  // namespace engine

namespace engine::samplegame {

struct SampleLobbyRequest {
  std::string host;
  uint16_t port = 0;
  std::string accountFile;
};

// Reads "HOST:PORT" with a dotted loopback address; false with the reason
// in error for anything else.
bool ParseSampleLobby(const std::string& text, SampleLobbyRequest& request, std::string& error);

// What the sample does in the lobby, one step a frame.
class TSampleLobby {
 public:
  TSampleLobby(TXLan& lan, SampleLobbyRequest request);
  // Enters the lobby.
  void Start();
  // Logs in once the connection is up; lists the lobby once logged in.
  void Step();
  bool Listed() const { return listed_; }

 private:
  TXLan& lan_;  // the project's, only pointed to from here
  SampleLobbyRequest request_;
  bool asked_ = false, listed_ = false;
};

}  // namespace engine::samplegame
