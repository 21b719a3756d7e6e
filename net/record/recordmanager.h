// TXRecordManager: makes a game reproducible. The actions players and
// scripts cause (group move orders and layouts, formation changes, grid
// settings, members' track positions, synchronised state runs and the
// changes of game objects' states tags) are written as action records into one package of code 1200
// per frame. By the record mode the frame packages are kept as a recording
// (2), played back from a loaded file at their recorded times (1), or
// exchanged over the LAN in lockstep (3): the host executes its members'
// requests, records what happens and broadcasts it; members send their
// requests and execute the host's packages in order.
//
// Every state run asks the gate (AllowStateExecution) first: run now, run
// and record, or leave it to the replay or the host. Where a game is
// recorded (mode 2, a LAN host) a recorded state run waits for the end of
// the frame and runs there from the bytes recorded for it, as a replay and
// every LAN member run it; on a LAN host every recorded group order
// (moves, layouts, grid, stretch and track-position changes) waits the
// same way, in the order recorded (a recording in single play runs them at
// once, where the scripts that give them read their results); and while
// the frame step executes, nothing is recorded: what runs then runs alike
// on every side.
//
// Action records: one id byte, then the fields (recordactions.cpp). A
// package that fails stops at the failing action with a log line; the
// frame goes on. Members' requests are checked before the host runs them
// (at the end of its frame, with its own orders): only formation, grid and
// stretch settings of the sender's own groups and synchs of states a member
// may ask for.
//
// Sections: action ids | the world it acts on | TXRecordManager
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/lan/lanmanager.h"
#include "net/record/lockstep.h"

namespace engine {

class TKRTParserStruct;
class TXFormationGroup;
class TXGameObject;
class TXGroup;
class IXGuiRootLink;
class TXPlayer;
class TXPlayers;
class TXSpacePartition;
class TXStateMachine;
class TStream;

// ---------------------------------------------------------------------------
// Action ids

enum : uint8_t {
  kActGroupFormation = 0,
  kActGroupMove = 1,
  kActGroupApply = 2,
  kActGroupApplyExt = 3,
  kActGroupGrid = 4,
  kActGroupStretch = 5,
  kActObjectTrack = 6,
  kActSynch = 7,
  kActStatesTags = 8,
  kActAddTrackPosition = 9,
  kActClearTrackPositions = 10,
  kActDeleteTrackPosition = 11,
};

// Owner kinds of a synch block.
enum : uint8_t { kSynchNone = 0, kSynchGroup = 1, kSynchObject = 2, kSynchPlayer = 3, kSynchGuiRoot = 4 };
// Entry tags of a synch block.
enum : uint8_t {
  kSynchEnd = 0,
  kSynchState = 1,
  kSynchStackInt = 2,
  kSynchStackFloat = 3,
  kSynchStackString = 4,
  kSynchIntRegister = 5,
  kSynchFloatRegister = 6,
  kSynchStringRegister = 7,
};

// The game seed's sequence: key := (key x 9301 + 49297) mod 233280.
constexpr int32_t kGameSeedModulus = 233280;

// ---------------------------------------------------------------------------
// The world it acts on

// What the record manager reads and changes around it. By default the
// project's (players, space partition, map size, terrain, clocks); a test
// may give its own.
struct TXRecordWorld {
  TXPlayers* players = nullptr;
  TXSpacePartition* space = nullptr;
  float mapWidth = 0, mapHeight = 0;
  // The ground height at (x, z); flat 0 when unset.
  std::function<float(float x, float z)> groundHeight;
  // The frame clock stands: the record clock stands too.
  bool paused = false;
  // Game seconds per real second (0 reads as 200).
  float speedFactor = 200;
  // The program is in a game (LAN events reach the GUI only then).
  bool running = false;
  // The GUI root LAN events go to; nullptr when there is none.
  IXGuiRootLink* guiRoot = nullptr;
};

// ---------------------------------------------------------------------------
// TXRecordManager

class TXRecordManager : public TXLanManager {
 public:
  ENGINE_CLASS(TXRecordManager)
  using Package = std::shared_ptr<TXPackage>;

  TXRecordManager();
  ~TXRecordManager() override;

  // True while the frame step runs recorded or received actions and the
  // objects' states-tag steps.
  bool Executing = false;
  // Scripts read and set both; RecordEnabled starts false.
  bool RecordEnabled = false;
  bool RecordInitializeEnabled = true;
  // Game seconds since the recording or replay began.
  double RecordTime = 0;
  // The game seed at the start of the frame step.
  int32_t FrameSeed = 0;
  // Trees at most this deep and this large are read from record sections.
  static constexpr int kMaxRecordParserDepth = 64;
  static constexpr int64_t kMaxRecordParserNodes = 65536;
  // Packages a record section may hold at most.
  static constexpr int32_t kMaxRecordPackages = 1 << 22;

  // 0 off, 1 replay, 2 record, 3 LAN.
  int32_t RecordMode() const { return recordMode_; }
  void SetRecordMode(int32_t mode) override;
  TKRTParserStruct& RecordParser() const { return *recordParser_; }
  // The recording in time order.
  const std::vector<Package>& RecordPackages() const { return records_; }
  // The next package a replay plays.
  size_t ReplayIndex() const { return replayIndex_; }
  // The frame's outgoing package.
  TXPackage& FramePackage() const { return *frame_; }
  size_t IncomingCount();

  // The LAN game's lockstep (net/record/lockstep.h).
  TXLockstep& Lockstep() const { return *lockstep_; }
  // What the player should be told about the game now: the lockstep's
  // notice, or a replay's that departs from its recording ("" for none).
  const std::string& Notice() const { return lockstep_->Notice(); }
  // Frames the frame step ran since the recording was reset; a recording
  // (modes 2 and 3 on the host) keeps the game state's digest every
  // kDigestEvery of them in its record tree, and a replay compares its own
  // with them.
  int32_t RecordFrame() const { return recordFrame_; }
  static constexpr int32_t kDigestEvery = 60;
  // Replayed digests that differed, and the record frame of the first.
  int32_t ReplayMismatches() const { return replayMismatches_; }
  int32_t FirstReplayMismatch() const { return firstReplayMismatch_; }
  // The record tree's key of a frame's digest, and of the LAN session's
  // seed (which a replay takes before the map's scripts run).
  static std::string DigestKey(int32_t recordFrame);
  static constexpr const char* kDigestsKey = "StateDigests";
  static constexpr const char* kSessionSeedKey = "SessionSeed";
  // The record tree's keys of the frame clock's steps and of the frames
  // the recorded packages belong to (a replay steps the same frames and
  // runs each package in its frame).
  static constexpr const char* kFrameClockKey = "FrameClock";
  static constexpr const char* kPackageFramesKey = "PackageFrames";

  // What the manager acts on; the project's unless a test set its own.
  TXRecordWorld World() const;
  void SetWorld(std::function<TXRecordWorld()> world) { world_ = std::move(world); }

  // --- The gate and the frame
  bool AllowStateExecution(TXStateMachine* machine, int stateIndex) override;
  // Whether the players' own decisions run here: a replay only while it
  // does not play, a LAN member never.
  bool AllowLocalDecisions() const;
  void AdvanceClock(const TKRTProgressTimes& times) override;
  void ProcessFrame(const TKRTProgressTimes& times) override;

  // --- The recording
  // RecordEnabled false; recording, incoming queue, frame package, record
  // parser, replay index, clock and destroy requests emptied. Packages
  // still queued for sending live until they are sent.
  void ResetRecording();
  // RecordEnabled := RecordInitializeEnabled. After a map load, every world
  // game object without a unique id gets one, in the order of the space
  // partition's children, so that a recording and its replay (and every
  // LAN member) name the same objects by the same ids.
  void EnableRecording();
  void RestartRecording() {
    ResetRecording();
    EnableRecording();
  }
  // A map's load (or generation) also puts the frame clock at 0.
  void Reset() override;
  // The project's frame clock reads 0 again: a LAN game's load and a
  // replay's start the game there, on every copy and in every replay alike
  // (the map's objects take their times from the clock, and a step's time
  // is a difference of two readings, whose rounding depends on where the
  // clock stood).
  void RestartGameClock();
  void RestoreProcessing() override { EnableRecording(); }
  // False (nothing kept) for an empty body; else stamped with RecordTime
  // and appended.
  bool AppendRecordPackage(const Package& package);
  // The record section: parser tree, clock (double), 108 zero bytes, int32
  // n, then n times the package's time (single), header and body. A section
  // that does not read whole leaves an empty recording and a log line.
  void WriteRecordSection(TStream& stream) override;
  void ReadRecordSection(TStream& stream, bool replay) override;

  // --- Writers (recordactions.cpp). Each answers whether the operation
  // goes ahead now. On a LAN host an order answers false: it runs at the
  // end of the frame from its recorded bytes.
  bool RecordGroupFormation(TXFormationGroup* group);
  bool RecordGroupGrid(TXFormationGroup* group);
  // The move order to target (1), handed route or nullptr, and the
  // formation layouts (2, 3). Each writes the group's formation (0) first
  // when it changed. Where the game is recorded the order runs from its
  // recorded bytes (on a LAN host at the end of the frame), as a replay and
  // every LAN member run it, and the writer answers false (the caller has
  // nothing left to do): what the order does inside (a layout, a member's
  // track) is not recorded again.
  bool RecordGroupSetPosition(TXFormationGroup* group, const TVec3f& target, const std::vector<TVec3f>* route);
  bool RecordGroupApply(TXFormationGroup* group, bool extended);
  bool RecordMovementMode(TXGameObject* object);
  // The stretch target (5) and the track-position changes: add (9), clear
  // (10), delete (11).
  bool RecordGroupStretch(TXFormationGroup* group);
  bool RecordAddTrackPosition(TXFormationGroup* group);
  bool RecordClearTrackPositions(TXFormationGroup* group);
  bool RecordDeleteTrack(TXFormationGroup* group, int32_t index);
  // Action 8 from the objects whose states tags changed since the last
  // collection (modes 2 and 3 with recording on).
  void CollectStatesTags();
  // The synch block: opened for a machine's owner, entries, closed into the
  // frame package.
  bool BeginSynch(TXStateMachine* machine);
  void SynchState(int32_t index);
  void SynchStackInt(int32_t index, bool onlyChanged);
  void SynchStackFloat(int32_t index, bool onlyChanged);
  void SynchStackString(int32_t index, bool onlyChanged);
  void SynchIntRegister(int32_t r);
  void SynchFloatRegister(int32_t r);
  void SynchStringRegister(int32_t r);
  void EndSynch();
  bool SynchOpen() const { return synchMachine_ != nullptr; }

  // Runs a package's actions; false at the first one that fails (the rest
  // is skipped, with a log line).
  bool ExecuteActions(TXPackage& package);
  // The same for a member's request on the host: only what requester (the
  // sender's player) may ask for runs.
  bool ExecuteRequest(TXPackage& package, TXPlayer* requester);

  // --- The project's role
  void RecordGroupMemberTrack(TXGameObject* member) override;
  bool AllowGridRebuild(TXGroup* group) override;
  bool AllowApplyStretch(TXGroup* group) override;
  bool AllowAddTrackPosition(TXGroup* group) override;
  bool AllowClearTrackPositions(TXGroup* group) override;
  bool AllowDeleteTrackPosition(TXGroup* group, int32_t index) override;
  bool AllowGroupApply(TXGroup* group) override;
  bool AllowGroupApplyExt(TXGroup* group) override;
  bool AllowGroupSetPosition(TXGroup* group, const TVec3f& target, const std::vector<TVec3f>* route) override;

 protected:
  void AcceptGamePackage(std::unique_ptr<TXPackage> package) override;
  // The session's notifications, after the inherited handling, reach the
  // GUI root while the program is in a game: the code with the member's id
  // (0 for none) or, for the end, the reason.
  void OnTerminated(int32_t reason) override;
  void OnConnecting(TXLanClientInfoBase* member) override;
  void OnDisconnecting(TXLanClientInfoBase* member) override;
  void OnError(TXLanClientInfoBase* member) override;
  void OnClientInfo(TXLanClientInfoBase* member) override;
  void OnServerList() override;
  void OnParser(TXLanClientInfoBase* member) override;
  void OnLanEvent(int32_t code) override;
  void OnGameStarted() override;
  void OnSessionOpened() override;
  void OnPackage(TXLanClientInfoBase* member, TXPackage& package) override;
  void BeforeLoadOrder() override;

 private:
  // Whether writers 0-6 and 9-11 go ahead and whether they write.
  struct GoAhead {
    bool run, write;
  };
  GoAhead WriterRule(uint8_t action) const;
  // Writes a synch of the state run into the frame package; with deferred
  // set also into the runs left for the end of the frame, when the bytes
  // find the owner again there. True when the run waits for the frame's
  // end; false when it runs now (nothing is written for an owner of no
  // kind a synch names).
  bool RecordStateRun(TXStateMachine* machine, int32_t index, bool deferred);
  // The recorded state runs and orders left for the end of the frame,
  // executed in the order recorded.
  void RunDeferred();
  void NumberWorldObjects(const TXRecordWorld& world);
  void ToGuiRoot(int32_t code, int32_t tag);
  static int32_t IdOf(const TXLanClientInfoBase* member) { return member ? member->ID : 0; }
  // The frame package's actions from byte start on: on a LAN host left for
  // the end of the frame (false: the caller does nothing now); in a
  // recording in single play run now, from the bytes (false) or by the
  // caller (true).
  bool RunAtFrameEnd(int32_t start, bool fromBytes);
  // Track-position changes: add, clear, delete (index).
  bool RecordTrackPositions(TXFormationGroup* group, uint8_t action, int32_t index);
  // A cleared frame package from the spares, which are made in batches
  // with room for a frame's actions, so that recording frames allocates
  // nothing most of the time.
  Package NewFramePackage();
  // Makes spares until count are there.
  void MakeSpares(size_t count);
  // Appends the frame package and, when it was kept, starts a new one.
  void AppendAndRenewFrame();
  void ObjectPass(const TXRecordWorld& world);
  // The game object an entry of the unique-object list holds; nullptr for
  // other objects. Plain game objects are told by their type at once, which
  // the per-frame walks over every entry need.
  static TXGameObject* GameObjectOf(TObject* entry);
  bool ReplayDue() const;
  // The first incoming package, nullptr when none.
  Package TakeIncoming();
  // The member's player by the package's sender id; nullptr when unknown.
  TXPlayer* RequesterOf(const TXPackage& package, const TXRecordWorld& world) const;
  void WriteSynchOwner(TXPackage& p, uint8_t kind, TObject* owner, const TXRecordWorld& world);
  bool Execute(TXPackage& package, TXPlayer* requester);
  // The end of the frame step: the lockstep's frame, the recorded digest or
  // the replay's check.
  void EndFrame(const TXRecordWorld& world);

  int32_t recordMode_ = 0;
  Package frame_;
  std::vector<Package> records_;
  std::deque<Package> incoming_;  // guarded by IncomingLock
  size_t replayIndex_ = 0;
  std::unique_ptr<TKRTParserStruct> recordParser_;
  std::function<TXRecordWorld()> world_;
  std::vector<Package> spares_;
  // The synch block; open while synchMachine_ is set.
  TXPackage synch_;
  TXStateMachine* synchMachine_ = nullptr;  // not owned
  // The synch block being closed is also a state run left for the frame's
  // end; those runs and the orders left for it, code 1200.
  bool synchDeferred_ = false;
  // A reader finds the open block's owner again (an object without a
  // unique id it does not).
  bool synchOwnerFound_ = false;
  TXPackage deferred_;
  // The state runs of groups and game objects in deferred_ that this copy
  // left for the frame's end, in the order written: where each block lies
  // (absolute index and length) and whose it is (a game object's unique id,
  // or a group's player index and collection id). Each run, when its turn
  // comes, names its owner as the world then stands (as every copy that
  // runs the package finds it): a game object's place, since it has stepped
  // after the gate (its track moved it), and a group's index, which the
  // removal of a group before it in its player's list moved down. A run
  // whose owner went (a fallen unit, a group that lost its last member, in
  // the frame or by a run before it) is dropped: its bytes would name
  // nobody, or another group.
  struct DeferredRun {
    int32_t at = 0, length = 0;
    uint8_t kind = 0;
    int32_t owner = 0;   // unique id, or the group's collection id
    int32_t player = 0;  // the group's player index
  };
  std::vector<DeferredRun> deferredRuns_;
  // Writes the run's owner as it is now into deferred_; false when the
  // owner is gone.
  bool RenewDeferredOwner(const DeferredRun& run);
  // Appends deferred_'s bytes from..to (absolute indices) to the frame's
  // package and runs them, through deferredPart_.
  void RunDeferredBytes(int32_t from, int32_t to);
  TXPackage deferredPart_;
  std::unique_ptr<TXLockstep> lockstep_;
  int32_t recordFrame_ = 0;
  int32_t replayMismatches_ = 0, firstReplayMismatch_ = 0;
  // The frame clock's steps of the frames since the reset, in runs: kind
  // 0 a frame whose new time is the last one's plus its step, 1 a frame of
  // a standing (paused) clock, 2 a frame with a new time of its own.
  struct ClockRun {
    double step = 0, newTime = 0;
    int32_t count = 0;
    uint8_t kind = 0;
  };
  std::vector<ClockRun> clockRuns_;
  int32_t clockFrames_ = 0;  // frames kept (frame 1 on); -1: the keeping stopped
  double clockLastNew_ = 0;
  // A replay: the frames' steps are the recording's while replayClock_.
  bool replayClock_ = false;
  size_t replayRun_ = 0;
  int32_t replayInRun_ = 0;
  double replayNew_ = 0;
  int32_t savedClockFPS_ = 0;
  void KeepFrameClock(const TKRTProgressTimes& times);
  // A replay, after a frame: the next frame steps as the recording's did.
  void ReplayNextFrameClock();
  void ReleaseFrameClock();
  std::string FrameClockText() const;
  bool ReadFrameClock(const std::string& text);
  std::string PackageFramesText() const;
  void ReadPackageFrames(const std::string& text);
  // The recorded digests by record frame (a recording's, or a replay's read
  // from its tree), and the next one a replay compares.
  static constexpr size_t kDigestRoom = 4096;
  std::vector<std::pair<int32_t, uint64_t>> digests_;
  size_t replayDigest_ = 0;
  void ReadDigests();
};

}  // namespace engine
