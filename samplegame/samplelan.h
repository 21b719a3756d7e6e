// The sample set-up's LAN session: ULMAR_LAN=host:ADDRESS hosts a session
// from that loopback or network address, ULMAR_LAN=join:HOST@ADDRESS joins
// the host's session from ADDRESS, and ULMAR_LAN=at:ADDRESS only gives the
// LAN object its address (the LAN scripts of data/scripts/lan.txt then host
// or join from the script console). Two engine programs started side by side
// on loopback play one session; the window's title shows its members. A
// member declares itself ready once it is in; the host once the session
// has its members. The host's map (the sample map) then loads on every
// member with the session's seed, the game starts on the same frame
// everywhere and runs in lockstep (net/record/lockstep.h), and the title
// says when the game runs and what the session tells the player (who is
// waited for, a member that left, a game that differs, a host that left).
//
// What a menu calls: StartSampleLan (host or join), SampleLanStep each
// frame, SampleLanTitle or SampleLanNotice for what to show.
#pragma once

#include <string>

namespace engine {
class TXProject;
class TXLan;
}  // namespace engine

namespace engine::samplegame {

struct SampleLanRequest {
  bool host = false;
  bool addressOnly = false;  // at:ADDRESS: no session is opened
  std::string hostAddress;   // what a joiner connects to
  std::string ownAddress;
  // The host: the members the game waits for (itself included).
  int32_t members = 2;
  // The player this copy plays.
  std::string player;  // "Aldric" for the host, "Sylva" for a member when empty
};

// Reads "host:ADDRESS", "join:HOST@ADDRESS" or "at:ADDRESS"; false with the reason in
// error for anything else.
bool ParseSampleLan(const std::string& text, SampleLanRequest& request, std::string& error);

// Opens or joins the session with the project's LAN object; false with the
// reason in error when the project has none or the session cannot open.
bool StartSampleLan(TXProject& project, const SampleLanRequest& request, std::string& error);

// The map the sample's host names.
inline constexpr char kSampleLanMap[] = "data\\maps\\sample.map";

// Each frame: ready once in the session (the host once it has its
// members), loaded once the deferred map request has been served (and the
// players seated).
void SampleLanStep(TXProject& project);

// A map loaded in a LAN session leaves every player without control. The
// sample's lobby seats them alike on every member: the players the members
// named are the users' (cmPlayer), the others the computer's (cmPC). So
// every member's players run on every member, as they run in a replay.
void SeatSampleLanPlayers(TXProject& project);

// " - LAN host, 2 members" (and " - LAN game running" once it runs) while the project's LAN object is in a session,
// else "".
std::string SampleLanTitle(const TXProject& project);
// What the session tells the player now ("" for nothing).
std::string SampleLanNotice(const TXProject& project);

}  // namespace engine::samplegame
