// TXLockstep: keeps the copies of a LAN game in step, frame by frame. The
// record manager owns one and drives it; the program and the tests run the
// same code.
//
// The start. Once every member is ready the host picks the session's game
// seed and sends it (kLanSessionStart) just before the load order (1111):
// every copy loads the map with that seed and with its frame clock at time
// 0 stepping fixed frames of 1/framesPerSecond s, holds its frames once the
// map is loaded, and starts on the host's go (1121) at game frame 0. A copy that asks to
// join after the ready phase is refused with the reason (net/lan/lan.h).
//
// The frames. The host plays its frames (at the wall clock's pace, or as
// fast as its members follow) and sends after each one, behind the frame's
// action package, "frame N done" (kLanFrame). A member plays frame N only
// once the host's frame N is done, and executes in it exactly the action
// packages the host sent for frame N: it never runs ahead. Members answer
// (kLanFrameAck) every few frames; the host runs at most maxLead frames
// ahead of its slowest member. Frames wait on the frame clocks' hold
// (scene/tree/cadencer.h), which the arrival of what they wait for lifts.
//
// The digest. Every digestEvery frames (one second of game time) the host
// sends the game state's digest (net/record/digest.h) with its frame, and
// every member compares its own and answers with it; a difference is
// logged with the frame and becomes the notice (both sides).
//
// Faults. Packages travel on one TCP connection per member, which
// delivers them whole, once and in order, or ends; frame numbers that do
// not follow each other end the session all the same. Both sides send a
// keepalive when they have sent nothing for keepAliveEvery. A member that
// is silent past the timeout, or holds the host back past it, is dropped
// (the others go on); the host shows a notice while it waits. Between the
// load order and the go every copy waits on the others' loads (the go),
// bounded by loadTimeout, as a load reads nothing and sends nothing. A member
// whose host is silent shows a notice, and past the timeout leaves the
// session: its game is over. A host that leaves ends every member's game
// with a notice.
//
// Everything runs on the main thread: the record manager's package
// handlers, its frame step, and a timer of the event loop for the clocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/events.h"

namespace engine {

class TKRTCadencerHold;
class TXLanClientInfoBase;
class TXPackage;
class TXRecordManager;

struct TLockstepSettings {
  int32_t framesPerSecond = 60;
  // The host plays its frames at the wall clock's pace; false: as fast as
  // its members follow.
  bool realTime = true;
  int32_t digestEvery = 60;  // frames between digests: one game second
  int32_t ackEvery = 10;     // frames between a member's answers
  int32_t maxLead = 120;     // frames the host runs ahead of its slowest member
  std::chrono::milliseconds noticeAfter{2000};
  std::chrono::milliseconds timeout{15000};
  // While the map loads, on this copy or another, nobody is heard: a copy
  // that loads reads and sends nothing until its load is over. Between the
  // load order and the go, a peer is given up only when silent past this
  // bound; the go (every copy has loaded) starts the timeout's clocks anew.
  std::chrono::milliseconds loadTimeout{180000};
  std::chrono::milliseconds keepAliveEvery{1000};
};

enum class TLockstepPhase {
  lpIdle,      // no game
  lpLoading,   // the map loads (the seed is known)
  lpStarting,  // the map is loaded: frames wait for the go
  lpRunning,   // frames in step
  lpOver,      // the session ended during the game
};

class TXLockstep {
 public:
  explicit TXLockstep(TXRecordManager& owner);
  ~TXLockstep();
  TXLockstep(const TXLockstep&) = delete;
  TXLockstep& operator=(const TXLockstep&) = delete;

  TLockstepSettings Settings;

  TLockstepPhase Phase() const { return phase_; }
  // Game frames played since the go.
  int32_t Frame() const { return frame_; }
  // The session's game seed (valid from lpLoading on).
  int32_t Seed() const { return seed_; }
  // What the player should be told now ("" for nothing): who is waited
  // for, who was dropped, that the game differs from the host's, that the
  // host left.
  const std::string& Notice() const { return notice_; }
  // The last digest taken here and its frame (0 before the first).
  uint64_t LastDigest() const { return lastDigest_; }
  int32_t LastDigestFrame() const { return lastDigestFrame_; }
  // Digest comparisons that failed, and the frame of the first.
  int32_t Mismatches() const { return mismatches_; }
  int32_t FirstMismatchFrame() const { return firstMismatch_; }
  // Whether the next frame may run now.
  bool FrameAllowed() const;
  // The host: the last frame every member has answered (Frame() with no
  // member).
  int32_t MembersFrame() const {
    int32_t acked = frame_;
    SlowestMember(acked);
    return acked;
  }

  // --- What the record manager tells it.
  // A session was opened or joined.
  void SessionOpened();
  // The host: every member is ready; the seed goes out before the load
  // order.
  void HostAllReady();
  // The project resets its recording for a load: in the ready phase the
  // session's seed becomes the game seed first.
  void MapLoading();
  // A frame ended (after its object pass): the start is held until the
  // go; a game frame is counted, digested and announced.
  void FrameEnded();
  // The go arrived.
  void GameStarted();
  // A member: how many of the received action packages belong to the
  // frame that runs now (the host's next frame).
  int32_t TakeFramePackages();
  // A member: an action package of the host arrived.
  void ActionPackageArrived() { ++pendingActions_; }
  // A lockstep package (or any game packet, which shows its sender is
  // alive); true when it was a lockstep code.
  bool OnPackage(int32_t memberId, TXPackage& package);
  void MemberLeft(const TXLanClientInfoBase& member);
  // The session ended (reason 1: the host refused the join, with why).
  void Terminated(int32_t reason, const std::string& why);
  // Checks the clocks: keepalives, notices, timeouts, the host's pace.
  void Service();
  // Makes text the notice (a replay's record manager tells its own).
  void ShowNotice(const std::string& text);

 private:
  using Clock = std::chrono::steady_clock;
  struct HostFrame {
    int32_t frame = 0;
    int32_t packages = 0;
    bool hasDigest = false;
    uint64_t digest = 0;
  };
  struct MemberState {
    int32_t acked = 0;
    Clock::time_point heard;
  };
  void SetNotice(const std::string& text);
  void Send(uint16_t code, int32_t frame, bool withDigest, uint64_t digest);
  // The frame clock steps fixed frames of the game (its own rate is kept
  // for the game's end).
  void UseGameFrames();
  void Hold(bool on);
  void UpdateHold();
  void StartTimer(uint32_t ms);
  void StopTimer();
  void Compare(int32_t frame, uint64_t theirs, const std::string& whose);
  std::string MemberName(int32_t id) const;
  // Its nick, else its player, else its address.
  static std::string NameOf(const TXLanClientInfoBase& member);
  // The member that holds the host back the most (0 for none).
  int32_t SlowestMember(int32_t& acked) const;
  void GiveUp(const std::string& notice);
  // The host closes a member's connection (its notice says why).
  void Drop(int32_t memberId);
  // When the host's next frame is due by the wall clock.
  Clock::time_point NextFrameDue() const;

  TXRecordManager& owner_;
  TLockstepPhase phase_ = TLockstepPhase::lpIdle;
  bool host_ = false;
  // The seed became the game seed for the load.
  bool loadSeen_ = false;
  // The notice is about a wait (it goes when the wait ends).
  bool waitNotice_ = false;
  // The session ends by the lockstep's own decision (its notice stays).
  bool gaveUp_ = false;
  int32_t dropped_ = 0;  // the member being dropped
  int32_t seed_ = 0;
  int32_t frame_ = 0;
  std::string notice_;
  uint64_t lastDigest_ = 0;
  int32_t lastDigestFrame_ = 0;
  int32_t mismatches_ = 0, firstMismatch_ = 0;
  // A member: the host's frames done and not yet played, and the action
  // packages received since the last one.
  std::map<int32_t, HostFrame> hostFrames_;
  int32_t hostFrame_ = 0;
  int32_t pendingActions_ = 0;
  Clock::time_point heardHost_;
  // The host: its members' answers in the game, when each was last heard
  // from, and its own digests.
  std::map<int32_t, MemberState> members_;
  std::map<int32_t, Clock::time_point> heardMembers_;
  std::map<int32_t, uint64_t> hostDigests_;
  Clock::time_point started_, lastSent_, waitingSince_, noticeAt_;
  bool waiting_ = false;
  int32_t savedFPS_ = -1;  // the frame clock's own, while the game sets it
  std::unique_ptr<TKRTCadencerHold> hold_;
  platform::TWindowHandle timer_ = 0;
  uint32_t timerMs_ = 0;
};

}  // namespace engine
