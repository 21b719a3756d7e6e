#include "net/record/lockstep.h"

#include <algorithm>
#include <random>

#include "base/classes/format.h"
#include "base/files/log.h"
#include "content/animations/animation.h"
#include "net/record/digest.h"
#include "net/record/recordmanager.h"
#include "platform/sockets.h"
#include "project/project.h"
#include "scene/tree/cadencer.h"

namespace engine {

namespace {

constexpr uintptr_t kTimerId = 1;
// The clocks are looked at this often; while frames wait, every few
// milliseconds (the wait also serves the sockets then: a held frame clock
// in its as-soon-as-possible mode keeps the message queue busy), or at the
// host's next frame when it waits for the wall clock.
constexpr uint32_t kServiceMs = 100, kHeldMs = 2;
// Digests of its own the host keeps for its members' answers.
constexpr size_t kKeptDigests = 16;
// How long a notice stands before a wait's notice may take its place.
constexpr std::chrono::seconds kNoticeKept{5};

int32_t Seconds(std::chrono::milliseconds ms) { return int32_t(ms.count() / 1000); }

}  // namespace

TXLockstep::TXLockstep(TXRecordManager& owner) : owner_(owner) {}

TXLockstep::~TXLockstep() {
  StopTimer();
  if (timer_) platform::DeallocateHWnd(timer_);
}

// ---------------------------------------------------------------------------
// Frames

bool TXLockstep::FrameAllowed() const {
  switch (phase_) {
    case TLockstepPhase::lpStarting:
      return false;
    case TLockstepPhase::lpRunning:
      break;
    default:
      return true;
  }
  if (!host_) return hostFrames_.count(frame_ + 1) != 0;
  if (Settings.realTime) {
    if (Clock::now() < NextFrameDue()) return false;
  }
  int32_t acked = 0;
  return SlowestMember(acked) == 0 || frame_ - acked < Settings.maxLead;
}

TXLockstep::Clock::time_point TXLockstep::NextFrameDue() const {
  return started_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(double(frame_) / Settings.framesPerSecond));
}

int32_t TXLockstep::SlowestMember(int32_t& acked) const {
  int32_t slowest = 0;
  for (const auto& [id, state] : members_)
    if (slowest == 0 || state.acked < acked) {
      slowest = id;
      acked = state.acked;
    }
  return slowest;
}

void TXLockstep::Hold(bool on) {
  if (on && !hold_)
    hold_ = std::make_unique<TKRTCadencerHold>();
  else if (!on)
    hold_.reset();
  if (owner_.LanMode() == 0) return;
  uint32_t ms = on ? kHeldMs : kServiceMs;
  if (on && host_ && Settings.realTime && phase_ == TLockstepPhase::lpRunning) {
    // Waiting for the wall clock: woken at the next frame's time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(NextFrameDue() - Clock::now()).count() + 1;
    if (left > 0 && left < int64_t(kServiceMs)) ms = std::max(uint32_t(left), kHeldMs);
  }
  StartTimer(ms);
}

void TXLockstep::UpdateHold() { Hold(!FrameAllowed()); }

void TXLockstep::StartTimer(uint32_t ms) {
  if (timerMs_ == ms) return;
  if (!timer_) {
    platform::EventLoop();
    timer_ = platform::AllocateHWnd([this](platform::TMessage& message) {
      if (message.Msg != platform::WM_TIMER) return;
      if (hold_) platform::ServiceSockets(0);
      Service();
    });
  }
  timerMs_ = platform::SetTimer(timer_, kTimerId, ms) ? ms : 0;
}

void TXLockstep::StopTimer() {
  if (timer_ && timerMs_) platform::KillTimer(timer_, kTimerId);
  timerMs_ = 0;
}

void TXLockstep::SessionOpened() {
  phase_ = TLockstepPhase::lpIdle;
  host_ = owner_.Hosting();
  frame_ = hostFrame_ = pendingActions_ = 0;
  mismatches_ = firstMismatch_ = lastDigestFrame_ = 0;
  lastDigest_ = 0;
  hostFrames_.clear();
  members_.clear();
  hostDigests_.clear();
  notice_.clear();
  gaveUp_ = waiting_ = loadSeen_ = false;
  heardHost_ = lastSent_ = Clock::now();
  Hold(false);
  StartTimer(kServiceMs);
}

void TXLockstep::HostAllReady() {
  if (!owner_.Hosting()) return;
  seed_ = int32_t(std::random_device{}() % uint32_t(kGameSeedModulus));
  phase_ = TLockstepPhase::lpLoading;
  loadSeen_ = false;
  // Sent at once, not queued: it must reach every member before the load
  // order, which is sent at once too.
  TXPackage p;
  p.Clear(kLanSessionStart);
  p.WriteInteger(seed_);
  p.WriteInteger(Settings.framesPerSecond);
  owner_.SendToSession(p, nullptr, false);
  lastSent_ = Clock::now();
}

void TXLockstep::MapLoading() {
  if (phase_ != TLockstepPhase::lpLoading) return;
  SetAnimationRandomKey(seed_);
  loadSeen_ = true;
  // Every copy's frame clock starts the game at time 0 with fixed frames:
  // the map's objects take their times from it, and a step's time is a
  // difference of two clock readings, whose rounding depends on where the
  // clock stood (copies that ran different numbers of frames before the
  // load parted by a rounding in the first frames).
  UseGameFrames();
  owner_.RestartGameClock();
}

void TXLockstep::UseGameFrames() {
  TXProject* project = owner_.Project();
  if (!project) return;
  TKRTCadencer& clock = project->Cadencer();
  if (savedFPS_ < 0) savedFPS_ = clock.FPS;
  clock.FPS = Settings.framesPerSecond;
}

void TXLockstep::GameStarted() {
  if (phase_ != TLockstepPhase::lpStarting && phase_ != TLockstepPhase::lpLoading) return;
  phase_ = TLockstepPhase::lpRunning;
  frame_ = 0;
  started_ = heardHost_ = Clock::now();
  // The loads are over: whom this copy's own load kept it from hearing is
  // heard from the go on.
  for (auto& [id, heard] : heardMembers_) heard = started_;
  members_.clear();
  for (int i = 0; i < owner_.MemberCount(); ++i)
    if (const TXLanClientInfoBase* m = owner_.Member(i); m && m != &owner_.OwnInfo())
      members_[m->ID] = MemberState{0, started_};
  UseGameFrames();
  UpdateHold();
}

int32_t TXLockstep::TakeFramePackages() {
  if (phase_ != TLockstepPhase::lpRunning || host_) return -1;
  const auto it = hostFrames_.find(frame_ + 1);
  if (it == hostFrames_.end()) {
    LogPeerFault(Format("TXLockstep: frame %d ran before the host's", frame_ + 1));
    return 0;
  }
  return it->second.packages;
}

void TXLockstep::FrameEnded() {
  if (phase_ == TLockstepPhase::lpLoading && loadSeen_) {
    // Loaded: nothing moves until the go.
    phase_ = TLockstepPhase::lpStarting;
    UpdateHold();
    return;
  }
  if (phase_ != TLockstepPhase::lpRunning) return;
  ++frame_;
  const bool digestFrame = Settings.digestEvery > 0 && frame_ % Settings.digestEvery == 0;
  if (digestFrame) {
    const TXRecordWorld world = owner_.World();
    lastDigest_ = GameStateDigest(world.players, world.space);
    lastDigestFrame_ = frame_;
  }
  if (host_) {
    if (digestFrame) {
      hostDigests_[frame_] = lastDigest_;
      while (hostDigests_.size() > kKeptDigests) hostDigests_.erase(hostDigests_.begin());
    }
    Send(kLanFrame, frame_, digestFrame, lastDigest_);
  } else {
    const auto it = hostFrames_.find(frame_);
    if (it != hostFrames_.end()) {
      if (digestFrame && it->second.hasDigest) Compare(frame_, it->second.digest, "the host's");
      hostFrames_.erase(it);
    }
    if (digestFrame || (Settings.ackEvery > 0 && frame_ % Settings.ackEvery == 0))
      Send(kLanFrameAck, frame_, digestFrame, lastDigest_);
  }
  UpdateHold();
}

void TXLockstep::Compare(int32_t frame, uint64_t theirs, const std::string& whose) {
  const auto mine = host_ ? hostDigests_.find(frame) : hostDigests_.end();
  const uint64_t own = host_ ? (mine == hostDigests_.end() ? theirs : mine->second) : lastDigest_;
  if (own == theirs) return;
  if (mismatches_++ == 0) firstMismatch_ = frame;
  LogError(Format("TXLockstep: at frame %d this game's state (%s) differs from %s (%s)", frame, DigestText(own), whose,
                  DigestText(theirs)));
  if (mismatches_ == 1)
    SetNotice(Format("This game differs from %s since frame %d (second %d)", whose, frame,
                     frame / std::max(1, Settings.framesPerSecond)));
}

// ---------------------------------------------------------------------------
// Packages

void TXLockstep::Send(uint16_t code, int32_t frame, bool withDigest, uint64_t digest) {
  auto p = std::make_shared<TXPackage>();
  p->Clear(code);
  p->WriteInteger(frame);
  if (code != kLanKeepAlive) {
    p->WriteByte(withDigest ? 1 : 0);
    if (withDigest) {
      p->WriteInteger(int32_t(uint32_t(digest)));
      p->WriteInteger(int32_t(uint32_t(digest >> 32)));
    }
  }
  if (host_)
    owner_.QueueToSession(p, nullptr, false);
  else
    owner_.QueueToServer(p);
  lastSent_ = Clock::now();
}

bool TXLockstep::OnPackage(int32_t memberId, TXPackage& package) {
  const auto now = Clock::now();
  if (host_) {
    if (auto it = members_.find(memberId); it != members_.end()) it->second.heard = now;
    heardMembers_[memberId] = now;
  } else {
    heardHost_ = now;
  }
  const uint16_t code = package.Code();
  if (code != kLanSessionStart && code != kLanFrame && code != kLanFrameAck && code != kLanKeepAlive) return false;
  package.Seek(0);
  int32_t first = 0, second = 0, low = 0, high = 0;
  uint8_t flags = 0;
  if (!package.TryReadInteger(first)) return true;
  switch (code) {
    case kLanSessionStart:
      if (host_ || !package.TryReadInteger(second)) return true;
      seed_ = int32_t(uint32_t(first) % uint32_t(kGameSeedModulus));
      Settings.framesPerSecond = std::clamp(second, 1, 1000);
      phase_ = TLockstepPhase::lpLoading;
      loadSeen_ = false;
      return true;
    case kLanFrame:
    case kLanFrameAck: {
      if (!package.TryReadByte(flags)) return true;
      const bool hasDigest = (flags & 1) != 0 && package.TryReadInteger(low) && package.TryReadInteger(high);
      const uint64_t digest = uint64_t(uint32_t(low)) | uint64_t(uint32_t(high)) << 32;
      if (phase_ != TLockstepPhase::lpRunning) return true;
      if (code == kLanFrame && !host_) {
        if (first != hostFrame_ + 1) {
          GiveUp(Format("The host's frames arrived out of order (frame %d after %d): the game is over", first,
                        hostFrame_));
          return true;
        }
        hostFrame_ = first;
        hostFrames_[first] = HostFrame{first, pendingActions_, hasDigest, digest};
        pendingActions_ = 0;
      } else if (code == kLanFrameAck && host_) {
        auto it = members_.find(memberId);
        if (it == members_.end()) return true;
        if (first <= it->second.acked || first > frame_) {
          LogPeerFault(Format("TXLockstep: member %s answered frame %d after %d (the host is at %d); dropped",
                              MemberName(memberId), first, it->second.acked, frame_));
          Drop(memberId);
          return true;
        }
        it->second.acked = first;
        if (hasDigest) Compare(first, digest, MemberName(memberId) + "'s");
      }
      UpdateHold();
      return true;
    }
    default:
      return true;
  }
}

void TXLockstep::MemberLeft(const TXLanClientInfoBase& member) {
  const int32_t memberId = member.ID;
  heardMembers_.erase(memberId);
  members_.erase(memberId);
  // Every copy shows who left (the host goes on without it, and so do
  // the others); the record is still there to name it.
  if (phase_ == TLockstepPhase::lpRunning && memberId != owner_.ServerInfo().ID && memberId != dropped_)
    SetNotice(NameOf(member) + " left the game");
  if (memberId == dropped_) dropped_ = 0;
  if (host_) UpdateHold();
}

void TXLockstep::Terminated(int32_t reason, const std::string& why) {
  const bool inGame = phase_ != TLockstepPhase::lpIdle && phase_ != TLockstepPhase::lpOver;
  if (!gaveUp_) {
    if (reason == 1)
      SetNotice("The host refused the join" + (why.empty() ? std::string() : ": " + why));
    else if (inGame && !host_)
      SetNotice("The host left the session: the game is over");
  }
  phase_ = inGame ? TLockstepPhase::lpOver : TLockstepPhase::lpIdle;
  hostFrames_.clear();
  members_.clear();
  heardMembers_.clear();
  Hold(false);
  StopTimer();
  if (savedFPS_ >= 0)
    if (TXProject* project = owner_.Project()) project->Cadencer().FPS = savedFPS_;
  savedFPS_ = -1;
}

void TXLockstep::Drop(int32_t memberId) {
  members_.erase(memberId);
  // Its connection closes now or once the handler that closes it is over.
  dropped_ = memberId;
  owner_.KillClient(memberId);
}

void TXLockstep::GiveUp(const std::string& notice) {
  SetNotice(notice);
  gaveUp_ = true;
  owner_.Terminate(0);
  gaveUp_ = false;
}

// ---------------------------------------------------------------------------
// Clocks and notices

void TXLockstep::SetNotice(const std::string& text) {
  if (text == notice_) return;
  notice_ = text;
  noticeAt_ = Clock::now();
  waitNotice_ = false;
  if (!text.empty()) LogInfo("LAN: " + text);
}

std::string TXLockstep::NameOf(const TXLanClientInfoBase& member) {
  if (!member.Name.empty()) return member.Name;
  if (!member.PlayerName.empty()) return member.PlayerName;
  return platform::IPv4ToString(uint32_t(member.ID));
}

std::string TXLockstep::MemberName(int32_t id) const {
  const TXLanClientInfoBase* m = owner_.FindClientInfo(id);
  return m ? NameOf(*m) : platform::IPv4ToString(uint32_t(id));
}

void TXLockstep::Service() {
  if (owner_.LanMode() == 0) return;
  const auto now = Clock::now();
  if (now - lastSent_ >= Settings.keepAliveEvery) Send(kLanKeepAlive, frame_, false, 0);
  const bool allowed = FrameAllowed();
  if (allowed || !waiting_) waitingSince_ = now;
  const bool waitedLong = now - waitingSince_ > Settings.noticeAfter;
  const bool waitedTooLong = now - waitingSince_ > Settings.timeout;
  waiting_ = !allowed && phase_ == TLockstepPhase::lpRunning;
  // A wait's notice does not hide a fresh one of another kind (who left,
  // who was dropped, a difference) before it has been shown a while.
  auto waitNotice = [&](const std::string& text) {
    if (!notice_.empty() && !waitNotice_ && now - noticeAt_ < kNoticeKept) return;
    SetNotice(text);
    waitNotice_ = true;
  };
  // From the load order to the go the copies load, one after the other on
  // a busy machine, and hear nobody meanwhile.
  const bool loading = phase_ == TLockstepPhase::lpLoading || phase_ == TLockstepPhase::lpStarting;
  const std::chrono::milliseconds silence = loading ? Settings.loadTimeout : Settings.timeout;
  if (host_) {
    // Every joined member is heard from at least every keepalive period;
    // one silent past the timeout is gone, whatever the phase.
    for (int i = 0; i < owner_.MemberCount(); ++i) {
      const TXLanClientInfoBase* m = owner_.Member(i);
      if (!m || m == &owner_.OwnInfo()) continue;
      auto [it, added] = heardMembers_.try_emplace(m->ID, now);
      if (!added && now - it->second > silence) {
        SetNotice(Format("%s did not answer for %d s and was dropped", MemberName(m->ID), Seconds(silence)));
        heardMembers_.erase(it);
        Drop(m->ID);
        return;
      }
    }
    int32_t acked = 0;
    const int32_t slowest = waiting_ ? SlowestMember(acked) : 0;
    if (slowest != 0 && frame_ - acked >= Settings.maxLead) {
      if (waitedTooLong) {
        SetNotice(Format("%s fell behind for %d s and was dropped", MemberName(slowest), Seconds(Settings.timeout)));
        Drop(slowest);
      } else if (waitedLong) {
        waitNotice(Format("Waiting for %s (frame %d of %d)", MemberName(slowest), acked, frame_));
      }
    } else if (waitNotice_) {
      SetNotice("");
    }
  } else if (phase_ == TLockstepPhase::lpRunning || phase_ == TLockstepPhase::lpStarting) {
    if (now - heardHost_ > silence) {
      GiveUp(Format("The host did not answer for %d s: the game is over", Seconds(silence)));
      return;
    }
    if (waiting_ && waitedLong)
      waitNotice("Waiting for the host");
    else if (!waiting_ && waitNotice_)
      SetNotice("");
  }
  UpdateHold();
}

void TXLockstep::ShowNotice(const std::string& text) { SetNotice(text); }

}  // namespace engine
