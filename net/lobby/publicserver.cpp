// Sections: clients and sessions | the model | login lists | helpers
#include "net/lobby/publicserver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/files/log.h"
#include "base/files/tree.h"
#include "net/package/package.h"

namespace engine {

// ---------------------------------------------------------------------------
// Clients and sessions

void TXLanPublicServerClient::WriteToParser(TKRTParserStruct& node) const {
  node.WriteString("Nick", Nick);
  node.WriteString("Country", Country);
  node.WriteInteger("ID", ID);
  node.WriteInteger("Score", Score);
  node.WriteFlagSet("States", PSClientStateNames, &States, 1);
  node.WriteInteger("GamesPlayed", GamesPlayed);
  node.WriteInteger("GamesWin", GamesWin);
  node.WriteString("LastGame", LobbyTimeOfDay(LastGame));
  node.WriteString("Info", Info);
}

// A client has one Session pointer, so the old membership must end before the new one is entered.
// With owner_ set the client leaves through LeaveSession, which also removes the old session if
// the client was its master; otherwise it is just taken off the old list.
void TXLanPublicServerSession::AddClient(TXLanPublicServerClient* client) {
  if (!client || client->Session == this) return;
  if (client->Session) {
    if (owner_)
      owner_->LeaveSession(client);
    else
      client->Session->RemoveClient(client);
  }
  clients_.push_back(client);
  client->Session = this;
}

void TXLanPublicServerSession::RemoveClient(TXLanPublicServerClient* client) {
  auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  clients_.erase(it);
  if (client->Session == this) client->Session = nullptr;
}

void TXLanPublicServerSession::WriteToParser(TKRTParserStruct& node) const {
  const TXLanPublicServerClient* master = GetMaster();
  if (!master) {
    WriteLogLine("Master = nil", TLogStyle::lsAssert);
    return;
  }
  node.WriteString("GameName", GameName);
  node.WriteString("MapName", MapName);
  node.WriteInteger("MaxPlayers", MaxPlayers);
  node.WriteInteger("Money", Money);
  node.WriteInteger("Master", master->ID);
  node.WriteInteger("Clients", ClientCount());
  node.WriteBoolean("Locked", Locked);
  node.WriteBoolean("Closed", Closed);
  node.WriteInteger("BattleField", BattleField);
  node.WriteBoolean("FogOfWar", FogOfWar);
}

// ---------------------------------------------------------------------------
// The model

TXLanPublicServer::TXLanPublicServer() = default;
TXLanPublicServer::~TXLanPublicServer() { Clear(); }

TXLanPublicServerClient* TXLanPublicServer::GetClient(int index) const {
  return index >= 0 && index < ClientCount() ? clients_[size_t(index)].get() : nullptr;
}

TXLanPublicServerSession* TXLanPublicServer::GetSession(int index) const {
  return index >= 0 && index < SessionCount() ? sessions_[size_t(index)].get() : nullptr;
}

TXLanPublicServerClient* TXLanPublicServer::FindClient(int32_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

TXLanPublicServerClient* TXLanPublicServer::FindOrAddClient(int32_t id) {
  if (TXLanPublicServerClient* c = FindClient(id)) return c;
  if (ClientCount() >= kMaxClients) return nullptr;
  clients_.push_back(std::make_unique<TXLanPublicServerClient>());
  TXLanPublicServerClient* c = clients_.back().get();
  c->ID = id;
  // The map holds a plain pointer to the record the unique_ptr owns. It stays valid when the
  // vector grows or loses other entries, but must go together with its client.
  byId_.emplace(id, c);
  return c;
}

int TXLanPublicServer::IndexOfClient(int32_t id) const {
  for (int i = ClientCount() - 1; i >= 0; --i)
    if (clients_[size_t(i)]->ID == id) return i;
  return -1;
}

int TXLanPublicServer::IndexOfNick(std::string_view nick) const {
  for (int i = ClientCount() - 1; i >= 0; --i)
    if (SameText(clients_[size_t(i)]->Nick, nick)) return i;
  return -1;
}

int TXLanPublicServer::IndexOfSession(const TXLanPublicServerSession* session) const {
  for (int i = SessionCount() - 1; i >= 0; --i)
    if (sessions_[size_t(i)].get() == session) return i;
  return -1;
}

int TXLanPublicServer::SessionIndexOfClient(int32_t id) const {
  const TXLanPublicServerClient* c = FindClient(id);
  return c && c->Session ? IndexOfSession(c->Session) : -1;
}

TXLanPublicServerSession* TXLanPublicServer::NewSession(TXLanPublicServerClient* client) {
  if (!client) return nullptr;
  // Leaving comes before the cap test, so a slot freed by the client's own old session can be
  // reused: with 16384 sessions open, the master of one still gets a new one. If the model stays
  // full, the client ends up without a session.
  if (client->Session) LeaveSession(client);
  if (SessionCount() >= kMaxSessions) return nullptr;
  sessions_.push_back(std::make_unique<TXLanPublicServerSession>());
  TXLanPublicServerSession* s = sessions_.back().get();
  s->owner_ = this;
  s->AddClient(client);
  return s;
}

void TXLanPublicServer::LeaveSession(TXLanPublicServerClient* client) {
  if (!client || !client->Session) return;
  TXLanPublicServerSession* s = client->Session;
  // The master's departure ends the session for everybody: RemoveSession clears the other members'
  // Session and frees s, so s must not be used after the call.
  if (s->GetMaster() == client) {
    RemoveSession(s);
    return;
  }
  s->RemoveClient(client);
  if (s->ClientCount() == 0) RemoveSession(s);
}

void TXLanPublicServer::RemoveSession(TXLanPublicServerSession* session) {
  if (!session) return;
  // The members outlive the session, so their back pointers are cleared before the object is
  // freed.
  for (TXLanPublicServerClient* c : session->clients_)
    if (c->Session == session) c->Session = nullptr;
  session->clients_.clear();
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& s) { return s.get() == session; });
  if (it != sessions_.end()) sessions_.erase(it);
}

void TXLanPublicServer::RemoveClient(TXLanPublicServerClient* client) {
  if (!client) return;
  // Session lists and byId_ hold plain pointers, so both let go of the client before the entry
  // that owns it is erased. If the client was a master, its whole session goes here too.
  LeaveSession(client);
  byId_.erase(client->ID);
  auto it = std::find_if(clients_.begin(), clients_.end(), [&](const auto& c) { return c.get() == client; });
  if (it != clients_.end()) clients_.erase(it);
}

void TXLanPublicServer::Clear() {
  for (auto& s : sessions_) s->clients_.clear();
  sessions_.clear();
  clients_.clear();
  byId_.clear();
}

// ---------------------------------------------------------------------------
// Login lists

namespace {

// The fewest bytes a list entry takes: a client (id, States, three empty
// texts) and a session (master id, MaxPlayers, two empty texts, Money,
// FogOfWar, BattleField, member count).
constexpr int32_t kMinClientEntry = 4 + 1 + 3;
// This comes to 20 bytes, the client entry above to 8. The loops read the leading id before they
// check, so they ask for the remaining 16 and 4.
constexpr int32_t kMinSessionEntry = 4 + 4 + 2 + 4 + 1 + 1 + 4;

}  // namespace

bool TXLanPublicServer::ReadLoginLists(TXPackage& p) {
  // Clients, ended by id 0.
  for (;;) {
    int32_t id = 0;
    if (!p.TryReadInteger(id)) return false;
    if (id == 0) break;
    if (LobbyBytesLeft(p) < kMinClientEntry - 4) return false;
    TXLanPublicServerClient* c = FindOrAddClient(id);
    if (!c) return false;
    if (!(p.TryReadByte(c->States) && p.TryReadShortString(c->Nick) && p.TryReadShortString(c->Country) &&
          p.TryReadShortString(c->Info)))
      return false;
  }
  // Sessions, ended by master id 0.
  for (;;) {
    int32_t masterId = 0;
    if (!p.TryReadInteger(masterId)) return false;
    if (masterId == 0) break;
    if (LobbyBytesLeft(p) < kMinSessionEntry - 4) return false;
    // A master id that was not in the client list gets a record with only its ID set. A master
    // already in a session leaves that one first, and nil from either call ends the reading.
    TXLanPublicServerSession* s = NewSession(FindOrAddClient(masterId));
    if (!s) return false;
    int32_t members = 0;
    if (!(p.TryReadInteger(s->MaxPlayers) && p.TryReadShortString(s->GameName) && p.TryReadShortString(s->MapName) &&
          p.TryReadInteger(s->Money) && p.TryReadBoolean(s->FogOfWar) && p.TryReadByte(s->BattleField) &&
          p.TryReadInteger(members)))
      return false;
    // The count is checked as a whole before the loop: 256 members need 1024 bytes left. That is
    // why the results of TryReadInteger below need no check.
    if (members < 0 || members > kMaxSessionMembers || int64_t(members) * 4 > LobbyBytesLeft(p)) return false;
    for (int32_t i = 0; i < members; ++i) {
      int32_t id = 0;
      p.TryReadInteger(id);
      if (id == 0) continue;
      // The master may be listed again among the members: AddClient returns at once, because its
      // Session is already s. With the model full, an unknown id is passed over and the reading
      // goes on.
      if (TXLanPublicServerClient* c = FindOrAddClient(id)) s->AddClient(c);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Helpers

int32_t LobbyBytesLeft(const TXPackage& package) {
  // The read position is -1 after TXPackage::Reset and counts as 0 here.
  return std::max(0, package.BodyLength() - std::max(0, package.ReadPosition()));
}

bool TryReadDateTime(TXPackage& package, double& value) {
  uint8_t bytes[8];
  if (LobbyBytesLeft(package) < 8 || !package.ReadData(bytes, 8)) return false;
  uint64_t bits = 0;
  // Runs from the last byte to the first, so that bytes[0] ends up as the lowest. With fewer than
  // 8 bytes left, value is untouched.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  std::memcpy(&value, &bits, 8);
  return true;
}

void WriteDateTime(TXPackage& package, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(bits >> (8 * i));
  package.WriteData(bytes, 8);
}

std::string LobbyTimeOfDay(double dateTime) {
  if (!std::isfinite(dateTime)) dateTime = 0;
  // With floor the fraction is not negative for negative values either: -0.25 gives 0.75, hence
  // 64800 seconds and "18:00:00".
  double day = dateTime - std::floor(dateTime);
  int seconds = int(std::lround(day * 86400.0));
  // Rounding can reach the next midnight: 0.999999 of a day is about 86399.91 seconds, which
  // rounds to 86400 and is held at "23:59:59".
  if (seconds >= 86400) seconds = 86399;
  return Format("%.2d:%.2d:%.2d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace engine
