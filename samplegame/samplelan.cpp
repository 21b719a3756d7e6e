/*
 * Starts and steps a LAN session for the sample through the project's record manager. Text is
 * parsed into a request, StartSampleLan applies it, and SampleLanStep, called repeatedly, moves
 * the session on through its game and handshake states. The functions hold no state: each casts
 * the record manager again and does nothing, or returns an error or empty text, when it is not of
 * the LAN kind. Title and notice only read the session.
 */
#include "samplegame/samplelan.h"

#include <algorithm>

#include "base/classes/format.h"
#include "net/record/recordmanager.h"
#include "platform/sockets.h"
#include "project/players/players.h"
#include "project/project.h"

namespace engine::samplegame {

// The request is reset first, so members and player go back to their defaults and must be set
// after parsing. The address fields are filled before they are checked, so after a false result
// the request may hold the text that was refused.
bool ParseSampleLan(const std::string& text, SampleLanRequest& request, std::string& error) {
  request = SampleLanRequest{};
  auto address = [&](const std::string& part, const char* what) {
    if (platform::StringToIPv4(part) == platform::kIPv4None) {
      error = std::string("ULMAR_LAN: ") + what + " \"" + part + "\" is no dotted IPv4 address";
      return false;
    }
    return true;
  };
  if (text.rfind("host:", 0) == 0) {
    request.host = true;
    request.ownAddress = text.substr(5);
    return address(request.ownAddress, "the host's address");
  }
  if (text.rfind("at:", 0) == 0) {
    request.addressOnly = true;
    request.ownAddress = text.substr(3);
    return address(request.ownAddress, "the own address");
  }
  if (text.rfind("join:", 0) == 0) {
    const std::string rest = text.substr(5);
    // The first @ divides the text: "join:A@B" gives A as the host's address and B as the own one.
    const size_t at = rest.find('@');
    if (at == std::string::npos) {
      error = "ULMAR_LAN: join:HOST@ADDRESS names the host and the own address";
      return false;
    }
    request.hostAddress = rest.substr(0, at);
    request.ownAddress = rest.substr(at + 1);
    return address(request.hostAddress, "the host's address") && address(request.ownAddress, "the own address");
  }
  error = "ULMAR_LAN is host:ADDRESS, join:HOST@ADDRESS or at:ADDRESS, not \"" + text + "\"";
  return false;
}

bool StartSampleLan(TXProject& project, const SampleLanRequest& request, std::string& error) {
  auto* lan = dynamic_cast<TXLan*>(project.RecordManager());
  if (!lan) {
    error = "The project has no LAN object";
    return false;
  }
  // The first octet sits in the low byte, which is why the mask below compares it with 127. In
  // 0xFFFFFF7F the low byte 7F is that 127 and the other three octets are 255.
  const platform::TIPv4Address own = platform::StringToIPv4(request.ownAddress);
  lan->SetOwnAddress(own);
  // On loopback, hosts are found through loopback's broadcast address.
  if ((own & 0xFF) == 127) lan->SetBroadcastAddress(0xFFFFFF7F);
  // Returns only after both addresses are set, so a session opened later by other means uses them.
  if (request.addressOnly) return true;
  if (request.host) {
    if (!lan->CreateGame("")) {
      error = "The LAN session could not be opened on " + request.ownAddress + " (see the log)";
      return false;
    }
    // Every member loads the sample map when the game starts; the host
    // plays Aldric, a member Sylva (the session's start cleared the names).
    lan->OwnInfo().PlayerName = request.player.empty() ? "Aldric" : request.player;
    // A request for fewer than two members is raised to two, since a session waits for at least
    // one besides the host.
    lan->ServerInfo().MaxPlayers = std::max(2, request.members);
    lan->SetMapFile(kSampleLanMap);
    return true;
  }
  // Nothing is checked after the join, so true here means it was asked for, not that the
  // connection is up.
  lan->JoinGame("", request.hostAddress, false);
  // The join carries it (it is sent once the connection is up).
  lan->OwnInfo().PlayerName = request.player.empty() ? "Sylva" : request.player;
  return true;
}

// Safe to call every frame, because each step needs its own pair of game state and handshake
// state. The host waits for its full number, so with MaxPlayers 3 it holds back until three are
// in, while a joiner needs only two.
void SampleLanStep(TXProject& project) {
  auto* lan = dynamic_cast<TXLanManager*>(project.RecordManager());
  if (!lan) return;
  const TXLanClientInfo& own = lan->GetOwnClientInfo();
  // Ready once in the session (the host once every member the game waits
  // for is there); loaded once the map request has been served.
  const int32_t wanted = lan->Hosting() ? std::max(2, lan->ServerInfo().MaxPlayers) : 2;
  if (lan->GameState() == 1 && own.HandshakeState == 0 && lan->MemberCount() >= wanted)
    lan->DoStart();
  else if (lan->GameState() == 2 && own.HandshakeState == 1 && !project.NeededMap && !project.MapJobRunning()) {
    // The players are seated before this copy reports itself ready, so control is settled by the
    // time the game can begin.
    SeatSampleLanPlayers(project);
    lan->DoReady();
  }
}

// Only players still without control are changed, so a repeated call leaves earlier seats alone.
// With members named Aldric and Sylva, those two become cmPlayer and a third player becomes cmPC.
// Names must match exactly.
void SeatSampleLanPlayers(TXProject& project) {
  const auto* lan = dynamic_cast<const TXLan*>(project.RecordManager());
  if (!lan || lan->LanMode() == 0) return;
  TXPlayers& players = project.Players();
  for (int32_t i = 0; i < players.GetPlayerCount(); ++i) {
    TXPlayer* player = players.GetPlayerAt(i);
    if (!player || player->ControlMode != TXControlMode::cmNone) continue;
    bool member = false;
    for (int m = 0; m < lan->MemberCount() && !member; ++m) member = lan->Member(m)->PlayerName == player->PlayerName;
    player->ControlMode = member ? TXControlMode::cmPlayer : TXControlMode::cmPC;
  }
}

// The parts are joined in a fixed order: role and member count, then the running mark in game
// state 3, then the notice. Outside a session only the notice remains, if there is one.
std::string SampleLanTitle(const TXProject& project) {
  const auto* lan = dynamic_cast<const TXLan*>(project.RecordManager());
  if (!lan || lan->LanMode() == 0) {
    // A game that ended says why.
    const std::string notice = SampleLanNotice(project);
    return notice.empty() ? std::string() : " - " + notice;
  }
  const auto* manager = dynamic_cast<const TXLanManager*>(lan);
  const std::string notice = SampleLanNotice(project);
  return Format(" - LAN %s, %d members", lan->Hosting() ? "host" : "member", lan->MemberCount()) +
         (manager && manager->GameState() == 3 ? " - LAN game running" : "") + (notice.empty() ? "" : " - " + notice);
}

// Asks for the broader record manager type, so a notice can be read without the LAN checks the
// title makes.
std::string SampleLanNotice(const TXProject& project) {
  const auto* records = dynamic_cast<const TXRecordManager*>(project.RecordManager());
  return records ? records->Notice() : std::string();
}

}  // namespace engine::samplegame
