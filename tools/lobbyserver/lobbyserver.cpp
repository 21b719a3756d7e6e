// Sections: accounts and clients | connections | requests | sessions |
// sending
#include "tools/lobbyserver/lobbyserver.h"

#include <algorithm>
#include <fstream>
#include <random>

#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "net/lan/lan.h"
#include "net/lobby/publicserver.h"

namespace engine::lobby {

// ---------------------------------------------------------------------------
// Accounts and clients

struct TLobbyServer::Client {
  // A client without a connection is fed through ReceiveBytes, and its key has the top bit set. A
  // connected one uses the connection's own id, so both kinds share one map without clashing.
  uint64_t key = 0;                                // in clients_
  platform::TTcpConnection* connection = nullptr;  // owned by the listener; none for a client of bytes
  // The package being put together. It lives here and not in the read loop because a package may
  // arrive over several reads, and the part already read must wait for the rest.
  TXPackage receive;
  int32_t id = 0;       // the lobby id; 0 before the login
  // An index rather than a pointer, because a registration appends to accounts_ and may move its
  // elements.
  int account = -1;     // index in accounts_
  int32_t session = 0;  // the master id of its session; 0 without one
  int32_t pending = 0;  // the master id of the session it asked to join
  uint8_t team = 0;
  // When the connection was made. Both the login timeout and the choice of which waiting client
  // makes room go by this time.
  std::chrono::steady_clock::time_point opened;
  // The package rate: a bucket of PackageBurst refilled at
  // PackagesPerSecond.
  double tokens = 0;
  // The moment tokens was last brought up to date; TakeRate credits the time passed since then.
  std::chrono::steady_clock::time_point refilled;
};

namespace {
// The largest login or registration (seven short strings).
constexpr int64_t kLoginBodyCap = 7 * 256;
// Clients of bytes are keyed apart from connections, whose ids count up
// from 1.
constexpr uint64_t kBytesClientKey = uint64_t(1) << 63;
}  // namespace

// One game session, named by the client id of its master: Client::session, Client::pending and
// FindSession all use that number. The record lasts until the master leaves, since LeaveSession
// erases it then.
struct TLobbyServer::Session {
  int32_t master = 0;
  std::vector<int32_t> members;  // the master first
  std::string password, name, map;
  int32_t maxPlayers = 0, money = 0;
  // A locked or closed session still exists and still passes packages, but it takes no new
  // members: both the join request and the password step check these flags.
  bool fog = false, locked = false, closed = false;
  uint8_t battleField = 0;
};

// Sixteen characters from an alphabet of 56 that leaves out the easily confused l, o, I, O, 0 and
// 1.
std::string RandomPassword() {
  static constexpr char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  // Both ends are included and sizeof counts the closing zero byte: 56 characters give a size of
  // 57, so the last index is 55.
  std::uniform_int_distribution<int> pick(0, int(sizeof(kChars)) - 2);
  std::string password;
  for (int i = 0; i < 16; ++i) password += kChars[pick(device)];
  return password;
}

// The handlers capture this, so the server must stay at its address while they are set. An error
// is handled as a disconnect; if both are reported for one connection, the second finds no client
// and does nothing.
TLobbyServer::TLobbyServer(std::vector<TLobbyAccount> accounts) : accounts_(std::move(accounts)) {
  listener_.Events.OnConnect = [this](platform::TTcpConnection& c) { OnConnect(c); };
  listener_.Events.OnDisconnect = [this](platform::TTcpConnection& c) { OnDisconnect(c); };
  listener_.Events.OnRead = [this](platform::TTcpConnection& c) { OnRead(c); };
  listener_.Events.OnError = [this](platform::TTcpConnection& c, int) { OnDisconnect(c); };
}

TLobbyServer::~TLobbyServer() { Close(); }

bool TLobbyServer::Open(platform::TIPv4Address address, uint16_t port, std::string* error) {
  // Loopback only: 127.0.0.0/8.
  if ((address & 0xFF) != 127) {
    if (error) *error = "the lobby server listens on loopback addresses only";
    return false;
  }
  // The limits are handed to the listener at this point, so a caller changes them before Open;
  // setting the members afterwards does not reach a listener that is already open.
  listener_.MaxPendingOutput = MaxClientOutput;
  listener_.MaxAccepted = MaxConnections;
  return listener_.Open(address, port, error);
}

void TLobbyServer::Close() {
  // The handlers go first, so that connections closing in the next line do not call back into
  // RemoveClient and send news about each other while the server is being taken down.
  listener_.Events = {};
  listener_.Close();
  // order_ holds plain pointers into clients_, so the two are emptied together. Accounts and the
  // record of recent registrations stay.
  clients_.clear();
  order_.clear();
  sessions_.clear();
}

std::vector<int32_t> TLobbyServer::ClientIds() const {
  std::vector<int32_t> ids;
  for (const Client* c : order_) ids.push_back(c->id);
  return ids;
}

TLobbyServer::Client* TLobbyServer::FindClient(int32_t id) {
  // Clients enter order_ at their login, so one still waiting to log in is not found here and
  // cannot be the target of a package.
  for (Client* c : order_)
    if (c->id == id) return c;
  return nullptr;
}

TLobbyServer::Session* TLobbyServer::FindSession(int32_t master) {
  // 0 stands for having no session, in Client::session as well as in Client::pending.
  if (master == 0) return nullptr;
  for (auto& s : sessions_)
    if (s->master == master) return s.get();
  return nullptr;
}

TLobbyServer::Session* TLobbyServer::SessionOf(const Client& c) { return FindSession(c.session); }

// Packs the client's standing into one byte, a bit for each state. Since a session is named by its
// master's id, client 5 in session 5 is shown as online, in a session and master, and client 7 in
// session 5 as online and in a session. Callers that change the session must do so before asking.
uint8_t TLobbyServer::StatesOf(const Client& c) const {
  uint8_t states = 1 << scsOnline;
  if (c.session != 0) states |= 1 << scsSession;
  if (c.session != 0 && c.session == c.id) states |= 1 << scsMaster;
  if (c.account >= 0 && accounts_[size_t(c.account)].GamesPlayed > 0) states |= 1 << scsPlayed;
  return states;
}

void TLobbyServer::Log(const std::string& line) {
  if (OnLog) OnLog(line);
}

void TLobbyServer::LogDropped(const std::string& line) {
  // Clients that make faults on purpose must not flood the log: a window
  // of one second takes DropLinesPerSecond lines, the rest are counted.
  const auto now = std::chrono::steady_clock::now();
  // A window starts with the first line that comes a second or more after the last window began;
  // windows do not follow the clock's own seconds.
  if (now - dropLog_.window >= std::chrono::seconds(1)) {
    dropLog_.window = now;
    dropLog_.written = 0;
  }
  if (dropLog_.written >= DropLinesPerSecond) {
    ++dropLog_.skipped;
    return;
  }
  ++dropLog_.written;
  std::string text = line;
  // The count is told with the next line that gets through. With a limit of 5, eight lines in one
  // second write five, and the first line of a later window adds that 3 were left out.
  if (dropLog_.skipped > 0) text += Format(" (%d more such lines were left out)", dropLog_.skipped);
  dropLog_.skipped = 0;
  Log(text);
}

// Pays one token for a package. On false the client has been told to close and may already be
// destroyed, so the caller must not touch it again.
bool TLobbyServer::TakeRate(Client& client) {
  const auto now = std::chrono::steady_clock::now();
  // Refills by the time passed, in fractions, up to the burst. With a burst of 20 and a rate of 10
  // a second, a client at 3 tokens has 8 after half a second, and after a long silence 20 and no
  // more.
  client.tokens = std::min<double>(
      PackageBurst, client.tokens + std::chrono::duration<double>(now - client.refilled).count() * PackagesPerSecond);
  client.refilled = now;
  if (client.tokens >= 1) {
    client.tokens -= 1;
    return true;
  }
  // Logged before the closing, because the line needs the client's id and address.
  LogDropped(Format("client %d at %s sends packages faster than %d a second; closing", client.id, AddressOf(client),
                    PackagesPerSecond));
  CloseClient(client);
  return false;
}

// ---------------------------------------------------------------------------
// Connections

void TLobbyServer::OnConnect(platform::TTcpConnection& c) { AddClient(c.Id(), &c); }

// Starts a client's record with a full bucket and no id. Its arrival is also the moment when
// waiting connections are checked, first by age and then by number.
void TLobbyServer::AddClient(uint64_t key, platform::TTcpConnection* connection) {
  auto made = std::make_unique<Client>();
  Client* client = made.get();
  client->key = key;
  client->connection = connection;
  client->receive.Reset();
  client->opened = client->refilled = std::chrono::steady_clock::now();
  client->tokens = PackageBurst;
  clients_[key] = std::move(made);
  Log("connection from " + AddressOf(*client));
  // Connections that never log in time out, and the oldest waiting ones
  // make room: strangers cannot keep players out.
  ExpireWaitingLogins();
  // The newcomer is in this list too, as its id is still 0.
  std::vector<std::pair<std::chrono::steady_clock::time_point, Client*>> waiting;
  for (auto& [id, w] : clients_)
    if (w->id == 0) waiting.push_back({w->opened, w.get()});
  if (int(waiting.size()) <= MaxWaitingLogins) return;
  // Oldest first, then cut down to the surplus: with 12 waiting and a limit of 10, the two oldest
  // remain in the list to be closed. The newcomer is passed over even if its time equals
  // another's.
  std::sort(waiting.begin(), waiting.end(), [](auto& x, auto& y) { return x.first < y.first; });
  waiting.resize(waiting.size() - size_t(MaxWaitingLogins));
  for (auto& [opened, w] : waiting)
    if (w != client) CloseClient(*w);
  Log(Format("%d waiting connections closed to make room", int(waiting.size())));
}

void TLobbyServer::ExpireWaitingLogins() {
  const auto now = std::chrono::steady_clock::now();
  // Gathered first and closed afterwards, because closing a client of bytes erases it from
  // clients_ at once and would upset a loop over that map.
  std::vector<Client*> expired;
  for (auto& [id, w] : clients_)
    if (w->id == 0 && now - w->opened >= LoginTimeout) expired.push_back(w.get());
  // Each closing removes that client alone: the others stay valid.
  for (Client* c : expired) CloseClient(*c);
  if (!expired.empty()) Log(Format("%d connections did not log in in time", int(expired.size())));
}

void TLobbyServer::CloseClient(Client& client) {
  // A connection is closed through its own object, and its record goes when OnDisconnect brings
  // its id. A client of bytes has no such event, so its record is removed directly. Callers should
  // treat the reference as gone in both cases.
  if (client.connection)
    client.connection->Close();
  else
    RemoveClient(client.key);
}

std::string TLobbyServer::AddressOf(const Client& client) const {
  return client.connection ? platform::IPv4ToString(client.connection->RemoteAddress()) : "bytes";
}

void TLobbyServer::OnDisconnect(platform::TTcpConnection& c) { RemoveClient(c.Id()); }

// Takes a client out of the server and tells the others. A key that is no longer known is ignored,
// so a repeated call does no harm.
void TLobbyServer::RemoveClient(uint64_t key) {
  auto it = clients_.find(key);
  if (it == clients_.end()) return;
  // The record leaves the map but lives to the end of this method, since the steps below still
  // need its id, its session and its address in order_.
  std::unique_ptr<Client> client = std::move(it->second);
  clients_.erase(it);
  // A client that never logged in is in neither order_ nor a session, and nobody was told of it,
  // so there is no leaving to announce.
  if (client->id == 0) return;
  // The session is left first, so the others hear of that before they hear that the client is
  // gone. If it was the master, the whole session ends here.
  LeaveSession(*client, false);
  order_.erase(std::remove(order_.begin(), order_.end(), client.get()), order_.end());
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbyClientDisconnected);
  ToAll(*p, client->id, 0);
  ReleasePackageWriter(std::move(p));
  Log(Format("client %d left", client->id));
}

void TLobbyServer::OnRead(platform::TTcpConnection& c) {
  ReceivePackages(c.Id(), [&c](uint8_t* dest, int32_t count) { return c.ReceiveBuf(dest, count); });
}

void TLobbyServer::ReceiveBytes(uint32_t client, const uint8_t* data, size_t size) {
  // The number has 32 bits and the mark is bit 63, so joining them loses nothing. An unknown
  // number becomes a new client, also when an earlier client of that number was closed.
  const uint64_t key = kBytesClientKey | client;
  if (!clients_.count(key)) AddClient(key, nullptr);
  size_t at = 0;
  ReceivePackages(key, [&](uint8_t* dest, int32_t count) {
    // Gives out at most what is left of the data and then 0 bytes, which is how the reader learns
    // that nothing more is there for now. A negative count is taken as 0.
    const size_t taken = std::min(size - at, size_t(std::max(0, count)));
    std::copy_n(data + at, taken, dest);
    at += taken;
    return int32_t(taken);
  });
}

void TLobbyServer::DisconnectBytes(uint32_t client) { RemoveClient(kBytesClientKey | client); }

void TLobbyServer::ReceivePackages(uint64_t key, const TXPackage::TByteSource& read) {
  for (;;) {
    // Looked up afresh in each round, because handling the previous package may have closed this
    // very client; a reference kept from the round before could point to freed memory.
    auto it = clients_.find(key);
    if (it == clients_.end()) return;
    Client& client = *it->second;
    // Before its login a connection may only log in or register.
    const auto cap = [&](const TXPackage& header) -> int64_t {
      // The client is captured by reference, so the limit follows its login: packages behind a
      // login in the same read already get the larger one.
      if (client.id != 0) return kMaxNetworkBodyLength;
      return header.Code() == kLobbyLogin || header.Code() == kLobbyRegister ? kLoginBodyCap : -1;
    };
    // False means either that the package is not complete yet, in which case the part read stays
    // in receive for the next call, or that it was refused, which closes the client.
    if (!client.receive.ReceiveFrom(read, cap)) {
      if (client.receive.Refused()) {
        LogDropped(Format("a package of code %d and %d bytes from %s is refused; closing", int(client.receive.Code()),
                          client.receive.BodyLength(), AddressOf(client)));
        CloseClient(client);
      }
      return;
    }
    // Charged for each complete package, whatever its code, before any work is done for it.
    if (!TakeRate(client)) return;
    // Recorded before the handling, so a login appears with client id 0; the key is what ties it
    // to the client's later packages.
    if (KeepReceived)
      Received.push_back({client.id, client.receive.Code(),
                          std::vector<uint8_t>(client.receive.Data(), client.receive.Data() + client.receive.Length()),
                          key});
    Handle(client, client.receive);
  }
}

// ---------------------------------------------------------------------------
// Requests

void TLobbyServer::Handle(Client& client, TXPackage& p) {
  const uint16_t code = p.Code();
  if (code == kLobbyLogin || code == kLobbyRegister) {
    // A second login or registration on the same connection is passed over without a reply.
    if (client.id == 0) Login(client, p, code == kLobbyRegister);
    return;
  }
  if (client.id == 0) return;  // nothing before a login
  // The writer is borrowed here and given back after the switch, so each case ends with break; a
  // return inside the switch would skip giving it back.
  std::unique_ptr<TXPackage> out = GetPackageWriter();
  TXPackage& r = *out;
  // Taken before the switch. A case that calls LeaveSession must not use own afterwards, as the
  // session may have been erased.
  Session* own = SessionOf(client);
  const bool master = own && own->master == client.id;
  TLobbyAccount& account = accounts_[size_t(client.account)];
  switch (code) {
    case kLobbyClientInfoRequest: {
      int32_t id = 0;
      p.TryReadInteger(id);
      // An unknown id gets no answer at all.
      if (Client* c = FindClient(id)) {
        const TLobbyAccount& a = accounts_[size_t(c->account)];
        r.Clear(kLobbyClientInfo);
        r.WriteInteger(id);
        r.WriteByte(StatesOf(*c));
        r.WriteShortString(a.Nick);
        r.WriteShortString(a.Country);
        r.WriteInteger(a.Score);
        r.WriteInteger(a.GamesPlayed);
        r.WriteInteger(a.GamesWin);
        WriteDateTime(r, a.LastGame);
        r.WriteShortString(a.Info);
        SendTo(client, r, 0, client.id);
      }
      break;
    }
    case kLobbySessionMessageRequest:
    case kLobbyMessageRequest:
    case kLobbySessionParserRequest: {
      const uint16_t reply = code == kLobbyMessageRequest          ? kLobbyMessage
                             : code == kLobbySessionMessageRequest ? kLobbySessionMessage
                                                                   : kLobbySessionParser;
      r.Clear(reply);
      r.AppendBody(p);
      // With a target the message goes to that client, and a lobby message may reach one outside
      // the session. Without a target all three kinds go to the sender's session, the sender left
      // out; a client without a session reaches nobody that way.
      const int32_t target = p.TargetId();
      if (target != 0) {
        // Session messages and trees stay inside the session.
        Client* to = FindClient(target);
        if (to && (code == kLobbyMessageRequest || (own && to->session == own->master)))
          SendTo(*to, r, client.id, target);
      } else if (own) {
        ToSession(*own, r, client.id, 0, &client);
      }
      break;
    }
    case kLobbyCreateSession: {
      // A client is in one session at a time, so an earlier one is left, or ended if this client
      // was its master, before the new one is made.
      LeaveSession(client, false);
      auto s = std::make_unique<Session>();
      s->master = client.id;
      s->members.push_back(client.id);
      // The chain stops at the first field that cannot be read, and the fields after it keep their
      // defaults. The order is the order in the package.
      p.TryReadInteger(s->maxPlayers) && p.TryReadShortString(s->password) && p.TryReadShortString(s->name) &&
          p.TryReadShortString(s->map) && p.TryReadInteger(s->money) && p.TryReadBoolean(s->fog) &&
          p.TryReadByte(s->battleField);
      // Set before StatesOf is asked below, so that the announced states already show the session
      // and its master.
      client.session = client.id;
      r.Clear(kLobbySessionCreated);
      r.WriteByte(StatesOf(client));
      r.WriteInteger(s->maxPlayers);
      r.WriteShortString(s->name);
      r.WriteShortString(s->map);
      r.WriteInteger(s->money);
      r.WriteBoolean(s->fog);
      r.WriteByte(s->battleField);
      sessions_.push_back(std::move(s));
      ToAll(r, client.id, 0);
      Log(Format("client %d opened a session", client.id));
      break;
    }
    case kLobbyJoinSession: {
      // The join itself waits for the password (101).
      int32_t id = 0;
      // Notes only which session is meant: if client 9 asks for session 5, pending becomes 5 and
      // client 9 is not yet a member. No reply is sent, and an unknown, locked or closed session
      // leaves pending at 0.
      p.TryReadInteger(id);
      LeaveSession(client, false);
      client.pending = 0;
      Session* s = FindSession(id);
      if (s && !s->locked && !s->closed) client.pending = s->master;
      break;
    }
    case kLanJoin: {
      if (own) {
        // Inside a session the join package is ordinary traffic from a member to its master.
        if (!master) Forward(client, p, *own);
        break;
      }
      // The session's password is the lobby's to check: the master gets
      // the join without it, and nobody hears of the joiner before.
      Session* s = FindSession(client.pending);
      // Cleared before the checks, so one request allows one try: after a wrong password the
      // client must ask to join again. The session is checked once more because it may have been
      // locked or ended since the request.
      client.pending = 0;
      if (!s || s->locked || s->closed) break;
      std::string password;
      p.TryReadString(password);
      if (!SamePassword(password, s->password)) {
        r.Clear(kLanRefused);
        SendTo(client, r, s->master, client.id);
        Log(Format("client %d gave a wrong session password", client.id));
        break;
      }
      // Membership comes before the announcement, so StatesOf reports the joiner as in a session
      // and the master can already address it when the join arrives.
      s->members.push_back(client.id);
      client.session = s->master;
      r.Clear(kLobbySessionJoined);
      r.WriteInteger(s->master);
      r.WriteByte(StatesOf(client));
      ToAll(r, client.id, 0);
      r.Clear(kLanJoin);
      r.WriteString("");
      // What follows the password in the joiner's package is passed on unchanged, from the place
      // where reading stopped.
      if (const int32_t left = LobbyBytesLeft(p); left > 0) r.WriteData(p.Body() + p.ReadPosition(), left);
      if (Client* m = FindClient(s->master)) SendTo(*m, r, client.id, 0);
      break;
    }
    case kLobbyLeaveSession:
      LeaveSession(client, false);
      break;
    case kLobbyLockSession: {
      if (!master) break;
      own->locked = true;
      r.Clear(kLobbySessionLocked);
      r.WriteInteger(int32_t(own->members.size()));
      for (int32_t id : own->members) {
        r.WriteInteger(id);
        // A member that can no longer be found is listed with states 0, which keeps the entries in
        // step with the count written before them.
        r.WriteByte(FindClient(id) ? StatesOf(*FindClient(id)) : 0);
      }
      ToAll(r, client.id, 0);
      break;
    }
    case kLobbyOwnSessionRequest:
    case kLobbySessionSettings: {
      if (!own) break;
      // Both requests share the reply below. New settings come from the master alone and go to
      // everybody; a plain request is answered to the asker. The player limit and the password are
      // not among the settings that can change.
      if (code == kLobbySessionSettings) {
        if (!master) break;
        p.TryReadShortString(own->name) && p.TryReadShortString(own->map) && p.TryReadInteger(own->money) &&
            p.TryReadBoolean(own->fog) && p.TryReadByte(own->battleField);
      }
      r.Clear(kLobbySessionInfo);
      WriteSessionRecord(r, *own);
      r.WriteInteger(int32_t(own->members.size()));
      for (int32_t id : own->members) {
        r.WriteInteger(id);
        r.WriteByte(FindClient(id) ? StatesOf(*FindClient(id)) : 0);
      }
      if (code == kLobbySessionSettings)
        ToAll(r, own->master, 0);
      else
        SendTo(client, r, own->master, client.id);
      break;
    }
    case kLobbyUserExistRequest: {
      std::string email;
      p.TryReadShortString(email);
      const bool exists = std::any_of(accounts_.begin(), accounts_.end(),
                                      [&](const TLobbyAccount& a) { return SameText(a.EMail, email); });
      r.Clear(kLobbyUserExist);
      r.WriteShortString(email);
      r.WriteBoolean(exists);
      SendTo(client, r, 0, client.id);
      break;
    }
    case kLobbyOwnTeam: {
      // Stored before the session check, so a team chosen outside a session is kept but told to
      // nobody.
      p.TryReadByte(client.team);
      if (!own) break;
      r.Clear(kLobbyMemberTeam);
      r.WriteByte(client.team);
      ToSession(*own, r, client.id, 0, &client);
      break;
    }
    case kLobbyCloseSession: {
      if (!master) break;
      // The session stays in sessions_ with its members and goes on passing packages; it ends when
      // the master leaves.
      own->closed = true;
      r.Clear(kLobbySessionClosed);
      WriteDateTime(r, 0);
      r.WriteInteger(int32_t(own->members.size()));
      for (int32_t id : own->members) {
        Client* m = FindClient(id);
        r.WriteInteger(id);
        r.WriteInteger(m ? accounts_[size_t(m->account)].Score : 0);
      }
      ToAll(r, client.id, 0);
      break;
    }
    case kLobbyTopRequest: {
      int32_t count = 0;
      p.TryReadInteger(count);
      std::vector<const TLobbyAccount*> top;
      for (const TLobbyAccount& a : accounts_) top.push_back(&a);
      // Equal scores keep the order of the accounts, so repeated requests give the same list.
      std::stable_sort(top.begin(), top.end(), [](auto* a, auto* b) { return a->Score > b->Score; });
      // Clamped before the conversion, as a negative count would become a huge size. A count of -5
      // gives an empty list, and 500 with 30 accounts gives 30.
      top.resize(std::min(top.size(), size_t(std::clamp(count, 0, 100))));
      r.Clear(kLobbyTopList);
      for (const TLobbyAccount* a : top) {
        // A 1 goes before each entry and a 0 ends the list, so no count is written.
        r.WriteByte(1);
        r.WriteShortString(a->Nick);
        r.WriteShortString(a->Country);
        r.WriteInteger(a->Score);
        r.WriteInteger(a->GamesPlayed);
        r.WriteInteger(a->GamesWin);
        WriteDateTime(r, a->LastGame);
      }
      r.WriteByte(0);
      SendTo(client, r, 0, client.id);
      break;
    }
    case kLobbyUpdateProfile: {
      // Written straight into the account, field by field: if the package ends after the nick,
      // country and info keep their old values. The announcement below carries the public fields
      // and not the password.
      p.TryReadShortString(account.Password) && p.TryReadShortString(account.Nick) &&
          p.TryReadShortString(account.Country) && p.TryReadShortString(account.Info);
      r.Clear(kLobbyClientUpdated);
      r.WriteShortString(account.Nick);
      r.WriteShortString(account.Country);
      r.WriteShortString(account.Info);
      r.WriteByte(StatesOf(client));
      ToAll(r, client.id, 0);
      break;
    }
    case kLobbyKick: {
      int32_t id = 0;
      p.TryReadInteger(id);
      Client* kicked = FindClient(id);
      // Comparing with client.id is enough to know that the kicked client is in this master's
      // session, because a session bears its master's id. A master cannot kick itself.
      if (!master || !kicked || kicked == &client || kicked->session != client.id) break;
      r.Clear(kLobbyKickDone);
      r.WriteInteger(id);
      SendTo(client, r, client.id, 0);
      r.Clear(kLanClosed);
      // Sent before LeaveSession, so the kicked client learns that it is shut out before the
      // general news that it left.
      SendTo(*kicked, r, client.id, id);
      LeaveSession(*kicked, true);
      break;
    }
    case kLobbyClientScore: {
      int32_t id = 0, score = 0;
      // A master sets scores for the members of its own session, itself included; any other
      // request is ignored without a reply.
      if (master && p.TryReadInteger(id) && p.TryReadInteger(score))
        if (Client* c = FindClient(id); c && c->session == client.id) accounts_[size_t(c->account)].Score = score;
      break;
    }
    case kLobbyForgotPassword:
      Log("a password reset was asked for (this server mails nothing)");
      break;
    default:
      // Codes outside the lobby's range belong to the game and are passed on within the session.
      // Unhandled lobby codes, and game codes from a client without a session, are dropped.
      if ((code < kLobbyFirstCode || code > kLobbyLastCode) && own) Forward(client, p, *own);
      break;
  }
  ReleasePackageWriter(std::move(out));
}

void TLobbyServer::Login(Client& client, TXPackage& p, bool registration) {
  // Fields that cannot be read stay empty, and the checks below then decide on them.
  std::string version, build, email, password, nick, country, info;
  p.TryReadShortString(version) && p.TryReadShortString(build) && p.TryReadShortString(email) &&
      p.TryReadShortString(password);
  if (registration) p.TryReadShortString(nick) && p.TryReadShortString(country) && p.TryReadShortString(info);
  uint8_t status = 0;
  int account = -1;
  for (size_t i = 0; i < accounts_.size(); ++i)
    if (SameText(accounts_[i].EMail, email)) account = int(i);
  // The first failing check sets the status. A client with another protocol version therefore gets
  // 4 whatever its password is, and an unknown address and a wrong password both give 1.
  if (version != kLobbyProtocolVersion) {
    status = 4;
  } else if (!BuildVersion.empty() && build != BuildVersion) {
    status = 5;
  } else if (registration) {
    // Registrations per address and hour, and accounts in all.
    auto& recent = registrations_[client.connection ? client.connection->RemoteAddress() : 0];
    const auto now = std::chrono::steady_clock::now();
    while (!recent.empty() && now - recent.front() >= std::chrono::hours(1)) recent.pop_front();
    // Tested before the limits, so a taken or empty address gives 6 even when no more
    // registrations are accepted.
    if (account >= 0 || email.empty()) {
      status = 6;
    } else if (int(recent.size()) >= RegistrationsPerAddress || accounts_.size() >= MaxAccounts) {
      status = 3;
    } else {
      // Refused registrations are not counted towards the hourly limit. Clients of bytes have no
      // address and share the entry for 0.
      recent.push_back(now);
      accounts_.push_back({email, password, nick, country, info});
      account = int(accounts_.size()) - 1;
    }
  } else if (account < 0 || !SamePassword(password, accounts_[size_t(account)].Password)) {
    status = 1;
  } else if (accounts_[size_t(account)].Banned) {
    status = 2;
  }
  std::fill(password.begin(), password.end(), '\0');
  std::unique_ptr<TXPackage> r = GetPackageWriter();
  r->Clear(registration ? kLobbyRegisterReply : kLobbyLoginReply);
  // A refused client keeps its connection and its id of 0, so it may try again, still under the
  // login timeout counted from when it connected.
  if (status != 0) {
    r->WriteByte(status);
    SendTo(client, *r, 0, 0);
    ReleasePackageWriter(std::move(r));
    Log(Format("a %s was refused (status %d)", registration ? "registration" : "login", int(status)));
    return;
  }
  client.id = nextId_++;
  client.account = account;
  // Added before the list is written below, so the newcomer finds itself among the clients.
  order_.push_back(&client);
  // Taken after a registration has appended its account, since that may move the others and leave
  // an earlier reference pointing nowhere.
  const TLobbyAccount& a = accounts_[size_t(account)];
  r->WriteByte(0);
  r->WriteShortString(a.Nick);
  r->WriteShortString(a.Country);
  r->WriteInteger(a.Score);
  r->WriteInteger(a.GamesPlayed);
  r->WriteInteger(a.GamesWin);
  WriteDateTime(*r, a.LastGame);
  r->WriteShortString(a.Info);
  for (const Client* c : order_) WriteClientEntry(*r, *c);
  // An id of 0 ends the list of clients, and another ends the list of sessions; real entries begin
  // with a client id or a master id.
  r->WriteInteger(0);
  for (const auto& s : sessions_) {
    r->WriteInteger(s->master);
    WriteSessionRecord(*r, *s);
    r->WriteInteger(int32_t(s->members.size()));
    for (int32_t id : s->members) r->WriteInteger(id);
  }
  r->WriteInteger(0);
  // The newcomer gets the full picture first. The others then get the short notice, which leaves
  // the newcomer out.
  SendTo(client, *r, client.id, client.id);
  r->Clear(kLobbyClientConnected);
  r->WriteShortString(a.Nick);
  r->WriteShortString(a.Country);
  r->WriteShortString(a.Info);
  r->WriteByte(StatesOf(client));
  ToAll(*r, client.id, 0, &client);
  ReleasePackageWriter(std::move(r));
  Log(Format("client %d logged in", client.id));
}

// ---------------------------------------------------------------------------
// Sessions

void TLobbyServer::LeaveSession(Client& client, bool /*kicked*/) {
  // Takes the client out of its session and tells everybody logged in. The pointer, and any other
  // reference to the session, is dead after the master's branch.
  Session* s = SessionOf(client);
  if (!s) {
    client.session = 0;
    return;
  }
  std::unique_ptr<TXPackage> r = GetPackageWriter();
  r->Clear(kLobbySessionLeft);
  if (s->master == client.id) {
    // The master's going ends the session for everybody in it.
    r->WriteBoolean(true);
    // Both forms of the package have one layout: a flag for the session's end, then a count of
    // leaving members with their id and states. The end of the session names no member.
    r->WriteInteger(0);
    ToAll(*r, client.id, 0);
    for (int32_t id : s->members)
      if (Client* m = FindClient(id)) m->session = 0;
    client.session = 0;
    // Erased last, because the member list was still needed to clear each member's session number.
    sessions_.erase(std::find_if(sessions_.begin(), sessions_.end(), [&](auto& x) { return x.get() == s; }));
  } else {
    s->members.erase(std::remove(s->members.begin(), s->members.end(), client.id), s->members.end());
    // Cleared before StatesOf is asked, so the states sent no longer show a session.
    client.session = 0;
    r->WriteBoolean(false);
    r->WriteInteger(1);
    r->WriteInteger(client.id);
    r->WriteByte(StatesOf(client));
    ToAll(*r, client.id, 0);
  }
  ReleasePackageWriter(std::move(r));
}

void TLobbyServer::Forward(Client& from, TXPackage& p, Session& s) {
  const uint16_t code = p.Code();
  const int32_t target = p.TargetId();
  if (from.id != s.master) {
    // A member speaks to the master alone, its target kept (the master
    // passes on what may go to another member). The session's records,
    // its members' news and its end are the master's to send.
    if (code <= kLanLastSessionCode && code != kLanParser && code != kLanClientInfo && code != kLanJoin) {
      // Up to the last session code a member may send just the three kinds tested above; codes
      // beyond that range pass without this test.
      LogDropped(Format("client %d sent session code %d, which only the master sends; dropped", from.id, int(code)));
      return;
    }
    if (Client* m = FindClient(s.master)) SendTo(*m, p, from.id, target);
    return;
  }
  // The master speaks for itself, and for a member it passes on.
  int32_t sender = from.id;
  // The sender named in the package is believed if it is a member. In session 5 with members 5, 7
  // and 9, a package marked as from 7 goes out as from 7, while one marked as from 12 goes out as
  // from 5.
  if (std::find(s.members.begin(), s.members.end(), p.SenderId()) != s.members.end()) sender = p.SenderId();
  // Without a target the package goes to all members but the master, so a member whose words are
  // passed on gets them back as well. A target outside this session gets nothing.
  if (target == 0) {
    ToSession(s, p, sender, 0, &from);
  } else if (Client* to = FindClient(target); to && to->session == s.master) {
    SendTo(*to, p, sender, target);
  }
}

void TLobbyServer::WriteClientEntry(TXPackage& p, const Client& c) const {
  const TLobbyAccount& a = accounts_[size_t(c.account)];
  // The id comes first because the reader of the login reply tells the end of the list by an id of
  // 0.
  p.WriteInteger(c.id);
  p.WriteByte(StatesOf(c));
  p.WriteShortString(a.Nick);
  p.WriteShortString(a.Country);
  p.WriteShortString(a.Info);
}

void TLobbyServer::WriteSessionRecord(TXPackage& p, const Session& s) const {
  // The master's id is not part of the record: the login reply writes it in front, and the session
  // info carries it as the sender. The password is left out.
  p.WriteInteger(s.maxPlayers);
  p.WriteShortString(s.name);
  p.WriteShortString(s.map);
  p.WriteInteger(s.money);
  p.WriteBoolean(s.fog);
  p.WriteByte(s.battleField);
}

// ---------------------------------------------------------------------------
// Sending

bool TLobbyServer::Send(int32_t clientId, const TXPackage& package, int32_t sender, int32_t target) {
  // True says that a client with this id is logged in, not that the package went out, as SendTo
  // passes over a client without a live connection.
  Client* c = FindClient(clientId);
  if (!c) return false;
  SendTo(*c, package, sender, target);
  return true;
}

void TLobbyServer::SendTo(Client& to, const TXPackage& p, int32_t sender, int32_t target) {
  // Clients of bytes have no connection, so for them the replies are made as usual and go nowhere.
  if (to.connection && to.connection->Connected()) p.SendTo(sender, target, *to.connection);
}

void TLobbyServer::ToAll(const TXPackage& p, int32_t sender, int32_t target, const Client* except) {
  // order_ holds the logged-in clients, so waiting connections hear no news. Without an exception
  // the client the news is about gets it too.
  for (Client* c : order_)
    if (c != except) SendTo(*c, p, sender, target);
}

void TLobbyServer::ToSession(const Session& s, const TXPackage& p, int32_t sender, int32_t target,
                             const Client* except) {
  // Members are kept as ids and looked up for each sending, so one that is no longer logged in is
  // passed over.
  for (int32_t id : s.members)
    if (Client* c = FindClient(id); c && c != except) SendTo(*c, p, sender, target);
}

}  // namespace engine::lobby
