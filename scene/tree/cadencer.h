// The frame clock.
//
// TKRTCadencer measures time, decides each frame's time step, advances its
// scene and then its subscribed components, and fires OnProgressBegin,
// OnProgress and OnProgressEnd around that. It runs by hand (cmManual), from
// the event loop's idle step (cmApplicationIdle), or as soon as possible
// (cmASAP): one hidden message target receives the registered message
// "TickKRTCadencer" for every tick and posts the next one after it, so the
// game loop stays inside the normal message loop.
//
// Sections:
//   TKRTCadencedScene            what the cadencer needs of its scene
//   TKRTCadencer                 the clock
//   TKRTCustomCadencedComponent  components that follow a cadencer
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/classes/updateable.h"
#include "base/files/gametypes.h"

namespace engine {

class TKRTCadencer;

enum class TKRTCadencerMode { cmManual, cmASAP, cmApplicationIdle };
ENGINE_ENUM_NAMES(TKRTCadencerMode, 3, "cmManual", "cmASAP", "cmApplicationIdle")

enum class TKRTCadencerTimeReference { cmRTC, cmPerformanceCounter, cmExternal };
ENGINE_ENUM_NAMES(TKRTCadencerTimeReference, 3, "cmRTC", "cmPerformanceCounter", "cmExternal")

// sender, step length and clock time, in seconds.
using TKRTProgressEvent = std::function<void(TObject* sender, double deltaTime, double newTime)>;

// ---------------------------------------------------------------------------
// TKRTCadencedScene

// The part of the scene (TKRTScene) that its frame clock uses: the per-frame
// advance of the scene tree and the back-reference to the clock.
class TKRTCadencedScene : public TKRTUpdateAbleComponent {
 public:
  ENGINE_CLASS(TKRTCadencedScene)
  explicit TKRTCadencedScene(TComponent* owner = nullptr) : TKRTUpdateAbleComponent(owner) {}

  // Advances the scene tree by deltaTime seconds to the clock time newTime.
  virtual void Progress(double deltaTime, double newTime) = 0;
  // The cadencer that advances this scene; kept by TKRTCadencer::SetScene.
  TKRTCadencer* Cadencer() const { return cadencer_; }

 private:
  friend class TKRTCadencer;
  TKRTCadencer* cadencer_ = nullptr;  // not owned
};

// ---------------------------------------------------------------------------
// TKRTCadencer

class TKRTCadencer : public TComponent {
 public:
  ENGINE_CLASS(TKRTCadencer)
  explicit TKRTCadencer(TComponent* owner = nullptr);
  ~TKRTCadencer() override;

  // A freed subscriber leaves the list; a freed scene is cleared.
  void Notification(TComponent* component, TOperation operation) override;
  // Registers again with the driver of the mode (after loading).
  void Loaded();

  // Advanced after the scene on every step, in the order added; each once.
  void AddSubscriber(TKRTCadenceAbleComponent* component);
  void RemoveSubscriber(TKRTCadenceAbleComponent* component);
  const std::vector<TKRTCadenceAbleComponent*>& Subscribers() const { return subscribers_; }

  TKRTCadencedScene* Scene() const { return scene_; }
  void SetScene(TKRTCadencedScene* scene);
  bool Enabled() const { return enabled_; }
  // Refused (nothing happens) while TimeMultiplier is 0. The time spent
  // disabled does not count.
  void SetEnabled(bool value);
  double TimeMultiplier() const { return timeMultiplier_; }
  // Keeps the current time continuous; 0 disables, and a later non-zero
  // value enables again.
  void SetTimeMultiplier(double value);
  TKRTCadencerMode Mode() const { return mode_; }
  void SetMode(TKRTCadencerMode value);

  // One tick: sleeps SleepLength ms when >= 0, in cmASAP mode first handles
  // the waiting messages, then measures the step and advances.
  void Progress();
  // Only the time part of a tick: the clock moves, nothing is advanced or
  // fired.
  void ProgressTimeOnly();
  // The clock starts again from 0.
  void RestartClock();
  // Seconds of the time reference; for cmExternal, CurrentTime as it stands
  // (whoever feeds the clock writes the raw time there before each tick).
  double GetRawTime() const;
  // CurrentTime := (raw time - TimeOrigin) * TimeMultiplier.
  double GetCurrentTime();
  TKRTProgressTimes GetCurrentProgressTimes() const { return {DeltaTime, NewTime}; }
  // Nesting of Progress; negative while the scene advances.
  int32_t ProgressCounter() const { return progressCounter_; }

  TKRTCadencerTimeReference TimeReference = TKRTCadencerTimeReference::cmPerformanceCounter;
  int32_t SleepLength = -1;   // ms slept at the start of every tick when >= 0
  double MaxDeltaTime = 0;    // > 0 caps a step; the excess is dropped from the clock
  double MinDeltaTime = 0;    // a shorter step is skipped; the time accumulates
  double FixedDeltaTime = 0;  // > 0 cuts the elapsed time into steps of this length
  bool Paused = false;        // the clock stands; the scene still advances
  int32_t FPS = 0;            // > 0: every tick is a step of TimeMultiplier / FPS
  int64_t Frames = 0;         // ticks accepted
  TKRTProgressEvent OnProgress, OnProgressBegin, OnProgressEnd;

  double CurrentTime = 0;  // the last computed current time
  double TimeOrigin = 0;   // raw time of current time 0
  double LastTime = 0;     // clock time reached by the last step
  double DisabledAt = 0;   // raw time of the last disabling
  double DeltaTime = 0;    // the step of the current tick
  double NewTime = 0;      // clock time at the end of the current tick

 private:
  void Register();
  void Unregister();
  // Steps 5 to 8 of a tick: false when the tick ends without a step; total
  // receives the time to spend in steps of DeltaTime.
  bool MeasureStep(double& total);

  std::vector<TKRTCadenceAbleComponent*> subscribers_;  // not owned
  TKRTCadencedScene* scene_ = nullptr;                  // not owned
  double timeMultiplier_ = 1.0;
  double savedMultiplier_ = 1.0;
  bool enabled_ = false;
  TKRTCadencerMode mode_ = TKRTCadencerMode::cmManual;
  int32_t progressCounter_ = 0;
};

// True while the hidden tick target of the cmASAP mode exists (at least one
// cadencer is registered in that mode, or the last one just left).
bool CadencerASAPHandlerExists();

// While one lives, every frame clock stands: ticks (of any driver, and
// Progress called directly) return at once, so nothing advances and no
// state runs; the program's messages, paints and window events are served
// as usual by whoever processes them. The time held does not count: each
// enabled clock measured by the performance counter or the real-time clock
// goes on from where it stood. Holds nest (main thread only).
class TKRTCadencerHold {
 public:
  TKRTCadencerHold();
  ~TKRTCadencerHold();
  TKRTCadencerHold(const TKRTCadencerHold&) = delete;
  TKRTCadencerHold& operator=(const TKRTCadencerHold&) = delete;
  static bool Active();
};

// ---------------------------------------------------------------------------
// TKRTCustomCadencedComponent / TKRTCadencedComponent

// A component that subscribes to the cadencer it follows.
class TKRTCustomCadencedComponent : public TKRTUpdateAbleComponent {
 public:
  ENGINE_CLASS(TKRTCustomCadencedComponent)
  explicit TKRTCustomCadencedComponent(TComponent* owner = nullptr) : TKRTUpdateAbleComponent(owner) {}
  ~TKRTCustomCadencedComponent() override;

  void Notification(TComponent* component, TOperation operation) override;
  TKRTCadencer* Cadencer() const { return cadencer_; }
  // Leaves the old cadencer's subscribers and joins the new one's.
  void SetCadencer(TKRTCadencer* value);

 private:
  TKRTCadencer* cadencer_ = nullptr;  // not owned
};

class TKRTCadencedComponent : public TKRTCustomCadencedComponent {
 public:
  ENGINE_CLASS(TKRTCadencedComponent)
  using TKRTCustomCadencedComponent::TKRTCustomCadencedComponent;
};

}  // namespace engine
