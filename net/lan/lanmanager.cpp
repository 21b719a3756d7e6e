/*
 * Takes a network game from the open session to the start of play and turns the session's map text
 * into orders for the project. gameState_ is 0 without a session, 1 once it opens, 2 after the
 * load order and 3 in play, while HandshakeState follows each member through 0, 1 and 2. DoStart
 * and DoReady announce a step, OnPackage records it, and the host sends the next order once
 * AllMembersAt agrees. The load order runs the map text through parsing, checking and applying,
 * and a refused map ends the session.
 */
#include "net/lan/lanmanager.h"

#include <charconv>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/generalhelpers.h"
#include "project/project.h"
#include "terrain/grid/terraindata.h"

namespace engine {

// ---------------------------------------------------------------------------
// The member record

void TXLanClientInfo::ReadFrom(TXPackage& p) {
  TXLanClientInfoBase::ReadFrom(p);
  // The handshake state is read only if the host flag could be. The order must match WriteTo.
  p.TryReadByte(IsHost) && p.TryReadByte(HandshakeState);
}

void TXLanClientInfo::WriteTo(TXPackage& p) const {
  TXLanClientInfoBase::WriteTo(p);
  p.WriteByte(IsHost);
  p.WriteByte(HandshakeState);
}

void TXLanClientInfo::Clear() {
  TXLanClientInfoBase::Clear();
  IsHost = 0;
  HandshakeState = 0;
}

// ---------------------------------------------------------------------------
// Map orders

namespace {

// The whole text as a decimal integer, else fallback.
template <class T>
T NumberOr(const std::string& text, T fallback) {
  // The whole text must be a number that fits T: "300" gives 300, while "12a", " 12", an empty
  // text and an overflowing value all give the fallback.
  T value{};
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && at == end && !text.empty() ? value : fallback;
}

// The cells of a global map the generator lays out at most.
constexpr int32_t kMaxGenerationCells = 4096;

}  // namespace

// Text without '|' or with fewer than 20 fields is taken as a plain map file name. Otherwise it
// describes a map to generate, and 20 is the least that makes f[19] valid. A bad number does not
// fail here but takes its default, so a width of "abc" becomes 256; ranges are left to
// CheckLanMapOrder.
TLanMapOrder ParseLanMapFile(const std::string& mapFile) {
  TLanMapOrder order;
  if (!DelimiterCharExists(mapFile, '|') || DelimiterStringCount(mapFile, '|', '"') < 20) {
    order.mapFile = mapFile;
    return order;
  }
  const std::vector<std::string> f = DelimiterStrings(mapFile, '|', '"');
  order.generate = true;
  order.genMapFile = f[1];
  order.zone = f[2];
  order.preset = f[3];
  order.width = NumberOr<int32_t>(f[4], 256);
  order.height = NumberOr<int32_t>(f[5], 256);
  order.numCells = NumberOr<int32_t>(f[6], 5);
  // The 64-bit key travels as two 32-bit fields.
  order.randKey = Int64FromParts(NumberOr<int32_t>(f[7], 1), NumberOr<int32_t>(f[8], 0));
  order.seasonInd = NumberOr<int32_t>(f[9], 0);
  order.waterInd = NumberOr<int32_t>(f[10], 0);
  order.mapInfoFile = f[11];
  order.trigFile = f[12];
  order.sndVolFile = f[13];
  order.ambSndFile = f[14];
  order.initMachineFile = f[15];
  order.initMachineState = f[16];
  order.guiFile = f[17];
  order.guiState = f[18];
  order.lightName = f[19];
  return order;
}

// Returns at the first fault and sets why only then. A plain order has just its file name checked;
// a generated one has its sizes, indices and file names checked, and there an empty file name is
// allowed.
bool CheckLanMapOrder(const TLanMapOrder& order, std::string& why) {
  auto fileOk = [&](const std::string& name, const char* what, bool optional) {
    if ((optional && name.empty()) || IsRelativeInsideName(name)) return true;
    why = Format("the %s \"%s\" is not a relative name inside the game folder", what, name);
    return false;
  };
  if (!order.generate) return fileOk(order.mapFile, "map file", false);
  auto inRange = [&](int64_t value, int64_t low, int64_t high, const char* what) {
    if (value >= low && value <= high) return true;
    why = Format("the %s %d is outside %d..%d", what, value, low, high);
    return false;
  };
  return inRange(order.width, 1, TXTerrainData::MaxSize, "width") &&
         inRange(order.height, 1, TXTerrainData::MaxSize, "height") &&
         inRange(order.numCells, 1, kMaxGenerationCells, "cell count") &&
         inRange(order.seasonInd, 0, 255, "season index") && inRange(order.waterInd, 0, 255, "water index") &&
         fileOk(order.mapInfoFile, "map information file", true) && fileOk(order.trigFile, "trigger file", true) &&
         fileOk(order.sndVolFile, "sound volume file", true) && fileOk(order.ambSndFile, "ambient sound file", true) &&
         fileOk(order.initMachineFile, "start-up state machine file", true) && fileOk(order.guiFile, "GUI file", true);
}

// Loads nothing itself: it fills in the project's request fields and sets the flag for the kind of
// map last.
void ApplyLanMapOrder(const TLanMapOrder& o, TXProject& project) {
  if (!o.generate) {
    project.NeededMapFileName = o.mapFile;
    project.NeededMap = true;
    return;
  }
  project.NeededGenMapFile = o.genMapFile;
  project.NeededGenZone = o.zone;
  project.NeededGenPreset = o.preset;
  project.NeededGenWidth = o.width;
  project.NeededGenHeight = o.height;
  project.NeededGenNumCells = o.numCells;
  project.NeededGenRandKey = o.randKey;
  project.NeededGenSeasonInd = o.seasonInd;
  project.NeededGenWaterInd = o.waterInd;
  project.NeededGenMapInfoFile = o.mapInfoFile;
  project.NeededGenTrigFile = o.trigFile;
  project.NeededGenSndVolFile = o.sndVolFile;
  project.NeededGenAmbSndFile = o.ambSndFile;
  project.NeededGenInitMachineFile = o.initMachineFile;
  project.NeededGenInitMachineState = o.initMachineState;
  project.NeededGenGuiFile = o.guiFile;
  project.NeededGenGuiState = o.guiState;
  project.NeededGenLightName = o.lightName;
  project.NeededGenMap = true;
}

// ---------------------------------------------------------------------------
// TXLanManager

TXLanManager::TXLanManager() { RecreateRecords(); }

// The casts to TXLanClientInfo in this class rest on this factory. The constructor calls
// RecreateRecords because virtual calls made while TXLan is being constructed cannot reach this
// override.
std::unique_ptr<TXLanClientInfoBase> TXLanManager::CreateClientInfo() { return std::make_unique<TXLanClientInfo>(); }

void TXLanManager::OnSessionOpened() {
  TXLan::OnSessionOpened();
  gameState_ = 1;
  GetOwnClientInfo().Clear();
  // Set after Clear, which would reset the flag.
  if (Hosting()) GetOwnClientInfo().IsHost = 1;
}

void TXLanManager::OnTerminated(int32_t reason) {
  GetOwnClientInfo().Clear();
  ServerInfo().Clear();
  gameState_ = 0;
  TXLan::OnTerminated(reason);
}

void TXLanManager::OnDisconnecting(TXLanClientInfoBase* member) {
  if (member != &OwnInfo()) LogInfo("DoLanClientDisconnect need restore player to cmPC");
  TXLan::OnDisconnecting(member);
  // The handshake no longer waits for a member that left.
  if (!Hosting() || member == &OwnInfo()) return;
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  // The member that left may have been the last one waited for. With states 1, 1 and 0, the
  // leaving of the 0 lets the load order go out at once.
  if (gameState_ == 1 && AllMembersAt(1)) {
    SendLoadOrder();
  } else if (gameState_ == 2 && AllMembersAt(2)) {
    p->Clear(kLanGo);
    SendToSession(*p, nullptr, true);
  }
  ReleasePackageWriter(std::move(p));
}

// Reports the own side as ready, which counts only while the session waits in state 1. The host
// reacts in OnPackage.
void TXLanManager::DoStart() {
  if (gameState_ != 1) return;
  GetOwnClientInfo().HandshakeState = 1;
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLanReady);
  SendToSession(*p, nullptr, true);
  ReleasePackageWriter(std::move(p));
}

// To be called when the map is loaded; outside state 2 it does nothing.
void TXLanManager::DoReady() {
  if (gameState_ != 2) return;
  GetOwnClientInfo().HandshakeState = 2;
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLanLoaded);
  SendToSession(*p, nullptr, true);
  ReleasePackageWriter(std::move(p));
}

void TXLanManager::SendFramePackage(const std::shared_ptr<const TXPackage>& package) {
  if (!package || package->BodyLength() <= 0) return;
  if (LanMode() == 1)
    QueueToServer(package);
  else if (Hosting())
    QueueToSession(package, nullptr, false);
}

// Asks for exactly this state, so a member at 2 fails a check for 1. With no members it returns
// true.
bool TXLanManager::AllMembersAt(uint8_t state) const {
  for (int i = 0; i < MemberCount(); ++i)
    if (static_cast<const TXLanClientInfo*>(Member(i))->HandshakeState != state) return false;
  return true;
}

// Takes ownership and just returns the package to the pool. OnPackage calls it with incomingLock_
// held.
void TXLanManager::AcceptGamePackage(std::unique_ptr<TXPackage> package) { ReleasePackageWriter(std::move(package)); }

bool TXLanManager::HostOnlyCode(uint16_t code) const {
  return code == kLanAllReady || code == kLanGo || code == kLanActions || code == kLanSessionStart || code == kLanFrame;
}

void TXLanManager::SendLoadOrder() {
  // Runs before the order is sent, so whatever it prepares is in place before anyone starts to
  // load. gameState_ is left alone here, as the host moves to 2 through its own copy of the order
  // in OnPackage.
  BeforeLoadOrder();
  std::unique_ptr<TXPackage> p = GetPackageWriter();
  p->Clear(kLanAllReady);
  SendToSession(*p, nullptr, true);
  ReleasePackageWriter(std::move(p));
}

void TXLanManager::OnPackage(TXLanClientInfoBase* member, TXPackage& package) {
  // The member may be null, so the cases that use m test it first.
  auto* m = static_cast<TXLanClientInfo*>(member);
  const uint16_t code = package.Code();
  // The host gives the load and the start itself: a member's are dropped
  // (members check their sender in TXLan).
  if ((code == kLanAllReady || code == kLanGo) && Hosting() && member != &OwnInfo()) {
    LogPeerFault(Format("TXLanManager: member %s sent code %d, which only the host gives; dropped",
                        platform::IPv4ToString(uint32_t(m ? m->ID : 0)), int(code)));
    return;
  }
  switch (code) {
    case kLanActions:
      if (m && m->ID != OwnInfo().ID && package.BodyLength() > 0) {
        std::lock_guard lock(incomingLock_);
        std::unique_ptr<TXPackage> copy = GetPackageWriter();
        // A copy is handed over because the package itself is still needed by TXLan::OnPackage
        // below.
        copy->Assign(&package);
        AcceptGamePackage(std::move(copy));
      }
      break;
    case kLanReady:
      // A late or repeated ready cannot set a member back from 2 to 1.
      if (gameState_ == 1 && m && m->HandshakeState < 2) {
        m->HandshakeState = 1;
        if (Hosting() && AllMembersAt(1)) SendLoadOrder();
      }
      break;
    case kLanAllReady:
      if (gameState_ == 1) {
        // Set before the map is handled: a refused map calls Terminate, whose reset to 0 would
        // otherwise be overwritten. A repeated order finds 2 here and is ignored.
        gameState_ = 2;
        LoadOrderedMap();
      }
      break;
    case kLanLoaded:
      // State 2 is accepted as well, because DoReady sets the own record to 2 before its package
      // arrives, and that package must still trigger the check. A member at 0 never reported ready
      // and is ignored.
      if (gameState_ == 2 && m && (m->HandshakeState == 1 || m->HandshakeState == 2)) {
        m->HandshakeState = 2;
        if (Hosting() && AllMembersAt(2)) {
          std::unique_ptr<TXPackage> p = GetPackageWriter();
          p->Clear(kLanGo);
          SendToSession(*p, nullptr, true);
          ReleasePackageWriter(std::move(p));
        }
      }
      break;
    case kLanGo:
      if (gameState_ == 2) {
        gameState_ = 3;
        OnGameStarted();
      }
      break;
    default:
      break;
  }
  TXLan::OnPackage(member, package);
}

void TXLanManager::LoadOrderedMap() {
  const TLanMapOrder order = ParseLanMapFile(ServerInfo().MapFile);
  std::string why;
  // The map text comes from the session, so it is checked before any of it reaches the project.
  if (!CheckLanMapOrder(order, why)) {
    LogPeerFault("TXLanManager: the session's map is refused: " + why + "; leaving the session");
    Terminate(0);
    return;
  }
  FollowMapOrder(order);
}

void TXLanManager::FollowMapOrder(const TLanMapOrder& order) {
  // Without a project the order is dropped.
  if (TXProject* project = Project()) ApplyLanMapOrder(order, *project);
}

}  // namespace engine
