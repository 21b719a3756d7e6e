// Sessions, lobbies and their events from scripts: the menu and lobby
// scripts open, join and end LAN sessions, drive the game start, read the
// members and the discovered servers, use the public lobby and exchange
// trees. Every routine acts on the project's LAN object (its record
// manager); only tree handles come in, checked as trees. Without a LAN
// object everything answers its default.
//
// What scripts hand over is checked before it reaches the network: a join
// takes a dotted IPv4 address (a lobby session's number in lobby mode), a
// lobby port lies in 1..65535, and a map the host names must be one members
// may follow (a relative name inside the game folder or a generation order
// with sizes the generator takes), since every member loads it. Passwords
// pass straight to the LAN object and are never logged or written.
//
// Sections: resolvers | session | server and own records | lobby |
// members and trees | rows | declarations
#include <cstdint>
#include <string>

#include "base/files/convert.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "net/lan/hostaddress.h"
#include "net/lan/lan.h"
#include "net/lan/lanmanager.h"
#include "net/lobby/publicserver.h"
#include "script/compiler/unitscope.h"
#include "script/scripthost.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/lan/lan.h"
#include "scriptapi/parser/parser.h"

namespace engine::scriptapi {

namespace lan_sessions {
namespace {

// ---------------------------------------------------------------------------
// Resolvers

TXLan* Lan() { return BoundLan(); }
// A second object beside TXLan: readiness, the start and the game state are asked of it, the rest
// of the session of the LAN object.
TXLanManager* LanManager() { return BoundLanManager(); }
// The lobby model; none outside lobby mode.
TXLanPublicServer* Lobby() {
  // Null has two sources, no LAN object and a LAN object without a lobby model; callers treat both
  // alike through OnLobby.
  TXLan* lan = Lan();
  return lan ? lan->PublicServer() : nullptr;
}
// stated is the answer given when there is no LAN object. It is 0 unless the caller names another,
// as the index lookups do with -1.
template <class R = void, class F>
R OnLan(F&& body, int32_t stated = 0) noexcept {
  return Act<R>(Lan(), std::forward<F>(body), stated);
}
// The same for the lobby model, so outside lobby mode the counts answer 0 and the index lookups
// -1.
template <class R = void, class F>
R OnLobby(F&& body, int32_t stated = 0) noexcept {
  return Act<R>(Lobby(), std::forward<F>(body), stated);
}
// For routines that answer a text: the string goes out through result, the first parameter, and
// not as a return value.
template <class F>
void LanText(TScriptString* result, F&& body) noexcept {
  ActText(result, Lan(), std::forward<F>(body));
}

// A map name members may follow: none yet (empty), a relative file name
// inside the game folder, or a generation order the generator takes.
bool MapAccepted(const std::string& map, const char* who) {
  // Accepted before any parsing, so that a host can open a session first and name the map later
  // with SrvSetMapFile.
  if (map.empty()) return true;
  std::string why;
  // The check runs on the parsed order, not on the raw text, and fills why when it refuses.
  // Callers must test the answer before they change anything.
  if (CheckLanMapOrder(ParseLanMapFile(map), why)) return true;
  // who is the script routine's name, so the log shows which call was refused.
  LogError(std::string(who) + ": refused, " + why);
  return false;
}

// ---------------------------------------------------------------------------
// Session

bool IsLanGame() {
  // Mode 0 means no LAN game. MyInfoSpec, ClientsCount and SendSessionParser rest on the same
  // test, so a change of its meaning touches them too.
  return OnLan<bool>([](TXLan& lan) { return lan.LanMode() != 0; });
}
bool IsLanReady() {
  // Compares with exactly 3: a state of 2 or 4 answers False. A script that needs to tell the
  // other states apart reads GameState instead.
  return Act<bool>(LanManager(), [](TXLanManager& m) { return m.GameState() == 3; });
}
void DoReady() {
  Act<void>(LanManager(), [](TXLanManager& m) { m.DoReady(); });
}
void DoStart() {
  Act<void>(LanManager(), [](TXLanManager& m) { m.DoStart(); });
}
int32_t LanMode() {
  return OnLan<int32_t>([](TXLan& lan) { return int32_t(lan.LanMode()); });
}
int32_t GameState() {
  return Act<int32_t>(LanManager(), [](TXLanManager& m) { return int32_t(m.GameState()); });
}
void KillClient(int32_t id) {
  OnLan([&](TXLan& lan) { lan.KillClient(id); });
}
void RefreshServersList() {
  OnLan([](TXLan& lan) { lan.RefreshServersList(); });
}
void CreateGame(TScriptStringRef password, TScriptStringRef name, TScriptStringRef map, int32_t maxPlayers) {
  OnLan([&](TXLan& lan) {
    // Tested before the server info is touched: a refused map leaves the name, the player limit
    // and the map file as they were, and no session is created.
    if (!MapAccepted(map.str(), "LanCreateGame")) return;
    // Set first, so that the announce (and the lobby's request) carry them.
    TXLanServerInfoBase& info = lan.ServerInfo();
    info.MaxPlayers = maxPlayers;
    info.MapFile = map.str();
    info.Name = name.str();
    // The password is not stored in the server info filled above; it goes to the LAN object as an
    // argument of this call.
    lan.CreateGame(password.str());
  });
}
// A dotted IPv4 address names the host (a lobby session's number in lobby
// mode); anything else raises leError and connects nowhere.
void JoinGame(TScriptStringRef password, TScriptStringRef host, int32_t spectator) {
  OnLan([&](TXLan& lan) {
    // Starts as refused; each mode has to prove the host text in its own form.
    bool accepted = false;
    if (lan.IsPublicServerMode()) {
      int64_t number = 0;
      // The number serves as a test and is then dropped, since JoinGame below gets the text
      // itself. The limits are those of a 32-bit id: 3000000000 is above 2147483647 and is
      // refused.
      accepted = ParseInteger(host.str(), INT32_MIN, INT32_MAX, number);
    } else {
      const platform::TIPv4Address address = platform::StringToIPv4(host.view());
      accepted = address != platform::kIPv4None && address != platform::kIPv4Any;
    }
    if (!accepted) {
      LogError("LanJoinGame: \"" + host.str() + "\" is no dotted IPv4 address");
      // The routine has no result, so this event is how the script learns of the refusal. The
      // return after it keeps JoinGame from running.
      lan.RaiseLanEvent(leError);
      return;
    }
    lan.JoinGame(password.str(), host.str(), ArgBool(spectator));
  });
}
void LockServer() {
  OnLan([](TXLan& lan) { lan.LockServer(); });
}
void TerminateGame() {
  OnLan([](TXLan& lan) { lan.Terminate(0); });
}
void Shutdown() {
  // Goes through LeaveAndTerminate, where TerminateGame calls Terminate; the two script routines
  // are not interchangeable.
  OnLan([](TXLan& lan) { lan.LeaveAndTerminate(0); });
}
int32_t SendThreadCount() {
  // 0 is also the answer without a LAN object, so it does not prove that the thread has nothing
  // left.
  return OnLan<int32_t>([](TXLan& lan) { return int32_t(lan.SendThread().Count()); });
}
// 0 or less would make the thread divide by zero or spin: such values are
// refused and the last positive divisor stays.
void SetSendThreadDivisor(int32_t divisor) {
  OnLan([&](TXLan& lan) { lan.SendThread().SetDivisor(divisor); });
}

// ---------------------------------------------------------------------------
// Server and own records

void SetNick(TScriptStringRef nick) {
  OnLan([&](TXLan& lan) { lan.SetNick(nick.str()); });
}
// The profile setters run through OnLan and not through Request, so a script can fill in the
// e-mail, country, password and info before it enters a lobby.
void SetEMail(TScriptStringRef email) {
  OnLan([&](TXLan& lan) { lan.SetLobbyEMail(email.str()); });
}
void SetCountry(TScriptStringRef country) {
  OnLan([&](TXLan& lan) { lan.SetLobbyCountry(country.str()); });
}
void SetPassword(TScriptStringRef password) {
  OnLan([&](TXLan& lan) { lan.SetLobbyPassword(password.str()); });
}
void SetProfInfo(TScriptStringRef info) {
  OnLan([&](TXLan& lan) { lan.SetLobbyInfo(info.str()); });
}
void SrvSetMapFile(TScriptStringRef map) {
  OnLan([&](TXLan& lan) {
    // The same test as in CreateGame. A refused name leaves the session's former map in place.
    if (MapAccepted(map.str(), "LanSrvSetMapFile")) lan.SetMapFile(map.str());
  });
}
void SrvSetMoney(int32_t money) {
  OnLan([&](TXLan& lan) { lan.SetMoney(money); });
}
void SrvSetFogOfWar(int32_t mode) {
  OnLan([&](TXLan& lan) { lan.SetFogOfWar(ArgBool(mode)); });
}
void SrvSetBattleField(int32_t mode) {
  // The script's integer is cut to its low eight bits: 256 becomes 0, 257 becomes 1 and -1 becomes
  // 255.
  OnLan([&](TXLan& lan) { lan.SetBattleField(uint8_t(mode & 0xFF)); });
}
void SrvSetClientScore(int32_t id, int32_t score) {
  OnLan([&](TXLan& lan) { lan.SetClientScore(id, score); });
}
void ClSetMyTeam(int32_t team) {
  // Cut to a byte like the battlefield mode, so 259 arrives as team 3 and -1 as 255.
  OnLan([&](TXLan& lan) { lan.SetOwnTeam(uint8_t(team & 0xFF)); });
}
void ClSetMyScore(int32_t score) {
  OnLan([&](TXLan& lan) { lan.SetOwnScore(score); });
}
void MyInfoHost(TScriptString* result) {
  // Uses Text and not LanText because the host name does not come from the LAN object: it is
  // answered without one too, as is the address in MyInfoIP.
  Text(result, [] { return LocalHostName(); });
}
int32_t MyInfoIP() { return LocalHostIP(); }
int32_t MyInfoID() {
  return OnLan<int32_t>([](TXLan& lan) { return lan.OwnId(); });
}
bool MyInfoSpec() {
  // The mode is tested first, so the own record is not read outside a LAN game and the answer is
  // False there.
  return OnLan<bool>([](TXLan& lan) { return lan.LanMode() != 0 && lan.OwnInfo().Spec; });
}
void MyInfoName(TScriptString* result) {
  // The nick of the lobby profile, not a member's name: MyInfoPlayer reads PlayerName from the own
  // member record, and the two can differ.
  LanText(result, [](TXLan& lan) { return lan.LobbyProfile().Nick; });
}
void MyInfoPlayer(TScriptString* result) {
  LanText(result, [](TXLan& lan) { return lan.OwnInfo().PlayerName; });
}
void IpToString(TScriptString* result, int32_t id) {
  // A plain conversion that needs no LAN object; IpToInt is its counterpart for the way back.
  Text(result, [&] { return LanIdToText(id); });
}
int32_t IpToInt(TScriptStringRef text) { return TextToLanId(text.view()); }

// ---------------------------------------------------------------------------
// Lobby

void Enter(TScriptStringRef host, int32_t port) {
  // The range is tested on the full integer, before the cast to 16 bits below: 65537 would
  // otherwise wrap to port 1. The test also comes before the LAN object is looked up, so a bad
  // port is logged even without one.
  if (port < 1 || port > 65535) {
    LogError("LanPublicServerEnter: the port " + std::to_string(port) + " is outside 1..65535");
    return;
  }
  OnLan([&](TXLan& lan) { lan.EnterPublicServer(host.str(), uint16_t(port)); });
}
void Leave() {
  OnLan([](TXLan& lan) { lan.LeavePublicServer(); });
}
// The requests go out only in lobby mode.
template <class F>
void Request(F&& body) {
  // The one gate for the lobby requests: without a LAN object or outside lobby mode the body is
  // dropped silently, with no log line and no event. A new request should go through here and not
  // through OnLan.
  OnLan([&](TXLan& lan) {
    if (lan.IsPublicServerMode()) body(lan);
  });
}
void CloseSession() {
  Request([](TXLan& lan) {
    // A second condition besides lobby mode: a member that does not host the session sends
    // nothing.
    if (lan.Hosting()) lan.PublicServerCloseSession();
  });
}
void UserExist(TScriptStringRef email) {
  Request([&](TXLan& lan) { lan.PublicServerUserExist(email.str()); });
}
void ForgotPassword(TScriptStringRef email) {
  Request([&](TXLan& lan) { lan.PublicServerForgotPassword(email.str()); });
}
bool IsPublicServerMode() {
  return OnLan<bool>([](TXLan& lan) { return lan.IsPublicServerMode(); });
}
void Login() {
  Request([](TXLan& lan) { lan.PublicServerLogin(); });
}
void Register() {
  Request([](TXLan& lan) { lan.PublicServerRegister(); });
}
void SendMessage(int32_t to, TScriptStringRef text) {
  Request([&](TXLan& lan) { lan.PublicServerSendMessage(to, text.str()); });
}
void SendSessionMessage(int32_t to, TScriptStringRef text) {
  Request([&](TXLan& lan) { lan.PublicServerSendSessionMessage(to, text.str()); });
}
// The script gives the receiver first, then the id, then the tree, while the LAN call takes id,
// tree, receiver. Two of them are plain integers, so the compiler would not notice a swap.
void SendSessionParser(int32_t to, int32_t id, int32_t handle) {
  TKRTParserStruct* tree = ByParserHandle(handle);
  if (!tree) return;
  Request([&](TXLan& lan) {
    // Lobby mode alone is not enough: the tree goes to session members, so a LAN game must be
    // running as well.
    if (lan.LanMode() != 0) lan.PublicServerSendSessionParser(id, *tree, to);
  });
}
void UpdateClientInfo(int32_t id) {
  Request([&](TXLan& lan) { lan.PublicServerUpdateClientInfo(id); });
}
void UpdateMySessionInfo() {
  Request([](TXLan& lan) { lan.PublicServerUpdateMySessionInfo(); });
}
void UpdateTopUsers(int32_t count) {
  Request([&](TXLan& lan) { lan.PublicServerUpdateTopUsers(count); });
}
int32_t RegIDFrom() {
  // The event getters read what the LAN object holds at the time of the call. Sender, receiver and
  // text are three separate calls, so a script should fetch them together while it handles the
  // event.
  return OnLan<int32_t>([](TXLan& lan) { return lan.EventFromId(); });
}
int32_t RegIDTo() {
  return OnLan<int32_t>([](TXLan& lan) { return lan.EventToId(); });
}
void RegMessage(TScriptString* result) {
  LanText(result, [](TXLan& lan) { return lan.EventMessage(); });
}
int32_t ProfScore() {
  // The profile getters ask the LAN object and not the lobby model, so they also answer outside
  // lobby mode, with whatever the profile holds.
  return OnLan<int32_t>([](TXLan& lan) { return lan.LobbyProfile().Score; });
}
void ProfCountry(TScriptString* result) {
  LanText(result, [](TXLan& lan) { return lan.LobbyProfile().Country; });
}
int32_t ProfGamesPlayed() {
  return OnLan<int32_t>([](TXLan& lan) { return lan.LobbyProfile().GamesPlayed; });
}
int32_t ProfGamesWin() {
  return OnLan<int32_t>([](TXLan& lan) { return lan.LobbyProfile().GamesWin; });
}
void ProfLastGameTime(TScriptString* result) {
  // The profile keeps the time in its own form; it is turned into text on each call.
  LanText(result, [](TXLan& lan) { return LobbyTimeOfDay(lan.LobbyProfile().LastGame); });
}
void ProfInfo(TScriptString* result) {
  LanText(result, [](TXLan& lan) { return lan.LobbyProfile().Info; });
}
int32_t LobbyClientsCount() {
  // 0 can mean an empty lobby or no lobby at all; IsPublicServerMode tells the two apart.
  return OnLobby<int32_t>([](TXLanPublicServer& s) { return s.ClientCount(); });
}
int32_t LobbySessionsCount() {
  return OnLobby<int32_t>([](TXLanPublicServer& s) { return s.SessionCount(); });
}
int32_t LobbyClientIndexByID(int32_t id) {
  // The stated answer is -1 because 0 is a valid index: with the usual default, a script outside
  // lobby mode would take the first client for a match.
  return OnLobby<int32_t>([&](TXLanPublicServer& s) { return s.IndexOfClient(id); }, -1);
}
int32_t LobbyClientIndexByNick(TScriptStringRef nick) {
  return OnLobby<int32_t>([&](TXLanPublicServer& s) { return s.IndexOfNick(nick.view()); }, -1);
}
int32_t LobbySessionIndexByClientID(int32_t id) {
  // Takes a client's id but answers a place in the session list, so the result belongs with
  // SessionToParserByIndex and not with ClientToParserByIndex.
  return OnLobby<int32_t>([&](TXLanPublicServer& s) { return s.SessionIndexOfClient(id); }, -1);
}

// ---------------------------------------------------------------------------
// Members and trees

// Empties tree, then one "*" child per item in list order.
template <class Item>
void WriteList(TKRTParserStruct& tree, int count, Item&& item) {
  // Clearing first removes the children of an earlier call; with a count of 0 the tree simply ends
  // up empty.
  tree.Clear();
  // The children share the name "*", so a script tells them apart by position: three items give
  // three children, in the order 0, 1, 2.
  for (int i = 0; i < count; ++i) item(i, *tree.ForcePath("*"));
}

void ServersListToParser(int32_t handle) {
  TKRTParserStruct* tree = ByParserHandle(handle);
  // The handle is settled before the LAN object is looked up; one that names no tree ends the call
  // with nothing changed.
  if (!tree) return;
  // The clearing happens inside this body. Without a LAN object the tree therefore keeps its old
  // content and does not become an empty list.
  OnLan([&](TXLan& lan) {
    WriteList(*tree, lan.ServerCount(), [&](int i, TKRTParserStruct& node) { lan.Server(i)->WriteToParser(node); });
  });
}
void LobbyClientsToParser(int32_t handle) {
  TKRTParserStruct* tree = ByParserHandle(handle);
  if (!tree) return;
  // As with the servers list, the tree is left untouched outside lobby mode, so a script that
  // reuses a tree may still find the former clients in it.
  OnLobby([&](TXLanPublicServer& s) {
    WriteList(*tree, s.ClientCount(), [&](int i, TKRTParserStruct& node) { s.GetClient(i)->WriteToParser(node); });
  });
}
void LobbySessionsToParser(int32_t handle) {
  TKRTParserStruct* tree = ByParserHandle(handle);
  if (!tree) return;
  OnLobby([&](TXLanPublicServer& s) {
    // GetSession is called for indices from 0 up to the count read just before, in the same body.
    WriteList(*tree, s.SessionCount(), [&](int i, TKRTParserStruct& node) { s.GetSession(i)->WriteToParser(node); });
  });
}
// The lobby's item at index writes itself into the emptied tree.
template <class Find>
bool LobbyItemToParser(int32_t handle, Find&& find) {
  TKRTParserStruct* tree = ByParserHandle(handle);
  if (!tree) return false;
  return OnLobby<bool>([&](TXLanPublicServer& s) {
    // The item is looked up before the tree is cleared, so a miss answers False and leaves the
    // script's tree as it was.
    auto* item = find(s);
    if (!item) return false;
    tree->Clear();
    item->WriteToParser(*tree);
    return true;
  });
}
bool ClientToParserByIndex(int32_t index, int32_t handle) {
  return LobbyItemToParser(handle, [&](TXLanPublicServer& s) { return s.GetClient(index); });
}
bool ClientToParserByID(int32_t id, int32_t handle) {
  // Two steps, id to index and index to record. The index is not tested in between; a null record
  // is what makes LobbyItemToParser answer False.
  return LobbyItemToParser(handle, [&](TXLanPublicServer& s) { return s.GetClient(s.IndexOfClient(id)); });
}
bool SessionToParserByIndex(int32_t index, int32_t handle) {
  return LobbyItemToParser(handle, [&](TXLanPublicServer& s) { return s.GetSession(index); });
}
bool SessionToParserByClientID(int32_t id, int32_t handle) {
  // The client's id leads to the index of the session it belongs to, and that index to the
  // session's record.
  return LobbyItemToParser(handle, [&](TXLanPublicServer& s) { return s.GetSession(s.SessionIndexOfClient(id)); });
}
bool ServerInfoToParser(int32_t id, int32_t handle) {
  TKRTParserStruct* tree = ByParserHandle(handle);
  if (!tree) return false;
  return OnLan<bool>([&](TXLan& lan) {
    // Cleared before the lookup, unlike in LobbyItemToParser: an unknown id answers False and
    // leaves the tree empty.
    tree->Clear();
    // The own server's id is compared first and answered from the own record; other ids are
    // searched for with FindServerInfo.
    const TXLanServerInfoBase* info = id == lan.ServerInfo().ID ? &lan.ServerInfo() : lan.FindServerInfo(id);
    if (!info) return false;
    info->WriteToParser(*tree);
    return true;
  });
}

int32_t ClientsCount() {
  // Outside a LAN game the answer is 0, whatever the member list holds.
  return OnLan<int32_t>([](TXLan& lan) { return lan.LanMode() == 0 ? 0 : lan.MemberCount(); });
}
TXLanClientInfoBase* MemberAt(int32_t index) {
  // Null without a LAN object or when Member gives none. The by-index routines pass the result to
  // Act or ActText, so they hold no check of their own.
  TXLan* lan = Lan();
  return lan ? lan->Member(index) : nullptr;
}
int32_t ClientIDByIndex(int32_t index) {
  return Act<int32_t>(MemberAt(index), [](TXLanClientInfoBase& m) { return m.ID; });
}
void ClientNameByIndex(TScriptString* result, int32_t index) {
  // Two rows share this function, LanGetClientHostByIndex and LanGetClientNameByIndex; a change
  // here alters both answers.
  ActText(result, MemberAt(index), [](TXLanClientInfoBase& m) { return m.Name; });
}
bool ClientSpecByIndex(int32_t index) {
  return Act<bool>(MemberAt(index), [](TXLanClientInfoBase& m) { return m.Spec; });
}
int32_t ClientIndexByID(int32_t id) {
  return OnLan<int32_t>(
      [&](TXLan& lan) {
        // Searches from the end, so with equal ids the highest index wins: for the ids 7, 5, 7 a
        // search for 7 answers 2.
        for (int i = lan.MemberCount() - 1; i >= 0; --i)
          if (lan.Member(i)->ID == id) return i;
        // No match and no LAN object both answer -1, because 0 would name the first member.
        return -1;
      },
      -1);
}
void ClientPlayerNameByIndex(TScriptString* result, int32_t index) {
  ActText(result, MemberAt(index), [](TXLanClientInfoBase& m) { return m.PlayerName; });
}
void SetClientPlayerNameByIndex(int32_t index, TScriptStringRef name) {
  // Writes the name into this machine's member record; the routine itself sends nothing to the
  // others.
  Act<void>(MemberAt(index), [&](TXLanClientInfoBase& m) { m.PlayerName = name.str(); });
}
void SendParser(int32_t id, int32_t handle) {
  TKRTParserStruct* tree = ByParserHandle(handle);
  if (!tree) return;
  // The tree is handed over by pointer and was resolved above, so a bad handle never reaches the
  // LAN object.
  OnLan([&](TXLan& lan) { lan.SendParser(id, tree); });
}
int32_t SelectParser() {
  // Makes the LAN object's own received tree the active one, without a copy: what the script
  // changes through it changes the received tree. Without a LAN object nothing is selected and the
  // answer is 0.
  return OnLan<int32_t>([](TXLan& lan) { return SetActiveParser(&lan.ReceivedParser()); });
}
int32_t ParserID() {
  return OnLan<int32_t>([](TXLan& lan) { return lan.ParserId(); });
}

// ---------------------------------------------------------------------------
// Rows

constexpr auto Tree = THandleKind::ParserNode;

// The order of the rows fixes their places, 1 to 82. The number in HandleArg is the position of
// the tree handle counted from 0, so 2 in SendSessionParser marks its third argument; it has to
// move along when a signature changes.
const auto kRows = Places<lan_order::Sessions + 1>({
    Row<&IsLanGame>(" function IsLanGame(): Boolean"),
    Row<&IsLanReady>(" function IsLanReady(): Boolean"),
    Row<&DoReady>("procedure LanDoReady()"),
    Row<&DoStart>("procedure LanDoStart"),
    Row<&LanMode>(" function GetLanMode(): Integer"),
    Row<&GameState>(" function GetLanGameState(): Integer"),
    Row<&KillClient>("procedure LanKillClient(aIP: Integer)"),
    Row<&SetNick>("procedure LanSetMyNick(const aNick: String)"),
    Row<&SetEMail>("procedure LanSetMyEmail(const aEmail: String)"),
    Row<&SetCountry>("procedure LanSetMyCountry(const aCountry: String)"),
    Row<&SetPassword>("procedure LanSetMyPassword(const aPassword: String)"),
    Row<&SetProfInfo>("procedure LanSetMyProfInfo(const aInfo: String)"),
    Row<&RefreshServersList>("procedure LanRefreshServersList"),
    Row<&ServersListToParser>("procedure LanGetServersListToParser(aParserHandle: Integer)", HandleArg(Tree)),
    Row<&SrvSetMapFile>("procedure LanSrvSetMapFile(const aMap: String)"),
    Row<&SrvSetMoney>("procedure LanSrvSetMoney(const aMoney: Integer)"),
    Row<&SrvSetFogOfWar>("procedure LanSrvSetFogOfWarMode(const aMode: Boolean)"),
    Row<&SrvSetBattleField>("procedure LanSrvSetBattleFieldMode(const aMode: Byte)"),
    Row<&SrvSetClientScore>("procedure LanSrvSetClientScore(aClientId: Integer; aScore: Integer)"),
    Row<&ClSetMyTeam>("procedure LanClSetMyTeam(const aTeam: Integer)"),
    Row<&ClSetMyScore>("procedure LanClSetMyScore(const aScore: Integer)"),
    Row<&CreateGame>("procedure LanCreateGame(const aGamePsw: String; const aGameName: String; const aMap: String; "
                     "const aMaxPlayers: Integer)"),
    Row<&JoinGame>("procedure LanJoinGame(const aGamePsw: String; const aHost: String; bSpec: Boolean)"),
    Row<&Enter>("procedure LanPublicServerEnter(const aHost: String; aPort: Integer)"),
    Row<&Leave>("procedure LanPublicServerLeave"),
    Row<&CloseSession>("procedure LanPublicServerCloseSession"),
    Row<&UserExist>("procedure LanPublicServerUserExist(const sEMail: String)"),
    Row<&ForgotPassword>("procedure LanPublicServerForgotPassword(const sEMail: String)"),
    Row<&IsPublicServerMode>(" function IsLanPublicServerMode:Boolean"),
    Row<&Login>("procedure LanPublicServerLogin"),
    Row<&Register>("procedure LanPublicServerRegister"),
    Row<&LobbyClientsToParser>("procedure LanPublicServerClientsToParser(iParser: Integer)", HandleArg(Tree)),
    Row<&LobbySessionsToParser>("procedure LanPublicServerSessionsToParser(iParser: Integer)", HandleArg(Tree)),
    Row<&SendMessage>("procedure LanPublicServerSendMessage(idPrivate: Integer; const sMsg: String)"),
    Row<&SendSessionMessage>("procedure LanPublicServerSendSessionMessage(idPrivate: Integer; const sMsg: String)"),
    Row<&SendSessionParser>("procedure LanPublicServerSendSessionParser(idPrivate, idParser, parserHandle: Integer)",
                            HandleArg(Tree, 2)),
    Row<&UpdateClientInfo>("procedure LanPublicServerUpdateClientInfo(idClient: Integer)"),
    Row<&UpdateMySessionInfo>("procedure LanPublicServerUpdateMySessionInfo"),
    Row<&UpdateTopUsers>("procedure LanPublicServerUpdateTopUsers(aCount: Integer)"),
    Row<&RegIDFrom>(" function LanPublicServerGetRegIDFrom: Integer"),
    Row<&RegIDTo>(" function LanPublicServerGetRegIDTo: Integer"),
    Row<&RegMessage>(" function LanPublicServerGetRegMessage: String"),
    Row<&ClientToParserByIndex>(
        " function LanPublicServerGetClientInfoToParserByIndex(aClientIndex: Integer; aPHandle: Integer): Boolean",
        HandleArg(Tree, 1)),
    Row<&ClientToParserByID>(
        " function LanPublicServerGetClientInfoToParserByClientID(aClientID: Integer; aPHandle: Integer): Boolean",
        HandleArg(Tree, 1)),
    Row<&SessionToParserByIndex>(
        " function LanPublicServerGetSessionInfoToParserByIndex(aSessionIndex: Integer; aPHandle: Integer): Boolean",
        HandleArg(Tree, 1)),
    Row<&SessionToParserByClientID>(
        " function LanPublicServerGetSessionInfoToParserByClientID(aClientID: Integer; aPHandle: Integer): Boolean",
        HandleArg(Tree, 1)),
    Row<&ProfScore>(" function LanPublicServerProfScore: Integer"),
    Row<&ProfCountry>(" function LanPublicServerProfCountry: String"),
    Row<&ProfGamesPlayed>(" function LanPublicServerProfGamesPlayed: Integer"),
    Row<&ProfGamesWin>(" function LanPublicServerProfGamesWin: Integer"),
    Row<&ProfLastGameTime>(" function LanPublicServerProfLastGameTime: String"),
    Row<&ProfInfo>(" function LanPublicServerProfInfo: String"),
    Row<&LobbyClientsCount>(" function LanPublicServerGetClientsCount: Integer"),
    Row<&LobbySessionsCount>(" function LanPublicServerGetSessionsCount: Integer"),
    Row<&LobbyClientIndexByID>(" function LanPublicServerGetClientIndexByClientID(aClientID: Integer): Integer"),
    Row<&LobbyClientIndexByNick>(" function LanPublicServerGetClientIndexByClientNick(const aNick: String): Integer"),
    Row<&LobbySessionIndexByClientID>(
        " function LanPublicServerGetSessionIndexByClientID(aClientID: Integer): Integer"),
    Row<&LockServer>("procedure LanLockServer"),
    Row<&TerminateGame>("procedure LanTerminateGame"),
    Row<&Shutdown>("procedure LanShutdown"),
    Row<&MyInfoHost>(" function LanMyInfoHost: String"),
    Row<&MyInfoIP>(" function LanMyInfoIP: Integer"),
    Row<&MyInfoID>(" function LanMyInfoID: Integer"),
    Row<&MyInfoSpec>(" function LanMyInfoSpec: Boolean"),
    Row<&MyInfoName>(" function LanMyInfoName: String"),
    Row<&MyInfoPlayer>(" function LanMyInfoPlayer: String"),
    Row<&ServerInfoToParser>(" function LanGetServerInfoToParser(aIP: Integer; aParserHandle: Integer): Boolean",
                             HandleArg(Tree, 1)),
    Row<&IpToString>(" function LanIpToString(aIP: Integer): String"),
    Row<&IpToInt>(" function LanIpToInt(const aIP: String): Integer"),
    Row<&ClientsCount>(" function LanGetClientsCount:Integer"),
    Row<&ClientIDByIndex>(" function LanGetClientIDByIndex(aIndex: Integer):Integer"),
    Row<&ClientNameByIndex>(" function LanGetClientHostByIndex(aIndex: Integer):String"),
    Row<&ClientNameByIndex>(" function LanGetClientNameByIndex(aIndex: Integer):String"),
    Row<&ClientSpecByIndex>(" function LanGetClientSpecByIndex(aIndex: Integer):Boolean"),
    Row<&ClientIndexByID>(" function LanGetClientIndexByID(aID: Integer):Integer"),
    Row<&ClientPlayerNameByIndex>(" function LanGetClientPlayerNameByIndex(aIndex: Integer):String"),
    Row<&SetClientPlayerNameByIndex>("procedure LanSetClientPlayerNameByIndex(aIndex: Integer; const aName: String)"),
    Row<&SendParser>("procedure LanSendParser(const aId: Integer; const aParserHandle: Integer)", HandleArg(Tree, 1)),
    Row<&SelectParser>(" function LanSelectParser: Integer"),
    Row<&ParserID>(" function LanGetParserID: Integer"),
    Row<&SendThreadCount>(" function LanGetSendDataThreadCount : Integer"),
    Row<&SetSendThreadDivisor>("procedure LanSetSendDataThreadDeltaPriority(const DeltaPriority : Integer)"),
});
// 82 is also the base of the recording topic: with one row more, the last place here would fall on
// the first one there. A new row needs a new base in lan_order as well.
static_assert(std::size(kRows) == 82, "the sessions topic has 82 members");

}  // namespace
}  // namespace lan_sessions

TApiTable LanSessionRows() { return lan_sessions::kRows; }

// ---------------------------------------------------------------------------
// Declarations

const std::vector<TLanEventConstant>& LanEventConstants() {
  // In the order they are declared (29 comes before 27, 31 before 30).
  static const std::vector<TLanEventConstant> constants = {
      {"leNone", leNone},
      {"leReady", leReady},
      {"leTerminated", leTerminated},
      {"leDisconnect", leDisconnect},
      {"leConnect", leConnect},
      {"leError", leError},
      {"leParser", leParser},
      {"leClientInfo", leClientInfo},
      {"leServerInfo", leServerInfo},
      {"leLocalSrvList", leLocalSrvList},
      {"leShutdown", leShutdown},
      {"leShellGetAuth", leShellGetAuth},
      {"leShellValidEmail", leShellValidEmail},
      {"leShellInvalidEmail", leShellInvalidEmail},
      {"leShellLogged", leShellLogged},
      {"leShellCoreVersionFailed", leShellCoreVersionFailed},
      {"leShellDataVersionFailed", leShellDataVersionFailed},
      {"leShellAuthClientFailed", leShellAuthClientFailed},
      {"leShellAuthBannedFailed", leShellAuthBannedFailed},
      {"leShellRegClientFailed", leShellRegClientFailed},
      {"leShellRegDataFailed", leShellRegDataFailed},
      {"leShellMessage", leShellMessage},
      {"leShellSessionMessage", leShellSessionMessage},
      {"leShellSessionCreate", leShellSessionCreate},
      {"leShellSessionJoin", leShellSessionJoin},
      {"leShellSessionLeave", leShellSessionLeave},
      {"leShellSessionLock", leShellSessionLock},
      {"leShellSessionClose", leShellSessionClose},
      {"leShellSessionKick", leShellSessionKick},
      {"leShellSessionInfo", leShellSessionInfo},
      {"leShellClientInfo", leShellClientInfo},
      {"leShellClientConnected", leShellClientConnected},
      {"leShellClientDisconnected", leShellClientDisconnected},
      {"leShellClientUpdateInfo", leShellClientUpdateInfo},
      {"leShellUpdateTopList", leShellUpdateTopList},
      {"leSessionParser", leSessionParser},
  };
  // The table is a static local, built on the first call, so the reference stays valid for callers
  // that keep it.
  return constants;
}

void DeclareLanValues(TXDMScript& host) {
  // The variable is tied to the address of the LanEvent register and not to a value, so that
  // register has to outlive the host.
  host.CreateHostVariable("gLanEvent", BuiltinInteger(), &ScriptRegisters().LanEvent);
  // Constants are declared as text of the form name=value, so an entry with the value 29 ends in
  // "=29". The loop keeps the table's order, which is not the order of the values.
  for (const TLanEventConstant& c : LanEventConstants())
    host.CreateConstantFromText(std::string(c.Name) + "=" + std::to_string(c.Value));
}

}  // namespace engine::scriptapi
