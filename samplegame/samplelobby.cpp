/*
 * Takes a lobby address from text to a logged listing of who is there. The parser fills a request,
 * the lobby object keeps it, and Start hands its host and port to the LAN object. Step, called
 * repeatedly after that, moves forward through two flags: one login attempt once connected, then
 * one listing once logged in.
 */
#include "samplegame/samplelobby.h"

#include <algorithm>

#include "base/classes/format.h"
#include "base/files/convert.h"
#include "base/files/log.h"
#include "net/lan/lan.h"
#include "platform/sockets.h"

namespace engine::samplegame {

namespace {

// An account file is two short lines: anything longer is no account.
constexpr size_t kMaxAccountFile = 1024;

bool ReadAccount(const std::string& path, std::string& email, std::string& password) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // One byte over the limit, so a file that is too long reads as 1025 bytes and is refused instead
  // of being cut short.
  std::string text(kMaxAccountFile + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  bool ok = false;
  if (text.size() <= kMaxAccountFile) {
    const size_t first = text.find('\n');
    if (first != std::string::npos) {
      email = text.substr(0, first);
      // The second newline is optional: without it the length wraps to a huge count, which substr
      // clips to the end of the text.
      password = text.substr(first + 1, text.find('\n', first + 1) - first - 1);
      ok = !email.empty() && !password.empty();
    }
  }
  std::fill(text.begin(), text.end(), '\0');
  return ok;
}

}  // namespace

bool ParseSampleLobby(const std::string& text, SampleLobbyRequest& request, std::string& error) {
  // Resets accountFile too, so the caller must set it after parsing.
  request = SampleLobbyRequest{};
  const size_t colon = text.rfind(':');
  int64_t port = 0;
  if (colon == std::string::npos || !ParseInteger(text.substr(colon + 1), 1, 65535, port)) {
    error = "ULMAR_LOBBY is HOST:PORT, not \"" + text + "\"";
    return false;
  }
  request.host = text.substr(0, colon);
  request.port = uint16_t(port);
  const platform::TIPv4Address address = platform::StringToIPv4(request.host);
  if (address == platform::kIPv4None || (address & 0xFF) != 127) {
    error = "ULMAR_LOBBY: \"" + request.host + "\" is no loopback address (the sample's lobby is tools/lobbyserver)";
    return false;
  }
  return true;
}

TSampleLobby::TSampleLobby(TXLan& lan, SampleLobbyRequest request) : lan_(lan), request_(std::move(request)) {}

void TSampleLobby::Start() {
  LogInfo(Format("Sample lobby: entering %s:%d", request_.host, int(request_.port)));
  lan_.EnterPublicServer(request_.host, request_.port);
}

void TSampleLobby::Step() {
  if (!lan_.IsPublicServerMode() || listed_) return;
  if (!asked_ && lan_.PublicServerConnected()) {
    // Set before the file is read, so an unreadable account is logged once, not at every step, and
    // is not tried again.
    asked_ = true;
    std::string email, password;
    if (!ReadAccount(request_.accountFile, email, password)) {
      LogError("Sample lobby: no account in " + request_.accountFile);
      return;
    }
    lan_.PublicServerLogin(email, password);
    std::fill(password.begin(), password.end(), '\0');
    return;
  }
  if (!lan_.LoggedIn()) return;
  listed_ = true;
  const TXLanPublicServer& lobby = *lan_.PublicServer();
  LogNormal(Format("Sample lobby: logged in as %s (id %d); %d players, %d sessions", lan_.LobbyProfile().Nick,
                   lan_.OwnId(), lobby.ClientCount(), lobby.SessionCount()));
  for (int i = 0; i < lobby.ClientCount(); ++i) {
    const TXLanPublicServerClient& c = *lobby.GetClient(i);
    LogNormal(Format("Sample lobby: player %d %s (%s)", c.ID, c.Nick, c.Country));
  }
  for (int i = 0; i < lobby.SessionCount(); ++i) {
    const TXLanPublicServerSession& s = *lobby.GetSession(i);
    LogNormal(Format("Sample lobby: session %s on %s, master %d, %d of %d players", s.GameName, s.MapName,
                     s.GetMaster() ? s.GetMaster()->ID : 0, s.ClientCount(), s.MaxPlayers));
  }
}

}  // namespace engine::samplegame
