// The client's model of a lobby server: the players connected to it and
// the sessions open on it, mirrored from the lobby's replies and notices
// (the LAN object reads them, net/lan/lan.h). The lobby server is not ours
// to trust: every list a reply brings is capped and checked against the
// bytes left before it is read (ReadLoginLists).
//
// Sections: clients | sessions | the model | reply readers
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

class TXPackage;
class TKRTParserStruct;
class TXLanPublicServerSession;

// The protocol version text the requests carry.
constexpr std::string_view kLobbyProtocolVersion = "1.0.0.7";

// ---------------------------------------------------------------------------
// Clients

// State bits of a lobby client, from bit 0.
enum TXLanPublicServerClientState : uint8_t { scsOnline, scsSession, scsMaster, scsPlayed };
inline constexpr std::array<std::string_view, 4> PSClientStateNames = {"scsOnline", "scsSession", "scsMaster",
                                                                       "scsPlayed"};

class TXLanPublicServerClient : public TObject {
 public:
  ENGINE_CLASS(TXLanPublicServerClient)
  TXLanPublicServerSession* Session = nullptr;  // not owned
  std::string Nick, Country;
  int32_t ID = 0;
  int32_t Score = 0;
  uint8_t States = 0;
  int32_t GamesPlayed = 0, GamesWin = 0;
  double LastGame = 0;
  std::string Info;

  // "Nick", "Country", "ID", "Score", "States" (a flag per state name),
  // "GamesPlayed", "GamesWin", "LastGame" (its time of day), "Info".
  void WriteToParser(TKRTParserStruct& node) const;
};

// ---------------------------------------------------------------------------
// Sessions

class TXLanPublicServerSession : public TObject {
 public:
  ENGINE_CLASS(TXLanPublicServerSession)
  std::string GameName = "<noname>", MapName = "<noname>";
  int32_t MaxPlayers = 0;
  uint8_t BattleField = 0;
  bool FogOfWar = false;
  int32_t Money = 0;
  bool Locked = false, Closed = false;

  // Members in order; the first is the master. Not owned.
  const std::vector<TXLanPublicServerClient*>& Clients() const { return clients_; }
  int ClientCount() const { return int(clients_.size()); }
  TXLanPublicServerClient* GetMaster() const { return clients_.empty() ? nullptr : clients_.front(); }
  // Appends client unless it is a member already; it leaves its old
  // session first (through the model, which may remove that session).
  void AddClient(TXLanPublicServerClient* client);
  // Takes client out of the member list (its Session becomes nil).
  void RemoveClient(TXLanPublicServerClient* client);

  // "GameName", "MapName", "MaxPlayers", "Money", "Master" (its ID),
  // "Clients" (the member count), "Locked", "Closed", "BattleField",
  // "FogOfWar". A session without members writes nothing and logs
  // "Master = nil".
  void WriteToParser(TKRTParserStruct& node) const;

 private:
  friend class TXLanPublicServer;
  class TXLanPublicServer* owner_ = nullptr;  // the model, only pointed to from here
  std::vector<TXLanPublicServerClient*> clients_;
};

// ---------------------------------------------------------------------------
// The model

class TXLanPublicServer : public TObject {
 public:
  ENGINE_CLASS(TXLanPublicServer)
  TXLanPublicServer();
  ~TXLanPublicServer() override;

  // Caps on what the lobby's replies may make the model hold; what lies
  // beyond is dropped with a log line.
  static constexpr int kMaxClients = 65536;
  static constexpr int kMaxSessions = 16384;
  static constexpr int kMaxSessionMembers = 256;

  int ClientCount() const { return int(clients_.size()); }
  int SessionCount() const { return int(sessions_.size()); }
  // nil outside.
  TXLanPublicServerClient* GetClient(int index) const;
  TXLanPublicServerSession* GetSession(int index) const;

  TXLanPublicServerClient* FindClient(int32_t id) const;
  // The client with that id, appended when there is none; nil when the
  // model is full.
  TXLanPublicServerClient* FindOrAddClient(int32_t id);
  // Indices, searched from the last; -1 when absent. Nicks ignore ASCII
  // case.
  int IndexOfClient(int32_t id) const;
  int IndexOfNick(std::string_view nick) const;
  int IndexOfSession(const TXLanPublicServerSession* session) const;
  // Index of the client's session; -1 without one.
  int SessionIndexOfClient(int32_t id) const;

  // A new session with client as its master (it leaves its old one
  // first); nothing for nil or a full model.
  TXLanPublicServerSession* NewSession(TXLanPublicServerClient* client);
  // A member leaves; the session goes when its master left or nobody is
  // left.
  void LeaveSession(TXLanPublicServerClient* client);
  void RemoveSession(TXLanPublicServerSession* session);
  void RemoveClient(TXLanPublicServerClient* client);
  void Clear();

  // Reads the lists of a login or registration reply after the profile:
  // the clients (id, States, Nick, Country, Info) up to id 0, then the
  // sessions (master id, MaxPlayers, GameName, MapName, Money, FogOfWar,
  // BattleField, member count, member ids) up to master id 0. False when
  // the rest does not hold what it announces or passes a cap: what was
  // read stays, the rest is dropped (the caller logs it).
  bool ReadLoginLists(TXPackage& package);

 private:
  std::vector<std::unique_ptr<TXLanPublicServerClient>> clients_;
  std::vector<std::unique_ptr<TXLanPublicServerSession>> sessions_;
  std::unordered_map<int32_t, TXLanPublicServerClient*> byId_;
};

// ---------------------------------------------------------------------------
// Reply readers

// The bytes of a package's body not read yet.
int32_t LobbyBytesLeft(const TXPackage& package);
// An 8-byte date-time (a double, little-endian).
bool TryReadDateTime(TXPackage& package, double& value);
void WriteDateTime(TXPackage& package, double value);
// The time of day of a date-time as "hh:mm:ss".
std::string LobbyTimeOfDay(double dateTime);

}  // namespace engine
