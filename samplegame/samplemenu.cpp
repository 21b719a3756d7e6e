/*
 * Gives a script host eight native routines through which the menu script hosts, finds, lists and
 * joins LAN games and opens the editor. The LAN routines look up the current project afresh on
 * each call, so no project pointer is kept between calls. Hosting, joining and searching fill a
 * SampleLanRequest for StartSampleLan, while the list routines read the servers the LAN object
 * holds. The only state kept here is the editor entry, set from outside and run later from the
 * event loop.
 */
#include "samplegame/samplemenu.h"

#include <algorithm>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "net/lan/lan.h"
#include "platform/events.h"
#include "platform/sockets.h"
#include "project/project.h"
#include "samplegame/samplelan.h"
#include "script/nativebind.h"
#include "script/scripthost.h"

namespace engine::samplegame {

namespace {

// Null covers three cases: no project, no record manager, or a record manager that is not a TXLan,
// since dynamic_cast passes null through.
TXLan* ProjectLan() {
  TXProject* project = CurrentProject();
  return project ? dynamic_cast<TXLan*>(project->RecordManager()) : nullptr;
}

// The LAN object's own address as the glue takes it.
std::string OwnAddressText(const TXLan& lan) { return platform::IPv4ToString(lan.OwnAddress()); }

// Hosting or joining twice, or from a lobby, is refused before the glue
// sees it.
std::string Refusal(const TXLan* lan) {
  // The null test has to come first because the next two lines dereference lan. Callers read an
  // empty answer as proof that the LAN object, and so the current project, exists.
  if (!lan) return "This game has no LAN object";
  if (lan->IsPublicServerMode()) return "The lobby is open: leave it first";
  if (lan->LanMode() != 0) return "Already in a LAN game";
  return "";
}

extern "C" void ENGINE_SCRIPT_CALL SampleLanHost(TScriptString* result, int32_t members) {
  TXLan* lan = ProjectLan();
  std::string why = Refusal(lan);
  if (why.empty()) {
    SampleLanRequest request;
    request.host = true;
    request.ownAddress = OwnAddressText(*lan);
    // The sample map has room for a handful of players.
    request.members = std::clamp(members, 2, 8);
    // The outcome reaches the script through why alone: it is still empty here, and a failed start
    // puts its reason in it.
    StartSampleLan(*CurrentProject(), request, why);
  }
  *result = TScriptString(why);
}

extern "C" void ENGINE_SCRIPT_CALL SampleLanJoin(TScriptString* result, TScriptStringRef host) {
  TXLan* lan = ProjectLan();
  std::string why = Refusal(lan);
  if (why.empty()) {
    const platform::TIPv4Address address = platform::StringToIPv4(host.view());
    if (address == platform::kIPv4None || address == platform::kIPv4Any) {
      why = "Pick a game of the list first";
    } else {
      SampleLanRequest request;
      // The address goes from text to number and back, so the request carries the platform's own
      // spelling rather than the script's.
      request.hostAddress = platform::IPv4ToString(address);
      request.ownAddress = OwnAddressText(*lan);
      StartSampleLan(*CurrentProject(), request, why);
    }
  }
  *result = TScriptString(why);
}

extern "C" void ENGINE_SCRIPT_CALL SampleLanFind() {
  TXLan* lan = ProjectLan();
  if (!lan || lan->LanMode() != 0 || lan->IsPublicServerMode()) return;
  // The glue's address-only form points discovery where the own address
  // needs it (loopback's broadcast address on loopback).
  SampleLanRequest request;
  request.addressOnly = true;
  request.ownAddress = OwnAddressText(*lan);
  std::string error;
  // The list is refreshed only after the glue accepted the address. A procedure has no result, so
  // the error text ends here.
  if (StartSampleLan(*CurrentProject(), request, error)) lan->RefreshServersList();
}

const TXLanServerInfoBase* FoundGame(int32_t index) {
  const TXLan* lan = ProjectLan();
  // The index comes from the script and the list can change between two calls, so the range is
  // checked on every call; with 3 servers, 0 to 2 pass.
  return lan && index >= 0 && index < lan->ServerCount() ? lan->Server(index) : nullptr;
}

extern "C" int32_t ENGINE_SCRIPT_CALL SampleLanGameCount() {
  const TXLan* lan = ProjectLan();
  return lan ? lan->ServerCount() : 0;
}

extern "C" void ENGINE_SCRIPT_CALL SampleLanGameText(TScriptString* result, int32_t index) {
  const TXLanServerInfoBase* game = FoundGame(index);
  std::string text;
  if (game) {
    // Names and map files come from the network: a row shows at most a
    // line's worth of each.
    const std::string name = game->Name.empty() ? game->Host : game->Name;
    // Host stands in for an empty name. A game "Hill" on data\maps\sample.map with MaxPlayers 4
    // reads "Hill: sample.map, 4 players, " and then the address, taken from the low 32 bits of
    // ID.
    text = Format("%s: %s, %d players, %s", (name.empty() ? std::string("A game") : name.substr(0, 24)).c_str(),
                  ExtractFileName(game->MapFile).substr(0, 24).c_str(), int(game->MaxPlayers),
                  platform::IPv4ToString(uint32_t(game->ID)).c_str());
  }
  *result = TScriptString(text);
}

extern "C" void ENGINE_SCRIPT_CALL SampleLanGameAddress(TScriptString* result, int32_t index) {
  const TXLanServerInfoBase* game = FoundGame(index);
  *result = TScriptString(game ? platform::IPv4ToString(uint32_t(game->ID)) : std::string());
}

extern "C" void ENGINE_SCRIPT_CALL SampleLanState(TScriptString* result) {
  TXProject* project = CurrentProject();
  std::string text = project ? SampleLanTitle(*project) : std::string();
  // Searching from position 0 only matches a leading separator: " - LAN host" becomes "LAN host",
  // and a later " - " stays.
  if (text.rfind(" - ", 0) == 0) text.erase(0, 3);
  *result = TScriptString(text);
}

// The function-local static is built on first use, so the entry can be set at any time, even
// during static initialisation.
std::function<void()>& EditorEntry() {
  static std::function<void()> enter;
  return enter;
}

extern "C" void ENGINE_SCRIPT_CALL SampleEditor() {
  // Between two frames: the mode's switch frees the GUI whose state calls.
  if (EditorEntry())
    platform::EventLoop().Queue([] {
      // Tested again because the entry may be cleared between queuing and running. The lambda
      // captures nothing, so it runs whichever entry is set by then.
      if (EditorEntry()) EditorEntry()();
    });
}

// A name the host already has is left alone, which makes repeated binding harmless. The
// declaration must agree with the routine's C++ signature, where a String result is the leading
// TScriptString pointer.
template <typename R, typename... A>
void BindMenuNative(TXDMScript& host, const char* name, const char* declaration, R (*routine)(A...)) {
  if (!host.FindLocal(name)) BindNative(host, declaration, routine);
}

}  // namespace

// Each name stands twice, alone and inside its declaration; the two must stay equal or the check
// for an existing binding looks for the wrong name.
void BindSampleMenuNatives(TXDMScript& host) {
  BindMenuNative(host, "SampleLanHost", "function SampleLanHost(Members: Integer): String", &SampleLanHost);
  BindMenuNative(host, "SampleLanJoin", "function SampleLanJoin(const Host: String): String", &SampleLanJoin);
  BindMenuNative(host, "SampleLanFind", "procedure SampleLanFind", &SampleLanFind);
  BindMenuNative(host, "SampleLanGameCount", "function SampleLanGameCount: Integer", &SampleLanGameCount);
  BindMenuNative(host, "SampleLanGameText", "function SampleLanGameText(Index: Integer): String", &SampleLanGameText);
  BindMenuNative(host, "SampleLanGameAddress", "function SampleLanGameAddress(Index: Integer): String",
                 &SampleLanGameAddress);
  BindMenuNative(host, "SampleLanState", "function SampleLanState: String", &SampleLanState);
  BindMenuNative(host, "SampleEditor", "procedure SampleEditor", &SampleEditor);
}

// Replaces the former entry. An empty function also disarms a call that is already queued.
void SetSampleEditorEntry(std::function<void()> enter) { EditorEntry() = std::move(enter); }

}  // namespace engine::samplegame
