// TXLanManager: turns an open LAN session into a running game. Every
// member declares itself ready (1110); the host, once all are, tells
// everybody to load the map (1111); every member declares the map loaded
// (1120); the host, once all have, gives the start (1121). The map comes
// from the server record's MapFile: a map file name, or a bar-separated
// generation order.
//
// It also takes the members' game-action packages (1200) under
// IncomingLock and hands copies to AcceptGamePackage (the record manager
// queues them), and sends the own action packages through the send thread.
//
// A map the host names is checked before anything loads: file names must be
// relative names inside the game folder, and the sizes of a generation order
// must be ones the generator takes; anything else ends the session with a
// log line.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/lan/lan.h"

namespace engine {

class TXProject;

// Game codes of the handshake and the action packages.
enum : uint16_t {
  kLanReady = 1110,
  kLanAllReady = 1111,
  kLanLoaded = 1120,
  kLanGo = 1121,
  kLanActions = 1200,
};
// Game codes of the lockstep (net/record/lockstep.h), our own: copies
// without it pass over them.
enum : uint16_t {
  kLanSessionStart = 1130,  // host: int32 seed, int32 frames per second
  kLanFrame = 1210,         // host: int32 frame, byte flags, [int32 x2 digest]
  kLanFrameAck = 1211,      // member: int32 frame, byte flags, [int32 x2 digest]
  kLanKeepAlive = 1212,     // anybody: int32 frame
};

// A member's record in a LAN game.
class TXLanClientInfo : public TXLanClientInfoBase {
 public:
  ENGINE_CLASS(TXLanClientInfo)
  uint8_t IsHost = 0;          // 1 on the host's own record
  uint8_t HandshakeState = 0;  // 0 none, 1 ready sent, 2 loaded sent

  // The base record, then IsHost, then HandshakeState.
  void ReadFrom(TXPackage& package) override;
  void WriteTo(TXPackage& package) const override;
  // PlayerName emptied, both bytes zeroed.
  void Clear() override;
};

// What the host's MapFile asks the project to do.
struct TLanMapOrder {
  bool generate = false;
  std::string mapFile;  // the map to load
  // A generation order: fields 1 to 19 of the list.
  std::string genMapFile, zone, preset;
  int32_t width = 256, height = 256, numCells = 5;
  int64_t randKey = 0;
  int32_t seasonInd = 0, waterInd = 0;
  std::string mapInfoFile, trigFile, sndVolFile, ambSndFile, initMachineFile, initMachineState, guiFile, guiState,
      lightName;
};

// Reads a MapFile text: a generation order when it holds the bar (after
// leading blanks) and splits into at least 20 fields, else a map file name.
TLanMapOrder ParseLanMapFile(const std::string& mapFile);
// Whether members may follow the order: file names relative inside the
// game folder (the map file not empty), sizes the generator takes. False
// with the reason in why.
bool CheckLanMapOrder(const TLanMapOrder& order, std::string& why);
// Sets the project's deferred load or generation request.
void ApplyLanMapOrder(const TLanMapOrder& order, TXProject& project);

class TXLanManager : public TXLan {
 public:
  ENGINE_CLASS(TXLanManager)
  TXLanManager();

  // 0 no game, 1 session open (waiting for ready), 2 all ready (map
  // loading), 3 game running.
  uint8_t GameState() const { return gameState_; }
  TXLanClientInfo& GetOwnClientInfo() const { return static_cast<TXLanClientInfo&>(OwnInfo()); }
  // Guards the record manager's incoming queue.
  std::mutex& IncomingLock() { return incomingLock_; }

  // In game state 1: the own record is ready, 1110 to the session and here.
  void DoStart();
  // In game state 2: the own map is loaded, 1120 to the session and here.
  void DoReady();
  // Nothing for an empty body; a member queues it to the host, a host to
  // every member (not here).
  void SendFramePackage(const std::shared_ptr<const TXPackage>& package);

  // The project's record-manager role.
  int32_t LanGameStartPhase() const override { return gameState_; }
  std::string LanOwnClientName() const override { return OwnInfo().PlayerName; }

 protected:
  void OnDisconnecting(TXLanClientInfoBase* member) override;
  void OnTerminated(int32_t reason) override;
  void OnPackage(TXLanClientInfoBase* member, TXPackage& package) override;
  void OnSessionOpened() override;
  std::unique_ptr<TXLanClientInfoBase> CreateClientInfo() override;
  // Load the map, go, and the game actions come from the host alone.
  bool HostOnlyCode(uint16_t code) const override;
  // Members claim their players while the session waits for ready.
  bool PlayerClaimsOpen() const override { return gameState_ <= 1; }
  // Joins are taken until every member is ready: a copy that comes later
  // would have neither the map nor the game.
  bool JoinsOpen() const override { return gameState_ <= 1; }
  // The host: every member is ready, the load order goes out next.
  virtual void BeforeLoadOrder() {}
  // The game handshake ended: the game runs.
  virtual void OnGameStarted() {}
  // A member's action package (a copy, from the writer pool); the base
  // gives it back to the pool.
  virtual void AcceptGamePackage(std::unique_ptr<TXPackage> package);
  // A checked map order: the base sets the project's deferred request.
  virtual void FollowMapOrder(const TLanMapOrder& order);

 private:
  // Whether every member's HandshakeState is state.
  bool AllMembersAt(uint8_t state) const;
  // 1111 arrived: the map order goes to the project.
  void LoadOrderedMap();
  // The host: 1111 to the session and here.
  void SendLoadOrder();

  std::mutex incomingLock_;
  uint8_t gameState_ = 0;
};

}  // namespace engine
