// TXLan: copies of the engine joined into one session over TCP. One copy
// hosts (it listens), the others join (their client socket connects to the
// host); all exchange TXPackage messages. It keeps the session's members
// with their client records, the session's server record, the session
// state and byte counters, relays game packets between members and hands
// them to its subclasses (the LAN manager and the record manager, which
// the project owns as its record manager).
//
// Member ids are IPv4 addresses in network byte order (127.0.0.2 is
// 0x0200007F); 0 is nobody as a sender and everybody as a target.
//
// Session messages (codes up to 1000; game packets above):
//   50  a parser tree with its id          any member to the others
//   100 the sender's client record         any member to the session
//   101 password and the joiner's record   a joiner to the host
//   102 a new member's record              host to all
//   103 a member left (SenderId)           host to all
//   200 the server record                  host to all
//   201 server id, record and the members  host to the joiner
//   202 the join is refused                host to the joiner
//   203 the session ends                   host
//
// The host trusts no sender id: each accepted connection becomes the
// member of its remote address when its join (101) is accepted, and every
// later package from it counts as that member's (one naming another sender
// is dropped). A member's record tells the host its nick and team; the
// player it plays is bound once (a free one claimed before the game, or the
// one the host's script gives it) and no later record changes it. A
// connection that has not joined gets nothing of the session and may only
// ask to join, within kJoinTimeout; waiting connections past
// kMaxWaitingJoins make room by closing the oldest. Every package's body is
// capped by its kind before anything is reserved for it; a connection that
// sends packages faster than kPackagesPerSecond, faults repeatedly, or
// whose output passes kMemberOutputCap (a member that does not read) is
// closed, which drops that member alone. Game packets a member addresses
// to another member go to that member only, and never those only the host
// gives (HostOnlyCode); members take those, and the session's own records,
// only from the host. Passwords are compared in constant time and never
// logged, nor are package bodies. Faults a peer causes are ASSERT log
// lines; those of dropped packages and connections at most
// kDropLinesPerSecond.
//
// Discovery (UDP datagrams, each one whole package): a copy looking for
// sessions broadcasts a query (1); hosts in mode 2 answer the asker with an
// announce (2) of their server record, announce themselves when they open,
// broadcast updates (4) when the record changes and gone (3) when they end
// or lock. The answers fill the discovered list (at most kMaxServers).
//
// Lobby mode (EnterPublicServer to LeavePublicServer): the client socket
// is connected to a lobby server instead, which the LAN object asks with
// requests (codes 402 to 443) and which answers and notifies (403 to 444;
// the lobby handler reads them before the session handling). Sessions
// then run through the lobby connection with lobby ids. The lobby's
// protocol carries e-mail and password in clear; no body holding them is
// ever logged or written anywhere, and the remembered password is wiped
// when the lobby is left. Every list a reply announces is capped and
// checked against its bytes; a bad reply is dropped with a log line.
//
// Everything runs on the main thread: the sockets deliver their events from
// the event loop's message processing (platform/sockets.h). Packages sent
// with the Queue* operations leave through the send thread
// (net/lan/sendthread.h).
//
// Sections: event codes | records | TXLan
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/lan/sendthread.h"
#include "net/lobby/publicserver.h"
#include "net/package/package.h"
#include "platform/sockets.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TKRTParserStruct;

// ---------------------------------------------------------------------------
// Event codes

// What TXLan::OnLanEvent and the GUI's LAN state receive.
enum TLanEventCode : int32_t {
  leNone = 0,
  leReady = 1,          // the game handshake finished
  leTerminated = 2,     // the session ended
  leDisconnect = 3,     // a member left
  leConnect = 4,        // a member joined
  leError = 5,          // a socket error
  leParser = 6,         // a parser message arrived
  leClientInfo = 7,     // a member record was updated
  leServerInfo = 8,     // a client received the server record
  leLocalSrvList = 9,   // the discovered list changed
  leShutdown = 10,      // the lobby was left
  leShellGetAuth = 11,  // the lobby connection is up
  leShellValidEmail = 12,
  leShellInvalidEmail = 13,
  leShellLogged = 14,
  leShellCoreVersionFailed = 15,
  leShellDataVersionFailed = 16,
  leShellAuthClientFailed = 17,
  leShellAuthBannedFailed = 18,
  leShellRegClientFailed = 20,
  leShellRegDataFailed = 22,
  leShellMessage = 23,
  leShellSessionMessage = 24,
  leShellSessionCreate = 25,
  leShellSessionJoin = 26,
  leShellSessionLock = 27,
  leShellSessionClose = 28,
  leShellSessionLeave = 29,
  leShellSessionInfo = 30,
  leShellSessionKick = 31,  // never raised
  leShellClientInfo = 32,
  leShellClientConnected = 33,
  leShellClientDisconnected = 34,
  leShellClientUpdateInfo = 35,
  leShellUpdateTopList = 36,
  leSessionParser = 37,
};

// Session message codes.
enum : uint16_t {
  kLanParser = 50,
  kLanClientInfo = 100,
  kLanJoin = 101,
  kLanNewMember = 102,
  kLanMemberLeft = 103,
  kLanServerInfo = 200,
  kLanWelcome = 201,
  kLanRefused = 202,
  kLanClosed = 203,
};
// Discovery datagram codes.
enum : uint16_t {
  kLanQuery = 1,
  kLanAnnounce = 2,
  kLanGone = 3,
  kLanUpdate = 4,
};
// Lobby requests (client to lobby) and replies (lobby to client).
enum : uint16_t {
  kLobbyClientInfoRequest = 402,
  kLobbyClientInfo = 403,
  kLobbySessionMessageRequest = 404,
  kLobbySessionMessage = 405,
  kLobbyMessageRequest = 406,
  kLobbyMessage = 407,
  kLobbyRegister = 408,
  kLobbyRegisterReply = 409,
  kLobbyLogin = 410,
  kLobbyLoginReply = 411,
  kLobbyCreateSession = 412,
  kLobbySessionCreated = 413,
  kLobbyJoinSession = 414,
  kLobbySessionJoined = 415,
  kLobbyLeaveSession = 416,
  kLobbySessionLeft = 417,
  kLobbyLockSession = 418,
  kLobbySessionLocked = 419,
  kLobbyOwnSessionRequest = 420,
  kLobbySessionInfo = 421,
  kLobbyClientConnected = 422,
  kLobbyClientDisconnected = 423,
  kLobbyUserExistRequest = 424,
  kLobbyUserExist = 425,
  kLobbySessionSettings = 426,
  kLobbyOwnTeam = 427,
  kLobbyMemberTeam = 428,
  kLobbyCloseSession = 431,
  kLobbySessionClosed = 432,
  kLobbyTopRequest = 433,
  kLobbyTopList = 434,
  kLobbyUpdateProfile = 435,
  kLobbyClientUpdated = 436,
  kLobbyKick = 437,
  kLobbyKickDone = 438,
  kLobbyClientScore = 439,
  kLobbyForgotPassword = 441,
  kLobbySessionParserRequest = 443,
  kLobbySessionParser = 444,
};
constexpr uint16_t kLobbyFirstCode = 400, kLobbyLastCode = 500;
// Codes above this are game packets.
constexpr uint16_t kLanLastSessionCode = 1000;

// ---------------------------------------------------------------------------
// Records

// The session's record: what discovery shows and members receive.
class TXLanServerInfoBase : public TObject {
 public:
  ENGINE_CLASS(TXLanServerInfoBase)
  std::string Name;
  std::string MapFile;  // a map file name or a generation parameter list
  int32_t MaxPlayers = 0;
  std::string Host;  // the host's host name
  bool Secured = false;
  std::string Password;  // never sent with the record
  int32_t ID = 0;        // the host's id; not sent with the record
  int32_t ProtocolVer = 200002;
  uint8_t BattleField = 0;
  bool FogOfWar = false;
  int32_t Money = 0;

  // Wire order: Name, MapFile, MaxPlayers, ProtocolVer, Host, Secured,
  // BattleField, FogOfWar, Money. A short record leaves the fields it
  // lacks as they were.
  virtual void ReadFrom(TXPackage& package);
  virtual void WriteTo(TXPackage& package) const;
  // Empties MapFile only.
  virtual void Clear();
  // "Name", "MapFile", "MaxPlayers", "ProtocolVer", "Host", "ID", "Secured".
  virtual void WriteToParser(TKRTParserStruct& node) const;
};

// A session member's record.
class TXLanClientInfoBase : public TObject {
 public:
  ENGINE_CLASS(TXLanClientInfoBase)
  std::string PlayerName;  // the player the member controls
  std::string Name;        // the member's nick
  bool Spec = false;       // a spectator
  int32_t ID = 0;
  uint8_t Team = 0;
  int32_t Score = 0;

  // Wire order: PlayerName, Name, Spec, ID, Team, Score. A short record
  // leaves the fields it lacks as they were.
  virtual void ReadFrom(TXPackage& package);
  virtual void WriteTo(TXPackage& package) const;
  // Empties PlayerName only.
  virtual void Clear();
};

// ---------------------------------------------------------------------------
// TXLan

class TXLan : public IXRecordManager {
 public:
  ENGINE_CLASS(TXLan)
  TXLan();
  ~TXLan() override;

  // --- Settings of this LAN object.
  // The address it hosts and joins from (the own id in LAN mode).
  platform::TIPv4Address OwnAddress() const { return ownAddress_; }
  void SetOwnAddress(platform::TIPv4Address address) { ownAddress_ = address; }
  // The TCP port of the listener and the client socket (31523 at
  // creation); 0 makes the listener take a free port (ListenPort tells it).
  uint16_t Port() const { return port_; }
  void SetPort(uint16_t port) { port_ = port; }
  uint16_t ListenPort() const { return listener_.Port(); }
  // Discovery: the UDP port (31524 at creation) and the address queries,
  // announces and updates are broadcast to (255.255.255.255 at creation).
  // With the limited broadcast address the receiver takes datagrams on
  // every interface; with another one (a subnet's, as 127.255.255.255 on
  // loopback) one receiver listens on that address, shared with the other
  // copies on the machine, and one on the own address for answers.
  // Changing either switches a running receiver over.
  uint16_t UDPPort() const { return udpPort_; }
  void SetUDPPort(uint16_t port);
  platform::TIPv4Address BroadcastAddress() const { return broadcastAddress_; }
  void SetBroadcastAddress(platform::TIPv4Address address);
  // Switches the receiver on (hosting, joining and refreshing do so
  // first); false, logged, when it cannot bind.
  bool EnableDiscovery();
  bool DiscoveryEnabled() const { return udpShared_.Active(); }
  // Records the discovered list keeps at most; announces of further hosts
  // are dropped.
  static constexpr int kMaxServers = 256;
  // Members a session keeps at most; joins beyond are refused.
  static constexpr int kMaxMembers = 256;
  // Caps on a parser tree received from a peer.
  static constexpr int kMaxParserDepth = 32;
  static constexpr int kMaxParserNodes = 16384;
  // Limits a host puts on its connections (see the top of this file).
  static constexpr std::chrono::milliseconds kJoinTimeout{10000};
  static constexpr int kMaxWaitingJoins = 32;
  static constexpr int kMaxPeerFaults = 8;
  static constexpr size_t kMemberOutputCap = size_t(8) << 20;
  static constexpr int kPackagesPerSecond = 1000;
  static constexpr int kPackageBurst = 2000;
  // Body caps by kind: a join and a member's record, game packets other
  // than actions and parser trees (those take kMaxNetworkBodyLength).
  static constexpr int32_t kJoinBodyCap = 4096;
  static constexpr int32_t kRecordBodyCap = 16 << 10;
  static constexpr int32_t kGamePacketBodyCap = 64 << 10;
  static constexpr int kDropLinesPerSecond = 20;
  // How long a connection may wait for its join (kJoinTimeout at creation).
  void SetJoinTimeout(std::chrono::milliseconds timeout) { joinTimeout_ = timeout; }
  // Closes the host's connections that have not joined within the join
  // timeout; runs at every new connection and may run at any time.
  void ExpireWaitingConnections();

  // --- Session control.
  // Opens a session as host; true when hosting afterwards.
  bool CreateGame(const std::string& password);
  // Joins the session of host (a host name or dotted address); always
  // true: the outcome arrives as events.
  bool JoinGame(const std::string& password, const std::string& host, bool spectator);
  // Ends the session (reason 1: the host refused the join; 0 else).
  void Terminate(int32_t reason);
  void LockServer();
  void KillClient(int32_t id);
  // Server record setters: set, then BroadcastServerInfo.
  void SetMapFile(const std::string& mapFile);
  void SetBattleField(uint8_t mode);
  void SetFogOfWar(bool mode);
  void SetMoney(int32_t money);
  void SetClientScore(int32_t id, int32_t score);
  void SetOwnScore(int32_t score) { ownInfo_->Score = score; }
  void SetOwnTeam(uint8_t team);
  void SetNick(const std::string& nick);
  void BroadcastServerInfo();
  void BroadcastClientInfo();
  void SendParser(int32_t id, const TKRTParserStruct* tree);
  // Frees the discovered list, then broadcasts a query.
  void RefreshServersList();

  // --- Sending. from nullptr is the own record, to nullptr everybody;
  // loopback also dispatches the package here.
  void SendPackage(TXPackage& package, TXLanClientInfoBase* from, bool loopback, TXLanClientInfoBase* to);
  void SendToSession(TXPackage& package, TXLanClientInfoBase* to, bool loopback);
  // The same through the send thread: each network send becomes an order
  // that shares the package (which must not change afterwards); the local
  // delivery still runs at once, on a copy. The reference forms queue a
  // copy of the package.
  void QueuePackage(const std::shared_ptr<const TXPackage>& package, TXLanClientInfoBase* from, bool loopback,
                    TXLanClientInfoBase* to);
  void QueuePackage(const TXPackage& package, TXLanClientInfoBase* from, bool loopback, TXLanClientInfoBase* to);
  void QueueToSession(const std::shared_ptr<const TXPackage>& package, TXLanClientInfoBase* to, bool loopback);
  // To the member whose id is the server record's (the host), when not
  // idle.
  void QueueToServer(const std::shared_ptr<const TXPackage>& package);
  TSendDataThread& SendThread() { return *sendThread_; }

  // --- Lookups and state.
  uint8_t LanMode() const { return lanMode_; }
  bool Hosting() const { return lanMode_ == 2 || lanMode_ == 3; }
  int32_t OwnId() const { return ownId_; }
  int MemberCount() const { return int(members_.size()); }
  TXLanClientInfoBase* Member(int index) const;
  // Searched from the last member.
  TXLanClientInfoBase* FindClientInfo(int32_t id) const;
  // The discovered list, and its record of a host's id (searched from the
  // last).
  int ServerCount() const { return int(servers_.size()); }
  TXLanServerInfoBase* Server(int index) const;
  TXLanServerInfoBase* FindServerInfo(int32_t id) const;
  // LocalHostIP (net/lan/hostaddress.h).
  int32_t GetLocalIP() const;
  TXLanClientInfoBase& OwnInfo() const { return *ownInfo_; }
  TXLanServerInfoBase& ServerInfo() const { return *serverInfo_; }
  TKRTParserStruct& ReceivedParser() const { return *receivedParser_; }
  int32_t ParserId() const { return parserId_; }
  int32_t EventFromId() const { return eventFromId_; }
  int32_t EventToId() const { return eventToId_; }
  const std::string& EventMessage() const { return eventMessage_; }
  int64_t BytesSent() const { return bytesSent_; }
  // Why the host refused the last join (the text its refusal carried;
  // empty from a host that gives none), at most kMaxRefusalText bytes.
  const std::string& RefusalReason() const { return refusal_; }
  static constexpr size_t kMaxRefusalText = 200;
  int64_t BytesReceived() const { return bytesReceived_; }
  bool IsPublicServerMode() const override { return publicServer_ != nullptr; }

  // --- The lobby.
  // Leaves a lobby and any session, then connects to the lobby at
  // host:port; leShellGetAuth follows when the connection is up.
  void EnterPublicServer(const std::string& host, uint16_t port);
  // Only in lobby mode: ends the session, raises leShutdown, frees the
  // model and closes the connection; the own id becomes 0. False.
  bool LeavePublicServer();
  void LeaveAndTerminate(int32_t reason);
  // The model; nil outside lobby mode.
  TXLanPublicServer* PublicServer() const { return publicServer_.get(); }
  bool LoggedIn() const { return IsPublicServerMode() && ownId_ != 0; }
  // Whether the lobby connection is up.
  bool PublicServerConnected() const {
    return IsPublicServerMode() && client_.Connection() && client_.Connection()->Connected();
  }
  // The requests.
  void PublicServerLogin(const std::string& email, const std::string& password);
  // Registers while not logged in (408), updates the profile while logged
  // in (435).
  void PublicServerRegister(const std::string& email, const std::string& password, const std::string& nick,
                            const std::string& country, const std::string& info);
  void PublicServerUpdateClientInfo(int32_t id);
  void PublicServerSendMessage(int32_t to, const std::string& text);
  void PublicServerSendSessionMessage(int32_t to, const std::string& text);
  void PublicServerSendSessionParser(int32_t id, const TKRTParserStruct& tree, int32_t to);
  void PublicServerUpdateMySessionInfo();
  void PublicServerUserExist(const std::string& email);
  void PublicServerCloseSession();
  void PublicServerUpdateTopUsers(int32_t count);
  void PublicServerForgotPassword(const std::string& email);
  // The profile fields scripts set before they log in or register; the
  // password is held for the requests only (wiped when the lobby is left)
  // and never written anywhere.
  void SetLobbyEMail(const std::string& email) { profile_.EMail = email; }
  void SetLobbyCountry(const std::string& country) { profile_.Country = country; }
  void SetLobbyInfo(const std::string& info) { profile_.Info = info; }
  void SetLobbyPassword(const std::string& password);
  // Login and registration (or profile update) with the fields set above.
  void PublicServerLogin();
  void PublicServerRegister();
  // Hands code to OnLanEvent, as the session's own events go (a script's
  // request that was refused before anything was sent raises leError).
  void RaiseLanEvent(int32_t code) { OnLanEvent(code); }
  // The build version the requests carry (the project's).
  void SetBuildVersion(const std::string& version) override { buildVersion_ = version; }
  const std::string& BuildVersion() const { return buildVersion_; }
  // The own lobby profile.
  struct TLobbyProfile {
    std::string Nick, EMail, Country, Info;
    int32_t Score = 0, GamesPlayed = 0, GamesWin = 0;
    double LastGame = 0;
  };
  const TLobbyProfile& LobbyProfile() const { return profile_; }
  // Caps on the top list a lobby may send.
  static constexpr int kMaxTopListEntries = 1000;

  // --- The project's record-manager role.
  uint8_t LanState() const override { return lanMode_; }
  void TerminateLan() override { Terminate(0); }

 protected:
  // Notifications (the base logs where noted).
  virtual void OnConnecting(TXLanClientInfoBase* member);     // "Connecting"
  virtual void OnDisconnecting(TXLanClientInfoBase* member);  // "Disconnecting"
  virtual void OnError(TXLanClientInfoBase* member);          // "Error"
  virtual void OnTerminated(int32_t reason);                  // "Terminated"
  virtual void OnClientInfo(TXLanClientInfoBase* /*member*/) {}
  // A game packet (code above 1000) arrived.
  virtual void OnPackage(TXLanClientInfoBase* /*member*/, TXPackage& /*package*/) {}
  virtual void OnServerList() {}
  virtual void OnParser(TXLanClientInfoBase* /*member*/) {}
  virtual void OnLanEvent(int32_t /*code*/) {}
  virtual void OnSessionOpened() {}
  virtual void BindSocketEvents();
  virtual std::unique_ptr<TXLanClientInfoBase> CreateClientInfo();
  virtual std::unique_ptr<TXLanServerInfoBase> CreateServerInfo();
  // Game codes only the host gives: never relayed, and members take them
  // from the host alone.
  virtual bool HostOnlyCode(uint16_t /*code*/) const { return false; }
  // Whether members may still claim a player (before the game starts).
  virtual bool PlayerClaimsOpen() const { return true; }
  // Whether the host takes new members now.
  virtual bool JoinsOpen() const { return true; }
  // Whether a package a member received comes from the session's host (its
  // welcome names the host; before it, in LAN mode, the host's connection
  // is the only one).
  bool FromHost(const TXPackage& package) const;

  // The socket handlers.
  void OnSocketConnect(platform::TTcpConnection& connection);
  void OnSocketDisconnect(platform::TTcpConnection& connection);
  void OnSocketRead(platform::TTcpConnection& connection);
  void OnSocketError(platform::TTcpConnection& connection, int errorCode);
  // A discovery datagram arrived.
  void OnUDPRead(const platform::TDatagram& datagram);

  // Handles a package: the host's or the client's handling by LanMode.
  void Dispatch(TXLanClientInfoBase* member, TXPackage& package);
  // The own record leaves the members list; the others are freed.
  void RemoveClients();
  // The own and server records made anew by CreateClientInfo and
  // CreateServerInfo (for subclasses whose records are their own kind).
  void RecreateRecords();

 private:
  // What the LAN object keeps per connection (the connection's user data).
  struct Link {
    std::unique_ptr<TXPackage> receive;
    bool accepted = false;  // one of the listener's connections
    bool joined = false;    // the host accepted its join
    int32_t memberId = 0;   // the member it speaks for once joined
    std::chrono::steady_clock::time_point opened;
    int faults = 0;  // packages dropped
    // The package rate: a bucket of kPackageBurst refilled at
    // kPackagesPerSecond.
    double tokens = kPackageBurst;
    std::chrono::steady_clock::time_point refilled;
  };
  // The largest body a package of header's kind may have on this link.
  int64_t BodyCap(const Link& link, const TXPackage& header) const;
  // A dropped package: counted, and the connection closed past
  // kMaxPeerFaults. False.
  bool DropFrom(platform::TTcpConnection& connection, Link& link, const std::string& why);
  // Takes one package from the link's rate; false (the connection closed)
  // past the rate.
  bool TakeRate(platform::TTcpConnection& connection, Link& link);
  // A member's record as the host takes it: nick and team; spectator and
  // score at the join; the player only as a claim of a free one.
  void HostReadRecord(TXLanClientInfoBase& member, TXPackage& package, bool joining);
  // A dropped package's or connection's log line, rate-limited.
  void LogDropped(const std::string& message);
  struct {
    std::chrono::steady_clock::time_point window;
    int written = 0;
    int64_t skipped = 0;
  } dropLog_;
  // Runs the steps of a lost connection on the host.
  void DropConnection(platform::TTcpConnection& connection);
  // A member's record is a new one added to the list.
  TXLanClientInfoBase* AddMember(int32_t id);
  void RemoveMember(TXLanClientInfoBase* member);
  void UnbindSocketEvents();
  void CloseSockets();
  // The accepted connection that speaks for id (its remote address before
  // its join), searching from the last.
  platform::TTcpConnection* HostConnectionFor(int32_t id) const;
  // Sends to target: through the client socket, or as host to one or every
  // accepted connection. Counts the bytes.
  void SendToNetwork(TXPackage& package, int32_t sender, int32_t target);
  // The same as send-thread orders.
  void QueueToNetwork(const std::shared_ptr<const TXPackage>& package, int32_t sender, int32_t target);
  // The connections a network send to target goes through.
  std::vector<platform::TTcpConnection*> NetworkTargets(int32_t target) const;
  // Sends a discovery datagram of code (with the server record for 2 and
  // 4) to address, broadcast when it is BroadcastAddress.
  void SendDiscovery(uint16_t code, int32_t sender, platform::TIPv4Address address);
  // Whether a package from this connection may be handled (the host's
  // check of sender ids).
  bool AcceptSender(platform::TTcpConnection& connection, Link& link, const TXPackage& package);
  bool HostConnectionJoined(int32_t id) const;
  void HostDispatch(TXLanClientInfoBase* member, TXPackage& package);
  void ClientDispatch(TXLanClientInfoBase* member, TXPackage& package);
  void ReceiveParser(TXLanClientInfoBase* member, TXPackage& package);
  void HostJoin(TXLanClientInfoBase* member, TXPackage& package);
  void ClientWelcome(TXPackage& package);
  // The lobby's replies and notices (net/lan/lanlobby.cpp).
  void LobbyDispatch(TXPackage& package);
  void LobbyLoginReply(TXPackage& package, bool registration);
  void LobbySessionLeft(TXPackage& package);
  void LobbyTopList(TXPackage& package);
  bool LobbyReadStates(TXPackage& package, bool scores);
  // Sends a request to the lobby as the own lobby id (or sender).
  void SendToLobby(TXPackage& package, int32_t sender, int32_t target);
  // A LAN member of the session is removed and freed (the lobby said it
  // left or was kicked).
  void DropLobbyMember(int32_t id);
  void WipePassword();

  platform::TTcpListener listener_;
  platform::TTcpClient client_;
  std::unordered_map<uint64_t, std::unique_ptr<Link>> links_;  // by connection id

  // Members in order; the own record is one of them while in a session,
  // the others are owned by others_.
  std::vector<TXLanClientInfoBase*> members_;
  std::vector<std::unique_ptr<TXLanClientInfoBase>> others_;
  uint8_t lanMode_ = 0;  // 0 idle, 1 client, 2 hosting, 3 hosting and locked
  std::unique_ptr<TXLanClientInfoBase> ownInfo_;
  std::unique_ptr<TXLanServerInfoBase> serverInfo_;
  int64_t bytesReceived_ = 0, bytesSent_ = 0;
  std::unique_ptr<TKRTParserStruct> receivedParser_;
  int32_t parserId_ = 0;
  int32_t ownId_ = 0;
  int32_t eventFromId_ = 0, eventToId_ = 0;
  std::string eventMessage_;
  std::string refusal_;

  std::chrono::milliseconds joinTimeout_ = kJoinTimeout;
  platform::TIPv4Address ownAddress_ = platform::kIPv4Loopback;
  uint16_t port_ = 31523;

  // Discovery.
  platform::TUdpSocket udpShared_, udpOwn_, udpSender_;
  uint16_t udpPort_ = 31524;
  platform::TIPv4Address broadcastAddress_ = platform::kIPv4Broadcast;
  std::vector<std::unique_ptr<TXLanServerInfoBase>> servers_;
  // What the receivers and the sender were bound with.
  struct DiscoveryBinding {
    platform::TIPv4Address broadcast = 0, own = 0;
    uint16_t port = 0;
    bool operator==(const DiscoveryBinding&) const = default;
  } discoveryBinding_;

  std::unique_ptr<TSendDataThread> sendThread_;

  // The lobby: the model (nil in LAN mode), the own profile, what the
  // requests carry.
  std::unique_ptr<TXLanPublicServer> publicServer_;
  TLobbyProfile profile_;
  std::string password_;  // held for the lobby's requests only; never written anywhere
  std::string buildVersion_;

  // A package being handled may end the session (Terminate) or see its
  // sender leave: the links and member records released meanwhile (the
  // package in hand is a link's receive buffer) are freed once the handling
  // is over.
  int dispatchDepth_ = 0;
  // The connection whose package is being handled (nil for local
  // deliveries and the lobby's).
  platform::TTcpConnection* receiving_ = nullptr;
  std::vector<std::unique_ptr<Link>> retiredLinks_;
  std::vector<std::unique_ptr<TXLanClientInfoBase>> retiredMembers_;
  void FreeRetired();
};

// Password comparison that takes the same time wherever the texts differ.
bool SamePassword(std::string_view a, std::string_view b);
// A fault a peer caused: an ASSERT log line, never a dialog.
void LogPeerFault(const std::string& message);

}  // namespace engine
