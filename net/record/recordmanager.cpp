// TXRecordManager: lifecycle, the state gate, the frame step with its object
// pass, and the record section of map, save and replay files. The action
// writers and readers are in recordactions.cpp.
#include "net/record/recordmanager.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>

#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "content/animations/animation.h"
#include "net/record/digest.h"
#include "objects/gameobject.h"
#include "project/managers/questqueries.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/roles/projectlinks.h"
#include "scene/tree/cadencer.h"
#include "script/gameclock.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

// Spare frame packages made at once, the room each has for its actions, and
// the recorded packages the record list has room for after a reset. A reset
// (a map's load) makes spares for as many packages as the list has room
// for: a game whose states are recorded keeps a package nearly every
// frame, and its first minutes then take no package made in a frame.
constexpr size_t kSpareBatch = 256;
constexpr int32_t kSpareRoom = 512;
constexpr size_t kRecordRoom = 4096;

}  // namespace

TXRecordManager::TXRecordManager()
    : recordParser_(std::make_unique<TKRTParserStruct>()), lockstep_(std::make_unique<TXLockstep>(*this)) {
  MakeSpares(kSpareBatch);
  frame_ = NewFramePackage();
  deferred_.Clear(kLanActions);
  deferredRuns_.reserve(kSpareRoom);
  deferredPart_.Clear(kLanActions);
  records_.reserve(kRecordRoom);
  FrameSeed = GetAnimationRandomKey();
}

TXRecordManager::~TXRecordManager() {
  // Orders still queued keep their packages alive; nothing else is sent.
  SendThread().Terminate();
}

void TXRecordManager::SetRecordMode(int32_t mode) { recordMode_ = mode >= 0 && mode <= 3 ? mode : 0; }

size_t TXRecordManager::IncomingCount() {
  std::lock_guard lock(IncomingLock());
  return incoming_.size();
}

TXRecordWorld TXRecordManager::World() const {
  if (world_) return world_();
  TXRecordWorld world;
  TXProject* project = Project();
  if (!project) return world;
  world.players = &project->Players();
  world.space = project->SpacePartition();
  world.mapWidth = float(project->Map().Width());
  world.mapHeight = float(project->Map().Height());
  world.groundHeight = [project](float x, float z) {
    float height = 0;
    project->TerrainHeightAt(height, x, z);
    return height;
  };
  world.paused = project->Cadencer().Paused;
  if (TXDateTimeManager* clock = project->DateTimeManager()) world.speedFactor = clock->GetSpeedFactor();
  world.running = project->Mode() == TXProjectMode::pmRun;
  world.guiRoot = dynamic_cast<IXGuiRootLink*>(project->GuiBaseControl());
  return world;
}

void TXRecordManager::MakeSpares(size_t count) {
  static const std::vector<uint8_t> room(size_t(kSpareRoom), 0);
  spares_.reserve(std::max(spares_.capacity(), count));
  while (spares_.size() < count) {
    auto package = std::make_shared<TXPackage>();
    package->Clear(kLanActions);
    package->WriteData(room.data(), kSpareRoom);
    spares_.push_back(std::move(package));
  }
}

TXRecordManager::Package TXRecordManager::NewFramePackage() {
  if (spares_.empty()) MakeSpares(kSpareBatch);
  Package package = std::move(spares_.back());
  spares_.pop_back();
  package->Clear(kLanActions);
  return package;
}

// ---------------------------------------------------------------------------
// The gate

bool TXRecordManager::AllowStateExecution(TXStateMachine* machine, int stateIndex) {
  if (recordMode_ == 0 || !RecordEnabled) return true;
  // A trigger's states and the quest machine's are never recorded (no
  // action names their owners): every copy runs them by its own game clock,
  // the host, every member and a replay alike (a quest that pauses the game
  // when it is decided pauses it everywhere on the same frame). What they
  // run on recorded owners passes the gate again.
  if (machine && machine->OwnerObject &&
      (dynamic_cast<TXTrigger*>(machine->OwnerObject) || dynamic_cast<TXQueryMachine*>(machine->OwnerObject)))
    return true;
  const TXBaseState* state = machine ? machine->GetStateAt(stateIndex) : nullptr;
  const uint8_t flags = state ? state->Flags : 0;
  const bool serverRecord = (flags & sfLanServerRecord) != 0;
  switch (recordMode_) {
    case 1:
      return (Executing && serverRecord) || (flags & sfLanClientExecute) != 0;
    case 3:
      if (GameState() != 3) return true;
      if (!Hosting()) {
        if (!Executing) {
          // A member's request travels to the host with the next frame
          // package.
          if (flags & sfLanClientRecord) RecordStateRun(machine, stateIndex, false);
          return (flags & sfLanClientExecute) != 0;
        }
        // A member running the host's package records nothing: the host
        // recorded these runs already, and sending them back would have the
        // host run and broadcast them again without end.
        return true;
      }
      [[fallthrough]];
    default:
      // Where the game is recorded, a recorded run waits for the end of the
      // frame and runs from its recorded bytes there, as it runs on replay
      // and on every member. What runs while the frame step executes runs
      // alike everywhere and is not recorded again.
      if (!serverRecord || Executing) return true;
      return !RecordStateRun(machine, stateIndex, true);
  }
}

bool TXRecordManager::RecordStateRun(TXStateMachine* machine, int32_t index, bool deferred) {
  if (!BeginSynch(machine) || !SynchOpen()) return false;
  // A run whose owner its bytes do not find again runs now.
  synchDeferred_ = deferred && synchOwnerFound_;
  const bool waits = synchDeferred_;
  SynchState(index);
  EndSynch();
  return waits;
}

void TXRecordManager::RunDeferred() {
  // Each run names its owner as the world stands when it runs: the runs
  // before it may have taken groups and units away as well.
  const int32_t end = deferred_.Length();
  int32_t from = kPackageHeaderSize;
  for (const DeferredRun& run : deferredRuns_) {
    RunDeferredBytes(from, run.at);
    if (RenewDeferredOwner(run)) RunDeferredBytes(run.at, run.at + run.length);
    from = run.at + run.length;
  }
  RunDeferredBytes(from, end);
  deferred_.Clear(kLanActions);
  deferredRuns_.clear();
}

bool TXRecordManager::AllowLocalDecisions() const {
  switch (recordMode_) {
    case 1:
      return !RecordEnabled;
    case 3:
      return Hosting();
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------
// The frame

void TXRecordManager::AdvanceClock(const TKRTProgressTimes& times) {
  const TXRecordWorld world = World();
  if (recordMode_ == 1 && replayClock_) {
    // The step is the recording's; its new time is set as it was read.
    if (TXProject* project = Project()) {
      project->NewTime = replayNew_;
      project->Cadencer().NewTime = replayNew_;
    }
  } else if (RecordEnabled && (recordMode_ == 2 || recordMode_ == 3)) {
    KeepFrameClock(times);
    // What a recording in single play ran between the frames (the player's
    // orders) is the last frame's: its replay runs it at that frame's end,
    // before this frame's steps, where it ran.
    if (recordMode_ == 2 && recordFrame_ > 0 && AppendRecordPackage(frame_)) {
      records_.back()->RecordFrame = recordFrame_ - 1;
      frame_ = NewFramePackage();
    }
  }
  if (world.paused) return;
  const float factor = world.speedFactor == 0 ? 200.0f : world.speedFactor;
  RecordTime += double(factor) * times.DeltaTime;
}

bool TXRecordManager::AppendRecordPackage(const Package& package) {
  if (!package || package->BodyLength() <= 0) return false;
  package->Time = float(RecordTime);
  package->RecordFrame = recordFrame_;
  records_.push_back(package);
  return true;
}

void TXRecordManager::AppendAndRenewFrame() {
  if (AppendRecordPackage(frame_)) frame_ = NewFramePackage();
}

bool TXRecordManager::ReplayDue() const {
  if (replayIndex_ >= records_.size()) return false;
  // A package runs in the frame it was recorded in: the frames step as the
  // recording's did, and a paused clock stamps every frame's packages with
  // one time.
  const TXPackage& next = *records_[replayIndex_];
  if (next.RecordFrame >= 0) return next.RecordFrame <= recordFrame_;
  // Packages keep their time as a single, rounded to the nearest: compared
  // in the same precision, a package is due in the frame that stamped it
  // even when the rounding went up.
  return float(RecordTime) >= next.Time;
}

TXRecordManager::Package TXRecordManager::TakeIncoming() {
  std::lock_guard lock(IncomingLock());
  if (incoming_.empty()) return nullptr;
  Package first = std::move(incoming_.front());
  incoming_.pop_front();
  return first;
}

void TXRecordManager::AcceptGamePackage(std::unique_ptr<TXPackage> package) {
  // Called under IncomingLock.
  incoming_.push_back(Package(std::move(package)));
  if (!Hosting()) lockstep_->ActionPackageArrived();
}

TXPlayer* TXRecordManager::RequesterOf(const TXPackage& package, const TXRecordWorld& world) const {
  const TXLanClientInfoBase* member = FindClientInfo(package.SenderId());
  if (!member || !world.players || member->PlayerName.empty()) return nullptr;
  return world.players->FindPlayerByName(member->PlayerName);
}

void TXRecordManager::ProcessFrame(const TKRTProgressTimes& /*times*/) {
  const TXRecordWorld world = World();
  FrameSeed = GetAnimationRandomKey();
  // A member executes the host's packages one by one, each with its own
  // object pass: in step with the host, exactly those of the host's frame
  // that runs now (budget), else every one that came.
  int32_t budget = -1;
  auto executeReceived = [this, &budget] {
    if (budget == 0) return false;
    Package received = TakeIncoming();
    if (!received) return false;
    if (budget > 0) --budget;
    ExecuteActions(*received);
    AppendRecordPackage(received);
    return true;
  };
  bool memberRan = false;
  switch (recordMode_) {
    case 3:
      if (Hosting()) {
        while (Package request = TakeIncoming()) {
          if (TXPlayer* requester = RequesterOf(*request, world))
            ExecuteRequest(*request, requester);
          else
            LogPeerFault("TXRecordManager: actions from a member without a player are dropped");
        }
        Executing = true;
        RunDeferred();
        if (RecordEnabled) CollectStatesTags();
        SendFramePackage(frame_);
        AppendAndRenewFrame();
      } else {
        if (AppendRecordPackage(frame_)) {
          SendFramePackage(frame_);
          frame_ = NewFramePackage();
        }
        frame_->Clear(kLanActions);
        Executing = true;
        budget = lockstep_->TakeFramePackages();
        memberRan = executeReceived();
        AppendAndRenewFrame();
      }
      break;
    case 2:
      Executing = true;
      RunDeferred();
      if (RecordEnabled) CollectStatesTags();
      AppendAndRenewFrame();
      break;
    case 1:
      Executing = true;
      if (ReplayDue()) ExecuteActions(*records_[replayIndex_++]);
      break;
    default:
      break;
  }
  ObjectPass(world);
  if (recordMode_ == 1) {
    while (ReplayDue()) {
      ExecuteActions(*records_[replayIndex_++]);
      ObjectPass(world);
    }
  } else if (recordMode_ == 3 && LanMode() == 1) {
    (void)memberRan;
    while (executeReceived()) {
      AppendAndRenewFrame();
      ObjectPass(world);
    }
  }
  FreeDestroyRequests();
  Executing = false;
  EndFrame(world);
  if (recordMode_ == 1) ReplayNextFrameClock();
}

// ---------------------------------------------------------------------------
// The frame clock of a recording and of its replay

void TXRecordManager::KeepFrameClock(const TKRTProgressTimes& times) {
  // Frames are kept one after the other from the reset's; a gap ends the
  // keeping (the replay then goes by its own clock).
  if (clockFrames_ < 0 || recordFrame_ != clockFrames_ + 1) {
    clockFrames_ = -1;
    return;
  }
  ++clockFrames_;
  const double step = times.DeltaTime, newTime = times.NewTime;
  uint8_t kind = 2;
  if (clockFrames_ > 1 && newTime == clockLastNew_ + step)
    kind = 0;
  else if (clockFrames_ > 1 && newTime == clockLastNew_)
    kind = 1;
  clockLastNew_ = newTime;
  if (kind != 2 && !clockRuns_.empty()) {
    ClockRun& last = clockRuns_.back();
    if (last.kind == kind && std::memcmp(&last.step, &step, sizeof step) == 0) {
      ++last.count;
      return;
    }
  }
  clockRuns_.push_back({step, newTime, 1, kind});
}

void TXRecordManager::ReplayNextFrameClock() {
  if (!replayClock_) return;
  while (replayRun_ < clockRuns_.size() && replayInRun_ >= clockRuns_[replayRun_].count) {
    ++replayRun_;
    replayInRun_ = 0;
  }
  TXProject* project = Project();
  if (replayRun_ >= clockRuns_.size() || !project) {
    ReleaseFrameClock();
    return;
  }
  const ClockRun& run = clockRuns_[replayRun_];
  ++replayInRun_;
  TKRTCadencer& clock = project->Cadencer();
  // Each tick is then one step of exactly the recorded length (its time
  // multiplier over one frame a second), from the new time the last frame
  // had.
  clock.NewTime = replayNew_;
  replayNew_ = run.kind == 0 ? replayNew_ + run.step : run.kind == 1 ? replayNew_ : run.newTime;
  clock.FPS = 1;
  clock.SetTimeMultiplier(run.step > 0 ? run.step : 1e-9);
}

void TXRecordManager::ReleaseFrameClock() {
  if (!replayClock_) return;
  replayClock_ = false;
  if (TXProject* project = Project()) {
    // The clock's own steps go on from where the recording's ended.
    TKRTCadencer& clock = project->Cadencer();
    clock.FPS = savedClockFPS_;
    clock.SetTimeMultiplier(1.0);
    clock.TimeOrigin = clock.GetRawTime() - clock.NewTime;
  }
}

std::string TXRecordManager::FrameClockText() const {
  std::string text;
  char number[64];
  auto put = [&](double value) {
    const auto end = std::to_chars(number, number + sizeof number, value, std::chars_format::hex).ptr;
    text.append(number, end);
  };
  for (const ClockRun& run : clockRuns_) {
    if (!text.empty()) text += ' ';
    if (run.kind == 2) {
      put(run.step);
      text += '@';
      put(run.newTime);
    } else {
      text += std::to_string(run.count);
      text += run.kind == 0 ? '*' : '~';
      put(run.step);
    }
  }
  return text;
}

bool TXRecordManager::ReadFrameClock(const std::string& text) {
  clockRuns_.clear();
  const char* at = text.data();
  const char* const end = at + text.size();
  auto number = [&](double& value) {
    const auto result = std::from_chars(at, end, value, std::chars_format::hex);
    if (result.ec != std::errc()) return false;
    at = result.ptr;
    return true;
  };
  while (at < end) {
    if (*at == ' ') {
      ++at;
      continue;
    }
    ClockRun run;
    int32_t count = 0;
    const auto counted = std::from_chars(at, end, count);
    if (counted.ec == std::errc() && counted.ptr < end && (*counted.ptr == '*' || *counted.ptr == '~')) {
      if (count <= 0) return false;
      run.kind = *counted.ptr == '*' ? 0 : 1;
      run.count = count;
      at = counted.ptr + 1;
      if (!number(run.step)) return false;
    } else {
      run.kind = 2;
      run.count = 1;
      if (!number(run.step) || at >= end || *at++ != '@' || !number(run.newTime)) return false;
    }
    if (!(run.step >= 0) || !(run.step <= 1e6)) return false;
    clockRuns_.push_back(run);
  }
  return true;
}

std::string TXRecordManager::PackageFramesText() const {
  // Runs "FIRST+COUNT": COUNT packages of the frames FIRST, FIRST + 1, ...
  std::string text;
  int32_t first = -1, count = 0;
  auto flush = [&] {
    if (count == 0) return;
    if (!text.empty()) text += ' ';
    text += std::to_string(first) + '+' + std::to_string(count);
  };
  for (const Package& package : records_) {
    if (count > 0 && package->RecordFrame == first + count) {
      ++count;
      continue;
    }
    flush();
    first = package->RecordFrame;
    count = 1;
  }
  flush();
  return text;
}

void TXRecordManager::ReadPackageFrames(const std::string& text) {
  std::vector<int32_t> frames;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    if (*at == ' ') {
      ++at;
      continue;
    }
    int32_t first = 0, count = 0;
    const auto a = std::from_chars(at, end, first);
    if (a.ec != std::errc() || a.ptr >= end || *a.ptr != '+') return;
    const auto b = std::from_chars(a.ptr + 1, end, count);
    if (b.ec != std::errc() || first < 0 || count <= 0 || size_t(count) > records_.size() - frames.size()) return;
    for (int32_t i = 0; i < count; ++i) frames.push_back(first + i);
    at = b.ptr;
  }
  // Only a list for every package counts.
  if (frames.size() != records_.size()) return;
  for (size_t i = 0; i < frames.size(); ++i) records_[i]->RecordFrame = frames[i];
}

std::string TXRecordManager::DigestKey(int32_t recordFrame) {
  return std::string(kDigestsKey) + ".F" + std::to_string(recordFrame);
}

void TXRecordManager::EndFrame(const TXRecordWorld& world) {
  ++recordFrame_;
  if (LanMode() != 0) lockstep_->FrameEnded();
  if (!RecordEnabled || recordFrame_ % kDigestEvery != 0) return;
  // Kept in a list with room made at the reset (frames allocate nothing);
  // the record tree gets them when the section is written.
  if (recordMode_ == 2 || (recordMode_ == 3 && Hosting() && GameState() == 3)) {
    digests_.push_back({recordFrame_, GameStateDigest(world.players, world.space)});
    return;
  }
  if (recordMode_ != 1) return;
  while (replayDigest_ < digests_.size() && digests_[replayDigest_].first < recordFrame_) ++replayDigest_;
  if (replayDigest_ >= digests_.size() || digests_[replayDigest_].first != recordFrame_) return;
  const uint64_t recorded = digests_[replayDigest_].second;
  const uint64_t own = GameStateDigest(world.players, world.space);
  if (own == recorded) return;
  if (replayMismatches_++ > 0) return;
  firstReplayMismatch_ = recordFrame_;
  // Replays played at another frame rate than their recording depart as
  // well: told once, not as an error.
  LogInfo(Format("TXRecordManager: the replay's game state (%s) departs from its recording (%s) at frame %d",
                 DigestText(own), DigestText(recorded), recordFrame_));
  lockstep_->ShowNotice(Format("The replay departs from its recording at frame %d", recordFrame_));
}

TXGameObject* TXRecordManager::GameObjectOf(TObject* entry) {
  if (!entry) return nullptr;
  if (typeid(*entry) == typeid(TXGameObject)) return static_cast<TXGameObject*>(entry);
  return dynamic_cast<TXGameObject*>(entry);
}

void TXRecordManager::ObjectPass(const TXRecordWorld& world) {
  TXSpacePartition* space = world.space;
  if (!space) return;
  const TPersistentObjectList& list = space->UniqueGOList();
  space->UniqNullIndex = 0;
  // A states-tag step may free objects or add some: the list is read afresh
  // at every index.
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    if (i >= list.Count()) continue;
    TObject* entry = list[i];
    if (!entry) {
      if (i > 0) space->UniqNullIndex = i;
      continue;
    }
    TXGameObject* object = GameObjectOf(entry);
    if (!object || !(object->StatesTagFlags & StatesTagRunChanged)) continue;
    SetAnimationRandomKey(int32_t((int64_t(FrameSeed) + i) % kGameSeedModulus));
    object->ExecuteTagStatesChangedState();
    // The step may have freed the object.
    if (i >= list.Count() || list[i] != entry) continue;
    object->PrevStatesTag = object->StatesTag;
    if (object->StatesTagFlags & StatesTagUnrecorded)
      object->StatesTagFlags &= uint8_t(~StatesTagRunChanged);
    else
      object->StatesTagFlags = 0;
  }
}

// ---------------------------------------------------------------------------
// The recording

void TXRecordManager::Reset() {
  ResetRecording();
  // A game's time starts at 0 at its load, recorded or replayed alike.
  RestartGameClock();
}

void TXRecordManager::ResetRecording() {
  // A map load starts here: in a LAN game's ready phase with the session's
  // seed.
  lockstep_->MapLoading();
  recordFrame_ = 0;
  ReleaseFrameClock();
  clockRuns_.clear();
  clockRuns_.reserve(kRecordRoom);
  clockFrames_ = 0;
  clockLastNew_ = 0;
  replayMismatches_ = firstReplayMismatch_ = 0;
  digests_.clear();
  digests_.reserve(kDigestRoom);
  replayDigest_ = 0;
  RecordEnabled = false;
  records_.clear();
  records_.reserve(kRecordRoom);
  {
    std::lock_guard lock(IncomingLock());
    incoming_.clear();
  }
  frame_->Clear(kLanActions);
  deferred_.Clear(kLanActions);
  deferredRuns_.clear();
  synchMachine_ = nullptr;
  synchDeferred_ = false;
  recordParser_->Clear();
  MakeSpares(kRecordRoom);
  replayIndex_ = 0;
  RecordTime = 0;
  // A map load frees every object right after: the requested ones go now,
  // so that no request outlives its object.
  FreeDestroyRequests();
}

void TXRecordManager::RestartGameClock() {
  TXProject* project = Project();
  if (!project) return;
  TKRTCadencer& clock = project->Cadencer();
  clock.NewTime = 0;
  clock.RestartClock();
  project->NewTime = 0;
}

void TXRecordManager::EnableRecording() {
  RecordEnabled = RecordInitializeEnabled;
  // A LAN game's recording keeps the seed its map was loaded with.
  if (lockstep_->Phase() == TLockstepPhase::lpLoading) recordParser_->WriteInteger(kSessionSeedKey, lockstep_->Seed());
  NumberWorldObjects(World());
}

void TXRecordManager::NumberWorldObjects(const TXRecordWorld& world) {
  TXSpacePartition* space = world.space;
  if (!space) return;
  // Ids read from the file stay; the others are handed out in child order,
  // which a load of the same file repeats.
  for (int32_t i = 0; i < space->GetChildCount(); ++i)
    if (TXGameObject* object = GameObjectOf(space->GetChild(i))) space->GetOrAssignUniqueId(object);
}

void TXRecordManager::OnTerminated(int32_t reason) {
  TXLanManager::OnTerminated(reason);
  {
    std::lock_guard lock(IncomingLock());
    incoming_.clear();
  }
  lockstep_->Terminated(reason, RefusalReason());
  ToGuiRoot(leTerminated, reason);
}

void TXRecordManager::OnSessionOpened() {
  TXLanManager::OnSessionOpened();
  lockstep_->SessionOpened();
}

void TXRecordManager::BeforeLoadOrder() { lockstep_->HostAllReady(); }

void TXRecordManager::OnPackage(TXLanClientInfoBase* member, TXPackage& package) {
  // The lockstep hears every game packet (its sender is alive) and takes
  // its own codes; the rest goes on.
  if (member && member != &OwnInfo() && lockstep_->OnPackage(member->ID, package)) {
    TXLan::OnPackage(member, package);
    return;
  }
  TXLanManager::OnPackage(member, package);
}

// ---------------------------------------------------------------------------
// LAN events

void TXRecordManager::ToGuiRoot(int32_t code, int32_t tag) {
  const TXRecordWorld world = World();
  if (world.running && world.guiRoot) world.guiRoot->LanEvent(code, tag);
}

void TXRecordManager::OnConnecting(TXLanClientInfoBase* member) {
  TXLanManager::OnConnecting(member);
  ToGuiRoot(leConnect, IdOf(member));
}

void TXRecordManager::OnDisconnecting(TXLanClientInfoBase* member) {
  // The id first: the record goes after the handling.
  const int32_t id = IdOf(member);
  if (member) lockstep_->MemberLeft(*member);
  TXLanManager::OnDisconnecting(member);
  ToGuiRoot(leDisconnect, id);
}

void TXRecordManager::OnError(TXLanClientInfoBase* member) {
  TXLanManager::OnError(member);
  ToGuiRoot(leError, IdOf(member));
}

void TXRecordManager::OnClientInfo(TXLanClientInfoBase* member) {
  TXLanManager::OnClientInfo(member);
  ToGuiRoot(leClientInfo, IdOf(member));
}

void TXRecordManager::OnServerList() {
  TXLanManager::OnServerList();
  ToGuiRoot(leLocalSrvList, 0);
}

void TXRecordManager::OnParser(TXLanClientInfoBase* member) {
  TXLanManager::OnParser(member);
  ToGuiRoot(leParser, IdOf(member));
}

void TXRecordManager::OnLanEvent(int32_t code) {
  TXLanManager::OnLanEvent(code);
  ToGuiRoot(code, 0);
}

void TXRecordManager::OnGameStarted() {
  TXLanManager::OnGameStarted();
  lockstep_->GameStarted();
  ToGuiRoot(leReady, 0);
}

void TXRecordManager::WriteRecordSection(TStream& stream) {
  for (const auto& [frame, digest] : digests_) recordParser_->WriteString(DigestKey(frame), DigestText(digest));
  // A recording whose every frame and package has its frame gives the
  // replay its frames (a saved game read back holds packages without).
  const bool framed =
      clockFrames_ > 0 && clockFrames_ + 1 >= recordFrame_ &&
      std::all_of(records_.begin(), records_.end(), [](const Package& package) { return package->RecordFrame >= 0; });
  delete recordParser_->FindPath(kFrameClockKey);
  delete recordParser_->FindPath(kPackageFramesKey);
  if (framed) {
    recordParser_->WriteString(kFrameClockKey, FrameClockText());
    recordParser_->WriteString(kPackageFramesKey, PackageFramesText());
  }
  recordParser_->WriteBinary(stream);
  stream.WriteValue<double>(RecordTime);
  StreamWriteZeros(stream, 108);
  stream.WriteValue<int32_t>(int32_t(records_.size()));
  for (const Package& package : records_) {
    stream.WriteValue<float>(package->Time);
    package->WriteToStream(stream);
  }
}

void TXRecordManager::ReadDigests() {
  digests_.clear();
  replayDigest_ = 0;
  const TKRTParserStruct* node = recordParser_->FindPath(kDigestsKey);
  if (!node) return;
  for (const TKRTParserStruct* child : node->Children()) {
    int32_t frame = 0;
    uint64_t digest = 0;
    const char* begin = child->Name.data() + 1;
    const char* end = child->Name.data() + child->Name.size();
    if (child->Name.size() < 2 || child->Name[0] != 'F' || std::from_chars(begin, end, frame).ptr != end ||
        !ParseDigestText(child->Value, digest))
      continue;
    digests_.push_back({frame, digest});
  }
  std::sort(digests_.begin(), digests_.end());
}

void TXRecordManager::ReadRecordSection(TStream& stream, bool replay) {
  records_.clear();
  replayIndex_ = 0;
  frame_->Clear(kLanActions);
  try {
    if (!recordParser_->ReadBinary(stream, kMaxRecordParserDepth, kMaxRecordParserNodes))
      throw EReadError("the record tree does not read");
    RecordTime = stream.ReadValue<double>();
    if (replay) {
      RecordTime = 0;
      RestartGameClock();
      // A LAN game's replay loads its map with the seed the game had.
      const int32_t seed = recordParser_->ReadInteger(kSessionSeedKey, -1);
      if (seed >= 0 && seed < kGameSeedModulus) SetAnimationRandomKey(seed);
      ReadDigests();
    } else {
      // A saved game goes on with frames counted anew: its digests no
      // longer name its frames.
      delete recordParser_->FindPath(kDigestsKey);
      digests_.clear();
    }
    if (stream.Remaining() < 112) throw EReadError("the record section is cut short");
    stream.Seek(108, TSeekOrigin::soCurrent);
    const int32_t count = stream.ReadValue<int32_t>();
    // Every package takes its time and a header at least.
    constexpr int64_t kLeast = 4 + kPackageHeaderSize;
    if (count < 0 || count > kMaxRecordPackages || int64_t(count) * kLeast > stream.Remaining())
      throw EReadError("the record section announces " + std::to_string(count) + " packages");
    records_.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      auto package = std::make_shared<TXPackage>();
      const float time = stream.ReadValue<float>();
      if (!package->ReadFromStream(stream) || !package->IsComplete())
        throw EReadError("recorded package " + std::to_string(i) + " does not read");
      package->Time = time;
      records_.push_back(std::move(package));
    }
    if (replay) {
      ReadPackageFrames(recordParser_->ReadString(kPackageFramesKey, ""));
      // The frames step as the recording's did, from the load's frame on.
      if (ReadFrameClock(recordParser_->ReadString(kFrameClockKey, "")) && !clockRuns_.empty()) {
        if (TXProject* project = Project()) {
          replayClock_ = true;
          replayRun_ = 0;
          replayInRun_ = 0;
          replayNew_ = project->Cadencer().NewTime;
          savedClockFPS_ = project->Cadencer().FPS;
        }
      } else {
        clockRuns_.clear();
      }
      clockFrames_ = -1;
    }
  } catch (const Exception& e) {
    LogPeerFault(std::string("TXRecordManager.ReadRecordSection: ") + e.what() + "; the recording is dropped");
    records_.clear();
    recordParser_->Clear();
  }
}

}  // namespace engine
