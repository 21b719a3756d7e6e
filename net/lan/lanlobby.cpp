// TXLan in lobby mode: entering and leaving the lobby, the requests, and
// the handler of the lobby's replies and notices.
//
// No line written here holds a request's or reply's body: the login,
// registration and profile requests carry the e-mail and password in
// clear, as the lobby's protocol wants them.
//
// Sections: entering and leaving | requests | replies | helpers
#include <algorithm>
#include <cstring>

#include "base/files/log.h"
#include "base/files/tree.h"
#include "net/lan/lan.h"

namespace engine {

namespace {

// A reply the handler cannot read to its end: the rest is dropped.
void BadReply(uint16_t code, const char* what) {
  LogPeerFault(Format("TXLan: a lobby reply of code %d with %s; the rest is dropped", int(code), what));
}

}  // namespace

// ---------------------------------------------------------------------------
// Entering and leaving

void TXLan::EnterPublicServer(const std::string& host, uint16_t port) {
  LeaveAndTerminate(0);
  port_ = port;
  // LeaveAndTerminate has normally dropped the old model by now, so this branch is taken only when
  // one outlived it. It is logged and replaced rather than reused.
  if (publicServer_) {
    LogPeerFault("TXLan.EnterPublicServer: the lobby model exists already");
    publicServer_.reset();
  }
  publicServer_ = std::make_unique<TXLanPublicServer>();
  // The handlers are bound before Open, so the first events of the new connection already find
  // them.
  BindSocketEvents();
  client_.Open(host, port_, platform::kIPv4Any);
}

// Leaves in a fixed order. The session ends and leShutdown goes out while the model and the
// connection still exist, so handlers can still look up clients. Only then is the model dropped
// and the sockets closed.
bool TXLan::LeavePublicServer() {
  if (!IsPublicServerMode()) return false;
  Terminate(0);
  OnLanEvent(leShutdown);
  publicServer_.reset();
  // Closing must not come back here as a lost connection.
  UnbindSocketEvents();
  CloseSockets();
  // An id of 0 stands for "not logged in". PublicServerRegister relies on it to choose between a
  // new registration and a profile update.
  ownId_ = 0;
  WipePassword();
  return false;
}

// The session ends first, with the caller's reason. LeavePublicServer terminates as well, but with
// reason 0, so calling it alone would lose that reason.
void TXLan::LeaveAndTerminate(int32_t reason) {
  Terminate(reason);
  if (IsPublicServerMode()) LeavePublicServer();
}

void TXLan::WipePassword() {
  // Overwritten before it is let go, so no freed block keeps it.
  std::fill(password_.begin(), password_.end(), '\0');
  // The fill above must run before clear, which sets the length to 0 and would leave it nothing to
  // overwrite.
  password_.clear();
  password_.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Requests

void TXLan::SendToLobby(TXPackage& package, int32_t sender, int32_t target) {
  // Without a lobby or a live connection the request is dropped silently, so callers may send
  // without checking first. The package stays the caller's, who has to release it in either case.
  if (!IsPublicServerMode()) return;
  platform::TTcpConnection* c = client_.Connection();
  if (!c || !c->Connected()) return;
  // Only a successful send is counted, and only by the length of its body.
  if (package.SendTo(sender, target, *c)) bytesSent_ += package.BodyLength();
}

// Keeps the e-mail and password before sending, so the overload without arguments can repeat the
// login later. The result comes back through LobbyLoginReply, and until then ownId_ is not
// changed.
void TXLan::PublicServerLogin(const std::string& email, const std::string& password) {
  if (!IsPublicServerMode()) return;
  profile_.EMail = email;
  password_ = password;
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbyLogin);
  p->WriteShortString(kLobbyProtocolVersion);
  p->WriteShortString(buildVersion_);
  p->WriteShortString(email);
  p->WriteShortString(password);
  // The sender is 0 because the lobby hands out the id only in its reply.
  SendToLobby(*p, 0, 0);
  // The pooled package must not keep the password.
  p->Clear(0);
  ReleasePackageWriter(std::move(p));
}

// The old password is wiped first, since a plain assignment might free its block without
// overwriting it.
void TXLan::SetLobbyPassword(const std::string& password) {
  WipePassword();
  password_ = password;
}

void TXLan::PublicServerLogin() {
  // The overload takes references and assigns to these same members, so it is given copies that
  // cannot change under it.
  const std::string email = profile_.EMail, password = password_;
  PublicServerLogin(email, password);
}

void TXLan::PublicServerRegister() {
  const TLobbyProfile profile = profile_;
  const std::string password = password_;
  PublicServerRegister(profile.EMail, password, profile.Nick, profile.Country, profile.Info);
}

// Serves both a new registration and a change of profile. With ownId_ 0 it sends kLobbyRegister
// with version, build and e-mail in front. With ownId_ 7, say, it sends kLobbyUpdateProfile from
// sender 7, starting at the password, and the email argument is not used.
void TXLan::PublicServerRegister(const std::string& email, const std::string& password, const std::string& nick,
                                 const std::string& country, const std::string& info) {
  if (!IsPublicServerMode()) return;
  const bool logged = ownId_ != 0;
  if (!logged) profile_.EMail = email;
  password_ = password;
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  if (logged) {
    p->Clear(kLobbyUpdateProfile);
  } else {
    p->Clear(kLobbyRegister);
    p->WriteShortString(kLobbyProtocolVersion);
    p->WriteShortString(buildVersion_);
    p->WriteShortString(email);
  }
  p->WriteShortString(password);
  p->WriteShortString(nick);
  p->WriteShortString(country);
  p->WriteShortString(info);
  SendToLobby(*p, logged ? ownId_ : 0, 0);
  p->Clear(0);
  ReleasePackageWriter(std::move(p));
}

// A kLobbyClientInfo reply fills in only a client the model already holds. For an unknown id,
// LobbyDispatch drops it without an event.
void TXLan::PublicServerUpdateClientInfo(int32_t id) {
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbyClientInfoRequest);
  p->WriteInteger(id);
  SendToLobby(*p, ownId_, 0);
  ReleasePackageWriter(std::move(p));
}

// The own message is shown at once through the event, before it is sent and even if the connection
// is down. LobbyDispatch raises no event for a message whose sender is ownId_, so an echo from the
// lobby does not show it twice.
void TXLan::PublicServerSendMessage(int32_t to, const std::string& text) {
  if (!IsPublicServerMode()) return;
  eventFromId_ = ownId_;
  eventToId_ = to;
  eventMessage_ = text;
  OnLanEvent(leShellMessage);
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbyMessageRequest);
  p->WriteShortString(text);
  SendToLobby(*p, ownId_, to);
  ReleasePackageWriter(std::move(p));
}

// Works as PublicServerSendMessage does, with the session's own event and code. The event fields
// are shared by both, so a handler must read them during the event.
void TXLan::PublicServerSendSessionMessage(int32_t to, const std::string& text) {
  if (!IsPublicServerMode()) return;
  eventFromId_ = ownId_;
  eventToId_ = to;
  eventMessage_ = text;
  OnLanEvent(leShellSessionMessage);
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbySessionMessageRequest);
  p->WriteShortString(text);
  SendToLobby(*p, ownId_, to);
  ReleasePackageWriter(std::move(p));
}

// Raises the event locally and then sends the id followed by the tree in binary form.
// LobbyDispatch reads the same layout: the id first, then all remaining bytes as the tree.
void TXLan::PublicServerSendSessionParser(int32_t id, const TKRTParserStruct& tree, int32_t to) {
  if (!IsPublicServerMode()) return;
  parserId_ = id;
  eventFromId_ = ownId_;
  eventToId_ = to;
  OnLanEvent(leSessionParser);
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbySessionParserRequest);
  p->WriteInteger(id);
  TMemoryStream stream;
  tree.WriteBinary(stream);
  p->WriteData(stream.Memory(), int32_t(stream.Size()));
  SendToLobby(*p, ownId_, to);
  ReleasePackageWriter(std::move(p));
  // The tree may be the received one: emptied after it was sent.
  receivedParser_->Clear();
}

void TXLan::PublicServerUpdateMySessionInfo() {
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbyOwnSessionRequest);
  SendToLobby(*p, ownId_, 0);
  ReleasePackageWriter(std::move(p));
}

// Can be asked before login, when ownId_ is still 0. The kLobbyUserExist reply ends in
// leShellValidEmail or leShellInvalidEmail.
void TXLan::PublicServerUserExist(const std::string& email) {
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbyUserExistRequest);
  p->WriteShortString(email);
  SendToLobby(*p, ownId_, 0);
  ReleasePackageWriter(std::move(p));
}

// Only the host may close the session; for anyone else nothing is sent.
void TXLan::PublicServerCloseSession() {
  if (!Hosting()) return;
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbyCloseSession);
  SendToLobby(*p, ownId_, 0);
  ReleasePackageWriter(std::move(p));
}

// The list arrives as kLobbyTopList, and LobbyTopList replaces the contents of receivedParser_
// with it.
void TXLan::PublicServerUpdateTopUsers(int32_t count) {
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbyTopRequest);
  p->WriteInteger(count);
  SendToLobby(*p, ownId_, 0);
  ReleasePackageWriter(std::move(p));
}

void TXLan::PublicServerForgotPassword(const std::string& email) {
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLobbyForgotPassword);
  p->WriteShortString(email);
  SendToLobby(*p, ownId_, 0);
  ReleasePackageWriter(std::move(p));
}

// ---------------------------------------------------------------------------
// Replies

void TXLan::LobbyDispatch(TXPackage& p) {
  // The model must exist when a reply is dispatched. An event handler may leave the lobby and
  // destroy it, so no case uses this reference after raising its event.
  TXLanPublicServer& model = *publicServer_;
  const uint16_t code = p.Code();
  const int32_t sender = p.SenderId();
  switch (code) {
    case kLobbyClientInfo: {
      int32_t id = 0;
      if (!p.TryReadInteger(id)) return BadReply(code, "no id");
      eventFromId_ = id;
      TXLanPublicServerClient* c = model.FindClient(id);
      if (!c) return;
      // The fields are read straight into the model. A record that breaks off keeps the values
      // read so far, but raises no event and leaves profile_ alone.
      if (!(p.TryReadByte(c->States) && p.TryReadShortString(c->Nick) && p.TryReadShortString(c->Country) &&
            p.TryReadInteger(c->Score) && p.TryReadInteger(c->GamesPlayed) && p.TryReadInteger(c->GamesWin) &&
            TryReadDateTime(p, c->LastGame) && p.TryReadShortString(c->Info)))
        return BadReply(code, "a short client record");
      // The own record is copied into profile_ too, which PublicServerRegister without arguments
      // sends back to the lobby.
      if (id == ownId_) {
        profile_.Nick = c->Nick;
        profile_.Country = c->Country;
        profile_.Score = c->Score;
        profile_.GamesPlayed = c->GamesPlayed;
        profile_.GamesWin = c->GamesWin;
        profile_.LastGame = c->LastGame;
        profile_.Info = c->Info;
      }
      OnLanEvent(leShellClientInfo);
      return;
    }
    case kLobbySessionMessage:
    case kLobbyMessage: {
      std::string text;
      if (!p.TryReadShortString(text)) return BadReply(code, "no text");
      eventFromId_ = sender;
      eventToId_ = p.TargetId();
      eventMessage_ = std::move(text);
      // The own messages were already announced when they were sent.
      if (sender != ownId_) OnLanEvent(code == kLobbyMessage ? leShellMessage : leShellSessionMessage);
      return;
    }
    case kLobbyRegisterReply:
    case kLobbyLoginReply:
      LobbyLoginReply(p, code == kLobbyRegisterReply);
      return;
    case kLobbySessionCreated: {
      eventFromId_ = sender;
      TXLanPublicServerSession* s = model.NewSession(model.FindOrAddClient(sender));
      if (!s) return BadReply(code, "no room for the session");
      // The session is in the model by now, so a short record is only logged and the event still
      // goes out. The kLobbySessionInfo case differs: there a short record ends the handling.
      if (!(p.TryReadByte(s->GetMaster()->States) && p.TryReadInteger(s->MaxPlayers) &&
            p.TryReadShortString(s->GameName) && p.TryReadShortString(s->MapName) && p.TryReadInteger(s->Money) &&
            p.TryReadBoolean(s->FogOfWar) && p.TryReadByte(s->BattleField)))
        BadReply(code, "a short session record");
      OnLanEvent(leShellSessionCreate);
      return;
    }
    case kLobbySessionJoined: {
      eventFromId_ = sender;
      TXLanPublicServerClient* c = model.FindClient(sender);
      if (!c) return;
      // The client leaves its former session before the new master is even read, so it cannot sit
      // in two sessions. If the master is missing, it stays in none.
      model.LeaveSession(c);
      int32_t master = 0;
      if (!p.TryReadInteger(master)) return BadReply(code, "no master");
      eventToId_ = master;
      TXLanPublicServerClient* m = model.FindClient(master);
      // The session is found through its master. If the master is unknown, has no session or is
      // the joining client itself, nobody is added, but the join event is still raised.
      if (m && m->Session && m != c) {
        if (m->Session->ClientCount() >= TXLanPublicServer::kMaxSessionMembers)
          return BadReply(code, "a session past its member cap");
        m->Session->AddClient(c);
      }
      // The result is ignored on purpose: the join counts even when the states byte is missing.
      p.TryReadByte(c->States);
      OnLanEvent(leShellSessionJoin);
      return;
    }
    case kLobbySessionLeft:
      LobbySessionLeft(p);
      return;
    case kLobbySessionLocked: {
      eventFromId_ = sender;
      TXLanPublicServerClient* c = model.FindClient(sender);
      if (!c || !c->Session) return;
      // Set before the member list is read, so the session stays locked even if the list is bad;
      // only the event is then left out.
      c->Session->Locked = true;
      if (!LobbyReadStates(p, false)) return BadReply(code, "a bad member list");
      OnLanEvent(leShellSessionLock);
      return;
    }
    case kLobbySessionInfo: {
      eventFromId_ = sender;
      TXLanPublicServerClient* c = model.FindOrAddClient(sender);
      // The sender is the session's master. A session it is already in is updated in place, and a
      // new one is made only when it has none.
      TXLanPublicServerSession* s = c ? (c->Session ? c->Session : model.NewSession(c)) : nullptr;
      if (!s) return BadReply(code, "no room for the session");
      int32_t k = 0;
      if (!(p.TryReadInteger(s->MaxPlayers) && p.TryReadShortString(s->GameName) && p.TryReadShortString(s->MapName) &&
            p.TryReadInteger(s->Money) && p.TryReadBoolean(s->FogOfWar) && p.TryReadByte(s->BattleField) &&
            p.TryReadInteger(k)))
        return BadReply(code, "a short session record");
      // An entry takes 5 bytes, 4 for the id and 1 for the states. With k = 3 the body must still
      // hold 15 bytes; with 14 left the list is refused before any member changes. This check is
      // why the reads in the loop need none.
      if (k < 0 || k > TXLanPublicServer::kMaxSessionMembers || int64_t(k) * 5 > LobbyBytesLeft(p))
        return BadReply(code, "a bad member count");
      for (int32_t i = 0; i < k; ++i) {
        int32_t id = 0;
        uint8_t states = 0;
        p.TryReadInteger(id);
        p.TryReadByte(states);
        // An id the model does not know is skipped, but its bytes have been read, so the next
        // entry stays aligned.
        if (TXLanPublicServerClient* m = model.FindClient(id)) {
          m->States = states;
          if (s->ClientCount() < TXLanPublicServer::kMaxSessionMembers) s->AddClient(m);
        }
      }
      OnLanEvent(leShellSessionInfo);
      return;
    }
    case kLobbyClientConnected:
    case kLobbyClientUpdated: {
      eventFromId_ = sender;
      TXLanPublicServerClient* c = model.FindOrAddClient(sender);
      if (!c) return BadReply(code, "no room for the client");
      // Logged but not fatal: the client was found or added already, so the event is raised with
      // the fields that could be read.
      if (!(p.TryReadShortString(c->Nick) && p.TryReadShortString(c->Country) && p.TryReadShortString(c->Info) &&
            p.TryReadByte(c->States)))
        BadReply(code, "a short client record");
      OnLanEvent(code == kLobbyClientConnected ? leShellClientConnected : leShellClientUpdateInfo);
      return;
    }
    case kLobbyClientDisconnected:
      eventFromId_ = sender;
      // The event comes before the removal, so a handler can still look the client up by
      // eventFromId_.
      OnLanEvent(leShellClientDisconnected);
      // The handler may have left the lobby.
      if (publicServer_) publicServer_->RemoveClient(publicServer_->FindClient(sender));
      return;
    case kLobbyUserExist: {
      std::string email;
      bool exists = false;
      // The e-mail is read only to reach the flag behind it and is not passed on to the handler.
      if (!(p.TryReadShortString(email) && p.TryReadBoolean(exists))) return BadReply(code, "a short body");
      OnLanEvent(exists ? leShellValidEmail : leShellInvalidEmail);
      return;
    }
    case kLobbyMemberTeam: {
      eventFromId_ = sender;
      uint8_t team = 0;
      if (!p.TryReadByte(team)) return BadReply(code, "no team");
      // The team belongs to the member record of the game session, not to the lobby's model.
      if (TXLanClientInfoBase* m = FindClientInfo(sender)) m->Team = team;
      return;
    }
    case kLobbySessionClosed: {
      eventFromId_ = sender;
      TXLanPublicServerClient* c = model.FindClient(sender);
      if (!c || !c->Session) return;
      c->Session->Closed = true;
      // The time is read only to move past it to the score list.
      double unused = 0;
      if (!TryReadDateTime(p, unused) || !LobbyReadStates(p, true)) return BadReply(code, "a bad score list");
      OnLanEvent(leShellSessionClose);
      return;
    }
    case kLobbyTopList:
      LobbyTopList(p);
      return;
    case kLobbyKickDone: {
      eventFromId_ = sender;
      if (sender != ownId_) return;
      int32_t id = 0;
      if (!p.TryReadInteger(id)) return BadReply(code, "no client id");
      eventToId_ = id;
      const TXLanPublicServerClient* c = model.FindClient(id);
      const TXLanPublicServerClient* own = model.FindClient(ownId_);
      // A confirmed kick drops the member only when the client sits in a session that the own
      // client masters.
      if (c && own && c->Session && c->Session->GetMaster() == own) DropLobbyMember(id);
      return;
    }
    case kLobbySessionParser: {
      eventFromId_ = sender;
      eventToId_ = p.TargetId();
      int32_t id = 0;
      if (!p.TryReadInteger(id)) return BadReply(code, "no parser id");
      parserId_ = id;
      TMemoryStream stream;
      // What follows the id is copied out and rewound, so ReadBinary sees a stream that holds the
      // tree alone.
      if (const int32_t left = LobbyBytesLeft(p); left > 0) stream.WriteBuffer(p.Body() + p.ReadPosition(), left);
      stream.SetPosition(0);
      try {
        // The limits on depth and nodes bound what a received tree can cost. If reading fails, the
        // tree is emptied so that no half-read one remains.
        receivedParser_->ReadBinary(stream, kMaxParserDepth, kMaxParserNodes);
      } catch (const std::exception&) {
        receivedParser_->Clear();
        return BadReply(code, "a tree that cannot be read");
      }
      if (sender != ownId_) OnLanEvent(leSessionParser);
      return;
    }
    default:
      return;
  }
}

// Handles the reply to both a login and a registration. The reply's sender id becomes the own id,
// and success needs both a nonzero id and status 0.
void TXLan::LobbyLoginReply(TXPackage& p, bool registration) {
  const uint16_t code = p.Code();
  ownId_ = p.SenderId();
  // Preset to a failure value, so a reply without a status byte counts as refused.
  uint8_t status = 0xFF;
  p.TryReadByte(status);
  if (ownId_ == 0 || status != 0) {
    int32_t event;
    // Some codes depend on the request: status 2 gives leShellAuthBannedFailed for a login but
    // leShellRegClientFailed for a registration. An id of 0 with status 0 also lands in the
    // default branch.
    switch (status) {
      case 4:
        event = leShellCoreVersionFailed;
        break;
      case 5:
        event = leShellDataVersionFailed;
        break;
      case 2:
        event = registration ? leShellRegClientFailed : leShellAuthBannedFailed;
        break;
      case 6:
        event = registration ? leShellRegDataFailed : leShellAuthClientFailed;
        break;
      default:
        event = registration ? leShellRegClientFailed : leShellAuthClientFailed;
        break;
    }
    OnLanEvent(event);
    return;
  }
  TLobbyProfile& own = profile_;
  std::string nick;
  // The lists in the reply are complete, so clients and sessions of an earlier login must go
  // before they are read.
  publicServer_->Clear();
  if (!(p.TryReadShortString(nick) && p.TryReadShortString(own.Country) && p.TryReadInteger(own.Score) &&
        p.TryReadInteger(own.GamesPlayed) && p.TryReadInteger(own.GamesWin) && TryReadDateTime(p, own.LastGame) &&
        p.TryReadShortString(own.Info))) {
    BadReply(code, "a short profile");
  } else {
    SetNick(nick);
    if (!publicServer_->ReadLoginLists(p)) BadReply(code, "bad client or session lists");
  }
  // Raised even when the body was short or the lists were bad: the status has already accepted the
  // login.
  OnLanEvent(leShellLogged);
}

void TXLan::LobbySessionLeft(TXPackage& p) {
  const uint16_t code = p.Code();
  const int32_t sender = p.SenderId();
  eventFromId_ = eventToId_ = sender;
  TXLanPublicServer& model = *publicServer_;
  TXLanPublicServerClient* c = model.FindClient(sender);
  if (!c) return;
  // Remembered now, because LeaveSession below detaches the client from it.
  TXLanPublicServerSession* former = c->Session;
  eventToId_ = former && former->GetMaster() ? former->GetMaster()->ID : 0;
  bool closed = false;
  // The list is read before the session is touched, so a bad one leaves the membership as it was.
  if (!p.TryReadBoolean(closed) || !LobbyReadStates(p, false)) return BadReply(code, "a bad member list");
  if (closed) {
    const TXLanPublicServerClient* own = model.FindClient(ownId_);
    // If the own client was in the closed session, its game session ends with it.
    if (former && own && own->Session == former) Terminate(0);
    // Terminate may have ended it already (the own client was its master).
    if (publicServer_ && former && publicServer_->IndexOfSession(former) >= 0) publicServer_->RemoveSession(former);
  } else {
    model.LeaveSession(c);
    // When the own client is the master, the one who left must also go from the local member list.
    // The test against 0 keeps a missing master from matching an own id that is not set.
    if (eventToId_ == ownId_ && ownId_ != 0) DropLobbyMember(sender);
  }
  OnLanEvent(leShellSessionLeave);
}

// Reads a count and then that many pairs of id and value: 8 bytes each with a 4-byte score, 5 with
// a states byte. Ten scores thus need 80 bytes left. The count is checked before the first entry,
// so a false result means that no client was changed.
bool TXLan::LobbyReadStates(TXPackage& p, bool scores) {
  int32_t k = 0;
  const int32_t entry = scores ? 8 : 5;
  if (!p.TryReadInteger(k) || k < 0 || k > TXLanPublicServer::kMaxSessionMembers ||
      int64_t(k) * entry > LobbyBytesLeft(p))
    return false;
  for (int32_t i = 0; i < k; ++i) {
    int32_t id = 0, score = 0;
    uint8_t states = 0;
    p.TryReadInteger(id);
    if (scores)
      p.TryReadInteger(score);
    else
      p.TryReadByte(states);
    if (TXLanPublicServerClient* c = publicServer_->FindClient(id)) {
      if (scores)
        c->Score = score;
      else
        c->States = states;
    }
  }
  return true;
}

// Rebuilds receivedParser_ from entries that each follow a byte of 1; another value or the end of
// the body closes the list. A short entry ends it early and the event still reports those before
// it, while a list past the cap raises no event.
void TXLan::LobbyTopList(TXPackage& p) {
  receivedParser_->Clear();
  int entries = 0;
  uint8_t more = 0;
  while (p.TryReadByte(more) && more == 1) {
    if (entries >= kMaxTopListEntries) return BadReply(p.Code(), "a top list past its cap");
    std::string nick, country;
    int32_t score = 0, games = 0, wins = 0;
    double last = 0;
    // The whole entry is read into locals before a child is made, so a short one leaves no
    // half-filled child in the tree.
    if (!(p.TryReadShortString(nick) && p.TryReadShortString(country) && p.TryReadInteger(score) &&
          p.TryReadInteger(games) && p.TryReadInteger(wins) && TryReadDateTime(p, last))) {
      BadReply(p.Code(), "a short entry");
      break;
    }
    TKRTParserStruct* child = receivedParser_->ForcePath("*");
    child->WriteString("nick", nick);
    child->WriteString("country", country);
    child->WriteInteger("score", score);
    child->WriteInteger("games", games);
    child->WriteInteger("wins", wins);
    child->WriteString("lasttime", LobbyTimeOfDay(last));
    ++entries;
  }
  OnLanEvent(leShellUpdateTopList);
}

// ---------------------------------------------------------------------------
// Helpers

void TXLan::DropLobbyMember(int32_t id) {
  TXLanClientInfoBase* member = FindClientInfo(id);
  // An unknown id is ignored, and the own record is never dropped this way.
  if (!member || member == ownInfo_.get()) return;
  // The record leaves members_ before OnDisconnecting, because TXLanManager's override then checks
  // whether those who remain are ready. RemoveMember comes last, as OnDisconnecting still needs
  // the record.
  members_.erase(std::find(members_.begin(), members_.end(), member));
  OnDisconnecting(member);
  RemoveMember(member);
}

}  // namespace engine
