// A small lobby server for tests and for trying the lobby out: it listens
// on a loopback address only, logs players in from a table of accounts,
// keeps the connected players and their sessions, answers the lobby
// requests and forwards session traffic between a session's members.
// Tests also send it scripted notices (Send) and read what it received.
//
// It runs on the caller's thread: the sockets are serviced with the rest
// (platform::ServiceSockets). Passwords are compared in constant time and
// never printed.
//
// Strangers cannot hold it up: a connection must log in within
// LoginTimeout, the oldest waiting ones are closed past MaxWaitingLogins,
// and before its login a connection may only send a login or a
// registration of a few bytes. Registrations are capped per address and
// hour. A client that does not read is disconnected once MaxClientOutput
// bytes wait for it, and one that sends packages faster than
// PackagesPerSecond (past a burst of PackageBurst) is disconnected as
// well; the lines about dropped packages and connections are at most
// DropLinesPerSecond. A session is joined only with its password; its
// members speak to its master alone (the master passes on what they may
// send each other, as a LAN host does), and the session's records and its
// end reach the members from the master only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/package/package.h"
#include "platform/sockets.h"

namespace engine::lobby {

struct TLobbyAccount {
  std::string EMail, Password, Nick, Country, Info;
  int32_t Score = 0, GamesPlayed = 0, GamesWin = 0;
  double LastGame = 0;
  bool Banned = false;
};

// A package the server received, as it arrived.
struct TLobbyReceived {
  int32_t client = 0;  // the lobby id of the connection (0 before its login)
  uint16_t code = 0;
  std::vector<uint8_t> bytes;  // header and body
  uint64_t connection = 0;     // the connection's id (a client of bytes: its key)
};

class TLobbyServer {
 public:
  explicit TLobbyServer(std::vector<TLobbyAccount> accounts);
  ~TLobbyServer();
  TLobbyServer(const TLobbyServer&) = delete;
  TLobbyServer& operator=(const TLobbyServer&) = delete;

  // Listens on address (a loopback address; others are refused) and port
  // (0: one the system chooses).
  bool Open(platform::TIPv4Address address, uint16_t port, std::string* error = nullptr);
  void Close();
  uint16_t Port() const { return listener_.Port(); }

  // The build version a login must carry (empty: any).
  std::string BuildVersion;
  // Limits (see the top of this file); the two on connections hold for
  // those accepted after Open.
  std::chrono::milliseconds LoginTimeout{10000};
  int MaxWaitingLogins = 512;
  size_t MaxClientOutput = size_t(1) << 20;
  int MaxConnections = 4096;
  int RegistrationsPerAddress = 3;  // in an hour
  // A session's master sends its game to every member through its own
  // connection: the rate leaves room for eight members at 60 frames a
  // second.
  int PackagesPerSecond = 2000;
  int PackageBurst = 4000;
  int DropLinesPerSecond = 20;
  size_t MaxAccounts = 10000;
  // Closes the connections that have not logged in within LoginTimeout;
  // runs at every new connection and may run at any time.
  void ExpireWaitingLogins();
  // Connections open, logged in or not.
  size_t ConnectionCount() const { return clients_.size(); }
  // Keeps every received package in Received (tests only).
  bool KeepReceived = false;
  std::vector<TLobbyReceived> Received;
  // A line of what the server does (no bodies); nothing when unset.
  std::function<void(const std::string&)> OnLog;

  // Reads bytes as what one client sent over its connection, package after
  // package, with the caps before the login, the rate and the handling of
  // a connection's reads; a package cut short waits for that client's next
  // bytes. The client, named by any number the caller chooses, is made at
  // its first bytes and has no connection: what the server sends it goes
  // nowhere. No socket is touched (the fuzz target's way in).
  void ReceiveBytes(uint32_t client, const uint8_t* data, size_t size);
  // Ends such a client as a closed connection ends one.
  void DisconnectBytes(uint32_t client);

  // Sends a package to the logged-in client with that lobby id.
  bool Send(int32_t clientId, const TXPackage& package, int32_t sender, int32_t target);
  // The lobby ids logged in, in login order.
  std::vector<int32_t> ClientIds() const;
  const std::vector<TLobbyAccount>& Accounts() const { return accounts_; }

 private:
  struct Client;
  struct Session;
  void OnConnect(platform::TTcpConnection& c);
  void OnDisconnect(platform::TTcpConnection& c);
  void OnRead(platform::TTcpConnection& c);
  // A new client under key (a connection's id, or a client of bytes).
  void AddClient(uint64_t key, platform::TTcpConnection* connection);
  void RemoveClient(uint64_t key);
  // Closes its connection (which removes it), or removes a client of bytes.
  void CloseClient(Client& client);
  // The packages that read gives the client under key, each handled.
  void ReceivePackages(uint64_t key, const TXPackage::TByteSource& read);
  std::string AddressOf(const Client& client) const;
  void Handle(Client& client, TXPackage& p);
  void Login(Client& client, TXPackage& p, bool registration);
  void LeaveSession(Client& client, bool kicked);
  void ToAll(const TXPackage& p, int32_t sender, int32_t target, const Client* except = nullptr);
  void ToSession(const Session& s, const TXPackage& p, int32_t sender, int32_t target, const Client* except);
  void SendTo(Client& to, const TXPackage& p, int32_t sender, int32_t target);
  void WriteClientEntry(TXPackage& p, const Client& c) const;
  void WriteSessionRecord(TXPackage& p, const Session& s) const;
  uint8_t StatesOf(const Client& c) const;
  Client* FindClient(int32_t id);
  Session* FindSession(int32_t master);
  // A session member's package: to the master, or from the master on.
  void Forward(Client& from, TXPackage& p, Session& s);
  Session* SessionOf(const Client& c);
  void Log(const std::string& line);
  // A line about a dropped package or connection, rate-limited.
  void LogDropped(const std::string& line);
  // Takes one package from the client's rate; false (the connection
  // closed) past it.
  bool TakeRate(Client& client);

  std::vector<TLobbyAccount> accounts_;
  platform::TTcpListener listener_;
  std::unordered_map<uint64_t, std::unique_ptr<Client>> clients_;  // by connection id or key of bytes
  std::vector<Client*> order_;                                     // logged in, in login order
  std::vector<std::unique_ptr<Session>> sessions_;
  int32_t nextId_ = 1001;
  // The times of recent registrations, by address.
  std::unordered_map<uint32_t, std::deque<std::chrono::steady_clock::time_point>> registrations_;
  struct {
    std::chrono::steady_clock::time_point window;
    int written = 0;
    int64_t skipped = 0;
  } dropLog_;
};

// Makes an account password from the system's random source: 16
// letters and digits.
std::string RandomPassword();

}  // namespace engine::lobby
