// The frame clock and its drivers. See cadencer.h.
//
// Sections:
//   ASAP driver: the hidden tick target and the list of cadencers it runs
//   idle driver
//   TKRTCadencer
//   TKRTCustomCadencedComponent
#include "scene/tree/cadencer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/events.h"

namespace engine {

namespace {

namespace pf = platform;

// The frame clocks' hold (TKRTCadencerHold): how many live, since when.
int gHoldCount = 0;
std::chrono::steady_clock::time_point gHoldStart;

// ---------------------------------------------------------------------------
// ASAP driver

constexpr uintptr_t kTimerId = 1;
// Ticks handled while the tick count stands still before the chain waits
// once for a 1 ms timer, so a machine does not spin on ticks that complete
// faster than the system clock moves.
constexpr int kTooFastLimit = 5000;

struct ASAPHandler {
  pf::TWindowHandle window = 0;
  int tooFastCounter = 0;
  bool timerRunning = false;
};

struct ASAPDriver {
  uint32_t tickMessage = pf::RegisterWindowMessage("TickKRTCadencer");
  std::vector<TKRTCadencer*> cadencers;  // not owned; nullptr = unregistered, packed by the handler
  std::unique_ptr<ASAPHandler> handler;  // exists while cadencers does
  bool inStep = false;                   // a tick step is running
};

ASAPDriver& Driver() {
  static ASAPDriver driver;
  return driver;
}

void ASAPMessage(pf::TMessage& message);

void StartHandler() {
  ASAPDriver& d = Driver();
  d.handler = std::make_unique<ASAPHandler>();
  d.handler->window = pf::AllocateHWnd(ASAPMessage);
  pf::PostMessage(d.handler->window, d.tickMessage);
}

void StopHandler() {
  ASAPDriver& d = Driver();
  if (!d.handler) return;
  pf::DeallocateHWnd(d.handler->window);  // also stops its timer
  d.handler.reset();
  d.cadencers.clear();
}

// Runs every registered cadencer once, last registered first, then posts
// the next tick; frees the handler when no cadencer is left.
void RunTickStep() {
  ASAPDriver& d = Driver();
  d.inStep = true;
  for (size_t i = d.cadencers.size(); i-- > 0;) {
    TKRTCadencer* c = d.cadencers[i];
    if (!c || c->Mode() != TKRTCadencerMode::cmASAP || !c->Enabled() || c->ProgressCounter() != 0) continue;
    if (gHoldCount > 0) continue;  // held: the next tick tries again
    if (pf::EventLoop().Terminated()) {
      c->SetEnabled(false);
      continue;
    }
    bool failed = false;
    try {
      c->Progress();
    } catch (const std::exception& error) {
      pf::EventLoop().HandleException(error);
      failed = true;
    } catch (...) {
      pf::EventLoop().HandleException(std::runtime_error("Unknown exception in a frame"));
      failed = true;
    }
    // The engine stops until something enables the clock again.
    if (failed && i < d.cadencers.size() && d.cadencers[i] == c) c->SetEnabled(false);
  }
  d.cadencers.erase(std::remove(d.cadencers.begin(), d.cadencers.end(), nullptr), d.cadencers.end());
  d.inStep = false;
  if (!d.handler) return;
  if (d.cadencers.empty())
    StopHandler();
  else
    pf::PostMessage(d.handler->window, d.tickMessage);
}

void ASAPMessage(pf::TMessage& message) {
  ASAPDriver& d = Driver();
  message.Result = 0;
  if (!d.handler) return;
  ASAPHandler& h = *d.handler;
  if (message.Msg == pf::WM_TIMER) {
    pf::KillTimer(h.window, kTimerId);
    h.timerRunning = false;
  }
  if (message.Msg == pf::WM_TIMER || message.Time != pf::GetTickCount()) {
    h.tooFastCounter = 0;
  } else if (++h.tooFastCounter > kTooFastLimit) {
    if (!h.timerRunning) h.timerRunning = pf::SetTimer(h.window, kTimerId, 1);
    h.tooFastCounter = 0;
  }
  if (!h.timerRunning && !d.inStep && (message.Msg == d.tickMessage || message.Msg == pf::WM_TIMER)) RunTickStep();
}

bool ASAPHolds(const TKRTCadencer* cadencer) {
  ASAPDriver& d = Driver();
  return d.handler && std::find(d.cadencers.begin(), d.cadencers.end(), cadencer) != d.cadencers.end();
}

// ---------------------------------------------------------------------------
// Idle driver: the event loop has one idle handler, given to one cadencer.

TKRTCadencer* gIdleCadencer = nullptr;

void SetIdleCadencer(TKRTCadencer* cadencer) {
  gIdleCadencer = cadencer;
  if (cadencer) {
    pf::EventLoop().OnIdle = [](bool& done) {
      if (gIdleCadencer) gIdleCadencer->Progress();
      done = false;  // ask for more idle time at once
    };
  } else {
    pf::EventLoop().OnIdle = nullptr;
  }
}

double SecondsOf(std::chrono::nanoseconds t) { return std::chrono::duration<double>(t).count(); }

// Restores the nesting counter on every way out of a tick.
struct ProgressNesting {
  int32_t& counter;
  explicit ProgressNesting(int32_t& c) : counter(c) { ++counter; }
  ~ProgressNesting() { --counter; }
};

// Every live cadencer (the hold shifts their clocks) and the hold itself.
std::vector<TKRTCadencer*>& AllCadencers() {
  static std::vector<TKRTCadencer*> all;
  return all;
}
}  // namespace

bool CadencerASAPHandlerExists() { return Driver().handler != nullptr; }

TKRTCadencerHold::TKRTCadencerHold() {
  if (gHoldCount++ == 0) gHoldStart = std::chrono::steady_clock::now();
}

TKRTCadencerHold::~TKRTCadencerHold() {
  if (--gHoldCount > 0) return;
  const double held = SecondsOf(std::chrono::steady_clock::now() - gHoldStart);
  for (TKRTCadencer* c : AllCadencers())
    if (c->Enabled() && c->TimeReference != TKRTCadencerTimeReference::cmExternal) c->TimeOrigin += held;
}

bool TKRTCadencerHold::Active() { return gHoldCount > 0; }

// ---------------------------------------------------------------------------
// TKRTCadencer

TKRTCadencer::TKRTCadencer(TComponent* owner) : TComponent(owner) {
  AllCadencers().push_back(this);
  TimeReference = TKRTCadencerTimeReference::cmPerformanceCounter;
  DisabledAt = TimeOrigin = GetRawTime();
  SetMode(TKRTCadencerMode::cmASAP);
  SetEnabled(true);
}

TKRTCadencer::~TKRTCadencer() {
  auto& all = AllCadencers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  Unregister();
  if (scene_ && scene_->cadencer_ == this) scene_->cadencer_ = nullptr;
}

void TKRTCadencer::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) {
    if (component == scene_) {
      scene_ = nullptr;
      Register();
    }
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), component), subscribers_.end());
  }
  TComponent::Notification(component, operation);
}

void TKRTCadencer::Loaded() { Register(); }

void TKRTCadencer::AddSubscriber(TKRTCadenceAbleComponent* component) {
  if (!component || std::find(subscribers_.begin(), subscribers_.end(), component) != subscribers_.end()) return;
  subscribers_.push_back(component);
  FreeNotification(component);
}

void TKRTCadencer::RemoveSubscriber(TKRTCadenceAbleComponent* component) {
  auto it = std::find(subscribers_.begin(), subscribers_.end(), component);
  if (it == subscribers_.end()) return;
  subscribers_.erase(it);
  if (component != scene_) RemoveFreeNotification(component);
}

void TKRTCadencer::SetScene(TKRTCadencedScene* scene) {
  if (scene == scene_) return;
  if (scene_) {
    if (std::find(subscribers_.begin(), subscribers_.end(), scene_) == subscribers_.end())
      RemoveFreeNotification(scene_);
    if (scene_->cadencer_ == this) scene_->cadencer_ = nullptr;
  }
  scene_ = scene;
  if (scene_) {
    FreeNotification(scene_);
    scene_->cadencer_ = this;
  }
  Register();
}

void TKRTCadencer::SetEnabled(bool value) {
  if (value == enabled_ || (value && timeMultiplier_ == 0)) return;
  double now = GetRawTime();
  if (value)
    TimeOrigin += now - DisabledAt;
  else
    DisabledAt = now;
  enabled_ = value;
  Register();
}

void TKRTCadencer::SetTimeMultiplier(double value) {
  if (value == timeMultiplier_) return;
  double old = timeMultiplier_;
  if (value != 0) {
    if (old != 0) {
      double now = GetRawTime();
      TimeOrigin = now - (now - TimeOrigin) * old / value;
    } else {
      timeMultiplier_ = value;
      SetEnabled(true);
      double now = GetRawTime();
      TimeOrigin = now - (now - TimeOrigin) * savedMultiplier_ / value;
    }
  } else if (old != 0) {
    savedMultiplier_ = old;
    SetEnabled(false);
  }
  timeMultiplier_ = value;
}

void TKRTCadencer::SetMode(TKRTCadencerMode value) {
  if (value == mode_) return;
  if (mode_ != TKRTCadencerMode::cmManual) Unregister();
  mode_ = value;
  Register();
}

void TKRTCadencer::Register() {
  if (mode_ == TKRTCadencerMode::cmManual || !scene_ || !enabled_) {
    Unregister();
    return;
  }
  if (mode_ == TKRTCadencerMode::cmASAP) {
    if (gIdleCadencer == this) SetIdleCadencer(nullptr);
    ASAPDriver& d = Driver();
    if (std::find(d.cadencers.begin(), d.cadencers.end(), this) != d.cadencers.end()) return;
    d.cadencers.push_back(this);
    if (!d.handler) StartHandler();
  } else if (mode_ == TKRTCadencerMode::cmApplicationIdle) {
    std::replace(Driver().cadencers.begin(), Driver().cadencers.end(), this, static_cast<TKRTCadencer*>(nullptr));
    SetIdleCadencer(this);
  }
}

void TKRTCadencer::Unregister() {
  auto& list = Driver().cadencers;
  std::replace(list.begin(), list.end(), this, static_cast<TKRTCadencer*>(nullptr));
  if (gIdleCadencer == this) SetIdleCadencer(nullptr);
}

double TKRTCadencer::GetRawTime() const {
  switch (TimeReference) {
    case TKRTCadencerTimeReference::cmRTC:
      return SecondsOf(std::chrono::system_clock::now().time_since_epoch());
    case TKRTCadencerTimeReference::cmPerformanceCounter:
      return SecondsOf(std::chrono::steady_clock::now().time_since_epoch());
    case TKRTCadencerTimeReference::cmExternal:
    default:
      return CurrentTime;
  }
}

double TKRTCadencer::GetCurrentTime() {
  CurrentTime = (GetRawTime() - TimeOrigin) * timeMultiplier_;
  return CurrentTime;
}

void TKRTCadencer::RestartClock() {
  LastTime = 0;
  DisabledAt = TimeOrigin = GetRawTime();
}

bool TKRTCadencer::MeasureStep(double& total) {
  if (Paused) {
    DeltaTime = FPS > 0 ? timeMultiplier_ / FPS : GetCurrentTime() - NewTime;
    CurrentTime = NewTime;
    TimeOrigin += DeltaTime / timeMultiplier_;  // paused time does not advance the clock
    if (DeltaTime > NewTime) DeltaTime = NewTime;
    LastTime = NewTime - DeltaTime;
  } else if (FPS > 0) {
    DeltaTime = timeMultiplier_ / FPS;
    NewTime += DeltaTime;
  } else {
    NewTime = GetCurrentTime();
    DeltaTime = NewTime - LastTime;
  }
  // Too short: LastTime stays, so the time accumulates into the next tick.
  if (DeltaTime < MinDeltaTime || DeltaTime < FixedDeltaTime) return false;
  if (MaxDeltaTime > 0 && DeltaTime > MaxDeltaTime) {
    if (Paused) {
      DeltaTime = MaxDeltaTime;
      LastTime = NewTime - DeltaTime;
    } else {
      TimeOrigin += (DeltaTime - MaxDeltaTime) / timeMultiplier_;  // the excess is dropped
      DeltaTime = MaxDeltaTime;
      NewTime = LastTime + DeltaTime;
    }
    CurrentTime = NewTime;
  }
  total = DeltaTime;
  if (FixedDeltaTime > 0) DeltaTime = FixedDeltaTime;
  return true;
}

void TKRTCadencer::Progress() {
  if (progressCounter_ < 0 || !enabled_ || gHoldCount > 0) return;
  if (SleepLength >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(SleepLength));
  if (mode_ == TKRTCadencerMode::cmASAP) {
    // Input, sockets, worker threads' calls and the paint of the previous
    // step run here, before the step's time is measured.
    pf::EventLoop().ProcessMessages();
    if (!ASAPHolds(this)) return;
  }
  ProgressNesting nesting(progressCounter_);
  ++Frames;
  double total = 0;
  if (!MeasureStep(total)) return;
  int steps = 0;
  if (total >= DeltaTime && OnProgressBegin) {
    OnProgressBegin(this, DeltaTime, NewTime);
    steps = 1;
  }
  while (total >= DeltaTime) {
    ++steps;
    LastTime += DeltaTime;
    if (scene_ && DeltaTime != 0) {
      // Negated: a tick started from inside the scene's progress is refused.
      struct Negate {
        int32_t& c;
        explicit Negate(int32_t& counter) : c(counter) { c = -c; }
        ~Negate() { c = -c; }
      } negate(progressCounter_);
      scene_->Progress(DeltaTime, LastTime);
    }
    if (!Paused) {
      TKRTProgressTimes times{DeltaTime, LastTime};
      // By index: a subscriber may leave the list while it runs.
      for (size_t i = 0; i < subscribers_.size(); ++i) subscribers_[i]->ProgressFrame(times);
    }
    if (OnProgress) OnProgress(this, DeltaTime, LastTime);
    if (DeltaTime > 0)
      total -= DeltaTime;
    else
      break;
  }
  if (steps > 0 && OnProgressEnd) OnProgressEnd(this, DeltaTime, NewTime);
}

void TKRTCadencer::ProgressTimeOnly() {
  double total = 0;
  if (!MeasureStep(total)) return;
  while (total >= DeltaTime) {
    LastTime += DeltaTime;
    if (DeltaTime <= 0) break;
    total -= DeltaTime;
  }
}

// ---------------------------------------------------------------------------
// TKRTCustomCadencedComponent

TKRTCustomCadencedComponent::~TKRTCustomCadencedComponent() { SetCadencer(nullptr); }

void TKRTCustomCadencedComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component && component == cadencer_) cadencer_ = nullptr;
  TKRTUpdateAbleComponent::Notification(component, operation);
}

void TKRTCustomCadencedComponent::SetCadencer(TKRTCadencer* value) {
  if (value == cadencer_) return;
  if (cadencer_) cadencer_->RemoveSubscriber(this);
  cadencer_ = value;
  if (cadencer_) cadencer_->AddSubscriber(this);
}

}  // namespace engine
