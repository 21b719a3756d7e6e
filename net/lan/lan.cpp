// Sections: records | creation | session control | sending | socket
// handlers | dispatch | helpers
#include "net/lan/lan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/files/convert.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "net/lan/hostaddress.h"

namespace engine {

namespace {

// The fewest bytes a client record takes on the wire: two empty strings,
// Spec, ID, Team and Score.
constexpr int32_t kMinClientRecordBytes = 2 + 2 + 1 + 4 + 1 + 4;

// The bytes of a package's body not read yet.
int32_t BytesLeft(const TXPackage& package) {
  // Both steps clamp: a negative read position counts as 0 and one past the end leaves 0. A body
  // of 40 bytes read up to 12 gives 28; read up to 45 it gives 0.
  return std::max(0, package.BodyLength() - std::max(0, package.ReadPosition()));
}

// A memory stream over the unread rest of a package's body.
void RestOfBody(const TXPackage& package, TMemoryStream& stream) {
  // The bytes are copied and the package's own read position stays where it was. The stream is
  // rewound at the end so that its reader starts at the first copied byte.
  const int32_t left = BytesLeft(package);
  if (left > 0) stream.WriteBuffer(package.Body() + package.ReadPosition(), left);
  stream.SetPosition(0);
}

}  // namespace

// The loop runs over the longer text to its end and gathers differences in diff, so the time taken
// does not show where the first wrong byte lies.
bool SamePassword(std::string_view a, std::string_view b) {
  const size_t n = std::max(a.size(), b.size());
  // The length difference has to count by itself, because a missing byte is read as 0 below: "ab"
  // and "ab" followed by a zero byte would otherwise compare equal.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? uint8_t(a[i]) : 0u;
    const unsigned y = i < b.size() ? uint8_t(b[i]) : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

void LogPeerFault(const std::string& message) { WriteLogLine(message, TLogStyle::lsAssert); }

// ---------------------------------------------------------------------------
// Records

void TXLanServerInfoBase::ReadFrom(TXPackage& p) {
  // The chain stops at the first read that fails, and the fields after it keep their former
  // values. The order must stay the same as in WriteTo, since nothing on the wire names a field.
  p.TryReadString(Name) && p.TryReadString(MapFile) && p.TryReadInteger(MaxPlayers) && p.TryReadInteger(ProtocolVer) &&
      p.TryReadString(Host) && p.TryReadBoolean(Secured) && p.TryReadByte(BattleField) && p.TryReadBoolean(FogOfWar) &&
      p.TryReadInteger(Money);
}

// Neither ID nor Password is written. The welcome therefore puts the id ahead of this record, and
// listeners to an announce learn from Secured only that a password is asked for.
void TXLanServerInfoBase::WriteTo(TXPackage& p) const {
  p.WriteString(Name);
  p.WriteString(MapFile);
  p.WriteInteger(MaxPlayers);
  p.WriteInteger(ProtocolVer);
  p.WriteString(Host);
  p.WriteBoolean(Secured);
  p.WriteByte(BattleField);
  p.WriteBoolean(FogOfWar);
  p.WriteInteger(Money);
}

// Only the map goes. The name, limits and money stay for the next session, because Terminate calls
// this on a record that lives on.
void TXLanServerInfoBase::Clear() { MapFile.clear(); }

void TXLanServerInfoBase::WriteToParser(TKRTParserStruct& node) const {
  node.WriteString("Name", Name);
  node.WriteString("MapFile", MapFile);
  node.WriteInteger("MaxPlayers", MaxPlayers);
  node.WriteInteger("ProtocolVer", ProtocolVer);
  node.WriteString("Host", Host);
  node.WriteInteger("ID", ID);
  node.WriteBoolean("Secured", Secured);
}

// ID is read from the wire too and replaces the one the record had, so code that adds a member
// from a package sets ID again after this call.
void TXLanClientInfoBase::ReadFrom(TXPackage& p) {
  p.TryReadString(PlayerName) && p.TryReadString(Name) && p.TryReadBoolean(Spec) && p.TryReadInteger(ID) &&
      p.TryReadByte(Team) && p.TryReadInteger(Score);
}

void TXLanClientInfoBase::WriteTo(TXPackage& p) const {
  p.WriteString(PlayerName);
  p.WriteString(Name);
  p.WriteBoolean(Spec);
  p.WriteInteger(ID);
  p.WriteByte(Team);
  p.WriteInteger(Score);
}

// The nick, team and score survive the end of a session; only the claim to a player is given up.
void TXLanClientInfoBase::Clear() { PlayerName.clear(); }

// ---------------------------------------------------------------------------
// Creation

TXLan::TXLan()
    : ownInfo_(TXLan::CreateClientInfo()),
      serverInfo_(TXLan::CreateServerInfo()),
      receivedParser_(std::make_unique<TKRTParserStruct>()),
      ownAddress_(uint32_t(LocalHostIP())),
      sendThread_(std::make_unique<TSendDataThread>()) {
  // Until a session sets them otherwise, both records are known by the own IPv4 address, which
  // serves as the id in LAN mode.
  ownInfo_->ID = serverInfo_->ID = int32_t(ownAddress_);
  serverInfo_->Host = LocalHostName();
  udpShared_.OnRead = [this](const platform::TDatagram& d) { OnUDPRead(d); };
  udpOwn_.OnRead = udpShared_.OnRead;
}

TXLan::~TXLan() {
  // The thread stops first: no order outlives the connections.
  sendThread_->Terminate();
  // No handler may reach a half-destroyed object.
  UnbindSocketEvents();
  // Terminate returns at once when no session is open, so the members and sockets are cleared by
  // the two calls after it as well.
  Terminate(0);
  RemoveClients();
  CloseSockets();
}

std::unique_ptr<TXLanClientInfoBase> TXLan::CreateClientInfo() { return std::make_unique<TXLanClientInfoBase>(); }
std::unique_ptr<TXLanServerInfoBase> TXLan::CreateServerInfo() { return std::make_unique<TXLanServerInfoBase>(); }

void TXLan::RecreateRecords() {
  // members_ holds a plain pointer to the own record while a session is open, so this must run
  // only between sessions. The new records start from their defaults; just the ids and the host
  // name are filled in again.
  ownInfo_ = CreateClientInfo();
  serverInfo_ = CreateServerInfo();
  ownInfo_->ID = serverInfo_->ID = int32_t(ownAddress_);
  serverInfo_->Host = LocalHostName();
}

// ---------------------------------------------------------------------------
// Session control

bool TXLan::CreateGame(const std::string& password) {
  // A session still open is ended first, so the member list is empty when the own record goes in.
  Terminate(0);
  // lanMode_ is 0 without a session, 1 for a client, 2 for an open host and 3 for a host after
  // LockServer.
  lanMode_ = 2;
  serverInfo_->Host = LocalHostName();
  ownInfo_->Spec = false;
  // The host is its own first member. This pointer is owned by ownInfo_, while the records of the
  // other members are owned by others_.
  members_.push_back(ownInfo_.get());
  if (IsPublicServerMode()) {
    // The lobby keeps the session's password; joiners it lets through
    // reach the host with none.
    serverInfo_->Secured = false;
    serverInfo_->Password.clear();
    // In lobby mode ownId_ was set before this call and is used as it stands; the LAN branch below
    // takes the address instead.
    serverInfo_->ID = ownInfo_->ID = ownId_;
    std::unique_ptr<TXPackage> p = GetPackageWriter();
    p->Clear(kLobbyCreateSession);
    p->WriteInteger(serverInfo_->MaxPlayers);
    p->WriteShortString(password);
    p->WriteShortString(serverInfo_->Name);
    p->WriteShortString(serverInfo_->MapFile);
    p->WriteInteger(serverInfo_->Money);
    p->WriteBoolean(serverInfo_->FogOfWar);
    p->WriteByte(serverInfo_->BattleField);
    SendToLobby(*p, ownId_, 0);
    ReleasePackageWriter(std::move(p));
    OnSessionOpened();
    OnConnecting(ownInfo_.get());
    // The two handlers above may have ended the session, so the answer is taken from the state
    // after them and not assumed to be true.
    return Hosting();
  }
  // An empty password means an open session. Secured travels in the server record, the password
  // itself stays here for HostJoin to compare.
  serverInfo_->Secured = !password.empty();
  serverInfo_->Password = password;
  ownId_ = int32_t(ownAddress_);
  serverInfo_->ID = ownInfo_->ID = ownId_;
  // The handlers must be in place before the listener opens, or a first connection could arrive
  // with nobody to make its link.
  BindSocketEvents();
  std::string error;
  // A member that does not read is closed once this much waits for it;
  // the connection cap leaves room for every member and the waiting joins
  // (the host closes waiting ones past their own cap first).
  listener_.MaxPendingOutput = kMemberOutputCap;
  listener_.MaxAccepted = kMaxMembers + 4 * kMaxWaitingJoins;
  if (!listener_.Open(ownAddress_, port_, &error)) {
    LogError("TXLan.CreateGame: " + error);
    // The mode is already 2 and the own record already a member, so a failed open is undone by the
    // full Terminate, with its notifications.
    Terminate(0);
    return false;
  }
  OnSessionOpened();
  OnConnecting(ownInfo_.get());
  // Discovery that cannot be bound does not fail the session: it is hosted all the same, just not
  // announced.
  if (Hosting() && EnableDiscovery()) SendDiscovery(kLanAnnounce, serverInfo_->ID, broadcastAddress_);
  return Hosting();
}

// True means only that the attempt has started. Success shows later, when ClientWelcome adds the
// own record to the members; a refusal arrives as Terminate with reason 1.
bool TXLan::JoinGame(const std::string& password, const std::string& host, bool spectator) {
  Terminate(0);
  lanMode_ = 1;
  serverInfo_->Password = password;
  ownInfo_->Spec = spectator;
  if (IsPublicServerMode()) {
    // host is the session's id: its master's lobby id.
    int64_t number = 0;
    // Text that is no number in the int32 range gives session 0, and the request is still sent.
    const int32_t session = ParseInteger(host, INT32_MIN, INT32_MAX, number) ? int32_t(number) : 0;
    serverInfo_->ID = session;
    ownInfo_->ID = ownId_;
    std::unique_ptr<TXPackage> p = GetPackageWriter();
    p->Clear(kLobbyJoinSession);
    p->WriteInteger(session);
    SendToLobby(*p, ownId_, 0);
    // The join for the host follows the lobby's request at once, in the same package object. In
    // LAN mode it has to wait for the connection, and OnSocketConnect sends it.
    p->Clear(kLanJoin);
    p->WriteString(password);
    ownInfo_->WriteTo(*p);
    SendToLobby(*p, ownId_, 0);
    ReleasePackageWriter(std::move(p));
    OnSessionOpened();
    return true;
  }
  ownId_ = int32_t(ownAddress_);
  // Id 0 stands for a host not known yet. FromHost lets packages pass on that ground in LAN mode
  // until the welcome brings the real id.
  serverInfo_->ID = 0;
  ownInfo_->ID = ownId_;
  BindSocketEvents();
  EnableDiscovery();
  client_.Open(host, port_, ownAddress_);
  OnSessionOpened();
  return true;
}

// Ends the session in a fixed order: mode off, handlers told, members removed, peers told, sockets
// closed. The reason is only handed to OnTerminated; 1 stands for a refusal and 0 for the other
// ends.
void TXLan::Terminate(int32_t reason) {
  if (lanMode_ == 0) return;
  LogInfo("TXLan.Terminate");
  const uint8_t former = lanMode_;
  // The mode drops before any handler runs, so a handler that calls Terminate again returns at
  // once instead of ending the session twice.
  lanMode_ = 0;
  const bool lobby = IsPublicServerMode();
  if (lobby) {
    if (TXLanPublicServerClient* own = publicServer_->FindClient(ownId_)) publicServer_->LeaveSession(own);
  } else {
    // With the events unbound, closing the sockets below cannot come back through
    // OnSocketDisconnect and DropConnection.
    UnbindSocketEvents();
  }
  OnTerminated(reason);
  // A handler may change the list: each record that is still there.
  const std::vector<TXLanClientInfoBase*> members = members_;
  for (TXLanClientInfoBase* m : members)
    if (std::find(members_.begin(), members_.end(), m) != members_.end()) OnDisconnecting(m);
  RemoveClients();
  if (lobby) {
    std::unique_ptr<TXPackage> p = GetPackageWriter();
    p->Clear(kLobbyLeaveSession);
    SendToLobby(*p, ownId_, 0);
    ReleasePackageWriter(std::move(p));
  } else {
    // Only a former host withdraws its session from the lists of others, which is why the old mode
    // was kept. A client has announced nothing.
    if (former == 2 || former == 3) SendDiscovery(kLanGone, serverInfo_->ID, broadcastAddress_);
    ownId_ = 0;
  }
  lanMode_ = 0;
  ownInfo_->Clear();
  serverInfo_->Clear();
  // In lobby mode the connection belongs to the lobby and outlives the session, so it stays open.
  if (!lobby) CloseSockets();
}

void TXLan::LockServer() {
  if (lanMode_ != 2) return;
  // Mode 3 still hosts, but OnUDPRead no longer answers queries and BroadcastServerInfo sends no
  // more discovery updates. The step works once, from mode 2 only.
  lanMode_ = 3;
  if (IsPublicServerMode()) {
    std::unique_ptr<TXPackage> p = GetPackageWriter();
    p->Clear(kLobbyLockSession);
    // The count goes first, then an id and a team for each member, the host's own record included.
    p->WriteInteger(int32_t(members_.size()));
    for (const TXLanClientInfoBase* m : members_) {
      p->WriteInteger(m->ID);
      p->WriteByte(m->Team);
    }
    SendToLobby(*p, ownId_, 0);
    ReleasePackageWriter(std::move(p));
    return;
  }
  SendDiscovery(kLanGone, serverInfo_->ID, broadcastAddress_);
}

void TXLan::KillClient(int32_t id) {
  if (!Hosting() || !FindClientInfo(id)) return;
  if (IsPublicServerMode()) {
    std::unique_ptr<TXPackage> p = GetPackageWriter();
    p->Clear(kLobbyKick);
    p->WriteInteger(id);
    SendToLobby(*p, ownId_, 0);
    ReleasePackageWriter(std::move(p));
    return;
  }
  // Closing is enough: the disconnect handler leads to DropConnection, which tells the others and
  // removes the record.
  if (platform::TTcpConnection* c = HostConnectionFor(id)) c->Close();
}

void TXLan::SetMapFile(const std::string& mapFile) {
  // Like the three setters below, this stores the value in any mode. BroadcastServerInfo returns
  // early unless this side hosts, so values set before CreateGame go out with its announce.
  serverInfo_->MapFile = mapFile;
  BroadcastServerInfo();
}

void TXLan::SetBattleField(uint8_t mode) {
  serverInfo_->BattleField = mode;
  BroadcastServerInfo();
}

void TXLan::SetFogOfWar(bool mode) {
  serverInfo_->FogOfWar = mode;
  BroadcastServerInfo();
}

void TXLan::SetMoney(int32_t money) {
  serverInfo_->Money = money;
  BroadcastServerInfo();
}

void TXLan::SetClientScore(int32_t id, int32_t score) {
  // An unknown id changes no record here, yet the lobby is still told. In LAN mode the score stays
  // local, as no package is sent.
  if (TXLanClientInfoBase* m = FindClientInfo(id)) m->Score = score;
  if (IsPublicServerMode() && Hosting()) {
    std::unique_ptr<TXPackage> p = GetPackageWriter();
    p->Clear(kLobbyClientScore);
    p->WriteInteger(id);
    p->WriteInteger(score);
    SendToLobby(*p, ownId_, 0);
    ReleasePackageWriter(std::move(p));
  }
}

void TXLan::SetOwnTeam(uint8_t team) {
  ownInfo_->Team = team;
  BroadcastClientInfo();
}

void TXLan::SetNick(const std::string& nick) {
  // Nothing is broadcast: the others see the new nick with the next client record that goes out,
  // such as a join or a change of team.
  ownInfo_->Name = nick;
  profile_.Nick = nick;
}

void TXLan::BroadcastServerInfo() {
  if (!Hosting()) return;
  const bool lobby = IsPublicServerMode();
  // A locked session must not send this: it was withdrawn from the lists, and OnUDPRead adds a
  // sender it does not know on an update just as on an announce.
  if (lanMode_ == 2 && !lobby) SendDiscovery(kLanUpdate, serverInfo_->ID, broadcastAddress_);
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLanServerInfo);
  serverInfo_->WriteTo(*p);
  // No loopback is needed, since the host's own record already holds the values.
  SendPackage(*p, nullptr, false, nullptr);
  if (lobby) {
    p->Clear(kLobbySessionSettings);
    p->WriteShortString(serverInfo_->Name);
    p->WriteShortString(serverInfo_->MapFile);
    p->WriteInteger(serverInfo_->Money);
    p->WriteBoolean(serverInfo_->FogOfWar);
    p->WriteByte(serverInfo_->BattleField);
    SendToLobby(*p, ownId_, 0);
  }
  ReleasePackageWriter(std::move(p));
}

void TXLan::BroadcastClientInfo() {
  if (lanMode_ == 0) return;
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLanClientInfo);
  ownInfo_->WriteTo(*p);
  // Loopback brings the record back through Dispatch, so the own change reaches OnClientInfo the
  // same way as a change by another member.
  SendToSession(*p, nullptr, true);
  if (IsPublicServerMode()) {
    p->Clear(kLobbyOwnTeam);
    p->WriteByte(ownInfo_->Team);
    SendToLobby(*p, ownId_, 0);
  }
  ReleasePackageWriter(std::move(p));
}

// The id goes first and the binary tree fills the rest of the body, the layout ReceiveParser
// expects. A host reaches its joined members with it, a LAN client its host; the sender gets no
// copy.
void TXLan::SendParser(int32_t id, const TKRTParserStruct* tree) {
  if (lanMode_ == 0 || !tree) return;
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLanParser);
  p->WriteInteger(id);
  TMemoryStream stream;
  tree->WriteBinary(stream);
  p->WriteData(stream.Memory(), int32_t(stream.Size()));
  SendPackage(*p, nullptr, false, nullptr);
  ReleasePackageWriter(std::move(p));
}

// ---------------------------------------------------------------------------
// Sending

void TXLan::SendPackage(TXPackage& package, TXLanClientInfoBase* from, bool loopback, TXLanClientInfoBase* to) {
  // A null from means the own record and a null to means everybody, written as target 0. A package
  // for the own id skips the network and is only dispatched here.
  const int32_t sender = from ? from->ID : ownInfo_->ID;
  const int32_t target = to ? to->ID : 0;
  if (target != ownInfo_->ID) SendToNetwork(package, sender, target);
  if (target == ownInfo_->ID || loopback) {
    package.Seek(0);
    package.SetSenderId(sender);
    package.SetTargetId(target);
    // A local delivery did not come over the connection that may be in the middle of a read. With
    // receiving_ empty, HostJoin cannot tie that connection to it; the old value is put back
    // afterwards.
    platform::TTcpConnection* outer = std::exchange(receiving_, nullptr);
    Dispatch(from ? from : ownInfo_.get(), package);
    receiving_ = outer;
  }
}

void TXLan::SendToSession(TXPackage& package, TXLanClientInfoBase* to, bool loopback) {
  if (lanMode_ != 0) SendPackage(package, nullptr, loopback, to);
}

void TXLan::QueuePackage(const std::shared_ptr<const TXPackage>& package, TXLanClientInfoBase* from, bool loopback,
                         TXLanClientInfoBase* to) {
  if (!package) return;
  const int32_t sender = from ? from->ID : ownInfo_->ID;
  const int32_t target = to ? to->ID : 0;
  // The shared package is handed on as it is, so the caller must not change it after this call.
  if (target != ownInfo_->ID) QueueToNetwork(package, sender, target);
  if (target == ownInfo_->ID || loopback) {
    // The queued package stays as it is: the local delivery reads a copy.
    std::unique_ptr<TXPackage> copy = GetPackageWriter();
    copy->Assign(package.get());
    copy->Seek(0);
    copy->SetSenderId(sender);
    copy->SetTargetId(target);
    platform::TTcpConnection* outer = std::exchange(receiving_, nullptr);
    Dispatch(from ? from : ownInfo_.get(), *copy);
    receiving_ = outer;
    ReleasePackageWriter(std::move(copy));
  }
}

void TXLan::QueuePackage(const TXPackage& package, TXLanClientInfoBase* from, bool loopback, TXLanClientInfoBase* to) {
  // The caller keeps its package and may reuse it at once, while the queue reads later, so the
  // queue gets a copy of its own.
  auto copy = std::make_shared<TXPackage>();
  copy->Assign(&package);
  QueuePackage(copy, from, loopback, to);
}

void TXLan::QueueToSession(const std::shared_ptr<const TXPackage>& package, TXLanClientInfoBase* to, bool loopback) {
  if (lanMode_ != 0) QueuePackage(package, nullptr, loopback, to);
}

void TXLan::QueueToServer(const std::shared_ptr<const TXPackage>& package) {
  if (lanMode_ == 0) return;
  // The host's record, or a stand-in with its id while the welcome has not
  // arrived.
  if (TXLanClientInfoBase* host = FindClientInfo(serverInfo_->ID)) {
    // On the host the record found is its own, so the package is delivered locally and does not
    // touch the network.
    QueuePackage(package, nullptr, false, host);
  } else {
    // A record on the stack will do, because QueuePackage takes only the id from it. Before a LAN
    // welcome that id is 0, which still goes to the host over the client's single connection.
    TXLanClientInfoBase server;
    server.ID = serverInfo_->ID;
    QueuePackage(package, nullptr, false, &server);
  }
}

// Turns a target id into connections. An empty result is normal, for instance on a host without
// members, and the senders then do nothing.
std::vector<platform::TTcpConnection*> TXLan::NetworkTargets(int32_t target) const {
  std::vector<platform::TTcpConnection*> targets;
  if (lanMode_ == 1 || IsPublicServerMode()) {
    // A client and a lobby peer have one connection for everything. The target is not looked at
    // here; it travels in the package's header for the other side to act on.
    if (platform::TTcpConnection* c = client_.Connection(); c && c->Connected()) targets.push_back(c);
  } else if (Hosting()) {
    // Members only: a connection that has not joined gets nothing.
    if (target == 0) {
      for (platform::TTcpConnection* c : listener_.Connections())
        if (const Link* link = static_cast<const Link*>(c->Data); link && link->joined) targets.push_back(c);
    } else if (platform::TTcpConnection* c = HostConnectionFor(target);
               c && static_cast<const Link*>(c->Data)->joined) {
      targets.push_back(c);
    }
  }
  return targets;
}

void TXLan::SendToNetwork(TXPackage& package, int32_t sender, int32_t target) {
  // Bodies are counted once for each connection and headers not at all: 100 bytes sent to three
  // members add 300.
  const int64_t body = package.BodyLength();
  for (platform::TTcpConnection* c : NetworkTargets(target))
    if (package.SendTo(sender, target, *c)) bytesSent_ += body;
}

void TXLan::QueueToNetwork(const std::shared_ptr<const TXPackage>& package, int32_t sender, int32_t target) {
  // The order names its connection by id instead of by pointer, and the targets share one package.
  // The bytes count when the thread takes the order, not when they leave.
  const int64_t body = package->BodyLength();
  for (platform::TTcpConnection* c : NetworkTargets(target))
    if (sendThread_->Enqueue(package, sender, target, c->Id())) bytesSent_ += body;
}

// A joined connection answers for its member's id, a waiting one for its remote address, so
// NetworkTargets still has to check joined. The search runs from the back, and the last match in
// the list wins.
platform::TTcpConnection* TXLan::HostConnectionFor(int32_t id) const {
  const auto& connections = listener_.Connections();
  for (auto it = connections.rbegin(); it != connections.rend(); ++it) {
    const Link* link = static_cast<const Link*>((*it)->Data);
    if (!link) continue;
    const int32_t speaksFor = link->joined ? link->memberId : int32_t((*it)->RemoteAddress());
    if (speaksFor == id) return *it;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Socket handlers

void TXLan::BindSocketEvents() {
  platform::TTcpEvents events;
  events.OnConnect = [this](platform::TTcpConnection& c) { OnSocketConnect(c); };
  events.OnDisconnect = [this](platform::TTcpConnection& c) { OnSocketDisconnect(c); };
  events.OnRead = [this](platform::TTcpConnection& c) { OnSocketRead(c); };
  events.OnError = [this](platform::TTcpConnection& c, int error) { OnSocketError(c, error); };
  // Both sockets share the same handlers. OnSocketConnect tells the sides apart by comparing the
  // connection with the client's and keeps the answer in the link.
  listener_.Events = events;
  client_.Events = events;
}

void TXLan::UnbindSocketEvents() {
  listener_.Events = {};
  client_.Events = {};
}

void TXLan::CloseSockets() {
  // The links go with the sockets: no connection may point at one after.
  if (platform::TTcpConnection* c = client_.Connection()) c->Data = nullptr;
  for (platform::TTcpConnection* c : listener_.Connections()) c->Data = nullptr;
  client_.Close();
  listener_.Close();
  // OnSocketRead may be further up the stack, still working with a package inside one of these
  // links. They are therefore set aside, and FreeRetired decides when they go.
  for (auto& [id, link] : links_) retiredLinks_.push_back(std::move(link));
  links_.clear();
  FreeRetired();
}

void TXLan::FreeRetired() {
  // A depth above 0 means that OnSocketRead is dispatching. Retired links and members then wait
  // until it has finished and calls this again.
  if (dispatchDepth_ > 0) return;
  retiredLinks_.clear();
  retiredMembers_.clear();
}

// Gives the connection a link with its own receive package, so parts of packages from several
// peers never mix. opened starts the wait for a join, refilled the rate count.
void TXLan::OnSocketConnect(platform::TTcpConnection& connection) {
  LogInfo("TXLan.OnSocketConnect");
  auto link = std::make_unique<Link>();
  link->receive = std::make_unique<TXPackage>();
  link->receive->Reset();
  link->accepted = &connection != client_.Connection();
  link->opened = link->refilled = std::chrono::steady_clock::now();
  // Data is a plain pointer for quick access; links_ owns the link under the connection's id.
  connection.Data = link.get();
  links_[connection.Id()] = std::move(link);
  if (connection.Data && static_cast<Link*>(connection.Data)->accepted) {
    // Waiting connections time out, and the oldest make room for new ones:
    // strangers that connect and say nothing cannot keep members out.
    ExpireWaitingConnections();
    std::vector<platform::TTcpConnection*> waiting;
    for (platform::TTcpConnection* c : listener_.Connections())
      if (const Link* l = static_cast<const Link*>(c->Data); l && l->accepted && !l->joined) waiting.push_back(c);
    // The new connection is in this list as well. With a limit of 8 and 10 waiting, indexes 0 and
    // 1 are closed. Closing changes the listener's list, so the loop walks its own.
    for (size_t i = 0; i + kMaxWaitingJoins < waiting.size(); ++i) {
      LogDropped("TXLan: too many connections wait for their join; closing the oldest, from " +
                 platform::IPv4ToString(waiting[i]->RemoteAddress()));
      waiting[i]->Close();
    }
  }
  if (IsPublicServerMode()) {
    // Over a lobby connection no join is sent from here; JoinGame does that itself.
    OnLanEvent(leShellGetAuth);
    return;
  }
  // On a machine with several interfaces the address in use may differ from the first one found at
  // the start. The host takes a join only if its sender equals the address it sees, so the id must
  // follow the connection.
  ownInfo_->ID = int32_t(connection.LocalAddress());
  if (lanMode_ == 1) {
    std::unique_ptr<TXPackage> p = GetPackageWriter();
    p->Clear(kLanJoin);
    p->WriteString(serverInfo_->Password);
    ownInfo_->WriteTo(*p);
    if (p->SendTo(ownInfo_->ID, 0, connection)) bytesSent_ += p->BodyLength();
    ReleasePackageWriter(std::move(p));
  }
}

void TXLan::OnSocketDisconnect(platform::TTcpConnection& connection) {
  LogInfo("TXLan.OnSocketDisconnect");
  DropConnection(connection);
}

void TXLan::ExpireWaitingConnections() {
  if (!Hosting() || IsPublicServerMode()) return;
  const auto now = std::chrono::steady_clock::now();
  // Closing runs the disconnect steps, which change the list: a copy.
  const std::vector<platform::TTcpConnection*> connections = listener_.Connections();
  for (platform::TTcpConnection* c : connections) {
    const Link* link = static_cast<const Link*>(c->Data);
    // Joined connections never expire here. Nor does a connection that OnSocketConnect has not
    // given a link yet.
    if (!link || link->joined || now - link->opened < joinTimeout_) continue;
    LogDropped("TXLan: a connection from " + platform::IPv4ToString(c->RemoteAddress()) +
               " did not join in time; closed");
    c->Close();
  }
}

void TXLan::DropConnection(platform::TTcpConnection& connection) {
  // What is needed from the link is copied out first, because the link is gone before these values
  // are used.
  int32_t memberId = 0;
  bool joined = false;
  if (const Link* link = static_cast<const Link*>(connection.Data)) {
    joined = link->joined;
    memberId = link->memberId;
  }
  connection.Data = nullptr;
  links_.erase(connection.Id());
  if (IsPublicServerMode()) {
    LeaveAndTerminate(0);
    return;
  }
  if (!Hosting()) {
    // A client has only this one connection, so losing it ends the session.
    Terminate(0);
    return;
  }
  TXLanClientInfoBase* member = joined ? FindClientInfo(memberId) : nullptr;
  // A connection that never joined was unknown to the others, so there is nobody to report or
  // remove.
  if (!member || member == ownInfo_.get()) return;
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  // The body is empty: the package is sent in the leaving member's name, and the clients find the
  // record to remove by that sender id.
  p->Clear(kLanMemberLeft);
  SendPackage(*p, member, false, nullptr);
  ReleasePackageWriter(std::move(p));
  // The handlers above may have removed it already.
  if (std::find(members_.begin(), members_.end(), member) == members_.end()) return;
  // The record leaves the list before OnDisconnecting, so the handler counts the members without
  // it, yet can still read it. RemoveMember comes last because it may free the record.
  members_.erase(std::find(members_.begin(), members_.end(), member));
  OnDisconnecting(member);
  RemoveMember(member);
}

void TXLan::OnSocketRead(platform::TTcpConnection& connection) {
  Link* link = static_cast<Link*>(connection.Data);
  if (!link) {
    LogPeerFault("TXLan.OnSocketRead: a connection without a receive buffer");
    return;
  }
  // One read event may bring several packages, or only part of one. The loop goes on until no
  // whole package is left; a partial one stays in the link for the next event.
  for (;;) {
    TXPackage& package = *link->receive;
    if (!package.ReceiveFrom(connection, [&](const TXPackage& header) { return BodyCap(*link, header); })) {
      // A failed receive has two meanings: more bytes are still to come, or BodyCap refused the
      // size. Only the second closes the connection.
      if (package.Refused()) {
        LogDropped(Format(
            "TXLan.OnSocketRead: a package of code %d and %d bytes from %s is over the limit; closing the connection",
            int(package.Code()), package.BodyLength(), platform::IPv4ToString(connection.RemoteAddress())));
        connection.Close();
      }
      return;
    }
    bytesReceived_ += package.BodyLength();
    // The rate holds for connections the listener accepted; what the host or the lobby sends to
    // this side is not limited.
    if (link->accepted && !TakeRate(connection, *link)) return;
    if (AcceptSender(connection, *link, package)) {
      ++dispatchDepth_;
      platform::TTcpConnection* outer = receiving_;
      // HostJoin needs to know over which connection a join came. The former value is restored in
      // case this read runs inside another one.
      receiving_ = &connection;
      Dispatch(FindClientInfo(package.SenderId()), package);
      receiving_ = outer;
      --dispatchDepth_;
      FreeRetired();
    } else if (!DropFrom(connection, *link, {})) {
      return;
    }
    // The dispatch may have closed the connection (its link is gone then).
    if (connection.Data != link) return;
  }
}

void TXLan::OnSocketError(platform::TTcpConnection& connection, int errorCode) {
  LogError(Format("TXLan.OnSocketError: %s", std::string(std::strerror(errorCode))));
  // A member's connection that failed (one that did not read and whose
  // output passed its cap, or a reset) drops that member alone.
  if (const Link* link = static_cast<const Link*>(connection.Data); link && link->accepted) {
    DropConnection(connection);
    return;
  }
  // The session ends before OnError, so its handler finds the mode already at 0.
  Terminate(0);
  OnError(nullptr);
  // A failed lobby connection is a lost one: the lobby is left.
  if (IsPublicServerMode()) LeavePublicServer();
}

bool TXLan::AcceptSender(platform::TTcpConnection& connection, Link& link, const TXPackage& package) {
  // The lobby's connection speaks for the lobby and everybody it forwards.
  if (!Hosting() || IsPublicServerMode()) return true;
  const int32_t sender = package.SenderId();
  if (link.joined) {
    // A joined connection speaks for its own member and nobody else, so no member can send in the
    // name of another.
    if (sender == link.memberId) return true;
    LogDropped(Format("TXLan: a package of code %d from member %s names sender %s; dropped", int(package.Code()),
                      platform::IPv4ToString(uint32_t(link.memberId)), platform::IPv4ToString(uint32_t(sender))));
    return false;
  }
  // Before its join a connection may only ask to join, as its own address.
  const int32_t remote = int32_t(connection.RemoteAddress());
  // LAN ids are addresses, so the sender must be the address the socket shows, not the host's own
  // and not one already joined. A second copy of the game at the same address cannot join.
  if (package.Code() == kLanJoin && sender == remote && sender != ownInfo_->ID && !HostConnectionJoined(sender))
    return true;
  LogDropped(Format("TXLan: a package of code %d from %s before its join (sender %s); dropped", int(package.Code()),
                    platform::IPv4ToString(uint32_t(remote)), platform::IPv4ToString(uint32_t(sender))));
  return false;
}

// Gives the largest body accepted for the header's code on this link. -1 lies below every length,
// so even an empty package is refused.
int64_t TXLan::BodyCap(const Link& link, const TXPackage& header) const {
  // This side opened the connection itself, so the peer is the host or the lobby, whose packages
  // may be large.
  if (!link.accepted) return kMaxNetworkBodyLength;
  const uint16_t code = header.Code();
  // Before its join a connection may only ask to join.
  if (!link.joined) return code == kLanJoin ? kJoinBodyCap : -1;
  switch (code) {
    case kLanParser:
      return kMaxNetworkBodyLength;
    case kLanClientInfo:
    case kLanJoin:
      return kRecordBodyCap;
    default:
      return code > kLanLastSessionCode && !HostOnlyCode(code) ? kGamePacketBodyCap : kMaxNetworkBodyLength;
  }
}

void TXLan::LogDropped(const std::string& message) {
  // Peers that make faults on purpose must not fill the disk: a window of
  // one second takes kDropLinesPerSecond lines, the rest are counted.
  const auto now = std::chrono::steady_clock::now();
  if (now - dropLog_.window >= std::chrono::seconds(1)) {
    dropLog_.window = now;
    dropLog_.written = 0;
  }
  // With a limit of 5 and 12 messages in one second, 5 are written and 7 counted. The first line
  // of a later window then ends with the 7, so the gap can be seen in the log.
  if (dropLog_.written >= kDropLinesPerSecond) {
    ++dropLog_.skipped;
    return;
  }
  ++dropLog_.written;
  std::string line = message;
  if (dropLog_.skipped > 0) line += Format(" (%d more such lines were left out)", dropLog_.skipped);
  dropLog_.skipped = 0;
  LogPeerFault(line);
}

// True means that the connection is still open. The caller passes an empty text when the reason is
// already in the log.
bool TXLan::DropFrom(platform::TTcpConnection& connection, Link& link, const std::string& why) {
  if (!why.empty()) LogDropped(why);
  // The fault that passes the limit closes: with a limit of 3 the first three are let go and the
  // fourth ends the connection.
  if (++link.faults <= kMaxPeerFaults) return true;
  LogDropped("TXLan: the connection from " + platform::IPv4ToString(connection.RemoteAddress()) +
             " sent too many packages that were dropped; closed");
  connection.Close();
  return false;
}

bool TXLan::TakeRate(platform::TTcpConnection& connection, Link& link) {
  const auto now = std::chrono::steady_clock::now();
  // Tokens grow with the time passed and stop at the burst size. At 100 a second a pause of 50 ms
  // gives back 5, so short bursts pass while a lasting flood runs dry.
  link.tokens = std::min<double>(
      kPackageBurst, link.tokens + std::chrono::duration<double>(now - link.refilled).count() * kPackagesPerSecond);
  // The time is moved on with each call, whether or not a token is left; otherwise the same pause
  // would be credited again.
  link.refilled = now;
  if (link.tokens >= 1) {
    link.tokens -= 1;
    return true;
  }
  LogDropped("TXLan: the connection from " + platform::IPv4ToString(connection.RemoteAddress()) +
             " sends packages faster than the session takes them; closed");
  connection.Close();
  return false;
}

// HostConnectionFor would not do here: it may return a connection from the same address that still
// waits, while a joined one exists.
bool TXLan::HostConnectionJoined(int32_t id) const {
  for (platform::TTcpConnection* c : listener_.Connections())
    if (const Link* link = static_cast<const Link*>(c->Data); link && link->joined && link->memberId == id) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Dispatch

void TXLan::Dispatch(TXLanClientInfoBase* member, TXPackage& package) {
  // Lobby codes come first and whatever the mode, since the lobby also speaks when no session is
  // open. Other packages go by role and are dropped in mode 0.
  if (IsPublicServerMode() && package.Code() >= kLobbyFirstCode && package.Code() <= kLobbyLastCode) {
    LobbyDispatch(package);
    return;
  }
  if (Hosting())
    HostDispatch(member, package);
  else if (lanMode_ == 1)
    ClientDispatch(member, package);
}

void TXLan::ReceiveParser(TXLanClientInfoBase* member, TXPackage& package) {
  // The sender and target are kept in fields, together with parserId_, for OnParser to use; it is
  // handed only the member, which may be null.
  eventFromId_ = package.SenderId();
  eventToId_ = package.TargetId();
  int32_t id = 0;
  if (!package.TryReadInteger(id)) {
    LogPeerFault("TXLan: a parser message without its id");
    return;
  }
  parserId_ = id;
  TMemoryStream stream;
  RestOfBody(package, stream);
  try {
    // The limits on depth and node count keep a short message from building a tree out of
    // proportion. The tree is one shared object, valid until the next parser message; after a
    // failed read OnParser does not run.
    receivedParser_->ReadBinary(stream, kMaxParserDepth, kMaxParserNodes);
  } catch (const std::exception& e) {
    LogPeerFault(std::string("TXLan: a parser message that cannot be read: ") + e.what());
    return;
  }
  OnParser(member);
}

void TXLan::HostDispatch(TXLanClientInfoBase* member, TXPackage& package) {
  const uint16_t code = package.Code();
  switch (code) {
    case kLanParser:
      ReceiveParser(member, package);
      return;
    case kLanClientInfo:
      if (!member) return;
      // The own record comes from loopback and is read whole. Another member's goes through
      // HostReadRecord, which decides what a member may change about itself.
      if (member == ownInfo_.get())
        member->ReadFrom(package);
      else
        HostReadRecord(*member, package, false);
      OnClientInfo(member);
      return;
    case kLanJoin:
      HostJoin(member, package);
      return;
    default:
      break;
  }
  // Session codes left over here, such as a welcome or server info, are for clients only. A host
  // ignores them, as it does packages from unknown senders.
  if (code <= kLanLastSessionCode || !member) return;
  // A member's packet for another member goes to that member alone, with
  // its sender kept; what only the host gives is never passed on.
  const int32_t target = package.TargetId();
  if (target != 0 && target != ownInfo_->ID && member != ownInfo_.get()) {
    if (HostOnlyCode(code)) {
      LogDropped(Format("TXLan: member %s addressed a package of code %d to another member; not passed on",
                        platform::IPv4ToString(uint32_t(member->ID)), int(code)));
    } else if (FindClientInfo(target)) {
      // An unknown target gets nothing and no log line is written.
      SendToNetwork(package, package.SenderId(), target);
    }
  }
  // The host handles the package too, even when it was addressed to another member.
  OnPackage(member, package);
}

void TXLan::HostReadRecord(TXLanClientInfoBase& member, TXPackage& package, bool joining) {
  // Reading straight into the member would let the peer overwrite its id, score and player. The
  // claim is a scratch record from which single fields are taken over.
  std::unique_ptr<TXLanClientInfoBase> claim = CreateClientInfo();
  claim->ReadFrom(package);
  member.Name = claim->Name;
  member.Team = claim->Team;
  // Spec and score count only at the join. Later records cannot change them, so the score then
  // comes from SetClientScore.
  if (joining) {
    member.Spec = claim->Spec;
    member.Score = claim->Score;
  }
  if (claim->PlayerName.empty() || claim->PlayerName == member.PlayerName) return;
  const std::string who = platform::IPv4ToString(uint32_t(member.ID));
  // The first player accepted stays for the whole session; a later claim of another is logged and
  // ignored, while the nick and team above have already been taken.
  if (!member.PlayerName.empty()) {
    LogDropped("TXLan: member " + who + " plays the player it was given; its claim of another is ignored");
    return;
  }
  if (!PlayerClaimsOpen()) {
    LogDropped("TXLan: member " + who + " claims a player after the game started; ignored");
    return;
  }
  for (const TXLanClientInfoBase* m : members_)
    if (m != &member && SameText(m->PlayerName, claim->PlayerName)) {
      LogDropped("TXLan: member " + who + " claims a player another member plays; ignored");
      return;
    }
  // Reached only when the member had no player, claims are still open and no other member holds
  // this one.
  member.PlayerName = claim->PlayerName;
}

bool TXLan::FromHost(const TXPackage& package) const {
  // The host is not a client of anybody, so no package counts as coming from its host.
  if (Hosting()) return false;
  // In LAN mode the only connection leads to the host, so an unknown id is accepted. In a lobby
  // many peers share the connection, and JoinGame has already set the id.
  if (serverInfo_->ID == 0) return !IsPublicServerMode();
  return package.SenderId() == serverInfo_->ID;
}

// Takes a joiner in or refuses it. On success the connection is marked, the record is read, the
// joiner gets the welcome and the others get the new member, in that order.
void TXLan::HostJoin(TXLanClientInfoBase* member, TXPackage& package) {
  const int32_t sender = package.SenderId();
  std::string password;
  package.TryReadString(password);
  // In LAN mode the join came over the connection being read.
  platform::TTcpConnection* connection = IsPublicServerMode() ? nullptr : receiving_;
  const char* refusal = nullptr;
  // A sender that already is a member passes without these checks and is only welcomed again. For
  // a stranger the password comes first, so a wrong one learns nothing about whether the session
  // is full.
  if (!member) {
    if (!SamePassword(password, serverInfo_->Password))
      refusal = "wrong password";
    else if (int(members_.size()) >= kMaxMembers)
      refusal = "the session is full";
    else if (!JoinsOpen())
      refusal = "its game has begun";
  }
  if (refusal) {
    // The refusal carries its reason as text, which copies that expect an
    // empty body pass over.
    std::unique_ptr<TXPackage> p = GetPackageWriter();
    p->Clear(kLanRefused);
    p->WriteString(refusal);
    p->SetTargetId(sender);
    if (IsPublicServerMode())
      SendToLobby(*p, ownInfo_->ID, sender);
    else if (connection)
      if (p->SendTo(ownInfo_->ID, sender, *connection)) bytesSent_ += p->BodyLength();
    ReleasePackageWriter(std::move(p));
    // Guessing passwords costs the connection: it closes past the faults.
    if (connection)
      if (Link* link = static_cast<Link*>(connection->Data)) DropFrom(*connection, *link, {});
    return;
  }
  // Without a connection the join was delivered locally, and there is nobody to admit.
  if (!IsPublicServerMode() && !connection) return;
  // The connection now speaks for this member.
  if (connection)
    if (Link* link = static_cast<Link*>(connection->Data)) {
      // This must come before the welcome: NetworkTargets passes over connections that have not
      // joined, so the welcome would go nowhere.
      link->joined = true;
      link->memberId = sender;
    }
  if (member) {
    HostReadRecord(*member, package, false);
    member->ID = sender;
  } else {
    member = AddMember(sender);
    HostReadRecord(*member, package, true);
    member->ID = sender;
    OnConnecting(member);
    // The handler may have removed the new member, for instance by kicking it. It then gets no
    // welcome and the others never hear of it.
    if (std::find(members_.begin(), members_.end(), member) == members_.end()) return;
  }
  // The welcome: the server record and every member but the new one.
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLanWelcome);
  p->WriteInteger(serverInfo_->ID);
  serverInfo_->WriteTo(*p);
  // The count must match the records that follow, each an id and a client record. The host, two
  // members and the new one make 4, so 3 is written. ClientWelcome reads the same layout.
  p->WriteInteger(int32_t(members_.size()) - 1);
  for (TXLanClientInfoBase* m : members_) {
    if (m == member) continue;
    p->WriteInteger(m->ID);
    m->WriteTo(*p);
  }
  SendPackage(*p, nullptr, false, member);
  p->Clear(kLanNewMember);
  member->WriteTo(*p);
  // Sent in the new member's name to all joined connections, its own included; the new member
  // passes over it because the sender is its own id.
  SendPackage(*p, member, false, nullptr);
  ReleasePackageWriter(std::move(p));
}

void TXLan::ClientDispatch(TXLanClientInfoBase* member, TXPackage& package) {
  const uint16_t code = package.Code();
  const int32_t sender = package.SenderId();
  switch (code) {
    case kLanParser:
      ReceiveParser(member, package);
      return;
    case kLanClientInfo:
      // OnClientInfo runs for an unknown sender as well, with a null member, so a handler has to
      // allow for that.
      if (member) member->ReadFrom(package);
      OnClientInfo(member);
      return;
    case kLanNewMember:
      if (sender == ownInfo_->ID) return;
      // A member already known, perhaps from the welcome, is only refreshed, so OnConnecting does
      // not run for it twice.
      if (member) {
        member->ReadFrom(package);
        return;
      }
      if (int(members_.size()) >= kMaxMembers) {
        LogPeerFault("TXLan: a new member past the session's limit; ignored");
        return;
      }
      member = AddMember(sender);
      member->ReadFrom(package);
      // ReadFrom has just replaced the id with the one in the body; the sender's id, by which
      // FindClientInfo must find the member, is put back.
      member->ID = sender;
      OnConnecting(member);
      return;
    case kLanMemberLeft:
      if (sender == ownInfo_->ID || !member) return;
      members_.erase(std::find(members_.begin(), members_.end(), member));
      OnDisconnecting(member);
      RemoveMember(member);
      return;
    case kLanServerInfo:
    case kLanWelcome:
    case kLanRefused:
    case kLanClosed:
      // The session's own records and its end come from its host alone.
      if (!FromHost(package)) {
        LogDropped(Format("TXLan: a package of code %d from %s, who is not the host; dropped", int(code),
                          platform::IPv4ToString(uint32_t(sender))));
        return;
      }
      if (code == kLanServerInfo) {
        serverInfo_->ReadFrom(package);
        OnLanEvent(leServerInfo);
      } else if (code == kLanWelcome) {
        ClientWelcome(package);
      } else {
        // An old reason must not stay for this end. The text is read before Terminate so that
        // OnTerminated can already use it; a refusal without text is accepted and leaves it empty.
        refusal_.clear();
        if (code == kLanRefused && package.TryReadString(refusal_) && refusal_.size() > kMaxRefusalText)
          refusal_.resize(kMaxRefusalText);
        Terminate(code == kLanRefused ? 1 : 0);
      }
      return;
    default:
      break;
  }
  if (code <= kLanLastSessionCode || !member) return;
  // The own packages, which come by loopback, may carry these codes; from any other member they
  // are dropped.
  if (HostOnlyCode(code) && member != ownInfo_.get() && !FromHost(package)) {
    LogDropped(Format("TXLan: a package of code %d from %s, who is not the host; dropped", int(code),
                      platform::IPv4ToString(uint32_t(sender))));
    return;
  }
  OnPackage(member, package);
}

void TXLan::ClientWelcome(TXPackage& package) {
  // A welcome meant for another member is not for this side to read.
  if (package.TargetId() != ownInfo_->ID) return;
  int32_t serverId = 0;
  if (!package.TryReadInteger(serverId)) {
    LogPeerFault("TXLan: a welcome without the server's id");
    return;
  }
  // The server record does not carry the id, so it comes ahead of it. From here on FromHost
  // compares senders with it.
  serverInfo_->ID = serverId;
  serverInfo_->ReadFrom(package);
  // The own record becomes a member with the first welcome, and a repeated one does not add it
  // again.
  if (std::find(members_.begin(), members_.end(), ownInfo_.get()) == members_.end()) {
    members_.push_back(ownInfo_.get());
    OnConnecting(ownInfo_.get());
  }
  int32_t n = 0;
  // The count is checked against the bytes present before any record is made. An entry takes at
  // least 4 + 14 = 18 bytes, so 5 members need 90. The product is formed in 64 bits and cannot
  // overflow.
  if (!package.TryReadInteger(n) || n < 0 || n > kMaxMembers ||
      int64_t(n) * (4 + kMinClientRecordBytes) > BytesLeft(package)) {
    LogPeerFault("TXLan: a welcome with a bad member count");
    return;
  }
  // The mode is tested in each round because OnConnecting may end the session, and no member may
  // be added after that.
  for (int32_t i = 0; i < n && lanMode_ == 1; ++i) {
    int32_t id = 0;
    if (!package.TryReadInteger(id)) return;
    // The record is still read into a throwaway object, since the next id starts only after it.
    if (id == ownInfo_->ID) {
      LogPeerFault("TXLan: a welcome names the own id among the members");
      CreateClientInfo()->ReadFrom(package);  // passed over
      continue;
    }
    if (TXLanClientInfoBase* m = FindClientInfo(id)) {
      m->ReadFrom(package);
      continue;
    }
    TXLanClientInfoBase* m = AddMember(id);
    m->ReadFrom(package);
    // The id ahead of the record counts, not the one inside it that ReadFrom has just stored.
    m->ID = id;
    OnConnecting(m);
  }
}

// ---------------------------------------------------------------------------
// Discovery

void TXLan::SetUDPPort(uint16_t port) {
  udpPort_ = port;
  // Open sockets are bound again to the new port; when discovery is off, the port just waits for
  // the next EnableDiscovery.
  if (DiscoveryEnabled()) EnableDiscovery();
}

void TXLan::SetBroadcastAddress(platform::TIPv4Address address) {
  broadcastAddress_ = address;
  if (DiscoveryEnabled()) EnableDiscovery();
}

bool TXLan::EnableDiscovery() {
  const DiscoveryBinding wanted{broadcastAddress_, ownAddress_, udpPort_};
  // Repeated calls are cheap: sockets already bound to the same addresses and port are kept. A
  // change of any of the three closes them all and binds anew.
  if (DiscoveryEnabled() && discoveryBinding_ == wanted) return true;
  udpShared_.Close();
  udpOwn_.Close();
  udpSender_.Close();
  std::string error;
  bool bound;
  // For the general broadcast address, or without a known own address, one socket on any address
  // hears everything. Otherwise one socket hears the broadcasts and a second the datagrams sent to
  // the own address.
  if (broadcastAddress_ == platform::kIPv4Broadcast || ownAddress_ == platform::kIPv4Any) {
    bound = udpShared_.Bind(platform::kIPv4Any, udpPort_, true, &error);
  } else {
    bound =
        udpShared_.Bind(broadcastAddress_, udpPort_, true, &error) && udpOwn_.Bind(ownAddress_, udpPort_, true, &error);
  }
  // Datagrams leave from the own address, where the answers come back.
  if (bound && ownAddress_ != platform::kIPv4Any) bound = udpSender_.Bind(ownAddress_, 0, false, &error);
  // The sockets are bound all together or not at all: one failure closes those that did open, and
  // discoveryBinding_ is set only after success.
  if (!bound) {
    LogError("TXLan: discovery is off: " + error);
    udpShared_.Close();
    udpOwn_.Close();
    udpSender_.Close();
    return false;
  }
  discoveryBinding_ = wanted;
  return true;
}

void TXLan::RefreshServersList() {
  EnableDiscovery();
  // The list starts empty and fills as answers reach OnUDPRead, so pointers from Server or
  // FindServerInfo end here.
  servers_.clear();
  SendDiscovery(kLanQuery, ownInfo_->ID, broadcastAddress_);
}

void TXLan::SendDiscovery(uint16_t code, int32_t sender, platform::TIPv4Address address) {
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(code);
  // Only an announce and an update carry the server record; a query and a withdrawal have an empty
  // body.
  if (code == kLanAnnounce || code == kLanUpdate) serverInfo_->WriteTo(*p);
  // Answers go to udpPort_ as well, not to the port a query came from, so the peers must use the
  // same discovery port.
  p->SendToUDP(sender, 0, udpSender_, address, udpPort_, address == broadcastAddress_);
  ReleasePackageWriter(std::move(p));
}

void TXLan::OnUDPRead(const platform::TDatagram& datagram) {
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Reset();
  TMemoryStream stream;
  if (!datagram.Data.empty()) stream.WriteBuffer(datagram.Data.data(), int64_t(datagram.Data.size()));
  stream.SetPosition(0);
  // A datagram has to hold a whole package, as nothing is kept to be joined with a later one.
  if (!p->ReadFromStream(stream) || !p->IsComplete()) {
    ReleasePackageWriter(std::move(p));
    LogPeerFault("UDP Internal error");
    return;
  }
  const int32_t peer = int32_t(datagram.Peer);
  // The own broadcasts can come back to this machine; without this test a host would list its own
  // session.
  const bool own = p->SenderId() == int32_t(ownAddress_);
  switch (p->Code()) {
    case kLanQuery:
      // Only an open host answers, and straight to the asker instead of by broadcast.
      if (lanMode_ == 2) SendDiscovery(kLanAnnounce, serverInfo_->ID, datagram.Peer);
      break;
    case kLanAnnounce:
    case kLanUpdate: {
      if (own) break;
      // A session is listed under the address its datagram came from, since the record carries no
      // id. An announce repeated from there refreshes the entry instead of adding one.
      TXLanServerInfoBase* record = FindServerInfo(peer);
      if (!record) {
        if (int(servers_.size()) >= kMaxServers) {
          LogPeerFault("TXLan: an announce past the discovered list's limit; dropped");
          break;
        }
        servers_.push_back(CreateServerInfo());
        record = servers_.back().get();
        record->ID = peer;
      }
      record->ReadFrom(*p);
      OnServerList();
      break;
    }
    case kLanGone: {
      if (own) break;
      auto it = std::find_if(servers_.rbegin(), servers_.rend(), [&](const auto& s) { return s->ID == peer; });
      if (it == servers_.rend()) break;
      // erase needs a forward iterator, and base() points one place past the element. For index 1
      // of 3, it.base() is index 2 and std::next(it).base() is index 1.
      servers_.erase(std::next(it).base());
      OnServerList();
      break;
    }
    default:
      break;
  }
  ReleasePackageWriter(std::move(p));
}

// An index out of range gives null. Indexes shift when a withdrawal removes an entry, so they
// should not be kept across OnServerList.
TXLanServerInfoBase* TXLan::Server(int index) const {
  return index >= 0 && index < int(servers_.size()) ? servers_[size_t(index)].get() : nullptr;
}

TXLanServerInfoBase* TXLan::FindServerInfo(int32_t id) const {
  for (auto it = servers_.rbegin(); it != servers_.rend(); ++it)
    if ((*it)->ID == id) return it->get();
  return nullptr;
}

int32_t TXLan::GetLocalIP() const { return LocalHostIP(); }

// ---------------------------------------------------------------------------
// Members and notifications

TXLanClientInfoBase* TXLan::Member(int index) const {
  return index >= 0 && index < int(members_.size()) ? members_[size_t(index)] : nullptr;
}

TXLanClientInfoBase* TXLan::FindClientInfo(int32_t id) const {
  // The search runs from the back, so the member added last wins if two share an id.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if ((*it)->ID == id) return *it;
  return nullptr;
}

// others_ owns the record and members_ points at it, which stays valid when either list grows.
// OnConnecting is left to the caller, who first has to read the record.
TXLanClientInfoBase* TXLan::AddMember(int32_t id) {
  others_.push_back(CreateClientInfo());
  TXLanClientInfoBase* m = others_.back().get();
  m->ID = id;
  members_.push_back(m);
  return m;
}

void TXLan::RemoveMember(TXLanClientInfoBase* member) {
  // Harmless when the caller has already taken the member out of the list, as DropConnection does.
  members_.erase(std::remove(members_.begin(), members_.end(), member), members_.end());
  // The record is set aside, not freed, because a dispatch may still hold a pointer to it. The
  // move leaves an empty pointer, which the next step removes. The own record is not in others_
  // and survives.
  for (auto& o : others_)
    if (o.get() == member) retiredMembers_.push_back(std::move(o));
  others_.erase(std::remove(others_.begin(), others_.end(), nullptr), others_.end());
  FreeRetired();
}

void TXLan::RemoveClients() {
  // The pointers go before the records they point at, the own one included; ownInfo_ itself is
  // kept for the next session.
  members_.clear();
  for (auto& o : others_) retiredMembers_.push_back(std::move(o));
  others_.clear();
  FreeRetired();
}

// These four notifications only log here and change no state, so the session logic does not depend
// on them.
void TXLan::OnConnecting(TXLanClientInfoBase*) { LogNormal("Connecting"); }
void TXLan::OnDisconnecting(TXLanClientInfoBase*) { LogNormal("Disconnecting"); }
void TXLan::OnError(TXLanClientInfoBase*) { LogNormal("Error"); }
void TXLan::OnTerminated(int32_t) { LogNormal("Terminated"); }

}  // namespace engine
